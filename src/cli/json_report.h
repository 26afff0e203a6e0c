// spylerom-cli --json: the run as JSON objects, one a line, on standard output, for scripts that
// should not parse Norwegian text. Every object has "event" and "drive"; the field names are
// stable and documented in spylerom-cli(1):
//   start    mount_point, mount_point_hex (its bytes as they are), file_system, free_bytes,
//            total_bytes, passes, pattern, block_size
//   progress pass, passes, pass_percent, total_percent, bytes_written, rate_bytes_per_second,
//            seconds_left (the whole run's) and pass_seconds_left (null until there is a rate)
// Text that is not UTF-8 (a mount point's name in another encoding) has U+FFFD for each byte
// that is not.
//   error    pass, code (the system's error code, null when the line has none), message: the
//            run's failures as its RunReport holds them
//   end      state ("completed", "failed", "stopped"), exit_status, signal (null when none),
//            pass (the last one begun), errors, bytes_written (the whole run)
#pragma once

#include "console_output.h"
#include "fill/fill_engine.h"
#include "program/run_tally.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace spylerom::cli {

class JsonReport {
public:
    JsonReport(ConsoleOutput& out, std::string driveText) : out_(out), drive_(std::move(driveText)) {}
    // The run whose figures the objects carry.
    void watch(const fill::FillEngine& engine) { engine_ = &engine; }
    JsonReport(const JsonReport&) = delete;
    JsonReport& operator=(const JsonReport&) = delete;

    void start(const std::string& root, fill::Pattern pattern, std::string_view blockText, int repetitions);
    // The fill's progress; shown a few times a second, and at the end of each pass, after the
    // failures the run has met since the last one shown.
    void progress(int passPercent, int totalPercent);
    // The failures of the report not shown yet, one error object each.
    void failures(const fill::RunReport& report);
    // The rest of the run's failures, then the end object.
    void end(const fill::RunReport& report, int exitStatus, int signal);

    // text as a JSON string, quotes included.
    static std::string quoted(std::string_view text);

private:
    void emit(const std::string& fields);

    const fill::FillState& state() const;

    ConsoleOutput& out_;
    const fill::FillEngine* engine_ = nullptr;
    std::string drive_;
    std::size_t shown_ = 0; // the report's failures shown so far
    int lastPass_ = 0;
    int lastPassPercent_ = -1;
    std::int64_t lastEmitMs_ = 0;
    program::RunTally tally_;
};

} // namespace spylerom::cli
