// Opening addresses outside a host browser: the registered program of ".htm", the browsers that take
// addresses over DDE (servers of the test's thread, and the machine's browser program as a second process),
// and the open verb for web addresses only.
#include "toolbar/uOpenURL.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/testing/TestMachine.h"
#include "platform/winapi/Dde.h"
#include "platform/winapi/Files.h"
#include "platform/winapi/MachineRecords.h"
#include "platform/winapi/Registry.h"
#include "toolbar/tests/BrowserTestSupport.h"
#include "toolbar/tests/LibraryTestSupport.h"

namespace {

using vandrel::MachineRecord;

const std::string kUrl = "http://www.vandrel.hu/kereso?q=a%20b";

class OpenURL : public ::testing::Test {
 protected:
  static void Import(const std::string& text) {
    std::string error;
    ASSERT_TRUE(vandrel::ImportRegistryText("REGEDIT4\n" + text, error)) << error;
  }
  // ".htm" opened by this command, the way most browsers register it.
  static void RegisterHtm(const std::string& command) {
    Import("[HKEY_CLASSES_ROOT\\.htm]\n@=\"htmlfile\"\n[HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\command]\n@=\"" +
           command + "\"\n");
  }
  static std::vector<std::string> Opened() {
    return vandrel::MachineRecordLinesAfter(MachineRecord::OpenedAddresses, 0);
  }

  testing_support::TestMachine machine_;
};

TEST_F(OpenURL, TheRegisteredProgramIsItsBarePath) {
  // Each row registers its own extension; a string "\"" in the REGEDIT4 text is a double quote.
  struct Row {
    const char* ext;
    std::string registry;
    std::string path;
  } rows[] = {
      {"a",
       "[HKEY_CLASSES_ROOT\\.a\\shell\\open\\command]\n@=\"\\\"C:\\\\Program Files\\\\Opera\\\\Opera.exe\\\" "
       "\\\"%1\\\"\"\n",
       "C:\\Program Files\\Opera\\Opera.exe"},
      {"b",
       "[HKEY_CLASSES_ROOT\\.b]\n@=\"bfile\"\n[HKEY_CLASSES_ROOT\\bfile\\shell\\open\\command]\n"
       "@=\"C:\\\\PROGRA~1\\\\Netscape\\\\netscape.exe -url %1\"\n",
       "C:\\PROGRA~1\\Netscape\\netscape.exe -url"},
      {"c", "[HKEY_CLASSES_ROOT\\.c\\shell\\open\\command]\n@=\"\\\"C:\\\\x y\\\\iexplore.exe\\\" -nohome\"\n",
       "C:\\x y\\iexplore.exe"},
      {"d",
       "[HKEY_CLASSES_ROOT\\.d\\shell\\open\\command]\n@=\"C:\\\\b.exe   \"\n"
       "[HKEY_CLASSES_ROOT\\.d]\n@=\"dfile\"\n[HKEY_CLASSES_ROOT\\dfile\\shell\\open\\command]\n@=\"C:\\\\other."
       "exe\"\n",
       "C:\\b.exe"},
      {"e", "[HKEY_CLASSES_ROOT\\.e]\n@=\"\"\n", ""},
      {"f", "[HKEY_CLASSES_ROOT\\.f]\n@=\"nofile\"\n", ""},
      {"g", "[HKEY_CLASSES_ROOT\\.g]\n", ""},
      {"none", "", ""},
  };
  for (const Row& row : rows) {
    if (!row.registry.empty()) Import(row.registry);
    EXPECT_EQ(GetRegisteredAppPath(row.ext), row.path) << row.ext;
  }
}

TEST_F(OpenURL, KnownBrowsersTakeTheAddressOverDde) {
  const std::string minusTwo("\xFE\xFF\xFF\xFF", 4);
  struct Row {
    std::string program;  // the registered command's program
    bool skipIE;
    std::optional<std::string> reply;  // the WWW_OpenURL reply; none: the server gives none
    std::vector<std::string> requests;
    bool handed;  // the browser took it (else it goes to the open verb)
  } rows[] = {
      {"C:\\Program Files\\Netscape\\Program\\Netscape.exe",
       true,
       "1",
       {"NETSCAPE|WWW_OpenURL|" + kUrl + ",,0x0,0x0", "NETSCAPE|WWW_Activate|0xFFFFFFFF,0x0"},
       true},
      {"C:\\Program Files\\mozilla.org\\Mozilla\\mozilla.exe",
       true,
       "",
       {"MOZILLA|WWW_OpenURL|" + kUrl + ",,0x0,0x0", "MOZILLA|WWW_Activate|0xFFFFFFFF,0x0"},
       true},
      {"C:\\Program Files\\Opera\\OPERA.EXE",
       false,
       "1",
       {"OPERA|WWW_OpenURL|" + kUrl + ",,0x0,0x0", "OPERA|WWW_Activate|0xFFFFFFFF,0x0"},
       true},
      {"C:\\Program Files\\Opera\\OPERA.EXE",
       false,
       std::nullopt,
       {"OPERA|WWW_OpenURL|" + kUrl + ",,0x0,0x0", "OPERA|WWW_Activate|0xFFFFFFFF,0x0"},
       false},
      {"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE",
       false,
       minusTwo + "rest",
       {"iexplore|WWW_OpenURL|" + kUrl + ",,0", "iexplore|WWW_Activate|0,0"},
       true},
      {"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE",
       false,
       std::string("\x01\0\0\0", 4),
       {"iexplore|WWW_OpenURL|" + kUrl + ",,0", "iexplore|WWW_Activate|0,0"},
       false},
      {"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE",
       false,
       std::string("\xFE\xFF", 2),
       {"iexplore|WWW_OpenURL|" + kUrl + ",,0", "iexplore|WWW_Activate|0,0"},
       false},
      {"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE", true, minusTwo, {}, false},
      {"C:\\Apps\\Lynx\\lynx.exe", false, "1", {}, false},
  };
  for (const Row& row : rows) {
    uint64_t before = vandrel::MachineRecordSize(MachineRecord::OpenedAddresses);
    RegisterHtm(row.program);
    // The registered program only notes that it was started: every link opens, so nothing starts it.
    browser_test::InstallScript(machine_, row.program, "exit 0\n");
    // The servers of the session are of this thread: they answer over the session's channel.
    std::vector<std::string> requests;
    std::optional<std::string> reply = row.reply;
    for (const std::string service : {"NETSCAPE", "MOZILLA", "OPERA", "iexplore"})
      ASSERT_TRUE(vandrel::RegisterDdeServer(
          service, {"WWW_OpenURL", "WWW_Activate"},
          [&requests, reply, service](const std::string& topic, const std::string& item) -> std::optional<std::string> {
            requests.push_back(service + "|" + topic + "|" + item);
            return topic == "WWW_Activate" ? std::optional<std::string>("0") : reply;
          }));
    EXPECT_TRUE(OpenURLInBrowser(kUrl, row.skipIE)) << row.program;
    for (const char* service : {"NETSCAPE", "MOZILLA", "OPERA", "iexplore"}) vandrel::UnregisterDdeServer(service);
    EXPECT_EQ(requests, row.requests) << row.program;
    EXPECT_EQ(vandrel::MachineRecordLinesAfter(MachineRecord::OpenedAddresses, before),
              row.handed ? std::vector<std::string>{} : std::vector<std::string>{"SW_SHOWNORMAL " + kUrl})
        << row.program;
    EXPECT_EQ(browser_test::Starts(machine_, row.program), 0) << "every server answered its link";
  }
}

TEST_F(OpenURL, ABrowserThatAnswersOnlyOnceItsProgramWasStarted) {
  // The machine's browser program as Opera: started for the first link, it takes the address and ends
  // once idle; the next address starts it again.
  RegisterHtm("\\\"C:\\\\Program Files\\\\Opera\\\\Opera.exe\\\" %1");
  browser_test::InstallBrowserProgram(machine_, "C:\\Program Files\\Opera\\Opera.exe");
  EXPECT_TRUE(OpenURLInBrowser(kUrl, true));
  EXPECT_EQ(Opened(), std::vector<std::string>{"OPERA " + kUrl}) << "the browser, not the open verb";
  EXPECT_TRUE(browser_test::OthersEnd(10000)) << "the browser ends by itself";
  EXPECT_TRUE(OpenURLInBrowser("http://a.hu/x,y", true));
  EXPECT_EQ(Opened(), (std::vector<std::string>{"OPERA " + kUrl, "OPERA http://a.hu/x,y"}));
  EXPECT_TRUE(browser_test::OthersEnd(10000));

  // Internet Explorer's program, asked when SkipIE is not set, answers -2 for an address it opened.
  RegisterHtm("\\\"C:\\\\Program Files\\\\Internet Explorer\\\\iexplore.exe\\\" -nohome");
  browser_test::InstallBrowserProgram(machine_, browser_test::kExplorerPath);
  EXPECT_TRUE(OpenURLInBrowser(kUrl, false));
  EXPECT_EQ(Opened().back(), "iexplore " + kUrl);
  EXPECT_TRUE(browser_test::OthersEnd(10000));

  // A program that ends without bringing its service up: the open verb takes the address, at once.
  const std::string quitter = "C:\\Program Files\\Quitter\\opera.exe";
  RegisterHtm("C:\\\\Program Files\\\\Quitter\\\\opera.exe %1");
  browser_test::InstallScript(machine_, quitter, "exit 0\n");
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(OpenURLInBrowser(kUrl, true));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(vandrel::kDdeServiceStartMs));
  EXPECT_EQ(browser_test::Starts(machine_, quitter), 1) << "started once for both topics";
  EXPECT_EQ(Opened().back(), "SW_SHOWNORMAL " + kUrl);
}

TEST_F(OpenURL, WithoutABrowserOnlyWebAddressesOpenAndNothingStartsAsACommand) {
  // A program that leaves a mark when something starts it.
  ASSERT_TRUE(CreateDirectoryA("C:\\Apps", nullptr));
  for (const char* program : {"C:\\Apps\\mark.exe", "C:\\Apps\\mark"})
    library_test::WriteWholeFile(program, "#!/bin/sh\necho started > \"$(dirname \"$0\")/started.txt\"\n");
  for (const bool registered : {false, true}) {
    if (registered) RegisterHtm("C:\\\\Apps\\\\mark.exe %1");
    uint64_t before = vandrel::MachineRecordSize(MachineRecord::OpenedAddresses);
    for (const std::string url : {"http://a.hu/", "HTTPS://a.hu/x"}) EXPECT_TRUE(OpenURLInBrowser(url, true)) << url;
    for (const std::string url :
         {"mark", "C:\\Apps\\mark.exe", "C:/Apps/mark.exe", "\\\\server\\share\\mark.exe", "file:///C:/Apps/mark.exe",
          "mark.exe http://a.hu/", "", "http:", "http://", "ftp://ftp.a.hu/", "mailto:ugyfel@a.hu"})
      EXPECT_FALSE(OpenURLInBrowser(url, false)) << url;
    EXPECT_EQ(vandrel::MachineRecordLinesAfter(MachineRecord::OpenedAddresses, before),
              (std::vector<std::string>{"SW_SHOWNORMAL http://a.hu/", "SW_SHOWNORMAL HTTPS://a.hu/x"}));
  }
  EXPECT_EQ(GetFileAttributesA("C:\\Apps\\started.txt"), INVALID_FILE_ATTRIBUTES) << "the program never ran";
}

}  // namespace
