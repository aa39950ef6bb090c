// Text drawn and measured in the real font: widths against Pillow's FreeType layout of the same font file,
// and the ink text leaves in a bitmap.
#include <gtest/gtest.h>

#include <memory>

#include "platform/components/Graphics.h"
#include "platform/runtime/Cp1250.h"
#include "platform/testing/FontOracle.h"
#include "platform/winapi/Bitmaps.h"
#include "platform/winapi/Fonts.h"
#include "platform/winapi/GdiObjects.h"
#include "platform/winapi/LastError.h"

namespace {

// Measures and draws text through the platform's font layer and checks the results against an
// outside FreeType reader and against the pixels that text leaves in a bitmap. FontCase names a
// face, a negative height that the reader takes as a positive em, and styles; the first test
// measures every face and text both ways. Further tests check the clamp on huge heights and that a
// device context answers in its selected font. The rest cover DrawTextA's clipping, alignment,
// opaque box, word breaks, ellipsis, prefix handling and DT_CALCRECT. Sheet is a white bitmap
// whose Ink scan gives the bounds of the non-white pixels.
struct FontCase {
  const char* face;
  int height;
  TFontStyles style;
};

TEST(TextMetrics, WidthsAndHeightsAreFreeTypesAsPillowReadsThem) {
  const FontCase fonts[] = {{"MS Sans Serif", -11, 0},
                            {"Tahoma", -11, fsBold},
                            {"Arial", -16, 0},
                            {"Courier New", -13, 0},
                            {"MS Sans Serif", -11, fsItalic}};
  // _cp gives the accented literal as code page 1250 bytes; the empty text is measured as well.
  const std::string texts[] = {"Next >",
                               "The quick brown fox jumps over the lazy dog",
                               "WAV  iiii mmmm 0123456789",
                               "Árvíztűrő tükörfúrógép – ŐŰ"_cp,
                               "AVAToWa",
                               ""};
  std::vector<testing_support::TFontQuery> queries;
  std::vector<std::pair<int, int>> ours;
  for (const FontCase& c : fonts) {
    TFont font;
    font.SetName(c.face);
    font.SetHeight(c.height);
    font.SetStyle(c.style);
    // A face or style with no font file fails here, before any measuring.
    ASSERT_FALSE(FontFileForFace(c.face, c.style & fsBold, c.style & fsItalic).empty()) << c.face;
    for (const std::string& text : texts) {
      // The outside reader takes the em as a positive size, so height -11 is queried as 11.
      queries.push_back({c.face, -c.height, bool(c.style & fsBold), bool(c.style & fsItalic), text});
      ours.emplace_back(TextWidthOf(font, text), TextHeightOf(font));
    }
  }
  // One batched call returns a width and height for each query, in query order, and these are
  // compared pair by pair below.
  std::vector<std::pair<int, int>> pillow = testing_support::FreeTypeExtents(queries);
  ASSERT_EQ(pillow.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(queries[i].face + " " + std::to_string(queries[i].em) + " " + queries[i].text);
    EXPECT_EQ(ours[i], pillow[i]);
  }
  // The sentence must measure wider than "Next >", so zeros for every text on both sides cannot
  // pass.
  EXPECT_GT(ours[1].first, ours[0].first);
}

TEST(TextMetrics, HugeHeightsAreClampedAndManySizesMeasureAlike) {
  LOGFONTA huge{}, largest{}, plain{};
  // -100000 must measure exactly as -512, the largest size compared.
  huge.lfHeight = -100000;
  largest.lfHeight = -512;
  plain.lfHeight = -11;
  EXPECT_EQ(MeasureTextInFont(huge, "W").cx, MeasureTextInFont(largest, "W").cx);
  EXPECT_EQ(TextMetricsOfFont(huge).tmHeight, TextMetricsOfFont(largest).tmHeight);
  const SIZE before = MeasureTextInFont(plain, "Measured again");
  // Two hundred other sizes are measured in between, and -11 must give the same size afterwards,
  // so measuring one size does not alter another's result.
  for (int h = 1; h <= 200; ++h) {
    LOGFONTA f{};
    f.lfHeight = -h;
    MeasureTextInFont(f, "x");
  }
  const SIZE after = MeasureTextInFont(plain, "Measured again");
  EXPECT_EQ(after.cx, before.cx);
  EXPECT_EQ(after.cy, before.cy);
}

TEST(TextMetrics, ContextCallsAnswerInTheSelectedFont) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT big = CreateFontA(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  SIZE plain{}, large{};
  // Before any SelectObject the context answers in its default font, whose line is 13 pixels high.
  ASSERT_TRUE(GetTextExtentPoint32A(dc, "Hello", 5, &plain));
  HGDIOBJ old = SelectObject(dc, AsGdiObject(big));
  ASSERT_TRUE(GetTextExtentPoint32A(dc, "Hello", 5, &large));
  TEXTMETRICA m{};
  ASSERT_TRUE(GetTextMetricsA(dc, &m));
  LOGFONTA bold{};
  bold.lfHeight = -20;
  bold.lfWeight = FW_BOLD;
  EXPECT_EQ(large.cx, MeasureTextInFont(bold, "Hello").cx);
  EXPECT_EQ(large.cy, m.tmHeight);
  EXPECT_EQ(m.tmAscent + m.tmDescent, m.tmHeight);
  EXPECT_EQ(m.tmWeight, FW_BOLD);
  EXPECT_EQ(plain.cy, 13);
  EXPECT_GT(large.cx, plain.cx);
  // A font handle passed as a context must fail and set ERROR_INVALID_HANDLE; setting a value
  // first shows that the call itself wrote the error.
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GetTextExtentPoint32A(reinterpret_cast<HDC>(big), "x", 1, &plain));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  // The old font is selected back before the created one is deleted, since a GDI object is not
  // deleted while it is selected.
  SelectObject(dc, old);
  DeleteObject(big);
  DeleteDC(dc);
}

// A white 32-bit bitmap to draw text on, and where the ink went.
struct Sheet {
  std::unique_ptr<TBitmap> bitmap{TBitmap::Create()};
  explicit Sheet(int w = 160, int h = 60) {
    bitmap->SetSize(w, h);
    bitmap->Canvas()->Brush()->SetColor(clWhite);
    bitmap->Canvas()->FillRect(RECT{0, 0, w, h});
  }
  HDC dc() { return bitmap->Canvas()->Handle(); }
  // The bounds of pixels that are not white (empty when none), and how many are exactly the colour.
  RECT Ink(TColor color, int* exact = nullptr) {
    // Starts inverted, left at the width and right at 0, so the first inked pixel sets all four
    // edges; a lone pixel at 3,4 gives 3,4,4,5, and a white sheet stays Empty.
    RECT r{bitmap->Width(), bitmap->Height(), 0, 0};
    if (exact) *exact = 0;
    for (int y = 0; y < bitmap->Height(); ++y)
      for (int x = 0; x < bitmap->Width(); ++x) {
        TColor c = bitmap->Pixels(x, y);
        if (c == clWhite) continue;
        if (exact && c == color) ++*exact;
        r = RECT{std::min<LONG>(r.left, x), std::min<LONG>(r.top, y), std::max<LONG>(r.right, x + 1),
                 std::max<LONG>(r.bottom, y + 1)};
      }
    return r;
  }
};

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

TEST(TextDrawing, InkIsTheTextColourInsideTheRectangleAndNothingOutsideWhenClipped) {
  const std::string text = "Clipped text runs past its box";
  struct Case {
    UINT format;
    bool clipped;
  } cases[] = {{DT_SINGLELINE | DT_NOPREFIX, true}, {DT_SINGLELINE | DT_NOCLIP, false}};
  for (const Case& c : cases) {
    Sheet sheet;
    SetTextColor(sheet.dc(), RGB(0, 0, 128));
    SetBkMode(sheet.dc(), TRANSPARENT);
    RECT box{10, 10, 60, 40};
    DrawTextA(sheet.dc(), text.c_str(), -1, &box, c.format);
    int exact = 0;
    // RGB(0,0,128) puts 128 in the third byte, so the text colour as a TColor is 0x800000.
    RECT ink = sheet.Ink(TColor(0x800000), &exact);
    ASSERT_FALSE(Empty(ink));
    EXPECT_GT(exact, 0) << "fully covered pixels are the text colour";
    for (int y = 0; y < sheet.bitmap->Height(); ++y)
      for (int x = 0; x < sheet.bitmap->Width(); ++x) {
        // Every inked pixel lies between white and the text colour (edges are blends of the two).
        TColor c = sheet.bitmap->Pixels(x, y);
        // A blend of white 255,255,255 and 0,0,128 keeps red equal to green, with blue at least
        // 128 and at least red.
        int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        EXPECT_TRUE(r == g && b >= r && b >= 128) << x << "," << y << " " << std::hex << c;
      }
    EXPECT_GE(ink.left, 10);
    EXPECT_GE(ink.top, 10);
    // Clipped ink stays inside the 10,10,60,40 box; with DT_NOCLIP the line runs past the box's
    // right edge.
    if (c.clipped) {
      EXPECT_LE(ink.right, 60);
      EXPECT_LE(ink.bottom, 40);
    } else {
      EXPECT_GT(ink.right, 60);
    }
  }
}

TEST(TextDrawing, AlignmentsPlaceTheLineAndTheBackgroundModeDecidesTheBox) {
  TFont font;
  const int width = TextWidthOf(font, "Mid");
  struct Case {
    UINT format;
    int expectLeft;  // where the text's cell starts
  } cases[] = {{DT_SINGLELINE, 20},
               {DT_SINGLELINE | DT_CENTER, 20 + (100 - width) / 2},
               {DT_SINGLELINE | DT_RIGHT, 120 - width}};
  for (const Case& c : cases) {
    Sheet sheet;
    SetBkMode(sheet.dc(), OPAQUE);
    SetBkColor(sheet.dc(), RGB(255, 255, 0));
    RECT box{20, 5, 120, 45};
    int height = DrawTextA(sheet.dc(), "Mid", 3, &box, c.format | DT_VCENTER);
    // RGB(255,255,0) as a TColor is 0x00FFFF, so this reads the opaque background box.
    RECT yellow = sheet.Ink(TColor(0x00FFFF));
    EXPECT_EQ(yellow.left, c.expectLeft);
    EXPECT_EQ(yellow.right - yellow.left, width);
    // DT_VCENTER puts the 13-pixel line in the 40-pixel box at 5 + 27 / 2 = 18, and DrawTextA
    // returns 13 + 13 = 26, the line's bottom measured from the box top.
    EXPECT_EQ(yellow.top, 5 + (40 - 13) / 2);
    EXPECT_EQ(yellow.bottom - yellow.top, 13);
    EXPECT_EQ(height, (40 - 13) / 2 + 13);
  }
  Sheet clear;
  SetBkMode(clear.dc(), TRANSPARENT);
  TextOutA(clear.dc(), 4, 4, "Mid", 3);
  int exact = 0;
  // Colour 0 is black, the default text colour; with TRANSPARENT the ink is glyphs only, smaller
  // than the cell.
  RECT ink = clear.Ink(0, &exact);
  EXPECT_LT(ink.right - ink.left, width + 1);
  EXPECT_LT(ink.bottom - ink.top, 13) << "no background box";
}

TEST(TextDrawing, WordBreakEllipsisPrefixAndCalcRect) {
  TFont font;
  const std::string text = "one two three four five six";
  RECT calc{0, 0, 60, 0};
  Sheet sheet;
  int height = DrawTextA(sheet.dc(), text.c_str(), -1, &calc, DT_WORDBREAK | DT_CALCRECT);
  // Wrapped in 60 pixels, the height is a whole number of 13-pixel lines, at least three of them.
  EXPECT_EQ(height % 13, 0);
  EXPECT_GE(height / 13, 3);
  EXPECT_LE(calc.right, 60);
  EXPECT_EQ(calc.bottom, height);
  EXPECT_TRUE(Empty(sheet.Ink(0))) << "DT_CALCRECT draws nothing";

  RECT one{0, 0, 1000, 0};
  DrawTextA(sheet.dc(), text.c_str(), -1, &one, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(one.right, TextWidthOf(font, text));
  EXPECT_EQ(one.bottom, 13);

  RECT wrapped{0, 0, 60, 200};
  SetBkMode(sheet.dc(), TRANSPARENT);
  DrawTextA(sheet.dc(), text.c_str(), -1, &wrapped, DT_WORDBREAK);
  RECT ink = sheet.Ink(0);
  EXPECT_LE(ink.right, 60);
  EXPECT_GT(ink.bottom, 26);

  Sheet ellipsis;
  SetBkMode(ellipsis.dc(), TRANSPARENT);
  RECT narrow{0, 0, 50, 20};
  // DT_NOCLIP would let a too-long line show past 50, so ink inside 50 means the ellipsis
  // shortened it.
  DrawTextA(ellipsis.dc(), text.c_str(), -1, &narrow, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
  EXPECT_LE(ellipsis.Ink(0).right, 50) << "the line was shortened, not clipped";

  RECT prefixed{0, 0, 0, 0}, plain{0, 0, 0, 0};
  DrawTextA(sheet.dc(), "&Next", -1, &prefixed, DT_SINGLELINE | DT_CALCRECT);
  DrawTextA(sheet.dc(), "&Next", -1, &plain, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  // The prefix & is not counted unless DT_NOPREFIX keeps it as a character.
  EXPECT_EQ(prefixed.right, TextWidthOf(font, "Next"));
  EXPECT_EQ(plain.right, TextWidthOf(font, "&Next"));
}

TEST(TextDrawing, CanvasDrawsInItsFontColourAndSize) {
  Sheet sheet(200, 60);
  TCanvas* canvas = sheet.bitmap->Canvas();
  canvas->Font()->SetColor(clRed);
  canvas->Font()->SetHeight(-24);
  canvas->Brush()->SetStyle(bsClear);
  canvas->TextOut(5, 5, "Big");
  int exact = 0;
  RECT ink = sheet.Ink(clRed, &exact);
  EXPECT_GT(exact, 20);
  EXPECT_GT(ink.bottom - ink.top, 14);
  EXPECT_LE(ink.right, 5 + canvas->TextWidth("Big") + 1);
  // This LOGFONTA sets only height -24 and weight FW_NORMAL; the remaining fields are zero.
  EXPECT_EQ(canvas->TextHeight("Big"), TextMetricsOfFont(LOGFONTA{-24, 0, 0, 0, FW_NORMAL}).tmHeight);
}

}  // namespace
