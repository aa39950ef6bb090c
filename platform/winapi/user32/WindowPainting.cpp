// Painting: invalid windows, WM_PAINT and its device contexts, window and whole-window DCs, redraw switches.
#include "platform/winapi/Windows.h"

#include <memory>
#include <vector>

#include "platform/winapi/GdiObjects.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/WindowSurfaces.h"
#include "platform/winapi/user32/WindowsInternal.h"

using namespace winsys;

// The rectangle is ignored: the whole window becomes invalid.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL erase) {
  Guard g(S().lock);
  Window* w = Lookup(g, hwnd);
  if (!w) return FALSE;
  w->needsPaint = true;
  if (erase) w->needsErase = true;
  Wake(FindQueue(w->threadId));
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
  Guard g(S().lock);
  Window* w = Lookup(g, hwnd);
  if (!w) return FALSE;
  w->needsPaint = w->needsErase = false;
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  bool paint;
  {
    Guard g(S().lock);
    Window* w = Lookup(g, hwnd);
    if (!w) return FALSE;
    paint = w->needsPaint;
  }
  // WM_PAINT is sent directly, and only to a visible window that needs painting.
  if (paint && IsWindowVisible(hwnd)) SendMessageA(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  bool paint;
  {
    Guard g(S().lock);
    Window* w = Lookup(g, hwnd);
    if (!w) return FALSE;
    paint = w->needsPaint;
  }
  if (rect) {
    // The update area is always the whole client rectangle.
    if (paint)
      GetClientRect(hwnd, rect);
    else
      *rect = RECT{0, 0, 0, 0};
  }
  return paint ? TRUE : FALSE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags) {
  if (!IsWindow(hwnd)) return FALSE;
  std::vector<HWND> targets{hwnd};
  if (flags & RDW_ALLCHILDREN) {
    // The callback appends each descendant to targets through the lParam pointer.
    EnumChildWindows(
        hwnd,
        [](HWND h, LPARAM p) -> BOOL {
          reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&targets));
  }
  for (HWND h : targets) {
    if (flags & RDW_INVALIDATE) InvalidateRect(h, rect, (flags & RDW_ERASE) ? TRUE : FALSE);
    // Invalidation runs before validation, so with both flags a window ends up valid.
    if (flags & RDW_VALIDATE) ValidateRect(h, rect);
  }
  // The updates run only after every target has been invalidated.
  if (flags & RDW_UPDATENOW)
    for (HWND h : targets) UpdateWindow(h);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  // The DC is a GDI object bound to the handle. The handle is not checked here.
  auto dc = std::make_unique<DeviceContext>();
  dc->window = hwnd;
  return reinterpret_cast<HDC>(AddGdiObject(std::move(dc)));
}

HDC GetWindowDC(HWND hwnd) {
  HDC dc = GetDC(hwnd);
  if (auto* context = FindGdi<DeviceContext>(dc)) context->wholeWindow = true;
  return dc;
}

int ReleaseDC(HWND, HDC dc) {
  auto* context = FindGdi<DeviceContext>(dc);
  // Memory DCs are not released here; the call returns 0 for them.
  if (!context || context->memory) return 0;
  return RemoveGdiObject(AsGdiObject(dc)) ? 1 : 0;
}

HWND WindowFromDC(HDC dc) {
  auto* context = FindGdi<DeviceContext>(dc);
  return context ? context->window : nullptr;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  bool erase;
  {
    Guard g(S().lock);
    Window* w = Lookup(g, hwnd);
    if (!w) return nullptr;
    erase = w->needsErase;
    // Both flags are cleared before WM_ERASEBKGND is sent.
    w->needsPaint = w->needsErase = false;
  }
  HDC dc = GetDC(hwnd);
  BOOL erased = erase ? BOOL(SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0) : TRUE;
  if (ps) {
    *ps = PAINTSTRUCT{};
    ps->hdc = dc;
    // fErase is set only when an erase was needed and the window's WM_ERASEBKGND returned zero.
    ps->fErase = !erased;
    GetClientRect(hwnd, &ps->rcPaint);
  }
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  // This releases the DC that BeginPaint returned.
  if (ps) ReleaseDC(hwnd, ps->hdc);
  return TRUE;
}

bool IsRedrawSuspended(HWND hwnd) {
  Guard g(S().lock);
  Window* w = FindWindow(hwnd);
  return w && w->redrawOff;
}
