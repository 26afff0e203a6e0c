/*
 * Gives each test its own temporary folder and small file helpers that take UTF-8 paths. The
 * constructor creates the folder (mkdtemp on POSIX, a name from process id, tick count and counter
 * on Windows) and throws if it cannot. The destructor first adds owner permissions through the
 * tree and then removes it, without throwing. Every helper goes through fsPath so a non-ASCII name
 * means the same bytes on both systems.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include "platform/win32/win32_platform.h"

#include <windows.h>
#endif

namespace spylerom::test {

namespace {

// A path of ours (UTF-8) as the file system library takes it on either system.
std::filesystem::path fsPath(const std::string& path) {
    // Building the path from a u8string makes the library read the bytes as UTF-8 rather than in
    // the narrow system encoding.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

#ifdef _WIN32
// mkdtemp's work: a fresh folder under the user's temporary folder.
std::string makeTempFolder() {
    const std::string base = (std::filesystem::temp_directory_path() / "spylerom-test-").string();
    static unsigned counter = 0;
    // CreateDirectoryW fails when the name already exists, so a clash moves on to the next counter
    // value; after 100 failures it throws. The counter is shared by every call in the process.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = base + std::to_string(GetCurrentProcessId()) + "-" +
                                      std::to_string(GetTickCount64() % 100000) + "-" +
                                      std::to_string(++counter);
        if (CreateDirectoryW(platform::widen(candidate).c_str(), nullptr))
            return candidate;
    }
    throw std::runtime_error("cannot create a temporary folder");
}
#else
std::string makeTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "spylerom-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}
#endif

} // namespace

TempDir::TempDir() : path_(makeTempFolder()) {}

TempDir::~TempDir() {
    std::error_code ec;
    // Read-only folders left by a test must not stop the removal.
    for (auto it = std::filesystem::recursive_directory_iterator(fsPath(path_), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (!it->is_symlink())
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(fsPath(path_), ec);
}

// The file is truncated first; a failure to open or to write throws with the path.
void writeText(const std::string& path, const std::string& bytes) {
    std::ofstream out(fsPath(path), std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened yields an empty string rather than an exception.
std::string readText(const std::string& path) {
    std::ifstream in(fsPath(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Rewinds first, so everything written so far is read whatever the current position; afterwards
// the position is at the end.
std::string readAll(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    return text;
}

bool exists(const std::string& path) {
    std::error_code ec;
    // symlink_status counts a dangling link as existing; any error yields false instead of an
    // exception.
    return std::filesystem::exists(std::filesystem::symlink_status(fsPath(path), ec));
}

} // namespace spylerom::test
