// Qt's code-loading options and variables, refused or dropped for a run with rights.
#include "mainwindow/ui/toolkit_arguments.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <string_view>

namespace spylerom::mainwindow {

namespace {

// Qt's options that load code or files into the process, or choose the platform plugin.
constexpr std::array<std::string_view, 11> kCodeOptions = {
    "platform",   "platformpluginpath", "platformtheme", "plugin", "style",
    "stylesheet", "qmljsdebugger",      "qwindowicon",   "im",     "dialogs",
    "fontengine"};

// Qt's variables that name plugins, their folders, styles, themes or files it loads.
constexpr std::array<const char*, 16> kCodeVariables = {"QT_PLUGIN_PATH",
                                                        "QT_QPA_PLATFORM_PLUGIN_PATH",
                                                        "QT_QPA_PLATFORMTHEME",
                                                        "QT_QPA_GENERIC_PLUGINS",
                                                        "QT_STYLE_OVERRIDE",
                                                        "QT_IM_MODULE",
                                                        "QT_IM_MODULES",
                                                        "QT_QPA_FONTDIR",
                                                        "QT_LOGGING_CONF",
                                                        "QT_XCB_GL_INTEGRATION",
                                                        "QT_QPA_EGLFS_INTEGRATION",
                                                        "QT_WAYLAND_SHELL_INTEGRATION",
                                                        "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION",
                                                        "QT_WAYLAND_DECORATION",
                                                        "QT_QPA_PLATFORMTHEME_CONFIG",
                                                        "QT_QUICK_CONTROLS_STYLE"};

// "-style=x", "--style", "-style" all name the option "style".
std::string_view optionName(std::string_view argument) {
    if (argument.size() < 2 || argument.front() != '-')
        return {};
    argument.remove_prefix(argument.substr(0, 2) == "--" ? 2 : 1);
    return argument.substr(0, argument.find('='));
}

// A built-in platform by its plain name: letters, digits, "-" and "_", no options after ":".
bool plainPlatformName(const QByteArray& value) {
    return !value.isEmpty() && std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

} // namespace

std::string refusedToolkitArgument(const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments) {
        const std::string_view name = optionName(argument);
        if (std::find(kCodeOptions.begin(), kCodeOptions.end(), name) != kCodeOptions.end())
            return argument;
    }
    return {};
}

void dropToolkitEnvironment() {
    for (const char* name : kCodeVariables)
        qunsetenv(name);
    if (!plainPlatformName(qgetenv("QT_QPA_PLATFORM")))
        qunsetenv("QT_QPA_PLATFORM");
}

} // namespace spylerom::mainwindow
