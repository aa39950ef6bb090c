/*
 * Builds GDI objects for tests. MemoryCanvas holds a memory context with a bitmap selected into
 * it, and frees both when it ends. Dib and Mono create DIB sections and monochrome bitmaps.
 */
#include "platform/winapi/testing/GdiTestSupport.h"

#include <cstring>
#include <vector>

namespace gditest {

// dc_ is declared before old_, so the context exists by the time the bitmap is selected into it.
MemoryCanvas::MemoryCanvas(HBITMAP bitmap)
    : dc_(CreateCompatibleDC(nullptr)), bitmap_(bitmap), old_(SelectObject(dc_, AsGdiObject(bitmap))) {}

MemoryCanvas::~MemoryCanvas() {
  // Restoring the old object first means the bitmap is no longer selected when it is deleted.
  SelectObject(dc_, old_);
  DeleteDC(dc_);
  DeleteObject(bitmap_);
}

HBITMAP Dib(int width, int height, int bits, const std::vector<RGBQUAD>& colors) {
  // Room for a full 256-entry table, zeroed, so any colours not given stay black.
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  *header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, height, 1, WORD(bits), BI_RGB, 0, 0, 0, 0, 0};
  if (!colors.empty())
    std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), colors.data(), colors.size() * sizeof(RGBQUAD));
  void* pixels = nullptr;
  return CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &pixels, nullptr, 0);
}

HBITMAP Mono(int width, int height) { return CreateBitmap(width, height, 1, 1, nullptr); }

}  // namespace gditest
