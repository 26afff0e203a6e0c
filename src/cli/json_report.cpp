#include "json_report.h"

#include "fill/fill_plan.h"
#include "fill/fill_state.h"
#include "platform/platform.h"
#include "platform/utf8.h"
#include "report/report_json.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace spylerom::cli {

namespace {

std::string number(std::int64_t n) {
    return std::to_string(n);
}

// The bytes of text as lowercase hex, two digits a byte.
std::string hexOf(std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : text) {
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

} // namespace

std::string JsonReport::quoted(std::string_view text) {
    return report::JsonQuoted(text);
}

void JsonReport::emit(const std::string& fields) {
    out_.line("{\"event\":" + fields.substr(0, fields.find(',')) + ",\"drive\":" + quoted(drive_) +
              fields.substr(fields.find(',')) + "}");
}

const fill::FillState& JsonReport::state() const {
    static const fill::FillState none;
    return engine_ != nullptr ? engine_->state() : none;
}

void JsonReport::start(const std::string& root, fill::Pattern pattern, std::string_view blockText,
                       int repetitions) {
    platform::DiskSpace space;
    platform::Error err;
    if (root.empty() || !platform::sys().diskSpace(root, space, err))
        space = platform::DiskSpace{};
    std::string patternName;
    if (pattern != fill::Pattern::Unchanged)
        for (const char c : fill::kPatternNames[static_cast<std::size_t>(pattern)])
            patternName += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    emit("\"start\",\"mount_point\":" + quoted(root) + ",\"mount_point_hex\":\"" + hexOf(root) + "\"" +
         ",\"file_system\":" + quoted(root.empty() ? std::string() : fill::FileSystemOf(root)) +
         ",\"free_bytes\":" + number(space.freeToCaller) + ",\"total_bytes\":" + number(space.total) +
         ",\"passes\":" + number(repetitions) + ",\"pattern\":" + quoted(patternName) +
         ",\"block_size\":" + (blockText.empty() ? std::string("null") : std::string(blockText)));
}

void JsonReport::failures(const fill::RunReport& report) {
    for (; shown_ < report.failures.size(); ++shown_) {
        const fill::RunFailure& failure = report.failures[shown_];
        emit("\"error\",\"pass\":" + number(failure.pass) +
             ",\"code\":" + (failure.coded ? std::to_string(failure.code) : std::string("null")) +
             ",\"message\":" + quoted(failure.line));
    }
}

void JsonReport::progress(int passPercent, int totalPercent) {
    const fill::FillState& s = state();
    if (s.CurrentRepetition != lastPass_) {
        lastPass_ = s.CurrentRepetition;
        lastPassPercent_ = -1;
    }
    tally_.observe(s);
    const std::int64_t now = platform::sys().monotonicMilliseconds();
    const bool passEnd = passPercent >= 100 && lastPassPercent_ < 100;
    if (!passEnd && (passPercent == lastPassPercent_ || now - lastEmitMs_ < 250))
        return;
    if (engine_ != nullptr)
        failures(engine_->report());
    lastPassPercent_ = passPercent;
    lastEmitMs_ = now;
    std::string rate = "0";
    if (s.ElapsedSeconds >= 0.2 && s.BytesWritten > 0)
        rate = number(static_cast<std::int64_t>(static_cast<double>(s.BytesWritten) / s.ElapsedSeconds));
    const program::TimeLeft left = tally_.timeLeft();
    const auto seconds = [&left](std::int64_t value) {
        return left.known ? number(value) : std::string("null");
    };
    emit("\"progress\",\"pass\":" + number(s.CurrentRepetition) + ",\"passes\":" + number(s.Repetitions) +
         ",\"pass_percent\":" + number(std::clamp(passPercent, 0, 100)) +
         ",\"total_percent\":" + number(std::clamp(totalPercent, 0, 100)) +
         ",\"bytes_written\":" + number(static_cast<std::int64_t>(s.BytesWritten)) +
         ",\"rate_bytes_per_second\":" + rate + ",\"seconds_left\":" + seconds(left.runSeconds) +
         ",\"pass_seconds_left\":" + seconds(left.passSeconds));
}

void JsonReport::end(const fill::RunReport& report, int exitStatus, int signal) {
    failures(report);
    const fill::FillState& s = state();
    if (s.CurrentRepetition == lastPass_)
        tally_.observe(s);
    const char* state = signal != 0 ? "stopped" : exitStatus == 0 ? "completed" : "failed";
    emit(std::string("\"end\",\"state\":\"") + state + "\",\"exit_status\":" + number(exitStatus) +
         ",\"signal\":" + (signal != 0 ? number(signal) : std::string("null")) + ",\"pass\":" +
         number(s.CurrentRepetition) + ",\"errors\":" + number(static_cast<std::int64_t>(shown_)) +
         ",\"bytes_written\":" + number(tally_.bytesWritten()));
}

} // namespace spylerom::cli
