// The main window's widgets: the choices and the status on the left, the information panel
// with its notices on the right, the buttons below, and the menu bar. Positions are pixels of
// the 659 x 375 client area under the menu bar.
#include "mainwindow/ui/spylerom_form.h"

#include "fill/fill_choices.h"
#include "frame/textfil.h"
#include "gui/jpeg_image.h"
#include "mainwindow/notice_texts.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

// The resources of a static library are registered by hand, from the global namespace.
static void registerMainWindowResources() {
    // buildPanel calls this just before loading the emblem from a path under ":/mainwindow/", so
    // the image can be found from the first build of the window.
    Q_INIT_RESOURCE(mainwindow);
}

namespace spylerom::mainwindow {

namespace {

// Navy is the START button's text colour and the colour of Shape1's frame line.
const QColor kNavy(0, 0, 128);
// Light blue is the background of the four choice notices: FyllMemo, RepeatMemo, StasjonMemo and
// BlockMemo.
const QColor kLightBlue(204, 204, 255);
// The frame spans x 305..651 and y 8..367 (305 + 346, 8 + 359), which leaves an 8-pixel margin to
// the right and bottom edges of the 659 x 375 client area.
const QRect kPanelFrame(305, 8, 346, 359); // Shape1; the panel and the notices lie 2 pixels inside

// Builds a font from a family and point size; it is bold only when asked.
QFont fontOf(const QString& family, int pointSize, bool bold = false) {
    QFont font(family, pointSize);
    font.setBold(bold);
    return font;
}

// Each helper makes its widget a child of parent, so Qt deletes it with the parent; the object
// name and a fixed geometry in the parent's pixels are set here.
QLabel* label(const char* name, const QString& text, QWidget* parent, const QRect& geometry) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    return l;
}

// A bar with a range of 0..100 that starts empty and draws no percentage text on itself.
QProgressBar* smoothBar(const char* name, QWidget* parent, const QRect& geometry) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setGeometry(geometry);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

// A non-editable list, so the user can only pick one of its items and the current index is the
// choice.
QComboBox* dropDown(const char* name, QWidget* parent, const QRect& geometry) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(false);
    combo->setGeometry(geometry);
    return combo;
}

// No geometry is given here: buildPanel's layout places these labels, and word wrap breaks long
// texts at the panel's width.
QLabel* panelText(const char* name, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

} // namespace

// Choices sit in the "Valg" group at the top left; the positions of its children are relative to
// the group box.
void TSpyleRomForm::buildChoices(QWidget* client) {
    ValgGruppe = new QGroupBox(QStringLiteral("Valg"), client);
    ValgGruppe->setObjectName("ValgGruppe");
    ValgGruppe->setGeometry(8, 4, 289, 196);

    // Each caption sits 15 pixels above its list (20/35, 63/78, 151/166).
    Label1 = label("Label1", QStringLiteral("Velg stasjon: "), ValgGruppe, {12, 20, 265, 14});
    Stasjon = dropDown("Stasjon", ValgGruppe, {12, 35, 265, 22});
    Label2 = label("Label2", QStringLiteral("fyll med:"), ValgGruppe, {12, 63, 130, 14});
    FyllCombo = dropDown("FyllCombo", ValgGruppe, {12, 78, 130, 22});
    // Names are string_views, which need not end in a null, so their size is passed. An item's
    // index is the name's position in kPatternNames.
    for (const std::string_view name : fill::kPatternNames)
        FyllCombo->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    // The starting text matches the slider's minimum of 1.
    antLabel = label("antLabel", QStringLiteral("1 gjentagelser"), ValgGruppe, {12, 106, 130, 14});
    TrackBar1 = new QSlider(Qt::Horizontal, ValgGruppe);
    TrackBar1->setObjectName("TrackBar1");
    TrackBar1->setGeometry(8, 120, 273, 28);
    // The slider holds repetitions 1..10. With a page step of 1, a click beside the handle moves
    // by one, and each value has a tick.
    TrackBar1->setRange(1, 10);
    TrackBar1->setPageStep(1);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setTickInterval(1);
    Label9 = label("Label9", QStringLiteral("Blokkstørrelse:"), ValgGruppe, {12, 151, 130, 14});
    BlockCombo = dropDown("BlockCombo", ValgGruppe, {12, 166, 130, 22});
    // The same explicit size as above is needed, because choice.text is a string_view as well.
    for (const fill::BlockChoice& choice : fill::kBlockChoices)
        BlockCombo->addItem(
            QString::fromUtf8(choice.text.data(), static_cast<qsizetype>(choice.text.size())));
    BlockCombo->setCurrentIndex(-1); // none in the design; FormCreate picks the start choice

    // Tab order runs Stasjon, FyllCombo, TrackBar1, BlockCombo. buildButtons continues the order
    // from BlockCombo, so buildChoices must run first.
    setTabOrder(Stasjon, FyllCombo);
    setTabOrder(FyllCombo, TrackBar1);
    setTabOrder(TrackBar1, BlockCombo);
}

// The Status group lies below Valg (y 4..200), with the same width of 289.
void TSpyleRomForm::buildStatus(QWidget* client) {
    GroupBox2 = new QGroupBox(QStringLiteral("Status"), client);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setGeometry(8, 206, 289, 124);

    // The progress text is centred over the full inner width of the group.
    plabel = label("plabel", QStringLiteral("0 % ferdig"), GroupBox2, {4, 20, 281, 14});
    plabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // pbar shows the current write operation and pbar2 the whole run, as their tooltips say. Bar
    // below has no tooltip.
    pbar = smoothBar("pbar", GroupBox2, {12, 38, 265, 16});
    pbar->setToolTip(QStringLiteral("Status for gjeldende skriveoperasjon"));
    pbar2 = smoothBar("pbar2", GroupBox2, {12, 60, 265, 16});
    pbar2->setToolTip(QStringLiteral("Total status"));
    status = label("status", QStringLiteral("status"), GroupBox2, {12, 81, 265, 14});
    Bar = smoothBar("Bar", GroupBox2, {12, 99, 265, 16});
}

void TSpyleRomForm::buildButtons(QWidget* client) {
    // The style's cancel icon is set here. Stop starts disabled because no run is going.
    StoppKnapp = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                 QStringLiteral("&Stopp"), client);
    StoppKnapp->setObjectName("StoppKnapp");
    StoppKnapp->setGeometry(8, 338, 137, 29);
    StoppKnapp->setEnabled(false);

    // START is bold, with navy text.
    Startknapp = new QPushButton(QStringLiteral("&START"), client);
    Startknapp->setObjectName("Startknapp");
    Startknapp->setGeometry(160, 338, 137, 29);
    Startknapp->setFont(fontOf(QStringLiteral("MS Sans Serif"), 10, true));
    // Only the Active and Inactive groups turn navy. The Disabled group keeps its greyed text, so
    // a disabled START still looks disabled.
    QPalette navyText = Startknapp->palette();
    navyText.setColor(QPalette::Active, QPalette::ButtonText, kNavy);
    navyText.setColor(QPalette::Inactive, QPalette::ButtonText, kNavy);
    Startknapp->setPalette(navyText);

    // This needs BlockCombo from buildChoices.
    setTabOrder(BlockCombo, StoppKnapp);
    setTabOrder(StoppKnapp, Startknapp);
}

void TSpyleRomForm::buildPanel(QWidget* client) {
    // Shape1 is a plain box two pixels wide. A plain frame draws its lines in WindowText, so
    // setting that colour makes the line navy.
    Shape1 = new QFrame(client);
    Shape1->setObjectName("Shape1");
    Shape1->setGeometry(kPanelFrame);
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setFrameShadow(QFrame::Plain);
    Shape1->setLineWidth(2);
    QPalette navyLine = Shape1->palette();
    navyLine.setColor(QPalette::WindowText, kNavy);
    Shape1->setPalette(navyLine);

    Panel1 = new QFrame(client);
    Panel1->setObjectName("Panel1");
    // Shrinking by two pixels on each side gives 307,10 at 342 x 355, which exactly covers the
    // inside of Shape1's 2-pixel line.
    Panel1->setGeometry(kPanelFrame.adjusted(2, 2, -2, -2));
    Panel1->setFrameShape(QFrame::NoFrame);
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);
    // Without auto-fill the frame would not paint its white Window colour and the window behind
    // would show through.
    Panel1->setAutoFillBackground(true);

    Label8 = panelText("Label8", QStringLiteral("Spylerom programinformasjon."), Panel1);
    QFont title = fontOf(QStringLiteral("Tahoma"), 9, true);
    title.setUnderline(true);
    Label8->setFont(title);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName("Image1");
    // The fixed size keeps the 65 x 65 place in the layout even when no picture loads.
    Image1->setFixedSize(65, 65);
    registerMainWindowResources();
    QString why;
    const QImage emblem = gui::loadJpeg(QStringLiteral(":/mainwindow/spylerom-emblem.jpg"), &why);
    // On failure Image1 stays empty and only a log line is written; the rest of the window is
    // still built.
    if (emblem.isNull())
        frame::WriteLog("FEIL: Kan ikke vise programmets bilde: " + why.toStdString());
    else
        Image1->setPixmap(QPixmap::fromImage(emblem));

    Label3 =
        panelText("Label3",
                  QStringLiteral("Dette programmet fyller ledig plass på den disken du velger med det valgte "
                                 "fyllmønster. Spylerom sletter alle spor av slettede data på disken, uten å "
                                 "skrive over eksisterende filer og data som du har lagret på disken. "),
                  Panel1);
    Label5 = panelText(
        "Label5", QStringLiteral("Spylerom kan kjøres samtidig med at andre programmer kjører."), Panel1);
    Label4 = panelText("Label4",
                       QStringLiteral("Spylerom vil slette all ledig på plass på de stasjoner der du har "
                                      "skriverettigheter til, dvs. harddisker, minnepenner, disketter og "
                                      "nettverksdisker."),
                       Panel1);
    Label6 = panelText("Label6",
                       QStringLiteral("Hvis systemdisken velges kan det forekomme feilmeldinger om for lite "
                                      "diskplass. Desse meldingene kan ignoreres."),
                       Panel1);
    // Starting from Label6's own font keeps its family and size, adding only the italic.
    QFont italic = Label6->font();
    italic.setItalic(true);
    Label6->setFont(italic);
    Label7 =
        panelText("Label7",
                  QStringLiteral("Spylerom er laget på en slik måte at disken ikke kan skades eller gjøres "
                                 "ustabil."),
                  Panel1);

    // Label8 takes stretch 1 and fills the width left beside the image, which sits at the top
    // right.
    auto* top = new QHBoxLayout;
    top->addWidget(Label8, 1, Qt::AlignTop);
    top->addWidget(Image1, 0, Qt::AlignTop | Qt::AlignRight);
    auto* column = new QVBoxLayout(Panel1);
    column->setContentsMargins(8, 6, 6, 8);
    column->setSpacing(8);
    column->addLayout(top);
    // The layout order, not the order of creation, decides the panel's order from top to bottom:
    // Label3, Label5, Label4, Label6, Label7.
    for (QLabel* text : {Label3, Label5, Label4, Label6, Label7})
        column->addWidget(text);
    // The stretch takes the spare height, so the texts stay packed at the top.
    column->addStretch(1);
}

// Each notice copies Panel1's geometry, so buildPanel must run before this.
void TSpyleRomForm::buildNotices(QWidget* client) {
    // Created in this order, so that a later notice lies on top of an earlier one.
    const auto notice = [&](const char* name, const std::vector<std::string>& lines,
                            const QColor& background) {
        auto* memo = new QPlainTextEdit(client);
        memo->setObjectName(name);
        // Every notice covers exactly Panel1, so when one is shown it hides the information text.
        memo->setGeometry(Panel1->geometry());
        memo->setFrameShape(QFrame::NoFrame);
        memo->setReadOnly(true);
        // Notices are read-only and never take focus, so tabbing skips them and the choices keep
        // the focus.
        memo->setFocusPolicy(Qt::NoFocus);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QStringList text;
        for (const std::string& line : lines)
            text << QString::fromStdString(line);
        // The lines are joined with '\n'; an empty list gives an empty notice.
        memo->setPlainText(text.join(QLatin1Char('\n')));
        QPalette colours = memo->palette();
        // Base is the colour a plain text edit fills its text area with.
        colours.setColor(QPalette::Base, background);
        memo->setPalette(colours);
        // All notices start hidden; they are shown later by focus on a choice or by a result.
        memo->hide();
        return memo;
    };
    // The last run's result lies under the choices' notices, which a pointer over a choice shows.
    ResultMemo = notice("ResultMemo", {}, Qt::white);
    FyllMemo = notice("FyllMemo", fyllMemoLines(), kLightBlue);
    RepeatMemo = notice("RepeatMemo", repeatMemoLines(), kLightBlue);
    StasjonMemo = notice("StasjonMemo", stasjonMemoLines(), kLightBlue);
    BlockMemo = notice("BlockMemo", blockMemoLines(), kLightBlue);
    StartMemo = notice("StartMemo", startMemoLines(), Qt::white);
    // VentMemo keeps the window's own Base colour instead of a fixed one.
    VentMemo = notice("VentMemo", ventMemoLines(), palette().color(QPalette::Base));
}

void TSpyleRomForm::buildMenu() {
    // The menu bar of the main window gets the items below, in the order File then Help.
    menuBar()->setObjectName("MainMenu1");
    Fil1 = menuBar()->addMenu(QStringLiteral("&Fil"));
    Fil1->setObjectName("Fil1");
    Vislogg1 = Fil1->addAction(QStringLiteral("Vis loggfil"));
    Vislogg1->setObjectName("Vislogg1");
    VisRapport1 = Fil1->addAction(QStringLiteral("Vis rapport"));
    VisRapport1->setObjectName("VisRapport1");
    VisRapport1->setEnabled(false); // until a run has written one
    Fil1->addSeparator();
    Avslytt1 = Fil1->addAction(QStringLiteral("&Avslutt"));
    Avslytt1->setObjectName("Avslytt1");
    // Ctrl+Q is Avslytt1's shortcut.
    Avslytt1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    Hjelp1 = menuBar()->addMenu(QStringLiteral("&Hjelp"));
    Hjelp1->setObjectName("Hjelp1");
    Systeminformasjon1 = Hjelp1->addAction(QStringLiteral("Systeminformasjon"));
    Systeminformasjon1->setObjectName("Systeminformasjon1");
    Direkteoppdateringfrainternett1 = Hjelp1->addAction(QStringLiteral("Direkte oppdatering fra internett"));
    Direkteoppdateringfrainternett1->setObjectName("Direkteoppdateringfrainternett1");
}

} // namespace spylerom::mainwindow
