#include "app/exr_writer.h"

#include "app/output_path.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>

#include <exception>
#include <stdexcept>

void writeExr(const std::string& path, int width, int height, const std::vector<float>& rgba)
{
    requireOutputFolder(path);
    PendingFile pending(path);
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
        Imf::OutputFile file(pending.temporaryPath.c_str(), header);
        file.setFrameBuffer(frameBuffer);
        file.writePixels(height);
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot write " + path + ": " + error.what());
    }
    pending.commit();
}
