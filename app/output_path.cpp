#include "app/output_path.h"

#include "app/utf8_path.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

std::size_t fileNameStart(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// Random names drawn before creation gives up: a clash is one chance in
// 2^64, so running out means something else is wrong with the folder.
constexpr int kTemporaryNameDraws = 16;

// ".virel-" + 16 hex digits + ".tmp": 27 characters whatever the final
// name, and 64 random bits that cannot be guessed in advance.
std::string randomTemporaryName()
{
    std::random_device source;
    const std::uint64_t bits = (std::uint64_t{source()} << 32) ^ source();
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016" PRIx64, bits);
    return std::string(".virel-") + digits + ".tmp";
}

// Creates `path` for writing, failing with EEXIST when anything at all is
// there: O_EXCL does not follow a symbolic link. Returns -1 with errno set.
int createExclusively(const std::filesystem::path& path)
{
#ifdef _WIN32
    return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

// Gives the new file at `fd` the permission bits of the file at `replaced`,
// so that replacing a private file does not make it readable to others.
// Without such a file the new one keeps the bits the umask leaves. Windows
// files have no such bits.
void keepPermissions([[maybe_unused]] int fd,
                     [[maybe_unused]] const std::filesystem::path& replaced)
{
#ifndef _WIN32
    struct stat old{};
    if (::stat(replaced.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd, old.st_mode & 0777);
    }
#endif
}

void removeQuietly(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove(utf8Path(path), ignored);
}

std::runtime_error cannotWrite(const std::string& path, int error)
{
    return std::runtime_error("cannot write " + path + ": " + std::strerror(error));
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
    const std::filesystem::path folder = utf8Path(path).parent_path();
    if (folder.empty()) return;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        throw std::runtime_error("output folder " + utf8Name(folder) + " does not exist");
    }
}

PendingFile::PendingFile(std::string finalPath_) : finalPath(std::move(finalPath_))
{
    const std::filesystem::path target = utf8Path(finalPath);
    int fd = -1;
    for (int draw = 0; draw < kTemporaryNameDraws && fd < 0; ++draw) {
        temporaryPath = utf8Name(target.parent_path() / randomTemporaryName());
        fd = createExclusively(utf8Path(temporaryPath));
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw cannotWrite(finalPath, errno);
    keepPermissions(fd, target);
#ifdef _WIN32
    file = ::_fdopen(fd, "wb");
#else
    file = ::fdopen(fd, "wb");
#endif
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        removeQuietly(temporaryPath);
        throw cannotWrite(finalPath, error);
    }
}

PendingFile::~PendingFile()
{
    if (file != nullptr) std::fclose(file);
    if (!committed) removeQuietly(temporaryPath);
}

void PendingFile::write(const void* data, std::size_t size)
{
    if (size > 0 && std::fwrite(data, 1, size, file) != size) throw cannotWrite(finalPath, errno);
}

void PendingFile::commit()
{
    // A full disk may surface only when the last buffered bytes go out.
    const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (!flushed) throw cannotWrite(finalPath, flushError);
    if (!closed) throw cannotWrite(finalPath, errno);
    std::error_code error;
    std::filesystem::rename(utf8Path(temporaryPath), utf8Path(finalPath), error);
    if (error) {
        throw std::runtime_error("cannot write " + finalPath + ": " + error.message());
    }
    committed = true;
}
