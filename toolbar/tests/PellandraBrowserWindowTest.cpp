// The toolbar library in the shell host, as a child process: in a browser window, windows that its buttons
// open and the page still shown close with the host's browser, before the host counts what the band left; on
// a taskbar, an address that the system's handler does not take ends in a new window of the machine's
// "InternetExplorer.Application", which closes with the host.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/testing/ChildProcess.h"
#include "toolbar/tests/LibraryTestSupport.h"

namespace {

using namespace library_test;
using testing_support::RunProgram;
using testing_support::TestMachine;

const std::string kHost = std::string(VANDREL_BINARY_DIR) + "/bin/shellhost";

bool HasLine(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l == line) return true;
  return false;
}

TEST(PellandraInABrowser, NewWindowsAndTheOpenPageCloseWithTheHostAndLeaveNothingBehind) {
  struct Case {
    const char* script;
    const char* says;  // a line of the run's output
  } cases[] = {
      // "_blank": a new window of the host's browser.
      {"click Hírek\n", "- browser: new window for http://hirek.vandrel.hu/"},
      // "_self": the host's own browser keeps the page until the host closes.
      {"click Vandrel\n", "- browser: navigated to http://www.vandrel.hu/"},
      {"click Hírek\nclick Hírek\nnavigate about:blank\n",
       "- browser: closes the new window at http://hirek.vandrel.hu/"},
  };
  for (const Case& c : cases) {
    TestMachine machine;
    InstallLibrary(machine);
    WorkOffline();
    std::string out;
    ASSERT_EQ(RunProgram(kHost, {"register", kLibrary}, &out), 0) << out;
    const std::string script = machine.Root() + "/clicks.txt";
    std::ofstream(script) << c.script;
    EXPECT_EQ(RunProgram(kHost, {"run", "--browser", "--virtual-time", "--script", script, kGuid}, &out), 0)
        << c.script << out;
    EXPECT_TRUE(HasLine(out, c.says)) << c.script << out;
    EXPECT_TRUE(HasLine(out, "left behind: nothing")) << c.script << out;
    EXPECT_EQ(out.find("opened "), std::string::npos) << "nothing goes outside the host: " << out;
  }
}

TEST(PellandraOnATaskbar, AnAddressTheSystemDoesNotTakeEndsInANewAutomationBrowserWindow) {
  TestMachine machine;
  InstallLibrary(machine);
  WorkOffline();
  std::string definition = ReadWholeFile(kFolder + "\\toolbar.xml");
  size_t end = definition.find("</TOOLBAR>");
  ASSERT_NE(end, std::string::npos);
  definition.insert(end,
                    "  <BUTTON caption=\"Idojaras\" action=\"openurl\" href=\"www.vandrel.hu/idojaras\" "
                    "target=\"_blank\"/>\n");
  WriteWholeFile(kFolder + "\\toolbar.xml", definition);
  std::string out;
  ASSERT_EQ(RunProgram(kHost, {"register", kLibrary}, &out), 0) << out;
  const std::string script = machine.Root() + "/clicks.txt";
  std::ofstream(script) << "click Idojaras\nclick Hírek\n";
  EXPECT_EQ(RunProgram(kHost, {"run", "--virtual-time", "--script", script, kGuid}, &out), 0) << out;
  EXPECT_TRUE(HasLine(out, "- explorer window: was at www.vandrel.hu/idojaras")) << out;
  EXPECT_EQ(out.find("Invalid class string"), std::string::npos) << out;
  EXPECT_TRUE(HasLine(out, "opened SW_SHOWNORMAL http://hirek.vandrel.hu/"))
      << "a web address goes to the system: " << out;
  EXPECT_EQ(out.find("explorer window: was at http://hirek"), std::string::npos) << out;
  EXPECT_TRUE(HasLine(out, "left behind: nothing")) << out;
}

}  // namespace
