/*
 * Turns export text into an encoded artwork in stages, each of which can end the import with its
 * own message. Marker checks come first, then the reader fills the dots and artboard,
 * reconstruction builds the artwork from them, and the encoder runs last.
 */
#include "import/import_text.h"

#include "artwork/blob.h"
#include "geometry/reconstruct_lines.h"
#include "import/export_reader.h"

namespace {

constexpr std::string_view kErrorMarker = "ERROR,";
// The leading line feed keeps "INFO," in the middle of a line from matching.
constexpr std::string_view kInfoMarker = "\nINFO,";

}  // namespace

ImportOutcome importExportText(std::string_view text, const ImportLimits& limits)
{
    ImportOutcome outcome;
    if (text.starts_with(kErrorMarker)) {
        outcome.message = std::string(text.substr(kErrorMarker.size()));
        return outcome;
    }

    std::string_view info;
    if (const std::size_t at = text.find(kInfoMarker); at != std::string_view::npos) {
        info = text.substr(at + kInfoMarker.size());
        text = text.substr(0, at);
    }

    std::vector<ExportRecord> dots;
    ArtboardRect artboard;
    if (!readExportFile(text, dots, &outcome.message, &artboard, limits.sampling)) {
        if (!info.empty()) outcome.message += "\r(" + std::string(info) + ")";
        return outcome;
    }

    // Serves both outcomes: the failure reason when no artwork comes back, otherwise the counts
    // for the success message.
    std::string counts;
    // Stored as built: decoding the blob prepares it, merges included.
    const std::shared_ptr<const Artwork> artwork =
        reconstructArtwork(dots, &artboard, &counts, limits.maxPathPoints);
    if (!artwork) {
        outcome.message = std::move(counts);
        return outcome;
    }
    // Tested before encoding; exactly maxDots dots still pass.
    if (artwork->dots.size() > limits.maxDots) {
        outcome.message = std::string(kExportTooLargeMessage);
        return outcome;
    }
    outcome.blob = encodeArtworkBlob(*artwork);
    outcome.aspect = artwork->aspect;
    outcome.message = "Imported from Illustrator: " + counts + ".";
    if (!info.empty()) outcome.message += "\rRead: " + std::string(info) + ".";
    outcome.ok = true;
    return outcome;
}
