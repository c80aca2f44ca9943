/*
 * Parses the words into options, then builds one Host that passes through every later step: the
 * state is prepared, the effect loaded and set up, the state applied, and the panel update sent.
 * The printers only read the parameter flags left in host.params, so they must come last. Failures
 * travel as exceptions up to runSubcommand().
 */
#include "app/panel_command.h"

#include "app/effect_location.h"
#include "app/host_runtime.h"
#include "app/json_writer.h"
#include "app/module_loader.h"
#include "app/state_options.h"
#include "app/subcommand.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>

namespace {

struct PanelOptions {
    StateOptions state;
    std::string effect;
    bool json = false;
};

PanelOptions parsePanelOptions(const std::vector<std::string>& args)
{
    PanelOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // State options get the first look at the word; what they do not take falls to the options
        // below.
        if (takeStateOption(args, i, options.state)) continue;
        if (args[i] == "--json") {
            options.json = true;
        } else if (args[i] == "--effect") {
            // Checked before the index moves on, so a trailing --effect is a usage error instead
            // of a read past the end.
            if (i + 1 >= args.size()) throw SubcommandUsageError("--effect needs a value");
            options.effect = args[++i];
        } else {
            throw SubcommandUsageError("panel: unknown option " + args[i]);
        }
    }
    return options;
}

bool isEnabled(const PF_ParamDef& def)
{
    return (def.ui_flags & PF_PUI_DISABLED) == 0;
}

bool isHidden(const PF_ParamDef& def)
{
    return (def.ui_flags & PF_PUI_INVISIBLE) != 0;
}

void printJson(const Host& host)
{
    std::fputs("[\n", stdout);
    for (std::size_t i = 0; i < host.params.size(); ++i) {
        const PF_ParamDef& def = host.params[i].def;
        std::printf("  {\"index\": %zu, \"name\": %s, \"enabled\": %s, \"hidden\": %s}%s\n", i,
                    jsonString(def.name).c_str(), isEnabled(def) ? "true" : "false",
                    isHidden(def) ? "true" : "false", i + 1 < host.params.size() ? "," : "");
    }
    std::fputs("]\n", stdout);
}

void printTable(const Host& host)
{
    for (std::size_t i = 0; i < host.params.size(); ++i) {
        const PF_ParamDef& def = host.params[i].def;
        // Group ends are labelled by their type here; the JSON form prints their name as it
        // stands.
        const char* name = def.param_type == PF_Param_GROUP_END ? "(end)" : def.name;
        const char* state = isEnabled(def) ? "enabled" : "disabled";
        if (isHidden(def)) {
            // Padding the state to 8 characters, the length of "disabled", lines up the "hidden"
            // column.
            std::printf("%3zu  %-32s %-8s  hidden\n", i, name, state);
        } else {
            std::printf("%3zu  %-32s %s\n", i, name, state);
        }
    }
}

int runPanel(const PanelOptions& options)
{
    const PreparedState state = prepareState(options.state);
    const EffectModule module = loadEffectOrThrow(options.effect);

    Host host;
    // The layer size has to be in the host before the effect is set up with it.
    if (state.project) {
        host.layerWidth = state.project->layerWidth;
        host.layerHeight = state.project->layerHeight;
    }
    setUpEffectOrThrow(host, module);
    applyState(host, module, state, std::cerr);

    PF_OutData out{};
    if (PF_Err err = sendCommand(host, module, PF_Cmd_UPDATE_PARAMS_UI, out)) {
        throw std::runtime_error("updating the panel: the effect returned error " +
                                 std::to_string(err));
    }
    if (options.json) {
        printJson(host);
    } else {
        printTable(host);
    }
    return 0;
}

}  // namespace

int panelCommand(const std::vector<std::string>& args)
{
    // Parsing happens inside the lambda so that its usage errors also reach runSubcommand().
    return runSubcommand("panel", [&] { return runPanel(parsePanelOptions(args)); });
}
