/*
 * Implements the test platform and the window fixture declared in form_fixture.h.
 * MappedDrivesPlatform passes most calls to PosixPlatform, with these exceptions: launch requests
 * are only recorded, the reserve token can be withheld, and the program path can be replaced.
 * Closing or deleting a fill file first runs the test's onCleanup hook on the user-interface
 * thread. FormTest::SetUp resets the frame state, turns logging on, points APPDATA and USERNAME at
 * test values and installs the platform before the settings file is opened. TearDown destroys the
 * window before it removes the platform. The log helpers search frame::logState().LogLines by
 * substring, in log order.
 */
#include "form_fixture.h"

#include <QCoreApplication>
#include <QThread>

#include "frame/launch.h"
#include "frame/settings.h"
#include "frame/startup.h"
#include "frame/textfil.h"
#include "gui/screen_cursor.h"

#include <QTest>
#include <filesystem>

namespace spylerom::test {

// withoutReserveRight and programFile also return to their defaults, so a test that resets starts
// from a plain platform.
void MappedDrivesPlatform::reset() {
    unmapAll();
    onCleanup = nullptr;
    launches.clear();
    programFile.clear();
    withoutReserveRight = false;
}

// An empty string stands for "no token", the case of a process without the right.
std::string MappedDrivesPlatform::writeReserveToken(platform::FolderHandle folder) {
    return withoutReserveRight ? std::string() : PosixPlatform::writeReserveToken(folder);
}

// An empty programFile means the real program path is used.
std::string MappedDrivesPlatform::programPath() const {
    return programFile.empty() ? PosixPlatform::programPath() : programFile;
}

void MappedDrivesPlatform::programWithUpdaterIn(const std::string& folder) {
    // The updater name comes from frame::updaterFileName, so it matches whatever name the program
    // looks for beside itself.
    programFile = folder + platform::kPathSeparator + "spylerom";
    writeText(folder + platform::kPathSeparator + frame::updaterFileName(), "#!/bin/sh\n");
}

// Does nothing without a hook, so tests that set none are unaffected.
void MappedDrivesPlatform::cleaningUp() {
    if (!onCleanup)
        return;
    // The pass cleans up on its writer thread while the window keeps serving messages: the hook
    // looks at the widgets, so it runs there, in the middle of the clean-up.
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        onCleanup();
    else
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this] { onCleanup(); }, Qt::BlockingQueuedConnection);
}

bool MappedDrivesPlatform::closeFile(platform::FileHandle file, platform::Error& err) {
    // The hook runs before the real close, so it sees the state with the file still open.
    cleaningUp();
    return PosixPlatform::closeFile(file, err);
}

bool MappedDrivesPlatform::deleteFillFile(platform::FolderHandle folder, const std::string& name,
                                          platform::Error& err) {
    // The hook runs before the deletion, so the file still exists while the hook looks at the
    // window.
    cleaningUp();
    return PosixPlatform::deleteFillFile(folder, name, err);
}

void MappedDrivesPlatform::launch(const std::string& file, const std::string& parameters,
                                  const std::string& folder) {
    // Only recorded; no process is started.
    launches.push_back({file, parameters, folder});
}

void FormTest::SetUp() {
    // Reset before anything else, so no log lines or fill state carry over from an earlier test.
    frame::ResetFrameState();
    frame::logState().LogEnabled = true;
    env_.set("APPDATA", appData_.path());
    env_.set("USERNAME", "tester");
    // Removed so that only the test's own settings reach the code, which reads the environment.
    env_.unset("SYSTEMDRIVE");
    platform_.setRecordFolder(records_.path());
    // Installed before OpenSettingsFile and before any window, since both go through the platform.
    platform::setPlatform(&platform_);
    // The main settings file under this test's APPDATA, so the per-user file that the window
    // reads and writes lies beside it.
    frame::OpenSettingsFile();
}

std::string FormTest::userSettingsPath() const {
    return frame::UserSettingsFileName();
}

std::string FormTest::userSettingsText() const {
    const std::string path = userSettingsPath();
    return std::filesystem::exists(path) ? readText(path) : std::string();
}

void FormTest::writeUserSettings(const std::string& text) const {
    writeText(userSettingsPath(), text);
}

void FormTest::TearDown() {
    // The window is destroyed first, while its platform is still installed, and only then is the
    // platform removed.
    form_.reset();
    platform::setPlatform(nullptr);
    // Clears any override cursor a run left behind, so the next test starts with the normal
    // pointer.
    gui::setScreenCursor(std::nullopt);
    frame::ResetFrameState();
}

// Replaces any window from earlier in the test.
mainwindow::TSpyleRomForm& FormTest::openForm() {
    form_ = std::make_unique<mainwindow::TSpyleRomForm>();
    form_->show();
    QApplication::setActiveWindow(form_.get());
    // Waits until the window is really active, because focus checks such as START having the focus
    // depend on it.
    EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    return *form_;
}

std::vector<std::string> FormTest::logLinesWith(const std::string& text) const {
    std::vector<std::string> found;
    // A substring match. Matching lines are returned in log order, duplicates included.
    for (const std::string& line : frame::logState().LogLines)
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    return found;
}

int FormTest::firstLogLine(const std::string& text) const {
    const auto& lines = frame::logState().LogLines;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos)
            return static_cast<int>(i);
    return -1;
}

std::vector<std::string> fillFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overload makes a missing or unreadable folder give an empty list instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // A fill file is recognised only by the "spylerom-" prefix at the start of its name.
        if (name.rfind("spylerom-", 0) == 0)
            names.push_back(name);
    }
    return names;
}

} // namespace spylerom::test
