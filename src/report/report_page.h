// The erasure report as one printed page in the program's report style: the letterhead, the
// outcome as a coloured mark at the top, then the drive, the run's figures, its steps, warnings
// and failures, and the hash that ties it to the report before it. Drawn with the printing
// layer's primitives on PageState's Surface; which window previews or prints it is the caller's.
#pragma once

#include "printing/page_state.h"
#include "report/erasure_report.h"

#include <string>

namespace spylerom::report {

// The mark's text: "SLETTET", "SLETTET MED ADVARSLER", "FEILET", "STOPPET", each with the
// outcome's JSON name after it.
std::string OutcomeMark(Outcome outcome);

// "dekket N av M MB (P %)".
std::string CoverageText(const ErasureReport& report);

// Draws the page; expects ResetView to have run.
void ReportPage(const ErasureReport& report);

// A page routine that draws report (kept by value, so it outlives the caller's copy).
printing::PageRoutine ReportPageRoutine(ErasureReport report);

} // namespace spylerom::report
