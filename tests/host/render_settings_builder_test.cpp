/*
 * Checks how parameter values, time and resolution turn into the settings a render works with. A
 * Frame holds all parameters at their declared defaults; a test changes a few through operator[],
 * calls build() and reads the result. Imported artwork travels as bytes in a FakeHandle, which
 * buildRenderSettings() reaches through the fake basic suite and its handle suite. The lock
 * counters and the switch for the suite are globals that the Frame constructor resets, so make the
 * Frame first, and only then change the switch or read the counters.
 */
#include "host/render_settings_builder.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "artwork/blob.h"
#include "host/param_table.h"
#include "host/sdk/effect_suites.h"

namespace {

// ---------------------------------------------------------------------------
// A host with only the handle suite, counting locks and unlocks
// ---------------------------------------------------------------------------

struct FakeHandle {
    std::vector<std::uint8_t> bytes;
    void* master = nullptr;  // what a PF_Handle points at
    // When false, lockHandle() gives null although the bytes are there.
    bool lockable = true;
};

// Counts attempts, so a lock that failed is included. Tests have to allow for that when they
// compare it with gUnlocks.
int gLocks = 0;
int gUnlocks = 0;
bool gOfferHandleSuite = true;

// A handle here is the address of a FakeHandle in disguise. Only values made by setImportedBytes()
// may be passed in, and nothing may dereference them as real handles.
FakeHandle* fakeOf(PF_Handle h) { return reinterpret_cast<FakeHandle*>(h); }

void* lockHandle(PF_Handle h) {
    ++gLocks;
    FakeHandle* f = fakeOf(h);
    // Null can mean two things: the handle refuses the lock, or the vector is empty and data() has
    // nothing to point at. The effect has to ask for the size first to tell them apart.
    return f->lockable ? f->bytes.data() : nullptr;
}
void unlockHandle(PF_Handle) { ++gUnlocks; }
A_u_long handleSize(PF_Handle h) { return h ? static_cast<A_u_long>(fakeOf(h)->bytes.size()) : 0; }

// The entries go by position and have to follow the member order of PF_HandleSuite2. The null ones
// are functions that these tests do not provide, so settings code that began to call one would
// crash here.
const PF_HandleSuite2 kHandleSuite{nullptr, lockHandle, unlockHandle, nullptr, handleSize, nullptr};

// Matches by name only and ignores the version. A refusal sets the pointer to null and returns a
// nonzero code.
SPErr acquireSuite(const char* name, A_long, const void** suite) {
    if (gOfferHandleSuite && std::strcmp(name, kPFHandleSuite) == 0) {
        *suite = &kHandleSuite;
        return 0;
    }
    *suite = nullptr;
    return 1;
}
// Releases are not counted, so these tests say nothing about whether each acquired suite is given
// back.
SPErr releaseSuite(const char*, A_long) { return 0; }

SPBasicSuite kBasicSuite{acquireSuite, releaseSuite, nullptr, nullptr, nullptr, nullptr, nullptr};

// ---------------------------------------------------------------------------
// A frame: every parameter at its declared default on a 1920 x 1080 layer
// ---------------------------------------------------------------------------

constexpr double kLayerWidth = 1920.0;
constexpr double kLayerHeight = 1080.0;

// Converts to fixed point with 16 fraction bits, rounding to the nearest step: 300.5 becomes
// 19693568. Negative values work the same way.
PF_Fixed fixed(double v) { return static_cast<PF_Fixed>(std::lround(v * 65536.0)); }

// Everything one call of buildRenderSettings() needs. pointers refers into defs, and the Imported
// Data value may refer to handle, so a copied Frame would still point into the original; use it
// where it was made.
struct Frame {
    // Entry 0, the layer, keeps its null pointer, because the loop below starts at 1. The settings
    // must be built without reading it.
    Frame() : defs(param::count), pointers(param::count, nullptr) {
        // Clears the unions too, so the Imported Data value is a null handle until
        // setImportedBytes() is called.
        std::memset(defs.data(), 0, defs.size() * sizeof(PF_ParamDef));
        for (int i = 1; i < param::count; ++i) {
            // The specs start with the first declared parameter and leave out the layer, hence the
            // shift by one.
            const ParamSpec& spec = paramSpecs()[i - 1];
            PF_ParamDefUnion& u = defs[i].u;
            switch (spec.kind) {
                case ParamKind::popup: u.pd.value = static_cast<A_long>(spec.defaultValue); break;
                case ParamKind::floatSlider: u.fs_d.value = spec.defaultValue; break;
                case ParamKind::intSlider: u.sd.value = static_cast<A_long>(spec.defaultValue); break;
                case ParamKind::checkbox: u.bd.value = static_cast<A_long>(spec.defaultValue); break;
                case ParamKind::angle: u.ad.value = fixed(spec.defaultValue); break;
                case ParamKind::point:
                    // The declared default is a percentage of the layer: 50 gives 960 across and
                    // 540 down, the centre that the defaults test expects.
                    u.td.x_value = fixed(spec.pointX / 100.0 * kLayerWidth);
                    u.td.y_value = fixed(spec.pointY / 100.0 * kLayerHeight);
                    break;
                case ParamKind::color:
                    // Alpha comes first, then the three bytes of 0xRRGGBB. The casts keep the low
                    // 8 bits after each shift, so 0x7FE9FF gives 127, 233 and 255.
                    u.cd.value = {255, static_cast<A_u_char>(spec.rgb >> 16),
                                  static_cast<A_u_char>(spec.rgb >> 8),
                                  static_cast<A_u_char>(spec.rgb)};
                    break;
                // The remaining kinds have no value to set here, but they still get their pointer
                // below.
                default: break;
            }
            pointers[i] = &defs[i];
        }
        inData.pica_basicP = &kBasicSuite;
        inData.width = static_cast<A_long>(kLayerWidth);
        inData.height = static_cast<A_long>(kLayerHeight);
        output.width = inData.width;
        output.height = inData.height;
        // Only the newest Frame has meaningful counters; a second one made in the same test would
        // wipe those of the first.
        gLocks = gUnlocks = 0;
        gOfferHandleSuite = true;
    }

    PF_ParamDefUnion& operator[](int index) { return defs[index].u; }

    BuiltRenderSettings build(double time = 0.0, double dsx = 1.0, double dsy = 1.0) {
        // The width is passed in buffer pixels, that is, already reduced by dsx, while inData and
        // output keep their full size.
        return buildRenderSettings(&inData, pointers.data(), &output, time, kLayerWidth * dsx, dsx,
                                   dsy);
    }

    // The bytes stay owned by the Frame, and the parameter only gets the address of its handle. A
    // second call replaces the contents behind the same handle.
    void setImportedBytes(std::vector<std::uint8_t> bytes, bool lockable = true) {
        handle.bytes = std::move(bytes);
        handle.lockable = lockable;
        defs[param::importedData].u.arb_d.value = reinterpret_cast<PF_Handle>(&handle);
    }

    std::vector<PF_ParamDef> defs;
    std::vector<PF_ParamDef*> pointers;
    PF_InData inData{};
    PF_EffectWorld output{};
    FakeHandle handle;
};

// An artwork blob followed by the marker the Imported Data value carries.
std::vector<std::uint8_t> importedValue(int dots) {
    Artwork art;
    art.lines.push_back({0, 2, 0.0f, 0.003f});
    art.pathPoints = {{0.1f, 0.2f}, {0.103f, 0.2f}};
    for (int i = 0; i < dots; ++i) {
        ArtDot d;
        d.x = 0.1f + 0.003f * i;
        d.y = 0.2f;
        d.radius = 0.001f;
        d.color = {1, 1, 1, 1};
        d.line = 0;
        // Spreads the dots evenly from 0 to 1, so three dots get 0, 0.5 and 1. A single dot takes
        // 0, which avoids dividing by zero.
        d.lineFraction = dots > 1 ? static_cast<float>(i) / (dots - 1) : 0.0f;
        art.dots.push_back(d);
    }
    std::vector<std::uint8_t> bytes = encodeArtworkBlob(art);
    // Eight more bytes after the blob, so the decoder has to cope with data that goes on beyond
    // the artwork's own end.
    for (char c : std::string("VIRLNEW1")) bytes.push_back(static_cast<std::uint8_t>(c));
    return bytes;
}

// ---------------------------------------------------------------------------

TEST(BuildRenderSettings, DefaultsInWorkingUnits) {
    Frame f;
    const RenderSettings s = f.build(1.5).settings;
    EXPECT_EQ(s.procedural, 0);
    // Null although the source defaults to imported artwork, because a fresh Frame has no handle.
    EXPECT_EQ(s.importedArtwork, nullptr);
    EXPECT_EQ(s.mode, 3);
    EXPECT_EQ(s.easing, 2);
    EXPECT_DOUBLE_EQ(s.progress, 0.5);  // Auto Animate, Duration 3 s
    EXPECT_DOUBLE_EQ(s.randomStagger, 0.6);
    EXPECT_DOUBLE_EQ(s.flowSpeed, 8.0);
    EXPECT_TRUE(s.visiblePartOnly);
    EXPECT_TRUE(s.pulseUsesLineColor);
    // Colour bytes are divided by 255, so a full channel becomes exactly 1.
    EXPECT_EQ(s.pulseCustomColor, (Rgb{127 / 255.0f, 233 / 255.0f, 1.0f}));
    EXPECT_EQ(s.lineCount, 84);
    EXPECT_EQ(s.staggerSeed, 45);
    EXPECT_EQ(s.palette[0], (Rgb{4 / 255.0f, 11 / 255.0f, 86 / 255.0f}));
    EXPECT_EQ(s.palette[7], (Rgb{106 / 255.0f, 9 / 255.0f, 218 / 255.0f}));
    EXPECT_DOUBLE_EQ(s.lightDepth, -0.12);
    EXPECT_DOUBLE_EQ(s.glowRadius, 18.0);
    EXPECT_DOUBLE_EQ(s.centerX, 960.0);
    EXPECT_DOUBLE_EQ(s.centerY, 540.0);
    EXPECT_DOUBLE_EQ(s.sizePixels, 1920.0);
    EXPECT_DOUBLE_EQ(s.timeSeconds, 1.5);
    EXPECT_EQ(s.resolutionScale, 1.0);
    EXPECT_EQ(s.layerRight, 1920.0);
    EXPECT_EQ(s.layerBottom, 1080.0);
}

TEST(BuildRenderSettings, ProgressIsNotClamped) {
    struct Case {
        const char* name;
        bool autoAnimate;
        double start, duration, progressPercent, time;
        double expected;
    };
    // Automatic progress is (time - start) / duration: (2 - 1) / 2 = 0.5, (0 - 1) / 2 = -0.5 and
    // 10 / 2 = 5. A duration of 0 is not divided by and gives 1, even at 0.5 s with a start of 1
    // s. Manual progress ignores the time and is the percentage over 100.
    const Case cases[] = {
        {"half way", true, 1.0, 2.0, 0, 2.0, 0.5},
        {"before the start", true, 1.0, 2.0, 0, 0.0, -0.5},
        {"long after the end", true, 0.0, 2.0, 0, 10.0, 5.0},
        {"duration driven to 0", true, 1.0, 0.0, 0, 0.5, 1.0},
        {"manual progress", false, 1.0, 2.0, 40.0, 9.0, 0.4},
        {"manual progress past 100 %", false, 1.0, 2.0, 250.0, 0.0, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame f;
        f[param::autoAnimate].bd.value = c.autoAnimate;
        f[param::startTime].fs_d.value = c.start;
        f[param::duration].fs_d.value = c.duration;
        f[param::progress].fs_d.value = c.progressPercent;
        EXPECT_DOUBLE_EQ(f.build(c.time).settings.progress, c.expected);
    }
}

TEST(BuildRenderSettings, PopupsMapWithTheirFallbacks) {
    struct Case {
        int modeItem, easingItem, patternItem, directionItem;
        int mode, easing, pattern, direction;
        double flowSpeed;
    };
    // Popup items count from 1. Modes 1 to 3 keep their number and Static, item 4, becomes 0; the
    // other popups give the item minus one. Items outside the range fall back to mode 1, easing 2,
    // pattern 0 and direction 0, so the easing fallback is not its first item.
    const Case cases[] = {
        {1, 1, 1, 1, 1, 0, 0, 0, 0.0},  // Draw On, Linear, Mirror, Along Line
        {2, 2, 2, 2, 2, 1, 1, 1, 0.0},
        {3, 3, 3, 3, 3, 2, 2, 2, 8.0},  // only Flow Through moves the flow
        {4, 4, 3, 3, 0, 3, 2, 2, 0.0},  // Static, Ease In
        {0, 0, 0, 0, 1, 2, 0, 0, 0.0},  // below the range
        {5, 9, 4, 7, 1, 2, 0, 0, 0.0},  // above the range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode item " << c.modeItem << " easing item "
                                          << c.easingItem);
        Frame f;
        f[param::mode].pd.value = c.modeItem;
        f[param::easing].pd.value = c.easingItem;
        f[param::flowPattern].pd.value = c.patternItem;
        f[param::pulseDirection].pd.value = c.directionItem;
        const RenderSettings s = f.build().settings;
        EXPECT_EQ(s.mode, c.mode);
        EXPECT_EQ(s.easing, c.easing);
        EXPECT_EQ(s.flowPattern, c.pattern);
        EXPECT_EQ(s.pulseDirection, c.direction);
        EXPECT_EQ(s.flowSpeed, c.flowSpeed);
        // The slider's own value survives in every mode, even where flowSpeed is set to 0.
        EXPECT_EQ(s.flowSpeedSetting, 8.0);
    }
}

TEST(BuildRenderSettings, FlagsFromTheirPopups) {
    Frame f;
    f[param::source].pd.value = 2;
    f[param::direction].pd.value = 2;
    f[param::flowLength].pd.value = 2;
    f[param::pulseColor].pd.value = 2;
    const RenderSettings s = f.build().settings;
    EXPECT_EQ(s.procedural, 1);
    EXPECT_EQ(s.rightToLeft, 1);
    EXPECT_EQ(s.continueFullScreen, 1);
    // The odd one out: item 2 clears this flag, while the second item of the other three popups
    // sets theirs.
    EXPECT_FALSE(s.pulseUsesLineColor);
}

TEST(BuildRenderSettings, FramingInBufferPixels) {
    Frame f;
    f[param::center].td.x_value = fixed(100.0);
    f[param::center].td.y_value = fixed(50.0);
    f[param::lightPosition].td.x_value = fixed(300.5);
    // Lies above the layer on purpose: the light may be outside and must not be pulled back to the
    // edge.
    f[param::lightPosition].td.y_value = fixed(-40.0);
    f[param::rotation].ad.value = fixed(90.0);
    f[param::wobbleEvolution].ad.value = fixed(-180.0);
    // Buffer position is layer position minus origin: 100 - 20 = 80 and 50 - 10 = 40 for the
    // centre, -40 - 10 = -50 for the light. The layer's edges shift likewise, so the right one is
    // 1920 - 20 = 1900.
    f.output.origin_x = 20;
    f.output.origin_y = 10;
    const RenderSettings s = f.build().settings;
    EXPECT_DOUBLE_EQ(s.centerX, 80.0);
    EXPECT_DOUBLE_EQ(s.centerY, 40.0);
    EXPECT_DOUBLE_EQ(s.lightX, 280.5);
    EXPECT_DOUBLE_EQ(s.lightY, -50.0);
    // Angles go from fixed-point degrees to radians and keep their sign.
    EXPECT_DOUBLE_EQ(s.rotation, std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(s.wobbleEvolution, -std::numbers::pi);
    EXPECT_EQ(s.layerLeft, -20.0);
    EXPECT_EQ(s.layerTop, -10.0);
    EXPECT_EQ(s.layerRight, 1900.0);
    EXPECT_EQ(s.layerBottom, 1070.0);
}

TEST(BuildRenderSettings, QuarterResolution) {
    Frame f;
    // 150 % of the layer width is 2880 pixels at full resolution and 720 at a quarter, so the size
    // must be scaled exactly once.
    f[param::size].fs_d.value = 150.0;
    const RenderSettings full = f.build(0.0, 1.0, 1.0).settings;
    const RenderSettings quarter = f.build(0.0, 0.25, 0.25).settings;
    EXPECT_EQ(quarter.resolutionScale, 0.25);
    EXPECT_DOUBLE_EQ(quarter.sizePixels, full.sizePixels / 4);
    EXPECT_DOUBLE_EQ(quarter.layerRight, 480.0);
    EXPECT_DOUBLE_EQ(quarter.layerBottom, 270.0);
}

TEST(BuildRenderSettings, ValuesPastTheSliderLimitsPassThrough) {
    Frame f;
    f[param::size].fs_d.value = 2000.0;
    f[param::dotSize].fs_d.value = 1000.0;
    f[param::lineCount].sd.value = 400;
    f[param::glowRadius].fs_d.value = 1e6;
    f[param::opacity].fs_d.value = -50.0;
    const RenderSettings s = f.build().settings;
    // 2000 % is 20 times the layer width. Dot size and opacity are percentages as well, so 1000
    // becomes 10 and -50 becomes -0.5, while line count and glow radius pass through as they are.
    EXPECT_DOUBLE_EQ(s.sizePixels, 1920.0 * 20);
    EXPECT_DOUBLE_EQ(s.dotSize, 10.0);
    EXPECT_EQ(s.lineCount, 400);
    EXPECT_EQ(s.glowRadius, 1e6);
    EXPECT_DOUBLE_EQ(s.opacity, -0.5);
}

TEST(BuildRenderSettings, ImportedArtworkThroughTheRenderCache) {
    struct Case {
        const char* name;
        int source;
        bool hasHandle;
        std::vector<std::uint8_t> bytes;
        bool lockable;
        bool expectArtwork;
        // Counts attempts. It is 0 where the source does not use the data, where there is no
        // handle and where the handle has no bytes, so none of these may touch the lock.
        int expectLocks;
    };
    const Case cases[] = {
        {"imported blob", 3, true, importedValue(3), true, true, 1},
        {"empty Imported Data", 3, false, {}, true, false, 0},
        {"the empty value of 4 zero bytes", 3, true, {0, 0, 0, 0}, true, false, 1},
        // Its bytes may be no memory at all, which would read as a failed lock.
        {"a handle of no bytes, not locked", 3, true, {}, true, false, 0},
        {"bytes that do not decode", 3, true, std::vector<std::uint8_t>(64, 0xAB), true, false, 1},
        {"handle that cannot be locked", 3, true, importedValue(3), false, false, 1},
        {"built-in wave ignores the data", 1, true, importedValue(3), true, false, 0},
        {"procedural ignores the data", 2, true, importedValue(3), true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame f;
        f[param::source].pd.value = c.source;
        if (c.hasHandle) f.setImportedBytes(c.bytes, c.lockable);
        const BuiltRenderSettings built = f.build();
        EXPECT_EQ(built.settings.importedArtwork != nullptr, c.expectArtwork);
        // The settings carry a plain pointer and built.artwork owns what it points at. Code that
        // keeps the settings for rendering has to keep the artwork with them.
        EXPECT_EQ(built.settings.importedArtwork, built.artwork.get());
        if (c.expectArtwork) {
            EXPECT_EQ(built.artwork->dots.size(), 3u);
        }
        EXPECT_EQ(gLocks, c.expectLocks);
        // Every lock that succeeded is undone on every path; a failed lock
        // is not "unlocked", which would release somebody else's lock.
        EXPECT_EQ(gUnlocks, c.lockable ? gLocks : 0);
    }
}

TEST(BuildRenderSettings, MissingHandleSuiteThrowsOnlyWhenNeeded) {
    Frame f;
    // Has to follow the Frame, whose constructor offers the suite again.
    gOfferHandleSuite = false;
    f[param::source].pd.value = 3;
    EXPECT_EQ(f.build().settings.importedArtwork, nullptr);  // no data, no suite needed
    // From here on there are bytes to read, so the same build can no longer do without the suite.
    f.setImportedBytes(importedValue(2));
    try {
        f.build();
        // Without this line a build that throws nothing would pass unnoticed.
        FAIL() << "expected a thrown host error";
    } catch (PF_Err err) {
        EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
    }
    // With no basic suite at all, the build has to throw the same type and must not call through
    // the null pointer.
    f.inData.pica_basicP = nullptr;
    EXPECT_THROW(f.build(), PF_Err);
}

}  // namespace
