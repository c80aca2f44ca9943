#pragma once

// PF_Cmd_USER_CHANGED_PARAM: the actions behind the supervised parameters.
// "Theme" fills the three style colours from a built-in theme; the hidden
// "Load Stored Art" slider loads the per-user stored-art file into Imported
// Data; the "Import Selection" button imports the Illustrator selection into
// Imported Data and frames it on the layer. Values are written straight into
// the host's parameter array, each marked PF_ChangeFlag_CHANGED_VALUE.

#include <cstdint>
#include <string_view>

#include "artwork/artwork.h"
#include "host/sdk/effect_api.h"
#include "import/illustrator_bridge.h"

// Appended to every blob stored into Imported Data, so that each stored
// import has bytes (and a cache key) of its own.
inline constexpr std::string_view kNewImportMarker = "VIRLNEW1";

// The stored-art file's name inside appDataFolder().
inline constexpr std::string_view kStoredArtFileName = "stored_art.blob";

// An 8-bit colour of a theme.
struct ThemeColor {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// The three style colours of one theme.
struct Theme {
    ThemeColor color1;
    ThemeColor color2;
    ThemeColor accent;
};

// Where an imported artwork goes on the layer, in layer pixels.
struct ArtworkFraming {
    double sizePercent;  // the Size parameter: artwork width / layer width x 100
    double centerX;
    double centerY;
    double lightX;       // the Light Position parameter
    double lightY;
};

// themeColors()
//
// Returns the colours of Theme popup value `value` (1 to 8), or null for any
// other value.
const Theme* themeColors(int value);

// frameArtwork()
//
// Returns the framing of an artwork of `aspect` on a `width` x `height`
// layer: by default as wide as possible with the whole height still on the
// layer, centred; when `artwork` (may be null) has an artboard of positive
// width, so that the artboard spans the layer's width. The light sits at
// 55 % across, 45 % down.
ArtworkFraming frameArtwork(const Artwork* artwork, double aspect, double width, double height);

// toFixed()
//
// Returns `value` in 16.16 fixed point, rounded half away from zero and
// clamped to the 32-bit range (NaN gives 0).
PF_Fixed toFixed(double value);

// userChangedParam()
//
// Handles the change of parameter `extra->param_index`. Returns PF_Err_NONE,
// or PF_Err_OUT_OF_MEMORY when the new Imported Data handle cannot be made
// (parameters then unchanged, except that Load Stored Art has been reset).
// Import failures are messages, never errors; the import's message (cut to
// 250 bytes at a whole character) is always shown through
// out_data->return_msg with PF_OutFlag_DISPLAY_ERROR_MESSAGE. Throws
// PF_Err_BAD_CALLBACK_PARAM when a needed host suite is missing. The
// Illustrator calls go through `bridge`.
PF_Err userChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        const PF_UserChangedParamExtra* extra, const IllustratorBridge& bridge);

// userChangedParam()
//
// The same with this machine's Illustrator.
PF_Err userChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        const PF_UserChangedParamExtra* extra);
