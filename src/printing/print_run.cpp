#include "printing/print_run.h"

#include "frame/frame_ui.h"
#include "printing/page_arithmetic.h"
#include "printing/page_layout.h"
#include "printing/preview_settings.h"

#include <exception>
#include <new>

namespace spylerom::printing {

namespace {

const char* const kNoPrinter = "Ingen skriver er valgt, eller utskriften kan ikke startes";
const char* const kNotFinished = "Utskriften kunne ikke fullføres";

} // namespace

void PrintRun::run() {
    if (active_)
        return; // a second run from a handler that ran inside this one's job
    std::string failure;
    try {
        if (!prepare())
            return;
        active_ = true;
        printOnePage();
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = kNotFinished;
    }
    finish();
    if (!failure.empty())
        port_.reportError(failure);
}

bool PrintRun::prepare() {
    // The stored orientation, not the preview's Rotated; the dialog's choice becomes Rotated but
    // is not stored, so the next run starts from the stored one again.
    port_.device().setLandscape(StoredLandscape());
    if (PrinterDialogWanted() && !port_.chooseInDialog())
        return false;
    pageState().Rotated = port_.device().landscape();
    return true;
}

void PrintRun::printOnePage() {
    PageState& s = pageState();
    // Before the layout: a printer without a device has no page to lay out.
    if (!port_.ready())
        throw PageError(kNoPrinter);
    s.Printing = true;
    s.Printer = &port_.device();
    ResetView(); // before the job: the orientation changes the printer's page
    const std::string title = port_.documentTitle();
    if (!title.empty())
        port_.setJobTitle(title); // else the job keeps the previous one's title
    if (!port_.startJob())
        throw PageError(kNoPrinter);
    jobOpen_ = true;

    std::unique_ptr<DrawingSurface> surface;
    try {
        surface = port_.createSurface();
    } catch (const std::bad_alloc&) {
    }
    if (!surface) {
        frame::frameUi().messageBox("FEIL", "Kan ikke opprette nytt printcanvas");
        return; // the job is dropped by finish
    }
    if (!port_.attach(*surface)) {
        frame::frameUi().messageBox("FEIL", "Kan ikke tilordne printpeker");
        return;
    }
    surface->startPage();
    s.Surface = surface.get();
    std::exception_ptr drawFailure;
    try {
        if (s.PageDrawRoutine)
            s.PageDrawRoutine();
    } catch (...) {
        drawFailure = std::current_exception(); // what was drawn so far is still printed
    }
    s.Surface = port_.pageArea();
    surface.reset();
    jobOpen_ = false;
    const bool ended = port_.endJob();
    if (drawFailure)
        std::rethrow_exception(drawFailure);
    if (!ended)
        throw PageError(kNotFinished);
}

void PrintRun::finish() {
    if (jobOpen_)
        port_.abortJob();
    jobOpen_ = false;
    port_.clearDocumentTitle();
    PageState& s = pageState();
    s.Surface = port_.pageArea();
    s.Printing = false;
    s.Printer = nullptr;
    active_ = false;
    port_.runEnded();
}

} // namespace spylerom::printing
