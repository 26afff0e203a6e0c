// Whether a fill would leave a held-back pool unwiped, how much, and the texts that say so.
#include "fill/reserve_reach.h"

#include "platform/platform.h"

namespace spylerom::fill {

using platform::sys;

namespace {

constexpr std::int64_t kMB = 1024 * 1024;

bool holdsAPoolBack(const std::string& fileSystem) {
    return fileSystem == "ext4" || fileSystem == "xfs";
}

bool sized(const HeldBack& held) {
    return held.bytes > 0 && held.totalBytes > 0;
}

// "38 MB, om lag 7 % av disken" (Norwegian) or "38 MB, about 7 % of the disk"; megabytes rounded
// up, so a few blocks never read as "0 MB".
std::string figure(const HeldBack& held, bool norwegian) {
    const std::int64_t mb = (held.bytes + kMB - 1) / kMB;
    const std::int64_t percent = (held.bytes * 200 / held.totalBytes + 1) / 2;
    const std::string share = percent == 0 ? (norwegian ? "under 1" : "less than 1")
                                           : (norwegian ? "om lag " : "about ") + std::to_string(percent);
    return std::to_string(mb) + " MB, " + share + (norwegian ? " % av disken" : " % of the disk");
}

// What the pool is called, in the log's words.
std::string poolName(const HeldBack& held) {
    if (held.fileSystem == "xfs")
        return "reserveområdet til xfs";
    return "blokkene ext4 holder av for root og seg selv" +
           (sized(held) ? " (" + figure(held, true) + ")" : "");
}

} // namespace

HeldBack ReserveOutOfReach(const std::string& root) {
    HeldBack held;
    if (root.empty())
        return held;
    const std::string fileSystem = sys().fileSystemType(root);
    if (!holdsAPoolBack(fileSystem) || ReserveLiftable(root))
        return held;
    held.fileSystem = fileSystem;
    // The volume keeps its free blocks beyond the caller's share for root and itself (ext4);
    // the xfs pool is out of every caller's count and shows no figure without the right.
    platform::DiskSpace space;
    platform::Error err;
    if (fileSystem == "ext4" && sys().diskSpace(root, space, err) &&
        space.freeOnVolume >= space.freeToCaller && space.freeToCaller >= 0) {
        held.bytes = space.freeOnVolume - space.freeToCaller;
        held.totalBytes = space.total;
    }
    return held;
}

bool ReserveLiftable(const std::string& root) {
    platform::Error err;
    const platform::FolderHandle folder = sys().openFillFolder(root, "", err);
    // The platform gives a token only to a process that may change the pool.
    const bool liftable = folder != platform::kInvalidFolder && !sys().writeReserveToken(folder).empty();
    sys().closeFolder(folder);
    return liftable;
}

std::vector<std::string> ReserveNoticeLines(const HeldBack& held) {
    if (held.fileSystem == "xfs")
        return {"Uten administratorrettigheter kan ikke ",
                "reserveområdet til xfs fylles, og slettede ",
                "data der blir liggende.",
                "",
                "Velg \"Spylerom (som administrator)\" i ",
                "menyen for å fylle også det."};
    std::vector<std::string> lines = {"Uten administratorrettigheter kan ikke ",
                                      "blokkene ext4 holder av for root og seg "};
    if (sized(held)) {
        lines.push_back("selv (" + figure(held, true) + ") ");
        lines.push_back("fylles, og slettede data der blir ");
        lines.push_back("liggende.");
    } else {
        lines.push_back("selv fylles, og slettede data der blir ");
        lines.push_back("liggende.");
    }
    for (const char* line : {"", "Velg \"Spylerom (som administrator)\" i ", "menyen for å fylle også dem."})
        lines.emplace_back(line);
    return lines;
}

std::string ReserveHintLine(const std::string& driveText, const HeldBack& held) {
    return "HINT: " + driveText + ": " + poolName(held) +
           " fylles bare med administratorrettigheter; start \"Spylerom (som administrator)\" fra menyen, "
           "eller spylerom-cli som root";
}

std::string HeldBackInEnglish(const HeldBack& held) {
    if (held.fileSystem == "xfs")
        return "the xfs reserve pool";
    return "the blocks ext4 holds back for root and itself" +
           (sized(held) ? " (" + figure(held, false) + ")" : "");
}

std::string ReserveNoteForConsole(const std::string& root, const HeldBack& held) {
    return "without root rights " + HeldBackInEnglish(held) + " on " + root +
           " cannot be filled, and deleted data in them stays; run spylerom-cli as root (for example "
           "with sudo) to wipe them too";
}

} // namespace spylerom::fill
