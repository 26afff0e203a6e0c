/*
 * Turns a finished run into the lines of the result panel. A run with failures reports only its
 * first failure: the drive, that failure's text, its cause when it carries a code, and what to do.
 * Any other run gets one line saying whether it was stopped or finished, and how many passes were
 * done out of those asked. Every run then gets lines for what was written and how fast, what went
 * back to the device, and the log file.
 */
#include "mainwindow/run_result.h"

#include "fill/pass_files.h"
#include "frame/textfil.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace spylerom::mainwindow {

namespace {

constexpr std::int64_t kMB = 1024 * 1024;

// "Ikke tilgang til fil/mappe (Permission denied)": the code's text and the system's own.
std::string causeOf(const fill::RunFailure& failure) {
    platform::Error err;
    err.code = failure.code;
    std::string text = fill::ErrorCodeText(err);
    // Keeps what follows the first space. With no space, find returns npos, and npos + 1 wraps to
    // 0, so the whole text stays.
    text = text.substr(text.find(' ') + 1);
    const std::string system = platform::systemErrorText(failure.code);
    // The system's text is added in parentheses only when there is one and it differs from the
    // code's own text.
    return system.empty() || system == text ? text : text + " (" + system + ")";
}

std::string adviceFor(const fill::RunFailure& failure) {
    if (failure.coded && failure.code == platform::kErrorAccessDenied)
        return "Roten på stasjonen kan bare skrives av administrator. Velg \"Spylerom (som administrator)\" "
               "i "
               "menyen, eller velg en stasjon du har skriverettigheter til.";
    if (failure.coded && failure.code == platform::kErrorWriteProtect)
        return "Stasjonen er skrivebeskyttet. Monter den skrivbar, eller velg en annen stasjon.";
    return "Se loggfilen (Fil > Vis loggfil) for detaljene.";
}

std::vector<std::string> failureLines(const RunResult& r) {
    // front() needs at least one failure; RunResultLines calls this only when the list is not
    // empty.
    const fill::RunFailure& first = r.report.failures.front();
    // Drops a leading "FEIL: " (six characters), so the line does not read "Feil: FEIL: ...".
    std::string what = first.line.rfind("FEIL: ", 0) == 0 ? first.line.substr(6) : first.line;
    std::vector<std::string> lines = {"Fyllingen av " + r.driveText + " feilet.", "", "Feil: " + what};
    if (first.coded)
        lines.push_back("Årsak: " + causeOf(first));
    lines.push_back(adviceFor(first));
    return lines;
}

std::string writtenLine(const RunResult& r) {
    const program::WrittenTexts texts = program::WrittenTextsOf(r.tally);
    std::string rate = texts.rate;
    for (char& c : rate)
        if (c == '.')
            c = ','; // Norwegian decimals
    return texts.megabytes + " skrevet på " + texts.duration + (rate.empty() ? "" : " (" + rate + ")") + ".";
}

} // namespace

std::vector<std::string> RunResultLines(const RunResult& r) {
    std::vector<std::string> lines;
    if (!r.report.failures.empty()) {
        lines = failureLines(r);
        lines.emplace_back();
    } else {
        // For example, 2 passes done of 3 asked gives "2 av 3 ganger".
        const std::string times =
            std::to_string(r.report.passes) + " av " + std::to_string(r.passes) + " ganger";
        lines.push_back(r.report.stopped ? "Stoppet: " + r.driveText + " ble fylt " + times + "."
                                         : "Ferdig: " + r.driveText + " er fylt " + times + ".");
        lines.emplace_back();
    }
    lines.push_back(writtenLine(r));
    lines.push_back(
        r.trim ? std::to_string(r.report.trimmedBytes / kMB) + " MB gitt tilbake til lagringsenheten."
               : "Den frigjorte plassen er ikke gitt tilbake til lagringsenheten (TrimEtterFylling=0).");
    const frame::LogState& log = frame::logState();
    lines.push_back(log.LogEnabled ? "Loggfil: " + log.LogFileName
                                   : "Loggfil: av (LogToFile=1 gir en loggfil).");
    return lines;
}

std::string TimeLeftText(const program::TimeLeft& left) {
    return left.known ? " – ca. " + program::DurationText(left.runSeconds) + " igjen" : std::string();
}

} // namespace spylerom::mainwindow
