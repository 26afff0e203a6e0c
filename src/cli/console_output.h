// Standard error as spylerom-cli's terminal. A write that fails (the reader of a pipe gone, a
// terminal closed) ends the printing, never the fill: the clean-up still runs to its end.
// A terminal keeps one line in place (the progress), which a line of text clears first and
// which is redrawn after it; cutting that line to the terminal's width is the caller's.
#pragma once

#include <cstdio>
#include <string_view>

namespace spylerom::cli {

class ConsoleOutput {
public:
    explicit ConsoleOutput(std::FILE* stream) : stream_(stream) {}

    // Writes text and pushes it out at once. False, and nothing more written from then on,
    // once a write has failed.
    bool write(std::string_view text);
    // Writes text and a line end, on a line of its own: an in-place line is cleared first.
    bool line(std::string_view text);
    // Draws text over the in-place line (a terminal's), which stays open for the next redraw.
    bool redraw(std::string_view text);
    // Ends the in-place line, where one is open, so that it stays as it was drawn.
    void endInPlace();
    bool lost() const { return lost_; }

private:
    std::FILE* stream_;
    bool lost_ = false;
    bool inPlace_ = false;
};

} // namespace spylerom::cli
