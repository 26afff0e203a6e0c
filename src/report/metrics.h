// The last run's outcome, coverage and duration in the Prometheus text format, for the
// textfile collector of node_exporter: a fleet's monitoring sees each machine's last wipe.
#pragma once

#include "report/erasure_report.h"

#include <string>

namespace spylerom::report {

// The metrics of a report, every sample labelled with the drive's mount point.
std::string MetricsText(const ErasureReport& report);

// Writes MetricsText to path whole (a new file renamed over the old), so the collector never
// reads half of it. problem says why when it cannot.
bool WriteMetrics(const std::string& path, const ErasureReport& report, std::string& problem);

} // namespace spylerom::report
