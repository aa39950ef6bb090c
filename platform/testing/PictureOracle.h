// Pictures as Pillow reads them: the tests' independent reader of the PNG files the platform writes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct TPicture {
  std::string format, mode;  // as Pillow names them ("PNG", "RGB" / "RGBA")
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows from the top
  uint32_t At(int x, int y) const { return pixels.at(size_t(y) * size_t(width) + size_t(x)); }
  uint32_t Rgb(int x, int y) const { return At(x, y) & 0xFFFFFF; }
};

// Reads a picture file with Pillow (its warnings made errors); an empty format when Pillow refuses it.
TPicture ReadPicture(const std::string& hostPath);

}  // namespace testing_support
