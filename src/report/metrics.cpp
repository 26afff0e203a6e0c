/*
 * Turns one ErasureReport into Prometheus text-format gauges and writes them to a file.
 * MetricsText labels every sample with the drive's escaped mount point. The outcome is spread over
 * four samples of one gauge, one per Outcome, with 1 on the report's own outcome and 0 on the
 * rest. WriteMetrics hands the whole text to the platform's replaceFile and turns a failure into a
 * one-line problem.
 */
#include "report/metrics.h"

#include "platform/platform.h"

#include <array>
#include <cstdio>

namespace spylerom::report {

namespace {

// A label value with the format's three escapes.
std::string labelValue(const std::string& text) {
    // Each character is mapped on its own, so a mount point D:\data is written as D:\\data and a
    // quote inside it as \".
    std::string out;
    for (const char c : text)
        out += c == '\\'   ? std::string("\\\\")
               : c == '"'  ? std::string("\\\"")
               : c == '\n' ? std::string("\\n")
                           : std::string(1, c);
    return out;
}

// Writes the HELP and TYPE lines and a single sample; labels come without braces and are wrapped
// in them here.
void gauge(std::string& out, const std::string& name, const std::string& help, const std::string& labels,
           const std::string& value) {
    out += "# HELP " + name + " " + help + "\n# TYPE " + name + " gauge\n" + name + "{" + labels + "} " +
           value + "\n";
}

} // namespace

std::string MetricsText(const ErasureReport& report) {
    const std::string drive = "drive=\"" + labelValue(report.drive.mountPoint) + "\"";
    std::string out;
    const std::string outcome = "spylerom_last_wipe_outcome";
    // Written by hand rather than with gauge(), which gives one sample per HELP and TYPE, while
    // this gauge has four samples.
    out += "# HELP " + outcome + " 1 for the outcome of the drive's last wipe, 0 for the others.\n";
    out += "# TYPE " + outcome + " gauge\n";
    for (const Outcome each :
         std::array{Outcome::Wiped, Outcome::WipedWithWarnings, Outcome::Failed, Outcome::Stopped})
        out += outcome + "{" + drive + ",outcome=\"" + std::string(OutcomeName(each)) + "\"} " +
               (each == report.outcome ? "1" : "0") + "\n";
    const std::uint64_t covered = CoveredBytes(report);
    char ratio[32];
    // No free space gives 0.0 instead of a division by zero; 750 bytes covered of 1000 free prints
    // 0.750000.
    std::snprintf(ratio, sizeof ratio, "%.6f",
                  report.freeBytes > 0 ? static_cast<double>(covered) / static_cast<double>(report.freeBytes)
                                       : 0.0);
    gauge(out, "spylerom_last_wipe_free_bytes", "Free space the last wipe set out to cover.", drive,
          std::to_string(report.freeBytes));
    gauge(out, "spylerom_last_wipe_covered_bytes", "Bytes of the free space the last wipe covered.", drive,
          std::to_string(covered));
    gauge(out, "spylerom_last_wipe_coverage_ratio", "Covered share of the free space, 0 to 1.", drive, ratio);
    gauge(out, "spylerom_last_wipe_duration_seconds", "How long the last wipe took.", drive,
          std::to_string(report.end.unixSeconds - report.start.unixSeconds));
    gauge(out, "spylerom_last_wipe_end_timestamp_seconds", "When the last wipe ended, seconds since 1970.",
          drive, std::to_string(report.end.unixSeconds));
    gauge(out, "spylerom_last_wipe_verify_mismatches", "Blocks the last wipe read back wrong.", drive,
          std::to_string(report.verify.mismatches));
    return out;
}

bool WriteMetrics(const std::string& path, const ErasureReport& report, std::string& problem) {
    platform::Error err;
    if (platform::sys().replaceFile(path, MetricsText(report), err))
        return true;
    // Falls back to the numeric code when the system gave no text, for example "error 5".
    problem = err.message.empty() ? "error " + std::to_string(err.code) : err.message;
    return false;
}

} // namespace spylerom::report
