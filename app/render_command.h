#pragma once

#include <string>
#include <vector>

// renderCommand()
//
// `virel render [state options] [--size WxH] [--bpc 8|16|32]
// [--time S | --frames A-B] [--fps F] [--threads N] [--downsample N]
// [--layer IMAGE] [--quiet] [--effect PATH] -o OUTPUT`: renders frames
// through PF_Cmd_SMART_PRE_RENDER and PF_Cmd_SMART_RENDER, several at once
// on their own threads, and writes them as PNG, EXR, an H.264 or ProRes
// movie, or nowhere (`-o null`). `args` are the words after "render".
// Returns the process exit status: 0, 1 for a failure (one message on
// standard error naming what is wrong), 2 for a usage error.
int renderCommand(const std::vector<std::string>& args);
