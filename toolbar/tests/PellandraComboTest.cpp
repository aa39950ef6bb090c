// The toolbar's search combo box as the user meets it in the shell host (a child process): the list that the
// user drops down refills from the search history, shows its items in the snapshot, and the item chosen
// from it is what the search opens.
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

// The lines of the snapshot under the heading.
std::string Section(const std::string& out, const std::string& heading) {
  std::string section;
  bool inside = false;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("== ", 0) == 0)
      inside = line == "== " + heading;
    else if (inside)
      section += line + "\n";
  }
  return section;
}

TEST(PellandraCombo, TheDroppedDownListRefillsFromTheHistoryAndTheChosenItemIsSearched) {
  TestMachine machine;
  InstallLibrary(machine);
  WorkOffline();
  std::string out;
  ASSERT_EQ(RunProgram(kHost, {"register", kLibrary}, &out), 0) << out;
  auto run = [&](const std::string& script) {
    const std::string file = machine.Root() + "/script.txt";
    std::ofstream(file) << script;
    std::string output;
    EXPECT_EQ(RunProgram(kHost, {"run", "--virtual-time", "--script", file, kGuid}, &output), 0) << output;
    return output;
  };
  // Two searches go into the history.
  out = run("key Alt+V\ntype focused menetrend\nkey Enter\n");
  out = run("key Alt+V\ntype focused vonat\nkey Enter\n");
  ASSERT_NE(out.find("opened SW_SHOWNORMAL http://kereses.vandrel.hu/?q=vonat\n"), std::string::npos) << out;

  out = run("key Alt+V\nkey F4\nkey F4\nkey Alt+Down\nkey Escape\nselect focused menetrend\nclick Keresés\n");
  std::string dropped = Section(out, "key F4");
  EXPECT_NE(dropped.find("[dropped down]"), std::string::npos) << out;
  EXPECT_NE(dropped.find("item \"vonat\""), std::string::npos) << "the history, newest first: " << out;
  EXPECT_NE(dropped.find("item \"menetrend\""), std::string::npos) << out;
  EXPECT_EQ(dropped.find("item \"Időjárás\""), std::string::npos) << "the definition's items gave way: " << out;
  EXPECT_LT(dropped.find("item \"vonat\""), dropped.find("item \"menetrend\"")) << out;
  EXPECT_NE(Section(out, "key Alt+Down").find("[dropped down]"), std::string::npos) << out;
  EXPECT_EQ(Section(out, "key Escape").find("[dropped down]"), std::string::npos) << out;
  std::string chosen = Section(out, "select focused menetrend");
  EXPECT_NE(chosen.find("\"menetrend\""), std::string::npos) << out;
  EXPECT_EQ(chosen.find("- error"), std::string::npos) << out;
  EXPECT_NE(out.find("opened SW_SHOWNORMAL http://kereses.vandrel.hu/?q=menetrend\n"), std::string::npos) << out;
  EXPECT_NE(out.find("left behind: nothing\n"), std::string::npos) << out;

  out = run("key Alt+V\nselect focused semmi\n");
  EXPECT_NE(Section(out, "select focused semmi").find("- error: Combo box focused has no item \"semmi\""),
            std::string::npos)
      << out;
}

}  // namespace
