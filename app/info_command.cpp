#include "app/info_command.h"

#include <cstdio>

int infoCommand(const std::vector<std::string>&)
{
    std::fputs("virel info: not available in this build\n", stderr);
    return 1;
}
