// The bridge on systems without Illustrator automation (Linux, macOS builds of
// the command-line host): no Illustrator is ever running, folders come from
// the XDG conventions, and the UTF-8/UTF-16 conversions are done here.

#include "import/illustrator_bridge.h"

#include <cstdlib>
#include <unistd.h>

namespace {

// The variable's value, or empty when it is unset.
std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

constexpr char32_t kMaxCodePoint = 0x10FFFF;

// Surrogate values are reserved for UTF-16 pairs and are not characters themselves, so toUtf16()
// refuses UTF-8 that encodes one; otherwise its output could hold an unpaired surrogate that
// toUtf8() rejects.
bool isSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

}  // namespace

std::int32_t findRunningIllustrator()
{
    return -1;
}

std::string runIllustratorScript(const std::string& /*scriptPath*/, std::int32_t /*majorVersion*/)
{
    return "Illustrator automation is not available on this system.";
}

std::string tempFolder()
{
    std::string folder = environmentValue("TMPDIR");
    // An unset and an empty TMPDIR both arrive as empty text. The default set here also guarantees
    // that back() below has a character to read.
    if (folder.empty()) {
        folder = "/tmp/";
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string appDataFolder()
{
    // XDG asks to ignore a relative XDG_DATA_HOME.
    std::string base = environmentValue("XDG_DATA_HOME");
    if (base.empty() || base.front() != '/') {
        const std::string home = environmentValue("HOME");
        base = home.empty() ? std::string() : home + "/.local/share";
    }
    // Stripping every trailing slash avoids a doubled separator: "/data//" gives "/data/Virel". A
    // base of "/" shrinks to empty and gives "/Virel", the same result as with no HOME.
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base + "/Virel";
}

std::int64_t currentProcessId()
{
    return static_cast<std::int64_t>(getpid());
}

std::u16string toUtf16(std::string_view utf8)
{
    std::u16string out;
    // No UTF-8 sequence yields more UTF-16 units than it has bytes, so this one reservation is
    // enough.
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 0;
        char32_t c = 0;
        char32_t smallest = 0;  // below this the sequence is overlong
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
            smallest = 0x10000;
        } else {
            // A stray continuation byte (0x80 to 0xBF) or a lead of 0xF8 and above voids the whole
            // text, not just this character.
            return {};
        }
        // Keeps utf8[i + k] below in range when the text ends inside a sequence. The subtraction
        // cannot wrap because i is below the size.
        if (utf8.size() - i < length) {
            return {};
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) {
                return {};
            }
            // Each continuation byte appends six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            c = (c << 6) | (next & 0x3F);
        }
        // Only the finished value shows these errors: C0 80 decodes to 0, below 0x80, and F4 90 80
        // 80 to 0x110000, above the maximum.
        if (c < smallest || c > kMaxCodePoint || isSurrogate(c)) {
            return {};
        }
        if (c >= 0x10000) {
            // The remaining 20 bits are split ten and ten: U+1F600 leaves 0xF600, which becomes
            // D83D DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    return out;
}

std::string toUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (c >= 0xDC00 && c <= 0xDFFF) {
            return {};  // a trail surrogate without its lead
        }
        if (c >= 0xD800 && c <= 0xDBFF) {
            // The end test must come first, since it guards both reads of the next unit.
            if (i + 1 == utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF) {
                return {};
            }
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            // The trail unit is consumed here; left to the next pass, it would be rejected as
            // lacking its lead.
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
