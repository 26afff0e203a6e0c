// START, Stop and closing the window against a real, small loop-mounted disk image: the run
// goes to its end, or stops and cleans up, and the window follows it.
#include "form_fixture.h"

#include "frame/textfil.h"
#include "gui/screen_cursor.h"
#include "printing/page_state.h"
#include "support/loop_image.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sys/statvfs.h>

namespace spylerom::test {
namespace {

using mainwindow::TSpyleRomForm;

// The start settings a test applies to the window before START. fill and block are indexes into
// the FyllCombo and BlockCombo lists, so fill 0 picks the first entry, which the layout tests show
// as "Null".
struct Choices {
    int fill = 0;  // FyllCombo
    int block = 7; // BlockCombo: 65536
    // Goes to TrackBar1, whose range the layout tests check as 1 to 10.
    int repetitions = 1;
};

// Adds a loop-mounted image mapped as Z: to the window fixture. makeImage must run before
// openOnImage, because openOnImage dereferences image_ and expects the drive to be mapped already.
class RunTest : public FormTest {
protected:
    // A fresh image as drive Z:, the only drive the window lists.
    bool makeImage(LoopImage::Options options) {
        std::string why;
        // When loop images cannot be made on this machine, the reason is kept and false is
        // returned, so REQUIRE_IMAGE skips the test instead of failing it.
        if (!LoopImage::available(&why)) {
            skipReason_ = why;
            return false;
        }
        image_ = std::make_unique<LoopImage>(options);
        // A failed image is reported as a test failure. skipReason_ stays empty, so REQUIRE_IMAGE
        // then returns without skipping.
        if (!image_->ok()) {
            ADD_FAILURE() << image_->error();
            return false;
        }
        // Has to happen before openForm, because openOnImage asserts right after building the
        // window that this is its one listed drive.
        platform_.map('Z', image_->mountPoint());
        return true;
    }

    // Opens the window on the image with the given choices.
    void openOnImage(const Choices& choices) {
        openForm();
        auto* stasjon = child<QComboBox>("Stasjon");
        // The drive entry's text is the letter and the mount point in brackets, e.g. "Z:
        // [/mnt/x]", and it must already be the selected one.
        ASSERT_EQ(stasjon->count(), 1);
        ASSERT_EQ(stasjon->currentText().toStdString(), "Z: [" + image_->mountPoint() + "]");
        // These setters go through the widgets, so the window's own change handlers run just as
        // they would for a user's choice.
        child<QComboBox>("FyllCombo")->setCurrentIndex(choices.fill);
        child<QComboBox>("BlockCombo")->setCurrentIndex(choices.block);
        child<QSlider>("TrackBar1")->setValue(choices.repetitions);
    }

    // The tests read the final state right after this returns, so a whole run, passes and clean-up
    // included, takes place inside this one click.
    void clickStart() { QTest::mouseClick(child<QWidget>("Startknapp"), Qt::LeftButton); }

    // Builds the status text the window is expected to show for the image. It returns an empty
    // string when statvfs fails, so a comparison with it fails visibly.
    std::string statusOfImage() {
        struct statvfs st {};
        if (statvfs(image_->mountPoint().c_str(), &st) != 0)
            return {};
        // Free space is f_bavail (blocks open to unprivileged users) times the fragment size, in
        // long long, truncated to whole MiB by two divisions. Example: 7000 blocks of 4096 bytes
        // is 28,672,000 bytes, 28000 KiB, 27 MB.
        const long long freeMB = static_cast<long long>(st.f_bavail) * st.f_frsize / 1024 / 1024;
        const long long totalMB = static_cast<long long>(st.f_blocks) * st.f_frsize / 1024 / 1024;
        return std::to_string(freeMB) + " MB ledig av " + std::to_string(totalMB) + " MB";
    }

    // The state a finished or stopped run must leave: START enabled and focused, Stop disabled,
    // the choices and the drive list usable again, both run notices hidden, no override cursor,
    // and the engine marked as no longer writing.
    void expectIdle() {
        EXPECT_TRUE(child<QWidget>("Startknapp")->isEnabled());
        EXPECT_TRUE(child<QWidget>("Startknapp")->hasFocus());
        EXPECT_FALSE(child<QWidget>("StoppKnapp")->isEnabled());
        EXPECT_TRUE(child<QWidget>("ValgGruppe")->isEnabled());
        EXPECT_TRUE(child<QWidget>("Stasjon")->isEnabled());
        EXPECT_FALSE(child<QWidget>("StartMemo")->isVisible());
        EXPECT_FALSE(child<QWidget>("VentMemo")->isVisible());
        EXPECT_EQ(gui::screenCursor(), std::nullopt) << "the normal pointer is back";
        EXPECT_TRUE(form_->engine().state().WritingStopped);
    }

    // Empty means makeImage failed with a reported failure rather than an unavailable loop device.
    std::string skipReason_;
    std::unique_ptr<LoopImage> image_;
};

// Returns from the test body, so it belongs at the top of a test. It is variadic because a
// designated-initializer list like {.sizeMiB = 16, .readOnly = true} contains a comma that would
// otherwise split it into two macro arguments.
#define REQUIRE_IMAGE(...)                                                                                   \
    if (!makeImage(__VA_ARGS__)) {                                                                           \
        if (!skipReason_.empty())                                                                            \
            GTEST_SKIP() << skipReason_;                                                                     \
        return;                                                                                              \
    }

TEST_F(RunTest, StartsByItsKeyWithinTheKeysOwnEvent) {
    REQUIRE_IMAGE({.sizeMiB = 32});
    openOnImage({});
    // No message is handled after the key: a click put off for the button's pressed look would
    // not have run yet.
    QTest::keyClick(form_.get(), Qt::Key_S, Qt::AltModifier);
    // With the default choices (first fill, largest block, one pass), a full run logs exactly one
    // START and one STOPP line and leaves no fill file behind.
    EXPECT_EQ(logLinesWith("START: Z: [").size(), 1u);
    EXPECT_EQ(logLinesWith("STOPP: Z: [").size(), 1u);
    EXPECT_TRUE(fillFilesIn(image_->mountPoint()).empty());
    expectIdle();
}

TEST_F(RunTest, StartRunsEveryPassToTheEndAndReturnsToIdle) {
    REQUIRE_IMAGE({.sizeMiB = 32});
    // Remains of a deleted file that the fill must overwrite.
    const std::string marker = "MAINWINDOW-DELETED-SECRET-7f3a";
    {
        std::ofstream secret(image_->mountPoint() + "/secret.txt", std::ios::binary);
        for (int i = 0; i < 20000; ++i)
            secret << marker << '\n';
    }
    // Syncs so the marker reaches the image before the file is removed; the second sync makes the
    // removal land too. Otherwise the final count could be zero without the fill overwriting
    // anything.
    image_->sync();
    std::filesystem::remove(image_->mountPoint() + "/secret.txt");
    image_->sync();

    // Second fill entry, largest block, two passes, so every per-pass log line below is expected
    // twice.
    openOnImage({.fill = 1, .block = 7, .repetitions = 2});
    clickStart();

    expectIdle();
    EXPECT_EQ(child<QProgressBar>("pbar")->value(), 100);
    EXPECT_EQ(child<QProgressBar>("pbar2")->value(), 100);
    EXPECT_TRUE(child<QLabel>("plabel")->text().contains(QStringLiteral("% ferdig, 100 % av total")))
        << child<QLabel>("plabel")->text().toStdString();
    // Compared only after the run, once the fill files are deleted, so the free space shown has to
    // match the drive's real free space again.
    EXPECT_EQ(child<QLabel>("status")->text().toStdString(), statusOfImage()) << "the drive's space is back";
    EXPECT_EQ(logLinesWith("Valgt stasjon: Z: [" + image_->mountPoint() + "]").size(), 2u);
    EXPECT_EQ(logLinesWith("START: Z: [").size(), 2u);
    // The general " bytes blokkstørrelse" count and the exact-size count are both 2, so the
    // block-size line appears exactly once per pass and only in this form.
    EXPECT_EQ(logLinesWith(" bytes blokkstørrelse").size(), 2u);
    EXPECT_EQ(logLinesWith("65537 bytes blokkstørrelse").size(), 2u);
    EXPECT_EQ(logLinesWith("STOPP: Z: [").size(), 2u);
    EXPECT_EQ(logLinesWith("Sletter fil nr. 1").size(), 2u);
    // The stop line is written only when a run is stopped. A run that goes to its end has none.
    EXPECT_TRUE(logLinesWith("Stopper fylling av disk").empty());
    EXPECT_TRUE(fillFilesIn(image_->mountPoint()).empty());

    // The run's erasure report is kept, and "Vis rapport" opens it in the print preview.
    auto* visRapport = form_->findChild<QAction*>("VisRapport1");
    ASSERT_NE(visRapport, nullptr);
    EXPECT_TRUE(visRapport->isEnabled());
    int reports = 0;
    // Counts only .json files in the records folder's reports directory: one report for the whole
    // run, not one per pass.
    for (const auto& entry : std::filesystem::directory_iterator(records_.file("reports")))
        reports += entry.path().extension() == ".json";
    EXPECT_EQ(reports, 1);
    // Cleared first, so a routine present after trigger() can only have come from "Vis rapport".
    printing::pageState().PageDrawRoutine = nullptr;
    visRapport->trigger();
    EXPECT_TRUE(static_cast<bool>(printing::pageState().PageDrawRoutine));

    // The image is unmounted before it is searched, so countInImage reads the raw bytes with every
    // write of the run included.
    ASSERT_TRUE(image_->unmount());
    EXPECT_EQ(image_->countInImage(marker), 0u) << "the deleted file's remains are overwritten";
}

TEST_F(RunTest, AFillThatCannotCreateItsFileEndsIdleAfterEveryPass) {
    // A read-only mount makes each pass fail to create its fill file. Both passes still run, each
    // logs the error, and no pass reaches STOPP.
    REQUIRE_IMAGE({.sizeMiB = 16, .readOnly = true});
    openOnImage({.repetitions = 2});
    clickStart();
    expectIdle();
    EXPECT_EQ(logLinesWith("FEIL: UNDER OPPRETTELSE AV FILEN ").size(), 2u);
    EXPECT_EQ(logLinesWith("FEILNR: 19 Disketten er skriverbeskyttet").size(), 2u);
    EXPECT_TRUE(logLinesWith("STOPP: ").empty());
    // pbar2 tracks the total. It stays at 0 because no pass wrote anything.
    EXPECT_EQ(child<QProgressBar>("pbar2")->value(), 0);
}

// A drive that refuses the fill's files: the panel says so once, however many passes met the
// refusal, naming the drive, the cause and what to do, and no dialog asks for a click.
struct RefusalCase {
    // Used as the test-name suffix by the name generator in INSTANTIATE_TEST_SUITE_P below.
    const char* title;
    bool readOnly;      // mounted read-only; otherwise its root is made immutable (access denied)
    const char* cause;  // the cause line
    const char* advice; // what to do
};

// Runs the same refusal check once for each RefusalCase listed below.
class RefusalTest : public RunTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, IsShownOnceWithTheDriveTheCauseAndWhatToDo) {
    const RefusalCase& c = GetParam();
    REQUIRE_IMAGE({.sizeMiB = 16, .readOnly = c.readOnly});
    if (!c.readOnly) {
        // chattr +i makes the mount root immutable, so creating a file there fails with Permission
        // denied even though the mount is writable. run returns the command's exit status.
        ASSERT_EQ(run("chattr +i '" + image_->mountPoint() + "'"), 0);
    }
    openOnImage({.repetitions = 3});
    clickStart();
    if (!c.readOnly) {
        // Lifted right after the run, so the image's root is not left immutable for what follows
        // the test.
        EXPECT_EQ(run("chattr -i '" + image_->mountPoint() + "'"), 0);
    }
    expectIdle();
    EXPECT_EQ(logLinesWith("FEIL: UNDER OPPRETTELSE AV FILEN ").size(), 3u) << "every pass met it";
    auto* result = child<QPlainTextEdit>("ResultMemo");
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->isVisible());
    const std::string text = result->toPlainText().toStdString();
    const std::string failed = "Fyllingen av Z: [" + image_->mountPoint() + "] feilet.";
    // rfind with position 0 is a starts-with test; the next line's find from position 1 makes sure
    // the failure line is not repeated later in the text.
    EXPECT_EQ(text.rfind(failed, 0), 0u) << text;
    EXPECT_EQ(text.find(failed, 1), std::string::npos) << "once: " << text;
    // The cause has to start a line, after a newline and "Årsak: ".
    EXPECT_NE(text.find(std::string("\nÅrsak: ") + c.cause), std::string::npos) << text;
    const auto advice = text.find(c.advice);
    ASSERT_NE(advice, std::string::npos) << text;
    EXPECT_EQ(text.find(c.advice, advice + 1), std::string::npos) << "once: " << text;
    // Fails if any visible top-level window is a QMessageBox, i.e. a dialog that would wait for a
    // click.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible() && window->inherits("QMessageBox")) << "no dialog to click away";
}

// The generator names each instance by its title, e.g.
// RefusalTest.IsShownOnceWithTheDriveTheCauseAndWhatToDo/ReadOnly.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        RefusalCase{"ReadOnly", true, "Disketten er skriverbeskyttet (Read-only file system)",
                    "Stasjonen er skrivebeskyttet. Monter den skrivbar, eller velg en annen stasjon."},
        RefusalCase{"RootOnly", false, "Ikke tilgang til fil/mappe (Permission denied)",
                    "Velg \"Spylerom (som administrator)\" i menyen, eller velg en stasjon du har "
                    "skriverettigheter til."}),
    [](const auto& p) { return std::string(p.param.title); });

// The result of a run stays in the panel until the next START, which hides it while it runs.
TEST_F(RunTest, TheResultStaysUntilTheNextStart) {
    REQUIRE_IMAGE({.sizeMiB = 32});
    openOnImage({.repetitions = 2});
    auto* result = child<QPlainTextEdit>("ResultMemo");
    ASSERT_NE(result, nullptr);
    // The result panel is hidden before any run and appears only after one ends.
    EXPECT_FALSE(result->isVisible()) << "no run yet";
    clickStart();
    expectIdle();
    ASSERT_TRUE(result->isVisible());
    const std::string text = result->toPlainText().toStdString();
    EXPECT_EQ(text.rfind("Ferdig: Z: [" + image_->mountPoint() + "] er fylt 2 av 2 ganger.", 0), 0u) << text;
    // Matches a line such as "12 MB skrevet på 0:03 (4,0 MB/s)." The rate in brackets is optional
    // and uses a decimal comma.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n\d+ MB skrevet på \d+:\d\d( \(\d+,\d MB/s\))?\.\n)")))
        << text;
    // [1-9]\d* rules out "0 MB", so some space must actually have been given back.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n[1-9]\d* MB gitt tilbake til lagringsenheten\.)")))
        << text;
    EXPECT_NE(text.find("\nLoggfil: "), std::string::npos) << text;

    // Stays empty if the hook never ran, which tells that case apart from a panel that was
    // visible.
    std::optional<bool> shownDuringTheNextRun;
    // Records the panel's visibility only at the first clean-up of the second run, i.e. while that
    // run is still in progress.
    platform_.onCleanup = [&] {
        if (!shownDuringTheNextRun)
            shownDuringTheNextRun = result->isVisible();
    };
    clickStart();
    ASSERT_TRUE(shownDuringTheNextRun.has_value());
    EXPECT_FALSE(*shownDuringTheNextRun) << "START clears the last result";
    // Once the second run has ended, its own result shows again.
    EXPECT_TRUE(result->isVisible());
}

// How a user stops a running fill.
enum class StopWay { Button, AltS };

class StopTest : public RunTest, public ::testing::WithParamInterface<StopWay> {};

TEST_P(StopTest, StopsDuringAPassAndCleansUpBehindTheWaitNotice) {
    // Large enough that the writer, direct and on a thread of its own, is still writing when
    // the first message processing comes.
    REQUIRE_IMAGE({.sizeMiB = 1024});
    // Third fill entry, smallest block (first BlockCombo entry) and three passes, so a stop during
    // the first pass cuts two whole passes.
    openOnImage({.fill = 2, .block = 0, .repetitions = 3});

    // A snapshot of the window taken while the first pass writes. It is checked only after
    // clickStart returns.
    struct Seen {
        bool running = false, startNotice = false, stopFocused = false, menuUsable = false;
        std::optional<Qt::CursorShape> cursor;
    } seenWhileWriting;
    // Queued before START, so it is already pending when the run begins and fires inside the run's
    // message processing, not before the run.
    QTimer::singleShot(0, form_.get(), [&] {
        // Handled in the first cycle's message processing: the pass is writing.
        seenWhileWriting.running =
            !child<QWidget>("Startknapp")->isEnabled() && child<QWidget>("StoppKnapp")->isEnabled() &&
            !child<QWidget>("ValgGruppe")->isEnabled() && !child<QWidget>("Stasjon")->isEnabled();
        seenWhileWriting.stopFocused = child<QWidget>("StoppKnapp")->hasFocus();
        seenWhileWriting.startNotice = child<QWidget>("StartMemo")->isVisible();
        seenWhileWriting.menuUsable = child<QAction>("Avslytt1")->isEnabled();
        seenWhileWriting.cursor = gui::screenCursor();
        // The stop is issued from inside the run, the only place where a running pass can be
        // interrupted from this test.
        if (GetParam() == StopWay::Button)
            QTest::mouseClick(child<QWidget>("StoppKnapp"), Qt::LeftButton);
        else
            QTest::keyClick(form_.get(), Qt::Key_S, Qt::AltModifier);
    });

    int cleanups = 0;
    bool noticeThroughout = true, idleButtonsThroughout = true, busyThroughout = true;
    // Each clean-up call must see the wait notice, the idle buttons and the wait cursor. The flags
    // only ever go from true to false, so one bad call fails the test.
    platform_.onCleanup = [&] {
        ++cleanups;
        noticeThroughout = noticeThroughout && child<QWidget>("VentMemo")->isVisible();
        idleButtonsThroughout = idleButtonsThroughout && child<QWidget>("Startknapp")->isEnabled() &&
                                !child<QWidget>("StoppKnapp")->isEnabled();
        busyThroughout = busyThroughout && gui::screenCursor() == Qt::WaitCursor;
        // Clicked during the first clean-up. The single START line checked below proves this click
        // started nothing.
        if (cleanups == 1) // START while the stopped pass still cleans up starts nothing
            QTest::mouseClick(child<QWidget>("Startknapp"), Qt::LeftButton);
    };
    clickStart();

    EXPECT_TRUE(seenWhileWriting.running);
    EXPECT_TRUE(seenWhileWriting.stopFocused);
    EXPECT_TRUE(seenWhileWriting.startNotice);
    EXPECT_TRUE(seenWhileWriting.menuUsable);
    // BusyCursor while the pass writes, against the WaitCursor the clean-up hook expects.
    EXPECT_EQ(seenWhileWriting.cursor, Qt::BusyCursor) << "working in background while the pass writes";

    // closeFile and deleteFillFile each run the hook once, so one fill file gives two calls.
    EXPECT_EQ(cleanups, 2) << "one file closed and deleted";
    EXPECT_TRUE(noticeThroughout) << "VentMemo shows until the clean-up is done";
    EXPECT_TRUE(idleButtonsThroughout) << "the idle buttons show from the moment Stop is pressed";
    EXPECT_TRUE(busyThroughout);
    expectIdle();
    EXPECT_EQ(logLinesWith("START: ").size(), 1u) << "no further pass, and no second run";
    // firstLogLine returns -1 for a missing line, so the stop line is asserted first; otherwise -1
    // would pass the ordering checks below.
    const int stopper = firstLogLine("Stopper fylling av disk");
    ASSERT_NE(stopper, -1);
    EXPECT_LT(stopper, firstLogLine("Lukker fil nr 1"));
    EXPECT_LT(firstLogLine("Sletter fil nr. 1"), firstLogLine("STOPP: "));
    EXPECT_TRUE(fillFilesIn(image_->mountPoint()).empty()) << "no temporary file is left";
    // Below 100 because the pass was cut off before its end.
    EXPECT_LT(child<QProgressBar>("pbar")->value(), 100);
}

INSTANTIATE_TEST_SUITE_P(Ways, StopTest, ::testing::Values(StopWay::Button, StopWay::AltS),
                         [](const auto& test) { return test.param == StopWay::Button ? "Button" : "AltS"; });

// How a user ends the program while a fill runs.
enum class CloseWay { CloseBox, AvsluttMenu, CtrlQ };

class CloseDuringRunTest : public RunTest, public ::testing::WithParamInterface<CloseWay> {};

// Each way of closing is tried while a large image is still being written. The close must wait
// until the clean-up has finished.
TEST_P(CloseDuringRunTest, StopsTheRunCleansUpAndOnlyThenCloses) {
    REQUIRE_IMAGE({.sizeMiB = 1024}); // still writing when the close arrives
    openOnImage({.fill = 0, .block = 0, .repetitions = 3});
    // Counts emissions of the window's closed signal, so the test can see that none comes before
    // the clean-up.
    QSignalSpy closed(form_.get(), &TSpyleRomForm::closed);

    // Issued from inside the run's first message processing, like the stop in StopTest.
    QTimer::singleShot(0, form_.get(), [&] {
        switch (GetParam()) {
        case CloseWay::CloseBox:
            form_->close();
            break;
        case CloseWay::AvsluttMenu:
            child<QAction>("Avslytt1")->trigger();
            break;
        case CloseWay::CtrlQ:
            QTest::keyClick(form_.get(), Qt::Key_Q, Qt::ControlModifier);
            break;
        }
    });
    bool openDuringCleanup = true;
    // Every clean-up call must see the window still shown, no closed signal yet and the wait
    // notice up.
    platform_.onCleanup = [&] {
        openDuringCleanup = openDuringCleanup && form_->isVisible() && closed.isEmpty() &&
                            child<QWidget>("VentMemo")->isVisible();
    };
    clickStart();

    EXPECT_TRUE(openDuringCleanup) << "the window stays until the files are cleaned up";
    EXPECT_EQ(logLinesWith("Stopper fylling av disk").size(), 1u);
    EXPECT_EQ(logLinesWith("START: ").size(), 1u) << "no further pass starts";
    EXPECT_EQ(logLinesWith("STOPP: ").size(), 1u);
    EXPECT_TRUE(fillFilesIn(image_->mountPoint()).empty());
    EXPECT_EQ(gui::screenCursor(), std::nullopt);

    // The close goes through only in event processing after clickStart returns, so closed is
    // emitted here, once, and the window hides.
    QApplication::processEvents(); // the close that waited for the run
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(form_->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseDuringRunTest,
                         ::testing::Values(CloseWay::CloseBox, CloseWay::AvsluttMenu, CloseWay::CtrlQ),
                         [](const auto& test) {
                             switch (test.param) {
                             case CloseWay::CloseBox:
                                 return "CloseBox";
                             case CloseWay::AvsluttMenu:
                                 return "AvsluttMenu";
                             default:
                                 return "CtrlQ";
                             }
                         });

// Run without the right to lift a pool the drive's file system holds back, START shows what
// stays out of reach and how to get the right, and the log has a "HINT:" line; only then.
struct RightsCase {
    const char* title;
    // File-system type passed to LoopImage, e.g. "ext4".
    const char* fsType;
    // Copied to the platform's withoutReserveRight, which makes writeReserveToken return an empty
    // token.
    bool withoutRight;
    const char* noticeLine; // a line of the notice; empty: no notice
};

class RightsNoticeTest : public RunTest, public ::testing::WithParamInterface<RightsCase> {};

TEST_P(RightsNoticeTest, StartShowsWhatStaysOutOfReach) {
    const RightsCase& c = GetParam();
    std::string why;
    // Skips when this machine cannot make an image of the requested file system.
    if (!LoopImage::canMake(c.fsType, &why))
        GTEST_SKIP() << why;
    // xfs and btrfs refuse to make smaller file systems.
    const std::uint64_t sizeMiB = std::string(c.fsType) == "xfs"     ? 320
                                  : std::string(c.fsType) == "btrfs" ? 128
                                                                     : 32;
    REQUIRE_IMAGE({.sizeMiB = sizeMiB, .fsType = c.fsType});
    platform_.withoutReserveRight = c.withoutRight;
    openOnImage({});
    auto* memo = child<QPlainTextEdit>("StartMemo");
    QString shown;
    bool visible = false;
    // Captures the start notice at the first clean-up call, when the pass has already written and
    // the notice is still up.
    platform_.onCleanup = [&] {
        if (shown.isEmpty()) {
            shown = memo->toPlainText();
            visible = memo->isVisible();
        }
    };
    clickStart();
    expectIdle();
    // An empty capture means the hook never ran, so the pass never reached its clean-up.
    ASSERT_FALSE(shown.isEmpty()) << "the pass cleaned up";
    EXPECT_TRUE(visible);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Disken fylles nå med data ......"))) << shown.toStdString();
    const auto hints = logLinesWith("HINT: Z: [" + image_->mountPoint() + "]: ");
    // An empty noticeLine (its first character is '\0') marks a case with no notice: no mention of
    // administrator rights and no HINT line.
    if (!*c.noticeLine) {
        EXPECT_FALSE(shown.contains(QStringLiteral("administrator"))) << shown.toStdString();
        EXPECT_TRUE(hints.empty());
        return;
    }
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.noticeLine))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Velg \"Spylerom (som administrator)\" i ")))
        << shown.toStdString();
    // Exactly one HINT line for the drive, naming the administrator rights.
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_NE(hints[0].find("fylles bare med administratorrettigheter"), std::string::npos) << hints[0];
    // Told before the pass writes, and still there once the pass has ended.
    EXPECT_LT(firstLogLine("HINT: Z: ["), firstLogLine("START: Z: ["));
    auto* result = child<QPlainTextEdit>("ResultMemo");
    ASSERT_NE(result, nullptr);
    // The notice line is carried over into the result panel after the run.
    EXPECT_TRUE(result->isVisible());
    EXPECT_TRUE(result->toPlainText().contains(QString::fromUtf8(c.noticeLine)))
        << result->toPlainText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, RightsNoticeTest,
                         ::testing::Values(RightsCase{"Ext4WithoutTheRight", "ext4", true,
                                                      "blokkene ext4 holder av for root og seg "},
                                           RightsCase{"Ext4AsRoot", "ext4", false, ""},
                                           RightsCase{"XfsWithoutTheRight", "xfs", true,
                                                      "reserveområdet til xfs fylles, og slettede "},
                                           RightsCase{"BtrfsHoldsNothingBack", "btrfs", true, ""}),
                         [](const auto& p) { return std::string(p.param.title); });

// With no run in progress, Ctrl+Q closes inside the key event itself: closed is already emitted
// and nothing is stopped.
TEST_F(RunTest, ClosingWhenIdleClosesAtOnce) {
    REQUIRE_IMAGE({.sizeMiB = 16});
    openOnImage({});
    QSignalSpy closed(form_.get(), &TSpyleRomForm::closed);
    QTest::keyClick(form_.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_TRUE(logLinesWith("Stopper fylling av disk").empty());
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST_F(RunTest, TheWindowIsRefreshedByTimeWhileTheDiskWorks) {
    REQUIRE_IMAGE({.sizeMiB = 64});
    openOnImage({.fill = 0, .block = 0, .repetitions = 1}); // 512-byte blocks
    QTest::qWait(100);                                      // the window's first paints are done
    PaintCounter counter;
    // Installed only after the first paints, so it counts paints caused by the run alone.
    child<QLabel>("plabel")->installEventFilter(&counter);
    QElapsedTimer clock;
    std::vector<qint64> served; // when a zero timer fired: when messages were processed
    QTimer everyPass;
    // A zero-interval timer fires each time the event loop is served. The times it records show
    // how often messages are handled during the run.
    QObject::connect(&everyPass, &QTimer::timeout, [&] { served.push_back(clock.elapsed()); });
    everyPass.start(0);
    clock.start();
    clickStart();
    const qint64 elapsedMs = clock.elapsed();
    everyPass.stop();

    // More than 5000 blocks of 512 bytes, i.e. over 2,560,000 bytes, so block-driven painting
    // would far exceed the bound below.
    ASSERT_GT(form_->engine().state().BytesWritten / 512, 5000) << "many blocks' worth was written";
    EXPECT_GE(counter.paints, 1) << "the progress is shown";
    // The bound grows with time, not with blocks. With an interval of 100 ms, a 2000 ms run could
    // paint at most 2000/100 + 10 = 30 times.
    EXPECT_LE(counter.paints, elapsedMs / TSpyleRomForm::kRepaintIntervalMs + 10)
        << "paints follow the clock, not the blocks: " << elapsedMs << " ms";
    ASSERT_FALSE(served.empty());
    // Starts with the wait from START to the first serviced message, then takes the largest gap
    // between consecutive services.
    qint64 longestGap = served.front();
    for (std::size_t i = 1; i < served.size(); ++i)
        longestGap = std::max(longestGap, served[i] - served[i - 1]);
    EXPECT_LT(longestGap, 250) << "messages are processed several times a second";
    EXPECT_EQ(child<QProgressBar>("pbar")->value(), 100) << "the last values are shown at the end";
}

} // namespace
} // namespace spylerom::test
