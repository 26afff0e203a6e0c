// The object a window belongs to, found the same way by every window procedure: kept with the
// window from its first own message (the create parameter at WM_NCCREATE, the init parameter at
// WM_INITDIALOG; for a system control we subclass, given when it is subclassed) up to its last
// one, WM_NCDESTROY. What the object does with the messages is its own.
#pragma once

#include <windows.h>

#include <commctrl.h>

namespace spylerom::gui::win32 {

// From now on the window's messages reach no object, its destruction's included.
inline void detachOwner(HWND hwnd) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
}

inline void attachOwner(HWND hwnd, void* owner) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
}

// The owner of hwnd for this message: taken from the CreateWindowExW parameter at WM_NCCREATE
// and from the dialog's init parameter at WM_INITDIALOG, then kept with the window. It is given
// for every message up to and including WM_NCDESTROY, after which the window has none. nullptr
// for a message before the owner came (WM_GETMINMAXINFO precedes WM_NCCREATE), after
// detachOwner, and for a window made without one.
template <typename Owner> Owner* windowOwner(HWND hwnd, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE)
        attachOwner(hwnd, reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    else if (message == WM_INITDIALOG)
        attachOwner(hwnd, reinterpret_cast<void*>(lParam));
    auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCDESTROY)
        detachOwner(hwnd);
    return owner;
}

// Sends a system control's messages to procedure first (which passes on, with DefSubclassProc,
// what it leaves to the control), with owner kept with the control for windowOwner to find. The
// procedure ends the subclass at WM_NCDESTROY (RemoveWindowSubclass with the same id).
template <typename Owner>
bool subclassControl(HWND control, SUBCLASSPROC procedure, UINT_PTR id, Owner* owner) {
    attachOwner(control, owner);
    return SetWindowSubclass(control, procedure, id, 0) != FALSE;
}

} // namespace spylerom::gui::win32
