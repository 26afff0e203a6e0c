// The Win32 input dialog: its controls and its modal loop.
#include "ftp/win32ui/input_window.h"

#include "gui/win32/window_class.h"
#include "gui/win32/window_proc.h"
#include "platform/win32/win32_platform.h"

namespace spylerom::ftp {

namespace {

// Window class name that the dialog is registered and created under.
constexpr wchar_t kClassName[] = L"TInputForm";

// Makes one visible child control. The id is passed in the menu-handle argument, which is how
// GetDlgItem later finds, for example, Edit1 in ask.
HWND child(HWND parent, const wchar_t* kind, const std::string& text, DWORD style, int id, int x, int y,
           int width, int height) {
    return CreateWindowExW(0, kind, platform::widen(text).c_str(), WS_CHILD | WS_VISIBLE | style, x, y, width,
                           height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

} // namespace

// Leaves window_ null when registration or creation fails, which ask checks before going on. The
// children sit at fixed positions in a 396 by 113 dialog.
void InputWindow::create(const std::string& caption, const std::string& prompt, const std::string& answer) {
    if (!gui::win32::registerWindowClass({.name = kClassName, .procedure = &InputWindow::windowProc}))
        return;
    const DWORD style = WS_POPUP | WS_CAPTION | DS_MODALFRAME; // no system menu: no close box
    window_ =
        gui::win32::createDialogOver(owner_, kClassName, platform::widen(caption), style, 396, 113, this);
    if (!window_)
        return;
    child(window_, L"STATIC", prompt, 0, Label1, 29, 10, 337, 16);
    child(window_, L"EDIT", answer, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, Edit1, 29, 28, 337, 21);
    child(window_, L"BUTTON", "O&k", WS_TABSTOP | BS_DEFPUSHBUTTON, BitBtn1, 112, 72, 80, 27);
    child(window_, L"BUTTON", "&Avbryt", WS_TABSTOP | BS_PUSHBUTTON, BitBtn2, 204, 72, 80, 27);
}

bool InputWindow::ask(const std::string& caption, const std::string& prompt, std::string& answer) {
    create(caption, prompt, answer);
    if (!window_)
        return false;
    // The owner is disabled only if it was enabled, so the dialog never re-enables an owner that
    // something else had disabled.
    const bool ownerWasEnabled = owner_ && IsWindowEnabled(owner_);
    if (ownerWasEnabled)
        EnableWindow(owner_, FALSE);
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
    HWND edit = GetDlgItem(window_, Edit1);
    SetFocus(edit);
    // Selects the whole preset answer so that typing replaces it.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    // 0 means no button yet. windowProc sets IDOK or IDCANCEL, which ends the loop below.
    result_ = 0;
    MSG message;
    // IsDialogMessage turns Enter into the default button (O&k) and Escape into IDCANCEL (&Avbryt).
    while (result_ == 0 && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window_, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // The loop ended on WM_QUIT without an answer, so the quit is posted again.
    if (result_ == 0 && message.message == WM_QUIT)
        PostQuitMessage(static_cast<int>(message.wParam)); // the program ends: the main loop sees it too
    // answer is written only on Ok; after Avbryt or a quit the caller's string stays unchanged.
    if (result_ == IDOK) {
        const int length = GetWindowTextLengthW(edit);
        // The buffer has room for the terminating null, which resize then drops.
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        GetWindowTextW(edit, text.data(), length + 1);
        text.resize(static_cast<std::size_t>(length));
        answer = platform::narrow(text);
    }
    // The owner is enabled again before the dialog is destroyed.
    if (ownerWasEnabled)
        EnableWindow(owner_, TRUE);
    gui::win32::detachOwner(window_);
    DestroyWindow(window_);
    // Cleared so that a later ask makes a fresh window, and stray messages for the old handle fail
    // the check in windowProc.
    window_ = nullptr;
    return result_ == IDOK;
}

LRESULT CALLBACK InputWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = gui::win32::windowOwner<InputWindow>(hwnd, message, lParam);
    // Until create has stored the handle in window_, messages go to the default procedure.
    if (!self || self->window_ != hwnd)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return gui::win32::guardedMessage("inndataskjemaet", [&]() -> LRESULT {
        // Ok and Avbryt, including Escape via IsDialogMessage, both only record the choice. ask
        // reads the text afterwards.
        if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
            self->result_ = LOWORD(wParam);
            return 0;
        }
        if (message == WM_CLOSE)
            return 0; // no close box: only the two buttons end the dialog
        return DefWindowProcW(hwnd, message, wParam, lParam);
    });
}

} // namespace spylerom::ftp
