// What the btrfs steps of a pass tell others: the snapshots that no pass reaches. The steps
// themselves are FillEngine's (btrfs_step.cpp); the listing is the platform's.
#pragma once

#include <string>
#include <vector>

namespace spylerom::fill {

// The snapshots of the btrfs volume that holds folder, each as "<path below the top level> (id
// <n>)": they share the blocks of the files they saw, deleted since or not, where no fill of the
// free space reaches. Empty where there are none, the volume is no btrfs, or listing them takes
// an administrator.
std::vector<std::string> SnapshotNames(const std::string& folder);

} // namespace spylerom::fill
