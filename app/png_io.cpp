#include "app/png_io.h"

#include "app/output_path.h"
#include "app/png_header.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// libpng reports errors by longjmp; the message is copied here so that the
// C++ side can throw once control is back in code with destructors.
struct PngErrorText {
    char text[256] = "";
};

void recordPngError(png_structp png, png_const_charp message)
{
    auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message);
    png_longjmp(png, 1);
}

void ignorePngWarning(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Reads the whole image as RGBA rows into `raw` and its size and depth into
// `image`. Returns false with `error` set on failure. Only plain C objects
// are created between setjmp and the libpng calls that may jump back to it.
bool readPngRaw(std::FILE* file, PngErrorText& error, RgbaImage& image,
                std::vector<std::uint8_t>& raw)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, recordPngError,
                                             ignorePngWarning);
    if (png == nullptr) {
        std::snprintf(error.text, sizeof error.text, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    png_bytep* rowPointers = nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        std::free(rowPointers);
        png_destroy_read_struct(&png, &info, nullptr);
        if (error.text[0] == '\0') std::snprintf(error.text, sizeof error.text, "out of memory");
        return false;
    }
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
    if (png_get_bit_depth(png, info) == 16) png_set_swap(png);  // host byte order
    png_read_update_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.bitDepth = depth;
    // readPng() checked the header's size; another one here means that the
    // file was replaced in between.
    if (!pngSizeFits(width, height)) png_error(png, "the file changed while it was read");

    try {
        raw.resize(rowBytes * height);
    } catch (const std::bad_alloc&) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::snprintf(error.text, sizeof error.text, "image too large");
        return false;
    }
    rowPointers = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (rowPointers == nullptr) png_error(png, "out of memory");
    for (png_uint_32 y = 0; y < height; ++y) rowPointers[y] = raw.data() + rowBytes * y;
    png_read_image(png, rowPointers);
    png_read_end(png, nullptr);
    std::free(rowPointers);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool writePngRaw(std::FILE* file, PngErrorText& error, const RgbaImage& image,
                 const std::uint8_t* raw, std::size_t rowBytes)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, recordPngError,
                                              ignorePngWarning);
    if (png == nullptr) {
        std::snprintf(error.text, sizeof error.text, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (error.text[0] == '\0') std::snprintf(error.text, sizeof error.text, "out of memory");
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), image.bitDepth, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Fast compression: frames are written by the hundred and read once.
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    if (image.bitDepth == 16) png_set_swap(png);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, raw + rowBytes * static_cast<std::size_t>(y));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

RgbaImage readPng(const std::string& path)
{
    readPngSize(path);  // a size that does not fit is refused before libpng takes memory for it
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) throw std::runtime_error("cannot read image " + path + ": " + std::strerror(errno));

    RgbaImage image;
    std::vector<std::uint8_t> raw;
    PngErrorText error;
    if (!readPngRaw(file.get(), error, image, raw)) {
        throw std::runtime_error("cannot read image " + path + ": " + error.text);
    }
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height * 4;
    image.samples.resize(count);
    if (image.bitDepth == 16) {
        std::memcpy(image.samples.data(), raw.data(), count * 2);
    } else {
        for (std::size_t i = 0; i < count; ++i) image.samples[i] = raw[i];
    }
    return image;
}

void writePng(const std::string& path, const RgbaImage& image)
{
    requireOutputFolder(path);
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height * 4;
    std::vector<std::uint8_t> raw;
    std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    if (image.bitDepth == 16) {
        rowBytes *= 2;
        raw.resize(count * 2);
        std::memcpy(raw.data(), image.samples.data(), count * 2);
    } else {
        raw.resize(count);
        for (std::size_t i = 0; i < count; ++i) raw[i] = static_cast<std::uint8_t>(image.samples[i]);
    }

    PendingFile pending(path);
    PngErrorText error;
    if (!writePngRaw(pending.file, error, image, raw.data(), rowBytes)) {
        throw std::runtime_error("cannot write " + path + ": " + error.text);
    }
    pending.commit();
}
