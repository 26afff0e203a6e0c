// The window program run with rights: Qt's options that load code or choose the platform are
// refused before Qt reads them, and its variables that load code are dropped. The real program
// is run as root for another account (pkexec's and sudo's variables) in a child process.
#include "mainwindow/ui/toolkit_arguments.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace spylerom::test {
namespace {

using mainwindow::refusedToolkitArgument;

// One row of the argument table: the name shown for the case, the argument list, and the text that
// refusedToolkitArgument is expected to return for it, with "" meaning that nothing in the list is
// refused.
struct ArgumentCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* refused; // "" when all may pass
};

// This overload makes gtest print a failing case by its name rather than as a dump of the struct's
// bytes.
void PrintTo(const ArgumentCase& c, std::ostream* os) {
    *os << c.name;
}

class ToolkitArgumentTest : public ::testing::TestWithParam<ArgumentCase> {};

// The whole list goes in at once, so each case checks which argument is found, and not merely
// whether one is found.
TEST_P(ToolkitArgumentTest, CodeLoadingOptionsAreFound) {
    EXPECT_EQ(refusedToolkitArgument(GetParam().arguments), GetParam().refused);
}

// PluginPath holds two refused options and expects the first one. PlatformAfterFrameOptions shows
// the search goes on past the program's own options. DoubleDashWithValue and StyleWithValue expect
// the whole "=value" argument back. The last three expect "": the values "640x480" and "platform"
// and the frame's own options all pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolkitArgumentTest,
    ::testing::Values(
        ArgumentCase{
            "PluginPath", {"-platformpluginpath", "/home/u/qpa", "-platform", "x"}, "-platformpluginpath"},
        ArgumentCase{"PlatformAfterFrameOptions", {"--debug", "-platform", "offscreen"}, "-platform"},
        ArgumentCase{"DoubleDashWithValue", {"--plugin=evdevmouse"}, "--plugin=evdevmouse"},
        ArgumentCase{"StyleSheet", {"-stylesheet", "/home/u/evil.qss"}, "-stylesheet"},
        ArgumentCase{"StyleWithValue", {"-style=fusion"}, "-style=fusion"},
        ArgumentCase{"PlatformTheme", {"-platformtheme", "gtk3"}, "-platformtheme"},
        ArgumentCase{"WindowIcon", {"-qwindowicon", "/home/u/icon.png"}, "-qwindowicon"},
        ArgumentCase{"HarmlessGeometry", {"-qwindowgeometry", "640x480", "--debug"}, ""},
        ArgumentCase{"FramesOwnOptions", {"--user", "per", "-install", "-ip", "10.0.0.1"}, ""},
        ArgumentCase{"ValueThatLooksLikeAnOption", {"--caption", "platform"}, ""}),
    [](const auto& run) { return std::string(run.param.name); });

// Five variables are set before the drop. Only the four that point Qt at plugins, styles or themes
// must be gone afterwards; a bare platform name is left alone.
TEST(ToolkitEnvironmentTest, CodeLoadingVariablesGoAndAPlainPlatformStays) {
    EnvGuard env;
    env.set("QT_PLUGIN_PATH", "/home/u/plugins");
    env.set("QT_QPA_PLATFORM_PLUGIN_PATH", "/home/u/qpa");
    env.set("QT_STYLE_OVERRIDE", "evil");
    env.set("QT_QPA_PLATFORMTHEME", "evil");
    env.set("QT_QPA_PLATFORM", "offscreen");
    mainwindow::dropToolkitEnvironment();
    for (const char* name :
         {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_STYLE_OVERRIDE", "QT_QPA_PLATFORMTHEME"})
        EXPECT_EQ(std::getenv(name), nullptr) << name;
    // The ASSERT stops the test if the variable is gone, so that failure is not reported as a
    // wrong value.
    ASSERT_NE(std::getenv("QT_QPA_PLATFORM"), nullptr);
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
}

// A platform value that carries options after the colon is removed entirely, not trimmed back to
// "offscreen".
TEST(ToolkitEnvironmentTest, APlatformWithOptionsIsDropped) {
    EnvGuard env;
    env.set("QT_QPA_PLATFORM", "offscreen:configfile=/home/u/screens.json");
    mainwindow::dropToolkitEnvironment();
    EXPECT_EQ(std::getenv("QT_QPA_PLATFORM"), nullptr);
}

// One way of starting the program as root. An empty callerVariable sets neither caller variable.
struct RunCase {
    const char* name;
    const char* callerVariable; // the variable that names the caller ("" for root's own run)
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

class ElevatedWindowProgramTest : public ::testing::TestWithParam<RunCase> {};

// The real window program, as pkexec or sudo start it for the other account, given the other
// account's plugin folder: it ends with status 2 and one line before Qt or the frame start.
TEST_P(ElevatedWindowProgramTest, RefusesAPluginFolderAndPlatformFromTheCaller) {
    // The elevated path is only reached when the process really runs as root, so other runs skip
    // the test.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    TempDir dir;
    const std::string errors = dir.file("stderr"), appdata = dir.file("appdata");
    // The child sends its stderr to a file, sets up its environment and replaces itself with the
    // program; the parent only waits and reads the file.
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        // Both caller variables are cleared first, so the test's own environment cannot leak one
        // into the run. At most the variable chosen by the case is then set.
        unsetenv("SUDO_UID");
        unsetenv("PKEXEC_UID");
        if (*GetParam().callerVariable)
            setenv(GetParam().callerVariable, "65534", 1);
        // APPDATA points at a path that does not exist yet. If the frame started it could create
        // that path, and the last check would catch it.
        setenv("APPDATA", appdata.c_str(), 1);
        // An offscreen platform means a run that wrongly reaches Qt still needs no display, so it
        // fails the checks instead of hanging.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const std::string plugins = dir.file("qpa");
        // -platformpluginpath comes first among the refused options, so the expected message names
        // that option and not -platform.
        execl(SPYLEROM_GUI_PATH, SPYLEROM_GUI_PATH, "-platformpluginpath", plugins.c_str(), "-platform", "x",
              static_cast<char*>(nullptr));
        // Reached only if execl fails. The status is then 127, not 2, so the test fails.
        _exit(127);
    }
    int status = 0;
    bool ended = false;
    // The child is polled without blocking, at most 400 times 50 ms, about 20 s, before it is
    // treated as hung.
    for (int i = 0; i < 400 && !ended; ++i) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A hung child is killed and reaped so that no zombie is left behind. The ASSERT below then
    // fails.
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // The whole of stderr must be exactly this one line, so Qt must not have printed anything
    // before the refusal.
    EXPECT_EQ(
        readText(errors),
        "spylerom: -platformpluginpath godtas ikke når programmet kjører med administratorrettigheter\n");
    EXPECT_FALSE(std::filesystem::exists(appdata)) << "the frame started";
}

INSTANTIATE_TEST_SUITE_P(Callers, ElevatedWindowProgramTest,
                         ::testing::Values(RunCase{"Pkexec", "PKEXEC_UID"}, RunCase{"Sudo", "SUDO_UID"},
                                           RunCase{"RootsOwn", ""}),
                         [](const auto& run) { return std::string(run.param.name); });

} // namespace
} // namespace spylerom::test
