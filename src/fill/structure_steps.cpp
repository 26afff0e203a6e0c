// The steps after a pass's deletes that reach past the free space: what the volume's own
// structures keep of deleted files, and the freed space handed back to the device. Each step
// asks the platform what the volume offers, logs what it did, and says in a "HINT:" line what it
// could not reach and why.
#include "fill/fill_engine.h"

#include "fill/record_fill.h"
#include "frame/textfil.h"
#include "platform/platform.h"

namespace spylerom::fill {

using platform::sys;

namespace {

constexpr std::int64_t kMB = 1024 * 1024;

bool noRight(const platform::Error& err) {
    return err.code == platform::kErrorAccessDenied;
}

} // namespace

void FillEngine::timedStep(const char* name, const std::function<void()>& step) {
    const std::int64_t startMs = sys().monotonicMilliseconds();
    step();
    if (frame::logState().Verbose)
        log(std::string("Steget ") + name + " tok " +
            std::to_string(sys().monotonicMilliseconds() - startMs) + " ms");
}

void FillEngine::clearStructures(PassFiles& files, bool randomFill) {
    // Stop ends the pass where it is: what is deleted stays deleted, nothing more is begun.
    if (!state_.StopRequested)
        timedStep("metadata", [&] { fillMetadataSpace(files, randomFill); });
    if (!state_.StopRequested)
        timedStep("logg", [&] { overwriteLog(files, randomFill); });
    // Before the journal: it keeps copies of the inode blocks the step wrote over.
    if (!state_.StopRequested)
        timedStep("inoder", [&] { takeFreedInodes(files, randomFill); });
    if (!state_.StopRequested)
        timedStep("journal", [&] { wipeJournal(files); });
    if (!state_.StopRequested && choices_.trim)
        timedStep("trim", [&] { trimFreedSpace(files); });
}

// Says what the inode step leaves: `count` freed inodes ("" when unknown) and why.
std::string FillEngine::freedInodesHint(const std::string& count, const std::string& why) const {
    return "HINT: Små slettede filer kan fortsatt ligge i " + count + "ledige inoder på " +
           choices_.drive.text + ": " + why;
}

void FillEngine::takeFreedInodes(PassFiles& files, bool randomFill) {
    const std::string& drive = choices_.drive.text;
    const std::string stepFolder = files.folderPath() + kRecordFolderName;
    std::int64_t freed = 0;
    platform::Error err;
    if (!sys().freedInodes(files.folder(), freed, err)) {
        if (err.code != platform::kErrorNotSupported) // 50: the volume keeps no file data in its inodes
            log(freedInodesHint("", noRight(err) ? "bare en administrator kan fylle dem"
                                                 : "feil " + ErrorCodeText(err)));
        return;
    }
    if (freed == 0)
        return;
    log("Fyller " + std::to_string(freed) + " ledige inoder på " + drive);
    // Recorded before it is made, as the other small-file steps.
    if (!files.planStepFolder()) {
        log("FEIL: Kan ikke skrive loggen over fyllingen, inodene fylles ikke");
        ++report_.troubledPasses;
        return;
    }
    const std::vector<std::uint8_t> pattern = patternBytes(kInodeFileBytes, randomFill);
    const RecordFillResult result =
        TakeFreedInodes(files.folder(), files.mark(), pattern.data(), pattern.size(), stepStopRequested());
    log(std::to_string(result.files) + " inoder fylt");
    bool troubled = false;
    const bool full = result.error.code == platform::kErrorDiskFull;
    if (result.error.code != platform::kErrorSuccess && !full) {
        log("FEIL: UNDER UTFYLLING AV INODER I " + stepFolder);
        log(ErrorNumberLine(result.error));
        troubled = true;
    }
    if (!result.tookAll) {
        std::int64_t left = 0;
        platform::Error leftErr;
        log(freedInodesHint(sys().freedInodes(files.folder(), left, leftErr) ? std::to_string(left) + " "
                                                                             : "",
                            full                   ? "disken ble full"
                            : state_.StopRequested ? "fyllingen ble stoppet"
                                                   : "de ble ikke alle tatt"));
    }
    if (result.folderMade &&
        !removeStepFiles(files, result, "Sletter " + std::to_string(result.files) + " inodefiler",
                         "FEIL UNDER SLETTING AV INODEFILER I " + stepFolder))
        troubled = true;
    if (troubled)
        ++report_.troubledPasses;
}

void FillEngine::wipeJournal(PassFiles& files) {
    const std::string& drive = choices_.drive.text;
    platform::Error err;
    switch (sys().wipeJournal(files.folder(), err)) {
    case platform::JournalWipe::Zeroed:
        log("Journalen på " + drive + " er nullstilt");
        return;
    case platform::JournalWipe::Discarded:
        log("Journalen på " + drive + " er gitt tilbake til lagringsenheten (discard)");
        return;
    case platform::JournalWipe::WrittenHome:
        log("HINT: Journalen på " + drive +
            " er skrevet hjem, men kan fortsatt ha kopier av gamle katalogblokker: kjernen nullstiller den "
            "ikke");
        return;
    case platform::JournalWipe::None:
        if (err.code == platform::kErrorSuccess)
            return; // no journal of that kind
        log("HINT: Journalen på " + drive + " kan fortsatt ha kopier av gamle katalogblokker" +
            (noRight(err) ? ": bare en administrator kan nullstille den"
                          : " (feil " + ErrorCodeText(err) + ")"));
        return;
    }
}

void FillEngine::trimFreedSpace(PassFiles& files) {
    const std::string& drive = choices_.drive.text;
    std::int64_t bytes = 0;
    platform::Error err;
    if (!sys().trimFreeSpace(files.folder(), bytes, err)) {
        if (files.trimmedBytes() == 0 && err.code == platform::kErrorNotSupported &&
            files.trimError().code != platform::kErrorSuccess)
            err = files.trimError(); // a volume trimmed file by file: its own answer
        if (files.trimmedBytes() == 0) {
            if (noRight(err))
                log("HINT: Bare en administrator kan gi den frigjorte plassen på " + drive +
                    " tilbake til lagringsenheten");
            else if (err.code == platform::kErrorNotSupported)
                log("HINT: Frigjort plass på " + drive +
                    " kan ikke gis tilbake til lagringsenheten (filsystemet eller enheten tar ikke imot "
                    "det)");
            else
                log("HINT: Den frigjorte plassen på " + drive +
                    " ble ikke gitt tilbake til lagringsenheten (feil " + ErrorCodeText(err) + ")");
            return;
        }
    }
    bytes += files.trimmedBytes();
    report_.trimmedBytes += bytes;
    log("Ga " + std::to_string(bytes / kMB) + " MB tilbake til lagringsenheten");
}

} // namespace spylerom::fill
