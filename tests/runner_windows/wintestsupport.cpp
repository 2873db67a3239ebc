/*
 * Prepares the surroundings a test needs and puts them back afterwards. The scoped objects save
 * the old registry value or environment variable when constructed and restore it when destroyed,
 * so two of them on the same name must end in reverse order, as nested scopes do. Child processes
 * are started from the test program itself and learn their action from an environment variable
 * that is set around the start. The file helpers exchange raw bytes, and a test can poll for a
 * file to learn that another process has got that far.
 */
#include "wintestsupport.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/windows/wintext.h"

namespace wintest {

bool runningUnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // ntdll.dll is loaded in every Windows process, and only wine's own build of it exports this
    // function.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

ScopedRegistryValue::ScopedRegistryValue(HKEY root, std::wstring key, std::wstring name)
    : m_root(root), m_key(std::move(key)), m_name(std::move(name))
{
    DWORD size = 0;
    // The first call asks for type and size, the second reads the bytes. RRF_NOEXPAND keeps the
    // variables in an expandable string unexpanded, so that the original text is what gets
    // restored.
    if (RegGetValueW(m_root, m_key.c_str(), m_name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &m_type, nullptr, &size) ==
        ERROR_SUCCESS) {
        m_data.resize(size);
        m_existed = RegGetValueW(m_root, m_key.c_str(), m_name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &m_type,
                                 m_data.data(), &size) == ERROR_SUCCESS;
        // The second call may report fewer bytes than the first one asked for.
        m_data.resize(size);
    }
}

ScopedRegistryValue::~ScopedRegistryValue()
{
    // Restores the saved type and bytes unchanged. A value that was not there before is deleted
    // again, while a key that set() created stays.
    if (m_existed)
        RegSetKeyValueW(m_root, m_key.c_str(), m_name.c_str(), m_type, m_data.data(), DWORD(m_data.size()));
    else
        RegDeleteKeyValueW(m_root, m_key.c_str(), m_name.c_str());
}

bool ScopedRegistryValue::set(const RegistryValue &value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(m_root, m_key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    LONG rc = ERROR_SUCCESS;
    switch (value.kind) {
    case RegistryValue::Missing:
        rc = RegDeleteValueW(key, m_name.c_str());
        // A value that is already absent is the state asked for, so this counts as success.
        if (rc == ERROR_FILE_NOT_FOUND)
            rc = ERROR_SUCCESS;
        break;
    case RegistryValue::Dword: {
        const DWORD n = DWORD(value.number);
        rc = RegSetValueExW(key, m_name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&n), sizeof n);
        break;
    }
    case RegistryValue::Qword: {
        const std::uint64_t n = value.number;
        rc = RegSetValueExW(key, m_name.c_str(), 0, REG_QWORD, reinterpret_cast<const BYTE *>(&n), sizeof n);
        break;
    }
    case RegistryValue::Text:
        // The size is in bytes and includes the terminator: the text "0" takes (1 + 1) x 2 = 4.
        rc = RegSetValueExW(key, m_name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(value.text.c_str()),
                            DWORD((value.text.size() + 1) * sizeof(wchar_t)));
        break;
    }
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

ScopedEnvironment::ScopedEnvironment(const wchar_t *name, const wchar_t *value) : m_name(name)
{
    wchar_t buffer[32768];
    // A length of 0 means either an empty variable or none at all, and only the last error tells
    // them apart. It is cleared first so that an older error cannot be mistaken for this call's.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    if (n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND)
        m_old = std::wstring(buffer, n);
    SetEnvironmentVariableW(name, value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    // A null value removes the variable, while a saved empty string sets it to empty again.
    SetEnvironmentVariableW(m_name.c_str(), m_old ? m_old->c_str() : nullptr);
}

TempFolder::TempFolder()
{
    // The process id and a random number keep the folders of parallel runs apart.
    const std::wstring unique = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(std::random_device{}());
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / (L"vantorel J\u00fcrgen \u30c7\u30fc\u30bf " + unique);
    std::filesystem::create_directories(dir);
    m_path = dir.wstring();
}

TempFolder::~TempFolder()
{
    // With an error code remove_all reports a failure, such as a file still open, instead of
    // throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempFolder::utf8() const
{
    return runner::Utf8FromWide(m_path);
}

std::wstring ownExecutable()
{
    wchar_t buffer[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
    return std::wstring(buffer, n);
}

std::string readFile(const std::wstring &path)
{
    // Binary mode keeps line endings as they are on disk. A file that cannot be opened reads as an
    // empty string.
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::wstring &path, const std::string &content)
{
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out << content;
}

bool exists(const std::wstring &path)
{
    // True for folders as well as files.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<DWORD> runChild(const std::wstring &action, const std::wstring &arguments, DWORD creationFlags,
                              DWORD timeoutMs)
{
    // Must be set before CreateProcessW, because the child inherits this process's environment.
    // The old value returns when the function ends.
    ScopedEnvironment child(L"VANTOREL_TEST_CHILD", action.c_str());
    std::wstring commandLine = L"\"" + ownExecutable() + L"\"";
    if (!arguments.empty())
        commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer rather
    // than a constant.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, creationFlags, nullptr, nullptr,
                        &startup, &process))
        return std::nullopt;
    CloseHandle(process.hThread);
    std::optional<DWORD> code;
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        if (GetExitCodeProcess(process.hProcess, &exitCode))
            code = exitCode;
    } else {
        // After a timeout the child is ended and the result stays nullopt; the 99 is never
        // returned.
        TerminateProcess(process.hProcess, 99);
    }
    CloseHandle(process.hProcess);
    return code;
}

bool waitForFile(const std::wstring &path, DWORD timeoutMs)
{
    const ULONGLONG until = GetTickCount64() + timeoutMs;
    // The file is looked for before the clock, so one that already exists succeeds even with a
    // timeout of 0. Existing does not mean that its writer has finished.
    while (!exists(path)) {
        if (GetTickCount64() > until)
            return false;
        Sleep(20);
    }
    return true;
}

} // namespace wintest
