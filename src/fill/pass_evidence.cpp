#include "fill/pass_evidence.h"

#include "fill/format_number.h"
#include "fill/read_back.h"
#include "platform/platform.h"

#include <algorithm>

namespace spylerom::fill {

using platform::sys;

namespace {

constexpr long double kMB = 1024.0L * 1024.0L;

// Adds a file's extents to the coverage: plain bytes within the file's size are covered (a last
// block's tail past the end holds no pattern), encoded ones are counted apart.
void tally(const std::vector<platform::FileExtent>& extents, std::uint64_t size, CoverageFigures& coverage) {
    for (const auto& extent : extents) {
        const std::uint64_t end = std::min(extent.offset + extent.length, size);
        if (end <= extent.offset)
            continue;
        if (extent.plain())
            coverage.coveredBytes += end - extent.offset;
        else if (extent.encoded)
            coverage.encodedBytes += end - extent.offset;
    }
}

// Where the file's data placed as written ends: bytes past it (the last pages of a disk that was
// full, which never got a block of their own) are not covered, nor compared.
std::uint64_t placedBytes(const std::vector<platform::FileExtent>& extents) {
    std::uint64_t end = 0;
    for (const auto& extent : extents)
        if (extent.plain())
            end = std::max(end, extent.offset + extent.length);
    return end;
}

std::string megabytes(std::uint64_t bytes) {
    return FormatNumber(static_cast<long double>(bytes) / kMB, 100, 0);
}

// The coverage's notes and lines where the file system kept the pattern from the device.
void noteCompression(PassEvidence& out, const platform::Error& refusal) {
    CoverageFigures& coverage = out.coverage;
    if (refusal.code != platform::kErrorSuccess) {
        coverage.notes.push_back("Komprimering kunne ikke slås av for fyllfilene: " + ErrorCodeText(refusal));
        out.lines.push_back(coverage.notes.back());
    }
    if (coverage.encodedBytes > 0) {
        coverage.notes.push_back("Filsystemet lagret " + megabytes(coverage.encodedBytes) +
                                 " MB av fyllfilene komprimert eller innebygd; de er ikke dekket");
        out.lines.push_back(coverage.notes.back());
    }
}

// Whether the file system said of every file that it has no compression to turn off.
bool storesAsWritten(PassFiles& files) {
    return std::all_of(files.files().begin(), files.files().end(), [](const PassFiles::File& file) {
        return !file.uncompressed && file.compressionRefusal.code == platform::kErrorNotSupported;
    });
}

std::string verifyLine(const VerifyFigures& verify) {
    std::string line = "Kontroll (" + verify.mode + "): " + std::to_string(verify.blocksRead) +
                       " blokker lest, " + std::to_string(verify.deviceBlocksRead) + " fra enheten, " +
                       std::to_string(verify.mismatches) + " avvik";
    if (!verify.deviceSkipped.empty()) // by its code alone: a system's text may read as a failure line's
        line += " (enheten er ikke lest, kode " +
                verify.deviceSkipped.substr(0, verify.deviceSkipped.find(' ')) + ")";
    if (verify.stopped)
        line += ", stoppet";
    return line;
}

} // namespace

std::string CoverageLine(const CoverageFigures& coverage) {
    const long double share = coverage.freeBytesBefore > 0
                                  ? static_cast<long double>(coverage.coveredBytes) * 100 /
                                        static_cast<long double>(coverage.freeBytesBefore)
                                  : 0;
    return "dekket " + megabytes(coverage.coveredBytes) + " av " + megabytes(coverage.freeBytesBefore) +
           " MB (" + FormatNumber(share, 100, 1) + " %)";
}

PassEvidence GatherEvidence(PassFiles& files, const std::vector<BlockStream>& streams,
                            std::uint64_t freeBytesBefore, VerifyMode mode, const std::atomic<bool>& stop) {
    PassEvidence out;
    CoverageFigures& coverage = out.coverage;
    coverage.freeBytesBefore = freeBytesBefore;
    coverage.measured = !files.files().empty();
    platform::Error refusal;
    std::vector<ReadBackFile> backs;
    for (std::size_t i = 0; i < files.files().size() && i < streams.size(); ++i) {
        const PassFiles::File& file = files.files()[i];
        platform::FileIdentity id;
        ReadBackFile back{file.path, file.handle, 0, &streams[i], {}};
        if (sys().identifyFile(files.folder(), file.name, id) && id.size > 0)
            back.size = static_cast<std::uint64_t>(id.size);
        platform::Error err;
        if (!sys().fileExtents(file.handle, back.extents, err)) {
            if (coverage.measured)
                coverage.notes.push_back("Filsystemet forteller ikke hvor fyllfilene ligger: " +
                                         ErrorCodeText(err));
            coverage.measured = false;
        }
        tally(back.extents, back.size, coverage);
        if (coverage.measured)
            back.size = std::min(back.size, placedBytes(back.extents));
        if (!file.uncompressed && file.compressionRefusal.code != platform::kErrorNotSupported &&
            refusal.code == platform::kErrorSuccess)
            refusal = file.compressionRefusal;
        backs.push_back(std::move(back));
    }
    coverage.compressionOff =
        coverage.measured && coverage.encodedBytes == 0 && refusal.code == platform::kErrorSuccess;
    noteCompression(out, refusal);
    if (!coverage.measured && !files.files().empty() && storesAsWritten(files)) {
        coverage.fromSizes = true;
        coverage.coveredBytes = 0;
        coverage.encodedBytes = 0;
        for (const auto& back : backs)
            coverage.coveredBytes += back.size;
        coverage.notes.back() += "; dekningen er regnet fra filenes størrelse";
    }
    if (coverage.coveredBytes > coverage.freeBytesBefore && coverage.freeBytesBefore > 0) {
        // The free space the file system told was an estimate the pass outgrew (btrfs counts
        // unallocated space against the metadata it might need): the pass's files are the
        // better measure, and a share above the whole would say nothing.
        out.lines.push_back("Filsystemet oppga " + megabytes(coverage.freeBytesBefore) +
                            " MB ledig, men fyllfilene fikk plass til " + megabytes(coverage.coveredBytes) +
                            " MB");
        coverage.freeBytesBefore = coverage.coveredBytes;
    }
    if (coverage.measured || coverage.fromSizes)
        out.lines.push_back(CoverageLine(coverage));
    out.verify.mode = std::string(VerifyModeName(mode));
    if (mode == VerifyMode::Off)
        return out;
    ReadBackResult read =
        ReadBack(backs, mode, files.folder(), stop, static_cast<std::uint32_t>(sys().performanceCounter()));
    out.verify = read.figures;
    out.lines.insert(out.lines.end(), read.lines.begin(), read.lines.end());
    out.lines.push_back(verifyLine(out.verify));
    return out;
}

} // namespace spylerom::fill
