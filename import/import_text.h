#pragma once

// From the text of an export file to an artwork blob and the message the
// user reads after an import: the script's error report, the reader, line
// reconstruction and the blob encoder, with the summary line the export
// script may append. Shared by the effect's import flow and the command line.
//
//   ImportOutcome outcome = importExportText(text);
//   if (outcome.ok) store(outcome.blob);
//   show(outcome.message);  // "\r" separates lines

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "artwork/blob.h"
#include "geometry/line_paths.h"
#include "geometry/stroked_path_sampling.h"

// Shown when a selection is too large for the effect to hold: an export file
// too big to read, or more dots, lines or path points than an artwork blob
// can carry (a blob over those counts would not decode again, and the
// imported artwork would silently fall back to the built-in wave).
inline constexpr std::string_view kExportTooLargeMessage =
    "The Illustrator selection is too large to import.";

struct ImportOutcome {
    bool ok = false;                  // an artwork was built and encoded
    std::vector<std::uint8_t> blob;   // the artwork blob; empty unless ok
    float aspect = 0.5625f;           // the artwork's aspect; unchanged unless ok
    std::string message;              // always set
};

// Bounds on the work of one import; the defaults are the effect's own, a
// fuzzer passes smaller ones.
struct ImportLimits {
    SamplingLimits sampling;
    std::size_t maxPathPoints = kMaxPathPoints;
    std::size_t maxDots = kMaxBlobDots;  // a blob carries no more
};

// importExportText()
//
// Turns the whole text of an export file into an artwork blob. Text starting
// with "ERROR," fails with the rest of the text as the message. A line
// starting "INFO," (after a line end) and everything after it is the
// script's summary: it is cut off before reading, and shown as "\rRead: " +
// summary + "." after success, or "\r(" + summary + ")" after the reader's
// no-dots message. An artwork of more than `limits.maxDots` dots fails with
// kExportTooLargeMessage (line and path point counts are bounded already by
// the reconstruction). On success the message is "Imported from Illustrator: " +
// "<dots> dots, <lines> lines" + "."; otherwise it is the reader's or the
// reconstruction's failure message.
ImportOutcome importExportText(std::string_view text, const ImportLimits& limits = {});
