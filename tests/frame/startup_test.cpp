// Start-up and shut-down in the program's order (InitLog, FrameStartup, ..., FrameShutdown,
// SaveLog) on a real APPDATA and working folder.
#include "frame/startup.h"

#include "frame/folders.h"
#include "frame/placement.h"
#include "frame/settings.h"
#include "frame/sysqueries.h"
#include "frame/textfil.h"
#include "frame_fixture.h"
#include "platform/posix/posix_platform.h"

#include <filesystem>
#include <fstream>

namespace spylerom::test {
namespace {

using namespace spylerom::frame;
namespace fs = std::filesystem;

// Drives the frame's command-line reading, start-up and shut-down through their public calls, then
// checks the state and log lines they leave. The parameterised suites pass argument lists to
// ReadCommandLine and ParseCommandLine and compare the debug, install, user, IP and caption
// results. StartupTest calls InitLog then FrameStartup, and FrameShutdown then SaveLog, on a
// platform with a fixed host name and network interface, so the LOGIN line is predictable. Tests
// inspect the settings file, the folder tree, logState and the log lines held in memory. Several
// tests start and stop twice, with ResetFrameState between the runs, to play a second run of the
// program.
struct CommandLineCase {
    const char* title;
    std::vector<std::string> arguments;
    // Expected for both LogEnabled and Verbose, since the rows show that --debug and -install each
    // set the two together.
    bool debug;
    bool install;
    // An empty text where the option is absent, because the state fields are compared with
    // EXPECT_EQ against these C strings.
    const char* user;
    const char* ip;
    const char* caption;
};

// FrameTest supplies the fresh frame state that ReadCommandLine writes into, and the parameter is
// one row of the table below.
class CommandLineTest : public FrameTest, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLineTest, Options) {
    const CommandLineCase& c = GetParam();
    // ReadCommandLine writes straight into the global log, start-up, settings and system-query
    // state, and the expectations read that state back.
    ReadCommandLine(c.arguments);
    EXPECT_EQ(logState().LogEnabled, c.debug);
    EXPECT_EQ(logState().Verbose, c.debug);
    EXPECT_EQ(startupState().InstallRequested, c.install);
    EXPECT_EQ(settingsState().UserOverride, c.user);
    EXPECT_EQ(systemQueryState().IpOverride, c.ip);
    EXPECT_EQ(startupState().CaptionOverride, c.caption);
}

// The rows fix the reading rules. Only the exact spellings --debug, -install, -ip, --caption and
// --user count. An option takes the next argument as its value, and that argument is still read as
// an option too, so --user --debug names the user "--debug" and turns debug on. An option given
// last leaves an empty text. A repeated option keeps its last value.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"None", {}, false, false, "", "", ""},
        CommandLineCase{"Debug", {"--debug"}, true, false, "", "", ""},
        CommandLineCase{"Install", {"-install"}, true, true, "", "", ""},
        CommandLineCase{"ValuesTaken",
                        {"-ip", "10.0.0.7", "--caption", "Hei", "--user", "kari"},
                        false,
                        false,
                        "kari",
                        "10.0.0.7",
                        "Hei"},
        CommandLineCase{"UserThenDebug", {"--user", "--debug"}, true, false, "--debug", "", ""},
        CommandLineCase{
            "ValueIsAnOptionOfItsOwn", {"--user", "-ip", "10.1.1.1"}, false, false, "-ip", "10.1.1.1", ""},
        CommandLineCase{"OptionGivenLast", {"kari", "--user"}, false, false, "", "", ""},
        CommandLineCase{
            "LastOccurrenceDecides", {"--user", "kari", "--user", "per"}, false, false, "per", "", ""},
        CommandLineCase{"CaseAndSpellingMatter",
                        {"--DEBUG", "-debug", "--install", "-IP", "1.2.3.4"},
                        false,
                        false,
                        "",
                        "",
                        ""}),
    [](const auto& p) { return std::string(p.param.title); });

// The one reading of the command line with a program's own options beside the frame's: what the
// program is handed (a value of the frame's option marked *), and what the frame keeps. The
// program here takes the argument after "--own" as its value and ends the reading at "stop".
struct ReadingCase {
    const char* title;
    std::vector<std::string> arguments;
    // The callback's record: each argument it got, joined by blanks, marked * when it came as a
    // frame option's value and followed by =value when it used up the argument after --own.
    const char* handed;
    bool debug;
    const char* user; // nullptr: not given
    // The same rule as user: nullptr expects an empty optional, and a text expects that value.
    const char* ip;
    const char* caption;
};

// This is a plain TestWithParam, because ParseCommandLine returns a CommandLine value and touches
// no frame state.
class CommandLineReadingTest : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(CommandLineReadingTest, HandsTheProgramWhatIsNotTheFrames) {
    const ReadingCase& c = GetParam();
    std::string handed;
    // The callback gets the whole list, the index it may move forward, and whether the argument is
    // a frame option's value. Returning false ends the reading.
    const CommandLine line = ParseCommandLine(
        c.arguments, [&handed](const std::vector<std::string>& all, std::size_t& at, bool value) {
            // Records the argument with * when it is a value, so --user kari D: gives "kari* D:".
            handed += (handed.empty() ? "" : " ") + all[at] + (value ? "*" : "");
            if (all[at] == "--own" && at + 1 < all.size())
                handed += "=" + all[++at];
            // Returning false for "stop" ends the reading, so in a stop --debug the --debug is
            // neither handed over nor applied.
            return all[at] != "stop";
        });
    EXPECT_EQ(handed, c.handed);
    EXPECT_EQ(line.Debug, c.debug);
    // No row uses -install, so Install is expected false throughout.
    EXPECT_FALSE(line.Install);
    // Turns a nullptr field into nullopt. An option given last with no value expects an empty text
    // rather than nullopt, so the two cases stay apart.
    const auto given = [](const char* text) {
        return text ? std::optional<std::string>(text) : std::nullopt;
    };
    EXPECT_EQ(line.UserOverride, given(c.user));
    EXPECT_EQ(line.IpOverride, given(c.ip));
    EXPECT_EQ(line.CaptionOverride, given(c.caption));
}

// Arguments the frame does not know go to the callback, and so does a frame option's value, marked
// *. The exception is a value that is itself a frame option, which stays with the frame: --user
// --debug x hands over only x. In -ip --own v, the program gets --own as a value and uses up v.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineReadingTest,
    ::testing::Values(
        ReadingCase{"None", {}, "", false, nullptr, nullptr, nullptr},
        ReadingCase{
            "ValueHandedMarked", {"--user", "kari", "D:"}, "kari* D:", false, "kari", nullptr, nullptr},
        ReadingCase{"FrameOptionAsValueStaysTheFrames",
                    {"--user", "--debug", "x"},
                    "x",
                    true,
                    "--debug",
                    nullptr,
                    nullptr},
        ReadingCase{"ProgramValueHiddenFromTheFrame",
                    {"--own", "--debug", "D:"},
                    "--own=--debug D:",
                    false,
                    nullptr,
                    nullptr,
                    nullptr},
        ReadingCase{
            "ProgramOptionAsFrameValue", {"-ip", "--own", "v"}, "--own*=v", false, nullptr, "--own", nullptr},
        ReadingCase{
            "ProgramEndsTheReading", {"a", "stop", "--debug"}, "a stop", false, nullptr, nullptr, nullptr},
        ReadingCase{"OptionLastGetsTheEmptyText", {"x", "--caption"}, "x", false, nullptr, nullptr, ""}),
    [](const auto& p) { return std::string(p.param.title); });

// ApplyCommandLine overwrites only what the parsed line gives. An -ip address replaces the stored
// one while the stored user stays, and -install also turns on both logging and verbose logging.
TEST_F(FrameTest, ApplyingLeavesWhatTheCommandLineDidNotGive) {
    settingsState().UserOverride = "per";
    systemQueryState().IpOverride = "10.0.0.1";
    ApplyCommandLine(ParseCommandLine({"-ip", "10.0.0.7"}));
    EXPECT_EQ(settingsState().UserOverride, "per");
    EXPECT_EQ(systemQueryState().IpOverride, "10.0.0.7");
    // -ip alone leaves Verbose as the fresh state had it.
    EXPECT_FALSE(logState().Verbose);
    ApplyCommandLine(ParseCommandLine({"-install"}));
    EXPECT_TRUE(logState().LogEnabled);
    EXPECT_TRUE(logState().Verbose);
    EXPECT_TRUE(startupState().InstallRequested);
}

// Fixes the host name and network interface of a POSIX platform so that the LOGIN line shows a
// known node and IP. It adds helpers for the settings file, for the paired start and stop calls,
// and for log lines with the time stamp removed.
class StartupTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Starting from the system's sources keeps every other query real, and only the two
        // lambdas below are replaced.
        platform::MachineSources sources = platform::systemMachineSources();
        sources.hostName = [] { return std::string("kontor.firma.no"); };
        sources.interfaces = [] {
            return std::vector<platform::NetworkInterface>{
                {"eth0", {}, {platform::RegistryValue::Kind::Text, "192.168.1.9"}}};
        };
        machine_.setMachineSources(sources);
        // machine_ is a member, so the platform installed here lives as long as the test.
        platform::setPlatform(&machine_);
    }
    // A main settings file of the user's, and the log folder of an earlier run.
    void settings(const std::string& standard) {
        // create_directories also makes the maker folder, so the main settings file can be written
        // under it.
        fs::create_directories(maker() + "etc");
        fs::create_directories(maker() + "log");
        // The caller's text follows the section header and must end each entry with CRLF itself.
        writeText(mainIni(), "[STANDARD]\r\n" + standard);
    }
    void start(const std::vector<std::string>& arguments) {
        // The same order as the program: InitLog first, then FrameStartup.
        InitLog();
        FrameStartup(arguments);
    }
    void stop() {
        // FrameShutdown writes the summary line before SaveLog puts the lines into the file. The
        // ASSERT stops the test and shows the message if saving fails.
        FrameShutdown();
        platform::Error err;
        ASSERT_TRUE(SaveLog(err)) << err.message;
    }
    std::string logFile() const {
        // The log file is the running program's file name plus .log, inside the maker's log
        // folder.
        return maker() + "log/" + platform::fileNameOf(platform::sys().programPath()) + ".log";
    }
    std::vector<std::string> messages() const {
        // The lines without their time stamps: everything after the stamp's blank.
        std::vector<std::string> out;
        // The stamp's length is measured from the current time's text, which requires every stamp
        // to have the same width. Each line is then cut after the stamp and its blank.
        const std::size_t stamp = platform::sys().dateTimeText(platform::sys().localTime()).size();
        for (const auto& line : logLines())
            out.push_back(line.substr(stamp + 1));
        return out;
    }
    platform::PosixPlatform machine_;
};

// A start with no settings makes the main settings file, the folder tree and the log folder, and
// records the etc folder in the FOLDERS section. With logging off, no lines are kept, and saving
// leaves an empty log file.
TEST_F(StartupTest, AFreshMachineGetsSettingsTreeAndLogFolderButNoLogLines) {
    start({});
    EXPECT_TRUE(exists(mainIni()));
    EXPECT_TRUE(fs::is_directory(maker() + "data/tabulant"));
    EXPECT_TRUE(fs::is_directory(maker() + "maler/mosk"));
    EXPECT_TRUE(fs::is_directory(maker() + "log"));
    EXPECT_EQ(logState().LogFolder, maker() + "log/");
    EXPECT_EQ(logState().LogFileName, logFile());
    EXPECT_FALSE(logState().LogEnabled);
    EXPECT_FALSE(logState().Verbose);
    EXPECT_TRUE(logLines().empty());
    IniDocument doc(mainIni());
    ASSERT_NE(doc.find("FOLDERS", "etc_folder"), nullptr);
    EXPECT_EQ(*doc.find("FOLDERS", "etc_folder"), maker() + "etc/");
    stop();
    EXPECT_EQ(readText(logFile()), "");
}

// --debug turns logging on while the tree is made. The settings, which have no LogToFile here,
// then turn logging off again, while Verbose stays on.
TEST_F(StartupTest, DebugWithoutLogToFileLogsOnlyBeforeTheSwitchIsRead) {
    start({"--debug"});
    EXPECT_FALSE(logState().LogEnabled);
    EXPECT_TRUE(logState().Verbose);
    // The folder tree's lines were taken while --debug had logging on; no log file existed.
    EXPECT_GT(countLogLinesContaining(" Oppretter mappen "), 0);
    // START is written only after the switch is read, so none appears.
    EXPECT_EQ(countLogLinesContaining("START: "), 0);
    // With logging off, WriteLog adds nothing, not even a warning.
    const auto before = logLines().size();
    WriteLog("ADVARSEL: not taken");
    EXPECT_EQ(logLines().size(), before);
}

TEST_F(StartupTest, DebugWithLogToFileWritesTheStartLinesAndTheSummary) {
    settings("LogToFile=1\r\n");
    // The existing data folder means the tree is not made, so no folder lines appear and only the
    // four start lines are held.
    fs::create_directories(maker() + "data");
    start({"--debug"});
    EXPECT_TRUE(logState().Verbose);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"START: " + platform::sys().programPath(), "INIFIL: " + mainIni(),
                                        "BRUKER: OLA", "LOGIN: ola  node: kontor.firma.no IP:192.168.1.9"}));
    stop();
    const auto lines = fileLines(logFile());
    // Six lines: the four start lines, the settings file's update line and the summary.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(lines[4].ends_with(" Oppdaterer " + mainIni()));
    EXPECT_TRUE(lines[5].ends_with(" AVSLUTTER PROGRAM. 0 feilmeldinger og 0 advarsler"));
}

struct SwitchCase {
    const char* title;
    const char* standard;
    bool logEnabled;
    bool verbose;
};

class LogSwitchTest : public StartupTest, public ::testing::WithParamInterface<SwitchCase> {};

// START needs LogToFile. LOGIN needs both switches, because VerboseLogging without LogToFile
// leaves Verbose off as well.
TEST_P(LogSwitchTest, SwitchesOfTheSettingsFile) {
    settings(GetParam().standard);
    start({});
    EXPECT_EQ(logState().LogEnabled, GetParam().logEnabled);
    EXPECT_EQ(logState().Verbose, GetParam().verbose);
    EXPECT_EQ(countLogLinesContaining(" START: "), GetParam().logEnabled ? 1 : 0);
    EXPECT_EQ(countLogLinesContaining(" LOGIN: "), GetParam().verbose ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogSwitchTest,
    ::testing::Values(SwitchCase{"Neither", "", false, false},
                      SwitchCase{"LogOnly", "LogToFile=1\r\n", true, false},
                      SwitchCase{"LogAndVerbose", "LogToFile=1\r\nVerboseLogging=1\r\n", true, true},
                      SwitchCase{"VerboseWithoutLog", "VerboseLogging=1\r\n", false, false}),
    [](const auto& p) { return std::string(p.param.title); });

TEST_F(StartupTest, IpOptionEndsTheLoginLine) {
    settings("LogToFile=1\r\nVerboseLogging=1\r\n");
    // The -ip value replaces the interface's address at the end of LOGIN.
    start({"-ip", "10.0.0.7"});
    ASSERT_EQ(countLogLinesContaining(" LOGIN: "), 1);
    EXPECT_TRUE(logLinesContaining(" LOGIN: ")[0].ends_with(" IP:10.0.0.7"));
}

TEST_F(StartupTest, WithoutADomainTheLoginLineEndsEmpty) {
    platform::MachineSources sources = platform::systemMachineSources();
    sources.hostName = [] { return std::string("kontor"); };
    // A bare host name with an empty resolver configuration gives a node that ends in a dot,
    // followed by an empty text after IP:.
    sources.resolverConfig = [] { return std::string(); };
    machine_.setMachineSources(sources);
    settings("LogToFile=1\r\nVerboseLogging=1\r\n");
    start({});
    ASSERT_EQ(countLogLinesContaining(" LOGIN: "), 1);
    EXPECT_TRUE(logLinesContaining(" LOGIN: ")[0].ends_with(" LOGIN: ola  node: kontor. IP:"));
}

TEST_F(StartupTest, UserOptionNamesTheUserAndThePerUserFile) {
    settings("LogToFile=1\r\nVerboseLogging=1\r\n");
    // --user changes the BRUKER name, shown upper-cased, but not the account in LOGIN. The
    // per-user settings file takes its name from it.
    start({"--user", "kari"});
    EXPECT_EQ(countLogLinesContaining(" BRUKER: KARI"), 1);
    EXPECT_EQ(countLogLinesContaining(" LOGIN: ola  node: "), 1);
    // The per-user file appears only after a setting is written and the file is closed.
    OpenUserSettings();
    WriteSettingString("x", "1");
    CloseUserSettings();
    EXPECT_TRUE(exists(maker() + "etc/KARI.INI"));
}

TEST_F(StartupTest, InstallOnAnExistingTreeTriesEveryFolderAgain) {
    start({}); // the first start makes the tree
    stop();
    // With no log file left to load, the lines taken before the switch is read stay in memory.
    fs::remove(logFile());
    // ResetFrameState clears the once-per-process guard, so the second FrameStartup runs in full.
    ResetFrameState();
    start({"-install"});
    // No log file existed, so the lines taken before the switch was read remain.
    EXPECT_EQ(countLogLinesContaining(" FEIL: [mkdirsafe:183] kan ikke opprette mappen "), 24);
    EXPECT_EQ(logState().ErrorCount, 24);
    EXPECT_TRUE(logState().Verbose);
}

// A first start on an account whose data folder does not exist yet: the folders above the
// maker's folder are made with it, and a start that succeeds logs no failure.
struct FirstStartCase {
    const char* title;
    const char* appdata;     // relative to the test's folder; empty: APPDATA unset
    const char* home;        // relative to the test's folder
    const char* makerFolder; // where the tree is expected, relative to the test's folder
};

class FirstStartTest : public StartupTest, public ::testing::WithParamInterface<FirstStartCase> {};

TEST_P(FirstStartTest, MakesTheTreeWithoutAFailureLine) {
    const FirstStartCase& c = GetParam();
    // With XDG_DATA_HOME cleared, the maker folder follows APPDATA when it is set, and otherwise
    // HOME's .local/share, as the two rows expect.
    if (*c.appdata)
        env_.set("APPDATA", root_.file(c.appdata));
    else
        env_.unset("APPDATA");
    env_.unset("XDG_DATA_HOME");
    env_.set("HOME", root_.file(c.home));
    const std::string maker = root_.file(c.makerFolder);
    // Precondition: the folder above the maker's does not exist yet, so the start must also make
    // the missing parents.
    ASSERT_FALSE(fs::exists(fs::path(maker).parent_path()));
    start({"--debug"}); // logging on while the tree is made; no log file yet, so its lines stay
    // A sample of the tree, nested names included.
    for (const char* name : {"archive", "data/lirra", "etc", "export/html/varer", "log", "tmp", "maler/mosk"})
        EXPECT_TRUE(fs::is_directory(maker + name)) << name;
    EXPECT_EQ(countLogLinesContaining("FEIL:"), 0);
    EXPECT_EQ(logState().ErrorCount, 0);
    // The settings folder was there before the tree (the settings made it); the other 23 are new.
    EXPECT_EQ(countLogLinesContaining(" Oppretter mappen " + maker), 23);
    // etc is excluded because the settings file made it before the tree.
    EXPECT_EQ(countLogLinesContaining(" Oppretter mappen " + maker + "etc"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstStartTest,
                         ::testing::Values(FirstStartCase{"HomeWithoutLocalShare", "", "newhome",
                                                          "newhome/.local/share/Solvarek/"},
                                           FirstStartCase{"NewAppdata", "new/roaming", "home",
                                                          "new/roaming/Solvarek/"}),
                         [](const auto& p) { return std::string(p.param.title); });

// A file where tmp belongs makes only that folder fail. The test expects one failure line and one
// counted error, the file left in place, and the rest of the tree, such as data, still made.
TEST_F(StartupTest, AFolderThatCannotBeMadeOnAFirstStartStillGivesItsFailureLine) {
    // A file stands where the tree's "tmp" folder belongs.
    fs::create_directories(maker());
    writeText(maker() + "tmp", "a file of the user's");
    start({"--debug"});
    EXPECT_EQ(countLogLinesContaining(" FEIL: [mkdirsafe:183] kan ikke opprette mappen " + maker() + "tmp"),
              1);
    EXPECT_EQ(countLogLinesContaining("FEIL:"), 1);
    EXPECT_EQ(logState().ErrorCount, 1);
    EXPECT_TRUE(fs::is_regular_file(maker() + "tmp"));
    EXPECT_TRUE(fs::is_directory(maker() + "data"));
}

// With LogToFile on, the second start loads the saved log, and those lines replace the folder
// failures taken earlier. ErrorCount still keeps all 24, and the saved summary reports them.
TEST_F(StartupTest, InstallCountsItsErrorsEvenWhenTheLoadedLogReplacesTheLines) {
    settings("LogToFile=1\r\n");
    start({});
    WriteLog("HINT: from the first run");
    stop();
    ResetFrameState();
    start({"-install"});
    EXPECT_EQ(countLogLinesContaining("[mkdirsafe:"), 0);
    EXPECT_EQ(countLogLinesContaining(" HINT: from the first run"), 1);
    EXPECT_EQ(logState().ErrorCount, 24);
    stop();
    const auto lines = fileLines(logFile());
    EXPECT_TRUE(lines.back().ends_with(" AVSLUTTER PROGRAM. 24 feilmeldinger og 0 advarsler"))
        << lines.back();
}

TEST_F(StartupTest, ClearLogFileOnStartupLeavesOneLineBeforeTheStartLines) {
    fs::create_directories(maker() + "log");
    // These old lines must be gone after the start.
    writeText(logFile(), "old line 1\r\nold line 2\r\n");
    settings("LogToFile=1\r\nClearLogFileOnStartup=1\r\n");
    start({});
    // One clearing line plus the three start lines of LogToFile without VerboseLogging: START,
    // INIFIL and BRUKER.
    ASSERT_EQ(logLines().size(), 4u);
    EXPECT_TRUE(logLines()[0].ends_with(" LOGGFIL TØMT (TextFile.ClearLog)."));
    EXPECT_NE(logLines()[1].find(" START: "), std::string::npos);
}

TEST_F(StartupTest, TheLogFileGrowsFromRunToRun) {
    settings("LogToFile=1\r\n");
    start({});
    WriteLog("first run");
    stop();
    ResetFrameState();
    start({});
    WriteLog("second run");
    stop();
    const auto lines = fileLines(logFile());
    // Each run appends four lines: its three start lines and the line written in it. Without
    // VerboseLogging, shut-down adds nothing.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_TRUE(lines[3].ends_with(" first run"));
    EXPECT_NE(lines[4].find(" START: "), std::string::npos);
    EXPECT_TRUE(lines[7].ends_with(" second run"));
}

TEST_F(StartupTest, DeleteTemporaryFilesEmptiesTheTmpFolderAtStart) {
    // A nested folder and file, so the emptying must go below the first level.
    fs::create_directories(maker() + "tmp/old");
    writeText(maker() + "tmp/old/spylerom-1.tmp", "x");
    const std::string temp = root_.file("systemp");
    fs::create_directories(temp);
    writeText(temp + "/keep", "x");
    settings("LogToFile=1\r\nDeleteTemporaryFiles=1\r\n");
    start({});
    EXPECT_TRUE(fs::is_directory(maker() + "tmp"));
    // The tmp folder itself is kept, only its contents go.
    EXPECT_TRUE(fs::is_empty(maker() + "tmp"));
    EXPECT_TRUE(exists(temp + "/keep")); // DeleteSystemTemporaryFiles is off
}

TEST_F(StartupTest, VerboseRunSummaryCountsWarningsAndHints) {
    settings("LogToFile=1\r\nVerboseLogging=1\r\n");
    start({});
    for (int i = 0; i < 3; ++i)
        WriteLog("ADVARSEL: nummer " + std::to_string(i));
    // FrameShutdown without SaveLog, so the summary is read from the lines in memory.
    FrameShutdown();
    // The three warnings make the count 3, and with no hints there is no hint line.
    EXPECT_TRUE(logLines().back().ends_with(" AVSLUTTER PROGRAM. 0 feilmeldinger og 3 advarsler"));
    EXPECT_EQ(countLogLinesContaining(" hint i programmet"), 0);
}

TEST_F(StartupTest, HintsGetTheirOwnSummaryLine) {
    settings("LogToFile=1\r\nVerboseLogging=1\r\n");
    start({});
    WriteLog("HINT: en");
    WriteLog("FEIL: to");
    FrameShutdown();
    const auto& lines = logLines();
    ASSERT_GE(lines.size(), 2u);
    // A FEIL line counts as an error, and a HINT line gets its own line after the summary.
    EXPECT_TRUE(lines[lines.size() - 2].ends_with(" AVSLUTTER PROGRAM. 1 feilmeldinger og 0 advarsler"));
    EXPECT_TRUE(lines.back().ends_with(" Det ble gitt 1 hint i programmet"));
}

TEST_F(StartupTest, AReadOnlyMainFileSurvivesAWholeRunUnchanged) {
    settings("LogToFile=1\r\nVerboseLogging=1\r\n");
    fs::create_directories(maker() + "data");
    const std::string original = readText(mainIni());
    // 0444 makes the file read-only for everyone, so the frame's save is refused.
    setMode(mainIni(), 0444);
    start({});
    SelectSection("Spylerom");
    WriteSettingInteger("Fyll", 2);
    ResetSection();
    stop();
    EXPECT_EQ(readText(mainIni()), original);
    const auto lines = fileLines(logFile());
    ASSERT_GE(lines.size(), 2u);
    // The read-only warning comes just before the summary and counts toward its warning count.
    EXPECT_TRUE(lines[lines.size() - 2].ends_with(" ADVARSEL: " + mainIni() +
                                                  " er skrivebeskyttet og vil ikke bli lagret."));
    EXPECT_TRUE(lines.back().ends_with(" AVSLUTTER PROGRAM. 0 feilmeldinger og 1 advarsler"));
}

TEST_F(StartupTest, AMainFileTooLargeIsReportedAfterTheStartLinesAndSurvivesTheRun) {
    // Firma_Navn= is left open, so the bytes appended below become its value.
    settings("LogToFile=1\r\nVerboseLogging=1\r\nFirma_Navn=");
    fs::create_directories(maker() + "data");
    {
        std::ofstream out(mainIni(), std::ios::binary | std::ios::app);
        // Eight chunks of 1 << 20 bytes give 8388608 bytes of value before the final CRLF.
        const std::string chunk(1 << 20, 'f');
        for (int i = 0; i < 8; ++i)
            out << chunk;
        out << "\r\n";
    }
    const auto size = fs::file_size(mainIni());
    // An unchanged size and modification time together show the file was not rewritten.
    const auto time = fs::last_write_time(mainIni());
    start({});
    stop();
    EXPECT_EQ(fs::file_size(mainIni()), size);
    EXPECT_EQ(fs::last_write_time(mainIni()), time);
    const auto lines = fileLines(logFile());
    ASSERT_GE(lines.size(), 6u);
    EXPECT_NE(lines[3].find(" LOGIN: "), std::string::npos) << "the start lines come first";
    // The size warning comes right after the four start lines, and the shut-down warning adds a
    // second one to the count.
    EXPECT_NE(lines[4].find(" ADVARSEL: " + mainIni() + " er større enn "), std::string::npos) << lines[4];
    EXPECT_TRUE(lines[lines.size() - 2].ends_with(" ADVARSEL: " + mainIni() +
                                                  " er for stor og vil ikke bli lagret."));
    EXPECT_TRUE(lines.back().ends_with(" AVSLUTTER PROGRAM. 0 feilmeldinger og 2 advarsler"));
}

TEST_F(StartupTest, TheSettingsFileOfTheWorkingFolderIsUsed) {
    // A settings file in the working folder is used instead of the maker folder's one, and the
    // tree's etc entry is written into it.
    writeText(work() + "/solvarek.ini", "[STANDARD]\r\nLogToFile=1\r\n");
    start({});
    EXPECT_EQ(countLogLinesContaining(" INIFIL: " + work() + "/solvarek.ini"), 1);
    IniDocument doc(work() + "/solvarek.ini");
    ASSERT_NE(doc.find("FOLDERS", "etc_folder"), nullptr);
    // The tree was made in this start, so its "etc" entry replaced the settings folder's.
    EXPECT_EQ(*doc.find("FOLDERS", "etc_folder"), maker() + "etc/");
}

TEST_F(StartupTest, StartUpAndShutDownRunOncePerProcess) {
    settings("LogToFile=1\r\nVerboseLogging=1\r\n");
    start({});
    // A second FrameStartup with new options changes nothing: one START, and the user from the
    // first start.
    FrameStartup({"--user", "per"});
    EXPECT_EQ(countLogLinesContaining(" START: "), 1);
    EXPECT_EQ(UserName(), "OLA");
    FrameShutdown();
    // A second FrameShutdown adds no second summary.
    FrameShutdown();
    EXPECT_EQ(countLogLinesContaining(" AVSLUTTER PROGRAM. "), 1);
}

} // namespace
} // namespace spylerom::test
