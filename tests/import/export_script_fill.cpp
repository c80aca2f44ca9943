// Prints the export script exactly as the import flow hands it to Illustrator
// for the export path given as the only argument: the module's embedded
// template, unscrambled, with the path filled in. The Node.js test of the
// script runs what this prints.

#include <cstdio>
#include <string>

#include "import/export_script.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s EXPORT_PATH\n", argv[0]);
        return 2;
    }
    const std::string script = fillExportScript(exportScriptTemplate(), argv[1]);
    std::fwrite(script.data(), 1, script.size(), stdout);
    return 0;
}
