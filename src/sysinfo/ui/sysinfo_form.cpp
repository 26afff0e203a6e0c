/*
 * Runs the system information dialog: the constructor builds header, tabs and bottom through the
 * build* methods, then connects every link and switch to its handler. Each application-driven show
 * collects the facts afresh and writes them into the labels by object name, through the shared
 * fact table. Each click handler runs its action through the application's general error report,
 * so a failure reaches the user instead of leaving the slot. VisSystemInfo creates a dialog on the
 * stack for each opening, and programParameters supplies the list the dialog shows.
 */
#include "sysinfo/ui/sysinfo_form.h"

#include "frame/frame_ui.h"
#include "frame/launch.h"
#include "printing/page_state.h"
#include "printing/test_page.h"
#include "printing/ui/print_form.h"
#include "sysinfo/build_facts.h"
#include "sysinfo/fact_rows.h"
#include "sysinfo/link_actions.h"
#include "sysinfo/shell_toggles.h"
#include "sysinfo/ui/click_label.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>
#include <functional>

namespace spylerom::sysinfo {

namespace {

// When set, replaces the application's own arguments as the list programParameters returns;
// nullopt means "use the real arguments".
std::optional<std::vector<std::string>> g_parameters;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

std::string text(const QLabel* l) {
    return l->text().toStdString();
}

// Runs a slot's work under the application's general error report.
void guarded(const std::function<void()>& work) {
    // The application's display name goes to the error report, which runs work and handles what it
    // throws.
    frame::GuardedHandler(QGuiApplication::applicationDisplayName().toStdString(), work);
}

// The test page is the page the preview and the printer draw.
void useTestPage() {
    // Both the print and the preview handlers set this first, because the page state's draw
    // routine decides what they render.
    printing::pageState().PageDrawRoutine = printing::TestPage;
}

} // namespace

// The order matters: the build* methods create every member widget, and connectHandlers runs last
// because it connects those members; connecting earlier would use null pointers.
TSysInfoForm::TSysInfoForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SysInfoForm"));
    setWindowTitle(QStringLiteral("Solvarek systeminformasjon"));
    // A fixed dialog border with the system menu and its close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // The header (fixed 81 high) and the bottom (fixed 48 high) take their share, and the tab
    // widget, with stretch 1, gets the rest of the 375.
    setFixedSize(527, 375);

    QWidget* header = buildHeader();
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(true);
    PageControl1->tabBar()->setExpanding(false);
    PageControl1->addTab(buildProgramTab(), QStringLiteral("Program"));
    PageControl1->addTab(buildFilesTab(), QStringLiteral("Filer og mapper"));
    PageControl1->addTab(buildWindowsTab(), QStringLiteral("Windows"));
    PageControl1->addTab(buildTabulantTab(), QStringLiteral("Tabulant"));
    PageControl1->addTab(buildSuiteTab(), QStringLiteral("Bedriftsnav"));
    // addTab returns the new tab's index, which is kept so that this tab can be hidden and
    // disabled below without counting tabs.
    const int special = PageControl1->addTab(buildSpecialTab(), QStringLiteral("Spesial"));
    PageControl1->addTab(buildReportTab(), QStringLiteral("Rapport"));
    // Nothing in the program shows this tab's button: the user cannot reach it. A hidden button
    // is still a step for the tab bar's arrow keys, Ctrl+Tab and the wheel; a disabled one is
    // not. Only the button is disabled: the page keeps its own state (Panel2 is enabled by the
    // title's double-click).
    PageControl1->setTabVisible(special, false);
    PageControl1->tabBar()->setTabEnabled(special, false);
    // The dialog always opens on "Program", the first tab added.
    PageControl1->setCurrentIndex(0);
    QWidget* bottom = buildBottom();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(PageControl1, 1);
    column->addWidget(bottom);

    connectHandlers();
}

TSysInfoForm::~TSysInfoForm() = default;

void TSysInfoForm::connectHandlers() {
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Image1, &ClickLabel::doubleClicked, this, &TSysInfoForm::Image1DblClick);
    connect(Label13, &ClickLabel::doubleClicked, this, &TSysInfoForm::Label13DblClick);
    // Pairs each clickable label with its handler, so that adding a link means adding one entry
    // here.
    const std::pair<ClickLabel*, void (TSysInfoForm::*)()> links[] = {
        {v_Kompilator, &TSysInfoForm::v_KompilatorClick},
        {n_fil, &TSysInfoForm::n_filClick},
        {nb_fil, &TSysInfoForm::nb_filClick},
        {eLogfil, &TSysInfoForm::eLogfilClick},
        {cData, &TSysInfoForm::cDataClick},
        {NotesLabel, &TSysInfoForm::NotesLabelClick},
        {n_system, &TSysInfoForm::n_systemClick},
        {ProgramdataLabel, &TSysInfoForm::ProgramdataLabelClick},
        {Innstillinger, &TSysInfoForm::InnstillingerClick},
        {lHosts, &TSysInfoForm::lHostsClick},
        {lLMHosts, &TSysInfoForm::lLMHostsClick},
        {TabulantLabel, &TSysInfoForm::TabulantLabelClick},
        {v_firma, &TSysInfoForm::v_firmaClick},
        {Label2, &TSysInfoForm::Label2Click},
        {Label14, &TSysInfoForm::Label14Click},
        {Label19, &TSysInfoForm::Label19Click},
        {RapportLabel, &TSysInfoForm::RapportLabelClick},
    };
    for (const auto& [label, handler] : links)
        connect(label, &ClickLabel::clicked, this, handler);
    // Each switch acts on its new state.
    const std::pair<QCheckBox*, void (*)(bool)> switches[] = {
        {cWinTast, &cWinTastClick},
        {cWinDisTask, &cWinDisTaskClick},
        {cWinStartKnapp, &cWinStartKnappClick},
        {cWinTray, &cWinTrayClick},
        {cWinShowTask, &cWinShowTaskClick},
        {cWinDesktop, &cWinDesktopClick},
    };
    // The lambda captures only the function pointer; the inner lambda runs at once inside guarded,
    // so referring to action by reference is valid.
    for (const auto& [box, action] : switches)
        connect(box, &QCheckBox::clicked, this,
                [action](bool checked) { guarded([&] { action(checked); }); });
}

void TSysInfoForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only shows the application asks for refill the labels; spontaneous ones come from the window
    // system, for example restoring from minimized, and leave the current facts in place.
    if (!event->spontaneous()) {
        guarded([this] { FormShow(); });
        // Focus goes to the close button, so Enter and Space close the dialog.
        BitBtn1->setFocus();
    }
}

void TSysInfoForm::FormShow() {
    // The locale's thousands separator is passed on so that numbers such as memory sizes are
    // grouped the way the user's locale writes them.
    const QString separator = QLocale().groupSeparator();
    showFacts(CollectSystemFacts(programParameters(), separator.toStdString()));
}

void TSysInfoForm::showFacts(const SystemFacts& f) {
    // findChild searches all descendants for a QLabel with exactly the row's control name; a row
    // with no matching label is skipped without notice. Caption labels carry a "Caption" suffix,
    // so they never match.
    for (const FactRow& row : FactRows(f))
        if (auto* l = findChild<QLabel*>(QString::fromStdString(row.control)))
            l->setText(qs(row.text));
    // Cleared first so that a second showing does not append the parameters again below the old
    // ones.
    ParamMemo->clear();
    for (const auto& parameter : f.ParamMemo)
        ParamMemo->appendPlainText(qs(parameter));
    ParamMemo->setVisible(f.ParamMemoVisible);
}

void TSysInfoForm::Image1DblClick() {
    // A shortcut that cannot be written reaches the user with the reason.
    guarded([] { frame::CreateDesktopShortcut(); });
}

void TSysInfoForm::Label13DblClick() {
    // Only the frame holding the switches is enabled; the "Spesial" tab button stays hidden and
    // disabled.
    Panel2->setEnabled(true);
}

void TSysInfoForm::v_KompilatorClick() {
    guarded([] { OpenWithRegisteredProgram(CompilerHomePage()); });
}

void TSysInfoForm::n_filClick() {
    guarded([] { OpenSettingsFile(); });
}

void TSysInfoForm::nb_filClick() {
    guarded([] { OpenUserSettingsFile(); });
}

void TSysInfoForm::eLogfilClick() {
    guarded([] { OpenLogFile(); });
}

void TSysInfoForm::cDataClick() {
    // The link's own text, as filled by showFacts, is the folder handed to the explorer; the same
    // pattern reads the target from the label in the handlers that follow.
    guarded([this] { StartExplorerOn(text(cData)); });
}

void TSysInfoForm::NotesLabelClick() {
    guarded([this] { OpenWithRegisteredProgram(text(NotesLabel)); });
}

void TSysInfoForm::n_systemClick() {
    guarded([this] { StartExplorerOn(text(n_system)); });
}

void TSysInfoForm::ProgramdataLabelClick() {
    guarded([this] { OpenWithRegisteredProgram(text(ProgramdataLabel)); });
}

void TSysInfoForm::InnstillingerClick() {
    guarded([this] { OpenWithRegisteredProgram(text(Innstillinger)); });
}

void TSysInfoForm::lHostsClick() {
    guarded([this] { OpenInNotepad(text(lHosts)); });
}

void TSysInfoForm::lLMHostsClick() {
    guarded([this] { OpenInNotepad(text(lLMHosts)); });
}

void TSysInfoForm::TabulantLabelClick() {
    guarded([] { StartTabulant(); });
}

void TSysInfoForm::v_firmaClick() {
    guarded([] { OpenWithRegisteredProgram(kSuiteHomePage); });
}

void TSysInfoForm::Label2Click() {
    guarded([] { OpenWithRegisteredProgram(kDatabaseMakerHomePage); });
}

void TSysInfoForm::Label14Click() {
    guarded([] {
        useTestPage();
        printing::PrintPage();
    });
}

void TSysInfoForm::Label19Click() {
    guarded([] {
        useTestPage();
        printing::ShowPreview();
    });
}

void TSysInfoForm::RapportLabelClick() {
    // Clicking the report generator's line does the same as the "forhåndsvisning" link: it sets
    // the test page and opens the preview.
    Label19Click();
}

namespace {

// The window the dialog opens centred on: the active one (whose menu opened it), else the first
// visible ordinary window (when the system gave the focus elsewhere).
QWidget* ownerWindow() {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // Falls back to the first visible top-level widget of ordinary window type, which skips
    // dialogs, tool windows and popups. If there is none, the dialog gets no parent.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Window)
            return w;
    return nullptr;
}

} // namespace

void VisSystemInfo() {
    // Each call builds a new dialog on the stack, so every opening starts from fresh widgets and
    // the dialog is destroyed when exec returns.
    TSysInfoForm dialog(ownerWindow());
    // Modal to the window that opened it, so the preview it opens stays usable meanwhile.
    dialog.setWindowModality(Qt::WindowModal);
    // exec blocks in its own event loop until the dialog is accepted or closed.
    dialog.exec();
}

std::vector<std::string> programParameters() {
    if (g_parameters)
        return *g_parameters;
    std::vector<std::string> parameters;
    const QStringList arguments = QCoreApplication::arguments();
    // Index 0 is the program path and is skipped; for arguments {"prog", "/a", "b"}, the list is
    // {"/a", "b"}.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        parameters.push_back(arguments[i].toStdString());
    return parameters;
}

void setProgramParameters(std::optional<std::vector<std::string>> parameters) {
    // Passing nullopt clears the replacement, so later calls read the application's arguments
    // again.
    g_parameters = std::move(parameters);
}

} // namespace spylerom::sysinfo
