// The enciphered configuration: its tables, texts, settings, area codes and packages.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/components/Application.h"
#include "platform/runtime/Cp1250.h"
#include "platform/winapi/MessageBox.h"
#include "wizard-components/CkLines.h"
#include "wizard/ConfigKey.h"
#include "wizard/tests/WizardTestSupport.h"

namespace {

using namespace wizard_test;
using Rows_ = std::vector<std::string>;

// Companies with numbers grouped twice, an element at a depth that adds nothing, operations that name
// companies by name or list their numbers, a web page given too late, two traditional packages for one
// area, settings and texts given twice.
const std::string kFixture = R"(<?xml version="1.0" encoding="windows-1250"?>
<k>
  <t>
    <tarsasag nev="Hunnia Távközlés">
      <szamok>
        <szam ertek="061"><korzetek><korzet>1</korzet><korzet>22</korzet></korzetek></szam>
        <szam ertek="062"><korzetek><korzet>23</korzet></korzetek></szam>
      </szamok>
      <szamok>
        <szam ertek="063"><korzetek><korzet>24</korzet></korzetek></szam>
      </szamok>
    </tarsasag>
    <tarsasag nev="Dunatel"><a><b ertek="071"><c><d>72</d></c></b></a></tarsasag>
    <korzet>99</korzet>
  </t>
  <m>
    <aktivalas>
      <azonosito>akt</azonosito><jelszo>titkos</jelszo><url>http://a/</url>
      <telefontarsasagok><x>Hunnia Távközlés</x></telefontarsasagok>
    </aktivalas>
    <onlineelofizetes>
      <azonosito>elo</azonosito>
      <telefontarsasagok><x>Dunatel</x></telefontarsasagok>
      <url>http://late/</url>
    </onlineelofizetes>
    <csomagok>
      <hagyomanyos><telefontarsasagok>
        <tarsasag nev="Hunnia Távközlés"><a><b ertek="0651"><c><d>1</d></c></b></a></tarsasag>
      </telefontarsasagok></hagyomanyos>
      <hagyomanyos><telefontarsasagok>
        <tarsasag nev="Hunnia Távközlés"><a><b ertek="0652"><c><d>1</d></c></b></a></tarsasag>
      </telefontarsasagok></hagyomanyos>
      <kombi><egyeb>kimarad</egyeb><telefontarsasagok>
        <x>Dunatel</x>
        <tarsasag nev="Hunnia Távközlés"><a><b ertek="0659"><c><d>1</d></c></b></a></tarsasag>
      </telefontarsasagok></kombi>
      <aktivalas><telefontarsasagok><x>Dunatel</x></telefontarsasagok></aktivalas>
    </csomagok>
    <aktivalas>
      <azonosito>akt2</azonosito>
      <telefontarsasagok>
        <tarsasag nev="Dunatel"><a><b ertek="079"><c><d>79</d></c></b></a></tarsasag>
      </telefontarsasagok>
    </aktivalas>
  </m>
  <b>
    <letoltesurl>http://x/</letoltesurl>
    <szovegek>
      <szoveg100>Hagyományos</szoveg100>
      <szoveg101>Kombi</szoveg101>
    </szovegek>
    <kezdolapurl>http://y/</kezdolapurl>
    <letoltesurl>http://z/</letoltesurl>
  </b>
</k>
)"_cp;

// Fixture for these tests; gtest builds a new Config for each TEST_F, so every test gets its own
// WizardMachine and no machine state carries over between tests.
class Config : public ::testing::Test {
 protected:
  // Writes the plain configuration before starting the machine, so the form reads it during
  // start-up; the returned form is the one whose tables and controls are inspected.
  TFMain* Start(const std::string& plain, const std::string& arguments = "") {
    machine.WriteConfiguration(plain);
    return machine.Start(arguments);
  }
  WizardMachine machine;
};

// Expected rows join fields with "|" and list the newest row first: Hunnia's 061 with areas 1 and
// 22 makes two rows, 061|1 added first and so shown last. Area 99 stands under t but outside any
// company and makes no row.
TEST_F(Config, TheTablesHoldTheRowsInReverseOrderOfAdding) {
  TFMain* form = Start(kFixture);
  EXPECT_EQ(Rows(form->qyModemTelefontarsasag),
            (Rows_{"Dunatel|071|72", "Hunnia Távközlés|063|24"_cp, "Hunnia Távközlés|062|23"_cp,
                   "Hunnia Távközlés|061|22"_cp, "Hunnia Távközlés|061|1"_cp}));
  // Added: the activation for every row of its company in table order, the second activation, the
  // subscription (its web page comes too late), the two traditional packages and the combined ones.
  EXPECT_EQ(Rows(form->qyModemMuvelet), (Rows_{
                                            "kombi|Hunnia Távközlés|0659|1|||"_cp,
                                            "kombi|Dunatel|071|72|||",
                                            "hagyomanyos|Hunnia Távközlés|0652|1|||"_cp,
                                            "hagyomanyos|Hunnia Távközlés|0651|1|||"_cp,
                                            "onlineelofizetes|Dunatel|071|72|elo||",
                                            "aktivalas|Dunatel|079|79|akt2||",
                                            "aktivalas|Hunnia Távközlés|061|1|akt|titkos|http://a/"_cp,
                                            "aktivalas|Hunnia Távközlés|061|22|akt|titkos|http://a/"_cp,
                                            "aktivalas|Hunnia Távközlés|062|23|akt|titkos|http://a/"_cp,
                                            "aktivalas|Hunnia Távközlés|063|24|akt|titkos|http://a/"_cp,
                                        }));
  EXPECT_EQ(Rows(form->qyBeallitas),
            (Rows_{"letoltesurl|http://z/", "kezdolapurl|http://y/", "letoltesurl|http://x/"}));
  EXPECT_EQ(Rows(form->qySzoveg), (Rows_{"szoveg101|Kombi", "szoveg100|Hagyományos"_cp}));
  // The first match in table order: the setting that stands last in the file. Names are exact.
  EXPECT_EQ(form->GetSetting("letoltesurl"), "http://z/");
  // The lookup is case-sensitive: a differently cased name gives the same empty result as a name
  // that is not there.
  EXPECT_EQ(form->GetSetting("Letoltesurl"), "");
  EXPECT_EQ(form->GetSetting("nincs"), "");
  // A well-formed configuration raises no message box during start-up.
  EXPECT_TRUE(MessageBoxRecords().empty());
}

// Each area item carries a TAreaCodeRecord of ten fields: activation number, identifier, password
// and web page; the same four for the subscription; then the traditional and the combined package
// numbers.
TEST_F(Config, AreaCodesCarryTheirNumbersAndPackagesFollowTheSelectedArea) {
  TFMain* form = Start(kFixture);
  TStringList* areas = form->cbModemKorzetszam->Items();
  // Each area is listed once, even area 1, which also stands under the packages. Items end with
  // "\r\n", the last one included. Area 99 has no company and is not listed.
  ASSERT_EQ(areas->Text(), "1\r\n22\r\n23\r\n24\r\n72\r\n79\r\n");
  auto record = [&](const std::string& area) {
    // The lambda appends "|" after every field, so a record of ten fields always ends in "|" and
    // empty fields show as adjacent separators.
    const auto& f = static_cast<TAreaCodeRecord*>(areas->Objects(areas->IndexOf(area)))->Fields;
    std::string joined;
    for (const std::string& s : f) joined += s + "|";
    return joined;
  };
  // The traditional number of area 1 is the one that stands first in the file.
  EXPECT_EQ(record("1"), "061|akt|titkos|http://a/|||||0651|0659|");
  // Area 72 belongs only to Dunatel. The first activation names only Hunnia, so the activation
  // slots are empty. The subscription names Dunatel and takes its table number 071 with identifier
  // elo. The combined package names Dunatel by name, so its number is 071 as well.
  EXPECT_EQ(record("72"), "||||071|elo||||071|");
  // Only the second activation reaches area 79, and it gives no password or web page, so just 079
  // and akt2 are filled.
  EXPECT_EQ(record("79"), "079|akt2|||||||||");

  TComboBox* packages = form->cbModemCsomag;
  // Selects the area when one is given; an empty string refills with the current area unchanged.
  // The result lists the items and the index, plus the TPackageNumber of the selected item when
  // the index is not -1.
  auto fill = [&](const std::string& area) {
    if (!area.empty()) form->cbModemKorzetszam->SetItemIndex(areas->IndexOf(area));
    form->FillPackages();
    std::string shown = packages->Items()->Text() + "selected " + std::to_string(packages->ItemIndex());
    if (packages->ItemIndex() >= 0)
      shown += " " + static_cast<TPackageNumber*>(packages->Items()->Objects(packages->ItemIndex()))->Number;
    return shown;
  };
  // Nothing chosen before: the first package.
  EXPECT_EQ(fill("1"), "Hagyományos\r\nKombi\r\nselected 0 0651"_cp);
  // The chosen package is not offered in area 72: nothing is selected; filling again picks the first.
  EXPECT_EQ(fill("72"), "Kombi\r\nselected -1");
  EXPECT_EQ(fill(""), "Kombi\r\nselected 0 071");
  // The chosen package is chosen again where it is offered.
  EXPECT_EQ(fill("1"), "Hagyományos\r\nKombi\r\nselected 1 0659"_cp);
  // Area 79 has neither a traditional nor a combined number, so the list is empty and nothing can
  // be selected.
  EXPECT_EQ(fill("79"), "selected -1");
  // Refilling the areas keeps the selected one.
  form->FillAreaCodes();
  EXPECT_EQ(form->cbModemKorzetszam->Text(), "79");
  // Refilling replaces the items rather than appending, so the count stays at six.
  EXPECT_EQ(areas->Count(), 6);
}

// Texts given to Configuration show each rule. A backslash becomes "\r", "÷" becomes a space, and
// for the repeated id 46 the later text wins. A missing id is empty normally; in test mode it
// reads "NEM TALÁLHATÓ!!!". In test mode every text is prefixed with "(szövegN) ".
TEST_F(Config, TextRulesInNormalAndTestMode) {
  TFMain* form = Start(Configuration({}, {{42, "Első\\Második"_cp},
                                          {43, "\\"},
                                          {44, "Körzetszám:÷"_cp},
                                          {46, "régi"_cp},
                                          {46, "új"_cp},
                                          {47, "x\\÷y"_cp}}));
  struct Case {
    int id;
    bool testMode;
    std::string text;
  } cases[] = {
      {42, false, "Első\rMásodik"_cp},
      {42, true, "(szöveg42) Első\rMásodik"_cp},
      {43, false, ""},
      {43, true, "(szöveg43) "_cp},
      {44, false, "Körzetszám: "_cp},
      {45, false, ""},
      {45, true, "(szöveg45) NEM TALÁLHATÓ!!!"_cp},
      {46, false, "új"_cp},
      {47, false, "x\r y"},
  };
  // Case 47 shows that both replacements apply in one text: "x\\÷y" becomes "x", "\r", a space,
  // then "y".
  for (const Case& c : cases) {
    // Each case sets the mode itself, so the result does not depend on the order of the cases.
    form->SetTextTestMode(c.testMode);
    EXPECT_EQ(form->GetText(c.id), c.text) << c.id << " " << c.testMode;
  }
}

// Text 59 sets both the form caption and the application title. Texts 111, 108 and 1003 go to the
// controls tagged for them.
TEST_F(Config, TextsGoToTheTaggedCaptionsAndTheWindowTitle) {
  TFMain* form =
      Start(Configuration({}, {{59, "Vandrel telepítő"_cp}, {111, "Elfogadom"}, {1003, "Kombi!"}, {108, "Modem"}}));
  EXPECT_EQ(form->Caption(), "Vandrel telepítő"_cp);
  EXPECT_EQ(Application->Title(), "Vandrel telepítő"_cp);
  EXPECT_EQ(form->cbKozosElfogad->Caption(), "Elfogadom");
  EXPECT_EQ(form->rbModemKapcsolat->Caption(), "Modem");
  EXPECT_EQ(static_cast<TLabel*>(form->FindComponent("lbReklam3"))->Caption(), "Kombi!");
  // A missing text empties a tagged caption; untagged captions stay as designed.
  EXPECT_EQ(form->rbADSLKapcsolat->Caption(), "");
  // These captions have no text tag, so their designed values survive start-up.
  EXPECT_EQ(form->lbModemLetoltesAllapot->Caption(), "0 K / 0 K");
  EXPECT_EQ(form->bnKovetkezo->Caption(), "&Tovább >"_cp);
  // All three waiting labels are hidden once start-up ends.
  for (TLabel* waiting : {form->lbModemVizsgalatVaras, form->lbModemLetoltesVaras, form->lbADSLVizsgalatVaras})
    EXPECT_FALSE(waiting->Visible()) << waiting->Name();
}

// The setting szovegtesztaktiv=1 switches text test mode on during start-up. Every tagged caption
// then carries its id, and a missing text also shows the not-found marker.
TEST_F(Config, TheTestModeSettingMarksEveryCaption) {
  TFMain* form = Start(Configuration({{"szovegtesztaktiv", "1"}}, {{59, "Telepítő"_cp}}));
  EXPECT_TRUE(form->TextTestMode());
  EXPECT_EQ(form->Caption(), "(szöveg59) Telepítő"_cp);
  EXPECT_EQ(form->cbKozosElfogad->Caption(), "(szöveg111) NEM TALÁLHATÓ!!!"_cp);
}

// Only the kezdolapurl line is damaged, once with characters outside base64 and once with its last
// character removed. Every other line must still decipher.
TEST_F(Config, ALineThatDoesNotDecipherCountsAsEmpty) {
  const std::string plain =
      Configuration({{"letoltesurl", "http://x/"}, {"kezdolapurl", "http://y/"}, {"levelid", "7"}}, {{59, "Cím"_cp}});
  struct Damage {
    const char* what;
    std::function<std::string(const std::string&)> apply;
  } damages[] = {
      {"foreign characters", [](const std::string&) { return std::string("!!nem base64!!"); }},
      {"a cut group", [](const std::string& line) { return line.substr(0, line.size() - 1); }},
  };
  for (const Damage& d : damages) {
    // Each damage starts from a freshly enciphered copy, so the first damage does not carry into
    // the second.
    const std::string original = Encipher(plain);
    std::string enciphered;
    for (std::string_view line : SplitTextLines(original)) {
      std::string text(line);
      // Each line is deciphered with ConfigKey only to find the one to damage. All other lines are
      // copied unchanged and rejoined with CRLF.
      if (DecipherLineOrEmpty(text, ConfigKey()) == "<kezdolapurl>http://y/</kezdolapurl>") text = d.apply(text);
      enciphered += text + "\r\n";
    }
    // Writes the damaged text straight to Selvaring.kzf, the file the form reads when it is
    // constructed.
    WriteHostFile(machine.Folder() + "Selvaring.kzf", enciphered);
    ClearMessageBoxRecords();
    // Constructing the form reads the configuration. The records were cleared just before, so any
    // box seen comes from this construction.
    auto* form = NewObject<TScriptedMain>(Application);
    EXPECT_EQ(form->GetSetting("kezdolapurl"), "") << d.what;
    EXPECT_EQ(form->GetSetting("letoltesurl"), "http://x/") << d.what;
    EXPECT_EQ(form->GetSetting("levelid"), "7") << d.what;
    EXPECT_EQ(form->Caption(), "Cím"_cp) << d.what;
    // Losing one line raises no box: that line simply counts as empty.
    EXPECT_TRUE(MessageBoxRecords().empty()) << d.what;
    form->Free();
  }
}

// The configuration holds the texts, so a damaged one has none: the boxes say so in words of their own.
const std::string kMissingText = "A konfigurációs állomány hiányzik vagy sérült."_cp;
const std::string kEndingText = "A konfigurációs állomány hiányzik vagy sérült, a program kilép."_cp;

TEST_F(Config, AMissingFileShowsTwoErrorBoxesOfItsOwnAndEnds) {
  // Nothing was written, so the configuration file is absent.
  machine.Start();
  const auto boxes = MessageBoxRecords();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, kMissingText);
  EXPECT_EQ(boxes[1].text, kEndingText);
  // Both boxes use only an OK button and the error icon.
  for (const auto& box : boxes) EXPECT_EQ(box.flags, MB_OK | MB_ICONERROR);
  EXPECT_TRUE(Application->Terminated());
}

// Each document lacks one section the program needs. The noise bytes are not a configuration at
// all. Every case must end in the single ending box.
TEST_F(Config, ADocumentWithoutItsSectionsEndsTheProgram) {
  std::string noise(4096, '\0');
  // The bytes are deterministic and each lies below 251: byte 0 is 13, and byte 1 is (7919 + 13) %
  // 251 = 151.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
  const std::string documents[] = {
      "<k><t/><m><aktivalas/><onlineelofizetes/><csomagok/></m></k>",  // no settings
      "<k><t/><m><aktivalas/><onlineelofizetes/></m><b/></k>",         // no packages
  };
  for (const std::string& document : documents) {
    machine.WriteConfiguration(document);
    ClearMessageBoxRecords();
    auto* form = NewObject<TScriptedMain>(Application);
    // The file was read: only the tables' box, whose text is not there either.
    ASSERT_EQ(MessageBoxRecords().size(), 1u) << document;
    EXPECT_EQ(MessageBoxRecords()[0].text, kEndingText) << document;
    form->Free();
  }
  // Bytes that are no configuration at all.
  WriteHostFile(machine.Folder() + "Selvaring.kzf", noise);
  ClearMessageBoxRecords();
  auto* form = NewObject<TScriptedMain>(Application);
  ASSERT_EQ(MessageBoxRecords().size(), 1u);
  EXPECT_EQ(MessageBoxRecords()[0].text, kEndingText);
  form->Free();
  // The program has terminated after the last construction.
  EXPECT_TRUE(Application->Terminated());
}

// The legal statement is copied from WIZARD_SAMPLE_DIR into the machine folder, so the statement
// memo has something to load.
TEST_F(Config, TheSampleConfigurationEnciphersAndFillsEveryTableAndText) {
  const std::string sample = SampleConfiguration();
  ASSERT_FALSE(sample.empty());
  WriteHostFile(machine.Folder() + "nyilatkozat.txt",
                ReadHostFile(std::string(WIZARD_SAMPLE_DIR) + "/nyilatkozat.txt"));
  TFMain* form = Start(sample);
  EXPECT_TRUE(MessageBoxRecords().empty());
  // Every text id and setting key the program uses must be non-empty in the sample.
  for (int id : UsedTextIds()) EXPECT_NE(form->GetText(id), "") << id;
  for (const std::string& key : UsedSettingKeys()) EXPECT_NE(form->GetSetting(key), "") << key;
  // The sample switches test mode off explicitly with "0" rather than leaving the setting empty.
  EXPECT_EQ(form->GetSetting("szovegtesztaktiv"), "0");
  EXPECT_EQ(form->qyModemTelefontarsasag->RecordCount(), 9);
  EXPECT_EQ(form->cbModemKorzetszam->Items()->Text(), "1\r\n22\r\n23\r\n24\r\n52\r\n53\r\n72\r\n73\r\n74\r\n");
  form->cbModemKorzetszam->SetItemIndex(0);
  form->FillPackages();
  // With the first area selected, the sample offers two packages.
  EXPECT_EQ(form->cbModemCsomag->Items()->Count(), 2);
  EXPECT_NE(form->moKozosNyilatkozat->Text().find("JOGI NYILATKOZAT"), std::string::npos);
  EXPECT_EQ(form->Caption(), form->GetText(59));
}

TEST_F(Config, AMissingOrUnreadableLegalStatementLeavesThePageEmpty) {
  const std::string sample = SampleConfiguration();
  // The first pass has no statement file at all. The second puts a directory under that name,
  // which cannot be read as a file. The directory is created only before the second pass and stays
  // for the rest of the test.
  for (bool folderInItsPlace : {false, true}) {
    if (folderInItsPlace) std::filesystem::create_directory(machine.Folder() + "nyilatkozat.txt");
    TFMain* form = Start(sample);
    EXPECT_TRUE(MessageBoxRecords().empty()) << folderInItsPlace;
    EXPECT_EQ(form->moKozosNyilatkozat->Text(), "") << folderInItsPlace;
    EXPECT_EQ(form->Caption(), form->GetText(59)) << "the rest of the start-up ran";
    form->Free();
  }
}

}  // namespace
