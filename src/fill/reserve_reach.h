// Blocks a file system holds back from ordinary writes (ext4's blocks for root and its own
// reserved clusters, the xfs reserve pool) are lifted for a fill only by a process with the right
// to change them. Without it they stay unwiped: the window and the CLI tell the user so at START,
// how much it is, and how to get the right.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace spylerom::fill {

// What a volume keeps from this process's fill.
struct HeldBack {
    std::string fileSystem; // "ext4", "xfs"; empty: nothing is out of reach
    // Free bytes the volume keeps from this process, as it tells them (on ext4 the share for
    // root, `tune2fs -m`, and its own pool of reserved clusters); -1 where it does not tell.
    std::int64_t bytes = -1;
    std::int64_t totalBytes = -1; // the volume's size
    bool empty() const { return fileSystem.empty(); }
};

// What the file system at root holds back when this process may not lift it; empty when
// nothing is out of reach.
HeldBack ReserveOutOfReach(const std::string& root);
// Whether a fill of the volume at root would lift a pool it holds back (this process may).
bool ReserveLiftable(const std::string& root);

// The window's notice (lines as the other notices have them), Norwegian.
std::vector<std::string> ReserveNoticeLines(const HeldBack& held);
// The log's line, "HINT: ...", naming the drive as its list shows it.
std::string ReserveHintLine(const std::string& driveText, const HeldBack& held);
// The CLI's note on standard error, English, naming the drive's root.
std::string ReserveNoteForConsole(const std::string& root, const HeldBack& held);
// What stays out of reach, English, for the dry run: "the blocks ext4 holds back (38 MB, ...)".
std::string HeldBackInEnglish(const HeldBack& held);

} // namespace spylerom::fill
