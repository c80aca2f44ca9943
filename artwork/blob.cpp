/*
 * Converts artwork to and from its packed byte form and hashes those bytes. Decoding first settles
 * the header, the count limits and the total length, and only then reads the records, in stored
 * order, through a Reader that moves forward and checks no bounds itself. Encoding walks the same
 * order through a Writer, so a change to a field has to be made in both directions and in the
 * record sizes. A decoded artwork has no line tables yet; prepareArtwork() fills them.
 */
#include "artwork/blob.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr std::uint64_t kHashStart = 0x14650FB0739D0383ull;
constexpr std::uint64_t kHashPrime = 0x100000001B3ull;

constexpr std::uint8_t kMagic[4] = {'V', 'I', 'R', 'L'};
constexpr std::uint32_t kWrittenVersion = 2;

// The length check rests on these sizes, so they must match the fields read below. A dot takes 16
// bytes for four floats, 4 for colour, 2 for the line fraction, 3 for the normal, 1 for flags and
// 2 for the line, 28 in all.
constexpr std::size_t kDotRecordSize = 28;
constexpr std::size_t kLineRecordSize = 16;
constexpr std::size_t kPointRecordSize = 14;
constexpr std::size_t kTrailerSize = 17;

// Stored bytes as the fractions they stand for, each worked out by the very
// division the format defines (byte / 255, signed byte / 127), once at
// compile time instead of once per field of every record.
constexpr std::array<float, 256> kUnitOfByte = [] {
    std::array<float, 256> table{};
    for (int b = 0; b < 256; ++b) table[b] = static_cast<float>(b) / 255.0f;
    return table;
}();
// Indexed by the raw byte, which is then taken as signed: byte 200 stands for -56 and gives about
// -0.441.
constexpr std::array<float, 256> kSignedUnitOfByte = [] {
    std::array<float, 256> table{};
    for (int b = 0; b < 256; ++b) table[b] = static_cast<float>(static_cast<std::int8_t>(b)) / 127.0f;
    return table;
}();

// Bits of a dot's flag byte; the decoder ignores the other five.
constexpr std::uint8_t kFlagHalo = 1u << 0;
constexpr std::uint8_t kFlagAdditive = 1u << 1;
constexpr std::uint8_t kFlagFromPath = 1u << 2;

// Reads little-endian fields from a buffer whose length has already been
// checked to hold them all.
struct Reader {
    // Next unread byte. Every read moves it on by the field's size, so the order of the calls is
    // the layout of the format.
    const std::uint8_t* at;

    std::uint8_t u8() { return *at++; }
    std::uint16_t u16()
    {
        const std::uint16_t v = static_cast<std::uint16_t>(at[0] | (at[1] << 8));
        at += 2;
        return v;
    }
    std::uint32_t u32()
    {
        // Each byte is widened to unsigned 32 bits before the shift; as a plain int, a top byte of
        // 128 or more would be shifted into the sign bit.
        const std::uint32_t v = std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) |
                                (std::uint32_t{at[2]} << 16) | (std::uint32_t{at[3]} << 24);
        at += 4;
        return v;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }
};

struct Writer {
    // Held by reference, so the vector must outlive the writer.
    std::vector<std::uint8_t>& out;

    void u8(std::uint8_t v) { out.push_back(v); }
    void u16(std::uint16_t v)
    {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v)
    {
        // The low byte goes out first whatever the machine's own byte order, matching
        // Reader::u32().
        for (int shift = 0; shift < 32; shift += 8) {
            out.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
};

// Clamps the lower bound first, so NaN ends at `lo`, then scales and rounds
// half away from zero.
long quantise(float value, float lo, float hi, float scale)
{
    float v = lo < value ? value : lo;
    v = v < hi ? v : hi;
    // With scale 255, 0.5 becomes 127.5 and rounds to 128; with scale 127, -0.5 becomes -63.5 and
    // rounds to -64.
    return std::lround(v * scale);
}

std::uint8_t unitToByte(float value)
{
    return static_cast<std::uint8_t>(quantise(value, 0.0f, 1.0f, 255.0f));
}

}  // namespace

std::uint64_t artworkBlobHash(const std::uint8_t* bytes, std::size_t length)
{
    std::uint64_t state = kHashStart;
    for (std::size_t i = 0; i < length; ++i) {
        state = (state ^ bytes[i]) * kHashPrime;
    }
    return state == 0 ? 2 : state;
}

std::optional<Artwork> decodeArtworkBlob(const std::uint8_t* bytes, std::size_t length)
{
    // Tested here as well as in the overload below, because the hash reads the bytes before that
    // overload is entered.
    if (bytes == nullptr || length < kBlobHeaderSize) {
        return std::nullopt;
    }
    return decodeArtworkBlob(bytes, length, artworkBlobHash(bytes, length));
}

std::optional<Artwork> decodeArtworkBlob(const std::uint8_t* bytes, std::size_t length,
                                         std::uint64_t contentHash)
{
    if (bytes == nullptr || length < kBlobHeaderSize) {
        return std::nullopt;
    }
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
        return std::nullopt;
    }
    // The magic and the six 4-byte fields after it make up the 28 header bytes already known to be
    // there.
    Reader in{bytes + 4};
    const std::uint32_t version = in.u32();
    if (version != 1 && version != 2) {
        return std::nullopt;
    }
    Artwork art;
    art.aspect = in.f32();
    art.spacing = in.f32();
    const std::uint32_t dotCount = in.u32();
    const std::uint32_t lineCount = in.u32();
    const std::uint32_t pointCount = in.u32();
    // `!(spacing > 0)` also turns away NaN, which would poison every arc
    // position and sample index derived from it.
    if (dotCount > kMaxBlobDots || lineCount > kMaxBlobLines || pointCount > kMaxBlobPathPoints ||
        !(art.spacing > 0.0f)) {
        return std::nullopt;
    }
    // All records are fixed-size, so a short blob is known before anything is
    // read; checking first keeps a forged header from reserving gigabytes.
    const std::uint64_t needed = kBlobHeaderSize + std::uint64_t{dotCount} * kDotRecordSize +
                                 std::uint64_t{lineCount} * kLineRecordSize +
                                 std::uint64_t{pointCount} * kPointRecordSize +
                                 (version == 2 ? kTrailerSize : 0);
    // A version 2 blob with one dot and no lines or points needs 28 + 28 + 17 = 73 bytes. A longer
    // one passes and its tail stays unread.
    if (length < needed) {
        return std::nullopt;
    }

    art.dots.resize(dotCount);
    art.lines.resize(lineCount);
    art.pathPoints.resize(pointCount);

    for (ArtDot& dot : art.dots) {
        // Fields are read in stored order, which differs from the order in ArtDot: arcPos comes
        // before the colour here.
        dot.x = in.f32();
        dot.y = in.f32();
        dot.radius = in.f32();
        dot.arcPos = in.f32();
        for (float& channel : dot.color) {
            channel = kUnitOfByte[in.u8()];
        }
        dot.lineFraction = in.u16() / 65535.0f;
        for (float& component : dot.normal) {
            component = kSignedUnitOfByte[in.u8()];
        }
        const std::uint8_t flags = in.u8();
        dot.halo = (flags & kFlagHalo) != 0;
        dot.additive = (flags & kFlagAdditive) != 0;
        dot.fromPath = (flags & kFlagFromPath) != 0;
        const std::uint16_t line = in.u16();
        // With 3 lines, a stored 2 is kept and a stored 3 becomes -1, which prepareArtwork()
        // leaves out of every line table.
        dot.line = line < lineCount ? std::int32_t{line} : -1;
    }
    for (ArtLine& line : art.lines) {
        line.firstPoint = in.i32();
        line.pointCount = in.i32();
        line.visibleStart = in.f32();
        line.visibleEnd = in.f32();
        // The sum is taken in 64 bits, since two large 32-bit values could overflow. With 100
        // points, a line starting at 90 with 20 points ends at 110 and is emptied. It keeps its
        // place in the list, so the line indices held by dots stay right.
        if (line.firstPoint < 0 || line.pointCount < 0 ||
            std::int64_t{line.firstPoint} + line.pointCount > std::int64_t{pointCount}) {
            line.firstPoint = 0;
            line.pointCount = 0;
        }
    }
    for (PathPoint& point : art.pathPoints) {
        point.x = in.f32();
        point.y = in.f32();
        point.pitch = in.f32();
        point.normalZ = kUnitOfByte[in.u8()];
        point.continueWeight = kUnitOfByte[in.u8()];
        // The blob carries no mask, so every point starts at full weight.
        point.junctionMask = 1.0f;
    }
    // A version 1 blob ends before these fields and keeps the defaults of Artwork, with
    // hasArtboard false.
    if (version == 2) {
        art.hasArtboard = in.u8() != 0;
        art.artboardLeft = in.f32();
        art.artboardTop = in.f32();
        art.artboardWidth = in.f32();
        art.artboardHeight = in.f32();
    }
    art.contentHash = contentHash;
    return art;
}

std::vector<std::uint8_t> encodeArtworkBlob(const Artwork& artwork)
{
    std::vector<std::uint8_t> bytes;
    // Reserves the exact final size, trailer included, so the appends below need not reallocate.
    bytes.reserve(kBlobHeaderSize + artwork.dots.size() * kDotRecordSize +
                  artwork.lines.size() * kLineRecordSize +
                  artwork.pathPoints.size() * kPointRecordSize + kTrailerSize);
    Writer out{bytes};
    for (std::uint8_t c : kMagic) {
        out.u8(c);
    }
    out.u32(kWrittenVersion);
    out.f32(artwork.aspect);
    out.f32(artwork.spacing);
    out.u32(static_cast<std::uint32_t>(artwork.dots.size()));
    out.u32(static_cast<std::uint32_t>(artwork.lines.size()));
    out.u32(static_cast<std::uint32_t>(artwork.pathPoints.size()));

    for (const ArtDot& dot : artwork.dots) {
        out.f32(dot.x);
        out.f32(dot.y);
        out.f32(dot.radius);
        out.f32(dot.arcPos);
        for (float channel : dot.color) {
            out.u8(unitToByte(channel));
        }
        out.u16(static_cast<std::uint16_t>(quantise(dot.lineFraction, 0.0f, 1.0f, 65535.0f)));
        for (float component : dot.normal) {
            // The signed step keeps the two's complement bit pattern: -1 scales to -127, is stored
            // as byte 129, and the decoder's table turns 129 back into -1.
            out.u8(static_cast<std::uint8_t>(
                static_cast<std::int8_t>(quantise(component, -1.0f, 1.0f, 127.0f))));
        }
        out.u8(static_cast<std::uint8_t>((dot.halo ? kFlagHalo : 0) |
                                         (dot.additive ? kFlagAdditive : 0) |
                                         (dot.fromPath ? kFlagFromPath : 0)));
        out.u16(static_cast<std::uint16_t>(dot.line > 0 ? dot.line : 0));
    }
    for (const ArtLine& line : artwork.lines) {
        out.i32(line.firstPoint);
        out.i32(line.pointCount);
        out.f32(line.visibleStart);
        out.f32(line.visibleEnd);
    }
    for (const PathPoint& point : artwork.pathPoints) {
        out.f32(point.x);
        out.f32(point.y);
        out.f32(point.pitch);
        out.u8(unitToByte(point.normalZ));
        out.u8(unitToByte(point.continueWeight));
    }
    // The trailer is written even without an artboard, because the decoder counts its 17 bytes in
    // the length a version 2 blob must have.
    out.u8(artwork.hasArtboard ? 1 : 0);
    out.f32(artwork.artboardLeft);
    out.f32(artwork.artboardTop);
    out.f32(artwork.artboardWidth);
    out.f32(artwork.artboardHeight);
    return bytes;
}
