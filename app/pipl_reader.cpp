/*
 * Turns the bytes of a PiPL resource into a Pipl and interprets single properties of it.
 * parsePipl() walks the input once with a Reader and copies each property's data, so the result
 * does not depend on the input staying alive. findPiplProperty() then picks a property by key, and
 * the remaining functions decode its data, giving an empty or zero result when the data is too
 * short.
 */
#include "app/pipl_reader.h"

namespace {

// Little-endian cursor over the input. u16() and u32() do not check bounds, so has() must have
// confirmed the bytes first; `at` then never passes the end and the subtraction in has() cannot
// wrap.
struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;

    bool has(std::size_t n) const { return bytes.size() - at >= n; }
    std::uint32_t u16()
    {
        std::uint32_t v = bytes[at] | (std::uint32_t(bytes[at + 1]) << 8);
        at += 2;
        return v;
    }
    std::uint32_t u32()
    {
        // The low half is read in its own statement because C++ does not fix the order of two
        // u16() calls within one expression.
        std::uint32_t lo = u16();
        return lo | (u16() << 16);
    }
};

bool fail(std::string* error, std::string message)
{
    if (error) *error = std::move(message);
    return false;
}

}  // namespace

std::uint32_t fourCharCode(std::string_view code)
{
    if (code.size() != 4) return 0;
    std::uint32_t v = 0;
    // The cast stops a negative char from being sign-extended over the characters already shifted
    // in.
    for (char c : code) v = (v << 8) | std::uint8_t(c);
    return v;
}

std::optional<Pipl> parsePipl(std::span<const std::uint8_t> bytes, std::string* error)
{
    constexpr std::size_t kHeaderBytes = 10;
    constexpr std::size_t kPropertyHeaderBytes = 16;
    Reader in{bytes};
    if (!in.has(kHeaderBytes)) {
        fail(error, "PiPL truncated: no header");
        return std::nullopt;
    }
    Pipl pipl;
    pipl.version = int(in.u16());
    in.u32();  // reserved
    const std::uint32_t count = in.u32();
    // Nothing is reserved from `count`, so a count larger than the data ends in the truncation
    // error.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!in.has(kPropertyHeaderBytes)) {
            fail(error, "PiPL truncated in property " + std::to_string(i + 1));
            return std::nullopt;
        }
        PiplProperty p;
        p.vendor = in.u32();
        p.key = in.u32();
        p.id = in.u32();
        const std::uint32_t length = in.u32();
        // Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
        const std::size_t padded = (std::size_t(length) + 3) / 4 * 4;
        if (!in.has(length)) {
            fail(error, "PiPL property " + std::to_string(i + 1) + " runs past the end");
            return std::nullopt;
        }
        p.data.assign(bytes.begin() + std::ptrdiff_t(in.at),
                      bytes.begin() + std::ptrdiff_t(in.at + length));
        // The last property's padding may be missing.
        in.at += in.has(padded) ? padded : length;
        pipl.properties.push_back(std::move(p));
    }
    if (in.at != bytes.size()) {
        fail(error, "PiPL has " + std::to_string(bytes.size() - in.at) +
                        " bytes after its last property");
        return std::nullopt;
    }
    return pipl;
}

// The pointer refers into `pipl.properties` and is valid only while that vector is unchanged.
const PiplProperty* findPiplProperty(const Pipl& pipl, std::string_view key)
{
    const std::uint32_t vendor = fourCharCode("8BIM");
    const std::uint32_t wanted = fourCharCode(key);
    for (const PiplProperty& p : pipl.properties) {
        if (p.vendor == vendor && p.key == wanted) return &p;
    }
    return nullptr;
}

std::string piplPascalString(const PiplProperty& property)
{
    if (property.data.empty()) return {};
    const std::size_t n = property.data[0];
    if (n + 1 > property.data.size()) return {};
    return std::string(property.data.begin() + 1, property.data.begin() + 1 + std::ptrdiff_t(n));
}

std::string piplCString(const PiplProperty& property)
{
    std::string text;
    for (std::uint8_t c : property.data) {
        if (c == 0) break;
        text.push_back(char(c));
    }
    return text;
}

std::uint32_t piplU32(const PiplProperty& property)
{
    const auto& d = property.data;
    if (d.size() < 4) return 0;
    return d[0] | (std::uint32_t(d[1]) << 8) | (std::uint32_t(d[2]) << 16) |
           (std::uint32_t(d[3]) << 24);
}

std::pair<int, int> piplVersionPair(const PiplProperty& property)
{
    const auto& d = property.data;
    if (d.size() < 4) return {0, 0};
    // Bytes 0D 00 1C 00 give {13, 28}.
    return {d[0] | (d[1] << 8), d[2] | (d[3] << 8)};
}
