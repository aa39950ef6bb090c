// Focus, activation, the foreground window, mouse capture, and enabling windows for input.
#include "platform/winapi/Windows.h"

#include "platform/winapi/LastError.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/user32/WindowsInternal.h"

using namespace winsys;

namespace winsys {

// Moves the activation to `hwnd` (a top-level window or none).
HWND Activate(HWND hwnd, WORD how) {
  // Activation changes under the lock. The messages are sent only after the lock is released,
  // because their handlers may call back in.
  State& s = S();
  HWND old;
  DWORD oldThread = 0, newThread = 0;
  {
    Guard g(s.lock);
    old = s.active;
    if (old == hwnd) return old;
    s.active = hwnd;
    if (Window* o = FindWindow(old)) oldThread = o->threadId;
    if (Window* n = FindWindow(hwnd)) newThread = n->threadId;
    // When activation leaves a thread, that thread's focus is cleared without a WM_KILLFOCUS.
    if (oldThread && oldThread != newThread)
      if (Queue* q = FindQueue(oldThread)) q->focus = nullptr;
  }
  // The old window may have been destroyed, so it gets its deactivation messages only if it still
  // exists.
  if (old && IsWindow(old)) {
    SendNotifyMessageA(old, WM_NCACTIVATE, FALSE, 0);
    SendNotifyMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
  }
  if (hwnd) {
    SendNotifyMessageA(hwnd, WM_NCACTIVATE, TRUE, 0);
    SendNotifyMessageA(hwnd, WM_ACTIVATE, MAKEWPARAM(how, 0), reinterpret_cast<LPARAM>(old));
  }
  return old;
}

}  // namespace winsys

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled;
  {
    Guard g(S().lock);
    Window* w = Lookup(g, hwnd);
    if (!w) return FALSE;
    wasDisabled = w->style & WS_DISABLED;
    // If the state is already as requested, the call returns the prior state and sends no
    // WM_ENABLE.
    if (bool(enable) == !wasDisabled) return wasDisabled;
    if (enable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
  }
  if (!enable) {
    HWND focus = GetFocus();
    // Disabling a window takes the focus away from it and from its descendants.
    if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(nullptr);
  }
  SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Guard g(S().lock);
  Window* w = FindWindow(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}
HWND SetFocus(HWND hwnd) {
  State& s = S();
  HWND old;
  HWND root = nullptr;
  {
    Guard g(s.lock);
    Queue* q = CurrentQueue(g);
    old = q->focus;
    if (hwnd) {
      Window* w = Lookup(g, hwnd);
      if (!w) return nullptr;
      // Only a window of the calling thread can take the focus.
      if (!OwnThread(w)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      if (hwnd == old) return old;
      root = Root(hwnd);
      // The window's top-level root is activated first unless it is already active.
      if (s.active == root) root = nullptr;
    }
  }
  if (root) {
    Activate(root, WA_ACTIVE);
    Guard g(s.lock);
    Queue* q = CurrentQueue(g);
    // The focus is read again, because Activate may have cleared it.
    old = q->focus;
    if (old == hwnd) return old;
  }
  if (old && IsWindow(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  {
    Guard g(s.lock);
    Queue* q = CurrentQueue(g);
    // If the window was destroyed during WM_KILLFOCUS, the focus stays unchanged and the old
    // window is returned.
    if (hwnd && !FindWindow(hwnd)) return old;
    q->focus = hwnd;
  }
  if (hwnd) SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  Guard g(S().lock);
  return CurrentQueue(g)->focus;
}

HWND SetActiveWindow(HWND hwnd) {
  HWND root;
  {
    Guard g(S().lock);
    if (hwnd && !Lookup(g, hwnd)) return nullptr;
    // For a child window, its top-level root becomes active.
    root = hwnd ? Root(hwnd) : nullptr;
  }
  return Activate(root, WA_ACTIVE);
}

HWND GetActiveWindow() {
  Guard g(S().lock);
  Window* w = FindWindow(S().active);
  // Returns the active window only to the thread that owns it. GetForegroundWindow returns it to
  // any thread.
  return w && OwnThread(w) ? w->handle : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  SetActiveWindow(hwnd);
  return TRUE;
}

HWND GetForegroundWindow() {
  Guard g(S().lock);
  return S().active;
}

HWND SetCapture(HWND hwnd) {
  HWND old;
  {
    Guard g(S().lock);
    Queue* q = CurrentQueue(g);
    old = q->capture;
    // A handle that names no window clears the capture.
    q->capture = FindWindow(hwnd) ? hwnd : nullptr;
  }
  // WM_CAPTURECHANGED goes to the old holder only when the capture actually moved.
  if (old && old != hwnd) SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    Guard g(S().lock);
    Queue* q = CurrentQueue(g);
    old = q->capture;
    q->capture = nullptr;
  }
  if (old) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  Guard g(S().lock);
  return CurrentQueue(g)->capture;
}
