// A combo box's list drops down from the user's input (F4, Alt+Down, Alt+Up, a click on the arrow), firing
// OnDropDown, and closes again (the same keys and click, Enter, Escape, the focus leaving); the snapshot
// shows an open list's items; the driver's select opens the list as the user does, so a list that refills on
// drop-down offers its new items.
#include <gtest/gtest.h>

#include "platform/components/Application.h"
#include "platform/components/automation/TestDriver.h"
#include "platform/components/tests/TestForms.h"
#include "platform/winapi/Input.h"

namespace {

class ComboDropDown : public ::testing::Test {
 public:
  void SetUp() override {
    form = TCustomForm::CreateNew<TForm>(Application);
    form->SetBounds(0, 0, 300, 200);
    form->Show();
    driver = std::make_unique<TFormDriver>(form);
    combo = NewObject<TComboBox>(form);
    combo->SetName("cbCity");
    combo->SetParent(form);
    combo->SetBounds(10, 10, 150, 21);
    combo->Items()->Add("Pecs");
    combo->Items()->Add("Gyor");
    other = NewObject<TEdit>(form);
    other->SetName("edOther");
    other->SetParent(form);
    other->SetBounds(10, 60, 100, 21);
    combo->OnDropDown = [this](TObject*) { events += "down "; };
    combo->OnCloseUp = [this](TObject*) { events += "up "; };
    combo->OnSelect = [this](TObject*) { events += "select "; };
  }
  void TearDown() override { form->Free(); }
  void ClickAt(int x) {
    SimulateMouseClick(combo->Handle(), POINT{x, combo->Height() / 2});
    driver->Pump();
  }

  TForm* form = nullptr;
  std::unique_ptr<TFormDriver> driver;
  TComboBox* combo = nullptr;
  TEdit* other = nullptr;
  std::string events;
};

TEST_F(ComboDropDown, UserInputOpensAndClosesTheList) {
  struct Case {
    const char* name;
    TComboBoxStyle style;
    std::function<void(ComboDropDown&)> open, close;
    const char* events;
  } cases[] = {
      {"F4 twice", csDropDown, [](ComboDropDown& t) { t.driver->Key(VK_F4); },
       [](ComboDropDown& t) { t.driver->Key(VK_F4); }, "down up "},
      {"Alt+Down, Alt+Up", csDropDownList, [](ComboDropDown& t) { t.driver->Key(VK_DOWN, ssAlt); },
       [](ComboDropDown& t) { t.driver->Key(VK_UP, ssAlt); }, "down up "},
      {"the arrow twice", csDropDown, [](ComboDropDown& t) { t.ClickAt(t.combo->Width() - 5); },
       [](ComboDropDown& t) { t.ClickAt(t.combo->Width() - 5); }, "down up "},
      {"Escape", csDropDownList, [](ComboDropDown& t) { t.driver->Key(VK_F4); },
       [](ComboDropDown& t) { t.driver->Key(VK_ESCAPE); }, "down up "},
      {"Down in the open list, then Enter", csDropDown, [](ComboDropDown& t) { t.driver->Key(VK_F4); },
       [](ComboDropDown& t) {
         t.driver->Key(VK_DOWN);
         t.driver->Key(VK_RETURN);
       },
       "down select up "},
      {"the focus leaving", csDropDown, [](ComboDropDown& t) { t.ClickAt(t.combo->Width() - 2); },
       [](ComboDropDown& t) { t.driver->Focus("edOther"); }, "down up "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    combo->SetStyle(c.style);
    driver->Focus("cbCity");
    events.clear();
    c.open(*this);
    EXPECT_TRUE(combo->DroppedDown());
    EXPECT_TRUE(combo->Focused());
    c.close(*this);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(events, c.events);
    combo->SetItemIndex(-1);
  }
  // A click on the text part only places the caret; a simple combo box has no list to drop.
  driver->Focus("cbCity");
  combo->SetStyle(csDropDown);
  events.clear();
  ClickAt(5);
  combo->SetStyle(csSimple);
  driver->Key(VK_F4);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(events, "");
}

TEST_F(ComboDropDown, TheSnapshotShowsAnOpenListAndSelectTakesTheItemsItRefilledWith) {
  combo->SetItemIndex(1);
  driver->Focus("cbCity");
  driver->Key(VK_F4);
  std::string snapshot = driver->Snapshot();
  EXPECT_NE(snapshot.find("  TComboBox cbCity \"Gyor\" [focused] index=1 [dropped down]\n"
                          "    item \"Pecs\"\n"
                          "    item \"Gyor\" [selected]\n"),
            std::string::npos)
      << snapshot;
  driver->Key(VK_F4);
  snapshot = driver->Snapshot();
  EXPECT_NE(snapshot.find("  TComboBox cbCity \"Gyor\" [focused] index=1\n"), std::string::npos) << snapshot;
  EXPECT_EQ(snapshot.find("item \""), std::string::npos) << "a closed list shows no items";

  // The list refills on drop-down, as a history does: select finds the new item.
  combo->OnDropDown = [this](TObject*) {
    events += "down ";
    combo->Items()->Clear();
    combo->Items()->Add("Eger");
  };
  events.clear();
  driver->Select("cbCity", "Eger");
  EXPECT_EQ(combo->Text(), "Eger");
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(events, "down select up ");
  events.clear();
  EXPECT_THROW(driver->Select("cbCity", "Pecs"), EDriverError);
  EXPECT_FALSE(combo->DroppedDown()) << "the list closes when the item is not in it";
  EXPECT_EQ(events, "down up ");
  EXPECT_THROW(driver->Choose("cbCity", "Eger"), EDriverError) << "the list is not down";
}

}  // namespace
