// btrfs: relocating the metadata and system block groups (a balance), its progress and its
// cancel, the metadata space, and the volume's other subvolumes. When to relocate is the fill's
// business.
#include "platform/posix/descriptor.h"
#include "platform/posix/posix_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/btrfs.h>
#include <linux/btrfs_tree.h>
#include <linux/magic.h>
#include <map>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <vector>

namespace spylerom::platform {

namespace {

// The volume of a pinned folder, opened anew so the caller's descriptor keeps its own state.
// -1 (errno set) when the folder is not pinned or not on btrfs.
int openBtrfsVolume(FolderHandle folder, Descriptor& dir) {
    if (folder == kInvalidFolder) {
        errno = EBADF;
        return -1;
    }
    dir.reset(::openat(static_cast<int>(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return -1;
    struct statfs fs {};
    if (fstatfs(dir.get(), &fs) != 0)
        return -1;
    if (fs.f_type != BTRFS_SUPER_MAGIC) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return dir.get();
}

// The volume's space infos (data, metadata, system, the global reserve), asked twice: once for
// their number, once for them.
bool spaceInfos(int fd, std::vector<btrfs_ioctl_space_info>& out) {
    btrfs_ioctl_space_args head{};
    if (ioctl(fd, BTRFS_IOC_SPACE_INFO, &head) != 0)
        return false;
    // One slot more than counted: a group of a new kind may come between the two calls.
    const std::size_t slots = head.total_spaces + 1;
    std::vector<unsigned char> buffer(sizeof(btrfs_ioctl_space_args) +
                                      slots * sizeof(btrfs_ioctl_space_info));
    auto* args = reinterpret_cast<btrfs_ioctl_space_args*>(buffer.data());
    args->space_slots = slots;
    if (ioctl(fd, BTRFS_IOC_SPACE_INFO, args) != 0)
        return false;
    out.assign(args->spaces, args->spaces + std::min<std::uint64_t>(args->total_spaces, slots));
    return true;
}

// Mixed block groups hold data and metadata together; the kernel relocates them only when both
// kinds are asked for, with the same filters.
bool hasMixedGroups(int fd) {
    std::vector<btrfs_ioctl_space_info> infos;
    if (!spaceInfos(fd, infos))
        return false;
    for (const auto& info : infos)
        if ((info.flags & BTRFS_BLOCK_GROUP_DATA) != 0 && (info.flags & BTRFS_BLOCK_GROUP_METADATA) != 0)
            return true;
    return false;
}

// Copies of each block a profile keeps (the block-group flags of a space info).
int profileCopies(std::uint64_t flags) {
    if ((flags & BTRFS_BLOCK_GROUP_RAID1C4) != 0)
        return 4;
    if ((flags & BTRFS_BLOCK_GROUP_RAID1C3) != 0)
        return 3;
    if ((flags & (BTRFS_BLOCK_GROUP_DUP | BTRFS_BLOCK_GROUP_RAID1 | BTRFS_BLOCK_GROUP_RAID10)) != 0)
        return 2;
    return 1;
}

// Device bytes that no block group holds yet, over all the volume's devices.
bool unallocatedBytes(int fd, std::int64_t& out) {
    out = 0;
    btrfs_ioctl_fs_info_args fs{};
    if (ioctl(fd, BTRFS_IOC_FS_INFO, &fs) != 0)
        return false;
    for (std::uint64_t id = 1; id <= fs.max_id; ++id) {
        btrfs_ioctl_dev_info_args dev{};
        dev.devid = id;
        if (ioctl(fd, BTRFS_IOC_DEV_INFO, &dev) != 0) {
            if (errno == ENODEV)
                continue; // a device id no longer in use
            return false;
        }
        if (dev.total_bytes > dev.bytes_used)
            out += static_cast<std::int64_t>(dev.total_bytes - dev.bytes_used);
    }
    return true;
}

// A number the kernel shows in a file of its own (sysfs); false where there is none.
bool readSysNumber(const std::string& path, std::uint64_t& out) {
    std::ifstream in(path);
    return static_cast<bool>(in >> out);
}

// What the metadata groups hold beyond their tree blocks in use: blocks freed in the running
// transaction (pinned, free again only once it is on the disk), blocks being allocated, what the
// kernel reserved for work under way (the global reserve among it), and a group being moved.
// The space-info call counts none of it; sysfs does. 0 where not shown.
std::uint64_t metadataHeldBack(int fd, bool mixed) {
    btrfs_ioctl_fs_info_args fs{};
    if (ioctl(fd, BTRFS_IOC_FS_INFO, &fs) != 0)
        return 0;
    char uuid[40] = {};
    const unsigned char* id = fs.fsid;
    std::snprintf(uuid, sizeof uuid, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  id[0], id[1], id[2], id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11],
                  id[12], id[13], id[14], id[15]);
    const std::string folder =
        std::string("/sys/fs/btrfs/") + uuid + "/allocation/" + (mixed ? "mixed" : "metadata") + "/";
    std::uint64_t held = 0;
    for (const char* name : {"bytes_pinned", "bytes_reserved", "bytes_may_use", "bytes_readonly"}) {
        std::uint64_t bytes = 0;
        if (readSysNumber(folder + name, bytes))
            held += bytes;
    }
    return held;
}

// The room of the metadata groups of the open volume; false (errno set) where it has none.
bool readMetadataSpace(int fd, MetadataSpace& out) {
    out = {};
    std::vector<btrfs_ioctl_space_info> infos;
    if (!spaceInfos(fd, infos))
        return false;
    std::uint64_t total = 0;
    std::uint64_t used = 0;
    bool mixed = false;
    for (const auto& info : infos) {
        if ((info.flags & BTRFS_SPACE_INFO_GLOBAL_RSV) != 0) {
            // The global reserve is a share of the metadata groups, not groups of its own.
            out.globalReserve = static_cast<std::int64_t>(info.total_bytes);
            continue;
        }
        if ((info.flags & BTRFS_BLOCK_GROUP_METADATA) == 0)
            continue;
        total += info.total_bytes;
        used += info.used_bytes;
        mixed = mixed || (info.flags & BTRFS_BLOCK_GROUP_DATA) != 0;
        out.copies = std::max(out.copies, profileCopies(info.flags));
    }
    if (total == 0) {
        errno = EOPNOTSUPP;
        return false;
    }
    used += metadataHeldBack(fd, mixed);
    out.total = static_cast<std::int64_t>(total);
    out.freeToCaller = static_cast<std::int64_t>(total > used ? total - used : 0);
    return unallocatedBytes(fd, out.unallocated);
}

// A balance with the given arguments; 0, or the errno that ended it (EBUSY where another
// exclusive operation runs or another balance runs or waits paused).
int balance(int fd, btrfs_ioctl_balance_args& args) {
    const int rc = ioctl(fd, BTRFS_IOC_BALANCE_V2, &args);
    if (rc == 0)
        return 0;
    if (rc > 0)
        return EBUSY; // a btrfs_err_code: a device add or remove, a resize
    return errno == EINPROGRESS ? EBUSY : errno == ENOTTY ? EOPNOTSUPP : errno;
}

// Whether the volume has room for the metadata in use, with twice the global reserve to spare
// for its own work and other programs' writes while the groups move: in new groups from the
// unallocated space, or in the free space of the groups not yet moved.
bool roomToRelocate(const MetadataSpace& space) {
    const std::int64_t used = space.total - space.freeToCaller;
    return space.unallocated / space.copies + space.freeToCaller >= used + 2 * space.globalReserve;
}

// What the root tree tells of one subvolume.
struct SubvolumeItem {
    bool linked = false; // it has a name in a folder (a deleted one waiting for the cleaner has none)
    bool snapshot = false;
    std::uint64_t parent = 0; // the subvolume whose folder names it
    std::uint64_t folder = 0; // that folder's inode there
    std::string name;
};

void readRootItem(const unsigned char* item, std::uint32_t len, SubvolumeItem& out) {
    btrfs_root_item root{};
    std::memcpy(&root, item, std::min<std::size_t>(len, sizeof root));
    // An item written before the volume kept uuids is shorter and names no parent.
    if (len < offsetof(btrfs_root_item, parent_uuid) + BTRFS_UUID_SIZE)
        return;
    const unsigned char* uuid = root.parent_uuid;
    out.snapshot = std::any_of(uuid, uuid + BTRFS_UUID_SIZE, [](unsigned char b) { return b != 0; });
}

void readRootBackref(const btrfs_ioctl_search_header& head, const unsigned char* item, SubvolumeItem& out) {
    btrfs_root_ref ref{};
    if (head.len < sizeof ref)
        return;
    std::memcpy(&ref, item, sizeof ref);
    const std::size_t nameLength = std::min<std::size_t>(ref.name_len, head.len - sizeof ref);
    out.linked = true;
    out.parent = head.offset;
    out.folder = ref.dirid;
    out.name.assign(reinterpret_cast<const char*>(item + sizeof ref), nameLength);
}

// Every subvolume's root item and name in the root tree; false (errno set) where the search is
// refused (EPERM: it takes an administrator).
bool searchSubvolumes(int fd, std::map<std::uint64_t, SubvolumeItem>& out) {
    btrfs_ioctl_search_args args{};
    btrfs_ioctl_search_key& key = args.key;
    key.tree_id = BTRFS_ROOT_TREE_OBJECTID;
    key.min_objectid = BTRFS_FIRST_FREE_OBJECTID;
    key.max_objectid = BTRFS_LAST_FREE_OBJECTID;
    key.min_type = BTRFS_ROOT_ITEM_KEY;
    key.max_type = BTRFS_ROOT_BACKREF_KEY;
    key.max_offset = ~0ULL;
    key.max_transid = ~0ULL;
    for (;;) {
        key.nr_items = 4096;
        if (ioctl(fd, BTRFS_IOC_TREE_SEARCH, &args) != 0)
            return false;
        if (key.nr_items == 0)
            return true;
        std::size_t at = 0;
        btrfs_ioctl_search_header head{};
        for (std::uint32_t i = 0; i < key.nr_items && at + sizeof head <= sizeof args.buf; ++i) {
            std::memcpy(&head, args.buf + at, sizeof head);
            at += sizeof head;
            const auto* item = reinterpret_cast<const unsigned char*>(args.buf + at);
            if (head.len > sizeof args.buf - at)
                return true; // a short answer: what was read stands
            at += head.len;
            // The key range takes other kinds of item between the two; only these two count.
            if (head.type == BTRFS_ROOT_ITEM_KEY)
                readRootItem(item, head.len, out[head.objectid]);
            else if (head.type == BTRFS_ROOT_BACKREF_KEY)
                readRootBackref(head, item, out[head.objectid]);
        }
        // On from the key after the last one read.
        key.min_objectid = head.objectid;
        key.min_type = head.type;
        key.min_offset = head.offset + 1;
        if (head.offset == ~0ULL) {
            key.min_offset = 0;
            if (++key.min_type == 0 && ++key.min_objectid == 0)
                return true;
        }
    }
}

// The path of a subvolume below the top level, built from the names up to it; empty where the
// chain breaks (a parent deleted meanwhile) or loops.
std::string subvolumePath(int fd, const std::map<std::uint64_t, SubvolumeItem>& items, std::uint64_t id) {
    std::string path;
    for (int depth = 0; id != BTRFS_FS_TREE_OBJECTID; ++depth) {
        const auto it = items.find(id);
        if (it == items.end() || !it->second.linked || depth > 256)
            return {};
        // The folder's path inside its subvolume ("a/b/", empty for the subvolume's own root).
        btrfs_ioctl_ino_lookup_args look{};
        look.treeid = it->second.parent;
        look.objectid = it->second.folder;
        if (ioctl(fd, BTRFS_IOC_INO_LOOKUP, &look) != 0)
            return {};
        look.name[sizeof look.name - 1] = '\0';
        path = std::string(look.name) + it->second.name + (path.empty() ? "" : "/" + path);
        id = it->second.parent;
    }
    return path;
}

} // namespace

bool PosixPlatform::relocateMetadata(FolderHandle folder, Error& err) {
    Descriptor dir;
    const int fd = openBtrfsVolume(folder, dir);
    if (fd < 0) {
        err = errorFromErrno(errno);
        return false;
    }
    const bool mixed = hasMixedGroups(fd);
    MetadataSpace space;
    if (!readMetadataSpace(fd, space)) {
        err = errorFromErrno(errno == ENOTTY ? EOPNOTSUPP : errno);
        return false;
    }
    if (!roomToRelocate(space)) {
        err = errorFromErrno(ENOSPC);
        return false;
    }
    // No filters: every metadata and system group moves. The kernel takes system groups without
    // BTRFS_BALANCE_FORCE when they get the same (empty) filters as metadata; the force is only
    // for lowering their redundancy.
    btrfs_ioctl_balance_args args{};
    args.flags = BTRFS_BALANCE_METADATA | BTRFS_BALANCE_SYSTEM;
    if (mixed)
        args.flags |= BTRFS_BALANCE_DATA;
    const int failed = balance(fd, args);
    if (failed == 0)
        return true;
    err = errorFromErrno(failed);
    return false;
}

bool PosixPlatform::relocationProgress(FolderHandle folder, RelocationProgress& out) const {
    out = {};
    Descriptor dir;
    const int fd = openBtrfsVolume(folder, dir);
    if (fd < 0)
        return false;
    btrfs_ioctl_balance_args args{};
    // ENOTCONN: no balance runs or waits; EPERM: only an administrator may ask.
    if (ioctl(fd, BTRFS_IOC_BALANCE_PROGRESS, &args) != 0)
        return false;
    out.running = (args.state & BTRFS_BALANCE_STATE_RUNNING) != 0;
    out.paused = !out.running;
    out.expected = args.stat.expected;
    out.completed = args.stat.completed;
    return true;
}

void PosixPlatform::cancelRelocation(FolderHandle folder) {
    Descriptor dir;
    const int fd = openBtrfsVolume(folder, dir);
    if (fd < 0)
        return;
    // Blocks until the block group being moved is done and the balance has ended. ENOTCONN
    // (none runs, or it ended meanwhile) leaves nothing to do.
    (void)ioctl(fd, BTRFS_IOC_BALANCE_CTL, BTRFS_BALANCE_CTL_CANCEL);
}

bool PosixPlatform::metadataSpace(FolderHandle folder, MetadataSpace& out, Error& err) const {
    out = {};
    Descriptor dir;
    const int fd = openBtrfsVolume(folder, dir);
    if (fd < 0 || !readMetadataSpace(fd, out)) {
        err = errorFromErrno(errno == ENOTTY ? EOPNOTSUPP : errno);
        return false;
    }
    return true;
}

bool PosixPlatform::otherSubvolumes(const std::string& folder, std::vector<Subvolume>& out,
                                    Error& err) const {
    out.clear();
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct statfs fs {};
    if (dir.get() < 0 || fstatfs(dir.get(), &fs) != 0) {
        err = errorFromErrno(errno);
        return false;
    }
    if (fs.f_type != BTRFS_SUPER_MAGIC) {
        err = errorFromErrno(EOPNOTSUPP);
        return false;
    }
    // The folder's own subvolume: asked for the root folder of "tree 0", the kernel names it.
    btrfs_ioctl_ino_lookup_args own{};
    own.objectid = BTRFS_FIRST_FREE_OBJECTID;
    std::map<std::uint64_t, SubvolumeItem> items;
    if (ioctl(dir.get(), BTRFS_IOC_INO_LOOKUP, &own) != 0 || !searchSubvolumes(dir.get(), items)) {
        err = errorFromErrno(errno);
        return false;
    }
    for (const auto& [id, item] : items) {
        if (id == own.treeid || !item.linked)
            continue;
        const std::string path = subvolumePath(dir.get(), items, id);
        out.push_back(Subvolume{id, path.empty() ? item.name : path, item.snapshot});
    }
    return true;
}

} // namespace spylerom::platform
