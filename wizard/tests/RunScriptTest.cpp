// The main job's script on a fresh machine: every program it calls comes from a package it installs first.
#include <gtest/gtest.h>

#include "platform/testing/ChildProcess.h"

namespace {

TEST(RunScript, InstallsThePackageOfEveryProgramBeforeItCallsIt) {
  std::string output;
  ASSERT_EQ(testing_support::RunProgram(
                "/usr/bin/python3", {VANDREL_SOURCE_DIR "/scripts/tests/run_packages.py", VANDREL_SOURCE_DIR}, &output),
            0)
      << output;
  // The programs of packages that a fresh system lacks: the update servers' and the shortcut reader's.
  EXPECT_EQ(output, "checked exiftool python3\n");
}

}  // namespace
