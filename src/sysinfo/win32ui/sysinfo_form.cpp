// The Win32 system information dialog: its panels, tab pages and controls, their filling and
// colours, the link clicks and the modal loop.
#include "sysinfo/win32ui/sysinfo_form.h"

#include "frame/frame_ui.h"
#include "frame/launch.h"
#include "frame/textfil.h"
#include "gui/win32/wic_image.h"
#include "gui/win32/window_class.h"
#include "gui/win32/window_proc.h"
#include "platform/win32/win32_platform.h"
#include "printing/page_state.h"
#include "printing/test_page.h"
#include "printing/win32ui/print_form.h"
#include "sysinfo/build_facts.h"
#include "sysinfo/fact_rows.h"
#include "sysinfo/link_actions.h"
#include "sysinfo/shell_toggles.h"
#include "sysinfo/system_facts.h"

#include <commctrl.h>
#include <shellapi.h>

#include <exception>
#include <functional>
#include <iterator>
#include <utility>

namespace spylerom::sysinfo {

namespace {

// Two window classes: the dialog itself, and every panel (header, bottom bar, tab pages, switch
// box). Both procedures feed message(), so WM_COMMAND, WM_NOTIFY and colour requests from controls
// on any panel reach one handler.
constexpr wchar_t kFormClass[] = L"TSysInfoForm";
constexpr wchar_t kPanelClass[] = L"TSysInfoPanel";
const char* const kApplicationName = "Solvarek Spylerom";
// Client-area sizes in pixels. The tab area between header and bottom bar is 375 - 81 - 48 = 246
// pixels high.
constexpr int kClientWidth = 527, kClientHeight = 375;
constexpr int kHeaderHeight = 81, kBottomHeight = 48;
constexpr COLORREF kNavy = RGB(0, 0, 128);
constexpr COLORREF kTitleGreen = RGB(0, 128, 0);
// Captions sit at x 8 and values at x 190, so a caption is 190 - 8 - 4 = 178 wide and stops 4
// pixels short of its value. Labels are kRow - 2 = 16 high, leaving 2 pixels between rows.
constexpr int kCaptionX = 8, kValueX = 190, kRow = 18;

// When set, programParameters returns this list instead of parsing the command line; nullopt
// brings the parsing back.
std::optional<std::vector<std::string>> g_parameters;

// Runs a handler's work under the application's general error report.
void guarded(const std::function<void()>& work) {
    frame::GuardedHandler(kApplicationName, work);
}

// The test page is the page the preview and the printer draw.
void useTestPage() {
    // Set before every print and preview call in linkClick, so those calls draw the test page
    // whatever draw routine was set before.
    printing::pageState().PageDrawRoutine = printing::TestPage;
}

// A negative height asks GDI for that character height rather than cell height. The caller owns
// the font; the form keeps its fonts in fields that the destructor deletes.
HFONT makeFont(const wchar_t* face, int pixels, bool bold) {
    return CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                       face);
}

// The width text takes in font, in pixels.
int textWidth(HFONT font, const std::string& text) {
    // Measures with a screen DC. The previous font is selected back before the DC is released, so
    // the shared DC is left as it was.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    const std::wstring wide = platform::widen(text);
    SIZE size{};
    // If the call fails, size stays zero and the width reported is 0.
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size.cx;
}

// The user's thousands separator, for the memory figure.
std::string groupSeparator() {
    // Room for 8 wide characters. If the lookup fails, a single space is used, so the memory
    // figure is still grouped.
    wchar_t separator[8] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STHOUSAND, separator, 8) <= 0)
        return " ";
    return platform::narrow(separator);
}

} // namespace

// --- Building -------------------------------------------------------------------------------

TSysInfoForm::TSysInfoForm(HWND owner) : owner_(owner) {
    // Registers the tab control and standard control classes before any of them is created in
    // build().
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // If either class cannot be registered, the constructor stops with window_ null. created() is
    // then false, Show, ShowModal and Close do nothing, and the destructor skips the fonts that
    // were never made.
    if (!gui::win32::registerWindowClass({.name = kFormClass, .procedure = &TSysInfoForm::formProc}) ||
        !gui::win32::registerWindowClass({.name = kPanelClass, .procedure = &TSysInfoForm::panelProc}))
        return;
    // font_ goes to every control through addControl; bold_, title_ and small_ replace it on the
    // controls that need them.
    font_ = makeFont(L"Tahoma", 11, false);
    bold_ = makeFont(L"Tahoma", 11, true);
    title_ = makeFont(L"Tahoma", 19, true);
    small_ = makeFont(L"Tahoma", 10, false);
    // Paints the header's background in WM_ERASEBKGND and is returned as the background brush of
    // the header's static controls.
    white_ = CreateSolidBrush(RGB(255, 255, 255));
    // A fixed dialog border with the system menu (and its close box) only.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN;
    // Grows the 527 by 375 client rectangle by the caption and border of this style, so the outer
    // size passed below yields exactly that client area.
    RECT frame{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT);
    // this is passed as the creation parameter, which formProc hands to windowOwner along with
    // lParam.
    window_ =
        CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kFormClass, L"Solvarek systeminformasjon",
                        style, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                        frame.bottom - frame.top, owner_, nullptr, GetModuleHandleW(nullptr), this);
    if (!window_)
        return;
    // A failure while building is only logged. The window stays, so the dialog can show partly
    // built.
    try {
        build();
    } catch (const std::exception& e) {
        frame::WriteLog(std::string("FEIL: ") + e.what());
    }
}

TSysInfoForm::~TSysInfoForm() {
    // Close runs first, so no control still uses the fonts, brush or logo when they are deleted.
    // logo_ is non-null only when the resource loaded.
    Close();
    for (HGDIOBJ object :
         {static_cast<HGDIOBJ>(font_), static_cast<HGDIOBJ>(bold_), static_cast<HGDIOBJ>(title_),
          static_cast<HGDIOBJ>(small_), static_cast<HGDIOBJ>(white_), static_cast<HGDIOBJ>(logo_)})
        if (object)
            DeleteObject(object);
}

void TSysInfoForm::build() {
    // showPage comes last because it needs every page and the tab items to exist: it shows one
    // page, hides the rest and selects the matching tab.
    buildHeader();
    buildTabs();
    buildBottom();
    showPage(Program);
}

HWND TSysInfoForm::panel(HWND parent, int x, int y, int width, int height, DWORD exStyle) {
    // Panels also get this as the creation parameter, so panelProc can route their messages.
    // WS_EX_CONTROLPARENT lets dialog navigation with Tab reach the controls inside.
    return CreateWindowExW(WS_EX_CONTROLPARENT | exStyle, kPanelClass, L"",
                           WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y, width, height, parent, nullptr,
                           GetModuleHandleW(nullptr), this);
}

HWND TSysInfoForm::addControl(HWND parent, const wchar_t* kind, int id, const std::string& text, DWORD style,
                              int x, int y, int width, int height) {
    // The id travels as the child identifier that WM_COMMAND notifications carry.
    HWND hwnd = CreateWindowExW(0, kind, platform::widen(text).c_str(), WS_CHILD | WS_VISIBLE | style, x, y,
                                width, height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleW(nullptr), nullptr);
    // Every control gets font_ first; callers that want another font send WM_SETFONT again
    // afterwards.
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    // Id 0 (captions, group boxes) is never recorded, so control(0) finds nothing. There is one
    // window per id: a second control with the same id would replace the first in the map.
    if (id != 0)
        controls_[id] = hwnd;
    return hwnd;
}

HWND TSysInfoForm::addLabel(HWND parent, int id, int x, int y, int width, bool bold) {
    // Labels start empty. Their text comes later from setText, in FormShow or in the page
    // builders.
    HWND hwnd = addControl(parent, L"STATIC", id, "", SS_LEFT | SS_NOPREFIX, x, y, width, kRow - 2);
    if (bold)
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(bold_), FALSE);
    return hwnd;
}

HWND TSysInfoForm::addLink(HWND parent, int id, int x, int y, int width, bool bold) {
    HWND hwnd = addLabel(parent, id, x, y, width, bold);
    // SS_NOTIFY: the label takes the mouse and tells its parent of clicks.
    SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) | SS_NOTIFY);
    // Recording the id in links_ drives three things through isLink: the navy colour, the hand
    // cursor and routing clicks to linkClick.
    links_.push_back(id);
    return hwnd;
}

void TSysInfoForm::addCaption(HWND parent, int id, int x, int y, int width) {
    // The caption is looked up by the control's name, not its id, so kControlNames must hold the
    // name FactCaption expects.
    const std::string caption = FactCaption(controlName(id));
    // The caption is its own unnamed static (id 0). captions_ remembers the pair for captionOf.
    addControl(parent, L"STATIC", 0, caption, SS_LEFT | SS_NOPREFIX, x, y, width, kRow - 2);
    captions_.emplace_back(id, caption);
}

void TSysInfoForm::buildHeader() {
    header_ = panel(window_, 0, 0, kClientWidth, kHeaderHeight);
    // SS_NOTIFY makes a double click arrive as STN_DBLCLK, which command routes to Image1DblClick.
    HWND image =
        addControl(header_, L"STATIC", Image1, "", SS_BITMAP | SS_CENTERIMAGE | SS_NOTIFY, 4, 4, 73, 73);
    std::string why;
    // On failure, why holds the reason; it is logged and the image box stays empty.
    gui::win32::Bitmap logo = gui::win32::loadJpegResource(L"SOLVAREK_LOGO", why);
    if (!logo) {
        frame::WriteLog("FEIL: Kan ikke vise logoen: " + why);
    } else {
        // release takes the handle out of the Bitmap wrapper so it outlives this scope. The
        // destructor deletes logo_.
        logo_ = logo.release();
        SendMessageW(image, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(logo_));
        // Puts the box back to 73 by 73 at 4,4 after the image is set.
        SetWindowPos(image, nullptr, 4, 4, 73, 73, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    HWND title =
        addControl(header_, L"STATIC", Label13, "", SS_CENTER | SS_NOPREFIX | SS_NOTIFY, 85, 16, 434, 26);
    SendMessageW(title, WM_SETFONT, reinterpret_cast<WPARAM>(title_), FALSE);
    HWND notice =
        addControl(header_, L"STATIC", Label16, "© Solvarek – programvare for små og mellomstore bedrifter",
                   SS_CENTER | SS_NOPREFIX, 85, 48, 434, 14);
    SendMessageW(notice, WM_SETFONT, reinterpret_cast<WPARAM>(small_), FALSE);
}

void TSysInfoForm::buildBottom() {
    // The bottom bar starts at y = 375 - 48 = 327.
    HWND bottom = panel(window_, 0, kClientHeight - kBottomHeight, kClientWidth, kBottomHeight);
    // The button's id is BitBtn1, which equals IDOK, so a click closes the dialog through command.
    // It sits at x = 527 - 12 - 90 = 425, 12 pixels from the right edge.
    addControl(bottom, L"BUTTON", BitBtn1, "Lukk", WS_TABSTOP | BS_DEFPUSHBUTTON, kClientWidth - 12 - 90, 10,
               90, 28);
}

void TSysInfoForm::buildTabs() {
    // The tab control spans y 81 to 327: 246 pixels.
    const int top = kHeaderHeight, height = kClientHeight - kHeaderHeight - kBottomHeight;
    tabs_ = addControl(window_, WC_TABCONTROLW, PageControl1, "",
                       WS_TABSTOP | WS_CLIPSIBLINGS | TCS_BUTTONS | TCS_FLATBUTTONS | TCS_MULTILINE, 0, top,
                       kClientWidth, height);
    // Each item's lParam holds its Page value, so a selected item maps back to its page whatever
    // its position. Spesial (5) is left out, so tab index 5 holds Rapport (6).
    const std::pair<Page, const char*> tabs[] = {
        {Program, "Program"},   {FilerOgMapper, "Filer og mapper"}, {Windows, "Windows"},
        {Tabulant, "Tabulant"}, {Bedriftsnav, "Bedriftsnav"},       {Rapport, "Rapport"},
    };
    // "Spesial" gets no tab button: nothing in the program makes its page reachable.
    int index = 0;
    for (const auto& [which, caption] : tabs) {
        std::wstring text = platform::widen(caption);
        TCITEMW item{};
        item.mask = TCIF_TEXT | TCIF_PARAM;
        item.pszText = text.data();
        item.lParam = which;
        SendMessageW(tabs_, TCM_INSERTITEMW, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(&item));
    }
    // With FALSE, TCM_ADJUSTRECT shrinks the whole-control rectangle to the display area below the
    // button rows. Pages are children of window_, not of the tab control, so top is added to that
    // area's y.
    RECT area{0, 0, kClientWidth, height};
    SendMessageW(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    for (int i = 0; i < kPageCount; ++i) {
        pages_[i] = panel(window_, area.left, top + area.top, area.right - area.left, area.bottom - area.top);
        ShowWindow(pages_[i], SW_HIDE);
        // Raises each page above the tab control so the pages, not its display area, are what
        // shows there.
        SetWindowPos(pages_[i], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // Each builder writes into its own page, and every id is used once, so control(id) finds each
    // control wherever it sits.
    buildProgramPage(pages_[Program]);
    buildFilesPage(pages_[FilerOgMapper]);
    buildWindowsPage(pages_[Windows]);
    buildTabulantPage(pages_[Tabulant]);
    buildSuitePage(pages_[Bedriftsnav]);
    buildSpecialPage(pages_[Spesial]);
    buildReportPage(pages_[Rapport]);

    // The hints of four links.
    HWND tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    // Four hints: two texts come from the core, two are fixed here. All four controls were created
    // by the page builders above.
    const std::pair<int, std::string> hints[] = {
        {v_Kompilator, CompilerHint()},
        {TabulantLabel, "Start Tabulant Database Desktop"},
        {v_firma, SuiteHint()},
        {Label2, "Gå til Devarts hjemmeside"},
    };
    for (const auto& [id, hint] : hints) {
        std::wstring text = platform::widen(hint);
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        // With TTF_IDISHWND, uId is the control window itself and hwnd its parent page.
        // TTF_SUBCLASS lets the tooltip watch that control's mouse messages on its own.
        tool.hwnd = GetParent(control(id));
        tool.uId = reinterpret_cast<UINT_PTR>(control(id));
        tool.lpszText = text.data();
        SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void TSysInfoForm::buildProgramPage(HWND page) {
    // The bold program-name label takes the first row at y 8.
    addLabel(page, cProgramnavn, kCaptionX, 8, 500, true);
    int y = 32;
    // The five rows fall at y 32, 50, 68, 86 and 104, leaving y at 122, so xmlv sits at 130.
    for (const int id : {v_init, v_build, n_build, v_id, v_Kompilator}) {
        addCaption(page, id, kCaptionX, y, kValueX - kCaptionX - 4);
        if (id == v_Kompilator)
            addLink(page, id, kValueX, y, 310);
        else
            addLabel(page, id, kValueX, y, 310);
        y += kRow;
    }
    addLabel(page, xmlv, kCaptionX, y + 8, 500);
    // The parameters: the caption, and to its right the list without a border in the face colour.
    y += 32;
    addLabel(page, lParameter, kCaptionX, y, 170);
    HWND memo =
        addControl(page, L"EDIT", ParamMemo, "", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL,
                   kCaptionX + 90, y, 400, 60);
    // Hidden here; FormShow shows it only when the facts set ParamMemoVisible.
    ShowWindow(memo, SW_HIDE);
}

void TSysInfoForm::buildFilesPage(HWND page) {
    // Each group's frame first, its links over it.
    const struct {
        const char* title;
        int top;
        std::vector<int> links;
    } groups[] = {
        {"Inifil", 2, {n_fil, nb_fil}},
        {"Loggfil:", 64, {eLogfil}},
        {"Datamappe:", 108, {cData}},
        {"Andre:", 152, {NotesLabel}},
    };
    for (const auto& group : groups) {
        // A group box is 22 high plus 18 per link: one link gives 40, two give 58. The first
        // group, at 2, ends at 60, before the next starts at 64; the others span 64–104, 108–148
        // and 152–192.
        const int height = 22 + kRow * static_cast<int>(group.links.size());
        // The frame has id 0, so it is not recorded. It is made before its links so they lie over
        // it.
        addControl(page, L"BUTTON", 0, group.title, BS_GROUPBOX, 6, group.top, 505, height);
        int y = group.top + 17;
        for (int id : group.links) {
            addLink(page, id, 16, y, 485);
            y += kRow;
        }
    }
}

void TSysInfoForm::buildWindowsPage(HWND page) {
    int y = 8;
    // The lambda captures y by reference, so each row moves the shared y down by kRow.
    const auto row = [&](int id, bool link) {
        addCaption(page, id, kCaptionX, y, kValueX - kCaptionX - 4);
        if (link)
            addLink(page, id, kValueX, y, 315);
        else
            addLabel(page, id, kValueX, y, 315);
        y += kRow;
    };
    // The memory rows fall at y 8 and 26. The platform line takes the full width at 44, then y
    // jumps to 68 for the five link rows, 68 to 140.
    row(PhysMem, false);
    row(FreeRes, false);
    addLabel(page, v_platform, kCaptionX, y, 500);
    y += kRow + 6;
    row(n_system, true);
    row(ProgramdataLabel, true);
    row(Innstillinger, true);
    row(lHosts, true);
    row(lLMHosts, true);
}

void TSysInfoForm::buildTabulantPage(HWND page) {
    addLink(page, TabulantLabel, kCaptionX, 8, 300, true);
    // The rows below the bold link start at 8 + 18 + 4 = 30.
    int y = 8 + kRow + 4;
    for (int id : {Versjon, Dato, Bruker, Peker, TabulantCache}) {
        addLabel(page, id, kCaptionX, y, 400);
        y += kRow;
    }
}

void TSysInfoForm::buildSuitePage(HWND page) {
    addLink(page, v_firma, kCaptionX, 8, 400);
    // The trailing space is part of the measured text, so the gap before the version label is
    // included in the link's width.
    const std::string database = "Databaseversjon ";
    const int width = textWidth(font_, database) + 4;
    // The link is only as wide as its text plus 4, and the version label starts right after it, so
    // the two read as one line.
    addLink(page, Label2, kCaptionX, 8 + kRow + 4, width);
    setText(Label2, database);
    addLabel(page, v_Flash, kCaptionX + width, 8 + kRow + 4, 400);
}

void TSysInfoForm::buildSpecialPage(HWND page) {
    // The box is 20 * 6 + 12 = 132 high for six switches placed 20 apart from y 6; the last one
    // ends at 106 + 18 = 124. WS_EX_CLIENTEDGE gives it a sunken border.
    HWND box = panel(page, kCaptionX, 8, 260, 20 * 6 + 12, WS_EX_CLIENTEDGE);
    // panel() does not record the box, so it is stored by hand for control(Panel2). Setting
    // GWLP_ID makes GetDlgCtrlID report Panel2.
    controls_[Panel2] = box;
    SetWindowLongPtrW(box, GWLP_ID, Panel2);
    const std::pair<int, const char*> switches[] = {
        {cWinTast, "Ikke tillat systemtaster"}, {cWinDisTask, "Sperr oppgavelinje"},
        {cWinStartKnapp, "Sperr startknappen"}, {cWinTray, "Skjul systemstatusfelt"},
        {cWinShowTask, "Skjul oppgavelinje"},   {cWinDesktop, "Skjul skrivebord"},
    };
    int y = 6;
    for (const auto& [id, caption] : switches) {
        // BS_AUTOCHECKBOX flips its own check before notifying, so switchClick reads the new
        // state.
        addControl(box, L"BUTTON", id, caption, WS_TABSTOP | BS_AUTOCHECKBOX, 8, y, 240, 18);
        y += 20;
    }
    // Disabled until the title is double-clicked.
    EnableWindow(box, FALSE);
}

void TSysInfoForm::buildReportPage(HWND page) {
    // "Utskrift og forhåndsvisning" reads as one phrase; its first and last words are links.
    int x = kCaptionX;
    const std::pair<int, const char*> words[] = {
        {Label14, "Utskrift"}, {Label15, "og"}, {Label19, "forhåndsvisning"}};
    for (const auto& [id, word] : words) {
        // Each word is measured in the bold font and its label made exactly that wide. x then
        // moves past the word and one bold space.
        const int width = textWidth(bold_, word);
        // The middle word is a plain bold label, so only the first and last words respond to
        // clicks.
        if (id == Label15)
            addLabel(page, id, x, 8, width, true);
        else
            addLink(page, id, x, 8, width, true);
        // The label is created empty, so the word is written afterwards.
        setText(id, word);
        x += width + textWidth(bold_, " ");
    }
    // The report row sits at y 8 + 18 + 8 = 34.
    addCaption(page, RapportLabel, kCaptionX, 8 + kRow + 8, kValueX - kCaptionX - 4);
    addLink(page, RapportLabel, kValueX, 8 + kRow + 8, 315);
}

// --- Showing and closing --------------------------------------------------------------------

void TSysInfoForm::showPage(Page which) {
    current_ = which;
    for (int i = 0; i < kPageCount; ++i)
        ShowWindow(pages_[i], i == which ? SW_SHOW : SW_HIDE);
    // Searches the tab items for the one whose lParam matches. Spesial has no item, so showing it
    // leaves the selection unchanged. TCM_SETCURSEL sends no TCN_SELCHANGE, so this does not call
    // back into showPage.
    const int tabCount = static_cast<int>(SendMessageW(tabs_, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < tabCount; ++i) {
        TCITEMW item{};
        item.mask = TCIF_PARAM;
        SendMessageW(tabs_, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        if (item.lParam == which && SendMessageW(tabs_, TCM_GETCURSEL, 0, 0) != i)
            SendMessageW(tabs_, TCM_SETCURSEL, static_cast<WPARAM>(i), 0);
    }
}

void TSysInfoForm::Show() {
    if (!window_)
        return;
    // FormShow runs under the general error report, so failed fact collection is reported and the
    // dialog still appears.
    guarded([this] { FormShow(); });
    RECT frame{};
    GetWindowRect(window_, &frame);
    // Centres on the owner's rectangle, or on the screen when there is no owner. For example, a
    // window 540 wide on a 1920-wide screen gets x = (0 + 1920 - 540) / 2 = 690.
    RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner_)
        GetWindowRect(owner_, &around);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetWindowPos(window_, nullptr, (around.left + around.right - width) / 2,
                 (around.top + around.bottom - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
    // Focus starts on Lukk, the default button.
    SetFocus(control(BitBtn1));
}

void TSysInfoForm::ShowModal() {
    if (!window_)
        return;
    modal_ = true;
    // Remembers whether this call disabled the owner, so Close re-enables only what it disabled;
    // an owner that was already disabled stays disabled.
    ownerWasEnabled_ = owner_ && IsWindowEnabled(owner_);
    if (ownerWasEnabled_)
        EnableWindow(owner_, FALSE);
    Show();
    MSG msg{};
    // IsDialogMessage moves the focus with Tab, and turns Enter into "Lukk" and Escape into IDCANCEL.
    while (window_ && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window_, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // This loop took WM_QUIT off the queue, so it is posted again with the same exit code. window_
    // still set means the loop ended on the quit message rather than on closing.
    if (window_ && msg.message == WM_QUIT)
        PostQuitMessage(static_cast<int>(msg.wParam)); // the program ends: the main loop sees it too
    // Destroys the window if the loop ended with it still open.
    Close();
}

void TSysInfoForm::Close() {
    // Returns at once when there is no window, so Close may be called again, as the destructor
    // does.
    if (!window_)
        return;
    // The owner comes back before the dialog goes, so the activation returns to it.
    if (modal_ && ownerWasEnabled_)
        EnableWindow(owner_, TRUE);
    modal_ = false;
    ownerWasEnabled_ = false;
    // DestroyWindow also runs formProc's WM_NCDESTROY, which clears window_ itself. Clearing
    // controls_ makes control() return nullptr for every id from then on.
    HWND hwnd = window_;
    DestroyWindow(hwnd);
    window_ = nullptr;
    controls_.clear();
}

// --- Filling --------------------------------------------------------------------------------

void TSysInfoForm::FormShow() {
    // Facts are gathered afresh on each show. Each row names its control by name, and controlNamed
    // turns the name back into an id; an unknown name gives 0, and setText(0) finds no control and
    // does nothing.
    const SystemFacts f = CollectSystemFacts(programParameters(), groupSeparator());
    for (const FactRow& row : FactRows(f))
        setText(controlNamed(row.control), row.text);
    std::string lines;
    // A multiline edit control breaks lines only at "\r\n", so the parameters {"-a", "-b"} become
    // "-a\r\n-b".
    for (const auto& parameter : f.ParamMemo)
        lines += (lines.empty() ? "" : "\r\n") + parameter;
    setText(ParamMemo, lines);
    ShowWindow(control(ParamMemo), f.ParamMemoVisible ? SW_SHOW : SW_HIDE);
}

namespace {

// The controls' names, in the order of their identifiers from Image1 on.
constexpr const char* kControlNames[] = {
    "Image1",       "Label13",       "Label16",          "PageControl1",   "cProgramnavn",
    "v_init",       "v_build",       "n_build",          "v_id",           "v_Kompilator",
    "xmlv",         "lParameter",    "ParamMemo",        "n_fil",          "nb_fil",
    "eLogfil",      "cData",         "NotesLabel",       "PhysMem",        "FreeRes",
    "v_platform",   "n_system",      "ProgramdataLabel", "Innstillinger",  "lHosts",
    "lLMHosts",     "TabulantLabel", "Versjon",          "Dato",           "Bruker",
    "Peker",        "TabulantCache", "v_firma",          "Label2",         "v_Flash",
    "Panel2",       "cWinTast",      "cWinDisTask",      "cWinStartKnapp", "cWinTray",
    "cWinShowTask", "cWinDesktop",   "Label14",          "Label15",        "Label19",
    "RapportLabel",
};
// Ties the table to the enum: the ids run from Image1 (1501) to RapportLabel with no gaps, so an
// id added without a name fails to compile.
static_assert(std::size(kControlNames) == TSysInfoForm::kLastControl - TSysInfoForm::Image1 + 1);

} // namespace

const char* TSysInfoForm::controlName(int id) {
    // BitBtn1 is IDOK, outside the 1501-based range, so it is handled apart. Any other id outside
    // the range gives "".
    if (id == BitBtn1)
        return "BitBtn1";
    if (id < Image1 || id > kLastControl)
        return "";
    return kControlNames[id - Image1];
}

int TSysInfoForm::controlNamed(std::string_view name) {
    // A linear search over the same table. A name that is not found gives 0.
    for (int id = Image1; id <= kLastControl; ++id)
        if (name == kControlNames[id - Image1])
            return id;
    return name == "BitBtn1" ? BitBtn1 : 0;
}

void TSysInfoForm::setText(int id, const std::string& value) {
    if (HWND hwnd = control(id))
        SetWindowTextW(hwnd, platform::widen(value).c_str());
}

std::string TSysInfoForm::text(int id) const {
    HWND hwnd = control(id);
    if (!hwnd)
        return {};
    const int length = GetWindowTextLengthW(hwnd);
    // Leaves room for the terminator. The string is then cut to the count actually copied, which
    // can be shorter if the text changed in between.
    std::wstring value(static_cast<std::size_t>(length) + 1, L'\0');
    value.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, value.data(), length + 1)));
    return platform::narrow(value);
}

HWND TSysInfoForm::control(int id) const {
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

std::vector<std::string> TSysInfoForm::tabCaptions() const {
    std::vector<std::string> captions;
    const int count = static_cast<int>(SendMessageW(tabs_, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // 63 characters plus the terminator; longer captions come back cut off.
        wchar_t caption[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = caption;
        item.cchTextMax = 63;
        SendMessageW(tabs_, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        captions.push_back(platform::narrow(caption));
    }
    return captions;
}

std::string TSysInfoForm::captionOf(int id) const {
    for (const auto& [owner, caption] : captions_)
        if (owner == id)
            return caption;
    return {};
}

bool TSysInfoForm::isLink(int id) const {
    for (int link : links_)
        if (link == id)
            return true;
    return false;
}

// --- Handlers -------------------------------------------------------------------------------

void TSysInfoForm::Image1DblClick() {
    // A shortcut that cannot be written reaches the user with the reason.
    guarded([] { frame::CreateDesktopShortcut(); });
}

void TSysInfoForm::Label13DblClick() {
    // Makes the six switches usable.
    EnableWindow(control(Panel2), TRUE);
}

void TSysInfoForm::linkClick(int id) {
    guarded([this, id] {
        // The whole dispatch runs under the error report, so a failing action is reported and the
        // dialog stays open.
        switch (id) {
        case v_Kompilator:
            return OpenWithRegisteredProgram(CompilerHomePage());
        case n_fil:
            return OpenSettingsFile();
        case nb_fil:
            return OpenUserSettingsFile();
        case eLogfil:
            return OpenLogFile();
        case cData:
        case n_system:
            // The folder is the label's current text, as FormShow filled it.
            return StartExplorerOn(text(id));
        case NotesLabel:
        case ProgramdataLabel:
        case Innstillinger:
            return OpenWithRegisteredProgram(text(id));
        case lHosts:
        case lLMHosts:
            return OpenInNotepad(text(id));
        case TabulantLabel:
            return StartTabulant();
        case v_firma:
            return OpenWithRegisteredProgram(kSuiteHomePage);
        case Label2:
            return OpenWithRegisteredProgram(kDatabaseMakerHomePage);
        // Each print or preview first makes the test page the routine to draw.
        case Label14:
            useTestPage();
            return printing::PrintPage();
        case Label19:
        case RapportLabel:
            useTestPage();
            return printing::ShowPreview();
        default:
            return;
        }
    });
}

void TSysInfoForm::switchClick(int id) {
    // Each switch acts on its new state.
    const bool ticked = SendMessageW(control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    guarded([id, ticked] {
        switch (id) {
        case cWinTast:
            return cWinTastClick(ticked);
        case cWinDisTask:
            return cWinDisTaskClick(ticked);
        case cWinStartKnapp:
            return cWinStartKnappClick(ticked);
        case cWinTray:
            return cWinTrayClick(ticked);
        case cWinShowTask:
            return cWinShowTaskClick(ticked);
        case cWinDesktop:
            return cWinDesktopClick(ticked);
        default:
            return;
        }
    });
}

// --- Messages -------------------------------------------------------------------------------

void TSysInfoForm::command(int id, int code) {
    // IDOK comes from Lukk, and IDCANCEL from Escape through IsDialogMessage; both end the dialog
    // the same way.
    if (id == IDOK || id == IDCANCEL) {
        Close();
        return;
    }
    // STN_DBLCLK and STN_CLICKED arrive only from statics with SS_NOTIFY: the image, the title and
    // the links.
    if (id == Image1 && code == STN_DBLCLK)
        Image1DblClick();
    else if (id == Label13 && code == STN_DBLCLK)
        Label13DblClick();
    else if (isLink(id) && code == STN_CLICKED)
        linkClick(id);
    else if (id >= cWinTast && id <= cWinDesktop && code == BN_CLICKED)
        switchClick(id);
}

HBRUSH TSysInfoForm::colourStatic(HDC dc, HWND control) {
    // Captions and group boxes have id 0, which is never a link, so they get the window-text
    // colour.
    const int id = GetDlgCtrlID(control);
    const bool onHeader = GetParent(control) == header_;
    // Transparent mode lets the returned brush show behind the text.
    SetBkMode(dc, TRANSPARENT);
    if (id == Label13 || id == Label16)
        SetTextColor(dc, kTitleGreen);
    else if (isLink(id))
        SetTextColor(dc, kNavy);
    else
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, onHeader ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNFACE));
    // white_ belongs to the form. The system brush from GetSysColorBrush is not to be deleted.
    return onHeader ? white_ : GetSysColorBrush(COLOR_BTNFACE);
}

bool TSysInfoForm::setCursor(HWND over) {
    // Only the recorded window for a link id counts, not any other window that reports the same
    // id.
    if (!over || !isLink(GetDlgCtrlID(over)) || control(GetDlgCtrlID(over)) != over)
        return false;
    // Returning TRUE keeps DefWindowProc from setting the class cursor over the link.
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return true;
}

LRESULT TSysInfoForm::message(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        // A non-zero lParam means a control sent it. Commands without a control window are taken
        // only on the dialog window itself.
        if (lParam != 0 || hwnd == window_)
            command(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Reads the newly selected item's lParam to find its page.
        if (header->hwndFrom == tabs_ && header->code == TCN_SELCHANGE) {
            TCITEMW item{};
            item.mask = TCIF_PARAM;
            const auto index = SendMessageW(tabs_, TCM_GETCURSEL, 0, 0);
            if (SendMessageW(tabs_, TCM_GETITEMW, static_cast<WPARAM>(index),
                             reinterpret_cast<LPARAM>(&item)))
                showPage(static_cast<Page>(item.lParam));
        }
        return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return reinterpret_cast<LRESULT>(
            colourStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_SETCURSOR:
        if (setCursor(reinterpret_cast<HWND>(wParam)))
            return TRUE;
        break;
    case WM_ERASEBKGND:
        // Only the header is painted white here; other panels fall through to DefWindowProc.
        if (hwnd == header_) {
            RECT client{};
            GetClientRect(hwnd, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, white_);
            return 1;
        }
        break;
    case WM_CLOSE:
        // The close box goes through Close rather than default destruction, so the owner is
        // enabled again before the window goes.
        if (hwnd == window_) {
            Close();
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK TSysInfoForm::formProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = gui::win32::windowOwner<TSysInfoForm>(hwnd, msg, lParam);
    // Clearing window_ here ends ShowModal's loop. Clearing self sends the last message to
    // DefWindowProc.
    if (msg == WM_NCDESTROY && self) {
        // The window's end, whoever destroyed it: the object no longer has it.
        if (self->window_ == hwnd)
            self->window_ = nullptr;
        self = nullptr;
    }
    // window_ is assigned only after CreateWindowExW returns, so messages sent during creation go
    // to DefWindowProc rather than message().
    if (self && self->window_ == hwnd)
        return gui::win32::guardedMessage("systeminformasjonen",
                                          [&] { return self->message(hwnd, msg, wParam, lParam); });
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK TSysInfoForm::panelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = gui::win32::windowOwner<TSysInfoForm>(hwnd, msg, lParam);
    // Panel messages are handled only while the dialog window exists, and never WM_NCDESTROY.
    if (self && self->window_ && msg != WM_NCDESTROY)
        return gui::win32::guardedMessage("systeminformasjonen",
                                          [&] { return self->message(hwnd, msg, wParam, lParam); });
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// --- Entry ----------------------------------------------------------------------------------

void VisSystemInfo() {
    // Modal to the window whose menu opened it.
    TSysInfoForm dialog(GetActiveWindow());
    // Returns once the dialog closes. The destructor then deletes the fonts, brush and logo as the
    // dialog leaves scope.
    dialog.ShowModal();
}

std::vector<std::string> programParameters() {
    if (g_parameters)
        return *g_parameters;
    std::vector<std::string> parameters;
    int count = 0;
    // CommandLineToArgvW splits by Windows quoting rules, and element 0, the program path, is
    // skipped. For example, `prog /a "b c"` gives {"/a", "b c"}. If the split fails, the list is
    // empty.
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return parameters;
    for (int i = 1; i < count; ++i)
        parameters.push_back(platform::narrow(arguments[i]));
    // The array from CommandLineToArgvW is freed with LocalFree.
    LocalFree(arguments);
    return parameters;
}

void setProgramParameters(std::optional<std::vector<std::string>> parameters) {
    g_parameters = std::move(parameters);
}

} // namespace spylerom::sysinfo
