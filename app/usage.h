#pragma once

#include <cstdio>

// printUsage()
//
// Writes the `virel` command's usage to `out`.
void printUsage(std::FILE* out);

// usageError()
//
// Writes "virel: MESSAGE" and the usage to standard error and returns exit
// status 2, for unknown subcommands and options.
int usageError(const char* message);
