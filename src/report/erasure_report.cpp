/*
 * Builds an ErasureReport from a run's RunFacts: it copies the choices, drive and times, then
 * derives the steps, the warnings and last the outcome. The outcome reads the warnings already
 * stored in the report, and the warnings read the coverage and free space set before them, so
 * BuildReport keeps that order. CoveredBytes and MomentOf serve the report's readers and writers.
 * The first caps the covered figure at the free space; the second turns seconds since 1970 into
 * UTC and local texts, working out the local offset by hand.
 */
#include "report/erasure_report.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace spylerom::report {

namespace {

// Below this share of the free space a measured coverage is worth a warning.
constexpr double kLowCoverage = 0.99;

std::string patternName(fill::Pattern pattern) {
    const auto index = static_cast<std::size_t>(pattern);
    // A value past the names table is told as "Unchanged" rather than read out of range.
    return index < fill::kPatternNames.size() ? std::string(fill::kPatternNames[index]) : "Unchanged";
}

// A run ended early on a signal, on a Stop that was not itself a failure, or with fewer passes
// than asked.
bool endedEarly(const RunFacts& facts) {
    return facts.signal != 0 || (facts.run.stopped && !facts.run.failed()) ||
           facts.run.passes < facts.choices.repetitions;
}

// Why the fill did not run to the end, for its step.
std::string fillWhy(const RunFacts& facts) {
    // The first matching reason wins: a signal, then the first failure line, then a failed pass
    // without lines, then mismatches on read-back, then an early stop.
    if (facts.signal != 0)
        return "ended by signal " + std::to_string(facts.signal);
    if (!facts.run.failures.empty())
        return facts.run.failures.front().line;
    if (facts.run.failed())
        return "a pass failed";
    if (facts.run.verify.mismatches > 0)
        return "read back wrong: " + std::to_string(facts.run.verify.mismatches) +
               " blocks differed from the pattern";
    if (endedEarly(facts))
        return "stopped after " + std::to_string(facts.run.passes) + " of " +
               std::to_string(facts.choices.repetitions) + " passes";
    // Reached only when nothing failed and at least the asked passes ran, so the run is told as
    // complete.
    return std::to_string(facts.run.passes) + " of " + std::to_string(facts.choices.repetitions) +
           " passes written until the drive was full";
}

// The steps of the pass around its fill, as its plan has them; each counts as done only when
// the pass ran to its end.
std::vector<ReportStep> stepsOf(const RunFacts& facts) {
    // Every planned step after the fill shares this one flag. When the fill did not complete, each
    // planned step is marked not done with notReached, even one that may have run partly.
    const bool completed = !facts.run.failed() && !endedEarly(facts) && facts.run.verify.mismatches == 0;
    const std::string notReached = "not reached: the pass did not run to its end";
    std::vector<ReportStep> steps;
    steps.push_back({"fill", completed, fillWhy(facts)});
    const auto& verify = facts.run.verify;
    if (verify.mode == "off")
        steps.push_back({"verify", false, "skipped: turned off"});
    else
        steps.push_back({"verify", verify.blocksRead > 0 && verify.mismatches == 0,
                         verify.mode + ": " + std::to_string(verify.blocksRead) + " blocks read back, " +
                             std::to_string(verify.deviceBlocksRead) + " from the device, " +
                             std::to_string(verify.mismatches) + " differed"});
    using Reserve = fill::FillPlan::Reserve;
    switch (facts.plan.reserve) {
    case Reserve::None:
        steps.push_back({"reserve", false, "skipped: the file system holds no reserve back"});
        break;
    case Reserve::Lifted:
        steps.push_back({"reserve", completed, completed ? "lifted for the fill and put back" : notReached});
        break;
    case Reserve::OutOfReach:
        steps.push_back({"reserve", false, "skipped: held back, and this account may not lift it"});
        break;
    }
    if (facts.plan.fileRecordStep)
        steps.push_back({"file records", completed, completed ? "the free file records filled" : notReached});
    else
        steps.push_back(
            {"file records", false, "skipped: the file system keeps no file data in its records"});
    if (facts.plan.journalCheckpoint)
        steps.push_back({"journal", completed, completed ? "written home before the deletes" : notReached});
    else
        steps.push_back({"journal", false, "skipped: the file system keeps no journal of its own"});
    if (facts.choices.trim)
        steps.push_back(
            {"trim", completed, completed ? "the freed space handed back to the device" : notReached});
    else
        steps.push_back({"trim", false, "skipped: turned off"});
    return steps;
}

std::vector<std::string> warningsOf(const RunFacts& facts, const ErasureReport& report) {
    std::vector<std::string> warnings;
    // Only an explicit 0 warns; a drive of unknown kind (-1) gets no solid-state warning.
    if (facts.drive.rotational == 0)
        warnings.push_back(
            "solid-state device: a free-space overwrite is a \"clear\" in NIST SP 800-88 terms, "
            "not a \"purge\"; the spare area and remapped blocks no file write reaches keep "
            "their content until the drive's own sanitize command erases them");
    if (facts.plan.reserve == fill::FillPlan::Reserve::OutOfReach)
        warnings.push_back("the file system holds back a reserve this account may not write; run as root "
                           "(administrator) to wipe it too");
    if (report.coverage.encodedBytes > 0)
        warnings.push_back(
            std::to_string(report.coverage.encodedBytes) +
            " bytes of the fill were stored encoded (compressed or inline) and are not covered");
    // Warns only when coverage was measured and the free space is known. With 1000000 free bytes,
    // any coverage under 990000 warns.
    if (report.coverage.measured && report.freeBytes > 0 &&
        static_cast<double>(report.coverage.coveredBytes) <
            kLowCoverage * static_cast<double>(report.freeBytes))
        warnings.push_back("the fill covered only " + std::to_string(report.coverage.coveredBytes) + " of " +
                           std::to_string(report.freeBytes) + " free bytes");
    for (const auto& note : report.coverage.notes)
        warnings.push_back(note);
    for (const auto& snapshot : facts.snapshots)
        warnings.push_back("the snapshot " + snapshot +
                           " shares blocks with the volume and may keep deleted files; a free-space "
                           "wipe does not reach it");
    return warnings;
}

// The checks run in order: a signal outranks a failure, and a failure or a mismatch outranks an
// early stop. Only a run that clears all three is wiped, and any warning makes it wiped with
// warnings.
Outcome outcomeOf(const RunFacts& facts, const ErasureReport& report) {
    if (facts.signal != 0)
        return Outcome::Stopped;
    if (facts.run.failed() || report.verify.mismatches > 0)
        return Outcome::Failed;
    if (endedEarly(facts))
        return Outcome::Stopped;
    return report.warnings.empty() ? Outcome::Wiped : Outcome::WipedWithWarnings;
}

// Seconds since 1970 of a calendar's fields read as UTC (days from the civil date).
std::int64_t secondsOfFields(const std::tm& t) {
    std::int64_t year = t.tm_year + 1900;
    const std::int64_t month = t.tm_mon + 1;
    // Counting years from March puts the leap day at the year's end, so January and February
    // belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Rounds toward minus infinity for negative years, so each era spans 400 whole years.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + t.tm_mday - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01: year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, so days is
    // 584388 + 135080 - 719468 = 0.
    const std::int64_t days = era * 146097 + dayOfEra - 719468;
    return days * 86400 + t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

} // namespace

std::string_view OutcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Wiped:
        return "wiped";
    case Outcome::WipedWithWarnings:
        return "wiped-with-warnings";
    case Outcome::Failed:
        return "failed";
    case Outcome::Stopped:
        return "stopped";
    }
    // Reached only for a value outside the four named outcomes.
    return "failed";
}

ErasureReport BuildReport(const RunFacts& facts) {
    ErasureReport report;
    report.version = facts.version;
    report.host = facts.host;
    report.account = facts.account;
    report.start = facts.start;
    report.end = facts.end;
    report.drive = facts.drive;
    report.pattern = patternName(facts.choices.pattern);
    report.repetitions = facts.choices.repetitions;
    report.blockSize = facts.choices.blockSize;
    report.passes = facts.run.passes;
    // The engine's measured free space wins; otherwise the caller's figure is used, with -1
    // (unknown) clamped to 0.
    const std::uint64_t measuredFree = facts.run.coverage.freeBytesBefore;
    report.freeBytes = measuredFree > 0
                           ? measuredFree
                           : static_cast<std::uint64_t>(std::max<std::int64_t>(facts.freeBytesBefore, 0));
    report.freeBytesAfter = facts.freeBytesAfter;
    report.bytesWritten = facts.run.bytesWritten;
    report.coverage = facts.run.coverage;
    report.verify = facts.run.verify;
    report.steps = stepsOf(facts);
    for (const auto& failure : facts.run.failures)
        report.failures.push_back(failure.line);
    // The warnings must come before the outcome, because outcomeOf chooses between Wiped and
    // WipedWithWarnings from report.warnings.
    report.warnings = warningsOf(facts, report);
    report.outcome = outcomeOf(facts, report);
    report.exitStatus = facts.exitStatus;
    report.signal = facts.signal;
    return report;
}

std::uint64_t CoveredBytes(const ErasureReport& report) {
    const std::uint64_t covered =
        report.coverage.measured ? report.coverage.coveredBytes : report.bytesWritten;
    // With no free figure (0) the covered figure is left uncapped.
    return report.freeBytes > 0 ? std::min(covered, report.freeBytes) : covered;
}

Moment MomentOf(std::int64_t unixSeconds) {
    Moment moment;
    moment.unixSeconds = unixSeconds;
    const auto time = static_cast<std::time_t>(unixSeconds);
    // The standard's own calls, on the one thread that builds a report.
    std::tm utc = *std::gmtime(&time);
    std::tm local = *std::localtime(&time);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    moment.utc = text;
    // The local offset: the local fields counted as if they were UTC, less the moment itself.
    const std::int64_t offsetMinutes = (secondsOfFields(local) - unixSeconds) / 60;
    // The sign is printed once from offsetMinutes, and the hours and minutes come from the
    // magnitude: -210 gives 3 and 30, printed "-03:30".
    const std::int64_t magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    char offset[8];
    std::snprintf(offset, sizeof offset, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+',
                  static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
    moment.local = std::string(text) + offset;
    return moment;
}

} // namespace spylerom::report
