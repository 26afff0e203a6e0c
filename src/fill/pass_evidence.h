// What a pass's files show before they are deleted: how much of the free space their blocks
// took on the device (extents stored encoded count as not covered), and, where asked, what
// reading them back found. Gathered on the writer's thread as lines and figures; logging them and
// putting them into the run's report is the engine's.
#pragma once

#include "fill/block_stream.h"
#include "fill/fill_choices.h"
#include "fill/pass_files.h"
#include "fill/run_evidence.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace spylerom::fill {

struct PassEvidence {
    CoverageFigures coverage;
    VerifyFigures verify;
    std::vector<std::string> lines; // to log, in order; failures begin with "FEIL"
};

// Measures the pass's files (streams: the bytes each was given, in the files' order) against the
// free space before the writes, then reads them back in `mode` (Off: not at all). stop ends the
// reading early.
PassEvidence GatherEvidence(PassFiles& files, const std::vector<BlockStream>& streams,
                            std::uint64_t freeBytesBefore, VerifyMode mode, const std::atomic<bool>& stop);

// "dekket N av M MB (P %)": the covered and the free MB, and the share.
std::string CoverageLine(const CoverageFigures& coverage);

} // namespace spylerom::fill
