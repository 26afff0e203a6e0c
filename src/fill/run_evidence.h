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
    bool measured = false;             // the file system told the files' extents
    std::uint64_t freeBytesBefore = 0; // free space before the first pass, the liftable reserve included
    std::uint64_t coveredBytes = 0;    // bytes of plain (not encoded) extents of the run's files
    std::uint64_t encodedBytes = 0;    // bytes the file system stored encoded
    bool compressionOff = false;       // the fill files were made uncompressed, and the extents show it
    // Where the file system tells no extents (a FUSE driver) but stores files as written (it has
    // no compression to turn off): coveredBytes counts what the files hold instead.
    bool fromSizes = false;
    std::vector<std::string> notes; // why a figure is missing or low (a snapshot, compression, ...)
    // How long the drive was full: from the first write it refused to the fill files' deletes
    // done, summed over the run's passes. A pass the drive never refused adds nothing.
    double fullSeconds = 0;
};

// What reading the fill files back found, after the last repetition and before the deletes.
struct VerifyFigures {
    std::string mode = "off";             // "off", "sample" or "full"
    std::uint64_t blocksRead = 0;         // blocks read back through the file system
    std::uint64_t deviceBlocksRead = 0;   // blocks read straight from the device (root only)
    std::uint64_t mismatches = 0;         // blocks that differed from the pattern
    std::uint64_t blockBytes = 64 * 1024; // the size of a block the counts count
    std::string deviceSkipped; // why no block was read from the device (code and text); empty when read
    bool stopped = false;      // Stop ended the reading before all were read
};

} // namespace spylerom::fill
