#pragma once

// The in-memory artwork: dots grouped into lines, each line with a sampled
// path, plus the per-line tables that the renderers draw from.
//
// Artwork units: the artwork's bounds are 1 wide, x grows to the right and y
// downwards, and `aspect` is the bounds' height. Every position, radius, arc
// distance and pitch is in artwork units. Stored records are 32-bit floats.
//
// An artwork is built by one owner (the blob decoder or line reconstruction),
// prepared once with prepareArtwork(), and from then on shared read-only:
//
//   std::optional<Artwork> art = decodeArtworkBlob(bytes, length);
//   if (art) { prepareArtwork(*art); /* share it */ }

#include <array>
#include <cstdint>
#include <vector>

// One round dot of the artwork.
struct ArtDot {
    float x = 0.0f;  // centre
    float y = 0.0f;
    float radius = 0.0f;
    std::array<float, 4> color{};   // red, green, blue, alpha, each 0..1
    float lineFraction = 0.0f;      // 0 for the first dot of its line, 1 for the last
    std::array<float, 3> normal{};  // surface normal x, y, z, components -1..1
    float arcPos = 0.0f;            // arc distance from the line's first path point
    std::int32_t line = -1;         // index into Artwork::lines; -1 for no line
    bool halo = false;              // large faint dot; never enters a line table
    bool additive = false;          // drawn with a lightening blend in the source art
    bool fromPath = false;          // sampled from a stroked path, not taken from a dot
};

// A line: a stretch of Artwork::pathPoints and the arc range its dots cover.
// A retired line has pointCount 0 and visibleEnd == visibleStart - 1.
struct ArtLine {
    std::int32_t firstPoint = 0;  // index of the line's first PathPoint
    std::int32_t pointCount = 0;
    float visibleStart = 0.0f;    // arc distance of the line's first dot
    float visibleEnd = 0.0f;      // arc distance of its last dot
};

// One sample of a line's path. Point k of a line lies at arc distance
// k * Artwork::spacing from the line's first point.
struct PathPoint {
    float x = 0.0f;
    float y = 0.0f;
    float normalZ = 0.0f;         // 0..1, z of the surface normal along the path
    float pitch = 0.0f;           // local distance between neighbouring dots here
    float continueWeight = 0.0f;  // 1 between first and last dot, falling off beyond
    float junctionMask = 1.0f;    // 0 where the line runs on top of another line
};

// The render-ready view of one line, built by prepareArtwork(). `positions`
// through `additiveFlags` have one entry per kept dot, sorted by arc position
// with neighbours at least 1e-6 apart. `pitchCoords` (one entry per path
// point) and `dotCoords` (one per kept dot) measure distance along the line in
// dots: one unit is the local dot pitch. Both are empty when pointCount is 0.
struct LineTable {
    std::int32_t firstPoint = 0;
    std::int32_t pointCount = 0;
    std::vector<float> positions;
    std::vector<float> radii;
    std::vector<float> reds;
    std::vector<float> greens;
    std::vector<float> blues;
    std::vector<float> alphas;
    std::vector<std::uint8_t> additiveFlags;  // 0 or 1
    std::vector<float> dotCoords;
    std::vector<float> pitchCoords;
};

struct Artwork {
    float aspect = 0.5625f;   // bounds height / width
    float spacing = 0.003f;   // arc step between path points of every line, > 0
    std::vector<ArtDot> dots;
    std::vector<ArtLine> lines;
    std::vector<PathPoint> pathPoints;  // the paths of all lines, one after another
    std::vector<LineTable> lineTables;  // one per line after prepareArtwork(); empty before
    bool hasArtboard = false;
    float artboardLeft = 0.0f;
    float artboardTop = 0.0f;
    float artboardWidth = 1.0f;
    float artboardHeight = 0.5625f;
    std::uint64_t contentHash = 0;  // hash of the blob decoded from; 0 when built in memory
};

// prepareArtwork()
//
// Prepares a freshly built or decoded artwork for sharing, once: merges lines
// that were traced twice and re-estimates the dot pitch (which may change
// lines and path points, never dots), then fills `lineTables` with one table
// per line. Accepts anything the blob decoder accepts; cannot fail.
void prepareArtwork(Artwork& artwork);
