// virel: the project's own compositing host for the Virel effect. Dispatches
// to one subcommand per file (params_command.cpp, info_command.cpp, ...).

#include "app/import_command.h"
#include "app/info_command.h"
#include "app/panel_command.h"
#include "app/params_command.h"
#include "app/render_command.h"
#include "app/save_command.h"
#include "app/usage.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) return usageError("no subcommand given");
    const std::string_view command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h" || command == "help") {
        printUsage(stdout);
        return 0;
    }
    if (command == "params") return paramsCommand(args);
    if (command == "panel") return panelCommand(args);
    if (command == "info") return infoCommand(args);
    if (command == "import") return importCommand(args);
    if (command == "render") return renderCommand(args);
    if (command == "save") return saveCommand(args);
    return usageError(("unknown subcommand " + std::string(command)).c_str());
}
