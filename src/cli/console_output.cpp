/*
 * Writes text to one stream, either as whole lines or as a status line redrawn in place with a
 * carriage return and an erase-to-end escape. inPlace_ remembers a redrawn line is showing, so the
 * next line first clears it. After the first failed write or flush, lost_ stays set and every
 * later call returns false without touching the stream.
 */
#include "console_output.h"

#include <string>

namespace spylerom::cli {

namespace {

constexpr std::string_view kClearToEnd = "\033[K";

} // namespace

bool ConsoleOutput::write(std::string_view text) {
    if (lost_)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), stream_) == text.size();
    if (!written || std::fflush(stream_) != 0) {
        lost_ = true;
        // What is still buffered could only fail again, at every later flush of the stream.
        std::clearerr(stream_);
        return false;
    }
    return true;
}

bool ConsoleOutput::line(std::string_view text) {
    std::string withEnd = inPlace_ ? "\r" + std::string(kClearToEnd) : std::string();
    inPlace_ = false;
    withEnd += text;
    withEnd += '\n';
    return write(withEnd);
}

bool ConsoleOutput::redraw(std::string_view text) {
    inPlace_ = write("\r" + std::string(text) + std::string(kClearToEnd));
    return inPlace_;
}

void ConsoleOutput::endInPlace() {
    if (inPlace_)
        write("\n");
    inPlace_ = false;
}

} // namespace spylerom::cli
