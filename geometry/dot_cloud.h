#pragma once

// The working data of one line reconstruction: one entry per kept dot,
// indexed 0..n-1 in input order, held as parallel lists so that a PointGrid
// can index the positions directly.
//
// Positions and sizes are in artwork units: the kept dots' bounding box is 1
// wide, x grows to the right and y downwards.

#include <array>
#include <cstdint>
#include <vector>

#include "geometry/point_grid.h"
#include "geometry/vec2.h"

struct DotCloud {
    std::vector<Vec2> position;
    std::vector<double> size;
    // The dot colour divided by its largest component.
    std::vector<std::array<double, 3>> chroma;
    std::vector<std::uint8_t> halo;    // large faint dot, kept out of the chains
    std::vector<std::uint8_t> usable;  // the inverse of halo
    std::vector<std::int32_t> sourceIndex;  // index of the ExportRecord it came from
    // Filled by chain tracing: 1 while a loose dot is free to join a chain,
    // and the grid over the loose dots.
    std::vector<std::uint8_t> available;
    PointGrid looseGrid;
};
