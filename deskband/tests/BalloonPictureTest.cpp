// The picture of a balloon window, read back by Pillow: only its shape shows, and its tail points at the
// anchor.
#include <gtest/gtest.h>

#include "deskband/vekBalloonForm.h"
#include "platform/components/Application.h"
#include "platform/components/StdCtrls.h"
#include "platform/testing/PictureOracle.h"
#include "platform/testing/TestMachine.h"
#include "platform/winapi/WindowPictures.h"
#include "platform/winapi/Windows.h"

namespace {

TEST(BalloonPicture, TheTailPointsAtTheAnchorAndOnlyTheShapeShows) {
  testing_support::TestMachine machine;
  struct Case {
    TBalloonDirection direction;
    bool tailAbove;  // the body lies below the anchor
    int tipX;        // in the window
  } cases[] = {{bdBottomLeft, true, 206}, {bdBottomRight, true, 20}, {bdTopLeft, false, 206}, {bdTopRight, false, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.direction));
    TBalloonForm* balloon = TBalloonForm::Create(nullptr);
    balloon->SetAnchor(POINT{500, 300});
    balloon->SetDirection(c.direction);
    auto* label = NewObject<TLabel>(balloon);
    label->SetParent(balloon);
    label->SetBounds(20, c.tailAbove ? 30 : 10, 150, 13);
    label->Font()->SetColor(clBlue);
    label->SetTransparent(true);
    label->SetCaption("News from the provider");
    balloon->ShowBalloon();
    Application->ProcessPendingMessages();
    RedrawWindow(balloon->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const std::string file = machine.Root() + "/balloon.png";
    ASSERT_TRUE(SaveWindowPicture(balloon->Handle(), file));
    testing_support::TPicture p = testing_support::ReadPicture(file);
    ASSERT_EQ(p.mode, "RGBA");
    ASSERT_EQ(p.width, 226);
    ASSERT_EQ(p.height, 66);
    RECT window{};
    GetWindowRect(balloon->Handle(), &window);
    EXPECT_EQ(window.left + c.tipX, 500) << "the tip is at the anchor's x";
    EXPECT_EQ(c.tailAbove ? window.top : window.bottom, 300) << "the tip's edge is at the anchor's y";
    // The row nearest the tip that shows anything holds the tip: a few pixels at its x, black outline.
    const int step = c.tailAbove ? 1 : -1;
    int row = c.tailAbove ? 0 : p.height - 1;
    auto shown = [&](int x, int y) { return p.At(x, y) >> 24 == 0xFF; };
    auto anyShown = [&](int y) {
      for (int x = 0; x < p.width; ++x)
        if (shown(x, y)) return true;
      return false;
    };
    while (!anyShown(row)) row += step;
    EXPECT_LE(std::abs(row - (c.tailAbove ? 0 : p.height - 1)), 2);
    for (int x = 0; x < p.width; ++x)
      if (shown(x, row)) {
        EXPECT_LE(std::abs(x - c.tipX), 1) << x;
        EXPECT_EQ(p.Rgb(x, row), 0u) << "the outline at the tip";
      }
    // Along the tail (20 rows) the shape stays within the 20 pixels on the tip's side; the body is wider.
    const int towards = c.tipX > 100 ? -1 : 1;
    for (int k = 2; k < 18; ++k)
      for (int x = 0; x < p.width; ++x)
        if (shown(x, row + step * k)) {
          const int d = (x - c.tipX) * towards;
          EXPECT_TRUE(d >= -1 && d <= 21) << x << " on row " << row + step * k;
        }
    const int middle = c.tailAbove ? 43 : 23;
    EXPECT_TRUE(shown(0, middle) && shown(225, middle)) << "the body spans the window";
    EXPECT_FALSE(shown(0, c.tailAbove ? 20 : 45)) << "a rounded corner";
    EXPECT_EQ(p.Rgb(113, middle), uint32_t(ColorToRGB(clInfoBk) & 0xFF) << 16 | (ColorToRGB(clInfoBk) & 0xFF00) |
                                      (ColorToRGB(clInfoBk) >> 16 & 0xFF));
    int blue = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) blue += p.Rgb(x, y) == 0x0000FF;
    EXPECT_GT(blue, 10) << "the label's text";
    balloon->Free();
  }
}

}  // namespace
