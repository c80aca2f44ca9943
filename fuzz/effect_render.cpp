// Renders one frame through the effect's entry point, as the virel command
// does (parameter declaration, pre-render, smart render), with every
// parameter at a value the host may deliver: sliders anywhere in their
// valid range, any popup item, any colour, points and angles anywhere in
// the host's coordinate range. The layer is small, of any depth, size,
// downsampling and time, optionally with an Imported Data blob. Every frame
// must render without an error, leave nothing checked out, locked or
// leaked, write inside its output rows only, leave the input layer as it
// was, and give samples the output format can hold.
//
// A frame costs what its artwork costs, whatever the layer's size: the
// built-in wave takes tens of milliseconds under the sanitizers, and
// procedural lines at the largest Line Count and the tightest Dot Spacing
// close to a second (a third of one in a release build), as every dot of
// every line lands on the layer.
//
// Input layout (missing bytes read as zero, which keeps a default):
//
//   width, height        1 + byte % 96 layer pixels each
//   depth                8, 16 or 32 bits per channel (byte % 3)
//   downsample           x factor 1 + (byte & 7); bit 3 set: y factor
//                        1 + (byte >> 4 & 7), else the same as x
//   request              bit 0 set: four more bytes pick a rectangle of the
//                        downsampled layer, else the whole layer
//   time scale           1000000, 30000, 600 or 1 units per second
//   time                 4 bytes, signed little-endian, limited to
//                        +-kMaxSeconds (and to the host's 32-bit range)
//   layer pixels         0: transparent, else the seed of a pixel pattern
//   records              parameter index byte, then the value's bytes:
//                        popup 1 (item), checkbox 1, colour 4 (A, R, G, B),
//                        sliders a choice byte (see takeNumber) and 4,
//                        point 2 x (choice byte and 4), angle 4; index 4
//                        (Imported Data): every byte after it is the
//                        value's flattened form.
//                        An index of no value-carrying parameter is
//                        skipped alone.

#include "app/arbitrary_value.h"
#include "app/host_runtime.h"
#include "app/module_loader.h"
#include "host/effect_main.h"
#include "host/param_table.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kMaxLayerSide = 96;
// Seconds either side of zero a frame may lie at: a long timeline, with
// layers starting well before it.
constexpr double kMaxSeconds = 4 * 3600.0;
// The host's coordinate range for points, in layer pixels, and for angles,
// in degrees (as `virel render --set` accepts them).
constexpr double kMaxPointCoordinate = 30000.0;
constexpr double kMaxAngleDegrees = 32000.0;
// Unused bytes at the end of each row of the host's worlds, filled with
// kCanary: a write there is a write past the row.
constexpr int kRowPaddingBytes = 48;
constexpr std::uint8_t kCanary = 0xA5;
constexpr A_u_long kTimeScales[] = {1'000'000, 30'000, 600, 1};

struct ByteReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

std::uint8_t takeByte(ByteReader& in)
{
    return in.at < in.size ? in.data[in.at++] : 0;
}

std::uint32_t takeU32(ByteReader& in)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(takeByte(in)) << (8 * i);
    return v;
}

// takeNumber()
//
// Returns a number in [validMin, validMax]: a choice byte picks an end of
// the valid range, an end of the slider range, or (with 4 more bytes) a
// value spread over the slider range or the whole valid range.
double takeNumber(ByteReader& in, double validMin, double validMax, double sliderMin,
                  double sliderMax)
{
    const std::uint8_t choice = takeByte(in) % 8;
    double v = 0;
    switch (choice) {
    case 0: v = validMin; break;
    case 1: v = validMax; break;
    case 2: v = sliderMin; break;
    case 3: v = sliderMax; break;
    default: {
        const double t = takeU32(in) / 4294967295.0;
        const bool slider = choice < 6;
        const double lo = slider ? sliderMin : validMin;
        const double hi = slider ? sliderMax : validMax;
        v = lo + (hi - lo) * t;
    }
    }
    return std::clamp(v, validMin, validMax);
}

PF_Fixed toFixed(double value)
{
    return static_cast<PF_Fixed>(std::lround(value * 65536.0));
}

// A point coordinate: on the layer or around it (choice byte even), or
// anywhere in the host's range.
PF_Fixed takeCoordinate(ByteReader& in, int layerSide)
{
    const bool nearLayer = takeByte(in) % 2 == 0;
    const double t = takeU32(in) / 4294967295.0;
    const double v = nearLayer ? (-1.0 + 3.0 * t) * layerSide
                               : (-1.0 + 2.0 * t) * kMaxPointCoordinate;
    return toFixed(std::clamp(v, -kMaxPointCoordinate, kMaxPointCoordinate));
}

// Stores the next record's value in parameter `index`; false when the
// record starts the Imported Data bytes.
bool takeValue(ByteReader& in, Host& host, int index)
{
    if (index == param::importedData) return false;
    if (index <= 0 || index >= static_cast<int>(host.params.size())) return true;
    PF_ParamDef& def = host.params[static_cast<std::size_t>(index)].def;
    PF_ParamDefUnion& u = def.u;
    switch (def.param_type) {
    case PF_Param_POPUP:
        u.pd.value = 1 + takeByte(in) % std::max<int>(1, u.pd.num_choices);
        break;
    case PF_Param_CHECKBOX:
        u.bd.value = takeByte(in) & 1;
        break;
    case PF_Param_COLOR:
        u.cd.value.alpha = takeByte(in);
        u.cd.value.red = takeByte(in);
        u.cd.value.green = takeByte(in);
        u.cd.value.blue = takeByte(in);
        break;
    case PF_Param_SLIDER:
        u.sd.value = static_cast<A_long>(std::lround(
            takeNumber(in, u.sd.valid_min, u.sd.valid_max, u.sd.slider_min, u.sd.slider_max)));
        break;
    case PF_Param_FLOAT_SLIDER:
        u.fs_d.value = takeNumber(in, u.fs_d.valid_min, u.fs_d.valid_max, u.fs_d.slider_min,
                                  u.fs_d.slider_max);
        break;
    case PF_Param_POINT:
        u.td.x_value = takeCoordinate(in, host.layerWidth);
        u.td.y_value = takeCoordinate(in, host.layerHeight);
        break;
    case PF_Param_ANGLE: {
        const double t = takeU32(in) / 4294967295.0;
        u.ad.value = toFixed((-1.0 + 2.0 * t) * kMaxAngleDegrees);
        break;
    }
    default:
        break;  // group marks and the button carry no value
    }
    return true;
}

PF_PixelFormat formatFor(int bitsPerChannel)
{
    return bitsPerChannel == 8 ? PF_PixelFormat_ARGB32
           : bitsPerChannel == 16 ? PF_PixelFormat_ARGB64
                                  : PF_PixelFormat_ARGB128;
}

// Rows of `width` pixels of `pixelBytes`, padded with the canary.
std::vector<std::uint8_t> paddedRows(int width, int height, int pixelBytes)
{
    const std::size_t rowBytes = std::size_t(width) * pixelBytes + kRowPaddingBytes;
    std::vector<std::uint8_t> bytes(rowBytes * height, 0);
    for (int y = 0; y < height; ++y) {
        std::memset(bytes.data() + rowBytes * y + std::size_t(width) * pixelBytes, kCanary,
                    kRowPaddingBytes);
    }
    return bytes;
}

// Fills the layer's pixels with straight colour from a small generator:
// alpha and colour anywhere on the depth's scale; at 32 bpc alpha within
// 0..1 and colour a little below 0 and above 1 too, as float layers carry.
void fillLayer(std::vector<std::uint8_t>& bytes, int width, int height, int bitsPerChannel,
               std::uint8_t seed)
{
    if (seed == 0) return;
    std::uint32_t state = 0x9E3779B9u * seed;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const int channelBytes = bitsPerChannel / 8;
    const std::size_t rowBytes = std::size_t(width) * 4 * channelBytes + kRowPaddingBytes;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bytes.data() + rowBytes * y;
        for (int i = 0; i < width * 4; ++i) {
            const std::uint32_t r = next();
            if (bitsPerChannel == 8) {
                row[i] = static_cast<std::uint8_t>(r);
            } else if (bitsPerChannel == 16) {
                const auto s = static_cast<std::uint16_t>(r % 32769);
                std::memcpy(row + i * 2, &s, 2);
            } else {
                const float t = static_cast<float>(r % 100001) / 100000.0f;
                const float f = i % 4 == 0 ? t : -0.25f + 1.75f * t;
                std::memcpy(row + i * 4, &f, 4);
            }
        }
    }
}

[[noreturn]] void fault(const std::string& what)
{
    std::fprintf(stderr, "effect_render: %s\n", what.c_str());
    std::abort();
}

// Checks the rendered output: row padding untouched, 16 bpc samples within
// 0..32768, 32 bpc alpha within 0..1 and no sample NaN or infinite.
void checkOutput(const std::vector<std::uint8_t>& bytes, int width, int height, int bitsPerChannel)
{
    const int channelBytes = bitsPerChannel / 8;
    const std::size_t rowBytes = std::size_t(width) * 4 * channelBytes + kRowPaddingBytes;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = bytes.data() + rowBytes * y;
        for (int i = 0; i < kRowPaddingBytes; ++i) {
            if (row[std::size_t(width) * 4 * channelBytes + i] != kCanary)
                fault("output row " + std::to_string(y) + " written past its last pixel");
        }
        for (int i = 0; i < width * 4; ++i) {
            const std::string where = "output pixel (" + std::to_string(i / 4) + ", "
                                      + std::to_string(y) + ") channel " + std::to_string(i % 4);
            if (bitsPerChannel == 16) {
                std::uint16_t s;
                std::memcpy(&s, row + i * 2, 2);
                if (s > 32768) fault(where + " is " + std::to_string(s) + ", above 32768");
            } else if (bitsPerChannel == 32) {
                float f;
                std::memcpy(&f, row + i * 4, 4);
                if (!std::isfinite(f)) fault(where + " is not finite");
                if (i % 4 == 0 && !(f >= 0.0f && f <= 1.0f))
                    fault(where + " (alpha) is " + std::to_string(f));
            }
        }
    }
}

std::string errorText(PF_Err err, const PF_OutData& out)
{
    std::string text = "error " + std::to_string(err);
    if (out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) text += std::string(" (") + out.return_msg + ")";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ByteReader in{data, size};
    const int layerWidth = 1 + takeByte(in) % kMaxLayerSide;
    const int layerHeight = 1 + takeByte(in) % kMaxLayerSide;
    const int bitsPerChannel = 8 << (takeByte(in) % 3);
    const std::uint8_t downsample = takeByte(in);
    const int downsampleX = 1 + (downsample & 7);
    const int downsampleY = downsample & 8 ? 1 + (downsample >> 4 & 7) : downsampleX;
    const std::uint8_t requestChoice = takeByte(in);
    std::uint8_t requestBytes[4] = {};
    if (requestChoice & 1) {
        for (std::uint8_t& b : requestBytes) b = takeByte(in);
    }
    const A_u_long timeScale = kTimeScales[takeByte(in) % 4];
    const double timeLimit = std::min(kMaxSeconds * timeScale,
                                      double(std::numeric_limits<A_long>::max()));
    const auto rawTime = static_cast<std::int32_t>(takeU32(in));
    const A_long currentTime = std::abs(double(rawTime)) <= timeLimit
                                   ? rawTime
                                   : static_cast<A_long>(rawTime % (static_cast<std::int64_t>(timeLimit) + 1));
    const std::uint8_t layerSeed = takeByte(in);

    EffectModule module;
    module.main = &effectMain;
    Host host;
    host.layerWidth = layerWidth;
    host.layerHeight = layerHeight;
    if (PF_Err err = setUpEffect(host, module)) fault("parameter setup: error " + std::to_string(err));

    std::vector<std::uint8_t> blob;
    bool hasBlob = false;
    while (in.at < in.size) {
        if (!takeValue(in, host, takeByte(in))) {
            blob.assign(in.data + in.at, in.data + in.size);
            hasBlob = true;
            break;
        }
    }
    // The host holds only values the effect made, so the bytes become the
    // Imported Data value through the effect's unflatten, as a saved
    // project's value does.
    if (hasBlob) {
        try {
            unflattenArbitraryValue(host, module, param::importedData, blob);
        } catch (const std::runtime_error& error) {
            fault(error.what());
        }
    }

    // The frame as the host renders it: the downsampled layer, and the
    // requested rectangle of it as the output world.
    host.downsampleX = {1, static_cast<A_u_long>(downsampleX)};
    host.downsampleY = {1, static_cast<A_u_long>(downsampleY)};
    host.currentTime = currentTime;
    host.timeScale = timeScale;
    host.timeStep = static_cast<A_long>(std::max<A_u_long>(1, timeScale / 30));
    const int frameWidth = std::max(1, layerWidth / downsampleX);
    const int frameHeight = std::max(1, layerHeight / downsampleY);
    PF_LRect rect{0, 0, frameWidth, frameHeight};
    if (requestChoice & 1) {
        rect.left = requestBytes[0] % frameWidth;
        rect.top = requestBytes[1] % frameHeight;
        rect.right = rect.left + 1 + requestBytes[2] % (frameWidth - rect.left);
        rect.bottom = rect.top + 1 + requestBytes[3] % (frameHeight - rect.top);
    }
    const int outWidth = rect.right - rect.left;
    const int outHeight = rect.bottom - rect.top;

    const PF_PixelFormat format = formatFor(bitsPerChannel);
    const int pixelBytes = 4 * (bitsPerChannel / 8);
    std::vector<std::uint8_t> layerBytes = paddedRows(frameWidth, frameHeight, pixelBytes);
    fillLayer(layerBytes, frameWidth, frameHeight, bitsPerChannel, layerSeed);
    const std::vector<std::uint8_t> layerBefore = layerBytes;
    std::vector<std::uint8_t> outputBytes = paddedRows(outWidth, outHeight, pixelBytes);
    host.layer = hostWorldOver(layerBytes.data(), frameWidth, frameHeight,
                               frameWidth * pixelBytes + kRowPaddingBytes, format);
    host.output = hostWorldOver(outputBytes.data(), outWidth, outHeight,
                                outWidth * pixelBytes + kRowPaddingBytes, format);
    host.output->world.origin_x = rect.left;
    host.output->world.origin_y = rect.top;

    PF_RenderRequest request{};
    request.rect = rect;
    request.channel_mask = PF_ChannelMask_ARGB;

    PF_PreRenderInput preInput{};
    preInput.output_request = request;
    preInput.bitdepth = static_cast<short>(bitsPerChannel);
    PF_PreRenderOutput preOutput{};
    PF_PreRenderExtra preExtra{&preInput, &preOutput, hostPreRenderCallbacks()};
    PF_OutData out{};
    if (PF_Err err = sendCommand(host, module, PF_Cmd_SMART_PRE_RENDER, out, &preExtra))
        fault("pre-render: " + errorText(err, out));

    PF_SmartRenderInput input{};
    input.output_request = request;
    input.bitdepth = static_cast<short>(bitsPerChannel);
    PF_SmartRenderExtra extra{&input, hostSmartRenderCallbacks()};
    out = PF_OutData{};
    if (PF_Err err = sendCommand(host, module, PF_Cmd_SMART_RENDER, out, &extra))
        fault("smart render: " + errorText(err, out));

    host.layer.reset();
    host.output.reset();
    for (const std::string& problem : hostProblems(host)) fault("host: " + problem);
    if (layerBytes != layerBefore) fault("the input layer's pixels were changed");
    checkOutput(outputBytes, outWidth, outHeight, bitsPerChannel);
    return 0;
}
