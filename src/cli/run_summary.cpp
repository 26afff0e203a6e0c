#include "run_summary.h"

#include "frame/textfil.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace spylerom::cli {

namespace {

constexpr std::int64_t kMB = 1024 * 1024;

std::string outcome(const RunEnd& end) {
    if (end.signal != 0)
        return "stopped by signal " + std::to_string(end.signal);
    if (!end.report.failed())
        return "completed";
    const std::size_t errors = end.report.failures.size();
    return "failed (" + std::to_string(errors) + (errors == 1 ? " error" : " errors") + ")";
}

std::string written(const RunEnd& end) {
    const program::WrittenTexts texts = program::WrittenTextsOf(end.tally);
    return texts.megabytes + " written in " + texts.duration +
           (texts.rate.empty() ? "" : " (" + texts.rate + ")");
}

std::string givenBack(const RunEnd& end) {
    if (!end.trim)
        return "nothing given back to the device (trim off)";
    return std::to_string(end.report.trimmedBytes / kMB) + " MB given back to the device";
}

std::string logPlace() {
    const frame::LogState& log = frame::logState();
    return log.LogEnabled ? "log: " + log.LogFileName : "log: off (LogToFile=1 in solvarek.ini keeps one)";
}

} // namespace

std::string refusalAdvice(const RunEnd& end) {
    for (const fill::RunFailure& failure : end.report.failures) {
        if (!failure.coded)
            continue;
        const std::string why = platform::systemErrorText(failure.code);
        if (failure.code == platform::kErrorAccessDenied)
            return end.driveText + " refused the fill's files (" + why +
                   "): its root may be written by root only. Run spylerom-cli as root (sudo), or pick a "
                   "drive you may write (see --list-drives).";
        if (failure.code == platform::kErrorWriteProtect)
            return end.driveText + " refused the fill's files (" + why +
                   "): it is mounted read-only. Mount it writable, or pick another drive (see "
                   "--list-drives).";
    }
    return {};
}

void printSummary(ConsoleOutput& console, const RunEnd& end) {
    const std::string advice = refusalAdvice(end);
    if (!advice.empty())
        console.line("spylerom-cli: " + advice);
    console.line("spylerom-cli: " + outcome(end) + ": " + std::to_string(end.report.passes) + " of " +
                 std::to_string(end.passes) + (end.passes == 1 ? " pass" : " passes") + " on " +
                 end.driveText);
    console.line("spylerom-cli: " + written(end));
    console.line("spylerom-cli: " + givenBack(end));
    console.line("spylerom-cli: " + logPlace());
}

} // namespace spylerom::cli
