/*
 * Loads an effect, lets it declare its parameters into a Host, and prints those declarations as a
 * JSON array or an indented table. No state is applied, so the values shown are the declared
 * defaults. Both forms go through the same helpers for kind names, fixed-point numbers, popup
 * items and display units, and differ in how they show a missing value: JSON writes null or leaves
 * the field out, the table uses a dash or blank text. Options are checked first, and output starts
 * only after loading and set-up have succeeded.
 */
#include "app/params_command.h"

#include "app/effect_location.h"
#include "app/host_runtime.h"
#include "app/json_writer.h"
#include "app/module_loader.h"
#include "app/usage.h"

#include <cstdio>
#include <string_view>

namespace {

// These words appear in both output forms, so changing one changes the JSON as well. A type not
// listed here is still printed, as "unknown".
const char* kindName(PF_ParamType type)
{
    switch (type) {
    case PF_Param_LAYER: return "layer";
    case PF_Param_GROUP_START: return "group-start";
    case PF_Param_GROUP_END: return "group-end";
    case PF_Param_POPUP: return "popup";
    case PF_Param_BUTTON: return "button";
    case PF_Param_ARBITRARY_DATA: return "arbitrary";
    case PF_Param_SLIDER: return "int-slider";
    case PF_Param_FLOAT_SLIDER: return "float-slider";
    case PF_Param_CHECKBOX: return "checkbox";
    case PF_Param_COLOR: return "color";
    case PF_Param_POINT: return "point";
    case PF_Param_ANGLE: return "angle";
    default: return "unknown";
    }
}

// PF_Fixed holds 16 whole and 16 fractional bits, so 65536 is 1.0 and 98304 gives 1.5. Dividing by
// a double keeps the fraction.
double fromFixed(PF_Fixed value)
{
    return value / 65536.0;
}

// Splits at each '|' and keeps empty pieces: "A||B" gives "A", "" and "B", and an empty text gives
// one empty item, so the result is never empty. The views point into the caller's text, which must
// outlive them.
std::vector<std::string_view> splitItems(std::string_view items)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t bar; (bar = items.find('|', start)) != std::string_view::npos; start = bar + 1)
        out.push_back(items.substr(start, bar - start));
    out.push_back(items.substr(start));
    return out;
}

// Percent wins when both flags are set. Null means neither is, which callers must check before
// using the result as text.
const char* displayName(PF_ValueDisplayFlags flags)
{
    if (flags & PF_ValueDisplayFlag_PERCENT) return "percent";
    if (flags & PF_ValueDisplayFlag_PIXEL) return "pixels";
    return nullptr;
}

std::string jsonBool(bool value)
{
    return value ? "true" : "false";
}

// The value fields of one parameter, each as `, "key": value`.
std::string jsonValueFields(const ParamSlot& slot)
{
    const PF_ParamDefUnion& u = slot.def.u;
    std::string out;
    // The leading comma lets the fields follow directly on those jsonParam() has already written,
    // and a kind without value fields adds nothing.
    auto field = [&](const char* key, const std::string& value) {
        out += ", ";
        out += jsonString(key);
        out += ": ";
        out += value;
    };
    switch (slot.def.param_type) {
    case PF_Param_POPUP: {
        std::string items = "[";
        for (std::string_view item : splitItems(slot.text)) {
            // The text starts as "[", so a length above 1 means an item is already in and a
            // separator is due.
            if (items.size() > 1) items += ", ";
            items += jsonString(item);
        }
        field("items", items + "]");
        // Popup values count from 1, while the items array counts from 0: with "A|B|C", a default
        // of 2 means "B".
        field("default", jsonNumber(u.pd.dephault));
        break;
    }
    case PF_Param_BUTTON:
        field("buttonText", jsonString(slot.text));
        break;
    case PF_Param_SLIDER:
        field("validMin", jsonNumber(u.sd.valid_min));
        field("validMax", jsonNumber(u.sd.valid_max));
        field("sliderMin", jsonNumber(u.sd.slider_min));
        field("sliderMax", jsonNumber(u.sd.slider_max));
        field("default", jsonNumber(u.sd.dephault));
        break;
    case PF_Param_FLOAT_SLIDER: {
        field("validMin", jsonNumber(u.fs_d.valid_min));
        field("validMax", jsonNumber(u.fs_d.valid_max));
        field("sliderMin", jsonNumber(u.fs_d.slider_min));
        field("sliderMax", jsonNumber(u.fs_d.slider_max));
        field("default", jsonNumber(u.fs_d.dephault));
        field("precision", jsonNumber(u.fs_d.precision));
        const char* display = displayName(u.fs_d.display_flags);
        // A missing unit becomes a bare JSON null, not a quoted string.
        field("display", display ? jsonString(display) : "null");
        break;
    }
    case PF_Param_CHECKBOX:
        field("default", jsonBool(u.bd.dephault != 0));
        break;
    case PF_Param_COLOR:
        field("default", "[" + jsonNumber(u.cd.dephault.red) + ", " +
                             jsonNumber(u.cd.dephault.green) + ", " +
                             jsonNumber(u.cd.dephault.blue) + "]");
        break;
    case PF_Param_POINT:
        // Points are stored in fixed point: 3276800 comes out as 50, which the table shows as 50%.
        field("default", "[" + jsonNumber(fromFixed(u.td.x_dephault)) + ", " +
                             jsonNumber(fromFixed(u.td.y_dephault)) + "]");
        break;
    case PF_Param_ANGLE:
        field("default", jsonNumber(fromFixed(u.ad.dephault)));
        break;
    default:
        break;
    }
    return out;
}

bool isGroupMark(const ParamSlot& slot)
{
    return slot.def.param_type == PF_Param_GROUP_START ||
           slot.def.param_type == PF_Param_GROUP_END;
}

// Builds one object on a single line. The common keys are present for every kind, with null where
// a value does not apply, and the fields that depend on the kind come last.
std::string jsonParam(int index, const ParamSlot& slot)
{
    const PF_ParamDef& def = slot.def;
    const bool layer = def.param_type == PF_Param_LAYER;
    std::string out = "{\"index\": " + std::to_string(index);
    out += ", \"diskId\": " + (layer ? std::string("null") : std::to_string(slot.diskId));
    out += ", \"kind\": " + jsonString(kindName(def.param_type));
    out += ", \"name\": " + jsonString(def.name);
    out += ", \"hidden\": " + jsonBool(def.ui_flags & PF_PUI_INVISIBLE);
    out += ", \"supervised\": " + jsonBool(def.flags & PF_ParamFlag_SUPERVISE);
    // The flag says the parameter cannot vary over time, so it is negated here.
    out += ", \"animatable\": " + jsonBool(!(def.flags & PF_ParamFlag_CANNOT_TIME_VARY));
    // Null covers three cases: the layer, the group marks themselves, and a parameter that lies
    // outside any group.
    out += ", \"group\": " +
           (layer || isGroupMark(slot) || slot.group.empty() ? std::string("null")
                                                             : jsonString(slot.group));
    out += jsonValueFields(slot);
    out += "}";
    return out;
}

// One line of the table: what the value is by default, in the panel's terms.
std::string textDefault(const ParamSlot& slot)
{
    const PF_ParamDefUnion& u = slot.def.u;
    switch (slot.def.param_type) {
    case PF_Param_POPUP: {
        auto items = splitItems(slot.text);
        const int item = u.pd.dephault;
        // The default counts from 1 and is checked at both ends before indexing. For
        // "Off|Low|High", 2 prints "2 (Low) of 3", while 0 or 4 prints "?" as the name.
        std::string name = item >= 1 && std::size_t(item) <= items.size()
                               ? std::string(items[std::size_t(item) - 1])
                               : std::string("?");
        return std::to_string(item) + " (" + name + ") of " + std::to_string(items.size());
    }
    case PF_Param_BUTTON: return "[" + slot.text + "]";
    case PF_Param_SLIDER:
        return jsonNumber(u.sd.dephault) + "  valid " + jsonNumber(u.sd.valid_min) + ".." +
               jsonNumber(u.sd.valid_max);
    case PF_Param_FLOAT_SLIDER: {
        const char* display = displayName(u.fs_d.display_flags);
        // displayName() yields only "percent", "pixels" or null, so whatever is left after the
        // first two tests is pixels. The string_view makes this compare the characters, not the
        // pointers.
        std::string unit = !display ? "" : std::string_view(display) == "percent" ? " %" : " px";
        return jsonNumber(u.fs_d.dephault) + unit + "  valid " + jsonNumber(u.fs_d.valid_min) +
               ".." + jsonNumber(u.fs_d.valid_max);
    }
    case PF_Param_CHECKBOX: return u.bd.dephault ? "on" : "off";
    case PF_Param_COLOR:
        return std::to_string(u.cd.dephault.red) + "," + std::to_string(u.cd.dephault.green) +
               "," + std::to_string(u.cd.dephault.blue);
    case PF_Param_POINT:
        return jsonNumber(fromFixed(u.td.x_dephault)) + "%," +
               jsonNumber(fromFixed(u.td.y_dephault)) + "%";
    case PF_Param_ANGLE: return jsonNumber(fromFixed(u.ad.dephault)) + " deg";
    // Layers, group marks and arbitrary data have no default to show and leave the column blank.
    default: return "";
    }
}

void printTable(const Host& host)
{
    int depth = 0;
    for (std::size_t i = 0; i < host.params.size(); ++i) {
        const ParamSlot& slot = host.params[i];
        const PF_ParamDef& def = slot.def;
        // A group end steps back before its line is printed and a group start steps in after its
        // own, so both marks share one indent and the members sit two spaces deeper. The check
        // keeps an unmatched end from making the depth negative, which would turn into a huge
        // length in the size_t conversion below.
        if (def.param_type == PF_Param_GROUP_END && depth > 0) --depth;
        std::string flags;
        if (def.ui_flags & PF_PUI_INVISIBLE) flags += " hidden";
        if (def.flags & PF_ParamFlag_SUPERVISE) flags += " supervised";
        if (def.flags & PF_ParamFlag_CANNOT_TIME_VARY) flags += " not-animatable";
        const std::string diskId = def.param_type == PF_Param_LAYER ? "-" : std::to_string(slot.diskId);
        const std::string name = std::string(std::size_t(depth) * 2, ' ') +
                                 (def.param_type == PF_Param_GROUP_END ? "(end)" : def.name);
        // Each flag word was added with a space in front, so substr(1) drops the first one: "
        // hidden supervised" prints as "[hidden supervised]". The temporary strings behind the
        // c_str() calls live until printf returns.
        std::printf("%3zu %4s  %-12s  %-30s %s%s\n", i, diskId.c_str(), kindName(def.param_type),
                    name.c_str(), textDefault(slot).c_str(), flags.empty() ? "" : ("  [" + flags.substr(1) + "]").c_str());
        if (def.param_type == PF_Param_GROUP_START) ++depth;
    }
}

}  // namespace

int paramsCommand(const std::vector<std::string>& args)
{
    bool json = false;
    std::string effect;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--effect") {
            // The value must exist before the index advances; otherwise a final --effect would
            // read beyond the arguments.
            if (i + 1 >= args.size()) return usageError("params: --effect needs a value");
            effect = args[++i];
        } else {
            return usageError(("params: unknown option " + args[i]).c_str());
        }
    }

    std::string error;
    EffectModule module = loadEffectModule(modulePath(effect), &error);
    // A null entry point marks a failed load, and the message then comes from `error`.
    if (!module.main) {
        std::fprintf(stderr, "virel: %s\n", error.c_str());
        return 1;
    }
    Host host;
    // A non-zero result stops the command here, so a partly declared list is never printed.
    if (PF_Err err = setUpEffect(host, module)) {
        std::fprintf(stderr, "virel: the effect failed to declare its parameters (error %d)\n",
                     int(err));
        return 1;
    }

    if (json) {
        std::fputs("[\n", stdout);
        for (std::size_t i = 0; i < host.params.size(); ++i) {
            // The comma follows every object but the last: with three parameters, indexes 0 and 1
            // get one, which keeps the array valid JSON.
            std::printf("  %s%s\n", jsonParam(int(i), host.params[i]).c_str(),
                        i + 1 < host.params.size() ? "," : "");
        }
        std::fputs("]\n", stdout);
    } else {
        printTable(host);
    }
    return 0;
}
