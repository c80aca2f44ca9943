#include "app/usage.h"

namespace {

constexpr const char* kUsage =
    "usage: virel SUBCOMMAND [OPTIONS]\n"
    "\n"
    "  params [--json] [--effect PATH]\n"
    "      the effect's parameters as it declares them\n"
    "  info (FILE | --builtin) [--json] [--write FILE.blob]\n"
    "      what an artwork blob holds\n"
    "\n"
    "The effect module Virel.so is taken from the folder of virel itself\n"
    "unless --effect PATH names another.\n";

}  // namespace

void printUsage(std::FILE* out)
{
    std::fputs(kUsage, out);
}

int usageError(const char* message)
{
    std::fprintf(stderr, "virel: %s\n", message);
    printUsage(stderr);
    return 2;
}
