#pragma once

// Small helpers of the Windows tests: where the test's own files are, and
// programs started and ended by the test.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <vector>

// testFolder()
//
// Returns the folder of the running test program, with a trailing "\".
inline std::wstring testFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.erase(folder.find_last_of(L'\\') + 1);
    return folder;
}

// narrow()
//
// Returns `text` as UTF-8.
inline std::string narrow(const std::wstring& text)
{
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

// ChildProcess: a program started by a test, ended (if still running) and
// its handles closed when the test is done with it.
struct ChildProcess {
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept : info(other.info) { other.info = {}; }
    ~ChildProcess()
    {
        if (info.hProcess == nullptr) return;
        if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(info.hProcess, 1);
            WaitForSingleObject(info.hProcess, 5000);
        }
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }

    PROCESS_INFORMATION info{};
};

// startProcess()
//
// Starts `program` with `arguments` (already quoted as needed). The result's
// `info.hProcess` is null when the program could not be started.
inline ChildProcess startProcess(const std::wstring& program, const std::wstring& arguments = {})
{
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    ChildProcess child;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &child.info)) {
        child.info = {};
    }
    return child;
}

// runProcess()
//
// Runs `program` with `arguments` to its end (at most `timeoutMs`) and
// returns its exit code, or -1 when it could not be started or timed out.
inline long runProcess(const std::wstring& program, const std::wstring& arguments,
                       DWORD timeoutMs = 120000)
{
    ChildProcess child = startProcess(program, arguments);
    if (child.info.hProcess == nullptr) return -1;
    if (WaitForSingleObject(child.info.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(child.info.hProcess, &code);
    return long(code);
}

// openHandleCount()
//
// Returns the number of handles the test process holds open.
inline DWORD openHandleCount()
{
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}
