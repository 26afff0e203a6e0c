// The frame's start-up and shut-down: the command line, the settings, the folder tree, the log
// switches, the optional clean-up and the start and closing log lines. The log itself is set
// up before (InitLog) and saved after (SaveLog) by the program's entry.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace spylerom::frame {

struct StartupState {
    std::string CaptionOverride;   // from "--caption"; kept, read by nothing here
    bool InstallRequested = false; // from "-install": the folder tree is made even when it exists
    bool started = false;          // FrameStartup has run
    bool shutDown = false;         // FrameShutdown has run
};

StartupState& startupState();

// The frame's options as one reading of the command line found them; a value not given leaves
// the frame's own as it is.
struct CommandLine {
    // Not an aggregate, so that a braced list of arguments is never taken for one.
    CommandLine() = default;
    bool Debug = false;                         // "--debug"
    bool Install = false;                       // "-install"
    std::optional<std::string> IpOverride;      // "-ip"
    std::optional<std::string> CaptionOverride; // "--caption"
    std::optional<std::string> UserOverride;    // "--user"
};

// An argument that is none of the frame's options, handed in the same reading to a program with
// options of its own: arguments[at], with frameValue true when it is also the value of the
// frame's option before it. The program takes the arguments after it as its own value by moving
// `at` past them, and the frame passes over them; false ends the reading there.
using OtherArgument =
    std::function<bool(const std::vector<std::string>& arguments, std::size_t& at, bool frameValue)>;

// Reads the frame's options from the arguments after the program path: "--debug",
// "-install", and "-ip", "--caption", "--user" with the next argument as value (that argument
// is examined as an argument in its own right as well). Anything else goes to `other`, if any,
// and is otherwise ignored. The one reading of the command line: a program's own options are
// read here too, through `other`.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments, const OtherArgument& other = {});
// Takes what ParseCommandLine found into the frame's state.
void ApplyCommandLine(const CommandLine& commandLine);
// ParseCommandLine without a program's options, then ApplyCommandLine.
void ReadCommandLine(const std::vector<std::string>& arguments);

// The whole start-up; arguments are those after the program path, or the frame's options as
// the program's own reading of them found them. Runs once per process.
void FrameStartup(const CommandLine& commandLine);
void FrameStartup(const std::vector<std::string>& arguments);
void FrameStartup(int argc, char** argv);
// Writes the settings back and logs the closing summary. Runs once per process.
void FrameShutdown();

// "LOGIN: " with the logon user, node, domain and IP address.
std::string LoginLine();

// Puts every piece of the frame's process-wide state back to its start (tests).
void ResetFrameState();

} // namespace spylerom::frame
