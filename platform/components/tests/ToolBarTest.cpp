/*
 * Exercises TToolBar and TToolButton on a shown form. It covers button sizes from images, captions
 * and style; the order kept from each button's Left; the client area left by edge borders; clicks
 * arriving as reflected notifications; custom drawing; links cleared when images, menus or buttons
 * go away; and the automation driver's lookup by caption or hint. The fixture makes a 400 by 100
 * form, a TFormDriver over it, and a 300 by 29 bar at 10,10. Add appends a button by placing it at
 * Left 10000 before parenting it. MessageCounter wraps the bar's WindowProc to record messages at
 * CN_BASE and above, and mouse input is followed by a pump through the driver.
 */
#include <gtest/gtest.h>

#include <utility>

#include "platform/components/Application.h"
#include "platform/components/ComCtrls.h"
#include "platform/components/Forms.h"
#include "platform/components/ImgList.h"
#include "platform/components/Menus.h"
#include "platform/components/automation/TestDriver.h"
#include "platform/runtime/Cp1250.h"
#include "platform/testing/FontOracle.h"
#include "platform/winapi/Input.h"
#include "platform/winapi/MenuLoop.h"
#include "platform/winapi/MessageQueue.h"

using namespace std::string_literals;

namespace {

class ToolBars : public ::testing::Test {
 protected:
  void SetUp() override {
    form = TCustomForm::CreateNew<TForm>(Application);
    form->SetBounds(0, 0, 400, 100);
    form->Show();
    driver = std::make_unique<TFormDriver>(form);
    bar = NewObject<TToolBar>(form);
    bar->SetName("tbMain");
    bar->SetAlign(alNone);
    // The bar is not aligned, so its size stays what the edge and width tests read.
    bar->SetBounds(10, 10, 300, 29);
    bar->SetParent(form);
  }
  void TearDown() override {
    if (form) form->Free();
    // Clears any menu script and records a test left behind.
    ScriptMenuChoice({});
    ClearMenuRecords();
  }
  TToolButton* Add(const std::string& name, const std::string& caption, TToolButtonStyle style = tbsButton) {
    auto* b = NewObject<TToolButton>(bar);
    b->SetName(name);
    // Left 10000, set before parenting, places the new button after every existing one.
    b->SetLeft(10000);
    b->SetParent(bar);
    b->SetCaption(caption);
    b->SetStyle(style);
    return b;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < bar->ButtonCount(); ++i) names.push_back(bar->Buttons(i)->Name());
    return names;
  }
  // Clicks a point of the button (its client coordinates) with the mouse.
  void ClickAt(TToolButton* b, int x, int y) {
    // The bar's window coordinates include its edges, so ClientOffset is added: with the default
    // top edge, a click at 5,5 on a button at 0,0 lands at 5,7.
    POINT offset = bar->ClientOffset();
    SimulateMouseClick(bar->Handle(), POINT{b->Left() + x + offset.x, b->Top() + y + offset.y});
    driver->Pump();
  }
  TForm* form = nullptr;
  TToolBar* bar = nullptr;
  std::unique_ptr<TFormDriver> driver;
};

TEST_F(ToolBars, WidthsOfButtonsFollowCaptionsImagesAndStyle) {
  std::unique_ptr<TImageList> small(TImageList::CreateSize(16, 16));
  std::unique_ptr<TImageList> wide(TImageList::CreateSize(24, 20));
  // Caption widths in the default font, read from the font file by an independent reader.
  std::vector<std::pair<int, int>> text = testing_support::FreeTypeExtents(
      {{"MS Sans Serif", 11, false, false, "Mail"}, {"MS Sans Serif", 11, false, false, "Súgó"_cp}});
  ASSERT_EQ(text.size(), 2u);
  const int mail = text[0].first, sugo = text[1].first;
  // Expected widths: 23 for a bare face; an image plus 7 (16 gives 23, 24 gives 31); image + 4 +
  // caption + 7 for a caption beside the image; the larger of image and caption plus 7 for a
  // caption below; 14 more for a drop-down arrow; and 8 for autosized dividers and separators.
  struct Case {
    const char* what;
    TImageList* images;
    bool showCaptions, list;
    std::string caption;
    TToolButtonStyle style;
    bool autoSize;
    int width;  // set before AutoSize
    int expected;
  } cases[] = {
      {"empty face", nullptr, false, false, "", tbsButton, true, 0, 23},
      {"image only", small.get(), false, false, "Mail", tbsButton, true, 0, 23},
      {"wide image", wide.get(), false, false, "", tbsButton, true, 0, 31},
      {"caption right of image", small.get(), true, true, "Mail", tbsButton, true, 0, 16 + 4 + mail + 7},
      {"accelerator not counted", small.get(), true, true, "&Mail", tbsButton, true, 0, 16 + 4 + mail + 7},
      {"caption without images", nullptr, true, true, "Mail", tbsButton, true, 0, mail + 7},
      {"caption below image", small.get(), true, false, "Mail", tbsButton, true, 0, std::max(16, mail) + 7},
      {"short caption below image", small.get(), true, false, "i", tbsButton, true, 0, 16 + 7},
      {"empty caption", small.get(), true, true, "", tbsButton, true, 0, 16 + 7},
      {"non-Latin caption", nullptr, true, true, "Súgó"_cp, tbsButton, true, 0, sugo + 7},
      {"drop-down arrow", small.get(), false, false, "", tbsDropDown, true, 0, 23 + 14},
      {"check", small.get(), false, false, "", tbsCheck, true, 0, 23},
      {"fixed width", small.get(), true, true, "Mail", tbsButton, false, 40, 40},
      {"divider", small.get(), true, true, "", tbsDivider, true, 30, 8},
      {"fixed divider", nullptr, false, false, "", tbsDivider, false, 12, 12},
      {"separator", nullptr, false, false, "", tbsSeparator, true, 0, 8},
  };
  for (const Case& c : cases) {
    bar->SetImages(c.images);
    bar->SetShowCaptions(c.showCaptions);
    bar->SetList(c.list);
    TToolButton* b = Add("btnCase", c.caption, c.style);
    // Width goes in before AutoSize, so the fixed case keeps 40 and the autosized divider shows
    // its 30 replaced by 8.
    if (c.width) b->SetWidth(c.width);
    b->SetAutoSize(c.autoSize);
    EXPECT_EQ(b->Width(), c.expected) << c.what;
    // Freed each round so that every case measures a lone button.
    b->Free();
  }
}

TEST_F(ToolBars, ButtonHeightFollowsImagesAndCaptionsBelowThem) {
  std::unique_ptr<TImageList> tall(TImageList::CreateSize(24, 24));
  TToolButton* b = Add("btnOne", "Mail");
  // Heights: 22 before images, 30 with 24-pixel images, 24 + 13 + 8 = 45 once captions sit below,
  // and 30 again as a list.
  EXPECT_EQ(b->Height(), 22);
  bar->SetImages(tall.get());
  EXPECT_EQ(b->Height(), 30);
  bar->SetShowCaptions(true);
  EXPECT_EQ(b->Height(), 24 + 13 + 8) << "captions below the images";
  bar->SetList(true);
  EXPECT_EQ(b->Height(), 30);
  bar->SetEdgeBorders(ebTop | ebBottom);
  bar->SetAutoSize(true);
  // An autosized bar is its buttons' height plus 2 for each of the top and bottom edges.
  EXPECT_EQ(bar->Height(), 30 + 4);
}

TEST_F(ToolBars, ButtonsLineUpInTheOrderOfTheirLeft) {
  TToolButton* a = Add("btnA", "");
  TToolButton* b = Add("btnB", "");
  TToolButton* d = Add("divOne", "", tbsDivider);
  d->SetAutoSize(true);
  TToolButton* c = Add("btnC", "");
  c->SetWidth(40);
  EXPECT_EQ(Names(), (std::vector<std::string>{"btnA", "btnB", "divOne", "btnC"})) << "Left 10000 appends";
  // Lefts pack from 0 in order: 23-wide buttons at 0 and 23, the 8-wide divider at 46, then btnC
  // at 54.
  EXPECT_EQ(a->Left(), 0);
  EXPECT_EQ(b->Left(), 23);
  EXPECT_EQ(d->Left(), 46);
  EXPECT_EQ(c->Left(), 54);
  EXPECT_EQ(c->Width(), 40);

  auto* first = NewObject<TToolButton>(bar);
  first->SetName("btnFirst");
  first->SetParent(bar);  // Left 0: before every button
  EXPECT_EQ(Names(), (std::vector<std::string>{"btnFirst", "btnA", "btnB", "divOne", "btnC"}));
  // btnFirst takes 23 pixels at the front, so btnC moves from 54 to 77.
  EXPECT_EQ(c->Left(), 77);

  c->SetLeft(30);  // onto btnA's place: before btnB
  EXPECT_EQ(Names(), (std::vector<std::string>{"btnFirst", "btnA", "btnC", "btnB", "divOne"}));
  // Left 30 falls inside btnA's 23 to 46, so btnC goes after it at 46, and btnB follows btnC's 40
  // pixels at 86.
  EXPECT_EQ(c->Left(), 46);
  EXPECT_EQ(b->Left(), 86);

  b->Hide();
  EXPECT_EQ(d->Left(), 86) << "a hidden button takes no room";
  // 90,5 lies in the divider's 86 to 94 now that btnB is hidden.
  EXPECT_EQ(bar->ButtonAtPos(POINT{90, 5}), d);
  a->Free();
  EXPECT_EQ(Names(), (std::vector<std::string>{"btnFirst", "btnC", "btnB", "divOne"}));
  // Freeing btnA closes the gap: btnC moves to 23, and btnB's index drops to 2.
  EXPECT_EQ(c->Left(), 23);
  EXPECT_EQ(b->Index(), 2);
}

TEST_F(ToolBars, ClientWidthIsTheWidthLessTheEdges) {
  // Edges take 2 pixels per side with both inner and outer styles, 1 with only an outer style, and
  // none with neither style or with no borders; the default top edge gives 29 - 2 = 27 high and an
  // offset of 0,2.
  struct Case {
    TEdgeBorders borders;
    TEdgeStyle inner, outer;
    int clientWidth, clientHeight;
    POINT offset;
  } cases[] = {
      {ebTop, esRaised, esLowered, 300, 27, {0, 2}},  // the defaults
      {ebLeft | ebTop | ebRight | ebBottom, esRaised, esLowered, 296, 25, {2, 2}},
      {ebLeft | ebRight, esNone, esLowered, 298, 29, {1, 0}},
      {ebLeft | ebTop | ebRight | ebBottom, esNone, esNone, 300, 29, {0, 0}},
      {0, esRaised, esRaised, 300, 29, {0, 0}},
  };
  for (const Case& c : cases) {
    bar->SetEdgeBorders(c.borders);
    bar->SetEdgeInner(c.inner);
    bar->SetEdgeOuter(c.outer);
    EXPECT_EQ(bar->ClientWidth(), c.clientWidth) << c.borders << ' ' << c.inner << ' ' << c.outer;
    EXPECT_EQ(bar->ClientHeight(), c.clientHeight) << c.borders << ' ' << c.inner << ' ' << c.outer;
    EXPECT_EQ(bar->ClientOffset().x, c.offset.x);
    EXPECT_EQ(bar->ClientOffset().y, c.offset.y);
  }
  // A bar made as wide as its buttons: their widths plus the edges.
  bar->SetEdgeBorders(ebLeft | ebRight);
  Add("btnA", "");
  Add("btnB", "", tbsDropDown)->SetAutoSize(true);
  // The edge width is read back as Width minus ClientWidth, here 2 + 2 for the left and right
  // edges, and added to 23 and the drop-down's 23 + 14 = 37.
  bar->SetWidth(23 + 37 + (bar->Width() - bar->ClientWidth()));
  EXPECT_EQ(bar->Width(), 23 + 37 + 4);
  EXPECT_EQ(bar->ClientWidth(), 60);
}

// Counts what reaches the bar's WindowProc from the reflected range up, as a subclass wrapping it does:
// CN_COMMAND, and the code of each CN_NOTIFY (custom drawing only when asked for).
struct MessageCounter {
  explicit MessageCounter(TToolBar* bar, bool paints = false) {
    TWndMethod inner = bar->WindowProc;
    // Records first, then always forwards to the captured previous WindowProc, so the bar still
    // handles each message.
    bar->WindowProc = [this, inner, paints](TMessage& m) {
      if (m.Msg == CN_NOTIFY) {
        // CN_NOTIFY carries the NMHDR in LParam, and its code is what gets recorded.
        UINT code = reinterpret_cast<NMHDR*>(m.LParam)->code;
        if (code != NM_CUSTOMDRAW || paints) seen.push_back(code);
      } else if (m.Msg >= CN_BASE) {
        seen.push_back(m.Msg);
      }
      inner(m);
    };
  }
  std::vector<UINT> seen;
};

TEST_F(ToolBars, ClicksOfEachStyleReachTheBarAsReflectedNotifications) {
  bar->SetEdgeBorders(ebLeft | ebTop);  // clicks land past the edges
  auto* menu = NewObject<TPopupMenu>(form);
  menu->SetName("pmButton");
  auto* item = NewObject<TMenuItem>(menu);
  item->SetCaption("Első"_cp);
  menu->Items()->Add(item);
  std::vector<std::string> clicks;
  item->OnClick = [&](TObject*) { clicks.push_back("item"); };

  TToolButton* plain = Add("btnPlain", "Plain");
  TToolButton* menuButton = Add("btnMenu", "Menu");
  menuButton->SetDropdownMenu(menu);
  TToolButton* split = Add("btnSplit", "Split", tbsDropDown);
  split->SetDropdownMenu(menu);
  split->SetAutoSize(true);
  TToolButton* check = Add("btnCheck", "Check", tbsCheck);
  for (TToolButton* b : {plain, menuButton, split, check})
    b->OnClick = [&clicks, b](TObject* sender) {
      EXPECT_EQ(sender, b);
      clicks.push_back(b->Name() + (b->Down() ? " down" : ""));
    };
  MessageCounter counter(bar);
  // Two scripted popups: the first picks Első and the second picks nothing.
  ScriptMenuChoice({"Első"_cp, ""});

  driver->Click("Plain");
  EXPECT_EQ(clicks, (std::vector<std::string>{"btnPlain"}));
  driver->Click("Menu");  // drops the menu down, no click; the chosen item runs
  EXPECT_EQ(clicks, (std::vector<std::string>{"btnPlain", "item"}));
  ClickAt(split, 5, 5);                   // the body
  // Three pixels in from the right edge lies inside the 14-pixel arrow.
  ClickAt(split, split->Width() - 3, 5);  // the arrow: the menu, dismissed
  driver->Click("Check");
  driver->Click("Check");
  // The arrow adds no click, and Down is read after the toggle: down on the first Check click, up
  // on the second.
  EXPECT_EQ(clicks, (std::vector<std::string>{"btnPlain", "item", "btnSplit", "btnCheck down", "btnCheck"}));
  EXPECT_FALSE(check->Down());

  std::vector<TMenuRecord> shown = MenuRecords();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].menuName, "pmButton");
  // Two pixels right of and below the button's bottom-left corner, in screen coordinates.
  POINT corner = bar->ClientToScreen(POINT{menuButton->Left() + 2, menuButton->Top() + menuButton->Height() + 2});
  EXPECT_EQ(shown[0].at.x, corner.x) << "below the button's left corner";
  EXPECT_EQ(shown[0].at.y, corner.y);
  // The popup component is the split button, the last one to drop the menu.
  EXPECT_EQ(menu->PopupComponent(), split);
  // One entry per press: CN_COMMAND for Plain, TBN_DROPDOWN for Menu, CN_COMMAND for Split's body,
  // TBN_DROPDOWN for its arrow, and CN_COMMAND for each Check click.
  EXPECT_EQ(counter.seen,
            (std::vector<UINT>{CN_COMMAND, TBN_DROPDOWN, CN_COMMAND, TBN_DROPDOWN, CN_COMMAND, CN_COMMAND}));
}

TEST_F(ToolBars, PressesThatAreNoClicks) {
  TToolButton* a = Add("btnA", "");
  TToolButton* b = Add("btnB", "");
  TToolButton* gap = Add("divGap", "", tbsDivider);
  int clicks = 0;
  a->OnClick = b->OnClick = gap->OnClick = [&](TObject*) { ++clicks; };
  MessageCounter counter(bar);
  b->SetEnabled(false);
  // The disabled btnB and the divider click nothing, while both presses on btnA count, even the
  // one near its right edge, giving 2.
  ClickAt(b, 5, 5);
  ClickAt(gap, 2, 5);
  ClickAt(a, 5, 5);
  ClickAt(a, a->Width() - 3, 5);  // a plain button has no arrow
  EXPECT_EQ(clicks, 2);
  // Pressed on one button, released on another.
  POINT offset = bar->ClientOffset();
  b->SetEnabled(true);
  // Pressed over btnA at 5,5 and released over btnB, which counts neither a click nor a message.
  PostMessageA(bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5 + offset.x, 5 + offset.y));
  PostMessageA(bar->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(b->Left() + 5 + offset.x, 5 + offset.y));
  driver->Pump();
  EXPECT_EQ(clicks, 2);
  // Only btnA's two CN_COMMANDs from before.
  EXPECT_EQ(counter.seen.size(), 2u);
}

TEST_F(ToolBars, AClickHandlerMayFreeTheBar) {
  TToolButton* a = Add("btnA", "");
  // exchange nulls the fixture's pointer before Free, so nothing later reaches the freed bar
  // through it.
  a->OnClick = [this](TObject*) {
    // The handler goes with the button: nothing of it is touched after Free.
    std::exchange(bar, nullptr)->Free();
  };
  ClickAt(a, 5, 5);
  EXPECT_EQ(bar, nullptr);
  // The freed bar is gone from the form's controls.
  EXPECT_EQ(form->ControlCount(), 0);
}

TEST_F(ToolBars, EachButtonIsOfferedToTheCustomDrawHandlerWhenTheBarPaints) {
  TToolButton* a = Add("btnA", "");
  TToolButton* hidden = Add("btnHidden", "");
  TToolButton* check = Add("btnCheck", "", tbsCheck);
  TToolButton* off = Add("btnOff", "");
  hidden->Hide();
  check->SetDown(true);
  off->SetEnabled(false);
  std::vector<std::pair<TToolButton*, TCustomDrawState>> drawn;
  bar->OnAdvancedCustomDrawButton = [&](TToolBar* sender, TToolButton* button, TCustomDrawState state,
                                        TCustomDrawStage stage, bool& defaultDraw) {
    EXPECT_EQ(sender, bar);
    EXPECT_EQ(stage, cdPrePaint);
    // Each call must be the pre-paint stage with default drawing still on.
    EXPECT_TRUE(defaultDraw);
    drawn.emplace_back(button, state);
  };
  MessageCounter counter(bar, true);
  bar->Invalidate();
  UpdateWindow(bar->Handle());
  // The hidden button is not offered; the others arrive in order with state 0, checked or
  // disabled.
  EXPECT_EQ(drawn,
            (std::vector<std::pair<TToolButton*, TCustomDrawState>>{{a, 0}, {check, cdsChecked}, {off, cdsDisabled}}));
  // One for the bar's stage, then one for each of the three visible buttons.
  EXPECT_EQ(counter.seen, (std::vector<UINT>(4, NM_CUSTOMDRAW))) << "the bar's stage and each button's";
}

TEST_F(ToolBars, LinksThatMayDangleAreCleared) {
  // Freed below while the bar still links to it as both image lists.
  auto* images = TImageList::CreateSize(24, 24);
  auto* menu = NewObject<TPopupMenu>(form);
  bar->SetImages(images);
  bar->SetHotImages(images);
  TToolButton* a = Add("btnA", "");
  a->SetAutoSize(true);
  a->SetDropdownMenu(menu);
  // 31 is the 24-pixel image plus 7; once the list is gone the width falls to the bare 23.
  EXPECT_EQ(a->Width(), 31);
  images->Free();
  EXPECT_EQ(bar->Images(), nullptr);
  EXPECT_EQ(bar->HotImages(), nullptr);
  EXPECT_EQ(a->Width(), 23);
  menu->Free();
  EXPECT_EQ(a->DropdownMenu(), nullptr);
  ClickAt(a, 5, 5);  // a plain click now
  delete a;          // without Free: the bar forgets it too
  EXPECT_EQ(bar->ButtonCount(), 0);
}

TEST_F(ToolBars, TheDriverFindsToolButtonsByCaptionElseHintClicksArrowsAndDescribesThem) {
  auto* menu = NewObject<TPopupMenu>(form);
  menu->SetName("pmSplit");
  auto* item = NewObject<TMenuItem>(menu);
  item->SetCaption("Egy");
  menu->Items()->Add(item);
  // Buttons without names are found and described by caption or hint.
  TToolButton* search = Add("", "&Keresés"_cp);
  search->SetHint("Keresés"_cp);
  TToolButton* icon = Add("", "");
  icon->SetHint("Levelek");
  TToolButton* split = Add("", "Hírek"_cp, tbsDropDown);
  split->SetDropdownMenu(menu);
  split->SetAutoSize(true);
  TToolButton* check = Add("", "Kapcsoló"_cp, tbsCheck);
  Add("", "", tbsDivider);
  std::vector<std::string> clicks;
  for (TToolButton* b : {search, icon, split, check})
    b->OnClick = [&clicks](TObject* sender) { clicks.push_back(static_cast<TToolButton*>(sender)->Caption()); };
  bar->SetEdgeBorders(ebLeft | ebTop);

  EXPECT_EQ(driver->Find("Keresés"_cp), search) << "the caption comes before the hint";
  EXPECT_EQ(driver->Find("Levelek"), icon);
  driver->Click("Levelek");
  driver->Click("Hírek"_cp);
  driver->ClickArrow("Hírek"_cp);
  driver->Click("Kapcsoló"_cp);
  // The icon button's empty caption is its click's entry, and ClickArrow on Hírek opens the menu
  // without adding a click.
  EXPECT_EQ(clicks, (std::vector<std::string>{"", "Hírek"_cp, "Kapcsoló"_cp}));
  ASSERT_EQ(MenuRecords().size(), 1u);
  EXPECT_EQ(MenuRecords()[0].menuName, "pmSplit");

  HWND window;
  POINT point;
  std::string error;
  InstallDriverQuery();
  ASSERT_TRUE(LocateFormArrow(form->Handle(), "Hírek"_cp, window, point, error)) << error;
  EXPECT_EQ(window, bar->Handle());
  // Half an arrow in from the split button's right edge, plus 2 for the left edge set above, in
  // the bar's window coordinates.
  EXPECT_EQ(point.x, split->Left() + split->Width() - TToolBar::kDropDownArrowWidth / 2 + 2);
  EXPECT_FALSE(LocateFormArrow(form->Handle(), "Kapcsoló"_cp, window, point, error));
  EXPECT_EQ(error, "Control "s + "Kapcsoló"_cp + " has no drop-down arrow");
  split->SetEnabled(false);
  // A disabled button's arrow cannot be clicked through the driver.
  EXPECT_THROW(driver->ClickArrow("Hírek"_cp), EDriverError);

  // The snapshot keeps a caption's &, gives unnamed buttons no name, and lists disabled and down
  // states.
  EXPECT_EQ(driver->Snapshot(),
            "form  \"\"\n"
            "  TToolBar tbMain\n"
            "    TToolButton \"&Keresés\" style=button\n"_cp
            "    TToolButton style=button\n"
            "    TToolButton \"Hírek\" [disabled] style=dropdown\n"_cp
            "    TToolButton \"Kapcsoló\" style=check [down]\n"_cp
            "    TToolButton style=divider\n");
}

}  // namespace
