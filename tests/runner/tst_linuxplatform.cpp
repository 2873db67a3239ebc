// The Linux implementation's folder and rights rules.

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using runner::systemPlatform;

// Sets or unsets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    // Remembers the old value before changing anything. It is copied into a string because the
    // pointer from getenv may become invalid with the following setenv.
    ScopedEnv(const char *name, std::optional<std::string> value) : m_name(name)
    {
        if (const char *old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // An empty m_old means the variable was not set before, so it is removed again instead of
    // being left with an empty value.
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char *m_name;
    std::optional<std::string> m_old;
};

struct DataHomeRow {
    const char *name;
    std::optional<std::string> xdg;
    std::string home;
    std::string expected;
};

class DataHome : public ::testing::TestWithParam<DataHomeRow> {};

TEST_P(DataHome, FollowsTheXdgRules)
{
    const DataHomeRow &row = GetParam();
    // Both variables are changed before the query and put back when the test ends. Rows run in one
    // process see different values, so the answer may not be remembered from an earlier call.
    ScopedEnv xdg("XDG_DATA_HOME", row.xdg);
    ScopedEnv home("HOME", row.home);
    EXPECT_EQ(systemPlatform().roamingAppDataDir(), row.expected);
}

// XDG_DATA_HOME counts only when it holds an absolute path. Unset, empty and relative values such
// as "data" all fall back to .local/share below HOME.
INSTANTIATE_TEST_SUITE_P(Table, DataHome,
                         ::testing::Values(DataHomeRow{"Absolute", "/srv/data", "/home/u", "/srv/data"},
                                           DataHomeRow{"Unset", std::nullopt, "/home/u", "/home/u/.local/share"},
                                           DataHomeRow{"Empty", "", "/home/u", "/home/u/.local/share"},
                                           DataHomeRow{"Relative", "data", "/home/u", "/home/u/.local/share"},
                                           DataHomeRow{"NonAscii", "/home/jürgen/データ", "/home/u",
                                                       "/home/jürgen/データ"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct TempRow {
    const char *name;
    std::optional<std::string> tmpdir;
    std::string expected;
};

class TempDir : public ::testing::TestWithParam<TempRow> {};

TEST_P(TempDir, ComesFromTmpdirOrDefaults)
{
    ScopedEnv tmp("TMPDIR", GetParam().tmpdir);
    EXPECT_EQ(systemPlatform().tempDir(), GetParam().expected);
}

// The platform hands over a trailing slash unchanged; removing it is left to the VPN service. An
// empty TMPDIR is treated like an unset one.
INSTANTIATE_TEST_SUITE_P(Table, TempDir,
                         ::testing::Values(TempRow{"Set", "/var/tmp/", "/var/tmp/"}, TempRow{"Unset", std::nullopt, "/tmp"},
                                           TempRow{"Empty", "", "/tmp"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LinuxPlatform, RightsAndProgram)
{
    runner::Platform &os = systemPlatform();
    // Compared with the effective user id instead of a fixed answer, so the test holds for root
    // and for ordinary users.
    EXPECT_EQ(os.isAdministrator(), ::geteuid() == 0);
    EXPECT_EQ(os.readEnableLua(), 0u) << "Linux has no UAC: reads as off";
    const auto exe = os.executablePath();
    ASSERT_TRUE(exe.has_value());
    // Tied to the name of the test executable: renaming the build target means changing this text
    // too.
    EXPECT_NE(exe->find("runner_linuxplatform_test"), std::string::npos);
    // The path is a real program, so the failure comes from elevation not being offered here and
    // not from a missing file.
    EXPECT_EQ(os.launchElevated(*exe).outcome, runner::LaunchOutcome::Failed);
    EXPECT_EQ(os.pathSeparator(), '/');
}

TEST(LinuxPlatform, EnvironmentTellsUnsetFromEmpty)
{
    ScopedEnv set("OMBRASK_VERBOSE_LOG", "");
    EXPECT_EQ(systemPlatform().environmentVariable("OMBRASK_VERBOSE_LOG"), "");
    // Its saved old value is the empty string set above. Being destroyed first, it restores that,
    // and then the outer object restores the variable's original state.
    ScopedEnv unset("OMBRASK_VERBOSE_LOG", std::nullopt);
    EXPECT_EQ(systemPlatform().environmentVariable("OMBRASK_VERBOSE_LOG"), std::nullopt);
}

} // namespace
