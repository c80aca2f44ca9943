#include "app/output_path.h"

#include "app/utf8_path.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <csignal>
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

#ifndef _WIN32
// The temporary files of the pending outputs, for a run that is stopped by
// a signal (Ctrl-C, a kill, a closed terminal): no destructor runs then, and
// a movie's hidden temporary file may hold gigabytes. A slot is free (0),
// being filled (1) or names a file to remove (2); the signal handler reads
// only slots that name one. More slots than files are ever pending at once.
constexpr int kSignalSlots = 16;
constexpr std::size_t kSignalSlotBytes = 4096;

struct SignalSlot {
    std::atomic<int> state{0};
    char path[kSignalSlotBytes];
};

SignalSlot gSignalSlots[kSignalSlots];

constexpr int kRemovingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the pending temporary files, then lets the signal end the program
// as it would have without this handler.
extern "C" void removePendingOnSignal(int signal)
{
    for (SignalSlot& slot : gSignalSlots) {
        if (slot.state.load() == 2) ::unlink(slot.path);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered once the handler returns
}

// Installs the handler for each signal that still ends the program by
// default; one that is ignored (nohup, a background job) stays ignored.
void removePendingFilesOnSignals()
{
    for (const int signal : kRemovingSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = removePendingOnSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

// Returns the slot now naming `path` for the signal handler, or -1 when
// none is free or the path does not fit.
int watchTemporaryFile(const std::string& path)
{
    if (path.size() >= kSignalSlotBytes) return -1;
    removePendingFilesOnSignals();
    for (int i = 0; i < kSignalSlots; ++i) {
        int expected = 0;
        if (!gSignalSlots[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(gSignalSlots[i].path, path.c_str(), path.size() + 1);
        gSignalSlots[i].state.store(2);
        return i;
    }
    return -1;
}

void unwatchTemporaryFile(int& slot)
{
    if (slot >= 0) gSignalSlots[slot].state.store(0);
    slot = -1;
}
#else
// Windows ends a program on Ctrl-C without signals of this kind.
int watchTemporaryFile(const std::string&)
{
    return -1;
}

void unwatchTemporaryFile(int& slot)
{
    slot = -1;
}
#endif

// Hands the bytes written to `file` (flushed) down to the disk itself, so
// that a crash or power cut after the rename cannot leave the final name on
// a file whose bytes never arrived. Returns false with errno set.
bool syncFile(std::FILE* file)
{
#ifdef _WIN32
    return ::_commit(::_fileno(file)) == 0;
#else
    return ::fsync(::fileno(file)) == 0;
#endif
}

// Hands the folder holding `path` down to the disk, so that the rename that
// put the new file in place survives a crash too. Windows writes a rename
// through to its folder itself. Folders that cannot be synced (some file
// systems refuse) are left to the system: the file's bytes are safe already.
void syncFolderOf(const std::string& path)
{
#ifndef _WIN32
    std::filesystem::path folder = utf8Path(path).parent_path();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
#else
    (void)path;
#endif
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
    signalSlot = watchTemporaryFile(temporaryPath);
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
        unwatchTemporaryFile(signalSlot);
        throw cannotWrite(finalPath, error);
    }
}

PendingFile::~PendingFile()
{
    if (file != nullptr) std::fclose(file);
    if (!committed) removeQuietly(temporaryPath);
    unwatchTemporaryFile(signalSlot);
}

void PendingFile::write(const void* data, std::size_t size)
{
    if (size > 0 && std::fwrite(data, 1, size, file) != size) throw cannotWrite(finalPath, errno);
}

void PendingFile::commit()
{
    // A full disk may surface only when the last buffered bytes go out.
    const bool flushed =
        std::fflush(file) == 0 && std::ferror(file) == 0 && (!syncToDisk || syncFile(file));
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
    unwatchTemporaryFile(signalSlot);
    if (syncToDisk) syncFolderOf(finalPath);
}
