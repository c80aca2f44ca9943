#include "app/output_path.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace {

std::size_t fileNameStart(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

bool hasFramePattern(const std::string& path)
{
    return path.find('#', fileNameStart(path)) != std::string::npos;
}

std::string expandFramePattern(const std::string& path, int frame)
{
    const std::size_t start = fileNameStart(path);
    const std::size_t last = path.find_last_of('#');
    if (last == std::string::npos || last < start) return path;
    std::size_t first = last;
    while (first > start && path[first - 1] == '#') --first;
    const std::size_t width = last - first + 1;
    std::string number = std::to_string(frame < 0 ? -frame : frame);
    if (number.size() < width) number.insert(0, width - number.size(), '0');
    if (frame < 0) number.insert(0, 1, '-');
    return path.substr(0, first) + number + path.substr(last + 1);
}

void requireOutputFolder(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) return;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        throw std::runtime_error("output folder " + folder.string() + " does not exist");
    }
}

PendingFile::PendingFile(std::string finalPath_) : finalPath(std::move(finalPath_))
{
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path target(finalPath);
    const std::string name = "." + target.filename().string() + ".tmp-"
                             + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    temporaryPath = (target.parent_path() / name).string();
}

PendingFile::~PendingFile()
{
    if (!committed) std::remove(temporaryPath.c_str());
}

void PendingFile::commit()
{
    std::error_code error;
    std::filesystem::rename(temporaryPath, finalPath, error);
    if (error) {
        throw std::runtime_error("cannot write " + finalPath + ": " + error.message());
    }
    committed = true;
}
