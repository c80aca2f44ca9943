// Movies in the Windows build: virel.exe recognises movie names but does not
// start ffmpeg; it says so instead of writing a file.

#include "app/movie_writer.h"

#include <cwctype>
#include <filesystem>
#include <stdexcept>

bool movieKindFor(const std::string& path, MovieKind& kind)
{
    std::wstring extension = std::filesystem::path(path).extension().wstring();
    for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
    if (extension != L".mp4" && extension != L".mov") return false;
    kind = extension == L".mp4" ? MovieKind::H264Mp4 : MovieKind::ProRes4444Mov;
    return true;
}

MovieWriter::~MovieWriter() = default;

void openMovie(MovieWriter& /*movie*/, const std::string& path, MovieKind /*kind*/, int /*width*/,
               int /*height*/, double /*fps*/, bool /*sixteenBit*/,
               const std::string& /*ffmpegProgram*/)
{
    throw std::runtime_error("cannot write " + path
                             + ": this Windows build of virel writes no movies (use .png frames)");
}

void writeMovieFrame(MovieWriter& /*movie*/, const std::vector<std::uint8_t>& /*rgba8*/,
                     const std::vector<std::uint16_t>& /*rgba16*/)
{
}

void finishMovie(MovieWriter& /*movie*/) {}
