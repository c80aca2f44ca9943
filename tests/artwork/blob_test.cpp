/*
 * Checks the binary artwork format from both sides: what the decoder rejects, what it repairs, how
 * the encoder rounds, and that a round trip keeps the fields. A blob is a header, then dot, line
 * and path point records in that order, then a trailer in version 2. Tests of the decoder patch
 * bytes at fixed offsets into a blob from zeroBlob or the encoder, so the record sizes and offsets
 * used here must follow the format. The content hash covers all bytes handed in, including those
 * after the trailer that decoding ignores.
 */
#include "artwork/blob.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

// 16 bytes for the four floats x, y, radius and arcPos, then the colour at 16 to 19, the line
// fraction at 20, the normal at 22 to 24, the flags at 25 and the line number at 26.
constexpr std::size_t kDotBytes = 28;
// The first point and the point count as 32-bit integers, then the visible start and end as
// floats.
constexpr std::size_t kLineBytes = 16;
// Three floats, then normalZ and continueWeight in one byte each, at 12 and 13. The junction mask
// has no place in the record.
constexpr std::size_t kPointBytes = 14;
// Room for the artboard: one byte for its flag and four floats. Version 1 has no trailer.
constexpr std::size_t kTrailerBytes = 17;

// Half a quantisation step, plus the rounding of the float division on decode.
constexpr double halfStep(double steps) { return 0.5 / steps + 1e-6; }

// Writes the low byte first, whatever the byte order of the host. The buffer must already reach to
// `at` + 4, as nothing is appended.
void putU32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// Copies the bit pattern, so NaN and negative values reach the blob unchanged.
void putF32(Bytes& b, std::size_t at, float v) { putU32(b, at, std::bit_cast<std::uint32_t>(v)); }

// A header with the given version and counts, zero-filled records after it,
// and room for the trailer when the version has one.
Bytes zeroBlob(std::uint32_t version, std::uint32_t dots, std::uint32_t lines, std::uint32_t points,
               float spacing = 0.01f)
{
    // The record sizes are size_t, so large counts are multiplied without 32-bit overflow. Version
    // 2 with 2 dots, 3 lines and 14 points takes 28 + 56 + 48 + 196 + 17 = 345 bytes.
    Bytes b(kBlobHeaderSize + dots * kDotBytes + lines * kLineBytes + points * kPointBytes +
            (version == 2 ? kTrailerBytes : 0));
    std::memcpy(b.data(), "VIRL", 4);
    putU32(b, 4, version);
    putF32(b, 8, 0.5f);
    putF32(b, 12, spacing);
    putU32(b, 16, dots);
    putU32(b, 20, lines);
    putU32(b, 24, points);
    return b;
}

// Two lines over five path points and three dots, every field set.
Artwork sampleArtwork()
{
    Artwork art;
    art.aspect = 0.75f;
    art.spacing = 0.002f;
    art.hasArtboard = true;
    art.artboardLeft = 0.125f;
    art.artboardTop = -0.25f;
    art.artboardWidth = 0.5f;
    art.artboardHeight = 0.375f;
    for (int i = 0; i < 3; ++i) {
        ArtDot d;
        d.x = 0.1f * i + 0.0123f;
        d.y = 0.7f - 0.05f * i;
        d.radius = 0.001f + 0.0001f * i;
        d.arcPos = 0.004f * i;
        d.color = {0.1f * i, 0.5f, 0.9f, 1.0f - 0.3f * i};
        d.lineFraction = 0.5f * i;
        d.normal = {-0.6f, 0.3f * i, 0.8f};
        d.line = i == 2 ? 1 : 0;
        // Each dot has a different set of flags (fromPath alone, halo alone, additive with
        // fromPath), so swapped flag bits would show in the round trip.
        d.halo = i == 1;
        d.additive = i == 2;
        d.fromPath = i != 1;
        art.dots.push_back(d);
    }
    art.lines = {{0, 3, 0.0f, 0.004f}, {3, 2, 0.001f, 0.002f}};
    for (int k = 0; k < 5; ++k) {
        PathPoint p;
        p.x = 0.01f * k;
        p.y = 0.3f + 0.001f * k;
        p.normalZ = 0.2f * k;
        p.pitch = 0.003f + 0.0005f * k;
        p.continueWeight = 1.0f - 0.25f * k;
        p.junctionMask = 0.0f;  // not stored: must come back as 1
        art.pathPoints.push_back(p);
    }
    return art;
}

std::optional<Artwork> decode(const Bytes& b) { return decodeArtworkBlob(b.data(), b.size()); }

TEST(ArtworkBlobDecode, RejectsMalformedBlobs)
{
    const Bytes valid = encodeArtworkBlob(sampleArtwork());
    ASSERT_TRUE(decode(valid));

    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Every edit works on its own copy of the valid blob, so a case differs from it only in what
    // its edit changes.
    auto edited = [&](auto&& edit) {
        Bytes b = valid;
        edit(b);
        return b;
    };
    // With all counts zero the blob is 45 bytes long; cutting it to 28 leaves a complete header
    // that lacks nothing but the trailer.
    Bytes headerOnly = zeroBlob(2, 0, 0, 0);
    headerOnly.resize(kBlobHeaderSize);
    // The cut at 40 bytes falls 12 bytes into the first dot. The last case is as long as its count
    // demands, so the length cannot be the reason for its rejection.
    const Case cases[] = {
        {"empty", {}},
        {"27 bytes", Bytes(valid.begin(), valid.begin() + 27)},
        {"wrong magic", edited([](Bytes& b) { b[3] = 'X'; })},
        {"version 0", edited([](Bytes& b) { putU32(b, 4, 0); })},
        {"version 3", edited([](Bytes& b) { putU32(b, 4, 3); })},
        {"spacing 0", edited([](Bytes& b) { putF32(b, 12, 0.0f); })},
        {"spacing negative", edited([](Bytes& b) { putF32(b, 12, -0.002f); })},
        {"spacing NaN", edited([](Bytes& b) { putF32(b, 12, std::numeric_limits<float>::quiet_NaN()); })},
        {"last trailer byte missing", Bytes(valid.begin(), valid.end() - 1)},
        {"ends inside the dots", Bytes(valid.begin(), valid.begin() + 40)},
        {"version 2 header without trailer", headerOnly},
        {"point count over the limit", zeroBlob(1, 0, 0, kMaxBlobPathPoints + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decode(c.bytes));
    }
    // The length claims there is enough for a header, so the null pointer has to be checked by
    // itself.
    EXPECT_FALSE(decodeArtworkBlob(nullptr, 100));
}

TEST(ArtworkBlobDecode, CountLimitsAreInclusive)
{
    struct Case {
        std::uint32_t dots;
        std::uint32_t lines;
        bool accepted;
    };
    const Case cases[] = {
        {0, kMaxBlobLines, true},
        {0, kMaxBlobLines + 1, false},
        {kMaxBlobDots, 0, true},
        {kMaxBlobDots + 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dots) + " dots, " + std::to_string(c.lines) + " lines");
        // Long enough for the counts, so only the limit can reject.
        const std::optional<Artwork> art = decode(zeroBlob(1, c.dots, c.lines, 0));
        // Stops at a wrong answer, so the counts below are compared only when the decoder did as
        // expected.
        ASSERT_EQ(art.has_value(), c.accepted);
        if (art) {
            EXPECT_EQ(art->dots.size(), c.dots);
            EXPECT_EQ(art->lines.size(), c.lines);
        }
    }
}

TEST(ArtworkBlobDecode, EmptyVersion1BlobGetsDefaultArtboard)
{
    const std::optional<Artwork> art = decode(zeroBlob(1, 0, 0, 0));
    ASSERT_TRUE(art);
    EXPECT_TRUE(art->dots.empty());
    EXPECT_TRUE(art->lines.empty());
    EXPECT_TRUE(art->pathPoints.empty());
    EXPECT_FALSE(art->hasArtboard);
    EXPECT_EQ(art->artboardWidth, 1.0f);
    // The height is a fixed default: the header's aspect is 0.5 here and does not change it.
    EXPECT_EQ(art->artboardHeight, 0.5625f);
    EXPECT_EQ(art->aspect, 0.5f);
}

TEST(ArtworkBlobDecode, RepairsOutOfRangeReferences)
{
    // Three lines, 14 path points, two dots.
    Bytes b = zeroBlob(2, 2, 3, 14);
    // Records follow one another without padding, so the dots start at byte 28 and the lines at 28
    // + 2 * 28 = 84.
    const std::size_t dots = kBlobHeaderSize;
    const std::size_t lines = dots + 2 * kDotBytes;
    // There are three lines, so 65535 refers to none of them. The decoder keeps the dot but gives
    // it line -1.
    b[dots + 26] = 0xFF;  // dot 0: line 65535
    b[dots + 27] = 0xFF;
    b[dots + kDotBytes + 26] = 2;  // dot 1: line 2, in range
    struct LineRecord {
        std::int32_t first, count;
    };
    // 10 + 5 = 15 runs past the 14 points and -1 starts before them, so both lines become empty.
    // 10 + 4 = 14 ends exactly at the last point and is kept.
    const LineRecord records[] = {{10, 5}, {-1, 2}, {10, 4}};
    for (int i = 0; i < 3; ++i) {
        // The cast turns -1 into 0xFFFFFFFF, the bit pattern that the decoder reads back as a
        // signed -1.
        putU32(b, lines + i * kLineBytes, static_cast<std::uint32_t>(records[i].first));
        putU32(b, lines + i * kLineBytes + 4, static_cast<std::uint32_t>(records[i].count));
        putF32(b, lines + i * kLineBytes + 8, 0.25f);
        putF32(b, lines + i * kLineBytes + 12, 0.5f);
    }
    const std::optional<Artwork> art = decode(b);
    ASSERT_TRUE(art);
    EXPECT_EQ(art->dots[0].line, -1);
    EXPECT_EQ(art->dots[1].line, 2);
    const std::int32_t expected[][2] = {{0, 0}, {0, 0}, {10, 4}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(art->lines[i].firstPoint, expected[i][0]);
        EXPECT_EQ(art->lines[i].pointCount, expected[i][1]);
        // Emptying a line resets only its point range; its visible range stays as stored.
        EXPECT_EQ(art->lines[i].visibleStart, 0.25f);
        EXPECT_EQ(art->lines[i].visibleEnd, 0.5f);
    }
}

TEST(ArtworkBlobDecode, EveryStoredByteGivesItsExactFraction)
{
    // Dot k and path point k hold byte k in every byte-sized fraction.
    Bytes b = zeroBlob(2, 256, 0, 256);
    // There are no line records, so the path points directly follow the 256 dots.
    const std::size_t points = kBlobHeaderSize + 256 * kDotBytes;
    for (int k = 0; k < 256; ++k) {
        const auto v = static_cast<std::uint8_t>(k);
        // Skips 20 and 21, where the two-byte line fraction lies, and the flags and line number
        // from 25 on.
        for (std::size_t at : {16, 17, 18, 19, 22, 23, 24}) b[kBlobHeaderSize + k * kDotBytes + at] = v;
        b[points + k * kPointBytes + 12] = v;
        b[points + k * kPointBytes + 13] = v;
    }
    const std::optional<Artwork> art = decode(b);
    ASSERT_TRUE(art);
    for (int k = 0; k < 256; ++k) {
        SCOPED_TRACE(k);
        const float unit = static_cast<float>(k) / 255.0f;
        // Byte 255 is -1 and gives -1/127. Byte 128 is -128 and gives about -1.008: the decoder
        // does not clamp it to -1.
        const float signedUnit = static_cast<float>(static_cast<std::int8_t>(k)) / 127.0f;
        for (float channel : art->dots[k].color) EXPECT_EQ(channel, unit);
        for (float component : art->dots[k].normal) EXPECT_EQ(component, signedUnit);
        EXPECT_EQ(art->pathPoints[k].normalZ, unit);
        EXPECT_EQ(art->pathPoints[k].continueWeight, unit);
    }
}

TEST(ArtworkBlobDecode, TrailingBytesChangeOnlyTheHash)
{
    const Bytes plain = encodeArtworkBlob(sampleArtwork());
    Bytes marked = plain;
    for (char c : std::string("VIRLNEW1")) {
        marked.push_back(static_cast<std::uint8_t>(c));
    }
    const std::optional<Artwork> a = decode(plain);
    const std::optional<Artwork> b = decode(marked);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->contentHash, artworkBlobHash(plain.data(), plain.size()));
    EXPECT_EQ(b->contentHash, artworkBlobHash(marked.data(), marked.size()));
    EXPECT_NE(a->contentHash, b->contentHash);
    // Encoding both again compares all stored fields at once, and the eight extra bytes are not
    // carried over.
    EXPECT_EQ(encodeArtworkBlob(*a), encodeArtworkBlob(*b));
}

TEST(ArtworkBlobHash, IsFnv1aFromTheFormatsStartValue)
{
    // With no bytes the loop never runs, so the result is the start value, and a null pointer is
    // fine.
    EXPECT_EQ(artworkBlobHash(nullptr, 0), 0x14650FB0739D0383ull);
    const std::uint8_t one[] = {0x56};
    EXPECT_EQ(artworkBlobHash(one, 1), (0x14650FB0739D0383ull ^ 0x56) * 0x100000001B3ull);
    const std::uint8_t two[] = {0x56, 0x49};
    // Each byte is first mixed in by exclusive or and then multiplied; the second byte works on
    // the finished result of the first. Swapping the two operations would change every hash and so
    // every cache key.
    EXPECT_EQ(artworkBlobHash(two, 2),
              (((0x14650FB0739D0383ull ^ 0x56) * 0x100000001B3ull) ^ 0x49) * 0x100000001B3ull);
}

TEST(ArtworkBlobEncode, QuantisesClampedFields)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float value;
        std::uint8_t colourByte;    // written as a red channel
        std::uint16_t fraction;     // written as a line fraction
        std::int8_t normalByte;     // written as a normal x
    };
    // Colour and fraction are clamped to 0..1, the normal to -1..1, so -0.3 becomes 0 in the first
    // two but round(-0.3 * 127) = -38 in the third. NaN goes to the lower end of each range. One
    // half gives 127.5, 32767.5 and 63.5, which all go up. The normal's lowest byte is -127, which
    // keeps the scale symmetric.
    const Case cases[] = {
        {"above range", 1.2f, 255, 65535, 127},
        {"below range", -0.3f, 0, 0, -38},
        {"NaN", nan, 0, 0, -127},
        {"half", 0.5f, 128, 32768, 64},
        {"minus one", -1.0f, 0, 0, -127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Artwork art;
        ArtDot d;
        d.color = {c.value, 0, 0, 0};
        d.lineFraction = c.value;
        d.normal = {c.value, 0, 0};
        d.line = -1;
        art.dots.push_back(d);
        const Bytes b = encodeArtworkBlob(art);
        const std::size_t dot = kBlobHeaderSize;
        EXPECT_EQ(b[dot + 16], c.colourByte);
        EXPECT_EQ(b[dot + 20] | (b[dot + 21] << 8), c.fraction);
        EXPECT_EQ(static_cast<std::int8_t>(b[dot + 22]), c.normalByte);
        EXPECT_EQ(b[dot + 26] | (b[dot + 27] << 8), 0);  // line -1 is written as 0
    }
}

TEST(ArtworkBlobEncode, WritesLowBitsOfLineAndFlagBits)
{
    Artwork art;
    ArtDot d;
    // The artwork has no lines at all: the encoder does not check the number, it keeps the low 16
    // bits, 70000 - 65536 = 4464.
    d.line = 70000;
    d.halo = true;
    d.fromPath = true;
    art.dots.push_back(d);
    const Bytes b = encodeArtworkBlob(art);
    EXPECT_EQ(b.size(), kBlobHeaderSize + kDotBytes + kTrailerBytes);
    // halo and fromPath take bits 0 and 2; bit 1 stays clear because additive is not set.
    EXPECT_EQ(b[kBlobHeaderSize + 25], 0b101);
    EXPECT_EQ(b[kBlobHeaderSize + 26] | (b[kBlobHeaderSize + 27] << 8), 70000 & 0xFFFF);
}

TEST(ArtworkBlobEncode, RoundTripRestoresEveryField)
{
    const Artwork in = sampleArtwork();
    const Bytes bytes = encodeArtworkBlob(in);
    // 45 is the header and trailer together, so the whole blob takes 45 + 84 + 32 + 70 = 231
    // bytes.
    EXPECT_EQ(bytes.size(), 45 + 28 * 3 + 16 * 2 + 14 * 5);
    const std::optional<Artwork> out = decode(bytes);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->aspect, in.aspect);
    EXPECT_EQ(out->spacing, in.spacing);
    EXPECT_EQ(out->hasArtboard, in.hasArtboard);
    EXPECT_EQ(out->artboardLeft, in.artboardLeft);
    EXPECT_EQ(out->artboardTop, in.artboardTop);
    EXPECT_EQ(out->artboardWidth, in.artboardWidth);
    EXPECT_EQ(out->artboardHeight, in.artboardHeight);
    // Decoding does not prepare the artwork; the tables appear only once prepareArtwork has run.
    EXPECT_TRUE(out->lineTables.empty());
    ASSERT_EQ(out->dots.size(), in.dots.size());
    for (std::size_t i = 0; i < in.dots.size(); ++i) {
        SCOPED_TRACE(i);
        const ArtDot& a = in.dots[i];
        const ArtDot& b = out->dots[i];
        // Positions and sizes are stored as full floats and must come back exactly; only the
        // fields packed into one or two bytes may be off by half a step.
        EXPECT_EQ(b.x, a.x);
        EXPECT_EQ(b.y, a.y);
        EXPECT_EQ(b.radius, a.radius);
        EXPECT_EQ(b.arcPos, a.arcPos);
        for (int c = 0; c < 4; ++c) {
            // Half a step is 0.5 / 255, about 0.002, for a colour byte and 0.5 / 127, about 0.004,
            // for a normal.
            EXPECT_NEAR(b.color[c], a.color[c], halfStep(255));
        }
        EXPECT_NEAR(b.lineFraction, a.lineFraction, halfStep(65535));
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(b.normal[c], a.normal[c], halfStep(127));
        }
        EXPECT_EQ(b.line, a.line);
        EXPECT_EQ(b.halo, a.halo);
        EXPECT_EQ(b.additive, a.additive);
        EXPECT_EQ(b.fromPath, a.fromPath);
    }
    ASSERT_EQ(out->lines.size(), in.lines.size());
    for (std::size_t i = 0; i < in.lines.size(); ++i) {
        EXPECT_EQ(out->lines[i].firstPoint, in.lines[i].firstPoint);
        EXPECT_EQ(out->lines[i].pointCount, in.lines[i].pointCount);
        EXPECT_EQ(out->lines[i].visibleStart, in.lines[i].visibleStart);
        EXPECT_EQ(out->lines[i].visibleEnd, in.lines[i].visibleEnd);
    }
    ASSERT_EQ(out->pathPoints.size(), in.pathPoints.size());
    for (std::size_t i = 0; i < in.pathPoints.size(); ++i) {
        SCOPED_TRACE(i);
        const PathPoint& a = in.pathPoints[i];
        const PathPoint& b = out->pathPoints[i];
        EXPECT_EQ(b.x, a.x);
        EXPECT_EQ(b.y, a.y);
        EXPECT_EQ(b.pitch, a.pitch);
        EXPECT_NEAR(b.normalZ, a.normalZ, halfStep(255));
        EXPECT_NEAR(b.continueWeight, a.continueWeight, halfStep(255));
        EXPECT_EQ(b.junctionMask, 1.0f);
    }
}

}  // namespace
