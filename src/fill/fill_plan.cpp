// A pass's plan from what the platform tells of the drive; every query here only reads.
#include "fill/fill_plan.h"

#include "fill/record_fill.h"
#include "fill/reserve_reach.h"
#include "platform/platform.h"

#include <cctype>

namespace spylerom::fill {

using platform::sys;

std::string FileSystemOf(const std::string& root) {
    std::string type = sys().fileSystemType(root);
    platform::MountedVolume volume;
    platform::Error err;
    // Only an empty answer from the volume itself sends the lookup to the mount table; if that
    // lookup fails too, the type stays empty.
    if (type.empty() && sys().volumeOfPath(root, volume, err))
        for (const char c : volume.type) // the mount table's word where the volume's own is not known
            type += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return type;
}

namespace {

// Whether the volume at root keeps file data in free inodes, and how many held a file.
FillPlan::FreedInodes freedInodesOf(const std::string& root, std::int64_t& count) {
    platform::Error err;
    const platform::FolderHandle folder = sys().openFillFolder(root, "", err);
    // The inode count is asked for only when the folder opened, and the folder is closed before
    // the answer is used.
    const bool told = folder != platform::kInvalidFolder && sys().freedInodes(folder, count, err);
    sys().closeFolder(folder);
    if (told)
        return FillPlan::FreedInodes::Taken;
    // Only a refusal of access counts as OutOfReach; any other failure, a failed open included,
    // reads as None.
    return err.code == platform::kErrorAccessDenied ? FillPlan::FreedInodes::OutOfReach
                                                    : FillPlan::FreedInodes::None;
}

} // namespace

FillPlan PlanFill(const DriveChoice& drive, const std::string& systemFolder) {
    FillPlan plan;
    plan.driveText = drive.text;
    // A drive that is not a root returns with root empty and every other field at its default.
    plan.root = sys().isDriveRoot(drive.root) ? drive.root : std::string();
    if (plan.root.empty())
        return plan;
    plan.fileSystem = FileSystemOf(plan.root);
    platform::DiskSpace space;
    platform::Error err;
    // When the space query fails, freeMB stays 0, so the plan lists one file and estimates zero
    // seconds.
    if (sys().diskSpace(plan.root, space, err)) {
        plan.freeMB = space.freeToCaller / 1024 / 1024;
        plan.totalMB = space.total / 1024 / 1024;
    }
    const std::string systemDrive = sys().environment("SYSTEMDRIVE");
    // Only the variable's first character is compared, ignoring case; an unset variable means not
    // the system drive.
    plan.onSystemDrive =
        !systemDrive.empty() && std::toupper(static_cast<unsigned char>(drive.letter())) ==
                                    std::toupper(static_cast<unsigned char>(systemDrive.front()));
    plan.folder = plan.onSystemDrive ? systemFolder : plan.root;
    // One file more than the whole shares: 10000 MB gives 10000/4096 = 2, plus 1, so 3 files.
    const std::int64_t count = plan.freeMB / kFillFileMB + 1;
    for (std::int64_t i = 1; i <= count; ++i)
        plan.files.push_back(plan.folder + "spylerom-" + std::to_string(i) + ".tmp");
    // A reserve held out of reach wins; ReserveLiftable is asked only when nothing is held back.
    if (const HeldBack held = ReserveOutOfReach(plan.root); !held.empty()) {
        plan.reserve = FillPlan::Reserve::OutOfReach;
        plan.outOfReach = HeldBackInEnglish(held);
    } else if (ReserveLiftable(plan.root)) {
        plan.reserve = FillPlan::Reserve::Lifted;
    }
    plan.fileRecordStep = KeepsDataInFileRecords(plan.fileSystem);
    plan.freedInodes = freedInodesOf(plan.root, plan.freedInodeCount);
    // Rounds up: 10001 MB gives (10001+199)/200 = 51 seconds.
    plan.secondsPerPass = (plan.freeMB + kAssumedMBPerSecond - 1) / kAssumedMBPerSecond;
    return plan;
}

} // namespace spylerom::fill
