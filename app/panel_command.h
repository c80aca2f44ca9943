#pragma once

#include <string>
#include <vector>

// panelCommand()
//
// `virel panel [state options] [--json] [--effect PATH]`: applies the state
// options to a freshly applied effect, sends PF_Cmd_UPDATE_PARAMS_UI as a
// host does before showing the panel, and prints every parameter (index 0
// being the input layer) with whether it is enabled and hidden: a table, or
// a JSON array of {index, name, enabled, hidden} with one object per line.
// Messages the effect asks to show go to standard error. `args` are the
// words after "panel". Returns the exit status: 0; 1 when the effect cannot
// be loaded, a state option fails or the effect returns an error; 2 for a bad
// option (with the usage).
int panelCommand(const std::vector<std::string>& args);
