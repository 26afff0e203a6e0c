/*
 * Implements the Win32 preview window: a top-level window and a child page-area window, whose
 * window procedures pass messages to member handlers of the owning form. The page area's class
 * keeps its own device context, which backs the preview surface between paints, while each
 * WM_PAINT draws on a temporary GdiSurface over the paint DC and then points Surface back at the
 * preview. View and Port adapt the window to the page layout and the print run, Port building on
 * GdiPrinterPort over the form's GdiPrinter. When window creation fails, window_ stays null and
 * the destructor does nothing. A failing paint is reported later, through a posted kReportMessage.
 */
#include "printing/win32ui/print_form.h"

#include "frame/frame_ui.h"
#include "frame/placement.h"
#include "frame/settings.h"
#include "frame/textfil.h"
#include "gui/win32/window_class.h"
#include "gui/win32/window_proc.h"
#include "platform/win32/win32_platform.h"
#include "printing/page_layout.h"
#include "printing/preview_settings.h"

#include <algorithm>
#include <cstdint>
#include <exception>

namespace spylerom::printing {

namespace {

// Set only after the window was built, and cleared by the destructor only while it still points at
// that form.
TPrintForm* g_instance = nullptr;

constexpr wchar_t kFormClass[] = L"TPrintForm";
constexpr wchar_t kPageAreaClass[] = L"TPrintPageArea";
// A message number in the WM_APP range, which is for the application's own messages.
constexpr UINT kReportMessage = WM_APP + 16; // a paint's failure, reported outside the paint
const char* const kPlacementName = "UTSKRIFTFORM";
const char* const kApplicationName = "Solvarek Spylerom";

void reportGeneralError(const std::string& text) {
    frame::ReportGeneralError(kApplicationName, text);
}

// The preview is white behind the page, as the paper is.
bool registerClass(const wchar_t* name, WNDPROC procedure, UINT style, LPCWSTR cursor) {
    return gui::win32::registerWindowClass({.name = name,
                                            .procedure = procedure,
                                            .style = style,
                                            .cursor = cursor,
                                            .background = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))});
}

// Alt is not among the mouse message's key flags, so it is read from the keyboard state, where a
// negative value means the key is down.
ShiftState shiftOf(WPARAM keys) {
    return {(keys & MK_SHIFT) != 0, GetKeyState(VK_MENU) < 0, (keys & MK_CONTROL) != 0};
}

} // namespace

// The window as the page layout sees it.
class TPrintForm::View : public PageView {
public:
    explicit View(TPrintForm& form) : form_(form) {}
    std::int32_t clientWidth() const override {
        RECT client{};
        GetClientRect(form_.window_, &client);
        // A client rectangle always starts at 0, 0, so right is the client width.
        return client.right;
    }
    void placePageArea(std::int32_t left, std::int32_t top, std::int32_t width,
                       std::int32_t height) override {
        RECT now{};
        GetWindowRect(form_.PaintBox, &now);
        // GetWindowRect gives screen coordinates; mapping both corners into the form's client area
        // makes them comparable with the layout's values.
        MapWindowPoints(nullptr, form_.window_, reinterpret_cast<POINT*>(&now), 2);
        // Only a real change moves the page area: every paint runs the layout, and a move inside a
        // paint would invalidate the area again.
        if (now.left != left || now.top != top || now.right - now.left != width ||
            now.bottom - now.top != height)
            SetWindowPos(form_.PaintBox, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void beep() override { MessageBeep(0); }

private:
    TPrintForm& form_;
};

// The chosen printer as the print run drives it, with this window's dialog, title and page area.
class TPrintForm::Port : public GdiPrinterPort {
public:
    // The base keeps the form's printer_ for the job calls; device and ready go through printer(),
    // so a default printer is chosen first when none is.
    explicit Port(TPrintForm& form) : GdiPrinterPort(form.printer_), form_(form) {}
    PrinterDevice& device() override { return form_.printer(); }
    bool ready() override { return form_.printer().ready(); }
    bool chooseInDialog() override { return form_.execPrinterSetupDialog(); }
    std::string documentTitle() const override { return form_.DocumentTitle; }
    void clearDocumentTitle() override { form_.DocumentTitle.clear(); }
    DrawingSurface* pageArea() override { return form_.preview_.get(); }
    void reportError(const std::string& text) override { reportGeneralError(text); }
    // The page area keeps the printer page's size until the paint lays it out again.
    void runEnded() override { InvalidateRect(form_.PaintBox, nullptr, TRUE); }

private:
    TPrintForm& form_;
};

// --- Creation and destruction -------------------------------------------------------------

TPrintForm::TPrintForm()
    : view_(std::make_unique<View>(*this)), port_(std::make_unique<Port>(*this)), run_(*port_) {
    buildWindow();
    // When the windows cannot be built, the form is not published as the instance and FormCreate
    // does not run, so placement_ stays null.
    if (!window_)
        return;
    buildMenu();
    g_instance = this;
    FormCreate();
}

TPrintForm::~TPrintForm() {
    // Nothing was built or registered, so there is nothing to store or destroy.
    if (!window_)
        return;
    FormDestroy();
    PageState& s = pageState();
    if (s.View == view_.get())
        s.View = nullptr;
    if (s.Surface == preview_.get())
        s.Surface = nullptr;
    if (g_instance == this)
        g_instance = nullptr;
    // No message of the destruction reaches this half-gone object.
    gui::win32::detachOwner(PaintBox);
    gui::win32::detachOwner(window_);
    DestroyWindow(window_);
    if (PopupMenu1)
        DestroyMenu(PopupMenu1); // and its submenu Zoom1
}

TPrintForm* TPrintForm::instance() {
    return g_instance;
}

void TPrintForm::buildWindow() {
    // The page area keeps its own device context, so that the layout can measure on it while
    // the window is hidden and between paints.
    if (!registerClass(kFormClass, &TPrintForm::formProc, 0, IDC_ARROW) ||
        !registerClass(kPageAreaClass, &TPrintForm::pageAreaProc, CS_OWNDC | CS_HREDRAW | CS_VREDRAW,
                       IDC_CROSS))
        return;
    // WS_CLIPCHILDREN keeps the form's own painting off the page area.
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT frame{0, 0, 554, 392};
    // 554 by 392 is the client size; AdjustWindowRectEx grows it to the outer size this style
    // needs.
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    // The form pointer is passed as the creation parameter for the window procedures' owner
    // lookup.
    window_ = CreateWindowExW(0, kFormClass, platform::widen("Forhåndsvisning").c_str(), style, CW_USEDEFAULT,
                              CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                              nullptr, GetModuleHandleW(nullptr), this);
    if (!window_)
        return;
    PaintBox = CreateWindowExW(0, kPageAreaClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 554, 392, window_,
                               nullptr, GetModuleHandleW(nullptr), this);
    // With CS_OWNDC, GetDC returns the page area's private DC, which lasts as long as the window
    // and backs preview_.
    HDC own = PaintBox ? GetDC(PaintBox) : nullptr;
    if (!own) {
        DestroyWindow(window_);
        // Destroying the form window also destroys its child page area.
        window_ = PaintBox = nullptr;
        return;
    }
    preview_ = std::make_unique<GdiSurface>(own);
    placement_ = std::make_unique<gui::win32::WindowPlacement>(window_);
}

void TPrintForm::buildMenu() {
    PopupMenu1 = CreatePopupMenu();
    // When either menu cannot be created, no items are added and the context menu stays empty.
    Zoom1 = CreatePopupMenu();
    if (!PopupMenu1 || !Zoom1)
        return;
    const auto item = [](HMENU menu, int id, const char* text) {
        AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(id), platform::widen(text).c_str());
    };
    item(PopupMenu1, Oppdater1, "Oppdater");
    item(PopupMenu1, Utskrift1, "Utskrift");
    AppendMenuW(PopupMenu1, MF_SEPARATOR, 0, nullptr); // N1
    item(Zoom1, Zoomin1, "Zoom in");
    item(Zoom1, Zoomut1, "Zoom ut");
    item(Zoom1, Helsiden1, "Hele siden");
    item(Zoom1, Sidebredde1, "Sidebredde");
    // With MF_POPUP the item's id is the submenu's handle, so Zoom1 opens as a submenu.
    AppendMenuW(PopupMenu1, MF_POPUP, reinterpret_cast<UINT_PTR>(Zoom1), L"Zoom");
    item(PopupMenu1, Roter1, "Roter");
}

void TPrintForm::FormCreate() {
    PageState& s = pageState();
    s.View = view_.get();
    ReadPreviewSettings();
    std::string extra;
    frame::RestorePlacement(*placement_, kPlacementName, extra);
}

void TPrintForm::FormShow() {
    layOut();
}

void TPrintForm::FormDestroy() {
    StorePreviewZoom();
    frame::SavePlacement(*placement_, kPlacementName, "");
}

// --- Messages -----------------------------------------------------------------------------

LRESULT CALLBACK TPrintForm::formProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = gui::win32::windowOwner<TPrintForm>(hwnd, message, lParam);
    // window_ is set only after CreateWindowExW returns, so messages sent during creation go to
    // DefWindowProcW.
    if (self && self->window_ == hwnd)
        return gui::win32::guardedMessage("forhåndsvisningen",
                                          [&] { return self->formMessage(message, wParam, lParam); });
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK TPrintForm::pageAreaProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = gui::win32::windowOwner<TPrintForm>(hwnd, message, lParam);
    if (self && self->PaintBox == hwnd) {
        // handled is set only after pageAreaMessage returns, so it tells whether the handler
        // finished.
        bool handled = false;
        const LRESULT result = gui::win32::guardedMessage("forhåndsvisningen", [&] {
            const LRESULT r = self->pageAreaMessage(message, wParam, lParam);
            handled = true;
            return r;
        });
        if (!handled && message == WM_PAINT)
            ValidateRect(hwnd, nullptr); // else the paint comes back at once, for ever
        return result;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT TPrintForm::formMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // Menu items send notification code 0 with no control handle; other WM_COMMAND messages
        // fall through to DefWindowProcW.
        if (HIWORD(wParam) == 0 && lParam == 0) {
            command(LOWORD(wParam));
            return 0;
        }
        break;
    case WM_CLOSE:
        ShowWindow(window_, SW_HIDE); // closing only hides; the next ShowPreview shows it again
        return 0;
    case WM_SHOWWINDOW:
        // A nonzero wParam means the window is being shown.
        if (wParam)
            FormShow();
        break;
    case WM_SIZE:
        placeAfterResize();
        break;
    case kReportMessage: {
        // The text is taken and cleared; paintFailed_ stays set until a paint succeeds, so
        // failures in between are not queued again.
        const std::string text = std::move(pendingReport_);
        pendingReport_.clear();
        if (!text.empty())
            reportGeneralError(text);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT TPrintForm::pageAreaMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(PaintBox, &paint);
        // When BeginPaint gives no DC nothing is drawn, and EndPaint still runs to end the paint.
        if (dc)
            PaintBoxPaint(dc);
        EndPaint(PaintBox, &paint);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // Right presses are not handled here; DefWindowProcW turns the right click into
        // WM_CONTEXTMENU. Coordinates are read as signed shorts, so positions left of or above the
        // area come out negative.
        PaintBoxMouseDown(message == WM_LBUTTONDOWN ? MouseButton::Left : MouseButton::Middle,
                          shiftOf(wParam), static_cast<short>(LOWORD(lParam)),
                          static_cast<short>(HIWORD(lParam)));
        return 0;
    case WM_CONTEXTMENU: {
        // WM_CONTEXTMENU carries screen coordinates, which TrackPopupMenuEx expects.
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (lParam == -1) { // from the keyboard: at the page area's corner
            at = POINT{0, 0};
            ClientToScreen(PaintBox, &at);
        }
        // With window_ as the owner, the chosen item arrives as WM_COMMAND in formMessage.
        TrackPopupMenuEx(PopupMenu1, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, window_, nullptr);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(PaintBox, message, wParam, lParam);
}

void TPrintForm::command(int id) {
    switch (id) {
    case Oppdater1:
        Oppdater1Click();
        break;
    case Utskrift1:
        Utskrift1Click();
        break;
    case Zoomin1:
        Zoomin1Click();
        break;
    case Zoomut1:
        Zoomut1Click();
        break;
    case Helsiden1:
        Helsiden1Click();
        break;
    case Sidebredde1:
        Sidebredde1Click();
        break;
    case Roter1:
        Roter1Click();
        break;
    // Ids that match no menu item are ignored.
    default:
        break;
    }
}

// --- Operations for other windows ---------------------------------------------------------

void TPrintForm::ShowPreview() {
    PageState& s = pageState();
    s.Surface = preview_.get();
    s.Printing = false;
    // A minimized window is restored; otherwise it is shown with the show command from the stored
    // placement.
    if (IsIconic(window_))
        ShowWindow(window_, SW_RESTORE);
    else
        ShowWindow(window_, placement_->showCommand());
    BringWindowToTop(window_);
    SetForegroundWindow(window_);
}

void ShowPreview() {
    if (TPrintForm* form = TPrintForm::instance())
        form->ShowPreview();
}

void PrintPage() {
    if (TPrintForm* form = TPrintForm::instance())
        form->PrintPage();
}

// --- Painting -----------------------------------------------------------------------------

void TPrintForm::PaintBoxPaint(HDC dc) {
    PageState& s = pageState();
    // A paint while a job is open would lay the page out for the printer mid-job; the page
    // area is painted again when the run ends.
    if (s.Printing || run_.active())
        return;
    // The surface lives only during this paint, so Surface is pointed back at preview_ before it
    // goes out of scope, also after a caught failure.
    GdiSurface surface(dc);
    s.Surface = &surface;
    surface.startPage();
    try {
        ResetView();
        if (s.PageDrawRoutine)
            s.PageDrawRoutine();
        // A successful paint rearms the report, so the next failure after it is shown again.
        paintFailed_ = false;
    } catch (const std::exception& e) {
        reportPaintFailure(e.what());
    }
    s.Surface = preview_.get();
}

void TPrintForm::reportPaintFailure(const std::string& text) {
    if (paintFailed_)
        return;
    paintFailed_ = true;
    // Not from inside the paint: a message box there would paint the window again.
    pendingReport_ = text;
    // Posted, not sent: the report runs after this paint, from formMessage.
    PostMessageW(window_, kReportMessage, 0, 0);
}

void TPrintForm::PaintBoxMouseDown(MouseButton button, ShiftState shift, int x, int y) {
    // Only a left press reaches PageClickRoutine, with the position shifted by LeftEdge and
    // TopEdge; for example, (130, 90) with edges 100 and 40 arrives as (30, 50).
    if (button != MouseButton::Left)
        return;
    PageState& s = pageState();
    if (s.PageClickRoutine)
        s.PageClickRoutine(button, shift, x - s.LeftEdge, y - s.TopEdge);
    // RDW_UPDATENOW paints before returning, so the click's effect shows at once.
    RedrawWindow(PaintBox, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// --- Menu commands ------------------------------------------------------------------------

void TPrintForm::layOut() {
    // While Printing is set, ResetView would lay the page out for the printer, so commands do
    // nothing until the run ends.
    if (pageState().Printing)
        return;
    try {
        ResetView();
    } catch (const std::exception& e) {
        reportGeneralError(e.what());
    }
    // TRUE has the background erased with the white class brush before the page is drawn.
    InvalidateRect(PaintBox, nullptr, TRUE);
}

// The page area is centred anew at once: left to the next paint, a page area that a narrower
// window leaves wholly outside its client area would never be painted, so never moved back.
// A layout failure is the paint's to report, not every step of a resize.
void TPrintForm::placeAfterResize() {
    if (!PaintBox)
        return; // still being created
    const PageState& s = pageState();
    // Laid out only when this form's View is the registered one and no print run is open.
    if (s.View == view_.get() && !s.Printing && !run_.active()) {
        try {
            ResetView();
        } catch (const std::exception&) {
        }
    }
    InvalidateRect(PaintBox, nullptr, TRUE);
}

// The page area is all the window shows, so repainting it repaints the window.
void TPrintForm::Oppdater1Click() {
    RedrawWindow(PaintBox, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void TPrintForm::Utskrift1Click() {
    PrintPage();
    ShowPreview();
}

void TPrintForm::Zoomin1Click() {
    ZoomIn();
    layOut();
}

void TPrintForm::Zoomut1Click() {
    ZoomOut();
    layOut();
}

void TPrintForm::Helsiden1Click() {
    // Fits the page to the height of the primary screen in pixels, not to the window.
    FitWholePage(screenSize().cy);
    layOut();
}

void TPrintForm::Sidebredde1Click() {
    FitPageWidth(screenSize().cx);
    layOut();
}

void TPrintForm::Roter1Click() {
    ToggleRotation();
    layOut();
}

SIZE TPrintForm::screenSize() const {
    // The size of the primary monitor in pixels.
    return SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// --- The print run ------------------------------------------------------------------------

GdiPrinter& TPrintForm::printer() {
    // A printer already chosen is kept; while none is, each call tries the default again.
    if (!printer_.ready())
        printer_.useDefault(); // none installed: the run reports it
    return printer_;
}

bool TPrintForm::execPrinterSetupDialog() {
    // With window_ as the owner, the dialog is modal over the preview.
    return printer().setupDialog(window_);
}

void TPrintForm::PrintPage() {
    // The run does the dialog, orientation, job and restoring of the page state through Port.
    run_.run();
}

} // namespace spylerom::printing
