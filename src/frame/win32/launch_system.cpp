// An internet shortcut to the program file; the maker's updater brings every copy up to date.
#include "frame/launch_system.h"

namespace spylerom::frame::launch_system {

const char* shortcutExtension() {
    return ".URL";
}

const char* shortcutSection() {
    return "InternetShortcut";
}

Entries shortcutEntries(const std::string& program) {
    return {{"URL", "file:///" + program}, {"IconIndex", "0"}, {"IconFile", program}};
}

bool installedByPackageManager(const std::string&) {
    return false;
}

// A missing updater is reported by the launch itself, with the system's text.
bool explainsMissingUpdater() {
    return false;
}

} // namespace spylerom::frame::launch_system
