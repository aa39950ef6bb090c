// Private to gdi32: writing pixels as a PNG file.
#pragma once
#include <string>
#include <vector>

#include "platform/winapi/gdi32/Raster.h"

// Writes the bitmap as 8-bit RGB to a host path, or as RGBA when `opaque` (one flag a pixel, rows from the
// top) marks the pixels that show; false (and no file left) when that fails.
bool WritePng(const BitmapObject& bitmap, const std::string& path, const std::vector<bool>* opaque = nullptr);
