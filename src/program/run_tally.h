// A run's figures across its passes, for the front ends that tell the user how far the whole run
// is: taken from the engine's FillState at each refresh (which holds the current pass's alone),
// with the time left for the pass and for the run. Showing them is the front end's.
#pragma once

#include "fill/fill_engine.h"
#include "fill/fill_state.h"

#include <cstdint>
#include <string>

namespace spylerom::program {

struct TimeLeft {
    bool known = false; // false until the pass has a rate worth the name
    std::int64_t passSeconds = 0;
    std::int64_t runSeconds = 0; // this pass's rest and the passes still to come
};

class RunTally {
public:
    // Takes the state of a refresh; a new CurrentRepetition closes the pass before it.
    void observe(const fill::FillState& s);
    // Bytes and seconds of writing, every pass so far included.
    std::int64_t bytesWritten() const { return earlierBytes_ + passBytes_; }
    double seconds() const { return earlierSeconds_ + passSeconds_; }
    // The time left at the state last observed: the pass's free space at its rate so far, and
    // each pass still to come as long as the passes done took on average (this one, before
    // any is done).
    TimeLeft timeLeft() const { return left_; }

private:
    int pass_ = 0;
    int passesClosed_ = 0;
    std::int64_t earlierBytes_ = 0;
    double earlierSeconds_ = 0;
    std::int64_t passBytes_ = 0;
    double passSeconds_ = 0;
    TimeLeft left_;
};

// "1:05:09", "4:07" or "0:12": seconds as hours, minutes and seconds.
std::string DurationText(std::int64_t seconds);

// A run that has ended, as its summaries read it.
struct FinishedRun {
    const fill::RunReport& report;
    const RunTally& tally;
    std::string driveText;
    int passes = 1;   // asked for
    bool trim = true; // the freed space was to go back to the device
    int signal = 0;   // the signal that ended the run, 0 when none
};

// What a run wrote, as a summary shows it: "311 MB", "0:05", and "62.3 MB/s" (empty when the
// writes took less than a fifth of a second, too short for a rate).
struct WrittenTexts {
    std::string megabytes, duration, rate;
};
WrittenTexts WrittenTextsOf(const RunTally& tally);

} // namespace spylerom::program
