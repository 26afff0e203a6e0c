/*
 * Turns the argument list into a checked CliOptions, or into nullopt with one line in `problem`
 * naming the first thing wrong. The walk over the arguments is done by frame::ParseCommandLine. It
 * hands the arguments it does not take itself to the `own` callback, which sets flags and reads
 * option values through takeValue and a checker for each option. A bad argument sets `bad` and
 * returns false. After the walk come the rules between options: a drive is needed unless only
 * information is asked for, the information options refuse a drive, and a dry run excludes JSON.
 */
#include "cli_options.h"

#include <algorithm>
#include <cctype>

namespace spylerom::cli {

namespace {

// Works on its own copy; the cast to unsigned char keeps std::tolower defined for bytes above 127,
// which a plain char would pass as negative.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "--name value" or "--name=value"; advances i past the value.
bool takeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
               std::string& value, std::string& problem) {
    const std::string& arg = args[i];
    // The "=" form: arg must start with the name and "=", and the size test leaves the bare name
    // to the other form. "--rate=5" gives "5"; "--rate=" gives an empty value and still succeeds,
    // so each checker must refuse an empty value itself.
    if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0) {
        value = arg.substr(name.size() + 1);
        return true;
    }
    // The separate form takes the next argument whatever it is, so "--fill --json" reads "--json"
    // as the pattern name and fails in patternNamed instead.
    if (i + 1 >= args.size()) {
        problem = "option " + name + " needs a value";
        return false;
    }
    // Leaves i on the consumed value, so the caller's walk does not read it again as an argument
    // of its own.
    value = args[++i];
    return true;
}

bool isOption(const std::string& arg, const std::string& name) {
    // rfind at position 0 is a prefix test, so "--fillx" is no --fill, but "--fill=x" is.
    return arg == name || arg.rfind(name + "=", 0) == 0;
}

// The pattern a --fill value names, in any case; nullopt with the problem otherwise.
std::optional<fill::Pattern> patternNamed(const std::string& value, std::string& problem) {
    // Both sides are lowered, so "EN", "En" and "en" all match; the first matching entry wins.
    const auto it =
        std::find_if(fill::kPatternNames.begin(), fill::kPatternNames.end(),
                     [&](std::string_view name) { return lower(std::string(name)) == lower(value); });
    if (it == fill::kPatternNames.end()) {
        problem = "unknown fill '" + value + "' (choose null, en or tilfeldig)";
        return std::nullopt;
    }
    // The position in kPatternNames is what picks the pattern, so that list and PatternAt must
    // keep the same order.
    return fill::PatternAt(static_cast<int>(it - fill::kPatternNames.begin()));
}

// A --repetitions value: a whole number from 1 to 10; nullopt with the problem otherwise.
std::optional<int> repetitionsOf(const std::string& value, std::string& problem) {
    // At most two digits and nothing but digits: a sign, a space or "1e1" is refused, and
    // std::stoi can neither throw nor overflow; "05" passes as 5, "010" is refused by its length.
    const bool digits =
        !value.empty() && value.size() <= 2 &&
        std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); });
    // A value that is not digits becomes 0, which the range test below refuses along with "0" and
    // "11".
    const int n = digits ? std::stoi(value) : 0;
    if (n < 1 || n > 10) {
        problem = "repetitions must be a whole number from 1 to 10, not '" + value + "'";
        return std::nullopt;
    }
    return n;
}

// The block choice a --block-size value names; nullopt with the problem otherwise.
std::optional<fill::BlockChoice> blockNamed(const std::string& value, std::string& problem) {
    // Exact text, so "64k" or " 4096" is refused; the whole BlockChoice is kept, its text for the
    // report and its bytes for the fill. The list of sizes in the message is written out by hand.
    const auto it = std::find_if(fill::kBlockChoices.begin(), fill::kBlockChoices.end(),
                                 [&](const fill::BlockChoice& choice) { return choice.text == value; });
    if (it == fill::kBlockChoices.end()) {
        problem =
            "block size must be one of 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536, not '" + value + "'";
        return std::nullopt;
    }
    return *it;
}

// A --verify value: off, sample or full; nullopt with the problem otherwise.
std::optional<fill::VerifyMode> verifyNamed(const std::string& value, std::string& problem) {
    fill::VerifyMode mode = fill::VerifyMode::Sample;
    // A mode is returned only when VerifyModeNamed reports success.
    if (fill::VerifyModeNamed(value, mode))
        return mode;
    problem = "unknown verify mode '" + value + "' (choose off, sample or full)";
    return std::nullopt;
}

// An --io-class value: idle is the one class there is besides the default.
bool ioClassNamed(const std::string& value, std::string& problem) {
    // Nothing is returned but success; the caller turns it into idleIo.
    if (lower(value) == "idle")
        return true;
    problem = "unknown I/O class '" + value + "' (the one there is: idle)";
    return false;
}

// A --rate value in MiB/s: a whole number from 1 to 1048576; nullopt with the problem otherwise.
std::optional<std::uint64_t> rateOf(const std::string& value, std::string& problem) {
    // Seven digits hold the largest allowed value, 1048576, and keep std::stoull far from its
    // range limit; an empty or non-digit value becomes 0 and is refused.
    const bool digits =
        !value.empty() && value.size() <= 7 &&
        std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); });
    const std::uint64_t mib = digits ? std::stoull(value) : 0;
    if (mib < 1 || mib > (1u << 20)) {
        problem = "rate must be a whole number of MiB/s from 1 to 1048576, not '" + value + "'";
        return std::nullopt;
    }
    // The result is bytes a second, not MiB: 8 becomes 8 << 20 = 8388608, and the largest,
    // 1048576, becomes 2^40, well inside uint64_t.
    return mib << 20;
}

} // namespace

std::optional<CliOptions> parseOptions(const std::vector<std::string>& args, std::string& problem) {
    CliOptions options;
    // Only one positional argument may name the drive; this remembers that it was taken.
    bool driveSeen = false;
    bool bad = false;
    // The frame's walk returns the frame's options, not whether this program's reading failed, so
    // the failure is carried out in `bad` and checked after the walk.
    const auto refuse = [&bad] {
        bad = true;
        return false; // ends the reading at the first bad argument
    };
    // One reading: the frame takes its options, this program's own come here.
    const auto own = [&](const std::vector<std::string>& all, std::size_t& i, bool frameValue) {
        const std::string& arg = all[i];
        // The value of the frame's option before it; one that looks like an option is examined
        // as an argument of its own as well, as the frame does.
        if (frameValue && (arg.empty() || arg.front() != '-'))
            return true;
        // Flags can be repeated harmlessly; a value option given twice keeps the last value.
        std::string value;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--list-drives") {
            options.listDrives = true;
        } else if (arg == "-v" || arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--dry-run" || arg == "-n") {
            options.dryRun = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--no-trim") {
            options.noTrim = true;
        } else if (isOption(arg, "--fill")) {
            const auto pattern =
                takeValue(all, i, "--fill", value, problem) ? patternNamed(value, problem) : std::nullopt;
            if (!pattern)
                return refuse();
            options.pattern = *pattern;
        } else if (isOption(arg, "--repetitions")) {
            const auto n = takeValue(all, i, "--repetitions", value, problem) ? repetitionsOf(value, problem)
                                                                              : std::nullopt;
            if (!n)
                return refuse();
            options.repetitions = *n;
        } else if (isOption(arg, "--block-size")) {
            const auto block =
                takeValue(all, i, "--block-size", value, problem) ? blockNamed(value, problem) : std::nullopt;
            if (!block)
                return refuse();
            options.block = *block;
        } else if (arg == "--reports") {
            options.listReports = true;
        } else if (isOption(arg, "--metrics")) {
            if (!takeValue(all, i, "--metrics", value, problem))
                return refuse();
            // "--metrics=" or an empty next argument would name no file, so it is refused, while
            // an empty --reports-folder is taken and keeps the platform's folder.
            if (value.empty()) {
                problem = "option --metrics needs a file name";
                return refuse();
            }
            options.metricsFile = value;
        } else if (isOption(arg, "--reports-folder")) {
            if (!takeValue(all, i, "--reports-folder", value, problem))
                return refuse();
            options.reportsFolder = value;
        } else if (isOption(arg, "--verify")) {
            const auto mode =
                takeValue(all, i, "--verify", value, problem) ? verifyNamed(value, problem) : std::nullopt;
            if (!mode)
                return refuse();
            options.verify = *mode;
        } else if (isOption(arg, "--io-class")) {
            // The value is checked only when takeValue succeeded, so `problem` names the first of
            // the two failures.
            if (!takeValue(all, i, "--io-class", value, problem) || !ioClassNamed(value, problem))
                return refuse();
            options.idleIo = true;
        } else if (isOption(arg, "--rate")) {
            const auto rate =
                takeValue(all, i, "--rate", value, problem) ? rateOf(value, problem) : std::nullopt;
            if (!rate)
                return refuse();
            options.rateBytesPerSecond = *rate;
        } else if (arg.size() > 1 && arg.front() == '-') {
            problem = "unknown option '" + arg + "'";
            return refuse();
        } else if (driveSeen) {
            problem = "only one drive can be filled at a time ('" + options.drive + "' and '" + arg + "')";
            return refuse();
        } else {
            options.drive = arg;
            driveSeen = true;
        }
        return true;
    };
    // The callback captures `options`, `driveSeen` and `bad` by reference, so they are set by the
    // time the frame's walk returns.
    options.frame = frame::ParseCommandLine(args, own);
    // Checked first, so the message from the callback is not replaced by one of the rules below.
    if (bad)
        return std::nullopt;
    // A dry run is a fill's plan, so it needs a drive as well; --reports is the one information
    // option that does not stop the check here and takes no drive either.
    if (!options.help && !options.version && !options.listDrives && !options.listReports &&
        options.drive.empty()) {
        problem = "no drive given";
        return std::nullopt;
    }
    // An option that does something else than a fill takes no drive, and a dry run's plan is
    // text: a script that asked for JSON would read it as a broken run.
    const char* alone = options.help         ? "--help"
                        : options.version    ? "--version"
                        : options.listDrives ? "--list-drives"
                                             : nullptr;
    // Help wins over version and version over the drive list when several are given: "--version
    // D:" fails as "--version takes no drive ('D:')". --reports is not in this list, so a drive
    // given with it is not refused here.
    if (alone != nullptr && !options.drive.empty()) {
        problem = std::string(alone) + " takes no drive ('" + options.drive + "')";
        return std::nullopt;
    }
    // Refused even with a drive that would be valid, so a script that asked for JSON never gets
    // the plan's text.
    if (options.dryRun && options.json) {
        problem = "--dry-run and --json cannot be used together (the plan is text)";
        return std::nullopt;
    }
    // All defaults not touched by an argument stay as CliOptions sets them, e.g. one repetition
    // and the last block choice.
    return options;
}

// A fixed text; its options, ranges and defaults are kept in step with the checks above by hand.
std::string usageText() {
    return "Usage: spylerom-cli [OPTION]... DRIVE\n"
           "       spylerom-cli --list-drives\n"
           "       spylerom-cli --reports\n"
           "Wipe the free space of DRIVE: fill it with temporary files of a pattern, then\n"
           "delete them, so the remains of deleted files cannot be restored. Existing\n"
           "files are not touched.\n"
           "\n"
           "DRIVE is a drive letter (D or D:) or the root of a drive (its mount point), as\n"
           "--list-drives shows them; a path below a drive's root is refused.\n"
           "\n"
           "  --fill PATTERN      null (zero bytes, the default), en (all bits set) or\n"
           "                      tilfeldig (random bytes)\n"
           "  --repetitions N     passes over the drive, 1 to 10 (default 1)\n"
           "  --block-size B      bytes per write: 512, 1024, 2048, 4096, 8192, 16384,\n"
           "                      32768 or 65536 (default 65536, which writes blocks of\n"
           "                      65537 bytes)\n"
           "  --list-drives       list the drives with their free and total MB\n"
           "  -n, --dry-run       tell what a run would do (drive, files, steps, time) and\n"
           "                      write nothing: no file, no log, no settings\n"
           "      --no-trim       keep the freed space from the device after each pass\n"
           "                      (the default hands it back, as TrimEtterFylling=1 in\n"
           "                      solvarek.ini)\n"
           "      --verify MODE   read the files back past the cache before they are\n"
           "                      deleted and compare them with the pattern: off, sample\n"
           "                      (first and last block of each file and one in every\n"
           "                      64 MiB; the default, as KontrollEtterFylling in\n"
           "                      solvarek.ini) or full\n"
           "      --io-class idle let the fill use the disk only when nothing else asks\n"
           "      --rate MIB      write at most MIB MiB a second\n"
           "      --json          progress and the result as JSON objects, one a line, on\n"
           "                      standard output (fields: see the manual page)\n"
           "  -v, --verbose       print every log line as it is taken (lines are taken\n"
           "                      when LogToFile=1 in solvarek.ini, as for the window\n"
           "                      program)\n"
           "  -h, --help          show this help and exit\n"
           "      --metrics FILE  write the run's outcome, coverage and duration to FILE in\n"
           "                      the Prometheus text format (node_exporter's textfile\n"
           "                      collector)\n"
           "      --reports       list the erasure reports, one a line, and check their\n"
           "                      chain of hashes\n"
           "      --reports-folder DIR\n"
           "                      keep (and list) the erasure reports in DIR instead\n"
           "      --version       show the version and exit\n"
           "\n"
           "The options of the window program are taken as well:\n"
           "  --debug             detail lines in the log for this run\n"
           "  -install            as --debug, and make the folder tree again\n"
           "  -ip ADDRESS         the IP address the log names for this machine\n"
           "  --caption TEXT      accepted and kept\n"
           "  --user NAME         the user name of the log and the per-user settings\n"
           "\n"
           "Settings: solvarek.ini in the working folder, else\n"
           "$APPDATA/Solvarek/etc/solvarek.ini.\n"
           "\n"
           "Ctrl+C, Ctrl+\\, a closed terminal or kill stop the fill cleanly: the temporary\n"
           "files are flushed, closed and deleted first. Every FEIL line of the log is\n"
           "shown on standard error, and the run ends with a short summary there.\n"
           "\n"
           "Every run writes an erasure report (JSON) into the reports folder:\n"
           "/var/lib/spylerom/reports for root, ~/.local/state/spylerom/reports for a\n"
           "user. Each carries the SHA-256 of the one before it; --reports names a report\n"
           "whose predecessor was changed or removed.\n"
           "\n"
           "Exit status: 0 when the run ended normally;\n"
           "1 when a file could not be created, written, flushed or deleted, or a\n"
           "file-size limit (ulimit -f) stopped the fill short of a full drive;\n"
           "2 on bad input (nothing is written then);\n"
           "128 + N after signal N (130 after Ctrl+C). --reports exits 1 when the chain\n"
           "is broken.\n";
}

} // namespace spylerom::cli
