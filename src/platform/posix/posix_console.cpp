/*
 * Reads the program's arguments, tells whether a stream is a terminal and how wide it is, and sets
 * up signal handling. prepareConsole passes hangup, quit, terminate and interrupt to the caller's
 * note function, ignores broken pipes and oversized files, and sets a flag on window resizes that
 * terminalResized reads and clears.
 */
#include "platform/console.h"

#include <atomic>
#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

namespace spylerom::platform {

namespace {

void (*g_note)(int) = nullptr;
std::atomic<bool> g_resized{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free atomic");

extern "C" void onResize(int) {
    g_resized = true;
}

extern "C" void onEndRequest(int signal) {
    if (g_note)
        g_note(signal);
}

} // namespace

std::vector<std::string> consoleArguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

bool isTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

int terminalColumns(std::FILE* stream) {
    struct winsize size {};
    // 0 when the stream is not a terminal or its size cannot be read.
    if (isatty(fileno(stream)) == 0 || ioctl(fileno(stream), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

bool terminalResized() {
    // Reading and clearing in one step keeps a resize that arrives in between from being lost.
    return g_resized.exchange(false);
}

void prepareConsole(void (*note)(int signal)) {
    g_note = note;
    struct sigaction action {};
    action.sa_handler = onEndRequest;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGHUP, SIGQUIT, SIGTERM, SIGINT})
        sigaction(signal, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Ignored, a write to a closed pipe or past the file size limit fails with EPIPE or EFBIG
    // instead of ending the process.
    for (const int signal : {SIGPIPE, SIGXFSZ})
        sigaction(signal, &ignore, nullptr);
    struct sigaction resize {};
    resize.sa_handler = onResize;
    resize.sa_flags = SA_RESTART; // a resize interrupts no write of the fill
    sigemptyset(&resize.sa_mask);
    sigaction(SIGWINCH, &resize, nullptr);
}

} // namespace spylerom::platform
