#include "wizard/tests/WizardTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/components/Application.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Cp1250.h"
#include "platform/winapi/Registry.h"
#include "wizard-components/CkLines.h"
#include "wizard/ConfigKey.h"
#include "wizard/ShortcutLink.h"

namespace wizard_test {

// One function-local static serves the whole process and every TScriptedMain. Only WizardMachine's
// constructor resets it, so without a new machine the calls keep accumulating from test to test.
TWizardScript& Script() {
  static TWizardScript script;
  return script;
}

namespace {
// Calls are kept in the order they were made, so a test can compare the whole sequence.
void Call(const std::string& call) { Script().calls.push_back(call); }
}  // namespace

std::string TScriptedMain::ListModems() {
  Call("ListModems");
  return Script().modems;
}

bool TScriptedMain::TestModem() {
  Call("TestModem");
  return Script().modemAnswers;
}

// Downloading is set and the buttons are refreshed before the hook runs, so the hook sees the form
// as it looks in the middle of a download. Downloading is cleared afterwards.
void TScriptedMain::DownloadConfiguration() {
  Call("DownloadConfiguration");
  SetDownloading(true);
  EnableDisableButtons(this);
  if (Script().duringDownload) Script().duringDownload();
  SetDownloading(false);
}

void TScriptedMain::AbortTransfer() { Call("AbortTransfer"); }
void TScriptedMain::HangUp() { Call("HangUp"); }

// All six arguments are recorded, with pppoe written as "PPPoE" or "modem". For example ("Net",
// true, "dev", "", "u", "p") records "CreateDialEntry Net|PPPoE|dev||u|p".
std::string TScriptedMain::CreateDialEntry(const std::string& name, bool pppoe, const std::string& device,
                                           const std::string& phone, const std::string& user,
                                           const std::string& password) {
  Call("CreateDialEntry " + name + "|" + (pppoe ? "PPPoE" : "modem") + "|" + device + "|" + phone + "|" + user + "|" +
       password);
  return Script().createError;
}

std::string TScriptedMain::DeleteDialEntry(const std::string& name) {
  Call("DeleteDialEntry " + name);
  return {};
}

// The current page index is stored before the call is recorded, so a test can check which page
// started the online operation.
void TScriptedMain::OnlineActivation() {
  Script().onlinePage = Notebook->PageIndex();
  Call("OnlineActivation");
}
void TScriptedMain::OnlineSubscription() {
  Script().onlinePage = Notebook->PageIndex();
  Call("OnlineSubscription");
}

bool TScriptedMain::TestComputer() {
  Call("TestComputer");
  return Script().hasAdapter;
}

// These two answer without recording anything, so they never appear in calls.
bool TScriptedMain::HasBuiltInPPPoE() { return Script().builtInPPPoE; }
bool TScriptedMain::IsPPPoEClientInstalled() { return Script().clientInstalled; }
void TScriptedMain::ADSLFinish() { Call("ADSLFinish"); }

void TScriptedMain::CreateConnectionShortcut(const std::string& entry, const std::string& caption) {
  Call("CreateConnectionShortcut " + entry + "|" + caption);
}

bool TScriptedMain::SetStartPage() {
  Call("SetStartPage");
  return Script().startPage;
}

bool TScriptedMain::SetFavorites() {
  Call("SetFavorites");
  return Script().favorites;
}

bool TScriptedMain::SetupMailAccount(int number, const std::string& accountName, const std::string& smtpServer,
                                     const std::string& pop3Server, const std::string& address,
                                     const std::string& login, const std::string& displayName) {
  Call("SetupMailAccount " + std::to_string(number) + "|" + accountName + "|" + smtpServer + "|" + pop3Server + "|" +
       address + "|" + login + "|" + displayName);
  return Script().mail;
}

std::string ProgramHostFolder(const testing_support::TestMachine& machine) {
  return machine.DriveC() + "/Program Files/Selvaring/";
}

// CryptLines runs with ConfigKey(); a failure is reported as a non-fatal test failure, and the
// output is still returned.
std::string Encipher(const std::string& plain) {
  std::string out;
  EXPECT_TRUE(CryptLines(plain, ConfigKey(), true, out));
  return out;
}

// Parent folders are created first, so a file can be written into a folder that does not exist
// yet. Binary mode keeps CR LF bytes exactly as given.
void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string.
std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The companies and operations are always the same; only the settings and texts vary. Values are
// inserted verbatim, so they must already be valid XML. For example, the text {83, "T83"} becomes
// "<szoveg83>T83</szoveg83>", and the settings keep their given order.
std::string Configuration(const std::vector<std::pair<std::string, std::string>>& settings,
                          const std::vector<std::pair<int, std::string>>& texts) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n"
      "<selvaring>\r\n"
      "<telefontarsasagok>\r\n"
      "<tarsasag nev=\"Hunnia\"><szamok><szam ertek=\"0651200200\"><korzetek>"
      "<korzet>1</korzet><korzet>22</korzet></korzetek></szam></szamok></tarsasag>\r\n"
      "<tarsasag nev=\"Dunatel\"><szamok><szam ertek=\"0651300300\"><korzetek>"
      "<korzet>72</korzet></korzetek></szam></szamok></tarsasag>\r\n"
      "</telefontarsasagok>\r\n"
      "<muveletek>\r\n"
      "<aktivalas><azonosito>akt</azonosito><jelszo>aktj</jelszo><url>http://a/</url>"
      "<telefontarsasagok><t>Hunnia</t><t>Dunatel</t></telefontarsasagok></aktivalas>\r\n"
      "<onlineelofizetes><azonosito>elo</azonosito><jelszo>eloj</jelszo><url>http://e/</url>"
      "<telefontarsasagok><t>Hunnia</t></telefontarsasagok></onlineelofizetes>\r\n"
      "<csomagok>\r\n"
      "<hagyomanyos><telefontarsasagok><t>Hunnia</t><t>Dunatel</t></telefontarsasagok></hagyomanyos>\r\n"
      "<kombi><telefontarsasagok><tarsasag nev=\"Hunnia\"><szamok><szam ertek=\"0651200900\"><korzetek>"
      "<korzet>22</korzet></korzetek></szam></szamok></tarsasag></telefontarsasagok></kombi>\r\n"
      "</csomagok>\r\n"
      "</muveletek>\r\n"
      "<beallitasok>\r\n";
  for (const auto& [name, value] : settings) xml += "<" + name + ">" + value + "</" + name + ">\r\n";
  xml += "<szovegek>\r\n";
  for (const auto& [id, text] : texts)
    xml += "<szoveg" + std::to_string(id) + ">" + text + "</szoveg" + std::to_string(id) + ">\r\n";
  xml += "</szovegek>\r\n</beallitasok>\r\n</selvaring>\r\n";
  return xml;
}

// The list is built once: 1 and 1001–1005 first, then 3–42, 48–75 and 80–191. It is therefore not
// sorted and holds 186 ids.
const std::vector<int>& UsedTextIds() {
  static const std::vector<int> ids = [] {
    std::vector<int> all = {1, 1001, 1002, 1003, 1004, 1005};
    for (int id = 3; id <= 42; ++id) all.push_back(id);
    for (int id = 48; id <= 75; ++id) all.push_back(id);
    for (int id = 80; id <= 191; ++id) all.push_back(id);
    return all;
  }();
  return ids;
}

const std::vector<std::string>& UsedSettingKeys() {
  static const std::vector<std::string> keys = {"licenszfajlneve",
                                                "szovegtesztaktiv",
                                                "kepfajlneve",
                                                "ikonfajlneve",
                                                "kapcsolatikonfajlneve",
                                                "modemkapcsolatneve",
                                                "modemikonneve",
                                                "modemideigleneskapcsolatneve",
                                                "adslkapcsolatneve",
                                                "adslikonneve",
                                                "trelvinvirtualismodemnev",
                                                "letoltesbehivoszam",
                                                "letoltesfelhasznalo",
                                                "letoltesjelszo",
                                                "letoltesurl",
                                                "letoltendofajlok",
                                                "kezdolapurl",
                                                "kedvencekfajlai",
                                                "levelpop3szerver",
                                                "levelsmtpszerver",
                                                "levelfioknev",
                                                "levelid",
                                                "trelvintelepito",
                                                "trelvinletelepito",
                                                "trelvinnematelepitesikapcsolo",
                                                "trelvinfejlesztointlog",
                                                "trelvinfejlesztoi98log",
                                                "trelvintelepitesilog",
                                                "trelvinletelepitesilog",
                                                "toolbartelepito",
                                                "exeverzio"};
  return keys;
}

std::string SampleConfiguration() { return ReadHostFile(std::string(WIZARD_SAMPLE_DIR) + "/Selvaring.xml"); }

// copy_file with default options fails if the target exists, so call this only once per machine.
// The program is copied without an extension, and the configuration is enciphered into
// Selvaring.kzf.
std::string WizardMachine::InstallSample(const std::string& program) {
  std::filesystem::copy_file(program, Folder() + "Selvaring");
  WriteConfiguration(SampleConfiguration());
  for (const char* name : {"kep.gif", "ikon.gif", "nyilatkozat.txt"})
    std::filesystem::copy_file(std::string(WIZARD_SAMPLE_DIR) + "/" + name, Folder() + name);
  // The desktop script is a single line that clicks the first page's Next button.
  WriteHostFile(Folder() + "next.txt", "click bnKovetkezo\n");
  return Folder() + "next.txt";
}

// machine_ is built before this body runs, so Folder() already names its drive. The empty
// arguments leave a command line of only the quoted program path.
WizardMachine::WizardMachine() {
  SetClockMode(TClockMode::Virtual);
  InitShortcutLink();
  Script() = TWizardScript();
  ClearMessageBoxRecords();
  std::filesystem::create_directories(Folder());
  SetArguments("");
}

// Real time is restored so that tests which follow don't run on the virtual clock.
WizardMachine::~WizardMachine() { SetClockMode(TClockMode::Real); }

void WizardMachine::WriteConfiguration(const std::string& plain) {
  WriteHostFile(Folder() + "Selvaring.kzf", Encipher(plain));
}

void WizardMachine::SetArguments(const std::string& arguments) {
  // For example, "/x" gives "\"C:\\Program Files\\Selvaring\\Selvaring.exe\" /x". Empty arguments
  // add no trailing space.
  Application->SetCommandLine("\"" + std::string(kProgramPath) + "\"" + (arguments.empty() ? "" : " " + arguments));
}

std::vector<std::string> Rows(TWkMemoryData* table) {
  std::vector<std::string> rows;
  // The table's cursor is left at Eof afterwards.
  for (table->First(); !table->Eof(); table->Next()) {
    std::string row;
    // The separator goes only between fields, so the fields "a" and "b" give "a|b".
    for (int i = 0; i < table->FieldCount(); ++i) row += (i ? "|" : "") + table->Fields()[i]->AsString();
    rows.push_back(row);
  }
  return rows;
}

void ImportRegistry(const std::string& text) {
  std::string error;
  // The ASSERT ends only this helper on failure; a caller goes on unless it checks for a fatal
  // failure.
  ASSERT_TRUE(vandrel::ImportRegistryText("REGEDIT4\n" + text, error)) << error;
}

void ImportNtModem(const std::string& name, const std::string& port, const std::string& init) {
  // The device class key of modems. Each call writes instance 0000, so a second call changes the
  // same modem rather than adding another.
  const std::string modems =
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}";
  // Writes Class=Modem on the class key, FriendlyName and AttachedTo on the instance, and the init
  // command as value "1" under Init. Values go inside quotes verbatim.
  ImportRegistry(modems + "]\n\"Class\"=\"Modem\"\n" + modems + "\\0000]\n\"FriendlyName\"=\"" + name +
                 "\"\n\"AttachedTo\"=\"" + port + "\"\n" + modems + "\\0000\\Init]\n\"1\"=\"" + init + "\"\n");
}

std::string ModemTestConfiguration() {
  std::vector<std::pair<int, std::string>> texts;
  // No settings are given; the texts become "T83", "T84", "T96" and "T97".
  for (int id : {83, 84, 96, 97}) texts.push_back({id, "T" + std::to_string(id)});
  return Configuration({}, texts);
}

}  // namespace wizard_test
