/*
 * Translates the parameter table into the host's own records and registers them one by one.
 * declareParams walks paramSpecs(), paramDefFromSpec turns each entry into a zeroed and then
 * filled PF_ParamDef, and add_param appends it. Because entries are appended rather than placed by
 * index, table order alone decides the host index that the param:: constants rely on. The one
 * resource carried through the loop is the default handle of the arbitrary-data parameter, whose
 * ownership passes to the host midway.
 */
#include "host/params_setup.h"

#include "host/arbitrary_data.h"
#include "host/handle_memory.h"
#include "host/suites.h"

#include <cmath>
#include <cstring>

namespace {

// 16.16 fixed point of a whole or fractional number (defaults are exact in
// 16.16: percentages and whole degrees).
PF_Fixed toFixed(double value)
{
    // Rounds to the nearest step, so 50 becomes 3276800; the magnitude must stay below 32768 for
    // the result to fit the 32-bit PF_Fixed.
    return static_cast<PF_Fixed>(std::lround(value * 65536.0));
}

void setName(PF_ParamDef& def, const char* name)
{
    std::strncpy(def.name, name, PF_MAX_EFFECT_PARAM_NAME_LEN);
    // strncpy writes no terminator when the name has 31 or more characters, so the last of the 32
    // bytes is set here and longer names are cut to 31.
    def.name[PF_MAX_EFFECT_PARAM_NAME_LEN] = '\0';
}

PF_ParamUIFlags uiFlagsOf(unsigned flags)
{
    // The table's bits and the host's differ (kParamHidden is bit 0, PF_PUI_INVISIBLE bit 9), so
    // flags are mapped one at a time, never copied. The two behaviour bits are ignored here and
    // picked up by behaviourFlagsOf.
    PF_ParamUIFlags ui = PF_PUI_NONE;
    if (flags & kParamHidden) ui |= PF_PUI_INVISIBLE;
    if (flags & kParamNoEffectControls) ui |= PF_PUI_NO_ECW_UI;
    return ui;
}

PF_ParamFlags behaviourFlagsOf(unsigned flags)
{
    PF_ParamFlags out = 0;
    if (flags & kParamSupervised) out |= PF_ParamFlag_SUPERVISE;
    if (flags & kParamNotAnimatable) out |= PF_ParamFlag_CANNOT_TIME_VARY;
    return out;
}

PF_ValueDisplayFlags displayFlagsOf(SliderDisplay display)
{
    switch (display) {
    case SliderDisplay::percent: return PF_ValueDisplayFlag_PERCENT;
    case SliderDisplay::pixels: return PF_ValueDisplayFlag_PIXEL;
    case SliderDisplay::none: break;
    }
    return PF_ValueDisplayFlag_NONE;
}

}  // namespace

PF_ParamDef colorParamDef(const char* name, std::uint32_t rgb, int diskId,
                          PF_ParamUIFlags uiFlags)
{
    PF_ParamDef def{};
    def.param_type = PF_Param_COLOR;
    setName(def, name);
    def.uu.id = diskId;
    def.ui_flags = uiFlags;
    // PF_Pixel starts with alpha, and each cast keeps the low 8 bits: 0x1A2B3C gives red 26, green
    // 43, blue 60.
    PF_Pixel pixel{255, static_cast<A_u_char>(rgb >> 16), static_cast<A_u_char>(rgb >> 8),
                   static_cast<A_u_char>(rgb)};
    def.u.cd.value = pixel;
    def.u.cd.dephault = pixel;
    return def;
}

PF_ParamDef paramDefFromSpec(const ParamSpec& spec, PF_Handle arbitraryDefault)
{
    // Colours leave early because colorParamDef builds the whole record itself; it takes no
    // behaviour flags, so they are added afterwards.
    if (spec.kind == ParamKind::color) {
        PF_ParamDef def = colorParamDef(spec.name, spec.rgb, spec.diskId, uiFlagsOf(spec.flags));
        def.flags = behaviourFlagsOf(spec.flags);
        return def;
    }

    PF_ParamDef def{};
    setName(def, spec.name);
    def.uu.id = spec.diskId;
    def.ui_flags = uiFlagsOf(spec.flags);
    def.flags = behaviourFlagsOf(spec.flags);
    switch (spec.kind) {
    case ParamKind::groupStart:
        def.param_type = PF_Param_GROUP_START;
        break;
    case ParamKind::groupEnd:
        def.param_type = PF_Param_GROUP_END;
        break;
    case ParamKind::popup:
        def.param_type = PF_Param_POPUP;
        def.u.pd.value = static_cast<A_long>(spec.defaultValue);
        def.u.pd.dephault = static_cast<A_short>(spec.defaultValue);
        // Counted from the text so that the number of choices can't drift from the item list:
        // "A|B|C" gives 3.
        def.u.pd.num_choices = static_cast<A_short>(popupItemCount(spec.text));
        def.u.pd.u.namesptr = spec.text;
        break;
    case ParamKind::button:
        def.param_type = PF_Param_BUTTON;
        def.u.button_d.u.namesptr = spec.text;
        break;
    case ParamKind::arbitrary:
        def.param_type = PF_Param_ARBITRARY_DATA;
        def.u.arb_d.id = static_cast<A_short>(spec.diskId);
        def.u.arb_d.dephault = arbitraryDefault;
        break;
    case ParamKind::intSlider:
        def.param_type = PF_Param_SLIDER;
        def.u.sd.value = static_cast<A_long>(spec.defaultValue);
        def.u.sd.dephault = static_cast<A_long>(spec.defaultValue);
        def.u.sd.valid_min = static_cast<A_long>(spec.validMin);
        def.u.sd.valid_max = static_cast<A_long>(spec.validMax);
        def.u.sd.slider_min = static_cast<A_long>(spec.sliderMin);
        def.u.sd.slider_max = static_cast<A_long>(spec.sliderMax);
        break;
    case ParamKind::floatSlider:
        def.param_type = PF_Param_FLOAT_SLIDER;
        def.u.fs_d.value = spec.defaultValue;
        def.u.fs_d.dephault = spec.defaultValue;
        def.u.fs_d.valid_min = spec.validMin;
        def.u.fs_d.valid_max = spec.validMax;
        def.u.fs_d.slider_min = spec.sliderMin;
        def.u.fs_d.slider_max = spec.sliderMax;
        def.u.fs_d.precision = static_cast<A_short>(spec.precision);
        def.u.fs_d.display_flags = displayFlagsOf(spec.display);
        break;
    case ParamKind::checkbox:
        def.param_type = PF_Param_CHECKBOX;
        def.u.bd.value = static_cast<A_long>(spec.defaultValue);
        def.u.bd.dephault = static_cast<A_long>(spec.defaultValue);
        break;
    case ParamKind::point:
        def.param_type = PF_Param_POINT;
        // Value and default both receive the percentage, not pixels, since the layer size isn't
        // known here.
        def.u.td.x_value = def.u.td.x_dephault = toFixed(spec.pointX);
        def.u.td.y_value = def.u.td.y_dephault = toFixed(spec.pointY);
        break;
    case ParamKind::angle:
        def.param_type = PF_Param_ANGLE;
        def.u.ad.value = def.u.ad.dephault = toFixed(spec.defaultValue);
        break;
    // Already returned above; the case keeps the switch covering every ParamKind.
    case ParamKind::color:
        break;
    }
    return def;
}

PF_Err declareParams(PF_InData* in_data, PF_OutData* out_data)
{
    SuiteHandler suites(in_data->pica_basicP);
    const PF_HandleSuite2& handleSuite = suites.handles();

    PF_Handle made = nullptr;
    // A failure is only remembered, so the remaining parameters still get declared and keep their
    // indices; it is reported after the loop.
    const PF_Err defaultHandleErr = makeHandleFromBytes(handleSuite, nullptr, 0, &made);
    // Disposed here unless the host accepted the parameter that carries it.
    OwnedHandle defaultHandle(handleSuite, made);

    for (const ParamSpec& spec : paramSpecs()) {
        PF_ParamDef def = paramDefFromSpec(spec, defaultHandle.get());
        PF_Err err = in_data->inter.add_param(in_data->effect_ref, PF_ParamIndex_APPEND, &def);
        if (err != PF_Err_NONE) return err;
        // Must follow the error check: releasing earlier would leak the handle if the host refused
        // the parameter, and not releasing would leave it with two owners.
        if (spec.kind == ParamKind::arbitrary) defaultHandle.release();
    }
    // Reached only when every add_param succeeded; the count is one above the number appended
    // because it includes the input layer.
    out_data->num_params = param::count;
    return defaultHandleErr;
}
