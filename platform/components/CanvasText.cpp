// Fonts' GDI handles, text metrics in the real font, and text on canvases.
#include <algorithm>
#include <cstring>

#include "platform/components/Graphics.h"
#include "platform/winapi/Bitmaps.h"
#include "platform/winapi/Fonts.h"
#include "platform/winapi/GdiObjects.h"

namespace {

// The font's Height goes straight into lfHeight. In GDI a negative height asks for the character
// height and a positive one for the cell height. Each style bit maps to the weight or to one flag.
LOGFONTA LogFontOf(const TFont& font) {
  LOGFONTA f{};
  f.lfHeight = font.Height();
  f.lfWeight = (font.Style() & fsBold) ? FW_BOLD : FW_NORMAL;
  f.lfItalic = (font.Style() & fsItalic) ? 1 : 0;
  f.lfUnderline = (font.Style() & fsUnderline) ? 1 : 0;
  f.lfStrikeOut = (font.Style() & fsStrikeOut) ? 1 : 0;
  f.lfCharSet = DEFAULT_CHARSET;
  // At most LF_FACESIZE - 1 bytes are copied, so the zero-initialised last byte always stays a
  // terminator, even for a long name.
  std::strncpy(f.lfFaceName, font.Name().c_str(), LF_FACESIZE - 1);
  return f;
}

}  // namespace

TFont::~TFont() { FreeHandle(); }

// The GDI font is made on first use and cached until FreeHandle.
HFONT TFont::Handle() {
  if (!handle_) {
    LOGFONTA f = LogFontOf(*this);
    handle_ = CreateFontIndirectA(&f);
  }
  return handle_;
}

void TFont::FreeHandle() {
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
}

// These measure from the font description alone, not through any canvas context, so they work on a
// canvas without a handle.
int TextWidthOf(const TFont& font, const std::string& text) { return MeasureTextInFont(LogFontOf(font), text).cx; }

int TextHeightOf(const TFont& font) { return TextMetricsOfFont(LogFontOf(font)).tmHeight; }

// The text argument is ignored: every string gets the font's tmHeight.
int TCanvas::TextHeight(const std::string&) const { return TextHeightOf(*font_); }

namespace {

// Writes the text at x, y in the font's colour on the brush's (none where the brush is clear).
void WriteText(HDC dc, TFont& font, TBrush& brush, int x, int y, UINT options, const RECT* rect,
               const std::string& text) {
  // The caller's previously selected object is put back after writing, so the context does not
  // keep this font selected.
  HGDIOBJ old = SelectObject(dc, AsGdiObject(font.Handle()));
  SetTextColor(dc, COLORREF(ColorToRGB(font.Color())));
  SetBkColor(dc, COLORREF(ColorToRGB(brush.Color())));
  // With a clear brush the mode is TRANSPARENT, so the background colour set just above has no
  // effect.
  SetBkMode(dc, brush.Style() == bsClear ? TRANSPARENT : OPAQUE);
  ExtTextOutA(dc, x, y, options, rect, text.data(), UINT(text.size()), nullptr);
  SelectObject(dc, old);
}

}  // namespace

void TCanvas::TextOut(int x, int y, const std::string& text) {
  HDC dc = DrawingHandle();
  Changing();
  WriteText(dc, *font_, *brush_, x, y, 0, nullptr, text);
  Changed();
}

void TCanvas::TextRect(const RECT& rect, int x, int y, const std::string& text) {
  HDC dc = DrawingHandle();
  Changing();
  // The text is always clipped to the rectangle. Unless the brush is clear, ETO_OPAQUE also fills
  // the whole rectangle in the brush colour, which WriteText sets as the background colour.
  UINT options = ETO_CLIPPED | (brush_->Style() == bsClear ? 0 : ETO_OPAQUE);
  WriteText(dc, *font_, *brush_, x, y, options, &rect, text);
  Changed();
}

int TCanvas::DrawText(const std::string& text, RECT& rect, UINT format) {
  HDC dc = DrawingHandle();
  Changing();
  HGDIOBJ old = SelectObject(dc, AsGdiObject(font_->Handle()));
  SetTextColor(dc, COLORREF(ColorToRGB(font_->Color())));
  // Drawing is always transparent and the brush is not used. The previous background mode and font
  // are restored afterwards. The return value is DrawTextA's height, and the rectangle may be
  // updated, for example with DT_CALCRECT.
  int mode = SetBkMode(dc, TRANSPARENT);
  int height = DrawTextA(dc, text.data(), int(text.size()), &rect, format);
  SetBkMode(dc, mode);
  SelectObject(dc, old);
  Changed();
  return height;
}
