// The dialog's rows from the facts of a real frame on temporary folders: each control with its
// fixed caption and its fact's text, and the order the dialog shows them in.
#include "sysinfo/fact_rows.h"

#include "frame/sysqueries.h"
#include "frame/textfil.h"
#include "sysinfo/build_facts.h"
#include "sysinfo/sysinfo_fixture.h"

#include <algorithm>
#include <optional>

namespace spylerom::sysinfo {
namespace {

using test::SysInfoTest;

// One parameterised case: name becomes the test's name, title is put into InfoProgramnavn,
// parameters go to CollectSystemFacts, and memory is stored in the fake platform as given, nullopt
// included.
struct RowCase {
    const char* name;
    const char* title; // InfoProgramnavn
    std::vector<std::string> parameters;
    std::optional<platform::MemoryStatus> memory;
    // Expected rows; "{maker}", "{windir}", "{appdata}" and "{temp}" stand for the fixture's folders,
    // "{program}" and "{log}" for the test program's file and log, "{compiler}" and "{system}" for
    // the build's compiler and the running system.
    std::vector<FactRow> expected;
};

// gtest prints a parameter with this, so a failure names the case instead of dumping its bytes.
void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

class FactRowsTest : public SysInfoTest, public ::testing::WithParamInterface<RowCase> {
protected:
    // Each placeholder is replaced at its first occurrence only, in the array's order;
    // "{windir}/hosts" becomes windir() followed by "/hosts".
    std::string resolved(std::string text) const {
        const std::pair<std::string, std::string> folders[] = {{"{maker}", maker()},
                                                               {"{windir}", windir()},
                                                               {"{appdata}", appdata()},
                                                               {"{temp}", temp()},
                                                               {"{program}", programFile()},
                                                               {"{log}", frame::logState().LogFileName},
                                                               {"{compiler}", CompilerVersionText()},
                                                               {"{system}", frame::WindowsVersionText()}};
        for (const auto& [mark, folder] : folders)
            if (const auto at = text.find(mark); at != std::string::npos)
                text.replace(at, mark.size(), folder);
        return text;
    }
};

// Rows are looked up by control name, so this test ignores their order and any rows not listed in
// the case; ASSERT_NE stops the case when a control is missing, before found is dereferenced.
TEST_P(FactRowsTest, EachControlShowsItsFactUnderItsCaption) {
    const RowCase& c = GetParam();
    InfoProgramnavn = c.title;
    platform_.memory = c.memory;
    const std::vector<FactRow> rows = FactRows(CollectSystemFacts(c.parameters, "."));
    for (const FactRow& want : c.expected) {
        const auto found = std::find_if(rows.begin(), rows.end(),
                                        [&](const FactRow& row) { return row.control == want.control; });
        ASSERT_NE(found, rows.end()) << want.control;
        EXPECT_EQ(found->caption, want.caption) << want.control;
        EXPECT_EQ(found->text, resolved(want.text)) << want.control;
    }
}

// The lambda names each instance after its case, e.g.
// Facts/FactRowsTest.EachControlShowsItsFactUnderItsCaption/MemoryFullAndIdle. In the memory
// cases, 4294967295 bytes is expected as "4.194.304 KB" (4194303.99… KiB rounded up, with dots
// between thousands), 512 MiB as exactly "524.288 KB", and the third field as the percentage in
// use.
INSTANTIATE_TEST_SUITE_P(
    Facts, FactRowsTest,
    ::testing::Values(RowCase{"NoTitleNoParameters",
                              "",
                              {},
                              std::nullopt,
                              {{"Label13", "", ""},
                               {"cProgramnavn", "", "{program}"},
                               {"lParameter", "", "Ingen parametere til programmet"},
                               {"v_init", "Init versjon", "5.36"},
                               {"v_build", "Build nr.", "519"},
                               {"n_build", "Build dato", "30.10.2011"},
                               {"v_id", "Build ID", "SRQ"},
                               {"v_Kompilator", "Kompilert med", "{compiler}"},
                               {"xmlv", "", "Solvarek XMLAPI 1.30"}}},
                      RowCase{"TitleAndParameters",
                              "Spylerom",
                              {"/auto", "C:\\Mine filer"},
                              std::nullopt,
                              {{"Label13", "", "Spylerom"}, {"lParameter", "", "Parameter:"}}},
                      RowCase{"MemoryFullAndIdle",
                              "",
                              {},
                              platform::MemoryStatus{4294967295ULL, 0, 0},
                              {{"PhysMem", "Minne tilgjengelig for Windows", "4.194.304 KB"},
                               {"FreeRes", "Minne i bruk", "0 %"}}},
                      RowCase{"MemorySmallAndBusy",
                              "",
                              {},
                              platform::MemoryStatus{512ULL * 1024 * 1024, 0, 100},
                              {{"PhysMem", "Minne tilgjengelig for Windows", "524.288 KB"},
                               {"FreeRes", "Minne i bruk", "100 %"}}},
                      RowCase{"FilesAndFolders",
                              "",
                              {},
                              std::nullopt,
                              {{"n_fil", "", "{maker}etc/solvarek.ini"},
                               {"eLogfil", "", "{log}"},
                               {"v_platform", "", "{system}"},
                               {"nb_fil", "", "{maker}etc/OLA.INI"},
                               {"cData", "", "{maker}data/"},
                               {"NotesLabel", "", ""},
                               {"n_system", "Systemområde", "{windir}"},
                               {"ProgramdataLabel", "Programdata", "{appdata}"},
                               {"Innstillinger", "Midlertidige filer:", "{temp}"},
                               {"lHosts", "Hosts:", "{windir}/hosts"},
                               {"lLMHosts", "Lmhosts:", "{windir}/lmhosts"}}},
                      RowCase{"Products",
                              "",
                              {},
                              std::nullopt,
                              {{"TabulantLabel", "", "Solvarek Tabulant"},
                               {"Versjon", "", "Versjon 1.8.1"},
                               {"Dato", "", "Oppdatert 04.07.2011"},
                               {"Bruker", "", "Enbruker"},
                               {"Peker", "", "Pekerstørrelse (datapointer) 256 bytes"},
                               {"TabulantCache", "", "Skrivebuffer AV"},
                               {"v_firma", "", "Bedriftsnav SQL 6.00"},
                               {"v_Flash", "", "MySQL 5, Devart DAC 6.10.0.7"},
                               {"RapportLabel", "Rapportgenerator", "Utskriftsmodul: 1.13  11.10.2011"}}}),
    [](const ::testing::TestParamInfo<RowCase>& p) { return std::string(p.param.name); });

// The whole list is compared as one vector, so the order, the count of 31 rows and the absence of
// duplicates are all checked at once.
TEST_F(SysInfoTest, FactRowsAreTheDialogsLabelsTabByTabOnceEach) {
    std::vector<std::string> controls;
    for (const FactRow& row : FactRows(CollectSystemFacts({}, ",")))
        controls.push_back(row.control);
    EXPECT_EQ(controls,
              (std::vector<std::string>{
                  "Label13",     "cProgramnavn", "v_init",        "v_build",          "n_build",
                  "v_id",        "v_Kompilator", "xmlv",          "lParameter",       "n_fil",
                  "nb_fil",      "eLogfil",      "cData",         "NotesLabel",       "PhysMem",
                  "FreeRes",     "v_platform",   "n_system",      "ProgramdataLabel", "Innstillinger",
                  "lHosts",      "lLMHosts",     "TabulantLabel", "Versjon",          "Dato",
                  "Bruker",      "Peker",        "TabulantCache", "v_firma",          "v_Flash",
                  "RapportLabel"}));
}

// The captions are checked against default-built facts; a control with no row and an unknown name
// both give an empty caption.
TEST_F(SysInfoTest, FactCaptionIsTheRowsCaption) {
    for (const FactRow& row : FactRows(SystemFacts{}))
        EXPECT_EQ(FactCaption(row.control), row.caption) << row.control;
    EXPECT_EQ(FactCaption("Label2"), "") << "a control without a fact has no caption";
    EXPECT_EQ(FactCaption("ukjent"), "");
}

} // namespace
} // namespace spylerom::sysinfo
