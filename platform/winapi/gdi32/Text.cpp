// Logical fonts and the text calls: drawing glyphs into a context's target, measuring, and formatting text
// in a rectangle.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/runtime/Format.h"
#include "platform/winapi/Fonts.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/gdi32/FontRenderer.h"
#include "platform/winapi/gdi32/Raster.h"

namespace {

// A disjoint result is collapsed to zero width or height at its left or top edge, so loops over it
// run zero times.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

RECT Offset(const RECT& r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// This is a weighted average of two channel values, rounded to nearest. With over 255, under 0 and
// coverage 128, it gives (32640 + 127) / 255 = 128.
uint8_t Mix(uint8_t over, uint8_t under, unsigned coverage) {
  return uint8_t((over * coverage + under * (255 - coverage) + 127) / 255);
}

// Lays coverage of a colour over one pixel of the bitmap (bitmap coordinates, inside it).
void Blend(BitmapObject& b, int x, int y, COLORREF color, unsigned coverage) {
  // Eight-bit bitmaps are changed in place in blue, green, red byte order. Full coverage skips the
  // mix.
  if (b.EightBitChannels()) {
    uint8_t* p = b.Row(y) + size_t(x) * 4;
    if (coverage >= 255) {
      p[0] = GetBValue(color), p[1] = GetGValue(color), p[2] = GetRValue(color);
    } else {
      p[0] = Mix(GetBValue(color), p[0], coverage);
      p[1] = Mix(GetGValue(color), p[1], coverage);
      p[2] = Mix(GetRValue(color), p[2], coverage);
    }
    return;
  }
  // Other formats read the pixel back as a colour, mix in colour space, then store the value the
  // bitmap maps that colour to.
  if (coverage >= 255) {
    b.Put(x, y, b.ValueOf(color));
    return;
  }
  COLORREF under = b.ColorOf(b.Get(x, y));
  b.Put(x, y,
        b.ValueOf(RGB(Mix(GetRValue(color), GetRValue(under), coverage),
                      Mix(GetGValue(color), GetGValue(under), coverage),
                      Mix(GetBValue(color), GetBValue(under), coverage))));
}

// Fills a rectangle of bitmap coordinates, clipped.
void Fill(BitmapObject& b, RECT r, const RECT& clip, COLORREF color) {
  // Every pixel inside the clip is written at full coverage, replacing what was there.
  r = Intersect(r, clip);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) Blend(b, x, y, color, 255);
}

// A line of text after "&" prefixes: the characters shown and the one underlined (-1: none).
struct Shown {
  std::string text;
  int underlined = -1;
};

Shown StripPrefixes(std::string_view raw, bool prefixes) {
  Shown s;
  if (!prefixes) {
    s.text = raw;
    return s;
  }
  // "&&" gives one literal "&", "&x" keeps x and marks its place, and a lone "&" at the end is
  // dropped. With several prefixes the last one wins, so "a&b&c" shows "abc" with index 2
  // underlined.
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '&' && i + 1 < raw.size()) {
      ++i;
      if (raw[i] != '&') s.underlined = int(s.text.size());
    } else if (raw[i] == '&') {
      continue;
    }
    s.text += raw[i];
  }
  return s;
}

// Draws a line with its cell's top-left corner at (x, y) of the target's context, clipped to clip (bitmap
// coordinates); dx, when given, holds each character's advance in pixels.
void DrawLine(const Target& t, SizedFont& f, int x, int y, const Shown& line, COLORREF color, const RECT& clip,
              const int* dx) {
  // A context with no bitmap target draws nothing.
  if (!t.bitmap) return;
  BitmapObject& b = *t.bitmap;
  std::vector<long> pens;
  int width = f.Layout(line.text, &pens);
  // The caller's advances replace the font's. Each pen becomes the sum of the earlier dx values in
  // 26.6, and the width becomes their total. dx must hold one entry per character.
  if (dx) {
    long pen = 0;
    for (size_t i = 0; i < pens.size(); ++i) {
      pens[i] = pen;
      pen += long(dx[i]) << 6;
    }
    width = int(pen >> 6);
  }
  // y is the top of the cell, so the baseline lies ascent pixels below it. t.dx and t.dy carry the
  // surface offset and viewport origin into bitmap coordinates.
  const int originX = t.dx + x, baseline = t.dy + y + f.ascent;
  for (size_t i = 0; i < line.text.size(); ++i) {
    const Glyph& g = f.GlyphOf(static_cast<unsigned char>(line.text[i]));
    if (g.coverage.empty()) continue;
    // The pen is rounded from 26.6 to whole pixels: a pen of 330 gives (330 + 32) >> 6 = 5. The
    // glyph's top is measured upward from the baseline.
    const int left = originX + int((pens[i] + 32) >> 6) + g.left, top = baseline - g.top;
    // Glyphs wholly outside the clip are skipped. For the rest, x0..x1 and y0..y1 cut the coverage
    // to the part inside the clip.
    if (left >= clip.right || top >= clip.bottom || left + g.width <= clip.left || top + g.rows <= clip.top) continue;
    const int x0 = std::max<int>(0, clip.left - left), x1 = std::min<int>(g.width, clip.right - left);
    const int y0 = std::max<int>(0, clip.top - top), y1 = std::min<int>(g.rows, clip.bottom - top);
    for (int row = y0; row < y1; ++row) {
      const uint8_t* cov = g.coverage.data() + size_t(row) * size_t(g.width);
      // Pixels with zero coverage are left untouched, so the background shows through.
      for (int col = x0; col < x1; ++col)
        if (cov[col]) Blend(b, left + col, top + row, color, cov[col]);
    }
  }
  // Rules grow one pixel thicker per 16 pixels of em: em 11 gives 1 and em 40 gives 2.
  const int thickness = std::max(1, f.em / 16);
  auto rule = [&](int from, int to, int at) { Fill(b, RECT{from, at, to, at + thickness}, clip, color); };
  // The underline sits a third of the descent below the baseline, at least one pixel. Strike-out
  // sits three tenths of the ascent above the baseline.
  const int underlineAt = baseline + std::max(1, f.descent / 3);
  if (f.underline) rule(originX, originX + width, underlineAt);
  if (f.strikeOut) rule(originX, originX + width, baseline - f.ascent * 3 / 10);
  // The prefix underline spans only the marked character, from its pen to the end of its own font
  // advance, even when dx was given.
  if (line.underlined >= 0 && size_t(line.underlined) < pens.size()) {
    const int from = originX + int((pens[size_t(line.underlined)] + 32) >> 6);
    const Glyph& g = f.GlyphOf(static_cast<unsigned char>(line.text[size_t(line.underlined)]));
    rule(from, from + int((g.advance + 32) >> 6), underlineAt);
  }
}

// The context, its target and font for a text call; false (last error set) for a bad context.
struct TextCall {
  DeviceContext* context = nullptr;
  Target target;
  SizedFont* font = nullptr;
  COLORREF textColor = 0, bkColor = 0;
  bool opaque = false;
};

// The font reference stays valid only while the drawing lock is held, and every caller takes the
// lock before calling this. Both colours are resolved here, so palette indices become RGB once per
// call.
bool Begin(HDC dc, TextCall& call) {
  call.context = FindGdi<DeviceContext>(dc);
  if (!call.context) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  TargetOf(call.context, call.target);
  call.font = &SizedFontFor(SelectedFont(dc));
  call.textColor = ResolveColor(call.context, call.context->textColor);
  call.bkColor = ResolveColor(call.context, call.context->bkColor);
  call.opaque = call.context->bkMode == OPAQUE;
  return true;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Breaks a paragraph into lines no wider than width at spaces; a word wider than the line keeps a line.
// Widths add up (no kerning), so each word is measured once.
void BreakWords(SizedFont& f, std::string_view paragraph, int width, bool prefixes, std::vector<std::string>& out) {
  // Widths are kept in 26.6 and rounded only when compared, so the rounding of many glyphs does
  // not add up.
  const long space = f.GlyphOf(' ').advance;
  std::string line;
  long lineWidth = 0;  // 26.6
  size_t i = 0;
  // The loop runs while i is at most the size, so an empty paragraph, or one ending in a space,
  // still yields a last empty word, and at least one line is always pushed.
  while (i <= paragraph.size()) {
    size_t end = paragraph.find(' ', i);
    if (end == std::string_view::npos) end = paragraph.size();
    std::string_view word = paragraph.substr(i, end - i);
    long wordWidth = 0;
    // The word is measured without its "&" prefixes but stored raw, because prefixes are stripped
    // later, line by line.
    for (unsigned char c : StripPrefixes(word, prefixes).text) wordWidth += f.GlyphOf(c).advance;
    // The first word on a line never breaks, so a word wider than the line gets a line of its own.
    // With a 40 px line (2560), a 3 px space (192) and a 12 px word (768), (2560 + 192 + 768 + 32)
    // >> 6 = 55, so at width 50 the word starts a new line.
    if (!line.empty() && ((lineWidth + space + wordWidth + 32) >> 6) > width) {
      out.push_back(std::move(line));
      line = std::string(word);
      lineWidth = wordWidth;
    } else {
      if (!line.empty()) {
        line += ' ';
        lineWidth += space;
      }
      line += word;
      lineWidth += wordWidth;
    }
    i = end + 1;
  }
  out.push_back(std::move(line));
}

// Shortens a line that does not fit to the longest start that fits followed by "...".
void EndEllipsis(SizedFont& f, Shown& line, int width) {
  std::vector<long> pens;
  if (f.Layout(line.text, &pens) <= width) return;
  const long dots = 3 * f.GlyphOf('.').advance;
  size_t keep = pens.size();
  // Characters are dropped from the end until what is left plus three dots fits. If nothing fits,
  // the line becomes "..." alone.
  while (keep > 0 &&
         ((pens[keep - 1] + f.GlyphOf(static_cast<unsigned char>(line.text[keep - 1])).advance + dots + 32) >> 6) >
             width)
    --keep;
  line.text = line.text.substr(0, keep) + "...";
  // An underline on a character that was cut off is dropped.
  if (line.underlined >= int(keep)) line.underlined = -1;
}

}  // namespace

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_unique<FontObject>();
  object->font = *font;
  // The face name is forced to end inside the array, so later reads of it stay within LF_FACESIZE
  // bytes.
  object->font.lfFaceName[LF_FACESIZE - 1] = 0;
  // Only adding to the object table needs the lock; the font object is built before it.
  auto lock = DrawLock();
  return reinterpret_cast<HFONT>(AddGdiObject(std::move(object)));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face) {
  // Aggregate initialization zero-fills lfFaceName, and strncpy copies at most LF_FACESIZE - 1
  // bytes, so the name always ends in a zero.
  LOGFONTA f{height,
             width,
             escapement,
             orientation,
             weight,
             BYTE(italic),
             BYTE(underline),
             BYTE(strikeOut),
             BYTE(charSet),
             BYTE(outPrecision),
             BYTE(clipPrecision),
             BYTE(quality),
             BYTE(pitchAndFamily),
             {}};
  if (face) std::strncpy(f.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&f);
}

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const int* dx) {
  auto lock = DrawLock();
  TextCall call;
  if (!Begin(dc, call)) return FALSE;
  // A null text is drawn as empty. Otherwise exactly count bytes are used, without stopping at a
  // zero byte.
  std::string_view s = text ? std::string_view(text, count) : std::string_view();
  const Target& t = call.target;
  RECT clip = t.clip;
  // ETO_CLIPPED intersects the target's clip with the caller's rectangle, moved into bitmap
  // coordinates.
  if (rect && (options & ETO_CLIPPED)) clip = Intersect(clip, Offset(*rect, t.dx, t.dy));
  if (t.bitmap) {
    // The ETO_OPAQUE fill is clipped only to the target, so it covers the whole rectangle even
    // without ETO_CLIPPED.
    if (rect && (options & ETO_OPAQUE)) Fill(*t.bitmap, Offset(*rect, t.dx, t.dy), t.clip, call.bkColor);
    // In OPAQUE background mode the text cell is filled first and the glyphs are blended over it.
    // The cell is as wide as the laid-out text, or as the sum of dx when dx is given.
    if (call.opaque) {
      int width = call.font->Layout(s, nullptr);
      if (dx) {
        width = 0;
        for (size_t i = 0; i < s.size(); ++i) width += dx[i];
      }
      Fill(*t.bitmap, RECT{t.dx + x, t.dy + y, t.dx + x + width, t.dy + y + call.font->Height()}, clip, call.bkColor);
    }
    DrawLine(t, *call.font, x, y, Shown{std::string(s), -1}, call.textColor, clip, dx);
  }
  // The call is logged whether or not there was a bitmap to draw into.
  LogCall(t, "TextOut", Format("%d,%d ", {x, y}) + Quoted(s) + " " + ColorText(call.textColor));
  return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
  // A negative count is refused here because ExtTextOutA takes the count unsigned.
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOutA(dc, x, y, 0, nullptr, text, UINT(count), nullptr);
}

int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto lock = DrawLock();
  TextCall call;
  if (!Begin(dc, call)) return 0;
  // A negative count means the text ends at its first zero byte.
  std::string_view s = !text ? std::string_view() : count < 0 ? std::string_view(text) : std::string_view(text, count);
  SizedFont& f = *call.font;
  const bool prefixes = !(format & DT_NOPREFIX);
  const int width = rect->right - rect->left;

  std::vector<std::string> raw;
  if (format & DT_SINGLELINE) {
    raw.emplace_back(s);
  } else {
    size_t i = 0;
    while (true) {
      size_t end = s.find_first_of("\r\n", i);
      std::string_view paragraph = s.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
      if (format & DT_WORDBREAK)
        BreakWords(f, paragraph, width, prefixes, raw);
      else
        raw.emplace_back(paragraph);
      if (end == std::string_view::npos) break;
      // "\r\n" counts as one break; a lone "\r" or a lone "\n" counts as one break each.
      i = end + (s[end] == '\r' && end + 1 < s.size() && s[end + 1] == '\n' ? 2 : 1);
      // A break at the very end adds no empty last line: "ab\n" is one line, while "\n" alone is
      // one empty line.
      if (i >= s.size()) break;
    }
  }
  std::vector<Shown> lines;
  int widest = 0;
  for (const std::string& r : raw) {
    lines.push_back(StripPrefixes(r, prefixes));
    // The ellipsis is applied before the widest line is taken, so DT_CALCRECT reports the
    // shortened width.
    if (format & DT_END_ELLIPSIS) EndEllipsis(f, lines.back(), width);
    widest = std::max(widest, f.Layout(lines.back().text, nullptr));
  }
  const int lineHeight = f.Height(), total = lineHeight * int(lines.size());
  // DT_CALCRECT only measures: the rectangle is resized to the widest line and the height of all
  // lines, and nothing is drawn.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }
  int top = rect->top;
  // Vertical placement applies only to single-line text; other text starts at the top. With a
  // rectangle 40 tall and a line height of 14, DT_VCENTER puts the top 13 below rect->top.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM)
      top = rect->bottom - lineHeight;
  }
  const Target& t = call.target;
  // Without DT_NOCLIP the text is also cut to the formatting rectangle.
  RECT clip = (format & DT_NOCLIP) ? t.clip : Intersect(t.clip, Offset(*rect, t.dx, t.dy));
  int y = top;
  for (const Shown& line : lines) {
    int lineWidth = f.Layout(line.text, nullptr);
    int x = (format & DT_CENTER)  ? rect->left + (width - lineWidth) / 2
            : (format & DT_RIGHT) ? rect->right - lineWidth
                                  : rect->left;
    if (t.bitmap) {
      if (call.opaque)
        Fill(*t.bitmap, RECT{t.dx + x, t.dy + y, t.dx + x + lineWidth, t.dy + y + lineHeight}, clip, call.bkColor);
      DrawLine(t, f, x, y, line, call.textColor, clip, nullptr);
    }
    y += lineHeight;
  }
  LogCall(t, "DrawText",
          RectText(rect->left, rect->top, width, rect->bottom - rect->top) + " " + Quoted(s) + " " +
              ColorText(call.textColor));
  // The result is the height from the rectangle's top to the bottom of the text: 13 + 14 = 27 in
  // the centred example.
  return (top - rect->top) + total;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size) {
  // A null text is allowed only with a zero count, and is then measured as empty.
  if (!size || count < 0 || (!text && count > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto lock = DrawLock();
  TextCall call;
  if (!Begin(dc, call)) return FALSE;
  *size = SIZE{call.font->Layout(std::string_view(text ? text : "", size_t(count)), nullptr), call.font->Height()};
  return TRUE;
}

namespace {

TEXTMETRICA MetricsOf(SizedFont& f) {
  TEXTMETRICA m{};
  m.tmHeight = f.Height();
  m.tmAscent = f.ascent;
  m.tmDescent = f.descent;
  // Internal leading is the part of the cell height above the em, never negative.
  m.tmInternalLeading = std::max(0, f.Height() - f.em);
  m.tmAveCharWidth = f.averageWidth;
  m.tmMaxCharWidth = f.maxWidth;
  m.tmWeight = f.weight;
  m.tmDigitizedAspectX = m.tmDigitizedAspectY = 96;
  m.tmFirstChar = 0x20;
  m.tmLastChar = 0xFF;
  m.tmDefaultChar = '?';
  m.tmBreakChar = ' ';
  m.tmItalic = f.italic;
  m.tmUnderlined = f.underline;
  m.tmStruckOut = f.strikeOut;
  // Bytes are read as CP1250, which this charset and the range from 0x20 to 0xFF describe.
  m.tmCharSet = EASTEUROPE_CHARSET;
  return m;
}

}  // namespace

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
  if (!metrics) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto lock = DrawLock();
  TextCall call;
  if (!Begin(dc, call)) return FALSE;
  *metrics = MetricsOf(*call.font);
  return TRUE;
}

// This takes the lock itself because the sized font returned by SizedFontFor is valid only while
// the lock is held.
SIZE MeasureTextInFont(const LOGFONTA& font, const std::string& text) {
  auto lock = DrawLock();
  SizedFont& f = SizedFontFor(font);
  return SIZE{f.Layout(text, nullptr), f.Height()};
}

TEXTMETRICA TextMetricsOfFont(const LOGFONTA& font) {
  auto lock = DrawLock();
  return MetricsOf(SizedFontFor(font));
}
