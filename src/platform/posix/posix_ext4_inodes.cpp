// ext4 with inline data keeps a small file's bytes inside its inode, and a freed inode keeps them
// until a new file takes it. How many free inodes once held a file, read from the group
// descriptors on the device (through the page cache the mounted volume itself writes, so the
// figure is current). What to do about them is the fill's business.
#include "platform/posix/descriptor.h"
#include "platform/posix/posix_platform.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace spylerom::platform {

namespace {

std::uint32_t le16(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t le32(const unsigned char* p) {
    return le16(p) | le16(p + 2) << 16;
}

constexpr std::uint32_t kInlineData = 0x8000;   // incompat: small files inside their inodes
constexpr std::uint32_t kSixtyFourBit = 0x80;   // incompat: 64-byte group descriptors
constexpr std::uint32_t kGroupChecksums = 0x10; // ro_compat: descriptors count unused inodes
constexpr std::uint32_t kMetadataChecksums = 0x400;

// The free inodes below each group's mark of inodes never used, summed: each such inode once
// held a file. False with code 50 where the volume keeps no data in its inodes or keeps no mark.
bool countFreedInodes(int device, std::int64_t& count, Error& err) {
    unsigned char sb[1024] = {};
    if (pread(device, sb, sizeof sb, 1024) != static_cast<ssize_t>(sizeof sb)) {
        err = errorFromErrno(EIO);
        return false;
    }
    const std::uint32_t incompat = le32(sb + 0x60);
    const std::uint32_t roCompat = le32(sb + 0x64);
    const std::uint32_t logBlock = le32(sb + 0x18);
    const std::uint64_t perGroup = le32(sb + 0x20);
    if (le16(sb + 0x38) != 0xEF53 || !(incompat & kInlineData) ||
        !(roCompat & (kGroupChecksums | kMetadataChecksums)) || logBlock > 6 || perGroup == 0) {
        err = errorFromErrno(EOPNOTSUPP);
        return false;
    }
    const std::uint64_t blockBytes = 1024u << logBlock;
    std::uint64_t blocks = le32(sb + 0x04);
    const bool wide = (incompat & kSixtyFourBit) != 0;
    if (wide)
        blocks |= static_cast<std::uint64_t>(le32(sb + 0x150)) << 32;
    const std::uint64_t firstData = le32(sb + 0x14);
    const std::uint64_t groups = (blocks - firstData + perGroup - 1) / perGroup;
    const std::size_t descBytes = wide ? le16(sb + 0xFE) : 32;
    if (descBytes < 32 || groups == 0 || groups > (1u << 28)) {
        err = errorFromErrno(EOPNOTSUPP);
        return false;
    }
    std::vector<unsigned char> table(static_cast<std::size_t>(groups) * descBytes);
    const auto at = static_cast<off_t>((firstData + 1) * blockBytes);
    if (pread(device, table.data(), table.size(), at) != static_cast<ssize_t>(table.size())) {
        err = errorFromErrno(EIO);
        return false;
    }
    count = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        const unsigned char* d = table.data() + g * descBytes;
        std::int64_t free = le16(d + 0x0E);
        std::int64_t unused = le16(d + 0x1C);
        if (descBytes >= 64) {
            free |= static_cast<std::int64_t>(le16(d + 0x2E)) << 16;
            unused |= static_cast<std::int64_t>(le16(d + 0x32)) << 16;
        }
        if (free > unused)
            count += free - unused;
    }
    return true;
}

// Without the right to read the device: whether an entry of the folder keeps its data inline
// shows that the volume does (the flag needs no privilege). Only regular files and folders are
// opened, and only to ask; a volume whose entries show none counts as one without.
bool seesInlineData(int folder) {
    const Descriptor scan(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = scan.get() < 0 ? nullptr : ::fdopendir(::dup(scan.get()));
    if (!dir)
        return false;
    bool seen = false;
    int asked = 0;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        if (seen || ++asked > 256)
            break;
        if (entry->d_name[0] == '.' || ::fstatat(scan.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
            continue;
        const Descriptor one(
            ::openat(scan.get(), entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        long flags = 0;
        seen =
            one.get() >= 0 && ::ioctl(one.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_INLINE_DATA_FL);
    }
    ::closedir(dir);
    return seen;
}

} // namespace

bool PosixPlatform::freedInodes(FolderHandle folder, std::int64_t& count, Error& err) const {
    const int fd = static_cast<int>(folder);
    struct stat st {};
    struct statfs fs {};
    if (folder == kInvalidFolder || fstat(fd, &st) != 0 || fstatfs(fd, &fs) != 0) {
        err = errorFromErrno(folder == kInvalidFolder ? EBADF : errno);
        return false;
    }
    if (fs.f_type != EXT4_SUPER_MAGIC) {
        err = errorFromErrno(EOPNOTSUPP);
        return false;
    }
    const std::string name = blockDeviceName(major(st.st_dev), minor(st.st_dev));
    // The node must be the volume's own device: a name under /dev is not proof enough.
    const Descriptor device(
        name.empty() ? -1 : ::open(("/dev/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat dev {};
    if (device.get() < 0) {
        const int why = errno;
        const bool refused = !name.empty() && (why == EACCES || why == EPERM);
        // A refusal matters only where the volume keeps data in its inodes.
        err = errorFromErrno(refused && seesInlineData(fd) ? EACCES
                             : name.empty() || refused     ? EOPNOTSUPP
                                                           : why);
        return false;
    }
    if (fstat(device.get(), &dev) != 0 || !S_ISBLK(dev.st_mode) || dev.st_rdev != st.st_dev) {
        err = errorFromErrno(EOPNOTSUPP);
        return false;
    }
    return countFreedInodes(device.get(), count, err);
}

} // namespace spylerom::platform
