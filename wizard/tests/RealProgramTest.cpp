// The real program on a PC, walked by the desktop host as a user would walk it: what its program body starts
// and what the finish leaves on the machine.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/runtime/Cp1250.h"
#include "platform/testing/ChildProcess.h"
#include "platform/testing/LinkReaders.h"
#include "platform/winapi/Files.h"
#include "platform/winapi/Registry.h"
#include "wizard/tests/WizardTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace wizard_test;

std::string Host(const std::string& windowsPath) { return vandrel::MapWindowsPath(windowsPath).path; }

void Import(const std::string& text) {
  std::string error;
  ASSERT_TRUE(vandrel::ImportRegistryText(text, error)) << error;
}

// A program of the machine at a Windows path, copied from a file of the source tree.
void Install(const std::string& source, const std::string& windowsPath) {
  fs::create_directories(fs::path(Host(windowsPath)).parent_path());
  fs::copy_file(source, Host(windowsPath), fs::copy_options::overwrite_existing);
  fs::permissions(Host(windowsPath), fs::perms::owner_all);
}

// The ADSL road of the main job's walk, on the PC of that walk (an adapter, the old client with its uninstaller,
// the toolbar's installer) whose registry names no links folder: the favourites go into the favourites
// folder, and the finish goes on to the toolbar, the mail account and the restart.
TEST(RealProgram, TheADSLRoadFinishesOnAPCWithoutALinksFolderName) {
  WizardMachine machine;
  const std::string scripts = std::string(VANDREL_SOURCE_DIR) + "/scripts/";
  fs::copy_file(SELVARING_PATH, machine.Folder() + "Selvaring.exe");
  machine.WriteConfiguration(SampleConfiguration());
  for (const char* name : {"kep.gif", "ikon.gif", "nyilatkozat.txt", "Vandrel.url", "Vandrel levelezés.url"})
    fs::copy_file(std::string(WIZARD_SAMPLE_DIR) + "/" + name, machine.Folder() + name);
  Import(ReadHostFile(scripts + "machine/adapter.reg"));
  Import("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Toolbar]\n\"LinksFolderName\"=-\n");
  Install(scripts + "machine/trelvin-uninstall", "C:\\Program Files\\Trelvin\\Uninstall.exe");
  Install(scripts + "machine/toolbar-setup", "C:\\Vandrel\\Pellandra\\Setup.exe");

  std::string output;
  EXPECT_EQ(testing_support::RunProgram(DESKTOP_PATH,
                                        {"--virtual-time", "--script", scripts + "walks/wizard-adsl.txt",
                                         "C:\\Program Files\\Selvaring\\Selvaring.exe"},
                                        &output),
            0)
      << output;
  EXPECT_EQ(output.find("KozosHiba"), std::string::npos) << output;
  EXPECT_NE(output.find("restart EWX_REBOOT"), std::string::npos) << output;
  const std::string profile = "C:\\Documents and Settings\\Felhasználó"_cp;
  EXPECT_EQ(ReadHostFile(Host(profile + "\\Kedvencek\\Vandrel.url")),
            ReadHostFile(std::string(WIZARD_SAMPLE_DIR) + "/Vandrel.url"));
  EXPECT_TRUE(fs::exists(Host("C:\\Vandrel\\Pellandra\\Setup.log"))) << "the toolbar's installer ran";
  // The program body starts what the shortcut needs: the shortcut dials the ADSL entry.
  const auto tags = testing_support::ExifToolTags(Host(profile + "\\Asztal\\Vandrel ADSL internet.lnk"),
                                                  {"LocalBasePath", "CommandLineArguments"});
  EXPECT_EQ(tags.count("LocalBasePath") ? tags.at("LocalBasePath") : "", "rasphone.exe");
  EXPECT_EQ(tags.count("CommandLineArguments") ? tags.at("CommandLineArguments") : "", "-d \"Vandrel ADSL\"");
}

}  // namespace
