// Decodes arbitrary bytes as an artwork blob and renders small frames of it:
// unprepared (no line tables) in Static and Flow Through, then prepared in
// every mode and once more in Flow Through with the other flow length,
// pattern and direction, draining, with pulses, head glow, light and glow.
// Any artwork the decoder accepts must render without reading outside its
// tables or the buffer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "artwork/artwork.h"
#include "artwork/blob.h"
#include "render/frame_driver.h"
#include "tests/render/default_render_settings.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 36;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<Artwork> art = decodeArtworkBlob(data, size);
    if (!art) return 0;

    RenderSettings s = defaultRenderSettings(1.5);
    s.importedArtwork = &*art;
    s.layerRight = kWidth;
    s.layerBottom = kHeight;
    s.centerX = 0.5 * kWidth;
    s.centerY = 0.5 * kHeight;
    s.sizePixels = kWidth;
    s.headGlow = 0.5;
    s.lineCoverage = 1.0;
    s.glowAmount = 0.5;
    s.lightOn = true;

    std::vector<float> buffer(static_cast<std::size_t>(kWidth) * kHeight * 4);

    // Before preparation the artwork has no line tables at all.
    for (int mode : {0, 3}) {
        RenderSettings frame = s;
        frame.mode = mode;
        renderFrame(frame, buffer.data(), kWidth, kHeight);
    }

    prepareArtwork(*art);
    for (int mode = 0; mode <= 4; ++mode) {
        RenderSettings frame = s;
        frame.mode = mode == 4 ? 3 : mode;
        frame.flowSpeed = frame.mode == 3 ? frame.flowSpeedSetting : 0.0;
        if (mode == 4) {
            frame.continueFullScreen = 1;
            frame.flowPattern = 1;
            frame.rightToLeft = 1;
            frame.flowOut = 0.4;
            frame.pulseDirection = 2;
        }
        renderFrame(frame, buffer.data(), kWidth, kHeight);
    }
    return 0;
}
