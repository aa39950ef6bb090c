// Internal to user32's window files: helpers over the window system's state that several of them share.
// The window system's lock is held unless said otherwise.
#pragma once
#include <string>
#include <vector>

#include "platform/winapi/Windows.h"
#include "platform/winapi/user32/WindowSystem.h"

namespace winsys {

// A class or property name as it is looked up.
std::string Upper(LPCSTR name);
// The window of a handle; none, with ERROR_INVALID_WINDOW_HANDLE, for an unknown one.
Window* Lookup(Guard&, HWND hwnd);
bool OwnThread(Window* w);
// The top-level window that holds `hwnd`.
HWND Root(HWND hwnd);
// The list, in z-order, that holds the window: its parent's children or the top-level windows.
std::vector<HWND>& Siblings(Window* w);
void CreateDesktopLocked();
// The class of that name for the instance: its own, else one without instance or global.
WindowClass* FindClass(LPCSTR name, HINSTANCE instance, bool exact);

// The non-client frame of a style: left, top, right and bottom insets of the client area.
RECT FrameInsets(DWORD style);
// Screen position of a window's top-left corner and of its client area.
POINT ScreenOrigin(Window* w);
POINT ClientOrigin(Window* w);

// Moves the activation to `hwnd` (a top-level window or none). Lock not held.
HWND Activate(HWND hwnd, WORD how);

}  // namespace winsys
