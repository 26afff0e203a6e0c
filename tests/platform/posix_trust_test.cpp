// The trust rule of a run with rights, on real folders with a real second account (nobody):
// which paths pass, who started the process, where its folders come from, and how the frame's
// files are opened and saved. Root only where a second account's files are made.
#include "platform/posix/posix_platform.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace spylerom::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Id of the second account, used by give as both owner and group.
constexpr uid_t kOther = 65534;

// Uses lchown so that, when the path is a symlink, the link itself changes owner and its target
// keeps root's; a failed ASSERT records a fatal failure but returns only from give, not from the
// calling test.
void give(const std::string& path) {
    ASSERT_EQ(lchown(path.c_str(), kOther, kOther), 0) << path;
}

// Root's run, whatever variables the test process inherited.
class RootRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test here makes files as root and hands some to kOther, so without an effective
        // uid of 0 the test is skipped, not failed.
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root and a second account";
        // Both caller variables are cleared so that the starting run counts as root's own (the
        // RootsOwn case expects Rights::Root); a test that wants an elevated run sets one of them
        // again.
        env_.unset("SUDO_UID");
        env_.unset("PKEXEC_UID");
        // Leaves the temporary folder writable only by its owner, with search rights for the rest,
        // so the folder is not itself a reason to refuse the paths made under it.
        fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
    test::EnvGuard env_;
    TempDir dir_;
    PosixPlatform p_;
};

struct PathCase {
    const char* name;
    // Builds entries under the temporary folder as root and may hand some to kOther; the returned
    // path is the one passed to trustedPath.
    std::function<std::string(const TempDir&)> arrange; // returns the path asked about
    bool trusted;
    // Checked only when trusted is false, as a substring of the error message; passing cases leave
    // it empty.
    const char* reason; // a part of the refusal's message
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class TrustedPathTest : public RootRun, public ::testing::WithParamInterface<PathCase> {};

TEST_P(TrustedPathTest, OnlyWhatNoOtherAccountCanChangePasses) {
    const std::string path = GetParam().arrange(dir_);
    Error err;
    // On failure, the error message is printed so a wrong refusal shows its reason.
    EXPECT_EQ(p_.trustedPath(path, err), GetParam().trusted) << err.message;
    if (!GetParam().trusted) {
        EXPECT_NE(err.message.find(GetParam().reason), std::string::npos) << err.message;
    }
}

// Creates the parent folders, writes "x" and sets the mode, 0600 unless mode is given; because the
// test runs as root, the file and any new folders belong to root.
std::string rootFile(const TempDir& dir, const std::string& relative,
                     fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
    fs::create_directories(fs::path(dir.file(relative)).parent_path());
    test::writeText(dir.file(relative), "x");
    fs::permissions(dir.file(relative), mode);
    return dir.file(relative);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrustedPathTest,
    ::testing::Values(PathCase{"RootsOwnFile", [](const TempDir& d) { return rootFile(d, "a/f"); }, true, ""},
                      PathCase{"GroupWritableFile",
                               [](const TempDir& d) {
                                   // Root owns the file, but the group write bit alone is enough
                                   // to refuse it.
                                   return rootFile(d, "a/f",
                                                   fs::perms::owner_read | fs::perms::owner_write |
                                                       fs::perms::group_write);
                               },
                               false, "writable by others"},
                      PathCase{"AnotherAccountsFile",
                               [](const TempDir& d) {
                                   const std::string f = rootFile(d, "a/f");
                                   give(f);
                                   return f;
                               },
                               false, "owned by another account"},
                      PathCase{"AnotherAccountsFolderOnTheWay",
                               [](const TempDir& d) {
                                   // The file stays root's and only the folder "user" above it
                                   // goes to kOther, so the refusal comes from a folder on the
                                   // way, and the message names it by its "/user" suffix.
                                   const std::string f = rootFile(d, "user/sub/f");
                                   give(d.file("user"));
                                   return f;
                               },
                               false, "/user is owned by another account"},
                      PathCase{"AnotherAccountsLinkOnTheWay",
                               [](const TempDir& d) {
                                   // Only the link is handed over (lchown), while "real" and its
                                   // file stay root's; the path still fails because the link on
                                   // the way belongs to another account. The next case builds the
                                   // same layout with a root-owned link, and that one passes.
                                   const std::string f = rootFile(d, "real/f");
                                   fs::create_directory_symlink(d.file("real"), d.file("link"));
                                   give(d.file("link"));
                                   return d.file("link/f");
                               },
                               false, "is a link"},
                      PathCase{"RootsLinkOnTheWay",
                               [](const TempDir& d) {
                                   rootFile(d, "real/f");
                                   fs::create_directory_symlink(d.file("real"), d.file("link"));
                                   return d.file("link/f");
                               },
                               true, ""},
                      PathCase{"WorldWritableFolderOnTheWay",
                               [](const TempDir& d) {
                                   const std::string f = rootFile(d, "open/f");
                                   // perms::all is 0777, so any account may add or rename entries
                                   // in "open" and thus swap f.
                                   fs::permissions(d.file("open"), fs::perms::all);
                                   return f;
                               },
                               false, "writable by others"},
                      PathCase{"StickyRootFolderOnTheWay",
                               [](const TempDir& d) {
                                   const std::string f = rootFile(d, "sticky/f");
                                   // With the sticky bit set, only the owner of an entry can
                                   // remove or rename it, so a 0777 root folder on the way does
                                   // not cause a refusal.
                                   fs::permissions(d.file("sticky"), fs::perms::all | fs::perms::sticky_bit);
                                   return f;
                               },
                               true, ""},
                      PathCase{"StickyRootFolderItself",
                               [](const TempDir& d) {
                                   fs::create_directories(d.file("sticky"));
                                   fs::permissions(d.file("sticky"), fs::perms::all | fs::perms::sticky_bit);
                                   // The trailing slash makes the folder itself the path asked
                                   // about; its sticky bit does not save it from the "writable by
                                   // others" refusal.
                                   return d.file("sticky/");
                               },
                               false, "writable by others"}),
    [](const auto& row) { return std::string(row.param.name); });

class OrdinaryPlatform : public PosixPlatform {
public:
    // Only the rights change; the trust check is the same inherited method.
    Rights rights() const override { return Rights::Ordinary; }
};

// This is the layout of AnotherAccountsFolderOnTheWay: root's run refuses it, while a run
// reporting Rights::Ordinary accepts the same path.
TEST_F(RootRun, AnOrdinaryRunBelievesWhatItCanRead) {
    const std::string f = rootFile(dir_, "user/f");
    give(dir_.file("user"));
    Error err;
    EXPECT_FALSE(p_.trustedPath(f, err));
    EXPECT_TRUE(OrdinaryPlatform().trustedPath(f, err));
}

struct CallerCase {
    const char* name;
    // The test sets a variable only when its first character is not NUL.
    const char* variable; // "" for none
    const char* value;
    Rights rights;
};

void PrintTo(const CallerCase& c, std::ostream* os) {
    *os << c.name;
}

class CallerTest : public RootRun, public ::testing::WithParamInterface<CallerCase> {};

TEST_P(CallerTest, AnotherAccountAsCallerMakesTheRunElevated) {
    if (*GetParam().variable)
        env_.set(GetParam().variable, GetParam().value);
    EXPECT_EQ(p_.rights(), GetParam().rights);
}

// A caller uid of 0 means root called root, so SUDO_UID "0" stays Rights::Root; any other uid,
// through either variable, makes the run Elevated.
INSTANTIATE_TEST_SUITE_P(Cases, CallerTest,
                         ::testing::Values(CallerCase{"RootsOwn", "", "", Rights::Root},
                                           CallerCase{"Sudo", "SUDO_UID", "65534", Rights::Elevated},
                                           CallerCase{"Pkexec", "PKEXEC_UID", "1000", Rights::Elevated},
                                           CallerCase{"SudoFromRoot", "SUDO_UID", "0", Rights::Root}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(RootRun, AnElevatedRunTakesItsFoldersFromTheAccountNotTheCaller) {
    // Every caller variable points into /home/caller; the expectations below show that none of
    // them is used while the run is elevated.
    env_.set("SUDO_UID", "65534");
    env_.set("HOME", "/home/caller");
    env_.set("APPDATA", "/home/caller/appdata");
    env_.set("XDG_DATA_HOME", "/home/caller/.local/share");
    env_.set("TEMP", "/home/caller/tmp");
    env_.set("USERNAME", "caller");
    // The account's home is set to the temporary folder, and APPDATA and USERPROFILE are derived
    // from it.
    p_.setAccountHome(dir_.path());
    // For example, with home /tmp/x, APPDATA becomes /tmp/x/.local/share and USERPROFILE /tmp/x,
    // while TEMP is fixed at /tmp and XDG_DATA_HOME reads empty.
    EXPECT_EQ(p_.environment("APPDATA"), dir_.path() + "/.local/share");
    EXPECT_EQ(p_.environment("USERPROFILE"), dir_.path());
    EXPECT_EQ(p_.environment("TEMP"), "/tmp");
    EXPECT_EQ(p_.environment("USERNAME"), "root");
    EXPECT_EQ(p_.environment("XDG_DATA_HOME"), "");
    // With SUDO_UID gone the run is root's own again, and the same lookup returns the inherited
    // value unchanged.
    env_.unset("SUDO_UID");
    EXPECT_EQ(p_.environment("APPDATA"), "/home/caller/appdata") << "root's own run keeps its environment";
}

struct OddEntry {
    const char* name;
    std::function<void(const std::string& path)> make;
    // A single code that readFile, readFilePart and readOwnFile must each report.
    ErrorCode code; // what every read says
};

void PrintTo(const OddEntry& c, std::ostream* os) {
    *os << c.name;
}

class OddEntryTest : public RootRun, public ::testing::WithParamInterface<OddEntry> {};

// A FIFO would block a plain open; /dev/zero would never end; a link would be followed.
TEST_P(OddEntryTest, IsRefusedAtOnceByEveryRead) {
    const std::string path = dir_.file("solvarek.ini");
    GetParam().make(path);
    std::string bytes;
    std::int64_t size = 0;
    Error err;
    // Each read is expected to fail with the case's code rather than block or follow the entry;
    // appendToSharedFile must refuse as well, though its code is not checked.
    EXPECT_FALSE(p_.readFile(path, bytes, err));
    EXPECT_EQ(err.code, GetParam().code) << err.message;
    EXPECT_FALSE(p_.readFilePart(path, false, 1024, bytes, size, err));
    EXPECT_EQ(err.code, GetParam().code) << err.message;
    EXPECT_FALSE(p_.readOwnFile(path, 1024, bytes, err));
    EXPECT_EQ(err.code, GetParam().code) << err.message;
    // Nothing may have been read into the buffer by any of the calls.
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(p_.appendToSharedFile(path, "line\r\n", 0, path + ".1", err));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OddEntryTest,
    ::testing::Values(
        OddEntry{"Fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
                 kErrorInvalidParameter},
        OddEntry{"LinkToDevZero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
                 kErrorCantResolveFilename},
        OddEntry{"LinkToAFile",
                 [](const std::string& p) {
                     // Even a link to an ordinary, readable ini file is refused, which shows that
                     // a link is refused whatever its target.
                     test::writeText(p + ".real", "[S]\r\nk=1\r\n");
                     fs::create_symlink(p + ".real", p);
                 },
                 kErrorCantResolveFilename},
        OddEntry{"Folder", [](const std::string& p) { fs::create_directory(p); }, kErrorInvalidParameter}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(RootRun, ASaveReplacesALinkAndLeavesItsTargetAlone) {
    const std::string target = dir_.file("secret.ini"), path = dir_.file("solvarek.ini");
    test::writeText(target, "secret");
    // The target is root-only, so the check is that the save does not write through the link into
    // it.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(target, path);
    Error err;
    ASSERT_TRUE(p_.replaceFile(path, "new", err)) << err.message;
    // The link has been replaced by a regular file holding the new text, while the target keeps
    // "secret".
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(test::readText(path), "new");
    EXPECT_EQ(test::readText(target), "secret");
}

TEST_F(RootRun, NothingIsSavedOrMadeInAnotherAccountsFolder) {
    fs::create_directories(dir_.file("user"));
    // The folder is empty and belongs to kOther; each call below must fail without creating
    // anything in it.
    give(dir_.file("user"));
    Error err;
    EXPECT_FALSE(p_.replaceFile(dir_.file("user/solvarek.ini"), "x", err));
    // Only replaceFile's code is checked; the other calls need only to return false.
    EXPECT_EQ(err.code, kErrorAccessDenied);
    EXPECT_FALSE(p_.appendToSharedFile(dir_.file("user/spylerom.log"), "x", 0, "", err));
    EXPECT_FALSE(p_.createFolder(dir_.file("user/log"), err));
    EXPECT_FALSE(p_.createFolderTree(dir_.file("user/a/b"), err));
    // This would catch a call that created its file or folder and then reported failure.
    EXPECT_TRUE(fs::is_empty(dir_.file("user")));
}

TEST_F(RootRun, AFolderIsListedByItsHandleWithoutFollowingLinks) {
    fs::create_directories(dir_.file("f/sub"));
    test::writeText(dir_.file("f/file"), "x");
    fs::create_directory_symlink(dir_.file("f/sub"), dir_.file("f/link"));
    Error err;
    // The folder is opened once and its handle, not the path, is passed to listFolderAt.
    const FolderHandle folder = p_.openFillFolder(dir_.file("f"), "", err);
    ASSERT_NE(folder, kInvalidFolder) << err.message;
    std::vector<FolderEntry> entries;
    ASSERT_TRUE(p_.listFolderAt(folder, entries, err));
    // The same vector is passed again and not cleared; because seen is a map, repeated names
    // collapse, so the count of three holds whether the second listing appends or replaces.
    ASSERT_TRUE(p_.listFolderAt(folder, entries, err)) << "a second listing starts from the beginning";
    p_.closeFolder(folder);
    std::map<std::string, std::pair<bool, bool>> seen; // name: folder, link
    for (const auto& e : entries)
        seen[e.name] = {e.isFolder, e.isLink};
    // Only sub, file and link are expected, so "." and ".." must not appear.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen["sub"], std::make_pair(true, false));
    EXPECT_EQ(seen["file"], std::make_pair(false, false));
    // The link points at a folder but is reported as a link and not as a folder, so the entry's
    // own type is used and the link is not followed.
    EXPECT_EQ(seen["link"], std::make_pair(false, true));
}

} // namespace
} // namespace spylerom::platform
