// The Windows implementation of the platform layer against the real system calls (under
// wine in the cross-build): registry reads, folders, shared log files, the elevated
// launch, the command line, the console and process termination.

#include "debuglog.h"
#include "elevation.h"
#include "platform/platform.h"
#include "platform/windows/winsystem.h"
#include "platform/windows/wintext.h"
#include "runnertest.h"
#include "vpnservice.h"
#include "wintestsupport.h"

#include <cairnet_standin.h>

#include <gtest/gtest.h>

#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <filesystem>
#include <io.h>

namespace {

using runner::systemPlatform;
using wintest::RegistryValue;
using wintest::ScopedEnvironment;
using wintest::ScopedRegistryValue;
using wintest::TempFolder;

// ---- Child processes of this program -------------------------------------------------
// VANTOREL_TEST_CHILD=<action>:<file> makes this program act as a child before any test
// runs. Set only by the tests below, for one child at a time.

std::wstring childFile(const std::wstring &action)
{
    // Cuts at the first colon only, so the colon after a drive letter survives: "args:C:\t\a.txt"
    // gives "C:\t\a.txt".
    return action.substr(action.find(L':') + 1);
}

// std::atexit takes a function without arguments, so the path has to travel through a global. It
// must be defined above g_childDone, whose initialiser assigns it: globals of one source file are
// set up from top to bottom.
std::wstring g_atexitFile;

// Leaves a file as proof that normal shut-down code ran. The termination tests expect this file
// not to exist.
void writeAtExit()
{
    wintest::writeFile(g_atexitFile, "shut-down code ran");
}

// GetConsoleMode succeeds only for console handles, so output sent to a file or pipe counts as no
// console. A program without standard output can have a negative descriptor, which must not reach
// _get_osfhandle.
bool stdoutIsConsole()
{
    const int fd = _fileno(stdout);
    const auto handle = fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// Set by the callback passed to AttachOrAllocateConsole, so the child can report whether that
// callback was called.
bool g_resynced = false;

// The lambda runs while globals are initialised, before main and therefore before GoogleTest
// starts. A recognised action ends the process inside the lambda, and the exit code or the written
// file is its report to the parent test. Returning false lets the program go on as a normal test
// run.
const bool g_childDone = [] {
    wchar_t buffer[4096];
    // On success the length excludes the terminating zero; when the buffer is too small, the
    // needed size is returned instead. So 4096 or more means the buffer holds no usable text, and
    // 0 covers an unset or empty variable.
    const DWORD n = GetEnvironmentVariableW(L"VANTOREL_TEST_CHILD", buffer, 4096);
    if (n == 0 || n >= 4096)
        return false;
    const std::wstring action(buffer, n);
    // Cleared at once, so that a process started by this child does not inherit the action and act
    // as a child too.
    SetEnvironmentVariableW(L"VANTOREL_TEST_CHILD", nullptr);
    if (action.starts_with(L"args:")) {
        std::string text;
        // One line per argument, so an argument that came out empty still shows as a blank line.
        for (const std::string &argument : runner::CommandLineArgumentsUtf8())
            text += argument + "\n";
        wintest::writeFile(childFile(action), text);
        ExitProcess(0);
    }
    if (action.starts_with(L"launched:")) {
        // Only the number of arguments is written, as the elevated launch must pass none.
        wintest::writeFile(childFile(action), std::to_string(runner::CommandLineArgumentsUtf8().size()));
        ExitProcess(0);
    }
    if (action.starts_with(L"terminate:")) {
        g_atexitFile = childFile(action);
        // Registered before the call under test: if the process ended through a normal exit, the
        // handler would write the file and the parent would notice.
        std::atexit(writeAtExit);
        systemPlatform().terminateProcess(7);
    }
    if (action.starts_with(L"watchdog:")) {
        g_atexitFile = childFile(action);
        std::atexit(writeAtExit);
        // The sleep is far longer than the 500 ms of the watchdog. Exit code 3 therefore means
        // that the watchdog ended the process, and 1 that the sleep ran out first.
        runner::StartExitWatchdog(std::chrono::milliseconds(500), 3);
        Sleep(60000);
        ExitProcess(1);
    }
    if (action == L"console") {
        // Has to be read before attaching, since afterwards a console that was there all along
        // could not be told from a new one.
        const bool before = stdoutIsConsole();
        if (!runner::AttachOrAllocateConsole([] { g_resynced = true; }))
            ExitProcess(4);
        // Wine's console without a terminal cannot be reopened as a C stream; only Windows
        // shows the streams on the new console.
        const bool shown = wintest::runningUnderWine() || stdoutIsConsole();
        // The first condition that holds decides the code, so a console present from the start (3)
        // hides the other results, and a missing callback (2) is reported before a missing stream
        // (1).
        ExitProcess(before ? 3 : !g_resynced ? 2 : !shown ? 1 : 0);
    }
    return false;
}();

// ---- Registry --------------------------------------------------------------------------

struct Reader {
    // Names one registry value and the function that reads it. The function is a plain pointer, so
    // the lambdas in the table may not capture anything.
    const char *name;
    HKEY root;
    std::wstring key;
    std::wstring value;
    std::optional<std::uint32_t> (*read)();
};

// The process id gives each running copy of the tests its own key. The constant must stay above
// kReaders, which copies it during initialisation.
const std::wstring kTestKey = L"Software\\Vantorel Tests\\" + std::to_wstring(GetCurrentProcessId());

// EnableLua has to stay first, because the UAC test further down takes its key from kReaders[0].
const Reader kReaders[] = {
    {"EnableLua", HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", L"EnableLUA",
     [] { return systemPlatform().readEnableLua(); }},
    {"AppsUseLightTheme", HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
     L"AppsUseLightTheme", [] { return runner::ReadAppsUseLightTheme(); }},
    {"TestKey", HKEY_CURRENT_USER, kTestKey, L"Value",
     [] { return runner::ReadRegistryDword(HKEY_CURRENT_USER, runner::Utf8FromWide(kTestKey), "Value"); }},
};

// An empty expected value means "no number", which is a different answer from 0.
struct ValueRow {
    const char *name;
    RegistryValue value;
    std::optional<std::uint32_t> expected;
};

// Zero appears as DWORD, text and QWORD, and only the DWORD may read as 0. A reader that ignored
// the stored type would take the text or the QWORD for a number. AllBits guards against a signed
// conversion or an error code of -1.
const ValueRow kValueRows[] = {
    {"Missing", {RegistryValue::Missing}, std::nullopt},
    {"Zero", {RegistryValue::Dword, 0}, 0u},
    {"One", {RegistryValue::Dword, 1}, 1u},
    {"AllBits", {RegistryValue::Dword, 0xffffffffu}, 0xffffffffu},
    {"TextZero", {RegistryValue::Text, 0, L"0"}, std::nullopt},
    {"QwordZero", {RegistryValue::Qword, 0}, std::nullopt},
};

class RegistryRead : public ::testing::TestWithParam<std::tuple<Reader, ValueRow>> {
protected:
    // Runs once after the last row of the suite, since the rows share the test key.
    static void TearDownTestSuite() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Vantorel Tests"); }
};

// Three readers times six values make 18 tests, so the two readers of fixed system values are held
// to the same type rules as the general one.
TEST_P(RegistryRead, OnlyADwordIsANumber)
{
    const auto &[reader, row] = GetParam();
    ScopedRegistryValue value(reader.root, reader.key, reader.value);
    // The value under HKEY_LOCAL_MACHINE can usually be written only with administrator rights.
    // Without them the row is skipped and does not count as a failure.
    if (!value.set(row.value))
        GTEST_SKIP() << "no right to write " << runner::Utf8FromWide(reader.key);
    EXPECT_EQ(reader.read(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RegistryRead, ::testing::Combine(::testing::ValuesIn(kReaders), ::testing::ValuesIn(kValueRows)),
                         [](const auto &info) {
                             // Joins both names, as in EnableLua_TextZero, so that a failing
                             // combination can be read off the test name.
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// A key that does not exist and a key name that cannot be converted both have to end in an empty
// answer, not in 0.
TEST(Registry, AMissingKeyReadsAsNothing)
{
    EXPECT_EQ(runner::ReadRegistryDword(HKEY_CURRENT_USER, "Software\\Vantorel Tests\\no such key", "Value"),
              std::nullopt);
    EXPECT_EQ(runner::ReadRegistryDword(HKEY_CURRENT_USER, "Software\\\xff", "Value"), std::nullopt)
        << "a key name that is not UTF-8 opens nothing";
}

// The core keeps the first answer for the process, read from the real value.
TEST(Registry, UacAnswerIsTheFirstReadOfTheRun)
{
    ScopedRegistryValue value(HKEY_LOCAL_MACHINE, kReaders[0].key, L"EnableLUA");
    if (!value.set({RegistryValue::Dword, 0}))
        GTEST_SKIP() << "no right to write the UAC policy";
    // Drops any substitute platform, so that the answer comes from the registry. The reset after
    // it clears an answer that an earlier test may have left cached.
    runner::setPlatform(nullptr);
    runnertest::resetProcessState();
    EXPECT_FALSE(runner::IsUacEnabled());
    // The stored value now means "on", yet the next check still expects "off". Only the reset that
    // follows makes the core read again.
    ASSERT_TRUE(value.set({RegistryValue::Text, 0, L"1"}));
    EXPECT_FALSE(runner::IsUacEnabled()) << "cached";
    runnertest::resetProcessState();
    EXPECT_TRUE(runner::IsUacEnabled()) << "a REG_SZ counts as UAC on";
    // Forgets the answer read from the changed policy, so that later tests do not see it.
    runnertest::resetProcessState();
}

// ---- Rights, program, folders, environment ------------------------------------------

TEST(WindowsPlatform, AdministratorMatchesTheShell)
{
    const bool admin = systemPlatform().isAdministrator();
    // Compared with the shell's own answer, because the right result depends on who runs the
    // tests.
    EXPECT_EQ(admin, IsUserAnAdmin() != FALSE);
    if (wintest::runningUnderWine()) {
        EXPECT_TRUE(admin) << "wine runs every program as an administrator";
    }
}

TEST(WindowsPlatform, ExecutableIsThisProgram)
{
    const auto exe = systemPlatform().executablePath();
    // A fatal check, because the lines below dereference the optional.
    ASSERT_TRUE(exe.has_value());
    EXPECT_EQ(*exe, runner::Utf8FromWide(wintest::ownExecutable()));
    // The file name is written out, so renaming the test program means changing this line too.
    EXPECT_TRUE(exe->ends_with("\\runner_windows_platform_test.exe")) << *exe;
    EXPECT_EQ(systemPlatform().pathSeparator(), '\\');
}

TEST(WindowsPlatform, RoamingFolderIsTheUsersAppData)
{
    // The folder is checked three ways: against APPDATA, by its usual ending, and by being on
    // disk. The log path is then built from the same answer.
    const auto roaming = systemPlatform().roamingAppDataDir();
    ASSERT_TRUE(roaming.has_value());
    EXPECT_EQ(*roaming, runner::Utf8FromWide(_wgetenv(L"APPDATA")));
    EXPECT_TRUE(roaming->ends_with("\\AppData\\Roaming")) << *roaming;
    EXPECT_TRUE(std::filesystem::is_directory(runner::pathFromUtf8(*roaming)));
    EXPECT_EQ(runner::GetLogFilePath(), *roaming + "\\com.ombrask.vantorel\\debug.log");
}

// The backslash at the end is part of what tempDir returns. Code that needs the bare folder has to
// remove it, as the core bridge test below expects of the core.
TEST(WindowsPlatform, TempFolderFollowsTmpAndKeepsItsBackslash)
{
    TempFolder folder;
    ScopedEnvironment tmp(L"TMP", folder.path().c_str());
    EXPECT_EQ(systemPlatform().tempDir(), folder.utf8() + "\\");
}

// An unset variable gives an empty optional, and a variable set to nothing gives an empty string,
// so callers can treat the two differently. The inner blocks end each override before the next one
// begins.
TEST(WindowsPlatform, EnvironmentTellsUnsetFromEmptyAndConverts)
{
    runner::Platform &os = systemPlatform();
    {
        ScopedEnvironment unset(L"OMBRASK_VERBOSE_LOG", nullptr);
        EXPECT_EQ(os.environmentVariable("OMBRASK_VERBOSE_LOG"), std::nullopt);
    }
    {
        ScopedEnvironment empty(L"OMBRASK_VERBOSE_LOG", L"");
        EXPECT_EQ(os.environmentVariable("OMBRASK_VERBOSE_LOG"), "");
    }
    {
        ScopedEnvironment text(L"OMBRASK_VERBOSE_LOG", L"J\u00fcrgen \u30c7\u30fc\u30bf");
        EXPECT_EQ(os.environmentVariable("OMBRASK_VERBOSE_LOG"), "J\xc3\xbcrgen \xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf");
    }
}

// ---- Shared files ------------------------------------------------------------------------

// How the app opens the log to show it: reading, sharing reading and writing.
HANDLE openLikeTheApp(const std::wstring &path)
{
    // Windows checks a new open against the sharing of handles already open. Without
    // FILE_SHARE_WRITE here, the runner could not open the log for writing while this handle
    // exists.
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The reader stays open from before the truncation until the final read. It has not read anything
// yet, so it starts at offset 0 and must see the new text without opening the file again.
TEST(SharedFile, WritesWhileTheAppHoldsTheFileOpen)
{
    TempFolder folder;
    const std::wstring path = folder.path() + L"\\d\u00e9bug.log";
    runner::Platform &os = systemPlatform();
    std::FILE *first = os.openSharedFile(runner::Utf8FromWide(path), "wb");
    ASSERT_NE(first, nullptr);
    std::fputs("old\n", first);
    std::fclose(first);

    const HANDLE reader = openLikeTheApp(path);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // Truncation must empty the existing file, not replace it with a new one, or the open reader
    // would go on looking at the old text.
    std::FILE *truncating = os.openSharedFile(runner::Utf8FromWide(path), "wb");
    ASSERT_NE(truncating, nullptr) << "truncating is allowed while the app reads";
    std::fputs("one\n", truncating);
    std::fclose(truncating);
    // Two append streams imitate two writers. After "two" stream a stands at offset 8, where b
    // then puts "three"; if a went on from its own position, "four" would overwrite it.
    std::FILE *a = os.openSharedFile(runner::Utf8FromWide(path), "ab");
    std::FILE *b = os.openSharedFile(runner::Utf8FromWide(path), "ab");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::fputs("two\n", a);
    // Flushing fixes the order of the writes. Without it the text would wait in the buffers and
    // arrive when the streams are closed.
    std::fflush(a);
    std::fputs("three\n", b);
    std::fflush(b);
    std::fputs("four\n", a);
    std::fclose(a);
    std::fclose(b);

    char buffer[64] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(reader, buffer, sizeof buffer - 1, &read, nullptr));
    CloseHandle(reader);
    EXPECT_EQ(std::string(buffer, read), "one\ntwo\nthree\nfour\n") << "every append lands at the end";
}

TEST(SharedFile, TextModeWritesCrLfAndBinaryDoesNot)
{
    TempFolder folder;
    const std::wstring path = folder.path() + L"\\t.txt";
    // The same path serves both modes, so "wb" also has to replace the three bytes left by "w"
    // with two.
    for (const char *mode : {"w", "wb"}) {
        std::FILE *file = systemPlatform().openSharedFile(runner::Utf8FromWide(path), mode);
        ASSERT_NE(file, nullptr);
        std::fputs("x\n", file);
        std::fclose(file);
        EXPECT_EQ(wintest::readFile(path), std::string(mode) == "w" ? "x\r\n" : "x\n") << mode;
    }
}

TEST(SharedFile, RefusesWhatItCannotOpenAsAsked)
{
    TempFolder folder;
    const std::wstring path = folder.path() + L"\\locked.log";
    runner::Platform &os = systemPlatform();
    EXPECT_EQ(os.openSharedFile(folder.utf8() + "\\bad\xff.log", "wb"), nullptr) << "not UTF-8";
    EXPECT_EQ(os.openSharedFile(runner::Utf8FromWide(path), "r"), nullptr) << "only writing modes";
    EXPECT_EQ(os.openSharedFile(runner::Utf8FromWide(path), nullptr), nullptr);
    // None of the refused calls may leave an empty file behind.
    EXPECT_FALSE(wintest::exists(path));

    // Another program holding the file without sharing writes.
    const HANDLE holder = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // The holder shares reading only, so opening for append has to fail and return null instead of
    // waiting.
    EXPECT_EQ(os.openSharedFile(runner::Utf8FromWide(path), "ab"), nullptr);
    CloseHandle(holder);
}

// ---- The debug log and the core bridge over the real platform ---------------------------

// The system platform with the roaming folder moved to a test folder.
class RoamingElsewhere final : public runner::Platform {
public:
    // Only the roaming folder and the path separator are answered here; the other calls go to the
    // real system. The tests can thus use true file access without touching the user's own log.
    explicit RoamingElsewhere(std::string roaming) : m_roaming(std::move(roaming)) {}
    bool isAdministrator() override { return os().isAdministrator(); }
    std::optional<std::uint32_t> readEnableLua() override { return os().readEnableLua(); }
    runner::ElevatedLaunch launchElevated(const std::string &exe) override { return os().launchElevated(exe); }
    std::optional<std::string> executablePath() override { return os().executablePath(); }
    std::optional<std::string> roamingAppDataDir() override { return m_roaming; }
    std::optional<std::string> tempDir() override { return os().tempDir(); }
    char pathSeparator() const override { return '\\'; }
    std::FILE *openSharedFile(const std::string &path, const char *mode) override
    {
        return os().openSharedFile(path, mode);
    }
    bool attachConsole() override { return os().attachConsole(); }
    void writeStdout(std::string_view text) override { os().writeStdout(text); }
    void writeStderr(std::string_view text) override { os().writeStderr(text); }
    void terminateProcess(int code) override { os().terminateProcess(code); }
    std::chrono::steady_clock::time_point steadyNow() override { return os().steadyNow(); }
    void sleepFor(std::chrono::nanoseconds d) override { os().sleepFor(d); }
    std::tm localTimeNow() override { return os().localTimeNow(); }
    std::optional<std::string> environmentVariable(const char *name) override
    {
        return os().environmentVariable(name);
    }

private:
    static runner::Platform &os() { return systemPlatform(); }
    std::string m_roaming;
};

// Puts the core on top of the real platform with its roaming folder inside a temporary one. The
// core keeps state for the whole process, so it is reset both before and after a test.
class RealPlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The core is given the address of a member of this fixture, so TearDown has to take it
        // back before the fixture is destroyed.
        runner::setPlatform(&platform);
        runnertest::resetProcessState();
    }
    void TearDown() override
    {
        runner::setPlatform(nullptr);
        runnertest::resetProcessState();
    }
    // Must match the folder name that the core itself adds below the roaming folder.
    std::wstring base() const { return folder.path() + L"\\com.ombrask.vantorel"; }
    std::wstring logFile() const { return base() + L"\\debug.log"; }
    // Returns the log lines without their time stamps, so tests can compare whole lists. Text
    // after the last line break is not returned, which means a line must be finished to count.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> lines;
        std::string text = wintest::readFile(logFile());
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = text.substr(start, end - start);
            // "[YYYY-MM-DD HH:MM:SS] " is 22 characters; the rotation marker has no stamp.
            lines.push_back(line.size() >= 22 && line[0] == '[' && line[20] == ']' ? line.substr(22) : line);
        }
        return lines;
    }

    // Has to be declared before platform, whose initialiser asks it for the path; members are
    // built in the order of their declaration.
    TempFolder folder;
    RoamingElsewhere platform{folder.utf8()};
};

TEST_F(RealPlatformTest, DebugLogWritesAndRotatesWhileTheAppReadsIt)
{
    runner::InitLogFile();
    ASSERT_TRUE(wintest::exists(logFile())) << "made in a non-ASCII folder";
    const HANDLE reader = openLikeTheApp(logFile());
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // One call with a line break inside becomes two entries, and the blanks around "second" are
    // trimmed. The first two expected entries come from InitLogFile.
    runner::WriteLog("first\r\n  second  ");
    EXPECT_EQ(messages(), (std::vector<std::string>{"App version: 1.8.26+211", "Log file initialized", "first", "second"}));
    EXPECT_EQ(wintest::readFile(logFile()).find('\r'), std::string::npos) << "lines end in \\n alone";

    // One byte over the limit, so the next write has to rotate. The reader is still open at that
    // point, as it would be while the app shows the log.
    wintest::writeFile(logFile(), std::string(runner::kLogRotateBytes + 1, 'x'));
    runner::WriteLog("after rotation");
    CloseHandle(reader);
    EXPECT_EQ(messages(), (std::vector<std::string>{"[log rotated: previous 8388608 bytes discarded]", "after rotation"}));
}

TEST_F(RealPlatformTest, CoreBridgeSetsTheStandInUpWithWindowsFolders)
{
    runner::VpnService service;
    ASSERT_TRUE(service.Start(R"({"outbounds": [], "__cairnet_standin": {"logLines": ["\u001b[32mINFO\u001b[0m tunnel up"]}})"));
    EXPECT_TRUE(service.Stop());

    const std::string baseUtf8 = runner::Utf8FromWide(base());
    // A fatal check, because building a string from a null pointer is undefined.
    ASSERT_NE(CairnetStandin_SetupText(0), nullptr);
    EXPECT_EQ(std::string(CairnetStandin_SetupText(0)), baseUtf8);
    EXPECT_EQ(std::string(CairnetStandin_SetupText(1)), baseUtf8);
    std::string temp = systemPlatform().tempDir().value();
    // Removes the trailing backslash from the system's answer, which leaves the form the core
    // should have been given.
    temp.pop_back();
    EXPECT_EQ(std::string(CairnetStandin_SetupText(2)), temp) << "without its trailing backslash";
    EXPECT_TRUE(std::filesystem::is_directory(base()));
    EXPECT_EQ(CairnetStandin_TextsLive(), 0);

    // Read only after Stop, so that the line logged from the core's own thread is in the file.
    const auto lines = messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Service started successfully"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "INFO tunnel up"), lines.end()) << "from the core's thread";

    EXPECT_EQ(runner::GetRuleSetDir(), baseUtf8 + "\\rules");
    EXPECT_TRUE(std::filesystem::is_directory(base() + L"\\rules"));
}

// ---- Command line ---------------------------------------------------------------------

struct CommandLineRow {
    const char *name;
    // A string object instead of a literal, because one row has to add an unpaired surrogate as a
    // number.
    std::wstring commandLine;
    std::vector<std::string> arguments;
};

class CommandLine : public ::testing::TestWithParam<CommandLineRow> {};

// The program name is dropped even when it is quoted and contains spaces; only what follows is
// compared.
TEST_P(CommandLine, SplitsAfterTheProgramName)
{
    EXPECT_EQ(runner::SplitCommandLineUtf8(GetParam().commandLine.c_str()), GetParam().arguments);
}

// In QuotesAndEmpty the pair of quotes stays as an empty argument and \" becomes a plain quote. An
// argument with an unpaired surrogate also becomes empty but keeps its place, so "c" remains the
// second argument and later ones do not move up.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(CommandLineRow{"ProgramOnly", L"Vantorel.exe", {}},
                      CommandLineRow{"QuotedProgram", L"\"C:\\Program Files\\Vantorel\\Vantorel.exe\" --x", {"--x"}},
                      CommandLineRow{"QuotesAndEmpty", L"V.exe a \"b c\" \"\" d\\\"e", {"a", "b c", "", "d\"e"}},
                      CommandLineRow{"NonAscii", L"V.exe J\u00fcrgen \U0001f6e1", {"J\xc3\xbcrgen", "\xf0\x9f\x9b\xa1"}},
                      CommandLineRow{"UnpairedSurrogate", std::wstring(L"V.exe a") + wchar_t(0xd800) + L"b c",
                                     {"", "c"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CommandLine, AChildGetsItsArgumentsAsUtf8)
{
    TempFolder folder;
    const std::wstring out = folder.path() + L"\\args.txt";
    // The lone low surrogate is attached to "bad", which makes that whole argument ill-formed. It
    // appears as the blank line in the expected file, between the two good neighbours.
    const std::wstring arguments = std::wstring(L"plain J\u00fcrgen bad") + wchar_t(0xdc00) + L" \"two words\"";
    ASSERT_EQ(wintest::runChild(L"args:" + out, arguments), 0u);
    EXPECT_EQ(wintest::readFile(out), "plain\nJ\xc3\xbcrgen\n\ntwo words\n");
}

// ---- Elevated launch, termination, console ----------------------------------------------

TEST(ElevatedLaunch, FailuresCarryTheSystemError)
{
    runner::Platform &os = systemPlatform();
    TempFolder folder;
    // The folder exists but the file does not, so the exact system error can be expected. For the
    // path that is not UTF-8 only the outcome is checked.
    const auto missing = os.launchElevated(folder.utf8() + "\\missing.exe");
    EXPECT_EQ(missing.outcome, runner::LaunchOutcome::Failed);
    EXPECT_EQ(missing.error, static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(os.launchElevated("C:\\bad\xff.exe").outcome, runner::LaunchOutcome::Failed);
    // ERROR_CANCELLED is what Windows reports when the user declines the consent prompt, so it
    // must stay apart from real failures. Passing the codes in directly tests this without showing
    // a prompt.
    EXPECT_EQ(runner::ElevatedLaunchFailure(ERROR_CANCELLED).outcome, runner::LaunchOutcome::Cancelled);
    EXPECT_EQ(runner::ElevatedLaunchFailure(ERROR_ACCESS_DENIED).outcome, runner::LaunchOutcome::Failed);
}

TEST(ElevatedLaunch, StartsTheProgramWithoutArguments)
{
    if (!wintest::runningUnderWine() && !IsUserAnAdmin())
        GTEST_SKIP() << "would ask the user for consent";
    TempFolder folder;
    const std::wstring marker = folder.path() + L"\\launched.txt";
    // The launch takes no environment of its own, so the action is set in this process and
    // inherited by the child.
    ScopedEnvironment child(L"VANTOREL_TEST_CHILD", (L"launched:" + marker).c_str());
    const auto launch = systemPlatform().launchElevated(runner::Utf8FromWide(wintest::ownExecutable()));
    ASSERT_EQ(launch.outcome, runner::LaunchOutcome::Started) << launch.error;
    // Started only says that the launch was accepted. The marker file proves that the program
    // really ran.
    ASSERT_TRUE(wintest::waitForFile(marker, 60000));
    // The child may still be writing; wait for its one line.
    for (int i = 0; i < 100 && wintest::readFile(marker).empty(); ++i)
        Sleep(20);
    // The child counts the arguments after the program name, so "0" means that nothing extra was
    // passed.
    EXPECT_EQ(wintest::readFile(marker), "0");
}

// Both children register the shut-down handler first. The exit codes 7 and 3 show who ended the
// process, and the missing marker shows that it did not end through a normal exit. The marker is
// checked after each child because both use the same path.
TEST(Termination, EndsAtOnceWithTheCodeAndRunsNoShutDownCode)
{
    TempFolder folder;
    const std::wstring marker = folder.path() + L"\\atexit.txt";
    EXPECT_EQ(wintest::runChild(L"terminate:" + marker), 7u);
    EXPECT_FALSE(wintest::exists(marker));
    EXPECT_EQ(wintest::runChild(L"watchdog:" + marker), 3u) << "the exit watchdog ends the process";
    EXPECT_FALSE(wintest::exists(marker));
}

TEST(Console, AProgramWithoutOneGetsItsOwn)
{
    // DETACHED_PROCESS starts the child without the parent's console, so that it has to get one
    // itself.
    const auto code = wintest::runChild(L"console", L"", DETACHED_PROCESS);
    // The result is empty when there is no exit code to compare, so this has to be checked before
    // it is dereferenced.
    ASSERT_TRUE(code.has_value());
    if (*code == 3)
        GTEST_SKIP() << "the child had a console although detached";
    EXPECT_EQ(*code, 0u) << "1: standard output is not the console, 2: the embedding was not resynchronised";
}

} // namespace
