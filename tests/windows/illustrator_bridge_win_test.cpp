// The Windows bridge against real processes, a real COM local server and the
// real shell folders, run under Wine. The stand-in Illustrator.exe programs
// (fake_illustrator.cpp, built with version resources 27 and 28 and without
// one) and the automation server (automation_server.cpp) are built beside
// this test.

#include "import/illustrator_bridge.h"

#include "tests/windows/automation_server_ids.h"
#include "tests/windows/windows_test_support.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <tlhelp32.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// Finding Illustrator

int illustratorProcessCount()
{
    // A failed snapshot gives -1, which equals no count a caller waits for, so
    // waitForIllustratorCount() simply tries again.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    int count = 0;
    PROCESSENTRY32W entry{};
    // Process32FirstW refuses a structure whose size field has not been set.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, L"Illustrator.exe") == 0) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

bool waitForIllustratorCount(int count)
{
    // Processes come and go a little after the call that starts or ends them, so the count is
    // polled: 200 tries 50 ms apart, about ten seconds before giving up.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (illustratorProcessCount() == count) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

struct RunningIllustratorCase {
    const char* name;
    // The order is the order of starting, which lets a case show that the result does not depend
    // on which process came first.
    std::vector<const wchar_t*> folders;  // one stand-in Illustrator.exe per folder
    // -1 stands for no process found, and 0 for a process found whose version cannot be read.
    std::int32_t expected;
};

TEST(FindRunningIllustrator, HighestMajorVersionAmongRunningProcesses)
{
    const std::vector<RunningIllustratorCase> cases = {
        {"none running", {}, -1},
        {"versions 27 and 28 at once", {L"illustrator27", L"illustrator28"}, 28},
        {"28 started before 27", {L"illustrator28", L"illustrator27"}, 28},
        {"version cannot be read", {L"illustrator_unversioned"}, 0},
        {"unreadable beside 27", {L"illustrator_unversioned", L"illustrator27"}, 27},
    };
    // A process left from elsewhere would be counted in every case and could change the highest
    // version.
    ASSERT_EQ(illustratorProcessCount(), 0) << "a stand-in Illustrator is left over";
    findRunningIllustrator();  // first call loads what the snapshot and version calls need
    for (const RunningIllustratorCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ChildProcess> running;
        for (const wchar_t* folder : c.folders) {
            // When the vector grows, its elements are moved. The move empties the old
            // ChildProcess, so destroying that one does not end the program just started.
            running.push_back(startProcess(testFolder() + folder + L"\\Illustrator.exe"));
            ASSERT_NE(running.back().info.hProcess, nullptr) << narrow(folder);
        }
        ASSERT_TRUE(waitForIllustratorCount(int(c.folders.size())));
        const DWORD handlesBefore = openHandleCount();
        EXPECT_EQ(findRunningIllustrator(), c.expected);
        EXPECT_EQ(openHandleCount(), handlesBefore) << "process or snapshot handle left open";
        running.clear();
        ASSERT_TRUE(waitForIllustratorCount(0));
    }
}

// ---------------------------------------------------------------------------
// Running a script through the automation server

void setRegistryDefault(const std::wstring& key, const std::wstring& value)
{
    HKEY handle = nullptr;
    // Missing parent keys are created on the way, so one call is enough for a nested key such as
    // CLSID\{...}\LocalServer32. A failed assertion leaves only this helper; the calling test
    // carries on with the failure recorded.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &handle, nullptr),
              ERROR_SUCCESS);
    // A null value name addresses the key's default value. The size is in bytes and includes the
    // terminating null: the 38 characters of kServerClassText take (38 + 1) * 2 = 78 bytes.
    RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

// The automation server registered in the Wine prefix's classes (its COM
// does not read the per-user ones) under ProgIDs of
// the test's choosing; everything is removed again when the test ends.
class AutomationServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears what an interrupted earlier run may have left, since TearDown() does not run when
        // the process is killed.
        unregister();
        ASSERT_TRUE(removeLog());
    }
    void TearDown() override { unregister(); }

    static std::wstring logFile() { return testFolder() + L"automation_server.log"; }
    static std::wstring serverProgram() { return testFolder() + L"automation_server.exe"; }

    void registerAs(const std::wstring& progId)
    {
        // COM follows two steps: the ProgID's CLSID key names the class, and the class's
        // LocalServer32 key names the program to start. The program is quoted because its folder
        // may contain spaces.
        setRegistryDefault(progId + L"\\CLSID", kServerClassText);
        setRegistryDefault(std::wstring(L"CLSID\\") + kServerClassText
                               + L"\\LocalServer32",
                           L"\"" + serverProgram() + L"\"");
    }

    static void unregister()
    {
        // Both names are removed whichever one the test registered; the error for a key that does
        // not exist is ignored.
        for (const wchar_t* progId : {L"Illustrator.Application", L"Illustrator.Application.28"})
            RegDeleteTreeW(HKEY_CLASSES_ROOT, progId);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + kServerClassText).c_str());
    }

    // Deletes the server's log. The server closes the log just after
    // writing its last line, so the previous server may still hold it open
    // for a moment after that line can be read, and the deletion is tried
    // again until the file is gone.
    static bool removeLog()
    {
        for (int attempt = 0; attempt < 400; ++attempt) {
            if (DeleteFileW(logFile().c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) {
                return true;
            }
            std::this_thread::sleep_for(25ms);
        }
        return false;
    }

    static std::string serverLog()
    {
        // A log that does not exist yet reads as an empty string, so callers can poll before the
        // server has written anything.
        std::ifstream file(std::filesystem::path(logFile()), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Waits until the server has stopped, and returns its log.
    static std::string logAfterServerExit()
    {
        for (int attempt = 0; attempt < 400; ++attempt) {
            const std::string log = serverLog();
            // The number after "live=" is left out of the search, so a server that stops with
            // instances still alive ends the wait too, and the caller's comparison then shows the
            // count.
            if (log.find("exit live=") != std::string::npos) return log;
            std::this_thread::sleep_for(50ms);
        }
        // The added text makes an exact comparison fail and puts the reason in the failure
        // message.
        return serverLog() + "(the server did not stop: an instance was not released)";
    }

    static std::string comErrorText(HRESULT hr)
    {
        // The longest text is 12 characters of prefix, 8 hex digits and the null, 21 in all.
        char text[32];
        std::snprintf(text, sizeof text, "COM error 0x%08lX", static_cast<unsigned long>(hr));
        return text;
    }
};

TEST_F(AutomationServerTest, UnregisteredProgIdGivesTheComErrorText)
{
    EXPECT_EQ(runIllustratorScript("C:/Users/Public/virel_export_1.jsx", 28),
              comErrorText(CO_E_CLASSSTRING));
    EXPECT_EQ(runIllustratorScript("C:/Users/Public/virel_export_1.jsx", 0),
              comErrorText(CO_E_CLASSSTRING));
    // An empty log shows that no server was started for either call.
    EXPECT_EQ(serverLog(), "");
}

TEST_F(AutomationServerTest, ScriptPathReachesTheServerWithBackslashes)
{
    registerAs(L"Illustrator.Application.28");
    const struct {
        const char* name;
        std::string path;
        std::string received;
    } cases[] = {
        {"forward slashes", "C:/Users/Public/virel_export_42.jsx",
         "C:\\Users\\Public\\virel_export_42.jsx"},
        {"non-ASCII folder", "C:/Users/J\xC3\xBCrgen/Temp/\xE6\x97\xA5\xE6\x9C\xAC/x.jsx",
         "C:\\Users\\J\xC3\xBCrgen\\Temp\\\xE6\x97\xA5\xE6\x9C\xAC\\x.jsx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(removeLog());
        EXPECT_EQ(runIllustratorScript(c.path, 28), "");
        // The exact match checks three things at once: one instance was created, the script ran
        // once, and nothing was still alive at exit.
        EXPECT_EQ(logAfterServerExit(), "created\nrun " + c.received + "\nexit live=0\n");
    }
}

TEST_F(AutomationServerTest, ScriptErrorGivesIllustratorsDescription)
{
    registerAs(L"Illustrator.Application.28");
    EXPECT_EQ(runIllustratorScript("C:/Temp/raise.jsx", 28), kScriptErrorTextUtf8);
    // The instance must be released on the error path as well, or the log would not end with "exit
    // live=0".
    EXPECT_EQ(logAfterServerExit(), "created\nrun C:\\Temp\\raise.jsx\nexit live=0\n");
}

TEST_F(AutomationServerTest, UnknownVersionFallsBackToTheUnversionedProgId)
{
    registerAs(L"Illustrator.Application");
    // Version 27 has no ProgID of its own registered here, while 0 and -1 are the results for an
    // unreadable version and for no running process.
    for (const std::int32_t version : {0, 27, -1}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(removeLog());
        EXPECT_EQ(runIllustratorScript("C:/Temp/a.jsx", version), "");
        EXPECT_EQ(logAfterServerExit(), "created\nrun C:\\Temp\\a.jsx\nexit live=0\n");
    }
}

TEST_F(AutomationServerTest, RunningInstanceIsPreferred)
{
    registerAs(L"Illustrator.Application.28");
    ChildProcess server = startProcess(serverProgram(), L"-active");
    ASSERT_NE(server.info.hProcess, nullptr);
    // The script must not be run before the server has announced itself, or COM could start a
    // second instance.
    for (int attempt = 0; attempt < 200 && serverLog().find("active") == std::string::npos;
         ++attempt) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(runIllustratorScript("C:/Temp/b.jsx", 28), "");
    EXPECT_EQ(WaitForSingleObject(server.info.hProcess, 20000), WAIT_OBJECT_0);
    // There is no "created" line, unlike in the tests where COM starts the server: the script went
    // to the instance already running.
    EXPECT_EQ(serverLog(), "active\nrun C:\\Temp\\b.jsx\nexit live=0\n");
}

TEST_F(AutomationServerTest, RepeatedRunsLeaveNoHandleOpen)
{
    registerAs(L"Illustrator.Application.28");
    // COM loads its parts once. Under Wine the first activation just after
    // the previous test's server has gone was once seen to fail with "class
    // not registered" and start no server; the warm-up is only there to load
    // those parts, so it is tried again before the handles are counted.
    std::string warmUp;
    for (int attempt = 0; attempt < 20; ++attempt) {
        warmUp = runIllustratorScript("C:/Temp/warm.jsx", 28);
        if (warmUp.empty()) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(warmUp, "");
    // Only the waiting matters here; the count below should not include anything tied to a server
    // still shutting down.
    logAfterServerExit();
    const DWORD before = openHandleCount();
    for (const char* path : {"C:/Temp/c.jsx", "C:/Temp/raise.jsx"}) {
        // Without this, the exit line of the previous run would satisfy the wait below at once.
        ASSERT_TRUE(removeLog());
        runIllustratorScript(path, 28);
        EXPECT_NE(logAfterServerExit().find("exit live=0"), std::string::npos) << path;
    }
    EXPECT_EQ(openHandleCount(), before);
}

// ---------------------------------------------------------------------------
// Folders

// Sets an environment variable for the test's duration.
struct ScopedVariable {
    // Only the pointer to the name is kept, so the name must outlive the object; the callers pass
    // literals.
    ScopedVariable(const wchar_t* name_, const std::wstring& value) : name(name_)
    {
        wchar_t old[32768];
        const DWORD length = GetEnvironmentVariableW(name, old, 32768);
        // A length of 0 means a missing or an empty variable, and both are restored by removing
        // it. A length of 32768 or more would mean the value did not fit and the buffer cannot be
        // used.
        hadValue = length > 0 && length < 32768;
        if (hadValue) previous.assign(old, length);
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableW(name, hadValue ? previous.c_str() : nullptr); }
    const wchar_t* name;
    std::wstring previous;
    bool hadValue = false;
};

TEST(TempFolder, ForwardSlashesAndTrailingSlash)
{
    // The second value is 3 + 300 = 303 characters, more than MAX_PATH (260), and the expected
    // result is the fixed fallback folder.
    const struct {
        const char* name;
        std::wstring variable;
        std::string expected;
    } cases[] = {
        {"non-ASCII folder", L"C:\\users\\Public\\T\u00EBmp \u65E5\u672C",
         "C:/users/Public/T\xC3\xABmp \xE6\x97\xA5\xE6\x9C\xAC/"},
        {"does not fit the buffer", L"C:\\" + std::wstring(300, L'x'), "C:/Windows/Temp/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Windows looks at TMP before TEMP, so both are set to keep the machine's own value from
        // showing through.
        const ScopedVariable tmp(L"TMP", c.variable);
        const ScopedVariable temp(L"TEMP", c.variable);
        EXPECT_EQ(tempFolder(), c.expected);
    }
    // Both variables have their former values again here, so this checks the form of the result
    // for the real environment.
    const std::string folder = tempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder.find('\\'), std::string::npos);
}

TEST(AppDataFolder, RoamingFolderAndVirel)
{
    wchar_t roaming[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"APPDATA", roaming, MAX_PATH);
    ASSERT_GT(length, 0u);
    // Unlike tempFolder(), this path keeps its backslashes and has no trailing separator.
    EXPECT_EQ(appDataFolder(), narrow(std::wstring(roaming, length)) + "\\Virel");
}

// ---------------------------------------------------------------------------
// Text conversions

TEST(TextConversion, RoundTripsNonAscii)
{
    // The last case needs a surrogate pair: U+1F600 is four bytes in UTF-8 and two units in
    // UTF-16, so the text is 6 bytes against 4 units.
    const struct {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"ASCII", "virel_export_7.csv", u"virel_export_7.csv"},
        {"Latin", "J\xC3\xBCrgen \xC3\xA9t\xC3\xA9", u"J\u00FCrgen \u00E9t\u00E9"},
        {"CJK", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", u"\u65E5\u672C\u8A9E"},
        {"outside the basic plane", "a\xF0\x9F\x98\x80z", u"a\U0001F600z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toUtf16(c.utf8), c.utf16);
        EXPECT_EQ(toUtf8(c.utf16), c.utf8);
    }
}

TEST(TextConversion, EmptyOrMalformedInputGivesEmpty)
{
    // In order: empty, a lead byte without its continuation, a byte that never occurs in UTF-8, an
    // overlong "/", and an encoded surrogate. One bad byte rejects the whole text, so "a\xFFz"
    // gives nothing rather than "az".
    for (const std::string& bad : {std::string(), std::string("\xC3"), std::string("a\xFFz"),
                                  std::string("\xC0\xAF"), std::string("\xED\xA0\x80")}) {
        EXPECT_EQ(toUtf16(bad), u"") << testing::PrintToString(bad);
    }
    // A high surrogate followed by an ordinary letter, and a low surrogate on its own, have no
    // UTF-8 form.
    for (const std::u16string& bad : {std::u16string(), std::u16string(u"a\xD800z"),
                                     std::u16string(1, u'\xDC00')}) {
        EXPECT_EQ(toUtf8(bad), "") << bad.size();
    }
}

}  // namespace
