// The report of one run as a front end makes it: the facts taken before START (the time, the
// free space, the plan of the pass, the drive's device), the rest after the run, and the report
// written into the reports folder. The command line and both windows use it alike.
#pragma once

#include "fill/fill_choices.h"
#include "fill/fill_engine.h"
#include "report/erasure_report.h"

#include <string>

namespace spylerom::report {

// The program's version as its reports and --version name it.
inline constexpr const char* kProgramVersion = "2.07";

class RunRecorder {
public:
    // Before START: the moment, the drive's free space, device and plan.
    void begin(const fill::FillChoices& choices);
    // After the run: its report, from what begin took and what the run gives.
    ErasureReport finish(const fill::RunReport& run, int signal, int exitStatus) const;

private:
    RunFacts facts_;
};

// The drive's facts: its mount point, device, file system and what the system tells of the disk.
DriveFacts DriveFactsOf(const fill::DriveChoice& drive);

// The folder reports go to: folder when given (made where missing, ending in the separator),
// else ReportsFolder's. problem says why there is none.
bool ChooseReportsFolder(const std::string& folder, std::string& chosen, std::string& problem);

// Writes the report into the reports folder (as ChooseReportsFolder picks it). path receives the
// file; problem why it could not be written (the run is over either way: a report that cannot
// be kept changes nothing of it).
bool SaveReport(ErasureReport& report, const std::string& folder, std::string& path, std::string& problem);

} // namespace spylerom::report
