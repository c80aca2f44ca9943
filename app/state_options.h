#pragma once

// The state options of every subcommand that renders or shows the panel,
// applied through the host interface as a host applies a user's edits, in a
// fixed order whatever their order on the command line:
//
//   1. --project FILE.json   a saved project, value by disk ID
//   2. --art FILE.blob       artwork bytes + "VIRLNEW1" as Imported Data,
//                            Source set to Imported
//      --import FILE.csv     the same with the artwork built from an export
//                            file (reader, reconstruction, encoder)
//   3. --set PARAM=VALUE     in the order given; supervised parameters get
//                            PF_Cmd_USER_CHANGED_PARAM
//   4. --press PARAM         a button press, likewise
//
// Files are read before the effect is set up (prepareState), so that the
// project's layer size is known when parameter defaults are resolved.

#include "app/host_runtime.h"
#include "app/module_loader.h"
#include "app/project_file.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

struct StateOptions {
    std::string project;
    std::string art;
    std::string importFile;  // --import: an export file to build the artwork from
    std::vector<std::string> sets;
    std::vector<std::string> presses;
};

// takeStateOption()
//
// When args[i] is a state option, stores it (and its value, args[i + 1]) in
// `options`, advances `i` past the value and returns true. Returns false for
// any other word. Throws std::invalid_argument when the value is missing.
bool takeStateOption(const std::vector<std::string>& args, std::size_t& i, StateOptions& options);

// PreparedState: the state options with their files read.
struct PreparedState {
    StateOptions options;
    std::optional<ProjectFile> project;
    std::vector<std::uint8_t> art;  // the blob file's bytes, or the blob built by --import
    std::string importMessage;      // what the effect shows after the --import
};

// prepareState()
//
// Reads the project and artwork files named in `options`, and builds the
// artwork of an --import. Throws std::runtime_error naming the file and what
// is wrong (for a failed import, the message the effect would show).
PreparedState prepareState(const StateOptions& options);

// applyState()
//
// Applies `state` to the set-up effect in `host`, in the fixed order. Prints
// warnings (unknown disk IDs, an artwork file that is not a valid blob) and
// the messages the effect asks to display to `messages`. Throws
// std::runtime_error naming the offending option and what was expected for
// a bad parameter name or value, and naming the code for an effect error.
void applyState(Host& host, const EffectModule& module, const PreparedState& state,
                std::ostream& messages);

// setParamFromText()
//
// Parses `value` for parameter `index` as --set does and stores it (no
// change command). Returns "" or, when the text does not fit the
// parameter, what was expected.
std::string setParamFromText(Host& host, int index, const std::string& value);

// copyParamValues()
//
// Gives every value-carrying parameter of `to` the value it has in `from`,
// both set up with the same effect, as a host hands its render contexts the
// values it holds: Imported Data through the effect's flatten and unflatten,
// the rest as stored, and no change command, so that nothing the state
// options did (a pressed button reading a file or asking another program)
// runs again. Throws std::runtime_error naming the code for an effect error.
void copyParamValues(Host& from, Host& to, const EffectModule& module);

// projectFromHost()
//
// Returns the project of `host`: the layer size and every value-carrying
// parameter by disk ID, Imported Data flattened by the effect.
ProjectFile projectFromHost(Host& host, const EffectModule& module);
