// automation_server.exe: a stand-in for Illustrator's automation interface,
// a COM local server with one IDispatch method, DoJavaScriptFile(path).
//
// Started by COM ("-Embedding"), it serves new instances through its class
// factory; started with "-active", it also puts one instance into the
// running object table, as a running Illustrator does. Every event goes as a
// UTF-8 line into automation_server.log beside the program:
//   created           an instance made by the class factory
//   active            the instance of the running object table
//   run <path>        DoJavaScriptFile received <path>
//   exit live=<n>     the server stops; <n> instances were never released
// A script path containing "raise" makes the call fail the way a script
// error does: DISP_E_EXCEPTION with kScriptErrorText as the description.
// The server stops when no instance and no lock is left (or after
// kLifetimeMs, so a client that leaks an instance cannot hang a test run).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <oleauto.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <string>

#include "tests/windows/automation_server_ids.h"

namespace {

constexpr UINT kLifetimeMs = 30000;
constexpr UINT kRevokeActive = WM_APP + 1;

DWORD mainThread = 0;
std::atomic<long> liveInstances{0};
std::atomic<long> serverLocks{0};
bool serveActive = false;

std::wstring logPath()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.erase(folder.find_last_of(L'\\') + 1);
    return folder + L"automation_server.log";
}

void logLine(const std::wstring& line)
{
    const std::wstring text = line + L"\n";
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), size, nullptr,
                        nullptr);
    FILE* file = _wfopen(logPath().c_str(), L"ab");
    if (file == nullptr) return;
    std::fwrite(utf8.data(), 1, utf8.size(), file);
    std::fclose(file);
}

void stopWhenUnused()
{
    if (liveInstances == 0 && serverLocks == 0) PostThreadMessageW(mainThread, WM_QUIT, 0, 0);
}

struct ScriptHost final : IDispatch {
    ScriptHost() { ++liveInstances; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references;
        if (left == 0) {
            delete this;
            --liveInstances;
            stopWhenUnused();
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override
    {
        if (count != 1 || _wcsicmp(names[0], L"DoJavaScriptFile") != 0) {
            ids[0] = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        ids[0] = kDoJavaScriptFileId;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters,
                                     VARIANT* result, EXCEPINFO* exception, UINT*) override
    {
        if (id != kDoJavaScriptFileId) return DISP_E_MEMBERNOTFOUND;
        if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
        if (parameters == nullptr || parameters->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        const VARIANT& argument = parameters->rgvarg[0];
        if (argument.vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
        const std::wstring path(argument.bstrVal, SysStringLen(argument.bstrVal));
        logLine(L"run " + path);
        if (serveActive) PostThreadMessageW(mainThread, kRevokeActive, 0, 0);
        if (result != nullptr) VariantInit(result);
        if (path.find(L"raise") != std::wstring::npos) {
            if (exception != nullptr) {
                *exception = EXCEPINFO{};
                exception->scode = E_FAIL;
                exception->bstrSource = SysAllocString(L"automation_server");
                exception->bstrDescription = SysAllocString(kScriptErrorText);
            }
            return DISP_E_EXCEPTION;
        }
        return S_OK;
    }

    std::atomic<ULONG> references{1};
};

struct Factory final : IClassFactory {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        auto* host = new ScriptHost;
        logLine(L"created");
        const HRESULT hr = host->QueryInterface(iid, object);
        host->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        if (lock) {
            ++serverLocks;
        } else {
            --serverLocks;
            stopWhenUnused();
        }
        return S_OK;
    }
};

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    serveActive = argc > 1 && std::wcscmp(argv[1], L"-active") == 0;
    mainThread = GetCurrentThreadId();
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // make the queue
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;

    Factory factory;
    DWORD factoryCookie = 0;
    CoRegisterClassObject(kServerClass, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                          &factoryCookie);
    ScriptHost* active = nullptr;
    DWORD activeCookie = 0;
    if (serveActive) {
        active = new ScriptHost;
        RegisterActiveObject(active, kServerClass, ACTIVEOBJECT_STRONG, &activeCookie);
        logLine(L"active");
    }
    SetTimer(nullptr, 0, kLifetimeMs, nullptr);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER) break;
        if (message.message == kRevokeActive && active != nullptr) {
            RevokeActiveObject(activeCookie, nullptr);
            active->Release();
            active = nullptr;
            continue;
        }
        DispatchMessageW(&message);
    }
    CoRevokeClassObject(factoryCookie);
    logLine(L"exit live=" + std::to_wstring(liveInstances.load()));
    CoUninitialize();
    return 0;
}
