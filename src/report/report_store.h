// The reports folder: where each run's erasure report is kept, the chain of hashes that ties
// each report to the one before it, and the list of the reports with that chain checked. A
// report removed or changed shows as a break in the chain at the report after it.
#pragma once

#include "platform/platform.h"
#include "report/erasure_report.h"

#include <string>
#include <vector>

namespace spylerom::report {

// The reports folder ("reports/" in the platform's record folder: /var/lib/spylerom/ for root,
// ~/.local/state/spylerom/ for a user), made where missing, ending in the separator.
[[nodiscard]] bool ReportsFolder(std::string& folder, platform::Error& err);

// The file name of a report: "<start, UTC>-<drive>.json", the start as 2026-12-13T06-50-11Z
// (no colons, so the name is valid on every system) and the drive as its device's name.
std::string ReportFileName(const ErasureReport& report);

// Writes report into folder (ending in the separator) under ReportFileName, a "~NN" before
// ".json" where that name is taken, with previous_sha256 set to the hash of the newest report
// there; the file appears whole or not at all. path receives where it went.
[[nodiscard]] bool WriteReport(const std::string& folder, ErasureReport& report, std::string& path,
                               platform::Error& err);

struct ListedReport {
    std::string path;
    std::string start;   // UTC, as the report has it
    std::string drive;   // the drive's mount point
    std::string outcome; // as the report has it
    bool chained = true; // its previous_sha256 is the hash of the report before it (none for the first)
};

// The reports of folder, oldest first, each with its place in the chain checked.
std::vector<ListedReport> ListReports(const std::string& folder);

} // namespace spylerom::report
