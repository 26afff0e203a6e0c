// The POSIX platform on file systems that lack what others have: modes (FAT through FUSE), a
// journal (ext4 made without one), one subvolume (btrfs with snapshots). Real images; a refusal
// no driver here gives (a FUSE driver without chmod) is injected at the system call.
#include "platform/posix/posix_platform.h"
#include "support/loop_image.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The errno every fchmod of this program answers with while set; 0: the system's answer.
std::atomic<int> injectedFchmodErrno{0};
} // namespace

// Stands in for the C library's fchmod in this test program (the platform library is linked in
// statically, so its calls come here).
extern "C" int fchmod(int fd, mode_t mode) {
    if (const int refused = injectedFchmodErrno.load(); refused != 0) {
        errno = refused;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fchmod, fd, mode));
}

namespace spylerom::platform {
namespace {

struct ModeCase {
    const char* name;
    const char* fsType;
    int refusal;        // what fchmod answers
    bool fileMade;      // the fill file is made all the same
    ErrorCode code = 0; // else: the code createFillFile gives
};

class ModeRefusal : public ::testing::TestWithParam<ModeCase> {
protected:
    void TearDown() override { injectedFchmodErrno = 0; }
};

TEST_P(ModeRefusal, AVolumeThatKeepsNoModesNeedsNone) {
    std::string why;
    if (!test::LoopImage::canMake(GetParam().fsType, &why))
        GTEST_SKIP() << why;
    test::LoopImage image({128, GetParam().fsType});
    ASSERT_TRUE(image.ok()) << image.error();
    PosixPlatform p;
    Error err;
    const FolderHandle root = p.openFillFolder(image.mountPoint() + "/", "", err);
    ASSERT_NE(root, kInvalidFolder) << err.message;
    injectedFchmodErrno = GetParam().refusal;
    FileIdentity id;
    const FileHandle file = p.createFillFile(root, "spylerom-1.tmp", id, err);
    injectedFchmodErrno = 0;
    const bool exists = std::filesystem::exists(image.mountPoint() + "/spylerom-1.tmp");
    if (GetParam().fileMade) {
        ASSERT_NE(file, kInvalidFile) << err.code << " " << err.message;
        std::size_t written = 0;
        EXPECT_TRUE(p.writeFile(file, "data", 4, written, err)) << err.message;
        EXPECT_EQ(written, 4u);
        EXPECT_TRUE(p.closeFile(file, err));
        EXPECT_TRUE(exists);
        EXPECT_GT(id.file, 0u) << "the file is identified as any other";
    } else {
        EXPECT_EQ(file, kInvalidFile);
        EXPECT_EQ(err.code, GetParam().code) << err.message;
        EXPECT_FALSE(exists) << "a file that could not be made private is not left behind";
    }
    p.closeFolder(root);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, ModeRefusal,
    ::testing::Values(ModeCase{"ExfatThroughFuseWithoutChmod", "exfat", ENOSYS, true},
                      ModeCase{"NtfsThroughFuseWithoutChmod", "ntfs", ENOSYS, true},
                      ModeCase{"ExfatThroughFuseRefusing", "exfat", EPERM, false, kErrorAccessDenied},
                      ModeCase{"Ext4Refusing", "ext4", EPERM, false, kErrorAccessDenied},
                      ModeCase{"Ext4ReadOnlyRefusal", "ext4", EROFS, false, kErrorWriteProtect}),
    [](const auto& p) { return std::string(p.param.name); });

// ext4's journal: zeroed where there is one; where the volume was made without, there is nothing
// to wipe and nothing to tell (no error).
struct JournalCase {
    const char* name;
    const char* mkfsOptions;
    JournalWipe expected;
};

class Ext4Journal : public ::testing::TestWithParam<JournalCase> {};

TEST_P(Ext4Journal, WipedOrNoneWithoutAnError) {
    std::string why;
    if (!test::LoopImage::canMake("ext4", &why))
        GTEST_SKIP() << why;
    test::LoopImage::Options options{128, "ext4"};
    options.mkfsOptions = GetParam().mkfsOptions;
    test::LoopImage image(options);
    ASSERT_TRUE(image.ok()) << image.error();
    PosixPlatform p;
    Error err;
    const FolderHandle root = p.openFillFolder(image.mountPoint() + "/", "", err);
    ASSERT_NE(root, kInvalidFolder) << err.message;
    err = {};
    EXPECT_EQ(p.wipeJournal(root, err), GetParam().expected);
    EXPECT_EQ(err.code, kErrorSuccess) << err.message;
    p.closeFolder(root);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Ext4Journal,
                         ::testing::Values(JournalCase{"WithJournal", "", JournalWipe::Zeroed},
                                           JournalCase{"WithoutJournal", "-O ^has_journal",
                                                       JournalWipe::None}),
                         [](const auto& p) { return std::string(p.param.name); });

// The subvolumes of a btrfs volume other than the one a folder is in, with their paths below the
// top level and whether each is a snapshot.
TEST(BtrfsSubvolumes, ListedFromEveryFolderButTheirOwn) {
    std::string why;
    if (!test::LoopImage::canMake("btrfs", &why))
        GTEST_SKIP() << why;
    test::LoopImage image({256, "btrfs"});
    ASSERT_TRUE(image.ok()) << image.error();
    const std::string top = image.mountPoint();
    PosixPlatform p;
    std::vector<Subvolume> found;
    Error err;
    ASSERT_TRUE(p.otherSubvolumes(top, found, err)) << err.message;
    EXPECT_TRUE(found.empty()) << "a new volume has only its top level";

    ASSERT_TRUE(std::filesystem::create_directories(top + "/a/b"));
    ASSERT_EQ(test::run("btrfs -q subvolume create '" + top + "/hjem' >/dev/null"), 0);
    ASSERT_EQ(test::run("btrfs -q subvolume snapshot '" + top + "' '" + top + "/a/b/kopi' >/dev/null"), 0);
    ASSERT_EQ(
        test::run("btrfs -q subvolume snapshot -r '" + top + "/hjem' '" + top + "/hjem/.før' >/dev/null"), 0);
    ASSERT_TRUE(p.otherSubvolumes(top + "/a", found, err)) << err.message;
    std::vector<std::string> listed;
    for (const auto& subvolume : found)
        listed.push_back(subvolume.path + (subvolume.snapshot ? " snapshot" : ""));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"a/b/kopi snapshot", "hjem", "hjem/.før snapshot"}));
    for (const auto& subvolume : found)
        EXPECT_GE(subvolume.id, 256u);

    // From inside a subvolume, that one is not listed, and the top level is not a subvolume of it.
    ASSERT_TRUE(p.otherSubvolumes(top + "/hjem", found, err)) << err.message;
    listed.clear();
    for (const auto& subvolume : found)
        listed.push_back(subvolume.path);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"a/b/kopi", "hjem/.før"}));

    // A deleted subvolume is gone from the list at once, though the cleaner frees it later.
    ASSERT_EQ(test::run("btrfs -q subvolume delete '" + top + "/a/b/kopi' >/dev/null"), 0);
    ASSERT_TRUE(p.otherSubvolumes(top, found, err)) << err.message;
    EXPECT_EQ(found.size(), 2u);
}

TEST(BtrfsSubvolumes, NoneOnAnotherFileSystem) {
    test::TempDir folder;
    PosixPlatform p;
    std::vector<Subvolume> found{Subvolume{}};
    Error err;
    EXPECT_FALSE(p.otherSubvolumes(folder.path(), found, err));
    EXPECT_EQ(err.code, kErrorNotSupported);
    EXPECT_TRUE(found.empty());
}

} // namespace
} // namespace spylerom::platform
