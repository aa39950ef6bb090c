// The main job's script on a fresh machine: every program it calls comes from a package it installs first.
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/ChildProcess.h"

namespace {

TEST(RunScript, InstallsThePackageOfEveryProgramBeforeItCallsIt) {
  std::string output;
  ASSERT_EQ(testing_support::RunProgram(
                "/usr/bin/python3", {VANDREL_SOURCE_DIR "/scripts/tests/run_packages.py", VANDREL_SOURCE_DIR}, &output),
            0)
      << output;
  EXPECT_EQ(output.find("is not installed"), std::string::npos) << output;
  // Among the programs of packages that a fresh system lacks: the update servers' and the shortcut reader's.
  ASSERT_NE(output.rfind("checked "), std::string::npos) << output;
  const std::string checked = output.substr(output.rfind("checked "));
  EXPECT_NE(checked.find(" exiftool"), std::string::npos) << output;
  EXPECT_NE(checked.find(" python3"), std::string::npos) << output;
}

}  // namespace
