// The Win32 transfer window during real transfers: its controls show what the transfer tells
// them, and its close box (a WM_CLOSE, as the window manager sends it) cancels a waiting download.
#include "ftp/win32ui/ftp_window.h"
#include "ftp/win32ui/server_settings_window.h"

#include "frame/settings.h"

#include "ftp/ftp_fixture.h"
#include "ftp/ftp_settings.h"
#include "ftp/ftp_test_server.h"
#include "ftp/kodtekst.h"
#include "support/win32_window_test.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <memory>

namespace spylerom::ftp {
namespace {

using test::FtpTestServer;
using test::readText;
using test::writeText;

using spylerom::test::windowText;

// Fixture for the transfer window tests. Members are built in declaration order, so the test
// server and both folders exist before settings_ is built from settingsDir_, and window_ is
// created last. They are destroyed in reverse order, so the window goes before the settings and
// the server.
class FtpWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test needs a listening server and a created window; ASSERT stops SetUp here rather
        // than letting the tests run against nothing.
        ASSERT_TRUE(server_.ok()) << server_.error();
        ASSERT_TRUE(window_.created());
        // The server root gets a pub folder because FTPMappe below points transfers there; the
        // tests place their files under pub/.
        ASSERT_TRUE(test::makeFolder(server_.file("pub")));
        // The section holds the password already passed through KodTekst, the same form the last
        // test reads back with settingsValue. The port is the one this server instance listens on.
        test::writeFtpSection({"name=Test", "server=127.0.0.1",
                               "username=" + std::string(FtpTestServer::kUser),
                               "password=" + KodTekst(std::string_view(FtpTestServer::kPassword)),
                               "port=" + std::to_string(server_.port())});
        // ftpState() is shared state that HentFil reads; setting it here means each test fetches
        // from pub/ without passing a folder.
        ftpState().FTPMappe = "pub/";
    }

    FtpTestServer server_;
    test::TempDir local_;
    test::TempDir settingsDir_;
    test::SettingsAndLog settings_{settingsDir_};
    FtpWindow window_;
};

// The window is created hidden, with its placeholder file name, an empty bar, a zero byte count
// and "Klar" in the status panel, and it has a minimize box but no maximize box.
TEST_F(FtpWindowTest, DesignAtStartUp) {
    EXPECT_FALSE(IsWindowVisible(window_.hwnd()));
    RECT client{};
    GetClientRect(window_.hwnd(), &client);
    EXPECT_EQ(client.right, 209);
    EXPECT_EQ(client.bottom, 64);
    EXPECT_EQ(windowText(window_.ftpfil()), "filnavn.ending");
    EXPECT_EQ(SendMessageW(window_.progressBar(), PBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(window_.panelText(0), "0");
    EXPECT_EQ(window_.panelText(1), "Klar");
    EXPECT_TRUE(GetWindowLongPtrW(window_.hwnd(), GWL_STYLE) & WS_MINIMIZEBOX);
    EXPECT_FALSE(GetWindowLongPtrW(window_.hwnd(), GWL_STYLE) & WS_MAXIMIZEBOX);
}

TEST_F(FtpWindowTest, ADownloadDrivesTheBarAndThePanelsAndClosesTheWindow) {
    // Each byte is i*7 taken modulo 256 by the char cast. For example, i=37 gives 259, which is
    // stored as 3. The content is not uniform, so a shifted, truncated or padded copy fails the
    // comparison.
    std::string content(150000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    writeText(server_.file("pub/prog.exe"), content);
    const std::string target = local_.file("prog.exe");
    // HentFil returns only after the transfer has ended. Everything below checks the state it left
    // behind.
    window_.HentFil(target);
    EXPECT_EQ(ftpState().FTPFeil, 0);
    EXPECT_EQ(readText(target), content);
    EXPECT_FALSE(IsWindowVisible(window_.hwnd()));
    EXPECT_EQ(windowText(window_.hwnd()), "ftp.solvarek.no"); // the server held before the settings were read
    EXPECT_EQ(windowText(window_.ftpfil()), "prog.exe");
    // With FALSE, PBM_GETRANGE returns the upper limit. A limit and end position equal to the file
    // size mean the bar counts bytes; panel 0 shows the same count.
    EXPECT_EQ(SendMessageW(window_.progressBar(), PBM_GETRANGE, FALSE, 0),
              static_cast<LRESULT>(content.size()));
    EXPECT_EQ(SendMessageW(window_.progressBar(), PBM_GETPOS, 0, 0), static_cast<LRESULT>(content.size()));
    EXPECT_EQ(window_.panelText(0), std::to_string(content.size()));
    EXPECT_EQ(window_.panelText(1), "Frakoblet");
}

TEST_F(FtpWindowTest, TheCloseBoxCancelsAWaitingDownloadAndKeepsTheTarget) {
    writeText(server_.file("pub/stall-prog.exe"), std::string(5000, 'n'));
    const std::string target = local_.file("stall-prog.exe");
    // The target starts as "mine", so the test can see that a cancelled download leaves an
    // existing file untouched.
    writeText(target, "mine");
    // The window manager's close request arrives while the download waits for more data.
    SetTimer(window_.hwnd(), 1, 700, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
        // The timer is killed first so the close request is posted only once.
        KillTimer(hwnd, id);
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
    });
    const auto start = std::chrono::steady_clock::now();
    window_.HentFil(target);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The cancel must end the waiting transfer promptly instead of letting it run on.
    EXPECT_LT(seconds, 10.0);
    // A cancelled download leaves 500 in FTPFeil, where a finished one leaves 0.
    EXPECT_EQ(ftpState().FTPFeil, 500);
    EXPECT_EQ(readText(target), "mine");
    EXPECT_FALSE(IsWindowVisible(window_.hwnd()));
    EXPECT_EQ(window_.panelText(1), "Frakoblet");

    // Closed while no transfer runs, the window only hides.
    ShowWindow(window_.hwnd(), SW_SHOW);
    // SendMessageW handles the close at once, so the checks after it see its result.
    SendMessageW(window_.hwnd(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window_.hwnd()));
    EXPECT_FALSE(IsWindowVisible(window_.hwnd()));
}

// The window of a class that this thread made (other test programs may show theirs meanwhile).
HWND threadWindowOfClass(const wchar_t* className) {
    // The callback gets only an LPARAM, so the class name and the result travel together in this
    // struct, passed by address.
    struct Search {
        const wchar_t* name;
        HWND found;
    } search{className, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            // The buffer is zeroed and 63 characters are requested, so it stays terminated. A
            // longer class name is cut short and never matches.
            wchar_t name[64] = {};
            GetClassNameW(hwnd, name, 63);
            if (wcscmp(name, s->name) != 0)
                return TRUE;
            s->found = hwnd;
            // Returning FALSE stops the enumeration at the first match; if nothing matches, found
            // stays null.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// What the user does in the server settings dialog, from inside its modal loop.
HWND g_dialog = nullptr;
// A captureless lambda used as a TIMERPROC cannot capture test locals, so its findings come back
// through these globals, reset at the start of the test.
bool g_doubleClickShowed = false;
bool g_dialogCentred = false;

void setBox(HWND dialog, int id, const std::string& text) {
    const std::u16string wide = utf8ToUtf16(text);
    // The cast relies on wchar_t being 16 bits, as it is on Windows, so that char16_t text can go
    // to the wide API.
    SetDlgItemTextW(dialog, id, reinterpret_cast<const wchar_t*>(wide.c_str()));
}

TEST_F(FtpWindowTest, TheFirstTransferOpensTheServerSettingsDialogWithTheDefaults) {
    // A settings file with no FTP section makes the first transfer open the server settings dialog
    // before connecting.
    frame::settingsState().ActiveSettings =
        std::make_unique<frame::IniDocument>(settingsDir_.file("fresh.ini")); // no section at all
    writeText(server_.file("pub/prog.exe"), "first");
    // A static local can be used inside the captureless timer lambda, whereas an ordinary local
    // could not.
    static int port = 0;
    port = server_.port();
    g_dialog = nullptr;
    g_doubleClickShowed = false;
    g_dialogCentred = false;
    // With no window, SetTimer picks its own id and passes it to the procedure; KillTimer(nullptr,
    // id) then stops exactly this timer. The timer fires from inside the dialog's modal loop.
    SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        g_dialog = threadWindowOfClass(L"TServerOppsettForm");
        // If the dialog is not open yet, g_dialog stays null and the ASSERT after HentFil reports
        // it.
        if (!g_dialog)
            return;
        // Placed in the middle of its owner, or of the screen when it has none.
        RECT dialog{}, area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        GetWindowRect(g_dialog, &dialog);
        if (HWND owner = GetWindow(g_dialog, GW_OWNER))
            GetWindowRect(owner, &area);
        // Edge sums are compared instead of halved centres to avoid rounding; the tolerance is 1.
        // Example: a 400-wide dialog at left 760 and right 1160 on a 1920-wide screen sums to
        // 1920, matching 0+1920.
        g_dialogCentred = std::abs((dialog.left + dialog.right) - (area.left + area.right)) <= 1 &&
                          std::abs((dialog.top + dialog.bottom) - (area.top + area.bottom)) <= 1;
        HWND password = GetDlgItem(g_dialog, ServerSettingsWindow::Passord);
        const bool masked = SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0) != 0;
        SendMessageW(password, WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
        // This is true only if the box was masked before the double-click and unmasked after it.
        g_doubleClickShowed = masked && SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0) == 0;
        setBox(g_dialog, ServerSettingsWindow::Server, "127.0.0.1");
        setBox(g_dialog, ServerSettingsWindow::Brukernavn, FtpTestServer::kUser);
        setBox(g_dialog, ServerSettingsWindow::Passord, FtpTestServer::kPassword);
        setBox(g_dialog, ServerSettingsWindow::Port, std::to_string(port));
        // The dialog is ended by WM_CLOSE, yet the transfer still reaches the server with the
        // typed address, user, password and port. So the close keeps what was typed.
        PostMessageW(g_dialog, WM_CLOSE, 0, 0);
    });
    window_.HentFil(local_.file("prog.exe"));
    ASSERT_NE(g_dialog, nullptr) << "the dialog did not open";
    EXPECT_TRUE(g_doubleClickShowed);
    EXPECT_TRUE(g_dialogCentred);
    EXPECT_EQ(ftpState().FTPFeil, 0);
    EXPECT_EQ(readText(local_.file("prog.exe")), "first");
    EXPECT_EQ(test::settingsValue("name"), "Solvarek FTP-server"); // the defaults, kept where not changed
    EXPECT_EQ(test::settingsValue("server"), "127.0.0.1");
    EXPECT_EQ(test::settingsValue("password"), KodTekst(std::string_view(FtpTestServer::kPassword)));
    EXPECT_EQ(test::settingsValue("port"), std::to_string(port));
    // IsWindow is false, so the dialog was destroyed, not just hidden.
    EXPECT_FALSE(IsWindow(g_dialog)); // closed and gone
}

} // namespace
} // namespace spylerom::ftp
