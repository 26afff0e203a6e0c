/*
 * Reads each fill file back through a reading handle that bypasses the cache and compares it with
 * the bytes its stream says it was given. In Sample mode it reads only the blocks SampleBlocks
 * draws; in Full mode it reads the whole file in 4 MiB reads. Afterwards the same sampled blocks
 * are read straight from the volume's device at the physical places the plain extents name. One
 * AlignedReader buffer and one Checker serve every read, so the Checker's counts and its eight
 * told mismatches span all files and both sources. stop is looked at between reads.
 */
#include "fill/read_back.h"

#include "fill/pass_files.h"
#include "platform/aligned_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace spylerom::fill {

using platform::sys;

namespace {

// Bytes one read of the whole-file mode takes.
constexpr std::size_t kReadBytes = 4u << 20;
// Room around a read for the alignment of direct reads (a device's sector, a page).
constexpr std::size_t kAlignmentRoom = 64 * 1024;
// Mismatches told one by one; the rest are counted.
constexpr std::uint64_t kToldMismatches = 8;

// Steps the state by a multiply-add that wraps at 2^32, then folds the high bits into the low
// ones, because SampleBlocks takes the draw modulo a span's block count and the low bits of such a
// step repeat after a short cycle.
std::uint32_t nextDraw(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state ^ (state >> 15);
}

// Reads through one buffer aligned for direct reads, widening each read to whole alignments.
class AlignedReader {
public:
    // The buffer holds one full read plus room on both sides: up to one alignment of lead before
    // the bytes and the rounding up after them.
    AlignedReader() : buffer_(kReadBytes + 2 * kAlignmentRoom, kAlignmentRoom) {
        if (!buffer_.ok())
            throw std::bad_alloc();
    }
    // The n bytes at offset (got receives how many there were), or nullptr when the read failed.
    const std::uint8_t* read(platform::FileHandle handle, std::size_t alignment, std::uint64_t offset,
                             std::size_t n, std::size_t& got, platform::Error& err) {
        // Capping the alignment at the buffer's spare room keeps the widened read inside the
        // buffer.
        alignment = std::min(alignment, kAlignmentRoom);
        // For example, alignment 4096, offset 10000 and n 5000 give start 8192, lead 1808 and
        // length 6808, which rounds up to 8192.
        const std::uint64_t start = alignment != 0 ? offset / alignment * alignment : offset;
        const auto lead = static_cast<std::size_t>(offset - start);
        std::size_t length = lead + n;
        if (alignment != 0)
            length = (length + alignment - 1) / alignment * alignment;
        std::size_t total = 0;
        got = 0;
        if (!sys().readAt(handle, start, buffer_.data(), length, total, err))
            return nullptr;
        // Counts only the bytes after the lead, capped at n. The count is zero when the read
        // returned no more than the lead, as a short read at the end of the file can.
        got = total > lead ? std::min(total - lead, n) : 0;
        return buffer_.data() + lead;
    }

private:
    platform::AlignedBuffer buffer_;
};

// Fills want_ from the file's stream, counts blocks per source, and writes "FEIL" lines into the
// result.
class Checker {
public:
    // want_ holds one full read, so compare expects n of at most kReadBytes; every caller passes
    // at most that many.
    explicit Checker(ReadBackResult& result) : result_(result), want_(kReadBytes) {}

    // Compares n bytes that should lie at offset of the file with the got bytes read, block by
    // block; from the device (at deviceOffset) or through the file system.
    void compare(const ReadBackFile& file, std::uint64_t offset, const std::uint8_t* data, std::size_t got,
                 std::size_t n, const std::uint64_t* deviceOffset) {
        file.stream->bytesAt(offset, want_.data(), n);
        for (std::size_t at = 0; at < n; at += kCheckBlockBytes) {
            const std::size_t length = std::min(kCheckBlockBytes, n - at);
            ++(deviceOffset ? result_.figures.deviceBlocksRead : result_.figures.blocksRead);
            // These are the bytes actually read within this block. A short read never takes the
            // fast path, so missing bytes count as a mismatch even when the bytes that did come
            // agree.
            const std::size_t there = got > at ? std::min(length, got - at) : 0;
            if (there == length && std::memcmp(data + at, want_.data() + at, length) == 0)
                continue;
            // This finds the first differing byte. When every byte read agrees but some are
            // missing, it points at the first byte that was not read. Each block reports one
            // mismatch at most.
            std::size_t first = 0;
            while (first < there && data[at + first] == want_[at + first])
                ++first;
            mismatch(file, offset + at + first, deviceOffset ? *deviceOffset + at + first : 0, deviceOffset);
        }
    }

    void readFailed(const ReadBackFile& file, const platform::Error& err, bool device) {
        result_.lines.push_back("FEIL: Kontrollen kunne ikke lese " +
                                std::string(device ? "enheten under " : "") + file.path);
        result_.lines.push_back(ErrorNumberLine(err));
    }

    // The line that counts what was not told one by one.
    void finish() {
        const std::uint64_t count = result_.figures.mismatches;
        // With 12 mismatches, for example, 8 were told one by one and this line gives the total of
        // 12.
        if (count > kToldMismatches)
            result_.lines.push_back("FEIL: Kontrollen fant " + std::to_string(count) +
                                    " blokker i alt med andre data enn mønsteret");
    }

private:
    void mismatch(const ReadBackFile& file, std::uint64_t at, std::uint64_t deviceAt, bool device) {
        // The counter rises for every mismatch, including the ones not told, so that finish() can
        // give the total.
        if (++result_.figures.mismatches > kToldMismatches)
            return;
        result_.lines.push_back("FEIL: Kontrollen fant andre data enn mønsteret " +
                                std::string(device ? "på enheten, " : "") + "i " + file.path + " ved byte " +
                                std::to_string(at) +
                                (device ? " (enhetens byte " + std::to_string(deviceAt) + ")" : ""));
    }

    ReadBackResult& result_;
    std::vector<std::uint8_t> want_;
};

// Reads ranges [offset, offset + n) of one file through the file system and compares them.
class FileReadBack {
public:
    FileReadBack(const ReadBackFile& file, AlignedReader& reader, Checker& checker)
        : file_(file), reader_(reader), checker_(checker) {}
    // Closes only the reading handle opened in open(), never the fill file's own handle, and
    // ignores an error from that close.
    ~FileReadBack() {
        if (handle_ != platform::kInvalidFile) {
            platform::Error err;
            (void)sys().closeFile(handle_, err);
        }
    }
    FileReadBack(const FileReadBack&) = delete;
    FileReadBack& operator=(const FileReadBack&) = delete;

    // openReadBack derives a second handle from the fill file and sets alignment_ (0 for buffered
    // reads). On failure the error is logged and the caller skips the file.
    bool open() {
        platform::Error err;
        handle_ = sys().openReadBack(file_.handle, alignment_, err);
        if (handle_ == platform::kInvalidFile)
            checker_.readFailed(file_, err, false);
        return handle_ != platform::kInvalidFile;
    }
    // False when the read failed (told already).
    bool check(std::uint64_t offset, std::size_t n) {
        platform::Error err;
        std::size_t got = 0;
        const std::uint8_t* data = reader_.read(handle_, alignment_, offset, n, got, err);
        if (data == nullptr) {
            checker_.readFailed(file_, err, false);
            return false;
        }
        checker_.compare(file_, offset, data, got, n, nullptr);
        return true;
    }

private:
    const ReadBackFile& file_;
    AlignedReader& reader_;
    Checker& checker_;
    platform::FileHandle handle_ = platform::kInvalidFile;
    std::size_t alignment_ = 0;
};

// The last block may be shorter: a size of 100000 and block 1 give 34464 bytes. It needs the block
// to start below size, which SampleBlocks guarantees.
std::size_t blockLength(std::uint64_t size, std::uint64_t block) {
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(kCheckBlockBytes, size - block * kCheckBlockBytes));
}

// The sampled blocks of every file, read from the device at the places its extents name.
void checkDevice(const std::vector<ReadBackFile>& files,
                 const std::vector<std::vector<std::uint64_t>>& samples, platform::FolderHandle folder,
                 AlignedReader& reader, Checker& checker, ReadBackResult& result,
                 const std::atomic<bool>& stop) {
    std::size_t alignment = 0;
    platform::Error err;
    // When the device cannot be opened, its error text goes into the figures and only the device
    // half of the check is skipped.
    const platform::FileHandle device = sys().openVolumeDevice(folder, alignment, err);
    if (device == platform::kInvalidFile) {
        result.figures.deviceSkipped = ErrorCodeText(err);
        return;
    }
    for (std::size_t i = 0; i < files.size() && !stop; ++i) {
        for (const std::uint64_t block : samples[i]) {
            const std::uint64_t offset = block * kCheckBlockBytes;
            const auto extent =
                std::find_if(files[i].extents.begin(), files[i].extents.end(), [&](const auto& e) {
                    // Only a plain extent that holds the block's first byte qualifies.
                    return e.plain() && e.offset <= offset && offset < e.offset + e.length;
                });
            if (extent == files[i].extents.end())
                continue; // not on the device as written: the coverage tells it
            // A block that runs past its extent's end is compared only up to that end.
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(
                blockLength(files[i].size, block), extent->offset + extent->length - offset));
            // The device address is the extent's physical start plus the block's distance into the
            // extent.
            const std::uint64_t at = extent->physical + (offset - extent->offset);
            std::size_t got = 0;
            const std::uint8_t* data = reader.read(device, alignment, at, n, got, err);
            if (data == nullptr) {
                checker.readFailed(files[i], err, true);
                // After a failed device read the rest of this file's samples are skipped, and the
                // loop goes on with the next file.
                break;
            }
            checker.compare(files[i], offset, data, got, n, &at);
        }
    }
    (void)sys().closeFile(device, err);
}

} // namespace

// For example, a size of 200 MiB gives 3200 blocks and spans of 1024 blocks starting at 0, 1024,
// 2048 and 3072, the last span holding only 128. Blocks 0 and 3199 join the drawn ones, then
// sorting and unique remove duplicates. draw is a copy, so the caller's state does not move.
std::vector<std::uint64_t> SampleBlocks(std::uint64_t size, std::uint32_t draw) {
    std::vector<std::uint64_t> blocks;
    if (size == 0)
        return blocks;
    // Rounding up makes a partial last block count as a block.
    const std::uint64_t count = (size + kCheckBlockBytes - 1) / kCheckBlockBytes;
    constexpr std::uint64_t kSpanBlocks = kSampleSpanBytes / kCheckBlockBytes;
    blocks.push_back(0);
    for (std::uint64_t span = 0; span < count; span += kSpanBlocks) {
        const std::uint64_t inSpan = std::min(kSpanBlocks, count - span);
        blocks.push_back(span + nextDraw(draw) % inSpan);
    }
    blocks.push_back(count - 1);
    std::sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    return blocks;
}

ReadBackResult ReadBack(const std::vector<ReadBackFile>& files, VerifyMode mode,
                        platform::FolderHandle folder, const std::atomic<bool>& stop, std::uint32_t draw) {
    ReadBackResult result;
    result.figures.mode = std::string(VerifyModeName(mode));
    if (mode == VerifyMode::Off)
        return result;
    AlignedReader reader;
    Checker checker(result);
    std::vector<std::vector<std::uint64_t>> samples;
    for (const auto& file : files) {
        // Samples are drawn for every file, including one that then fails to open, so samples[i]
        // still belongs to files[i] in checkDevice. Each file's seed comes from the running draw
        // state.
        samples.push_back(SampleBlocks(file.size, nextDraw(draw)));
        FileReadBack back(file, reader, checker);
        if (!back.open())
            continue;
        if (mode == VerifyMode::Full) {
            // A failed read ends this file's reading; the failure has already been logged.
            for (std::uint64_t at = 0; at < file.size && !stop; at += kReadBytes)
                if (!back.check(
                        at, static_cast<std::size_t>(std::min<std::uint64_t>(kReadBytes, file.size - at))))
                    break;
        } else {
            for (const std::uint64_t block : samples.back())
                if (stop || !back.check(block * kCheckBlockBytes, blockLength(file.size, block)))
                    break;
        }
    }
    // This runs in both modes on the sampled blocks only. Once stop is set, its loop reads nothing
    // more.
    checkDevice(files, samples, folder, reader, checker, result, stop);
    result.figures.stopped = stop;
    result.stopped = stop;
    // This runs last so that the total counts mismatches from both the file system and the device.
    checker.finish();
    return result;
}

} // namespace spylerom::fill
