// The browser program as a program of the machine: the name it is installed under decides its service, an
// address on its command line is recorded like one handed over DDE, and it ends by itself once idle.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/testing/ChildProcess.h"
#include "platform/testing/TestMachine.h"
#include "platform/winapi/MachineRecords.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildOutput;
using testing_support::RunProgram;

TEST(BrowserHost, ItsNameAndItsCommandLineAndItsEnd) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::vector<std::string> opened;
    const char* says;  // part of its output
  } rows[] = {
      {"opera.exe", {"http://www.vandrel.hu/a b"}, 0, {"OPERA http://www.vandrel.hu/a b"}, ""},
      {"NETSCAPE.EXE", {}, 0, {}, ""},
      {"opera.exe", {"http://a.hu/\x01"}, 2, {}, "not an address"},
      {"opera.exe", {"a", "b"}, 2, {}, "usage"},
      {"browser.exe", {}, 2, {}, "is no browser's name"},
  };
  for (const Row& row : rows) {
    testing_support::TestMachine machine;
    const fs::path folder = machine.DriveC() + "/Browser";
    fs::create_directories(folder);
    const std::string bin = std::string(VANDREL_BINARY_DIR) + "/bin/";
    fs::copy_file(bin + "browserhost", folder / row.name);
    fs::create_symlink(bin + "libvandrel.so", folder / "libvandrel.so");
    std::string out;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunProgram((folder / row.name).string(), row.args, &out, ChildOutput::StdoutAndStderr), row.code)
        << row.name << out;
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_NE(out.find(row.says), std::string::npos) << out;
    EXPECT_EQ(vandrel::MachineRecordLinesAfter(vandrel::MachineRecord::OpenedAddresses, 0), row.opened) << row.name;
    if (row.code == 0) {
      EXPECT_GE(took, std::chrono::milliseconds(2000)) << "it waits two seconds for requests";
      EXPECT_LT(took, std::chrono::milliseconds(8000)) << "then ends";
    }
  }
}

}  // namespace
