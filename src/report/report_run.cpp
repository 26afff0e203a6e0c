/*
 * Collects the facts of one run in two calls and saves the resulting report. RunRecorder::begin
 * must come first: it resets facts_ and records the start time, drive facts, fill plan, free
 * space, snapshots, host, account and version. finish copies those facts and adds the run's
 * result, signal, exit status, end time and free space afterwards. It builds the report from them
 * and leaves facts_ as begin left it. SaveReport picks the folder with ChooseReportsFolder and
 * writes through WriteReport.
 */
#include "report/report_run.h"

#include "fill/btrfs_step.h"
#include "fill/fill_plan.h"
#include "frame/sysqueries.h"
#include "platform/platform.h"
#include "report/report_store.h"

#include <chrono>

namespace spylerom::report {

using platform::sys;

namespace {

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t freeBytesOf(const std::string& root) {
    platform::DiskSpace space;
    platform::Error err;
    // Gives -1 when there is no root or the query fails.
    return !root.empty() && sys().diskSpace(root, space, err) ? space.freeToCaller : -1;
}

// A refusal as one line: the system's text, or its code where it gave none.
std::string problemOf(const platform::Error& err) {
    return err.message.empty() ? "error " + std::to_string(err.code) : err.message;
}

} // namespace

DriveFacts DriveFactsOf(const fill::DriveChoice& drive) {
    DriveFacts facts;
    facts.text = drive.text;
    facts.mountPoint = drive.root;
    // A trailing separator is dropped unless it is the whole path: /mnt/data/ becomes /mnt/data,
    // while / stays /.
    if (facts.mountPoint.size() > 1 && (facts.mountPoint.back() == '/' || facts.mountPoint.back() == '\\'))
        facts.mountPoint.pop_back();
    // Without a root, only the text and the mount point are filled in.
    if (drive.root.empty())
        return facts;
    facts.fileSystem = fill::FileSystemOf(drive.root);
    platform::DeviceFacts device;
    platform::Error err;
    // When the device query fails, the device fields keep their defaults.
    if (sys().deviceFacts(drive.root, device, err)) {
        facts.device = device.device;
        facts.uuid = device.uuid;
        facts.model = device.model;
        facts.serial = device.serial;
        facts.rotational = device.rotational;
    }
    return facts;
}

void RunRecorder::begin(const fill::FillChoices& choices) {
    facts_ = RunFacts{};
    facts_.choices = choices;
    facts_.start = MomentOf(nowSeconds());
    facts_.drive = DriveFactsOf(choices.drive);
    facts_.plan = fill::PlanFill(choices.drive, std::string());
    facts_.freeBytesBefore = freeBytesOf(choices.drive.root);
    if (sys().isDriveRoot(choices.drive.root))
        facts_.snapshots = fill::SnapshotNames(choices.drive.root);
    facts_.host = frame::ComputerName();
    facts_.account = sys().environment("USERNAME");
    facts_.version = kProgramVersion;
}

ErasureReport RunRecorder::finish(const fill::RunReport& run, int signal, int exitStatus) const {
    RunFacts facts = facts_;
    facts.run = run;
    facts.signal = signal;
    facts.exitStatus = exitStatus;
    facts.end = MomentOf(nowSeconds());
    facts.freeBytesAfter = freeBytesOf(facts.choices.drive.root);
    return BuildReport(facts);
}

bool ChooseReportsFolder(const std::string& folder, std::string& chosen, std::string& problem) {
    platform::Error err;
    bool ok = false;
    if (folder.empty()) {
        ok = ReportsFolder(chosen, err);
    } else {
        chosen = folder;
        // folder is not empty here, so back() is valid; /tmp/r gains the platform separator.
        if (chosen.back() != '/' && chosen.back() != '\\')
            chosen += platform::kPathSeparator;
        // An existing folder is taken as it is; otherwise the whole tree is created.
        ok = sys().folderExists(chosen) || sys().createFolderTree(chosen, err);
    }
    if (!ok)
        problem = problemOf(err);
    return ok;
}

bool SaveReport(ErasureReport& report, const std::string& folder, std::string& path, std::string& problem) {
    std::string chosen;
    if (!ChooseReportsFolder(folder, chosen, problem))
        return false;
    platform::Error err;
    // report is passed by reference because WriteReport sets its previousSha256 before writing it.
    if (!WriteReport(chosen, report, path, err)) {
        problem = problemOf(err);
        return false;
    }
    return true;
}

} // namespace spylerom::report
