// Window positions and showing: moving, sizing, z-order, visibility and state, coordinates and hit tests.
#include "platform/winapi/Windows.h"

#include <algorithm>

#include "platform/winapi/LastError.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/user32/WindowsInternal.h"

using namespace winsys;

namespace winsys {

// The non-client frame of a style: left, top, right and bottom insets of the client area.
RECT FrameInsets(DWORD style) {
  // A thick or dialog frame insets every side by 4 and a bare border by 1. WS_CAPTION holds both
  // WS_BORDER and WS_DLGFRAME, so a captioned style gets the 4 edge plus 19 on top. For example,
  // WS_CAPTION | WS_THICKFRAME gives {4, 23, 4, 4}.
  RECT r{0, 0, 0, 0};
  LONG edge = 0;
  if (style & (WS_DLGFRAME | WS_THICKFRAME))
    edge = 4;
  else if (style & WS_BORDER)
    edge = 1;
  r = RECT{edge, edge, edge, edge};
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += 19;
  return r;
}

// Screen position of a window's top-left corner and of its client area. Lock held.
POINT ScreenOrigin(Window* w) {
  // A child's stored rect is relative to its parent's client area, so the recursion adds each
  // ancestor's screen origin and frame insets; a top-level rect counts as screen coordinates.
  // Example: a parent at (100, 50) with insets {4, 23, 4, 4} and a child rect at (10, 5) gives
  // (114, 78).
  POINT p{w->rect.left, w->rect.top};
  if (Window* parent = FindWindow(w->parent)) {
    POINT base = ScreenOrigin(parent);
    RECT in = FrameInsets(parent->style);
    p.x += base.x + in.left;
    p.y += base.y + in.top;
  }
  return p;
}

POINT ClientOrigin(Window* w) {
  POINT p = ScreenOrigin(w);
  RECT in = FrameInsets(w->style);
  return POINT{p.x + in.left, p.y + in.top};
}

}  // namespace winsys

namespace {

// Applies the request under one lock hold and sets *changed when the window moved, resized, was
// restacked or changed visibility. It adds SWP_NOMOVE or SWP_NOSIZE to wp.flags when those did not
// really change, so WM_WINDOWPOSCHANGED sees only real changes. Returns false only if the window
// is gone, for instance destroyed during WM_WINDOWPOSCHANGING.
bool ApplyPos(WINDOWPOS& wp, bool* changed) {
  State& s = S();
  Guard g(s.lock);
  Window* w = FindWindow(wp.hwnd);
  if (!w) return false;
  RECT r = w->rect;
  if (!(wp.flags & SWP_NOMOVE)) {
    LONG width = r.right - r.left, height = r.bottom - r.top;
    r.left = wp.x, r.top = wp.y, r.right = wp.x + width, r.bottom = wp.y + height;
  }
  if (!(wp.flags & SWP_NOSIZE)) {
    // A move keeps the old size, while a resize clamps negatives to zero and measures from the
    // possibly moved corner, so a move and a resize combine.
    r.right = r.left + std::max(0, wp.cx);
    r.bottom = r.top + std::max(0, wp.cy);
  }
  if (r.left == w->rect.left && r.top == w->rect.top) wp.flags |= SWP_NOMOVE;
  if (r.right - r.left == w->rect.right - w->rect.left && r.bottom - r.top == w->rect.bottom - w->rect.top)
    wp.flags |= SWP_NOSIZE;
  *changed = !(wp.flags & SWP_NOMOVE) || !(wp.flags & SWP_NOSIZE);
  w->rect = r;
  // Siblings run front to back. The window is erased first so it is never listed twice.
  // HWND_BOTTOM appends it, a sibling handle puts it right behind that sibling, and HWND_TOP, null
  // or any handle not among the siblings puts it first. Any z-order request counts as a change.
  if (!(wp.flags & SWP_NOZORDER)) {
    std::vector<HWND>& sib = Siblings(w);
    std::erase(sib, wp.hwnd);
    if (wp.hwndInsertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    if (wp.hwndInsertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    auto pos = sib.begin();
    if (wp.hwndInsertAfter == HWND_BOTTOM) {
      pos = sib.end();
    } else if (FindWindow(wp.hwndInsertAfter)) {
      auto it = std::find(sib.begin(), sib.end(), wp.hwndInsertAfter);
      if (it != sib.end()) pos = it + 1;
    }
    sib.insert(pos, wp.hwnd);
    *changed = true;
  }
  // Showing marks paint and erase pending and wakes the queue of the window's thread.
  if ((wp.flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
    w->style |= WS_VISIBLE;
    w->needsPaint = w->needsErase = true;
    *changed = true;
    Wake(FindQueue(w->threadId));
  }
  if ((wp.flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
    w->style &= ~WS_VISIBLE;
    *changed = true;
  }
  return true;
}

// After hiding: the focus leaves the hidden windows, the activation passes to the owner.
void AfterHide(HWND hwnd) {
  // Focus is dropped first when it is on the hidden window or a descendant. Activation then moves
  // only if the hidden window was active, to a visible owner or else to none. This happens after
  // the lock is released, because Activate locks and sends messages.
  HWND focus = GetFocus();
  if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(nullptr);
  HWND next = nullptr;
  {
    Guard g(S().lock);
    if (S().active != hwnd) return;
    Window* w = FindWindow(hwnd);
    Window* owner = w ? FindWindow(w->owner) : nullptr;
    if (owner && (owner->style & WS_VISIBLE)) next = owner->handle;
  }
  Activate(next, WA_ACTIVE);
}

}  // namespace

// WM_WINDOWPOSCHANGING receives the request itself, so the procedure can edit it before ApplyPos
// reads it; hiding and activation then test the caller's original flags, not the edited ones.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
  SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  bool changed = false;
  if (!ApplyPos(wp, &changed)) return FALSE;
  if (changed) SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  if (flags & SWP_HIDEWINDOW) AfterHide(hwnd);
  // Only a top-level window is activated on showing.
  if ((flags & SWP_SHOWWINDOW) && !(flags & SWP_NOACTIVATE)) {
    bool topLevel;
    {
      Guard g(S().lock);
      Window* w = FindWindow(hwnd);
      topLevel = w && !w->parent;
    }
    if (topLevel) Activate(hwnd, WA_ACTIVE);
  }
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Returns the visibility before the call. The minimize and maximize bits, kept exclusive, change
// first, and other commands leave them alone.
BOOL ShowWindow(HWND hwnd, int cmd) {
  bool wasVisible;
  bool topLevel;
  DWORD exStyle;
  {
    Guard g(S().lock);
    Window* w = Lookup(g, hwnd);
    if (!w) return FALSE;
    wasVisible = w->style & WS_VISIBLE;
    topLevel = !w->parent;
    exStyle = w->exStyle;
    DWORD before = w->style;
    if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED) {
      w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
    } else if (cmd == SW_SHOWMAXIMIZED) {
      w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
    } else if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) {
      w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
    }
    (void)before;
  }
  if (cmd == SW_HIDE) {
    // Hiding an already hidden window sends nothing and returns FALSE.
    if (!wasVisible) return FALSE;
    SendMessageA(hwnd, WM_SHOWWINDOW, FALSE, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
  }
  // Minimize and no-activate commands never activate. SW_SHOW on an already visible top-level
  // window sends no WM_SHOWWINDOW but still activates it.
  bool activate =
      topLevel && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWNA && cmd != SW_MINIMIZE && cmd != SW_SHOWMINIMIZED;
  (void)exStyle;
  if (!wasVisible) {
    SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (activate ? 0 : SWP_NOACTIVATE));
  } else if (activate) {
    Activate(hwnd, WA_ACTIVE);
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  Guard g(S().lock);
  Window* w = FindWindow(hwnd);
  if (!w) return FALSE;
  for (Window* c = w; c; c = FindWindow(c->parent))
    if (!(c->style & WS_VISIBLE)) return FALSE;
  return TRUE;
}

BOOL IsIconic(HWND hwnd) {
  Guard g(S().lock);
  Window* w = FindWindow(hwnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  Guard g(S().lock);
  Window* w = FindWindow(hwnd);
  return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  Guard g(S().lock);
  Window* w = Lookup(g, hwnd);
  if (!w || !rect) return FALSE;
  POINT p = ScreenOrigin(w);
  *rect = RECT{p.x, p.y, p.x + w->rect.right - w->rect.left, p.y + w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  Guard g(S().lock);
  Window* w = Lookup(g, hwnd);
  if (!w || !rect) return FALSE;
  RECT in = FrameInsets(w->style);
  // Example: a 10 by 10 window with caption and thick frame loses 8 across and 27 down, so the
  // client rect clamps to 2 by 0.
  LONG width = w->rect.right - w->rect.left - in.left - in.right;
  LONG height = w->rect.bottom - w->rect.top - in.top - in.bottom;
  *rect = RECT{0, 0, std::max<LONG>(0, width), std::max<LONG>(0, height)};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  Guard g(S().lock);
  Window* w = Lookup(g, hwnd);
  if (!w || !point) return FALSE;
  POINT o = ClientOrigin(w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  Guard g(S().lock);
  Window* w = Lookup(g, hwnd);
  if (!w || !point) return FALSE;
  POINT o = ClientOrigin(w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  Guard g(S().lock);
  POINT a{0, 0}, b{0, 0};
  // A null, unknown or desktop handle means screen coordinates with origin (0, 0).
  if (Window* w = FindWindow(from); w && from != S().desktop) a = ClientOrigin(w);
  if (Window* w = FindWindow(to); w && to != S().desktop) b = ClientOrigin(w);
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; i < count; ++i) points[i].x += dx, points[i].y += dy;
  // The offset is also returned, with dx in the low word and dy in the high word, each cut to 16
  // bits.
  return int(MAKELONG(WORD(dx), WORD(dy)));
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD) {
  if (!rect) return FALSE;
  // Example: {0, 0, 100, 50} with WS_CAPTION | WS_THICKFRAME becomes {-4, -23, 104, 54}; the menu
  // flag and extended style are ignored.
  RECT in = FrameInsets(style);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

namespace {

HWND HitChild(Window* w, POINT screen, bool deep) {
  // Children are tried front to back, and the first visible one whose window rect holds the point
  // wins, with right and bottom edges excluded. With deep set, the search descends to the
  // innermost hit.
  for (HWND h : w->children) {
    Window* c = FindWindow(h);
    if (!(c->style & WS_VISIBLE)) continue;
    POINT o = ScreenOrigin(c);
    if (screen.x >= o.x && screen.x < o.x + c->rect.right - c->rect.left && screen.y >= o.y &&
        screen.y < o.y + c->rect.bottom - c->rect.top) {
      if (!deep) return h;
      HWND inner = HitChild(c, screen, true);
      return inner ? inner : h;
    }
  }
  return nullptr;
}

}  // namespace

HWND WindowFromPoint(POINT point) {
  Guard g(S().lock);
  for (HWND h : S().topLevel) {
    Window* w = FindWindow(h);
    if (!(w->style & WS_VISIBLE)) continue;
    POINT o = ScreenOrigin(w);
    if (point.x >= o.x && point.x < o.x + w->rect.right - w->rect.left && point.y >= o.y &&
        point.y < o.y + w->rect.bottom - w->rect.top) {
      HWND inner = HitChild(w, point, true);
      return inner ? inner : h;
    }
  }
  return S().desktop;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
  Guard g(S().lock);
  Window* w = FindWindow(parent);
  if (!w) return nullptr;
  // Only direct children are tested, and the parent itself is returned when none is hit, even for
  // a point outside it.
  POINT o = ClientOrigin(w);
  POINT screen{point.x + o.x, point.y + o.y};
  HWND hit = HitChild(w, screen, false);
  return hit ? hit : parent;
}

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }
