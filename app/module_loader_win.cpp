// Loading the effect module on Windows, as the host does there: the PiPL is
// the module's own resource (type "PiPL", id 16000, language 1033), read
// through the resource API once the module is mapped; the entry point named
// by its x64 code property and PluginDataEntryFunction2 are resolved with
// GetProcAddress.

#include "app/module_loader.h"


#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <utility>

namespace {

constexpr WORD kPiplResourceId = 16000;
// MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US): the language the PiPL is stored under.
constexpr WORD kPiplLanguage = 1033;

EffectModule failed(std::string* error, std::string message)
{
    if (error) *error = std::move(message);
    return EffectModule{};
}

// `utf8` as UTF-16 for the wide system calls; empty when it is not UTF-8.
std::wstring widePath(const std::string& utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                           static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                        static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string lastErrorText()
{
    return "system error " + std::to_string(GetLastError());
}

// The bytes of the module's PiPL resource, or false when it has none.
bool piplResource(HMODULE library, std::vector<std::uint8_t>& bytes)
{
    HRSRC found = FindResourceExW(library, L"PiPL", MAKEINTRESOURCEW(kPiplResourceId),
                                  kPiplLanguage);
    if (found == nullptr) return false;
    HGLOBAL loaded = LoadResource(library, found);
    const DWORD size = SizeofResource(library, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (data == nullptr) return false;
    const auto* begin = static_cast<const std::uint8_t*>(data);
    bytes.assign(begin, begin + size);
    return true;
}

template <typename Function>
Function procedure(HMODULE library, const std::string& name)
{
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(library, name.c_str())));
}

}  // namespace

EffectModule loadEffectModule(const std::string& modulePath, std::string* error)
{
    const std::wstring path = widePath(modulePath);
    if (path.empty()) return failed(error, modulePath + ": not a valid module path");

    EffectModule module;
    module.path = modulePath;
    HMODULE library = LoadLibraryW(path.c_str());
    if (library == nullptr)
        return failed(error, modulePath + ": cannot load the module: " + lastErrorText());
    module.library = library;

    std::vector<std::uint8_t> bytes;
    if (!piplResource(library, bytes))
        return failed(error, modulePath + ": no PiPL resource (PiPL 16000)");
    std::string why;
    std::optional<Pipl> pipl = parsePipl(bytes, &why);
    if (!pipl) return failed(error, modulePath + ": PiPL resource: " + why);
    const PiplProperty* kind = findPiplProperty(*pipl, "kind");
    if (!kind || A_long(piplU32(*kind)) != PF_PluginKind_EFFECT)
        return failed(error, modulePath + ": not an effect (kind is not eFKT)");
    const PiplProperty* entry = findPiplProperty(*pipl, "8664");
    if (!entry || piplCString(*entry).empty())
        return failed(error, modulePath + ": no x64 entry point (8664)");
    const std::string entryName = piplCString(*entry);
    module.pipl = std::move(*pipl);

    const auto entryPoint = procedure<PF_EffectMainFunc>(library, entryName);
    if (!entryPoint)
        return failed(error, modulePath + ": no entry point \"" + entryName + "\"");
    const auto registerFn =
        procedure<PF_PluginDataEntryFunction2Func>(library, "PluginDataEntryFunction2");
    if (!registerFn) return failed(error, modulePath + ": no PluginDataEntryFunction2");

    const std::string refused = registerEffectModule(module, registerFn);
    if (!refused.empty()) return failed(error, modulePath + ": " + refused);
    module.main = entryPoint;
    return module;
}

void unloadEffectModule(EffectModule& module)
{
    module.main = nullptr;
    if (module.library) {
        FreeLibrary(static_cast<HMODULE>(module.library));
        module.library = nullptr;
    }
}
