// The printer of a Windows print run: chosen in the system's printer setup dialog (PrintDlgW) or
// the default printer, its printable area in device pixels, its orientation through its DEVMODE,
// and one job of one page (StartDocW with the job title, StartPage, EndPage, EndDoc).
// GdiPrinterPort hands it to the print run; the dialog and the window's side of the run are left
// to the window that prints.
#pragma once

#include "printing/page_state.h"
#include "printing/print_run.h"

#include <windows.h>

#include <memory>
#include <string>

namespace spylerom::printing {

class GdiPrinter : public PrinterDevice {
public:
    GdiPrinter() = default;
    ~GdiPrinter() override;
    GdiPrinter(const GdiPrinter&) = delete;
    GdiPrinter& operator=(const GdiPrinter&) = delete;

    // The printer setup dialog over owner, starting from the printer chosen before; false when
    // the user cancels or the system has no printer.
    bool setupDialog(HWND owner);
    // The system's default printer, without a dialog; false when there is none.
    bool useDefault();
    // A device context for the chosen printer exists.
    bool ready() const { return dc_ != nullptr; }
    HDC dc() const { return dc_; }
    std::string printerName() const;

    void setLandscape(bool landscape) override;
    // The device's orientation; without a device, the one last asked for.
    bool landscape() const override;
    std::int32_t horzRes() const override;
    std::int32_t vertRes() const override;

    // StartDocW with the title, then StartPage; false when the spooler refuses.
    bool startJob(const std::string& title);
    // EndPage and EndDoc; false when either fails (the job is then aborted).
    bool endJob();
    void abortJob();

private:
    bool take(PRINTDLGW& dialog);
    void release();

    HGLOBAL devMode_ = nullptr;
    HGLOBAL devNames_ = nullptr;
    HDC dc_ = nullptr;
    bool inJob_ = false;
    bool landscape_ = false;
};

// A GdiPrinter as the print run's port: the job under the title last given, a GDI surface on its
// page's device context.
class GdiPrinterPort : public PrinterPort {
public:
    explicit GdiPrinterPort(GdiPrinter& printer) : printer_(printer) {}

    PrinterDevice& device() override { return printer_; }
    bool ready() override { return printer_.ready(); }
    void setJobTitle(const std::string& title) override { title_ = title; }
    bool startJob() override { return printer_.startJob(title_); }
    std::unique_ptr<DrawingSurface> createSurface() override;
    // The surface is made on the page's device context, so it is attached already.
    bool attach(DrawingSurface&) override { return true; }
    bool endJob() override { return printer_.endJob(); }
    void abortJob() override { printer_.abortJob(); }

private:
    GdiPrinter& printer_;
    std::string title_;
};

} // namespace spylerom::printing
