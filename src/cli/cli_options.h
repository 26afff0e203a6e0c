// The command line of spylerom-cli: parsed and checked before anything touches a disk.
#pragma once

#include "fill/fill_choices.h"
#include "frame/startup.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace spylerom::cli {

struct CliOptions {
    bool help = false;
    bool version = false;
    bool listDrives = false;
    bool verbose = false;
    bool dryRun = false; // tell what a run would do, and write nothing
    bool json = false;   // progress and the result as JSON lines on standard output
    bool noTrim = false; // the freed space is not handed back to the device
    // The erasure reports: listed with their chain checked, and the run's outcome for a
    // monitoring's textfile collector.
    bool listReports = false;
    std::string metricsFile;   // empty: none written
    std::string reportsFolder; // empty: the platform's reports folder
    // --verify: how the files are read back; unset, the settings' choice.
    std::optional<fill::VerifyMode> verify;
    bool idleIo = false;                  // --io-class idle
    std::uint64_t rateBytesPerSecond = 0; // --rate MiB/s; 0: no limit
    fill::Pattern pattern = fill::Pattern::Null;
    int repetitions = 1;                                  // 1..10
    fill::BlockChoice block = fill::kBlockChoices.back(); // as the window's list has it
    std::string drive;        // a letter ("D", "D:") or a path on a mounted file system
    frame::CommandLine frame; // the frame's options, for its start-up
};

// Parses argv[1..]; on bad input returns nullopt and sets `problem` to one line naming it.
// The arguments are read once, by the frame's reading of the command line: the frame's own
// options ("--debug", "-install", "-ip", "--caption", "--user") land in `frame`, for the
// frame's start-up, and this program's options are read in the same walk.
std::optional<CliOptions> parseOptions(const std::vector<std::string>& args, std::string& problem);

std::string usageText();

} // namespace spylerom::cli
