#pragma once

// Reader of the export file that the Illustrator-side script writes: comma
// separated text, one row per selected dot or stroked path, optionally a
// header line first and one artboard row. Rows:
//
//   cx,cy,...                                  header (first line only), ignored
//   A,left,top,right,bottom                    artboard
//   G,red,green,blue,opacity,blend,clip,subpaths
//                                              stroked path, already outlined;
//                                              clip is "-" or "minX minY maxX maxY",
//                                              subpaths "x y x y ...|x y ..."
//   x,y,width,height,red,green,blue,opacity,blend,lineId,order
//                                              dot (further fields ignored)
//
// Colours are 0..255, opacities 0..100, coordinates document points with y
// up. A blend name containing "SCREEN", "LIGHTEN" or "COLORDODGE" marks a
// lightening (additive) mode; ";NZ" in a path's blend field selects the
// non-zero fill rule. Malformed rows are skipped one by one.

#include <string>
#include <string_view>
#include <vector>

#include "geometry/stroked_path_sampling.h"
#include "import/export_records.h"

// The message given when a selection yields no dots at all.
inline constexpr std::string_view kNoDotsMessage = "No dots or lines found in the Illustrator selection.";

// readExportFile()
//
// Appends one ExportRecord per valid dot row of `text` to `dots` (which is not
// cleared), then the dots sampled from the valid stroked-path rows, each
// path's dots placed where its row stood among the dot rows. Lines end in LF,
// CR or CR LF. When `artboard` is given it is set to NaN and then takes the
// values of the artboard rows. Returns true when `dots` is not empty;
// otherwise sets `*message` (when given) to kNoDotsMessage and returns false.
// `limits` bounds the work of sampling the stroked paths.
bool readExportFile(std::string_view text, std::vector<ExportRecord>& dots, std::string* message,
                    ArtboardRect* artboard, const SamplingLimits& limits = {});
