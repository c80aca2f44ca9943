/*
 * Holds the command's usage as one text and writes it either alone or after an error message, so
 * both ways show the same wording.
 */
#include "app/usage.h"

namespace {

// Adjacent literals join into one string, so each line needs its own newline.
constexpr const char* kUsage =
    "usage: virel SUBCOMMAND [OPTIONS]\n"
    "\n"
    "  params [--json] [--effect PATH]\n"
    "      the effect's parameters as it declares them\n"
    "  info (FILE | --builtin) [--json] [--write FILE.blob]\n"
    "      what an artwork blob holds\n"
    "  render [STATE] [--size WxH] [--bpc 8|16|32] [--time S | --frames A-B]\n"
    "         [--fps F] [--threads N] [--downsample N] [--layer IMAGE] [--quiet]\n"
    "         -o OUTPUT\n"
    "      render frames to OUTPUT: .png or .exr (a run of # takes the frame\n"
    "      number), .mp4 (H.264), .mov (ProRes 4444 with alpha) or null\n"
    "  panel [STATE] [--json]\n"
    "      every parameter with its state in the panel (shown, enabled)\n"
    "  save [STATE] -o PROJECT.json\n"
    "      write the project after the state options\n"
    "  import SELECTION.csv -o ART.blob\n"
    "      build an artwork from an Illustrator export file\n"
    "\n"
    "STATE, applied in this order: --project FILE.json, --art FILE.blob\n"
    "(or --import SELECTION.csv), --set PARAM=VALUE (repeatable), --press PARAM\n"
    "(a button).\n"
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
    // The message is an argument, not the format, so a percent sign in it prints as it is.
    std::fprintf(stderr, "virel: %s\n", message);
    printUsage(stderr);
    // runSubcommand() passes this value on unchanged as the subcommand's result.
    return 2;
}
