// How launching looks on this system: the desktop shortcut's file format, and who brings an
// installed program up to date. What is done with them is launch.cpp's.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace spylerom::frame::launch_system {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The shortcut file's extension (".desktop", ".URL"), its profile section and its entries for
// program.
const char* shortcutExtension();
const char* shortcutSection();
Entries shortcutEntries(const std::string& program);

// Whether program lies where only the system's package manager puts programs.
bool installedByPackageManager(const std::string& program);
// Whether a missing updater is told to the user rather than left to the launch's own error.
bool explainsMissingUpdater();

} // namespace spylerom::frame::launch_system
