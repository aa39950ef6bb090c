// Blits, pattern fills and single pixels.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/runtime/Format.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/gdi32/Raster.h"

namespace {

bool UsesSource(DWORD rop) {
  uint32_t code = rop >> 16 & 0xFF;
  // Pairs each bit of the raster-operation code with the bit two places higher, which differs only
  // in the source input. Any pair that disagrees means the result depends on the source.
  return ((code >> 2) ^ code) & 0x33;
}

// A half-open test: right and bottom are outside the rectangle.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// How source pixels become destination values (indexes for an indexed destination, else RGB colours).
struct Converter {
  const BitmapObject* src;
  const BitmapObject* dst;
  COLORREF srcBk, dstBk, dstText;
  bool raw;  // same format: the stored value as it is

  uint32_t operator()(uint32_t v) const {
    // Monochrome to colour: set bits become the destination's background colour and clear bits its
    // text colour.
    if (src->MonoDdb() && !dst->MonoDdb()) {
      COLORREF c = v ? dstBk : dstText;
      return dst->Indexed() ? dst->ValueOf(c) : c;
    }
    // Colour to monochrome: pixels matching the source's background colour become 1 and all others
    // 0.
    if (dst->MonoDdb() && !src->MonoDdb()) return src->ColorOf(v) == srcBk ? 1 : 0;
    // An indexed destination of the same format keeps the stored index. Otherwise the colour is
    // mapped with ValueOf.
    if (dst->Indexed()) return raw ? v : dst->ValueOf(src->ColorOf(v));
    return src->ColorOf(v);
  }
};

// The pattern of the context's brush as a destination value; null brushes paint as black.
uint32_t PatternValue(DeviceContext* dc, const BitmapObject* dst) {
  auto* brush = FindGdi<BrushObject>(CurrentObject(*dc, OBJ_BRUSH));
  // Any brush other than BS_SOLID also paints as black here.
  COLORREF c = brush && brush->brush.lbStyle == BS_SOLID ? ResolveColor(dc, brush->brush.lbColor) : 0;
  return dst->Indexed() ? dst->ValueOf(c) : c;
}

// Source column (or row) of destination step i: nearest neighbour with centre sampling.
int Sample(int i, int destLength, int sourceLength) {
  // Uses 64-bit arithmetic so large extents cannot overflow. For example, stretching 2 source
  // columns to 4 destination steps samples 0, 0, 1, 1.
  return int((2 * int64_t(i) + 1) * sourceLength / (2 * int64_t(destLength)));
}

// Whole rows at a time for the common cases on 32-bit surfaces: a solid fill, and a copy at the same size
// between bitmaps of one format. False when the general loop has to do it.
bool FastBlit(BitmapObject* dst, const Target& dt, const BitmapObject* src, const Target& st, int dx0, int dy0, int aw,
              int ah, int sx0, int sy0, int asw, int ash, bool flipped, DWORD rop, bool copyRaw, uint32_t pattern) {
  // Only 32-bit surfaces without mirroring use whole-row copies and fills.
  if (!dst->EightBitChannels() || flipped) return false;
  // The destination rectangle, moved by the target offset and clipped to the destination clip.
  int left = std::max<int>(dx0 + dt.dx, dt.clip.left), right = std::min<int>(dx0 + dt.dx + aw, dt.clip.right);
  int top = std::max<int>(dy0 + dt.dy, dt.clip.top), bottom = std::min<int>(dy0 + dt.dy + ah, dt.clip.bottom);
  if (rop == PATCOPY) {
    const uint32_t value = dst->ValueOf(pattern);
    for (int y = top; y < bottom; ++y) {
      uint8_t* row = dst->Row(y);
      for (int x = left; x < right; ++x) std::memcpy(row + size_t(x) * 4, &value, 4);
    }
    return true;
  }
  if (!copyRaw || !src || src->bits != 32 || asw != aw || ash != ah) return false;
  // The source's clip, moved onto the destination.
  const int shiftX = (sx0 + st.dx) - (dx0 + dt.dx), shiftY = (sy0 + st.dy) - (dy0 + dt.dy);
  left = std::max<int>(left, st.clip.left - shiftX);
  right = std::min<int>(right, st.clip.right - shiftX);
  top = std::max<int>(top, st.clip.top - shiftY);
  bottom = std::min<int>(bottom, st.clip.bottom - shiftY);
  if (src == dst) return false;  // overlapping rows keep the general loop's order
  // Each surviving row is copied in one memmove. An empty clip leaves top >= bottom or right <=
  // left, so nothing is copied.
  for (int y = top; y < bottom; ++y)
    if (right > left)
      std::memmove(dst->Row(y) + size_t(left) * 4, src->Row(y + shiftY) + size_t(left + shiftX) * 4,
                   size_t(right - left) * 4);
  return true;
}

BOOL Blit(const char* name, HDC dest, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh,
          DWORD rop) {
  // The draw lock is held for the whole blit, including the logging.
  auto lock = DrawLock();
  auto* dctx = FindGdi<DeviceContext>(dest);
  bool needSource = UsesSource(rop);
  auto* sctx = needSource ? FindGdi<DeviceContext>(source) : nullptr;
  // The source handle is looked up and checked only when the ROP reads the source.
  if (!dctx || (needSource && !sctx)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Target dt, st;
  TargetOf(dctx, dt);
  if (needSource) TargetOf(sctx, st);
  if (dt.window)
    LogCall(dt, name,
            RectText(x, y, w, h) + (needSource ? " <- " + RectText(sx, sy, sw, sh) : std::string()) +
                Format(" rop %.8X", {int64_t(rop)}));
  BitmapObject* dst = dt.bitmap;
  const BitmapObject* src = st.bitmap;
  // Nothing to draw, such as a zero extent or a missing bitmap, still counts as success.
  if (!dst || !w || !h || (needSource && (!src || !sw || !sh))) return TRUE;

  // A negative extent moves the origin to the other corner. When destination and source signs
  // differ, the copy is mirrored. For example, x 10 with w -4 gives dx0 6 and aw 4.
  bool flipX = (w < 0) != (sw < 0), flipY = (h < 0) != (sh < 0);
  int dx0 = w < 0 ? x + w : x, dy0 = h < 0 ? y + h : y;
  int sx0 = sw < 0 ? sx + sw : sx, sy0 = sh < 0 ? sy + sh : sy;
  int aw = std::abs(w), ah = std::abs(h), asw = std::abs(sw), ash = std::abs(sh);

  Converter convert{src, dst, 0, 0, 0, false};
  if (needSource) {
    convert.srcBk = ResolveColor(sctx, sctx->bkColor);
    convert.dstBk = ResolveColor(dctx, dctx->bkColor);
    convert.dstText = ResolveColor(dctx, dctx->textColor);
    convert.raw = dst->SameFormat(*src);
  }
  // The raw-copy path needs SRCCOPY, the same pixel format and the same monochrome-ness, so stored
  // values can pass through unchanged.
  bool copyRaw = needSource && convert.raw && rop == SRCCOPY && src->MonoDdb() == dst->MonoDdb();
  uint32_t pattern = PatternValue(dctx, dst);
  // An indexed destination keeps its low bits-per-pixel bits; any other keeps 24 bits of RGB.
  uint32_t mask = dst->Indexed() ? (1u << dst->bits) - 1 : 0xFFFFFF;
  // A copy from a table bitmap stores one value per table entry: each is worked out once.
  std::vector<uint32_t> stored;
  if (needSource && !copyRaw && rop == SRCCOPY && src->Indexed()) {
    // One entry per possible source value, for example 256 for an 8-bit source. Each entry is the
    // final stored value for the destination.
    stored.resize(size_t(1) << src->bits);
    for (uint32_t v = 0; v < stored.size(); ++v) {
      uint32_t result = convert(v) & mask;
      stored[v] = dst->Indexed() ? result : dst->ValueOf(result);
    }
  }

  // When FastBlit returns false, the per-pixel loop below draws everything.
  if (FastBlit(dst, dt, src, st, dx0, dy0, aw, ah, sx0, sy0, asw, ash, flipX || flipY, rop, copyRaw, pattern))
    return TRUE;
  for (int j = 0; j < ah; ++j) {
    int ty = dy0 + j + dt.dy;
    int ky = needSource ? Sample(j, ah, ash) : 0;
    // A mirrored copy reads source rows from the bottom of the source rectangle upward.
    int py = (flipY ? sy0 + ash - 1 - ky : sy0 + ky) + st.dy;
    for (int i = 0; i < aw; ++i) {
      int tx = dx0 + i + dt.dx;
      if (!Inside(dt.clip, tx, ty)) continue;
      uint32_t s = 0;
      if (needSource) {
        int kx = Sample(i, aw, asw);
        int px = (flipX ? sx0 + asw - 1 - kx : sx0 + kx) + st.dx;
        // A source pixel outside the source clip leaves the destination pixel unchanged.
        if (!Inside(st.clip, px, py)) continue;
        uint32_t raw = src->Get(px, py);
        if (copyRaw) {
          dst->Put(tx, ty, raw);
          continue;
        }
        if (!stored.empty()) {
          dst->Put(tx, ty, stored[raw]);
          continue;
        }
        s = convert(raw);
      }
      uint32_t stored = dst->Get(tx, ty);
      uint32_t d = dst->Indexed() ? stored : dst->ColorOf(stored);
      // Pattern, source and destination are combined as indexes for an indexed destination,
      // otherwise as colours, then masked to the destination's range.
      uint32_t result = ApplyRop(rop, pattern, s, d) & mask;
      dst->Put(tx, ty, dst->Indexed() ? result : dst->ValueOf(result));
    }
  }
  return TRUE;
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  // BitBlt is StretchBlt with the source the same size as the destination.
  return Blit("BitBlt", dest, x, y, width, height, source, sx, sy, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh, DWORD rop) {
  return Blit("StretchBlt", dest, x, y, width, height, source, sx, sy, sw, sh, rop);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  // A ROP that reads the source is rejected with ERROR_INVALID_PARAMETER, since PatBlt has no
  // source.
  if (UsesSource(rop)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Blit("PatBlt", dc, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

COLORREF GetPixel(HDC dc, int x, int y) {
  auto lock = DrawLock();
  Target t;
  // Returns CLR_INVALID when there is no bitmap behind the context, or when the point is outside
  // the clip.
  if (!TargetOf(FindGdi<DeviceContext>(dc), t) || !t.bitmap) return CLR_INVALID;
  x += t.dx, y += t.dy;
  if (!Inside(t.clip, x, y)) return CLR_INVALID;
  return t.bitmap->ColorOf(t.bitmap->Get(x, y));
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  auto lock = DrawLock();
  auto* context = FindGdi<DeviceContext>(dc);
  Target t;
  if (!TargetOf(context, t) || !t.bitmap) return CLR_INVALID;
  // The call is logged before clipping, so points outside the clip are logged too.
  LogCall(t, "SetPixel", Format("%d,%d %s", {x, y, ColorText(color)}));
  x += t.dx, y += t.dy;
  if (!Inside(t.clip, x, y)) return CLR_INVALID;
  uint32_t value = t.bitmap->ValueOf(ResolveColor(context, color));
  t.bitmap->Put(x, y, value);
  // Returns the colour actually stored, which may differ from the colour asked for after
  // conversion to the bitmap's format.
  return t.bitmap->ColorOf(value);
}
