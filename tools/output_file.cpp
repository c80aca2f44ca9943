#include "tools/output_file.h"

#include <cstdio>

bool writeOutputFile(const char* path, const void* data, std::size_t size)
{
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(data, 1, size, out) == size;
    // Closing flushes; a failed flush loses the write as surely as fwrite.
    const bool closed = std::fclose(out) == 0;
    return written && closed;
}
