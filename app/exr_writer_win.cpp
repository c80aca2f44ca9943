// EXR output in the Windows build: Debian has no Windows build of OpenEXR,
// so virel.exe refuses EXR names with a message instead of writing a file.

#include "app/exr_writer.h"

#include <stdexcept>

void writeExr(const std::string& path, int /*width*/, int /*height*/,
              const std::vector<float>& /*rgba*/)
{
    throw std::runtime_error("cannot write " + path
                             + ": this Windows build of virel writes no EXR files (use .png)");
}
