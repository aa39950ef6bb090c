// The error page's help as a real run shows it: the wizard under the desktop host on the default machine,
// which has neither a modem nor a network adapter, reaches the error page on either road, and the desktop
// prints the help it asked for (WinHelp on the modem road, HTML Help on the ADSL road).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/ChildProcess.h"
#include "wizard/tests/WizardTestSupport.h"

namespace {

using namespace wizard_test;
using testing_support::ChildOutput;

TEST(HelpOnErrorPage, EachRoadsErrorPageShowsItsHelpThroughTheMachine) {
  struct Case {
    const char* road;
    int nexts;         // to the error page: the modem list, or the ADSL road's start page and computer check
    const char* help;  // the desktop's line
  } cases[] = {
      {"rbModemKapcsolat", 1, "help WinHelp connect.hlp HELP_COMMAND JI(`',`icw_trb')"},
      {"rbADSLKapcsolat", 3, "help HtmlHelp tshoot.chm::/hdw_netadapter_result.htm>Main HH_DISPLAY_TOC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    WizardMachine machine;
    std::vector<std::pair<int, std::string>> texts;
    for (int id : UsedTextIds()) texts.push_back({id, "T" + std::to_string(id)});
    machine.WriteConfiguration(Configuration({}, texts));
    std::filesystem::copy_file(SELVARING_PATH, machine.Folder() + "Selvaring");
    const std::string script = machine.Machine().Root() + "/walk.txt";
    std::string walk =
        "click bnKovetkezo\ncheck cbKozosElfogad\nclick bnKovetkezo\ncheck " + std::string(c.road) + "\n";
    for (int i = 0; i < c.nexts; ++i) walk += "click bnKovetkezo\n";
    std::ofstream(script) << walk;
    std::string out;
    testing_support::RunProgram(DESKTOP_PATH, {"--virtual-time", "--script", script, kProgramPath}, &out,
                                ChildOutput::StdoutAndStderr);
    EXPECT_NE(out.find("lbKozosHibaCim"), std::string::npos) << "the error page shows: " << out;
    EXPECT_NE(out.find("\n" + std::string(c.help) + "\n"), std::string::npos) << out;
  }
}

}  // namespace
