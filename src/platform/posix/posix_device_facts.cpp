// The device behind a mounted volume and what sysfs and udev tell of its disk: the block device
// from the mount's device numbers, the UUID from /dev/disk/by-uuid, model, serial and whether it
// spins from /sys/block. Nothing here opens the device itself, so no right beyond reading is needed.
#include "posix_platform.h"

#include <blkid/blkid.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace spylerom::platform {

namespace {

namespace fs = std::filesystem;

// The first line of a small sysfs file, without surrounding blanks; empty when there is none.
std::string firstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return {};
    const auto first = line.find_first_not_of(" \t");
    const auto last = line.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
}

// The sysfs folder of the whole disk a block device (maybe a partition) belongs to.
fs::path diskFolder(const fs::path& blockFolder) {
    std::error_code error;
    if (fs::exists(blockFolder / "partition", error))
        return fs::canonical(blockFolder / "..", error);
    return blockFolder;
}

// The file system's UUID: the link in /dev/disk/by-uuid that names the device, else what blkid
// reads from the device itself (where this process may read it); empty when neither tells.
std::string uuidOf(const fs::path& device) {
    if (char* tag = blkid_get_tag_value(nullptr, "UUID", device.c_str())) {
        std::string uuid(tag);
        std::free(tag);
        return uuid;
    }
    std::error_code error;
    for (fs::directory_iterator it("/dev/disk/by-uuid", error), end; !error && it != end;
         it.increment(error)) {
        std::error_code linkError;
        if (fs::canonical(it->path(), linkError) == device && !linkError)
            return it->path().filename().string();
    }
    return {};
}

// The serial udev read from the disk where sysfs keeps none: the part of a /dev/disk/by-id name
// after the model, as "ata-<model>_<serial>" links give it.
std::string serialFromById(const fs::path& disk) {
    std::error_code error;
    for (fs::directory_iterator it("/dev/disk/by-id", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code linkError;
        if (name.rfind("wwn-", 0) == 0 || fs::canonical(it->path(), linkError) != disk || linkError)
            continue;
        const auto cut = name.rfind('_');
        if (cut != std::string::npos && cut + 1 < name.size())
            return name.substr(cut + 1);
    }
    return {};
}

} // namespace

bool PosixPlatform::deviceFacts(const std::string& folder, DeviceFacts& out, Error& err) const {
    out = DeviceFacts{};
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        err = errorFromErrno(errno);
        return false;
    }
    const std::string numbers = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    std::error_code error;
    const fs::path block = fs::canonical("/sys/dev/block/" + numbers, error);
    if (error) {
        // No block device (a network share, a FUSE volume): the mount table's source names it.
        MountFacts mount;
        if (!mountOfFolder(folder, mount) || mount.source.empty()) {
            err = errorFromErrno(ENODEV);
            return false;
        }
        out.device = mount.source;
        return true;
    }
    const fs::path device = fs::path("/dev") / block.filename();
    out.device = device.string();
    out.uuid = uuidOf(device);
    const fs::path disk = diskFolder(block);
    out.model = firstLine(disk / "device" / "model");
    out.serial = firstLine(disk / "device" / "serial");
    if (out.serial.empty())
        out.serial = serialFromById(fs::path("/dev") / disk.filename());
    const std::string rotational = firstLine(disk / "queue" / "rotational");
    out.rotational = rotational == "1" ? 1 : rotational == "0" ? 0 : -1;
    return true;
}

} // namespace spylerom::platform
