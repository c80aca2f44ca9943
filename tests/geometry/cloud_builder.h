#pragma once

// Builds dot clouds for the chain and line tests directly in artwork units,
// with one export record per dot carrying the line id, order and from-path
// flag that tracing reads.

#include <array>
#include <cstdint>
#include <vector>

#include "geometry/dot_cloud.h"
#include "import/export_records.h"

struct TestDot {
    Vec2 position;
    double size = 0.01;
    std::array<double, 3> colour{1.0, 0.0, 0.0};
    std::int32_t lineId = -1;
    std::int32_t order = 0;
    bool fromPath = false;
};

struct TestCloud {
    DotCloud cloud;
    std::vector<ExportRecord> records;
};

inline TestCloud makeCloud(const std::vector<TestDot>& dots)
{
    TestCloud out;
    for (std::size_t k = 0; k < dots.size(); ++k) {
        const TestDot& dot = dots[k];
        out.cloud.position.push_back(dot.position);
        out.cloud.size.push_back(dot.size);
        const double top = std::max({dot.colour[0], dot.colour[1], dot.colour[2], 0.001});
        out.cloud.chroma.push_back({dot.colour[0] / top, dot.colour[1] / top, dot.colour[2] / top});
        out.cloud.halo.push_back(0);
        out.cloud.usable.push_back(1);
        out.cloud.sourceIndex.push_back(static_cast<std::int32_t>(k));
        ExportRecord record;
        record.x = dot.position.x;
        record.y = dot.position.y;
        record.width = record.height = dot.size;
        record.red = static_cast<float>(dot.colour[0]);
        record.green = static_cast<float>(dot.colour[1]);
        record.blue = static_cast<float>(dot.colour[2]);
        record.opacity = 1.0f;
        record.lineId = dot.lineId;
        record.order = dot.order;
        record.fromPath = dot.fromPath;
        out.records.push_back(record);
    }
    return out;
}

// `count` dots of one size and colour from `start`, `spacing` apart along
// `direction` (unit).
inline std::vector<TestDot> row(Vec2 start, Vec2 direction, double spacing, int count, double size = 0.01)
{
    std::vector<TestDot> dots;
    for (int k = 0; k < count; ++k) {
        TestDot dot;
        dot.position = start + direction * (spacing * k);
        dot.size = size;
        dots.push_back(dot);
    }
    return dots;
}

inline std::vector<TestDot> joined(std::vector<TestDot> a, const std::vector<TestDot>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
