/*
 * Builds throwaway file-system images for tests by running shell tools (truncate, mkfs, losetup,
 * mount) and counts markers in their raw bytes. A LoopImage's constructor makes a temporary folder
 * holding a sparse image file and a mount point, formats the image and mounts it. Kernel types let
 * `mount -o loop` pick the loop device. FUSE types attach one by hand and keep it in loopDevice_
 * while mounted. mounted_ is the state that mount, unmount and the destructor share: the
 * destructor unmounts before removing the folder. LoopDevice only attaches a zeroed file to a loop
 * device, and available and canMake are the static checks a test makes before building anything.
 */
#include "support/loop_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace spylerom::test {

namespace {

// mkdtemp rewrites the trailing XXXXXX of the pattern in place, so on success the string itself
// becomes the new folder's path; on Windows this always reports failure.
bool makeFolder(std::string& pattern) {
#ifdef _WIN32
    (void)pattern;
    return false;
#else
    return mkdtemp(pattern.data()) != nullptr;
#endif
}

bool isFuseType(const std::string& fsType) {
    return fsType == "ntfs" || fsType == "exfat";
}

std::string makeCommand(const LoopImage::Options& options) {
    const std::string& type = options.fsType;
    // rfind(type, 0) == 0 is a prefix test, so "ext2", "ext3" and "ext4" all take this branch; -F
    // makes mke2fs format a plain file, and -m takes the reserved share straight from the options
    // (0 by default).
    if (type.rfind("ext", 0) == 0) // 4 KiB blocks as on real disks (mke2fs picks 1 KiB for small images)
        return "mkfs." + type + " -q -F -b 4096 -m " + std::to_string(options.reservedPercent);
    // -f tells these formatters to go ahead and write over the target.
    if (type == "xfs" || type == "btrfs")
        return "mkfs." + type + " -q -f";
    if (type == "ntfs") // quick: the image is all zeros already
        return "mkntfs -q -F -f";
    if (type == "exfat")
        return "mkfs.exfat";
    // Any other type gets a bare mkfs.<type>; the caller appends Options::mkfsOptions and the
    // image path in every case.
    return "mkfs." + type;
}

// The program that mounts a FUSE type: device, then mount point.
std::string fuseMountCommand(const std::string& fsType) {
    return fsType == "ntfs" ? "ntfs-3g" : "mount.exfat-fuse";
}

// The first line a command prints (without its line end).
std::string firstLine(const std::string& command) {
    std::string line;
#ifndef _WIN32
    // Only one fgets is done, so at most 511 characters of the first line are kept; if popen fails
    // or the command prints nothing, the result is empty, which callers treat as failure.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512] = {};
        if (fgets(buffer, sizeof buffer, pipe))
            line = buffer;
        pclose(pipe);
    }
#else
    (void)command;
#endif
    // Both line-end characters are stripped so "/dev/loop3\n" becomes "/dev/loop3" and can be
    // quoted into later commands.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

} // namespace

// The checks run in order: loop support, the formatter, then, for FUSE types only, the mount
// helper and /dev/fuse. The first one that fails puts its reason into why (when given) and returns
// false.
bool LoopImage::canMake(const std::string& fsType, std::string* why) {
    if (!available(why))
        return false;
    const auto say = [&](const std::string& text) {
        if (why)
            *why = text;
        return false;
    };
    // ntfs is formatted by mkntfs, matching makeCommand; every other type is looked up as
    // mkfs.<type>.
    const std::string maker = fsType == "ntfs" ? "mkntfs" : "mkfs." + fsType;
    if (run("command -v " + maker + " >/dev/null 2>&1") != 0)
        return say(maker + " is not installed");
    if (isFuseType(fsType)) {
        if (run("command -v " + fuseMountCommand(fsType) + " >/dev/null 2>&1") != 0)
            return say(fuseMountCommand(fsType) + " is not installed");
        if (!std::filesystem::exists("/dev/fuse"))
            return say("this machine has no /dev/fuse");
    }
    return true;
}

// On POSIX, std::system returns a wait status. Only a normal exit yields its exit code, so a
// command killed by a signal and a failed system() call both give -1, which is never mistaken for
// success.
int run(const std::string& command) {
    const int status = std::system(command.c_str());
#ifdef _WIN32
    return status;
#else
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// Any non-empty value other than "0" makes loop support required; unset, empty and "0" do not.
bool LoopImage::required() {
    const char* value = std::getenv(kRequireVariable);
    return value && *value && std::string(value) != "0";
}

bool LoopImage::available(std::string* why) {
    const auto say = [&](const char* text) {
        if (why)
            *why = text;
        return false;
    };
#ifdef _WIN32
    // Mounting is the Linux side's work: scripts/test-win32.sh maps its images to drive letters.
    return say("a Windows program cannot loop-mount an image");
#else
    // Unlike say, this also records a non-fatal test failure when required(), then returns false
    // like say, so the caller's skip still runs but the test cannot pass.
    const auto missing = [&](const char* text) {
        // Where the fill on a real disk must be proven, a machine that cannot run it fails.
        if (required())
            ADD_FAILURE() << kRequireVariable << " is set, but " << text
                          << ": the fill on a real disk would go untested";
        return say(text);
    };
    if (geteuid() != 0)
        return missing("loop mounts need root");
    // Either the loop control device or the first loop device is taken as proof of loop support.
    if (!std::filesystem::exists("/dev/loop-control") && !std::filesystem::exists("/dev/loop0"))
        return missing("this machine has no loop device");
    return true;
#endif
}

// Each failed step sets error_ and returns with mounted_ false, so ok() reports false; the
// destructor still removes whatever folder was created.
LoopImage::LoopImage(Options options) : options_(std::move(options)) {
#ifdef _WIN32
    error_ = "a Windows program cannot loop-mount an image";
    return;
#endif
    std::string pattern = (std::filesystem::temp_directory_path() / "spylerom-img-XXXXXX").string();
    if (!makeFolder(pattern)) {
        error_ = "mkdtemp failed";
        return;
    }
    folder_ = pattern;
    imagePath_ = folder_ + "/disk.img";
    mountPoint_ = folder_ + "/mnt";
    std::filesystem::create_directory(mountPoint_);
    const std::string quiet = " >/dev/null 2>&1";
    // The paths are single-quoted so a temporary folder with spaces survives the shell; "128M"
    // makes a sparse file of 134217728 bytes.
    if (run("truncate -s " + std::to_string(options_.sizeMiB) + "M '" + imagePath_ + "'" + quiet) != 0) {
        error_ = "truncate failed";
        return;
    }
    // mkfsOptions goes between the type's own flags and the image path, so it can add to them or
    // override them.
    if (run(makeCommand(options_) + " " + options_.mkfsOptions + " '" + imagePath_ + "'" + quiet) != 0) {
        error_ = "mkfs." + options_.fsType + " failed";
        return;
    }
    // mount sets error_ itself on failure, so its result is not checked here.
    mount(options_.readOnly);
}

bool LoopImage::mount(bool readOnly) {
    if (mounted_)
        return true;
    if (isFuseType(options_.fsType)) {
        // A FUSE driver mounts a block device (a "fuseblk" mount, as a real disk would be).
        loopDevice_ = firstLine("losetup -f --show '" + imagePath_ + "' 2>/dev/null");
        const std::string ro = readOnly ? " -o ro" : "";
        // Either no free loop device was found (empty output) or the helper failed. Everything set
        // up so far is undone, so loopDevice_ is empty whenever the image is not mounted.
        if (loopDevice_.empty() || run(fuseMountCommand(options_.fsType) + ro + " '" + loopDevice_ + "' '" +
                                       mountPoint_ + "' >/dev/null 2>&1") != 0) {
            if (!loopDevice_.empty()) {
                run("umount '" + mountPoint_ + "' >/dev/null 2>&1"); // should the driver have mounted it
                run("losetup -d '" + loopDevice_ + "' >/dev/null 2>&1");
            }
            loopDevice_.clear();
            error_ = "mount failed";
            return false;
        }
        mounted_ = true;
        return true;
    }
    // For example, readOnly with mountOptions "data=journal" and mountType "ext4" gives "-o
    // loop,ro,data=journal -t ext4".
    std::string flags = readOnly ? "-o loop,ro" : "-o loop";
    if (!options_.mountOptions.empty())
        flags += "," + options_.mountOptions;
    if (!options_.mountType.empty())
        flags += " -t " + options_.mountType;
    if (run("mount " + flags + " '" + imagePath_ + "' '" + mountPoint_ + "' >/dev/null 2>&1") != 0) {
        error_ = "mount failed";
        return false;
    }
    mounted_ = true;
    return true;
}

// Returns true at once when nothing is mounted. A FUSE mount (loopDevice_ set) is retried up to 50
// times with 0.1 s sleeps, about five seconds; a kernel mount gives up after one failed umount.
bool LoopImage::unmount() {
    if (!mounted_)
        return true;
    // A FUSE volume may still be busy for a moment: the driver is told of closed files after the
    // close returns.
    bool done = false;
    for (int attempt = 0; attempt < 50 && !done; ++attempt) {
        done = run("umount '" + mountPoint_ + "' >/dev/null 2>&1") == 0;
        if (!done && loopDevice_.empty())
            break; // a kernel file system is not busy by chance
        if (!done)
            run("sleep 0.1");
    }
    if (!done) {
        error_ = "umount failed";
        return false;
    }
    mounted_ = false;
    // The loop device is detached only after umount has succeeded, never while the volume still
    // uses it.
    if (!loopDevice_.empty()) {
        // The FUSE driver has written everything once umount returns (fuseblk waits for it).
        run("losetup -d '" + loopDevice_ + "' >/dev/null 2>&1");
        loopDevice_.clear();
    }
    return true;
}

// Runs the system-wide sync, which writes pending file-system data out to the image file before a
// scan.
void LoopImage::sync() {
    run("sync");
}

std::uint64_t LoopImage::countInImage(const std::string& marker) const {
    return countInFile(imagePath_, marker);
}

// Reads the file in 1 MiB chunks and counts every occurrence, overlaps included, since each search
// resumes at at + 1: "aa" in "aaa" counts 2. An empty marker or a file that cannot be opened gives
// 0. The UTF-8 path conversion makes the same bytes name the file on both systems.
std::uint64_t LoopImage::countInFile(const std::string& path, const std::string& marker) {
    std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
    if (marker.empty() || !in)
        return 0;
    std::uint64_t count = 0;
    constexpr std::size_t kChunk = 1 << 20;
    // The carried tail is one byte shorter than the marker, so it can never hold a whole match on
    // its own. With marker "ABCD", a chunk ending in "ABC" carries those 3 bytes and the match is
    // counted only when the next chunk brings "D".
    const std::size_t keep = marker.size() - 1;
    std::vector<char> buffer(kChunk + keep);
    std::size_t carried = 0;
    while (in) {
        in.read(buffer.data() + carried, static_cast<std::streamsize>(kChunk));
        const std::size_t have = carried + static_cast<std::size_t>(in.gcount());
        // Fewer bytes than the marker means no further match is possible, including at end of
        // file.
        if (have < marker.size())
            break;
        const std::string_view view(buffer.data(), have);
        for (std::size_t at = view.find(marker); at != std::string_view::npos; at = view.find(marker, at + 1))
            ++count;
        // Keep the tail so a marker split across chunks is found once, in the next round.
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(have - keep),
                  buffer.begin() + static_cast<std::ptrdiff_t>(have), buffer.begin());
        carried = keep;
    }
    return count;
}

// If unmount fails, a lazy umount detaches the mount point so the remove_all below cannot delete
// files inside the mounted volume; the error_code overload keeps the destructor from throwing.
LoopImage::~LoopImage() {
    if (!unmount()) {
        // Never leave a mount behind, nor delete through it.
        run("umount -l '" + mountPoint_ + "' >/dev/null 2>&1");
        if (!loopDevice_.empty())
            run("losetup -d '" + loopDevice_ + "' >/dev/null 2>&1");
    }
    std::error_code ec;
    if (!folder_.empty())
        std::filesystem::remove_all(folder_, ec);
}

// On any failure device_ stays empty and ok() is false; the destructor still removes the folder.
LoopDevice::LoopDevice(std::uint64_t sizeMiB) {
    std::string pattern = (std::filesystem::temp_directory_path() / "spylerom-dev-XXXXXX").string();
    if (!makeFolder(pattern))
        return;
    folder_ = pattern;
    imagePath_ = folder_ + "/device.img";
    if (run("truncate -s " + std::to_string(sizeMiB) + "M '" + imagePath_ + "' >/dev/null 2>&1") == 0)
        device_ = firstLine("losetup -f --show '" + imagePath_ + "' 2>/dev/null");
}

LoopDevice::~LoopDevice() {
    if (!device_.empty())
        run("losetup -d '" + device_ + "' >/dev/null 2>&1");
    std::error_code ec;
    if (!folder_.empty())
        std::filesystem::remove_all(folder_, ec);
}

std::uint64_t LoopDevice::countInImage(const std::string& marker) const {
    return LoopImage::countInFile(imagePath_, marker);
}

// st_blocks counts 512-byte units whatever the file system's block size is, so a sparse image with
// st_blocks 8 reports 4096 however large its apparent size.
std::int64_t allocatedBytes(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return -1;
#else
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : -1;
#endif
}

} // namespace spylerom::test
