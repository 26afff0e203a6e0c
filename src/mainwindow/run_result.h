// The result of a finished run as the window's panel shows it (ResultMemo), in the window's
// language: how it ended, what it wrote in how long, what went back to the device and where the
// log is; for a failed run the drive, the cause and what to do instead. Made once a run, from
// its report and tally; the front ends only show the lines.
#pragma once

#include "fill/fill_engine.h"
#include "program/run_tally.h"

#include <string>
#include <vector>

namespace spylerom::mainwindow {

using RunResult = program::FinishedRun;

std::vector<std::string> RunResultLines(const RunResult& result);

// " – ca. 1:02 igjen" (the whole run's time left), or empty while it is not known.
std::string TimeLeftText(const program::TimeLeft& left);

} // namespace spylerom::mainwindow
