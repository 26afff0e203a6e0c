// Passes over btrfs volumes as users keep them: full of small files, filled again and again while
// other programs write, and with snapshots. The volume comes first: no pass may drive btrfs out of
// metadata space (a transaction that finds none aborts and forces the volume read-only), every
// user file keeps its bytes, and what no pass can reach is named.
#include "fill/fill_engine.h"
#include "fill/recording_window.h"
#include "frame/textfil.h"
#include "platform/posix/posix_platform.h"
#include "support/env_guard.h"
#include "support/loop_image.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace spylerom::fill {
namespace {

using test::LoopImage;

// The kernel's messages from the moment it is made on (/dev/kmsg, read without waiting).
class KernelLog {
public:
    KernelLog() : fd_(::open("/dev/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        if (fd_ >= 0)
            ::lseek(fd_, 0, SEEK_END);
    }
    ~KernelLog() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    KernelLog(const KernelLog&) = delete;
    KernelLog& operator=(const KernelLog&) = delete;
    bool ok() const { return fd_ >= 0; }
    // Every message since the last call, one a line.
    std::string read() {
        std::string text;
        char record[8192];
        for (;;) {
            const ssize_t n = ::read(fd_, record, sizeof record);
            if (n > 0)
                text.append(record, static_cast<std::size_t>(n));
            else if (n < 0 && errno == EPIPE)
                continue; // messages were overwritten meanwhile: read on
            else
                return text;
        }
    }

private:
    int fd_ = -1;
};

// The device a mount point's volume is on ("loop3"), from the mount table; empty when not found.
std::string deviceOf(const std::string& mountPoint) {
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, point, field;
        fields >> id >> parent >> numbers >> root >> point;
        if (point != mountPoint)
            continue;
        while (fields >> field && field != "-") {
        }
        std::string type, source;
        fields >> type >> source;
        return source.substr(source.rfind('/') + 1);
    }
    return {};
}

// The kernel's lines that tell the volume on device failed: an error or an abort puts it in a
// state ("(device loop3 state EA)"), and it is forced read-only.
std::vector<std::string> troubleOf(const std::string& messages, const std::string& device) {
    std::vector<std::string> found;
    std::istringstream lines(messages);
    std::string line;
    while (std::getline(lines, line))
        if (line.find("(device " + device + " state") != std::string::npos ||
            (line.find("(device " + device + ")") != std::string::npos &&
             line.find("forced readonly") != std::string::npos))
            found.push_back(line);
    return found;
}

// A file's bytes as a number: equal files, equal sums (FNV-1a).
std::uint64_t checksum(const std::string& bytes) {
    std::uint64_t sum = 1469598103934665603ULL;
    for (const char c : bytes)
        sum = (sum ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return sum;
}

// Small-file content of its own for each n, so a file that got another's bytes shows.
std::string smallContent(std::size_t bytes, int n) {
    std::string text;
    while (text.size() < bytes)
        text += "user file " + std::to_string(n) + " line " + std::to_string(text.size() * 31 % 977) + "\n";
    text.resize(bytes);
    return text;
}

// Writes a file whole and closes it; false where the volume refused any of it.
bool writeWhole(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && whole;
}

// Another program beside the passes: small files, one by one, for as long as it runs (and no
// more than a bound), each kept only where the volume took it whole.
class SmallFileWriter {
public:
    explicit SmallFileWriter(std::string folder) : folder_(std::move(folder)) {
        std::filesystem::create_directory(folder_);
        thread_ = std::thread([this] {
            for (int n = 0; !stop_ && n < 200000; ++n) {
                const std::string path = folder_ + "/w-" + std::to_string(n);
                const std::string bytes = smallContent(900, -n);
                if (writeWhole(path, bytes)) {
                    written_[path] = checksum(bytes);
                } else {
                    ::unlink(path.c_str()); // what the volume refused is not kept
                    ++refused_;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        });
    }
    ~SmallFileWriter() { finish(); }
    SmallFileWriter(const SmallFileWriter&) = delete;
    SmallFileWriter& operator=(const SmallFileWriter&) = delete;
    // Ends the writes; then the files it wrote whole, with their sums.
    const std::map<std::string, std::uint64_t>& finish() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return written_;
    }
    int refused() const { return refused_; }

private:
    std::string folder_;
    std::atomic<bool> stop_{false};
    std::atomic<int> refused_{0};
    std::map<std::string, std::uint64_t> written_;
    std::thread thread_;
};

class BtrfsVolume : public ::testing::Test {
protected:
    void start(std::uint64_t sizeMiB) {
        std::string why;
        if (!LoopImage::canMake("btrfs", &why))
            GTEST_SKIP() << why;
        image_ = std::make_unique<LoopImage>(LoopImage::Options{sizeMiB, "btrfs"});
        ASSERT_TRUE(image_->ok()) << image_->error();
        env_.set("APPDATA", appData_.path());
        env_.set("SYSTEMDRIVE", "C:");
        platform_.mapDrive('T', mount() + "/");
        platform_.setRecordFolder(records_.path());
        platform::setPlatform(&platform_);
        frame::ResetLogState();
        frame::logState().LogEnabled = true;
        window_.drive = "T: [" + mount() + "]";
        window_.fill = 0;
        window_.block = 7;
    }
    void TearDown() override {
        platform::setPlatform(nullptr);
        frame::ResetLogState();
    }
    // The trim stays off: a loop device's discard would hide what the overwrite itself left.
    RunReport runPass() {
        engine_.selectDrive(window_.driveChoice());
        FillChoices choices = window_.choices();
        choices.trim = false;
        return engine_.Spyleromen(choices);
    }
    int logCount(const std::string& needle) const {
        int n = 0;
        for (const auto& line : frame::logState().LogLines)
            n += line.find(needle) != std::string::npos;
        return n;
    }
    std::string logText() const {
        std::string text;
        for (const auto& line : frame::logState().LogLines)
            text += line + "\n";
        return text;
    }
    // What the passes left in the volume's root.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(mount()))
            if (entry.path().filename().string().rfind("spylerom-", 0) == 0)
                found.push_back(entry.path().string());
        return found;
    }
    std::string mount() const { return image_->mountPoint(); }

    test::EnvGuard env_;
    test::TempDir appData_;
    test::TempDir records_;
    std::unique_ptr<LoopImage> image_;
    platform::PosixPlatform platform_;
    test::RecordingWindow window_;
    FillEngine engine_{window_};
};

// A 1 GiB volume holding 20,000 files of 900 bytes (each inline in a tree leaf), passed over
// again and again: after the first pass the fill's data groups hold the unallocated space, so
// the metadata can neither move nor grow.
struct RepeatCase {
    const char* name;
    int passes;
    bool writer; // another program writes small files during the passes
};

class BtrfsRepeatedPasses : public BtrfsVolume, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(BtrfsRepeatedPasses, EveryPassEndsAndTheVolumeStaysWhole) {
    start(1024);
    if (IsSkipped() || HasFatalFailure())
        return;
    KernelLog kernel;
    ASSERT_TRUE(kernel.ok()) << "the kernel's log is needed to see an abort";
    const std::string device = deviceOf(mount());
    ASSERT_FALSE(device.empty()) << mount();
    const std::string users = mount() + "/brukerfiler";
    ASSERT_TRUE(std::filesystem::create_directory(users));
    std::map<std::string, std::uint64_t> sums;
    for (int i = 0; i < 20000; ++i) {
        const std::string path = users + "/" + std::to_string(i) + ".txt";
        const std::string bytes = smallContent(900, i);
        ASSERT_TRUE(writeWhole(path, bytes)) << path;
        sums[path] = checksum(bytes);
    }
    test::run("sync");

    std::unique_ptr<SmallFileWriter> writer;
    if (GetParam().writer)
        writer = std::make_unique<SmallFileWriter>(mount() + "/andre");
    for (int pass = 1; pass <= GetParam().passes; ++pass) {
        const RunReport report = runPass();
        EXPECT_FALSE(report.failed()) << "pass " << pass << "\n" << logText();
        EXPECT_EQ(logCount("STOPP: "), pass) << logText();
        EXPECT_EQ(logCount("FEIL"), 0) << "pass " << pass << "\n" << logText();
        EXPECT_TRUE(leftovers().empty()) << "pass " << pass;
        EXPECT_TRUE(std::filesystem::is_empty(records_.path())) << "pass " << pass << ": the record is gone";
    }
    if (writer) {
        for (const auto& [path, sum] : writer->finish())
            sums[path] = sum;
        EXPECT_GT(writer->finish().size(), 100u) << "the other program wrote beside the passes";
    }
    // Other volumes may fail meanwhile (other tests, other programs): only this one's lines count.
    const std::string messages = kernel.read();
    EXPECT_EQ(troubleOf(messages, device), std::vector<std::string>{}) << messages;

    ASSERT_TRUE(image_->unmount()) << image_->error();
    ASSERT_TRUE(image_->mount()) << image_->error();
    int changed = 0;
    for (const auto& [path, sum] : sums)
        changed += checksum(test::readText(path)) != sum;
    EXPECT_EQ(changed, 0) << "of " << sums.size() << " files";
    EXPECT_TRUE(leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Runs, BtrfsRepeatedPasses,
                         ::testing::Values(RepeatCase{"TwoPasses", 2, false},
                                           RepeatCase{"ThreePasses", 3, false},
                                           RepeatCase{"TwoPassesBesideAWriter", 2, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A snapshot keeps the blocks of the files it saw; deleted from the volume, they stay, where no
// fill of the free space reaches. The pass says so, naming the snapshots (a plain subvolume
// keeps nothing deleted, and is not named).
struct SnapshotCase {
    const char* name;
    std::vector<std::string> snapshots; // made in this order, below the top level
    std::string plainSubvolume;         // empty: none
};

class BtrfsSnapshots : public BtrfsVolume, public ::testing::WithParamInterface<SnapshotCase> {};

TEST_P(BtrfsSnapshots, ThePassNamesWhatItCannotReach) {
    start(256);
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::string marker = "SNAPSHOT-KEEPS-3f9a-";
    std::string secret;
    while (secret.size() < (1u << 20))
        secret += marker + std::to_string(secret.size()) + "\n";
    ASSERT_TRUE(writeWhole(mount() + "/hemmelig.dat", secret));
    ASSERT_TRUE(std::filesystem::create_directory(mount() + "/bilder"));
    if (!GetParam().plainSubvolume.empty()) {
        ASSERT_EQ(test::run("btrfs -q subvolume create '" + mount() + "/" + GetParam().plainSubvolume +
                            "' >/dev/null"),
                  0);
    }
    for (const auto& snapshot : GetParam().snapshots)
        ASSERT_EQ(test::run("btrfs -q subvolume snapshot '" + mount() + "' '" + mount() + "/" + snapshot +
                            "' >/dev/null"),
                  0)
            << snapshot;
    ASSERT_TRUE(std::filesystem::remove(mount() + "/hemmelig.dat"));
    test::run("sync");

    runPass();

    const std::string hint = "HINT: T: [" + mount() + "] har " + std::to_string(GetParam().snapshots.size()) +
                             (GetParam().snapshots.size() == 1 ? " øyeblikksbilde " : " øyeblikksbilder ");
    EXPECT_EQ(logCount("HINT: T: [" + mount() + "] har "), GetParam().snapshots.empty() ? 0 : 1) << logText();
    if (!GetParam().snapshots.empty()) {
        EXPECT_EQ(logCount(hint), 1) << logText();
    }
    for (const auto& snapshot : GetParam().snapshots)
        EXPECT_EQ(logCount(": " + snapshot + " (id ") + logCount(", " + snapshot + " (id "), 1)
            << snapshot << "\n"
            << logText();
    if (!GetParam().plainSubvolume.empty()) {
        EXPECT_EQ(logCount(GetParam().plainSubvolume + " (id "), 0) << logText();
    }
    EXPECT_EQ(logCount("FEIL"), 0) << logText();
    ASSERT_TRUE(image_->unmount()) << image_->error();
    // What the line says: the deleted file lives on in every snapshot, and only there.
    if (GetParam().snapshots.empty())
        EXPECT_EQ(image_->countInImage(marker), 0u);
    else
        EXPECT_GT(image_->countInImage(marker), 1000u);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, BtrfsSnapshots,
    ::testing::Values(SnapshotCase{"None", {}, "hjem"}, SnapshotCase{"One", {"snapshot-1"}, ""},
                      SnapshotCase{"InAFolderBesideAPlainSubvolume", {"snapshot-1", "bilder/kopi"}, "hjem"}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace spylerom::fill
