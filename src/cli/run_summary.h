// The lines that end a run on standard error: how it ended, what it wrote in how long, what went
// back to the device and where the log is; before them, when the drive refused the fill's files,
// one line that says why and what to do. The run's figures come from its report and tally.
#pragma once

#include "console_output.h"
#include "fill/fill_engine.h"
#include "program/run_tally.h"

#include <string>

namespace spylerom::cli {

struct RunEnd {
    const fill::RunReport& report;
    const program::RunTally& tally;
    std::string driveText;
    int passes = 1;   // asked for
    bool trim = true; // the freed space was to go back to the device
    int signal = 0;   // the signal that ended the run, 0 when none
};

// Why the drive refused the run's files and what the user can do, or empty when it did not.
std::string refusalAdvice(const RunEnd& end);

void printSummary(ConsoleOutput& console, const RunEnd& end);

} // namespace spylerom::cli
