/*
 * Implements the Qt preview window: a top-level widget whose one child, PageAreaWidget, passes its
 * paints and mouse presses to the form, which lays out and draws the page through the shared page
 * state. Two adapters connect the form to the printing model. View gives the layout the form's
 * width and lets it place the page area. Port gives the print run a QPrinter created on first use,
 * the setup dialog, a QPainter whose begin opens the job, and the preview surface to return to.
 * The constructor builds the widgets before it registers View and reads the settings, and the
 * destructor stores them and clears any page-state pointers that are still its own.
 */
#include "printing/ui/print_form.h"

#include "frame/frame_ui.h"
#include "frame/placement.h"
#include "frame/settings.h"
#include "frame/textfil.h"
#include "printing/page_layout.h"
#include "printing/preview_settings.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace spylerom::printing {

namespace {

// Set by the constructor and cleared by the destructor only while it still points at that form, so
// a later form replaces an earlier one as instance().
TPrintForm* g_instance = nullptr;

// Settings key under which FormCreate restores the window placement and FormDestroy saves it.
const char* const kPlacementName = "UTSKRIFTFORM";

// Builds ShiftState in the order shift, alt, control, the same order the Win32 window's shiftOf
// uses.
ShiftState shiftOf(Qt::KeyboardModifiers modifiers) {
    return {modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::AltModifier),
            modifiers.testFlag(Qt::ControlModifier)};
}

} // namespace

void reportGeneralError(const std::string& text) {
    frame::ReportGeneralError(QGuiApplication::applicationDisplayName().toStdString(), text);
}

// --- The page area ------------------------------------------------------------------------

PageAreaWidget::PageAreaWidget(TPrintForm& form, QWidget* parent) : QWidget(parent), form_(form) {}

// The event's region is ignored: every paint lays out and draws the whole page again.
void PageAreaWidget::paintEvent(QPaintEvent*) {
    form_.PaintBoxPaint();
}

// The press position is relative to the page area; PaintBoxMouseDown then turns it into page
// coordinates.
void PageAreaWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Left, right and middle presses are passed on, though the form acts only on the left; any
    // other button returns here. Right clicks also reach the context menu through
    // customContextMenuRequested.
    MouseButton button = MouseButton::Left;
    if (event->button() == Qt::RightButton)
        button = MouseButton::Right;
    else if (event->button() == Qt::MiddleButton)
        button = MouseButton::Middle;
    else if (event->button() != Qt::LeftButton)
        return;
    form_.PaintBoxMouseDown(button, shiftOf(event->modifiers()), at.x(), at.y());
}

// The window as the page layout sees it.
class TPrintForm::View : public PageView {
public:
    explicit View(TPrintForm& form) : form_(form) {}
    // The width of the whole form, which is the page area's parent, so the layout centres the page
    // in the window.
    std::int32_t clientWidth() const override { return form_.width(); }
    void placePageArea(std::int32_t left, std::int32_t top, std::int32_t width,
                       std::int32_t height) override {
        // Qt widgets cannot be larger than QWIDGETSIZE_MAX, so a page laid out at a high zoom is
        // clamped to that size rather than passed on.
        const QRect wanted(left, top, std::min(width, QWIDGETSIZE_MAX), std::min(height, QWIDGETSIZE_MAX));
        // Every paint runs the layout, so the geometry is set only when it changes; otherwise each
        // paint would move the widget and queue another paint.
        if (form_.PaintBox->geometry() != wanted)
            form_.PaintBox->setGeometry(wanted);
    }
    void beep() override { QApplication::beep(); }

private:
    TPrintForm& form_;
};

// The QPrinter as the print run drives it; the job opens when the painter begins on the printer.
class TPrintForm::Port : public PrinterPort {
public:
    explicit Port(TPrintForm& form) : form_(form) {}
    PrinterDevice& device() override {
        // Called only so that printer_ and printerDevice_ exist, which makes the dereference below
        // valid.
        form_.printer();
        return *form_.printerDevice_;
    }
    bool chooseInDialog() override { return form_.execPrinterSetupDialog(); }
    bool ready() override { return form_.printerReady(); }
    void setJobTitle(const std::string& title) override {
        form_.printer().setDocName(QString::fromStdString(title));
    }
    // The job opens in attach, when painter_ begins on the printer, so there is nothing to start
    // here.
    bool startJob() override { return true; }
    std::unique_ptr<DrawingSurface> createSurface() override { return form_.createPrinterSurface(); }
    bool attach(DrawingSurface& surface) override {
        // Begins painter_ on the printer, which opens the job; when that fails, the surface is
        // left unattached.
        if (!form_.attachPrinter(painter_))
            return false;
        static_cast<PainterSurface&>(surface).attach(&painter_); // the one createSurface made
        return true;
    }
    // Ending the painter finishes the job; it returns false when the painter was not active.
    bool endJob() override { return painter_.end(); }
    void abortJob() override {
        // Only an active painter is ended, so after a failed attach this does nothing.
        if (painter_.isActive())
            painter_.end();
    }
    std::string documentTitle() const override { return form_.DocumentTitle.toStdString(); }
    void clearDocumentTitle() override { form_.DocumentTitle.clear(); }
    // The surface the run points the page state back at when it ends.
    DrawingSurface* pageArea() override { return &form_.preview_; }
    void reportError(const std::string& text) override { reportGeneralError(text); }
    // Paints were skipped while the run was active, so the page area is queued for a paint again.
    void runEnded() override { form_.PaintBox->update(); }

private:
    TPrintForm& form_;
    // Owned by the port so that one painter spans attach through endJob.
    QPainter painter_;
};

// --- Creation and destruction -------------------------------------------------------------

TPrintForm::TPrintForm(QWidget* parent)
    : QWidget(parent, Qt::Window), view_(std::make_unique<View>(*this)), placement_(*this), preview_(this),
      port_(std::make_unique<Port>(*this)), run_(*port_) {
    // The widgets and menu exist before FormCreate registers View, so View::placePageArea never
    // sees a null PaintBox.
    buildWindow();
    buildMenu();
    g_instance = this;
    FormCreate();
}

TPrintForm::~TPrintForm() {
    // Zoom and placement are stored while the form is still whole; the page state is cleared only
    // where it still names this form's View or preview surface, since another form may have set
    // them.
    FormDestroy();
    PageState& s = pageState();
    if (s.View == view_.get())
        s.View = nullptr;
    if (s.Surface == &preview_)
        s.Surface = nullptr;
    if (g_instance == this)
        g_instance = nullptr;
}

TPrintForm* TPrintForm::instance() {
    return g_instance;
}

void TPrintForm::buildWindow() {
    setObjectName(QStringLiteral("TPrintForm"));
    setWindowTitle(QStringLiteral("Forhåndsvisning"));
    // The window's background is white, like the paper behind the page.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    // The starting size; a placement restored in FormCreate may replace it.
    resize(554, 392);
    preview_.setKeepTurnedText(true);

    // Parented to the form, so Qt deletes it with the form.
    PaintBox = new PageAreaWidget(*this, this);
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    PaintBox->setCursor(Qt::CrossCursor);
    PaintBox->setAutoFillBackground(true);
    PaintBox->setContextMenuPolicy(Qt::CustomContextMenu);
    // The page-area point is mapped to global coordinates because QMenu::popup takes screen
    // positions.
    connect(PaintBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(PaintBox->mapToGlobal(at)); });
}

void TPrintForm::buildMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Creates a named action in menu and connects its triggered signal to the given member handler
    // through the pointer to member.
    auto item = [this](QMenu* menu, const char* name, const QString& text, void (TPrintForm::*handler)()) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };
    Oppdater1 = item(PopupMenu1, "Oppdater1", QStringLiteral("Oppdater"), &TPrintForm::Oppdater1Click);
    Utskrift1 = item(PopupMenu1, "Utskrift1", QStringLiteral("Utskrift"), &TPrintForm::Utskrift1Click);
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Zoom1 = PopupMenu1->addMenu(QStringLiteral("Zoom"));
    Zoom1->setObjectName(QStringLiteral("Zoom1"));
    Zoomin1 = item(Zoom1, "Zoomin1", QStringLiteral("Zoom in"), &TPrintForm::Zoomin1Click);
    Zoomut1 = item(Zoom1, "Zoomut1", QStringLiteral("Zoom ut"), &TPrintForm::Zoomut1Click);
    Helsiden1 = item(Zoom1, "Helsiden1", QStringLiteral("Hele siden"), &TPrintForm::Helsiden1Click);
    Sidebredde1 = item(Zoom1, "Sidebredde1", QStringLiteral("Sidebredde"), &TPrintForm::Sidebredde1Click);
    Roter1 = item(PopupMenu1, "Roter1", QStringLiteral("Roter"), &TPrintForm::Roter1Click);
}

void TPrintForm::FormCreate() {
    PageState& s = pageState();
    s.View = view_.get();
    // The zoom and rotation are read before the placement is restored; extra receives any text
    // stored with the placement and is not used further.
    ReadPreviewSettings();
    std::string extra;
    frame::RestorePlacement(placement_, kPlacementName, extra);
}

void TPrintForm::FormShow() {
    layOut();
}

void TPrintForm::FormDestroy() {
    // Runs from the destructor: the current zoom and the window placement are written back under
    // kPlacementName.
    StorePreviewZoom();
    frame::SavePlacement(placement_, kPlacementName, "");
}

void TPrintForm::showEvent(QShowEvent* event) {
    // Each time the window is shown, including after ShowPreview, the page is laid out again for
    // the current size.
    QWidget::showEvent(event);
    FormShow();
}

void TPrintForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The page area is centred anew by the layout that every paint runs.
    PaintBox->update();
}

// --- Operations for other windows ---------------------------------------------------------

void TPrintForm::ShowPreview() {
    PageState& s = pageState();
    // Points the next paints at the screen surface and clears Printing, so that a paint is not
    // skipped after a run.
    s.Surface = &preview_;
    s.Printing = false;
    show();
    raise();
    activateWindow();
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

void TPrintForm::PaintBoxPaint() {
    // Every paint points Surface at the preview, attaches a painter on the page area and starts a
    // page before the layout and drawing run.
    PageState& s = pageState();
    // A paint while a job is open would lay the page out for the printer mid-job; the page
    // area is painted again when the run ends.
    if (s.Printing || run_.active())
        return;
    QPainter painter(PaintBox);
    s.Surface = &preview_;
    preview_.attach(&painter);
    preview_.startPage();
    try {
        ResetView();
        // With no PageDrawRoutine set, only the layout runs and the page area shows its
        // background.
        if (s.PageDrawRoutine)
            s.PageDrawRoutine();
        // A successful paint rearms the report, so the next failure after it is shown again.
        paintFailed_ = false;
    } catch (const std::exception& e) {
        reportPaintFailure(e.what());
    }
    // The catch returns here as well, so the painter is detached before it goes out of scope.
    preview_.detach();
}

void TPrintForm::reportPaintFailure(const std::string& text) {
    // While paints keep failing, only the first failure is reported.
    if (paintFailed_)
        return;
    paintFailed_ = true;
    // Not from inside the paint: a message box there would paint the window again.
    QTimer::singleShot(0, this, [text] { reportGeneralError(text); });
}

// Only a left press reaches PageClickRoutine, with the position shifted by LeftEdge and TopEdge;
// for example, a press at (130, 90) with edges 100 and 40 arrives as (30, 50).
void TPrintForm::PaintBoxMouseDown(MouseButton button, ShiftState shift, int x, int y) {
    if (button != MouseButton::Left)
        return;
    PageState& s = pageState();
    if (s.PageClickRoutine)
        s.PageClickRoutine(button, shift, x - s.LeftEdge, y - s.TopEdge);
    // repaint paints at once, so the click's effect shows before the next event is handled.
    PaintBox->repaint();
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
    // update only queues a paint; the paint runs the layout again itself.
    PaintBox->update();
}

// The page area is all the window shows, so repainting it repaints the window.
void TPrintForm::Oppdater1Click() {
    // Unlike update, repaint paints at once.
    PaintBox->repaint();
}

void TPrintForm::Utskrift1Click() {
    // PrintPage leaves Surface on the page area and Printing off; ShowPreview then shows the
    // window and brings it to the front.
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
    // Fits the page to the screen's height, not to the window's.
    FitWholePage(screenSize().height());
    layOut();
}

void TPrintForm::Sidebredde1Click() {
    FitPageWidth(screenSize().width());
    layOut();
}

void TPrintForm::Roter1Click() {
    ToggleRotation();
    layOut();
}

QSize TPrintForm::screenSize() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the default QSize, -1 by -1, is what the fit commands receive.
    return screen ? screen->size() : QSize();
}

// --- The print run ------------------------------------------------------------------------

QPrinter& TPrintForm::printer() {
    if (!printer_) {
        // HighResolution makes the page use the printer's own resolution instead of the screen's.
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printerDevice_ = std::make_unique<QtPrinterDevice>(*printer_);
    }
    return *printer_;
}

bool TPrintForm::execPrinterSetupDialog() {
    QPrintDialog dialog(&printer(), nullptr);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog1"));
    // One page is printed, so the page range and collation choices are not offered.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, false);
    return dialog.exec() == QDialog::Accepted;
}

std::unique_ptr<PainterSurface> TPrintForm::createPrinterSurface() {
    return std::make_unique<PainterSurface>(&printer());
}

bool TPrintForm::attachPrinter(QPainter& painter) {
    // QPainter::begin on a QPrinter opens the print job.
    return painter.begin(&printer());
}

bool TPrintForm::printerReady() {
    QPrinter& p = printer();
    // PDF output is ready once it has a file name; a printer must be valid and have a name.
    if (p.outputFormat() == QPrinter::PdfFormat)
        return !p.outputFileName().isEmpty();
    return p.isValid() && !p.printerName().isEmpty();
}

void TPrintForm::PrintPage() {
    // The run does the dialog, orientation, job and restoring of the page state through Port.
    run_.run();
}

} // namespace spylerom::printing
