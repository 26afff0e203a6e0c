// spylerom-cli with the frame: its options beside the frame's, no files for what stops before
// the start-up, and a real run on a loop-mounted image whose log obeys the settings switches.
#include "cli/cli_options.h"
#include "cli/cli_run.h"

#include "frame/settings.h"
#include "frame/startup.h"
#include "platform/posix/posix_platform.h"
#include "program/program_order.h"
#include "support/env_guard.h"
#include "support/loop_image.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace spylerom::test {
namespace {

namespace fs = std::filesystem;

// Each case gives the arguments, whether parseOptions must accept them, and the drive it must
// pick; the drive is only compared when the options come back, so rejected cases carry an empty
// one.
struct ParseCase {
    const char* title;
    std::vector<std::string> args;
    bool accepted;
    const char* drive;
};

class CliParseTest : public ::testing::TestWithParam<ParseCase> {};

// On a wrong verdict the problem text parseOptions filled in is printed, which tells why it
// refused or accepted.
TEST_P(CliParseTest, FrameOptionsBesideOwnOptions) {
    std::string problem;
    const auto options = cli::parseOptions(GetParam().args, problem);
    ASSERT_EQ(options.has_value(), GetParam().accepted) << problem;
    if (options) {
        EXPECT_EQ(options->drive, GetParam().drive);
    }
}

// A frame option takes the next token as its value whatever it looks like: in "--user kari D:"
// kari is the user and D: the drive, so "--user kari D: E:" has two drives and fails. "--user"
// last with no value is still accepted, and "--Debug" is no frame option, since case counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliParseTest,
    ::testing::Values(ParseCase{"UserValueIsNotTheDrive", {"--user", "kari", "D:"}, true, "D:"},
                      ParseCase{"UserThenDebug", {"--user", "--debug", "D:"}, true, "D:"},
                      ParseCase{"AllFrameOptions",
                                {"-ip", "10.0.0.7", "--caption", "Hei du", "-install", "--debug", "--fill",
                                 "en", "/mnt"},
                                true,
                                "/mnt"},
                      ParseCase{"FrameOptionLast", {"D:", "--user"}, true, "D:"},
                      ParseCase{"UserThenVerbose", {"--user", "-v", "D:"}, true, "D:"},
                      ParseCase{"OnlyFrameOptionsIsNoDrive", {"--user", "kari"}, false, ""},
                      ParseCase{"MisspeltFrameOption", {"--Debug", "D:"}, false, ""},
                      ParseCase{"TwoDrivesAfterAValue", {"--user", "kari", "D:", "E:"}, false, ""}),
    [](const auto& p) { return std::string(p.param.title); });

// The one reading gives the frame its options and the command line its own, in the same walk.
struct OneReadingCase {
    const char* title;
    std::vector<std::string> args;
    const char* problem; // empty: accepted
    // The frame's Debug flag expected after the walk, set even when --debug was also read as
    // another option's value.
    bool debug;
    const char* user; // nullptr: not given
    // The command line's own -v, expected beside the frame's options.
    bool verbose;
    bool json;
};

class CliOneReadingTest : public ::testing::TestWithParam<OneReadingCase> {};

TEST_P(CliOneReadingTest, TheFramesOptionsComeWithTheCommandLines) {
    const OneReadingCase& c = GetParam();
    std::string problem;
    const auto options = cli::parseOptions(c.args, problem);
    EXPECT_EQ(problem, c.problem);
    // A case is accepted exactly when its problem text is empty; otherwise parseOptions must
    // return nothing and the fields below go unchecked.
    ASSERT_EQ(options.has_value(), std::string(c.problem).empty());
    if (!options)
        return;
    EXPECT_EQ(options->frame.Debug, c.debug);
    // A null user maps to nullopt, so "not given" differs from a user given as any string.
    EXPECT_EQ(options->frame.UserOverride, c.user ? std::optional<std::string>(c.user) : std::nullopt);
    EXPECT_EQ(options->verbose, c.verbose);
    EXPECT_EQ(options->json, c.json);
}

// "--user --json D:" gives the user "--json" and still turns --json on: one token is read by both.
// The reverse does not hold: "--fill --debug" takes --debug as the fill's value, which fails as an
// unknown fill and leaves Debug off. "--repetitions" last is refused, unlike "--user" last.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliOneReadingTest,
    ::testing::Values(
        OneReadingCase{
            "UserValueIsTheFrames", {"--user", "kari", "-v", "D:"}, "", false, "kari", true, false},
        OneReadingCase{"AnOptionAsValueIsBoth", {"--user", "--json", "D:"}, "", false, "--json", false, true},
        OneReadingCase{"DebugAsUserIsBoth", {"--user", "--debug", "D:"}, "", true, "--debug", false, false},
        OneReadingCase{"NoFrameOptions", {"--json", "D:"}, "", false, nullptr, false, true},
        // A value of the command line's own is never the frame's: --debug here is the fill asked for.
        OneReadingCase{"OwnValueIsNotTheFrames",
                       {"--fill", "--debug", "en", "D:"},
                       "unknown fill '--debug' (choose null, en or tilfeldig)",
                       false,
                       nullptr,
                       false,
                       false},
        OneReadingCase{"OwnOptionLastNeedsAValue",
                       {"D:", "--repetitions"},
                       "option --repetitions needs a value",
                       false,
                       nullptr,
                       false,
                       false}),
    [](const auto& p) { return std::string(p.param.title); });

// Runs runCli in this process with APPDATA in a temporary folder, USERNAME set and an empty "work"
// folder as the working folder; the frame state is reset on both sides so no test sees another's.
class CliRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(appdata());
        fs::create_directories(root_.file("work"));
        // The old working folder is kept for TearDown; "work" becomes current so a test can see
        // that nothing landed in it.
        oldCwd_ = fs::current_path().string();
        fs::current_path(root_.file("work"));
        env_.set("APPDATA", appdata());
        env_.set("USERNAME", "ola");
        frame::ResetFrameState();
    }
    void TearDown() override {
        frame::ResetFrameState();
        fs::current_path(oldCwd_);
    }
    std::string appdata() const { return root_.file("appdata"); }
    // Standard output and error go to temporary files; only standard error is kept, in
    // stderrText_, and both files are closed before returning.
    int run(const std::vector<std::string>& args) {
        out_ = std::tmpfile();
        err_ = std::tmpfile();
        const int status = cli::runCli(args, out_, err_);
        stderrText_ = test::readAll(err_);
        std::fclose(out_);
        std::fclose(err_);
        return status;
    }
    // Counts every entry below APPDATA, folders included, so 0 means the run created nothing there
    // at all.
    int filesUnderAppdata() const {
        int count = 0;
        for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(appdata()))
            ++count;
        return count;
    }
    // Where the frame's log for these tests is expected under APPDATA.
    std::string logFile() const { return appdata() + "/Solvarek/log/cli_tests.log"; }

    TempDir root_;
    EnvGuard env_;
    std::string oldCwd_;
    std::FILE* out_ = nullptr;
    std::FILE* err_ = nullptr;
    std::string stderrText_;
};

// The program's order with the command line's front: a log that cannot be saved is told through
// the front, with the log file's name.
TEST_F(CliRunTest, TheOrderTellsAnUnsavedLogThroughTheFront) {
    // With a folder at the log file's path the log cannot be saved, which is what brings
    // tellLogNotSaved into play.
    fs::create_directories(logFile()); // a folder where the log file would be
    std::string told;
    program::ProgramFront front;
    front.endedUnderTheProgram.clear();
    // Only the first argument, the log file's name, is kept for the check after endProgram.
    front.tellLogNotSaved = [&told](const std::string& logFileName, const std::string&) {
        told = logFileName;
    };
    frame::CommandLine commandLine;
    commandLine.UserOverride = "kari";
    // An empty result means the start went on even though the log's place is taken.
    EXPECT_TRUE(program::startProgram(commandLine, front).empty());
    // The command line's user override reaches the settings state.
    EXPECT_EQ(frame::settingsState().UserOverride, "kari");
    program::endProgram();
    EXPECT_EQ(told, logFile());
}

struct StopCase {
    const char* title;
    std::vector<std::string> args;
    // The expected exit status: 0 for help, version and the drive list, 2 for input that is
    // refused.
    int status;
};

class CliStopsEarlyTest : public CliRunTest, public ::testing::WithParamInterface<StopCase> {};

// Neither APPDATA nor the working folder may gain an entry, so each case must stop before the
// start-up writes anything.
TEST_P(CliStopsEarlyTest, WritesNoFiles) {
    EXPECT_EQ(run(GetParam().args), GetParam().status);
    EXPECT_EQ(filesUnderAppdata(), 0);
    EXPECT_TRUE(fs::is_empty(root_.file("work")));
}

// Frame options next to --help, --version or --list-drives change nothing; an unknown fill "noe"
// or an unknown drive "Q:" exits 2.
INSTANTIATE_TEST_SUITE_P(Cases, CliStopsEarlyTest,
                         ::testing::Values(StopCase{"Help", {"--user", "kari", "--help"}, 0},
                                           StopCase{"Version", {"--debug", "--version"}, 0},
                                           StopCase{"ListDrives", {"-install", "--list-drives"}, 0},
                                           StopCase{"BadOption", {"--debug", "--fill", "noe", "D:"}, 2},
                                           StopCase{"UnknownDrive", {"-install", "Q:"}, 2}),
                         [](const auto& p) { return std::string(p.param.title); });

// Needs a loop image; a machine without one skips every fill test.
class CliFillTest : public CliRunTest {
protected:
    void SetUp() override {
        std::string why;
        if (!LoopImage::available(&why))
            GTEST_SKIP() << why;
        CliRunTest::SetUp();
        // A 16 MiB ext4 image, mounted, as the drive each run fills.
        image_ = std::make_unique<LoopImage>(LoopImage::Options{16, "ext4", false});
        ASSERT_TRUE(image_->ok()) << image_->error();
    }
    std::unique_ptr<LoopImage> image_;
};

// With no settings file the run sets up the frame's settings file and data folder, and creates the
// log file but writes nothing to it.
TEST_F(CliFillTest, WithoutLogToFileTheLogStaysEmptyAndTheFrameIsSetUp) {
    ASSERT_EQ(run({"--user", "kari", image_->mountPoint()}), 0);
    EXPECT_TRUE(fs::exists(appdata() + "/Solvarek/etc/solvarek.ini"));
    EXPECT_TRUE(fs::is_directory(appdata() + "/Solvarek/data/tabulant"));
    ASSERT_TRUE(fs::exists(logFile()));
    EXPECT_EQ(readText(logFile()), "");
}

TEST_F(CliFillTest, WithLogToFileTheRunIsLoggedFromStartToSummary) {
    fs::create_directories(appdata() + "/Solvarek/etc");
    // Lines end in CRLF as the settings reader expects; LogToFile and VerboseLogging both on.
    writeText(appdata() + "/Solvarek/etc/solvarek.ini", "[STANDARD]\r\nLogToFile=1\r\nVerboseLogging=1\r\n");
    ASSERT_EQ(run({"--user", "kari", "-ip", "10.0.0.7", image_->mountPoint()}), 0);
    const std::string log = readText(logFile());
    EXPECT_NE(log.find(" START: "), std::string::npos);
    // The user given as "kari" is logged upper-cased, as KARI.
    EXPECT_NE(log.find(" BRUKER: KARI\r\n"), std::string::npos);
    EXPECT_NE(log.find(" IP:10.0.0.7\r\n"), std::string::npos);
    EXPECT_NE(log.find(" STOPP: "), std::string::npos); // the fill pass's own line
    EXPECT_NE(log.find(" AVSLUTTER PROGRAM. "), std::string::npos);
    // START comes before the pass's STOPP, which comes before the program's end line.
    EXPECT_LT(log.find(" START: "), log.find(" STOPP: "));
    EXPECT_LT(log.find(" STOPP: "), log.find(" AVSLUTTER PROGRAM. "));
}

// A drive that takes the pattern but cannot make it durable.
class FailingFlushPlatform : public platform::PosixPlatform {
public:
    bool flushFile(platform::FileHandle, platform::Error& err) override {
        err = platform::Error{5, "Access is denied."};
        return false;
    }
};

TEST_F(CliFillTest, AFileThatCannotBeFlushedIsShownAndExitsOneWithLoggingOff) {
    FailingFlushPlatform failing;
    platform::setPlatform(&failing);
    const int status = run({image_->mountPoint()});
    // The platform is put back before any check, since `failing` lives only in this scope.
    platform::setPlatform(nullptr);
    EXPECT_EQ(status, 1);
    EXPECT_NE(stderrText_.find("spylerom-cli: FEIL"), std::string::npos) << stderrText_;
    ASSERT_TRUE(fs::exists(logFile()));
    EXPECT_EQ(readText(logFile()), "") << "logging stays off";
    // rfind(prefix, 0) is a prefix test: no entry on the image may start with "spylerom-".
    for (const auto& e : fs::directory_iterator(image_->mountPoint()))
        EXPECT_NE(e.path().filename().string().rfind("spylerom-", 0), 0u) << e.path();
}

} // namespace
} // namespace spylerom::test
