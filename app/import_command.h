#pragma once

#include <string>
#include <vector>

// importCommand()
//
// `virel import SELECTION.csv -o ART.blob`: builds the artwork of an export
// file and writes its blob. Prints the message the effect shows after an
// import (cut as the effect cuts it, each "\r" as a line break) on standard
// output. `args` are the words after "import". Returns 0 on success; 1 when
// the import fails (message printed, no output file written) or a file
// cannot be read or written (said on standard error); 2 for a bad command
// line.
int importCommand(const std::vector<std::string>& args);
