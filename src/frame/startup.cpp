// Start-up and shut-down of the frame, in their fixed order.
#include "frame/startup.h"

#include "frame/cleanup.h"
#include "frame/folders.h"
#include "frame/settings.h"
#include "frame/sysqueries.h"
#include "frame/textfil.h"
#include "platform/platform.h"

namespace spylerom::frame {

using platform::kPathSeparator;
using platform::sys;

namespace {

// The single start-up state of the process. startupState returns a reference to it, and
// ResetFrameState replaces it with a fresh value, which clears started and shutDown so that
// FrameStartup and FrameShutdown can run again.
StartupState g_startup;

// True when the data subfolder under the APPDATA folder exists. FrameStartup reads its absence as
// a sign that the folder tree has folders missing.
bool makerDataFolderExists() {
    return sys().folderExists(sys().environment("APPDATA") + kPathSeparator + "Solvarek" + kPathSeparator +
                              "data");
}

// Writes the program path, the settings file name and the user name. The login line is added only
// when Verbose is set. FrameStartup calls this only with LogEnabled on.
void writeStartLines() {
    WriteLog("START: " + sys().programPath());
    WriteLog("INIFIL: " + settingsState().SettingsFileName);
    WriteLog("BRUKER: " + UserName());
    if (logState().Verbose)
        WriteLog(LoginLine());
}

} // namespace

StartupState& startupState() {
    return g_startup;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments, const OtherArgument& other) {
    CommandLine line;
    bool value = false; // arguments[i] is the value of the frame's option before it
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Taken before value is reset, so `other` learns whether arguments[i] was consumed as the
        // value of the option before it.
        const bool isValue = value;
        value = false;
        const auto valueAfter = [&] {
            // A next argument is taken as the value only when one exists. A trailing {"--user"}
            // gives UserOverride an empty string, and no argument is marked as a value.
            value = i + 1 < arguments.size();
            return value ? arguments[i + 1] : std::string();
        };
        if (arg == "--debug") {
            line.Debug = true;
        } else if (arg == "-install") {
            line.Install = true;
        } else if (arg == "-ip") {
            line.IpOverride = valueAfter();
        } else if (arg == "--caption") {
            line.CaptionOverride = valueAfter();
        } else if (arg == "--user") {
            line.UserOverride = valueAfter();
        } else if (other && !other(arguments, i, isValue)) {
            break;
        }
    }
    return line;
}

void ApplyCommandLine(const CommandLine& commandLine) {
    LogState& log = logState();
    // Install implies the logging of Debug. Verbose set here survives start-up, but LogEnabled is
    // overwritten later by the LogToFile setting.
    if (commandLine.Debug || commandLine.Install) {
        log.LogEnabled = true;
        log.Verbose = true;
    }
    // An option that is absent leaves the frame's current state as it is.
    if (commandLine.Install)
        g_startup.InstallRequested = true;
    if (commandLine.IpOverride)
        systemQueryState().IpOverride = *commandLine.IpOverride;
    if (commandLine.CaptionOverride)
        g_startup.CaptionOverride = *commandLine.CaptionOverride;
    if (commandLine.UserOverride)
        settingsState().UserOverride = *commandLine.UserOverride;
}

void ReadCommandLine(const std::vector<std::string>& arguments) {
    ApplyCommandLine(ParseCommandLine(arguments));
}

std::string LoginLine() {
    return "LOGIN: " + LogonUserName() + "  node: " + ComputerName() + "." + DomainName() +
           " IP:" + IpAddress();
}

void FrameStartup(const CommandLine& commandLine) {
    // started is set before any step, so every later call returns at once.
    if (g_startup.started)
        return;
    g_startup.started = true;
    LogState& log = logState();

    // Applied first, so InstallRequested is known when the folder tree is made below.
    ApplyCommandLine(commandLine);
    OpenSettingsFile();
    SetFolderPath("etc", settingsState().SettingsFolder);
    // A first start finds the settings folder made by OpenSettingsFile: it is no failure.
    if (g_startup.InstallRequested)
        CreateFolderTree(TreeFolders::Every);
    else if (!makerDataFolderExists())
        CreateFolderTree(TreeFolders::Missing);
    // The setting replaces what ApplyCommandLine set, so "--debug" alone does not keep file
    // logging on.
    log.LogEnabled = ReadSettingBool("LogToFile");
    // ClearLog comes before LoadLog, so after a clear LoadLog reads back only the one stamped line
    // the new file holds.
    if (ReadSettingBool("ClearLogFileOnStartup"))
        ClearLog();
    LoadLog();
    if (ReadSettingBool("DeleteTemporaryFiles"))
        CleanTemporaryFiles(ReadSettingBool("DeleteSystemTemporaryFiles"));
    log.LogFolder = ResolveLogFolder();
    // Verbose from the settings counts only when file logging is on. A Verbose already set by
    // "--debug" or "-install" stays.
    if (!log.Verbose)
        log.Verbose = ReadSettingBool("VerboseLogging") && log.LogEnabled;
    if (log.LogEnabled)
        writeStartLines();
    ReportSettingsWarnings();
}

void FrameStartup(const std::vector<std::string>& arguments) {
    FrameStartup(ParseCommandLine(arguments));
}

void FrameStartup(int argc, char** argv) {
    std::vector<std::string> arguments;
    // Starts at 1: argv[0], the program path, is left out.
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    FrameStartup(arguments);
}

void FrameShutdown() {
    if (g_startup.shutDown)
        return;
    g_startup.shutDown = true;
    // Runs before the Verbose check, so the settings are written back even when the summary is
    // skipped.
    CloseSettingsFile();
    const LogState& log = logState();
    if (!log.Verbose)
        return;
    WriteLog("AVSLUTTER PROGRAM. " + std::to_string(log.ErrorCount) + " feilmeldinger og " +
             std::to_string(log.WarningCount) + " advarsler");
    // The hint line appears only when at least one HINT: message was counted.
    if (log.HintCount > 0)
        WriteLog("Det ble gitt " + std::to_string(log.HintCount) + " hint i programmet");
}

// Resets the log, settings and system-query state, then the start-up flags.
void ResetFrameState() {
    ResetLogState();
    ResetSettingsState();
    ResetSystemQueryState();
    g_startup = StartupState{};
}

} // namespace spylerom::frame
