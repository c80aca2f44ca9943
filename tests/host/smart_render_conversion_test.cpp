// Conversion of the work buffer into the host's pixel formats: un-premultiply,
// limits, rounding, full scales, and the input layer placed under the frame.

#include "host/smart_render.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// A world of `width` x `height` pixels whose rows are padded by 3 pixels, so
// that a conversion ignoring rowbytes shows.
template <typename Channel>
struct TestWorld {
    TestWorld(int width, int height, int originX = 0, int originY = 0)
        : pixels(static_cast<std::size_t>((width + 3) * height * 4), Channel(0))
    {
        world.data = pixels.data();
        world.width = width;
        world.height = height;
        world.rowbytes = static_cast<A_long>((width + 3) * 4 * sizeof(Channel));
        world.origin_x = originX;
        world.origin_y = originY;
    }
    std::array<double, 4> at(int x, int y) const
    {
        const Channel* p = pixels.data() + static_cast<std::size_t>(y * (world.width + 3) + x) * 4;
        return {double(p[0]), double(p[1]), double(p[2]), double(p[3])};
    }
    void set(int x, int y, std::array<Channel, 4> argb)
    {
        std::memcpy(pixels.data() + static_cast<std::size_t>(y * (world.width + 3) + x) * 4,
                    argb.data(), sizeof argb);
    }
    std::vector<Channel> pixels;
    PF_EffectWorld world{};
};

using Argb = std::array<double, 4>;

}  // namespace

TEST(ConvertWorkBuffer, UnpremultipliesLimitsAndRoundsPerFormat)
{
    struct Case {
        const char* name;
        std::array<float, 4> rgba;  // work buffer pixel, premultiplied
        Argb at8, at16, at32;       // alpha, red, green, blue
    };
    const Case cases[] = {
        {"alpha above 1 is limited, colour clamped at 8/16 only", {2, 1, 0, 2},
         {255, 255, 255, 0}, {32768, 32768, 32768, 0}, {1, 2, 1, 0}},
        {"transparent with colour", {0.5f, 0.25f, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"half alpha", {0.25f, 0.1f, 0, 0.5f}, {128, 128, 51, 0}, {16384, 16384, 6554, 0},
         {0.5, 0.5, 0.2, 0}},
        {"negative colour clamps to 0", {-0.5f, 0.5f, 0.5f, 1}, {255, 0, 128, 128},
         {32768, 0, 16384, 16384}, {1, -0.5, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld<std::uint8_t> w8(1, 1);
        TestWorld<std::uint16_t> w16(1, 1);
        TestWorld<float> w32(1, 1);
        ASSERT_TRUE(convertWorkBuffer(PF_PixelFormat_ARGB32, w8.world, nullptr, c.rgba.data(), 1, 1, false));
        ASSERT_TRUE(convertWorkBuffer(PF_PixelFormat_ARGB64, w16.world, nullptr, c.rgba.data(), 1, 1, false));
        ASSERT_TRUE(convertWorkBuffer(PF_PixelFormat_ARGB128, w32.world, nullptr, c.rgba.data(), 1, 1, false));
        EXPECT_EQ(w8.at(0, 0), c.at8);
        EXPECT_EQ(w16.at(0, 0), c.at16);
        for (int ch = 0; ch < 4; ++ch) EXPECT_FLOAT_EQ(w32.at(0, 0)[ch], c.at32[ch]) << ch;
    }
}

TEST(ConvertWorkBuffer, UnknownFormatLeavesTheOutputUntouched)
{
    TestWorld<std::uint8_t> world(2, 1);
    world.set(1, 0, {9, 9, 9, 9});
    const std::vector<float> buffer(8, 1.0f);
    EXPECT_FALSE(convertWorkBuffer(PF_PixelFormat_INVALID, world.world, nullptr, buffer.data(), 2, 1, false));
    EXPECT_EQ(world.at(0, 0), (Argb{0, 0, 0, 0}));
    EXPECT_EQ(world.at(1, 0), (Argb{9, 9, 9, 9}));
}

TEST(ConvertWorkBuffer, CompositePlacesTheLayerUnderTheFrame)
{
    // Output world 3 x 2 at layer (10, 20); the input world covers layer x 9..10, y 20..21,
    // so output columns 1 and 2 lie outside it.
    TestWorld<std::uint8_t> input(2, 2, 9, 20);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) input.set(x, y, {255, 201, 101, 0});
    }

    std::vector<float> buffer(3 * 2 * 4, 0.0f);
    // Output (1, 0): a half-covering rendered pixel outside the input world.
    buffer[(0 * 3 + 1) * 4 + 0] = 0.5f;
    buffer[(0 * 3 + 1) * 4 + 3] = 0.5f;
    // Output (0, 1): half-transparent white over the opaque input.
    for (int ch = 0; ch < 4; ++ch) buffer[(1 * 3 + 0) * 4 + ch] = 0.5f;

    TestWorld<std::uint8_t> output(3, 2, 10, 20);
    ASSERT_TRUE(convertWorkBuffer(PF_PixelFormat_ARGB32, output.world, &input.world, buffer.data(), 3, 2, true));

    // An empty work-buffer pixel over an opaque input pixel shows it unchanged.
    EXPECT_EQ(output.at(0, 0), (Argb{255, 201, 101, 0}));
    // Outside the input world the work buffer alone counts.
    EXPECT_EQ(output.at(1, 0), (Argb{128, 255, 0, 0}));
    EXPECT_EQ(output.at(2, 1), (Argb{0, 0, 0, 0}));
    // Over: alpha 0.5 + 1 x 0.5 = 1, colour 0.5 + input x 0.5.
    EXPECT_EQ(output.at(0, 1), (Argb{255, 228, 178, 128}));
    // A transparent input pixel adds nothing.
    TestWorld<std::uint8_t> alone(1, 1, 10, 21);
    const float empty[4] = {0, 0, 0, 0};
    TestWorld<std::uint8_t> under(1, 1, 10, 21);
    under.set(0, 0, {0, 50, 50, 50});
    ASSERT_TRUE(convertWorkBuffer(PF_PixelFormat_ARGB32, alone.world, &under.world, empty, 1, 1, true));
    EXPECT_EQ(alone.at(0, 0), (Argb{0, 0, 0, 0}));

    // Without the composite flag the input is ignored.
    TestWorld<std::uint8_t> plain(3, 2, 10, 20);
    ASSERT_TRUE(convertWorkBuffer(PF_PixelFormat_ARGB32, plain.world, &input.world, buffer.data(), 3, 2, false));
    EXPECT_EQ(plain.at(0, 0), (Argb{0, 0, 0, 0}));
}

TEST(ConvertWorkBuffer, CompositeAtSixteenAndThirtyTwoBitsUsesTheirScales)
{
    const float empty[4] = {0, 0, 0, 0};
    TestWorld<std::uint16_t> in16(1, 1);
    in16.set(0, 0, {32768, 16384, 0, 32768});
    TestWorld<std::uint16_t> out16(1, 1);
    ASSERT_TRUE(convertWorkBuffer(PF_PixelFormat_ARGB64, out16.world, &in16.world, empty, 1, 1, true));
    EXPECT_EQ(out16.at(0, 0), (Argb{32768, 16384, 0, 32768}));

    TestWorld<float> in32(1, 1);
    in32.set(0, 0, {1.0f, 1.5f, 0.25f, 0.0f});
    TestWorld<float> out32(1, 1);
    ASSERT_TRUE(convertWorkBuffer(PF_PixelFormat_ARGB128, out32.world, &in32.world, empty, 1, 1, true));
    EXPECT_EQ(out32.at(0, 0), (Argb{1.0, 1.5, 0.25, 0.0}));
}

namespace {

// Work buffer values of every kind a frame can hold: empty pixels, colour
// under zero alpha, alpha above 1, negative, infinite and NaN channels.
std::vector<float> randomWorkBuffer(int width, int height, std::mt19937& rng)
{
    const float special[] = {0.0f, -0.0f, 1.0f, 2.0f, -0.5f,
                             std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(), 1e-30f};
    std::uniform_real_distribution<float> value(0.0f, 1.4f);
    std::vector<float> work(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < work.size(); i += 4) {
        const unsigned kind = rng() % 8;
        for (int c = 0; c < 4; ++c) {
            work[i + c] = kind == 0 ? 0.0f : kind == 1 ? special[rng() % 8] : value(rng);
        }
        if (kind == 2) work[i + 3] = 0.0f;
    }
    return work;
}

template <typename Channel>
void expectFastConversionMatchesPlain(PF_PixelFormat format, Channel full, std::mt19937& rng)
{
    for (const int width : {1, 2, 3, 5, 7, 15, 16, 17, 64, 67}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const int height = 5;
        const std::vector<float> work = randomWorkBuffer(width, height, rng);
        // The layer covers only part of the output, so rows and columns with
        // and without a pixel below it both occur.
        TestWorld<Channel> layer(width > 2 ? width - 2 : 1, 3, 1, 1);
        for (Channel& c : layer.pixels) c = static_cast<Channel>(rng() % (static_cast<unsigned>(full) + 1));
        for (const bool composite : {false, true}) {
            TestWorld<Channel> plain(width, height);
            ASSERT_TRUE(convertWorkBufferReference(format, plain.world, &layer.world, work.data(),
                                                   width, height, composite));
            for (const ConvertUnits units :
                 {ConvertUnits::baseline, ConvertUnits::avx2, ConvertUnits::widest}) {
                TestWorld<Channel> fast(width, height);
                ASSERT_TRUE(convertWorkBufferOn(units, format, fast.world, &layer.world,
                                                work.data(), width, height, composite));
                EXPECT_EQ(std::memcmp(fast.pixels.data(), plain.pixels.data(),
                                      fast.pixels.size() * sizeof(Channel)),
                          0)
                    << "composite " << composite << ", units " << static_cast<int>(units);
            }
        }
    }
}

}  // namespace

// The fast conversions work several pixels at a time; every format must
// come out byte for byte as the per-pixel rule gives it.
TEST(ConvertWorkBuffer, FastConversionMatchesThePerPixelRule)
{
    std::mt19937 rng(1106);
    expectFastConversionMatchesPlain<std::uint8_t>(PF_PixelFormat_ARGB32, 255, rng);
    expectFastConversionMatchesPlain<std::uint16_t>(PF_PixelFormat_ARGB64, 32768, rng);
    // 32 bpc layers hold floats; whole numbers up to 1 are enough below.
    expectFastConversionMatchesPlain<float>(PF_PixelFormat_ARGB128, 1.0f, rng);
}

TEST(SmartRenderParams, EightySevenParametersCarryValues)
{
    int count = 0;
    for (int index = 0; index <= 111; ++index) count += isValueCarryingParam(index) ? 1 : 0;
    EXPECT_EQ(count, 87);
    for (int none : {0, 1, 3, 6, 27, 101, 110, 111}) EXPECT_FALSE(isValueCarryingParam(none)) << none;
    for (int some : {2, 4, 5, 8, 98, 100, 109}) EXPECT_TRUE(isValueCarryingParam(some)) << some;
}

// Colours that un-premultiply to within a hair of half a step of 8-bit
// output, where single and double precision could truncate differently:
// the fast conversion must still give the rule's bytes. So must alphas
// whose byte lies on the edge of rounding.
TEST(ConvertWorkBuffer, FastConversionMatchesTheRuleAtHalfSteps)
{
    constexpr int kWidth = 8 * 128;
    std::vector<float> work;
    for (const float alpha : {1.0f, 0.7f, 0.25f, 1.5f}) {
        for (int k = 0; k < 255; ++k) {
            const float half = static_cast<float>((k + 0.5) / 255.0);
            for (const float c : {std::nextafter(half, 0.0f), half, std::nextafter(half, 1.0f)}) {
                work.insert(work.end(), {c * alpha, c * alpha, c, alpha});
            }
        }
    }
    // Alphas a hair either side of each byte's rounding edge, where alpha x
    // 255 + 0.5 lies within a float's rounding of a whole number.
    for (int k = 1; k <= 255; ++k) {
        const float edge = static_cast<float>((k - 0.5) / 255.0);
        for (const float alpha :
             {std::nextafter(std::nextafter(edge, 0.0f), 0.0f), std::nextafter(edge, 0.0f), edge,
              std::nextafter(edge, 1.0f)}) {
            work.insert(work.end(), {0.1234f * alpha, 0.6789f * alpha, 0.91f * alpha, alpha});
        }
    }
    work.resize(static_cast<std::size_t>(kWidth) * 4 * 4, 0.0f);
    TestWorld<std::uint8_t> plain(kWidth, 4);
    ASSERT_TRUE(convertWorkBufferReference(PF_PixelFormat_ARGB32, plain.world, nullptr,
                                           work.data(), kWidth, 4, false));
    for (const ConvertUnits units : {ConvertUnits::avx2, ConvertUnits::widest}) {
        TestWorld<std::uint8_t> fast(kWidth, 4);
        ASSERT_TRUE(convertWorkBufferOn(units, PF_PixelFormat_ARGB32, fast.world, nullptr,
                                        work.data(), kWidth, 4, false));
        EXPECT_EQ(std::memcmp(fast.pixels.data(), plain.pixels.data(), fast.pixels.size()), 0)
            << "units " << static_cast<int>(units);
    }
}
