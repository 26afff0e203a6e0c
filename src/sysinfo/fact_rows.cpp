// One table for both dialogs, so that a fact cannot land under another caption in one of them.
#include "sysinfo/fact_rows.h"

namespace spylerom::sysinfo {

namespace {

// One entry of kRows: the object name of the control that shows a fact, the fixed caption beside
// it ("" when there is none), and a pointer to the SystemFacts member that holds its text. Because
// the text is reached through a member pointer, the same constexpr table serves every SystemFacts
// value.
struct Row {
    const char* control;
    const char* caption;
    std::string SystemFacts::*text;
};

// clang-format off
constexpr Row kRows[] = {
    {"Label13",          "",                               &SystemFacts::Label13},
    // "Program"
    {"cProgramnavn",     "",                               &SystemFacts::cProgramnavn},
    {"v_init",           "Init versjon",                   &SystemFacts::v_init},
    {"v_build",          "Build nr.",                      &SystemFacts::v_build},
    {"n_build",          "Build dato",                     &SystemFacts::n_build},
    {"v_id",             "Build ID",                       &SystemFacts::v_id},
    {"v_Kompilator",     "Kompilert med",                  &SystemFacts::v_Kompilator},
    {"xmlv",             "",                               &SystemFacts::xmlv},
    {"lParameter",       "",                               &SystemFacts::lParameter},
    // "Filer og mapper"
    {"n_fil",            "",                               &SystemFacts::n_fil},
    {"nb_fil",           "",                               &SystemFacts::nb_fil},
    {"eLogfil",          "",                               &SystemFacts::eLogfil},
    {"cData",            "",                               &SystemFacts::cData},
    {"NotesLabel",       "",                               &SystemFacts::NotesLabel},
    // "Windows"
    {"PhysMem",          "Minne tilgjengelig for Windows", &SystemFacts::PhysMem},
    {"FreeRes",          "Minne i bruk",                   &SystemFacts::FreeRes},
    {"v_platform",       "",                               &SystemFacts::v_platform},
    {"n_system",         "Systemområde",                   &SystemFacts::n_system},
    {"ProgramdataLabel", "Programdata",                    &SystemFacts::ProgramdataLabel},
    {"Innstillinger",    "Midlertidige filer:",            &SystemFacts::Innstillinger},
    {"lHosts",           "Hosts:",                         &SystemFacts::lHosts},
    {"lLMHosts",         "Lmhosts:",                       &SystemFacts::lLMHosts},
    // "Tabulant"
    {"TabulantLabel",    "",                               &SystemFacts::TabulantLabel},
    {"Versjon",          "",                               &SystemFacts::Versjon},
    {"Dato",             "",                               &SystemFacts::Dato},
    {"Bruker",           "",                               &SystemFacts::Bruker},
    {"Peker",            "",                               &SystemFacts::Peker},
    {"TabulantCache",    "",                               &SystemFacts::TabulantCache},
    // "Bedriftsnav"
    {"v_firma",          "",                               &SystemFacts::v_firma},
    {"v_Flash",          "",                               &SystemFacts::v_Flash},
    // "Rapport"
    {"RapportLabel",     "Rapportgenerator",               &SystemFacts::RapportLabel},
};
// clang-format on

} // namespace

// Walks kRows in table order and reads each row's member out of facts through its member pointer,
// so the result holds exactly one FactRow per table entry, in the table's order. For example, the
// "v_init" row yields {"v_init", "Init versjon", facts.v_init}. Adding a fact means adding a row
// here and a control with the same object name in the dialog.
std::vector<FactRow> FactRows(const SystemFacts& facts) {
    std::vector<FactRow> rows;
    // The row count is known up front, so the vector is sized once.
    rows.reserve(std::size(kRows));
    for (const Row& row : kRows)
        rows.push_back({row.control, row.caption, facts.*row.text});
    return rows;
}

// Linear search by control name, where the first matching row wins. It is used when the grid rows
// are laid out, so the caption a control gets comes from the same table as its text.
std::string FactCaption(std::string_view control) {
    for (const Row& row : kRows)
        if (control == row.control)
            return row.caption;
    // An unknown name and a row whose caption is "" both give an empty string, so a caller cannot
    // tell them apart.
    return {};
}

} // namespace spylerom::sysinfo
