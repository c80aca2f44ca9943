/*
 * Loads an effect module and accepts it when what it registers matches its PiPL. The PiPL is read
 * and checked first, so a bad one is refused before any code of the module runs; then the library
 * is opened, its two functions are resolved and registration is called. The callback stores the
 * module's answers in its Registration, which is compared with the PiPL field by field. An
 * EffectModule owns its library handle, so a failure at any later step closes the library when the
 * local module is destroyed. The path, registration and move code is shared with Windows; the
 * loader itself is for the other systems.
 */
#include "app/module_loader.h"

#include "app/host_runtime.h"
#include "host/sdk/plugin_entry.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <utility>

namespace {

// Runs inside the module's registration function; `inPtr` is the Registration that
// registerEffectModule() handed over. Strings are copied, so the module's pointers need not
// outlive the call. A second call overwrites the values of the first, and `calls` is what reveals
// it.
PF_Err recordRegistration(PF_PluginDataPtr inPtr, const A_u_char* inName,
                          const A_u_char* inMatchName, const A_u_char* inCategory,
                          const A_u_char* inEntryPointName, A_long inType,
                          A_long inPluginVersionMajor, A_long inPluginVersionMinor,
                          A_long inReservedInfo, const A_u_char* inSupportURL)
{
    auto text = [](const A_u_char* s) {
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    auto& r = *static_cast<Registration*>(inPtr);
    ++r.calls;
    r.name = text(inName);
    r.matchName = text(inMatchName);
    r.category = text(inCategory);
    r.entryPoint = text(inEntryPointName);
    r.kind = inType;
    r.specVersionMajor = inPluginVersionMajor;
    r.specVersionMinor = inPluginVersionMinor;
    r.reservedInfo = inReservedInfo;
    r.supportUrl = text(inSupportURL);
    return PF_Err_NONE;
}

#ifndef _WIN32
bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    try {
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        // A read that fails after the open (a folder opens on POSIX) throws.
        return false;
    }
    return !file.bad();
}

// Gives the callers one-line failure returns: the message goes out through `error` if wanted, and
// the empty module has a null `main`.
EffectModule failed(std::string* error, std::string message)
{
    if (error) *error = std::move(message);
    return EffectModule{};
}
#endif

}  // namespace

EffectModule::~EffectModule()
{
    unloadEffectModule(*this);
}

// The source's handle is set to null, otherwise its destructor would close the library that the
// new owner still uses.
EffectModule::EffectModule(EffectModule&& other) noexcept
    : path(std::move(other.path)),
      library(std::exchange(other.library, nullptr)),
      main(std::exchange(other.main, nullptr)),
      pipl(std::move(other.pipl)),
      registration(std::move(other.registration))
{
}

// The library held so far is closed before the new one is taken over. Without the self-check,
// assigning a module to itself would unload it.
EffectModule& EffectModule::operator=(EffectModule&& other) noexcept
{
    if (this != &other) {
        unloadEffectModule(*this);
        path = std::move(other.path);
        library = std::exchange(other.library, nullptr);
        main = std::exchange(other.main, nullptr);
        pipl = std::move(other.pipl);
        registration = std::move(other.registration);
    }
    return *this;
}

std::string piplPathFor(const std::string& modulePath)
{
    // Only the last extension is replaced: "lib/Virel.so" gives "lib/Virel.pipl", and a name
    // without one gets ".pipl" appended.
    return std::filesystem::path(modulePath).replace_extension(".pipl").string();
}

std::string checkRegistration(const Registration& r, const Pipl& pipl)
{
    // A missing property reads as empty text, so it agrees with a module that registered a null or
    // empty string there. Kind, entry point and API version are stricter: those properties must
    // exist.
    auto pascal = [&](std::string_view key) {
        const PiplProperty* p = findPiplProperty(pipl, key);
        return p ? piplPascalString(*p) : std::string();
    };
    const PiplProperty* kind = findPiplProperty(pipl, "kind");
    const PiplProperty* entry = findPiplProperty(pipl, "8664");
    const PiplProperty* spec = findPiplProperty(pipl, "eSVR");
    // Tested first because the other fields mean little otherwise: after no call they hold
    // defaults, after several just the last call's values.
    if (r.calls != 1)
        return "the module registered " + std::to_string(r.calls) + " times instead of once";
    if (!kind || A_long(piplU32(*kind)) != r.kind) return "registered kind differs from the PiPL";
    if (r.name != pascal("name"))
        return "registered name \"" + r.name + "\" differs from the PiPL's \"" + pascal("name") +
               "\"";
    if (r.category != pascal("catg"))
        return "registered category \"" + r.category + "\" differs from the PiPL's \"" +
               pascal("catg") + "\"";
    if (r.matchName != pascal("eMNA"))
        return "registered match name \"" + r.matchName + "\" differs from the PiPL's \"" +
               pascal("eMNA") + "\"";
    if (!entry || r.entryPoint != piplCString(*entry))
        return "registered entry point \"" + r.entryPoint + "\" differs from the PiPL";
    if (!spec || piplVersionPair(*spec) != std::pair<int, int>(r.specVersionMajor,
                                                               r.specVersionMinor))
        return "registered host API version differs from the PiPL";
    if (r.supportUrl != pascal("eURL")) return "registered support address differs from the PiPL";
    return {};
}

std::string registerEffectModule(EffectModule& module,
                                 PF_PluginDataEntryFunction2Func registerFn)
{
    // The callback gets `module.registration` back as its first argument. `calls` is not reset
    // here, so the module must come with a fresh Registration; registering the same one twice
    // would count 2 and be refused.
    const PF_Err err = registerFn(&module.registration, recordRegistration, hostBasicSuite(),
                                  "virel", "1.0");
    if (err != PF_Err_NONE) return "registration failed with error " + std::to_string(err);
    return checkRegistration(module.registration, module.pipl);
}

#ifndef _WIN32  // the Windows loader is module_loader_win.cpp
EffectModule loadEffectModule(const std::string& modulePath, std::string* error)
{
    const std::string piplPath = piplPathFor(modulePath);
    std::vector<std::uint8_t> bytes;
    if (!readFile(piplPath, bytes)) return failed(error, piplPath + ": cannot read the PiPL");
    std::string why;
    std::optional<Pipl> pipl = parsePipl(bytes, &why);
    if (!pipl) return failed(error, piplPath + ": " + why);
    const PiplProperty* kind = findPiplProperty(*pipl, "kind");
    if (!kind || A_long(piplU32(*kind)) != PF_PluginKind_EFFECT)
        return failed(error, piplPath + ": not an effect (kind is not eFKT)");
    const PiplProperty* entry = findPiplProperty(*pipl, "8664");
    if (!entry || piplCString(*entry).empty())
        return failed(error, piplPath + ": no x64 entry point (8664)");
    // Copied out while `pipl` is intact, since it is moved into the module below and `entry` was
    // looked up in it.
    const std::string entryName = piplCString(*entry);

    EffectModule module;
    module.path = modulePath;
    module.pipl = std::move(*pipl);
    // RTLD_NOW resolves the module's undefined functions at once, so a missing one fails here with
    // a message and not in the middle of a render. RTLD_LOCAL keeps its symbols out of the lookup
    // of libraries loaded later.
    module.library = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module.library) {
        const char* reason = dlerror();
        return failed(error, modulePath + ": cannot load the module: " +
                                 (reason ? reason : "unknown reason"));
    }
    auto entryPoint = reinterpret_cast<PF_EffectMainFunc>(dlsym(module.library, entryName.c_str()));
    if (!entryPoint)
        return failed(error, modulePath + ": no entry point \"" + entryName + "\"");
    auto registerFn = reinterpret_cast<PF_PluginDataEntryFunction2Func>(
        dlsym(module.library, "PluginDataEntryFunction2"));
    if (!registerFn) return failed(error, modulePath + ": no PluginDataEntryFunction2");

    const std::string refused = registerEffectModule(module, registerFn);
    if (!refused.empty()) return failed(error, modulePath + ": " + refused);
    // Set last, so a non-null `main` tells the caller that every check above has passed.
    module.main = entryPoint;
    return module;
}

// `main` points into the library and must not outlive it. Clearing the handle makes a second call
// harmless, as when the destructor follows an explicit unload; path, PiPL and registration stay
// readable.
void unloadEffectModule(EffectModule& module)
{
    module.main = nullptr;
    if (module.library) {
        dlclose(module.library);
        module.library = nullptr;
    }
}
#endif
