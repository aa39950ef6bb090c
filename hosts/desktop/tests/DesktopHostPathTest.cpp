// The desktop names its program by a host path relative to the folder it is run from, as by an absolute one:
// the program starts in its own folder and knows itself by its full Z: path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/testing/ChildProcess.h"
#include "platform/testing/TestMachine.h"

using testing_support::ChildOutput;
using testing_support::RunProgram;
using testing_support::TestMachine;

namespace {

// Both paths are fixed at build time; kSample is the program the desktop runs as its child.
const std::string kDesktop = VANDREL_BINARY_DIR "/bin/desktop";
const std::string kSample = VANDREL_BINARY_DIR "/tests/desktop_sample";

// Reads the whole file as bytes; a missing file yields an empty string, so a run that wrote
// nothing shows as a mismatch rather than an exception.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Builds the expected Z: form without the file layer: "Z:" before the normalized host path,
// slashes turned to backslashes, so /m/programs/minta/Minta becomes Z:\m\programs\minta\Minta.
std::string ZForm(const std::filesystem::path& hostPath) {
  std::string path = "Z:" + hostPath.lexically_normal().string();
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

TEST(DesktopHostPath, ARelativeHostPathWorksAsTheAbsoluteOneDoes) {
  TestMachine machine;
  std::filesystem::path folder = std::filesystem::path(machine.Root()) / "programs" / "minta";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(kSample, folder / "Minta");
  std::filesystem::path previous = std::filesystem::current_path();
  // The relative cases below resolve against the machine root, so the working folder is switched
  // here and put back after the last check.
  std::filesystem::current_path(machine.Root());
  struct Case {
    std::string program;
  } cases[] = {
      {"programs/minta/Minta"},
      {"programs/minta/Minta.exe"},  // host programs have no extension
      {"./programs/../programs/minta/Minta"},
      {(folder / "Minta").string()},
  };
  // Whichever spelling names the program, the module path and the starting folder must come out as
  // the same normalized absolute Z: paths.
  for (const Case& c : cases) {
    std::string out;
    // Leftovers from the previous case are removed, so each case reads only what its own run
    // wrote.
    std::filesystem::remove(machine.DriveC() + "/out.txt");
    std::filesystem::remove(machine.DriveC() + "/folder.txt");
    ASSERT_EQ(RunProgram(kDesktop, {c.program, "write", "C:\\out.txt"}, &out, ChildOutput::StdoutAndStderr), 0)
        << c.program << "\n"
        << out;
    std::string written = ReadFile(machine.DriveC() + "/out.txt");
    // The CRLF on both sides makes only a whole "module=" line match.
    EXPECT_NE(written.find("\r\nmodule=" + ZForm(folder / "Minta") + "\r\n"), std::string::npos) << c.program << "\n"
                                                                                                 << written;
    ASSERT_EQ(RunProgram(kDesktop, {c.program, "folder", "C:\\folder.txt"}, &out, ChildOutput::StdoutAndStderr), 0)
        << out;
    EXPECT_EQ(ReadFile(machine.DriveC() + "/folder.txt"), ZForm(folder)) << c.program;
  }
  std::string out;
  // A program that is not found ends the desktop with 127 and one line that names the path as it
  // was given.
  EXPECT_EQ(RunProgram(kDesktop, {"programs/minta/Nincs"}, &out, ChildOutput::StdoutAndStderr), 127);
  EXPECT_EQ(out, "desktop: cannot find programs/minta/Nincs\n");
  std::filesystem::current_path(previous);
}

}  // namespace
