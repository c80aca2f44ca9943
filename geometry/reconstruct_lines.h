#pragma once

// Line reconstruction: turns the dots of an imported selection into a new,
// prepared artwork of lines. The dots are filtered by size and normalised
// into a dot cloud (the kept dots' box becomes 1 wide, y downwards), traced
// into chains, smoothed into line paths with tails, and every dot that no
// chain took is attached to its nearest line.
//
//   std::string message;
//   SharedArtwork art = reconstructLines(dots, &artboard, &message);
//   // art empty: message says why; otherwise "1520 dots, 37 lines"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "artwork/artwork_cache.h"
#include "geometry/line_paths.h"
#include "import/export_records.h"

// The three ways a reconstruction fails, as the user reads them.
inline constexpr std::string_view kTooFewDotsMessage = "Select at least a few dots or a line in Illustrator.";
inline constexpr std::string_view kNotEnoughDotsMessage = "Not enough dots in the selection.";
inline constexpr std::string_view kNoLinesMessage =
    "Could not find any lines in the selection (need dots in rows, or stroked paths).";

// reconstructLines()
//
// Returns the prepared artwork built from `dots` (document units, y up), or
// an empty handle on failure. Fewer than 3 dots, fewer than 3 left after
// dropping dots of 30 times the median size or more (dots from paths always
// stay), or no chain found, fail with the messages above. `artboard` (may be
// null, or NaN when the export had none) becomes the artwork's frame when
// it is a valid rectangle. When `message` is given it receives the failure
// text, or on success the summary "<dots> dots, <lines> lines". Dots whose
// centre or size is not a finite number take no part. `maxPathPoints` bounds
// the paths (see buildLines()).
SharedArtwork reconstructLines(std::span<const ExportRecord> dots, const ArtboardRect* artboard,
                               std::string* message, std::size_t maxPathPoints = kMaxPathPoints);

// reconstructArtwork()
//
// reconstructLines() short of the preparation: the artwork as an artwork
// blob stores it, so that decoding and preparing the blob gives the very
// artwork reconstructLines() returns. A blob of the prepared artwork would
// lose its merges: a line retired into another is stored without its path
// while its dots still name it, and a second preparation cannot hand them
// to the line that took them over, so they would be drawn nowhere.
std::shared_ptr<Artwork> reconstructArtwork(std::span<const ExportRecord> dots,
                                            const ArtboardRect* artboard, std::string* message,
                                            std::size_t maxPathPoints = kMaxPathPoints);
