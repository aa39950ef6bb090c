// Windows: creation and destruction, the tree of parents, owners and siblings, enumeration and search, text.
#include "platform/winapi/Windows.h"

#include <algorithm>

#include "platform/runtime/Cp1250.h"
#include "platform/winapi/GdiObjects.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/WindowSurfaces.h"
#include "platform/winapi/user32/WindowsInternal.h"

using namespace winsys;

namespace winsys {

// Null maps to null without a lookup. The pointer is owned by the map entry and dies when that
// entry is erased, so callers use it only while holding the lock.
Window* FindWindow(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto it = S().windows.find(hwnd);
  return it == S().windows.end() ? nullptr : it->second.get();
}

HWND NewHandle() {
  // The counter grows by two before each return, so no handle repeats while it does not wrap.
  S().nextHandle += 2;
  return reinterpret_cast<HWND>(S().nextHandle);
}

// Removes a window and its descendants without sending anything (its thread is gone). Lock held.
void RemoveWindowSilently(HWND hwnd) {
  State& s = S();
  Window* w = FindWindow(hwnd);
  if (!w) return;
  // The children are copied because each recursive call erases itself from this very list.
  for (HWND c : std::vector<HWND>(w->children)) RemoveWindowSilently(c);
  if (Window* p = FindWindow(w->parent)) std::erase(p->children, hwnd);
  std::erase(s.topLevel, hwnd);
  // Focus and capture in every queue, the active window, timers and the window region are all
  // dropped before the entry is erased.
  for (auto& [id, q] : s.queues) {
    if (q->focus == hwnd) q->focus = nullptr;
    if (q->capture == hwnd) q->capture = nullptr;
  }
  if (s.active == hwnd) s.active = nullptr;
  ForgetWindowTimers(hwnd);
  if (w->region) RemoveGdiObject(AsGdiObject(w->region));
  s.windows.erase(hwnd);
}

std::string Upper(LPCSTR name) { return cp1250::Upper(name ? name : ""); }

bool OwnThread(Window* w) { return w && w->threadId == GetCurrentThreadId(); }

// Takes a Guard so it can only be called with the lock held; on a miss it sets
// ERROR_INVALID_WINDOW_HANDLE.
Window* Lookup(Guard&, HWND hwnd) {
  Window* w = FindWindow(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Follows parent links only, not owners; returns null for an unknown handle.
HWND Root(HWND hwnd) {
  Window* w = FindWindow(hwnd);
  while (w && w->parent) w = FindWindow(w->parent);
  return w ? w->handle : nullptr;
}

// A child's siblings are its parent's children, and a top-level window's siblings are the
// top-level list; both run front to back.
std::vector<HWND>& Siblings(Window* w) {
  if (Window* p = FindWindow(w->parent)) return p->children;
  return S().topLevel;
}

void CreateDesktopLocked() {
  State& s = S();
  // The desktop is created once, lazily, sized to the screen at that moment.
  if (s.desktop) return;
  auto w = std::make_unique<Window>();
  w->handle = NewHandle();
  w->className = "#32769";
  w->style = WS_VISIBLE | WS_CLIPCHILDREN;
  w->rect = RECT{0, 0, s.screenWidth, s.screenHeight};
  s.desktop = w->handle;
  s.windows[w->handle] = std::move(w);
}

}  // namespace winsys

// Validates and registers the window under one lock hold, then sends the creation messages with
// the lock released so procedures can call back in. The window is stored without WS_VISIBLE and at
// the front of its siblings; the requested visibility is applied at the end through ShowWindow.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  State& s = S();
  HWND hwnd;
  DWORD visible = style & WS_VISIBLE;
  {
    Guard g(s.lock);
    JoinVirtualTime(g, CurrentQueue(g));
    CreateDesktopLocked();
    WindowClass* cls = FindClass(className, instance, false);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // HWND_MESSAGE is treated as no parent, so combined with WS_CHILD the request fails just
    // below.
    if (parent == HWND_MESSAGE) parent = nullptr;
    if ((style & WS_CHILD) && !FindWindow(parent)) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    if (parent && !FindWindow(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    auto w = std::make_unique<Window>();
    w->handle = hwnd = NewHandle();
    w->cls = cls;
    w->className = cls->name;
    w->threadId = GetCurrentThreadId();
    w->proc = cls->proc;
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->instance = instance;
    w->extra.assign(size_t(w->cls->wndExtra), 0);
    // CW_USEDEFAULT in x also sets y to 0, and in width it sets height to half the screen too, for
    // example 400 by 300 on an 800 by 600 screen.
    if (x == CW_USEDEFAULT) x = 0, y = 0;
    if (width == CW_USEDEFAULT) width = s.screenWidth / 2, height = s.screenHeight / 2;
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    if (style & WS_CHILD) {
      w->parent = parent;
      w->id = reinterpret_cast<LONG_PTR>(menu);
      FindWindow(parent)->children.insert(FindWindow(parent)->children.begin(), hwnd);
    } else {
      // A top-level window's owner is the root of the given parent, so passing a dialog's child
      // makes the dialog the owner.
      w->owner = parent ? Root(parent) : nullptr;
      s.topLevel.insert(s.topLevel.begin(), hwnd);
    }
    s.windows[hwnd] = std::move(w);
  }
  if (!(style & WS_CHILD)) StartSessionTransport();
  CREATESTRUCTA cs{param, instance, menu, parent, height, width, y, x, LONG(style), windowName, className, exStyle};
  // WM_NCCREATE returning 0 or WM_CREATE returning -1 destroys the window and yields null. The
  // procedure may also destroy the window itself, hence the check that follows.
  if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;
  RECT r;
  GetClientRect(hwnd, &r);
  // WM_SIZE carries the client width in the low word and the height in the high word.
  SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(r.right), WORD(r.bottom)));
  SendMessageA(hwnd, WM_MOVE, 0, 0);
  if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY))
    SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, WORD(reinterpret_cast<UINT_PTR>(menu))),
                 reinterpret_cast<LPARAM>(hwnd));
  if (visible) ShowWindow(hwnd, SW_SHOW);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

// Only the creating thread may destroy a window, and a second call during destruction returns TRUE
// at once. Owned windows go first, then the parent is notified, then the subtree is collected in
// preorder with focus, capture and activation cleared. WM_DESTROY is then sent parent first and
// WM_NCDESTROY children first, each window removed right after its WM_NCDESTROY.
BOOL DestroyWindow(HWND hwnd) {
  State& s = S();
  std::vector<HWND> subtree, owned;
  HWND parent = nullptr;
  bool notifyParent = false;
  {
    Guard g(s.lock);
    Window* w = Lookup(g, hwnd);
    if (!w || hwnd == s.desktop) return FALSE;
    if (!OwnThread(w)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->destroying) return TRUE;
    w->destroying = true;
    // Owned windows are gathered under the lock but destroyed after it is released, since each
    // destruction sends messages.
    for (auto& [h, other] : s.windows)
      if (other->owner == hwnd) owned.push_back(h);
    parent = w->parent;
    notifyParent = parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY);
  }
  for (HWND h : owned) DestroyWindow(h);
  if (notifyParent)
    SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, WORD(GetWindowLongPtrA(hwnd, GWLP_ID))),
                 reinterpret_cast<LPARAM>(hwnd));
  {
    Guard g(s.lock);
    Window* w = FindWindow(hwnd);
    // The window may have vanished while messages were being handled.
    if (!w) return TRUE;
    w->style &= ~WS_VISIBLE;
    std::vector<HWND> stack{hwnd};
    while (!stack.empty()) {
      HWND h = stack.back();
      stack.pop_back();
      Window* c = FindWindow(h);
      if (!c) continue;
      c->destroying = true;
      subtree.push_back(h);
      // Children are pushed in reverse so they pop in list order, giving preorder: the parent,
      // then each child's subtree front to back.
      for (auto it = c->children.rbegin(); it != c->children.rend(); ++it) stack.push_back(*it);
    }
    if (s.active == hwnd) s.active = nullptr;
    for (auto& [id, q] : s.queues)
      for (HWND h : subtree) {
        if (q->focus == h) q->focus = nullptr;
        if (q->capture == h) q->capture = nullptr;
      }
  }
  for (HWND h : subtree)
    if (IsWindow(h)) SendMessageA(h, WM_DESTROY, 0, 0);
  // Reverse preorder removes every descendant before its parent.
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
    if (IsWindow(*it)) SendMessageA(*it, WM_NCDESTROY, 0, 0);
    Guard g(s.lock);
    RemoveWindowSilently(*it);
  }
  ReleaseWindowSurface(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  Guard g(S().lock);
  return FindWindow(hwnd) ? TRUE : FALSE;
}

HWND GetParent(HWND hwnd) {
  Guard g(S().lock);
  Window* w = Lookup(g, hwnd);
  if (!w) return nullptr;
  // Children report their parent and popups their owner; other top-level windows report null even
  // when owned.
  if (w->style & WS_CHILD) return w->parent;
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

HWND SetParent(HWND hwnd, HWND newParent) {
  State& s = S();
  Guard g(s.lock);
  Window* w = Lookup(g, hwnd);
  if (!w || (newParent && !FindWindow(newParent))) return nullptr;
  if (newParent == hwnd || (newParent && Root(newParent) == hwnd && FindWindow(newParent) != w)) {
    for (Window* c = FindWindow(newParent); c; c = FindWindow(c->parent))
      if (c == w) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
  }
  // Returns the old parent, or the desktop for a top-level window. Moving under a window clears
  // the owner, and moving to null or the desktop makes the window top-level. Either way it goes to
  // the front, and its style bits are untouched.
  HWND old = w->parent ? w->parent : s.desktop;
  std::erase(Siblings(w), hwnd);
  if (newParent && newParent != s.desktop) {
    w->parent = newParent;
    w->owner = nullptr;
    FindWindow(newParent)->children.insert(FindWindow(newParent)->children.begin(), hwnd);
  } else {
    w->parent = nullptr;
    s.topLevel.insert(s.topLevel.begin(), hwnd);
  }
  return old;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  State& s = S();
  Guard g(s.lock);
  Window* w = Lookup(g, hwnd);
  if (!w || hwnd == s.desktop) return nullptr;
  switch (flags) {
    // A top-level window's parent is the desktop; the desktop itself has no ancestor.
    case GA_PARENT: return w->parent ? w->parent : s.desktop;
    case GA_ROOT: return Root(hwnd);
    case GA_ROOTOWNER: {
      HWND r = Root(hwnd);
      while (Window* o = FindWindow(FindWindow(r)->owner)) r = Root(o->handle);
      return r;
    }
    default: return nullptr;
  }
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  State& s = S();
  Guard g(s.lock);
  Window* w = Lookup(g, hwnd);
  if (!w) return nullptr;
  if (cmd == GW_CHILD) {
    if (hwnd == s.desktop) return s.topLevel.empty() ? nullptr : s.topLevel.front();
    return w->children.empty() ? nullptr : w->children.front();
  }
  if (cmd == GW_OWNER) return w->owner;
  if (hwnd == s.desktop) return nullptr;
  std::vector<HWND>& sib = Siblings(w);
  auto it = std::find(sib.begin(), sib.end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST: return sib.front();
    case GW_HWNDLAST: return sib.back();
    // Next means one step further back in the z-order, and previous one step forward.
    case GW_HWNDNEXT: return it + 1 < sib.end() ? *(it + 1) : nullptr;
    case GW_HWNDPREV: return it > sib.begin() ? *(it - 1) : nullptr;
    default: return nullptr;
  }
}

BOOL IsChild(HWND parent, HWND hwnd) {
  Guard g(S().lock);
  Window* w = FindWindow(hwnd);
  if (!w || !parent) return FALSE;
  // The walk starts at the parent, so a window is not its own child, and owners do not count.
  for (Window* c = FindWindow(w->parent); c; c = FindWindow(c->parent))
    if (c->handle == parent) return TRUE;
  return FALSE;
}

HWND GetDesktopWindow() {
  Guard g(S().lock);
  CreateDesktopLocked();
  return S().desktop;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  // Enumerations snapshot handles under the lock and run callbacks without it, skipping handles
  // destroyed meanwhile. A callback returning FALSE stops the walk, and FALSE is returned.
  std::vector<HWND> list;
  {
    Guard g(S().lock);
    list = S().topLevel;
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  {
    Guard g(S().lock);
    std::vector<HWND> stack;
    // Null or the desktop lists every window, while an unknown parent lists none and returns TRUE.
    // Descendants come depth first, in preorder.
    if (!parent || parent == S().desktop) {
      stack.assign(S().topLevel.rbegin(), S().topLevel.rend());
    } else if (Window* w = FindWindow(parent)) {
      stack.assign(w->children.rbegin(), w->children.rend());
    }
    while (!stack.empty()) {
      HWND h = stack.back();
      stack.pop_back();
      Window* c = FindWindow(h);
      if (!c) continue;
      list.push_back(h);
      for (auto it = c->children.rbegin(); it != c->children.rend(); ++it) stack.push_back(*it);
    }
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  {
    Guard g(S().lock);
    for (HWND h : S().topLevel)
      if (FindWindow(h)->threadId == threadId) list.push_back(h);
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
  State& s = S();
  Guard g(s.lock);
  std::vector<HWND>* list = &s.topLevel;
  if (parent && parent != s.desktop) {
    Window* p = Lookup(g, parent);
    if (!p) return nullptr;
    list = &p->children;
  }
  // Searching starts after childAfter, and if childAfter is not in the list nothing is found.
  // Class names compare without regard to case, titles compare exactly, and a null name matches
  // any.
  bool started = childAfter == nullptr;
  std::string cls = Upper(className);
  for (HWND h : *list) {
    if (!started) {
      started = h == childAfter;
      continue;
    }
    Window* w = FindWindow(h);
    if (className && Upper(w->className.c_str()) != cls) continue;
    if (windowName && w->text != windowName) continue;
    return h;
  }
  return nullptr;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) { return FindWindowExA(nullptr, nullptr, className, windowName); }

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  Guard g(S().lock);
  Window* w = Lookup(g, hwnd);
  if (!w) return 0;
  if (processId) *processId = GetCurrentProcessId();
  return w->threadId;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // The buffer starts empty, so a procedure that copies nothing leaves an empty string.
  buffer[0] = 0;
  return int(SendMessageA(hwnd, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) { return int(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

std::string WindowText(HWND hwnd) {
  // The buffer has room for the terminator and is cut to the count returned. For "abc": length 3,
  // buffer 4, 3 copied; a negative count gives an empty string.
  int n = GetWindowTextLengthA(hwnd);
  std::string text(size_t(n) + 1, '\0');
  int got = GetWindowTextA(hwnd, text.data(), n + 1);
  text.resize(size_t(std::max(0, got)));
  return text;
}
