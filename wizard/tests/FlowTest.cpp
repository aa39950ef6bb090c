// The page flow: button enabling and Back on every page, Next's error roads and confirmations, both roads
// walked to their summaries with scripted operations, and the roads of a PC without modem and adapter.
#include <gtest/gtest.h>

#include "platform/components/Application.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Cp1250.h"
#include "platform/winapi/DynamicLibrary.h"
#include "platform/winapi/Input.h"
#include "platform/winapi/MessageBox.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/VirtualTime.h"
#include "wizard/tests/WizardTestSupport.h"

namespace {

using namespace wizard_test;
using Page = TFMain::Page;

// Every text the flow shows reads "T" and its id.
std::string FlowConfiguration() {
  // One text is built for every id UsedTextIds returns, so any caption the form takes from the
  // configuration can be checked as "T" plus its id. For example, id 60 reads "T60", and a summary
  // line such as "T7122" is text 71 followed by the chosen area "22".
  std::vector<std::pair<int, std::string>> texts;
  for (int id : UsedTextIds()) texts.push_back({id, "T" + std::to_string(id)});
  // These keys supply the names and values that the finishing operations receive in the modem road
  // test. Examples are the dial entry "Vandrel", the shortcut "Vandrel ikon", the temporary entry
  // that closing deletes, and the mail account's id, name and servers.
  return Configuration({{"modemkapcsolatneve", "Vandrel"},
                        {"modemikonneve", "Vandrel ikon"},
                        {"modemideigleneskapcsolatneve", "Vandrel ideiglenes"},
                        {"levelid", "5"},
                        {"levelfioknev", "Fiók"_cp},
                        {"levelsmtpszerver", "smtp.x"},
                        {"levelpop3szerver", "pop3.x"}},
                       texts);
}

// Holds the last call FakeHtmlHelp received. Tests clear it before the step they check, so an
// empty value afterwards means the function was not reached.
std::string g_htmlHelp;
// Registered as HtmlHelpA of HHCTRL.OCX by ErrorsShowTheFinalPageWithTheirHelp. It joins file,
// command and data with spaces, so file "x", command 1 and data 0 give "x 1 0". It returns null.
HWND FakeHtmlHelp(HWND, LPCSTR file, UINT command, DWORD_PTR data) {
  g_htmlHelp = std::string(file) + " " + std::to_string(command) + " " + std::to_string(data);
  return nullptr;
}

// Each test gets a fresh WizardMachine. Its configuration is written in SetUp, and a test may
// overwrite it before calling Open.
class Flow : public ::testing::Test {
 protected:
  // Written before any form exists. PicturesLoadUntilTheFirstFailure and
  // AnAccountNumberThatIsNoNumberFailsTheMailStep rewrite the configuration and then call Open,
  // and their expectations depend on the new form seeing the new values.
  void SetUp() override { machine.WriteConfiguration(FlowConfiguration()); }

  // The default TScriptedMain answers its operations from Script() and records them in
  // Script().calls. WithoutModemOrAdapterTheRoadsEndOnTheirErrorPages opens a plain TFMain so that
  // the operations give their own answers.
  template <class T = TScriptedMain>
  TFMain* Open(const std::string& arguments = "") {
    // The form is shown before the driver is built over it. Every driver call in the tests comes
    // after Open.
    form = machine.Start<T>(arguments);
    form->Show();
    driver = std::make_unique<TFormDriver>(form);
    return form;
  }
  // Compared with Page constants, or with plain indexes 0 to 21 in BackFromEveryPage and
  // NextLeadsOnByTheComputerAndThePPPoEClient.
  int PageIndex() const { return form->Notebook->PageIndex(); }
  // Next and Back click through the driver, so they go through the button's click handler. Other
  // tests call form->GoNext and GoBack directly instead.
  void Next() { driver->Click("bnKovetkezo"); }
  void Back() { driver->Click("bnElozo"); }
  // "back next exit", each "on" or "off".
  std::string Buttons() const {
    // On the first page "off on on" means Back is disabled while Next and Exit are enabled.
    auto state = [](TButton* b) { return std::string(b->Enabled() ? "on" : "off"); };
    return state(form->bnElozo) + " " + state(form->bnKovetkezo) + " " + state(form->bnKilepes);
  }
  // The error page's title and body.
  std::string Error() const { return form->lbKozosHibaCim->Caption() + "/" + form->lbKozosHibaTorzs->Caption(); }
  // Go sets the notebook page directly and skips Next's checks and operations. Page-change effects
  // such as the focus checked in AChangedPageFocusesItsFirstInput still happen.
  void Go(int page) { form->Notebook->SetPageIndex(page); }
  // The busy flags but the wait lock and finishing leave the rules to the operation that sets them, and a
  // radio button unchecked by code runs no handler: these run the rules as their callers do.
  void Busy(const std::function<void()>& set) {
    set();
    // The rules are run with a null sender, as a caller without a control would run them.
    form->EnableDisableButtons(nullptr);
  }
  void Uncheck(TRadioButton* button) {
    // A radio button unchecked in code checks no other button, so a road or service can be left
    // with nothing chosen.
    button->SetChecked(false);
    form->EnableDisableButtons(nullptr);
  }

  WizardMachine machine;
  TFMain* form = nullptr;
  std::unique_ptr<TFormDriver> driver;
};

TEST_F(Flow, TheButtonsFollowThePageAndTheBusyFlags) {
  // Go never runs the Next step that lists modems, so the combo gets its single item by hand
  // below.
  Script().modems = "Hayes\r\n";
  Open();
  form->cbModem->Items()->Add("Hayes");
  // Choosing area "22" lets FillPackages offer packages, so the package page starts with one
  // selected and its first case expects Next enabled.
  form->cbModemKorzetszam->SetItemIndex(form->cbModemKorzetszam->Items()->IndexOf("22"));
  form->FillPackages();
  // Cases run in order on one form and only the busy flags are reset. Later cases on a page build
  // on the earlier ones. For example, "prefix given" still has the modem from "modem, no prefix"
  // and the "prefix needed" choice from the case before.
  struct Case {
    int page;
    const char* what;
    std::function<void()> setup;
    const char* buttons;
  } cases[] = {
      {Page::pgKozosKezdolap, "", [] {}, "off on on"},
      {Page::pgKozosJogiElfogadas, "not accepted", [] {}, "on off on"},
      {Page::pgKozosJogiElfogadas, "accepted", [&] { form->cbKozosElfogad->SetChecked(true); }, "on on on"},
      {Page::pgKozosKapcsolatFajta, "a road", [] {}, "on on on"},
      {Page::pgKozosKapcsolatFajta, "no road", [&] { Uncheck(form->rbADSLKapcsolat); }, "on off on"},
      {Page::pgModemKezdolap, "", [] {}, "on on on"},
      {Page::pgModemValasztas, "no modem", [] {}, "on off on"},
      {Page::pgModemValasztas, "modem, no prefix", [&] { form->cbModem->SetItemIndex(0); }, "on on on"},
      {Page::pgModemValasztas, "prefix needed, none given", [&] { form->cbModemElohivoKell->SetItemIndex(0); },
       "on off on"},
      {Page::pgModemValasztas, "prefix given", [&] { form->edModemElohivoszam->SetText("9"); }, "on on on"},
      {Page::pgModemValasztas, "no modem again", [&] { form->cbModem->SetItemIndex(-1); }, "on off on"},
      {Page::pgModemVizsgalat, "idle", [] {}, "on on on"},
      {Page::pgModemVizsgalat, "testing", [&] { Busy([&] { form->SetModemTestRunning(true); }); }, "off off on"},
      {Page::pgModemLetoltes, "idle", [] {}, "on on on"},
      {Page::pgModemLetoltes, "downloading", [&] { Busy([&] { form->SetDownloading(true); }); }, "off on on"},
      {Page::pgModemSzolgaltatas, "a service", [] {}, "on on on"},
      {Page::pgModemSzolgaltatas, "none", [&] { Uncheck(form->rbModemMeglevo); }, "on off on"},
      {Page::pgModemKorzetszam, "an area", [] {}, "on on on"},
      {Page::pgModemKorzetszam, "none", [&] { form->cbModemKorzetszam->SetItemIndex(-1); }, "on off on"},
      {Page::pgModemCsomagTipus, "a package", [] {}, "on on on"},
      {Page::pgModemCsomagTipus, "dialling", [&] { Busy([&] { form->SetDialing(true); }); }, "off off on"},
      {Page::pgModemCsomagTipus, "none", [&] { form->cbModemCsomag->SetItemIndex(-1); }, "on off on"},
      {Page::pgModemFelhAdatok, "no password", [&] { form->edModemTarcsazasiNev->SetText("u"); }, "on off on"},
      {Page::pgModemFelhAdatok, "both", [&] { form->edModemTarcsazasiJelszo->SetText("p"); }, "on on on"},
      {Page::pgModemBongKedvLevel, "", [] {}, "on on on"},
      {Page::pgModemSikeroldal, "", [] {}, "on on on"},
      {Page::pgADSLKezdolap, "", [] {}, "on on on"},
      {Page::pgADSLVizsgalat, "idle", [] {}, "on on on"},
      {Page::pgADSLVizsgalat, "checking", [&] { Busy([&] { form->SetAdslTestRunning(true); }); }, "off off on"},
      {Page::pgADSLTrelvinTorlese, "", [] {}, "on on on"},
      {Page::pgADSLTrelvinTelepitese, "", [] {}, "on on on"},
      {Page::pgADSLFelhAdatok, "no name", [&] { form->edADSLTarcsazasiJelszo->SetText("p"); }, "on off on"},
      {Page::pgADSLFelhAdatok, "both", [&] { form->edADSLTarcsazasiNev->SetText("u"); }, "on on on"},
      {Page::pgADSLBongKedvToolbarLevel, "", [] {}, "on on on"},
      {Page::pgADSLSikeroldal, "idle", [] {}, "on on on"},
      {Page::pgADSLSikeroldal, "finishing", [&] { form->SetFinishing(true); }, "off off off"},
      {Page::pgKozosLevelAdatok, "two of three",
       [&] {
         // Only two of the three mail fields are filled, so Next stays off until the next case
         // types the mailing name.
         form->edKozosSzemelyNev->SetText("n");
         form->edKozosEMailCim->SetText("a");
       },
       "on off on"},
      {Page::pgKozosLevelAdatok, "all three", [&] { form->edKozosLevelezesiNev->SetText("l"); }, "on on on"},
      {Page::pgKozosHiba, "", [] {}, "off off on"},
      {Page::pgModemKezdolap, "locked", [&] { form->SetWaitLock(true); }, "off off off"},
  };
  // All six busy flags are cleared before each case, so a flag set in one case, such as dialling,
  // cannot disable the buttons of the next.
  for (const Case& c : cases) {
    form->SetWaitLock(false);
    form->SetModemTestRunning(false);
    form->SetDownloading(false);
    form->SetDialing(false);
    form->SetAdslTestRunning(false);
    form->SetFinishing(false);
    Go(c.page);
    c.setup();
    // no call of the rules here: each setter and handler must run them itself
    EXPECT_EQ(Buttons(), c.buttons) << c.page << " " << c.what;
    // The prefix field and its label are shown only while the prefix question reads "igen". Each
    // case on the modem page checks both against the combo's current text.
    if (c.page == Page::pgModemValasztas) {
      const bool prefix = form->cbModemElohivoKell->Text() == "igen";
      EXPECT_EQ(form->edModemElohivoszam->Visible(), prefix) << c.what;
      EXPECT_EQ(form->lbModemElohivoszam->Visible(), prefix) << c.what;
    }
  }
  // The advertisement of the mail page belongs to the modem road.
  form->SetWaitLock(false);
  // Found by name because the advert label is looked up by FindComponent rather than through a
  // form member.
  auto* advert = static_cast<TLabel*>(form->FindComponent("lbReklam5"));
  // The "no road" case left neither road checked, so the advert starts hidden here.
  Go(Page::pgKozosLevelAdatok);
  EXPECT_FALSE(advert->Visible());
  // Checking the modem road on the same page shows the advert, so the radio's handler updates it
  // without a page change.
  form->rbModemKapcsolat->SetChecked(true);
  EXPECT_TRUE(advert->Visible());
}

TEST_F(Flow, AChangedPageFocusesItsFirstInput) {
  Open();
  const std::pair<int, TWinControl*> cases[] = {
      {Page::pgKozosJogiElfogadas, form->moKozosNyilatkozat},
      {Page::pgModemKorzetszam, form->cbModemKorzetszam},
      {Page::pgModemCsomagTipus, form->cbModemCsomag},
      {Page::pgModemFelhAdatok, form->edModemTarcsazasiNev},
      {Page::pgModemBongKedvLevel, form->Panel21},
      {Page::pgADSLFelhAdatok, form->edADSLTarcsazasiNev},
      {Page::pgADSLBongKedvToolbarLevel, form->Panel51},
      {Page::pgKozosLevelAdatok, form->edKozosSzemelyNev},
  };
  for (const auto& [page, first] : cases) {
    // Focus is moved to Exit first, so a match afterwards proves the page change moved it.
    form->bnKilepes->SetFocus();
    Go(page);
    EXPECT_EQ(form->ActiveControl(), first) << page;
  }
}

TEST_F(Flow, TheSummaryShowsThePackageOnlyForAnExistingSubscription) {
  Open();
  for (bool existing : {true, false}) {
    form->rbModemMeglevo->SetChecked(existing);
    // Unchecking the existing subscription checks nothing else, so the online activation button is
    // checked explicitly before the summary is filled.
    if (!existing) form->rbModemOnlineAktivalas->SetChecked(true);
    form->FillModemSummary();
    EXPECT_EQ(form->PanelModemCsomag->Visible(), existing);
  }
}

TEST_F(Flow, TheModemSummaryWithoutAPrefixAndWithoutMail) {
  Open();
  form->cbModemKorzetszam->SetItemIndex(form->cbModemKorzetszam->Items()->IndexOf("22"));
  form->FillPackages();
  form->cbModemCsomag->SetItemIndex(0);
  form->edModemTarcsazasiNev->SetText("kovacs");
  // A prefix typed before "nem" was chosen, and mail data typed before the mail was declined.
  form->edModemElohivoszam->SetText("9");
  form->cbModemElohivoKell->SetItemIndex(1);
  form->edKozosSzemelyNev->SetText("Kovács Anna"_cp);
  form->edKozosEMailCim->SetText("anna");
  // Declining mail makes the summary show text 80 and leave the name and address lines empty,
  // although both were typed.
  form->rbModemLevelezesNem->SetChecked(true);
  // From the browser page with mail declined, GoNext goes straight to the modem summary and skips
  // the mail data page.
  form->Notebook->SetPageIndex(TFMain::pgModemBongKedvLevel);
  form->GoNext();
  ASSERT_EQ(PageIndex(), Page::pgModemSikeroldal);
  EXPECT_EQ(form->lbModemKorzetszam->Caption(), "T7122");
  // Text 72 followed by the first package "T100". Package names are texts too, as the road test's
  // package list shows.
  EXPECT_EQ(form->lbModemCsomagTipusa->Caption(), "T72T100");
  EXPECT_EQ(form->lbModemAlkozpont->Caption(), "T73");
  EXPECT_EQ(form->lbModemFelhasznalonev->Caption(), "T75kovacs");
  EXPECT_EQ(form->lbModemLevelezes->Caption(), "T80");
  EXPECT_EQ(form->lbModemSzemelyNev->Caption(), "");
  EXPECT_EQ(form->lbModemEMailCim->Caption(), "");
  // On the summary the Next button reads "&Befejezés", and GoBack restores "&Tovább >".
  EXPECT_EQ(form->bnKovetkezo->Caption(), "&Befejezés"_cp);
  // Back goes to the mail question, and Next reads as before.
  form->GoBack();
  EXPECT_EQ(PageIndex(), Page::pgModemBongKedvLevel);
  EXPECT_EQ(form->bnKovetkezo->Caption(), "&Tovább >"_cp);
}

// A BMP of one red pixel.
std::string OnePixelBmp() {
  // The length 30 is given because the bytes contain NULs, and a std::string built from a char
  // pointer alone would stop at the first one.
  std::string bmp("BM\x3A\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0", 30);
  bmp += std::string(24, '\0');
  // The last four bytes are also built with an explicit count for the same reason.
  return bmp + std::string("\0\0\xFF\0", 4);
}

// Each loaded image is one pixel wide, so summing widths counts the loaded images, at most 4
// pictures and 18 icons. The cases show that a missing picture file leaves the icons unloaded too,
// while a missing icon file keeps the pictures.
TEST_F(Flow, PicturesLoadUntilTheFirstFailure) {
  struct Case {
    bool pictures, icons;  // whether each file is there
    int loadedPictures, loadedIcons;
  } cases[] = {{true, true, 4, 18}, {false, true, 0, 0}, {true, false, 4, 0}};
  for (const Case& c : cases) {
    std::vector<std::pair<int, std::string>> texts;
    for (int id : UsedTextIds()) texts.push_back({id, "T" + std::to_string(id)});
    // The configuration is rewritten per case to name both files. Open reads it when each new form
    // starts.
    machine.WriteConfiguration(Configuration({{"kepfajlneve", "kep.bmp"}, {"ikonfajlneve", "ikon.bmp"}}, texts));
    // Files from the previous case are removed first because every case shares one machine folder.
    std::remove((machine.Folder() + "/kep.bmp").c_str());
    std::remove((machine.Folder() + "/ikon.bmp").c_str());
    if (c.pictures) WriteHostFile(machine.Folder() + "/kep.bmp", OnePixelBmp());
    if (c.icons) WriteHostFile(machine.Folder() + "/ikon.bmp", OnePixelBmp());
    Open();
    int pictures = 0, icons = 0;
    for (int i = 1; i <= 4; ++i)
      pictures += static_cast<TImage*>(form->FindComponent("imgKep" + std::to_string(i)))->Picture()->Width();
    for (int i = 1; i <= 18; ++i)
      icons += static_cast<TImage*>(form->FindComponent((i < 10 ? "imgIkon0" : "imgIkon") + std::to_string(i)))
                   ->Picture()
                   ->Width();
    EXPECT_EQ(pictures, c.loadedPictures) << c.pictures << c.icons;
    EXPECT_EQ(icons, c.loadedIcons) << c.pictures << c.icons;
    // Each case frees its form so the next Open builds a new one that loads the files again.
    form->Free();
    form = nullptr;
  }
}

// The targets depend on state: page 12 goes to 20 or 11 by the mail answer, 16 by the installed
// client, 17 by built-in PPPoE and the client, and 20 by the road. Page 21, the error page, stays
// put.
TEST_F(Flow, BackFromEveryPage) {
  Open();
  struct Case {
    int from;
    const char* what;
    std::function<void()> setup;
    int to;
  } cases[] = {
      {0, "", [] {}, 0},
      {1, "", [] {}, 0},
      {2, "", [] {}, 1},
      {3, "", [] {}, 2},
      {4, "", [] {}, 3},
      {5, "", [] {}, 4},
      {6, "", [] {}, 5},
      {7, "", [] {}, 6},
      {8, "", [] {}, 7},
      {9, "", [] {}, 8},
      {10, "", [] {}, 9},
      {11, "", [] {}, 10},
      {12, "mail", [&] { form->rbModemKapcsolat->SetChecked(true); }, 20},
      {12, "no mail", [&] { form->rbModemLevelezesNem->SetChecked(true); }, 11},
      {13, "", [] {}, 2},
      {14, "", [] {}, 13},
      {15, "", [] {}, 14},
      {16, "client installed", [] { Script().clientInstalled = true; }, 15},
      {16, "no client", [] {}, 14},
      {17, "own PPPoE, client installed", [] { Script().builtInPPPoE = Script().clientInstalled = true; }, 15},
      {17, "own PPPoE, no client", [] { Script().builtInPPPoE = true; }, 14},
      {17, "no own PPPoE", [] { Script().clientInstalled = true; }, 16},
      {18, "", [] {}, 17},
      {19, "mail", [] {}, 20},
      {19, "no mail", [&] { form->rbADSLLevelezesNem->SetChecked(true); }, 18},
      {20, "modem road", [&] { form->rbModemKapcsolat->SetChecked(true); }, 11},
      {20, "ADSL road", [&] { form->rbADSLKapcsolat->SetChecked(true); }, 18},
      {21, "", [] {}, 21},
  };
  for (const Case& c : cases) {
    // Both machine answers are cleared before each case, so only the case's own setup sets them.
    Script().builtInPPPoE = Script().clientInstalled = false;
    Go(c.from);
    c.setup();
    // The caption is set to the summary's "&Befejezés" before every Back, so the two summary pages
    // (12 and 19) can be seen to restore "&Tovább >".
    form->bnKovetkezo->SetCaption("&Befejezés"_cp);
    form->GoBack();
    EXPECT_EQ(PageIndex(), c.to) << c.from << " " << c.what;
    if (c.from == 12 || c.from == 19) {
      EXPECT_EQ(form->bnKovetkezo->Caption(), "&Tovább >"_cp) << c.from;
    }
  }
}

TEST_F(Flow, TheModemRoadWalksToItsSummaryAndFinishes) {
  // Listed USR first, but the combo sorts them and selects the first, Hayes Accura, as checked
  // below.
  Script().modems = "USR Sportster\r\nHayes Accura\r\n";
  Open();
  Next();
  // The acceptance page keeps Next disabled until the box is checked.
  EXPECT_EQ(Buttons(), "on off on");
  driver->Check("cbKozosElfogad", true);
  Next();
  driver->Check("rbModemKapcsolat", true);
  Next();
  ASSERT_EQ(PageIndex(), Page::pgModemKezdolap);
  EXPECT_EQ(form->cbModem->Items()->Text(), "Hayes Accura\r\nUSR Sportster\r\n");
  EXPECT_EQ(form->cbModem->Text(), "Hayes Accura");
  Next();
  driver->Select("cbModem", "USR Sportster");
  // "igen" needs a prefix, so Next stays off until one is typed.
  driver->Select("cbModemElohivoKell", "igen");
  EXPECT_EQ(Buttons(), "on off on");
  driver->Type("edModemElohivoszam", "x9");
  // Typing "x9" leaves only "9": the letter is dropped and the digit kept.
  EXPECT_EQ(form->edModemElohivoszam->Text(), "9");
  Next();
  ASSERT_EQ(PageIndex(), Page::pgModemVizsgalat);
  Next();
  ASSERT_EQ(PageIndex(), Page::pgModemLetoltes);
  Next();
  ASSERT_EQ(PageIndex(), Page::pgModemSzolgaltatas);
  // The existing subscription is chosen by default, so the road goes on to the area page.
  EXPECT_TRUE(form->rbModemMeglevo->Checked());
  Next();
  EXPECT_EQ(Buttons(), "on off on");
  driver->Select("cbModemKorzetszam", "22");
  Next();
  ASSERT_EQ(PageIndex(), Page::pgModemCsomagTipus);
  // Area 22 offers two packages, T100 and T101, and the walk picks the second.
  EXPECT_EQ(form->cbModemCsomag->Items()->Text(), "T100\r\nT101\r\n");
  driver->Select("cbModemCsomag", "T101");
  Next();
  driver->Type("edModemTarcsazasiNev", "kovacs");
  driver->Type("edModemTarcsazasiJelszo", "titok");
  // The password is displayed as one asterisk per character: "titok" shows five.
  EXPECT_EQ(form->edModemTarcsazasiJelszo->DisplayText(), "*****");
  Next();
  ASSERT_EQ(PageIndex(), Page::pgModemBongKedvLevel);
  Next();
  ASSERT_EQ(PageIndex(), Page::pgKozosLevelAdatok);
  EXPECT_TRUE(driver->Get<TLabel>("lbReklam5")->Visible());
  driver->Type("edKozosSzemelyNev", "Kovács Anna"_cp);
  driver->Type("edKozosEMailCim", "anna");
  driver->Type("edKozosLevelezesiNev", "kanna");
  Next();
  ASSERT_EQ(PageIndex(), Page::pgModemSikeroldal);
  EXPECT_EQ(form->lbModemKorzetszam->Caption(), "T7122");
  EXPECT_TRUE(form->PanelModemCsomag->Visible());
  EXPECT_EQ(form->lbModemCsomagTipusa->Caption(), "T72T101");
  // Text 74 followed by the typed prefix "9". The summary test without a prefix shows plain text
  // 73 instead.
  EXPECT_EQ(form->lbModemAlkozpont->Caption(), "T749");
  EXPECT_EQ(form->lbModemFelhasznalonev->Caption(), "T75kovacs");
  EXPECT_EQ(form->lbModemLevelezes->Caption(), "T81");
  EXPECT_EQ(form->lbModemSzemelyNev->Caption(), "Kovács Anna"_cp);
  // The address line is the typed name "anna" followed by text 82.
  EXPECT_EQ(form->lbModemEMailCim->Caption(), "annaT82");
  EXPECT_EQ(form->bnKovetkezo->Caption(), "&Befejezés"_cp);
  // Only the listing, the modem test and the download have run before the finish.
  EXPECT_EQ(Script().calls, (std::vector<std::string>{"ListModems", "TestModem", "DownloadConfiguration"}));

  Script().calls.clear();
  // On the summary, Next runs the finishing operations and then closes the form.
  Next();
  // The dial entry joins the configured connection name, the selected modem, a number, and the
  // typed user and password. The mail account joins id 5, the account name, both servers, an
  // address built from "anna", the mailing name and the person's name. The last three calls are
  // closing's.
  EXPECT_EQ(Script().calls, (std::vector<std::string>{
                                "CreateDialEntry Vandrel|modem|USR Sportster|9W0651200900|kovacs|titok",
                                "CreateConnectionShortcut Vandrel|Vandrel ikon",
                                "SetStartPage",
                                "SetFavorites",
                                "SetupMailAccount 5|Fiók|smtp.x|pop3.x|anna@vandrel.hu|kanna|Kovács Anna"_cp,
                                // closing
                                "AbortTransfer",
                                "HangUp",
                                "DeleteDialEntry Vandrel ideiglenes",
                            }));
  // After finishing, the form is closing, the application has terminated and the cursor is back to
  // default.
  EXPECT_TRUE(form->Closing());
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(Flow, TheModemFinishStopsAtItsFirstFailure) {
  struct Case {
    const char* what;
    std::function<void()> setup;
    std::string error;
    // The failing operation is counted. "start page" expects 3 calls: the entry, the shortcut and
    // the failing start page.
    size_t calls;  // operations asked before the error
  } cases[] = {
      {"entry", [] { Script().createError = "ERROR_CANNOT_OPEN_PHONEBOOK"; }, "T64/T63", 1},
      {"start page", [] { Script().startPage = false; }, "T65/T66", 3},
      {"favourites", [] { Script().favorites = false; }, "T67/T68", 4},
      {"mail", [] { Script().mail = false; }, "T69/T70", 5},
  };
  Open();
  for (const Case& c : cases) {
    // A fresh script per case, so only one operation fails and the call list starts empty.
    Script() = TWizardScript();
    c.setup();
    // The error page hides Back and Next, so both are shown again before each case starts from the
    // summary.
    form->bnElozo->Show();
    form->bnKovetkezo->Show();
    Go(Page::pgModemSikeroldal);
    form->GoNext();
    EXPECT_EQ(PageIndex(), Page::pgKozosHiba) << c.what;
    EXPECT_EQ(Error(), c.error) << c.what;
    EXPECT_EQ(Script().calls.size(), c.calls) << c.what;
    // The busy cursor of the finish does not survive an error.
    EXPECT_EQ(Screen->Cursor(), crDefault) << c.what;
  }
  // Without mail the account is not set up, and the finish closes the form.
  Script() = TWizardScript();
  Script().mail = false;
  // Mail is declined, so Script().mail = false is never reached. Favourites is followed directly
  // by closing's AbortTransfer, and the application terminates.
  form->rbModemLevelezesNem->SetChecked(true);
  Go(Page::pgModemSikeroldal);
  form->GoNext();
  EXPECT_EQ(Script().calls.at(3), "SetFavorites");
  EXPECT_EQ(Script().calls.at(4), "AbortTransfer");
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(Flow, AnAccountNumberThatIsNoNumberFailsTheMailStep) {
  // Only texts 69 and 70 are given here, so the error reads them literally.
  machine.WriteConfiguration(Configuration({{"levelid", "5x"}}, {{69, "Levél"}, {70, "Hiba"}}));
  Open();
  Go(Page::pgModemSikeroldal);
  form->GoNext();
  EXPECT_EQ(Error(), "Levél/Hiba");
  // The account number "5x" fails before SetupMailAccount is asked, so four operations are
  // recorded.
  EXPECT_EQ(Script().calls.size(), 4u);  // entry, shortcut, start page, favourites; no account
}

TEST_F(Flow, TheADSLRoadWalksToItsSummary) {
  Open();
  Next();
  driver->Check("cbKozosElfogad", true);
  Next();
  // The ADSL road is the road checked by default.
  EXPECT_TRUE(form->rbADSLKapcsolat->Checked());
  Next();
  ASSERT_EQ(PageIndex(), Page::pgADSLKezdolap);
  // Two Nexts pass the ADSL check and then skip the removal page. With neither built-in PPPoE nor
  // an installed client, page 14 leads to 16, as NextLeadsOnByTheComputerAndThePPPoEClient shows.
  Next();
  Next();
  ASSERT_EQ(PageIndex(), Page::pgADSLTrelvinTelepitese);
  Next();
  ASSERT_EQ(PageIndex(), Page::pgADSLFelhAdatok);
  driver->Type("edADSLTarcsazasiNev", "anna@vandrel-adsl");
  driver->Type("edADSLTarcsazasiJelszo", "titok");
  Next();
  ASSERT_EQ(PageIndex(), Page::pgADSLBongKedvToolbarLevel);
  // Declining the toolbar makes the summary's toolbar line read text 154.
  driver->Check("rbADSLToolbarNem", true);
  Next();
  ASSERT_EQ(PageIndex(), Page::pgKozosLevelAdatok);
  // On the ADSL road the mail page hides the modem road's advert.
  EXPECT_FALSE(driver->Get<TLabel>("lbReklam5")->Visible());
  driver->Type("edKozosSzemelyNev", "Anna");
  driver->Type("edKozosEMailCim", "anna");
  driver->Type("edKozosLevelezesiNev", "anna");
  Next();
  ASSERT_EQ(PageIndex(), Page::pgADSLSikeroldal);
  // With no client installed there is nothing to remove (text 150), and installation is chosen
  // (text 151).
  EXPECT_EQ(form->lbADSLTrelvinTorlese->Caption(), "T150");
  EXPECT_EQ(form->lbADSLTrelvinTelepitese->Caption(), "T151");
  EXPECT_EQ(form->lbADSLToolbarTelepitese->Caption(), "T154");
  EXPECT_EQ(form->lbADSLFelhasznalonev->Caption(), "T155anna@vandrel-adsl");
  EXPECT_EQ(form->lbADSLLevelezes->Caption(), "T157");
  EXPECT_EQ(form->lbADSLSzemelyNev->Caption(), "Anna");
  EXPECT_EQ(form->lbADSLEMailCim->Caption(), "annaT158");
  EXPECT_EQ(form->bnKovetkezo->Caption(), "&Befejezés"_cp);
  // Back to the mail page and on without mail: the summary says so.
  Back();
  Back();
  driver->Check("rbADSLLevelezesNem", true);
  // With mail declined, Next goes from the toolbar page straight to the summary.
  Next();
  ASSERT_EQ(PageIndex(), Page::pgADSLSikeroldal);
  EXPECT_EQ(form->lbADSLLevelezes->Caption(), "T156");
  EXPECT_EQ(form->lbADSLSzemelyNev->Caption(), "");
  EXPECT_EQ(form->lbADSLEMailCim->Caption(), "");
  Next();
  // Only the machine test and the finishing operation are recorded on this road.
  EXPECT_EQ(Script().calls, (std::vector<std::string>{"TestComputer", "ADSLFinish"}));
}

// The captions follow the machine before the radio choices. Case 2 has built-in PPPoE, so it shows
// 152 although installation is chosen. Case 3 has no client, so it shows 150 although removal is
// chosen. Case 4 shows the declined choices, 150 and 152.
TEST_F(Flow, TheADSLSummaryFollowsTheMachine) {
  Open();
  struct Case {
    bool builtIn, installed, remove, install, toolbar;
    std::string captions;
  } cases[] = {
      {false, true, true, true, true, "T149 T151 T153"},
      {true, true, true, true, true, "T149 T152 T153"},
      {false, false, true, true, false, "T150 T151 T154"},
      {false, true, false, false, true, "T150 T152 T153"},
  };
  for (const Case& c : cases) {
    Script().builtInPPPoE = c.builtIn;
    Script().clientInstalled = c.installed;
    (c.remove ? form->rbADSLTrelvinTorlesIgen : form->rbADSLTrelvinTorlesNem)->SetChecked(true);
    (c.install ? form->rbADSLTrelvinTelepitesIgen : form->rbADSLTrelvinTelepitesNem)->SetChecked(true);
    (c.toolbar ? form->rbADSLToolbarIgen : form->rbADSLToolbarNem)->SetChecked(true);
    form->FillADSLSummary();
    EXPECT_EQ(form->lbADSLTrelvinTorlese->Caption() + " " + form->lbADSLTrelvinTelepitese->Caption() + " " +
                  form->lbADSLToolbarTelepitese->Caption(),
              c.captions);
  }
}

TEST_F(Flow, NextLeadsOnByTheComputerAndThePPPoEClient) {
  Open();
  struct Case {
    int from;
    bool builtIn, installed;
    std::function<void()> setup;
    int to;
  } cases[] = {
      {14, false, true, [] {}, 15},
      {14, true, false, [] {}, 17},
      {14, false, false, [] {}, 16},
      {15, true, true, [] {}, 17},
      {15, false, true, [] {}, 16},
      {16, false, false, [] {}, 17},
      {8, false, false, [&] { form->rbModemOnlineAktivalas->SetChecked(true); }, 9},
  };
  for (const Case& c : cases) {
    Script().builtInPPPoE = c.builtIn;
    Script().clientInstalled = c.installed;
    Go(c.from);
    c.setup();
    form->GoNext();
    EXPECT_EQ(PageIndex(), c.to) << c.from;
  }
  // The service runs once the package page is shown.
  EXPECT_EQ(Script().calls.back(), "OnlineActivation");
  EXPECT_EQ(Script().onlinePage, Page::pgModemCsomagTipus);
  form->rbModemOnlineElofizetes->SetChecked(true);
  Go(Page::pgModemKorzetszam);
  // Reset to -1, so the next check proves the subscription call set it again.
  Script().onlinePage = -1;
  form->GoNext();
  EXPECT_EQ(Script().calls.back(), "OnlineSubscription");
  EXPECT_EQ(Script().onlinePage, Page::pgModemCsomagTipus);
}

TEST_F(Flow, RefusingThePPPoEClientAsksAndEndsOrStays) {
  Open();
  struct Case {
    int page;
    // Member pointers let one table name each page's No and Yes radio buttons.
    TRadioButton* TFMain::*no;
    TRadioButton* TFMain::*yes;
    int question;
    int answer;
    std::string error;  // empty: the page stays with Yes checked again
  } cases[] = {
      {15, &TFMain::rbADSLTrelvinTorlesNem, &TFMain::rbADSLTrelvinTorlesIgen, 159, IDNO, ""},
      {15, &TFMain::rbADSLTrelvinTorlesNem, &TFMain::rbADSLTrelvinTorlesIgen, 159, IDYES, "T160/T161"},
      {16, &TFMain::rbADSLTrelvinTelepitesNem, &TFMain::rbADSLTrelvinTelepitesIgen, 162, IDNO, ""},
      {16, &TFMain::rbADSLTrelvinTelepitesNem, &TFMain::rbADSLTrelvinTelepitesIgen, 162, IDYES, "T163/T164"},
  };
  for (const Case& c : cases) {
    form->bnElozo->Show();
    form->bnKovetkezo->Show();
    Go(c.page);
    // Checked through the driver so that the radio's own handler runs.
    driver->Check((form->*c.no)->Name(), true);
    ClearMessageBoxRecords();
    // The scripted answer decides: IDNO keeps the page and checks Yes again, while IDYES ends on
    // the error page with the case's texts.
    ScriptMessageBoxAnswers({c.answer});
    Next();
    ASSERT_EQ(MessageBoxRecords().size(), 1u);
    EXPECT_EQ(MessageBoxRecords()[0].text, "T" + std::to_string(c.question));
    EXPECT_EQ(MessageBoxRecords()[0].flags, MB_YESNO | MB_ICONQUESTION);
    if (c.error.empty()) {
      EXPECT_EQ(PageIndex(), c.page);
      EXPECT_TRUE((form->*c.yes)->Checked());
    } else {
      EXPECT_EQ(PageIndex(), Page::pgKozosHiba);
      EXPECT_EQ(Error(), c.error);
    }
  }
}

TEST_F(Flow, ErrorsShowTheFinalPageWithTheirHelp) {
  vandrel::RegisterStandInExports("HHCTRL.OCX", {{"HtmlHelpA", reinterpret_cast<FARPROC>(&FakeHtmlHelp)}});
  // With no modem answer and no adapter, the connection page, the modem check and the ADSL check
  // all fail.
  Script().modemAnswers = false;
  Script().hasAdapter = false;
  Open();
  struct Case {
    int page;
    std::string error;
    std::string help;
  } cases[] = {
      {Page::pgKozosKapcsolatFajta, "T60/T61", "jump connect.hlp icw_trb"},
      {Page::pgModemVizsgalat, "T83/T84", "jump connect.hlp icw_trb"},
      {Page::pgADSLVizsgalat, "T167/T168", "tshoot.chm::/hdw_netadapter_result.htm>Main 1 0"},
  };
  // The modem road is checked for the first two cases, and the ADSL case checks its own road.
  form->rbModemKapcsolat->SetChecked(true);
  for (const Case& c : cases) {
    form->bnElozo->Show();
    form->bnKovetkezo->Show();
    // The error page relabels Exit as "&Befejezés", so the caption is reset each round to show the
    // change again.
    form->bnKilepes->SetCaption("&Kilépés"_cp);
    if (c.page == Page::pgADSLVizsgalat) form->rbADSLKapcsolat->SetChecked(true);
    Go(c.page);
    g_htmlHelp.clear();
    // Help goes either through Application's help, seen as a new entry in HelpCalls, or through
    // HtmlHelpA, seen in g_htmlHelp. The check below picks whichever one grew.
    const size_t helpCalls = Application->HelpCalls().size();
    // The hourglass is set before Next so the arrow afterwards shows the error page resets the
    // cursor.
    Screen->SetCursor(crHourGlass);
    Next();
    EXPECT_EQ(PageIndex(), Page::pgKozosHiba) << c.page;
    EXPECT_EQ(Screen->Cursor(), crArrow) << "the error page shows the arrow";
    EXPECT_EQ(Error(), c.error);
    EXPECT_EQ(Application->HelpCalls().size() > helpCalls ? Application->HelpCalls().back() : g_htmlHelp, c.help);
    EXPECT_FALSE(form->bnElozo->Visible());
    EXPECT_FALSE(form->bnKovetkezo->Visible());
    EXPECT_EQ(form->bnKilepes->Caption(), "&Befejezés"_cp);
    EXPECT_EQ(Buttons(), "off off on");
    // Only Exit remains: Next and Back do nothing on the error page.
    form->GoNext();
    form->GoBack();
    EXPECT_EQ(PageIndex(), Page::pgKozosHiba);
  }
  // While the form closes, errors show nothing.
  form->SetClosing(true);
  // While closing, ShowError changes nothing, and the title still reads the last case's "T167".
  form->ShowError("x", "y");
  EXPECT_EQ(form->lbKozosHibaCim->Caption(), "T167");
}

TEST_F(Flow, HtmlHelpWithoutItsEntryPointIsSkipped) {
  // The library is registered with no exports, so the lookup of HtmlHelpA fails. The error page
  // still shows, and the function is never called.
  vandrel::RegisterStandInExports("HHCTRL.OCX", {});  // the library is there, HtmlHelpA is not
  Script().hasAdapter = false;
  Open();
  form->rbADSLKapcsolat->SetChecked(true);
  Go(Page::pgADSLVizsgalat);
  g_htmlHelp.clear();
  Next();
  EXPECT_EQ(PageIndex(), Page::pgKozosHiba);
  EXPECT_EQ(Error(), "T167/T168");
  EXPECT_EQ(g_htmlHelp, "");
}

TEST_F(Flow, NextDuringTheDownloadCancelsItAndThePageGoesOnAfterwards) {
  Open();
  std::vector<std::string> seen;
  // The hook runs while DownloadConfiguration is in progress. It records the buttons, with Next
  // still enabled so it can cancel, then clicks Next and records the page, the flag and the
  // caption.
  Script().duringDownload = [&] {
    seen.push_back(Buttons());
    Next();
    seen.push_back(std::to_string(PageIndex()) + " " + (form->Downloading() ? "downloading" : "cancelled") + " " +
                   form->lbModemLetoltes->Caption());
  };
  Go(Page::pgModemLetoltes);
  Next();
  // Next cancels without leaving page 6, stops the download and shows text 62.
  EXPECT_EQ(seen, (std::vector<std::string>{"off on on", "6 cancelled T62"}));
  // The cancel aborts the transfer and hangs up. Once the download returns, the page moves on to
  // the service page, and BytesTotal reads -1.
  EXPECT_EQ(Script().calls, (std::vector<std::string>{"DownloadConfiguration", "AbortTransfer", "HangUp"}));
  EXPECT_EQ(form->BytesTotal(), -1);
  EXPECT_EQ(PageIndex(), Page::pgModemSzolgaltatas);
}

TEST_F(Flow, WaitLocksTheButtonsAndHandlesNoMessages) {
  Open();
  Go(Page::pgModemKezdolap);
  std::string during;
  const uint64_t start = ClockTickMs();
  // A virtual-time event halfway through the wait records the buttons while the lock holds.
  ScheduleVirtualEvent(start + 500, [&] { during = Buttons(); });
  // Posted before the wait, so the wait is shown to leave it unhandled.
  PostMessageA(form->Handle(), WM_USER + 1, 0, 0);
  form->Wait(1000);
  EXPECT_EQ(during, "off off off");
  // Wait(1000) returns only after at least 1000 ms of the clock have passed, and the buttons are
  // enabled again afterwards.
  EXPECT_GE(ClockTickMs(), start + 1000);
  EXPECT_EQ(Buttons(), "on on on");
  // The message waits in the queue until messages are handled again.
  MSG msg;
  EXPECT_TRUE(PeekMessageA(&msg, form->Handle(), WM_USER + 1, WM_USER + 1, PM_NOREMOVE));
}

TEST_F(Flow, EscapeClosesAndClosingHangsUpAndDeletesTheTemporaryEntry) {
  Open();
  Next();
  // Escape on the acceptance page closes the form. Closing aborts, hangs up and deletes the
  // temporary entry even though nothing was started.
  driver->Key(VK_ESCAPE);
  EXPECT_TRUE(form->Closing());
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(Script().calls,
            (std::vector<std::string>{"AbortTransfer", "HangUp", "DeleteDialEntry Vandrel ideiglenes"}));
}

// A PC without modem and network adapter: the operations' own answers lead to the error pages.
TEST_F(Flow, WithoutModemOrAdapterTheRoadsEndOnTheirErrorPages) {
  // A plain TFMain, so the modem listing and the adapter check use the machine's own answers.
  Open<TFMain>();
  Next();
  driver->Check("cbKozosElfogad", true);
  Next();
  driver->Check("rbModemKapcsolat", true);
  Next();
  // Without a modem, Next from the connection page ends on the error page, and its help goes
  // through Application.
  EXPECT_EQ(PageIndex(), Page::pgKozosHiba);
  EXPECT_EQ(Error(), "T60/T61");
  EXPECT_EQ(Application->HelpCalls().back(), "jump connect.hlp icw_trb");

  form->bnElozo->Show();
  form->bnKovetkezo->Show();
  // After the error, Back and Next are shown again and the connection page is set directly to try
  // the ADSL road.
  Go(Page::pgKozosKapcsolatFajta);
  driver->Check("rbADSLKapcsolat", true);
  // The first Next reaches the ADSL start page and the second reaches the ADSL check.
  Next();
  Next();
  ASSERT_EQ(PageIndex(), Page::pgADSLVizsgalat);
  Next();
  // No help library either: its failure is ignored.
  EXPECT_EQ(PageIndex(), Page::pgKozosHiba);
  EXPECT_EQ(Error(), "T167/T168");

  // The download without a modem: the bar fills, a second passes, and the flow goes on locally.
  form->bnElozo->Show();
  form->bnKovetkezo->Show();
  Go(Page::pgModemLetoltes);
  // Without a modem the download still takes at least a second. It then leaves the progress bar at
  // 0 and text 62, and moves on to the service page.
  const uint64_t start = ClockTickMs();
  form->GoNext();
  EXPECT_GE(ClockTickMs(), start + 1000);
  EXPECT_EQ(PageIndex(), Page::pgModemSzolgaltatas);
  EXPECT_FALSE(form->Downloading());
  EXPECT_EQ(form->pbModemLetoltes->Position(), 0);
  EXPECT_EQ(form->lbModemLetoltes->Caption(), "T62");

  // Exit on the service page terminates the application.
  driver->Click("bnKilepes");
  EXPECT_TRUE(Application->Terminated());
}

}  // namespace
