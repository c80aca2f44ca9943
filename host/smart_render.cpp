#include "host/smart_render.h"

#include "host/param_table.h"
#include "host/render_settings_builder.h"
#include "host/suites.h"
#include "render/frame_driver.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Check-out bookkeeping
// ---------------------------------------------------------------------------

// Every parameter and the input layer checked out for one smart render, and
// the means to check them in. The destructor checks in whatever is still
// out, so an exception leaving the command leaves nothing behind.
struct Checkouts {
    Checkouts(PF_InData* in_data, PF_SmartRenderExtra* extra) : in_data(in_data), extra(extra) {}
    ~Checkouts() { checkInAll(); }
    Checkouts(const Checkouts&) = delete;
    Checkouts& operator=(const Checkouts&) = delete;

    // Checks in every parameter still out (ascending index), then the input
    // layer; returns the layer check-in's error.
    PF_Err checkInAll()
    {
        for (int index = 0; index < param::count; ++index) {
            if (!paramOut[index]) continue;
            paramOut[index] = false;
            in_data->inter.checkin_param(in_data->effect_ref, &params[index]);
        }
        if (!layerOut) return PF_Err_NONE;
        layerOut = false;
        return extra->cb->checkin_layer_pixels(in_data->effect_ref, 0);
    }

    PF_InData* in_data;
    PF_SmartRenderExtra* extra;
    bool layerOut = false;
    std::array<PF_ParamDef, param::count> params{};
    std::array<bool, param::count> paramOut{};
};

// ---------------------------------------------------------------------------
// Pixel conversion
// ---------------------------------------------------------------------------

template <typename Channel>
Channel toChannel(double value, double scale)
{
    if constexpr (std::is_floating_point_v<Channel>) {
        return static_cast<Channel>(value);
    } else {
        return static_cast<Channel>(value * scale + 0.5);
    }
}

// Clamps to 0..1; NaN gives 0.
double unitClamp(double v)
{
    return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}

template <typename Channel>
void convertRows(PF_EffectWorld& output, const PF_EffectWorld* input, const float* buffer,
                 int width, int height, double scale, bool composite)
{
    constexpr bool kFloat = std::is_floating_point_v<Channel>;
    const bool underlay = composite && input != nullptr && input->data != nullptr;
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<Channel*>(static_cast<std::uint8_t*>(output.data)
                                               + static_cast<std::ptrdiff_t>(y) * output.rowbytes);
        const float* work = buffer + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;

        const Channel* inRow = nullptr;
        long long inColumn0 = 0;
        if (underlay) {
            const long long inY = static_cast<long long>(output.origin_y) + y - input->origin_y;
            if (inY >= 0 && inY < input->height) {
                inRow = reinterpret_cast<const Channel*>(
                    static_cast<const std::uint8_t*>(input->data)
                    + static_cast<std::ptrdiff_t>(inY) * input->rowbytes);
                inColumn0 = static_cast<long long>(output.origin_x) - input->origin_x;
            }
        }

        for (int x = 0; x < width; ++x, work += 4, out += 4) {
            double r = work[0], g = work[1], b = work[2];
            const double a = work[3];
            double m = a < 1.0 ? a : 1.0;
            if (a != a) m = 0.0;  // NaN alpha draws nothing
            if (inRow) {
                const long long inX = inColumn0 + x;
                if (inX >= 0 && inX < input->width) {
                    const Channel* in = inRow + inX * 4;
                    const double ia = in[0] / scale;
                    const double k = 1.0 - m;
                    m = m + ia * k;
                    r = r + in[1] / scale * ia * k;
                    g = g + in[2] / scale * ia * k;
                    b = b + in[3] / scale * ia * k;
                }
            }
            if (!(m > 0.0)) {
                out[0] = out[1] = out[2] = out[3] = Channel(0);
                continue;
            }
            const double inv = 1.0 / m;
            if constexpr (kFloat) {
                out[0] = static_cast<Channel>(m);
                out[1] = static_cast<Channel>(inv * r);
                out[2] = static_cast<Channel>(inv * g);
                out[3] = static_cast<Channel>(inv * b);
            } else {
                out[0] = toChannel<Channel>(m, scale);
                out[1] = toChannel<Channel>(unitClamp(inv * r), scale);
                out[2] = toChannel<Channel>(unitClamp(inv * g), scale);
                out[3] = toChannel<Channel>(unitClamp(inv * b), scale);
            }
        }
    }
}

// The work buffer's float count, refusing sizes the allocator cannot hold.
std::size_t workBufferFloats(int width, int height)
{
    if (width <= 0 || height <= 0) return 0;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t limit = std::vector<float>().max_size();
    if (h > limit / 4 / w) throw std::length_error("work buffer too large");
    return w * h * 4;
}

bool isSupportedFormat(PF_PixelFormat format)
{
    return format == PF_PixelFormat_ARGB32 || format == PF_PixelFormat_ARGB64
           || format == PF_PixelFormat_ARGB128;
}

double ratio(const PF_RationalScale& scale)
{
    return static_cast<double>(scale.num) / static_cast<double>(scale.den);
}

}  // namespace

bool isValueCarryingParam(int index)
{
    if (index < 1 || index >= param::count) return false;
    const ParamKind kind = paramSpecs()[static_cast<std::size_t>(index - 1)].kind;
    return kind != ParamKind::groupStart && kind != ParamKind::groupEnd
           && kind != ParamKind::button;
}

bool convertWorkBuffer(PF_PixelFormat format, PF_EffectWorld& output, const PF_EffectWorld* input,
                       const float* buffer, int width, int height, bool composite)
{
    switch (format) {
    case PF_PixelFormat_ARGB32:
        convertRows<std::uint8_t>(output, input, buffer, width, height, 255.0, composite);
        return true;
    case PF_PixelFormat_ARGB64:
        convertRows<std::uint16_t>(output, input, buffer, width, height, 32768.0, composite);
        return true;
    case PF_PixelFormat_ARGB128:
        convertRows<float>(output, input, buffer, width, height, 1.0, composite);
        return true;
    default:
        return false;
    }
}

void drawEffectFrame(const SmartFrame& frame, float* buffer, int width, int height)
{
    BuiltRenderSettings built =
        buildRenderSettings(frame.in_data, frame.params, frame.output, frame.timeSeconds,
                            frame.scaledLayerWidth, frame.downsampleX, frame.downsampleY);
    renderFrame(built.settings, buffer, width, height);
}

PF_Err smartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra)
{
    return smartRenderWith(in_data, out_data, extra, drawEffectFrame);
}

PF_Err smartRenderWith(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                       FrameDrawer draw)
{
    if (!in_data || !extra || !extra->cb) return PF_Err_BAD_CALLBACK_PARAM;
    Checkouts checkouts(in_data, extra);

    PF_EffectWorld* input = nullptr;
    checkouts.layerOut = true;  // checked in again even when the check-out fails
    if (PF_Err err = extra->cb->checkout_layer_pixels(in_data->effect_ref, 0, &input)) {
        checkouts.checkInAll();
        return err;
    }
    PF_EffectWorld* output = nullptr;
    if (PF_Err err = extra->cb->checkout_output(in_data->effect_ref, &output)) {
        checkouts.checkInAll();
        return err;
    }
    if (!output) {
        checkouts.checkInAll();
        return PF_Err_NONE;
    }

    PF_Err result = PF_Err_NONE;
    for (int index = 1; index < param::count; ++index) {
        if (!isValueCarryingParam(index)) continue;
        const PF_Err err = in_data->inter.checkout_param(
            in_data->effect_ref, index, in_data->current_time, in_data->time_step,
            in_data->time_scale, &checkouts.params[index]);
        if (err) {
            result = PF_Err_INTERNAL_STRUCT_DAMAGED;
        } else {
            checkouts.paramOut[index] = true;
        }
    }

    {
        ScopedWorldSuite worldSuite(in_data, out_data, kPFWorldSuite, kPFWorldSuiteVersion2);
        PF_PixelFormat format = PF_PixelFormat_INVALID;
        if (result == PF_Err_NONE) result = worldSuite->PF_GetPixelFormat(output, &format);
        // A format the conversion cannot write is refused before any work;
        // the output stays untouched.
        if (result == PF_Err_NONE && !isSupportedFormat(format)) result = PF_Err_BAD_CALLBACK_PARAM;
        if (result == PF_Err_NONE) {
            SmartFrame frame;
            std::array<PF_ParamDef*, param::count> params{};
            for (int index = 1; index < param::count; ++index) {
                if (checkouts.paramOut[index]) params[index] = &checkouts.params[index];
            }
            frame.in_data = in_data;
            frame.params = params.data();
            frame.output = output;
            frame.downsampleX = ratio(in_data->downsample_x);
            frame.downsampleY = ratio(in_data->downsample_y);
            frame.scaledLayerWidth = in_data->width * frame.downsampleX;
            frame.timeSeconds =
                static_cast<double>(in_data->current_time) / static_cast<double>(in_data->time_scale);

            std::vector<float> workBuffer(workBufferFloats(output->width, output->height), 0.0f);
            const bool composite = checkouts.params[param::showBackground].u.bd.value == 0
                                   && checkouts.params[param::compositeOnOriginal].u.bd.value != 0
                                   && input != nullptr;
            draw(frame, workBuffer.data(), output->width, output->height);
            convertWorkBuffer(format, *output, input, workBuffer.data(), output->width,
                              output->height, composite);
        }
    }

    const PF_Err checkin = checkouts.checkInAll();
    return result != PF_Err_NONE ? result : checkin;
}
