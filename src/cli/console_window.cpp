#include "console_window.h"

#include "platform/console.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>

namespace spylerom::cli {

namespace {

std::string bar(int percent, int width) {
    const int filled = std::clamp(percent, 0, 100) * width / 100;
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(width - filled), '.') + "]";
}

// "12.3 MB/s"; empty before the pass has a rate.
std::string rateText(const fill::FillState& s) {
    if (s.ElapsedSeconds < 0.2 || s.BytesWritten <= 0)
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB/s",
                  static_cast<double>(s.BytesWritten) / s.ElapsedSeconds / 1024 / 1024);
    return text;
}

// "1:02 left (pass 0:20)"; the pass's own only where the run has passes after it.
std::string leftText(const fill::FillState& s, const program::TimeLeft& left) {
    if (!left.known)
        return {};
    std::string text = program::DurationText(left.runSeconds) + " left";
    if (s.CurrentRepetition < s.Repetitions)
        text += " (pass " + program::DurationText(left.passSeconds) + ")";
    return text;
}

std::size_t columnsOf(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::atomic<int> g_endSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free atomic");

} // namespace

std::string cutToColumns(const std::string& text, int columns) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (seen++ == static_cast<std::size_t>(std::max(columns, 0)))
            return text.substr(0, i);
    }
    return text;
}

std::string ConsoleWindow::progressLine(const fill::FillState& s, const program::TimeLeft& left,
                                        int passPercent, int totalPercent, int columns, bool withBar) {
    const std::string pass =
        "pass " + std::to_string(s.CurrentRepetition) + "/" + std::to_string(s.Repetitions);
    std::string rest = std::to_string(std::clamp(passPercent, 0, 100)) + " %";
    if (s.Repetitions > 1)
        rest += "  total " + std::to_string(std::clamp(totalPercent, 0, 100)) + " %";
    for (const std::string& part : {rateText(s), leftText(s, left)})
        if (!part.empty())
            rest += "  " + part;
    constexpr int kWidestBar = 20, kNarrowestBar = 5;
    const int room =
        columns > 0 ? columns - static_cast<int>(columnsOf(pass) + columnsOf(rest)) - 4 : kWidestBar;
    const std::string line = withBar && room >= kNarrowestBar
                                 ? pass + " " + bar(passPercent, std::min(room, kWidestBar)) + " " + rest
                                 : pass + "  " + rest;
    return columns > 0 ? cutToColumns(line, columns) : line;
}

void ConsoleWindow::noteEndSignal(int signal) {
    int none = 0;
    g_endSignal.compare_exchange_strong(none, signal);
}

int ConsoleWindow::endSignal() {
    return g_endSignal.load();
}

void ConsoleWindow::setWaitNoticeVisible(bool visible) {
    if (!visible)
        return;
    out_.line("Stopping: closing and deleting the temporary files ...");
}

void ConsoleWindow::stopOnSignal() {
    if (endSignal() != 0 && !stopped_ && engine_) {
        stopped_ = true;
        engine_->StoppKnappClick();
    }
}

void ConsoleWindow::showRunning() {
    // Each pass begins here: a signal that came between passes (or before the first) ends the
    // run before another pass makes its files.
    stopOnSignal();
}

void ConsoleWindow::repaintAndProcessEvents() {
    stopOnSignal();
    if (engine_ != nullptr)
        tally_.observe(engine_->state());
    draw();
}

void ConsoleWindow::draw() {
    if (json_) {
        json_->progress(passBar_, totalBar_);
        return;
    }
    if (out_.lost() || engine_ == nullptr)
        return;
    const fill::FillState& s = engine_->state();
    if (columns_) {
        // A few redraws a second keep the line current without costing the fill its speed; a
        // resize redraws at once, at the new width.
        const std::int64_t now = platform::sys().monotonicMilliseconds();
        const bool resized = platform::terminalResized();
        if (!resized && now - lastDrawMs_ < 100 && passBar_ < 100)
            return;
        lastDrawMs_ = now;
        // One column short of the width: a line that reaches the last column wraps on some
        // terminals, and each redraw would then leave one behind.
        const int columns = columns_();
        out_.redraw(
            progressLine(s, tally_.timeLeft(), passBar_, totalBar_, (columns > 0 ? columns : 80) - 1, true));
    } else {
        // One plain line per tenth of a pass, so a log of the output stays short.
        const std::string step = std::to_string(s.CurrentRepetition) + ":" + std::to_string(passBar_ / 10);
        if (step == lastDrawn_)
            return;
        lastDrawn_ = step;
        out_.line(progressLine(s, tally_.timeLeft(), passBar_ / 10 * 10, totalBar_, 0, false));
    }
}

void ConsoleWindow::finish() {
    out_.endInPlace();
}

} // namespace spylerom::cli
