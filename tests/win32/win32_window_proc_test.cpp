// The window procedures' shared ground: the object a window belongs to reaches its messages from
// the create parameter on up to the window's last message and no further, and an exception a
// handler lets out is logged and ends there, not in the system's frames.
#include "frame/textfil.h"
#include "gui/win32/window_proc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace spylerom::gui::win32 {
namespace {

// The test's own messages sit above WM_APP, because testProc and testSubclassProc hand every
// message below WM_APP to the system and send only these to ownMessage.
constexpr UINT kThrowStd = WM_APP + 1;
constexpr UINT kThrowOther = WM_APP + 2;
constexpr UINT kAnswer = WM_APP + 3;

struct Owner {
    int messages = 0;       // of this test's own (WM_APP on)
    std::vector<UINT> seen; // every message that reached the owner, in order
    // Starts true, so the last-message test fails unless the WM_NCDESTROY branch in testProc
    // actually ran and found no owner.
    bool ownerAfterLast = true;
};

// Messages that reached the procedure while the window had no owner.
std::vector<UINT> g_ownerless;

// The count goes up before the handler throws, so thrown messages are counted too. The std
// exception and the int exercise the two logging paths of guardedMessage, and 7 is the answer the
// tests check for.
LRESULT ownMessage(Owner& owner, UINT message) {
    return guardedMessage("testvinduet", [&]() -> LRESULT {
        ++owner.messages;
        if (message == kThrowStd)
            throw std::runtime_error("handler broke");
        if (message == kThrowOther)
            throw 42;
        return 7;
    });
}

LRESULT CALLBACK testProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Before WM_NCCREATE delivers the create parameter, this comes back null, so early messages
    // such as WM_GETMINMAXINFO take the ownerless branch.
    auto* owner = windowOwner<Owner>(hwnd, message, lParam);
    if (!owner) {
        g_ownerless.push_back(message);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    owner->seen.push_back(message);
    // The lookup passes WM_NULL and a zero lParam so it cannot pick the owner up from a create
    // parameter. The tests expect null here, meaning the link is already gone while the last
    // message is handled.
    if (message == WM_NCDESTROY)
        owner->ownerAfterLast = windowOwner<Owner>(hwnd, WM_NULL, 0) != nullptr;
    if (message < WM_APP)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return ownMessage(*owner, message);
}

// A dialog procedure returns only whether it handled the message. The message's own answer goes
// through DWLP_MSGRESULT, and returning FALSE leaves the message to default dialog processing.
INT_PTR CALLBACK testDialogProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    auto* owner = windowOwner<Owner>(hwnd, message, lParam);
    if (!owner)
        return FALSE;
    owner->seen.push_back(message);
    if (message == kAnswer) {
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, ownMessage(*owner, message));
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

// The subclass is removed on WM_NCDESTROY so it does not outlive the window. The owner is looked
// up before the removal, so the last message still reaches it.
LRESULT CALLBACK testSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                  DWORD_PTR) {
    auto* owner = windowOwner<Owner>(hwnd, message, lParam);
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(hwnd, &testSubclassProc, id);
    if (owner)
        owner->seen.push_back(message);
    if (owner && message >= WM_APP)
        return ownMessage(*owner, message);
    // Everything the owner does not answer goes on to the control's own procedure, which keeps the
    // edit control's behaviour.
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

class WindowProcTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Logging is reset and switched on so each test counts log lines from zero.
        frame::ResetLogState();
        frame::logState().LogEnabled = true;
        g_ownerless.clear();
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = testProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"SpyleromWindowProcTest";
        // The result is not checked: after the first test the class already exists, and
        // registering it again fails harmlessly.
        RegisterClassExW(&windowClass);
        // &owner_ becomes the create parameter that WM_NCCREATE carries to windowOwner.
        window_ = CreateWindowExW(0, L"SpyleromWindowProcTest", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), &owner_);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        // Tests that destroy the window themselves set window_ to null, so it is not destroyed
        // twice.
        if (window_)
            DestroyWindow(window_);
        frame::ResetLogState();
    }

    Owner owner_;
    HWND window_ = nullptr;
};

TEST_F(WindowProcTest, TheOwnerGetsItsMessagesAndTheirAnswers) {
    EXPECT_EQ(SendMessageW(window_, kAnswer, 0, 0), 7);
    EXPECT_EQ(owner_.messages, 1);
    EXPECT_TRUE(frame::logState().LogLines.empty());
}

TEST_F(WindowProcTest, AnExceptionIsLoggedTheMessageHandledAndTheWindowLivesOn) {
    // A message whose handler threw is answered with 0.
    EXPECT_EQ(SendMessageW(window_, kThrowStd, 0, 0), 0);
    EXPECT_EQ(SendMessageW(window_, kThrowOther, 0, 0), 0);
    ASSERT_EQ(frame::logState().LogLines.size(), 2u);
    EXPECT_NE(frame::logState().LogLines[0].find("FEIL: handler broke"), std::string::npos);
    EXPECT_NE(frame::logState().LogLines[1].find("FEIL: ukjent feil i testvinduet"), std::string::npos);
    EXPECT_EQ(SendMessageW(window_, kAnswer, 0, 0), 7); // still served
    // Three, because both throwing messages were counted before they threw.
    EXPECT_EQ(owner_.messages, 3);
}

TEST_F(WindowProcTest, WhatComesBeforeTheCreateParameterGoesToTheSystem) {
    // An overlapped window is asked for its size limits before WM_NCCREATE brings the owner.
    ASSERT_FALSE(g_ownerless.empty());
    EXPECT_EQ(g_ownerless.front(), static_cast<UINT>(WM_GETMINMAXINFO));
    ASSERT_FALSE(owner_.seen.empty());
    EXPECT_EQ(owner_.seen.front(), static_cast<UINT>(WM_NCCREATE));
    EXPECT_NE(std::find(owner_.seen.begin(), owner_.seen.end(), static_cast<UINT>(WM_CREATE)),
              owner_.seen.end());
}

TEST_F(WindowProcTest, TheLastMessageIsTheOwnersAndThenTheWindowHasNone) {
    ASSERT_TRUE(DestroyWindow(window_));
    window_ = nullptr;
    ASSERT_GE(owner_.seen.size(), 2u);
    EXPECT_EQ(owner_.seen[owner_.seen.size() - 2], static_cast<UINT>(WM_DESTROY));
    EXPECT_EQ(owner_.seen.back(), static_cast<UINT>(WM_NCDESTROY));
    EXPECT_FALSE(owner_.ownerAfterLast);
}

TEST_F(WindowProcTest, ADetachedOwnerHearsNothingMoreNotEvenTheDestruction) {
    // After detaching, every message takes the ownerless path in testProc, so kAnswer gets
    // DefWindowProcW's answer of 0.
    detachOwner(window_);
    const std::size_t before = owner_.seen.size();
    EXPECT_EQ(SendMessageW(window_, kAnswer, 0, 0), 0) << "the system's answer";
    ASSERT_TRUE(DestroyWindow(window_));
    window_ = nullptr;
    EXPECT_EQ(owner_.seen.size(), before);
    EXPECT_EQ(owner_.messages, 0);
    EXPECT_EQ(g_ownerless.back(), static_cast<UINT>(WM_NCDESTROY));
}

TEST_F(WindowProcTest, ADialogsOwnerComesWithItsInitParameter) {
    // A dialog template in memory: no controls, no menu, the standard class, no title.
    alignas(DWORD) WORD dialog[16] = {};
    auto* head = reinterpret_cast<DLGTEMPLATE*>(dialog);
    head->style = WS_POPUP | WS_CAPTION;
    head->cx = 40;
    head->cy = 20;
    Owner owner;
    // The owner travels as the init parameter and reaches testDialogProc as WM_INITDIALOG's
    // lParam.
    HWND hwnd = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), head, nullptr, testDialogProc,
                                           reinterpret_cast<LPARAM>(&owner));
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(SendMessageW(hwnd, kAnswer, 0, 0), 7);
    EXPECT_EQ(owner.messages, 1);
    ASSERT_FALSE(owner.seen.empty());
    EXPECT_EQ(owner.seen.front(), static_cast<UINT>(WM_INITDIALOG));
    DestroyWindow(hwnd);
    EXPECT_EQ(owner.seen.back(), static_cast<UINT>(WM_NCDESTROY));
}

TEST_F(WindowProcTest, ASubclassedControlFindsItsOwnerAndKeepsItsOwnBehaviour) {
    // The edit control is a child of the fixture's window and is destroyed here, before TearDown.
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 50, 20, window_, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    Owner owner;
    // The id 1 is the same id testSubclassProc passes to RemoveWindowSubclass.
    ASSERT_TRUE(subclassControl(edit, &testSubclassProc, 1, &owner));
    EXPECT_EQ(SendMessageW(edit, kAnswer, 0, 0), 7);
    EXPECT_EQ(owner.messages, 1);
    // WM_SETTEXT and WM_GETTEXT are below WM_APP, so they pass through DefSubclassProc to the edit
    // control itself.
    SetWindowTextW(edit, L"passord");
    wchar_t text[16] = {};
    GetWindowTextW(edit, text, 16);
    EXPECT_STREQ(text, L"passord") << "what the procedure leaves is the control's";
    DestroyWindow(edit);
    // WM_NCDESTROY still reached the owner, so the subclass stayed in place until the end.
    EXPECT_EQ(owner.seen.back(), static_cast<UINT>(WM_NCDESTROY));
}

} // namespace
} // namespace spylerom::gui::win32
