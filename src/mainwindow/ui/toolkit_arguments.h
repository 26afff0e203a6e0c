// What the toolkit may be told by a caller when the window program runs with rights: none of its
// options or variables that load code (plugins, styles, themes, input methods) or choose the
// platform. Qt reads them when the application is made, so they are checked before that; what the
// program does with its own options is the frame's business.
#pragma once

#include <string>
#include <vector>

namespace spylerom::mainwindow {

// The first of arguments (those after the program path) that is one of Qt's options that load
// code or choose the platform ("-platform", "--plugin=x", "-stylesheet", ...); empty when none.
std::string refusedToolkitArgument(const std::vector<std::string>& arguments);
// Removes Qt's variables that load code from the environment (QT_PLUGIN_PATH,
// QT_STYLE_OVERRIDE, ...). QT_QPA_PLATFORM stays only when it names a built-in platform plugin
// by a plain name without options ("offscreen", "xcb"): those come from Qt's own folder.
void dropToolkitEnvironment();

} // namespace spylerom::mainwindow
