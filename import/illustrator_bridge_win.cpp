// The bridge on Windows: Illustrator is found among the running processes by
// its executable name and file version, and driven through its COM
// automation interface; folders come from the shell, text crosses to the
// system as UTF-16 through the code-page functions.

#include "import/illustrator_bridge.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <oleauto.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Longest image path read from a process (MAX_PATH).
constexpr DWORD kImagePathChars = 260;
// GetTempPathW's documented buffer size: MAX_PATH plus the terminating zero.
constexpr DWORD kTempPathChars = 261;
// Used when Windows cannot tell the temporary folder.
constexpr const char* kFallbackTempFolder = "C:/Windows/Temp/";
// LOCALE_USER_DEFAULT: names and the call are resolved in the user's locale.
constexpr LCID kUserDefaultLocale = 0x400;
// The signature every VS_FIXEDFILEINFO record starts with.
constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;

constexpr const wchar_t* kIllustratorExecutable = L"Illustrator.exe";
constexpr const wchar_t* kIllustratorProgId = L"Illustrator.Application";
constexpr const wchar_t* kRunScriptMethod = L"DoJavaScriptFile";

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using ScopedHandle = std::unique_ptr<void, HandleCloser>;

struct ComReleaser {
    void operator()(IUnknown* object) const { object->Release(); }
};
using ScopedDispatch = std::unique_ptr<IDispatch, ComReleaser>;

std::wstring toWide(std::string_view utf8)
{
    const std::u16string text = toUtf16(utf8);
    return std::wstring(text.begin(), text.end());
}

std::string fromWide(const wchar_t* text, std::size_t length)
{
    return toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// The major version in the version resource of the executable at `path`; 0
// when the file has none or it cannot be read.
std::int32_t majorFileVersion(const wchar_t* path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) return 0;
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(path, 0, size, data.data())) return 0;
    void* value = nullptr;
    UINT valueSize = 0;
    if (!VerQueryValueW(data.data(), L"\\", &value, &valueSize) || value == nullptr
        || valueSize < sizeof(VS_FIXEDFILEINFO)) {
        return 0;
    }
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    if (info->dwSignature != kFixedFileInfoSignature) return 0;
    return static_cast<std::int32_t>(HIWORD(info->dwFileVersionMS));
}

// The major file version of the running process `processId`; 0 when the
// process cannot be opened or its image has no readable version.
std::int32_t processMajorVersion(DWORD processId)
{
    const ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process) return 0;
    wchar_t path[kImagePathChars];
    DWORD length = kImagePathChars;
    if (!QueryFullProcessImageNameW(process.get(), 0, path, &length)) return 0;
    return majorFileVersion(path);
}

// The class of Illustrator `majorVersion`, or of whichever Illustrator is
// registered when that version is not registered or below 1.
HRESULT illustratorClass(std::int32_t majorVersion, CLSID& clsid)
{
    if (majorVersion >= 1) {
        const std::wstring versioned =
            std::wstring(kIllustratorProgId) + L"." + std::to_wstring(majorVersion);
        if (SUCCEEDED(CLSIDFromProgID(versioned.c_str(), &clsid))) return S_OK;
    }
    return CLSIDFromProgID(kIllustratorProgId, &clsid);
}

// The running instance of `clsid` when there is one, else a new one started
// as a local server.
HRESULT illustratorInstance(const CLSID& clsid, ScopedDispatch& dispatch)
{
    IUnknown* active = nullptr;
    if (SUCCEEDED(GetActiveObject(clsid, nullptr, &active)) && active != nullptr) {
        void* queried = nullptr;
        const HRESULT hr = active->QueryInterface(IID_IDispatch, &queried);
        active->Release();
        if (SUCCEEDED(hr)) dispatch.reset(static_cast<IDispatch*>(queried));
        return hr;
    }
    void* created = nullptr;
    const HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, &created);
    if (SUCCEEDED(hr)) dispatch.reset(static_cast<IDispatch*>(created));
    return hr;
}

// Calls DoJavaScriptFile(scriptPath) on `dispatch`. Sets `error` to the
// description of an exception Illustrator raised, when it gave one.
HRESULT callRunScript(IDispatch* dispatch, const std::string& scriptPath, std::string& error)
{
    DISPID method = 0;
    auto* name = const_cast<LPOLESTR>(kRunScriptMethod);
    HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, &name, 1, kUserDefaultLocale, &method);
    if (FAILED(hr)) return hr;

    std::wstring path = toWide(scriptPath);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_BSTR;
    argument.bstrVal = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
    if (argument.bstrVal == nullptr) return E_OUTOFMEMORY;

    DISPPARAMS parameters{&argument, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    UINT badArgument = 0;
    hr = dispatch->Invoke(method, IID_NULL, kUserDefaultLocale, DISPATCH_METHOD, &parameters,
                          &result, &exception, &badArgument);
    if (hr == DISP_E_EXCEPTION) {
        if (exception.pfnDeferredFillIn != nullptr) exception.pfnDeferredFillIn(&exception);
        if (exception.bstrDescription != nullptr && SysStringLen(exception.bstrDescription) > 0) {
            error = fromWide(exception.bstrDescription, SysStringLen(exception.bstrDescription));
        }
    }
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    VariantClear(&argument);
    VariantClear(&result);
    return hr;
}

std::string comErrorText(HRESULT hr)
{
    char text[32];
    std::snprintf(text, sizeof text, "COM error 0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

}  // namespace

std::int32_t findRunningIllustrator()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    const ScopedHandle closer(snapshot);
    std::int32_t result = -1;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, kIllustratorExecutable) == 0) {
            result = std::max(result, processMajorVersion(entry.th32ProcessID));
        }
    }
    return result;
}

std::string runIllustratorScript(const std::string& scriptPath, std::int32_t majorVersion)
{
    const bool initialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    std::string error;
    HRESULT hr = S_OK;
    {
        CLSID clsid{};
        ScopedDispatch dispatch;
        hr = illustratorClass(majorVersion, clsid);
        if (SUCCEEDED(hr)) hr = illustratorInstance(clsid, dispatch);
        if (SUCCEEDED(hr)) hr = callRunScript(dispatch.get(), scriptPath, error);
    }  // the dispatch interface is released before COM goes away
    if (FAILED(hr) && error.empty()) error = comErrorText(hr);
    if (initialised) CoUninitialize();
    return error;
}

std::string tempFolder()
{
    wchar_t buffer[kTempPathChars];
    const DWORD length = GetTempPathW(kTempPathChars, buffer);
    // On a buffer too small the call returns the size it would need.
    std::string folder = length == 0 || length >= kTempPathChars ? std::string()
                                                                 : fromWide(buffer, length);
    if (folder.empty()) return kFallbackTempFolder;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    if (folder.back() != '/') folder += '/';
    return folder;
}

std::string appDataFolder()
{
    PWSTR path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path);
    std::string folder;
    if (SUCCEEDED(hr) && path != nullptr) folder = fromWide(path, wcslen(path));
    CoTaskMemFree(path);  // owed even when the call failed
    return folder + "\\Virel";
}

std::int64_t currentProcessId()
{
    return static_cast<std::int64_t>(GetCurrentProcessId());
}

std::u16string toUtf16(std::string_view utf8)
{
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const int inputLength = static_cast<int>(utf8.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inputLength, nullptr, 0);
    if (length <= 0) return {};
    std::u16string out(static_cast<std::size_t>(length), u'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inputLength,
                            reinterpret_cast<wchar_t*>(out.data()), length) != length) {
        return {};
    }
    return out;
}

std::string toUtf8(std::u16string_view utf16)
{
    if (utf16.empty() || utf16.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const auto* input = reinterpret_cast<const wchar_t*>(utf16.data());
    const int inputLength = static_cast<int>(utf16.size());
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, input, inputLength,
                                           nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, input, inputLength, out.data(), length,
                            nullptr, nullptr) != length) {
        return {};
    }
    return out;
}
