// Private to gdi32: font objects and the glyphs behind them. Faces are opened once, sizes and glyphs are
// cached for the life of the process; every call runs under the drawing lock.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/winapi/Fonts.h"
#include "platform/winapi/GdiObjects.h"

class FontObject : public GdiObject {
 public:
  DWORD ObjectType() const override { return OBJ_FONT; }
  LOGFONTA font{};
};

// One glyph rendered in 256 levels of coverage, placed relative to the pen on the baseline.
struct Glyph {
  int left = 0, top = 0, width = 0, rows = 0;
  long advance = 0;  // 26.6 pixels
  std::vector<uint8_t> coverage;
  unsigned index = 0;
};

// A face at one pixel size, with the styles FreeType does not give (underline, strike-out).
class SizedFont {
 public:
  int ascent = 0, descent = 0, em = 0;
  int averageWidth = 0, maxWidth = 0;
  int weight = FW_NORMAL;
  bool italic = false, underline = false, strikeOut = false;
  int Height() const { return ascent + descent; }

  // The glyph of a CP1250 byte.
  const Glyph& GlyphOf(unsigned char c);
  // The pen positions (26.6) of each character's origin and the text's width in pixels: the sum of the
  // advances, without kerning, as GDI lays out a line.
  int Layout(std::string_view text, std::vector<long>* pens);

  void* face = nullptr;  // FT_Face, owned by the face cache

 private:
  Glyph glyphs_[256];
  bool loaded_[256] = {};
};

// The sized face of a logical font (made on first use, kept while few sizes are in use; valid until the
// drawing lock is let go).
SizedFont& SizedFontFor(const LOGFONTA& font);
// The logical font a context draws with.
LOGFONTA SelectedFont(HDC dc);
LOGFONTA DefaultLogFont();
