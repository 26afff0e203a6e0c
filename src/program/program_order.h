// The program's start and end around its work, the same for the window programs and the command
// line: the log, the frame's start-up, the clean-up after killed fills, and at the end the
// frame's shut-down and the log's save (also when the process ends under the program). What a
// program does between them, and how it tells the user what the clean-up did, is its own.
#pragma once

#include "fill/fill_record.h"
#include "frame/startup.h"

#include <functional>
#include <string>
#include <vector>

namespace spylerom::program {

// Where a program differs in the order's steps. As it stands, the window programs'.
struct ProgramFront {
    // Logged when the process ends under the program before its own end (Qt's X11 plugin calls
    // exit() once the display is lost): the frame is shut down and the log saved all the same.
    // Empty: the program's every end passes through endProgram, and no exit hook is set.
    std::string endedUnderTheProgram = "FEIL: Programmet ble avsluttet uten at vinduet ble lukket";
    // Tells the user that the log could not be saved; empty: "spylerom: cannot write the log
    // file ..." on standard error.
    std::function<void(const std::string& logFileName, const std::string& why)> tellLogNotSaved;
};

// InitLog, the exit hook, FrameStartup(commandLine), then the clean-up of fills that were killed
// (a power cut, the OOM killer). Returns what that clean-up did, for the user to be told.
// A window program installs its frame UI first, so that the start-up can show a message box.
std::vector<fill::Recovery> startProgram(const frame::CommandLine& commandLine,
                                         const ProgramFront& front = {});
// The same, reading the frame's options from the arguments after the program path.
std::vector<fill::Recovery> startProgram(const std::vector<std::string>& arguments,
                                         const ProgramFront& front = {});

// The text telling the user what the clean-up after killed fills did; empty when it did nothing.
std::string recoveryNoticeText(const std::vector<fill::Recovery>& recovered);

// FrameShutdown and SaveLog (a failed save is told as the front asks). Call after every window
// has been destroyed, before the frame UI goes.
void endProgram();

} // namespace spylerom::program
