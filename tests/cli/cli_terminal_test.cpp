// spylerom-cli as a user sees it: in a real terminal of 80 columns (a pseudo-terminal, read the
// way a terminal draws it) and through a pipe, over a whole run on a loop-mounted image.
#include "support/env_guard.h"
#include "support/loop_image.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <pty.h>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace spylerom::cli {
namespace {

constexpr int kColumns = 80;

struct Output {
    int status = -1;
    std::string text; // standard error (and output) as the program wrote it
};

// The command that runs spylerom-cli with args, as root with the crash records of a folder of
// its own (a mount namespace binds it over /var/lib/spylerom), so no other test's run meets them.
std::vector<std::string> commandFor(const std::vector<std::string>& args, const std::string& records) {
    std::vector<std::string> all;
    if (geteuid() == 0 && std::filesystem::exists("/usr/bin/unshare")) {
        std::filesystem::create_directories("/var/lib/spylerom");
        all = {"/usr/bin/unshare",
               "--mount",
               "--propagation",
               "slave",
               "--",
               "/bin/sh",
               "-c",
               "mount --bind \"$0\" /var/lib/spylerom && exec \"$@\"",
               records};
    }
    all.push_back(SPYLEROM_CLI_PATH);
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

[[noreturn]] void execute(std::vector<std::string> command) {
    std::vector<char*> argv;
    for (auto& a : command)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

int statusOf(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the command in a pseudo-terminal of 24 rows and kColumns columns.
Output inTerminal(const std::vector<std::string>& command) {
    int master = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = kColumns;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0)
        execute(command);
    Output out;
    if (pid < 0)
        return out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0)
            out.text.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // EIO: the program and every holder of the terminal have gone
    }
    close(master);
    out.status = statusOf(pid);
    return out;
}

// Runs the command with standard error (and output) into a pipe.
Output throughAPipe(const std::vector<std::string>& command) {
    int fds[2];
    Output out;
    if (pipe(fds) != 0)
        return out;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        execute(command);
    }
    close(fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            out.text.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    close(fds[0]);
    out.status = statusOf(pid);
    return out;
}

// What a terminal of kColumns columns shows of text: its rows after every carriage return,
// clear-to-end (ESC [ K) and line end; widest is the widest any row ever was, in columns.
struct Screen {
    std::vector<std::string> rows;
    std::size_t widest = 0;
};

Screen drawn(const std::string& text) {
    Screen screen;
    std::vector<std::string> row; // one character (its UTF-8 bytes) a cell
    std::size_t col = 0;
    const auto endRow = [&] {
        std::string line;
        for (const auto& cell : row)
            line += cell;
        screen.rows.push_back(line);
        row.clear();
        col = 0;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            col = 0;
        } else if (c == '\n') {
            endRow();
        } else if (c == '\033' && i + 1 < text.size() && text[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < text.size() && !std::isalpha(static_cast<unsigned char>(text[end])))
                ++end;
            if (end < text.size() && text[end] == 'K')
                row.resize(std::min(row.size(), col));
            i = end;
        } else if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && col > 0) {
            row[col - 1] += c; // a continuation byte: the same character
        } else {
            if (col < row.size())
                row[col] = std::string(1, c);
            else
                row.emplace_back(1, c);
            screen.widest = std::max(screen.widest, ++col);
        }
    }
    if (!row.empty())
        endRow();
    return screen;
}

struct WayCase {
    const char* name;
    bool terminal;
};

class CliTerminalTest : public ::testing::TestWithParam<WayCase> {
protected:
    void SetUp() override {
        std::string why;
        if (!test::LoopImage::available(&why))
            GTEST_SKIP() << why;
        image_ = std::make_unique<test::LoopImage>(test::LoopImage::Options{});
        ASSERT_TRUE(image_->ok()) << image_->error();
        env_.set("APPDATA", appData_.path());
        env_.set("SYSTEMDRIVE", "C:");
        std::filesystem::create_directories(appData_.file("Solvarek/etc"));
        test::writeText(appData_.file("Solvarek/etc/solvarek.ini"), "[STANDARD]\r\nLogToFile=1\r\n");
    }
    Output run(const std::vector<std::string>& args) const {
        const auto command = commandFor(args, records_.path());
        return GetParam().terminal ? inTerminal(command) : throughAPipe(command);
    }

    test::EnvGuard env_;
    test::TempDir appData_;
    test::TempDir records_;
    std::unique_ptr<test::LoopImage> image_;
};

// A run of three passes: progress that never wraps (in a terminal one row, redrawn in place;
// through a pipe a plain English line a step), and a summary at the end.
TEST_P(CliTerminalTest, ProgressFitsAndTheRunEndsWithASummary) {
    const Output out = run({"--repetitions", "3", "--block-size", "4096", image_->mountPoint()});
    ASSERT_EQ(out.status, 0) << out.text;
    const Screen screen = drawn(out.text);
    EXPECT_LT(screen.widest, static_cast<std::size_t>(kColumns)) << "a row as wide as the terminal wraps\n"
                                                                 << out.text;
    const std::regex progress(R"(^pass ([1-3])/3 .*?(\d+) %  total (\d+) %.*$)");
    std::vector<std::string> progressRows;
    for (const auto& row : screen.rows)
        if (row.starts_with("pass "))
            progressRows.push_back(row);
    ASSERT_FALSE(progressRows.empty()) << out.text;
    for (const auto& row : progressRows) {
        EXPECT_TRUE(std::regex_match(row, progress)) << row;
        EXPECT_EQ(row.find("ferdig"), std::string::npos) << "one language: " << row;
    }
    if (GetParam().terminal) {
        EXPECT_EQ(progressRows.size(), 1u) << "redrawn in place, no row left behind\n" << out.text;
        EXPECT_NE(out.text.find('\r'), std::string::npos);
    } else {
        EXPECT_EQ(out.text.find('\r'), std::string::npos) << "plain lines through a pipe";
        EXPECT_EQ(out.text.find('\033'), std::string::npos);
        EXPECT_TRUE(progressRows.front().starts_with("pass 1/3")) << progressRows.front();
    }
    EXPECT_TRUE(progressRows.back().starts_with("pass 3/3")) << progressRows.back();

    // The summary closes the output: outcome, what was written in how long, what went back to
    // the device, and the log, which exists where it says.
    ASSERT_GE(screen.rows.size(), 4u);
    const auto& rows = screen.rows;
    const std::string& outcome = rows[rows.size() - 4];
    EXPECT_TRUE(outcome.starts_with("spylerom-cli: completed: 3 of 3 passes on ")) << out.text;
    std::smatch written;
    ASSERT_TRUE(
        std::regex_match(rows[rows.size() - 3], written,
                         std::regex(R"(spylerom-cli: (\d+) MB written in \d+:\d\d( \(\d+\.\d MB/s\))?)")))
        << rows[rows.size() - 3];
    EXPECT_GE(std::stoll(written[1]), 3 * 80) << "three passes over about 100 MB free";
    std::smatch back;
    ASSERT_TRUE(std::regex_match(rows[rows.size() - 2], back,
                                 std::regex(R"(spylerom-cli: (\d+) MB given back to the device)")))
        << rows[rows.size() - 2];
    EXPECT_GT(std::stoll(back[1]), 0) << "the image's freed space went back to its file";
    const std::string logPrefix = "spylerom-cli: log: ";
    ASSERT_TRUE(rows.back().starts_with(logPrefix)) << rows.back();
    EXPECT_TRUE(std::filesystem::exists(rows.back().substr(logPrefix.size()))) << rows.back();
}

INSTANTIATE_TEST_SUITE_P(Ways, CliTerminalTest,
                         ::testing::Values(WayCase{"Terminal", true}, WayCase{"Pipe", false}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace spylerom::cli
