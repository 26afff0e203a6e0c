// spylerom-cli's readers of a fill run's RunReport: the --json objects and the exit status, from a
// table of failures without a disk.
#include "cli/cli_run.h"
#include "cli/console_output.h"
#include "cli/json_report.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace spylerom::test {
namespace {

// The drive label the report is built with; each expected line gets it as its second field.
const char* const kDrive = "D: [/mnt/usb]";

// What a JsonReport writes, line by line, as standard output would take it.
class JsonOut {
public:
    // file_ is declared before out_, so the temporary file exists when the ConsoleOutput is built
    // over it.
    JsonOut() : file_(std::tmpfile()), out_(file_) {}
    ~JsonOut() { std::fclose(file_); }
    // Copies are deleted because the destructor closes the file, which two copies would close
    // twice.
    JsonOut(const JsonOut&) = delete;
    JsonOut& operator=(const JsonOut&) = delete;
    cli::ConsoleOutput& out() { return out_; }
    std::string text() { return test::readAll(file_); }

private:
    std::FILE* file_;
    cli::ConsoleOutput out_;
};

struct ReportCase {
    const char* title;
    fill::RunReport report;
    // 0 for no signal; otherwise its number, and signal 2 must give exit status 130.
    int signal;
    int status;
    const char* lines; // after the drive field, one object a line
};

class JsonFromReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(JsonFromReportTest, ErrorsAndTheEndComeFromTheReport) {
    const ReportCase& c = GetParam();
    // Completed gives 0; a failure or a troubled pass gives 1; a signal decides over failures (2
    // gives 130).
    const int status = cli::exitStatusOf(c.report, c.signal);
    EXPECT_EQ(status, c.status);
    JsonOut out;
    {
        cli::JsonReport json(out.out(), kDrive);
        json.end(c.report, status, c.signal);
    }
    // Each case line has the drive field put in after its first field: {"event":"end","state":...
    // becomes {"event":"end","drive":"D: [/mnt/usb]","state":..., with a line end after every
    // line.
    std::string expected;
    for (std::string_view rest = c.lines; !rest.empty();) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        const auto comma = line.find(',');
        expected += std::string(line.substr(0, comma)) + ",\"drive\":\"" + kDrive + "\"" +
                    std::string(line.substr(comma)) + "\n";
        // The last line has no line end; npos then leaves an empty rest and the loop stops.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    EXPECT_EQ(out.text(), expected);
}

// A started run of two passes with the given failures; troubledPasses alone can fail a run without
// a failure line.
fill::RunReport withFailures(std::vector<fill::RunFailure> failures, int troubledPasses = 0) {
    fill::RunReport report;
    report.started = true;
    report.passes = 2;
    report.troubledPasses = troubledPasses;
    report.failures = std::move(failures);
    return report;
}

// The third field of a failure decides whether its code is written or null; a code of 0 with it
// set is written as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonFromReportTest,
    ::testing::Values(
        ReportCase{
            "Completed", withFailures({}), 0, 0,
            R"({"event":"end","state":"completed","exit_status":0,"signal":null,"pass":1,"errors":0,"bytes_written":0})"},
        ReportCase{
            "CodedAndUncodedFailuresInTheirPasses",
            withFailures({{"FEIL: UNDER OPPRETTELSE AV FILEN /mnt/usb/spylerom-1.tmp", 19, true, 1},
                          {"FEIL: /mnt/usb/spylerom-1.tmp er byttet ut under fyllingen og blir ikke slettet",
                           0, false, 2}}),
            0, 1,
            R"({"event":"error","pass":1,"code":19,"message":"FEIL: UNDER OPPRETTELSE AV FILEN /mnt/usb/spylerom-1.tmp"}
{"event":"error","pass":2,"code":null,"message":"FEIL: /mnt/usb/spylerom-1.tmp er byttet ut under fyllingen og blir ikke slettet"}
{"event":"end","state":"failed","exit_status":1,"signal":null,"pass":1,"errors":2,"bytes_written":0})"},
        ReportCase{
            "ACodeOfZeroIsACode",
            withFailures({{"FEIL UNDER SLETTING AV FILPOSTER I /mnt/usb/\"x\"\n", 0, true, 1}}), 0, 1,
            R"({"event":"error","pass":1,"code":0,"message":"FEIL UNDER SLETTING AV FILPOSTER I /mnt/usb/\"x\"\n"}
{"event":"end","state":"failed","exit_status":1,"signal":null,"pass":1,"errors":1,"bytes_written":0})"},
        ReportCase{
            "ATroubledPassWithoutAFailureLineFails", withFailures({}, 1), 0, 1,
            R"({"event":"end","state":"failed","exit_status":1,"signal":null,"pass":1,"errors":0,"bytes_written":0})"},
        ReportCase{
            "ASignalDecidesOverFailures",
            withFailures({{"FEIL: UNDER SKRIVING TIL FILEN /mnt/usb/spylerom-1.tmp", 5, true, 1}}), 2, 130,
            R"({"event":"error","pass":1,"code":5,"message":"FEIL: UNDER SKRIVING TIL FILEN /mnt/usb/spylerom-1.tmp"}
{"event":"end","state":"stopped","exit_status":130,"signal":2,"pass":1,"errors":1,"bytes_written":0})"}),
    [](const auto& p) { return std::string(p.param.title); });

TEST(JsonFromReport, AFailureShownDuringTheRunIsNotShownAgainAtTheEnd) {
    JsonOut out;
    fill::RunReport report = withFailures({{"FEIL: a", 5, true, 1}});
    {
        cli::JsonReport json(out.out(), kDrive);
        // The second call must write only the failure added since the first, while end still
        // counts both.
        json.failures(report);
        report.failures.push_back({"FEIL: b", 0, false, 2});
        json.failures(report);
        json.end(report, 1, 0);
    }
    const std::string text = out.text();
    // Equal first and last positions mean "FEIL: a" was written no more than once.
    EXPECT_EQ(text.find("\"FEIL: a\""), text.rfind("\"FEIL: a\"")) << text;
    EXPECT_NE(text.find("\"FEIL: b\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"errors\":2,"), std::string::npos) << text;
}

} // namespace
} // namespace spylerom::test
