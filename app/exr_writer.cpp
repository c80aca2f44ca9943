#include "app/exr_writer.h"

#include "app/output_path.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>

#include <ImfIO.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

// The file's bytes, gathered in memory: OpenEXR's own file stream flushes
// its last bytes when it is destroyed and drops any error there, so a full
// disk would leave a truncated file behind a run that reports success. The
// bytes are written out, and checked, through the pending file.
class ExrBytes : public Imf::OStream {
public:
    explicit ExrBytes(const std::string& name) : Imf::OStream(name.c_str()) {}
    void write(const char c[], int n) override
    {
        const std::size_t count = static_cast<std::size_t>(n);
        if (bytes.size() < at + count) bytes.resize(at + count);
        std::copy(c, c + count, bytes.begin() + static_cast<std::ptrdiff_t>(at));
        at += count;
    }
    std::uint64_t tellp() override { return at; }
    void seekp(std::uint64_t position) override { at = static_cast<std::size_t>(position); }

    std::string bytes;

private:
    std::size_t at = 0;
};

}  // namespace

void writeExr(const std::string& path, int width, int height, const std::vector<float>& rgba)
{
    requireOutputFolder(path);
    PendingFile pending(path);
    ExrBytes bytes(path);
    try {
        Imf::Header header(width, height);
        header.compression() = Imf::ZIP_COMPRESSION;
        constexpr const char* kChannels[4] = {"R", "G", "B", "A"};
        Imf::FrameBuffer frameBuffer;
        const std::size_t xStride = 4 * sizeof(float);
        const std::size_t yStride = xStride * static_cast<std::size_t>(width);
        for (int c = 0; c < 4; ++c) {
            header.channels().insert(kChannels[c], Imf::Channel(Imf::FLOAT));
            // OpenEXR takes a non-const base pointer for input and output slices alike.
            char* base = reinterpret_cast<char*>(const_cast<float*>(rgba.data() + c));
            frameBuffer.insert(kChannels[c], Imf::Slice(Imf::FLOAT, base, xStride, yStride));
        }
        Imf::OutputFile file(bytes, header);
        file.setFrameBuffer(frameBuffer);
        file.writePixels(height);
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot write " + path + ": " + error.what());
    }
    pending.write(bytes.bytes.data(), bytes.bytes.size());
    pending.commit();
}
