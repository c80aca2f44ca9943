#pragma once

// Pieces of JSON text for the command's output. Numbers are written in the
// shortest form that reads back as exactly the value held (std::to_chars).

#include <string>
#include <string_view>

// jsonString()
//
// Returns `text` as a quoted JSON string: quotes, backslashes and control
// characters escaped, everything else (UTF-8 included) as it is.
std::string jsonString(std::string_view text);

// jsonNumber()
//
// Returns `value` in shortest round-trip form ("3600", "-0.12", "1e+300");
// NaN and infinities, which JSON cannot hold, give "null".
std::string jsonNumber(double value);
