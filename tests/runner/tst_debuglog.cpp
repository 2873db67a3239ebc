/*
 * Checks the debug log by calling its functions against a fake platform and then reading back the
 * file they wrote. Most expectations are whole-file comparisons: the two header lines followed by
 * stamped messages, built by withHeader. The log keeps state between calls (whether it is
 * initialised, whether verbose output is on), so the order of set-up, InitLogFile and WriteLog
 * within a test is part of what is tested. Parameter tables cover level filtering, removal of
 * colour codes and the size limit.
 */
#include "debuglog.h"
#include "runnertest.h"

#include <thread>

namespace {

using namespace runnertest;
using runner::InitLogFile;
using runner::WriteLog;
using Lines = std::vector<std::string>;

// The fake clock has to stand at this time for the comparisons to hold. The blank after the
// bracket belongs to the stamp, so messages are appended directly.
const std::string kStamp = "[2025-01-31 14:03:07] ";
const Lines kHeader = {kStamp + "App version: 1.8.26+211", kStamp + "Log file initialized"};

// Takes messages without stamps and returns the complete expected file, so a stray extra line
// fails a test as surely as a missing one.
Lines withHeader(const Lines &messages)
{
    Lines lines = kHeader;
    for (const std::string &m : messages)
        lines.push_back(kStamp + m);
    return lines;
}

class DebugLogTest : public RunnerTest {};

TEST_F(DebugLogTest, FirstInitialisationEmptiesTheFileOnceAndMakesMissingParents)
{
    // The expected path is derived from roaming and the code's path from the fake platform, so
    // both must be changed together.
    roaming = root / "deep" / "er" / "Jürgen";
    os.setRoamingAppDataDir(runner::pathToUtf8(roaming));
    EXPECT_EQ(runner::GetLogFilePath(), runner::pathToUtf8(logFile()));
    EXPECT_FALSE(fs::exists(baseFolder())) << "the path alone creates nothing";

    // The folder is made by hand here so that an old file can exist before the first
    // initialisation, which has to empty it.
    fs::create_directories(baseFolder());
    writeFile(logFile(), "old run\n");
    InitLogFile();
    EXPECT_EQ(logLines(), kHeader);

    WriteLog("kept");
    // A second call must neither empty the file nor repeat the header, and a null message must add
    // nothing; "kept" therefore remains the last line.
    InitLogFile();
    WriteLog(nullptr);
    EXPECT_EQ(logLines(), withHeader({"kept"}));
    EXPECT_EQ(readFile(logFile()).find('\r'), std::string::npos);
}

TEST_F(DebugLogTest, WithoutAFolderEverythingIsDroppedAndInitialisationRetried)
{
    os.setRoamingAppDataDir(std::nullopt);
    EXPECT_EQ(runner::GetLogFilePath(), "");
    // Without a path this must not count as done, or the later message would arrive in a file
    // without its header. "lost" is not held back for later either.
    InitLogFile();
    WriteLog("lost");
    EXPECT_FALSE(runner::DebugLogHasPath());

    os.setRoamingAppDataDir(runner::pathToUtf8(roaming));
    // There is no InitLogFile call after the folder appears: WriteLog itself retries the
    // initialisation and puts the header before "found".
    WriteLog("found");
    EXPECT_TRUE(runner::DebugLogHasPath());
    EXPECT_EQ(logLines(), withHeader({"found"}));
}

TEST_F(DebugLogTest, AFolderInThePlaceOfTheFileLosesMessagesQuietly)
{
    // A directory at the log's own path makes opening the file fail while the path itself stays
    // known.
    fs::create_directories(logFile());
    InitLogFile();
    EXPECT_TRUE(runner::DebugLogHasPath()) << "initialised even though the file did not open";
    WriteLog("nowhere to go");
    EXPECT_TRUE(fs::is_directory(logFile()));
    EXPECT_TRUE(fs::is_empty(logFile()));
}

TEST_F(DebugLogTest, TimestampIsLocalTimeToTheSecond)
{
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so month 11 is printed as 12. The
    // one-digit day, hour, minute and second show the zero padding.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 3;
    t.tm_hour = 4;
    t.tm_min = 5;
    t.tm_sec = 9;
    InitLogFile();
    os.setLocalTime(t);
    WriteLog("tick");
    EXPECT_EQ(logLines().back(), "[2026-12-03 04:05:09] tick");
}

TEST_F(DebugLogTest, SplitsTrimsAndStampsEveryPieceAlike)
{
    InitLogFile();
    // Splitting at the newlines gives four pieces; after trimming, "first line" and "second line"
    // remain and the two empty pieces are dropped without a stamp.
    WriteLog("  first line  \r\n\n\t second line\t \r\n");
    WriteLog(" \t\r\n \n");
    WriteLog("");
    EXPECT_EQ(logLines(), withHeader({"first line", "second line"}));
}

TEST_F(DebugLogTest, ConcurrentWritersKeepEveryLineWhole)
{
    InitLogFile();
    constexpr int kThreads = 6;
    constexpr int kEach = 150;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                runner::CoreLogCallback(("writer " + std::to_string(t) + " line " + std::to_string(i)).c_str());
        });
    // The file may be read only after the joins, when no writer can still be adding lines.
    for (std::thread &w : writers)
        w.join();
    const Lines lines = logLines();
    // Six writers with 150 lines each make 900 lines, plus the two of the header: 902.
    ASSERT_EQ(lines.size(), kHeader.size() + kThreads * kEach);
    // Holds the line number expected next from each writer. Lines of different writers may mix
    // freely, but each writer's own numbers must run 0, 1, 2 and so on without gaps.
    std::vector<int> next(kThreads, 0);
    for (std::size_t i = kHeader.size(); i < lines.size(); ++i) {
        int t = -1, n = -1;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "[2025-01-31 14:03:07] writer %d line %d", &t, &n), 2) << lines[i];
        ASSERT_EQ(n, next[t]++) << "each writer's lines stay in order";
    }
}

struct FilterRow {
    const char *name;
    std::string text;
    bool verbose;
    // Messages expected after the header; an empty list means the text was dropped entirely.
    Lines written;
};

class LevelFilter : public DebugLogTest, public ::testing::WithParamInterface<FilterRow> {};

TEST_P(LevelFilter, DropsOnlyLeadingTraceAndDebugWithoutVerbose)
{
    const FilterRow &row = GetParam();
    // Being set is enough to turn verbose on, even with an empty value. It has to happen before
    // the first log call, because the flag is not read again later.
    if (row.verbose)
        os.setEnvironment("OMBRASK_VERBOSE_LOG", "");
    InitLogFile();
    WriteLog(row.text.c_str());
    EXPECT_EQ(logLines(), withHeader(row.written));
}

// The level is looked for at the very start of the raw text, after at most one colour sequence,
// and before trimming. So " DEBUG spaced" passes and loses its blank only afterwards, and with two
// colour sequences the second one hides the level. The unterminated colour leaves nothing to
// write, since stripping removes all from the escape on.
INSTANTIATE_TEST_SUITE_P(
    Table, LevelFilter,
    ::testing::Values(
        FilterRow{"ColouredDebug", "\x1b[36mDEBUG\x1b[0m[0001] dns ready", false, {}},
        FilterRow{"ColouredDebugVerbose", "\x1b[36mDEBUG\x1b[0m[0001] dns ready", true, {"DEBUG[0001] dns ready"}},
        FilterRow{"PlainTrace", "TRACE conn 5", false, {}},
        FilterRow{"PlainTraceVerbose", "TRACE conn 5", true, {"TRACE conn 5"}},
        FilterRow{"LeadingSpace", " DEBUG spaced", false, {"DEBUG spaced"}},
        FilterRow{"Bracketed", "[DEBUG] bracketed", false, {"[DEBUG] bracketed"}},
        FilterRow{"LowerCase", "debug lower", false, {"debug lower"}},
        FilterRow{"LaterInText", "INFO after \x1b[32mDEBUG\x1b[0m", false, {"INFO after DEBUG"}},
        FilterRow{"Info", "\x1b[36mINFO\x1b[0m up", false, {"INFO up"}},
        FilterRow{"TwoColoursFirstOnlySkipped", "\x1b[1m\x1b[36mDEBUG", false, {"DEBUG"}},
        FilterRow{"UnterminatedColour", "\x1b[36DEBUG never closed", false, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DebugLogTest, VerboseFlagIsReadOnce)
{
    InitLogFile();
    // This call makes sure the flag has been read as unset before the variable appears, so "DEBUG
    // after" is dropped too.
    WriteLog("DEBUG before");
    os.setEnvironment("OMBRASK_VERBOSE_LOG", "1");
    WriteLog("DEBUG after");
    WriteLog("INFO visible");
    EXPECT_EQ(logLines(), withHeader({"INFO visible"}));
}

struct StripRow {
    const char *name;
    std::string in;
    std::string out;
};

class StripAnsi : public ::testing::TestWithParam<StripRow> {};

TEST_P(StripAnsi, RemovesColourSequences)
{
    EXPECT_EQ(runner::StripAnsiCodes(GetParam().in), GetParam().out);
}

// A sequence runs from ESC and "[" up to the next "m". With no "m" the rest of the text goes as
// well, so "keep\x1b[31 the rest goes" becomes "keep"; an ESC without "[" stays as it is.
INSTANTIATE_TEST_SUITE_P(Table, StripAnsi,
                         ::testing::Values(StripRow{"Plain", "plain text", "plain text"},
                                           StripRow{"Around", "a\x1b[31mb\x1b[0mc", "abc"},
                                           StripRow{"Parameters", "\x1b[1;32;40mgreen", "green"},
                                           StripRow{"Empty", "\x1b[m", ""},
                                           StripRow{"NoM", "keep\x1b[31 the rest goes", "keep"},
                                           StripRow{"LoneEscAtEnd", "end\x1b", "end\x1b"},
                                           StripRow{"EscWithoutBracket", "a\x1bXb", "a\x1bXb"},
                                           StripRow{"Utf8Untouched", "Grüße \x1b[1m世界", "Grüße 世界"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct RotationRow {
    const char *name;
    // Size in bytes including the final newline, so it must be at least 1.
    std::size_t sizeBefore;
    std::string message;
    bool rotated;
};

class Rotation : public DebugLogTest, public ::testing::WithParamInterface<RotationRow> {};

TEST_P(Rotation, DiscardsTheFileOnlyPastEightMebibytes)
{
    const RotationRow &row = GetParam();
    InitLogFile();
    // Replaces the header with filler of exactly sizeBefore bytes. It has to follow InitLogFile,
    // which would otherwise empty the file again.
    writeFile(logFile(), std::string(row.sizeBefore - 1, 'x') + "\n");
    WriteLog(row.message.c_str());

    // The marker carries no stamp and names the limit, 8 * 1024 * 1024 = 8388608, even when the
    // discarded file was a byte larger.
    const std::string marker = "[log rotated: previous 8388608 bytes discarded]\n";
    const std::string content = readFile(logFile());
    // A message of nothing but whitespace adds no line, yet it still triggers the rotation, so the
    // marker then stands alone.
    const std::string added = row.message.find_first_not_of(" \t\r\n") == std::string::npos
                                  ? std::string()
                                  : kStamp + row.message + "\n";
    if (row.rotated) {
        EXPECT_EQ(content, marker + added);
    } else {
        // The size is asserted first so that substr starts within the content.
        ASSERT_EQ(content.size(), row.sizeBefore + added.size());
        EXPECT_EQ(content.substr(row.sizeBefore), added);
    }
}

// The size before the write decides, not the size after it: at exactly 8388608 bytes "appended"
// still goes into the old file and takes it past the limit.
INSTANTIATE_TEST_SUITE_P(Table, Rotation,
                         ::testing::Values(RotationRow{"ExactlyEightMebibytes", 8388608, "appended", false},
                                           RotationRow{"OneByteMore", 8388609, "fresh start", true},
                                           RotationRow{"WhitespaceStillRotates", 8388609, "  \n", true},
                                           RotationRow{"Small", 10, "appended", false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
