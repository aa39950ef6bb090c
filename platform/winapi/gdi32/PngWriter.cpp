// Pictures of window surfaces and bitmaps as PNG files, through libpng.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "platform/winapi/LastError.h"
#include "platform/winapi/Regions.h"
#include "platform/winapi/WindowPictures.h"
#include "platform/winapi/Windows.h"
#include "platform/winapi/gdi32/PngWriter.h"

bool WritePng(const BitmapObject& b, const std::string& path, const std::vector<bool>* opaque) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // The mask is used only when it holds exactly one flag per pixel. Otherwise, as for a window
  // surface whose size differs from its window rectangle, the picture is written as plain RGB.
  const bool alpha = opaque && opaque->size() == size_t(b.width) * size_t(b.height);
  const size_t channels = alpha ? 4 : 3;
  std::vector<png_byte> row(size_t(b.width) * channels);
  // It is volatile because it is changed after setjmp and read again after a possible longjmp out
  // of libpng's error handling.
  volatile bool ok = false;
  // libpng reports errors by jumping back here with setjmp returning nonzero. Everything inside is
  // then skipped and ok stays false.
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    // Fast settings: a picture per step of a walk must not slow the walk.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, png_uint_32(b.width), png_uint_32(b.height), 8,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < b.height; ++y) {
      // Eight-bit bitmaps hold four bytes per pixel in blue, green, red order, so the bytes are
      // reordered to PNG's red, green, blue. Other formats go through the bitmap's own
      // value-to-colour lookup.
      if (b.EightBitChannels()) {
        const uint8_t* p = b.Row(y);
        for (int x = 0; x < b.width; ++x) {
          row[size_t(x) * channels] = p[size_t(x) * 4 + 2];
          row[size_t(x) * channels + 1] = p[size_t(x) * 4 + 1];
          row[size_t(x) * channels + 2] = p[size_t(x) * 4];
        }
      } else {
        for (int x = 0; x < b.width; ++x) {
          COLORREF c = b.ColorOf(b.Get(x, y));
          row[size_t(x) * channels] = GetRValue(c);
          row[size_t(x) * channels + 1] = GetGValue(c);
          row[size_t(x) * channels + 2] = GetBValue(c);
        }
      }
      // Pixels that show get full alpha and the rest get zero.
      if (alpha)
        for (int x = 0; x < b.width; ++x)
          row[size_t(x) * 4 + 3] = (*opaque)[size_t(y) * size_t(b.width) + size_t(x)] ? 0xFF : 0;
      png_write_row(png, row.data());
    }
    png_write_end(png, info);
    ok = true;
  }
  // This runs on success and on failure alike. A struct that was never made is passed as null, so
  // only what exists is freed.
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // A failed close can mean buffered data never reached the file, so it counts as failure.
  if (std::fclose(file) != 0) ok = false;
  // On any failure the partial file is deleted, so no half-written picture is left at the path.
  if (!ok) std::remove(path.c_str());
  return ok;
}

namespace {

BOOL Save(const BitmapObject* b, const std::string& path, const std::vector<bool>* opaque = nullptr) {
  // A bitmap with no size or no pixels cannot form a PNG, so it is refused before any file is
  // opened.
  if (!b || b->width <= 0 || b->height <= 0 || b->data.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!WritePng(*b, path, opaque)) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL SaveWindowPicture(HWND window, const std::string& hostPath) {
  // The picture is always of the top-level window that holds the given one.
  HWND root = GetAncestor(window, GA_ROOT);
  if (!root) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A shaped window shows only its region: the rest is transparent in the picture.
  std::vector<bool> shown;
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  RECT bounds{};
  GetWindowRect(root, &bounds);
  const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  // Region membership is tested in window-relative coordinates. When GetWindowRgn returns ERROR
  // (no region), the mask stays empty and the picture has no alpha.
  if (region && width > 0 && height > 0 && GetWindowRgn(root, region) != ERROR) {
    shown.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) shown[size_t(y) * size_t(width) + size_t(x)] = PtInRegion(region, x, y);
  }
  if (region) DeleteObject(region);
  // The region is sampled before the drawing lock is taken. The lock then covers finding the
  // surface and writing it.
  auto lock = DrawLock();
  int dx, dy;
  RECT clip;
  // The offset and clip outputs are not needed; the whole window surface is written.
  return Save(SurfaceFor(root, dx, dy, clip, true), hostPath, shown.empty() ? nullptr : &shown);
}

BOOL SaveBitmapPicture(HBITMAP bitmap, const std::string& hostPath) {
  auto lock = DrawLock();
  auto* b = FindGdi<BitmapObject>(bitmap);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return Save(b, hostPath);
}
