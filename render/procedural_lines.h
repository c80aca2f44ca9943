#pragma once

// The procedural line generator: a fan of curved lines, each rising from a
// sparse dotted start along a cubic curve to a junction and continuing as a
// dense tail along a second cubic. Where a line starts and bends, how big its
// dots are and how they are spaced come from one shape table interpolated by
// the line's position in the fan; every random choice comes from the line's
// seeded state, so the same settings always give the same lines.
//
// Procedural space is 1.0 wide and 0.5625 tall (16:9), x to the right and y
// downwards; the shape table's y values are in units of the width.
//
//   std::vector<ProceduralLine> lines = buildProceduralLines(settings);
//   DotSample s = sampleLineProfile(lines[0], 0.5);

#include <cstdint>
#include <vector>

#include "render/render_settings.h"
#include "render/vector_math.h"

// Samples per line: sample j lies at line parameter j / kLineSampleSegments.
inline constexpr int kLineSampleSegments = 600;
inline constexpr int kLineSampleCount = kLineSampleSegments + 1;

// Height of procedural space and its vertical centre, in units of its width.
inline constexpr double kProceduralHeight = 0.5625;
inline constexpr double kProceduralCenterY = 0.28125;

// One row of the shape table: `position` in the fan (0..1) and eighteen shape
// values. Sizes are fractions of the width; y values are multiplied by
// kProceduralHeight where they are used.
struct LineProfile {
    double position = 0.0;
    double startX = 0.0;          // dotted start, before "Dotted Spread"
    double startY = 0.0;
    double startDirX = 0.0;       // direction of the first handle
    double startDirY = 0.0;
    double startHandle = 0.0;     // first handle length / start-junction distance
    double junctionX = 0.0;
    double junctionY = 0.0;
    double junctionDirX = 0.0;    // direction in which the rise arrives
    double junctionDirY = 0.0;
    double junctionHandle = 0.0;  // second handle length / start-junction distance
    double tailDirX = 0.0;
    double tailDirY = 0.0;
    double tailExtent = 0.0;      // horizontal extent of the tail
    double riseSizeStart = 0.0;   // dot size at the start of the rise
    double junctionSize = 0.0;    // dot size at the junction
    double tailSizeEnd = 0.0;     // dot size at the end of the tail
    double spacingTighten = 0.0;  // rise fraction where spacing starts to tighten
    double tailBlur = 0.0;        // depth blur at the end of the tail
};

// The dot size, spacing (in dot diameters), depth blur and brightness at one
// point of a line.
struct DotSample {
    double size = 0.0;
    double spacing = 0.0;
    double blur = 0.0;
    double brightness = 0.0;
};

struct ProceduralLine {
    std::vector<Vec2> points;   // kLineSampleCount samples at equal arc-length steps
    std::vector<Vec3> normals;  // unit normals (z <= 0 faces the viewer), or empty without light
    double length = 0.0;        // total arc length, procedural-space units
    double riseFraction = 0.0;  // arc-length fraction where the tail begins
    LineProfile profile;
    double opacityFactor = 1.0;  // in [0.88, 1)
    double sizeFactor = 1.0;     // in [0.82, 1.2)
    Rgb color{};
    double start = 0.0;  // parameter interval in which the line exists
    double end = 1.0;
    double delay = 0.0;  // stagger timing in progress units
    double duration = 1.0;
};

// interpolateProfile()
//
// The shape row at fan position `position`, clamped to [0, 1], blended
// between the two neighbouring keyframe rows half by smoothstep and half
// linearly. Keys 0, 0.3, 0.55, 0.8 and 1 give their rows.
LineProfile interpolateProfile(double position);

// sampleLineProfile()
//
// The dot sample at parameter `t` of `line` (0 start, 1 end). The rise starts
// with dots almost two diameters apart and closes to 0.3 diameters; the tail
// is a dense run at 0.28 diameters that gains depth blur towards its end.
DotSample sampleLineProfile(const ProceduralLine& line, double t);

// dotRelief()
//
// Height of the dots of `line` at parameter `u` above the page for "Surface
// Relief": smaller dots stand higher, in inverse proportion to their size
// (floored at 1e-5). Procedural-space units.
double dotRelief(const RenderSettings& settings, const ProceduralLine& line, double u);

// buildLineGeometry()
//
// Fills `points`, `length`, `riseFraction` and `profile` of `line` for shape
// row `profile` ("Dotted Spread", "End Variation", "Rise Length", "Wobble" and
// "Wobble Evolution" from `settings`). Takes exactly four draws from `state`,
// whatever the wobble amount. A line that collapses to a point (zero length)
// gets riseFraction 0 and no wobble.
void buildLineGeometry(const RenderSettings& settings, const LineProfile& profile,
                       std::uint64_t& state, ProceduralLine& line);

// computeLineNormals()
//
// Fills `line.normals` with kLineSampleCount unit surface normals from the
// line's direction and the direction across to `neighbour` (a line built a
// little further along the fan), with the dots raised by "Surface Relief" in
// inverse proportion to their size. `sign` (+1 or -1) orients the across
// vector; normals always face the viewer (z <= 0). Needs both lines'
// `points` filled.
void computeLineNormals(const RenderSettings& settings, ProceduralLine& line,
                        const ProceduralLine& neighbour, double sign);

// buildProceduralLines()
//
// The frame's lines in line-index order: max(lineCount, 1) lines (a count
// below 2 gives one), with colours, darkening, opacity and size factors,
// geometry, normals when `lightOn` is set, broken-line intervals and stagger
// timing. Throws std::bad_alloc when the lines do not fit in memory.
std::vector<ProceduralLine> buildProceduralLines(const RenderSettings& settings);
