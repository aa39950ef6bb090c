/*
 * Exercises the form controls through a driver that clicks, types, presses keys and pastes on a
 * test dialog while the clock runs in virtual mode. The fixture builds and shows the dialog, wraps
 * it in a TFormDriver and pumps once, so every test starts from a laid-out form and an empty
 * Trace(). Handlers of the dialog write short strings into Trace(), and most tests compare that
 * log in order, so the sequence of driver calls matters. A subclassed edit, added controls and
 * hooks cover pasting, accelerators, menus and text measurement.
 */
#include "platform/components/Controls.h"

#include <gtest/gtest.h>

#include "platform/components/Application.h"
#include "platform/components/ExtCtrls.h"
#include "platform/components/Graphics.h"
#include "platform/components/automation/TestDriver.h"
#include "platform/components/tests/TestForms.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Cp1250.h"
#include "platform/testing/FontOracle.h"
#include "platform/winapi/Clipboard.h"
#include "platform/winapi/Hooks.h"
#include "platform/winapi/Input.h"
#include "platform/winapi/MessageQueue.h"

using namespace formtest;

namespace {

// Each test gets a fresh dialog and driver, and the clock stays virtual until TearDown.
class Dialog : public ::testing::Test {
 protected:
  // The clock goes virtual before the dialog exists, so any timer it owns counts driver-advanced
  // time. Trace is cleared once before construction and again after the first Pump, so events
  // raised while showing and laying out the form never reach a test's expected log.
  void SetUp() override {
    SetClockMode(TClockMode::Virtual);
    Trace().clear();
    dialog = NewObject<TTestDialog>(Application);
    dialog->Show();
    driver = std::make_unique<TFormDriver>(dialog);
    driver->Pump();
    Trace().clear();
  }
  // The dialog may already be freed and nulled by a test (see the timer test), hence the check.
  // The real clock is restored so later suites are unaffected.
  void TearDown() override {
    if (dialog) dialog->Free();
    SetClockMode(TClockMode::Real);
  }
  TTestDialog* dialog = nullptr;
  std::unique_ptr<TFormDriver> driver;
};

// Refused clicks add nothing to the log: the final Trace holds only the first click and the page
// change made from code.
TEST_F(Dialog, ClicksReachHandlersAndAreRefusedForDisabledOrHiddenControls) {
  driver->Click("bnBack");
  EXPECT_EQ(Trace(), std::vector<std::string>{"back"});
  EXPECT_TRUE(dialog->bnBack->Focused());  // a clicked button takes the focus
  dialog->bnBack->SetEnabled(false);
  EXPECT_THROW(driver->Click("bnBack"), EDriverError);
  dialog->Notebook->SetPageIndex(1);
  // rbTwo sits on page 0, which SetPageIndex(1) just hid, so it counts as not visible.
  EXPECT_THROW(driver->Click("rbTwo"), EDriverError);  // on the hidden page
  try {
    driver->Click("edHidden");
  } catch (const EDriverError& e) {
    // The refusal names the control in the form "Control <name> is not visible".
    EXPECT_STREQ(e.what(), "Control edHidden is not visible");
  }
  // A name no control carries is refused the same way.
  EXPECT_THROW(driver->Click("nothing"), EDriverError);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"back", "page Second"}));
}

TEST_F(Dialog, CheckingARadioButtonUnchecksItsSiblings) {
  // Siblings are the radio buttons of one parent, and the driver's check unchecks the rest.
  driver->Check("rbTwo", true);
  EXPECT_TRUE(dialog->rbTwo->Checked());
  EXPECT_FALSE(dialog->rbOne->Checked());
  EXPECT_EQ(Trace(), std::vector<std::string>{"radio rbTwo"});
  // A change from code also fires the handler, which is where "radio rbOne" in the final log comes
  // from.
  dialog->rbOne->SetChecked(true);  // from code as well
  EXPECT_FALSE(dialog->rbTwo->Checked());
  // A radio button cannot be unchecked directly, only by checking a sibling.
  EXPECT_THROW(driver->Check("rbOne", false), EDriverError);
  // A radio button of another parent is not a sibling.
  auto* other = NewObject<TRadioButton>(dialog);
  // Page 1 is another parent, so checking this button leaves rbOne checked on page 0.
  other->SetParent(dialog->Notebook->Page(1));
  other->SetChecked(true);
  EXPECT_TRUE(dialog->rbOne->Checked());
  dialog->Notebook->SetPageIndex(1);
  driver->Check("chkAgree", true);
  // The repeated check is not in the log: setting a check box to the state it has raises no event.
  driver->Check("chkAgree", true);
  driver->Check("chkAgree", false);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"radio rbTwo", "radio rbOne", "page Second", "agree on", "agree off"}));
}

TEST_F(Dialog, TypingRespectsMaxLengthAndEditingKeys) {
  // The edit keeps five characters, so "f" and "g" are dropped without an event.
  driver->Type("edName", "abcdefg");
  EXPECT_EQ(dialog->edName->Text(), "abcde");
  // Trace of the keys: Backspace removes "e" giving "abcd", Home then Delete removes "a" giving
  // "bcd", End then Shift+Left selects "d", and typing X, Y, Z replaces it step by step up to
  // "bcXYZ", which fills all five places.
  driver->Key(VK_BACK);
  driver->Key(VK_HOME);
  driver->Key(VK_DELETE);
  driver->Key(VK_END);
  driver->Key(VK_LEFT, ssShift);
  driver->Type("edName", "XYZ");  // replaces the selected "d"; Z does not fit
  EXPECT_EQ(dialog->edName->Text(), "bcXYZ");
  // With five characters already there, "!" is refused and logs nothing.
  driver->Type("edName", "!");
  EXPECT_EQ(dialog->edName->Text(), "bcXYZ");
  EXPECT_EQ(Trace(), (std::vector<std::string>{"name a", "name ab", "name abc", "name abcd", "name abcde", "name abcd",
                                               "name bcd", "name bcX", "name bcXY", "name bcXYZ"}));
  // Setting the same text changes nothing.
  Trace().clear();
  dialog->edName->SetText("bcXYZ");
  EXPECT_TRUE(Trace().empty());
}

TEST_F(Dialog, PasswordCharactersHideTheTextAndCopying) {
  // With a password character set, the display and the snapshot show only the mask, and Ctrl+C
  // copies nothing, so the clipboard keeps "before".
  dialog->edName->SetPasswordChar('*');
  driver->Type("edName", "ab1");
  EXPECT_EQ(dialog->edName->DisplayText(), "***");
  SetClipboardText("before");
  dialog->edName->SelectAll();
  driver->Key('C', ssCtrl);
  EXPECT_EQ(ClipboardText(), "before");
  EXPECT_NE(driver->Snapshot().find("TEdit edName \"***\""), std::string::npos);
}

// An edit that accepts digits only, in typing and in pastes.
class TDigitEdit : public TEdit {
  VCL_CLASS(TDigitEdit, TEdit)
  using TEdit::TEdit;
  // Keeps only '0' to '9' in order; a string without digits gives an empty result.
  static std::string Digits(const std::string& s) {
    std::string out;
    for (char c : s)
      if (c >= '0' && c <= '9') out += c;
    return out;
  }

 protected:
  // Digits and the codes 8 and 22 pass on unchanged; any other character is set to 0 before the
  // base handler sees it.
  void KeyPress(char& key) override {
    if ((key < '0' || key > '9') && key != 8 && key != 22) key = 0;
    TEdit::KeyPress(key);
  }
  // Focus entry turns the edit yellow and remembers its colour, focus exit restores it, and a
  // paste is handled here instead of by the base class.
  void WndProc(TMessage& m) override {
    if (m.Msg == CM_ENTER) {
      // The base handler runs first so the edit is entered before its colour changes.
      TEdit::WndProc(m);
      saved_ = Color();
      SetColor(clYellow);
      return;
    }
    if (m.Msg == CM_EXIT) {
      TEdit::WndProc(m);
      SetColor(saved_);
      return;
    }
    // Only the digits of the clipboard text replace the selection, and the base class never sees
    // the message, so its own paste does not run.
    if (m.Msg == WM_PASTE) {
      std::string saved = ClipboardText();
      SetSelText(Digits(saved));
      return;
    }
    TEdit::WndProc(m);
  }

 private:
  // Holds the colour from before the last focus entry; it starts as clWindow.
  TColor saved_ = clWindow;
};

TEST_F(Dialog, PasteIntoAFilteredEdit) {
  auto* digits = NewObject<TDigitEdit>(dialog);
  digits->SetName("edDigits");
  digits->SetMaxLength(4);
  digits->SetParent(dialog->Notebook->Page(0));
  // "a" is dropped by KeyPress, leaving "12".
  driver->Type("edDigits", "1a2");
  EXPECT_EQ(digits->Text(), "12");
  EXPECT_EQ(digits->Color(), clYellow);  // focused
  // The digits of "x34y56" are "3456"; after "12" and with MaxLength 4 only "34" fits, giving
  // "1234".
  driver->Paste("edDigits", "x34y56");
  EXPECT_EQ(digits->Text(), "1234");
  EXPECT_EQ(ClipboardText(), "x34y56");  // the clipboard keeps what the user copied
  // A plain edit pastes the text up to its first line break, within MaxLength.
  driver->Paste("edName", "q\r\nrest");
  EXPECT_EQ(dialog->edName->Text(), "q");
  EXPECT_EQ(digits->Color(), clWindow);  // left: the colour it had
}

TEST_F(Dialog, EnterPressesTheDefaultButtonAndEscapeReachesTheForm) {
  driver->Focus("edName");
  // bnNext is the default button: Enter in the edit clicks it, and its handler turns the notebook
  // page.
  driver->Key(VK_RETURN);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"next", "page Second"}));
  // With another button focused, Enter presses that one.
  Trace().clear();
  driver->Focus("bnBack");
  driver->Key(VK_RETURN);
  EXPECT_EQ(Trace(), std::vector<std::string>{"back"});
  // Escape is not a dialog key here: it arrives as a character, which the form sees first (KeyPreview).
  Trace().clear();
  // The form's key handler logs character 27 and hides the dialog.
  driver->Key(VK_ESCAPE);
  EXPECT_EQ(Trace(), std::vector<std::string>{"form key 27"});
  EXPECT_FALSE(dialog->Visible());
}

TEST_F(Dialog, AcceleratorsPressButtonsAndFocusLabelledControls) {
  driver->Focus("edName");
  // The edit takes the plain letter as lowercase text, so no button is pressed.
  driver->Key('V');  // the edit takes characters: typed, no accelerator
  EXPECT_EQ(dialog->edName->Text(), "v");
  // Alt+V clicks bnBack even though the edit is focused.
  driver->Key('V', ssAlt);  // Alt with the letter of "< &Vissza"
  EXPECT_EQ(Trace(), (std::vector<std::string>{"name v", "back"}));
  driver->Focus("bnExit");
  Trace().clear();
  // bnExit is focused and takes no characters, so the unmodified "T" works as an accelerator.
  driver->Key('T');  // a button takes no characters: the letter alone presses "&Tovább >"
  EXPECT_EQ(Trace(), (std::vector<std::string>{"next", "page Second"}));
  auto* label = NewObject<TLabel>(dialog);
  label->SetCaption("&Elfogad");
  label->SetParent(dialog->Notebook->Page(1));
  // A label's accelerator focuses its FocusControl instead of acting itself.
  label->SetFocusControl(dialog->chkAgree);
  dialog->chkAgree->SetCaption("&Rendben");
  driver->Key('E', ssAlt);
  EXPECT_TRUE(dialog->chkAgree->Focused());
  // The check box's own accelerator checks it.
  driver->Key('R', ssAlt);
  EXPECT_TRUE(dialog->chkAgree->Checked());
  // "&&" is a literal ampersand, so the "a" after it is no accelerator.
  EXPECT_FALSE(IsAccel('a', "&&a"));
  EXPECT_TRUE(IsAccel('\xE1', "&\xC1rv"));
}

TEST_F(Dialog, ACancelButtonTakesEscape) {
  // A cancel button takes Escape as a dialog key; OnClick is replaced, so the dialog's own handler
  // logs nothing.
  dialog->bnExit->SetCancel(true);
  bool clicked = false;
  dialog->bnExit->OnClick = [&](TObject*) { clicked = true; };
  driver->Focus("edName");
  driver->Key(VK_ESCAPE);
  EXPECT_TRUE(clicked);
  // Nothing is logged, so the key never reached the form's key handler.
  EXPECT_TRUE(Trace().empty());  // eaten as a dialog key: no character reached the form
}

TEST_F(Dialog, TabMovesThroughTheTabOrder) {
  std::vector<std::string> entered;
  // c is captured by value so each handler logs its own control; entered outlives all handlers
  // because it lives for the whole test.
  for (TWinControl* c : std::vector<TWinControl*>{dialog->edName, dialog->cbChoice, dialog->rbOne, dialog->bnBack})
    c->OnEnter = [&entered, c](TObject*) { entered.push_back(c->Name()); };
  dialog->edName->OnExit = [&entered](TObject*) { entered.push_back("exit edName"); };
  driver->Focus("edName");
  // Tab order runs edName, cbChoice, rbOne, bnBack: only the checked radio button of a group is a
  // stop, and hidden controls are skipped.
  driver->Key(VK_TAB);
  driver->Key(VK_TAB);  // rbTwo is not a tab stop while unchecked, edHidden is hidden
  driver->Key(VK_TAB);
  EXPECT_TRUE(dialog->bnBack->Focused());
  // Shift+Tab goes back one stop to rbOne, which logs a second enter.
  driver->Key(VK_TAB, ssShift);
  EXPECT_TRUE(dialog->rbOne->Focused());
  EXPECT_EQ(entered, (std::vector<std::string>{"exit edName", "cbChoice", "rbOne", "bnBack", "rbOne"}));
}

TEST_F(Dialog, SortedComboItemsOwnTheirObjectsAndFollowTheSelection) {
  // static so the local struct's destructor can reach the counter; each destroyed Counted adds
  // one.
  static int freed = 0;
  struct Counted : TObject {
    ~Counted() override { ++freed; }
  };
  TComboBox* combo = dialog->cbChoice;
  combo->Items()->AddObject("delta", new Counted);
  combo->Items()->AddObject("aardvark", new Counted);
  // The list is sorted, so the added items fall among the ones already there.
  EXPECT_EQ(combo->Items()->Text(), "aardvark\r\nalpha\r\nbeta\r\ndelta\r\ngamma\r\n");
  driver->Select("cbChoice", "delta");
  // "delta" is fourth of aardvark, alpha, beta, delta, gamma, hence index 3.
  EXPECT_EQ(combo->ItemIndex(), 3);
  EXPECT_EQ(combo->Text(), "delta");
  combo->Items()->Add("charlie");  // sorts in before the selection, which follows its item
  // "charlie" sorts in before "delta", moving it from 3 to 4, and ItemIndex follows it.
  EXPECT_EQ(combo->ItemIndex(), 4);
  combo->SetText("unknown");  // a drop-down list takes only its items
  EXPECT_EQ(combo->Text(), "delta");
  // Deleting the selected item frees its object, clears the selection and empties the text.
  combo->Items()->Delete(combo->Items()->IndexOf("delta"));
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(combo->Text(), "");
  combo->Clear();
  // Clear frees the remaining object, so both Counted instances are gone.
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(combo->Items()->Count(), 0);
  // With no items, index 0 is out of range.
  EXPECT_THROW(combo->SetItemIndex(0), EListError);
  // Items added from code and SetText log nothing; the log holds the driver's selection and one
  // entry with an empty text.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"choice delta", "choice "}));
}

TEST_F(Dialog, AnEditableComboSelectsTheItemItsTextNames) {
  // A combo made here is editable, unlike cbChoice, so its text may name no item.
  auto* combo = NewObject<TComboBox>(dialog);
  combo->SetParent(dialog->Notebook->Page(0));
  combo->Items()->SetText("igen\r\nnem");
  combo->SetText("nem");
  // "nem" is the second item, so index 1.
  EXPECT_EQ(combo->ItemIndex(), 1);
  combo->SetText("talán"_cp);
  // Text matching no item clears the selection and is kept as typed.
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(combo->Text(), "talán"_cp);
}

TEST_F(Dialog, NotebookPagesByNameAndIndex) {
  TNotebook* book = dialog->Notebook;
  // The name matches the page "Second" without regard to case.
  book->SetActivePage("second");
  EXPECT_EQ(book->PageIndex(), 1);
  EXPECT_FALSE(book->Page(0)->Visible());
  // Selecting the active page again logs nothing; the log has one entry per real change.
  book->SetPageIndex(1);  // the same page: no event
  // With two pages, index 2 is out of range; a page name that does not exist is refused the same
  // way.
  EXPECT_THROW(book->SetPageIndex(2), EListError);
  EXPECT_THROW(book->SetActivePage("Third"), EListError);
  book->Pages()->Add("Third");
  EXPECT_EQ(book->PageCount(), 3);
  book->SetActivePage("Third");
  EXPECT_EQ(Trace(), (std::vector<std::string>{"page Second", "page Third"}));
  std::string snapshot = driver->Snapshot();
  EXPECT_NE(snapshot.find("TNotebook Notebook page=2 \"Third\""), std::string::npos) << snapshot;
  // edName is on page 0, which is hidden, so the snapshot leaves it out.
  EXPECT_EQ(snapshot.find("edName"), std::string::npos);  // controls of hidden pages are not shown
}

TEST_F(Dialog, ProgressBarsClampTheirPosition) {
  struct Case {
    int set, expected;
  } cases[] = {{-5, 0}, {0, 0}, {17, 17}, {30, 30}, {31, 30}, {1000, 30}};
  auto* bar = dialog->FindComponent("pbProgress");
  auto* pb = static_cast<TProgressBar*>(bar);
  for (const Case& c : cases) {
    pb->SetPosition(c.set);
    EXPECT_EQ(pb->Position(), c.expected) << c.set;
  }
  pb->SetMax(10);
  // Lowering Max to 10 pulls the position of 30 down to 10.
  EXPECT_EQ(pb->Position(), 10);
  pb->SetPosition(5);
  pb->SetStep(4);
  pb->StepIt();
  pb->StepIt();
  // From 5 with step 4: 9, then 13, which is past Max 10 and wraps to 13 - 10 = 3.
  EXPECT_EQ(pb->Position(), 3);  // past the end it starts over
}

TEST_F(Dialog, TimersFireWhileThePumpRunsAndNotAfterTheirOwnerIsGone) {
  dialog->tmTick->SetEnabled(true);
  driver->Advance(2000);
  // Four ticks in 2000 ms of virtual time; time passes only inside the driver's Advance.
  EXPECT_EQ(dialog->ticks, 4);
  dialog->tmTick->SetEnabled(false);
  driver->Advance(2000);
  // A disabled timer adds no ticks.
  EXPECT_EQ(dialog->ticks, 4);
  dialog->tmTick->SetInterval(100);
  dialog->tmTick->SetEnabled(true);
  dialog->Free();
  // Set to null so TearDown does not free the dialog a second time.
  dialog = nullptr;
  MSG m;
  // Freeing the owner with the timer still enabled leaves no WM_TIMER message queued for the
  // thread.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST_F(Dialog, SnapshotShowsControlsCaptionsAndStates) {
  dialog->bnBack->SetEnabled(false);
  driver->Type("edName", "x");
  std::string s = driver->Snapshot();
  // The first line names the form and its caption; the rest nest two spaces per level, with states
  // in brackets.
  EXPECT_EQ(s.substr(0, s.find('\n')), "form TestDialog \"" + "Teszt párbeszéd"_cp + "\"");
  // The expected lines are written in UTF-8 and converted to code page 1250 before searching, and
  // a failure prints the snapshot converted back.
  for (const char* line : {"  TPanel Buttons\n", "    TButton bnBack \"< &Vissza\" [disabled]\n",
                           "    TButton bnNext \"&Tovább >\" [default]\n", "  TNotebook Notebook page=0 \"First\"\n",
                           "    TPage \"First\"\n", "      TEdit edName \"x\" [focused]\n",
                           "      TComboBox cbChoice \"\" index=-1\n", "      TRadioButton rbOne \"Egy\" [checked]\n"})
    EXPECT_NE(s.find(cp1250::FromUtf8(line)), std::string::npos) << line << "\n" << cp1250::ToUtf8(s);
}

TEST_F(Dialog, SnapshotLinesOfTextsOfSeveralLinesAndOfPictures) {
  auto* page = dialog->Notebook->Page(0);
  auto* label = NewObject<TLabel>(dialog);
  label->SetName("lbLines");
  label->SetParent(page);
  // Each kind of line break, "\r\n", "\r" and "\n", starts a new snapshot line.
  label->SetCaption("first\r\nsecond\rthird\nfourth");
  auto* empty = NewObject<TImage>(dialog);
  empty->SetName("imEmpty");
  empty->SetParent(page);
  auto* image = NewObject<TImage>(dialog);
  image->SetName("imFull");
  image->SetParent(page);
  TBitmap* bitmap = TBitmap::Create();
  bitmap->SetSize(7, 3);
  image->Picture()->SetGraphic(bitmap);
  std::string s = driver->Snapshot();
  // Continuation lines are indented to sit under the text after the opening quote.
  for (const char* line : {"      TLabel lbLines \"first\n          second\n          third\n          fourth\"\n",
                           "      TImage imEmpty [no picture]\n", "      TImage imFull picture=7x3\n"})
    EXPECT_NE(s.find(line), std::string::npos) << line << "\n" << cp1250::ToUtf8(s);
  // No carriage return survives in any line of the snapshot.
  EXPECT_EQ(s.find('\r'), std::string::npos);
}

TEST_F(Dialog, ScriptedPopupMenuChoices) {
  static std::vector<UINT> loopMessages;
  // Both are static because the hook procedure is a lambda without captures, which is needed for
  // its conversion to a function pointer.
  static HHOOK hook;
  hook = SetWindowsHookExA(
      WH_CALLWNDPROC,
      [](int code, WPARAM w, LPARAM l) -> LRESULT {
        auto* cwp = reinterpret_cast<CWPSTRUCT*>(l);
        // Only entering and leaving the menu loop is recorded; every message goes on to the next
        // hook.
        if (cwp->message == WM_ENTERMENULOOP || cwp->message == WM_EXITMENULOOP) loopMessages.push_back(cwp->message);
        return CallNextHookEx(hook, code, w, l);
      },
      nullptr, GetCurrentThreadId());
  // One scripted choice per popup, in order; the empty choice selects nothing.
  ScriptMenuChoice({"More|Check me", "Open", "", "More"});
  ClearMenuRecords();
  for (int i = 0; i < 4; ++i) {
    dialog->pmMenu->Popup(10, 20);
    // A chosen item's click is handled only when the driver pumps, so after popup i the log holds
    // earlier choices only: 0, then 1, then 2, and still 2 because the empty and sub-menu choices
    // log nothing.
    EXPECT_EQ(Trace().size(), size_t(i == 0 ? 0 : i == 1 ? 1 : 2));  // the click comes from the message loop
    driver->Pump();
  }
  EXPECT_EQ(Trace(), (std::vector<std::string>{"menu miCheck checked", "menu miOpen"}));
  std::vector<TMenuRecord> shown = MenuRecords();
  // One record per popup, with the items flattened to "|"-joined paths.
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].menuName, "pmMenu");
  ASSERT_EQ(shown[0].items.size(), 4u);
  EXPECT_EQ(shown[0].items[0].path, "Open");
  EXPECT_EQ(shown[0].items[1].height, 8);  // a separator
  EXPECT_EQ(shown[0].items[3].path, "More|Check me");
  EXPECT_TRUE(shown[1].items[3].checked);  // AutoCheck toggled it
  EXPECT_EQ(shown[3].choice, "More");      // a sub-menu itself is no command
  // Eight messages: one enter and one exit for each of the four popups.
  EXPECT_EQ(loopMessages.size(), 8u);
  UnhookWindowsHookEx(hook);
}

TEST_F(Dialog, LabelsSizeThemselvesByTheTextMetrics) {
  // The shown text ("&" prefixes resolved) measured by an independent reader of the same font file.
  struct Case {
    const char* caption;
    const char* shown;
    TFontStyles style;
  } cases[] = {{"a", "a", 0},    {"A", "A", 0},      {"W", "W", 0},        {"i", "i", 0},      {"", "", 0},
               {"&Ok", "Ok", 0}, {"a&&b", "a&b", 0}, {"ab", "ab", fsBold}, {"\xC1", "\xC1", 0}};
  std::vector<testing_support::TFontQuery> queries;
  // One query per case at size 11, bold when the case is, plus one "x" at size 22 for the last
  // check.
  for (const Case& c : cases) queries.push_back({"MS Sans Serif", 11, bool(c.style & fsBold), false, c.shown});
  queries.push_back({"MS Sans Serif", 22, false, false, "x"});
  std::vector<std::pair<int, int>> expected = testing_support::FreeTypeExtents(queries);
  // The reader must return one extent per query, or the indexes below would not line up.
  ASSERT_EQ(expected.size(), std::size(cases) + 1);
  auto* label = NewObject<TLabel>(dialog);
  label->SetParent(dialog->Notebook->Page(0));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    label->Font()->SetStyle(c.style);
    label->SetCaption(c.caption);
    EXPECT_EQ(label->Width(), expected[i].first) << c.caption;
    EXPECT_EQ(label->Height(), expected[i].second);
    // Every case at this size gives a height of 13, the empty caption included.
    EXPECT_EQ(label->Height(), 13);
  }
  EXPECT_LT(expected[3].first, expected[2].first) << "\"i\" is narrower than \"W\"";
  label->Font()->SetHeight(-22);
  // A font height of -22 must give the height the reader measured for size 22.
  EXPECT_EQ(label->Height(), expected.back().second);
}

}  // namespace
