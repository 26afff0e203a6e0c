// spylerom-cli as a function: parse, then list the drives or run one fill run over a drive.
#pragma once

#include "fill/fill_engine.h"

#include <cstdio>
#include <string>
#include <vector>

namespace spylerom::cli {

// args without the program name. Returns the exit status.
int runCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// A fill run's exit status, from its report: 128 + the signal that ended it, 1 when something
// failed, else 0.
int exitStatusOf(const fill::RunReport& report, int signal);

} // namespace spylerom::cli
