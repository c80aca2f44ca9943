// Smart render through the host runtime: what is checked out is checked in
// on every path (failed check-outs, missing suites, a frame step that
// throws), errors come back as the host expects, and the frame step sees
// the frame's time, downsampling and parameters.

#include "app/host_runtime.h"
#include "app/module_loader.h"
#include "host/effect_main.h"
#include "host/param_table.h"
#include "host/smart_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// What the frame step saw and what it does; one test at a time.
struct StepProbe {
    int calls = 0;
    // A copy taken while the step runs. After the render the tests read only its time,
    // downsampling and scaled width.
    SmartFrame frame;
    int width = 0, height = 0;
    // Counted inside the step rather than from the copied frame afterwards, because the parameters
    // have been checked in again by the time the render returns.
    int paramsGiven = 0;
    enum class Action { paintOnePixel, leaveEmpty, throwCode, throwBadAlloc, realEffect } action =
        Action::paintOnePixel;
};
// Global because a frame step is a plain function with no argument for the caller's own data. It
// keeps its values between renders, so it is reset before each new host is set up.
StepProbe gProbe;

void probeStep(const SmartFrame& frame, float* buffer, int width, int height)
{
    // Adds up over renders, while the fields below are overwritten. Zero therefore proves that no
    // frame was drawn since the last reset.
    ++gProbe.calls;
    gProbe.frame = frame;
    gProbe.width = width;
    gProbe.height = height;
    gProbe.paramsGiven = 0;
    // Counts the indices whose entry is set. Indices that carry no value stay empty, so the total
    // is below param::count.
    for (int i = 0; i < param::count; ++i) gProbe.paramsGiven += frame.params[i] ? 1 : 0;
    switch (gProbe.action) {
    case StepProbe::Action::paintOnePixel:
        // The buffer is premultiplied RGBA, so alpha 1 with colour 1 leaves the conversion as 255
        // in all four bytes of an 8-bit pixel.
        buffer[0] = buffer[1] = buffer[2] = buffer[3] = 1.0f;  // opaque white at (0, 0)
        break;
    case StepProbe::Action::leaveEmpty:
        break;
    case StepProbe::Action::throwCode:
        // The braces matter: PF_Err is an integer type while the constant is an enumerator, and a
        // catch (PF_Err) does not convert. Thrown bare, the enumerator would end in catch (...)
        // and come back as a different code.
        throw PF_Err{PF_Err_BAD_CALLBACK_PARAM};
    case StepProbe::Action::throwBadAlloc:
        // Not a PF_Err, so it stands for the exceptions that carry no host code and are reported
        // as PF_Err_INTERNAL_STRUCT_DAMAGED.
        throw std::bad_alloc();
    case StepProbe::Action::realEffect:
        // Draws the whole frame into the work buffer in one call, which gives the band test its
        // reference output.
        drawEffectFrame(frame, buffer, width, height);
        break;
    }
}

// The effect's entry point with the probe as its frame step.
PF_Err probedEntry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                   PF_LayerDef* output, void* extra)
{
    // Setup and the other commands go to the real effect, so the host holds its real parameters
    // and only the drawing step is swapped.
    if (cmd != PF_Cmd_SMART_RENDER) return effectMain(cmd, in_data, out_data, params, output, extra);
    try {
        return smartRenderWith(in_data, out_data, static_cast<PF_SmartRenderExtra*>(extra), probeStep);
    } catch (PF_Err err) {
        // Exceptions end here as return codes. A thrown PF_Err keeps its value, anything else
        // becomes the general code below.
        return err;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

// The effect's own smart render, which converts band by band the frames it
// can draw in bands.
PF_Err effectEntry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                   PF_LayerDef* output, void* extra)
{
    if (cmd != PF_Cmd_SMART_RENDER) return effectMain(cmd, in_data, out_data, params, output, extra);
    try {
        // No probe is involved on this path, so gProbe.calls stays 0 when a test renders through
        // this entry.
        return smartRender(in_data, out_data, static_cast<PF_SmartRenderExtra*>(extra));
    } catch (PF_Err err) {
        return err;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

// Each test gets its own host through SetUp. Tests that loop over cases call freshHost again,
// since queued faults, call counts and checked-out items all belong to the host. A usual test
// changes the host or the probe, calls render once, then reads the host's records.
class SmartRender : public testing::Test {
protected:
    void SetUp() override { freshHost(); }

    // A new host with the effect applied to an 8 x 4 layer, its layer and
    // output worlds ready, and the probe reset.
    void freshHost()
    {
        gProbe = StepProbe{};
        module_.main = &probedEntry;
        host_ = std::make_unique<Host>();
        host_->layerWidth = 8;
        host_->layerHeight = 4;
        // ASSERT_EQ returns from the enclosing function without a value, so freshHost has to stay
        // void.
        ASSERT_EQ(setUpEffect(*host_, module_), PF_Err_NONE);
        host_->layer = makeHostWorld(8, 4, PF_PixelFormat_ARGB32);
        host_->output = makeHostWorld(8, 4, PF_PixelFormat_ARGB32);
    }

    // Compares the host's books after a render: parameters, layer pixels and suites must all be
    // back.
    void expectNothingCheckedOut() const
    {
        EXPECT_TRUE(host_->checkedOutParams.empty());
        EXPECT_EQ(host_->checkedOutLayerPixels, 0);
        // A suite that was acquired and released may keep its entry with a count of 0, so the
        // count is tested and not whether the map is empty.
        for (const auto& [suite, held] : host_->acquiredSuites) EXPECT_EQ(held, 0) << suite;
    }

    // Requests the full 8 x 4 layer. The extra block points at the local input, which therefore
    // has to live until sendCommand returns.
    PF_Err render()
    {
        PF_SmartRenderInput input{};
        input.output_request.rect = {0, 0, 8, 4};
        PF_SmartRenderExtra extra{&input, hostSmartRenderCallbacks()};
        // Cleared before each command, so that a message or flag read afterwards comes from this
        // render and not from an earlier one.
        out_ = PF_OutData{};
        return sendCommand(*host_, module_, PF_Cmd_SMART_RENDER, out_, &extra);
    }
    // Queues a fault on the current host, so it must come after freshHost, which would discard it.
    // Several faults can be queued for one render.
    void fail(HostCall call, PF_Err error, int nth = 1, const char* suite = "")
    {
        Fault fault;
        fault.call = call;
        fault.nth = nth;
        fault.error = error;
        fault.suite = suite;
        host_->faults.push_back(fault);
    }
    // Relies on a new world starting with all bytes zero.
    bool outputUntouched() const
    {
        const auto& pixels = host_->output->pixels;
        return std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t b) { return b == 0; });
    }
    int calls(HostCall call) const { return callCount(*host_, call); }
    ParamSlot& slot(int index) { return host_->params[static_cast<std::size_t>(index)]; }

    std::unique_ptr<Host> host_;
    EffectModule module_;
    PF_OutData out_{};
};

}  // namespace

TEST_F(SmartRender, DrawsAndChecksEverythingBackIn)
{
    // With the time scale below this is 1,500,000 / 1,000,000 = 1.5 seconds.
    host_->currentTime = 1'500'000;
    host_->timeScale = 1'000'000;
    host_->downsampleX = {1, 2};
    host_->downsampleY = {1, 4};
    ASSERT_EQ(render(), PF_Err_NONE);
    ASSERT_EQ(gProbe.calls, 1);
    EXPECT_EQ(gProbe.width, 8);
    EXPECT_EQ(gProbe.height, 4);
    EXPECT_DOUBLE_EQ(gProbe.frame.timeSeconds, 1.5);
    EXPECT_DOUBLE_EQ(gProbe.frame.downsampleX, 0.5);
    EXPECT_DOUBLE_EQ(gProbe.frame.downsampleY, 0.25);
    // The 8-pixel layer width times the horizontal factor 1/2.
    EXPECT_DOUBLE_EQ(gProbe.frame.scaledLayerWidth, 4.0);
    // The same 87 indices that isValueCarryingParam accepts; each of them is checked out once and
    // checked in once.
    EXPECT_EQ(gProbe.paramsGiven, 87);
    EXPECT_EQ(calls(HostCall::checkoutParam), 87);
    EXPECT_EQ(calls(HostCall::checkinParam), 87);
    EXPECT_EQ(calls(HostCall::checkinLayerPixels), 1);
    const std::uint8_t* first = host_->output->pixels.data();
    // Eight bytes are two pixels: the painted one, and a neighbour that must stay empty because
    // the fixture's layer is blank too.
    EXPECT_EQ(std::vector<std::uint8_t>(first, first + 8), (std::vector<std::uint8_t>{255, 255, 255, 255, 0, 0, 0, 0}));
    EXPECT_TRUE(hostProblems(*host_).empty());
}

TEST_F(SmartRender, FailuresReturnTheRightCodeAndDrawNothing)
{
    struct Case {
        const char* what;
        HostCall call;
        int nth;
        const char* suite;
        PF_Err injected;
        PF_Err expected;
        int paramCheckouts;  // check-out calls made
    };
    // The last column shows the order of the steps: layer and output come before any parameter,
    // the format query and the world suite after all 87. One failed parameter does not stop the
    // others from being tried, and its own code 4 is replaced by the general one, whereas the
    // layer, output and format errors come back unchanged.
    const Case cases[] = {
        {"layer check-out", HostCall::checkoutLayerPixels, 1, "", 7, 7, 0},
        {"output check-out", HostCall::checkoutOutput, 1, "", 9, 9, 0},
        {"one parameter check-out", HostCall::checkoutParam, 40, "", 4, PF_Err_INTERNAL_STRUCT_DAMAGED, 87},
        {"pixel format query", HostCall::getPixelFormat, 1, "", 11, 11, 87},
        {"world suite", HostCall::acquireSuite, 0, "PF World Suite", 1, A_Err_MISSING_SUITE, 87},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshHost();
        fail(c.call, c.injected, c.nth, c.suite);
        EXPECT_EQ(render(), c.expected);
        EXPECT_EQ(gProbe.calls, 0);
        EXPECT_TRUE(outputUntouched());
        EXPECT_EQ(calls(HostCall::checkoutParam), c.paramCheckouts);
        // Holds for the first row as well: the layer check-in is called even when its check-out
        // failed.
        EXPECT_EQ(calls(HostCall::checkinLayerPixels), 1);
        if (c.expected == A_Err_MISSING_SUITE) {
            EXPECT_STREQ(out_.return_msg, "Not able to acquire AEFX Suite.");
            EXPECT_TRUE(out_.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
        }
        expectNothingCheckedOut();
    }
}

TEST_F(SmartRender, NoOutputWorldReturnsZeroWithoutDrawing)
{
    // Here the check-out itself reports no error but there is no world to draw into. That counts
    // as success, stops before the parameters, and still checks the layer in.
    host_->output.reset();
    EXPECT_EQ(render(), PF_Err_NONE);
    EXPECT_EQ(gProbe.calls, 0);
    EXPECT_EQ(calls(HostCall::checkoutParam), 0);
    EXPECT_EQ(calls(HostCall::checkinLayerPixels), 1);
}

TEST_F(SmartRender, UnsupportedPixelFormatGives516AndLeavesTheOutput)
{
    host_->output->format = PF_PixelFormat_INVALID;
    EXPECT_EQ(render(), PF_Err_BAD_CALLBACK_PARAM);
    // The format is refused before the frame step, so no drawing is spent on a frame that could
    // not be converted.
    EXPECT_EQ(gProbe.calls, 0);
    EXPECT_TRUE(outputUntouched());
}

TEST_F(SmartRender, LayerCheckInErrorIsTheResultOnlyWithoutAnEarlierOne)
{
    fail(HostCall::checkinLayerPixels, 21);
    EXPECT_EQ(render(), 21);
    // Drops the first fault with the old host, so that the second half starts with an empty queue.
    freshHost();
    fail(HostCall::checkinLayerPixels, 21);
    fail(HostCall::checkoutParam, PF_Err_OUT_OF_MEMORY, 3);
    // The parameter failure happened first, so its code wins over the 21 from the later check-in.
    EXPECT_EQ(render(), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_TRUE(host_->checkedOutParams.empty());
}

TEST_F(SmartRender, ThrowingFrameStepLeavesNothingCheckedOut)
{
    struct Case {
        const char* what;
        StepProbe::Action action;
        PF_Err expected;
    };
    const Case cases[] = {
        {"integer code", StepProbe::Action::throwCode, PF_Err_BAD_CALLBACK_PARAM},
        {"allocation failure", StepProbe::Action::throwBadAlloc, PF_Err_INTERNAL_STRUCT_DAMAGED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshHost();
        // Set after freshHost, which puts the probe back to painting a pixel.
        gProbe.action = c.action;
        EXPECT_EQ(render(), c.expected);
        EXPECT_EQ(calls(HostCall::checkinParam), 87);
        EXPECT_EQ(calls(HostCall::checkinLayerPixels), 1);
        EXPECT_TRUE(outputUntouched());
        expectNothingCheckedOut();
    }
}

TEST_F(SmartRender, SettingsBuilderWithoutHandleSuiteLeavesNothingCheckedOut)
{
    // Source is Imported and Imported Data holds a handle by default, so the
    // builder needs the handle suite.
    gProbe.action = StepProbe::Action::realEffect;
    // The injected code is out of memory, yet the render must answer PF_Err_BAD_CALLBACK_PARAM:
    // the builder reports the missing suite with its own code.
    fail(HostCall::acquireSuite, PF_Err_OUT_OF_MEMORY, 0, "PF Handle Suite");
    EXPECT_EQ(render(), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(calls(HostCall::checkinParam), 87);
    EXPECT_TRUE(outputUntouched());
    expectNothingCheckedOut();
}

TEST_F(SmartRender, CompositeOnOriginalShowsTheLayerUnlessTheBackgroundIsShown)
{
    // With nothing drawn, whatever appears in the output can only come from the composited layer.
    gProbe.action = StepProbe::Action::leaveEmpty;
    for (std::size_t i = 0; i < host_->layer->pixels.size(); i += 4) {
        std::memcpy(&host_->layer->pixels[i], "\xff\xc8\x64\x00", 4);  // alpha 255, 200, 100, 0
    }
    struct Case {
        bool showBackground;
        bool composite;
        std::uint8_t alpha;
    };
    // The layer shows only with composite on and the background off. Both switches on gives alpha
    // 0, so showing the background overrides compositing.
    for (const Case& c : {Case{false, true, 255}, Case{true, true, 0}, Case{false, false, 0}}) {
        SCOPED_TRACE(std::to_string(c.showBackground) + " " + std::to_string(c.composite));
        // Parameter values stay in the host between rounds, so both switches are written every
        // time.
        slot(param::showBackground).def.u.bd.value = c.showBackground;
        slot(param::compositeOnOriginal).def.u.bd.value = c.composite;
        ASSERT_EQ(render(), PF_Err_NONE);
        // Byte 20, the start of pixel (5, 0).
        const std::uint8_t* p = host_->output->pixels.data() + 4 * 5;
        EXPECT_EQ(p[0], c.alpha);
        if (c.alpha) {
            EXPECT_EQ(p[1], 200);
            EXPECT_EQ(p[2], 100);
        }
    }
}

// Frames converted band by band as they are finished give the same output,
// byte for byte, as the frame drawn whole and then converted: in every
// format, with the layer composited under it, with the background, with
// glow, from procedural lines, and with a last band shorter than the
// others.
TEST(SmartRenderBands, EqualTheWholeFrameConvertedAtOnce)
{
    // 2000 pixels a row give bands of 16 rows: 40 rows are two whole bands
    // and a short one.
    constexpr int kWidth = 2000, kHeight = 40;
    struct Scenario {
        const char* name;
        int mode;  // 1-based "Mode"
        bool background;
        // In units of the 1,000,000 time scale set below, so 2'000'000 is two seconds.
        A_long time;
        double glow = 0.0;  // "Glow Amount", percent
        int source = 1;     // 1-based "Source"
    };
    const Scenario scenarios[] = {{"flow through with pulses", 3, false, 2'000'000},
                                  {"static over the background", 4, true, 4'000'000},
                                  {"draw on halfway", 1, false, 1'000'000},
                                  {"glow", 3, false, 2'000'000, 100.0},
                                  {"procedural", 3, false, 1'500'000, 0.0, 2}};
    for (const PF_PixelFormat format :
         {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64, PF_PixelFormat_ARGB128}) {
        for (const Scenario& scenario : scenarios) {
            SCOPED_TRACE(testing::Message() << scenario.name << ", format " << format);
            // Index 0 holds the frame converted whole, index 1 the one converted in bands.
            std::vector<std::uint8_t> outputs[2];
            for (int banded = 0; banded < 2; ++banded) {
                gProbe = StepProbe{};
                gProbe.action = StepProbe::Action::realEffect;
                EffectModule module;
                // The two runs differ only in this entry point; host, layer and parameters are
                // built the same way, so any differing byte comes from the banding.
                module.main = banded ? &effectEntry : &probedEntry;
                Host host;
                host.layerWidth = kWidth;
                host.layerHeight = kHeight;
                ASSERT_EQ(setUpEffect(host, module), PF_Err_NONE);
                host.layer = makeHostWorld(kWidth, kHeight, format);
                host.output = makeHostWorld(kWidth, kHeight, format);
                // A layer that fades across, to be composited under the frame.
                for (std::size_t i = 0; i < host.layer->pixels.size(); ++i) {
                    // Gives 0, 2, 4, 7 and so on, wrapping to 0 at i = 110, where 770 / 3 = 256.
                    // The vector holds raw bytes in every format, so deeper formats read these
                    // bytes as parts of their wider channels.
                    host.layer->pixels[i] = static_cast<std::uint8_t>(i * 7 / 3);
                }
                host.currentTime = scenario.time;
                host.timeScale = 1'000'000;
                host.params[param::mode].def.u.pd.value = scenario.mode;
                host.params[param::source].def.u.pd.value = scenario.source;
                host.params[param::glowAmount].def.u.fs_d.value = scenario.glow;
                host.params[param::showBackground].def.u.bd.value = scenario.background;
                // The opposite of the background switch, because a shown background would keep the
                // layer from being composited.
                host.params[param::compositeOnOriginal].def.u.bd.value = !scenario.background;
                PF_SmartRenderInput input{};
                input.output_request.rect = {0, 0, kWidth, kHeight};
                PF_SmartRenderExtra extra{&input, hostSmartRenderCallbacks()};
                PF_OutData out{};
                ASSERT_EQ(sendCommand(host, module, PF_Cmd_SMART_RENDER, out, &extra), PF_Err_NONE);
                // Confirms that each run took its own path: one call for the whole frame, none for
                // the bands.
                EXPECT_EQ(gProbe.calls, banded ? 0 : 1);
                outputs[banded] = host.output->pixels;
                EXPECT_TRUE(hostProblems(host).empty());
            }
            ASSERT_EQ(outputs[0].size(), outputs[1].size());
            EXPECT_TRUE(outputs[0] == outputs[1]);
            // Two blank outputs would also be equal, so at least one byte must be set for the
            // comparison to mean something.
            EXPECT_TRUE(std::any_of(outputs[1].begin(), outputs[1].end(),
                                    [](std::uint8_t b) { return b != 0; }));
        }
    }
}
