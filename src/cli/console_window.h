// The fill's window on a terminal: the progress goes to standard error (one line redrawn in place
// on a terminal, cut to its width; a plain line a tenth of a pass otherwise), and a signal that
// ends the program (noted by its handler, seen here between cycles and before each pass) acts as
// the Stop button. The figures come from the engine's state; the words are this program's own.
#pragma once

#include "console_output.h"
#include "fill/fill_engine.h"
#include "fill/fill_window.h"
#include "json_report.h"
#include "program/run_tally.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace spylerom::cli {

class ConsoleWindow : public fill::FillWindow {
public:
    // columns: the terminal's width now (0: unknown, or no terminal); null: no terminal.
    ConsoleWindow(ConsoleOutput& out, std::function<int()> columns)
        : out_(out), columns_(std::move(columns)) {}

    // The engine to stop when a signal has been seen.
    void attach(fill::FillEngine* engine) { engine_ = engine; }
    // With --json the progress goes there instead of to the terminal.
    void reportTo(JsonReport* json) { json_ = json; }
    // Notes a signal that asks the program to end; safe in a signal handler. The first one
    // noted is the one the exit status reports.
    static void noteEndSignal(int signal);
    // The first signal noted, 0 when none was.
    static int endSignal();
    // Ends the in-place line so that later output starts on its own line.
    void finish();
    // The run's figures over all its passes, as last shown.
    const program::RunTally& tally() const { return tally_; }

    void setPassBar(int position) override { passBar_ = position; }
    void setTotalBar(int position) override { totalBar_ = position; }
    void setProgressText(const std::string&) override {}
    void setUsageBar(int, int) override {}
    void setStatusText(const std::string&) override {}
    void setRepetitionText(const std::string&) override {}
    void setStartNoticeVisible(bool) override {}
    void setWaitNoticeVisible(bool visible) override;
    void setPointer(fill::Pointer) override {}
    void showIdle() override {}
    void showRunning() override;
    void repaintAndProcessEvents() override;

    // The progress line of a state, as wide as `columns` allows (0: no limit) and with a bar
    // where there is room for one; `bar` false gives the plain line of a log.
    static std::string progressLine(const fill::FillState& s, const program::TimeLeft& left, int passPercent,
                                    int totalPercent, int columns, bool bar);

private:
    void stopOnSignal();
    void draw();

    ConsoleOutput& out_;
    std::function<int()> columns_;
    fill::FillEngine* engine_ = nullptr;
    JsonReport* json_ = nullptr;
    program::RunTally tally_;
    bool stopped_ = false;
    int passBar_ = 0;
    int totalBar_ = 0;
    std::string lastDrawn_;
    std::int64_t lastDrawMs_ = 0;
};

// The text cut to at most `columns` characters (UTF-8 sequences kept whole).
std::string cutToColumns(const std::string& text, int columns);

} // namespace spylerom::cli
