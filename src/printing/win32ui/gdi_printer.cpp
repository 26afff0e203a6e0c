// The Windows printer: PrintDlgW's device, DEVMODE orientation, the job's calls.
#include "printing/win32ui/gdi_printer.h"

#include "platform/win32/win32_platform.h"
#include "printing/win32ui/gdi_surface.h"

#include <commdlg.h>

#include <memory>

namespace spylerom::printing {

namespace {

// A DEVMODE held in a movable global block, locked for the scope.
class LockedDevMode {
public:
    // Only a non-null block is locked; when the block is null or the lock fails, mode_ stays null
    // and the destructor unlocks nothing.
    explicit LockedDevMode(HGLOBAL block) : block_(block) {
        mode_ = block ? static_cast<DEVMODEW*>(GlobalLock(block)) : nullptr;
    }
    ~LockedDevMode() {
        if (mode_)
            GlobalUnlock(block_);
    }
    LockedDevMode(const LockedDevMode&) = delete;
    LockedDevMode& operator=(const LockedDevMode&) = delete;
    DEVMODEW* get() const { return mode_; }

private:
    HGLOBAL block_;
    DEVMODEW* mode_;
};

} // namespace

GdiPrinter::~GdiPrinter() {
    // An open job is aborted while its device context still exists, before release deletes it.
    if (inJob_)
        abortJob();
    release();
}

void GdiPrinter::release() {
    if (dc_)
        DeleteDC(dc_);
    if (devMode_)
        GlobalFree(devMode_);
    if (devNames_)
        GlobalFree(devNames_);
    dc_ = nullptr;
    // Nulled so that a second release, or take after release, finds nothing to free.
    devMode_ = devNames_ = nullptr;
}

bool GdiPrinter::take(PRINTDLGW& dialog) {
    // Without a DC the choice is not taken: blocks the dialog returned are freed unless they are
    // the ones this printer already holds, which it keeps.
    if (!dialog.hDC) {
        if (dialog.hDevMode && dialog.hDevMode != devMode_)
            GlobalFree(dialog.hDevMode);
        if (dialog.hDevNames && dialog.hDevNames != devNames_)
            GlobalFree(dialog.hDevNames);
        return false;
    }
    if (dc_)
        DeleteDC(dc_);
    dc_ = dialog.hDC;
    devMode_ = dialog.hDevMode;
    devNames_ = dialog.hDevNames;
    return true;
}

bool GdiPrinter::setupDialog(HWND owner) {
    PRINTDLGW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.hDevMode = devMode_;
    dialog.hDevNames = devNames_;
    dialog.Flags =
        PD_PRINTSETUP | PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE;
    if (!PrintDlgW(&dialog)) {
        devMode_ = dialog.hDevMode; // the dialog may have replaced the blocks it was given
        devNames_ = dialog.hDevNames;
        return false;
    }
    return take(dialog);
}

bool GdiPrinter::useDefault() {
    PRINTDLGW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
    if (!PrintDlgW(&dialog))
        return false;
    // The previous printer is dropped only once a default printer has been found, so a failure
    // keeps the earlier choice.
    release();
    return take(dialog);
}

std::string GdiPrinter::printerName() const {
    if (!devNames_)
        return {};
    const auto* names = static_cast<const DEVNAMES*>(GlobalLock(devNames_));
    if (!names)
        return {};
    // DEVNAMES offsets count characters from the start of the structure, so the offset is added to
    // a wchar_t pointer.
    const std::string name = platform::narrow(reinterpret_cast<const wchar_t*>(names) + names->wDeviceOffset);
    GlobalUnlock(devNames_);
    return name;
}

void GdiPrinter::setLandscape(bool landscape) {
    // Remembered even without a device, so landscape() can answer before a printer is chosen.
    landscape_ = landscape;
    const LockedDevMode mode(devMode_);
    if (!mode.get() || !dc_)
        return;
    // DM_ORIENTATION marks dmOrientation as set, so ResetDCW applies the new orientation.
    mode.get()->dmFields |= DM_ORIENTATION;
    mode.get()->dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    ResetDCW(dc_, mode.get()); // the page size follows before the next page starts
}

bool GdiPrinter::landscape() const {
    if (dc_)
        return GetDeviceCaps(dc_, HORZRES) > GetDeviceCaps(dc_, VERTRES);
    return landscape_;
}

std::int32_t GdiPrinter::horzRes() const {
    return dc_ ? GetDeviceCaps(dc_, HORZRES) : 0;
}

std::int32_t GdiPrinter::vertRes() const {
    return dc_ ? GetDeviceCaps(dc_, VERTRES) : 0;
}

bool GdiPrinter::startJob(const std::string& title) {
    if (!dc_ || inJob_)
        return false;
    const std::wstring name = platform::widen(title.empty() ? std::string("Spylerom") : title);
    DOCINFOW job{};
    job.cbSize = sizeof job;
    job.lpszDocName = name.c_str();
    if (StartDocW(dc_, &job) <= 0)
        return false;
    // Set before StartPage, so that abortJob cancels the document when the page cannot start.
    inJob_ = true;
    if (StartPage(dc_) <= 0) {
        abortJob();
        return false;
    }
    return true;
}

bool GdiPrinter::endJob() {
    if (!inJob_)
        return false;
    if (EndPage(dc_) <= 0) {
        abortJob();
        return false;
    }
    // Cleared before EndDoc, so a failing EndDoc does not leave a job marked open.
    inJob_ = false;
    return EndDoc(dc_) > 0;
}

void GdiPrinter::abortJob() {
    if (inJob_)
        AbortDoc(dc_);
    inJob_ = false;
}

std::unique_ptr<DrawingSurface> GdiPrinterPort::createSurface() {
    // The surface draws on the printer's current DC, the one the job was started on.
    return std::make_unique<GdiSurface>(printer_.dc());
}

} // namespace spylerom::printing
