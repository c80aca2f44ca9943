/*
 * Parses the command words into one options struct, reads the files the state options name, loads
 * the effect and sets it up in a fresh host, applies the state to it, and writes the host's
 * resulting values out as a project. Parsing finishes before the run starts, so a bad word is
 * reported before the effect is loaded. Warnings and the effect's own messages go to standard
 * error.
 */
#include "app/save_command.h"

#include "app/effect_location.h"
#include "app/host_runtime.h"
#include "app/module_loader.h"
#include "app/output_path.h"
#include "app/project_file.h"
#include "app/state_options.h"
#include "app/subcommand.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <stdexcept>

namespace {

struct SaveOptions {
    StateOptions state;
    std::string effect;
    std::string output;
    // Zero means that no --size was given; parseSaveOptions accepts nothing below 1, so runSave
    // can test the width alone.
    int width = 0;
    int height = 0;
};

SaveOptions parseSaveOptions(const std::vector<std::string>& args)
{
    SaveOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (takeStateOption(args, i, options.state)) continue;
        const std::string& word = args[i];
        if (word != "-o" && word != "--effect" && word != "--size") {
            throw SubcommandUsageError("unknown option " + word);
        }
        if (i + 1 >= args.size()) throw SubcommandUsageError(word + " needs a value");
        const std::string& value = args[++i];
        if (word == "-o") options.output = value;
        if (word == "--effect") options.effect = value;
        if (word == "--size") {
            const std::size_t x = value.find('x');
            const char* end = value.data() + value.size();
            bool ok = x != std::string::npos;
            if (ok) {
                // Both numbers must use up their whole side of the first x: 640x480 gives 640 and
                // 480, while 640x480x2 is refused because the second number stops before the end.
                const auto w = std::from_chars(value.data(), value.data() + x, options.width);
                const auto h = std::from_chars(value.data() + x + 1, end, options.height);
                ok = w.ec == std::errc() && w.ptr == value.data() + x && h.ec == std::errc()
                     && h.ptr == end && options.width >= 1 && options.height >= 1
                     && options.width <= 30000 && options.height <= 30000;
            }
            if (!ok) throw std::runtime_error("--size " + value + ": expected WIDTHxHEIGHT, each 1 to 30000");
        }
    }
    if (options.output.empty()) throw SubcommandUsageError("save needs -o PROJECT.json");
    return options;
}

int runSave(const SaveOptions& options)
{
    requireOutputFolder(options.output);
    const PreparedState state = prepareState(options.state);
    const EffectModule module = loadEffectOrThrow(options.effect);

    Host host;
    // The project's layer size goes in first and --size overrides it. Both must be in place before
    // setUpEffectOrThrow, because parameter defaults are resolved against the layer size.
    if (state.project) {
        host.layerWidth = state.project->layerWidth;
        host.layerHeight = state.project->layerHeight;
    }
    if (options.width > 0) {
        host.layerWidth = options.width;
        host.layerHeight = options.height;
    }
    setUpEffectOrThrow(host, module);
    applyState(host, module, state, std::cerr);
    writeProjectFile(options.output, projectFromHost(host, module));
    return 0;
}

}  // namespace

int saveCommand(const std::vector<std::string>& args)
{
    return runSubcommand("save", [&] { return runSave(parseSaveOptions(args)); });
}
