/*
 * Turns comma-separated export text into dot records in one pass over its lines. The first
 * characters of a line choose the row reader: artboard rows write into the caller's rectangle,
 * path rows are collected aside, and anything else is tried as a dot row. Each row reader returns
 * nothing for a row it cannot use, so one bad row does not stop the rest. Paths are sampled only
 * after the last line, because each remembers its place as an index into the list of dot rows.
 */
#include "import/export_reader.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

constexpr std::size_t kDotFieldCount = 11;
constexpr int kPathLeadingFields = 6;  // red, green, blue, opacity, blend, clip
constexpr double kColourScale = 255.0;
constexpr double kOpacityScale = 100.0;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number read from the front of some text, and where the text goes on.
template <class T>
struct Parsed {
    T value{};
    std::string_view rest;
};

// Reads a decimal floating-point number (fractions and exponents allowed)
// after leading blanks. Nothing else counts as a number: no hexadecimal, no
// "inf" or "nan". A value beyond the double range gives nothing.
std::optional<Parsed<double>> readDouble(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    // The sign is taken here because from_chars refuses a leading plus. The check below then
    // demands a digit, or a point followed by one, which shuts out a second sign, "inf" and "nan":
    // "-.5" gives -0.5, "+-5" gives nothing.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const bool startsNumber = i < text.size() && (isDigit(text[i]) ||
                                                  (text[i] == '.' && i + 1 < text.size() && isDigit(text[i + 1])));
    if (!startsNumber) return std::nullopt;
    double value = 0.0;
    // The general format has no hexadecimal, so "0x1F" reads as 0 and leaves "x1F" in rest.
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value,
                                              std::chars_format::general);
    if (error != std::errc()) return std::nullopt;
    return Parsed<double>{negative ? -value : value, text.substr(static_cast<std::size_t>(end - text.data()))};
}

// Reads a base-10 integer after leading blanks; one outside the 32-bit range
// gives nothing.
std::optional<Parsed<std::int32_t>> readInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    // from_chars handles a minus itself but not a plus, so a plus is stepped over only when a
    // digit follows it.
    if (i < text.size() && text[i] == '+' && i + 1 < text.size() && isDigit(text[i + 1])) ++i;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value, 10);
    if (error != std::errc()) return std::nullopt;
    return Parsed<std::int32_t>{value, text.substr(static_cast<std::size_t>(end - text.data()))};
}

// A whole field as a number; characters after the number are ignored.
std::optional<double> fieldDouble(std::string_view field) {
    // Only the front of the field has to be a number: "12pt" gives 12, while an empty field gives
    // nothing.
    const auto parsed = readDouble(field);
    if (!parsed) return std::nullopt;
    return parsed->value;
}

std::optional<std::int32_t> fieldInt(std::string_view field) {
    const auto parsed = readInt(field);
    if (!parsed) return std::nullopt;
    return parsed->value;
}

bool isLighteningBlend(std::string_view blend) {
    // The search is case-sensitive and matches anywhere in the field, so a suffix such as ";NZ"
    // does not disturb it.
    return blend.find("SCREEN") != std::string_view::npos || blend.find("LIGHTEN") != std::string_view::npos ||
           blend.find("COLORDODGE") != std::string_view::npos;
}

// Splits off the text before the next comma; false when there is none.
bool takeField(std::string_view& text, std::string_view& field) {
    const std::size_t comma = text.find(',');
    // On failure both arguments stay as they were. An empty field between two commas still counts
    // as a field.
    if (comma == std::string_view::npos) return false;
    field = text.substr(0, comma);
    text.remove_prefix(comma + 1);
    return true;
}

// "A,left,top,right,bottom": reads up to four comma-separated numbers in
// order; the values after the first that does not read keep what they had.
void readArtboardRow(std::string_view rest, ArtboardRect& artboard) {
    // The slots follow the order of the row. With "1,2,x,4" left becomes 1 and top 2, then reading
    // stops and right and bottom keep their earlier values.
    double* slots[4] = {&artboard.left, &artboard.top, &artboard.right, &artboard.bottom};
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            if (rest.empty() || rest.front() != ',') return;
            rest.remove_prefix(1);
        }
        const auto parsed = readDouble(rest);
        if (!parsed) return;
        *slots[k] = parsed->value;
        rest = parsed->rest;
    }
}

// "G,red,green,blue,opacity,blend,clip,subpaths" (the "G," already removed).
std::optional<ExportPath> readPathRow(std::string_view rest, std::size_t insertionIndex) {
    std::string_view fields[kPathLeadingFields];
    // All six leading fields must end in a comma, so what remains in rest afterwards is the
    // subpaths field alone.
    for (std::string_view& field : fields) {
        if (!takeField(rest, field)) return std::nullopt;
    }
    const auto red = fieldDouble(fields[0]);
    const auto green = fieldDouble(fields[1]);
    const auto blue = fieldDouble(fields[2]);
    const auto opacity = fieldDouble(fields[3]);
    if (!red || !green || !blue || !opacity) return std::nullopt;

    ExportPath path;
    path.red = static_cast<float>(*red / kColourScale);
    path.green = static_cast<float>(*green / kColourScale);
    path.blue = static_cast<float>(*blue / kColourScale);
    path.opacity = static_cast<float>(*opacity / kOpacityScale);
    path.additive = isLighteningBlend(fields[4]);
    path.nonZero = fields[4].find(";NZ") != std::string_view::npos;

    // A clip needs four numbers separated by blanks. With fewer, hasClip stays false and the path
    // is kept without a clip; text after the fourth number is ignored.
    if (fields[5] != "-") {
        double clip[4];
        std::string_view text = fields[5];
        int read = 0;
        for (; read < 4; ++read) {
            const auto parsed = readDouble(text);
            if (!parsed) break;
            clip[read] = parsed->value;
            text = parsed->rest;
        }
        if (read == 4) {
            path.hasClip = true;
            path.clipMinX = clip[0];
            path.clipMinY = clip[1];
            path.clipMaxX = clip[2];
            path.clipMaxY = clip[3];
        }
    }

    // The subpaths field runs to the end of the line.
    while (true) {
        const std::size_t bar = rest.find('|');
        // Without a bar the count is npos, and substr then takes all that is left as the last
        // piece.
        std::string_view piece = rest.substr(0, bar);
        ExportPolygon polygon;
        // Points are added only as complete pairs, so "0 0 10 0 10 10 5" gives three points and
        // the lone 5 is dropped. The first text that is not a number ends the piece.
        for (;;) {
            const auto x = readDouble(piece);
            if (!x) break;
            const auto y = readDouble(x->rest);
            if (!y) break;
            polygon.push_back({x->value, y->value});
            piece = y->rest;
        }
        // Fewer than three points enclose no area, so such a piece is dropped while the other
        // pieces of the path are kept.
        if (polygon.size() >= 3) path.subpaths.push_back(std::move(polygon));
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    if (path.subpaths.empty()) return std::nullopt;
    path.insertionIndex = insertionIndex;
    return path;
}

// "x,y,width,height,red,green,blue,opacity,blend,lineId,order[,...]".
std::optional<ExportRecord> readDotRow(std::string_view line) {
    std::string_view fields[kDotFieldCount];
    std::size_t count = 0;
    // The loop stops at the eleventh field, leaving further ones unread, or at the last comma-free
    // piece. A row of ten fields ends with count at 10 and is rejected below.
    for (std::string_view rest = line; count < kDotFieldCount;) {
        const std::size_t comma = rest.find(',');
        fields[count++] = rest.substr(0, comma);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (count < kDotFieldCount) return std::nullopt;

    double numbers[8];
    // Fields 0 to 7 are numbers, field 8 is the blend text, and fields 9 and 10 are read as
    // integers further down.
    for (int k = 0; k < 8; ++k) {
        const auto value = fieldDouble(fields[k]);
        if (!value) return std::nullopt;
        numbers[k] = *value;
    }
    const auto lineId = fieldInt(fields[9]);
    const auto order = fieldInt(fields[10]);
    if (!lineId || !order) return std::nullopt;

    ExportRecord dot;
    dot.x = numbers[0];
    dot.y = numbers[1];
    dot.width = numbers[2];
    dot.height = numbers[3];
    dot.red = static_cast<float>(numbers[4] / kColourScale);
    dot.green = static_cast<float>(numbers[5] / kColourScale);
    dot.blue = static_cast<float>(numbers[6] / kColourScale);
    dot.opacity = static_cast<float>(numbers[7] / kOpacityScale);
    dot.additive = isLighteningBlend(fields[8]);
    dot.lineId = *lineId;
    dot.order = *order;
    dot.fromPath = false;
    // Keeps the rule of ExportRecord that both sizes are greater than 0; a row with a width of 0
    // is skipped like a malformed one.
    if (!(dot.width > 0.0 && dot.height > 0.0)) return std::nullopt;
    return dot;
}

}  // namespace

bool readExportFile(std::string_view text, std::vector<ExportRecord>& dots, std::string* message,
                    ArtboardRect* artboard, const SamplingLimits& limits) {
    // Reset before reading, so that values from an earlier call do not survive when the text has
    // no artboard row.
    if (artboard) *artboard = ArtboardRect{};

    std::vector<ExportPath> paths;
    bool firstLine = true;
    // Every CR ends a line as LF does, so CR LF ends one line followed by an
    // empty one, which is skipped.
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        // The last line may lack a line end. npos + 1 would wrap to 0 and remove nothing, so the
        // loop would never finish; the whole rest is removed instead.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Empty lines are skipped before the header test, so a header may still follow blank lines
        // at the top.
        if (line.empty()) continue;
        if (firstLine) {
            firstLine = false;
            if (line.starts_with("cx")) continue;
        }
        if (line.starts_with("A,")) {
            // A later artboard row overwrites the values it can read.
            if (artboard) readArtboardRow(line.substr(2), *artboard);
        } else if (line.starts_with("G,")) {
            // The index counts the dots already in the list, including those the caller passed in.
            // After two dot rows into an empty list, a path gets index 2 and its dots belong
            // before the third row's dot.
            if (auto path = readPathRow(line.substr(2), dots.size())) paths.push_back(std::move(*path));
        } else if (auto dot = readDotRow(line)) {
            dots.push_back(*dot);
        }
    }

    // Must follow the loop: adding sampled dots earlier would shift the list and make later
    // insertion indexes wrong.
    sampleStrokedPaths(paths, dots, limits);
    // Dots that were in the list before the call count too, so only a list that is still empty
    // gives the message.
    if (dots.empty()) {
        if (message) *message = kNoDotsMessage;
        return false;
    }
    return true;
}
