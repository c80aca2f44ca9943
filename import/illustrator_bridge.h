#pragma once

// The import's face to a running Illustrator: finding it and its major
// version, having it run a script file, and the per-user folders and text
// conversions the import needs. Each platform supplies one source file that
// implements the free functions below (illustrator_bridge_posix.cpp here, a
// Win32 + COM one on Windows). All text is UTF-8; UTF-16 appears only at the
// edge to the operating system.
//
//   std::int32_t version = findRunningIllustrator();
//   if (version >= 0) error = runIllustratorScript(tempFolder() + "x.jsx", version);
//
// IllustratorBridge bundles the calls the import flow makes, so that tests can
// drive the flow with a scripted Illustrator instead of the real one.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// findRunningIllustrator()
//
// Returns -1 when no Illustrator process runs (or the process list cannot be
// read); otherwise the highest major version among the running Illustrator
// processes, where a process whose version cannot be read counts as 0.
// Without Illustrator automation on the platform: always -1.
std::int32_t findRunningIllustrator();

// runIllustratorScript()
//
// Has Illustrator (of `majorVersion`, or whichever is registered when that
// version is below 1 or unknown) run the JavaScript file at `scriptPath`
// (UTF-8, forward slashes) and returns once the script has finished. Returns
// an empty text on success, otherwise Illustrator's own error description or
// a text naming the failing system result code.
std::string runIllustratorScript(const std::string& scriptPath, std::int32_t majorVersion);

// tempFolder()
//
// Returns the user's temporary folder, UTF-8, with forward slashes and a
// trailing "/". Never empty: falls back to the system's default folder.
std::string tempFolder();

// appDataFolder()
//
// Returns the effect's folder under the user's roaming application data
// ("<folder>/Virel", with the platform's separator before "Virel"), or just
// the separator and "Virel" when the user folder cannot be found. The folder
// is not created.
std::string appDataFolder();

// currentProcessId()
//
// Returns the id of the process the effect runs in (the host's).
std::int64_t currentProcessId();

// toUtf16()
//
// Returns `utf8` as UTF-16. Lossless; an empty input, or one that is not
// well-formed UTF-8, gives an empty result.
std::u16string toUtf16(std::string_view utf8);

// toUtf8()
//
// Returns `utf16` as UTF-8. Lossless; an empty input, or one with an unpaired
// surrogate, gives an empty result.
std::string toUtf8(std::u16string_view utf16);

// The Illustrator calls of one import, as replaceable functions. The system
// bridge binds the free functions above.
struct IllustratorBridge {
    std::function<std::int32_t()> findRunningIllustrator;
    std::function<std::string(const std::string& scriptPath, std::int32_t majorVersion)>
        runIllustratorScript;
    std::function<std::string()> tempFolder;
    std::function<std::int64_t()> currentProcessId;
};

// systemIllustratorBridge()
//
// Returns the bridge to the Illustrator of this machine.
inline IllustratorBridge systemIllustratorBridge()
{
    return IllustratorBridge{&::findRunningIllustrator, &::runIllustratorScript, &::tempFolder,
                             &::currentProcessId};
}
