// The layout of TSysInfoForm: header, tabs with their labels and fixed captions, bottom panel.
#include "sysinfo/ui/click_label.h"
#include "sysinfo/ui/sysinfo_form.h"

#include "frame/textfil.h"
#include "gui/jpeg_image.h"
#include "sysinfo/build_facts.h"
#include "sysinfo/fact_rows.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

// The resources of a static library are registered by hand, from the global namespace.
static void registerSysInfoResources() {
    // Must run before the logo is loaded from its ":/sysinfo/..." path; until then that path
    // resolves to nothing.
    Q_INIT_RESOURCE(sysinfo);
}

namespace spylerom::sysinfo {

namespace {

// The dark green shared by the title and the maker's notice.
const QColor kTitleGreen(0, 128, 0);

// Every widget gets an object name, because showFacts finds labels by name and addRow derives the
// caption's name from it.
template <typename T> T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& text = {}) {
    return named(new QLabel(text, parent), name);
}

// A ClickLabel switched into link mode; its handler is attached later, in connectHandlers.
ClickLabel* link(QWidget* parent, const char* name, const QString& text = {}) {
    auto* l = named(new ClickLabel(text, parent), name);
    l->setLink(true);
    return l;
}

void makeBold(QLabel* l) {
    QFont font = l->font();
    font.setBold(true);
    l->setFont(font);
}

// A row of a fact grid: the control's fixed caption at the left, the control beside it.
void addRow(QGridLayout* grid, QWidget* control) {
    // The next free row of the grid, so each call appends a caption and control pair below those
    // already there.
    const int row = grid->rowCount();
    // The caption comes from the fact table by the control's object name. A control whose caption
    // there is "" still gets an empty caption label, which keeps column 0 in place for the rows
    // that follow.
    auto* cap = new QLabel(QString::fromStdString(FactCaption(control->objectName().toStdString())),
                           grid->parentWidget());
    // For example, "v_init" gets a caption "v_initCaption" with the text "Init versjon".
    cap->setObjectName(control->objectName() + QStringLiteral("Caption"));
    grid->addWidget(cap, row, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(control, row, 1, Qt::AlignLeft | Qt::AlignTop);
}

// Column 1 stretches, so long paths and values take the spare width, while the captions keep their
// natural width.
QGridLayout* factGrid(QWidget* page) {
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(12);
    grid->setContentsMargins(0, 0, 0, 0);
    // Requires a page made by tabPage, whose layout is a QVBoxLayout; the grid is placed below
    // whatever the page holds so far.
    static_cast<QVBoxLayout*>(page->layout())->addLayout(grid);
    return grid;
}

QWidget* tabPage(const char* name) {
    auto* page = named(new QWidget, name);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(10, 8, 10, 8);
    return page;
}

// The final stretch pushes the page's contents to the top. It is called last, after every item has
// been added.
void endPage(QWidget* page) {
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
}

QGroupBox* group(QWidget* page, const char* name, const QString& title,
                 std::initializer_list<QWidget*> items) {
    auto* box = named(new QGroupBox(title, page), name);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 2, 8, 4);
    column->setSpacing(2);
    for (QWidget* item : items) {
        // The items were created with the page as parent; they are moved into the box so the box's
        // layout owns their placement.
        item->setParent(box);
        column->addWidget(item);
    }
    // Boxes stack on the page in the order of the group calls.
    page->layout()->addWidget(box);
    return box;
}

} // namespace

QWidget* TSysInfoForm::buildHeader() {
    auto* header = named(new QWidget(this), "Panel1");
    header->setFixedHeight(81);
    // Without auto-fill, the white Window colour set below would not be painted behind the header.
    header->setAutoFillBackground(true);
    QPalette white = header->palette();
    white.setColor(QPalette::Window, Qt::white);
    header->setPalette(white);

    Image1 = named(new ClickLabel({}, header), "Image1");
    Image1->setFixedSize(73, 73);
    registerSysInfoResources();
    QString why;
    const QImage logo = gui::loadJpeg(QStringLiteral(":/sysinfo/solvarek-logo.jpg"), &why);
    // A logo that cannot be decoded is logged with the reason and leaves the fixed 73 by 73 label
    // empty, so the header keeps its layout.
    if (logo.isNull())
        frame::WriteLog("FEIL: Kan ikke vise logoen: " + why.toStdString());
    else
        Image1->setPixmap(QPixmap::fromImage(logo));
    Label13 = named(new ClickLabel({}, header), "Label13");
    Label13->setAlignment(Qt::AlignCenter);
    QFont title(QStringLiteral("Tahoma"));
    title.setPixelSize(19);
    title.setBold(true);
    Label13->setFont(title);
    Label16 =
        label(header, "Label16", QStringLiteral("© Solvarek – programvare for små og mellomstore bedrifter"));
    Label16->setAlignment(Qt::AlignCenter);
    QFont small(QStringLiteral("Tahoma"));
    small.setPixelSize(10);
    Label16->setFont(small);
    // The cast gives the initializer list one element type; both labels get the green text colour
    // through their palettes.
    for (QLabel* l : {static_cast<QLabel*>(Label13), Label16}) {
        QPalette green = l->palette();
        green.setColor(QPalette::WindowText, kTitleGreen);
        l->setPalette(green);
    }

    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 4, 8, 4);
    row->addWidget(Image1, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->addStretch(1);
    titles->addWidget(Label13);
    titles->addWidget(Label16);
    titles->addStretch(1);
    row->addLayout(titles, 1);
    return header;
}

QWidget* TSysInfoForm::buildBottom() {
    auto* bottom = named(new QWidget(this), "Panel3");
    bottom->setFixedHeight(48);
    BitBtn1 = named(new QPushButton(QStringLiteral("Lukk"), bottom), "BitBtn1");
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    // As the default button, it takes Enter, and it is connected to accept in connectHandlers.
    BitBtn1->setDefault(true);
    BitBtn1->setAutoDefault(true);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(8, 8, 12, 8);
    row->addStretch(1);
    row->addWidget(BitBtn1);
    return bottom;
}

QWidget* TSysInfoForm::buildProgramTab() {
    QWidget* page = tabPage("TabProgram");
    cProgramnavn = label(page, "cProgramnavn");
    makeBold(cProgramnavn);
    cProgramnavn->setWordWrap(true);
    // Lets the user select and copy the program name.
    cProgramnavn->setTextInteractionFlags(Qt::TextSelectableByMouse);
    page->layout()->addWidget(cProgramnavn);

    QGridLayout* grid = factGrid(page);
    addRow(grid, v_init = label(page, "v_init"));
    addRow(grid, v_build = label(page, "v_build"));
    addRow(grid, n_build = label(page, "n_build"));
    addRow(grid, v_id = label(page, "v_id"));
    addRow(grid, v_Kompilator = link(page, "v_Kompilator"));
    // The tooltip comes from CompilerHint; the click, connected in connectHandlers, opens
    // CompilerHomePage.
    v_Kompilator->setToolTip(QString::fromStdString(CompilerHint()));
    // xmlv spans the page width below the grid, without a caption.
    xmlv = label(page, "xmlv");
    page->layout()->addWidget(xmlv);

    // The parameters: the caption, and to its right the list in the dialog's face colour.
    auto* parameters = new QHBoxLayout;
    lParameter = label(page, "lParameter");
    ParamMemo = named(new QPlainTextEdit(page), "ParamMemo");
    ParamMemo->setReadOnly(true);
    ParamMemo->setFrameShape(QFrame::NoFrame);
    QPalette face = ParamMemo->palette();
    // The list's background takes the dialog's face colour so it reads as plain text rather than
    // an edit field.
    face.setColor(QPalette::Base, face.color(QPalette::Window));
    ParamMemo->setPalette(face);
    ParamMemo->setFixedHeight(64);
    // Hidden until showFacts sets its visibility from ParamMemoVisible.
    ParamMemo->hide();
    parameters->addWidget(lParameter, 0, Qt::AlignTop);
    parameters->addWidget(ParamMemo, 1);
    static_cast<QVBoxLayout*>(page->layout())->addLayout(parameters);
    endPage(page);
    return page;
}

QWidget* TSysInfoForm::buildFilesTab() {
    QWidget* page = tabPage("TabFiler");
    // Tighter margins and spacing than the other pages, because four group boxes are stacked here.
    page->layout()->setContentsMargins(10, 4, 10, 4);
    page->layout()->setSpacing(2);
    group(page, "GroupInifil", QStringLiteral("Inifil"),
          {n_fil = link(page, "n_fil"), nb_fil = link(page, "nb_fil")});
    group(page, "GroupLoggfil", QStringLiteral("Loggfil:"), {eLogfil = link(page, "eLogfil")});
    group(page, "GroupDatamappe", QStringLiteral("Datamappe:"), {cData = link(page, "cData")});
    group(page, "GroupAndre", QStringLiteral("Andre:"), {NotesLabel = link(page, "NotesLabel")});
    endPage(page);
    return page;
}

QWidget* TSysInfoForm::buildWindowsTab() {
    QWidget* page = tabPage("TabWindows");
    QGridLayout* grid = factGrid(page);
    addRow(grid, PhysMem = label(page, "PhysMem"));
    addRow(grid, FreeRes = label(page, "FreeRes"));
    v_platform = label(page, "v_platform");
    // Spans both columns with no caption label, and sits between the memory rows and the folder
    // links.
    grid->addWidget(v_platform, grid->rowCount(), 0, 1, 2);
    addRow(grid, n_system = link(page, "n_system"));
    addRow(grid, ProgramdataLabel = link(page, "ProgramdataLabel"));
    addRow(grid, Innstillinger = link(page, "Innstillinger"));
    addRow(grid, lHosts = link(page, "lHosts"));
    addRow(grid, lLMHosts = link(page, "lLMHosts"));
    endPage(page);
    return page;
}

QWidget* TSysInfoForm::buildTabulantTab() {
    QWidget* page = tabPage("TabTabulant");
    TabulantLabel = link(page, "TabulantLabel");
    makeBold(TabulantLabel);
    TabulantLabel->setToolTip(QStringLiteral("Start Tabulant Database Desktop"));
    // The product's link and its five facts are stacked without captions; their whole text comes
    // from the facts.
    for (QLabel* l :
         {static_cast<QLabel*>(TabulantLabel), Versjon = label(page, "Versjon"), Dato = label(page, "Dato"),
                                               Bruker = label(page, "Bruker"), Peker = label(page, "Peker"),
                                               TabulantCache = label(page, "TabulantCache")})
        page->layout()->addWidget(l);
    endPage(page);
    return page;
}

QWidget* TSysInfoForm::buildSuiteTab() {
    QWidget* page = tabPage("TabBedriftsnav");
    v_firma = link(page, "v_firma");
    v_firma->setToolTip(QString::fromStdString(SuiteHint()));
    page->layout()->addWidget(v_firma);
    auto* database = new QHBoxLayout;
    Label2 = link(page, "Label2", QStringLiteral("Databaseversjon "));
    Label2->setToolTip(QStringLiteral("Gå til Devarts hjemmeside"));
    v_Flash = label(page, "v_Flash");
    database->addWidget(Label2);
    database->addWidget(v_Flash, 1);
    static_cast<QVBoxLayout*>(page->layout())->addLayout(database);
    endPage(page);
    return page;
}

QWidget* TSysInfoForm::buildSpecialTab() {
    QWidget* page = tabPage("TabSpesial");
    Panel2 = named(new QFrame(page), "Panel2");
    Panel2->setFrameShape(QFrame::Panel);
    Panel2->setFrameShadow(QFrame::Sunken);
    auto* column = new QVBoxLayout(Panel2);
    // Each entry pairs the member to fill with the box's object name and caption. Writing through
    // the QCheckBox** sets the member, so connectHandlers can connect it.
    const std::pair<QCheckBox**, std::pair<const char*, const char*>> boxes[] = {
        {&cWinTast, {"cWinTast", "Ikke tillat systemtaster"}},
        {&cWinDisTask, {"cWinDisTask", "Sperr oppgavelinje"}},
        {&cWinStartKnapp, {"cWinStartKnapp", "Sperr startknappen"}},
        {&cWinTray, {"cWinTray", "Skjul systemstatusfelt"}},
        {&cWinShowTask, {"cWinShowTask", "Skjul oppgavelinje"}},
        {&cWinDesktop, {"cWinDesktop", "Skjul skrivebord"}},
    };
    for (const auto& [box, text] : boxes) {
        *box = named(new QCheckBox(QString::fromUtf8(text.second), Panel2), text.first);
        column->addWidget(*box);
    }
    // Disabled until the title is double-clicked.
    Panel2->setEnabled(false);
    // The frame starts disabled, and Label13DblClick enables it.
    page->layout()->addWidget(Panel2);
    endPage(page);
    return page;
}

QWidget* TSysInfoForm::buildReportTab() {
    QWidget* page = tabPage("TabRapport");
    // "Utskrift og forhåndsvisning" reads as one phrase; its first and last words are links.
    auto* phrase = new QHBoxLayout;
    phrase->setSpacing(4);
    // Label14 prints the test page and Label19 previews it. A stretch after the three labels keeps
    // the phrase at the left.
    Label14 = link(page, "Label14", QStringLiteral("Utskrift"));
    Label15 = label(page, "Label15", QStringLiteral("og"));
    Label19 = link(page, "Label19", QStringLiteral("forhåndsvisning"));
    for (QLabel* l : {static_cast<QLabel*>(Label14), Label15, static_cast<QLabel*>(Label19)}) {
        makeBold(l);
        phrase->addWidget(l);
    }
    phrase->addStretch(1);
    static_cast<QVBoxLayout*>(page->layout())->addLayout(phrase);
    QGridLayout* grid = factGrid(page);
    // Gets its caption "Rapportgenerator" from the fact table and its text from showFacts. A click
    // opens the same preview as Label19.
    addRow(grid, RapportLabel = link(page, "RapportLabel"));
    endPage(page);
    return page;
}

} // namespace spylerom::sysinfo
