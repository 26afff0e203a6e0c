// Reading a pass's files back after its writes, past the system's cache, and comparing what the
// disk returns with the bytes each file was given; where the device can be read, a sample of
// the files' blocks straight from it as well. It reports figures and log lines; logging them,
// and what a mismatch does to the pass, is the caller's.
#pragma once

#include "fill/block_stream.h"
#include "fill/fill_choices.h"
#include "fill/run_evidence.h"
#include "platform/platform.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace spylerom::fill {

// The unit the read-back counts and compares in.
inline constexpr std::size_t kCheckBlockBytes = 64 * 1024;
// The sample reads one block at random in every span of this many bytes of a file.
inline constexpr std::uint64_t kSampleSpanBytes = 64ull << 20;

struct ReadBackFile {
    std::string path;                                     // for the log
    platform::FileHandle handle = platform::kInvalidFile; // the open fill file
    std::uint64_t size = 0;                               // what it holds
    const BlockStream* stream = nullptr;                  // the bytes it was given, from its start
    std::vector<platform::FileExtent> extents;            // where they lie (for the device's sample)
};

struct ReadBackResult {
    VerifyFigures figures;
    std::vector<std::string> lines; // "FEIL" lines of mismatches and of reads that failed
    bool stopped = false;           // stop was asked before every block was read
};

// The blocks (numbers of kCheckBlockBytes from the file's start) the sample reads of a file of
// size bytes: its first and last, and one drawn from `draw` in every kSampleSpanBytes, ascending,
// each once.
std::vector<std::uint64_t> SampleBlocks(std::uint64_t size, std::uint32_t draw);

// Reads the files back (mode Sample or Full; Off reads nothing) and, where `folder`'s device can
// be read, the sampled blocks from the device too. stop ends it between blocks.
ReadBackResult ReadBack(const std::vector<ReadBackFile>& files, VerifyMode mode,
                        platform::FolderHandle folder, const std::atomic<bool>& stop, std::uint32_t draw);

} // namespace spylerom::fill
