#pragma once

// What the "Import Selection" button runs: find Illustrator, hand it the
// export script, read back the export file it writes and turn it into an
// artwork blob, with the one message the user sees afterwards. Runs on the
// host's user-interface thread and blocks until Illustrator has finished.
//
//   std::vector<std::uint8_t> blob;
//   float aspect = 0.5625f;
//   std::string message;
//   if (importFromIllustrator(blob, aspect, message)) store(blob);
//   show(message);  // "\r" separates lines
//
// The script and the export file live in the temporary folder as
// "virel_export_<process id>.jsx" and ".csv" only for the duration of the
// call.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/illustrator_bridge.h"
#include "import/import_text.h"

inline constexpr std::string_view kIllustratorNotRunningMessage =
    "Adobe Illustrator is not running. Open your artwork in Illustrator, select the dots or "
    "lines, then press Import again.";
inline constexpr std::string_view kNoExportFileMessage =
    "Could not talk to Illustrator. Make sure Illustrator is open and not showing a dialog, then "
    "press Import again.";
inline constexpr std::string_view kImportOutOfMemoryMessage =
    "Not enough memory to import the Illustrator selection.";

// Most bytes of the import message shown to the user: the host's dialog
// takes no more. Cut with utf8Prefix().
inline constexpr std::size_t kMaxImportMessageBytes = 250;

// Most bytes of Illustrator's error text shown after kNoExportFileMessage.
inline constexpr std::size_t kMaxBridgeErrorBytes = 200;

// Largest export file read. A selection of millions of dots stays far below
// it (the built-in wave's 57,348 dots would be about 3 MB); anything larger
// is refused before it is read, so it cannot exhaust the host's memory.
inline constexpr std::uintmax_t kMaxExportFileBytes = 256u * 1024u * 1024u;

// importFromIllustrator()
//
// Runs one import through `bridge`. Returns true when an artwork was built;
// `blob` then holds its artwork blob and `aspect` its aspect (both are left
// alone otherwise). `message` is set in every outcome. Expected failures
// (Illustrator not running or not answering, the script's own error, nothing
// usable selected, a file too large, memory running out) end in a message,
// never an exception.
bool importFromIllustrator(const IllustratorBridge& bridge, std::vector<std::uint8_t>& blob,
                           float& aspect, std::string& message);

// importFromIllustrator()
//
// The same through the bridge to this machine's Illustrator.
bool importFromIllustrator(std::vector<std::uint8_t>& blob, float& aspect, std::string& message);

// exportFileStem()
//
// Returns "<folder>virel_export_<processId>", the two temporary files' path
// without extension; `folder` ends in "/".
std::string exportFileStem(std::string_view folder, std::int64_t processId);

// utf8Prefix()
//
// Returns the longest start of `text` of at most `maxBytes` bytes that does
// not end inside a UTF-8 sequence. Bytes that are not UTF-8 are cut as bytes.
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);
