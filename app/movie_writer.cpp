/*
 * Encodes movies by piping raw frames to a child ffmpeg process. The calls go in order:
 * openMovie() starts the process, writeMovieFrame() sends each frame, finishMovie() ends the
 * stream and commits the file. MovieWriter carries the state between them: the process id and the
 * pipe's write end, both -1 when there is none, and the pending output file. If the sequence
 * breaks off, the destructor stops ffmpeg and the uncommitted output is dropped.
 */
#include "app/movie_writer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Unlike printf, std::to_chars ignores the locale, so 29.97 does not turn into "29,97" on ffmpeg's
// command line.
std::string shortestNumber(double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Order matters to ffmpeg: options before "-i" describe the input, which as raw video has no
// header to tell its size, format or rate; those after it apply to the output.
std::vector<std::string> ffmpegArguments(const std::string& program, MovieKind kind, int width,
                                         int height, double fps, bool sixteenBit,
                                         const std::string& target)
{
    // -xerror: ffmpeg only logs a failure to write the movie's trailer or
    // to close the file (a disk that fills up as the index goes out) and
    // exits 0 all the same; with it ffmpeg exits 1 on every error it logs,
    // so its exit status alone says whether the movie is whole.
    std::vector<std::string> args = {
        program, "-hide_banner", "-loglevel", "error", "-nostats", "-xerror", "-y",
        "-f", "rawvideo", "-pix_fmt", sixteenBit ? "rgba64le" : "rgba",
        "-s", std::to_string(width) + "x" + std::to_string(height),
        "-framerate", shortestNumber(fps), "-i", "-"};
    // Both branches name the container with "-f", so it does not depend on how the temporary name
    // ends. The padding turns 1919x1079 into 1920x1080 and leaves even sizes alone.
    if (kind == MovieKind::H264Mp4) {
        // 4:2:0 needs even sizes: an odd last row or column is padded.
        const std::vector<std::string> h264 = {
            "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-preset", "medium",
            "-crf", "16", "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-f", "mp4"};
        args.insert(args.end(), h264.begin(), h264.end());
    } else {
        const std::vector<std::string> prores = {
            "-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le",
            "-vendor", "apl0", "-f", "mov"};
        args.insert(args.end(), prores.begin(), prores.end());
    }
    // "file:" makes ffmpeg take the name as a file whatever it starts with
    // (a folder named "pipe:1" would otherwise be its standard output).
    args.push_back("file:" + target);
    return args;
}

// Lays straight RGBA over opaque black: colour x alpha, rounded, alpha full.
template <typename Sample>
std::vector<Sample> overBlack(const std::vector<Sample>& rgba, double full)
{
    std::vector<Sample> out(rgba.size());
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        // In 8 bits, a sample of 200 with alpha 128 gives 200 x 128 / 255 = 100.4, stored as 100.
        const double alpha = rgba[i + 3] / full;
        for (int c = 0; c < 3; ++c) {
            out[i + c] = static_cast<Sample>(std::lround(rgba[i + c] * alpha));
        }
        out[i + 3] = static_cast<Sample>(full);
    }
    return out;
}

// A pipe may accept part of the buffer, so the loop goes on from where the last write stopped, and
// retries one interrupted by a signal. Once ffmpeg is gone the write fails with EPIPE, which
// relies on openMovie() ignoring SIGPIPE.
void writeAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("ffmpeg stopped reading frames: ")
                                     + std::strerror(errno));
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace

bool movieKindFor(const std::string& path, MovieKind& kind)
{
    // Keeps the subtraction below from wrapping around on short paths. `kind` is left untouched
    // whenever the result is false.
    if (path.size() < 4) return false;
    std::string extension = path.substr(path.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".mp4") {
        kind = MovieKind::H264Mp4;
        return true;
    }
    if (extension == ".mov") {
        kind = MovieKind::ProRes4444Mov;
        return true;
    }
    return false;
}

// After finishMovie() both fields are -1 and nothing happens here. Otherwise the wait reaps the
// child, and since members are destroyed after this body, ffmpeg has ended by the time `output`
// goes.
MovieWriter::~MovieWriter()
{
    if (pipe >= 0) ::close(pipe);
    if (process > 0) {
        // An unfinished movie is abandoned: stop ffmpeg before its partial
        // file is removed with `output`.
        ::kill(process, SIGTERM);
        int status = 0;
        while (::waitpid(process, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

void openMovie(MovieWriter& movie, const std::string& path, MovieKind kind, int width, int height,
               double fps, bool sixteenBit, const std::string& ffmpegProgram)
{
    requireOutputFolder(path);
    // A dead ffmpeg must surface as a write error, not kill the program.
    std::signal(SIGPIPE, SIG_IGN);

    movie.output = std::make_unique<PendingFile>(path);
    movie.width = width;
    movie.height = height;
    movie.sixteenBit = sixteenBit;
    movie.kind = kind;

    const std::vector<std::string> args = ffmpegArguments(ffmpegProgram, kind, width, height, fps,
                                                          sixteenBit, movie.output->temporaryPath);
    // These pointers borrow from `args`, which must stay alive and unchanged until the spawn; the
    // list has to end in a null pointer.
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe(fds) != 0) {
        throw std::runtime_error(std::string("cannot start ffmpeg: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads frames from the pipe as its standard input. It must also close its copy of
    // the write end, or it would hold its own input open and never see the end of the stream.
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, ffmpegProgram.c_str(), &actions, nullptr, argv.data(),
                                     environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    // posix_spawnp returns the error number itself, hence no errno here. On a throw `process` and
    // `pipe` are still -1, so the destructor has no child to stop.
    if (spawned != 0) {
        ::close(fds[1]);
        if (spawned == ENOENT) {
            throw std::runtime_error("cannot write " + path + ": the program " + ffmpegProgram
                                     + " was not found (movies need ffmpeg; install it with "
                                       "scripts/install-deps)");
        }
        throw std::runtime_error("cannot start " + ffmpegProgram + ": " + std::strerror(spawned));
    }
    movie.process = pid;
    movie.pipe = fds[1];
}

void writeMovieFrame(MovieWriter& movie, const std::vector<std::uint8_t>& rgba8,
                     const std::vector<std::uint16_t>& rgba16)
{
    // Widened before multiplying, so large frames do not overflow int. A 1920x1080 frame has
    // 8294400 samples, twice as many bytes in 16 bits.
    const std::size_t samples = static_cast<std::size_t>(movie.width) * movie.height * 4;
    const bool flatten = movie.kind == MovieKind::H264Mp4;
    if (movie.sixteenBit) {
        // The raw stream has no frame marks: one frame of the wrong length would shift all that
        // follow.
        if (rgba16.size() != samples) throw std::logic_error("movie frame of the wrong size");
        const std::vector<std::uint16_t> sent = flatten ? overBlack(rgba16, 65535.0) : rgba16;
        writeAll(movie.pipe, sent.data(), samples * sizeof(std::uint16_t));
    } else {
        if (rgba8.size() != samples) throw std::logic_error("movie frame of the wrong size");
        const std::vector<std::uint8_t> sent = flatten ? overBlack(rgba8, 255.0) : rgba8;
        writeAll(movie.pipe, sent.data(), samples);
    }
}

// Closing the pipe is what tells ffmpeg that the movie is complete, so it must come before the
// wait; the other way round both processes would wait for each other.
void finishMovie(MovieWriter& movie)
{
    ::close(movie.pipe);
    movie.pipe = -1;
    int status = 0;
    while (::waitpid(movie.process, &status, 0) < 0 && errno == EINTR) {
    }
    // The id is already reaped and may be reused, so the destructor must not signal it.
    movie.process = -1;
    // An ffmpeg ended by a signal has no exit status, so both tests are needed. Throwing here
    // skips the commit.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("cannot write " + movie.output->finalPath
                                 + ": ffmpeg failed to encode the movie");
    }
    movie.output->commit();
}
