#pragma once

#include <string>
#include <vector>

// saveCommand()
//
// `virel save [state options] [--size WxH] [--effect PATH] -o PROJECT.json`:
// applies the state options to a freshly applied effect and writes the
// project file. `args` are the words after "save". Returns the process
// exit status (0, 1 for a failure, 2 for a usage error).
int saveCommand(const std::vector<std::string>& args);
