// The default window procedure, and calling a procedure kept from a subclassed window.
#include "platform/winapi/Windows.h"

#include <algorithm>
#include <cstring>

#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/WindowSurfaces.h"
#include "platform/winapi/user32/WindowsInternal.h"

using namespace winsys;

// A null procedure gives 0 and nothing is called.
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

namespace {

// The parent of a child window; none for a top-level one.
HWND ChildsParent(HWND hwnd) {
  // Only WS_CHILD windows report a parent here, so a top-level window never passes messages up.
  Guard g(S().lock);
  Window* w = FindWindow(hwnd);
  return w && (w->style & WS_CHILD) ? w->parent : nullptr;
}

// Returns TRUE whether or not a name was given; without a name the text is left as it is.
LRESULT DefWMNCCreate(HWND hwnd, LPARAM lParam) {
  auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
  Guard g(S().lock);
  if (Window* w = FindWindow(hwnd); w && cs && cs->lpszName) w->text = cs->lpszName;
  return TRUE;
}

LRESULT DefWMSetText(HWND hwnd, LPARAM lParam) {
  Guard g(S().lock);
  Window* w = FindWindow(hwnd);
  if (!w) return FALSE;
  // A null lParam empties the text.
  w->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
  return TRUE;
}

// wParam is the buffer size including the terminator. For example, text "Hello" with wParam 4
// copies "Hel", writes the zero and returns 3; wParam 0 or a null buffer writes nothing and
// returns 0.
LRESULT DefWMGetText(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  Guard g(S().lock);
  Window* w = FindWindow(hwnd);
  if (!w || !wParam || !lParam) return 0;
  size_t n = std::min(w->text.size(), size_t(wParam) - 1);
  std::memcpy(reinterpret_cast<char*>(lParam), w->text.data(), n);
  reinterpret_cast<char*>(lParam)[n] = 0;
  return LRESULT(n);
}

// The length in bytes without the terminator; an unknown handle gives 0.
LRESULT DefWMGetTextLength(HWND hwnd) {
  Guard g(S().lock);
  Window* w = FindWindow(hwnd);
  return w ? LRESULT(w->text.size()) : 0;
}

LRESULT DefWMClose(HWND hwnd) {
  DestroyWindow(hwnd);
  return 0;
}

LRESULT DefWMPaint(HWND hwnd) {
  // Only pairs BeginPaint with EndPaint; nothing is drawn.
  PAINTSTRUCT ps;
  BeginPaint(hwnd, &ps);
  EndPaint(hwnd, &ps);
  return 0;
}

// Fills the window with its class brush, when it has one.
LRESULT DefWMEraseBkgnd(HWND hwnd, HDC dc) {
  HBRUSH background = nullptr;
  {
    Guard g(S().lock);
    Window* w = FindWindow(hwnd);
    // The brush is read under the lock, and the lock is released before the erase below runs.
    background = w && w->cls ? w->cls->background : nullptr;
  }
  // Returns 0 when the class has no brush, meaning the background was not erased.
  return background ? EraseWithClassBrush(hwnd, dc, background) : 0;
}

LRESULT DefWMSetRedraw(HWND hwnd, WPARAM wParam) {
  Guard g(S().lock);
  // wParam 0 turns redrawing off; any other value turns it back on.
  if (Window* w = FindWindow(hwnd)) w->redrawOff = !wParam;
  return 0;
}

// Tells the window its new size and position as WM_SIZE and WM_MOVE.
LRESULT DefWMWindowPosChanged(HWND hwnd, LPARAM lParam) {
  auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
  // A null WINDOWPOS is ignored.
  if (!wp) return 0;
  if (!(wp->flags & SWP_NOSIZE)) {
    RECT r;
    GetClientRect(hwnd, &r);
    // The client rectangle starts at 0,0, so right and bottom are its width and height; a 100 by
    // 50 client gives MAKELPARAM(100, 50).
    WPARAM kind = IsIconic(hwnd) ? SIZE_MINIMIZED : IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessageA(hwnd, WM_SIZE, kind, MAKELPARAM(WORD(r.right), WORD(r.bottom)));
  }
  // WM_MOVE is sent with zero in both parameters, not with the new position.
  if (!(wp->flags & SWP_NOMOVE)) SendMessageA(hwnd, WM_MOVE, 0, 0);
  return 0;
}

// An activated window that holds no focus takes it.
LRESULT DefWMActivate(HWND hwnd, WPARAM wParam) {
  // A minimized window does not take the focus; a focus already on the window or on one of its
  // descendants is kept.
  if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd)) {
    HWND focus = GetFocus();
    if (focus != hwnd && !IsChild(hwnd, focus)) SetFocus(hwnd);
  }
  return 0;
}

// A child asks its parent first; a parent's non-zero answer holds.
LRESULT DefWMMouseActivate(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // Because a parent's own default asks its parent in turn, the question climbs the chain of child
  // windows; a 0 from the parent falls through to MA_ACTIVATE.
  if (HWND parent = ChildsParent(hwnd)) {
    LRESULT r = SendMessageA(parent, WM_MOUSEACTIVATE, wParam, lParam);
    if (r) return r;
  }
  return MA_ACTIVATE;
}

LRESULT DefWMNCHitTest(HWND hwnd, LPARAM lParam) {
  RECT r;
  GetWindowRect(hwnd, &r);
  int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  // The point is in screen coordinates and the rectangle is half-open; with a window rect of
  // 0,0,100,50, x = 100 gives HTNOWHERE. Inside is always HTCLIENT, with no caption or border
  // parts.
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom ? HTCLIENT : HTNOWHERE;
}

LRESULT DefWMSysCommand(HWND hwnd, WPARAM wParam) {
  // The low four bits of wParam are masked off before comparing. Only SC_CLOSE acts, and it goes
  // through WM_CLOSE so the window's own procedure can decline.
  if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(hwnd, WM_CLOSE, 0, 0);
  return 0;
}

// WM_CONTEXTMENU and WM_HELP go up from a child to its parent.
LRESULT DefPassToParent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The parent's answer is dropped; the result here is always 0.
  if (HWND parent = ChildsParent(hwnd)) SendMessageA(parent, msg, wParam, lParam);
  return 0;
}

}  // namespace

LRESULT CALLBACK DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: return DefWMNCCreate(hwnd, lParam);
    case WM_SETTEXT: return DefWMSetText(hwnd, lParam);
    case WM_GETTEXT: return DefWMGetText(hwnd, wParam, lParam);
    case WM_GETTEXTLENGTH: return DefWMGetTextLength(hwnd);
    case WM_CLOSE: return DefWMClose(hwnd);
    case WM_PAINT: return DefWMPaint(hwnd);
    case WM_ERASEBKGND: return DefWMEraseBkgnd(hwnd, reinterpret_cast<HDC>(wParam));
    case WM_SETREDRAW: return DefWMSetRedraw(hwnd, wParam);
    case WM_WINDOWPOSCHANGED: return DefWMWindowPosChanged(hwnd, lParam);
    case WM_ACTIVATE: return DefWMActivate(hwnd, wParam);
    case WM_MOUSEACTIVATE: return DefWMMouseActivate(hwnd, wParam, lParam);
    // Both are answered TRUE without touching the window.
    case WM_NCACTIVATE:
    case WM_QUERYENDSESSION: return TRUE;
    case WM_NCHITTEST: return DefWMNCHitTest(hwnd, lParam);
    case WM_SYSCOMMAND: return DefWMSysCommand(hwnd, wParam);
    case WM_CONTEXTMENU:
    case WM_HELP: return DefPassToParent(hwnd, msg, wParam, lParam);
    // Any message not listed above gets 0.
    default: return 0;
  }
}
