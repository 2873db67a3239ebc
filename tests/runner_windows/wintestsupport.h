#pragma once
// Shared pieces of the Windows tests: registry values and environment variables set for
// one test and restored afterwards, a temporary folder with a non-ASCII name, and child
// processes of the test program itself.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wintest {

// Whether the tests run under wine rather than on Windows.
bool runningUnderWine();

// One registry value as a test sets it.
struct RegistryValue {
    enum Kind { Missing, Dword, Qword, Text } kind = Missing;
    std::uint64_t number = 0;
    std::wstring text;
};

// Sets a value (creating its key) and puts the old one back, or removes it, at the end.
class ScopedRegistryValue {
public:
    ScopedRegistryValue(HKEY root, std::wstring key, std::wstring name);
    ~ScopedRegistryValue();
    ScopedRegistryValue(const ScopedRegistryValue &) = delete;
    ScopedRegistryValue &operator=(const ScopedRegistryValue &) = delete;
    // False when the test has no right to write the key.
    bool set(const RegistryValue &value);

private:
    HKEY m_root;
    std::wstring m_key, m_name;
    bool m_existed = false;
    DWORD m_type = REG_NONE;
    std::vector<BYTE> m_data;
};

class ScopedEnvironment {
public:
    ScopedEnvironment(const wchar_t *name, const wchar_t *value);
    ~ScopedEnvironment();

private:
    std::wstring m_name;
    std::optional<std::wstring> m_old;
};

// A fresh folder under the temp folder whose name holds non-ASCII characters; removed at
// the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::wstring &path() const { return m_path; }
    std::string utf8() const;

private:
    std::wstring m_path;
};

std::wstring ownExecutable();
std::string readFile(const std::wstring &path);
void writeFile(const std::wstring &path, const std::string &content);
bool exists(const std::wstring &path);

// Runs this test program as a child with the given command line tail and environment
// variable VANTOREL_TEST_CHILD=action; returns its exit code, or nullopt when it could not
// be started or did not end within the timeout.
std::optional<DWORD> runChild(const std::wstring &action, const std::wstring &arguments = L"",
                              DWORD creationFlags = 0, DWORD timeoutMs = 60000);

// Waits until a file exists; false after the timeout.
bool waitForFile(const std::wstring &path, DWORD timeoutMs);

} // namespace wintest
