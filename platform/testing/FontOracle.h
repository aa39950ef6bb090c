// Text extents as an independent reader of the font files sees them: Pillow's FreeType binding.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct TFontQuery {
  std::string face;  // a face name the forms use; its file is the one the platform draws it with
  int em;            // pixels
  bool bold = false, italic = false;
  std::string text;  // CP1250
};

// For each query: the line's width (the characters' advances summed and rounded, no kerning, as GDI lays
// out a line) and its height (ascent + descent).
std::vector<std::pair<int, int>> FreeTypeExtents(const std::vector<TFontQuery>& queries);

}  // namespace testing_support
