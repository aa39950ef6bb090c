// Pictures of the wizard's windows written by the desktop host after each step, read back by Pillow.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/testing/ChildProcess.h"
#include "platform/testing/PictureOracle.h"
#include "wizard/tests/WizardTestSupport.h"

namespace {

TEST(WizardPictures, EveryStepLeavesAPictureAndTheFirstPageShowsTheSampleGif) {
  wizard_test::WizardMachine machine;
  const std::string script = machine.InstallSample(SELVARING_PATH);
  const std::string pictures = machine.Machine().Root() + "/pictures";
  std::string output;
  ASSERT_EQ(testing_support::RunProgram(DESKTOP_PATH,
                                        {"--virtual-time", "--pictures", pictures, "--script", script,
                                         "C:\\Program Files\\Selvaring\\Selvaring.exe"},
                                        &output),
            0)
      << output;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(pictures))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"000-start-TFMain.png", "001-click-bnKovetkezo-TFMain.png"}));

  testing_support::TPicture gif = testing_support::ReadPicture(std::string(WIZARD_SAMPLE_DIR) + "/kep.gif");
  ASSERT_EQ(gif.width, 164);
  ASSERT_EQ(gif.height, 318);
  testing_support::TPicture first = testing_support::ReadPicture(pictures + "/000-start-TFMain.png");
  ASSERT_EQ(first.format, "PNG");
  // imgKep1 fills the top-left corner of the form's client area, wherever the frame puts that: the GIF's
  // opaque pixels appear unchanged at one place near the window's corner.
  int matches = 0, clientX = 0, clientY = 0;
  for (int oy = 0; oy < 40; ++oy)
    for (int ox = 0; ox < 12; ++ox) {
      if (ox + gif.width > first.width || oy + gif.height > first.height) continue;
      bool same = true;
      for (int y = 0; y < gif.height && same; ++y)
        for (int x = 0; x < gif.width && same; ++x)
          if (gif.At(x, y) >> 24 == 0xFF) same = first.Rgb(ox + x, oy + y) == (gif.At(x, y) & 0xFFFFFF);
      if (same) clientX = ox, clientY = oy;
      matches += same;
    }
  ASSERT_EQ(matches, 1);
  // The next page's heading icon (imgIkon01 at 8,8): its opaque pixels as they are, its transparent ones
  // showing the page behind it.
  testing_support::TPicture second = testing_support::ReadPicture(pictures + "/001-click-bnKovetkezo-TFMain.png");
  ASSERT_EQ(second.format, "PNG");
  EXPECT_EQ(second.width, first.width);
  testing_support::TPicture icon = testing_support::ReadPicture(std::string(WIZARD_SAMPLE_DIR) + "/ikon.gif");
  ASSERT_EQ(icon.width, 48);
  const uint32_t page = second.Rgb(clientX + 4, clientY + 4);
  int opaque = 0, transparent = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      const uint32_t shown = second.Rgb(clientX + 8 + x, clientY + 8 + y);
      if (icon.At(x, y) >> 24 == 0xFF) {
        opaque += shown == (icon.At(x, y) & 0xFFFFFF);
      } else {
        transparent += shown == page;
        ASSERT_EQ(shown, page) << x << "," << y;
      }
    }
  EXPECT_EQ(opaque + transparent, 48 * 48);
  EXPECT_GT(transparent, 0);
}

}  // namespace
