// PrintRun: one print run of PageDrawRoutine, the same on every toolkit: the re-entry guard, the
// orientation from "RotatedView" and the printer setup dialog, Rotated from the printer, the job
// of one page, the page state given back to the preview, and how each failure is shown. What a
// printer, its dialog, its job and its page are is left to the PrinterPort a window implements.
#pragma once

#include "printing/drawing_surface.h"
#include "printing/page_state.h"

#include <memory>
#include <string>

namespace spylerom::printing {

// A preview window's printer and the little of the window that a print run touches.
class PrinterPort {
public:
    virtual ~PrinterPort() = default;

    // The printer as the layout sees it: the run sets its orientation, ResetView reads its page.
    virtual PrinterDevice& device() = 0;
    // PrinterSetupDialog1 on the printer; false when the user cancels.
    virtual bool chooseInDialog() = 0;
    // A printer is chosen that can take a job.
    virtual bool ready() = 0;
    // The title of this job and of the later ones, until another is given.
    virtual void setJobTitle(const std::string& title) = 0;
    // Opens the job and its page where the toolkit does so before the page is attached (StartDocW,
    // StartPage); false when the printer refuses.
    virtual bool startJob() = 0;
    // The printer page's surface; nullptr when it cannot be created.
    virtual std::unique_ptr<DrawingSurface> createSurface() = 0;
    // Attaches the printer's page to the surface createSurface made; false when that fails.
    virtual bool attach(DrawingSurface& surface) = 0;
    // Ends the page and the job; false when the printer refuses to finish it.
    virtual bool endJob() = 0;
    // Drops a job that will not be finished; nothing when none is open.
    virtual void abortJob() = 0;

    // The window's DocumentTitle, and emptying it.
    virtual std::string documentTitle() const = 0;
    virtual void clearDocumentTitle() = 0;
    // The preview's page area surface, which the page state goes back to.
    virtual DrawingSurface* pageArea() = 0;
    // The application's general error report.
    virtual void reportError(const std::string& text) = 0;
    // The run has ended: the page area, still at the printer page's size, is to be painted anew.
    virtual void runEnded() = 0;
};

class PrintRun {
public:
    explicit PrintRun(PrinterPort& port) : port_(port) {}
    PrintRun(const PrintRun&) = delete;
    PrintRun& operator=(const PrintRun&) = delete;

    // One run. Returns at once while a run is active (a handler that ran inside its job). Ends
    // with Printing off, no printer, Surface on the page area and DocumentTitle empty, whatever
    // failed after the dialog; a cancelled dialog changes nothing but the printer's orientation.
    void run();
    // From the dialog's end to the run's end: the preview does not lay itself out meanwhile.
    bool active() const { return active_; }

private:
    // The orientation, the dialog and Rotated; false when the user cancelled.
    bool prepare();
    void printOnePage();
    void finish();

    PrinterPort& port_;
    bool active_ = false;
    bool jobOpen_ = false;
};

} // namespace spylerom::printing
