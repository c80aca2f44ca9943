// virel: the project's own compositing host for the Virel effect. Dispatches
// to one subcommand per file (params_command.cpp, info_command.cpp, ...).

#include "app/import_command.h"
#include "app/info_command.h"
#include "app/panel_command.h"
#include "app/params_command.h"
#include "app/render_command.h"
#include "app/save_command.h"
#include "app/usage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

int runCommand(std::string_view command, const std::vector<std::string>& args)
{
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return usageError("no subcommand given");
    const int status = runCommand(argv[1], std::vector<std::string>(argv + 2, argv + argc));
    // A listing that did not all reach its file (a full disk) must not read
    // as complete: the command fails.
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (!flushed || std::ferror(stdout)) {
        std::fprintf(stderr, "virel: cannot write the standard output%s%s\n", flushed ? "" : ": ",
                     flushed ? "" : std::strerror(error));
        return status == 0 ? 1 : status;
    }
    return status;
}
