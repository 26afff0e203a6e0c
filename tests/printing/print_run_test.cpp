// The print run against a port that records what it was asked, without a window: the order of
// its steps, the orientation and Rotated, each way a run can fail and how that is shown, the
// state it leaves, and a second run started from inside the first one's job.
#include "page_fixture.h"

#include "printing/page_arithmetic.h"
#include "printing/print_run.h"
#include "support/recording_frame_ui.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace spylerom::printing::test {
namespace {

// Compared whole with the port's single report: a port that is not ready and a job that does not
// start both give this text, so a change to the run's wording has to be made here as well.
const char* const kNoPrinter = "Ingen skriver er valgt, eller utskriften kan ikke startes";
// Reported both when endJob fails and when the page routine throws something that is not a
// PageError; in both cases the job still runs through "end" before the report.
const char* const kNotFinished = "Utskriften kunne ikke fullføres";

using Calls = std::vector<std::string>;

// What the user does with the printer setup dialog.
enum class Dialog { Cancel, Accept, ChooseLandscape, ChoosePortrait };

// A printer of 2000 x 2800 printable pixels in portrait (none when told), whose orientation
// changes are written to the port's call list.
class LoggedPrinter : public PrinterDevice {
public:
    // Binds to the port's call list by reference, so that list has to exist before the printer is
    // built and outlive it.
    explicit LoggedPrinter(Calls& calls) : calls_(calls) {}
    // The dialog sets this directly, without a logged call, so only the run's own setLandscape
    // calls show up in the list.
    bool isLandscape = false;
    // Copied from Faults::noPage by the parameterised test; when set, both resolutions are zero.
    bool noPage = false;
    // Logs every call, repeats included: a run that goes through logs its orientation twice, for
    // example "portrait", "portrait".
    void setLandscape(bool landscape) override {
        isLandscape = landscape;
        calls_.push_back(landscape ? "landscape" : "portrait");
    }
    bool landscape() const override { return isLandscape; }
    // Swaps 2000 and 2800 with the orientation, so the PageAreaWidth the page routine sees tells
    // which way the job was laid out: 2800 when rotated, 2000 otherwise.
    std::int32_t horzRes() const override { return noPage ? 0 : isLandscape ? 2800 : 2000; }
    std::int32_t vertRes() const override { return noPage ? 0 : isLandscape ? 2000 : 2800; }

private:
    Calls& calls_;
};

// Faults the port can be told to have.
struct Faults {
    // ready() then returns false, and the expected calls stop after the first orientation call,
    // before the title is set.
    bool notReady = false;
    // startJob logs "start" and then fails; no surface is asked for after it.
    bool startFails = false;
    // createSurface returns null; the expected run aborts the job and shows a box instead of a
    // report.
    bool surfaceFails = false;
    // attach logs and fails; like a missing surface, this gives an abort and a box.
    bool attachFails = false;
    // The job has already drawn and ended, so the failure can only be reported afterwards.
    bool endFails = false;
    bool noPage = false; // the printer reports no printable area: the layout cannot divide by it
};

// Appends one word to calls for each step it is asked to do, so a single vector comparison checks
// both which steps ran and their order.
class RecordingPort : public PrinterPort {
public:
    // The preview surface that pageArea hands back; it is held by reference and must outlive the
    // port.
    explicit RecordingPort(DrawingSurface& area) : area_(area) {}

    Calls calls;
    // Declared after calls because its constructor binds to that list, and members are built in
    // declaration order.
    LoggedPrinter printer{calls};
    Faults faults;
    Dialog dialog = Dialog::Accept;
    // clearDocumentTitle empties it; a later run with an empty title logs no "title" step.
    std::string title = "utskrift";
    std::vector<std::string> reports;
    // Only identifies the surface created last; ownership goes to the run through the unique_ptr,
    // so this may dangle once the run has dropped it.
    RecordingSurface* madeSurface = nullptr;

    PrinterDevice& device() override { return printer; }
    bool chooseInDialog() override {
        calls.push_back("dialog");
        // Only the two choosing values touch the orientation; Accept and Cancel leave whatever the
        // run set before asking.
        if (dialog == Dialog::ChooseLandscape || dialog == Dialog::ChoosePortrait)
            printer.isLandscape = dialog == Dialog::ChooseLandscape; // the user's choice, not the run's
        return dialog != Dialog::Cancel;
    }
    bool ready() override { return !faults.notReady; }
    // The title goes into the log entry, so a run with title "utskrift" logs "title utskrift".
    void setJobTitle(const std::string& t) override { calls.push_back("title " + t); }
    bool startJob() override {
        calls.push_back("start");
        return !faults.startFails;
    }
    std::unique_ptr<DrawingSurface> createSurface() override {
        calls.push_back("surface");
        if (faults.surfaceFails)
            return nullptr;
        auto surface = std::make_unique<RecordingSurface>(600);
        madeSurface = surface.get();
        return surface;
    }
    bool attach(DrawingSurface& surface) override {
        // Attaching any surface other than the one createSurface made logs a different word, which
        // fails the call list comparison.
        calls.push_back(&surface == madeSurface ? "attach" : "attach a stranger");
        return !faults.attachFails;
    }
    bool endJob() override {
        calls.push_back("end");
        return !faults.endFails;
    }
    void abortJob() override { calls.push_back("abort"); }
    std::string documentTitle() const override { return title; }
    void clearDocumentTitle() override { title.clear(); }
    DrawingSurface* pageArea() override { return &area_; }
    void reportError(const std::string& text) override { reports.push_back(text); }
    // Logged last in every run that gets past the dialog; a cancelled dialog ends without it.
    void runEnded() override { calls.push_back("ended"); }

private:
    DrawingSurface& area_;
};

// The page state as the page routine saw it inside the job.
struct Drawn {
    // The number of times the routine was called; the parameterised cases expect at most one.
    int times = 0;
    bool printing = false;
    // True only when a surface was made and the page's Surface is that very object while drawing.
    bool onThePrinterPage = false;
    bool printerSet = false;
    // The width the layout gave the page inside the job, compared with the printer's 2000 or 2800.
    std::int32_t areaWidth = 0;
};

class PrintRunTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // Logs "draw" and takes a snapshot of the global page state from inside the job, because
        // the run has restored the preview state by the time the test can look.
        page().PageDrawRoutine = [this] {
            port_.calls.push_back("draw");
            ++drawn_.times;
            drawn_.printing = page().Printing;
            drawn_.onThePrinterPage = port_.madeSurface && page().Surface == port_.madeSurface;
            drawn_.printerSet = page().Printer == &port_.printer;
            drawn_.areaWidth = page().PageAreaWidth;
            // A case can throw here, or start the run again, from inside the job.
            if (drawFailure_)
                drawFailure_();
        };
    }
    // The state every run has to leave, whether it printed, failed or was cancelled: not printing,
    // no printer, the preview surface back and no run active.
    void expectPreviewState() {
        EXPECT_FALSE(page().Printing);
        EXPECT_EQ(page().Printer, nullptr);
        EXPECT_EQ(page().Surface, &surface_);
        EXPECT_FALSE(run_.active());
    }

    // Built from surface_, which the PageTest base class holds, and declared before run_, which is
    // built from it.
    RecordingPort port_{surface_};
    PrintRun run_{port_};
    Drawn drawn_;
    std::function<void()> drawFailure_;
};

struct RunCase {
    const char* name;
    std::map<std::string, std::string> settings;
    Dialog dialog;
    Faults faults;
    std::function<void()> drawFailure;
    // The exact list port_.calls must equal after the run, ending in "ended" or "abort" then
    // "ended".
    Calls calls;
    // The Rotated the run must leave; it also picks the expected PageAreaWidth.
    bool rotated;
    const char* box;    // the "FEIL" message box's text, or none
    const char* report; // the general error report, or none
};

// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

class PrintRunCases : public PrintRunTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(PrintRunCases, AsksThePortInOrderAndShowsWhatFailed) {
    const RunCase& c = GetParam();
    // Collects the message boxes shown during the run as pairs of caption and text.
    spylerom::test::RecordingFrameUi ui;
    useSettings(dir_, c.settings);
    port_.dialog = c.dialog;
    port_.faults = c.faults;
    // The printer is a separate object from the faults, so its noPage flag is set on its own.
    port_.printer.noPage = c.faults.noPage;
    drawFailure_ = c.drawFailure;
    page().Rotated = !c.rotated; // what the run leaves is its own doing

    run_.run();

    EXPECT_EQ(port_.calls, c.calls);
    EXPECT_EQ(page().Rotated, c.rotated);
    // ASSERT rather than EXPECT, so the indexing below is never reached with an empty list.
    ASSERT_EQ(ui.boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
        EXPECT_EQ(ui.boxes[0].first, "FEIL");
        EXPECT_EQ(ui.boxes[0].second, c.box);
    }
    ASSERT_EQ(port_.reports.size(), c.report ? 1u : 0u);
    if (c.report) {
        EXPECT_EQ(port_.reports[0], c.report);
    }
    // Every case that gets past the dialog, failures included, leaves the document title cleared.
    EXPECT_TRUE(port_.title.empty());
    expectPreviewState();
    // Checked only when the routine ran, since no_printer, job_refused and the other early
    // failures never draw.
    if (drawn_.times > 0) {
        EXPECT_EQ(drawn_.times, 1);
        EXPECT_TRUE(drawn_.printing);
        EXPECT_TRUE(drawn_.onThePrinterPage);
        EXPECT_TRUE(drawn_.printerSet);
        EXPECT_EQ(drawn_.areaWidth, c.rotated ? 2800 : 2000); // laid out for the printer's page
    }
}

// With Skriver_VisDialog at 1 the expected calls have no "dialog" step; the cases with no such
// setting or with 2 expect one.
const std::map<std::string, std::string> kNoDialog{{"Skriver_VisDialog", "1"}};
// RotatedView 1 makes the first logged call "landscape".
const std::map<std::string, std::string> kNoDialogLandscape{{"Skriver_VisDialog", "1"}, {"RotatedView", "1"}};
// The steps of a job that runs through, in order, from setting the title to the run's end.
const Calls kJob{"title utskrift", "start", "surface", "attach", "draw", "end", "ended"};

// head is taken by value, so the caller's list stays as it was; join({"portrait", "portrait"},
// kJob) gives nine entries.
Calls join(Calls head, const Calls& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The last argument names each instantiated test after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Runs, PrintRunCases,
    ::testing::Values(
        RunCase{"portrait",
                kNoDialog,
                Dialog::Accept,
                {},
                {},
                join({"portrait", "portrait"}, kJob),
                false,
                nullptr,
                nullptr},
        RunCase{"stored_landscape",
                kNoDialogLandscape,
                Dialog::Accept,
                {},
                {},
                join({"landscape", "landscape"}, kJob),
                true,
                nullptr,
                nullptr},
        // The dialog's choice becomes Rotated; the run starts from the stored orientation.
        RunCase{"dialog_chooses_landscape",
                {{"RotatedView", "0"}},
                Dialog::ChooseLandscape,
                {},
                {},
                join({"portrait", "dialog", "landscape"}, kJob),
                true,
                nullptr,
                nullptr},
        RunCase{"dialog_chooses_portrait",
                {{"RotatedView", "1"}, {"Skriver_VisDialog", "2"}},
                Dialog::ChoosePortrait,
                {},
                {},
                join({"landscape", "dialog", "portrait"}, kJob),
                false,
                nullptr,
                nullptr},
        RunCase{"no_printer",
                kNoDialog,
                Dialog::Accept,
                {.notReady = true},
                {},
                {"portrait", "ended"},
                false,
                nullptr,
                kNoPrinter},
        RunCase{"job_refused",
                kNoDialog,
                Dialog::Accept,
                {.startFails = true},
                {},
                {"portrait", "portrait", "title utskrift", "start", "ended"},
                false,
                nullptr,
                kNoPrinter},
        RunCase{"no_surface",
                kNoDialog,
                Dialog::Accept,
                {.surfaceFails = true},
                {},
                {"portrait", "portrait", "title utskrift", "start", "surface", "abort", "ended"},
                false,
                "Kan ikke opprette nytt printcanvas",
                nullptr},
        RunCase{"page_not_attached",
                kNoDialog,
                Dialog::Accept,
                {.attachFails = true},
                {},
                {"portrait", "portrait", "title utskrift", "start", "surface", "attach", "abort", "ended"},
                false,
                "Kan ikke tilordne printpeker",
                nullptr},
        RunCase{"page_not_finished",
                kNoDialog,
                Dialog::Accept,
                {.endFails = true},
                {},
                join({"portrait", "portrait"}, kJob),
                false,
                nullptr,
                kNotFinished},
        // What was drawn before the failure is still printed: the job ends before the report.
        RunCase{"drawing_fails",
                kNoDialogLandscape,
                Dialog::Accept,
                {},
                [] { throw PageError("Tegningen feilet"); },
                join({"landscape", "landscape"}, kJob),
                true,
                nullptr,
                "Tegningen feilet"},
        RunCase{"drawing_throws_something_else",
                kNoDialog,
                Dialog::Accept,
                {},
                [] { throw 7; },
                join({"portrait", "portrait"}, kJob),
                false,
                nullptr,
                kNotFinished},
        RunCase{"layout_fails",
                kNoDialog,
                Dialog::Accept,
                {.noPage = true},
                {},
                {"portrait", "portrait", "ended"},
                false,
                nullptr,
                "Heltallsoverløp i utskriften"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// RotatedView 1 puts the printer in landscape first; then the user cancels, so there is no job, no
// title change and no "ended".
TEST_F(PrintRunTest, ACancelledDialogEndsTheRunWithNothingChangedButTheOrientation) {
    spylerom::test::RecordingFrameUi ui;
    useSettings(dir_, {{"RotatedView", "1"}});
    port_.dialog = Dialog::Cancel;
    page().Rotated = false;
    run_.run();
    EXPECT_EQ(port_.calls, (Calls{"landscape", "dialog"}));
    EXPECT_TRUE(port_.printer.isLandscape);
    // The stored orientation stays on the printer, but a cancelled run does not copy it into
    // Rotated.
    EXPECT_FALSE(page().Rotated);
    EXPECT_EQ(port_.title, "utskrift");
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(port_.reports.empty());
    EXPECT_FALSE(page().Printing);
    EXPECT_EQ(page().Surface, &surface_);
    EXPECT_FALSE(run_.active());
}

TEST_F(PrintRunTest, ARunStartedInsideTheJobDoesNothingAndTheNextRunKeepsTheTitle) {
    useSettings(dir_, kNoDialog);
    bool activeInside = false;
    // Here the hook does not fail; it records whether the run counts as active and starts a second
    // run while the first one is in its job.
    drawFailure_ = [&] {
        activeInside = run_.active();
        run_.run(); // a handler that ran while the job spooled
    };
    run_.run();
    EXPECT_TRUE(activeInside);
    // The inner run added no calls at all: the list is exactly one job's.
    EXPECT_EQ(port_.calls, join({"portrait", "portrait"}, kJob));
    EXPECT_TRUE(port_.reports.empty());
    expectPreviewState();

    // The next run prints again, its job without a title of its own: the printer keeps "utskrift".
    drawFailure_ = nullptr;
    // Cleared so that only the second run's calls are compared.
    port_.calls.clear();
    // The first run cleared the title, so this job logs no "title" step.
    run_.run();
    EXPECT_EQ(port_.calls,
              (Calls{"portrait", "portrait", "start", "surface", "attach", "draw", "end", "ended"}));
    // drawn_ is not reset between runs; the first run's call gives 1, this one makes 2.
    EXPECT_EQ(drawn_.times, 2);
    expectPreviewState();
}

} // namespace
} // namespace spylerom::printing::test
