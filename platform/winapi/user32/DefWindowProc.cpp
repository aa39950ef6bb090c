// The default window procedure, and calling a procedure kept from a subclassed window.
#include "platform/winapi/Windows.h"

#include <algorithm>
#include <cstring>

#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/user32/WindowsInternal.h"

using namespace winsys;

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

namespace {

LRESULT DefaultMouseActivate(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  HWND parent;
  {
    Guard g(S().lock);
    Window* w = FindWindow(hwnd);
    parent = w && (w->style & WS_CHILD) ? w->parent : nullptr;
  }
  if (parent) {
    LRESULT r = SendMessageA(parent, WM_MOUSEACTIVATE, wParam, lParam);
    if (r) return r;
  }
  return MA_ACTIVATE;
}

}  // namespace

LRESULT CALLBACK DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
      Guard g(S().lock);
      if (Window* w = FindWindow(hwnd); w && cs && cs->lpszName) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_SETTEXT: {
      Guard g(S().lock);
      Window* w = FindWindow(hwnd);
      if (!w) return FALSE;
      w->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      return TRUE;
    }
    case WM_GETTEXT: {
      Guard g(S().lock);
      Window* w = FindWindow(hwnd);
      if (!w || !wParam || !lParam) return 0;
      size_t n = std::min(w->text.size(), size_t(wParam) - 1);
      std::memcpy(reinterpret_cast<char*>(lParam), w->text.data(), n);
      reinterpret_cast<char*>(lParam)[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: {
      Guard g(S().lock);
      Window* w = FindWindow(hwnd);
      return w ? LRESULT(w->text.size()) : 0;
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      Guard g(S().lock);
      Window* w = FindWindow(hwnd);
      return w && w->cls && w->cls->background ? 1 : 0;
    }
    case WM_SETREDRAW: {
      Guard g(S().lock);
      if (Window* w = FindWindow(hwnd)) w->redrawOff = !wParam;
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      if (!wp) return 0;
      if (!(wp->flags & SWP_NOSIZE)) {
        RECT r;
        GetClientRect(hwnd, &r);
        WPARAM kind = IsIconic(hwnd) ? SIZE_MINIMIZED : IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        SendMessageA(hwnd, WM_SIZE, kind, MAKELPARAM(WORD(r.right), WORD(r.bottom)));
      }
      if (!(wp->flags & SWP_NOMOVE)) SendMessageA(hwnd, WM_MOVE, 0, 0);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd)) {
        HWND focus = GetFocus();
        if (focus != hwnd && !IsChild(hwnd, focus)) SetFocus(hwnd);
      }
      return 0;
    case WM_MOUSEACTIVATE: return DefaultMouseActivate(hwnd, wParam, lParam);
    case WM_NCACTIVATE:
    case WM_QUERYENDSESSION: return TRUE;
    case WM_NCHITTEST: {
      RECT r;
      GetWindowRect(hwnd, &r);
      int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      return x >= r.left && x < r.right && y >= r.top && y < r.bottom ? HTCLIENT : HTNOWHERE;
    }
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_CONTEXTMENU:
    case WM_HELP: {
      HWND parent;
      {
        Guard g(S().lock);
        Window* w = FindWindow(hwnd);
        parent = w && (w->style & WS_CHILD) ? w->parent : nullptr;
      }
      if (parent) SendMessageA(parent, msg, wParam, lParam);
      return 0;
    }
    default: return 0;
  }
}
