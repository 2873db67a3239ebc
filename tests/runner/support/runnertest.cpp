/*
 * Gives each test its own folder tree and a fake platform that points into it, and reads back the
 * files found there. SetUp installs the platform before it resets the process state; TearDown
 * withdraws it before it deletes the tree.
 */
#include "runnertest.h"

#include <fstream>
#include <random>
#include <sstream>

namespace runnertest {

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A missing file reads as empty text and gives no lines; a final newline adds no extra empty line.
std::vector<std::string> readLines(const fs::path &path)
{
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void writeFile(const fs::path &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

void RunnerTest::SetUp()
{
    root = fs::temp_directory_path() / ("vantorel-runner-" + std::to_string(std::random_device{}()));
    fs::remove_all(root);
    fs::create_directories(root / "tmp");
    roaming = root / "roaming";
    os.setRoamingAppDataDir(runner::pathToUtf8(roaming));
    os.setTempDir(runner::pathToUtf8(root / "tmp") + os.pathSeparator());
    runner::setPlatform(&os);
    resetProcessState();
}

void RunnerTest::TearDown()
{
    // The fake platform is a fixture member, so the global pointer must be withdrawn before the
    // fixture dies.
    runner::setPlatform(nullptr);
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

std::vector<std::string> RunnerTest::logMessages() const
{
    std::vector<std::string> messages;
    for (const std::string &line : logLines()) {
        // "[YYYY-MM-DD HH:MM:SS] " is 22 characters.
        messages.push_back(line.size() >= 22 && line[0] == '[' ? line.substr(22) : line);
    }
    return messages;
}

} // namespace runnertest
