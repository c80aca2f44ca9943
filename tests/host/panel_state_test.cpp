/*
 * Checks which controls of the effect are enabled for given settings, and that a panel refresh
 * brings the host's flags into line with them. The table test hands PanelInputs straight to
 * panelStates(), while the fixture tests send PF_Cmd_UPDATE_PARAMS_UI and read the outcome from
 * the host's ui_flags and its count of updateParamUI calls. Halo dots reach a refresh as bytes in
 * the Imported Data handle and are looked up through an artwork cache, so the blobs are given
 * different positions to keep their bytes apart. The last tests refresh from several threads and
 * fix the hash of the data.
 */
#include "host/panel_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "artwork/artwork_cache.h"
#include "artwork/blob.h"
#include "host/param_table.h"
#include "tests/host/effect_under_test.h"

namespace {

// Keys the states by parameter index. An index that panelStates() does not report stays absent,
// which is different from being disabled, and the fiberShine check depends on that difference.
std::map<int, bool> statesOf(const PanelInputs& inputs)
{
    std::map<int, bool> states;
    for (const PanelState& s : panelStates(inputs)) states[s.index] = s.enabled;
    return states;
}

TEST(PanelStates, FollowModeAndSwitches)
{
    // Each input starts from the defaults of PanelInputs and sets just the fields its case is
    // about. The expectations lean on those defaults: here data flow is never switched on, yet
    // direction is expected to be enabled.
    PanelInputs staticWithDataFlow;
    staticWithDataFlow.mode = 4;
    PanelInputs drawManual;
    drawManual.mode = 1;
    drawManual.autoAnimate = false;
    // The mode is left at its default, which has to be the flow-through one for flowSpeed to be
    // enabled here.
    PanelInputs flowContinueMirror;
    flowContinueMirror.flowLength = 2;
    flowContinueMirror.flowPattern = 1;
    PanelInputs flowFixedRepeat;
    flowFixedRepeat.flowPattern = 2;
    PanelInputs lineColorPulses;
    PanelInputs customPulses;
    customPulses.pulseColor = 2;
    PanelInputs glowAndLight;
    glowAndLight.glowAmount = 0.5;
    glowAndLight.lightOn = true;
    glowAndLight.showBackground = true;
    // Stands for the answer of an artwork lookup, so this table needs neither a blob nor a host.
    glowAndLight.haloDots = true;
    PanelInputs staticNoDataFlow;
    staticNoDataFlow.mode = 4;
    staticNoDataFlow.dataFlow = false;

    struct Case {
        const char* name;
        PanelInputs inputs;
        std::map<int, bool> expected;
    };
    // A case lists only the parameters it is about; the state of any other one goes unchecked,
    // apart from the range tested at the end of the loop.
    const Case cases[] = {
        {"static with data flow", staticWithDataFlow,
         {{param::direction, true}, {param::easing, false}, {param::randomStagger, false},
          {param::startTime, false}, {param::duration, false}, {param::progress, false},
          {param::autoAnimate, false}, {param::pulsesPerLine, true}}},
        {"static without data flow", staticNoDataFlow,
         {{param::direction, false}, {param::pulseSeed, false}, {param::dataFlowEnable, true}}},
        {"draw on, manual progress", drawManual,
         {{param::progress, true}, {param::startTime, false}, {param::duration, false},
          {param::headGlow, true}, {param::animateVisiblePartOnly, true},
          {param::flowSpeed, false}}},
        {"flow through, continue, mirror", flowContinueMirror,
         {{param::flowSpeed, true}, {param::endFade, false}, {param::patternGap, false},
          {param::headGlow, false}, {param::startTime, true}, {param::progress, false}}},
        {"flow through, fixed, repeat", flowFixedRepeat,
         {{param::endFade, true}, {param::patternGap, true}}},
        {"pulses in line colour", lineColorPulses,
         {{param::customColor, false}, {param::pulseColor, true}}},
        {"custom pulse colour", customPulses, {{param::customColor, true}}},
        {"defaults: no glow, no light, no background, no halo", PanelInputs{},
         {{param::glowRadius, false}, {param::glowThreshold, false}, {param::lightPosition, false},
          {param::shininess, false}, {param::backgroundColor, false},
          {param::compositeOnOriginal, true}, {param::depthBlur, false}, {param::dotSize, true}}},
        {"glow, light, background, halo dots", glowAndLight,
         {{param::glowRadius, true}, {param::glowThreshold, true}, {param::lightPosition, true},
          {param::lightColor, true}, {param::shininess, true}, {param::backgroundColor, true},
          {param::compositeOnOriginal, false}, {param::depthBlur, true},
          {param::fiberShine, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::map<int, bool> states = statesOf(c.inputs);
        for (const auto& [index, enabled] : c.expected) {
            SCOPED_TRACE(index);
            // The false listed for this parameter is never compared. What counts is that
            // panelStates() gives no entry for it at all.
            if (index == param::fiberShine) {
                EXPECT_EQ(states.count(index), 0u);  // hidden, not governed
                continue;
            }
            // Has to stop the test on a missing entry, because at() below would throw.
            ASSERT_EQ(states.count(index), 1u);
            EXPECT_EQ(states.at(index), enabled);
        }
        // This block of neighbouring indices is disabled in every case. Since at() throws for an
        // absent index, each one must also have an entry, so a parameter inserted between the two
        // ends has to be governed and disabled too.
        for (int index = param::streamColors; index <= param::accentAmount; ++index) {
            EXPECT_FALSE(states.at(index));
        }
    }
}

// The base fixture has already declared the parameters with their defaults, so a test begins with
// the panel as it is before any refresh. Results are read from the host's side and never from
// panelStates().
class PanelUpdateTest : public EffectUnderTest {
protected:
    // Sends one refresh and returns the effect's error code. The PF_OutData is dropped, since the
    // changes arrive through updateParamUI calls.
    PF_Err update()
    {
        PF_OutData out{};
        return sendCommand(host_, module_, PF_Cmd_UPDATE_PARAMS_UI, out);
    }
    bool disabled(int index) { return (param(index).ui_flags & PF_PUI_DISABLED) != 0; }
    // Counts from the creation of the host, not from the last update(), and includes calls that
    // failed. Compare it with an earlier total to see what one refresh did.
    int updates() { return callCount(host_, HostCall::updateParamUI); }

    // Replaces the Imported Data value with `bytes`.
    void storeImportedData(const std::vector<std::uint8_t>& bytes)
    {
        // The old handle is disposed of while the parameter still names it; after the next line
        // nothing here would point to it any more.
        hostDisposeHandle(host_, param(param::importedData).u.arb_d.value);
        param(param::importedData).u.arb_d.value = hostNewHandle(host_, bytes);
    }
};

std::vector<std::uint8_t> blobWithHalo(bool halo, float x)
{
    Artwork art;
    // Three dots at x, x + 0.1 and x + 0.2. Only the middle one can carry the halo, so a lookup
    // that stops at the first dot gives the wrong answer.
    art.dots.resize(3);
    for (int i = 0; i < 3; ++i) art.dots[i].x = x + 0.1f * i;
    art.dots[1].halo = halo;
    return encodeArtworkBlob(art);
}

TEST_F(PanelUpdateTest, ChangesOnlyWhatIsWrongAndThenNothing)
{
    ASSERT_EQ(update(), PF_Err_NONE);
    // The exact number depends on how many declared flags differ from the wanted ones, so the test
    // only asks for more than none and uses it as the base for the second refresh.
    const int first = updates();
    EXPECT_GT(first, 0);
    EXPECT_TRUE(disabled(param::theme));
    EXPECT_TRUE(disabled(param::glowRadius));
    EXPECT_FALSE(disabled(param::flowSpeed));
    // A refresh that changes the disabled bit must leave the invisible bit of this parameter in
    // place.
    EXPECT_TRUE(host_.params[param::source].def.ui_flags & PF_PUI_INVISIBLE);

    ASSERT_EQ(update(), PF_Err_NONE);
    EXPECT_EQ(updates(), first);  // everything already right: no calls

    // Written straight into the host's parameter with no change command, so the refresh has to
    // read the current value itself.
    param(param::mode).u.pd.value = 4;  // Static
    ASSERT_EQ(update(), PF_Err_NONE);
    EXPECT_TRUE(disabled(param::easing));
    EXPECT_FALSE(disabled(param::direction));  // Data Flow is on
    EXPECT_TRUE(hostProblems(host_).empty()) << hostProblems(host_).front();
}

TEST_F(PanelUpdateTest, FirstFailingUpdateStopsFurtherCalls)
{
    // The first call succeeds and the second is refused. This needs at least two parameters with
    // wrong flags at the start; a refresh that carried on afterwards would raise the count above
    // 2.
    host_.faults.push_back(failing(HostCall::updateParamUI, 2, PF_Err_INVALID_INDEX));
    EXPECT_EQ(update(), PF_Err_INVALID_INDEX);
    EXPECT_EQ(updates(), 2);
}

TEST_F(PanelUpdateTest, MissingParamUtilsSuiteIsBadCallbackParam)
{
    Fault refuse = failing(HostCall::acquireSuite, 0, PF_Err_BAD_CALLBACK_PARAM);
    // failing() fills in only the call, its number and the error. The suite name has to be added
    // before push_back copies the fault.
    refuse.suite = kPFParamUtilsSuite;
    host_.faults.push_back(refuse);
    EXPECT_EQ(update(), PF_Err_BAD_CALLBACK_PARAM);
}

TEST_F(PanelUpdateTest, HaloDotsEnableDepthBlurAndAreLookedUpOnce)
{
    const std::vector<std::uint8_t> halo = blobWithHalo(true, 0.0f);
    storeImportedData(halo);
    ASSERT_EQ(update(), PF_Err_NONE);
    EXPECT_FALSE(disabled(param::depthBlur));

    // Another artwork becomes the panel cache's most recent one; a refresh
    // with unchanged data must not look its bytes up again.
    const std::vector<std::uint8_t> other = blobWithHalo(false, 0.3f);
    // This call makes otherArt the cache's lastUsed. Had the next refresh acquired the halo bytes
    // again, lastUsed would have moved back to their artwork and the comparison below would fail.
    const SharedArtwork otherArt = panelArtworkCache().acquire(other.data(), other.size());
    ASSERT_TRUE(otherArt);
    ASSERT_EQ(update(), PF_Err_NONE);
    EXPECT_FALSE(disabled(param::depthBlur));
    EXPECT_TRUE(panelArtworkCache().lastUsed == otherArt) << "the unchanged data was looked up again";

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool depthBlur;
    };
    // The order matters, because each case starts from the flags the previous one left. The
    // control goes off, on again, and off for bytes that do not decode, so the undecodable value
    // has to switch it off and cannot pass by doing nothing.
    const Case cases[] = {
        {"no halo dots", blobWithHalo(false, 0.5f), false},
        {"halo dots again", halo, true},
        {"not a blob", std::vector<std::uint8_t>(64, 7), false},
        {"the empty value", std::vector<std::uint8_t>(4, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeImportedData(c.bytes);
        ASSERT_EQ(update(), PF_Err_NONE);
        EXPECT_EQ(!disabled(param::depthBlur), c.depthBlur);
    }
}

// Instances on several threads refresh their panels at once, each with its
// own imported data: every one must see its own artwork's answer.
TEST(PanelUpdateThreads, EachInstanceSeesItsOwnHaloDots)
{
    constexpr int kThreads = 4;
    constexpr int kRefreshes = 40;
    std::vector<std::thread> threads;
    // The threads only add to this counter, and the one expectation on it runs after all of them
    // are joined. The joins also keep the captured reference valid.
    std::atomic<int> wrong{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            // Host and module belong to the thread, so whatever the threads share lies inside the
            // effect.
            Host host;
            EffectModule module;
            module.main = &entryUnderTest;
            if (setUpEffect(host, module) != PF_Err_NONE) {
                ++wrong;
                return;
            }
            // Threads 0 and 2 have a halo, 1 and 3 have none, and the offset of 0.05 * t gives
            // each its own bytes. An answer taken from a neighbouring thread's artwork then shows
            // as a wrong flag.
            const bool halo = t % 2 == 0;
            PF_ParamDef& data = host.params[param::importedData].def;
            hostDisposeHandle(host, data.u.arb_d.value);
            data.u.arb_d.value = hostNewHandle(host, blobWithHalo(halo, 0.05f * t));
            for (int i = 0; i < kRefreshes; ++i) {
                PF_OutData out{};
                if (sendCommand(host, module, PF_Cmd_UPDATE_PARAMS_UI, out) != PF_Err_NONE) ++wrong;
                const bool enabled =
                    (host.params[param::depthBlur].def.ui_flags & PF_PUI_DISABLED) == 0;
                // A refresh can add two to the counter, one for its error and one for the flag, so
                // the total counts failed checks and not refreshes.
                if (enabled != halo) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(PanelDataHash, IsFnv1aStartedFromTheLength)
{
    // With length 0 the start value comes back unchanged, and the null pointer must not be read.
    EXPECT_EQ(panelDataHash(nullptr, 0), 0x14650FB0739D0383ull);
    const std::uint8_t one[] = {0x61};
    // The length is mixed in by xor without a multiplication of its own: start ^ 1, then ^ 0x61
    // for the byte, then one multiplication by the prime.
    EXPECT_EQ(panelDataHash(one, 1), ((0x14650FB0739D0383ull ^ 1) ^ 0x61) * 0x100000001B3ull);
}

}  // namespace
