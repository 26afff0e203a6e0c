// What the program's window procedures share: the object a window belongs to (window_owner.h),
// and no exception leaving a procedure (one that crosses the system's frames ends the program).
// What each window does with a message is its own.
#pragma once

#include "frame/textfil.h"
#include "gui/win32/window_owner.h"

#include <windows.h>

#include <exception>
#include <string>

namespace spylerom::gui::win32 {

// Runs a window's handler for one message. An exception it lets out is logged as
// "FEIL: <what>" and the message counts as handled (0).
template <typename Handler> LRESULT guardedMessage(const char* where, Handler&& handler) noexcept {
    try {
        return handler();
    } catch (const std::exception& e) {
        try {
            frame::WriteLog(std::string("FEIL: ") + e.what());
        } catch (...) { // no memory even for the log line: the message is dropped all the same
        }
    } catch (...) {
        try {
            frame::WriteLog(std::string("FEIL: ukjent feil i ") + where);
        } catch (...) {
        }
    }
    return 0;
}

} // namespace spylerom::gui::win32
