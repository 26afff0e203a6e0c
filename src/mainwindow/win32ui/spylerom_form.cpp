// The Win32 main window's side of MainView: it shows what the controller tells it, hands its
// controls' messages to the controller, and shows the choices' notices on focus.
#include "mainwindow/win32ui/spylerom_form.h"

#include "gui/win32/window_class.h"
#include "gui/win32/window_proc.h"
#include "platform/win32/win32_platform.h"

#include <commctrl.h>

#include <algorithm>

namespace spylerom::mainwindow {

namespace {

// The class is registered under this name in the constructor, and CreateWindowExW makes the window
// from it.
constexpr wchar_t kClassName[] = L"TSpyleRomForm";
// There is no thick frame and no maximise box, so the fixed pixel layout is never resized.
// WS_CLIPCHILDREN keeps paintPanel's fills from painting over the child controls.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
const COLORREF kNavy = RGB(0, 0, 128);
const COLORREF kLightBlue = RGB(204, 204, 255);
// The same frame as Shape1 in left, top, right, bottom form: 305 + 346 = 651 and 8 + 359 = 367. It
// is passed through scale() when painted.
const RECT kPanelFrame{305, 8, 651, 367};

// The buffer has room for the null that GetWindowTextW writes, then is cut back to length. An
// empty caption gives a length of 0, a buffer of one and an empty result.
std::string textOf(HWND control) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return platform::narrow(text);
}

// Selects item index of a list; an index the list does not have leaves it without a selection.
void selectItem(HWND list, int index) {
    // With three items, index 3 or -1 becomes CB_SETCURSEL of -1, which clears the selection.
    const auto count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    SendMessageW(list, CB_SETCURSEL, index >= 0 && index < count ? static_cast<WPARAM>(index) : WPARAM(-1),
                 0);
}

} // namespace

// controller_ holds a reference to the form from the start, but FormCreate is only called once
// every control exists.
TSpyleRomForm::TSpyleRomForm() : placement_(nullptr, true), controller_(*this) {
    // If registration or creation fails, the constructor returns with window_ null; runProgram
    // then logs the failure and runs no message loop.
    if (!gui::win32::registerWindowClass(
            {.name = kClassName, .procedure = &TSpyleRomForm::windowProc, .icon = L"SPYLEROM_ICON"}))
        return;
    // Passing this as the creation parameter lets windowOwner tie the window's messages to the
    // object.
    window_ = CreateWindowExW(0, kClassName, L"SpyleRom 2.07", kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              MainController::kOuterWidth, MainController::kOuterHeight, nullptr, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (!window_)
        return;
    // The DPI is read before build() so controls are made at the right size. The brushes exist
    // before build() because the controls ask colourOf for them as soon as they draw.
    placement_.setWindow(window_);
    dpi_ = windowDpi(window_);
    white_ = CreateSolidBrush(RGB(255, 255, 255));
    lightBlue_ = CreateSolidBrush(kLightBlue);
    build();
    // START is the control that show() and a later activation give the focus to.
    focusBeforeDeactivation_ = control(Startknapp);
    // FormCreate runs last, since it fills and selects controls that build() has made.
    controller_.FormCreate();
}

// Each choice loses its subclass before DestroyWindow, so choiceProc does not call back into this
// object while the window is torn down.
TSpyleRomForm::~TSpyleRomForm() {
    if (window_) {
        for (int id : {Stasjon, FyllCombo, TrackBar1, BlockCombo}) {
            RemoveWindowSubclass(control(id), &TSpyleRomForm::choiceProc, static_cast<UINT_PTR>(id));
            gui::win32::detachOwner(control(id));
        }
        gui::win32::detachOwner(window_);
        DestroyWindow(window_);
    }
    // The accelerator table, fonts, brushes and emblem bitmap are freed only after the window is
    // gone, because the controls may use them until then.
    if (accelerators_)
        DestroyAcceleratorTable(accelerators_);
    freeFonts();
    for (HGDIOBJ object :
         {static_cast<HGDIOBJ>(white_), static_cast<HGDIOBJ>(lightBlue_), static_cast<HGDIOBJ>(emblem_)})
        if (object)
            DeleteObject(object);
}

void TSpyleRomForm::show() {
    ShowWindow(window_, placement_.showCommand());
    SetForegroundWindow(window_);
    // Focus goes back to the last focused child, or to START when none is recorded.
    SetFocus(focusBeforeDeactivation_ ? focusBeforeDeactivation_ : control(Startknapp));
    UpdateWindow(window_);
}

// Only messages for the main window or its children are taken. Accelerators go first, then dialog
// keys such as Tab and the arrows. A true result tells the loop to skip TranslateMessage and
// DispatchMessageW.
bool TSpyleRomForm::translate(MSG& msg) {
    if (!window_ || (msg.hwnd != window_ && !IsChild(window_, msg.hwnd)))
        return false;
    if (accelerators_ && TranslateAcceleratorW(window_, accelerators_, &msg))
        return true;
    return IsDialogMessageW(window_, &msg) != FALSE;
}

// --- Messages -----------------------------------------------------------------------------

LRESULT CALLBACK TSpyleRomForm::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Its messages reach the object once the object has the window (not while it is being made).
    auto* self = gui::win32::windowOwner<TSpyleRomForm>(hwnd, message, lParam);
    // Messages that arrive during CreateWindowExW, before window_ is set, fail this test and go to
    // DefWindowProcW.
    if (self && self->window_ == hwnd)
        return gui::win32::guardedMessage("hovedvinduet",
                                          [&] { return self->handle(message, wParam, lParam); });
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK TSpyleRomForm::choiceProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                           DWORD_PTR) {
    auto* self = gui::win32::windowOwner<TSpyleRomForm>(hwnd, message, lParam);
    // WM_NCDESTROY is a control's last message, so the subclass is removed here too.
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(hwnd, &TSpyleRomForm::choiceProc, id);
    if (self && (message == WM_SETFOCUS || message == WM_KILLFOCUS))
        (void)gui::win32::guardedMessage("hovedvinduet", [&] {
            // Another program taking the focus does not leave the choice; the focus comes back.
            const HWND next = reinterpret_cast<HWND>(wParam);
            // Tabbing from Stasjon to FyllCombo gives StasjonExit, because the next window is a
            // child, and then FyllComboEnter. A null next window or another program's window
            // leaves the notice shown.
            if (message == WM_SETFOCUS)
                self->choiceFocus(static_cast<int>(id), true);
            else if (next && (next == self->window_ || IsChild(self->window_, next)))
                self->choiceFocus(static_cast<int>(id), false);
            return LRESULT{0};
        });
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT TSpyleRomForm::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        command(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_HSCROLL:
        // Each move of TrackBar1 reaches TrackBar1Change. The TB_ENDTRACK that ends a drag or key
        // press follows moves that were already reported.
        if (reinterpret_cast<HWND>(lParam) == control(TrackBar1) && LOWORD(wParam) != TB_ENDTRACK)
            controller_.TrackBar1Change();
        return 0;
    case WM_CLOSE:
        // WM_CLOSE never reaches DefWindowProcW, so the window is not destroyed here;
        // closeRequested only hides it, and the destructor destroys it.
        closeRequested();
        return 0;
    case WM_QUERYENDSESSION:
        // A running fill is stopped and cleans up first; the window then closes, and the
        // session may end at the next asking.
        return closeRequested() ? TRUE : FALSE;
    case WM_ENDSESSION:
        // A nonzero wParam means the session really ends; onSessionEnd then finishes the program
        // before the message returns.
        if (wParam && onSessionEnd)
            onSessionEnd();
        return 0;
    case WM_ACTIVATE:
        // On deactivation the focused child is remembered. On activation it gets the focus back,
        // and 0 is returned so DefWindowProcW does not move the focus elsewhere.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus && IsChild(window_, focus))
                focusBeforeDeactivation_ = focus;
        } else if (focusBeforeDeactivation_ && IsWindowEnabled(focusBeforeDeactivation_)) {
            SetFocus(focusBeforeDeactivation_);
            return 0;
        }
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        // A zero from colourOf means the control has no colour of its own, and default handling
        // colours it.
        if (const LRESULT brush = colourOf(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam)))
            return brush;
        break;
    case WM_DRAWITEM:
        // The owner-drawn buttons send WM_DRAWITEM; drawButton treats an item that is not
        // Startknapp as the stop button.
        drawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(window_, &paint);
        paintPanel(dc);
        EndPaint(window_, &paint);
        return 0;
    }
    case WM_SETCURSOR:
        // Only in the client area, and only while a wait or a non-normal pointer is set, is the
        // cursor replaced. Otherwise default handling sets the class cursor.
        if (LOWORD(lParam) == HTCLIENT && (frameWait_ || pointer_ != fill::Pointer::Normal)) {
            applyCursor();
            return TRUE;
        }
        break;
    case WM_DPICHANGED:
        // HIWORD of wParam is the new DPI, and lParam points to the window rectangle the system
        // suggests for it.
        dpiChanged(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void TSpyleRomForm::command(int id, int code) {
    // The buttons act only on BN_CLICKED and Stasjon only on a change of selection. Menu items and
    // accelerators act on any notification code.
    switch (id) {
    case Startknapp:
        if (code == BN_CLICKED)
            controller_.Spyleromen();
        break;
    case StoppKnapp:
        if (code == BN_CLICKED)
            controller_.StoppKnappClick();
        break;
    case Stasjon:
        if (code == CBN_SELCHANGE)
            controller_.StasjonChange();
        break;
    case Avslytt1:
        controller_.Avslytt1Click();
        break;
    case Vislogg1:
        controller_.Vislogg1Click();
        break;
    case Systeminformasjon1:
        controller_.Systeminformasjon1Click();
        break;
    case Direkteoppdateringfrainternett1:
        controller_.Direkteoppdateringfrainternett1Click();
        break;
    default:
        break; // Enter and Escape of the dialog keyboard (IDOK, IDCANCEL) mean nothing here
    }
}

// A second request after closing returns true at once. While the controller refuses, the window
// stays open and shown.
bool TSpyleRomForm::closeRequested() {
    if (closed_)
        return true;
    if (!controller_.closeRequested())
        return false; // a run is being stopped; the window closes after its clean-up
    closed_ = true;
    // The window is hidden, not destroyed; it lives until the form's destructor.
    ShowWindow(window_, SW_HIDE);
    if (onClosed)
        onClosed();
    return true;
}

// --- Choices ------------------------------------------------------------------------------

int TSpyleRomForm::fillIndex() const {
    // These four readers return CB_ERR (-1) from a list with no selection, and the slider position
    // from TrackBar1.
    return static_cast<int>(SendMessageW(control(FyllCombo), CB_GETCURSEL, 0, 0));
}

int TSpyleRomForm::blockIndex() const {
    return static_cast<int>(SendMessageW(control(BlockCombo), CB_GETCURSEL, 0, 0));
}

int TSpyleRomForm::trackBarPosition() const {
    return static_cast<int>(SendMessageW(control(TrackBar1), TBM_GETPOS, 0, 0));
}

int TSpyleRomForm::driveIndex() const {
    return static_cast<int>(SendMessageW(control(Stasjon), CB_GETCURSEL, 0, 0));
}

void TSpyleRomForm::setDriveItems(const std::vector<DriveItem>& items) {
    const HWND list = control(Stasjon);
    // Resetting the list also clears its selection; the caller picks one afterwards with
    // selectDrive.
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (const DriveItem& item : items)
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(platform::widen(item.text).c_str()));
}

void TSpyleRomForm::selectDrive(int index) {
    selectItem(control(Stasjon), index);
}

void TSpyleRomForm::selectFill(int index) {
    selectItem(control(FyllCombo), index);
}

void TSpyleRomForm::selectBlock(int index) {
    selectItem(control(BlockCombo), index);
}

void TSpyleRomForm::setTrackBarPosition(int position) {
    SendMessageW(control(TrackBar1), TBM_SETPOS, TRUE, position); // the bar keeps it within 1..10
}

// --- Progress -----------------------------------------------------------------------------

void TSpyleRomForm::showPassBar(int position) {
    // Both bars keep the range they were made with; only the position changes here.
    SendMessageW(control(pbar), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void TSpyleRomForm::showTotalBar(int position) {
    SendMessageW(control(pbar2), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void TSpyleRomForm::showProgressText(const std::string& text) {
    SetWindowTextW(control(plabel), platform::widen(text).c_str());
}

void TSpyleRomForm::showUsageBar(int maximum, int position) {
    // The range is set before the position because the bar clamps a position to its current range.
    // For example, maximum 500 and position 250 show a half-full bar.
    SendMessageW(control(Bar), PBM_SETRANGE32, 0, maximum);
    SendMessageW(control(Bar), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void TSpyleRomForm::showStatusText(const std::string& text) {
    SetWindowTextW(control(status), platform::widen(text).c_str());
}

void TSpyleRomForm::setRepetitionText(const std::string& text) {
    SetWindowTextW(control(antLabel), platform::widen(text).c_str());
}

void TSpyleRomForm::setStartNoticeVisible(bool visible) {
    // SW_SHOWNA shows a notice without activating it, so the focus stays where it is.
    ShowWindow(control(StartMemo), visible ? SW_SHOWNA : SW_HIDE);
}

void TSpyleRomForm::setStartNoticeLines(const std::vector<std::string>& lines) {
    setLines(StartMemo, lines);
}

void TSpyleRomForm::showResult(const std::vector<std::string>& lines) {
    setLines(ResultMemo, lines);
    // An empty result hides the memo, so whatever lies under it shows again.
    ShowWindow(control(ResultMemo), lines.empty() ? SW_HIDE : SW_SHOWNA);
}

void TSpyleRomForm::setLines(int memo, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\r\n") + line;
    SetWindowTextW(control(memo), platform::widen(text).c_str());
}

void TSpyleRomForm::setWaitNoticeVisible(bool visible) {
    ShowWindow(control(VentMemo), visible ? SW_SHOWNA : SW_HIDE);
}

void TSpyleRomForm::setPointer(fill::Pointer pointer) {
    // The pointer is applied at once, and WM_SETCURSOR applies it again on every move over the
    // client area.
    pointer_ = pointer;
    applyCursor();
}

void TSpyleRomForm::setFrameWait(bool wait) {
    frameWait_ = wait;
    applyCursor();
}

void TSpyleRomForm::applyCursor() {
    const wchar_t* shape = IDC_ARROW;
    // Frame waiting or Busy gives the hourglass, Background gives the arrow with hourglass, and
    // anything else gives the plain arrow.
    if (frameWait_ || pointer_ == fill::Pointer::Busy)
        shape = IDC_WAIT;
    else if (pointer_ == fill::Pointer::Background)
        shape = IDC_APPSTARTING;
    SetCursor(LoadCursorW(nullptr, shape));
}

void TSpyleRomForm::showIdleButtons() {
    // The button that takes the focus is enabled first, so the focus never wanders through the
    // choices (and their notices) on its way.
    EnableWindow(control(Startknapp), TRUE);
    SetFocus(control(Startknapp));
    focusBeforeDeactivation_ = control(Startknapp);
    EnableWindow(control(StoppKnapp), FALSE);
    // The group box and the captions are greyed along with their controls.
    for (int id : {ValgGruppe, Label1, Stasjon, Label2, FyllCombo, antLabel, TrackBar1, Label9, BlockCombo})
        EnableWindow(control(id), TRUE);
}

void TSpyleRomForm::showRunningButtons() {
    // Stop is enabled and focused before START is disabled, so the focus never has to leave a
    // disabled START for the choices.
    EnableWindow(control(StoppKnapp), TRUE);
    SetFocus(control(StoppKnapp));
    focusBeforeDeactivation_ = control(StoppKnapp);
    EnableWindow(control(Startknapp), FALSE);
    for (int id : {ValgGruppe, Label1, Stasjon, Label2, FyllCombo, antLabel, TrackBar1, Label9, BlockCombo})
        EnableWindow(control(id), FALSE);
}

void TSpyleRomForm::repaintNow() {
    // All children are redrawn at once, without waiting for the message loop to send WM_PAINT.
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// This pumps the queue during a long operation. A WM_QUIT found here is posted again, so the outer
// message loop still sees it and ends.
void TSpyleRomForm::processMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam)); // for the message loop, once the run is over
            break;
        }
        if (!translate(msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

void TSpyleRomForm::closeNow() {
    // The send runs the close handling before this returns; closeLater's post runs it only after
    // the current message is done.
    SendMessageW(window_, WM_CLOSE, 0, 0);
}

void TSpyleRomForm::closeLater() {
    PostMessageW(window_, WM_CLOSE, 0, 0);
}

void TSpyleRomForm::endMessageLoop() {
    PostQuitMessage(0); // closes no window, so the window's close handling does not run
}

void TSpyleRomForm::showSystemInformation() {
    // With no handler, the user gets a beep instead of the system information.
    if (onSystemInformation)
        onSystemInformation(window_);
    else
        MessageBeep(0);
}

// --- Notices --------------------------------------------------------------------------------

void TSpyleRomForm::choiceFocus(int id, bool entered) {
    // Controls other than the four choices have no notice and are ignored.
    switch (id) {
    case Stasjon:
        entered ? StasjonEnter() : StasjonExit();
        break;
    case FyllCombo:
        entered ? FyllComboEnter() : FyllComboExit();
        break;
    case TrackBar1:
        entered ? TrackBar1Enter() : TrackBar1Exit();
        break;
    case BlockCombo:
        entered ? BlockComboEnter() : BlockComboExit();
        break;
    default:
        break;
    }
}

void TSpyleRomForm::StasjonEnter() {
    ShowWindow(control(StasjonMemo), SW_SHOWNA);
}
void TSpyleRomForm::StasjonExit() {
    ShowWindow(control(StasjonMemo), SW_HIDE);
}
void TSpyleRomForm::FyllComboEnter() {
    ShowWindow(control(FyllMemo), SW_SHOWNA);
}
void TSpyleRomForm::FyllComboExit() {
    ShowWindow(control(FyllMemo), SW_HIDE);
}
void TSpyleRomForm::TrackBar1Enter() {
    ShowWindow(control(RepeatMemo), SW_SHOWNA);
}
void TSpyleRomForm::TrackBar1Exit() {
    ShowWindow(control(RepeatMemo), SW_HIDE);
}
void TSpyleRomForm::BlockComboEnter() {
    ShowWindow(control(BlockMemo), SW_SHOWNA);
}
void TSpyleRomForm::BlockComboExit() {
    ShowWindow(control(BlockMemo), SW_HIDE);
}

// --- Drawing --------------------------------------------------------------------------------

LRESULT TSpyleRomForm::colourOf(HWND child, HDC dc) {
    // Panel texts, the image, and the start and result notices are white; choice notices are light
    // blue; VentMemo uses the system window colour. The form owns white_ and lightBlue_, while the
    // system owns the COLOR_WINDOW brush.
    HBRUSH brush = nullptr;
    COLORREF background = 0;
    switch (GetDlgCtrlID(child)) {
    case Label8:
    case Label3:
    case Label5:
    case Label4:
    case Label6:
    case Label7:
    case Image1:
    case StartMemo:
    case ResultMemo:
        brush = white_;
        background = RGB(255, 255, 255);
        break;
    case FyllMemo:
    case RepeatMemo:
    case StasjonMemo:
    case BlockMemo:
        brush = lightBlue_;
        background = kLightBlue;
        break;
    case VentMemo:
        brush = GetSysColorBrush(COLOR_WINDOW);
        background = GetSysColor(COLOR_WINDOW);
        break;
    default:
        return 0;
    }
    SetBkColor(dc, background);
    // Every coloured control draws its text in the system window text colour, whatever its
    // background.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    return reinterpret_cast<LRESULT>(brush);
}

// The whole frame is filled navy and then its inside white, which leaves a navy border of line
// pixels; line is at least 1 however scale rounds.
void TSpyleRomForm::paintPanel(HDC dc) {
    // Shape1: a navy frame two pixels wide; Panel1 inside it, white.
    const RECT frame{scale(kPanelFrame.left), scale(kPanelFrame.top), scale(kPanelFrame.right),
                     scale(kPanelFrame.bottom)};
    const HBRUSH navy = CreateSolidBrush(kNavy);
    FillRect(dc, &frame, navy);
    DeleteObject(navy);
    const int line = std::max(1, scale(2));
    const RECT inside{frame.left + line, frame.top + line, frame.right - line, frame.bottom - line};
    FillRect(dc, &inside, white_);
}

void TSpyleRomForm::drawButton(const DRAWITEMSTRUCT& item) {
    const bool start = item.CtlID == static_cast<UINT>(Startknapp);
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    RECT r = item.rcItem;
    // DrawFrameControl draws the raised or pushed face. When pressed, the contents shift by one
    // pixel to look pushed in.
    DrawFrameControl(item.hDC, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
    if (pressed)
        OffsetRect(&r, 1, 1);

    const std::wstring text = platform::widen(textOf(item.hwndItem));
    const HGDIOBJ oldFont =
        SelectObject(item.hDC, reinterpret_cast<HGDIOBJ>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    SetBkMode(item.hDC, TRANSPARENT);
    // Disabled buttons draw grey, START draws navy, and the stop button uses the system button
    // text colour.
    const COLORREF ink = disabled ? GetSysColor(COLOR_GRAYTEXT) : start ? kNavy : GetSysColor(COLOR_BTNTEXT);
    SetTextColor(item.hDC, ink);
    RECT measured{0, 0, 0, 0};
    // DT_CALCRECT only measures the single-line caption into measured and draws nothing.
    DrawTextW(item.hDC, text.c_str(), -1, &measured, DT_CALCRECT | DT_SINGLELINE);
    // For a button 137 wide (r 0..137) and a caption 57 wide, textLeft is (137 - 57) / 2 = 40.
    int textLeft = (r.left + r.right - (measured.right - measured.left)) / 2;
    if (!start) {
        // The stock cancel glyph: a red cross before the caption.
        const int size = scale(10), gap = scale(6);
        // The caption and the cross with its gap are centred together. For r 0..137, a caption 41
        // wide, size 10 and gap 6: (137 - 41 - 16) / 2 + 16 = 56, and the cross spans x 40..50.
        textLeft = (r.left + r.right - (measured.right - measured.left) - size - gap) / 2 + size + gap;
        const int x = textLeft - gap - size, y = (r.top + r.bottom - size) / 2;
        // The pen is at least 2 pixels wide, red when enabled and grey when disabled.
        const HPEN pen = CreatePen(PS_SOLID, std::max(2, scale(2)),
                                   disabled ? GetSysColor(COLOR_GRAYTEXT) : RGB(192, 0, 0));
        const HGDIOBJ oldPen = SelectObject(item.hDC, pen);
        MoveToEx(item.hDC, x, y, nullptr);
        LineTo(item.hDC, x + size, y + size);
        MoveToEx(item.hDC, x + size, y, nullptr);
        LineTo(item.hDC, x, y + size);
        // The old pen is put back before the new one is deleted, since a pen still selected into a
        // DC must not be deleted.
        SelectObject(item.hDC, oldPen);
        DeleteObject(pen);
    }
    RECT textRect{textLeft, r.top, r.right, r.bottom};
    DrawTextW(item.hDC, text.c_str(), -1, &textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    // The button's own font was selected only to draw; the DC gets its previous font back.
    SelectObject(item.hDC, oldFont);
    if (item.itemState & ODS_FOCUS) {
        RECT focus = item.rcItem;
        // The focus rectangle is drawn four scaled pixels inside the button's edge.
        InflateRect(&focus, -scale(4), -scale(4));
        DrawFocusRect(item.hDC, &focus);
    }
}

} // namespace spylerom::mainwindow
