#pragma once

// The export script that Illustrator runs for an import: a JavaScript program
// compiled into the module in scrambled form, with the placeholder "__OUT__"
// inside a double-quoted string literal where the export file's path belongs.
//
//   std::string script = fillExportScript(exportScriptTemplate(), csvPath);

#include <string>
#include <string_view>

// The placeholder the template carries where the export file's path goes.
inline constexpr std::string_view kExportPathPlaceholder = "__OUT__";

// exportScriptTemplate()
//
// Returns the unscrambled script text, placeholder included.
std::string exportScriptTemplate();

// javaScriptStringContent()
//
// Returns `text` (UTF-8) escaped for the inside of a double-quoted JavaScript
// string literal that reads back as exactly `text`. The result is pure
// ASCII: quotes and backslashes are escaped, and control characters and every
// non-ASCII character become \uXXXX (UTF-16 units), so the literal survives
// whatever encoding Illustrator assumes for the script file. A byte that is
// not part of well-formed UTF-8 becomes the \u00XX of its value.
std::string javaScriptStringContent(std::string_view text);

// fillExportScript()
//
// Returns `scriptTemplate` with its first placeholder replaced by
// `exportPath` in escaped form (see javaScriptStringContent). A template of
// 6 characters or fewer, or one without the placeholder, comes back unchanged.
std::string fillExportScript(std::string_view scriptTemplate, std::string_view exportPath);
