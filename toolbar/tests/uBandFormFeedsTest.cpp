// Feed pop-ups of the band form: when one may show, which item the check picks, the pop-up's layout,
// placement, fading, closing, clicks and sound.
#include <gtest/gtest.h>

#include <set>

#include "deskband/vekRSS.h"
#include "platform/components/Application.h"
#include "platform/runtime/Clock.h"
#include "platform/testing/WaveWriter.h"
#include "platform/winapi/Animation.h"
#include "platform/winapi/DynamicLibrary.h"
#include "platform/winapi/Sound.h"
#include "platform/winapi/SystemInfo.h"
#include "toolbar/tests/BandFormTestSupport.h"
#include "toolbar/tests/LibraryTestSupport.h"
#include "toolbar/uSignals.h"
#include "toolbar/uTessalinePopupForm.h"

namespace {

using namespace band_form_test;
using namespace library_test;

// Prepended to every feed list below, so each test definition carries one plain button with action
// none besides its feeds.
const std::string kButton = "<BUTTON imagelist=\"gombok\" action=\"none\"/>\n";
// SetUp puts the virtual clock here, so stamps can be compared exactly: the first pop-up's
// LastPopup equals kStart.
const TDateTime kStart = EncodeDate(2004, 3, 15) + EncodeTime(10, 0, 0, 0);
// One second as a TDateTime, which counts days: Now() + 11 * kSecond is eleven seconds later.
constexpr double kSecond = 1.0 / 86400;

// Tests that need several distinguishable items pass their own links as well as their titles,
// since the defaults give every item the same link and description.
std::string Item(const std::string& title, const std::string& link = "http://hirek.vandrel.hu/1",
                 const std::string& description = "Rövid leírás") {
  return "<item><title>" + title + "</title><link>" + link + "</link><description>" + description +
         "</description></item>";
}

// Wraps the items in an RSS 2.0 document with one channel and a windows-1250 declaration; Store
// saves such text as a feed's content.
std::string Rss(const std::string& items) {
  return "<?xml version=\"1.0\" encoding=\"windows-1250\"?><rss version=\"2.0\"><channel><title>Hírek</title>" + items +
         "</channel></rss>";
}

// showtimeout 6 and showspeed 400 are what the pop-up tests expect as a 6000 ms auto-close and 400
// ms fades; extra adds attributes such as target or soundsrc.
std::string Feed(const std::string& id, const std::string& extra = "") {
  return "<FEED id=\"" + id + "\" src=\"http://hirek.vandrel.hu/" + id + ".xml\" showtimeout=\"6\" showspeed=\"400\" " +
         extra + "/>\n";
}

// In component order, so back() is the newest pop-up; tests compare the count before and after a
// check to see whether one opened.
std::vector<TTessalinePopupForm*> Popups(TTessalineDeskBandForm* form) {
  std::vector<TTessalinePopupForm*> found;
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* popup = DynamicAs<TTessalinePopupForm>(form->Components(i))) found.push_back(popup);
  return found;
}

// The rectangle stays all zero if GetWindowRect fails.
RECT WindowRectOf(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

// Every test runs on the virtual clock, so delays and fades come out in exact milliseconds, and
// the recorded animation and sound calls are cleared so each test sees only its own.
class BandFormFeeds : public BandFormTest {
 protected:
  void SetUp() override {
    BandFormTest::SetUp();
    SetClockMode(TClockMode::Virtual);
    SetVirtualDateTime(kStart);
    vandrel::animation_testing::ClearCalls();
    vandrel::sound_testing::ClearCalls();
  }
  void TearDown() override {
    BandFormTest::TearDown();
    // The real clock is restored after the base tear-down, so tests outside this fixture run on
    // real time.
    SetClockMode(TClockMode::Real);
  }
  // A form on an active host window, its timers stopped (the tests call them).
  TTessalineDeskBandForm* Form(const std::string& feeds, const std::string& attributes = "") {
    // kButton goes before the feeds; Start installs the definition and MakeForm builds the form
    // from it.
    Start(Definition(attributes, kButton + feeds));
    TTessalineDeskBandForm* form = MakeForm();
    // A null definition means loading failed; the log says why.
    EXPECT_NE(form->CurrentDefinition(), nullptr) << LogText();
    // With the timers stopped, only the checks a test calls run, so pumping messages cannot open
    // an extra pop-up.
    StopTimers(form);
    // An active, focused host window is one of the conditions CanShowPopup checks in the
    // eligibility test.
    SetActiveWindow(host_);
    ::SetFocus(host_);
    return form;
  }
  // Also used directly by tests that build their form without Form().
  static void StopTimers(TTessalineDeskBandForm* form) {
    form->SignalCheckTimer->SetEnabled(false);
    form->FeedCheckTimer->SetEnabled(false);
    form->FirstStartTimer->SetEnabled(false);
  }
  // The store the check reads feed contents from and records the ids of announced items in.
  static TTessalineConfiguration* Configuration() { return TessalineDeskBandModule()->Configuration(); }
  // Stands in for a download: the check reads the feed's content from the configuration, not from
  // its src.
  static void Store(const std::string& id, const std::string& content) {
    TObjectPtr<TMemoryStream> stream(TMemoryStream::Create());
    stream->WriteBuffer(content.data(), int64_t(content.size()));
    // SaveFeedContent is given the stream at the start of the written bytes.
    stream->SetPosition(0);
    Configuration()->SaveFeedContent(id, *stream);
  }
  // The ids already announced for a feed, in stored order; empty for a feed never shown.
  static std::vector<std::string> Shown(const std::string& id) {
    TObjectPtr<TStringList> list(NewObject<TStringList>());
    Configuration()->LoadShownEntries(id, *list);
    std::vector<std::string> lines;
    for (int i = 0; i < list->Count(); ++i) lines.push_back(list->Strings(i));
    return lines;
  }
  // Whole seconds on the virtual clock; fractions are kept, as the 400 ms fades show.
  static void Advance(double seconds) { SetVirtualDateTime(Now() + seconds * kSecond); }
  // One check after the minimum delay; the title of the pop-up it opened ("" for none), which is closed.
  std::string CheckOnce(TTessalineDeskBandForm* form) {
    // Eleven seconds: the eligibility test refuses a pop-up 9 s after the last one and allows it
    // after 11 s.
    Advance(11);
    const size_t before = Popups(form).size();
    form->CheckFeedPopups();
    std::vector<TTessalinePopupForm*> popups = Popups(form);
    // No new pop-up: the check refused or found nothing new.
    if (popups.size() == before) return "";
    EXPECT_EQ(popups.size(), before + 1) << "at most one pop-up per check";
    TTessalinePopupForm* popup = popups.back();
    std::string title = popup->lblTitle->Caption();
    // Closed so the next check starts from the same count; the pump lets the pop-up be freed,
    // which happens only once the posted message is handled.
    popup->ClosePopup();
    Pump();
    return title;
  }
  // Handles messages, letting virtual time move, until `done` or `ms` of virtual time have passed.
  template <class F>
  static bool RunUntil(F done, uint64_t ms) {
    // The deadline is in virtual milliseconds; done() is asked once more so a condition met by the
    // last message counts, and false means the time ran out.
    const uint64_t end = ClockTickMs() + ms;
    while (!done() && ClockTickMs() < end) Application->HandleMessage();
    return done();
  }
};

// ---- eligibility ----

TEST_F(BandFormFeeds, APopupShowsOnlyWhenTheUserMayBeInterrupted) {
  // Each row starts from the same state (host active and focused, both stamps 0, no screen saver)
  // and changes one thing.
  TTessalineDeskBandForm* form = Form("");
  // A second visible window of the host's class, made active in one row to take the activation
  // from the host.
  HWND other = CreateWindowExA(0, "BandFormTestHost", "", WS_POPUP | WS_VISIBLE, 0, 100, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
  struct Row {
    const char* name;
    std::function<void()> arrange;
    bool shows;
  } rows[] = {
      {"nothing in the way", [] {}, true},
      {"another window active", [&] { SetActiveWindow(other); }, false},
      {"the band has the focus", [&] { ::SetFocus(form->Handle()); }, false},
      {"9 s after the last pop-up", [&] { form->SetLastPopup(Now() - 9 * kSecond); }, false},
      {"11 s after the last pop-up", [&] { form->SetLastPopup(Now() - 11 * kSecond); }, true},
      {"a last pop-up in the future", [&] { form->SetLastPopup(Now() + 60 * kSecond); }, false},
      {"119 s after the last click", [&] { form->SetLastPopupClick(Now() - 119 * kSecond); }, false},
      {"121 s after the last click", [&] { form->SetLastPopupClick(Now() - 121 * kSecond); }, true},
      {"a screen saver runs", [] { SetScreenSaverRunning(true); }, false},
      {"the screen saver's query fails", [] { SetScreenSaverQueryFails(true); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetActiveWindow(host_);
    ::SetFocus(host_);
    // Stamps of 0 lie far in the past, so neither minimum delay blocks.
    form->SetLastPopup(0);
    form->SetLastPopupClick(0);
    SetScreenSaverRunning(false);
    SetScreenSaverQueryFails(false);
    // A future LastPopup counts as too recent, while a failing screen-saver query does not block.
    row.arrange();
    EXPECT_EQ(form->CanShowPopup(), row.shows);
  }
  DestroyWindow(other);
}

TEST_F(BandFormFeeds, TheMinimumDelaysComeFromTheDefinition) {
  // popupmindelay 30 makes 20 s too early and 31 s enough; popupmindelayafterclick 5 lets a click
  // 6 s ago through where the default refuses at 119 s.
  TTessalineDeskBandForm* form = Form("", "popupmindelay=\"30\" popupmindelayafterclick=\"5\"");
  form->SetLastPopup(Now() - 20 * kSecond);
  EXPECT_FALSE(form->CanShowPopup());
  form->SetLastPopup(Now() - 31 * kSecond);
  form->SetLastPopupClick(Now() - 6 * kSecond);
  EXPECT_TRUE(form->CanShowPopup());
}

// ---- the check ----

TEST_F(BandFormFeeds, ItemsShowFromTheLastToTheFirstOncePerCheck) {
  // ures has nothing stored and comes first, so the first check has to pass it by and take hirek's
  // last item.
  TTessalineDeskBandForm* form = Form(Feed("ures") + Feed("hirek"));
  Store("hirek", Rss(Item("A", "http://h/a") + Item("B", "http://h/b") + Item("C", "http://h/c")));
  EXPECT_EQ(CheckOnce(form), "C") << "the empty feed is skipped";
  EXPECT_EQ(CheckOnce(form), "B");
  EXPECT_EQ(CheckOnce(form), "A");
  EXPECT_EQ(CheckOnce(form), "") << "every item shown";
  // Parsed again only for the ids the form computed; the shown list holds them in show order, C's
  // first.
  TObjectPtr<TRSSFeed> parsed(
      TRSSFeed::Create(Rss(Item("A", "http://h/a") + Item("B", "http://h/b") + Item("C", "http://h/c"))));
  EXPECT_EQ(Shown("hirek"),
            (std::vector<std::string>{parsed->Items().Items(2)->GetID(), parsed->Items().Items(1)->GetID(),
                                      parsed->Items().Items(0)->GetID()}));
  EXPECT_TRUE(Shown("ures").empty());
  // The log does not mention the empty feed at all.
  EXPECT_EQ(LogText().find("ures"), std::string::npos) << "skipped without a message";
}

TEST_F(BandFormFeeds, ShownIdsAreComparedWithoutCaseAndKeepTheLatestHundred) {
  TTessalineDeskBandForm* form = Form(Feed("hirek"));
  TObjectPtr<TStringList> old(NewObject<TStringList>());
  // regi0 to regi99 and then MAR-LATOTT; after the first is deleted, exactly 100 ids are stored,
  // regi1 being the oldest.
  for (int i = 0; i < 100; ++i) old->Add("regi" + std::to_string(i));
  old->Add("MAR-LATOTT");
  old->Delete(0);
  Configuration()->SaveShownEntries("hirek", *old);
  // mar-latott matches the stored MAR-LATOTT despite the case, so Új shows; its id is the 101st,
  // which pushes regi1 out.
  Store("hirek", Rss("<item><title>Új</title><guid>uj-1</guid></item>"
                     "<item><title>Látott</title><guid>mar-latott</guid></item>"));
  EXPECT_EQ(CheckOnce(form), "Új");
  std::vector<std::string> shown = Shown("hirek");
  ASSERT_EQ(shown.size(), 100u);
  EXPECT_EQ(shown.front(), "regi2") << "the 101st id pushed the oldest out";
  EXPECT_EQ(shown.back(), "uj-1");
}

TEST_F(BandFormFeeds, AFeedOfMoreThanAHundredItemsAnnouncesEachItemOnce) {
  TTessalineDeskBandForm* form = Form(Feed("hirek"));
  std::string items;
  // 150 items, more than the hundred ids kept elsewhere; each of 150 checks still takes a new
  // item, and the stored list grows to 150, so no item falls out and comes back.
  for (int i = 0; i < 150; ++i) items += Item("Cím " + std::to_string(i), "http://h/" + std::to_string(i));
  Store("hirek", Rss(items));
  std::multiset<std::string> titles;
  for (int i = 0; i < 150; ++i) titles.insert(CheckOnce(form));
  EXPECT_EQ(CheckOnce(form), "") << "nothing is announced again";
  EXPECT_EQ(titles.count(""), 0u);
  EXPECT_EQ(std::set<std::string>(titles.begin(), titles.end()).size(), 150u);
  EXPECT_EQ(Shown("hirek").size(), 150u);
}

TEST_F(BandFormFeeds, ABrokenFeedIsLoggedAndTheNextOneChecked) {
  // rossz is cut-off XML and nemrss well-formed but no RSS; each failure is logged with its feed
  // id and the check goes on to jo.
  TTessalineDeskBandForm* form = Form(Feed("rossz") + Feed("nemrss") + Feed("jo"));
  Store("rossz", "<rss><channel><item>");
  Store("nemrss", "<html><body/></html>");
  Store("jo", Rss(Item("Jó hír")));
  EXPECT_EQ(CheckOnce(form), "Jó hír");
  const std::string log = LogText();
  EXPECT_NE(log.find("FATAL: exception checking feed \"rossz\": "), std::string::npos) << log;
  EXPECT_NE(log.find("FATAL: exception checking feed \"nemrss\": Not a valid RSS feed"), std::string::npos) << log;
}

TEST_F(BandFormFeeds, FeedsOfIncludesAreNotLookedAt) {
  Start(Definition("", kButton));
  // resz.xml is listed in the folder's .files index and written there, so the INCLUDE in the
  // shipped definition finds it.
  WriteWholeFile(kFolder + "\\.files",
                 ReadWholeFile(kFolder + "\\.files") + "resz.xml=http://eszkoztar.vandrel.hu/pellandra/resz.xml\r\n");
  WriteWholeFile(kFolder + "\\resz.xml", "<TOOLBAR>" + Feed("belso") + "</TOOLBAR>");
  Ship(Definition("", kButton + "<INCLUDE src=\"resz.xml\"/>"));
  TTessalineDeskBandForm* form = MakeForm();
  StopTimers(form);
  SetActiveWindow(host_);
  ::SetFocus(host_);
  // The included feed has content, but no pop-up shows and no id is recorded.
  Store("belso", Rss(Item("Belső")));
  EXPECT_EQ(CheckOnce(form), "");
  EXPECT_TRUE(Shown("belso").empty());
}

TEST_F(BandFormFeeds, AFeedSignalGivesOneCheckAndTheTimerTheLaterOnes) {
  TTessalineDeskBandForm* form = Form(Feed("hirek"));
  Store("hirek", Rss(Item("A", "http://h/a") + Item("B", "http://h/b") + Item("C", "http://h/c")));
  // The feed timer's period, the five seconds of the next test.
  EXPECT_EQ(form->FeedCheckTimer->Interval(), 5000u);
  // The broadcast sets the feed-changed flag, and the signal timer's handler runs one check only
  // while it is set.
  ASSERT_TRUE(BroadcastFeedChanged());
  Pump();
  ASSERT_TRUE(IsFeedChanged());
  ::SetFocus(form->Handle());
  form->SignalCheckTimerTimer(form->SignalCheckTimer);
  EXPECT_FALSE(IsFeedChanged()) << "checked (and refused: the band has the focus) while the user works in it";
  EXPECT_TRUE(Popups(form).empty());
  ::SetFocus(host_);

  ASSERT_TRUE(BroadcastFeedChanged());
  Pump();
  form->SignalCheckTimerTimer(form->SignalCheckTimer);
  ASSERT_EQ(Popups(form).size(), 1u);
  EXPECT_EQ(Popups(form)[0]->lblTitle->Caption(), "C");
  // Eleven seconds, so the last pop-up is old enough; the refusal that follows comes from the
  // missing signal.
  Advance(11);
  form->SignalCheckTimerTimer(form->SignalCheckTimer);
  EXPECT_EQ(Popups(form).size(), 1u) << "no second check without a signal";
  // The feed timer checks without a signal and takes the next item, B.
  form->FeedCheckTimerTimer(form->FeedCheckTimer);
  ASSERT_EQ(Popups(form).size(), 2u);
  EXPECT_EQ(Popups(form)[1]->lblTitle->Caption(), "B");
}

TEST_F(BandFormFeeds, TheFeedTimerChecksEveryFiveSeconds) {
  TTessalineDeskBandForm* form = Form(Feed("hirek"));
  Store("hirek", Rss(Item("A", "http://h/a") + Item("B", "http://h/b")));
  // LastPopup stamped now, so the ticks at 5 and 10 s come too early.
  form->SetLastPopup(Now());
  form->FeedCheckTimer->SetEnabled(true);
  const uint64_t start = ClockTickMs();
  ASSERT_TRUE(RunUntil([&] { return !Popups(form).empty(); }, 60000));
  // LastPopup is 0 s old at the start: the checks at 5 and 10 s are refused, the one at 15 s shows (and
  // fades in for 400 ms).
  EXPECT_EQ(ClockTickMs() - start, 15000u + 400u);
}

// ---- the pop-up ----

TEST_F(BandFormFeeds, ThePopupShowsTheItemBelowTheBandWithoutActivation) {
  TTessalineDeskBandForm* form = Form(Feed("hirek"));
  // Long enough to wrap in the content label's width, so that label is at least two lines tall.
  const std::string description =
      "Hosszabb leírás, amely több sorba tördelődik a buborék szélességén belül, mert nem fér el egyben";
  Store("hirek", Rss(Item("Cím", "http://hirek.vandrel.hu/cikk", description)));
  // No Advance: a new form's LastPopup is 0.
  form->CheckFeedPopups();
  ASSERT_EQ(Popups(form).size(), 1u);
  TTessalinePopupForm* popup = Popups(form)[0];
  EXPECT_EQ(popup->lblTitle->Caption(), "Cím");
  EXPECT_EQ(popup->lblContent->Caption(), description);
  EXPECT_EQ(popup->Link(), "http://hirek.vandrel.hu/cikk");
  // The target when the FEED gives none.
  EXPECT_EQ(popup->Target(), "_blank");
  EXPECT_EQ(popup->ShowSpeed(), 400);
  // showtimeout 6 seconds becomes a 6000 ms interval.
  EXPECT_EQ(popup->AutoCloseTimer->Interval(), 6000u);
  EXPECT_TRUE(popup->AutoCloseTimer->Enabled());
  // Names share this prefix; another test checks that living pop-ups never share a name.
  EXPECT_EQ(popup->Name().rfind("TessalinePopupForm_", 0), 0u) << popup->Name();

  // The labels: their resource settings, sized to their text and centred, 10 pixels apart.
  const int line = TextHeightOf(*popup->lblTitle->Font());
  EXPECT_EQ(popup->lblTitle->Font()->Name(), "MS Sans Serif");
  EXPECT_EQ(popup->lblTitle->Font()->Height(), -11);
  EXPECT_EQ(popup->lblTitle->Alignment(), taCenter);
  EXPECT_EQ(popup->lblTitle->Cursor(), crHandPoint);
  EXPECT_EQ(popup->lblTitle->Height(), line) << "one line";
  // Title 174 px wide in a 226 px pop-up, so left = (226 - 174) / 2 = 26; the content is 197 wide,
  // left 14.
  EXPECT_EQ(popup->lblTitle->Width(), 174);
  EXPECT_EQ(popup->lblTitle->Left(), (226 - 174) / 2);
  EXPECT_EQ(popup->lblTitle->Top(), 32);
  EXPECT_GE(popup->lblContent->Height(), 2 * TextHeightOf(*popup->lblContent->Font())) << "wrapped";
  EXPECT_EQ(popup->lblContent->Height() % TextHeightOf(*popup->lblContent->Font()), 0);
  EXPECT_EQ(popup->lblContent->Left(), (226 - 197) / 2);
  // Content starts one title line plus 10 px below the title's top of 32.
  EXPECT_EQ(popup->lblContent->Top(), 32 + line + 10);
  // PopupHeight = title line + 10 + content + 25; the window itself is 26 px taller.
  EXPECT_EQ(popup->PopupHeight(), line + 10 + popup->lblContent->Height() + 25);
  // Image1 is the close glyph, 11 px wide, at the upper right.
  EXPECT_EQ(popup->Image1->Left(), 203);
  EXPECT_EQ(popup->Image1->Top(), 30);
  EXPECT_EQ(popup->Image1->Picture()->Width(), 11);

  // Hanging below the band's lower right corner, shown without taking the activation.
  RECT band = WindowRectOf(form->Handle());
  EXPECT_EQ(popup->Direction(), bdBottomLeft);
  // The anchor lies 20 px left of the band's right edge, on its bottom; the 226 px window is
  // right-aligned to the band and hangs below it.
  EXPECT_EQ(popup->Anchor().x, band.right - 20);
  EXPECT_EQ(popup->Anchor().y, band.bottom);
  RECT r = WindowRectOf(popup->Handle());
  EXPECT_EQ(r.left, band.right - 226);
  EXPECT_EQ(r.top, band.bottom);
  EXPECT_EQ(r.bottom - r.top, popup->PopupHeight() + 26);
  EXPECT_TRUE(IsWindowVisible(popup->Handle()));
  // The activation stays with the host: not topmost, with the no-activate style.
  EXPECT_EQ(GetActiveWindow(), host_);
  LONG_PTR exStyle = GetWindowLongPtrA(popup->Handle(), GWL_EXSTYLE);
  EXPECT_EQ(exStyle & WS_EX_TOPMOST, 0);
  EXPECT_NE(exStyle & WS_EX_NOACTIVATE, 0);
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  ASSERT_TRUE(GetVersionExA(&version));
  char className[64] = {};
  GetClassNameA(popup->Handle(), className, sizeof className);
  WNDCLASSA wc{};
  ASSERT_TRUE(
      GetClassInfoA(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(popup->Handle(), GWLP_HINSTANCE)), className, &wc));
  // Version 5.1 or later; only there does the pop-up's window class have the drop-shadow style.
  const bool xp = version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion >= 1);
  EXPECT_EQ((wc.style & CS_DROPSHADOW) != 0, xp);

  // Faded in over ShowSpeed; LastPopup stamped at the show.
  auto calls = vandrel::animation_testing::Calls();
  // One animation call at the show, over showspeed; the closing calls in later tests carry 0x90000
  // instead of these flags.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Window, popup->Handle());
  EXPECT_EQ(calls[0].Time, 400u);
  EXPECT_EQ(calls[0].Flags, 0x80000u);
  // Stamped before the 400 ms fade-in moved the virtual clock, so it equals kStart exactly.
  EXPECT_DOUBLE_EQ(form->GetLastPopup(), kStart);
  // The id is recorded at the show.
  EXPECT_EQ(Shown("hirek").size(), 1u);
}

TEST_F(BandFormFeeds, ThePopupClosesByItselfAfterShowTimeout) {
  TTessalineDeskBandForm* form = Form(Feed("hirek"));
  Store("hirek", Rss(Item("A")));
  const uint64_t start = ClockTickMs();
  form->CheckFeedPopups();
  ASSERT_EQ(Popups(form).size(), 1u);
  HWND window = Popups(form)[0]->Handle();
  // CheckFeedPopups returns only after the fade-in, which runs on the virtual clock.
  EXPECT_EQ(ClockTickMs() - start, 400u) << "the fade-in";
  ASSERT_TRUE(RunUntil([&] { return Popups(form).empty(); }, 20000));
  // The close starts at 6000 ms, counted from the start, fade-in included, then 400 ms of
  // fade-out.
  EXPECT_EQ(ClockTickMs() - start, 6000u + 400u) << "ShowTimeout from the item's arrival, then the fade-out";
  EXPECT_FALSE(IsWindow(window));
  auto calls = vandrel::animation_testing::Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].Flags, 0x90000u);
  EXPECT_EQ(calls[1].Time, 400u);
  EXPECT_EQ(calls[1].StartTick - start, 6000u);
  // LastPopup is stamped again at the close, about kStart + 6 s, while the click stamp stays 0.
  EXPECT_NEAR(form->GetLastPopup(), kStart + 6.0 * kSecond, 0.001 * kSecond) << "stamped again at the close";
  EXPECT_DOUBLE_EQ(form->GetLastPopupClick(), 0);
}

TEST_F(BandFormFeeds, FadeAndStayTimesAreKeptInRange) {
  struct Row {
    const char *speed, *timeout;
    DWORD fade;
    unsigned interval;
  } rows[] = {
      {"-1", "-1", 0, 1000},
      {"-2147483648", "-2147483648", 0, 1000},
      {"0", "0", 0, 1000},
      {"2147483647", "2147483647", 5000, 3600000},
      {"5001", "3601", 5000, 3600000},
      {"5000", "3600", 5000, 3600000},
      {"250", "30", 250, 30000},
  };
  auto feed = [](const Row& r) {
    return "<FEED id=\"hirek\" src=\"http://hirek.vandrel.hu/hirek.xml\" showspeed=\"" + std::string(r.speed) +
           "\" showtimeout=\"" + r.timeout + "\"/>\n";
  };
  // One form for all rows; each row ships a new definition and reloads it.
  TTessalineDeskBandForm* form = Form(feed(rows[0]));
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.speed) + " " + r.timeout);
    Ship(Definition("", kButton + feed(r)));
    form->LoadDefinition(true);
    // A new link each row, so the item is new and not already in the shown list.
    Store("hirek", Rss(Item("A", "http://hirek.vandrel.hu/" + std::to_string(++n))));
    Advance(11);
    // Cleared so that calls[0] is this row's show.
    vandrel::animation_testing::ClearCalls();
    const uint64_t start = ClockTickMs();
    form->CheckFeedPopups();
    ASSERT_EQ(Popups(form).size(), 1u) << LogText();
    TTessalinePopupForm* popup = Popups(form)[0];
    EXPECT_EQ(popup->AutoCloseTimer->Interval(), r.interval);
    EXPECT_EQ(ClockTickMs() - start, r.fade);
    // Two virtual hours, which covers the longest stay of 3600000 ms and its fade.
    ASSERT_TRUE(RunUntil([&] { return Popups(form).empty(); }, 2 * 3600000));
    auto calls = vandrel::animation_testing::Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Time, r.fade);
    EXPECT_EQ(calls[1].Time, r.fade);
    EXPECT_EQ(calls[1].StartTick - start, r.interval) << "the stay counts from the item's arrival";
  }
}

TEST_F(BandFormFeeds, TheCloseGlyphFadesOutInHalfTheTime) {
  TTessalineDeskBandForm* form = Form(Feed("hirek"));
  Store("hirek", Rss(Item("A")));
  form->CheckFeedPopups();
  ASSERT_EQ(Popups(form).size(), 1u);
  TTessalinePopupForm* popup = Popups(form)[0];
  // Two seconds into the 6 s stay, before the auto-close.
  Advance(2);
  // The click hides the pop-up at once, stops its timer, detaches it from the band form and fades
  // it out in 200 ms, half of showspeed.
  popup->Image1->OnClick(popup->Image1);
  EXPECT_FALSE(IsWindowVisible(popup->Handle()));
  EXPECT_FALSE(popup->AutoCloseTimer->Enabled());
  EXPECT_EQ(popup->BandForm(), nullptr);
  auto calls = vandrel::animation_testing::Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].Time, 200u);
  EXPECT_EQ(calls[1].Flags, 0x90000u);
  // The pop-up is freed only once the posted message is handled.
  Pump();
  EXPECT_TRUE(Popups(form).empty()) << "freed after the message";
  EXPECT_DOUBLE_EQ(form->GetLastPopupClick(), 0) << "the glyph opens nothing";
}

TEST_F(BandFormFeeds, WithoutAnimateWindowThePopupShowsAndHidesPlainly) {
  // With AnimateWindow hidden in user32 the pop-up shows and closes without any animation call and
  // still leaves the activation with the host.
  vandrel::dynamic_testing::HideExport("user32.dll", "AnimateWindow");
  TTessalineDeskBandForm* form = Form(Feed("hirek"));
  Store("hirek", Rss(Item("A")));
  form->CheckFeedPopups();
  ASSERT_EQ(Popups(form).size(), 1u);
  TTessalinePopupForm* popup = Popups(form)[0];
  EXPECT_TRUE(IsWindowVisible(popup->Handle()));
  EXPECT_EQ(GetActiveWindow(), host_);
  popup->ClosePopup();
  Pump();
  EXPECT_TRUE(Popups(form).empty());
  EXPECT_TRUE(vandrel::animation_testing::Calls().empty());
  // Makes AnimateWindow visible again for the tests that follow.
  vandrel::dynamic_testing::ShowEverything();
}

TEST_F(BandFormFeeds, NamesOfLivingPopupsAreNotDrawnAgain) {
  TTessalineDeskBandForm* form = Form(Feed("hirek"));
  std::string items;
  for (int i = 0; i < 30; ++i) items += Item("Cím " + std::to_string(i), "http://h/" + std::to_string(i));
  Store("hirek", Rss(items));
  // Eleven seconds apart, so every check may show; none of the 30 pop-ups is closed.
  for (int i = 0; i < 30; ++i) {
    Advance(11);
    form->CheckFeedPopups();
  }
  std::set<std::string> names;
  for (TTessalinePopupForm* popup : Popups(form)) names.insert(popup->Name());
  // Each new pop-up gets a name no living one holds.
  EXPECT_EQ(names.size(), 30u);
}

TEST_F(BandFormFeeds, OnABottomTaskbarThePopupStandsAboveTheBand) {
  Start(Definition("", kButton + Feed("hirek")));
  // The band is hosted on the taskbar, which is then the active window.
  TTessalineDeskBandForm* form = HostBand(TShellHost::TMode::Taskbar);
  ASSERT_NE(form, nullptr) << out_.str();
  StopTimers(form);
  Store("hirek", Rss(Item("A")));
  ASSERT_TRUE(form->CanShowPopup()) << "the taskbar is the active window";
  form->CheckFeedPopups();
  ASSERT_EQ(Popups(form).size(), 1u);
  TTessalinePopupForm* popup = Popups(form)[0];
  // On a bottom taskbar the direction flips: the anchor is 20 px left of the band's right edge on
  // its top, and the window ends at the band's top and right edges without leaving the screen.
  RECT band = GetBandScreenRect(form->Band());
  EXPECT_EQ(popup->Direction(), bdTopLeft);
  EXPECT_EQ(popup->Anchor().x, band.right - 20);
  EXPECT_EQ(popup->Anchor().y, band.top);
  RECT r = WindowRectOf(popup->Handle());
  EXPECT_EQ(r.bottom, band.top);
  EXPECT_EQ(r.right, band.right);
  EXPECT_GE(r.top, 0);
}

TEST_F(BandFormFeeds, AClickOpensTheLinkInTheHostBrowser) {
  Start(Definition("", kButton + Feed("hirek", "target=\"_self\"")));
  TTessalineDeskBandForm* form = HostBand(TShellHost::TMode::Browser);
  ASSERT_NE(form, nullptr) << out_.str();
  StopTimers(form);
  // Jó is last and shows first; Rossz, with a javascript: link, shows in the second row.
  Store("hirek", Rss(Item("Rossz", "javascript:alert(1)") + Item("Jó", "http://hirek.vandrel.hu/jo")));
  struct Row {
    const char* title;
    bool content;  // a click on the content, else on the title
    std::string navigated;
  } rows[] = {{"Jó", false, "http://hirek.vandrel.hu/jo"}, {"Rossz", true, ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    // 200 s, well past the delay after a click, which refuses at 119 s and allows at 121 s.
    Advance(200);
    const size_t before = shell_->Browser()->NavigateCalls().size();
    form->CheckFeedPopups();
    ASSERT_EQ(Popups(form).size(), 1u);
    TTessalinePopupForm* popup = Popups(form)[0];
    ASSERT_EQ(popup->lblTitle->Caption(), row.title);
    TLabel* label = row.content ? popup->lblContent : popup->lblTitle;
    const TDateTime clicked = Now();
    label->OnClick(label);
    // The click stamps LastPopupClick, and closing the pop-up stamps LastPopup with the same
    // virtual time.
    EXPECT_DOUBLE_EQ(form->GetLastPopupClick(), clicked);
    EXPECT_DOUBLE_EQ(form->GetLastPopup(), clicked) << "closing stamps it before the fade-out";
    auto calls = shell_->Browser()->NavigateCalls();
    // The javascript: link leads to no navigation; the log holds the link.
    if (row.navigated.empty()) {
      EXPECT_EQ(calls.size(), before);
      EXPECT_NE(LogText().find("javascript:alert(1)"), std::string::npos) << "logged";
    } else {
      ASSERT_EQ(calls.size(), before + 1);
      EXPECT_EQ(calls.back().Url, row.navigated);
      // target _self gives flags 0; the HTML tests' extra buttons send 1 when no target is given.
      EXPECT_EQ(calls.back().Flags, 0) << "_self";
    }
    // Pumping the shell's messages lets the closed pop-up be freed.
    shell_->Pump();
    EXPECT_TRUE(Popups(form).empty()) << "closed after the click";
  }
}

TEST_F(BandFormFeeds, TheFeedsSoundPlaysFromTheFormsBufferUntilTheBandCloses) {
  Start(Definition("", kButton));
  // ding.wav is listed in the .files index and written next to the definition; only hang names it
  // as its soundsrc.
  WriteWholeFile(kFolder + "\\.files",
                 ReadWholeFile(kFolder + "\\.files") + "ding.wav=http://eszkoztar.vandrel.hu/pellandra/ding.wav\r\n");
  // A whole wave image, unlike the three files of the next test.
  const std::string wave = testing_support::SilentWave(64);
  WriteWholeFile(kFolder + "\\ding.wav", wave);
  Ship(Definition("", kButton + Feed("hang", "soundsrc=\"ding.wav\"") + Feed("csendes")));
  TTessalineDeskBandForm* form = MakeForm();
  StopTimers(form);
  SetActiveWindow(host_);
  ::SetFocus(host_);
  Store("hang", Rss(Item("A", "http://h/a") + Item("B", "http://h/b")));
  EXPECT_EQ(CheckOnce(form), "B");
  EXPECT_EQ(CheckOnce(form), "A");
  using vandrel::sound_testing::Calls;
  auto calls = Calls();
  // Each pop-up of hang gives a stop and then a play: two items, four calls.
  ASSERT_EQ(calls.size(), 4u);
  for (int i : {0, 2}) {
    EXPECT_TRUE(calls[i].Stop) << "the stop comes before the play";
    EXPECT_FALSE(calls[i + 1].Stop);
    EXPECT_EQ(calls[i + 1].Flags, 0x5u);
    // The bytes played are the file's whole content.
    EXPECT_EQ(calls[i + 1].Bytes, wave);
  }
  EXPECT_TRUE(vandrel::sound_testing::IsPlaying());
  // The buffer stays with the form and keeps playing after the pop-ups close.
  EXPECT_EQ(form->SoundBuffer()->Size(), int64_t(wave.size()));

  Store("csendes", Rss(Item("C")));
  EXPECT_EQ(CheckOnce(form), "C");
  // csendes has no soundsrc, so its pop-up adds no call.
  EXPECT_EQ(Calls().size(), 4u) << "a feed without a sound plays nothing";

  // Freeing the form stops the sound first, one more stop call; form_ is cleared since the form is
  // already freed.
  form->Free();
  form_ = nullptr;
  EXPECT_FALSE(vandrel::sound_testing::IsPlaying()) << "stopped before its buffer went";
  ASSERT_EQ(Calls().size(), 5u);
  EXPECT_TRUE(Calls().back().Stop);
}

}  // namespace

namespace {

// A feed's sound comes from the network: one that is not a whole wave image is not handed to the system,
// which would read it by its header.
TEST_F(BandFormFeeds, ASoundThatIsNoWholeWaveIsNotPlayed) {
  const std::string wave = testing_support::SilentWave(64);
  // Only a four-byte header, a whole wave without its last byte, and 80 bytes of text.
  const std::pair<const char*, std::string> sounds[] = {
      {"rovid.wav", "RIFF"}, {"csonka.wav", wave.substr(0, wave.size() - 1)}, {"szoveg.wav", std::string(80, 'x')}};
  Start(Definition("", kButton));
  std::string index = ReadWholeFile(kFolder + "\\.files");
  std::string feeds;
  // Each file goes into the .files index and the folder, with a feed whose id is the name before
  // the dot and whose soundsrc is the file.
  for (const auto& [name, bytes] : sounds) {
    index += std::string(name) + "=http://eszkoztar.vandrel.hu/pellandra/" + name + "\r\n";
    WriteWholeFile(kFolder + "\\" + name, bytes);
    feeds += Feed(std::string(name).substr(0, std::string(name).find('.')), "soundsrc=\"" + std::string(name) + "\"");
  }
  WriteWholeFile(kFolder + "\\.files", index);
  Ship(Definition("", kButton + feeds));
  TTessalineDeskBandForm* form = MakeForm();
  StopTimers(form);
  SetActiveWindow(host_);
  ::SetFocus(host_);
  // Each check still shows its pop-up and logs that the sound was not played; in the end there
  // were no sound calls and the buffer is empty.
  for (const char* id : {"rovid", "csonka", "szoveg"}) {
    SCOPED_TRACE(id);
    Store(id, Rss(Item(id)));
    EXPECT_EQ(CheckOnce(form), id) << "the pop-up still shows";
    EXPECT_NE(LogText().find("Sound of feed \"" + std::string(id) + "\" not played"), std::string::npos);
  }
  EXPECT_TRUE(vandrel::sound_testing::Calls().empty());
  EXPECT_EQ(form->SoundBuffer()->Size(), 0);
}

}  // namespace
