/*
 * Draws the erasure report as one printed page, in Norwegian, through the printing layer's shared
 * page state and current drawing surface. ReportPage places the body origin under the letterhead
 * and draws the coloured outcome box. It then draws the drive, run and steps blocks and any
 * warnings and failures, each as a heading over label and value rows. Values are wrapped by
 * measuring text in the surface's current font, so the font must be set before a row is drawn.
 * Helpers that switch to bold, white or a coloured brush switch back before they return.
 */
#include "report/report_page.h"

#include "printing/letterhead.h"
#include "printing/page_arithmetic.h"
#include "printing/page_layout.h"
#include "printing/primitives.h"

#include <cstdio>
#include <vector>

namespace spylerom::report {

using namespace spylerom::printing;

namespace {

// Values start 48 mm in, so a wrapped value gets 185 - 48 = 137 mm.
constexpr std::int32_t kValueColumn = 48; // mm from the body's left edge
constexpr std::int32_t kBodyWidth = 185;  // mm a wrapped line may take
constexpr Color kAmber{200, 120, 0};
constexpr Color kRed{190, 0, 0};

// Failed, Stopped and any other outcome are drawn in red.
Color markColour(Outcome outcome) {
    switch (outcome) {
    case Outcome::Wiped:
        return kGreen;
    case Outcome::WipedWithWarnings:
        return kAmber;
    default:
        return kRed;
    }
}

// Counts whole units of 1024 × 1024 bytes, truncated: 1,572,863 bytes shows as 1 MB.
std::string megabytes(std::uint64_t bytes) {
    return std::to_string(bytes / 1024 / 1024) + " MB";
}

std::string orUnknown(const std::string& text) {
    return text.empty() ? "ukjent" : text;
}

// The outcome in a box across the top of the body.
void outcomeMark(Outcome outcome) {
    PageState& s = pageState();
    DrawingSurface& surface = currentSurface();
    surface.setPenColor(markColour(outcome));
    surface.setBrushColor(markColour(outcome));
    // A box 14 mm high across the full body width, starting at the body's origin.
    surface.rectangle(MmToDev(s.OriginX), MmToDev(s.OriginY), MmToDev(add32(s.OriginX, kBodyWidth)),
                      MmToDev(add32(s.OriginY, 14)));
    surface.setBrushStyle(BrushStyle::Hollow);
    SetFont("Arial", 18);
    surface.font().style.bold = true;
    surface.font().color = kWhite;
    TextAt(4, 3, OutcomeMark(outcome));
    // Style, colours and brush go back to black on white with a solid brush, so the rows after the
    // box draw as before.
    surface.font().style = FontStyle{};
    surface.font().color = kBlack;
    surface.setPenColor(kBlack);
    surface.setBrushColor(kWhite);
    surface.setBrushStyle(BrushStyle::Solid);
    // Moves the body down past the 14 mm box plus 4 mm of space.
    s.OriginY = add32(s.OriginY, 18);
}

// text broken at blanks into lines no wider than width millimetres.
std::vector<std::string> wrapped(const std::string& text, std::int32_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    // Words are split at single spaces, so two spaces in a row leave an empty word and a doubled
    // space in the line.
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(at, end - at);
        const std::string longer = line.empty() ? word : line + " " + word;
        // A line is only closed when it already holds a word, so a word wider than width gets a
        // line to itself rather than being cut.
        if (!line.empty() && currentSurface().textExtent(longer).width > MmToDev(width)) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        // Steps past the space. After the last word this leaves at one past the end, which ends
        // the loop.
        at = end + 1;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

void row(const std::string& label, const std::string& value) {
    TextAt(1, 0, label);
    const auto lines = wrapped(value, kBodyWidth - kValueColumn);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        TextAt(kValueColumn, 0, lines[i]);
        NewLines(1);
    }
    // An empty value still takes one line, so the next row does not print over this label.
    if (lines.empty())
        NewLines(1);
}

void heading(const std::string& text) {
    // Leaves half a line of space before the heading and 1.2 lines after it. It then restores 9
    // point regular, the body font ReportPage sets.
    NewLines(0.5);
    SetFont("Arial", 11);
    currentSurface().font().style.bold = true;
    TextAt(1, 0, text);
    NewLines(1.2);
    SetFont("Arial", 9);
    currentSurface().font().style = FontStyle{};
}

std::string deviceKind(int rotational) {
    return rotational == 1 ? "roterende disk" : rotational == 0 ? "SSD / flash" : "ukjent";
}

void driveBlock(const ErasureReport& r) {
    heading("Disk");
    row("Stasjon", r.drive.text);
    row("Monteringspunkt", r.drive.mountPoint);
    row("Enhet", orUnknown(r.drive.device) + " (" + deviceKind(r.drive.rotational) + ")");
    row("Filsystem", orUnknown(r.drive.fileSystem) + ", UUID " + orUnknown(r.drive.uuid));
    row("Modell", orUnknown(r.drive.model));
    row("Serienummer", orUnknown(r.drive.serial));
}

void runBlock(const ErasureReport& r) {
    heading("Kjøring");
    row("Start", r.start.utc + "  (lokal " + r.start.local + ")");
    row("Slutt", r.end.utc + "  (lokal " + r.end.local + ")");
    row("Varighet", std::to_string(r.end.unixSeconds - r.start.unixSeconds) + " s");
    row("Maskin / konto", r.host + " / " + r.account);
    row("Program", r.program + " " + r.version);
    row("Mønster", r.pattern + ", " + std::to_string(r.repetitions) + " repetisjoner, blokk " +
                       std::to_string(r.blockSize) + " byte, " + std::to_string(r.passes) + " gjennomløp");
    // A negative freeBytesAfter is shown as unknown; the cast to unsigned happens only after that
    // check.
    row("Ledig før / etter",
        megabytes(r.freeBytes) + " / " +
            (r.freeBytesAfter < 0 ? "ukjent" : megabytes(static_cast<std::uint64_t>(r.freeBytesAfter))));
    row("Skrevet", std::to_string(r.bytesWritten) + " byte");
    row("Dekning", CoverageText(r) + (r.coverage.measured ? "" : ", målt som skrevne byte"));
    row("Verifisering", r.verify.mode + ": " + std::to_string(r.verify.blocksRead) + " blokker lest, " +
                            std::to_string(r.verify.mismatches) + " avvik");
}

void stepsBlock(const ErasureReport& r) {
    heading("Trinn");
    for (const auto& step : r.steps)
        row(step.name, std::string(step.done ? "utført: " : "ikke utført: ") + step.why);
}

// An empty list draws nothing, not even its heading.
void listBlock(const std::string& title, const std::vector<std::string>& lines) {
    if (lines.empty())
        return;
    heading(title);
    for (const auto& line : lines)
        for (const auto& piece : wrapped(line, kBodyWidth - 2)) {
            TextAt(1, 0, piece);
            NewLines(1);
        }
}

} // namespace

std::string OutcomeMark(Outcome outcome) {
    const std::string name(OutcomeName(outcome));
    switch (outcome) {
    case Outcome::Wiped:
        return "SLETTET (" + name + ")";
    case Outcome::WipedWithWarnings:
        return "SLETTET MED ADVARSLER (" + name + ")";
    case Outcome::Failed:
        return "FEILET (" + name + ")";
    case Outcome::Stopped:
        return "STOPPET (" + name + ")";
    }
    // Reached only for a value outside the four outcomes, which then shows as its bare name.
    return name;
}

std::string CoverageText(const ErasureReport& report) {
    const std::uint64_t covered = CoveredBytes(report);
    char percent[16];
    // 750 bytes covered of 1000 free gives 75.0; no free space gives 0.0 instead of a division by
    // zero.
    std::snprintf(percent, sizeof percent, "%.1f",
                  report.freeBytes > 0
                      ? 100.0 * static_cast<double>(covered) / static_cast<double>(report.freeBytes)
                      : 0.0);
    return "dekket " + std::to_string(covered / 1024 / 1024) + " av " +
           std::to_string(report.freeBytes / 1024 / 1024) + " MB (" + percent + " %)";
}

void ReportPage(const ErasureReport& report) {
    PageState& s = pageState();
    Letterhead("Slettebevis");
    s.AutoAdvance = false;
    SetOriginX(5);
    SetOriginY(25);
    outcomeMark(report.outcome);
    SetFont("Arial", 9);
    driveBlock(report);
    runBlock(report);
    stepsBlock(report);
    listBlock("Advarsler", report.warnings);
    listBlock("Feil", report.failures);
    SetFont("Arial", 7);
    // The chain's link in small print: the previous report's hash, or a note that this report is
    // the first.
    FooterText("forrige rapport sha256: " + (report.previousSha256.empty() ? std::string("ingen (den første)")
                                                                           : report.previousSha256),
               1);
}

printing::PageRoutine ReportPageRoutine(ErasureReport report) {
    // The lambda owns the moved report, so the routine can draw again after the caller's copy is
    // gone.
    return [report = std::move(report)] { ReportPage(report); };
}

} // namespace spylerom::report
