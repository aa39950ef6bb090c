// Drawing the images of an image list into a context.
#include <vector>

#include "platform/components/DibSections.h"
#include "platform/components/ImgList.h"
#include "platform/winapi/Bitmaps.h"
#include "platform/winapi/GdiObjects.h"

namespace {

// A row-major 32-bit top-down DIB section of the image's size, to blit opaque pixels from.
struct Strip {
  // Strip's fields stay null when the DIB section cannot be made, so Draw checks bits and the
  // destructor only undoes what was done.
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* bits = nullptr;
  Strip(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader = TopDownHeader32(width, height);
    void* pixels = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    bits = static_cast<uint32_t*>(pixels);
    dc = CreateCompatibleDC(nullptr);
    if (bitmap) old = SelectObject(dc, AsGdiObject(bitmap));
  }
  ~Strip() {
    if (old) SelectObject(dc, old);
    DeleteDC(dc);
    if (bitmap) DeleteObject(bitmap);
  }
};

}  // namespace

void TCustomImageList::Draw(HDC dc, int x, int y, int index, bool enabled) const {
  if (index < 0 || index >= Count()) return;
  const Image& image = Get(index);
  Strip strip(width_, height_);
  // No drawing surface could be made, so nothing is drawn.
  if (!strip.bits) return;
  auto opaque = [&](int px, int py) { return !image.transparent[size_t(py) * size_t(width_) + size_t(px)]; };
  auto dark = [&](int px, int py) {
    uint32_t p = image.pixels[size_t(py) * size_t(width_) + size_t(px)];
    // Weighted brightness 3:6:1 of red, green and blue over 10; e.g. a gray 0x808080 gives 128,
    // below 0xC0, so it counts as dark, while white gives 255.
    return ((p >> 16 & 0xFF) * 3 + (p >> 8 & 0xFF) * 6 + (p & 0xFF)) / 10 < 0xC0;
  };
  const uint32_t shadow = uint32_t(ColorToRGB(clBtnShadow)), light = uint32_t(ColorToRGB(clBtnHighlight));
  // Swaps the 00BBGGRR colour into the 0x00RRGGBB order of the DIB's pixels.
  auto rgb = [](uint32_t bgr) { return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF); };
  // Runs of opaque pixels are blitted row by row, so transparency costs no per-pixel call.
  auto blitRuns = [&](int dx, int dy, auto take, auto colour) {
    for (int py = 0; py < height_; ++py) {
      // The whole row is written into the strip first, so each run below can be copied from the
      // same coordinates.
      for (int px = 0; px < width_; ++px) strip.bits[size_t(py) * size_t(width_) + size_t(px)] = colour(px, py);
      for (int px = 0; px < width_;) {
        if (!take(px, py)) {
          ++px;
          continue;
        }
        int end = px;
        while (end < width_ && take(end, py)) ++end;
        // One blit per run, one row high; e.g. opaque pixels 2 to 5 make a single 4-pixel copy to
        // x+2+dx.
        BitBlt(dc, x + px + dx, y + py + dy, end - px, 1, strip.dc, px, py, SRCCOPY);
        px = end;
      }
    }
  };
  if (enabled) {
    blitRuns(0, 0, opaque,
             [&](int px, int py) { return image.pixels[size_t(py) * size_t(width_) + size_t(px)] & 0xFFFFFF; });
    return;
  }
  auto embossed = [&](int px, int py) { return opaque(px, py) && dark(px, py); };
  // The highlight goes down one pixel right and below, then the shadow covers it at the origin, so
  // only its lower-right edge stays visible.
  blitRuns(1, 1, embossed, [&](int, int) { return rgb(light); });
  blitRuns(0, 0, embossed, [&](int, int) { return rgb(shadow); });
}
