#pragma once
// Shared fixture of the runner tests: a fake platform over a fresh temporary folder,
// and a clean process (log, core set-up, cached answers) for every test.

#include "fakeplatform.h"
#include "processreset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace runnertest {

namespace fs = std::filesystem;

std::string readFile(const fs::path &path);
std::vector<std::string> readLines(const fs::path &path);
void writeFile(const fs::path &path, const std::string &content);

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // <root>/roaming/com.ombrask.vantorel
    fs::path baseFolder() const { return roaming / "com.ombrask.vantorel"; }
    fs::path logFile() const { return baseFolder() / "debug.log"; }
    std::vector<std::string> logLines() const { return readLines(logFile()); }
    // Log lines without their "[timestamp] " prefix.
    std::vector<std::string> logMessages() const;

    runner::FakePlatform os;
    fs::path root;
    fs::path roaming;
};

} // namespace runnertest
