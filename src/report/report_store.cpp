/*
 * Keeps each erasure report as a JSON file in one folder and links each report to the one before
 * it by the SHA-256 of its bytes. WriteReport hashes the newest existing file into previousSha256,
 * picks a free name and writes through replaceFile. ListReports walks the same names, checks each
 * file's recorded previous_sha256 against the hash of the file before it, and hashes that file for
 * the next check. Both rely on reportNames giving one fixed order, and on names starting with the
 * UTC start time.
 */
#include "report/report_store.h"

#include "report/report_json.h"
#include "report/sha256.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace spylerom::report {

using platform::sys;

namespace {

constexpr std::string_view kSuffix = ".json";
// Allows the counters ~02 to ~99 after the plain name.
constexpr int kMaxSameName = 99;

// The report files of folder, in the order they were written: by name, which starts with the
// start time; a "~NN" name sorts after the one it shares its start and drive with.
std::vector<std::string> reportNames(const std::string& folder) {
    std::vector<platform::FolderEntry> entries;
    platform::Error err;
    std::vector<std::string> names;
    if (!sys().listFolder(folder, entries, err))
        return names;
    // Keeps regular files only, whose name is longer than ".json" and ends in it.
    for (const auto& entry : entries)
        if (!entry.isFolder && !entry.isLink && entry.name.size() > kSuffix.size() &&
            entry.name.compare(entry.name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
            names.push_back(entry.name);
    // Plain byte order: "~" sorts after ".", so stem~02.json follows stem.json.
    std::sort(names.begin(), names.end());
    return names;
}

// The drive's part of a file name: letters, digits, "-" and "_" only.
std::string nameOfDrive(const DriveFacts& drive) {
    // The device is preferred and cut to its last path part, so /dev/sda1 gives sda1. A mount
    // point of / is kept whole and becomes _.
    std::string source = drive.device.empty() ? drive.mountPoint : drive.device;
    const auto slash = source.find_last_of("/\\");
    if (slash != std::string::npos && slash + 1 < source.size())
        source = source.substr(slash + 1);
    std::string name;
    for (const char c : source)
        name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
    return name.empty() ? "drive" : name;
}

// The start time a report's name begins with, its colons back: "2026-12-13T06:50:11Z".
std::string startOfName(const std::string& name) {
    const auto end = name.find('Z');
    std::string start = end == std::string::npos ? std::string("?") : name.substr(0, end + 1);
    // After ReportFileName's hyphens, positions 13 and 16 hold the separators after the hour and
    // the minute.
    for (const std::size_t colon : {13u, 16u})
        if (start.size() > colon && start[colon] == '-')
            start[colon] = ':';
    return start;
}

// The drive's mount point as a report names it; "?" where it names none.
std::string mountPointIn(const std::string& json) {
    // The first mount_point in the file is the drive's. Its text is taken up to the next quote,
    // with escapes left as they are.
    constexpr std::string_view key = "\"mount_point\": \"";
    const auto at = json.find(key);
    if (at == std::string::npos)
        return "?";
    const auto from = at + key.size();
    return json.substr(from, json.find('"', from) - from);
}

} // namespace

bool ReportsFolder(std::string& folder, platform::Error& err) {
    bool systemWide = false;
    if (!sys().recordFolder(folder, systemWide, err))
        return false;
    folder += "reports";
    if (!sys().folderExists(folder) && !sys().createFolder(folder, err))
        return false;
    folder += platform::kPathSeparator;
    return true;
}

std::string ReportFileName(const ErasureReport& report) {
    std::string start = report.start.utc;
    std::replace(start.begin(), start.end(), ':', '-');
    return start + "-" + nameOfDrive(report.drive) + std::string(kSuffix);
}

bool WriteReport(const std::string& folder, ErasureReport& report, std::string& path, platform::Error& err) {
    const auto names = reportNames(folder);
    // Cleared first, so the first report in a folder is written with null.
    report.previousSha256.clear();
    if (!names.empty()) {
        std::string previous;
        // If the newest report cannot be read, the write stops, so no report is kept without its
        // link.
        if (!sys().readFile(folder + names.back(), previous, err))
            return false;
        report.previousSha256 = Sha256Hex(previous);
    }
    std::string name = ReportFileName(report);
    const std::string stem = name.substr(0, name.size() - kSuffix.size());
    // A taken name gets a counter from 2 up: x.json, then x~02.json, x~03.json, and so on until
    // ~99 is also taken.
    for (int n = 2; sys().fileExists(folder + name); ++n) {
        if (n > kMaxSameName) {
            err.code = platform::kErrorFileExists;
            err.message = "too many reports of one drive in one second";
            return false;
        }
        char counter[8];
        std::snprintf(counter, sizeof counter, "~%02d", n);
        name = stem + counter + std::string(kSuffix);
    }
    path = folder + name;
    return sys().replaceFile(path, ReportJson(report), err);
}

std::vector<ListedReport> ListReports(const std::string& folder) {
    std::vector<ListedReport> list;
    std::string previousHash; // empty before the first
    for (const auto& name : reportNames(folder)) {
        ListedReport item;
        item.path = folder + name;
        std::string bytes;
        platform::Error err;
        const bool read = sys().readFile(item.path, bytes, err);
        // A file that cannot be read is still listed, as unreadable; one without an outcome member
        // shows "?".
        item.outcome = read ? TopLevelValue(bytes, "outcome").value_or("?") : "unreadable";
        item.start = startOfName(name);
        item.drive = mountPointIn(bytes);
        const auto recorded = TopLevelValue(bytes, "previous_sha256");
        // The first report must record null, the value ReportJson writes for an empty hash.
        const std::string expected = previousHash.empty() ? "null" : previousHash;
        item.chained = read && recorded && *recorded == expected;
        // This file's hash is what the next report must record, so a changed or removed file
        // breaks the chain at the report after it.
        previousHash = Sha256Hex(bytes);
        list.push_back(std::move(item));
    }
    return list;
}

} // namespace spylerom::report
