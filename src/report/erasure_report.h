// The erasure report of a fill run: what was asked, what the drive is, what the run did and
// found, and one outcome, built from the run's RunReport and the plan of its pass. Building is
// pure; gathering the drive's and the machine's facts, the JSON and the page are other files'.
#pragma once

#include "fill/fill_choices.h"
#include "fill/fill_engine.h"
#include "fill/fill_plan.h"
#include "fill/run_evidence.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace spylerom::report {

// The version of the JSON's layout; a reader refuses a higher one.
inline constexpr int kSchemaVersion = 1;

enum class Outcome { Wiped, WipedWithWarnings, Failed, Stopped };

// "wiped", "wiped-with-warnings", "failed", "stopped".
std::string_view OutcomeName(Outcome outcome);

struct DriveFacts {
    std::string text;       // as the drive list shows it
    std::string mountPoint; // without its last separator
    std::string device;
    std::string fileSystem;
    std::string uuid;
    std::string model;
    std::string serial;
    int rotational = -1; // 1 spinning, 0 solid state, -1 unknown
};

// A moment as the report tells it: seconds since 1970 (UTC), and its texts.
struct Moment {
    std::int64_t unixSeconds = 0;
    std::string utc;   // "2026-12-13T06:50:11Z"
    std::string local; // "2026-12-13T07:50:11+01:00"
};

struct ReportStep {
    std::string name;
    bool done = false;
    std::string why; // what it did, or why it did not run
};

// What the front end knows of a run besides the engine's report.
struct RunFacts {
    fill::FillChoices choices;
    fill::FillPlan plan;
    fill::RunReport run;
    DriveFacts drive;
    Moment start, end;
    std::int64_t freeBytesBefore = -1; // the caller's free space; -1 unknown
    std::int64_t freeBytesAfter = -1;
    int signal = 0;     // the signal that ended the run, 0 none
    int exitStatus = 0; // the command line's, or what it would have been
    std::string host, account, version;
    // Snapshots of the volume (btrfs), which keep deleted files' blocks out of a fill's reach.
    std::vector<std::string> snapshots;
};

struct ErasureReport {
    int schemaVersion = kSchemaVersion;
    std::string program = "Spylerom";
    std::string version, host, account;
    Moment start, end;
    DriveFacts drive;
    std::string pattern;
    int repetitions = 0;
    std::int32_t blockSize = 0;
    int passes = 0;
    std::uint64_t freeBytes = 0;      // before the run: what it set out to cover
    std::int64_t freeBytesAfter = -1; // -1 unknown
    std::uint64_t bytesWritten = 0;
    fill::CoverageFigures coverage;
    fill::VerifyFigures verify;
    std::vector<ReportStep> steps;
    std::vector<std::string> warnings;
    std::vector<std::string> failures; // the run's failure lines, as the log has them
    Outcome outcome = Outcome::Failed;
    int exitStatus = 0;
    int signal = 0;
    std::string previousSha256; // empty: the first report of its folder
};

// The report of a run. The outcome: stopped when a signal or Stop ended the run before its
// passes were done; failed when anything failed (a write refused short of a full drive
// included) or read back wrong; wiped with warnings when it ended well but something stayed
// out of its reach; wiped otherwise.
ErasureReport BuildReport(const RunFacts& facts);

// The figure "covered" of a report: the measured coverage, or else the bytes written (a file
// system that tells no extents), never more than the free space.
std::uint64_t CoveredBytes(const ErasureReport& report);

// A moment's texts from seconds since 1970, in UTC and the machine's local time.
Moment MomentOf(std::int64_t unixSeconds);

} // namespace spylerom::report
