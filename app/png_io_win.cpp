// PNG in and out on Windows through the Windows Imaging Component, the
// platform's own codecs: the same straight RGBA at 8 or 16 bits per sample
// as the libpng side, written to a temporary name and renamed into place.

#include "app/png_io.h"

#include "app/output_path.h"
#include "app/png_header.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <wincodec.h>

#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Owns one COM reference and releases it on destruction; copying is disabled because a copy would
// release the same reference twice. out() does not release a held object, so it may only be used
// while the pointer is empty.
template <typename Interface>
struct ComPtr {
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr()
    {
        if (object) object->Release();
    }
    Interface* operator->() const { return object; }
    Interface** out() { return &object; }
    Interface* object = nullptr;
};

// COM for the calling thread for as long as it lives.
struct ComScope {
    // Each successful CoInitializeEx(), including one that finds COM already initialised, needs
    // its own CoUninitialize(). A failed one, such as on a thread with another threading model,
    // must not be balanced.
    ComScope() : initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope()
    {
        if (initialised) CoUninitialize();
    }
    bool initialised;
};

// Converts in two calls: the first measures, the second fills. The size is passed explicitly, so
// no terminator is counted; c_str() supplies it. Empty or unconvertible input gives an empty
// string.
std::wstring widePath(const std::string& utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                           nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                            length);
    }
    return wide;
}

// E_FAIL, for example, becomes "error 0x80004005".
std::string resultText(HRESULT hr)
{
    char text[32];
    std::snprintf(text, sizeof text, "error 0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// Only failure codes throw; success codes other than S_OK, such as S_FALSE, pass.
void check(HRESULT hr, const std::string& what)
{
    if (FAILED(hr)) throw std::runtime_error(what + ": " + resultText(hr));
}

// COM must be initialised on this thread, so callers create their ComScope first.
void createFactory(ComPtr<IWICImagingFactory>& factory)
{
    check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                           IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out())),
          "the Windows Imaging Component is not available");
}

}  // namespace

RgbaImage readPng(const std::string& path)
{
    // A size that does not fit is refused before the decoder is opened: some
    // decoders read the whole image as they open it.
    readPngSize(path);
    // Declared before every ComPtr so that it is destroyed last: the interfaces must be released
    // before COM is shut down.
    const ComScope com;
    ComPtr<IWICImagingFactory> factory;
    createFactory(factory);
    const std::string what = "cannot read image " + path;
    ComPtr<IWICBitmapDecoder> decoder;
    check(factory->CreateDecoderFromFilename(widePath(path).c_str(), &GUID_ContainerFormatPng,
                                             GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                             decoder.out()),
          what);
    // readPngSize() looked at the file through an earlier open, so the container is checked again
    // on what the decoder really opened.
    GUID container{};
    if (FAILED(decoder->GetContainerFormat(&container)) || container != GUID_ContainerFormatPng)
        throw std::runtime_error(what + ": not a PNG file");
    ComPtr<IWICBitmapFrameDecode> frame;
    check(decoder->GetFrame(0, frame.out()), what);
    RgbaImage image;
    UINT width = 0;
    UINT height = 0;
    check(frame->GetSize(&width, &height), what);
    if (!pngSizeFits(width, height)) throw std::runtime_error(what + ": the file changed while it was read");
    WICPixelFormatGUID source{};
    check(frame->GetPixelFormat(&source), what);
    // The depth per channel comes from the pixel format's description: 48 bits in 3 channels give
    // 16, and 24 bits in 3 give 8. If the description cannot be had, 8 stays.
    UINT bitsPerChannel = 8;
    ComPtr<IWICComponentInfo> info;
    ComPtr<IWICPixelFormatInfo2> formatInfo;
    if (SUCCEEDED(factory->CreateComponentInfo(source, info.out()))
        && SUCCEEDED(info->QueryInterface(IID_IWICPixelFormatInfo2,
                                          reinterpret_cast<void**>(formatInfo.out())))) {
        UINT bits = 0;
        UINT channels = 0;
        if (SUCCEEDED(formatInfo->GetBitsPerPixel(&bits))
            && SUCCEEDED(formatInfo->GetChannelCount(&channels)) && channels > 0) {
            bitsPerChannel = bits / channels;
        }
    }
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    // Depths below 8 are widened to 8 and anything above 8 becomes 16, the two depths RgbaImage
    // knows.
    image.bitDepth = bitsPerChannel > 8 ? 16 : 8;
    const WICPixelFormatGUID target =
        image.bitDepth == 16 ? GUID_WICPixelFormat64bppRGBA : GUID_WICPixelFormat32bppRGBA;
    // Frames already in the wanted layout are copied as they are: not every
    // converter handles 16-bit RGBA.
    IWICBitmapSource* pixels = frame.object;
    // Declared outside the branch because `pixels` may point to it without holding a reference; it
    // has to live until CopyPixels() is done.
    ComPtr<IWICFormatConverter> converter;
    if (source != target) {
        check(factory->CreateFormatConverter(converter.out()), what);
        check(converter->Initialize(frame.object, target, WICBitmapDitherTypeNone, nullptr, 0.0,
                                    WICBitmapPaletteTypeCustom),
              what);
        pixels = converter.object;
    }
    const std::size_t samples = std::size_t(width) * height * 4;
    image.samples.resize(samples);
    if (image.bitDepth == 16) {
        // 16-bit samples have the same layout as `samples`, so they are copied straight in; a row
        // is width x 4 samples x 2 bytes.
        check(pixels->CopyPixels(nullptr, width * 8, UINT(samples * 2),
                                    reinterpret_cast<BYTE*>(image.samples.data())),
              what);
    } else {
        // 8-bit pixels need a buffer of their own, since each byte is widened to a 16-bit sample.
        std::vector<BYTE> bytes(samples);
        check(pixels->CopyPixels(nullptr, width * 4, UINT(samples), bytes.data()), what);
        image.samples.assign(bytes.begin(), bytes.end());
    }
    return image;
}

void writePng(const std::string& path, const RgbaImage& image)
{
    requireOutputFolder(path);
    const ComScope com;
    ComPtr<IWICImagingFactory> factory;
    createFactory(factory);
    const std::string what = "cannot write " + path;
    const bool deep = image.bitDepth == 16;
    const UINT width = static_cast<UINT>(image.width);
    const UINT height = static_cast<UINT>(image.height);
    // Bytes per row without padding: a 100 pixel wide image takes 800 at 16 bits and 400 at 8.
    const UINT stride = width * (deep ? 8 : 4);
    std::vector<BYTE> bytes;
    if (deep) {
        const auto* begin = reinterpret_cast<const BYTE*>(image.samples.data());
        bytes.assign(begin, begin + image.samples.size() * 2);
    } else {
        // Keeps the low byte of each sample, which loses nothing for the 0..255 that an 8-bit
        // image holds.
        bytes.assign(image.samples.begin(), image.samples.end());
    }

    // The encoder writes into memory and the bytes go into the pending
    // file, which is open already and ours alone.
    PendingFile pending(path);
    ComPtr<IStream> memory;
    // TRUE makes the stream free its memory block when the last reference is released.
    check(CreateStreamOnHGlobal(nullptr, TRUE, memory.out()), what);
    {
        // The calls in this block follow the order WIC requires: initialise, size, pixel format,
        // pixels, then commit the frame before the encoder. Leaving the block releases frame and
        // encoder before the stream is read back.
        ComPtr<IWICBitmapEncoder> encoder;
        check(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out()), what);
        check(encoder->Initialize(memory.object, WICBitmapEncoderNoCache), what);
        ComPtr<IWICBitmapFrameEncode> frame;
        check(encoder->CreateNewFrame(frame.out(), nullptr), what);
        check(frame->Initialize(nullptr), what);
        check(frame->SetSize(width, height), what);
        // Encoders may offer only blue-first order at 8 bits; the samples
        // are reordered for them.
        const WICPixelFormatGUID wanted = deep ? GUID_WICPixelFormat64bppRGBA
                                               : GUID_WICPixelFormat32bppRGBA;
        // SetPixelFormat() overwrites its argument with the format the encoder will really use, so
        // a copy is passed and compared with `wanted` afterwards.
        WICPixelFormatGUID format = wanted;
        check(frame->SetPixelFormat(&format), what);
        if (!deep && format == GUID_WICPixelFormat32bppBGRA) {
            // Swaps red and blue in place and leaves green and alpha: 10 20 30 255 becomes 30 20
            // 10 255.
            for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) std::swap(bytes[i], bytes[i + 2]);
        } else if (format != wanted) {
            throw std::runtime_error(what + ": the PNG encoder cannot store RGBA at this depth");
        }
        check(frame->WritePixels(height, stride, UINT(bytes.size()), bytes.data()), what);
        check(frame->Commit(), what);
        check(encoder->Commit(), what);
    }
    // Only the size is needed; STATFLAG_NONAME avoids a name string that would have to be freed
    // here.
    STATSTG status{};
    check(memory->Stat(&status, STATFLAG_NONAME), what);
    std::vector<BYTE> encoded(static_cast<std::size_t>(status.cbSize.QuadPart));
    LARGE_INTEGER start{};
    // Encoding moved the stream's position, so it is set back for Read() to start at the first
    // byte.
    check(memory->Seek(start, STREAM_SEEK_SET, nullptr), what);
    ULONG read = 0;
    check(memory->Read(encoded.data(), ULONG(encoded.size()), &read), what);
    pending.write(encoded.data(), read);
    pending.commit();
}
