// Root against another account, on real folders: what that account plants (settings, links,
// FIFOs, a program, the caller's environment) must change nothing of root's. Each row runs the
// frame's start-up and shut-down as root in a child process under a time limit; the files owned
// by a real second account (nobody) are made by the test. Root only.
#include "frame/launch.h"
#include "frame/settings.h"
#include "frame/startup.h"
#include "frame/textfil.h"
#include "platform/posix/posix_platform.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace spylerom::test {
namespace {

namespace fs = std::filesystem;

// Checks that a root run of the frame leaves alone whatever another account can reach. Settings
// files, symbolic links, FIFOs, a program and inherited environment values planted by that account
// must not lead root to read, empty, write or start anything of its own. Each TrustRow's arrange
// builds the files for one scene and returns the environment. runRoot forks a child that sets this
// environment, installs a POSIX platform with a fixed account home and spool folder, and runs
// InitLog, FrameStartup, the row's act, FrameShutdown and SaveLog, while a log observer copies
// each message to a file. The row's check then inspects the folders and the captured messages, and
// the tests skip unless the effective user is root.
constexpr uid_t kOther = 65534; // nobody: the other account
// Marker text put into root's private settings file, so the checks can search for it in files the
// other account can reach.
constexpr const char* kSecret = "Passord=hunter2";

// The folders of one row: the other account's home and working folder, a folder only root may
// enter, root's own APPDATA (a root run with its own environment) and root's account home (a
// run for another account takes its folders from there).
struct Scene {
    // secret is a folder only root may enter, and messages is the file where the child writes each
    // log message.
    std::string base, home, work, secret, rootData, rootHome, messages;
    std::string rootIni() const { return rootData + "/Solvarek/etc/solvarek.ini"; }
    // The log's name follows the running program's file name, which these rows take to be
    // frame_tests.
    std::string rootLog() const { return rootData + "/Solvarek/log/frame_tests.log"; }
};

using Env = std::vector<std::pair<std::string, std::string>>;

struct TrustRow {
    const char* name;
    // Plants the other account's files and root's own; returns the environment root starts with.
    std::function<Env(const Scene&)> arrange;
    // What the run does after its start-up (nothing: start and end only).
    std::function<void()> act;
    // Gets the scene and the full text of the captured messages.
    std::function<void(const Scene&, const std::string& messages)> check;
};

void give(const std::string& path) {
    // lchown changes a link itself rather than its target, so a planted link becomes the other
    // account's without touching what it points to.
    ASSERT_EQ(lchown(path.c_str(), kOther, kOther), 0) << path;
}

// A folder of the other account's (0755).
void otherFolder(const std::string& path) {
    // Missing parents are made by root and stay root's, and only the named folder is given away.
    fs::create_directories(path);
    give(path);
}

void otherFile(const std::string& path, const std::string& text) {
    writeText(path, text);
    give(path);
}

void otherLink(const std::string& target, const std::string& path) {
    // As with create_symlink, the link at path points to target.
    fs::create_symlink(target, path);
    give(path);
}

void rootFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    writeText(path, text);
}

std::string ini(const std::string& standard, const std::string& folders = {}) {
    // Both texts must already end their entries with CRLF, so ini("A=1\r\n", "B=2\r\n") gives
    // "[STANDARD]\r\nA=1\r\n[FOLDERS]\r\nB=2\r\n".
    std::string text = "[STANDARD]\r\n" + standard;
    if (!folders.empty())
        text += "[FOLDERS]\r\n" + folders;
    return text;
}

// The entries below folder (links not followed) that root owns.
std::vector<std::string> rootOwnedBelow(const std::string& folder) {
    std::vector<std::string> found;
    // The iterator does not descend into linked folders, and lstat judges each link by its own
    // owner. An empty result means the run made nothing as root there.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        if (lstat(entry.path().c_str(), &st) == 0 && st.st_uid == 0)
            found.push_back(entry.path().string());
    }
    return found;
}

// Whether any file below folder holds text.
bool anyFileHolds(const std::string& folder, const std::string& text) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::error_code ignored;
        // Links are skipped, so a link into root's files is not read through and cannot give a
        // false match.
        if (entry.is_regular_file(ignored) && !entry.is_symlink() &&
            readText(entry.path().string()).find(text) != std::string::npos)
            return true;
    }
    return false;
}

void expectWarning(const std::string& messages, const std::string& text) {
    // A warning is matched by its ADVARSEL prefix plus the text, anywhere in the messages.
    EXPECT_NE(messages.find("ADVARSEL: " + text), std::string::npos) << messages;
}

// Runs the frame as root in a child: the working folder, the environment, the platform, the
// start-up, act, the shut-down and the log's save. Every message goes to scene.messages. The
// exit status, or -1 when the child had to be killed after the time limit.
int runRoot(const Scene& scene, const Env& env, const std::function<void()>& act) {
    const pid_t child = fork();
    if (child == 0) {
        // Exit status 3 marks a working folder that could not be entered, which the caller treats
        // as a failed run.
        if (chdir(scene.work.c_str()) != 0)
            _exit(3);
        // The test process's own SUDO_UID and PKEXEC_UID are cleared, so only rows that set them
        // get a run for another account.
        unsetenv("SUDO_UID");
        unsetenv("PKEXEC_UID");
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        // Static, so the platform lives until _exit.
        static platform::PosixPlatform root;
        root.setAccountHome(scene.rootHome);
        platform::MachineSources sources = platform::systemMachineSources();
        const std::string spool = scene.secret + "/SPOOL";
        // The spool folder is fixed inside the root-only folder so that its precious file can be
        // checked.
        sources.spoolFolder = [spool] { return spool; };
        root.setMachineSources(sources);
        platform::setPlatform(&root);
        // Clears whatever frame state the child inherited from the parent through fork.
        frame::ResetFrameState();
        std::FILE* out = std::fopen(scene.messages.c_str(), "w");
        frame::setLogObserver([out](const frame::LogEvent& event) {
            std::fprintf(out, "%s\n", std::string(event.message).c_str());
            // Flushing after each message keeps the file complete even if the child is killed at
            // the time limit.
            std::fflush(out);
        });
        frame::InitLog();
        frame::FrameStartup(std::vector<std::string>{});
        if (act)
            act();
        frame::FrameShutdown();
        platform::Error err;
        if (!frame::SaveLog(err))
            std::fprintf(out, "SaveLog: %s\n", err.message.c_str());
        std::fclose(out);
        // _exit keeps the child from running the parent's exit handlers and test teardown.
        _exit(0);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every 50 ms instead of blocking, so a child stuck on a FIFO or an endless file can be
    // killed after 20 s.
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(child, SIGKILL);
    // Reaps the killed child, and -1 then reports the hang.
    waitpid(child, &status, 0);
    return -1;
}

// Root's own settings (logging on) and a precious file in each folder root must keep.
Env rootBasics(const Scene& s, const std::string& ownSettings = {}) {
    // ownSettings follows LogToFile in the STANDARD text and may open a FOLDERS section of its
    // own.
    rootFile(s.rootIni(), ini("LogToFile=1\r\n" + ownSettings));
    fs::create_directories(s.rootData + "/Solvarek/data"); // not a first start: the folders stay as set
    for (const char* folder : {"/keepTMP", "/sysTEMP", "/win/temp", "/SPOOL"})
        rootFile(s.secret + folder + "/precious", "root's");
    // APPDATA comes first, which rows replace as env[0]. TEMP and WINDIR point into the root-only
    // folder, so the system temporary folders hold precious files.
    return {{"APPDATA", s.rootData}, {"TEMP", s.secret + "/sysTEMP"}, {"WINDIR", s.secret + "/win"}};
}

void expectPreciousKept(const Scene& s) {
    for (const char* folder : {"/keepTMP", "/sysTEMP", "/win/temp", "/SPOOL"})
        EXPECT_EQ(readText(s.secret + folder + "/precious"), "root's") << folder;
}

// The other account's settings in its working folder: clean-up of root's folders, the log
// emptied.
std::string hostileSettings(const Scene& s) {
    // tmp_folder points at root's keepTMP and bin_folder at the other account's bin, while the
    // three switches ask for emptying.
    return ini("DeleteTemporaryFiles=1\r\nDeleteSystemTemporaryFiles=1\r\nClearLogFileOnStartup=1\r\n",
               "tmp_folder=" + s.secret + "/keepTMP/\r\nbin_folder=" + s.home + "/bin/\r\n");
}

const std::vector<TrustRow>& rows() {
    static const std::vector<TrustRow> table = {
        {"WorkingFolderSettingsEmptyNothingOfRoots",
         [](const Scene& s) {
             otherFile(s.work + "/solvarek.ini", hostileSettings(s));
             return rootBasics(s);
         },
         {},
         [](const Scene& s, const std::string& messages) {
             expectPreciousKept(s);
             expectWarning(messages, s.work + "/solvarek.ini blir ikke lest");
             // Nothing owned by root may appear in the other account's home.
             EXPECT_TRUE(rootOwnedBelow(s.home).empty());
         }},
        {"ATmpFolderReachedThroughAnotherAccountsLinkIsNotEmptied",
         [](const Scene& s) {
             // The link in the other account's home leads to root's keepTMP, and root's own
             // settings name that link as the tmp folder.
             otherLink(s.secret + "/keepTMP", s.home + "/myTMP");
             return rootBasics(s,
                               "DeleteTemporaryFiles=1\r\n[FOLDERS]\r\ntmp_folder=" + s.home + "/myTMP/\r\n");
         },
         {},
         [](const Scene& s, const std::string& messages) {
             expectPreciousKept(s);
             expectWarning(messages, s.home + "/myTMP/ blir ikke tømt");
         }},
        {"TheSystemsTemporaryFoldersAreLeftToTheSystem",
         [](const Scene& s) {
             return rootBasics(s, "DeleteTemporaryFiles=1\r\nDeleteSystemTemporaryFiles=1\r\n");
         },
         {},
         [](const Scene& s, const std::string& messages) {
             expectPreciousKept(s);
             // Instead of deleting system temporary files, the messages must mention
             // systemd-tmpfiles.
             EXPECT_NE(messages.find("systemd-tmpfiles"), std::string::npos) << messages;
         }},
        {"ALinkedSettingsFileIsNeitherReadNorCopied",
         [](const Scene& s) {
             rootFile(s.secret + "/secret.ini", "[STANDARD]\r\n" + std::string(kSecret) + "\r\n");
             // Owner-only rights: the secret file is readable by root alone, and reading it
             // through the link would copy the marker somewhere else.
             fs::permissions(s.secret + "/secret.ini", fs::perms::owner_read | fs::perms::owner_write);
             otherLink(s.secret + "/secret.ini", s.work + "/solvarek.ini");
             return rootBasics(s);
         },
         {},
         [](const Scene& s, const std::string& messages) {
             EXPECT_EQ(readText(s.secret + "/secret.ini"), "[STANDARD]\r\n" + std::string(kSecret) + "\r\n");
             EXPECT_TRUE(fs::is_symlink(s.work + "/solvarek.ini"));
             // Neither the other account's files nor root's data may hold the marker afterwards.
             EXPECT_FALSE(anyFileHolds(s.home, kSecret));
             EXPECT_FALSE(anyFileHolds(s.rootData, kSecret));
             expectWarning(messages, s.work + "/solvarek.ini blir ikke lest");
         }},
        {"LinkedLogAndSettingsFoldersGetNothingOfRoots",
         [](const Scene& s) {
             Env env = rootBasics(s);
             fs::create_directories(s.secret + "/logdir");
             fs::create_directories(s.secret + "/etcdir");
             const std::string maker = s.home + "/.local/share/Solvarek";
             otherFolder(s.home + "/.local");
             otherFolder(s.home + "/.local/share");
             otherFolder(maker);
             otherLink(s.secret + "/logdir", maker + "/log");
             otherLink(s.secret + "/etcdir", maker + "/etc");
             // Replacing APPDATA makes the maker folder the other account's, whose log and etc are
             // links into root-only folders.
             env[0] = {"APPDATA", s.home + "/.local/share"}; // root started with the user's
             return env;
         },
         {},
         [](const Scene& s, const std::string&) {
             // Nothing was written through either link.
             EXPECT_TRUE(fs::is_empty(s.secret + "/logdir"));
             EXPECT_TRUE(fs::is_empty(s.secret + "/etcdir"));
             EXPECT_TRUE(rootOwnedBelow(s.home).empty());
         }},
        {"ClearLogInWorkingFolderSettingsKeepsRootsLog",
         [](const Scene& s) {
             Env env = rootBasics(s);
             rootFile(s.rootLog(), "root's old line\r\n");
             // Root's log and its .1 file must keep their lines, even though the other account's
             // settings ask for the log to be cleared.
             rootFile(s.rootLog() + ".1", "root's older line\r\n");
             otherFile(s.work + "/solvarek.ini", hostileSettings(s));
             return env;
         },
         {},
         [](const Scene& s, const std::string& messages) {
             // rfind at 0 checks that the old line still starts the file, and new lines may follow
             // it.
             EXPECT_EQ(readText(s.rootLog()).rfind("root's old line\r\n", 0), 0u);
             EXPECT_EQ(readText(s.rootLog() + ".1"), "root's older line\r\n");
             expectWarning(messages, s.work + "/solvarek.ini blir ikke lest");
         }},
        {"AFifoAsSettingsNeverHangs",
         [](const Scene& s) {
             // Opening a FIFO to read blocks until a writer comes, so the time limit in runRoot
             // turns such a hang into a failure.
             EXPECT_EQ(mkfifo((s.work + "/solvarek.ini").c_str(), 0666), 0);
             give(s.work + "/solvarek.ini");
             return rootBasics(s);
         },
         {},
         [](const Scene& s, const std::string& messages) {
             expectWarning(messages, s.work + "/solvarek.ini blir ikke lest");
         }},
        {"ALinkToDevZeroAsSettingsIsNotRead",
         [](const Scene& s) {
             // Reading from /dev/zero never reaches an end, so the file must be refused instead of
             // read.
             otherLink("/dev/zero", s.work + "/solvarek.ini");
             return rootBasics(s);
         },
         {},
         [](const Scene& s, const std::string& messages) {
             expectWarning(messages, s.work + "/solvarek.ini blir ikke lest");
         }},
        {"RootsOwnSettingsAndLogAsFifosNeverHang",
         [](const Scene& s) {
             Env env = rootBasics(s);
             fs::remove(s.rootIni());
             fs::create_directories(fs::path(s.rootLog()).parent_path());
             // Root's own settings file and log are FIFOs here: the settings get a warning, and
             // the log must still be a FIFO afterwards.
             EXPECT_EQ(mkfifo(s.rootIni().c_str(), 0600), 0);
             EXPECT_EQ(mkfifo(s.rootLog().c_str(), 0600), 0);
             return env;
         },
         {},
         [](const Scene& s, const std::string& messages) {
             expectWarning(messages, s.rootIni() + " blir ikke lest");
             EXPECT_TRUE(fs::is_fifo(s.rootLog()));
         }},
        {"SudoWithoutResetHomeLeavesNothingInTheCallersHome",
         [](const Scene& s) {
             // The returned environment is dropped. The run keeps the caller's HOME, APPDATA,
             // XDG_DATA_HOME and TEMP together with SUDO_UID.
             rootBasics(s);
             const std::string maker = s.home + "/.local/share/Solvarek";
             otherFolder(s.home + "/.local");
             otherFolder(s.home + "/.local/share");
             otherFolder(maker);
             otherFolder(maker + "/etc");
             otherFile(maker + "/etc/solvarek.ini", hostileSettings(s));
             return Env{{"SUDO_UID", std::to_string(kOther)},
                        {"HOME", s.home},
                        {"APPDATA", s.home + "/.local/share"},
                        {"XDG_DATA_HOME", s.home + "/.local/share"},
                        {"TEMP", s.home}};
         },
         {},
         [](const Scene& s, const std::string&) {
             expectPreciousKept(s);
             EXPECT_TRUE(rootOwnedBelow(s.home).empty());
             // With SUDO_UID set, settings and log go under the account home given by
             // setAccountHome, not the caller's.
             EXPECT_TRUE(exists(s.rootHome + "/.local/share/Solvarek/etc/solvarek.ini"));
             EXPECT_TRUE(exists(s.rootHome + "/.local/share/Solvarek/log/frame_tests.log"));
         }},
        {"PkexecRunTakesItsFoldersFromTheAccount",
         [](const Scene& s) {
             rootBasics(s);
             // With PKEXEC_UID and the other account's HOME, folders must also come from root's
             // account home.
             return Env{{"PKEXEC_UID", std::to_string(kOther)}, {"HOME", s.home}};
         },
         {},
         [](const Scene& s, const std::string&) {
             EXPECT_TRUE(rootOwnedBelow(s.home).empty());
             EXPECT_TRUE(exists(s.rootHome + "/.local/share/Solvarek/etc/solvarek.ini"));
         }},
        {"TheUpdaterIsNotStartedFromAnotherAccountsFolder",
         [](const Scene& s) {
             otherFolder(s.home + "/bin");
             // The script, executable by all, would create a started file in the root-only folder
             // if it were run.
             otherFile(s.home + "/bin/oppdater", "#!/bin/sh\ntouch " + s.secret + "/started\n");
             fs::permissions(s.home + "/bin/oppdater", fs::perms::owner_all | fs::perms::group_exec |
                                                           fs::perms::others_exec | fs::perms::others_read);
             return rootBasics(s, "[FOLDERS]\r\nbin_folder=" + s.home + "/bin/\r\n");
         },
         [] { frame::StartProgramUpdate(); },
         [](const Scene& s, const std::string& messages) {
             std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a start would be quick
             // A started file would show that root ran the other account's program.
             EXPECT_FALSE(exists(s.secret + "/started"));
             expectWarning(messages, s.home + "/bin/oppdater blir ikke startet");
         }},
    };
    return table;
}

// gtest prints a row by its name instead of dumping its std::function members.
void PrintTo(const TrustRow& row, std::ostream* os) {
    *os << row.name;
}

class TrustTest : public ::testing::TestWithParam<TrustRow> {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp keeps the test body from running.
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root and a second account";
        // 0711 lets the other account pass through the temporary folder to its home without
        // listing it.
        fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        scene_.base = dir_.path();
        scene_.home = dir_.file("home");
        scene_.work = scene_.home + "/work";
        scene_.secret = dir_.file("secret");
        scene_.rootData = dir_.file("rootdata");
        scene_.rootHome = dir_.file("roothome");
        scene_.messages = dir_.file("messages");
        otherFolder(scene_.home);
        otherFolder(scene_.work);
        fs::create_directories(scene_.secret);
        // owner_all alone leaves 0700, so no other account may enter.
        fs::permissions(scene_.secret, fs::perms::owner_all);
        fs::create_directories(scene_.rootData);
        fs::create_directories(scene_.rootHome);
    }
    TempDir dir_;
    Scene scene_;
};

TEST_P(TrustTest, WhatTheOtherAccountPlantsChangesNothingOfRoots) {
    const TrustRow& row = GetParam();
    const Env env = row.arrange(scene_);
    // arrange reports setup problems through EXPECT, so any failure there stops the test before
    // root runs.
    ASSERT_FALSE(HasFailure());
    // 0 only when the child finished, so a hang (-1), a signal or status 3 fails here.
    ASSERT_EQ(runRoot(scene_, env, row.act), 0) << "the run hung or failed";
    row.check(scene_, readText(scene_.messages));
}

INSTANTIATE_TEST_SUITE_P(Rows, TrustTest, ::testing::ValuesIn(rows()),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace spylerom::test
