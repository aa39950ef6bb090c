// Drawing attributes of device contexts, where a context draws, and how it resolves colours.
#include <algorithm>

#include "platform/winapi/LastError.h"
#include "platform/winapi/gdi32/Raster.h"

namespace {

// Swaps the field named by the member pointer under the drawing lock and returns its old value. An
// unknown handle sets ERROR_INVALID_HANDLE and returns `failed`, leaving every context unchanged.
template <class T>
T Exchange(HDC dc, T DeviceContext::*field, T value, T failed) {
  auto lock = DrawLock();
  auto* context = FindGdi<DeviceContext>(dc);
  if (!context) {
    SetLastError(ERROR_INVALID_HANDLE);
    return failed;
  }
  T previous = context->*field;
  context->*field = value;
  return previous;
}

// Unlike Exchange, an unknown handle gives `failed` without setting the last error.
template <class T>
T Read(HDC dc, T DeviceContext::*field, T failed) {
  auto lock = DrawLock();
  auto* context = FindGdi<DeviceContext>(dc);
  return context ? context->*field : failed;
}

}  // namespace

std::unique_lock<std::recursive_mutex> DrawLock() {
  // The mutex is recursive, so a thread that holds the lock may call another function that takes
  // it again. The mutex is made once and never destroyed.
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return std::unique_lock(*lock);
}

// Gives what a context uses for a type with nothing selected: the stock white brush, the default
// palette, the stock bitmap for memory contexts only, and null for anything else.
HGDIOBJ DefaultObject(const DeviceContext& dc, DWORD type) {
  switch (type) {
    case OBJ_BRUSH: return GetStockObject(WHITE_BRUSH);
    case OBJ_PAL: return GetStockObject(DEFAULT_PALETTE);
    case OBJ_BITMAP: return dc.memory ? StockBitmap() : nullptr;
    default: return nullptr;
  }
}

HGDIOBJ CurrentObject(const DeviceContext& dc, DWORD type) {
  auto it = dc.selected.find(type);
  return it == dc.selected.end() ? DefaultObject(dc, type) : it->second;
}

namespace {

bool PlainTargetOf(DeviceContext* dc, Target& target) {
  // The target is reset first, so every return that sets nothing more leaves no bitmap, zero
  // offsets and an empty clip.
  target = Target{};
  if (!dc) return false;
  if (!dc->memory) {
    // A screen context with no window draws nowhere but still counts as valid.
    if (!dc->window) return true;
    target.window = dc->window;
    target.bitmap = SurfaceFor(dc->window, target.dx, target.dy, target.clip, dc->wholeWindow);
    return true;
  }
  HGDIOBJ selected = CurrentObject(*dc, OBJ_BITMAP);
  // The stock bitmap of a memory context is treated as no target, so drawing into it is dropped.
  if (selected == StockBitmap()) return true;
  target.bitmap = FindGdi<BitmapObject>(selected);
  // If the handle no longer names a bitmap, the target stays empty.
  if (target.bitmap) target.clip = RECT{0, 0, target.bitmap->width, target.bitmap->height};
  return true;
}

}  // namespace

bool TargetOf(DeviceContext* dc, Target& target) {
  if (!PlainTargetOf(dc, target)) return false;
  if (dc->clipped) {
    const RECT& c = dc->clipBox;
    // The clip box is stored already shifted by the viewport origin, so only the surface offset is
    // added here. With surface offset 4, origin 10 and a stored left of 15, box.left is 19, which
    // is where logical x = 5 lands once dx becomes 14.
    RECT box{c.left + target.dx, c.top + target.dy, c.right + target.dx, c.bottom + target.dy};
    target.clip = RECT{std::max(target.clip.left, box.left), std::max(target.clip.top, box.top),
                       std::min(target.clip.right, box.right), std::min(target.clip.bottom, box.bottom)};
    if (target.clip.right < target.clip.left) target.clip.right = target.clip.left;
    if (target.clip.bottom < target.clip.top) target.clip.bottom = target.clip.top;
  }
  // The origin is added only after clipping, so the clip box, which already holds it, is not moved
  // by it a second time.
  target.dx += dc->origin.x;
  target.dy += dc->origin.y;
  return true;
}

COLORREF ResolveColor(DeviceContext* dc, COLORREF color) {
  // A top byte of 1 marks a palette index in the low 16 bits. An index past the end of the
  // selected palette, or no palette at all, gives black. dc must not be null.
  if ((color >> 24) == 1) {
    auto* palette = FindGdi<PaletteObject>(CurrentObject(*dc, OBJ_PAL));
    WORD index = WORD(color);
    if (!palette || index >= palette->entries.size()) return 0;
    const PALETTEENTRY& e = palette->entries[index];
    return RGB(e.peRed, e.peGreen, e.peBlue);
  }
  // Any other top byte is dropped, leaving the plain RGB value.
  return color & 0xFFFFFF;
}

COLORREF SetBkColor(HDC dc, COLORREF color) { return Exchange(dc, &DeviceContext::bkColor, color, CLR_INVALID); }
COLORREF GetBkColor(HDC dc) { return Read(dc, &DeviceContext::bkColor, CLR_INVALID); }
COLORREF SetTextColor(HDC dc, COLORREF color) { return Exchange(dc, &DeviceContext::textColor, color, CLR_INVALID); }
COLORREF GetTextColor(HDC dc) { return Read(dc, &DeviceContext::textColor, CLR_INVALID); }

int SetBkMode(HDC dc, int mode) {
  // The mode is checked before the lock and the handle lookup, so a bad mode fails with
  // ERROR_INVALID_PARAMETER even for an unknown context.
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Exchange(dc, &DeviceContext::bkMode, mode, 0);
}
int GetBkMode(HDC dc) { return Read(dc, &DeviceContext::bkMode, 0); }

int SetStretchBltMode(HDC dc, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Exchange(dc, &DeviceContext::stretchMode, mode, 0);
}
int GetStretchBltMode(HDC dc) { return Read(dc, &DeviceContext::stretchMode, 0); }

int SetMapMode(HDC dc, int mode) {
  // Only MM_TEXT is accepted, which keeps one logical unit equal to one pixel for all the drawing
  // code.
  if (mode != MM_TEXT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Exchange(dc, &DeviceContext::mapMode, mode, 0);
}
int GetMapMode(HDC dc) { return Read(dc, &DeviceContext::mapMode, 0); }
