// A freedesktop launcher as the shortcut, and the package manager's programs under /usr.
#include "frame/launch_system.h"

#include "platform/platform.h"

#include <string_view>

namespace spylerom::frame::launch_system {

namespace {

// One argument of a launcher's Exec key: quoted where it holds reserved characters, "%"
// doubled, then escaped as a launcher's string value.
std::string execArgument(const std::string& path) {
    std::string arg;
    bool quote = false;
    for (const char c : path) {
        if (std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos)
            quote = true;
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            arg += '\\';
        if (c == '%')
            arg += '%';
        arg += c;
    }
    if (quote)
        arg = "\"" + arg + "\"";
    std::string value;
    for (const char c : arg)
        value += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return value;
}

} // namespace

const char* shortcutExtension() {
    return ".desktop";
}

const char* shortcutSection() {
    return "Desktop Entry";
}

Entries shortcutEntries(const std::string& program) {
    return {
        {"Type", "Application"}, {"Name", platform::fileNameOf(program)}, {"Exec", execArgument(program)}};
}

bool installedByPackageManager(const std::string& program) {
    return program.starts_with("/usr/") && !program.starts_with("/usr/local/");
}

bool explainsMissingUpdater() {
    return true;
}

} // namespace spylerom::frame::launch_system
