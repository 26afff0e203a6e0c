// The program's start and end around its work.
#include "program/program_order.h"

#include "frame/frame_ui.h"
#include "frame/textfil.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace spylerom::program {

namespace {

// The front of the program that runs, from startProgram to the end of endProgram.
ProgramFront g_front;

void saveLog() {
    platform::Error err;
    if (frame::SaveLog(err))
        return;
    if (g_front.tellLogNotSaved)
        g_front.tellLogNotSaved(frame::logState().LogFileName, err.message);
    else
        std::fprintf(stderr, "spylerom: cannot write the log file %s: %s\n",
                     frame::logState().LogFileName.c_str(), err.message.c_str());
}

// True from the log's start to its save: the program has not reached its own end yet.
bool g_running = false;

// The end when the process ends under the program: the frame is shut down and the log saved all
// the same (a fill's own exit hook, registered later, has cleaned up the pass before this runs).
void endUnderTheProgram() {
    if (!g_running || g_front.endedUnderTheProgram.empty())
        return;
    g_running = false;
    frame::setFrameUi(nullptr); // no window can show anything any more
    frame::WriteLog(g_front.endedUnderTheProgram);
    frame::FrameShutdown();
    saveLog();
}

void registerExitHook() {
    static const bool registered = std::atexit(endUnderTheProgram) == 0;
    (void)registered;
}

} // namespace

std::vector<fill::Recovery> startProgram(const frame::CommandLine& commandLine, const ProgramFront& front) {
    g_front = front;
    frame::InitLog();
    // Registered after the log and the platform exist, so they outlive the hook.
    if (!g_front.endedUnderTheProgram.empty())
        registerExitHook();
    g_running = true;
    frame::FrameStartup(commandLine);
    // A fill that was killed (a power cut, the OOM killer) left files and a lifted reserve:
    // undone before anything else, and told.
    return fill::RecoverAbandonedFills();
}

std::vector<fill::Recovery> startProgram(const std::vector<std::string>& arguments,
                                         const ProgramFront& front) {
    return startProgram(frame::ParseCommandLine(arguments), front);
}

std::string recoveryNoticeText(const std::vector<fill::Recovery>& recovered) {
    std::string text;
    const auto line = [&text](const std::string& part) {
        if (!text.empty())
            text += '\n';
        text += part;
    };
    for (const auto& recovery : recovered) {
        line(fill::RecoveryText(recovery));
        for (const auto& kept : recovery.filesKept)
            line("Ikke slettet (kan ikke bevises å være fra fyllingen): " + kept);
        for (const auto& left : recovery.filesLeft)
            line("Ikke slettet ennå (stasjonen kan ikke skrives til nå), prøves igjen ved neste start: " +
                 left);
    }
    return text;
}

void endProgram() {
    g_running = false;
    frame::FrameShutdown();
    saveLog();
    g_front = ProgramFront{}; // what it tells through may end with the program's work
}

} // namespace spylerom::program
