/*
 * Connects the program to the Windows console. prepareConsole stores a note function and installs
 * onConsoleEvent, which reports Ctrl+C, Ctrl+Break and closing the window to that function as
 * SIGINT. The other functions rebuild the arguments from the wide command line, tell whether a
 * stream is a console and how wide its window is, and give a Win32 code's message.
 */
#include "platform/console.h"

#include "platform/win32/win32_platform.h"

#include <csignal>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

namespace spylerom::platform {

namespace {

// Set by prepareConsole; while it is null an event is still claimed but no one is told.
void (*g_note)(int) = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: // the system waits a few seconds for the clean-up before it ends us
        if (g_note)
            g_note(SIGINT);
        // TRUE claims the event, so the default handler, which would end the process at once, does
        // not run.
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

// The narrow argv is ignored: the wide command line is split anew and converted by narrow,
// skipping entry 0, the program itself.
std::vector<std::string> consoleArguments(int, char**) {
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return args;
    for (int i = 1; i < count; ++i)
        args.push_back(narrow(wide[i]));
    LocalFree(wide);
    return args;
}

bool isTerminal(std::FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

int terminalColumns(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (_isatty(_fileno(stream)) == 0 || !GetConsoleScreenBufferInfo(handle, &info))
        return 0;
    // The visible window, not the buffer: Left 0 and Right 79 give 80 columns.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

bool terminalResized() {
    return false; // the width is read afresh at each line
}

std::string systemErrorText(std::uint32_t code) {
    return errorFromWin32(code).message;
}

void prepareConsole(void (*note)(int signal)) {
    g_note = note;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    SetConsoleOutputCP(CP_UTF8); // the texts are UTF-8
}

} // namespace spylerom::platform
