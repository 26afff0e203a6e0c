// The system information dialog's facts as rows: which control shows which fact, the fixed
// caption beside it and its text, in the order the dialog shows them, tab by tab. Gathering the
// facts is system_facts'; making the controls and placing them is each dialog's.
#pragma once

#include "sysinfo/system_facts.h"

#include <string>
#include <string_view>
#include <vector>

namespace spylerom::sysinfo {

struct FactRow {
    std::string control; // the control that shows the fact, "v_init"
    std::string caption; // the fixed caption beside it, "Init versjon"; empty when it has none
    std::string text;    // what it shows
    friend bool operator==(const FactRow&, const FactRow&) = default;
};

// Every fact of the dialog that a label shows: the title, then the tabs "Program", "Filer og
// mapper", "Windows", "Tabulant", "Bedriftsnav" and "Rapport", each top to bottom. The parameter
// list (ParamMemo) is not a label and not among them.
std::vector<FactRow> FactRows(const SystemFacts& facts);

// The fixed caption beside a control; empty when it has none.
std::string FactCaption(std::string_view control);

} // namespace spylerom::sysinfo
