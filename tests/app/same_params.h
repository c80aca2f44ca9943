#pragma once

// Checking that two projects hold the same parameter values, disk ID by disk
// ID, every field of every value compared.

#include "app/project_file.h"

#include <gtest/gtest.h>

#include <string>

inline void expectSameParams(const ProjectFile& expected, const ProjectFile& actual)
{
    ASSERT_EQ(actual.params.size(), expected.params.size());
    for (const auto& [id, value] : expected.params) {
        SCOPED_TRACE("disk ID " + std::to_string(id));
        const ProjectValue& other = actual.params.at(id);
        EXPECT_EQ(other.kind, value.kind);
        EXPECT_EQ(other.number, value.number);
        EXPECT_EQ(other.boolean, value.boolean);
        EXPECT_EQ(other.numbers, value.numbers);
        EXPECT_EQ(other.bytes, value.bytes);
    }
}
