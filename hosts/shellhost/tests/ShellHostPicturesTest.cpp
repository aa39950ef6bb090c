// The shell host's pictures: a PNG of each window shown and each menu opened after every step, read back
// by Pillow.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/testing/ChildProcess.h"
#include "platform/testing/PictureOracle.h"
#include "platform/testing/TestMachine.h"

namespace {

using testing_support::RunProgram;

// The run step creates the band by kClsid after the register step has registered the sample
// library from the build tree.
const std::string kHost = std::string(VANDREL_BINARY_DIR) + "/bin/shellhost";
const std::string kLibrary = std::string(VANDREL_BINARY_DIR) + "/tests/SampleBand.so";
const std::string kClsid = "{5A3B1C2D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";

// Only the low 24 bits are compared, so a pixel matches whatever its top byte holds.
int Count(const testing_support::TPicture& p, uint32_t rgb) {
  return int(std::count_if(p.pixels.begin(), p.pixels.end(), [&](uint32_t c) { return (c & 0xFFFFFF) == rgb; }));
}

// A single script step, pushing the band's own chevron and choosing Help, should give one picture
// of the taskbar before it, one after it, and one at the end, plus one picture of the menu it
// opened.
TEST(ShellHostPictures, EachStepLeavesThePicturesOfTheTaskbarAndOfTheMenuItOpened) {
  testing_support::TestMachine machine;
  std::string out;
  ASSERT_EQ(RunProgram(kHost, {"register", kLibrary}, &out), 0) << out;
  const std::string script = machine.Root() + "/script.txt", pictures = machine.Root() + "/pictures";
  std::ofstream(script) << "chevron this Help\n";
  ASSERT_EQ(RunProgram(kHost, {"run", "--virtual-time", "--pictures", pictures, "--script", script, kClsid}, &out), 0)
      << out;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(pictures))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  // Each name is the step's three-digit index, the step's words joined by '-', and then the window
  // class or "menu". Only the chevron step, 001, has a menu picture.
  EXPECT_EQ(files, (std::vector<std::string>{"000-start-Shell_TrayWnd.png", "001-chevron-this-Help-Shell_TrayWnd.png",
                                             "001-chevron-this-Help-menu.png", "002-end-Shell_TrayWnd.png"}));
  for (const std::string& f : files) {
    testing_support::TPicture p = testing_support::ReadPicture(pictures + "/" + f);
    EXPECT_EQ(p.format, "PNG") << f;
    EXPECT_GT(Count(p, 0x000000), 5) << f << ": text in black";
  }
  testing_support::TPicture menu = testing_support::ReadPicture(pictures + "/001-chevron-this-Help-menu.png");
  EXPECT_GT(Count(menu, 0x0A246A), 100) << "the chosen item drawn highlighted";
  testing_support::TPicture taskbar = testing_support::ReadPicture(pictures + "/000-start-Shell_TrayWnd.png");
  // The rebar's face colour covers more than half of the taskbar picture, with the white of the
  // etched lines and grippers on top of it.
  EXPECT_GT(Count(taskbar, 0xD4D0C8), int(taskbar.pixels.size()) / 2) << "the rebar's face";
  EXPECT_GT(Count(taskbar, 0xFFFFFF), 20) << "the etched lines and grippers of the bands";

  // The command goes through sh so that 2>&1 brings the error text into out. A folder under /proc
  // cannot be made, and the host is expected to exit with 2 and say so.
  EXPECT_EQ(
      RunProgram("/bin/sh", {"-c", "'" + kHost + "' run --pictures /proc/no/such/folder '" + kClsid + "' 2>&1"}, &out),
      2);
  EXPECT_NE(out.find("cannot make the pictures folder"), std::string::npos) << out;
}

}  // namespace
