// The erasure report without a disk: the outcome a run's facts give, the JSON against its
// schema, the SHA-256 against the system's sha256sum, the chain of hashes through a folder of
// reports with one removed or changed, and the metrics text.
#include "report/erasure_report.h"
#include "report/metrics.h"
#include "report/report_json.h"
#include "report/report_store.h"
#include "report/sha256.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace spylerom::report {
namespace {

using test::TempDir;

// Standard output of a shell command; status receives its exit status.
std::string capture(const std::string& command, int* status = nullptr) {
    // Empty when popen fails, and status is left untouched in that case.
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    // Reads until fread returns 0, so output of any length is kept whole.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int result = pclose(pipe);
    // WEXITSTATUS takes the command's exit code out of the status word pclose returns.
    if (status != nullptr)
        *status = WEXITSTATUS(result);
    return out;
}

std::string sha256sumOf(const std::string& path) {
    // The hex digest is the first 64 characters of sha256sum's output; a failed command gives a
    // shorter string, which the callers check for.
    return capture("sha256sum '" + path + "'").substr(0, 64);
}

// Validates a JSON file against the report schema with python3's jsonschema; the validator's
// complaint when it fails, empty when it passes.
std::string schemaProblem(const std::string& path) {
    // Stays -1 when popen fails, which makes the result count as a failure.
    int status = -1;
    // sys.argv[1] is the report and sys.argv[2] the schema path from SPYLEROM_REPORT_SCHEMA,
    // joined in by literal concatenation; 2>&1 folds the validator's error into the captured text.
    const std::string out =
        capture("python3 -c 'import json, sys, jsonschema\n"
                "jsonschema.validate(json.load(open(sys.argv[1])), json.load(open(sys.argv[2])))\n"
                "print(\"valid\")' '" +
                    path + "' '" SPYLEROM_REPORT_SCHEMA "' 2>&1",
                &status);
    // Empty only when the exit code is 0 and the output is exactly "valid\n"; otherwise the
    // output, or "no output" when there was none.
    return status == 0 && out == "valid\n" ? std::string() : out.empty() ? "no output" : out;
}

// The baseline each outcome case changes: rotational drive, reserve lifted, two passes and the
// same free space before and after, which the Clean case expects to give Wiped with no warnings.
RunFacts cleanRun() {
    RunFacts facts;
    facts.choices.drive = {"D: [/mnt/usb]", "/mnt/usb/"};
    facts.choices.pattern = fill::Pattern::En;
    facts.choices.repetitions = 2;
    facts.choices.blockSize = 65536;
    facts.plan.reserve = fill::FillPlan::Reserve::Lifted;
    facts.run.started = true;
    facts.run.passes = 2;
    // Multiplication binds tighter than the shift, so this is 600 << 20, two passes of 300 MiB.
    facts.run.bytesWritten = 2 * 300ull << 20;
    facts.drive = {"D: [/mnt/usb]", "/mnt/usb", "/dev/sdb1", "ext4", "0f5c-uuid", "Model X", "SER123", 1};
    facts.start = MomentOf(1'800'000'000);
    // 42 seconds after the start; the metrics test expects this duration.
    facts.end = MomentOf(1'800'000'042);
    facts.freeBytesBefore = 300ll << 20;
    facts.freeBytesAfter = 300ll << 20;
    facts.host = "verksted";
    facts.account = "kari";
    facts.version = "2.07";
    return facts;
}

struct OutcomeCase {
    const char* name;
    // Changes the baseline facts in place to bring about the case.
    void (*change)(RunFacts&);
    Outcome outcome;
    const char* warningPart; // a warning that must be there; empty: none at all
};

class OutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(OutcomeTest, TheRunsFactsGiveOneOutcomeAndAValidDocument) {
    RunFacts facts = cleanRun();
    GetParam().change(facts);
    const ErasureReport report = BuildReport(facts);
    EXPECT_EQ(report.outcome, GetParam().outcome);
    const std::string part = GetParam().warningPart;
    if (part.empty()) {
        // The message calls front() only when the expectation fails, that is, when the list is not
        // empty.
        EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
    } else {
        EXPECT_TRUE(std::any_of(report.warnings.begin(), report.warnings.end(),
                                [&](const std::string& w) { return w.find(part) != std::string::npos; }))
            << "no warning with '" << part << "'";
    }
    // Only the two wiped outcomes count as runs that reached their end.
    const bool ranToItsEnd = report.outcome == Outcome::Wiped || report.outcome == Outcome::WipedWithWarnings;
    ASSERT_FALSE(report.steps.empty());
    EXPECT_EQ(report.steps.front().name, "fill");
    // The fill step is done exactly when the run reached its end; its why text is shown on a
    // mismatch.
    EXPECT_EQ(report.steps.front().done, ranToItsEnd) << report.steps.front().why;

    TempDir dir;
    const std::string json = ReportJson(report);
    test::writeText(dir.file("r.json"), json);
    EXPECT_EQ(schemaProblem(dir.file("r.json")), "") << json;
    EXPECT_EQ(TopLevelValue(json, "outcome"), std::string(OutcomeName(GetParam().outcome)));
    // A report built on its own, outside a folder, has no predecessor, so the hash field is JSON
    // null.
    EXPECT_EQ(TopLevelValue(json, "previous_sha256"), "null");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, OutcomeTest,
    ::testing::Values(
        OutcomeCase{"Clean", [](RunFacts&) {}, Outcome::Wiped, ""},
        OutcomeCase{"SolidState", [](RunFacts& f) { f.drive.rotational = 0; }, Outcome::WipedWithWarnings,
                    "NIST SP 800-88"},
        OutcomeCase{"ReserveOutOfReach",
                    [](RunFacts& f) { f.plan.reserve = fill::FillPlan::Reserve::OutOfReach; },
                    Outcome::WipedWithWarnings, "reserve"},
        OutcomeCase{"LowCoverage",
                    [](RunFacts& f) {
                        f.run.coverage.measured = true;
                        // 900 of 1000 MiB covered, 90 %, gives WipedWithWarnings, and the note's
                        // text reaches a warning; 1000 << 20 still fits in an int.
                        f.run.coverage.freeBytesBefore = 1000 << 20;
                        f.run.coverage.coveredBytes = 900 << 20;
                        f.run.coverage.notes.push_back("snapshot \"@old\" keeps deleted files' blocks");
                    },
                    Outcome::WipedWithWarnings, "snapshot \"@old\""},
        OutcomeCase{"Snapshot", [](RunFacts& f) { f.snapshots = {"/snaps/monday (id 257)"}; },
                    Outcome::WipedWithWarnings, "the snapshot /snaps/monday (id 257) shares blocks"},
        OutcomeCase{"WriteFailed",
                    [](RunFacts& f) {
                        f.run.troubledPasses = 1;
                        f.run.failures.push_back(
                            {"FEIL: Fyllingen stoppet før disken var full, 190 MB er fortsatt ledig", 223,
                             true, 1});
                        // A non-zero exit status together with a troubled pass gives Failed.
                        f.exitStatus = 1;
                    },
                    Outcome::Failed, ""},
        OutcomeCase{"ReadBackWrong",
                    [](RunFacts& f) {
                        f.run.verify.mode = "full";
                        f.run.verify.blocksRead = 10;
                        // One mismatch in ten blocks read back is enough for Failed.
                        f.run.verify.mismatches = 1;
                    },
                    Outcome::Failed, ""},
        OutcomeCase{"Signal",
                    [](RunFacts& f) {
                        f.signal = 15;
                        // 143 is 128 plus signal 15, the usual exit status of a process ended by
                        // that signal.
                        f.exitStatus = 143;
                        f.run.stopped = true;
                        f.run.passes = 1;
                    },
                    Outcome::Stopped, ""},
        OutcomeCase{"StopBeforeTheLastPass",
                    [](RunFacts& f) {
                        f.run.stopped = true;
                        // Stopped after one pass of the two repetitions, with no signal involved.
                        f.run.passes = 1;
                    },
                    Outcome::Stopped, ""},
        OutcomeCase{"UnknownDiskAndOddNames",
                    [](RunFacts& f) {
                        // Empty drive fields with rotational -1 and a mount path holding a quote
                        // and a backslash; the schema check catches bad escaping, and the unknown
                        // rotation gives no warning.
                        f.drive = {"E: [/media/a \"b\"\\c]", "/media/a \"b\"\\c", "", "", "", "", "", -1};
                        f.account = "Åse\tØ";
                        // -1 for free space after the run still validates and gives Wiped.
                        f.freeBytesAfter = -1;
                    },
                    Outcome::Wiped, ""}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ReportJson, StringsComeBackAsWritten) {
    RunFacts facts = cleanRun();
    // A quote, a backslash and a newline must come back unchanged through escaping and
    // TopLevelValue.
    facts.account = "a \"quoted\" \\ name\nwith a line";
    const std::string json = ReportJson(BuildReport(facts));
    EXPECT_EQ(TopLevelValue(json, "account"), facts.account);
    EXPECT_EQ(TopLevelValue(json, "host"), "verksted");
    // 300 << 20 is 314572800, written as a plain number.
    EXPECT_EQ(TopLevelValue(json, "free_bytes"), std::to_string(300ll << 20));
    EXPECT_EQ(TopLevelValue(json, "missing"), std::nullopt);
    // TopLevelValue gives nothing both for a missing key and for a key whose value is an object.
    EXPECT_EQ(TopLevelValue(json, "verify"), std::nullopt) << "an object is no plain value";
}

TEST(Sha256, AgreesWithTheSystemsSha256sumAcrossTheBlockEdges) {
    TempDir dir;
    // Lengths around SHA-256's 64-byte blocks: 55 bytes plus the padding byte and the 8-byte
    // length fill one block exactly, while 56 spills into a second; 0 is the empty input.
    for (const std::size_t length : {0u, 1u, 3u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 100000u}) {
        std::string bytes;
        for (std::size_t i = 0; i < length; ++i)
            bytes += static_cast<char>((i * 131 + length) % 256);
        const std::string path = dir.file("b" + std::to_string(length));
        test::writeText(path, bytes);
        const std::string expected = sha256sumOf(path);
        // A shorter result means sha256sum could not run, which fails the test outright.
        ASSERT_EQ(expected.size(), 64u) << "sha256sum is needed";
        EXPECT_EQ(Sha256Hex(bytes), expected) << length << " bytes";
    }
}

class ChainTest : public ::testing::Test {
protected:
    // Three reports of one drive in one second, then one of another drive.
    void writeFour() {
        // cleanRun gives the same start every time, so the first three reports share both second
        // and drive.
        for (int i = 0; i < 4; ++i) {
            RunFacts facts = cleanRun();
            if (i == 3)
                facts.drive.device = "/dev/sdc1";
            ErasureReport report = BuildReport(facts);
            std::string path;
            platform::Error err;
            ASSERT_TRUE(WriteReport(folder(), report, path, err)) << err.message;
            paths_.push_back(path);
        }
    }
    // The trailing slash is part of the folder string that WriteReport and ListReports are given.
    std::string folder() const { return dir_.path() + "/"; }

    TempDir dir_;
    std::vector<std::string> paths_;
};

TEST_F(ChainTest, EachReportCarriesTheHashOfTheOneBefore) {
    writeFour();
    EXPECT_EQ(std::filesystem::path(paths_[0]).filename(), "2027-01-15T08-00-00Z-sdb1.json");
    // A second report of the same drive in the same second gets the suffix ~02 instead of
    // replacing the first.
    EXPECT_EQ(std::filesystem::path(paths_[1]).filename(), "2027-01-15T08-00-00Z-sdb1~02.json");
    // The other drive's file has no suffix, since its name is not taken yet.
    EXPECT_EQ(std::filesystem::path(paths_[3]).filename(), "2027-01-15T08-00-00Z-sdc1.json");
    // Listed in the order they were written, the same order as paths_.
    const auto list = ListReports(folder());
    ASSERT_EQ(list.size(), 4u);
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].path, paths_[i]);
        EXPECT_TRUE(list[i].chained) << list[i].path;
        EXPECT_EQ(list[i].outcome, "wiped");
        EXPECT_EQ(list[i].start, "2027-01-15T08:00:00Z");
        EXPECT_EQ(list[i].drive, "/mnt/usb");
        const std::string previous = TopLevelValue(test::readText(paths_[i]), "previous_sha256").value_or("");
        // Index 3's predecessor is index 2, a report of the other drive, so the chain follows the
        // folder.
        EXPECT_EQ(previous, i == 0 ? "null" : sha256sumOf(paths_[i - 1]));
    }
}

struct Tamper {
    const char* name;
    std::size_t victim;
    bool remove;          // else one byte of it changes
    std::size_t brokenAt; // the index, in the list after the tampering, that shows the break
};

class ChainTamperTest : public ChainTest, public ::testing::WithParamInterface<Tamper> {};

TEST_P(ChainTamperTest, ARemovedOrChangedReportBreaksTheChainAfterIt) {
    writeFour();
    const Tamper& t = GetParam();
    if (t.remove) {
        std::filesystem::remove(paths_[t.victim]);
    } else {
        std::string text = test::readText(paths_[t.victim]);
        const auto at = text.find("\"kari\"");
        ASSERT_NE(at, std::string::npos);
        // Replaces the first letter of the account value, one byte, leaving valid JSON with a
        // different hash.
        text[at + 1] = 'K';
        test::writeText(paths_[t.victim], text);
    }
    const auto list = ListReports(folder());
    ASSERT_EQ(list.size(), t.remove ? 3u : 4u);
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].chained, i != t.brokenAt) << list[i].path;
}

INSTANTIATE_TEST_SUITE_P(Tampering, ChainTamperTest,
                         ::testing::Values(Tamper{"FirstRemoved", 0, true, 0},
                                           Tamper{"MiddleRemoved", 1, true, 1},
                                           Tamper{"FirstChanged", 0, false, 1},
                                           Tamper{"ThirdChanged", 2, false, 3}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Metrics, OneOutcomeIsSetAndTheFiguresAreTheReports) {
    RunFacts facts = cleanRun();
    // A solid-state drive gives WipedWithWarnings, the outcome whose series must be the one set to
    // 1.
    facts.drive.rotational = 0;
    const ErasureReport report = BuildReport(facts);
    TempDir dir;
    const std::string path = dir.file("spylerom.prom");
    // Content already there must be replaced, not added to.
    test::writeText(path, "old content that must go\n");
    std::string problem;
    ASSERT_TRUE(WriteMetrics(path, report, problem)) << problem;
    const std::string text = test::readText(path);
    EXPECT_EQ(text.find("old content"), std::string::npos);
    int set = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Blank lines and # lines carry no series.
        if (line.empty() || line[0] == '#')
            continue;
        // name{labels} value
        const auto brace = line.find('{'), close = line.rfind('}');
        // Each series line has labels in braces followed by one space and the value.
        ASSERT_TRUE(brace != std::string::npos && close != std::string::npos && line[close + 1] == ' ')
            << line;
        EXPECT_NE(line.find("drive=\"/mnt/usb\""), std::string::npos) << line;
        const std::string value = line.substr(close + 2);
        // Outcome series set to 1 are counted; exactly one is allowed.
        if (line.rfind("spylerom_last_wipe_outcome{", 0) == 0 && value == "1") {
            ++set;
            EXPECT_NE(line.find("outcome=\"wiped-with-warnings\""), std::string::npos) << line;
        }
        if (line.rfind("spylerom_last_wipe_covered_bytes{", 0) == 0) {
            // Must match the covered byte count the report library computes for the same report.
            EXPECT_EQ(value, std::to_string(CoveredBytes(report)));
        }
        if (line.rfind("spylerom_last_wipe_duration_seconds{", 0) == 0) {
            // The 42 seconds between cleanRun's start and end.
            EXPECT_EQ(value, "42");
        }
    }
    EXPECT_EQ(set, 1) << text;
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    // The folder holds only the metrics file, so no temporary file was left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary left";
}

TEST(Moment, UtcAndLocalTextsNameTheSameMoment) {
    const Moment m = MomentOf(1'800'000'000);
    EXPECT_EQ(m.utc, "2027-01-15T08:00:00Z");
    // The local text's offset brings it back to the same moment.
    const int hours = std::stoi(m.local.substr(11, 2)), minutes = std::stoi(m.local.substr(14, 2));
    const int sign = m.local[19] == '-' ? -1 : 1;
    const int offset = sign * (std::stoi(m.local.substr(20, 2)) * 60 + std::stoi(m.local.substr(23, 2)));
    // Local time minus the offset, wrapped into one day, must give 08:00 UTC; a local 09:00 at
    // +01:00 gives 540 - 60 = 480 minutes.
    EXPECT_EQ(((hours * 60 + minutes - offset) % 1440 + 1440) % 1440, 8 * 60) << m.local;
}

} // namespace
} // namespace spylerom::report
