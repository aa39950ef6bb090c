// Fonts and text: logical fonts, and text drawn and measured in the font selected into a context. Glyphs
// come from FreeType over the machine's TrueType fonts: Liberation Sans stands for the sans-serif faces the
// forms name ("MS Sans Serif", "Tahoma", "Arial", ...), Liberation Serif and Liberation Mono for serif and
// fixed-pitch faces. A negative height is the em in pixels, a positive one the cell (ascent + descent); 0 is
// the default (11 pixels); ems are clamped to 512 pixels. Weights from FW_SEMIBOLD up draw bold. Text is CP1250; it is
// drawn in the context's text colour, on its background colour when the background mode is OPAQUE. A context without a
// font of its own draws in "MS Sans Serif" at -11. Text drawn on a window context is written to the drawing
// log ("TextOut TLabel 8,4 \"Next\" #000000").
#pragma once
#include <string>

#include "platform/winapi/WinTypes.h"

constexpr int LF_FACESIZE = 32;
constexpr LONG FW_DONTCARE = 0, FW_NORMAL = 400, FW_SEMIBOLD = 600, FW_BOLD = 700;
constexpr BYTE DEFAULT_CHARSET = 1, EASTEUROPE_CHARSET = 238;

struct LOGFONTA {
  LONG lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
  BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
};

struct TEXTMETRICA {
  LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading, tmAveCharWidth, tmMaxCharWidth, tmWeight,
      tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
  BYTE tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar, tmItalic, tmUnderlined, tmStruckOut, tmPitchAndFamily,
      tmCharSet;
};

HFONT CreateFontIndirectA(const LOGFONTA* font);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face);

// ExtTextOutA's options.
constexpr UINT ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004;
// DrawTextA's format.
constexpr UINT DT_TOP = 0x0000, DT_LEFT = 0x0000, DT_CENTER = 0x0001, DT_RIGHT = 0x0002, DT_VCENTER = 0x0004,
               DT_BOTTOM = 0x0008, DT_WORDBREAK = 0x0010, DT_SINGLELINE = 0x0020, DT_EXPANDTABS = 0x0040,
               DT_NOCLIP = 0x0100, DT_CALCRECT = 0x0400, DT_NOPREFIX = 0x0800, DT_END_ELLIPSIS = 0x8000;

// Draws a line of text with its cell's top-left corner at the point.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
// TextOutA with options: ETO_OPAQUE fills the rectangle with the background colour first, ETO_CLIPPED keeps
// the text inside it; dx (when given) holds each character's advance.
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const int* dx);
// Formats text in the rectangle: lines broken at line feeds (not with DT_SINGLELINE) and, with DT_WORDBREAK,
// between words that would pass the right edge; aligned left, centred or right, and with DT_SINGLELINE
// vertically centred or at the bottom; "&" underlines the next character ("&&" is one "&") unless
// DT_NOPREFIX; DT_END_ELLIPSIS ends a line that does not fit with "..."; clipped to the rectangle unless
// DT_NOCLIP. DT_CALCRECT draws nothing and sets the rectangle's right and bottom to the text's extent.
// Answers the height of the text (count -1: up to the terminating zero).
int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);

// The same metrics without a context, for layout code that measures in a font it has not selected.
SIZE MeasureTextInFont(const LOGFONTA& font, const std::string& text);
TEXTMETRICA TextMetricsOfFont(const LOGFONTA& font);
// The font file a face name is drawn with (empty when the machine has none).
std::string FontFileForFace(const std::string& face, bool bold, bool italic);
