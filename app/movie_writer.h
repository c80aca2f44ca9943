#pragma once

// Movies through the `ffmpeg` program: raw RGBA frames are fed over a pipe
// to its standard input, ffmpeg encodes them into H.264 (`.mp4`, no alpha)
// or ProRes 4444 (`.mov`, with alpha). ffmpeg is started without a shell,
// with the output name as one argument, and writes to a temporary name that
// is renamed into place only when it has finished successfully.

#include <memory>
#include <string>
#include <vector>

#include <cstdint>
#include <sys/types.h>

#include "app/output_path.h"

enum class MovieKind { H264Mp4, ProRes4444Mov };

// movieKindFor()
//
// Returns the kind of movie that `path` asks for by its extension (".mp4"
// or ".mov", case-insensitive), or false when it names neither.
bool movieKindFor(const std::string& path, MovieKind& kind);

// MovieWriter: one ffmpeg process receiving frames in order.
struct MovieWriter {
    MovieWriter() = default;
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    pid_t process = -1;
    int pipe = -1;
    int width = 0;
    int height = 0;
    bool sixteenBit = false;
    MovieKind kind = MovieKind::H264Mp4;
    std::unique_ptr<PendingFile> output;
};

// openMovie()
//
// Starts ffmpeg for a movie of `kind` at `path`: width x height pixels at
// `fps` frames per second, fed with 8-bit RGBA samples, or 16-bit ones when
// `sixteenBit` is set. `ffmpegProgram` is the program to run ("ffmpeg",
// looked up on PATH). Throws std::runtime_error when the output folder does
// not exist or ffmpeg cannot be started (saying that it is missing).
void openMovie(MovieWriter& movie, const std::string& path, MovieKind kind, int width, int height,
               double fps, bool sixteenBit, const std::string& ffmpegProgram = "ffmpeg");

// writeMovieFrame()
//
// Sends one frame of straight RGBA samples: width x height x 4 bytes for an
// 8-bit movie (`rgba8`), or as many 16-bit samples for a 16-bit one
// (`rgba16`, the other vector is ignored). A movie without alpha (H.264)
// receives the frame laid over black, so that soft edges stay soft. Throws
// std::runtime_error when ffmpeg has stopped reading.
void writeMovieFrame(MovieWriter& movie, const std::vector<std::uint8_t>& rgba8,
                     const std::vector<std::uint16_t>& rgba16);

// finishMovie()
//
// Closes the pipe, waits for ffmpeg and renames the movie into place. Throws
// std::runtime_error naming the file when ffmpeg failed; the partial movie is
// removed then. A movie that is not finished is removed when `movie` goes
// out of scope.
void finishMovie(MovieWriter& movie);
