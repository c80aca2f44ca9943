// The state options are typed by people: any --set and --press text either
// changes the parameter it names to a value the host could hold, or is
// refused with a message, and nothing the effect is sent on the way leaves
// a handle, a lock or a check-out behind.
//
// Input: lines. A line starting with '!' presses the parameter its rest
// names (--press); any other line is a --set PARAM=VALUE. The lines are
// applied one by one, as the virel command applies them, to a freshly set
// up effect; a refused line leaves every value as it was.

#include "app/host_runtime.h"
#include "app/module_loader.h"
#include "app/state_options.h"
#include "host/effect_main.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Every value-carrying parameter holds a value its declaration allows.
bool holdsAllowedValues(const Host& host)
{
    for (std::size_t i = 1; i < host.params.size(); ++i) {
        const PF_ParamDef& def = host.params[i].def;
        const PF_ParamDefUnion& u = def.u;
        switch (def.param_type) {
        case PF_Param_POPUP:
            if (u.pd.value < 1 || u.pd.value > u.pd.num_choices) return false;
            break;
        case PF_Param_SLIDER:
            if (u.sd.value < u.sd.valid_min || u.sd.value > u.sd.valid_max) return false;
            break;
        case PF_Param_FLOAT_SLIDER:
            if (!(u.fs_d.value >= u.fs_d.valid_min && u.fs_d.value <= u.fs_d.valid_max)) return false;
            break;
        case PF_Param_CHECKBOX:
            if (u.bd.value != 0 && u.bd.value != 1) return false;
            break;
        default:
            break;
        }
    }
    return true;
}

std::vector<PF_ParamDefUnion> valuesOf(const Host& host)
{
    std::vector<PF_ParamDefUnion> values;
    for (const ParamSlot& slot : host.params) values.push_back(slot.def.u);
    return values;
}

bool sameValues(const std::vector<PF_ParamDefUnion>& a, const std::vector<PF_ParamDefUnion>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof a[i]) != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // "Load Stored Art" reads the user's data folder: point it at an empty
    // one, so that the runs never depend on what this machine keeps there.
    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / "virel-fuzz-state-options";
    std::filesystem::create_directories(empty);
    ::setenv("XDG_DATA_HOME", empty.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    EffectModule module;
    module.main = &effectMain;
    Host host;
    if (setUpEffect(host, module) != PF_Err_NONE) std::abort();

    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    std::ostringstream messages;
    while (std::getline(lines, line)) {
        PreparedState state;
        if (!line.empty() && line[0] == '!') {
            state.options.presses.push_back(line.substr(1));
        } else {
            state.options.sets.push_back(line);
        }
        const std::vector<PF_ParamDefUnion> before = valuesOf(host);
        try {
            applyState(host, module, state, messages);
        } catch (const std::runtime_error& refused) {
            if (std::strlen(refused.what()) == 0) std::abort();  // a refusal says why
            // Names and values are checked before anything is stored.
            if (!sameValues(before, valuesOf(host))) std::abort();
        }
        if (!holdsAllowedValues(host)) std::abort();
        if (!hostProblems(host).empty()) std::abort();
    }
    return 0;
}
