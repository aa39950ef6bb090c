// Fonts' GDI handles, text metrics in the real font, and text on canvases.
#include <algorithm>
#include <cstring>

#include "platform/components/Graphics.h"
#include "platform/winapi/Bitmaps.h"
#include "platform/winapi/Fonts.h"
#include "platform/winapi/GdiObjects.h"

namespace {

LOGFONTA LogFontOf(const TFont& font) {
  LOGFONTA f{};
  f.lfHeight = font.Height();
  f.lfWeight = (font.Style() & fsBold) ? FW_BOLD : FW_NORMAL;
  f.lfItalic = (font.Style() & fsItalic) ? 1 : 0;
  f.lfUnderline = (font.Style() & fsUnderline) ? 1 : 0;
  f.lfStrikeOut = (font.Style() & fsStrikeOut) ? 1 : 0;
  f.lfCharSet = DEFAULT_CHARSET;
  std::strncpy(f.lfFaceName, font.Name().c_str(), LF_FACESIZE - 1);
  return f;
}

}  // namespace

TFont::~TFont() { FreeHandle(); }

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

int TextWidthOf(const TFont& font, const std::string& text) { return MeasureTextInFont(LogFontOf(font), text).cx; }

int TextHeightOf(const TFont& font) { return TextMetricsOfFont(LogFontOf(font)).tmHeight; }

int TCanvas::TextHeight(const std::string&) const { return TextHeightOf(*font_); }

void TCanvas::TextOut(int x, int y, const std::string& text) {
  HDC dc = DrawingHandle();
  Changing();
  HGDIOBJ old = SelectObject(dc, AsGdiObject(font_->Handle()));
  SetTextColor(dc, COLORREF(ColorToRGB(font_->Color())));
  SetBkColor(dc, COLORREF(ColorToRGB(brush_->Color())));
  SetBkMode(dc, brush_->Style() == bsClear ? TRANSPARENT : OPAQUE);
  ExtTextOutA(dc, x, y, 0, nullptr, text.data(), UINT(text.size()), nullptr);
  SelectObject(dc, old);
  Changed();
}

void TCanvas::TextRect(const RECT& rect, int x, int y, const std::string& text) {
  HDC dc = DrawingHandle();
  Changing();
  HGDIOBJ old = SelectObject(dc, AsGdiObject(font_->Handle()));
  SetTextColor(dc, COLORREF(ColorToRGB(font_->Color())));
  SetBkColor(dc, COLORREF(ColorToRGB(brush_->Color())));
  SetBkMode(dc, brush_->Style() == bsClear ? TRANSPARENT : OPAQUE);
  UINT options = ETO_CLIPPED | (brush_->Style() == bsClear ? 0 : ETO_OPAQUE);
  ExtTextOutA(dc, x, y, options, &rect, text.data(), UINT(text.size()), nullptr);
  SelectObject(dc, old);
  Changed();
}

int TCanvas::DrawText(const std::string& text, RECT& rect, UINT format) {
  HDC dc = DrawingHandle();
  Changing();
  HGDIOBJ old = SelectObject(dc, AsGdiObject(font_->Handle()));
  SetTextColor(dc, COLORREF(ColorToRGB(font_->Color())));
  int mode = SetBkMode(dc, TRANSPARENT);
  int height = DrawTextA(dc, text.data(), int(text.size()), &rect, format);
  SetBkMode(dc, mode);
  SelectObject(dc, old);
  Changed();
  return height;
}
