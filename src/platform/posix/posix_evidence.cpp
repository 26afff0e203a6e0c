// What a fill can show of its own work on Linux: where its files' blocks lie (FIEMAP), the
// attributes that keep btrfs from compressing them, reading them back past the page cache and
// from the device, and the idle class of disk access. What to make of the figures is the fill's.
#include "platform/posix/posix_platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace spylerom::platform {

namespace {

constexpr std::size_t kPage = 4096;

int fdOf(std::intptr_t handle) {
    return static_cast<int>(handle);
}

bool fail(Error& err, int code) {
    err = errorFromErrno(code);
    return false;
}

// A refusal that only says the file system has no such thing: not supported (50).
bool notSupported(int code) {
    return code == ENOTTY || code == EOPNOTSUPP || code == ENOSYS || code == EINVAL;
}

bool onBtrfs(int fd) {
    struct statfs sfs {};
    return fstatfs(fd, &sfs) == 0 && static_cast<unsigned long>(sfs.f_type) == BTRFS_SUPER_MAGIC;
}

// The alignment direct reads of fd must keep: what statx tells where the kernel does (0: no
// direct reads), a page otherwise, which covers every device's logical block in practice.
std::size_t readAlignment(int fd) {
#ifdef STATX_DIOALIGN
    struct statx sx {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &sx) == 0 && (sx.stx_mask & STATX_DIOALIGN)) {
        if (sx.stx_dio_offset_align == 0)
            return 0;
        return std::max<std::size_t>({sx.stx_dio_mem_align, sx.stx_dio_offset_align, kPage});
    }
#endif
    (void)fd;
    return kPage;
}

// The device node of a device number: the name sysfs gives it under /dev (a container may
// lack /dev/block).
std::string devicePath(dev_t device) {
    const std::string numbers = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::ifstream uevent("/sys/dev/block/" + numbers + "/uevent");
    for (std::string line; std::getline(uevent, line);)
        if (line.rfind("DEVNAME=", 0) == 0 && line.find("..") == std::string::npos)
            return "/dev/" + line.substr(8);
    return "/dev/block/" + numbers;
}

FileExtent extentOf(const fiemap_extent& e) {
    FileExtent out;
    out.offset = e.fe_logical;
    out.physical = e.fe_physical;
    out.length = e.fe_length;
    out.encoded = (e.fe_flags & (FIEMAP_EXTENT_ENCODED | FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL |
                                 FIEMAP_EXTENT_NOT_ALIGNED)) != 0;
    out.unknown = (e.fe_flags & (FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC)) != 0;
    out.unwritten = (e.fe_flags & FIEMAP_EXTENT_UNWRITTEN) != 0;
    out.shared = (e.fe_flags & FIEMAP_EXTENT_SHARED) != 0;
    return out;
}

} // namespace

bool PosixPlatform::disableCompression(FileHandle file, Error& err) {
    const int fd = fdOf(file);
    if (!onBtrfs(fd))
        return fail(err, EOPNOTSUPP); // no other file system here compresses behind the writer
    // No copy-on-write makes btrfs store the data as written even under compress-force, which
    // overrides the no-compression attribute; both only take on a file that is still empty.
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        int wanted = (flags | FS_NOCOMP_FL | FS_NOCOW_FL) & ~FS_COMPR_FL;
        if (ioctl(fd, FS_IOC_SETFLAGS, &wanted) == 0)
            return true;
        wanted = (flags | FS_NOCOMP_FL) & ~FS_COMPR_FL; // a kernel that refuses the pair
        if (ioctl(fd, FS_IOC_SETFLAGS, &wanted) == 0)
            return true;
    }
    // The property btrfs keeps as an attribute sets the same flag on kernels without the above.
    static constexpr char kNone[] = "none";
    if (fsetxattr(fd, "btrfs.compression", kNone, sizeof kNone - 1, 0) == 0)
        return true;
    return fail(err, notSupported(errno) ? EOPNOTSUPP : errno);
}

bool PosixPlatform::fileExtents(FileHandle file, std::vector<FileExtent>& out, Error& err) {
    out.clear();
    constexpr std::uint32_t kBatch = 512;
    std::vector<std::uint64_t> buffer(
        (sizeof(fiemap) + kBatch * sizeof(fiemap_extent)) / sizeof(std::uint64_t) + 1);
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    std::uint64_t start = 0;
    std::uint32_t syncFlag = FIEMAP_FLAG_SYNC; // pending writes get their places first
    for (;;) {
        std::memset(map, 0, sizeof(fiemap));
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = syncFlag;
        map->fm_extent_count = kBatch;
        if (ioctl(fdOf(file), FS_IOC_FIEMAP, map) != 0)
            return fail(err, notSupported(errno) ? EOPNOTSUPP : errno);
        syncFlag = 0;
        if (map->fm_mapped_extents == 0)
            return true;
        for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& e = map->fm_extents[i];
            out.push_back(extentOf(e));
            if (e.fe_flags & FIEMAP_EXTENT_LAST)
                return true;
        }
        const fiemap_extent& last = map->fm_extents[map->fm_mapped_extents - 1];
        start = last.fe_logical + last.fe_length;
    }
}

FileHandle PosixPlatform::openReadBack(FileHandle file, std::size_t& alignment, Error& err) {
    // A new open file description: the writer's flags and offset stay as they are.
    const std::string self = "/proc/self/fd/" + std::to_string(fdOf(file));
    int fd = ::open(self.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    alignment = fd >= 0 ? readAlignment(fd) : 0;
    if (fd >= 0 && alignment == 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        // A file system without direct reads (FUSE): the file's clean pages leave the cache, so
        // the reads go to the device all the same.
        fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            err = errorFromErrno(errno);
            return kInvalidFile;
        }
        (void)fdatasync(fdOf(file));
        (void)posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        alignment = 0;
    }
    return fd;
}

FileHandle PosixPlatform::openVolumeDevice(FolderHandle folder, std::size_t& alignment, Error& err) {
    alignment = 0;
    struct stat st {};
    if (fstat(fdOf(folder), &st) != 0) {
        err = errorFromErrno(errno);
        return kInvalidFile;
    }
    // btrfs places data by an address of its own chunk map, and a volume without a block
    // device of its own (FUSE, a network share) has no device to read.
    if (onBtrfs(fdOf(folder)) || major(st.st_dev) == 0) {
        err = errorFromErrno(EOPNOTSUPP);
        return kInvalidFile;
    }
    const int fd = ::open(devicePath(st.st_dev).c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (fd < 0) {
        err = errorFromErrno(errno);
        return kInvalidFile;
    }
    alignment = readAlignment(fd);
    if (alignment == 0)
        alignment = kPage;
    return fd;
}

bool PosixPlatform::readAt(FileHandle file, std::uint64_t offset, void* data, std::size_t size,
                           std::size_t& got, Error& err) {
    got = 0;
    auto* out = static_cast<char*>(data);
    while (got < size) {
        const ssize_t n = ::pread(fdOf(file), out + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(err, errno);
        }
        if (n == 0)
            break; // the end of the file
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool PosixPlatform::setIdleIoPriority(Error& err) {
    // ioprio_set(IOPRIO_WHO_PROCESS, this thread, IOPRIO_CLASS_IDLE): no wrapper in the C library.
    constexpr int kWhoProcess = 1;
    constexpr int kClassIdle = 3;
    constexpr int kClassShift = 13;
    if (syscall(SYS_ioprio_set, kWhoProcess, 0, kClassIdle << kClassShift) == 0)
        return true;
    return fail(err, errno == ENOSYS ? EOPNOTSUPP : errno);
}

} // namespace spylerom::platform
