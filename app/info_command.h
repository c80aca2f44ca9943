#pragma once

#include <string>
#include <vector>

// infoCommand()
//
// `virel info (FILE | --builtin) [--json] [--write FILE.blob]`: decodes an
// artwork blob and prints what it holds. `args` are the words after "info".
// Returns the process exit status.
int infoCommand(const std::vector<std::string>& args);
