#pragma once

// Who the effect is, in the one place that the PiPL writer, the registration
// call and the global-setup answer all read from. Plain values only: the PiPL
// writer in tools/ includes this header without the host API.

#include <cstdint>

namespace identity {

inline constexpr const char* displayName = "Virel";
inline constexpr const char* category = "Virel";
inline constexpr const char* matchName = "VIREL Virel";
inline constexpr const char* entryPointName = "EffectMain";
inline constexpr const char* supportUrl = "https://virel.example/";

// Host API version the effect is written against: 13.29.
inline constexpr int specVersionMajor = 13;
inline constexpr int specVersionMinor = 29;

// PiPL format version: 2.0.
inline constexpr int piplVersionMajor = 2;
inline constexpr int piplVersionMinor = 0;

// Reserved info passed at registration.
inline constexpr int reservedInfo = 8;

// Effect version in the host's packed layout: version 1, subversion 0,
// bug-fix 0, stage 0 (development), build 7.
inline constexpr std::uint32_t packVersion(std::uint32_t version, std::uint32_t subversion,
                                           std::uint32_t bugfix, std::uint32_t stage,
                                           std::uint32_t build)
{
    return (version << 19) | (subversion << 15) | (bugfix << 11) | (stage << 9) | build;
}
inline constexpr std::uint32_t effectVersion = packVersion(1, 0, 0, 0, 7);
static_assert(effectVersion == 0x80007);

// Global flags: non-parameter vary, deep colour aware, send update-params-UI.
inline constexpr std::uint32_t outFlags = 0x06000004;
// Global flags 2: smart render, float colour aware, threaded rendering.
inline constexpr std::uint32_t outFlags2 = 0x08001400;

// Major and minor version for the about text.
inline constexpr int aboutVersionMajor = 1;
inline constexpr int aboutVersionMinor = 0;

}  // namespace identity
