/*
 * Works out which parameters matter under the current settings and sends the host only the
 * changes. updateParamsUi() reads the parameter array into a PanelInputs, panelStates() turns that
 * into an ordered list of rules without touching the host, and each rule is compared with the
 * parameter's present flag. One input, the halo answer, needs the imported artwork decoded, so
 * hasHaloDots() keeps the last result under a hash of the bytes. That cache is shared between
 * calls and guarded by a mutex.
 */
#include "host/panel_state.h"

#include <mutex>

#include "artwork/artwork_cache.h"
#include "host/handle_memory.h"
#include "host/param_table.h"
#include "host/suites.h"

namespace {

constexpr int kModeDrawOn = 1;
constexpr int kModeDrawOff = 2;
constexpr int kModeFlowThrough = 3;
constexpr int kModeStatic = 4;
constexpr int kFlowLengthFixed = 1;
constexpr int kFlowPatternMirror = 1;
constexpr int kPulseColorCustom = 2;

constexpr std::uint64_t kPanelHashStart = 0x14650FB0739D0383ull;
constexpr std::uint64_t kPanelHashPrime = 0x100000001B3ull;

// The imported data the panel examined last and whether it had halo dots.
struct HaloCache {
    // Guards the two fields below, which must change together: the flag is an answer only for the
    // bytes with that hash.
    std::mutex mutex;
    std::uint64_t hash = 0;
    bool haloDots = false;
};

HaloCache& haloCache()
{
    static HaloCache cache;
    return cache;
}

PanelInputs readInputs(PF_ParamDef* params[], bool haloDots)
{
    PanelInputs in;
    in.mode = params[param::mode]->u.pd.value;
    in.autoAnimate = params[param::autoAnimate]->u.bd.value != 0;
    in.dataFlow = params[param::dataFlowEnable]->u.bd.value != 0;
    in.pulseColor = params[param::pulseColor]->u.pd.value;
    in.lightOn = params[param::lightOn]->u.bd.value != 0;
    in.glowAmount = params[param::glowAmount]->u.fs_d.value;
    in.showBackground = params[param::showBackground]->u.bd.value != 0;
    in.flowLength = params[param::flowLength]->u.pd.value;
    in.flowPattern = params[param::flowPattern]->u.pd.value;
    in.haloDots = haloDots;
    return in;
}

}  // namespace

std::vector<PanelState> panelStates(const PanelInputs& in)
{
    const bool isStatic = in.mode == kModeStatic;
    const bool flow = in.mode == kModeFlowThrough;
    const bool draw = in.mode == kModeDrawOn || in.mode == kModeDrawOff;
    std::vector<PanelState> states;
    const auto rule = [&](int index, bool enabled) { states.push_back(PanelState{index, enabled}); };

    // Stays enabled in Static mode while Data Flow is on, unlike the animation rules below.
    rule(param::direction, !isStatic || in.dataFlow);
    // Walks the indexes from streamColors to accentAmount inclusive, so a constant placed between
    // those two is disabled here as well.
    for (int index = param::streamColors; index <= param::accentAmount; ++index) {
        rule(index, false);  // the style popup decides these
    }
    rule(param::autoAnimate, !isStatic);
    rule(param::easing, !isStatic);
    rule(param::randomStagger, !isStatic);
    rule(param::speedVariation, !isStatic);
    rule(param::staggerSeed, !isStatic);
    // Start time and duration go with automatic timing, progress with manual: with autoAnimate on,
    // the first two are enabled and progress is not. In Static mode all three are disabled.
    rule(param::startTime, !isStatic && in.autoAnimate);
    rule(param::duration, !isStatic && in.autoAnimate);
    rule(param::progress, !isStatic && !in.autoAnimate);
    rule(param::headGlow, draw);
    rule(param::animateVisiblePartOnly, draw);
    rule(param::flowSpeed, flow);
    rule(param::flowPattern, flow);
    rule(param::flowLength, flow);
    rule(param::flowOut, flow);
    rule(param::endFade, flow && in.flowLength == kFlowLengthFixed);
    rule(param::patternGap, flow && in.flowPattern != kFlowPatternMirror);
    rule(param::dataFlowEnable, true);
    rule(param::pulsesPerLine, in.dataFlow);
    rule(param::pulseSpeed, in.dataFlow);
    rule(param::pulseSpeedVariation, in.dataFlow);
    rule(param::pulseLength, in.dataFlow);
    rule(param::pulseDirection, in.dataFlow);
    rule(param::lineCoverage, in.dataFlow);
    rule(param::pulseColor, in.dataFlow);
    rule(param::customColor, in.dataFlow && in.pulseColor == kPulseColorCustom);
    rule(param::pulseIntensity, in.dataFlow);
    rule(param::glowSize, in.dataFlow);
    rule(param::pulseSeed, in.dataFlow);
    rule(param::dotSize, true);
    rule(param::lightOn, true);
    for (int index = param::lightPosition; index <= param::shininess; ++index) {
        rule(index, in.lightOn);
    }
    rule(param::depthBlur, in.haloDots);
    rule(param::glowRadius, in.glowAmount > 0.0);
    rule(param::glowThreshold, in.glowAmount > 0.0);
    rule(param::backgroundColor, in.showBackground);
    rule(param::compositeOnOriginal, !in.showBackground);
    return states;
}

std::uint64_t panelDataHash(const std::uint8_t* bytes, std::size_t length)
{
    std::uint64_t state = kPanelHashStart ^ static_cast<std::uint64_t>(length);
    for (std::size_t i = 0; i < length; ++i) {
        // The XOR comes before the multiplication, as FNV-1a requires, and the unsigned product
        // wraps modulo 2^64. With length 0 the loop is skipped and the start value comes back.
        state ^= bytes[i];
        state *= kPanelHashPrime;
    }
    return state;
}

bool hasHaloDots(const PF_HandleSuite2& handles, PF_Handle handle)
{
    if (!handle) {
        return false;
    }
    const std::size_t size = handles.host_get_handle_size(handle);
    // No bytes, no artwork. Such a handle is not locked: its bytes may be no
    // memory at all, which would read as a failed lock left held.
    if (size == 0) {
        return false;
    }
    // Declared before the mutex guard, so the bytes stay locked while they are hashed and decoded,
    // and on return the mutex is released first.
    HandleLock locked(handles, handle);
    if (!locked.data()) {
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(locked.data());
    const std::uint64_t hash = panelDataHash(bytes, size);

    HaloCache& cache = haloCache();
    std::lock_guard lock(cache.mutex);
    // Decoding happens with the mutex held, so a second caller with the same bytes waits and then
    // reuses the answer.
    if (hash != cache.hash) {
        const SharedArtwork artwork = panelArtworkCache().acquire(bytes, size);
        bool halo = false;
        if (artwork) {
            for (const ArtDot& dot : artwork->dots) {
                if (dot.halo) {
                    halo = true;
                    break;
                }
            }
        }
        // Stored even when decoding gave no artwork, so the same undecodable bytes are not tried
        // again at the next refresh.
        cache.hash = hash;
        cache.haloDots = halo;
    }
    return cache.haloDots;
}

PF_Err updateParamsUi(PF_InData* in_data, PF_ParamDef* params[])
{
    SuiteHandler suites(in_data->pica_basicP);
    const PF_Handle imported = params[param::importedData]->u.arb_d.value;
    const bool halo = imported && hasHaloDots(suites.handles(), imported);

    PF_Err result = PF_Err_NONE;
    for (const PanelState& state : panelStates(readInputs(params, halo))) {
        const PF_ParamDef* current = params[state.index];
        const bool disabled = (current->ui_flags & PF_PUI_DISABLED) != 0;
        // Skips a parameter already in the wanted state: a disabled one whose rule says enabled ==
        // false compares true with true. Once an update has failed, the second test skips the
        // rest.
        if (disabled == !state.enabled || result != PF_Err_NONE) {
            continue;
        }
        // Editing a copy leaves the host's array as it was and carries the other ui_flags bits
        // over unchanged.
        PF_ParamDef copy = *current;
        if (state.enabled) {
            copy.ui_flags &= ~PF_PUI_DISABLED;
        } else {
            copy.ui_flags |= PF_PUI_DISABLED;
        }
        result = suites.paramUtils().PF_UpdateParamUI(in_data->effect_ref, state.index, &copy);
    }
    return result;
}
