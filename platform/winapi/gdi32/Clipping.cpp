// Viewport origins and clip rectangles of device contexts.
#include "platform/winapi/Clipping.h"

#include <algorithm>

#include "platform/winapi/LastError.h"
#include "platform/winapi/gdi32/Raster.h"

namespace {

// Every call in this file finds its context through here. On an unknown handle it sets
// ERROR_INVALID_HANDLE and returns null, and each caller turns that into its own failure value.
DeviceContext* Context(HDC dc) {
  auto* context = FindGdi<DeviceContext>(dc);
  if (!context) SetLastError(ERROR_INVALID_HANDLE);
  return context;
}

}  // namespace

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
  auto lock = DrawLock();
  DeviceContext* c = Context(dc);
  if (!c) return FALSE;
  if (previous) *previous = c->origin;
  // The origin is only stored. It moves later drawing through TargetOf. A clip box that is already
  // set does not move, because IntersectClipRect stored it shifted by the origin in force when it
  // was called.
  c->origin = POINT{x, y};
  return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, POINT* origin) {
  auto lock = DrawLock();
  DeviceContext* c = Context(dc);
  if (!c || !origin) return FALSE;
  *origin = c->origin;
  return TRUE;
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  auto lock = DrawLock();
  DeviceContext* c = Context(dc);
  if (!c) return 0;
  // Logical coordinates are moved by the current origin, so with origin (10, 0) a left of 5 is
  // kept as 15.
  RECT box{left + c->origin.x, top + c->origin.y, right + c->origin.x, bottom + c->origin.y};
  if (c->clipped)
    box = RECT{std::max(box.left, c->clipBox.left), std::max(box.top, c->clipBox.top),
               std::min(box.right, c->clipBox.right), std::min(box.bottom, c->clipBox.bottom)};
  // A disjoint intersection collapses to zero width or height instead of turning inside out, so
  // later intersections stay empty and the result is NULLREGION.
  box.right = std::max(box.right, box.left);
  box.bottom = std::max(box.bottom, box.top);
  c->clipBox = box;
  c->clipped = true;
  return box.right > box.left && box.bottom > box.top ? SIMPLEREGION : NULLREGION;
}

int GetClipBox(HDC dc, RECT* box) {
  auto lock = DrawLock();
  DeviceContext* c = Context(dc);
  if (!c || !box) return 0;
  Target t;
  TargetOf(c, t);
  // The target's clip in the context's logical coordinates.
  *box = RECT{t.clip.left - t.dx, t.clip.top - t.dy, t.clip.right - t.dx, t.clip.bottom - t.dy};
  return box->right > box->left && box->bottom > box->top ? SIMPLEREGION : NULLREGION;
}

int SelectClipRgn(HDC dc, HRGN region) {
  auto lock = DrawLock();
  DeviceContext* c = Context(dc);
  if (!c) return 0;
  // Only a null region is accepted. It removes the rectangle clip, which leaves only the target's
  // own bounds.
  if (region) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  c->clipped = false;
  return SIMPLEREGION;
}
