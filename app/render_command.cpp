#include "app/render_command.h"

#include "app/effect_location.h"
#include "app/exr_writer.h"
#include "app/frame_pool.h"
#include "app/host_frame.h"
#include "app/host_runtime.h"
#include "app/module_loader.h"
#include "app/movie_writer.h"
#include "app/output_path.h"
#include "app/png_header.h"
#include "app/png_io.h"
#include "app/state_options.h"
#include "app/subcommand.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <unistd.h>

namespace {

// The host's time base: microseconds.
constexpr A_u_long kTimeScale = 1'000'000;

// Largest layer side the command accepts, as a compositing host limits its
// worlds.
constexpr int kMaxLayerSide = 30000;

// Latest time a frame may lie at, in seconds: well inside the host's 32-bit
// time in microseconds (2147 s).
constexpr double kMaxSeconds = 2000;

// Frame rates accepted. The lowest gives a time step of 1000 s, which the
// host's 32-bit time in microseconds still holds; a slower one would not.
constexpr double kMinFps = 0.001;
constexpr double kMaxFps = 1000;

// Rows of the worlds the command hands out end in this many unused bytes, as
// a host's aligned rows do, so that an effect ignoring rowbytes shows. A
// multiple of every pixel size.
constexpr int kRowPaddingBytes = 48;

enum class OutputKind { none, png, exr, movie };

struct RenderOptions {
    StateOptions state;
    std::string effect;
    std::string output;
    int width = 0;  // 0: from the project, else 1920 x 1080
    int height = 0;
    int bitsPerChannel = 0;  // 0: by the output kind
    bool hasTime = false;
    double time = 0.0;
    bool hasFrames = false;
    int firstFrame = 0;
    int lastFrame = 0;
    double fps = 30.0;
    int threads = 0;
    int downsample = 1;
    std::string layer;
    bool quiet = false;
};

bool parseInt(const std::string& text, int& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool parseDouble(const std::string& text, double& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

RenderOptions parseRenderOptions(const std::vector<std::string>& args)
{
    RenderOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (takeStateOption(args, i, options.state)) continue;
        const std::string& word = args[i];
        if (word == "--quiet") {
            options.quiet = true;
            continue;
        }
        static const char* const kValued[] = {"--size", "--bpc",  "--time",       "--frames",
                                              "--fps",  "--threads", "--downsample", "--layer",
                                              "--effect", "-o"};
        if (std::find_if(std::begin(kValued), std::end(kValued),
                         [&](const char* name) { return word == name; })
            == std::end(kValued)) {
            throw SubcommandUsageError("unknown option " + word);
        }
        if (i + 1 >= args.size()) throw SubcommandUsageError(word + " needs a value");
        const std::string& value = args[++i];
        auto bad = [&](const char* expected) {
            throw std::runtime_error(word + " " + value + ": expected " + expected);
        };
        if (word == "--size") {
            const std::size_t x = value.find('x');
            if (x == std::string::npos || !parseInt(value.substr(0, x), options.width)
                || !parseInt(value.substr(x + 1), options.height) || options.width < 1
                || options.height < 1 || options.width > kMaxLayerSide
                || options.height > kMaxLayerSide) {
                bad("WIDTHxHEIGHT, each 1 to 30000");
            }
        } else if (word == "--bpc") {
            if (!parseInt(value, options.bitsPerChannel)
                || (options.bitsPerChannel != 8 && options.bitsPerChannel != 16
                    && options.bitsPerChannel != 32)) {
                bad("8, 16 or 32");
            }
        } else if (word == "--time") {
            if (!parseDouble(value, options.time) || options.time < 0 || options.time > kMaxSeconds) {
                bad("seconds from 0 to 2000");
            }
            options.hasTime = true;
        } else if (word == "--frames") {
            const std::size_t dash = value.find('-', 1);
            if (dash == std::string::npos || !parseInt(value.substr(0, dash), options.firstFrame)
                || !parseInt(value.substr(dash + 1), options.lastFrame) || options.firstFrame < 0
                || options.lastFrame < options.firstFrame) {
                bad("a frame range A-B with 0 <= A <= B");
            }
            options.hasFrames = true;
        } else if (word == "--fps") {
            if (!parseDouble(value, options.fps) || options.fps < kMinFps || options.fps > kMaxFps) {
                bad("frames per second from 0.001 to 1000");
            }
        } else if (word == "--threads") {
            if (!parseInt(value, options.threads) || options.threads < 1 || options.threads > 256) {
                bad("a number of threads from 1 to 256");
            }
        } else if (word == "--downsample") {
            if (!parseInt(value, options.downsample) || options.downsample < 1
                || options.downsample > 64) {
                bad("a factor from 1 to 64");
            }
        } else if (word == "--layer") {
            options.layer = value;
        } else if (word == "--effect") {
            options.effect = value;
        } else {
            options.output = value;
        }
    }
    if (options.output.empty()) throw SubcommandUsageError("render needs -o OUTPUT");
    if (options.hasTime && options.hasFrames) throw SubcommandUsageError("give --time or --frames, not both");
    if (options.hasFrames && options.lastFrame / options.fps > kMaxSeconds) {
        std::ostringstream text;
        text << "--frames " << options.firstFrame << "-" << options.lastFrame << ": at " << options.fps
             << " fps the last frame lies past 2000 seconds";
        throw std::runtime_error(text.str());
    }
    return options;
}

OutputKind outputKindFor(const std::string& path, MovieKind& movieKind)
{
    if (path == "null") return OutputKind::none;
    if (movieKindFor(path, movieKind)) return OutputKind::movie;
    std::string lowered = path;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto endsWith = [&](const char* suffix) {
        const std::size_t n = std::strlen(suffix);
        return lowered.size() >= n && lowered.compare(lowered.size() - n, n, suffix) == 0;
    };
    if (endsWith(".png")) return OutputKind::png;
    if (endsWith(".exr")) return OutputKind::exr;
    throw std::runtime_error("cannot tell the format of " + path
                             + " (use a .png, .exr, .mp4 or .mov name, or null)");
}

PF_PixelFormat formatFor(int bitsPerChannel)
{
    return bitsPerChannel == 8 ? PF_PixelFormat_ARGB32
           : bitsPerChannel == 16 ? PF_PixelFormat_ARGB64
                                  : PF_PixelFormat_ARGB128;
}

int paddedRowBytes(int width, int bitsPerChannel)
{
    return width * 4 * bytesPerChannel(bitsPerChannel) + kRowPaddingBytes;
}

// The input layer's pixels in the output's format at the output's size, in
// rows of paddedRowBytes(): straight colour, sampled at the top-left pixel of
// each downsampled block.
std::vector<std::uint8_t> layerPixels(const RgbaImage& image, int width, int height,
                                      int downsample, int bitsPerChannel)
{
    const std::size_t stride = static_cast<std::size_t>(paddedRowBytes(width, bitsPerChannel));
    std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(height), 0);
    if (image.samples.empty()) return pixels;
    const double full = image.bitDepth == 16 ? 65535.0 : 255.0;
    const std::size_t channelBytes = static_cast<std::size_t>(bytesPerChannel(bitsPerChannel));
    constexpr int kFromArgb[4] = {3, 0, 1, 2};  // image RGBA index of alpha, red, green, blue
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t src = (static_cast<std::size_t>(y) * downsample * image.width
                                     + static_cast<std::size_t>(x) * downsample) * 4;
            std::uint8_t* dst = pixels.data() + stride * y + static_cast<std::size_t>(x) * 4 * channelBytes;
            for (int c = 0; c < 4; ++c) {
                const double v = image.samples[src + static_cast<std::size_t>(kFromArgb[c])];
                if (bitsPerChannel == 8) {
                    dst[c] = image.bitDepth == 8 ? static_cast<std::uint8_t>(v)
                                                 : static_cast<std::uint8_t>(std::lround(v * 255.0 / full));
                } else if (bitsPerChannel == 16) {
                    const auto sample = static_cast<std::uint16_t>(std::lround(v * 32768.0 / full));
                    std::memcpy(dst + c * 2, &sample, 2);
                } else {
                    const float f = static_cast<float>(v / full);
                    std::memcpy(dst + c * 4, &f, 4);
                }
            }
        }
    }
    return pixels;
}

// Throws unless the layer image at `path`, of `size`, has the layer's size.
void requireLayerSize(const std::string& path, ImageSize size, int layerWidth, int layerHeight)
{
    if (size.width != layerWidth || size.height != layerHeight) {
        throw std::runtime_error("layer image " + path + " is " + std::to_string(size.width) + "x"
                                 + std::to_string(size.height) + " but the layer is "
                                 + std::to_string(layerWidth) + "x" + std::to_string(layerHeight));
    }
}

// One effect instance per render thread, each set up with the same state,
// as a multi-frame host keeps a render context per thread.
struct RenderContexts {
    std::vector<std::unique_ptr<Host>> hosts;
    std::vector<Host*> idle;
    std::mutex mutex;

    Host* take()
    {
        std::lock_guard lock(mutex);
        Host* host = idle.back();
        idle.pop_back();
        return host;
    }
    void give(Host* host)
    {
        std::lock_guard lock(mutex);
        idle.push_back(host);
    }
};

struct FrameSetup {
    int outputWidth = 0;
    int outputHeight = 0;
    int downsample = 1;
    int bitsPerChannel = 8;
    const std::vector<std::uint8_t>* layer = nullptr;
};

const char* errorName(PF_Err err)
{
    switch (err) {
    case PF_Err_OUT_OF_MEMORY: return " (PF_Err_OUT_OF_MEMORY)";
    case PF_Err_INTERNAL_STRUCT_DAMAGED: return " (PF_Err_INTERNAL_STRUCT_DAMAGED)";
    case PF_Err_INVALID_INDEX: return " (PF_Err_INVALID_INDEX)";
    case PF_Err_BAD_CALLBACK_PARAM: return " (PF_Err_BAD_CALLBACK_PARAM)";
    case A_Err_MISSING_SUITE: return " (A_Err_MISSING_SUITE)";
    default: return "";
    }
}

std::string effectError(PF_Err err, const PF_OutData& out)
{
    std::string text = "the effect returned error " + std::to_string(err) + errorName(err);
    if (out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) text += std::string(" (") + out.return_msg + ")";
    return text;
}

// Frame buffers that writers are done with, reused for later frames: a frame
// is 8 MB at 1920x1080, and fresh memory for every frame would fault in two
// thousand pages, every one of them cleared by the kernel and again by the
// host. The frame pool holds at most a few frames per thread, so this never
// grows past that. Once every frame has taken its buffer, a buffer handed
// back is freed at once by the thread handing it back, so the frames' memory
// goes back to the system while the last frames render rather than all
// after them on one thread.
struct SpareFrames {
    std::mutex mutex;
    std::vector<HostFrame> frames;
    long long framesToTake = 0;

    HostFrame take()
    {
        std::lock_guard lock(mutex);
        --framesToTake;
        if (frames.empty()) return {};
        HostFrame frame = std::move(frames.back());
        frames.pop_back();
        return frame;
    }
    void give(HostFrame frame)
    {
        std::vector<HostFrame> unneeded;
        {
            std::lock_guard lock(mutex);
            if (framesToTake > 0) {
                frames.push_back(std::move(frame));
                return;
            }
            unneeded.swap(frames);
        }
        // `frame` and `unneeded` are freed on return, outside the lock.
    }
};

// renderOneFrame()
//
// Renders one frame through pre-render and smart render into `frame`'s
// memory (cleared first; its old contents do not matter), which is the
// output world the effect writes, padded rows and all. Throws
// std::runtime_error naming the frame when the effect fails.
HostFrame renderOneFrame(Host& host, const EffectModule& module, const FrameSetup& setup,
                         A_long currentTime, A_long timeStep, int frameNumber, HostFrame frame)
{
    host.currentTime = currentTime;
    host.timeStep = timeStep;
    host.timeScale = kTimeScale;
    host.downsampleX = {1, static_cast<A_u_long>(setup.downsample)};
    host.downsampleY = {1, static_cast<A_u_long>(setup.downsample)};
    const PF_PixelFormat format = formatFor(setup.bitsPerChannel);

    // The layer world shares the prepared pixels; the effect only reads it.
    host.layer = std::make_unique<HostWorld>();
    host.layer->format = format;
    PF_EffectWorld& layer = host.layer->world;
    layer.data = const_cast<std::uint8_t*>(setup.layer->data());
    layer.width = setup.outputWidth;
    layer.height = setup.outputHeight;
    const int rowBytes = paddedRowBytes(setup.outputWidth, setup.bitsPerChannel);
    layer.rowbytes = rowBytes;
    layer.extent_hint = {0, 0, setup.outputWidth, setup.outputHeight};
    layer.pix_aspect_ratio = {1, 1};
    clearHostFrame(frame, setup.outputWidth, setup.outputHeight, setup.bitsPerChannel,
                   static_cast<std::size_t>(rowBytes));
    host.output = hostWorldOver(frame.bytes.data(), setup.outputWidth, setup.outputHeight, rowBytes, format);
    // The worlds describe memory this call holds: take them back however the
    // call ends.
    struct WorldsTakenBack {
        Host& host;
        ~WorldsTakenBack()
        {
            host.layer.reset();
            host.output.reset();
        }
    } takenBack{host};

    PF_RenderRequest request{};
    request.rect = {0, 0, setup.outputWidth, setup.outputHeight};
    request.channel_mask = PF_ChannelMask_ARGB;

    PF_PreRenderInput preInput{};
    preInput.output_request = request;
    preInput.bitdepth = static_cast<short>(setup.bitsPerChannel);
    PF_PreRenderOutput preOutput{};
    PF_PreRenderExtra preExtra{&preInput, &preOutput, hostPreRenderCallbacks()};
    PF_OutData out{};
    if (PF_Err err = sendCommand(host, module, PF_Cmd_SMART_PRE_RENDER, out, &preExtra)) {
        throw std::runtime_error("frame " + std::to_string(frameNumber) + ": pre-render: "
                                 + effectError(err, out));
    }

    PF_SmartRenderInput input{};
    input.output_request = request;
    input.bitdepth = static_cast<short>(setup.bitsPerChannel);
    PF_SmartRenderExtra extra{&input, hostSmartRenderCallbacks()};
    out = PF_OutData{};
    if (PF_Err err = sendCommand(host, module, PF_Cmd_SMART_RENDER, out, &extra)) {
        throw std::runtime_error("frame " + std::to_string(frameNumber) + ": " + effectError(err, out));
    }

    return frame;
}

void drawProgress(int done, int total)
{
    constexpr int kBarWidth = 40;
    const int filled = total > 0 ? done * kBarWidth / total : kBarWidth;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(kBarWidth, '.');
    std::fprintf(stderr, "\r[%s] %d/%d frames", bar.c_str(), done, total);
    if (done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
}

int runRender(const RenderOptions& options)
{
    MovieKind movieKind = MovieKind::H264Mp4;
    const OutputKind kind = outputKindFor(options.output, movieKind);
    const int first = options.hasFrames ? options.firstFrame : 0;
    const int last = options.hasFrames ? options.lastFrame : 0;
    const int frameCount = last - first + 1;
    if ((kind == OutputKind::png || kind == OutputKind::exr) && frameCount > 1
        && !hasFramePattern(options.output)) {
        throw std::runtime_error("more than one frame needs a run of # in the output name (e.g. frame_####.png)");
    }
    if (kind != OutputKind::none) requireOutputFolder(options.output);
    const int bitsPerChannel = options.bitsPerChannel != 0 ? options.bitsPerChannel
                               : kind == OutputKind::exr   ? 32
                                                           : 8;

    const PreparedState state = prepareState(options.state);
    int layerWidth = 1920, layerHeight = 1080;
    if (state.project) {
        layerWidth = state.project->layerWidth;
        layerHeight = state.project->layerHeight;
    }
    if (options.width > 0) {
        layerWidth = options.width;
        layerHeight = options.height;
    }

    RgbaImage layerImage;
    if (!options.layer.empty()) {
        // The header's size is checked before the pixels are read, so that a
        // header asking for a huge image costs nothing; the image read is
        // checked again, as the file may have changed in between.
        requireLayerSize(options.layer, readPngSize(options.layer), layerWidth, layerHeight);
        layerImage = readPng(options.layer);
        requireLayerSize(options.layer, {layerImage.width, layerImage.height}, layerWidth, layerHeight);
    }

    const EffectModule module = loadEffectOrThrow(options.effect);

    const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int threads = std::min(options.threads > 0 ? options.threads : hardware, frameCount);

    RenderContexts contexts;
    for (int i = 0; i < threads; ++i) {
        auto host = std::make_unique<Host>();
        host->layerWidth = layerWidth;
        host->layerHeight = layerHeight;
        setUpEffectOrThrow(*host, module);
        // The state options run once, in the first context, which shows
        // their messages and warnings; the others take over its values, so
        // that a pressed button or a supervised change (reading stored art,
        // asking the drawing program for its selection) is not repeated per
        // thread, and every frame is drawn from the same values.
        if (i == 0) {
            applyState(*host, module, state, std::cerr);
        } else {
            copyParamValues(*contexts.hosts.front(), *host, module);
        }
        contexts.idle.push_back(host.get());
        contexts.hosts.push_back(std::move(host));
    }

    FrameSetup setup;
    setup.downsample = options.downsample;
    setup.outputWidth = std::max(1, layerWidth / options.downsample);
    setup.outputHeight = std::max(1, layerHeight / options.downsample);
    setup.bitsPerChannel = bitsPerChannel;
    const std::vector<std::uint8_t> layer =
        layerPixels(layerImage, setup.outputWidth, setup.outputHeight, options.downsample, bitsPerChannel);
    setup.layer = &layer;

    const A_long timeStep = static_cast<A_long>(std::lround(kTimeScale / options.fps));
    auto timeOf = [&](int frame) {
        const double seconds = options.hasFrames ? frame / options.fps : options.time;
        return static_cast<A_long>(std::llround(seconds * kTimeScale));
    };

    MovieWriter movie;
    if (kind == OutputKind::movie) {
        openMovie(movie, options.output, movieKind, setup.outputWidth, setup.outputHeight,
                  options.fps, bitsPerChannel > 8);
    }

    const bool progress = !options.quiet && frameCount > 1 && ::isatty(STDERR_FILENO);
    SpareFrames spares;
    spares.framesToTake = frameCount;
    // Memory for the frames first in flight is mapped here, before the render
    // threads start: mapping takes the process's address-space lock, which
    // threads that fault in their first pages wait for. The pages themselves
    // are faulted in by the threads that clear them.
    const std::size_t frameBytes = static_cast<std::size_t>(paddedRowBytes(setup.outputWidth, bitsPerChannel))
                                   * static_cast<std::size_t>(setup.outputHeight);
    for (int i = 0; i < threads; ++i) {
        HostFrame frame;
        reserveHostFrame(frame, frameBytes);
        spares.frames.push_back(std::move(frame));
    }
    int delivered = 0;
    // A run that fails part way ends the progress bar's line on the way
    // out, so that the message stands on a line of its own.
    struct ProgressLineEnd {
        bool progress;
        const int& delivered;
        int frameCount;
        ~ProgressLineEnd()
        {
            if (progress && delivered > 0 && delivered < frameCount) std::fputc('\n', stderr);
        }
    } progressLineEnd{progress, delivered, frameCount};
    const auto started = std::chrono::steady_clock::now();
    renderFramesInOrder(
        first, last, threads,
        [&](int frame) {
            Host* host = contexts.take();
            try {
                HostFrame result = renderOneFrame(*host, module, setup, timeOf(frame), timeStep,
                                                  frame, spares.take());
                contexts.give(host);
                if (kind == OutputKind::none) {
                    // Nothing reads the pixels: the memory serves the next
                    // frame at once instead of waiting for its turn in order.
                    HostFrame rendered{result.width, result.height, result.bitsPerChannel, result.rowBytes, {}};
                    spares.give(std::move(result));
                    return rendered;
                }
                return result;
            } catch (...) {
                contexts.give(host);
                throw;
            }
        },
        [&](int frame, HostFrame& result) {
            switch (kind) {
            case OutputKind::none:
                break;
            case OutputKind::png: {
                RgbaImage image;
                image.width = result.width;
                image.height = result.height;
                if (result.bitsPerChannel == 8) {
                    const std::vector<std::uint8_t> rgba = toRgba8(result);
                    image.samples.assign(rgba.begin(), rgba.end());
                } else {
                    image.bitDepth = 16;
                    image.samples = toRgba16(result);
                }
                writePng(expandFramePattern(options.output, frame), image);
                break;
            }
            case OutputKind::exr:
                writeExr(expandFramePattern(options.output, frame), result.width, result.height,
                         toPremultipliedRgbaFloat(result));
                break;
            case OutputKind::movie:
                if (movie.sixteenBit) {
                    writeMovieFrame(movie, {}, toRgba16(result));
                } else {
                    writeMovieFrame(movie, toRgba8(result), {});
                }
                break;
            }
            if (!result.bytes.empty()) spares.give(std::move(result));
            ++delivered;
            if (progress) drawProgress(delivered, frameCount);
        },
        // A frame waiting for delivery holds its pixels, so writers bound the
        // frames ahead; null output holds none, and a frame held up (its
        // thread preempted) keeps no other thread from going on.
        kind == OutputKind::none ? frameCount : 0);
    if (kind == OutputKind::movie) finishMovie(movie);

    // What a careful host notices: anything the effect left checked out,
    // locked or held.
    for (const auto& host : contexts.hosts) {
        for (const std::string& problem : hostProblems(*host)) {
            std::fprintf(stderr, "virel render: warning: %s\n", problem.c_str());
        }
    }

    if (!options.quiet) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, "virel: %d frame%s in %.3f s, %.1f ms per frame\n", frameCount,
                     frameCount == 1 ? "" : "s", seconds, seconds * 1000.0 / frameCount);
    }
    return 0;
}

}  // namespace

int renderCommand(const std::vector<std::string>& args)
{
    return runSubcommand("render", [&] { return runRender(parseRenderOptions(args)); });
}
