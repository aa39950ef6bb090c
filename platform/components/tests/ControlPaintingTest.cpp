// What the controls paint, read back from the PNG pictures of their windows by Pillow.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/components/Application.h"
#include "platform/components/ComCtrls.h"
#include "platform/components/ControlPainting.h"
#include "platform/components/ImgList.h"
#include "platform/components/automation/TestDriver.h"
#include "platform/components/tests/TestForms.h"
#include "platform/runtime/Clock.h"
#include "platform/testing/PictureOracle.h"
#include "platform/testing/TestMachine.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/MenuLoop.h"
#include "platform/winapi/WindowPictures.h"
#include "platform/winapi/Windows.h"

namespace {

using formtest::TTestDialog;
using testing_support::TPicture;

// Each test runs under the virtual clock against a shown, pumped TTestDialog and saves its
// pictures into a folder under the test machine's root.
class Painting : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClockMode(TClockMode::Virtual);
    dialog = NewObject<TTestDialog>(Application);
    dialog->Show();
    driver = std::make_unique<TFormDriver>(dialog);
    driver->Pump();
    folder = machine.Root() + "/pictures";
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    // Turns recording off again, since the menu test turns it on.
    RecordWindowPictures(false);
    if (dialog) dialog->Free();
    SetClockMode(TClockMode::Real);
  }
  // The dialog's window repainted and read back.
  TPicture Picture() {
    // Saves pictures of the windows and keeps only the dialog's, found by name suffix; if none is
    // found, an empty picture comes back after a failure is recorded, and the callers' format
    // assertion then stops.
    std::vector<std::string> files = SaveWindowPictures(folder, "step");
    for (const std::string& f : files)
      if (f.ends_with("-TTestDialog.png")) return testing_support::ReadPicture(folder + "/" + f);
    ADD_FAILURE() << "no picture of the dialog";
    return TPicture{};
  }
  // A control's bounds in the picture of its form.
  RECT InPicture(TControl* control) {
    // The picture covers the whole window, frame included, so the control's origin goes through
    // its parent's client coordinates to the screen and then becomes relative to the window
    // rectangle.
    RECT window{};
    GetWindowRect(dialog->Handle(), &window);
    POINT origin{control->Left(), control->Top()};
    ClientToScreen(control->Parent()->Handle(), &origin);
    const int x = origin.x - window.left, y = origin.y - window.top;
    return RECT{x, y, x + control->Width(), y + control->Height()};
  }

  testing_support::TestMachine machine;
  TTestDialog* dialog = nullptr;
  std::unique_ptr<TFormDriver> driver;
  std::string folder;
};

// Half-open: right and bottom lie outside.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// A 40 by 13 label whose caption is far wider must clip it: red pixels must appear only within its
// bounds.
TEST_F(Painting, ALabelsTextIsInItsFontColourInsideItsBoundsAndNowhereElseWhenClipped) {
  auto* label = NewObject<TLabel>(dialog);
  label->SetParent(dialog->Notebook->Page(0));
  label->SetAutoSize(false);
  label->SetBounds(200, 200, 40, 13);
  label->Font()->SetColor(clRed);
  label->SetCaption("A caption much wider than its label");
  TPicture picture = Picture();
  ASSERT_EQ(picture.format, "PNG");
  const RECT bounds = InPicture(label);
  int inside = 0, exact = 0, outside = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t c = picture.Rgb(x, y);
      const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
      // Smoothed edge pixels count as red when red leads both other channels by more than 40: r
      // 200, g 120, b 120 counts, r 150, g 120 does not.
      const bool reddish = r > g + 40 && r > b + 40;
      if (Inside(bounds, x, y)) {
        inside += reddish;
        exact += c == 0xFF0000;
      } else {
        outside += reddish;
      }
    }
  EXPECT_GT(inside, 30);
  EXPECT_GT(exact, 0) << "fully covered pixels are the font colour";
  EXPECT_EQ(outside, 0);
}

// The default button must show a black outline on all four edges; the other button has no outline,
// so its raised edge starts at its outer pixels.
TEST_F(Painting, TheDefaultButtonHasABlackFrameAndAPlainButtonARaisedEdge) {
  dialog->bnNext->SetDefault(true);
  dialog->bnExit->SetDefault(false);
  // The exit button must not be active, or it could be drawn as the default.
  ASSERT_FALSE(dialog->bnExit->Active());
  TPicture picture = Picture();
  ASSERT_EQ(picture.format, "PNG");
  const RECT next = InPicture(dialog->bnNext), exit = InPicture(dialog->bnExit);
  for (int x = next.left; x < next.right; ++x) {
    EXPECT_EQ(picture.Rgb(x, next.top), 0u) << x;
    EXPECT_EQ(picture.Rgb(x, next.bottom - 1), 0u) << x;
  }
  for (int y = next.top; y < next.bottom; ++y) {
    EXPECT_EQ(picture.Rgb(next.left, y), 0u) << y;
    EXPECT_EQ(picture.Rgb(next.right - 1, y), 0u) << y;
  }
  // Inside the frame the raised edge begins: white top-left, dark bottom-right.
  EXPECT_EQ(picture.Rgb(next.left + 3, next.top + 1), 0xFFFFFFu);
  // With no frame, the white edge lies on the exit button's outermost row and column.
  EXPECT_EQ(picture.Rgb(exit.left + 3, exit.top), 0xFFFFFFu);
  EXPECT_EQ(picture.Rgb(exit.left, exit.top + 3), 0xFFFFFFu);
  EXPECT_NE(picture.Rgb(exit.left + 3, exit.bottom - 1), 0xFFFFFFu);
  // Its caption is drawn in the button text colour inside the face.
  int dark = 0;
  // The 3-pixel inset skips the frame and the edge, so only caption pixels count.
  for (int y = next.top + 3; y < next.bottom - 3; ++y)
    for (int x = next.left + 3; x < next.right - 3; ++x) dark += picture.Rgb(x, y) == 0;
  EXPECT_GT(dark, 5);
}

// The bitmap sets TColor 0x0000FF on the left half, and the picture reads it back as Rgb 0xFF0000:
// TColor keeps red in its low byte, while Rgb keeps it in its high byte.
TEST_F(Painting, AnImageDrawsItsBitmapAtItsPlace) {
  auto* image = NewObject<TImage>(dialog);
  image->SetParent(dialog->Notebook->Page(0));
  image->SetBounds(300, 200, 20, 10);
  std::unique_ptr<TBitmap> bitmap(TBitmap::Create());
  bitmap->SetSize(20, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) bitmap->SetPixels(x, y, x < 10 ? TColor(0x0000FF) : TColor(0xFF0000));
  image->Picture()->SetGraphic(bitmap.release());
  TPicture picture = Picture();
  ASSERT_EQ(picture.format, "PNG");
  const RECT at = InPicture(image);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(picture.Rgb(at.left + x, at.top + y), x < 10 ? 0xFF0000u : 0x0000FFu) << x << "," << y;
}

// The inner panel reaches past its parent, so its lime may show only up to the parent's client
// edge. Example: client right 58 pixels past the parent's left, and inner left at 30, gives 28 ×
// 20 = 560 lime pixels.
TEST_F(Painting, AChildWindowShowsOnlyInsideItsParent) {
  auto* outer = NewObject<TPanel>(dialog);
  outer->SetParent(dialog->Notebook->Page(0));
  outer->SetBounds(300, 100, 60, 40);
  outer->SetColor(clRed);
  auto* inner = NewObject<TPanel>(dialog);
  inner->SetParent(outer);
  inner->SetBounds(30, 10, 100, 20);
  inner->SetColor(clLime);
  inner->SetBevelOuter(bvNone);
  TPicture picture = Picture();
  ASSERT_EQ(picture.format, "PNG");
  const RECT parent = InPicture(outer);
  int lime = 0, escaped = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      if (picture.Rgb(x, y) == 0x00FF00) Inside(parent, x, y) ? ++lime : ++escaped;
  POINT corner{0, 0};
  ClientToScreen(outer->Handle(), &corner);
  RECT window{}, client{};
  GetWindowRect(dialog->Handle(), &window);
  GetClientRect(outer->Handle(), &client);
  const int clientRight = corner.x - window.left + client.right;
  const int innerLeft = parent.left + 30;
  ASSERT_LT(innerLeft, clientRight);
  EXPECT_EQ(lime, (clientRight - innerLeft) * 20) << "to the right edge of the parent's client area";
  EXPECT_EQ(escaped, 0);
}

// Item 1 of the sorted list is beta; the list drops one pixel below the box, one text height per
// row, so beta's row is the second.
TEST_F(Painting, AComboBoxShowsItsTextClosedAndItsListDroppedDown) {
  TComboBox* combo = dialog->cbChoice;
  combo->SetItemIndex(1);  // sorted: alpha, beta, gamma
  const RECT box = InPicture(combo);
  // Counts pixels of the colour this test takes as the highlight, in the box's columns and
  // anywhere below it.
  auto highlightBelow = [&](const TPicture& picture) {
    int count = 0;
    for (int y = box.bottom; y < picture.height; ++y)
      for (int x = box.left; x < box.right; ++x) count += picture.Rgb(x, y) == 0x0A246A;
    return count;
  };
  auto textIn = [&](const TPicture& picture, const RECT& r) {
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) count += picture.Rgb(x, y) == 0;
    return count;
  };
  TPicture closed = Picture();
  ASSERT_EQ(closed.format, "PNG");
  // The last 18 pixels are left out so that the arrow part isn't counted as text.
  EXPECT_GT(textIn(closed, RECT{box.left + 2, box.top + 2, box.right - 18, box.bottom - 2}), 5) << "beta";
  EXPECT_EQ(highlightBelow(closed), 0);
  combo->SetDroppedDown(true);
  TPicture dropped = Picture();
  const int row = TextHeightOf(*combo->Font());
  // The selected item's row is highlighted (its text aside), and no other place below the box.
  const RECT selected{box.left + 1, box.bottom + 1 + row, box.right - 1, box.bottom + 1 + 2 * row};
  int inRow = 0;
  for (int y = selected.top; y < selected.bottom; ++y)
    for (int x = selected.left; x < selected.right; ++x) inRow += dropped.Rgb(x, y) == 0x0A246A;
  // More than half of the row area, since the caption pixels in it are not highlight-coloured.
  EXPECT_GT(inRow, (selected.right - selected.left) * row / 2);
  // Equal counts mean no highlight anywhere below the box except the selected row.
  EXPECT_EQ(highlightBelow(dropped), inRow);
  EXPECT_GT(textIn(dropped, RECT{box.left, box.bottom + 1, box.right, box.bottom + 1 + row}), 5) << "alpha";
  EXPECT_GT(textIn(dropped, RECT{box.left, box.bottom + 1 + 2 * row, box.right, box.bottom + 1 + 3 * row}), 5)
      << "gamma";
  // Closes the list again before teardown frees the dialog.
  combo->SetDroppedDown(false);
}

TEST_F(Painting, ToolButtonsShowTheirImagesCaptionsAndDisabledLook) {
  auto* bar = NewObject<TToolBar>(dialog);
  bar->SetAlign(alNone);
  bar->SetParent(dialog->Notebook->Page(0));
  bar->SetBounds(200, 150, 300, 40);
  // A single solid green 16 by 16 image shared by both buttons.
  std::unique_ptr<TImageList> images(TImageList::CreateSize(16, 16));
  std::unique_ptr<TBitmap> strip(TBitmap::Create());
  strip->SetSize(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) strip->SetPixels(x, y, TColor(0x00C000));
  images->AddMasked(strip.get(), clNone);
  bar->SetImages(images.get());
  bar->SetShowCaptions(true);
  bar->SetList(true);
  TToolButton* buttons[2];
  for (int i = 0; i < 2; ++i) {
    buttons[i] = NewObject<TToolButton>(bar);
    buttons[i]->SetLeft(10000);
    buttons[i]->SetParent(bar);
    buttons[i]->SetCaption(i ? "Off" : "Mail");
    buttons[i]->SetImageIndex(0);
    buttons[i]->SetAutoSize(true);
  }
  buttons[1]->SetEnabled(false);
  TPicture picture = Picture();
  ASSERT_EQ(picture.format, "PNG");
  RECT barBox = InPicture(bar);
  POINT offset = bar->ClientOffset();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // Button bounds are in the bar's client coordinates, so the bar's picture position and its
    // client offset are added.
    RECT b = buttons[i]->BoundsRect();
    b = RECT{barBox.left + offset.x + b.left, barBox.top + offset.y + b.top, barBox.left + offset.x + b.right,
             barBox.top + offset.y + b.bottom};
    int green = 0, black = 0, shadow = 0;
    for (int y = b.top; y < b.bottom; ++y)
      for (int x = b.left; x < b.right; ++x) {
        green += picture.Rgb(x, y) == 0x00C000;
        const uint32_t c = picture.Rgb(x, y);
        // Dark counts pixels with all channels below 0x60, so smoothed caption pixels count too.
        black += (c >> 16 & 0xFF) < 0x60 && (c >> 8 & 0xFF) < 0x60 && (c & 0xFF) < 0x60;
        shadow += picture.Rgb(x, y) == 0x808080;
      }
    if (i == 0) {
      // The enabled button shows all 256 image pixels; the disabled one shows none, and at least
      // as many shadow-colour pixels.
      EXPECT_EQ(green, 16 * 16) << "the image whole";
      EXPECT_GT(black, 10) << "the caption";
    } else {
      EXPECT_EQ(green, 0) << "a disabled image is embossed";
      EXPECT_GE(shadow, 16 * 16) << "in the shadow colour, the caption too";
    }
  }
}

TEST_F(Painting, AnOpenMenuIsPicturedWithItsCaptionAndIcon) {
  TObjectPtr<TPopupMenu> menu(NewObject<TPopupMenu>(nullptr));
  auto* images = NewObject<TImageList>(menu.get(), 16, 16);
  std::unique_ptr<TBitmap> icon(TBitmap::Create());
  icon->SetSize(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) icon->SetPixels(x, y, TColor(0x00C000));
  images->AddMasked(icon.get(), clNone);
  menu->SetImages(images);
  auto* item = NewObject<TMenuItem>(menu.get());
  item->SetCaption("&Open the file");
  item->SetImageIndex(0);
  menu->Items()->Add(item);
  // With recording on, the popup's window is pictured while it is open.
  RecordWindowPictures(true);
  ScriptMenuChoice({""});
  // Near the screen's bottom edge: a top-level window paints all of its surface, on the screen or not.
  menu->Popup(10, GetSystemMetrics(SM_CYSCREEN) - 5);
  std::vector<std::string> files = SaveWindowPictures(folder, "menu");
  std::string file;
  for (const std::string& f : files)
    if (f.ends_with("-menu.png")) file = f;
  ASSERT_FALSE(file.empty()) << testing::PrintToString(files);
  // In this fresh folder the menu's picture is the first step, numbered 000.
  EXPECT_TRUE(file.starts_with("000-menu-")) << file;
  TPicture picture = testing_support::ReadPicture(folder + "/" + file);
  ASSERT_EQ(picture.format, "PNG");
  int green = 0, text = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      // The icon must lie wholly left of x 20, and the caption's black pixels are counted only
      // from x 22.
      green += picture.Rgb(x, y) == 0x00C000 && x < 20;
      text += picture.Rgb(x, y) == 0 && x >= 22;
    }
  EXPECT_EQ(green, 16 * 16) << "the icon whole, left of the caption";
  EXPECT_GT(text, 20) << "the caption in the menu text colour";
}

// Steps number from 000 in order; a step name turns its separators and dots into single dashes, so
// "click bnNext/../x" becomes "click-bnNext-x".
TEST_F(Painting, PicturesAreNumberedByStepAndNamedByStepAndWindow) {
  std::vector<std::string> first = SaveWindowPictures(folder, "start");
  std::vector<std::string> second = SaveWindowPictures(folder, "click bnNext/../x");
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0], "000-start-TTestDialog.png");
  EXPECT_EQ(second[0], "001-click-bnNext-x-TTestDialog.png");
  RECT window{};
  GetWindowRect(dialog->Handle(), &window);
  for (const std::string& f : {first[0], second[0]}) {
    TPicture picture = testing_support::ReadPicture(folder + "/" + f);
    EXPECT_EQ(picture.format, "PNG") << f;
    EXPECT_EQ(picture.mode, "RGB") << f;
    // A picture is the size of the whole window rectangle.
    EXPECT_EQ(picture.width, window.right - window.left);
    EXPECT_EQ(picture.height, window.bottom - window.top);
  }
  // Clearing the last error first shows that the failed save into a missing folder set it, and no
  // file may appear.
  SetLastError(0);
  EXPECT_FALSE(SaveWindowPicture(dialog->Handle(), folder + "/missing/x.png"));
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_FALSE(std::filesystem::exists(folder + "/missing/x.png"));
}

}  // namespace
