#pragma once

// What the tests and their automation server (automation_server.cpp) agree
// on: the server's class, its method id and the description of the script
// error it raises.

#include <windows.h>

// {5E0C9F3A-7B21-4C6D-9A8E-3F41D2B7C605}, a class of the tests' own.
inline constexpr CLSID kServerClass = {
    0x5e0c9f3a, 0x7b21, 0x4c6d, {0x9a, 0x8e, 0x3f, 0x41, 0xd2, 0xb7, 0xc6, 0x05}};
inline constexpr const wchar_t* kServerClassText = L"{5E0C9F3A-7B21-4C6D-9A8E-3F41D2B7C605}";

inline constexpr DISPID kDoJavaScriptFileId = 1;

// Non-ASCII on purpose: the description crosses back to UTF-8.
inline constexpr const wchar_t* kScriptErrorText =
    L"Fehler in Zeile 3: \u201Eauswahl\u201C ist undefiniert";
inline constexpr const char* kScriptErrorTextUtf8 =
    "Fehler in Zeile 3: \xE2\x80\x9E" "auswahl\xE2\x80\x9C ist undefiniert";
