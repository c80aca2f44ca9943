#pragma once

// How a subcommand of `virel` ends: 0 on success, 2 with the usage for a
// command line it cannot take, 1 with one message for any other failure.

#include <functional>
#include <stdexcept>

// SubcommandUsageError: an unknown option or a missing value (exit 2).
struct SubcommandUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// runSubcommand()
//
// Returns `body()`. A SubcommandUsageError or std::invalid_argument prints
// "virel: MESSAGE" and the usage and gives 2; running out of memory prints
// "virel NAME: not enough memory" and any other exception "virel NAME:
// MESSAGE" to standard error, and gives 1.
int runSubcommand(const char* name, const std::function<int()>& body);
