#include "fill/fill_record.h"

#include "fill/fill_choices.h"
#include "fill/pass_files.h"
#include "fill/pinned_folder.h"
#include "fill/record_fill.h"

#include "frame/textfil.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace spylerom::fill {

using platform::sys;

namespace {

constexpr const char* kRelocationStep = "relocation";
constexpr std::string_view kHeader = "spylerom-fill 2";
constexpr std::string_view kPrefix = "spylerom-fill-";
constexpr std::string_view kSuffix = ".rec";
// What a save leaves beside the record while it writes (replaceFile's temporary file), and how
// long one may stand before it counts as left by a save that was killed.
constexpr std::size_t kTemporaryTail = 7; // ".XXXXXX"
constexpr std::int64_t kStaleTemporaryMs = 60 * 1000;
// Bytes read at a time when a leftover's content is compared with the pattern.
constexpr std::size_t kProofPiece = 1u << 20;

// A value on one line of its own: "%" and the line breaks are written as %25, %0A and %0D.
std::string escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '%')
            out += "%25";
        else if (c == '\n')
            out += "%0A";
        else if (c == '\r')
            out += "%0D";
        else
            out += c;
    }
    return out;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool isMark(const std::string& text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool isRecordName(const std::string& name) {
    return name.size() > kPrefix.size() + kSuffix.size() && name.compare(0, kPrefix.size(), kPrefix) == 0 &&
           name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

// A save's temporary file: a record's name and ".XXXXXX".
bool isTemporaryName(const std::string& name) {
    return name.size() > kTemporaryTail && name[name.size() - kTemporaryTail] == '.' &&
           isRecordName(name.substr(0, name.size() - kTemporaryTail));
}

// splitmix64: the seeds of a random pass, drawn from its own seed.
std::uint64_t nextSeed(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string patternText(const PassPattern& pattern) {
    if (pattern.kind == BlockStream::Kind::Random)
        return "random:" + std::to_string(pattern.blockSize) + ":" + std::to_string(pattern.seed);
    return std::string(pattern.kind == BlockStream::Kind::Constant ? "constant:" : "periodic:") +
           std::to_string(pattern.blockSize) + ":" +
           platform::hexText(pattern.block.data(), pattern.block.size());
}

// "<kind>:<block size>:<seed or the block's bytes in hex>"; false for anything a pass does not
// write.
bool parsePattern(const std::string& text, PassPattern& out) {
    const auto first = text.find(':');
    const auto second = text.find(':', first == std::string::npos ? first : first + 1);
    if (second == std::string::npos)
        return false;
    const std::string kind = text.substr(0, first);
    const std::string size = text.substr(first + 1, second - first - 1);
    const std::string rest = text.substr(second + 1);
    if (!allDigits(size) || size.size() > 6 || std::stoul(size) == 0 || std::stoul(size) > kPatternSize)
        return false;
    out.blockSize = std::stoul(size);
    if (kind == "random") {
        if (!allDigits(rest) || rest.size() > 20)
            return false;
        out.kind = BlockStream::Kind::Random;
        out.seed = std::stoull(rest);
        return true;
    }
    if ((kind != "constant" && kind != "periodic") || rest.size() != 2 * out.blockSize ||
        rest.find_first_not_of("0123456789abcdef") != std::string::npos)
        return false;
    out.kind = kind == "constant" ? BlockStream::Kind::Constant : BlockStream::Kind::Periodic;
    out.block.resize(out.blockSize);
    for (std::size_t i = 0; i < out.blockSize; ++i)
        out.block[i] = static_cast<std::uint8_t>(std::stoul(rest.substr(2 * i, 2), nullptr, 16));
    return true;
}

// A folder below a drive's root as a record may name it: plain names, each ending in the
// separator; nothing that climbs out of the drive or starts at another root.
bool isFolderBelowRoot(const std::string& folder) {
    if (folder.empty())
        return true;
    if (folder.back() != platform::kPathSeparator || folder.front() == platform::kPathSeparator ||
        folder.find(':') != std::string::npos)
        return false;
    std::size_t start = 0;
    while (start < folder.size()) {
        const std::size_t end = folder.find(platform::kPathSeparator, start);
        const std::string name = folder.substr(start, end - start);
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            return false;
        start = end + 1;
    }
    return true;
}

// The step's small files: "<n>.tmp".
bool isStepFileName(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0 &&
           allDigits(std::string_view(name).substr(0, name.size() - 4));
}

// The drive a record names, locked as a pass locks it and pinned at its root; or why not.
class RecordedDrive {
public:
    enum class State { Pinned, Alive, Absent };

    explicit RecordedDrive(const FillRecord& record) {
        for (const auto& root : sys().rootsOfVolume(record.volume(), record.driveRoot())) {
            platform::Error err;
            const platform::FolderHandle lock = sys().lockDrive(root, err);
            if (lock == platform::kInvalidFolder) {
                if (err.code == platform::kErrorLockViolation) {
                    state_ = State::Alive; // the run, or a new one, still works on it
                    return;
                }
                continue;
            }
            const platform::FolderHandle pinned = sys().openFillFolder(root, root, err);
            platform::FileIdentity id;
            if (pinned != platform::kInvalidFolder && sys().folderIdentity(pinned, id) &&
                id.volume == record.volume()) {
                lock_ = lock;
                root_ = pinned;
                rootPath_ = root;
                state_ = State::Pinned;
                return;
            }
            sys().closeFolder(pinned);
            sys().closeFolder(lock);
        }
    }
    ~RecordedDrive() {
        sys().closeFolder(root_);
        sys().closeFolder(lock_);
    }
    RecordedDrive(const RecordedDrive&) = delete;
    RecordedDrive& operator=(const RecordedDrive&) = delete;

    State state() const { return state_; }
    platform::FolderHandle root() const { return root_; }
    const std::string& rootPath() const { return rootPath_; }

private:
    State state_ = State::Absent;
    platform::FolderHandle lock_ = platform::kInvalidFolder;
    platform::FolderHandle root_ = platform::kInvalidFolder;
    std::string rootPath_;
};

// Whether the regular file at `name` holds nothing but the stream of the file at `index` of the
// pass and is no bigger than the record allows; read receives the identity of what was read.
bool holdsThePassPattern(platform::FolderHandle folder, const std::string& name, std::size_t index,
                         const FillRecord& record, platform::FileIdentity& read) {
    if (record.pattern().blockSize == 0)
        return false; // a record of an older pass: nothing to compare with
    platform::Error err;
    const platform::FileHandle file = sys().openFillFileToRead(folder, name, read, err);
    if (file == platform::kInvalidFile)
        return false;
    BlockStream expected = record.pattern().stream(index);
    std::vector<std::uint8_t> want(kProofPiece);
    std::vector<std::uint8_t> got(kProofPiece);
    std::int64_t total = 0;
    bool same = read.size <= record.limit();
    while (same) {
        std::size_t n = 0;
        if (!sys().readFromFile(file, got.data(), got.size(), n, err)) {
            same = false;
        } else if (n == 0) {
            break;
        } else {
            expected.next(want.data(), n);
            total += static_cast<std::int64_t>(n);
            same = total <= record.limit() && std::memcmp(want.data(), got.data(), n) == 0;
        }
    }
    platform::Error closeErr;
    (void)sys().closeFile(file, closeErr);
    return same && total == read.size;
}

// What became of one thing a record names.
enum class Undo {
    Deleted,
    Gone,    // nothing of the run's there any more
    Kept,    // not proven the run's: it stays, and is named
    Refused, // the run's, or not yet looked at, but the drive would not let it go now
};

// Deletes one file of an abandoned run if it is proven the one that run made: a file the run
// identified by the same volume, number and mark (or birth); one it had only planned by its
// mark. Where the file system keeps neither marks nor birth times (FAT, exFAT) the file's place,
// size and whole content prove it: the pass's pattern, made again from the record. Anything
// else at the name stays.
Undo undoFile(platform::FolderHandle folder, std::size_t index, const FillRecord& record,
              platform::Error& err) {
    const FillRecord::File& file = record.files()[index];
    platform::FileIdentity found;
    if (!sys().identifyFile(folder, file.name, found))
        return Undo::Gone; // nothing there, or no file at all: nothing of the run's
    const std::string mark = sys().markOf(folder, file.name);
    bool proven = file.identified ? found.sameFile(file.id) &&
                                        (file.marked ? mark == record.mark() : file.id.birthNs != 0)
                                  : mark == record.mark();
    if (!proven && mark.empty() && !file.marked) {
        platform::FileIdentity read;
        platform::FileIdentity now;
        // Read, then still the same file at the name: nothing swapped in between.
        proven = holdsThePassPattern(folder, file.name, index, record, read) &&
                 sys().identifyFile(folder, file.name, now) && now.sameFile(read);
    }
    if (!proven)
        return Undo::Kept;
    if (sys().deleteFillFile(folder, file.name, err))
        return Undo::Deleted;
    return err.code == platform::kErrorFileNotFound ? Undo::Gone : Undo::Refused;
}

// Whether the folder at path holds an entry of that name, whatever it is (a link included).
bool entryAt(const std::string& path, const std::string& name) {
    std::vector<platform::FolderEntry> entries;
    platform::Error err;
    if (!sys().listFolder(path, entries, err))
        return err.code != platform::kErrorPathNotFound && err.code != platform::kErrorFileNotFound;
    return std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
}

// Deletes the small files of an abandoned step and then their folder: only in the steps' folder
// that carries the run's mark, only files of the steps' names and sizes. A step file proven the
// run's that the drive would not let go (a volume gone read-only, among others) makes the undo
// Refused, with err saying why: the record must then stay for a start that can.
Undo undoStepFolder(platform::FolderHandle fill, const std::string& shownFill, const std::string& mark,
                    int& deleted, platform::Error& err) {
    const std::string name = kRecordFolderName;
    const std::string shown = shownFill + name + platform::kPathSeparator;
    const PinnedFolder step(fill, name + platform::kPathSeparator, err);
    if (!step.ok())
        return entryAt(shownFill, name) ? Undo::Kept // a link, a file, another volume: not the step's
                                        : Undo::Gone;
    if (sys().markOf(fill, name) != mark)
        return Undo::Kept;
    std::vector<platform::FolderEntry> entries;
    platform::Error refusal;
    if (!sys().listFolder(shown, entries, err))
        refusal = err; // what the listing missed keeps the folder
    for (const auto& entry : entries) {
        platform::FileIdentity id;
        const bool stepFile = isStepFileName(entry.name) && sys().identifyFile(step.get(), entry.name, id) &&
                              id.size <= kMaxStepFileBytes;
        if (!stepFile)
            continue;
        if (sys().deleteFillFile(step.get(), entry.name, err))
            ++deleted;
        else if (err.code != platform::kErrorFileNotFound && refusal.code == platform::kErrorSuccess)
            refusal = err;
    }
    if (refusal.code != platform::kErrorSuccess) {
        err = refusal;
        return Undo::Refused;
    }
    if (sys().removeFillFolder(fill, name, err))
        return Undo::Deleted;
    // Something that is not the step's stays in it; a drive that refuses is asked again later.
    return err.code == platform::kErrorDirNotEmpty ? Undo::Kept : Undo::Refused;
}

// Tallies one undo in the recovery, and keeps what the drive refused in `left`.
void tally(Undo undo, const std::string& shown, const platform::Error& err, Recovery& done, bool& left) {
    switch (undo) {
    case Undo::Deleted:
        ++done.filesDeleted;
        break;
    case Undo::Gone:
        break;
    case Undo::Kept:
        done.filesKept.push_back(shown);
        break;
    case Undo::Refused:
        done.filesLeft.push_back(shown);
        if (done.cause.code == platform::kErrorSuccess)
            done.cause = err;
        left = true;
        break;
    }
}

Recovery recover(const std::string& recordPath, FillRecord& record, bool systemWide,
                 const RecordedDrive& drive) {
    Recovery done;
    done.recordPath = recordPath;
    const std::string shownFill = drive.rootPath() + record.folderBelowRoot();
    platform::Error err;
    const PinnedFolder fill(drive.root(), record.folderBelowRoot(), err);
    const bool fillGone =
        err.code == platform::kErrorPathNotFound || err.code == platform::kErrorFileNotFound;
    std::vector<FillRecord::File> leftFiles;
    bool leftStep = false;
    if (fill.ok()) {
        for (std::size_t i = 0; i < record.files().size(); ++i) {
            platform::Error why;
            bool left = false;
            tally(undoFile(fill.get(), i, record, why), shownFill + record.files()[i].name, why, done, left);
            if (left)
                leftFiles.push_back(record.files()[i]);
        }
        if (record.stepFolder()) {
            int deleted = 0;
            platform::Error why;
            const Undo undo = undoStepFolder(fill.get(), shownFill, record.mark(), deleted, why);
            done.filesDeleted += deleted;
            tally(undo == Undo::Deleted ? Undo::Gone : undo,
                  shownFill + kRecordFolderName + platform::kPathSeparator, why, done, leftStep);
        }
    } else if (!fillGone) {
        done.filesKept.push_back(shownFill); // a link, or no longer on the drive: not ours to touch
    }
    // A relocation ends with its process, but one the volume's unmount interrupted waits, paused,
    // for whoever mounts it next. Whether that is still the run's nobody can prove: it is named.
    if (record.relocation()) {
        platform::RelocationProgress progress;
        done.relocationPaused = sys().relocationProgress(drive.root(), progress) && progress.paused;
    }
    // Only root could have lifted a reserve, and only a record that root alone can write may
    // put one back. A reserve the volume shows at its recorded value is back already (the run
    // was killed after its own restore): nothing is done, nor counted.
    if (systemWide)
        for (const auto& token : record.reserves())
            if (sys().writeReserveToken(drive.root()) != token &&
                sys().restoreWriteReserve(token, drive.root()))
                ++done.reservesRestored;
    if (!leftFiles.empty() || leftStep) {
        // What the drive would not let go stays in the record, which says nothing more: the
        // next start tries again, and puts no reserve back twice.
        record.keepOnly(leftFiles, leftStep);
        (void)sys().replaceFile(recordPath, record.text(), err);
        return done;
    }
    // A kept file is the user's, or could not be proven otherwise: the record has done its work,
    // and keeping it would repeat the same lines at every start.
    done.complete = sys().deleteFile(recordPath, err) || err.code == platform::kErrorFileNotFound;
    return done;
}

// Why a record file is not read, in the words of the log.
std::string refusalReason(const platform::Error& err) {
    switch (err.code) {
    case platform::kErrorAccessDenied:
        return "den eies av en annen konto eller kan endres av andre";
    case platform::kErrorNotSupported:
        return "den er en lenke eller ikke en mappe";
    case platform::kErrorCantResolveFilename:
        return "den er en lenke";
    case platform::kErrorFileTooLarge:
        return "den er for stor til å være en fyllingslogg";
    case platform::kErrorInvalidParameter:
        return "den er ikke en vanlig fil";
    default:
        return err.message.empty() ? "FEILNR " + std::to_string(err.code) : err.message;
    }
}

// Removes a temporary file that a save killed half-way left beside the records; one that is
// younger may be a save of a run that still works.
void removeStaleTemporary(const std::string& path) {
    platform::Error err;
    if (sys().millisecondsSinceWrite(path) >= kStaleTemporaryMs && sys().deleteFile(path, err) &&
        frame::logState().Verbose)
        frame::WriteLog("Slettet " + path + ", en halvskrevet fyllingslogg");
}

Recovery leftAlone(const std::string& path, const std::string& why) {
    Recovery r;
    r.recordPath = path;
    r.hint = "Fyllingsloggen " + path + " er ikke brukt: " + why;
    return r;
}

} // namespace

BlockStream PassPattern::stream(std::size_t index) const {
    if (kind != BlockStream::Kind::Random)
        return BlockStream(kind, block.data(), std::min(blockSize, block.size()));
    // Each file's blocks take their seeds from a file seed drawn from the pass's seed, so any
    // block can be made again from the record alone (the proof of a leftover, the read-back).
    const std::vector<std::uint8_t> none(blockSize);
    std::uint64_t state = seed ^ (static_cast<std::uint64_t>(index) * 0xD1B54A32D192ED03ull);
    return BlockStream(kind, none.data(), none.size(), static_cast<std::uint32_t>(nextSeed(state) >> 32));
}

PassPattern MakePassPattern(bool random, const std::uint8_t* buffer, std::size_t blockSize) {
    PassPattern pattern;
    pattern.blockSize = blockSize;
    if (random) {
        pattern.kind = BlockStream::Kind::Random;
        const std::string token = sys().randomToken();
        pattern.seed = std::stoull(token.substr(0, 16), nullptr, 16);
    } else {
        pattern.kind = BlockStream::kindOf(buffer, blockSize);
        pattern.block.assign(buffer, buffer + blockSize);
    }
    return pattern;
}

bool IsFillFileName(const std::string& name) {
    constexpr std::string_view head = "spylerom-";
    constexpr std::string_view tail = ".tmp";
    return name.size() > head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
           allDigits(std::string_view(name).substr(head.size(), name.size() - head.size() - tail.size()));
}

FillRecord::FillRecord()
    : mark_(sys().randomToken()), name_(sys().randomToken()), process_(sys().processIdentity()) {}

void FillRecord::setPlace(const std::string& driveRoot, std::uint64_t volume,
                          const std::string& folderBelowRoot) {
    driveRoot_ = driveRoot;
    volume_ = volume;
    folder_ = folderBelowRoot;
}

void FillRecord::planFile(const std::string& name) {
    files_.push_back(File{name, false, false, {}});
}

void FillRecord::identify(const std::string& name, const platform::FileIdentity& id, bool marked) {
    for (auto& file : files_)
        if (file.name == name) {
            file.identified = true;
            file.marked = marked;
            file.id = id;
        }
}

std::string FillRecord::text() const {
    std::ostringstream out;
    out << kHeader << "\n";
    out << "process=" << escape(process_) << "\n";
    out << "mark=" << mark_ << "\n";
    out << "drive=" << escape(driveRoot_) << "\n";
    out << "volume=" << volume_ << "\n";
    out << "folder=" << escape(folder_) << "\n";
    for (const auto& token : reserves_)
        out << "reserve=" << escape(token) << "\n";
    if (pattern_.blockSize > 0)
        out << "pattern=" << patternText(pattern_) << "\n"
            << "limit=" << limit_ << "\n";
    if (stepFolder_)
        out << "step=" << kRecordFolderName << "\n";
    if (relocation_)
        out << "step=" << kRelocationStep << "\n";
    for (const auto& file : files_) {
        if (file.identified)
            out << "file=" << file.id.volume << ":" << file.id.file << ":" << file.id.birthNs << ":"
                << (file.marked ? 1 : 0) << ":" << file.name << "\n";
        else
            out << "plan=" << file.name << "\n";
    }
    return out.str();
}

bool FillRecord::parse(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kHeader)
        return false;
    FillRecord read;
    read.mark_.clear();
    bool haveDrive = false, haveVolume = false, haveFolder = false;
    try {
        while (std::getline(in, line)) {
            const auto eq = line.find('=');
            if (eq == std::string::npos)
                return false;
            const std::string key = line.substr(0, eq);
            const std::string value = line.substr(eq + 1);
            if (key == "process") {
                read.process_ = unescape(value);
            } else if (key == "mark" && isMark(value)) {
                read.mark_ = value;
            } else if (key == "drive" && !value.empty()) {
                read.driveRoot_ = unescape(value);
                haveDrive = true;
            } else if (key == "volume" && allDigits(value)) {
                read.volume_ = std::stoull(value);
                haveVolume = true;
            } else if (key == "folder" && isFolderBelowRoot(unescape(value))) {
                read.folder_ = unescape(value);
                haveFolder = true;
            } else if (key == "pattern") {
                if (!parsePattern(value, read.pattern_))
                    return false;
            } else if (key == "limit" && allDigits(value) && value.size() < 19) {
                read.limit_ = std::stoll(value);
            } else if (key == "reserve") {
                read.reserves_.push_back(unescape(value));
            } else if (key == "step" && value == kRecordFolderName) {
                read.stepFolder_ = true;
            } else if (key == "step" && value == kRelocationStep) {
                read.relocation_ = true;
            } else if (key == "plan" && IsFillFileName(value)) {
                read.files_.push_back(File{value, false, false, {}});
            } else if (key == "file") {
                File file;
                std::size_t at = 0;
                file.id.volume = std::stoull(value, &at);
                std::size_t next = at + 1;
                file.id.file = std::stoull(value.substr(next), &at);
                next += at + 1;
                file.id.birthNs = std::stoll(value.substr(next), &at);
                next += at + 1;
                const std::string marked = value.substr(next, 2);
                if (marked != "0:" && marked != "1:")
                    return false;
                file.marked = marked == "1:";
                file.name = value.substr(next + 2);
                file.identified = true;
                if (!IsFillFileName(file.name))
                    return false;
                read.files_.push_back(std::move(file));
            } else {
                return false; // anything a pass does not write makes the whole record suspect
            }
        }
    } catch (const std::exception&) {
        return false; // a damaged record proves nothing
    }
    if (read.mark_.empty() || !haveDrive || !haveVolume || !haveFolder)
        return false;
    read.path_ = path_;
    *this = std::move(read);
    return true;
}

bool FillRecord::save(platform::Error& err) {
    if (path_.empty()) {
        std::string folder;
        bool systemWide = false;
        if (!sys().recordFolder(folder, systemWide, err)) {
            path_ = folder;
            return false;
        }
        path_ = folder + std::string(kPrefix) + name_ + std::string(kSuffix);
    }
    return sys().replaceFile(path_, text(), err);
}

void FillRecord::remove() {
    platform::Error err;
    if (!path_.empty())
        (void)sys().deleteFile(path_, err);
}

std::vector<Recovery> RecoverAbandonedFills() {
    std::vector<Recovery> done;
    std::string folder;
    bool systemWide = false;
    platform::Error err;
    if (!sys().recordFolder(folder, systemWide, err)) {
        if (err.code != platform::kErrorPathNotFound) {
            Recovery r;
            r.recordPath = folder;
            r.hint = "Mappen for fyllingslogger " + folder + " er ikke brukt: " + refusalReason(err) +
                     "; en avbrutt fylling blir ikke ryddet opp";
            frame::WriteLog("HINT: " + r.hint);
            done.push_back(std::move(r));
        }
        return done;
    }
    std::vector<platform::FolderEntry> entries;
    if (!sys().listFolder(folder, entries, err))
        return done;
    for (const auto& entry : entries) {
        if (!entry.isFolder && !entry.isLink && isTemporaryName(entry.name)) {
            removeStaleTemporary(folder + entry.name);
            continue;
        }
        if (entry.isFolder || !isRecordName(entry.name))
            continue;
        const std::string path = folder + entry.name;
        std::string bytes;
        FillRecord record;
        if (!sys().readOwnFile(path, kMaxRecordBytes, bytes, err)) {
            if (err.code == platform::kErrorFileNotFound || err.code == platform::kErrorPathNotFound)
                continue; // its run finished meanwhile
            done.push_back(leftAlone(path, refusalReason(err)));
        } else if (!record.parse(bytes)) {
            done.push_back(leftAlone(path, "den er ikke en hel fyllingslogg"));
        } else {
            const RecordedDrive drive(record);
            if (drive.state() == RecordedDrive::State::Alive)
                continue; // a run that still lives cleans up after itself
            if (drive.state() == RecordedDrive::State::Absent) {
                // Its volume is not mounted: what it names is out of reach until it is again.
                if (frame::logState().Verbose)
                    frame::WriteLog("Fyllingsloggen " + path + " venter på stasjonen " + record.driveRoot());
                continue;
            }
            Recovery recovery = recover(path, record, systemWide, drive);
            frame::WriteLog(RecoveryText(recovery));
            for (const auto& kept : recovery.filesKept)
                frame::WriteLog("ADVARSEL: " + KeptText(kept));
            for (const auto& left : recovery.filesLeft)
                frame::WriteLog("ADVARSEL: " + left + " kunne ikke slettes nå (feil " +
                                ErrorCodeText(recovery.cause) +
                                "); den slettes ved neste start, når stasjonen kan skrives til");
            if (recovery.relocationPaused)
                frame::WriteLog("HINT: En flytting av metadata (btrfs balance) står på pause på " +
                                drive.rootPath() + "; «btrfs balance cancel " + drive.rootPath() +
                                "» avslutter den");
            done.push_back(std::move(recovery));
            continue;
        }
        frame::WriteLog("HINT: " + done.back().hint);
    }
    return done;
}

std::string RecoveryText(const Recovery& recovery) {
    if (!recovery.hint.empty())
        return "HINT: " + recovery.hint;
    std::string text = "Rydder opp etter en avbrutt fylling: " + std::to_string(recovery.filesDeleted) +
                       " filer slettet, " + std::to_string(recovery.reservesRestored) +
                       " reserver satt tilbake";
    if (!recovery.filesLeft.empty())
        text += ", " + std::to_string(recovery.filesLeft.size()) +
                " venter til stasjonen kan skrives til (feil " + ErrorCodeText(recovery.cause) + ")";
    return text;
}

std::string KeptText(const std::string& path) {
    return path + " er ikke slettet: den kan ikke bevises å være en fil fra fyllingen; se etter hva den "
                  "inneholder, og slett den selv om den er fra Spylerom";
}

} // namespace spylerom::fill
