#include "host/user_changed_param.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "artwork/artwork_cache.h"
#include "artwork/blob.h"
#include "host/arbitrary_data.h"
#include "host/param_table.h"
#include "host/suites.h"
#include "import/import_flow.h"

namespace {

constexpr std::array<Theme, 8> kThemes{{
    {{51, 217, 242}, {26, 115, 242}, {255, 158, 64}},    // Teal & Gold
    {{255, 43, 214}, {123, 43, 255}, {43, 242, 255}},    // Cyber Neon
    {{255, 122, 61}, {255, 46, 99}, {255, 209, 102}},    // Sunset
    {{191, 239, 255}, {90, 169, 255}, {255, 255, 255}},  // Ice
    {{43, 242, 160}, {26, 163, 122}, {230, 255, 90}},    // Emerald
    {{255, 255, 255}, {138, 155, 176}, {255, 255, 255}}, // Mono
    {{111, 214, 255}, {31, 91, 255}, {255, 255, 255}},   // Deep Blue
    {{122, 140, 255}, {177, 92, 255}, {92, 242, 255}},   // Data Violet
}};

constexpr int kStreamColorsTheme = 2;  // "Stream Colors": "Theme"
constexpr int kSourceImported = 3;     // "Source": "Imported"

// The largest blob the decoder accepts, plus the marker: a stored-art file
// beyond this cannot hold an artwork and is not read.
constexpr std::uintmax_t kMaxStoredArtBytes =
    kBlobHeaderSize + std::uintmax_t{kMaxBlobDots} * 28 + std::uintmax_t{kMaxBlobLines} * 16 +
    std::uintmax_t{kMaxBlobPathPoints} * 14 + 17 + kNewImportMarker.size();

// The aspect below which an artwork counts as flat when it is framed.
constexpr double kMinFramedHeight = 0.000001;

// Default aspect of an import before the artwork is known.
constexpr float kDefaultImportAspect = 0.5625f;

void markChanged(PF_ParamDef* param)
{
    param->uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
}

void setColor(PF_ParamDef* param, ThemeColor color)
{
    param->u.cd.value = PF_Pixel{255, color.red, color.green, color.blue};
    markChanged(param);
}

PF_Err applyTheme(PF_ParamDef* params[])
{
    const Theme* theme = themeColors(params[param::theme]->u.pd.value);
    if (!theme) {
        return PF_Err_NONE;
    }
    setColor(params[param::color1], theme->color1);
    setColor(params[param::color2], theme->color2);
    setColor(params[param::accent], theme->accent);
    params[param::streamColors]->u.pd.value = kStreamColorsTheme;
    markChanged(params[param::streamColors]);
    return PF_Err_NONE;
}

// Appends the new-import marker to `blob`.
void appendImportMarker(std::vector<std::uint8_t>& blob)
{
    blob.insert(blob.end(), kNewImportMarker.begin(), kNewImportMarker.end());
}

// Stores `bytes` (a blob followed by the new-import marker) as the Imported
// Data value and switches Source to Imported.
PF_Err storeImportedBytes(SuiteHandler& suites, PF_ParamDef* params[],
                          const std::vector<std::uint8_t>& bytes)
{
    PF_Handle handle = nullptr;
    const PF_Err err = makeHandleFromBytes(suites.handles(), bytes.data(), bytes.size(), &handle);
    if (err != PF_Err_NONE) {
        return err;
    }
    params[param::importedData]->u.arb_d.value = handle;
    markChanged(params[param::importedData]);
    params[param::source]->u.pd.value = kSourceImported;
    markChanged(params[param::source]);
    return PF_Err_NONE;
}

// The stored-art file's bytes; empty when it is missing, unreadable or too
// large to be a blob.
std::vector<std::uint8_t> readStoredArt()
{
    // The folder's name is UTF-8 where names are text and raw bytes where
    // they are bytes: through char8_t, it reaches the file either way, where
    // a detour through UTF-16 loses a name that is not UTF-8.
    const std::string name = appDataFolder() + "/" + std::string(kStoredArtFileName);
    const std::filesystem::path path(std::u8string(name.begin(), name.end()));
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size == 0 || size > kMaxStoredArtBytes) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

PF_Err loadStoredArt(PF_InData* in_data, PF_ParamDef* params[])
{
    PF_ParamDef* slider = params[param::loadStoredArt];
    if (slider->u.sd.value == 0) {
        return PF_Err_NONE;
    }
    slider->u.sd.value = 0;
    markChanged(slider);

    std::vector<std::uint8_t> bytes = readStoredArt();
    if (bytes.empty() || !panelArtworkCache().acquire(bytes.data(), bytes.size())) {
        return PF_Err_NONE;
    }
    SuiteHandler suites(in_data->pica_basicP);
    appendImportMarker(bytes);
    return storeImportedBytes(suites, params, bytes);
}

PF_Err importSelection(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                       const IllustratorBridge& bridge)
{
    SuiteHandler suites(in_data->pica_basicP);
    // Everything that can fail (the message suite, memory for the framing
    // lookup and the message) comes before the parameters change, so that a
    // failed command leaves the user's artwork and framing as they were.
    const PF_ANSICallbacksSuite1& ansi = suites.ansi();
    std::vector<std::uint8_t> blob;
    float aspect = kDefaultImportAspect;
    std::string message;
    std::optional<ArtworkFraming> framing;
    if (importFromIllustrator(bridge, blob, aspect, message)) {
        appendImportMarker(blob);
        const SharedArtwork artwork = panelArtworkCache().acquire(blob.data(), blob.size());
        framing = frameArtwork(artwork.get(), aspect, in_data->width, in_data->height);
    }
    const std::string shown(utf8Prefix(message, kMaxImportMessageBytes));
    if (framing) {
        if (const PF_Err err = storeImportedBytes(suites, params, blob)) {
            return err;
        }
        params[param::size]->u.fs_d.value = framing->sizePercent;
        markChanged(params[param::size]);
        params[param::center]->u.td.x_value = toFixed(framing->centerX);
        params[param::center]->u.td.y_value = toFixed(framing->centerY);
        markChanged(params[param::center]);
        params[param::lightPosition]->u.td.x_value = toFixed(framing->lightX);
        params[param::lightPosition]->u.td.y_value = toFixed(framing->lightY);
        markChanged(params[param::lightPosition]);
    }
    ansi.sprintf(out_data->return_msg, "%s", shown.c_str());
    out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
    return PF_Err_NONE;
}

}  // namespace

const Theme* themeColors(int value)
{
    if (value < 1 || value > static_cast<int>(kThemes.size())) {
        return nullptr;
    }
    return &kThemes[static_cast<std::size_t>(value - 1)];
}

ArtworkFraming frameArtwork(const Artwork* artwork, double aspect, double width, double height)
{
    double size = std::min(height / std::max(aspect * width, kMinFramedHeight), 1.0) * width;
    double centerX = 0.5 * width;
    double centerY = 0.5 * height;
    if (artwork && artwork->hasArtboard && artwork->artboardWidth > 0.0f) {
        size = width / artwork->artboardWidth;
        centerX = (0.5 - artwork->artboardLeft) * size;
        centerY = (artwork->aspect * 0.5 - artwork->artboardTop) * size;
    }
    return ArtworkFraming{size / width * 100.0, centerX, centerY, 0.55 * width, 0.45 * height};
}

PF_Fixed toFixed(double value)
{
    const double scaled = std::round(value * 65536.0);
    if (std::isnan(scaled)) {
        return 0;
    }
    constexpr double kLow = std::numeric_limits<PF_Fixed>::min();
    constexpr double kHigh = std::numeric_limits<PF_Fixed>::max();
    return static_cast<PF_Fixed>(std::clamp(scaled, kLow, kHigh));
}

PF_Err userChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        const PF_UserChangedParamExtra* extra, const IllustratorBridge& bridge)
{
    if (!extra || !params) {
        return PF_Err_NONE;
    }
    switch (extra->param_index) {
    case param::theme:
        return applyTheme(params);
    case param::loadStoredArt:
        return loadStoredArt(in_data, params);
    case param::illustrator:
        return importSelection(in_data, out_data, params, bridge);
    default:
        return PF_Err_NONE;
    }
}

PF_Err userChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        const PF_UserChangedParamExtra* extra)
{
    return userChangedParam(in_data, out_data, params, extra, systemIllustratorBridge());
}
