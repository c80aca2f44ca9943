#pragma once

// Reading a PiPL resource: the registration record a host reads before it
// loads an effect module. Layout, all little-endian: version (16-bit),
// reserved (32-bit), property count (32-bit), then per property: vendor,
// key, id, data length (all 32-bit), the data and zero bytes up to a
// multiple of 4. Vendors and keys are four-character codes held as 32-bit
// integers ('8BIM' is stored as the bytes "MIB8").

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct PiplProperty {
    std::uint32_t vendor = 0;
    std::uint32_t key = 0;
    std::uint32_t id = 0;
    std::vector<std::uint8_t> data;
};

struct Pipl {
    int version = 0;
    std::vector<PiplProperty> properties;
};

// fourCharCode()
//
// Returns the 32-bit integer of a four-character code ("eFKT"); other
// lengths give 0.
std::uint32_t fourCharCode(std::string_view code);

// parsePipl()
//
// Returns the resource in `bytes`, or nothing with `*error` set (when not
// null) when the bytes are truncated, a property runs past the end, or
// bytes are left over after the last property.
std::optional<Pipl> parsePipl(std::span<const std::uint8_t> bytes, std::string* error);

// findPiplProperty()
//
// Returns the first property with vendor '8BIM' and the key `key`, or null.
const PiplProperty* findPiplProperty(const Pipl& pipl, std::string_view key);

// piplPascalString(), piplCString(), piplU32(), piplVersionPair()
//
// Read a property's data as a Pascal string (length byte and characters;
// empty when the length runs past the data), a zero-terminated string, a
// 32-bit integer (0 when shorter than 4 bytes), or two 16-bit values
// major, minor.
std::string piplPascalString(const PiplProperty& property);
std::string piplCString(const PiplProperty& property);
std::uint32_t piplU32(const PiplProperty& property);
std::pair<int, int> piplVersionPair(const PiplProperty& property);
