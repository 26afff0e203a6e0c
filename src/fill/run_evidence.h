// What a run can show of its own work besides its failures: how much of the free space its
// files really covered on the device, and what reading them back found. The engine fills these
// in; the erasure report and the command line only read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace spylerom::fill {

// The free space a run set out to cover, and what its files took of it. Blocks the file system
// stored encoded (compressed, inline) count as not covered: the pattern did not reach them.
struct CoverageFigures {
    bool measured = false;              // the file system told the files' extents
    std::uint64_t freeBytesBefore = 0;  // free space before the first pass, the liftable reserve included
    std::uint64_t coveredBytes = 0;     // bytes of plain (not encoded) extents of the run's files
    std::uint64_t encodedBytes = 0;     // bytes the file system stored encoded
    bool compressionOff = false;        // the fill files were made uncompressed, and the extents show it
    std::vector<std::string> notes;     // why a figure is missing or low (a snapshot, compression, ...)
};

// What reading the fill files back found, after the last repetition and before the deletes.
struct VerifyFigures {
    std::string mode = "off";          // "off", "sample" or "full"
    std::uint64_t blocksRead = 0;      // blocks read back through the file system
    std::uint64_t deviceBlocksRead = 0; // blocks read straight from the device (root only)
    std::uint64_t mismatches = 0;      // blocks that differed from the pattern
};

} // namespace spylerom::fill
