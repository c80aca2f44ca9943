#pragma once

// The records that the export file reader hands to selection geometry: one
// ExportRecord per dot, one ExportPath per stroked path, one ArtboardRect.
// They are the only data that crosses from the import front end into the
// geometry code. Coordinates are Illustrator document coordinates (points)
// with y increasing upwards. Plain values, copied freely; the caller of the
// reader owns the lists.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// One dot: a row of the export file, or a dot sampled from a stroked path.
struct ExportRecord {
    double x = 0.0;       // centre
    double y = 0.0;
    double width = 0.0;   // always greater than 0
    double height = 0.0;  // always greater than 0
    float red = 0.0f;     // 0..1
    float green = 0.0f;
    float blue = 0.0f;
    float opacity = 0.0f;  // 0..1
    bool additive = false;  // drawn with a lightening blend mode
    std::int32_t lineId = -1;  // negative: on no line given by the artwork
    std::int32_t order = 0;    // position along its line
    bool fromPath = false;     // made from a stroked path, not read as a dot
};

struct ExportPoint {
    double x = 0.0;
    double y = 0.0;
};

// A closed polygon; the edge from the last point back to the first is implied.
using ExportPolygon = std::vector<ExportPoint>;

// One stroked path, already outlined by Illustrator into closed polygons.
struct ExportPath {
    float red = 0.0f;  // stroke colour, 0..1
    float green = 0.0f;
    float blue = 0.0f;
    float opacity = 0.0f;   // 0..1
    bool additive = false;  // as for ExportRecord
    bool nonZero = false;   // fill the outline non-zero; even-odd otherwise
    std::vector<ExportPolygon> subpaths;  // each kept polygon has >= 3 points
    bool hasClip = false;   // the clip rectangle below is valid
    double clipMinX = 0.0;
    double clipMinY = 0.0;
    double clipMaxX = 0.0;
    double clipMaxY = 0.0;
    // Number of dot records read before this path's row: the sampled dots of
    // the path join the dot list at this position.
    std::size_t insertionIndex = 0;
};

// The artboard in document units. All four values are NaN until an artboard
// row is read; a usable rectangle has right > left, top > bottom and a finite
// left.
struct ArtboardRect {
    double left = std::numeric_limits<double>::quiet_NaN();
    double top = std::numeric_limits<double>::quiet_NaN();
    double right = std::numeric_limits<double>::quiet_NaN();
    double bottom = std::numeric_limits<double>::quiet_NaN();
};
