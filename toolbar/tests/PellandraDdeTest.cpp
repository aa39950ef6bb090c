// The toolbar library on a taskbar of the shell host, as a child process, with another browser on the
// machine: the address of a click goes over DDE to that browser, a program of its own that ends once idle;
// Internet Explorer is never asked; a browser that never answers leaves the address to the system's handler.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/testing/ChildProcess.h"
#include "platform/winapi/Dde.h"
#include "toolbar/tests/BrowserTestSupport.h"
#include "toolbar/tests/LibraryTestSupport.h"

namespace {

using namespace library_test;
using testing_support::RunProgram;
using testing_support::TestMachine;

const std::string kHost = std::string(VANDREL_BINARY_DIR) + "/bin/shellhost";
const std::string kNews = "http://hirek.vandrel.hu/";

std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l.rfind(prefix, 0) == 0) lines.push_back(l);
  return lines;
}

TEST(PellandraOnATaskbar, TheAddressGoesToTheMachinesOtherBrowserOverDde) {
  enum class Browser { Opera, ExplorerOnly, Silent };
  struct Row {
    Browser browser;
    std::vector<std::string> opened;
  } rows[] = {
      {Browser::Opera, {"opened OPERA " + kNews}},
      // The default machine's Internet Explorer, with the browser program as iexplore.exe: skipped.
      {Browser::ExplorerOnly, {"opened SW_SHOWNORMAL " + kNews}},
      // Opera's program never brings its service up: the wait has its bound, then the system takes it.
      {Browser::Silent, {"opened SW_SHOWNORMAL " + kNews}},
  };
  for (const Row& row : rows) {
    TestMachine machine;
    InstallLibrary(machine);
    WorkOffline();
    switch (row.browser) {
      case Browser::Opera:
        browser_test::InstallBrowserProgram(machine, browser_test::kOperaPath);
        browser_test::RegisterOpera();
        break;
      case Browser::ExplorerOnly: browser_test::InstallBrowserProgram(machine, browser_test::kExplorerPath); break;
      case Browser::Silent:
        browser_test::InstallScript(machine, browser_test::kOperaPath,
                                    "echo $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 30 > /dev/null 2>&1\n");
        browser_test::RegisterOpera();
        break;
    }
    std::string out;
    ASSERT_EQ(RunProgram(kHost, {"register", kLibrary}, &out), 0) << out;
    const std::string script = machine.Root() + "/clicks.txt";
    std::ofstream(script) << "click Hírek\n";
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunProgram(kHost, {"run", "--virtual-time", "--script", script, kGuid}, &out), 0) << out;
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(LinesStarting(out, "opened "), row.opened) << out;
    EXPECT_NE(out.find("\nleft behind: nothing\n"), std::string::npos) << out;
    if (row.browser == Browser::Silent) {
      EXPECT_GE(took, std::chrono::milliseconds(vandrel::kDdeServiceStartMs));
      EXPECT_LT(took, std::chrono::milliseconds(vandrel::kDdeServiceStartMs + 15000)) << "no hang";
      EXPECT_EQ(browser_test::Starts(machine, browser_test::kOperaPath), 1);
      std::ifstream pid(browser_test::HostPathOf(machine, "C:\\Program Files\\Opera\\pid"));
      int number = 0;
      ASSERT_TRUE(pid >> number);
      kill(number, SIGKILL);
    }
    EXPECT_TRUE(browser_test::OthersEnd(10000)) << "nothing is left running";
  }
}

}  // namespace
