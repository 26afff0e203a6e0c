/*
 * Turns the engine's per-pass FillState snapshots into run-wide totals and a time-left estimate,
 * and formats durations and written amounts for summaries. observe folds each refresh into the
 * tally: a change of CurrentRepetition adds the pass just ended to the earlier totals.
 * bytesWritten and seconds then add the current pass, and WrittenTextsOf reads both.
 */
#include "program/run_tally.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace spylerom::program {

void RunTally::observe(const fill::FillState& s) {
    if (s.CurrentRepetition != pass_) {
        if (pass_ != 0) {
            earlierBytes_ += passBytes_;
            earlierSeconds_ += passSeconds_;
            ++passesClosed_;
        }
        pass_ = s.CurrentRepetition;
        passBytes_ = 0;
        passSeconds_ = 0;
    }
    // Maxima, so a refresh with smaller figures than an earlier one in the same pass does not
    // shrink the tally.
    passBytes_ = std::max(passBytes_, static_cast<std::int64_t>(s.BytesWritten));
    passSeconds_ = std::max(passSeconds_, s.ElapsedSeconds);
    // Cleared before the early return, so a refresh too soon for a rate leaves the time unknown
    // rather than stale.
    left_ = TimeLeft{};
    if (s.ElapsedSeconds < 0.2 || s.BytesWritten <= 0)
        return;
    const double bytesPerSecond = static_cast<double>(s.BytesWritten) / s.ElapsedSeconds;
    const double passLeft =
        static_cast<double>(std::max<std::int64_t>(s.FreeMB, 0)) * 1024 * 1024 / bytesPerSecond;
    // Before any pass has closed, a pass is taken to last this one's elapsed time plus its rest.
    // With 100 s elapsed, 300 s left and pass 1 of 3, perPass is 400, passesToCome is 2 and
    // runLeft is 1100.
    const double perPass = passesClosed_ > 0 ? earlierSeconds_ / passesClosed_ : s.ElapsedSeconds + passLeft;
    const int passesToCome = std::max(0, s.Repetitions - s.CurrentRepetition);
    const double runLeft = passLeft + passesToCome * perPass;
    if (!std::isfinite(runLeft))
        return;
    left_.known = true;
    left_.passSeconds = static_cast<std::int64_t>(std::ceil(passLeft));
    left_.runSeconds = static_cast<std::int64_t>(std::ceil(runLeft));
}

std::string DurationText(std::int64_t seconds) {
    seconds = std::max<std::int64_t>(seconds, 0);
    char text[32];
    // 3909 s gives h 1, m 5, s 9, printed "1:05:09"; under an hour only minutes and seconds are
    // printed.
    const long long h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", h, m, s);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", m, s);
    return text;
}

WrittenTexts WrittenTextsOf(const RunTally& tally) {
    constexpr double kMB = 1024 * 1024;
    const double seconds = tally.seconds();
    // Megabytes are rounded down by the integer division, while the duration is rounded to the
    // nearest second.
    WrittenTexts texts{std::to_string(tally.bytesWritten() / (1024 * 1024)) + " MB",
                       DurationText(static_cast<std::int64_t>(seconds + 0.5)),
                       {}};
    if (seconds >= 0.2) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.1f MB/s",
                      static_cast<double>(tally.bytesWritten()) / seconds / kMB);
        texts.rate = rate;
    }
    return texts;
}

} // namespace spylerom::program
