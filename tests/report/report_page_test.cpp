// The erasure report's printed page through the preview window's print run into a PDF: one
// A4 page whose text reads back with the outcome and the figures, and whose mark at the top has
// the outcome's colour.
#include "gui_support.h"
#include "page_fixture.h"

#include "frame/settings.h"
#include "printing/ui/print_form.h"
#include "report/report_page.h"

#include <QPrinter>

namespace spylerom::report {
namespace {

using namespace spylerom::printing::test;

// One outcome and the red, green and blue values its mark must have.
struct PageCase {
    const char* name;
    Outcome outcome;
    int red, green, blue; // the mark's colour
};

// Settings and page state are global, so both are reset before and after each case to keep cases
// apart.
class ReportPageTest : public ::testing::TestWithParam<PageCase> {
protected:
    void SetUp() override {
        frame::ResetSettingsState();
        printing::ResetPageState();
    }
    void TearDown() override {
        // The form goes first, so it does not outlive the reset of the global state.
        form_.reset();
        printing::ResetPageState();
        frame::ResetSettingsState();
    }
    // Prints report through the preview window into a PDF of the whole A4 sheet.
    std::string print(const ErasureReport& report) {
        // With Skriver_VisDialog at 1 the print run leaves out the setup dialog, as the print run
        // cases show, so PrintPage runs without a user.
        useSettings(dir_, {{"Skriver_VisDialog", "1"}});
        form_ = std::make_unique<printing::TPrintForm>();
        // Set before PrintPage, which draws through this routine.
        printing::pageState().PageDrawRoutine = ReportPageRoutine(report);
        QPrinter& printer = form_->printer();
        const std::string pdf = dir_.file("rapport.pdf");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        printer.setPageSize(QPageSize(QPageSize::A4));
        // Zero margins make the PDF the whole A4 sheet, so the raster coordinates below count from
        // the sheet's corner.
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        form_->PrintPage();
        return pdf;
    }

    spylerom::test::TempDir dir_;
    std::unique_ptr<printing::TPrintForm> form_;
};

ErasureReport sample(Outcome outcome) {
    ErasureReport r;
    r.version = "2.07";
    r.host = "verksted";
    r.account = "kari";
    r.start = MomentOf(1'800'000'000);
    r.end = MomentOf(1'800'000'125);
    r.drive = {"D: [/mnt/usb]", "/mnt/usb", "/dev/sdb1", "ext4", "5d1c-77aa", "Model X 500", "SER-0042", 0};
    r.pattern = "Tilfeldig";
    r.repetitions = 3;
    r.blockSize = 4096;
    r.passes = 3;
    r.freeBytes = 1000ull << 20;
    r.freeBytesAfter = 1000ll << 20;
    r.bytesWritten = 3 * (1000ull << 20);
    r.coverage.measured = true;
    r.coverage.coveredBytes = 990ull << 20;
    r.verify.mode = "sample";
    r.verify.blocksRead = 4711;
    r.steps = {{"fill", true, "3 of 3 passes"}, {"trim", false, "skipped: turned off"}};
    r.warnings = {"solid-state device: a free-space overwrite is a \"clear\" in NIST SP 800-88 terms, not a "
                  "\"purge\"; the spare area and remapped blocks no file write reaches keep their content"};
    r.outcome = outcome;
    r.previousSha256 = std::string(64, 'a');
    return r;
}

TEST_P(ReportPageTest, OnePageWithTheOutcomeMarkAndTheFigures) {
    const PageCase& c = GetParam();
    const ErasureReport report = sample(c.outcome);
    const std::string pdf = print(report);
    ASSERT_TRUE(spylerom::test::exists(pdf));
    EXPECT_EQ(pdfPageCount(pdf), 1);
    const std::string text = pdfText(pdf);
    // Each text must appear somewhere in the extracted text; on a miss, the whole text is printed
    // to help find it.
    for (const std::string& wanted :
         {OutcomeMark(c.outcome), CoverageText(report), std::string("dekket 990 av 1000 MB (99.0 %)"),
          std::string("SER-0042"), std::string("Model X 500"), std::string("/dev/sdb1"),
          std::string("4711 blokker lest, 0 avvik"), std::string("2027-01-15T08:00:00Z"),
          std::string("125 s"), std::string("NIST SP 800-88"), std::string("skipped: turned off"),
          std::string(64, 'a')})
        EXPECT_NE(text.find(wanted), std::string::npos) << "missing: " << wanted << "\n" << text;
    // The mark: a band of the outcome's colour below the letterhead, left of its green title bar.
    const int dpi = 50;
    // Renders the PDF at 50 dots per inch; the coordinates passed to at are converted with the
    // same dpi.
    const Raster raster = renderPdf(pdf, dpi);
    ASSERT_TRUE(raster.valid());
    int marked = 0;
    // Samples one vertical line at x 60 from 21 to 70 in steps of 0.5, 98 samples in all, at least
    // 10 of which must match.
    for (double y = 21; y < 70; y += 0.5) {
        int r, g, b;
        raster.at(60, y, dpi, r, g, b);
        // A sample counts when every channel is within 39 of the case's colour; Failed and Stopped
        // share one colour, so this check cannot tell those two apart.
        marked += std::abs(r - c.red) < 40 && std::abs(g - c.green) < 40 && std::abs(b - c.blue) < 40;
    }
    EXPECT_GE(marked, 10) << "no mark of the outcome's colour";
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ReportPageTest,
                         ::testing::Values(PageCase{"Wiped", Outcome::Wiped, 0, 128, 0},
                                           PageCase{"WithWarnings", Outcome::WipedWithWarnings, 200, 120, 0},
                                           PageCase{"Failed", Outcome::Failed, 190, 0, 0},
                                           PageCase{"Stopped", Outcome::Stopped, 190, 0, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace spylerom::report
