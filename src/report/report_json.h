// The erasure report as JSON (docs/report-schema.md, docs/report.schema.json): one object, its
// top-level members one a line, so a reader of our own files finds them without a JSON library.
// Where the file goes and the chain of hashes are report_store.h's.
#pragma once

#include "report/erasure_report.h"

#include <optional>
#include <string>
#include <string_view>

namespace spylerom::report {

// text as a JSON string, quotes included; UTF-8 passes as it is, control characters escaped.
std::string JsonQuoted(std::string_view text);

// The report as a JSON document, ending in a new line.
std::string ReportJson(const ErasureReport& report);

// A top-level member of a document ReportJson wrote: a string's text, a number's or a literal's
// own text ("null", "true"); nothing when the member is missing or not a plain value.
std::optional<std::string> TopLevelValue(std::string_view json, std::string_view name);

} // namespace spylerom::report
