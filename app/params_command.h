#pragma once

#include <string>
#include <vector>

// paramsCommand()
//
// `virel params [--json] [--effect PATH]`: loads the effect, has it declare
// its parameters and prints all of them (index 0 being the input layer) as a
// table, or as a JSON array with one object per line. `args` are the words
// after "params". Returns the process exit status: 0, 1 when the effect
// cannot be loaded or set up, 2 for a bad option (with the usage).
int paramsCommand(const std::vector<std::string>& args);
