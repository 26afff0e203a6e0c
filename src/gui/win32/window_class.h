// Our windows' classes and dialog frames, made the same way by every window: a class names only
// what sets it apart (procedure, style, cursor, background, icon), and a dialog is placed over its
// owner. What the window then draws and answers is its own.
#pragma once

#include <windows.h>

#include <string>

namespace spylerom::gui::win32 {

struct WindowClass {
    const wchar_t* name = nullptr;
    WNDPROC procedure = nullptr;
    UINT style = 0;
    LPCWSTR cursor = IDC_ARROW;
    HBRUSH background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    const wchar_t* icon = nullptr; // the name of an icon resource of the program, or none
};

// Registers the class with the program's module. A class already registered (a second window of
// the same kind) counts as success; false with the system's error otherwise, and then every
// CreateWindowExW of it fails.
inline bool registerWindowClass(const WindowClass& kind) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = kind.style;
    windowClass.lpfnWndProc = kind.procedure;
    windowClass.hInstance = instance;
    if (kind.icon)
        windowClass.hIcon = LoadIconW(instance, kind.icon);
    windowClass.hCursor = LoadCursorW(nullptr, kind.cursor);
    windowClass.hbrBackground = kind.background;
    windowClass.lpszClassName = kind.name;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Makes a dialog frame of the class whose client area is width x height, centred over owner (over
// the screen when there is none), with object as its owner for windowOwner. nullptr with the
// system's error when the window cannot be made.
inline HWND createDialogOver(HWND owner, const wchar_t* className, const std::wstring& caption, DWORD style,
                             int width, int height, void* object) {
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    const int outerWidth = frame.right - frame.left, outerHeight = frame.bottom - frame.top;
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner)
        GetWindowRect(owner, &area);
    return CreateWindowExW(WS_EX_DLGMODALFRAME, className, caption.c_str(), style,
                           (area.left + area.right - outerWidth) / 2,
                           (area.top + area.bottom - outerHeight) / 2, outerWidth, outerHeight, owner,
                           nullptr, GetModuleHandleW(nullptr), object);
}

} // namespace spylerom::gui::win32
