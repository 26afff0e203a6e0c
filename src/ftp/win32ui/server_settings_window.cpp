// The Win32 server settings dialog: its controls, its modal loop, filling and storing.
#include "ftp/win32ui/server_settings_window.h"

#include "frame/frame_ui.h"
#include "frame/settings.h"
#include "ftp/ftp_settings.h"
#include "ftp/kodtekst.h"
#include "gui/win32/window_class.h"
#include "gui/win32/window_proc.h"
#include "platform/win32/win32_platform.h"

#include <commctrl.h>

#include <cstdlib>

namespace spylerom::ftp {

namespace {

// Window class name that the dialog is registered and created under.
constexpr wchar_t kClassName[] = L"TServerOppsettForm";
// Shown in place of each password character. load sets it, and a double-click in the box toggles
// it off and on.
constexpr wchar_t kPasswordMask = L'*';

// One labelled edit box: its control id, label text, position and width. The edit sits 16 pixels
// below the label at the same x.
struct Box {
    int id;
    const wchar_t* label;
    int x, y, width;
};
// Name, server and folder each take a full-width row. User name, password and port share the row
// at y 156.
constexpr Box kBoxes[] = {
    {ServerSettingsWindow::Navn, L"Navn:", 16, 12, 329},
    {ServerSettingsWindow::Server, L"Server:", 16, 60, 329},
    {ServerSettingsWindow::Mappe, L"Mappe:", 16, 108, 329},
    {ServerSettingsWindow::Brukernavn, L"Brukernavn:", 16, 156, 97},
    {ServerSettingsWindow::Passord, L"Passord:", 128, 156, 97},
    {ServerSettingsWindow::Port, L"Port:", 240, 156, 57},
};

// Removes spaces and tabs at both ends. An all-blank string gives an empty string, and "  host\t"
// gives "host".
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

void ServerSettingsWindow::create(const std::string& caption) {
    if (!gui::win32::registerWindowClass(
            {.name = kClassName, .procedure = &ServerSettingsWindow::windowProc}))
        return;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    window_ =
        gui::win32::createDialogOver(owner_, kClassName, platform::widen(caption), style, 449, 283, this);
    if (!window_)
        return;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    for (const Box& box : kBoxes) {
        CreateWindowExW(0, L"STATIC", box.label, WS_CHILD | WS_VISIBLE, box.x, box.y, box.width, 16, window_,
                        nullptr, instance, nullptr);
        DWORD editStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
        // The password box masks its input, and the port box accepts only digits.
        if (box.id == Passord)
            editStyle |= ES_PASSWORD;
        if (box.id == Port)
            editStyle |= ES_NUMBER;
        CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", editStyle, box.x, box.y + 16, box.width, 21, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(box.id)), instance, nullptr);
    }
    CreateWindowExW(0, L"BUTTON", L"SSL", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 308, 174, 60,
                    21, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(SSLL)), instance, nullptr);
    // With ES_NUMBER, the five-character limit keeps the typed port between 0 and 99999.
    SendDlgItemMessageW(window_, Port, EM_SETLIMITTEXT, 5, 0);
    // The password box: a double-click switches between masked and plain display.
    gui::win32::subclassControl(GetDlgItem(window_, Passord), &ServerSettingsWindow::passwordProc, Passord,
                                this);
}

void ServerSettingsWindow::VisServerOppsett(const std::string& caption, const std::string& kind) {
    // Set before create and load, because load and store pick the settings section from kind_.
    kind_ = kind;
    create(caption);
    if (!window_)
        return;
    // Fills the controls from the settings before the dialog is shown.
    load();
    const bool ownerWasEnabled = owner_ && IsWindowEnabled(owner_);
    if (ownerWasEnabled)
        EnableWindow(owner_, FALSE);
    ShowWindow(window_, SW_SHOWNORMAL);
    SetFocus(GetDlgItem(window_, Navn));
    // Only windowProc sets done_, and only after store succeeds.
    done_ = false;
    MSG message;
    while (!done_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window_, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // The loop ended on WM_QUIT without the dialog closing, so the quit is posted again.
    if (!done_ && message.message == WM_QUIT)
        PostQuitMessage(static_cast<int>(message.wParam)); // the program ends: the main loop sees it too
    if (ownerWasEnabled)
        EnableWindow(owner_, TRUE);
    // The subclassed password box is detached as well as the dialog itself.
    gui::win32::detachOwner(GetDlgItem(window_, Passord));
    gui::win32::detachOwner(window_);
    DestroyWindow(window_);
    window_ = nullptr;
}

// Handles only close: the close box (WM_CLOSE) and Escape (IDCANCEL). There is no Ok button, so
// storing on close is the dialog's only save.
LRESULT CALLBACK ServerSettingsWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = gui::win32::windowOwner<ServerSettingsWindow>(hwnd, message, lParam);
    if (self && self->window_ == hwnd &&
        (message == WM_CLOSE || (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL))) {
        // Every way out (close box, Escape) stores first; a password a settings line could not
        // give back unchanged keeps the dialog open instead of being lost.
        return gui::win32::guardedMessage("serveroppsettet", [&] {
            if (self->store())
                self->done_ = true;
            return LRESULT{0};
        });
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK ServerSettingsWindow::passwordProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                                    UINT_PTR id, DWORD_PTR) {
    auto* self = gui::win32::windowOwner<ServerSettingsWindow>(hwnd, message, lParam);
    // The subclass is removed when the box is destroyed, and the message still goes on to
    // DefSubclassProc below.
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(hwnd, &ServerSettingsWindow::passwordProc, id);
    if (self && message == WM_LBUTTONDBLCLK)
        return gui::win32::guardedMessage("serveroppsettet", [&] {
            // EM_GETPASSWORDCHAR returns 0 while the text is shown plain. Setting 0 unmasks it and
            // setting kPasswordMask masks it again.
            const bool masked = SendMessageW(hwnd, EM_GETPASSWORDCHAR, 0, 0) != 0;
            SendMessageW(hwnd, EM_SETPASSWORDCHAR, masked ? 0 : kPasswordMask, 0);
            // The box is repainted so the new display shows at once.
            InvalidateRect(hwnd, nullptr, TRUE);
            return LRESULT{0};
        });
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

// The buffer has room for the terminating null, which resize then drops, leaving exactly the
// control's text.
std::string ServerSettingsWindow::text(int control) const {
    HWND box = GetDlgItem(window_, control);
    const int length = GetWindowTextLengthW(box);
    std::wstring value(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(box, value.data(), length + 1);
    value.resize(static_cast<std::size_t>(length));
    return platform::narrow(value);
}

void ServerSettingsWindow::setText(int control, const std::string& value) {
    SetDlgItemTextW(window_, control, platform::widen(value).c_str());
}

void ServerSettingsWindow::load() {
    // The section for kind_ is selected only for these reads. ResetSection at the end keeps later
    // reads from landing in it.
    frame::SelectSection(serverSettingsSection(kind_));
    setText(Navn, frame::ReadSettingString("name"));
    setText(Server, frame::ReadSettingString("server"));
    setText(Mappe, frame::ReadSettingString("folder"));
    setText(Brukernavn, frame::ReadSettingString("username"));
    // The stored password is decoded with DekodTekst, the counterpart of the KodTekst call in
    // store.
    setText(Passord, DekodTekst(frame::ReadSettingString("password")));
    setText(Port, std::to_string(frame::ReadSettingInteger("port")));
    CheckDlgButton(window_, SSLL, frame::ReadSettingBool("ssl") ? BST_CHECKED : BST_UNCHECKED);
    frame::ResetSection();
    // Sets the mask to '*' explicitly, rather than relying on the edit control's own mask.
    SendDlgItemMessageW(window_, Passord, EM_SETPASSWORDCHAR, kPasswordMask, 0);
}

bool ServerSettingsWindow::store() {
    const std::string password = text(Passord);
    // Checked before any write, so a refused password leaves the whole section unchanged and the
    // dialog open.
    if (!scrambledFormStorable(password)) {
        frame::frameUi().messageBox("FEIL", "Passordet inneholder tegn som ikke kan lagres i innstillingene. "
                                            "Endre passordet før du lukker vinduet.");
        SetFocus(GetDlgItem(window_, Passord));
        return false;
    }
    frame::SelectSection(serverSettingsSection(kind_));
    // The text fields are trimmed. The password below is stored untrimmed, since its spaces count
    // as characters.
    frame::WriteSettingString("name", trimmed(text(Navn)));
    frame::WriteSettingString("server", trimmed(text(Server)));
    frame::WriteSettingString("folder", trimmed(text(Mappe)));
    frame::WriteSettingString("username", trimmed(text(Brukernavn)));
    frame::WriteSettingString("password", KodTekst(std::string_view(password)));
    // atoi gives 0 for an empty port box.
    frame::WriteSettingInteger("port", std::atoi(text(Port).c_str()));
    frame::WriteSettingBool("ssl", IsDlgButtonChecked(window_, SSLL) == BST_CHECKED);
    frame::ResetSection();
    return true;
}

} // namespace spylerom::ftp
