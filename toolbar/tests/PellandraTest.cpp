// The toolbar library as the shell meets it: installed on drive C: with its shipped definition, registered,
// hosted in a taskbar and unregistered by the shell host as a child process; and loaded and unloaded here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/com/ClassTable.h"
#include "platform/runtime/Cp1250.h"
#include "platform/testing/ChildProcess.h"
#include "platform/testing/FontOracle.h"
#include "platform/winapi/DynamicLibrary.h"
#include "platform/winapi/Files.h"
#include "platform/xmldom/XMLDoc.h"
#include "toolbar/tests/LibraryTestSupport.h"

namespace {

using namespace library_test;
using testing_support::RunProgram;
using testing_support::TestMachine;

// Folder of the built programs: the shell host, regtool and the library's own file all come from
// here.
const std::string kBin = std::string(VANDREL_BINARY_DIR) + "/bin";
// The class key that registration writes for the toolbar's GUID; its export is compared whole
// against RegisteredClass.
const std::string kClassKey = "HKEY_CLASSES_ROOT\\CLSID\\" + kGuid;
// Registration adds a value named by the GUID, with empty data, under this key; unregistration
// takes it away.
const std::string kToolbarsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar";

// The shell host's exit code and its output (in place of what `out` held).
int Host(const std::vector<std::string>& args, std::string* out) {
  // Cleared first so that the checks see only this run's output, whatever RunProgram does with a
  // string that already holds text.
  out->clear();
  return RunProgram(kBin + "/shellhost", args, out);
}

// regtool's export of a key (CP1250, without CRs); "" when it does not exist.
std::string Export(const std::string& key) {
  std::string out;
  // A nonzero exit from regtool counts as "the key is absent", which is why the removal checks
  // compare against "".
  if (RunProgram(kBin + "/regtool", {"export", key}, &out) != 0) return "";
  // Carriage returns are dropped so that the expected exports can be written with bare "\n".
  out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
  return out;
}

// The class key as registration leaves it, with the class key's default value.
std::string RegisteredClass(const std::string& defaultValue) {
  // The expected export: the REGEDIT4 header, the class key with its default value, then the
  // InprocServer32 subkey with the installed library's Windows path in regedit's doubled-backslash
  // escaping and the Apartment model, then the category subkeys, each key followed by a blank
  // line.
  return "REGEDIT4\n\n"
         "[" +
         kClassKey + "]\n@=\"" + defaultValue +
         "\"\n\n"
         "[" +
         kClassKey +
         "\\InprocServer32]\n@=\"C:\\\\Program Files\\\\Vandrel\\\\Pellandra\\\\Pellandra.so\"\n"
         "\"ThreadingModel\"=\"Apartment\"\n\n"
         "[" +
         kClassKey +
         "\\Implemented Categories]\n\n"
         "[" +
         kClassKey + "\\Implemented Categories\\{00021492-0000-0000-C000-000000000046}]\n\n";
}

// Only a whole line matches, so a line that still ends in '\r' or holds extra text does not count.
bool HasLine(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l == line) return true;
  return false;
}

// The log of the instance, in the machine's temporary folder.
std::string LogText() {
  // The buffer is zeroed and one longer than MAX_PATH. GetTempPathA ends the path with a
  // backslash, so the log's relative path is appended directly.
  char temp[MAX_PATH + 1] = {};
  GetTempPathA(sizeof temp, temp);
  return ReadWholeFile(std::string(temp) + "Tessaline\\" + kGuid + "\\Tessaline.log");
}

// One machine carries through register, two runs and unregister, so state that one step leaves is
// seen by the next.
TEST(Pellandra, TheShellRegistersShowsAndUnregistersTheInstalledLibrary) {
  TestMachine machine;
  InstallLibrary(machine);
  WorkOffline();
  std::string out;
  ASSERT_EQ(Host({"register", kLibrary}, &out), 0) << out;
  EXPECT_EQ(out, "DllRegisterServer in " + kLibrary + ": S_OK\n");
  // The expected caption goes through _cp because regtool exports in CP1250.
  EXPECT_EQ(Export(kClassKey), RegisteredClass("Vandrel eszköztár"_cp)) << "the definition's menu caption";
  EXPECT_TRUE(HasLine(Export(kToolbarsKey), "\"" + kGuid + "\"=\"\""));
  EXPECT_TRUE(HasLine(Export("HKEY_CURRENT_USER\\Software\\Quorrel\\Tessaline\\" + kGuid),
                      "\"ToolBarName\"=\"Vandrel eszköztár\""_cp));

  // One second of virtual time, with no script, so the output is the band's layout and teardown
  // only.
  ASSERT_EQ(Host({"run", "--virtual-time", "--seconds", "1", kGuid}, &out), 0) << out;
  // The band's width: the built controls, whose four captions the font file measures (an independent
  // reader) beside 288 pixels of images, button frames, dividers, the drop-down arrow, the search box and
  // gaps; then the band's title "Vandrel" with 6 pixels.
  std::vector<std::pair<int, int>> text =
      testing_support::FreeTypeExtents({{"MS Sans Serif", 11, false, false, "Vandrel"},
                                        {"MS Sans Serif", 11, false, false, "Keresés"_cp},
                                        {"MS Sans Serif", 11, false, false, "Levelezés"_cp},
                                        {"MS Sans Serif", 11, false, false, "Hírek"_cp}});
  // The four widths come back in the order asked: Vandrel, Keresés, Levelezés, Hírek.
  ASSERT_EQ(text.size(), 4u);
  // Example: caption widths of 40, 45, 50 and 25 give built = 288 + 160 = 448 and title = 40 + 6 =
  // 46, so the expected line says "actual 494x22".
  const int built = 288 + text[0].first + text[1].first + text[2].first + text[3].first;
  const int title = text[0].first + 6;
  EXPECT_TRUE(HasLine(out, "- band info: S_OK min 200x22 max -1x22 integral 1x1 actual " +
                               std::to_string(built + title) + "x22 modes 0xA8 title \"Vandrel\""))
      << out;
  // The shipped definition's controls: a captioned button and a separator, the search box, then the
  // second run of buttons.
  EXPECT_NE(out.find("  form TessalineDeskBandForm \"\"\n"
                     "    TMyToolBar\n"
                     "      TMyToolButton \"Vandrel\" style=button\n"
                     "      TMyToolButton style=divider\n"
                     "    TComboBox \"\" index=-1\n"
                     "    TMyToolBar\n"
                     "      TMyToolButton \"Keresés\" style=button\n"
                     "      TMyToolButton style=divider\n"
                     "      TMyToolButton \"Levelezés\" style=button\n"
                     "      TMyToolButton \"Hírek\" style=button\n"),
            std::string::npos)
      << out;
  // Band 2 sits at 90,0,300,22 and its child window at 100,0,286,22 in the host's rebar.
  EXPECT_TRUE(HasLine(out, "  band 2 \"Vandrel\" 90,0,300,22 child 100,0,286,22")) << out;
  // The first start of the band makes the host grow the rebar to 48.
  EXPECT_TRUE(HasLine(out, "- host: the rebar is 48 high")) << "the first start expands the band: " << out;
  EXPECT_TRUE(HasLine(out, "- the library is unloaded")) << out;
  EXPECT_TRUE(HasLine(out, "left behind: nothing")) << out;
  // A second run on the same machine must not expand again, so the first start leaves something
  // behind on the machine that the second run reads.
  ASSERT_EQ(Host({"run", "--virtual-time", "--seconds", "1", kGuid}, &out), 0) << out;
  EXPECT_FALSE(HasLine(out, "- host: the rebar is 48 high")) << "once only: " << out;
  EXPECT_TRUE(HasLine(out, "left behind: nothing")) << out;

  // Unregistering prints exactly one result line, like registering.
  ASSERT_EQ(Host({"unregister", kLibrary}, &out), 0) << out;
  EXPECT_EQ(out, "DllUnregisterServer in " + kLibrary + ": S_OK\n");
  EXPECT_EQ(Export(kClassKey), "");
  EXPECT_FALSE(HasLine(Export(kToolbarsKey), "\"" + kGuid + "\"=\"\""));
  // An empty log means no step of this test wrote an error.
  EXPECT_EQ(LogText(), "") << "nothing went wrong";
}

// The type library key and the interface key are fixed GUIDs here, not derived from kGuid.
TEST(Pellandra, RegistrationWritesTheTypeLibraryAndUnregistrationRemovesIt) {
  TestMachine machine;
  InstallLibrary(machine);
  WorkOffline();
  const std::string lib = "HKEY_CLASSES_ROOT\\TypeLib\\{F0D1E6E0-B9B5-420D-9A9D-6B8A1DE85FC9}";
  const std::string iface = "HKEY_CLASSES_ROOT\\Interface\\{BC6A8BB3-5906-4437-9C72-A5D1B8386FC6}";
  std::string out;
  ASSERT_EQ(Host({"register", kLibrary}, &out), 0) << out;
  EXPECT_EQ(Export(lib),
            "REGEDIT4\n\n"
            "[" +
                lib +
                "]\n\n"
                "[" +
                lib +
                "\\1.0]\n@=\"Project1 Library\"\n\n"
                "[" +
                lib +
                "\\1.0\\0]\n\n"
                "[" +
                lib +
                "\\1.0\\0\\win32]\n@=\"C:\\\\Program Files\\\\Vandrel\\\\Pellandra\\\\Pellandra.so\"\n\n"
                "[" +
                lib +
                "\\1.0\\FLAGS]\n@=\"0\"\n\n"
                "[" +
                lib + "\\1.0\\HELPDIR]\n@=\"C:\\\\Program Files\\\\Vandrel\\\\Pellandra\"\n\n");
  EXPECT_EQ(Export(iface),
            "REGEDIT4\n\n"
            "[" +
                iface +
                "]\n@=\"ITessalineBrowserObject\"\n\n"
                "[" +
                iface +
                "\\ProxyStubClsid]\n@=\"{00020424-0000-0000-C000-000000000046}\"\n\n"
                "[" +
                iface +
                "\\ProxyStubClsid32]\n@=\"{00020424-0000-0000-C000-000000000046}\"\n\n"
                "[" +
                iface +
                "\\TypeLib]\n@=\"{F0D1E6E0-B9B5-420D-9A9D-6B8A1DE85FC9}\"\n"
                "\"Version\"=\"1.0\"\n\n");
  // Unregistration removes both keys entirely, not just their values.
  ASSERT_EQ(Host({"unregister", kLibrary}, &out), 0) << out;
  EXPECT_EQ(Export(lib), "");
  EXPECT_EQ(Export(iface), "");
}

// Without a browser in the host, each click's address goes to the system's handler, shown as
// "opened SW_SHOWNORMAL" lines.
TEST(Pellandra, OnTheTaskbarTheBandsControlsOpenAddressesThroughTheSystem) {
  TestMachine machine;
  InstallLibrary(machine);
  WorkOffline();
  std::string out;
  ASSERT_EQ(Host({"register", kLibrary}, &out), 0) << out;
  const std::string script = machine.Root() + "/clicks.txt";
  std::ofstream(script) << "click Vandrel\nclick Hírek\n";
  ASSERT_EQ(Host({"run", "--virtual-time", "--script", script, kGuid}, &out), 0) << out;
  EXPECT_TRUE(HasLine(out, "opened SW_SHOWNORMAL http://www.vandrel.hu/")) << out;
  EXPECT_TRUE(HasLine(out, "opened SW_SHOWNORMAL http://hirek.vandrel.hu/")) << out;
  EXPECT_TRUE(HasLine(out, "left behind: nothing")) << out;
  EXPECT_EQ(LogText(), "") << "nothing went wrong";
}

TEST(Pellandra, OnTheTaskbarTheBandsMenusOpenTheirAddressesAndLeaveNothingBehind) {
  TestMachine machine;
  InstallLibrary(machine);
  WorkOffline();
  std::string out;
  ASSERT_EQ(Host({"register", kLibrary}, &out), 0) << out;
  const std::string script = machine.Root() + "/menus.txt";
  // "menu" picks an item of a button's drop-down, and "chevron" picks an item of the chevron menu,
  // with "|" separating a sub-menu path.
  std::ofstream(script) << "menu Postafiók\nclick Levelezés\nchevron Hírek\nchevron Levelezés|Beállítások\n";
  ASSERT_EQ(Host({"run", "--virtual-time", "--script", script, kGuid}, &out), 0) << out;
  EXPECT_TRUE(HasLine(out, "opened SW_SHOWNORMAL http://posta.vandrel.hu/")) << "the drop-down's item: " << out;
  EXPECT_TRUE(HasLine(out, "opened SW_SHOWNORMAL http://hirek.vandrel.hu/")) << "the chevron's button: " << out;
  // Only the address's start is fixed, since the "id=" part carries a value that this test does
  // not pin down.
  EXPECT_NE(out.find("opened SW_SHOWNORMAL http://posta.vandrel.hu/beallitasok?id="), std::string::npos)
      << "the chevron's sub-menu: " << out;
  EXPECT_TRUE(HasLine(out, "left behind: nothing")) << out;
  EXPECT_EQ(LogText(), "") << "nothing went wrong";
}

// Each case damages the installed files differently. Registration still succeeds with the fallback
// caption, writes exactly one log line that names the exception, and creates no per-user
// configuration.
TEST(Pellandra, ABrokenShippedDefinitionStillRegistersWithTheDesignTimeCaption) {
  struct Case {
    const char* name;
    std::function<void(TestMachine&)> breakIt;
    std::string logged;  // the end of the one log line
  } cases[] = {
      {"not well-formed",
       [](TestMachine&) { WriteWholeFile(kFolder + "\\toolbar.xml", "<TOOLBAR caption=\"Vandrel\">"); },
       "  Exception (EDOMParseError): "},
      {"of another toolbar",
       [](TestMachine&) {
         WriteWholeFile(kFolder + "\\toolbar.xml",
                        "<TOOLBAR guid=\"{80C5BAD5-2B8D-44AF-82FA-F86E57899FB8}\" caption=\"Vandrel\"/>");
       },
       "  Exception (Exception): FATAL: Definition GUID is not matching\r\n"},
      {"without its index", [](TestMachine& m) { std::filesystem::remove(HostFolder(m) + "/.files"); },
       "  Exception (EStorage): File storage empty. Unable to get root url.\r\n"},
      {"without its image list", [](TestMachine& m) { std::filesystem::remove(HostFolder(m) + "/buttons.bmp"); },
       "  Exception (EFOpenError): Cannot open file \""},
  };
  for (const Case& c : cases) {
    TestMachine machine;
    InstallLibrary(machine);
    WorkOffline();
    // The damage happens after installation and before registration, so registration itself meets
    // the broken storage.
    c.breakIt(machine);
    std::string out;
    ASSERT_EQ(Host({"register", kLibrary}, &out), 0) << c.name << ": " << out;
    EXPECT_EQ(out, "DllRegisterServer in " + kLibrary + ": S_OK\n") << c.name;
    EXPECT_EQ(Export(kClassKey), RegisteredClass("Custom Tessaline Band")) << c.name;
    std::string log = LogText();
    // Exactly one newline in the log means exactly one logged line.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.name << ": " << log;
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << ": " << log;
    // The whole vendor key is checked, so no subkey at all may have been written under it.
    EXPECT_EQ(Export("HKEY_CURRENT_USER\\Software\\Quorrel"), "") << "no configuration was made";

    ASSERT_EQ(Host({"run", "--virtual-time", kGuid}, &out), 0) << c.name << ": " << out;
    // The band still runs under the fallback caption. Its child is 300 wide here, against 286 with
    // the shipped definition.
    EXPECT_TRUE(HasLine(out, "  band 2 \"Custom Tessaline Band\" 90,0,300,22 child 100,0,300,22")) << out;
    EXPECT_TRUE(HasLine(out, "left behind: nothing")) << out;
  }
}

TEST(Pellandra, ExportsTheFourEntryPointsOnly) {
  std::string out;
  // nm's "-D --defined-only" lists only the dynamic symbols that the library itself defines.
  ASSERT_EQ(RunProgram("/usr/bin/nm", {"-D", "--defined-only", kBin + "/Pellandra.so"}, &out), 0);
  std::vector<std::string> names;
  std::istringstream in(out);
  // The name is the last space-separated field of each nm line.
  for (std::string line; std::getline(in, line);) names.push_back(line.substr(line.find_last_of(' ') + 1));
  // Sorted so that nm's output order does not matter to the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                             "DllUnregisterServer"}))
      << out;
}

// Round 1 registers and round 2 unregisters, each on a fresh load. After each FreeLibrary the
// module handle must be gone, proving the library really unloaded between rounds.
TEST(Pellandra, LoadingAndUnloadingAgainLeavesNothingBehind) {
  TestMachine machine;
  InstallLibrary(machine);
  // COM is initialized once around both rounds and released after the final check.
  CoInitialize(nullptr);
  for (int round = 1; round <= 2; ++round) {
    HMODULE library = LoadLibraryA(kLibrary.c_str());
    ASSERT_NE(library, nullptr) << round;
    auto call = [library](const char* entry) {
      // Each entry point is called as a function with no arguments that returns an HRESULT.
      return reinterpret_cast<HRESULT (*)()>(GetProcAddress(library, entry))();
    };
    EXPECT_EQ(call(round == 1 ? "DllRegisterServer" : "DllUnregisterServer"), S_OK) << round;
    EXPECT_EQ(call("DllCanUnloadNow"), S_OK) << round;
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_EQ(GetModuleHandleA(kLibrary.c_str()), nullptr) << "really unloaded, round " << round;
  }
  // Registration from round 1 persisted through the unload, and round 2's unregistration removed
  // it.
  EXPECT_EQ(Export(kClassKey), "") << "the second load unregistered what the first registered";
  CoUninitialize();
}

// Each copy of the library installs its DOM document creator when it loads; the creator must not outlive
// its code, whichever copy unloads first.
TEST(Pellandra, AnUnloadedLibraryLeavesNoDocumentCreatorBehind) {
  TestMachine machine;
  InstallLibrary(machine);
  // The copy under another file name makes the loader map a second, separate module of the same
  // code.
  std::filesystem::copy_file(HostFolder(machine) + "/Pellandra.so", HostFolder(machine) + "/Pellandra2.so");
  CoInitialize(nullptr);
  // Setting null returns the creator in force, and it is put straight back, so "before" records it
  // without changing it.
  TDOMDocumentCreator before = SetDOMDocumentCreator(nullptr);
  SetDOMDocumentCreator(before);
  auto parses = [] {
    ComPtr<IXMLDOMDocument> document = CreateDOMDocument();
    VARIANT_BOOL ok = VARIANT_FALSE;
    // The load length is 4 bytes, which leaves out the literal's terminating NUL.
    const BYTE xml[] = "<a/>";
    return document && document->load(xml, 4, &ok) == S_OK && ok == VARIANT_TRUE;
  };
  // Both orders of unloading are tried, so the check holds whichever copy unloads first.
  for (bool firstLoadedFirstGone : {true, false}) {
    HMODULE first = LoadLibraryA(kLibrary.c_str());
    HMODULE second = LoadLibraryA((kFolder + "\\Pellandra2.so").c_str());
    ASSERT_TRUE(first && second && first != second);
    EXPECT_TRUE(parses());
    EXPECT_TRUE(FreeLibrary(firstLoadedFirstGone ? first : second));
    EXPECT_TRUE(parses()) << firstLoadedFirstGone;
    EXPECT_TRUE(FreeLibrary(firstLoadedFirstGone ? second : first));
    EXPECT_TRUE(parses()) << firstLoadedFirstGone;
    // Setting "before" returns whatever creator stood until now, so getting "before" back shows
    // that the two unloads restored it.
    EXPECT_EQ(SetDOMDocumentCreator(before), before) << "back to the creator that stood before the loads";
  }
  CoUninitialize();
}

}  // namespace
