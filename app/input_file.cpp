/*
 * Reads a whole file into memory under a byte limit that is applied twice: to the reported size of
 * a regular file before reading, then to the bytes as they arrive, which covers pipes and files
 * that grow meanwhile.
 */
#include "app/input_file.h"

#include "app/utf8_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::runtime_error cannotRead(const std::string& path, const std::string& what, int error)
{
    return std::runtime_error("cannot read " + (what.empty() ? "" : what + " ") + path + ": "
                              + std::strerror(error));
}

}  // namespace

std::optional<std::string> readInputFile(const std::string& path, std::uintmax_t maxBytes,
                                         const std::string& what)
{
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw cannotRead(path, what, errno);
    const std::filesystem::path name = utf8Path(path);
    std::error_code error;
    // A failed size query returns the largest possible value, so `!error` keeps it from passing as
    // "too large"; the read loop then decides.
    if (std::filesystem::is_regular_file(name, error)
        && std::filesystem::file_size(name, error) > maxBytes && !error) {
        return std::nullopt;
    }
    std::string bytes;
    char chunk[1 << 16];
    std::size_t count = 0;
    do {
        count = std::fread(chunk, 1, sizeof chunk, file.get());
        bytes.append(chunk, count);
        // Exactly `maxBytes` bytes still pass; the buffer overshoots the limit by at most one
        // 65536-byte chunk.
        if (bytes.size() > maxBytes) return std::nullopt;
    } while (count == sizeof chunk);
    // A folder opens on some systems and fails only when it is read.
    if (std::ferror(file.get())) throw cannotRead(path, what, errno);
    return bytes;
}
