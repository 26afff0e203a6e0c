// Emptying temporary folders, entry by entry, logging what cannot be deleted and going on.
#include "frame/cleanup.h"

#include "frame/folders.h"
#include "frame/frame_ui.h"
#include "frame/sysqueries.h"
#include "frame/textfil.h"

namespace spylerom::frame {

using platform::kPathSeparator;
using platform::sys;

namespace {

// Characters, not bytes: "/tmp/ø/" is as long as "/tmp/o/".
std::size_t characterCount(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

bool mentions(const std::string& path, const std::string& word) {
    return sys().toUpper(path).find(word) != std::string::npos;
}

// The system's own temporary and spool folders belong to the system's clean-up (systemd-tmpfiles):
// a program run with rights leaves them alone there.
#ifdef _WIN32
constexpr bool kSystemCleansItsTemp = false;
#else
constexpr bool kSystemCleansItsTemp = true;
#endif

// A file, or a link of any kind: a link goes as itself, its target is never entered.
void deleteEntry(platform::FolderHandle folder, const std::string& folderPath,
                 const platform::FolderEntry& entry) {
    const std::string path = folderPath + entry.name;
    platform::Error err;
    if (logState().Verbose)
        WriteLog("Sletter " + path);
    bool deleted = sys().deleteFillFile(folder, entry.name, err);
    if (!deleted && entry.readOnly && sys().setNormalAttributes(path, err))
        deleted = sys().deleteFillFile(folder, entry.name, err);
    if (!deleted && entry.isLink) // a link to a folder, where the system removes it as a folder
        deleted = sys().removeFillFolder(folder, entry.name, err);
    if (!deleted)
        WriteLog("FEIL: kan ikke slette filen " + path);
}

void emptyPinned(platform::FolderHandle folder, const std::string& path);

// Empties and removes the folder `name` of a pinned folder. It is entered one name at a time,
// never through a link and never onto another volume: a file system mounted in it stays whole.
void removeSubfolder(platform::FolderHandle parent, const std::string& parentPath, const std::string& name) {
    const std::string path = parentPath + name + kPathSeparator;
    platform::Error err;
    const platform::FolderHandle sub = sys().openSubfolder(parent, name + kPathSeparator, err);
    if (sub != platform::kInvalidFolder) {
        emptyPinned(sub, path);
        sys().closeFolder(sub);
    }
    if (!sys().removeFillFolder(parent, name, err))
        WriteLog("FEIL: kan ikke slette mappen " + path);
}

// Deletes what a pinned folder holds, by the folder's handle, so that no rename or link on the
// way can turn the walk to another place; path names it in the log.
void emptyPinned(platform::FolderHandle folder, const std::string& path) {
    if (logState().Verbose)
        WriteLog("Sletter mappen " + path);
    std::vector<platform::FolderEntry> entries;
    platform::Error err;
    if (!sys().listFolderAt(folder, entries, err))
        return;
    for (const auto& entry : entries) {
        if (entry.isFolder && !entry.isLink)
            removeSubfolder(folder, path, entry.name);
        else
            deleteEntry(folder, path, entry);
    }
}

// Whether the process may empty folder: always for an ordinary run; with rights only a folder
// that no other account can change (a warning says why not).
bool mayEmpty(const std::string& folder) {
    platform::Error distrust;
    if (sys().trustedPath(folder, distrust))
        return true;
    WriteLog("ADVARSEL: " + folder + " blir ikke tømt (" + distrust.message + ")");
    return false;
}

} // namespace

void DeleteTree(const std::string& folder, const std::string& root) {
    frameUi().setWaitCursor(true);
    platform::Error err;
    const platform::FolderHandle pinned = sys().openFillFolder(folder, "", err);
    if (pinned != platform::kInvalidFolder) {
        emptyPinned(pinned, folder);
        sys().closeFolder(pinned);
    }
    if (folder != root && !sys().removeFolder(folder, err))
        WriteLog("FEIL: kan ikke slette mappen " + folder);
    frameUi().setWaitCursor(false);
}

void EmptyFolder(std::string path) {
    path = platform::withTrailingSeparator(std::move(path));
    if (characterCount(path) >= 7 && sys().folderExists(path))
        DeleteTree(path, path);
}

void CleanTemporaryFiles(bool includeSystem) {
    WriteLog("Sletter midlertidige filer opprettet av Solvarek programmer");
    const std::string tmp = solvarekpath("tmp");
    if (characterCount(tmp) > 3 && mentions(tmp, "TMP") && mayEmpty(tmp))
        EmptyFolder(tmp);
    if (!includeSystem)
        return;
    if (kSystemCleansItsTemp && sys().rights() != platform::Rights::Ordinary) {
        WriteLog("Systemets midlertidige mapper og skriverkøer blir ikke tømt når programmet kjører med "
                 "administratorrettigheter: det gjør systemet selv (systemd-tmpfiles)");
        return;
    }
    const std::string temp = TempFolder() + kPathSeparator;
    if (characterCount(temp) > 3 && mentions(temp, "TEMP")) {
        WriteLog("Sletter midlertidige filer i Windows");
        EmptyFolder(temp);
        EmptyFolder(sys().environment("WINDIR") + kPathSeparator + "temp" + kPathSeparator);
    }
    const std::string spool = SpoolFolder();
    if (mentions(spool, "SPOOL")) {
        WriteLog("Sletter skriverkøer");
        EmptyFolder(spool);
    }
}

} // namespace spylerom::frame
