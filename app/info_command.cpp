/*
 * Checks an artwork blob and reports its contents as aligned text or as one JSON object. The bytes
 * come from a file or from the built-in blob, and both take the same path: runInfo() parses the
 * words, gets the bytes, decodes them, has summarise() count what the decoded artwork doesn't
 * state directly, and prints. Bytes that don't decode end with a message on standard error and
 * result 1, before anything is printed or written. Only the built-in blob can also be written to a
 * file, and that happens after the report.
 */
#include "app/info_command.h"

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "app/input_file.h"
#include "app/json_writer.h"
#include "app/output_path.h"
#include "app/subcommand.h"
#include "app/usage.h"
#include "artwork/artwork.h"
#include "artwork/blob.h"
#include "artwork/builtin_blob.h"

namespace {

struct InfoOptions {
    std::string file;
    bool builtin = false;
    bool json = false;
    std::string write;
};

// What `virel info` reports about one decoded blob.
struct BlobSummary {
    // Read from the blob's own bytes, not from the decoded artwork.
    std::uint32_t version = 0;
    // Length of the whole input, including any bytes after the decoder's fields.
    std::size_t bytes = 0;
    std::size_t haloDots = 0;
    std::size_t dotsOnNoLine = 0;
    std::size_t linesWithoutPath = 0;
};

// Call this only with bytes that decodeArtworkBlob() accepted, because bytes 4 to 7 are read
// without a length check. They hold the version, lowest byte first: 02 01 00 00 gives 0x0102,
// which is 258.
BlobSummary summarise(std::span<const std::uint8_t> bytes, const Artwork& art)
{
    BlobSummary s;
    s.bytes = bytes.size();
    // The decoder accepted the blob, so the version field is there.
    s.version = std::uint32_t{bytes[4]} | (std::uint32_t{bytes[5]} << 8) |
                (std::uint32_t{bytes[6]} << 16) | (std::uint32_t{bytes[7]} << 24);
    // The two counts are independent: a halo dot whose line is -1 adds to both.
    for (const ArtDot& d : art.dots) {
        s.haloDots += d.halo ? 1 : 0;
        s.dotsOnNoLine += d.line == -1 ? 1 : 0;
    }
    for (const ArtLine& l : art.lines) {
        s.linesWithoutPath += l.pointCount == 0 ? 1 : 0;
    }
    return s;
}

std::string hashText(std::uint64_t hash)
{
    // Exactly "0x", 16 digits and the terminating null: 2 + 16 + 1 = 19. Zero padding keeps the
    // width fixed, so a hash of 255 gives 0x00000000000000ff.
    char text[19];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, hash);
    return text;
}

void printJson(const BlobSummary& s, const Artwork& art)
{
    // The artboard object is printed even when hasArtboard is false, so readers must check that
    // flag first. The hash goes out as a string because JSON readers that hold numbers as doubles
    // would round large 64-bit values.
    std::printf("{\"version\": %u, \"bytes\": %zu, \"aspect\": %s, \"spacing\": %s, "
                "\"dots\": %zu, \"lines\": %zu, \"pathPoints\": %zu, \"haloDots\": %zu, "
                "\"hasArtboard\": %s, \"artboard\": {\"left\": %s, \"top\": %s, \"width\": %s, "
                "\"height\": %s}, \"contentHash\": %s, \"dotsOnNoLine\": %zu, "
                "\"linesWithoutPath\": %zu}\n",
                s.version, s.bytes, jsonNumber(art.aspect).c_str(), jsonNumber(art.spacing).c_str(),
                art.dots.size(), art.lines.size(), art.pathPoints.size(), s.haloDots,
                art.hasArtboard ? "true" : "false", jsonNumber(art.artboardLeft).c_str(),
                jsonNumber(art.artboardTop).c_str(), jsonNumber(art.artboardWidth).c_str(),
                jsonNumber(art.artboardHeight).c_str(), jsonString(hashText(art.contentHash)).c_str(),
                s.dotsOnNoLine, s.linesWithoutPath);
}

void printText(const BlobSummary& s, const Artwork& art)
{
    std::printf("version             %u\n", s.version);
    std::printf("bytes               %zu\n", s.bytes);
    std::printf("aspect              %s\n", jsonNumber(art.aspect).c_str());
    std::printf("spacing             %s\n", jsonNumber(art.spacing).c_str());
    std::printf("dots                %zu (%zu halo, %zu on no line)\n", art.dots.size(), s.haloDots,
                s.dotsOnNoLine);
    std::printf("lines               %zu (%zu without path)\n", art.lines.size(), s.linesWithoutPath);
    std::printf("path points         %zu\n", art.pathPoints.size());
    if (art.hasArtboard) {
        std::printf("artboard            left %s, top %s, width %s, height %s\n",
                    jsonNumber(art.artboardLeft).c_str(), jsonNumber(art.artboardTop).c_str(),
                    jsonNumber(art.artboardWidth).c_str(), jsonNumber(art.artboardHeight).c_str());
    } else {
        std::printf("artboard            none\n");
    }
    std::printf("content hash        %s\n", hashText(art.contentHash).c_str());
}

int runInfo(const std::vector<std::string>& args)
{
    InfoOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            options.json = true;
        } else if (a == "--builtin") {
            options.builtin = true;
        } else if (a == "--write") {
            if (i + 1 == args.size()) {
                return usageError("info: --write needs a file name");
            }
            // Takes the next word whatever it looks like, even one starting with "--"; a repeated
            // --write replaces the earlier name.
            options.write = args[++i];
        } else if (a.starts_with("--") || !options.file.empty()) {
            return usageError(("info: unexpected argument " + a).c_str());
        } else {
            options.file = a;
        }
    }
    // Equal sides mean both sources were given (true == true) or neither was (false == false);
    // exactly one passes.
    if (options.builtin == !options.file.empty()) {
        return usageError("info: give either an artwork blob FILE or --builtin");
    }
    if (!options.write.empty() && !options.builtin) {
        return usageError("info: --write works only with --builtin");
    }

    // Owns the storage that `bytes` views in the file case, so it is declared outside the branch
    // and must stay unchanged until the last use of `bytes`.
    std::string fileBytes;
    std::span<const std::uint8_t> bytes;
    if (options.builtin) {
        bytes = builtInArtworkBlob();
    } else {
        // Any length may be a blob: the decoder ignores bytes after its fields.
        fileBytes = *readInputFile(options.file, std::numeric_limits<std::uintmax_t>::max());
        bytes = {reinterpret_cast<const std::uint8_t*>(fileBytes.data()), fileBytes.size()};
    }

    const std::optional<Artwork> art = decodeArtworkBlob(bytes.data(), bytes.size());
    if (!art) {
        std::fputs("virel info: not a valid artwork blob\n", stderr);
        return 1;
    }
    const BlobSummary summary = summarise(bytes, *art);
    if (options.json) {
        printJson(summary, *art);
    } else {
        printText(summary, *art);
    }
    if (!options.write.empty()) {
        // Written beside the target first, so that a failed write keeps
        // the file that was there.
        PendingFile pending(options.write);
        // Writes the blob's original bytes, not a re-encoding of the decoded artwork.
        pending.write(bytes.data(), bytes.size());
        pending.commit();
    }
    return 0;
}

}  // namespace

int infoCommand(const std::vector<std::string>& args)
{
    return runSubcommand("info", [&] { return runInfo(args); });
}
