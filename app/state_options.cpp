/*
 * Turns the state options into parameter values held by a host, and reads such values back out as
 * a project. takeStateOption and prepareState gather words and read files without touching a host;
 * applyState then writes project, artwork, settings and button presses into host.params in that
 * order, so a later step overrides an earlier one. Numbers and points from text and from projects
 * pass through storeNumber and storePoint, which keeps their ranges the same for both. A project
 * identifies a parameter by its disk ID, while the functions here work with its index in
 * host.params.
 */
#include "app/state_options.h"

#include "app/arbitrary_value.h"
#include "app/input_file.h"
#include "app/param_lookup.h"
#include "artwork/blob.h"
#include "import/import_flow.h"
#include "import/import_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>

namespace {

// The marker the effect appends to every artwork it stores, so that each
// stored import has bytes (and a content hash) of its own.
constexpr char kNewArtMarker[] = "VIRLNEW1";

// The effect's messages break lines with "\r"; a terminal wants "\n".
std::string displayLines(std::string text)
{
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}
// Leaves out the terminating zero: the marker array is 9 bytes long, and the first 8 are what
// applyArt appends.
constexpr std::size_t kNewArtMarkerLength = 8;

// One unit in the host's 16.16 fixed point, so 1.5 is held as 98304.
constexpr double kFixedOne = 65536.0;

// Largest angle the host's fixed-point degrees hold with room to spare, and
// largest point coordinate, in layer pixels, as the host's worlds are
// limited to 30000 pixels a side.
constexpr double kMaxAngleDegrees = 32000.0;
constexpr double kMaxPointCoordinate = 30000.0;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char may hold for bytes above 127.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Strips spaces but not tabs or line ends. Text that is empty or all spaces gives an empty string,
// which parseNumber then refuses.
std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Keeps empty parts, so "1,,2" gives three and an empty text gives one empty part; callers rely on
// the exact count to refuse malformed points and colours. On the last part `end` is npos, and
// substr cuts the oversized length down to what remains.
std::vector<std::string> splitOn(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// The whole trimmed text must be a finite number: "12px" fails because parsing stops at the p, and
// "inf" parses but fails the isfinite test. std::from_chars does not take a leading plus, so it is
// stepped over first. On failure `value` may already have been overwritten, so callers must not
// use it then.
bool parseNumber(const std::string& text, double& value)
{
    const std::string t = trimmed(text);
    if (t.empty()) return false;
    const char* begin = t.data() + (t[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, t.data() + t.size(), value);
    return error == std::errc() && end == t.data() + t.size() && std::isfinite(value);
}

// The popup's items sit in one string separated by bars. Popup values count from 1, so value n is
// element n - 1 here, and the size of the result is the largest value storeNumber accepts.
std::vector<std::string> popupItems(const ParamSlot& slot)
{
    return splitOn(slot.text, '|');
}

// Gives the shortest digits that read back as the same double. That takes at most 24 characters,
// so the buffer cannot overflow, and since std::to_chars writes no terminator the length must come
// from result.ptr.
std::string shortest(double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Rounds to the nearest fixed-point step, halves away from zero. The caller must check the range
// first: the largest angle, 32000, becomes 2097152000, still below the 32-bit limit of 2147483647,
// whereas 32768 would not fit.
PF_Fixed toFixed(double value)
{
    return static_cast<PF_Fixed>(std::lround(value * kFixedOne));
}

ParamSlot& slotAt(Host& host, int index)
{
    return host.params[static_cast<std::size_t>(index)];
}

// The popup's item texts, quoted and without their trailing blanks.
std::string quotedItems(const ParamSlot& slot)
{
    std::string text;
    const std::vector<std::string> items = popupItems(slot);
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "\"" : ", \"") + trimmed(items[i]) + "\"";
    }
    return text;
}

// What --set accepts for a parameter, for error messages.
std::string expectedFor(const ParamSlot& slot)
{
    const PF_ParamDefUnion& u = slot.def.u;
    switch (slot.def.param_type) {
    case PF_Param_POPUP:
        return "one of " + quotedItems(slot) + " (or their number, 1 to "
               + std::to_string(popupItems(slot).size()) + ")";
    case PF_Param_SLIDER:
        return "a whole number from " + std::to_string(u.sd.valid_min) + " to "
               + std::to_string(u.sd.valid_max);
    case PF_Param_FLOAT_SLIDER:
        return "a number from " + shortest(u.fs_d.valid_min) + " to "
               + shortest(u.fs_d.valid_max);
    case PF_Param_CHECKBOX:
        return "on or off (or 1 or 0)";
    case PF_Param_COLOR:
        return "a colour as R,G,B (each 0 to 255) or #RRGGBB";
    case PF_Param_POINT:
        return "a point as X,Y in layer pixels (each -30000 to 30000)";
    case PF_Param_ANGLE:
        return "an angle in degrees from -32000 to 32000";
    case PF_Param_BUTTON:
        return "nothing: \"" + std::string(slot.def.name) + "\" is a button, use --press";
    case PF_Param_ARBITRARY_DATA:
        return "nothing: \"" + std::string(slot.def.name)
               + "\" holds artwork, use --art or --project";
    default:
        return "nothing: \"" + std::string(slot.def.name) + "\" takes no value";
    }
}

// What a project file must hold for a parameter, for error messages: the
// file's own forms, with the same ranges as --set.
std::string projectExpectedFor(const ParamSlot& slot)
{
    switch (slot.def.param_type) {
    case PF_Param_POPUP:
        return "an item number from 1 to " + std::to_string(popupItems(slot).size()) + " ("
               + quotedItems(slot) + ")";
    case PF_Param_CHECKBOX:
        return "true or false";
    case PF_Param_COLOR:
        return "[r, g, b, a] with each a whole number from 0 to 255";
    case PF_Param_POINT:
        return "[x, y] in layer pixels, each from -30000 to 30000";
    case PF_Param_ARBITRARY_DATA:
        return "its flattened bytes in base64";
    default:
        return expectedFor(slot);
    }
}

// Stores `number` as the value of a popup, slider, float slider or angle
// when the parameter accepts it: a whole item number of the popup, a value
// within the slider's valid range (whole for integer sliders), an angle the
// host's fixed point holds. Returns false, the value left as it was,
// otherwise (NaN included).
bool storeNumber(ParamSlot& slot, double number)
{
    PF_ParamDefUnion& u = slot.def.u;
    // NaN compares unequal to itself, so it is not whole and the popup and slider cases refuse it
    // here. Infinity does count as whole and is caught by their range tests instead.
    const bool whole = number == std::trunc(number);
    switch (slot.def.param_type) {
    case PF_Param_POPUP:
        if (!whole || number < 1 || number > static_cast<double>(popupItems(slot).size())) return false;
        u.pd.value = static_cast<A_long>(number);
        return true;
    case PF_Param_SLIDER:
        if (!whole || number < u.sd.valid_min || number > u.sd.valid_max) return false;
        u.sd.value = static_cast<A_long>(number);
        return true;
    case PF_Param_FLOAT_SLIDER:
        // Written as a negated "inside the range" test because comparisons with NaN are false;
        // testing for "outside" would let NaN through. The angle case and storePoint do the same.
        if (!(number >= u.fs_d.valid_min && number <= u.fs_d.valid_max)) return false;
        u.fs_d.value = number;
        return true;
    case PF_Param_ANGLE:
        if (!(std::fabs(number) <= kMaxAngleDegrees)) return false;
        u.ad.value = toFixed(number);
        return true;
    default:
        return false;
    }
}

// Stores (`x`, `y`), in layer pixels, as the value of a point parameter when
// both lie within the host's coordinate range; returns false otherwise.
bool storePoint(ParamSlot& slot, double x, double y)
{
    if (!(std::fabs(x) <= kMaxPointCoordinate && std::fabs(y) <= kMaxPointCoordinate)) return false;
    slot.def.u.td.x_value = toFixed(x);
    slot.def.u.td.y_value = toFixed(y);
    return true;
}

// A colour channel as the host's 8-bit colours hold it: whole, 0 to 255.
bool isChannel(double value)
{
    return value >= 0 && value <= 255 && value == std::trunc(value);
}

// Writes to `pixel` only once the text has proved valid, so a refused colour leaves the parameter
// as it was. The hex form needs exactly six digits: "#FF8000" is read as one number and shifted
// apart into 255, 128 and 0, while "#FFF" is refused by its length.
bool parseColor(const std::string& text, PF_Pixel& pixel)
{
    const std::string t = trimmed(text);
    int rgb[3] = {0, 0, 0};
    if (!t.empty() && t[0] == '#') {
        if (t.size() != 7) return false;
        unsigned value = 0;
        const auto [end, error] = std::from_chars(t.data() + 1, t.data() + 7, value, 16);
        // Parsing stops at the first character that is not a hex digit, so "#12G456" ends early
        // and is refused here.
        if (error != std::errc() || end != t.data() + 7) return false;
        rgb[0] = (value >> 16) & 255;
        rgb[1] = (value >> 8) & 255;
        rgb[2] = value & 255;
    } else {
        const std::vector<std::string> parts = splitOn(t, ',');
        if (parts.size() != 3) return false;
        for (int c = 0; c < 3; ++c) {
            double v = 0.0;
            if (!parseNumber(parts[static_cast<std::size_t>(c)], v) || !isChannel(v)) return false;
            rgb[c] = static_cast<int>(v);
        }
    }
    // Neither text form carries an alpha, so a colour set from text becomes opaque whatever alpha
    // was held before.
    pixel.alpha = 255;
    pixel.red = static_cast<A_u_char>(rgb[0]);
    pixel.green = static_cast<A_u_char>(rgb[1]);
    pixel.blue = static_cast<A_u_char>(rgb[2]);
    return true;
}

// Takes over the values the effect marked changed in `copies` (one per
// parameter) and leaves the rest as the host holds them; an Imported Data
// value that a taken-over one replaces is the host's to dispose.
void takeOverChanged(Host& host, const EffectModule& module, const std::vector<PF_ParamDef>& copies)
{
    // `copies` must be in the same order as host.params, since the position is what ties a copy to
    // its slot.
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (!(copies[i].uu.change_flags & PF_ChangeFlag_CHANGED_VALUE)) continue;
        ParamSlot& slot = host.params[i];
        const bool data = slot.def.param_type == PF_Param_ARBITRARY_DATA;
        // The old handle has to be saved before the union is overwritten in the next statement, or
        // nothing would be left to dispose it by.
        const PF_Handle held = data ? slot.def.u.arb_d.value : nullptr;
        slot.def.u = copies[i].u;
        // An effect may edit its data in place and mark it changed with the handle unchanged;
        // disposing it then would free the value the host still holds.
        if (held && held != slot.def.u.arb_d.value) {
            disposeArbitraryValue(host, module, static_cast<int>(i), held);
        }
    }
}

// Sends PF_Cmd_USER_CHANGED_PARAM for `index` as a host does after a user's
// edit: on copies of the parameters, their change flags cleared, so that
// the host takes over only what the effect marked changed. Prints the
// message the effect asked to display.
void sendChanged(Host& host, const EffectModule& module, int index, const std::string& option,
                 std::ostream& messages)
{
    std::vector<PF_ParamDef> copies;
    for (const ParamSlot& slot : host.params) {
        copies.push_back(slot.def);
        copies.back().uu.change_flags = PF_ChangeFlag_NONE;
    }
    // The pointers are taken in a second loop because growing `copies` can move its elements,
    // which would leave earlier pointers dangling.
    std::vector<PF_ParamDef*> params;
    for (PF_ParamDef& copy : copies) params.push_back(&copy);

    PF_OutData out{};
    PF_UserChangedParamExtra extra{index};
    const PF_Err err =
        sendCommandWithParams(host, module, PF_Cmd_USER_CHANGED_PARAM, out, params.data(), &extra);
    // Done before the error check, so values the effect marked changed are kept, and its message
    // is still printed, even when the command then fails with an exception.
    takeOverChanged(host, module, copies);

    if (out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) {
        std::string message(out.return_msg);
        std::replace(message.begin(), message.end(), '\r', '\n');
        messages << message << "\n";
    }
    if (err != PF_Err_NONE) {
        throw std::runtime_error(option + ": the effect returned error " + std::to_string(err));
    }
}

// The bytes of the file an option names; `what` says in messages what the
// file is to hold.
std::vector<std::uint8_t> readOptionFile(const std::string& path, const char* what)
{
    // With the largest possible limit no file counts as too big, the case for which prepareState
    // tests the result of the same call, so it is dereferenced directly.
    const std::string bytes = *readInputFile(path, std::numeric_limits<std::uintmax_t>::max(), what);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

int requireParam(const Host& host, const std::string& name, const std::string& option)
{
    const ParamLookup found = findParam(host, name);
    if (found.index < 0) throw std::runtime_error(option + ": " + found.error);
    return found.index;
}

// Stores a project's value into parameter `index` by the same rules as
// --set: a value outside the parameter's valid range is refused, as a host
// never hands an effect one.
void applyProjectValue(Host& host, const EffectModule& module, int index, const ProjectValue& value,
                       const std::string& path)
{
    ParamSlot& slot = slotAt(host, index);
    PF_ParamDefUnion& u = slot.def.u;
    // Ends the function by throwing, so the statements that follow a refuse() call run only for an
    // accepted value.
    auto refuse = [&] {
        throw std::runtime_error("project " + path + ": parameter " + std::to_string(slot.diskId)
                                 + " (\"" + slot.def.name + "\") needs "
                                 + projectExpectedFor(slot));
    };
    using Kind = ProjectValue::Kind;
    switch (slot.def.param_type) {
    case PF_Param_POPUP:
    case PF_Param_SLIDER:
    case PF_Param_FLOAT_SLIDER:
    case PF_Param_ANGLE:
        // The kind is tested first, so that storeNumber sees `number` only when the project really
        // gave a number.
        if (value.kind != Kind::number || !storeNumber(slot, value.number)) refuse();
        break;
    case PF_Param_CHECKBOX:
        if (value.kind != Kind::boolean) refuse();
        u.bd.value = value.boolean ? 1 : 0;
        break;
    case PF_Param_COLOR: {
        // Three channels are accepted as well as four; [255, 128, 0] is stored with alpha 255,
        // while projectFromHost writes four.
        const auto& n = value.numbers;
        if (value.kind != Kind::numbers || (n.size() != 3 && n.size() != 4)
            || !std::all_of(n.begin(), n.end(), isChannel)) {
            refuse();
        }
        u.cd.value.red = static_cast<A_u_char>(n[0]);
        u.cd.value.green = static_cast<A_u_char>(n[1]);
        u.cd.value.blue = static_cast<A_u_char>(n[2]);
        u.cd.value.alpha = static_cast<A_u_char>(n.size() == 4 ? n[3] : 255);
        break;
    }
    case PF_Param_POINT:
        if (value.kind != Kind::numbers || value.numbers.size() != 2
            || !storePoint(slot, value.numbers[0], value.numbers[1])) {
            refuse();
        }
        break;
    case PF_Param_ARBITRARY_DATA:
        if (value.kind != Kind::bytes) refuse();
        unflattenArbitraryValue(host, module, index, value.bytes);
        break;
    default:
        refuse();
    }
}

void applyProject(Host& host, const EffectModule& module, const ProjectFile& project,
                  const std::string& path, std::ostream& messages)
{
    for (const auto& [diskId, value] : project.params) {
        int index = -1;
        // Starts at 1 because index 0 is the effect's input layer, not a control. The loop runs on
        // after a match, so if two parameters shared a disk ID the later one would be used.
        for (std::size_t i = 1; i < host.params.size(); ++i) {
            if (host.params[i].diskId == diskId) index = static_cast<int>(i);
        }
        if (index < 0) {
            messages << "virel: warning: project " << path << ": no parameter has disk ID "
                     << diskId << "; its value is ignored\n";
            continue;
        }
        const PF_ParamType type = slotAt(host, index).def.param_type;
        // Must come before applyProjectValue, which throws for types that hold no value. Here such
        // an entry gets a warning and the rest of the project is still applied.
        if (type == PF_Param_GROUP_START || type == PF_Param_GROUP_END || type == PF_Param_BUTTON) {
            messages << "virel: warning: project " << path << ": parameter " << diskId << " (\""
                     << slotAt(host, index).def.name << "\") holds no value; its value is ignored\n";
            continue;
        }
        applyProjectValue(host, module, index, value, path);
    }
}

void applyArt(Host& host, const EffectModule& module, const PreparedState& state,
              std::ostream& messages)
{
    // prepareState refuses --art together with --import, so one flag is enough to tell which of
    // them supplied state.art.
    const bool imported = !state.options.importFile.empty();
    const char* option = imported ? "--import" : "--art";
    const std::string& path = imported ? state.options.importFile : state.options.art;
    if (imported) {
        messages << displayLines(state.importMessage) << "\n";
    } else if (!decodeArtworkBlob(state.art.data(), state.art.size())) {
        messages << "virel: warning: " << path
                 << " is not a valid artwork blob; the effect shows the built-in wave\n";
    }
    // Works on a copy because `state` is const and its artwork must stay without the marker;
    // applying the same state to another host would otherwise append it twice.
    std::vector<std::uint8_t> bytes = state.art;
    bytes.insert(bytes.end(), kNewArtMarker, kNewArtMarker + kNewArtMarkerLength);

    // Both parameters are looked up before anything is replaced, so an effect lacking either one
    // fails with its artwork untouched.
    const int data = requireParam(host, "Imported Data", option);
    const int source = requireParam(host, "Source", option);
    replaceArbitraryValue(host, module, data, hostNewHandle(host, bytes));
    // Chooses the popup item by its text, so it does not depend on the item's position. No
    // PF_Cmd_USER_CHANGED_PARAM is sent for this change, unlike a supervised --set.
    const std::string error = setParamFromText(host, source, "Imported");
    if (!error.empty()) throw std::runtime_error(std::string(option) + ": Source cannot be set: " + error);
}

}  // namespace

// On a false return `i` has not moved, so the caller can try the same word as an option of its
// own. A repeated --project, --art or --import replaces the earlier value, whereas --set and
// --press add to their lists. The following word is taken as the value even if it looks like an
// option.
bool takeStateOption(const std::vector<std::string>& args, std::size_t& i, StateOptions& options)
{
    const std::string& word = args[i];
    if (word != "--project" && word != "--art" && word != "--import" && word != "--set"
        && word != "--press") {
        return false;
    }
    if (i + 1 >= args.size()) throw std::invalid_argument(word + " needs a value");
    const std::string& value = args[++i];
    if (word == "--project") options.project = value;
    if (word == "--art") options.art = value;
    if (word == "--import") options.importFile = value;
    if (word == "--set") options.sets.push_back(value);
    if (word == "--press") options.presses.push_back(value);
    return true;
}

PreparedState prepareState(const StateOptions& options)
{
    PreparedState state;
    state.options = options;
    if (!options.project.empty()) state.project = readProjectFile(options.project);
    if (!options.art.empty() && !options.importFile.empty()) {
        throw std::runtime_error("--art and --import both give the artwork: use one of them");
    }
    if (!options.art.empty()) state.art = readOptionFile(options.art, "artwork file");
    if (!options.importFile.empty()) {
        // An export file over the import flow's limit is refused unread, as
        // the effect refuses it.
        const std::optional<std::string> text =
            readInputFile(options.importFile, kMaxExportFileBytes, "export file");
        // An empty result means the file is over the limit, which is distinct from an empty file;
        // that one goes on to importExportText.
        if (!text) {
            throw std::runtime_error("--import " + options.importFile + ": "
                                     + std::string(kExportTooLargeMessage));
        }
        ImportOutcome outcome = importExportText(*text);
        if (!outcome.ok) {
            throw std::runtime_error("--import " + options.importFile + ": " + displayLines(outcome.message));
        }
        state.art = std::move(outcome.blob);
        state.importMessage = std::move(outcome.message);
    }
    return state;
}

// A refused text leaves the stored value alone, because the parsing and range checks come before
// the write. The returned phrase is worded to follow "expected", which applyState puts in front of
// it.
std::string setParamFromText(Host& host, int index, const std::string& value)
{
    ParamSlot& slot = slotAt(host, index);
    PF_ParamDefUnion& u = slot.def.u;
    double number = 0.0;
    switch (slot.def.param_type) {
    case PF_Param_POPUP: {
        const std::vector<std::string> items = popupItems(slot);
        const std::string wanted = lower(trimmed(value));
        // Item texts are tried before item numbers, ignoring case and surrounding spaces. With
        // items "Off|Low|High", " high " matches the third and stores 3, while "3" matches no text
        // and falls through to the numeric path, which also stores 3. An item whose text is itself
        // a number therefore wins over the item at that position.
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (lower(trimmed(items[i])) == wanted) {
                u.pd.value = static_cast<A_long>(i + 1);
                return "";
            }
        }
        [[fallthrough]];  // an item's number
    }
    case PF_Param_SLIDER:
    case PF_Param_FLOAT_SLIDER:
    case PF_Param_ANGLE:
        if (!parseNumber(value, number) || !storeNumber(slot, number)) return expectedFor(slot);
        return "";
    case PF_Param_CHECKBOX: {
        const std::string v = lower(trimmed(value));
        if (v == "on" || v == "1" || v == "true") {
            u.bd.value = 1;
        } else if (v == "off" || v == "0" || v == "false") {
            u.bd.value = 0;
        } else {
            return expectedFor(slot);
        }
        return "";
    }
    case PF_Param_COLOR:
        if (!parseColor(value, u.cd.value)) return expectedFor(slot);
        return "";
    case PF_Param_POINT: {
        // The parts may have spaces around them, as parseNumber trims: "10, 20.5" is stored as
        // 655360 and 1343488 in fixed point.
        const std::vector<std::string> parts = splitOn(value, ',');
        double x = 0.0, y = 0.0;
        if (parts.size() != 2 || !parseNumber(parts[0], x) || !parseNumber(parts[1], y)
            || !storePoint(slot, x, y)) {
            return expectedFor(slot);
        }
        return "";
    }
    default:
        return expectedFor(slot);
    }
}

// Changes are made as the options are worked through and are not undone, so after an exception the
// host keeps whatever was applied before the failing option.
void applyState(Host& host, const EffectModule& module, const PreparedState& state,
                std::ostream& messages)
{
    if (state.project) applyProject(host, module, *state.project, state.options.project, messages);
    if (!state.options.art.empty() || !state.options.importFile.empty()) {
        applyArt(host, module, state, messages);
    }

    for (const std::string& set : state.options.sets) {
        const std::string option = "--set " + set;
        // Splits at the first equals sign, so a value may contain others, but a parameter name
        // that contains one cannot be addressed this way.
        const std::size_t equals = set.find('=');
        if (equals == std::string::npos) {
            throw std::runtime_error(option + ": expected PARAM=VALUE");
        }
        const int index = requireParam(host, set.substr(0, equals), option);
        const std::string error = setParamFromText(host, index, set.substr(equals + 1));
        if (!error.empty()) throw std::runtime_error(option + ": expected " + error);
        // The new value is already in the host here, so the copies sendChanged makes show it to
        // the effect. The effect's reaction is taken over before the next --set is looked at,
        // which is why the order of several settings can matter.
        if (slotAt(host, index).def.flags & PF_ParamFlag_SUPERVISE) {
            sendChanged(host, module, index, option, messages);
        }
    }
    for (const std::string& press : state.options.presses) {
        const std::string option = "--press " + press;
        const int index = requireParam(host, press, option);
        // A button has no value to store, so the press consists of the change command alone, sent
        // whether or not the parameter is flagged as supervised.
        if (slotAt(host, index).def.param_type != PF_Param_BUTTON) {
            throw std::runtime_error(option + ": \"" + slotAt(host, index).def.name
                                     + "\" is not a button");
        }
        sendChanged(host, module, index, option, messages);
    }
}

// Slots are paired by index and the type is read from `from` alone, so both hosts must have the
// same parameter list. Values are copied field by field, which leaves the ranges and other
// definition data in `to` as its own setup made them.
void copyParamValues(Host& from, Host& to, const EffectModule& module)
{
    for (std::size_t i = 1; i < from.params.size() && i < to.params.size(); ++i) {
        const PF_ParamDefUnion& source = from.params[i].def.u;
        PF_ParamDefUnion& target = to.params[i].def.u;
        switch (from.params[i].def.param_type) {
        case PF_Param_POPUP:
            target.pd.value = source.pd.value;
            break;
        case PF_Param_SLIDER:
            target.sd.value = source.sd.value;
            break;
        case PF_Param_FLOAT_SLIDER:
            target.fs_d.value = source.fs_d.value;
            break;
        case PF_Param_ANGLE:
            target.ad.value = source.ad.value;
            break;
        case PF_Param_CHECKBOX:
            target.bd.value = source.bd.value;
            break;
        case PF_Param_COLOR:
            target.cd.value = source.cd.value;
            break;
        case PF_Param_POINT:
            target.td.x_value = source.td.x_value;
            target.td.y_value = source.td.y_value;
            break;
        case PF_Param_ARBITRARY_DATA:
            // Copying the handle would leave two hosts holding the same data, and disposing it
            // through one would break the other. Going through bytes gives `to` a value of its
            // own.
            unflattenArbitraryValue(to, module, static_cast<int>(i),
                                    flattenArbitraryValue(from, module, static_cast<int>(i)));
            break;
        default:
            break;  // group starts and ends, buttons
        }
    }
}

// The counterpart of applyProject: each type is written in the form applyProjectValue accepts. The
// numeric cases set just `number` and leave `kind` as constructed, and reading them back requires
// that to be Kind::number.
ProjectFile projectFromHost(Host& host, const EffectModule& module)
{
    ProjectFile project;
    project.layerWidth = host.layerWidth;
    project.layerHeight = host.layerHeight;
    using Kind = ProjectValue::Kind;
    for (std::size_t i = 1; i < host.params.size(); ++i) {
        const ParamSlot& slot = host.params[i];
        const PF_ParamDefUnion& u = slot.def.u;
        ProjectValue value;
        switch (slot.def.param_type) {
        case PF_Param_POPUP:
            value.number = u.pd.value;
            break;
        case PF_Param_SLIDER:
            value.number = u.sd.value;
            break;
        case PF_Param_FLOAT_SLIDER:
            value.number = u.fs_d.value;
            break;
        case PF_Param_ANGLE:
            // Dividing by a power of two is exact in a double, so 5898240 becomes 90 degrees and
            // toFixed turns it back into the same integer; saving and reloading does not drift.
            // Points are handled alike.
            value.number = u.ad.value / kFixedOne;
            break;
        case PF_Param_CHECKBOX:
            value.kind = Kind::boolean;
            value.boolean = u.bd.value != 0;
            break;
        case PF_Param_COLOR:
            value.kind = Kind::numbers;
            value.numbers = {double(u.cd.value.red), double(u.cd.value.green),
                             double(u.cd.value.blue), double(u.cd.value.alpha)};
            break;
        case PF_Param_POINT:
            value.kind = Kind::numbers;
            value.numbers = {u.td.x_value / kFixedOne, u.td.y_value / kFixedOne};
            break;
        case PF_Param_ARBITRARY_DATA:
            value.kind = Kind::bytes;
            value.bytes = flattenArbitraryValue(host, module, static_cast<int>(i));
            break;
        default:
            // Skips to the next parameter instead of just leaving the switch, so no entry is
            // stored under this disk ID and reloading the project does not warn about a parameter
            // that holds no value.
            continue;  // group starts and ends, buttons
        }
        project.params[slot.diskId] = std::move(value);
    }
    return project;
}
