/*
 * Maps Windows paths on drive C: to the test machine's host folders and installs programs there:
 * the browser program copied with a link to the platform library beside it, or a shell script that
 * appends "started" to starts.txt before running its body, whose lines Starts counts. OthersEnd
 * polls the session folder until this process holds the only socket, and RegisterOpera imports the
 * registry fixture that makes Opera the browser.
 */
#include "toolbar/tests/BrowserTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/runtime/FileSystem.h"
#include "platform/winapi/Registry.h"
#include "platform/winapi/Session.h"

namespace browser_test {

namespace fs = std::filesystem;

// Drops the first three characters without checking the drive letter, e.g. "C:\Program
// Files\Opera\opera.exe" gives DriveC() + "/Program Files/Opera/opera.exe".
std::string HostPathOf(const testing_support::TestMachine& machine, const std::string& windowsPath) {
  std::string rest = windowsPath.substr(3);
  std::replace(rest.begin(), rest.end(), '\\', '/');
  return machine.DriveC() + "/" + rest;
}

void InstallBrowserProgram(const testing_support::TestMachine& machine, const std::string& windowsPath) {
  const fs::path target = HostPathOf(machine, windowsPath);
  fs::create_directories(target.parent_path());
  const std::string bin = std::string(VANDREL_BINARY_DIR) + "/bin/";
  fs::copy_file(bin + "browserhost", target, fs::copy_options::overwrite_existing);
  std::error_code ignored;
  // A failure to link is ignored, so a link left by an earlier install stays.
  fs::create_symlink(bin + "libvandrel.so", target.parent_path() / "libvandrel.so", ignored);
}

void InstallScript(const testing_support::TestMachine& machine, const std::string& windowsPath,
                   const std::string& body) {
  const fs::path target = HostPathOf(machine, windowsPath);
  fs::create_directories(target.parent_path());
  std::ofstream(target) << "#!/bin/sh\necho started >> \"$(dirname \"$0\")/starts.txt\"\n" << body;
}

int Starts(const testing_support::TestMachine& machine, const std::string& windowsPath) {
  // A program that never started has no file, which gives 0.
  std::ifstream in(fs::path(HostPathOf(machine, windowsPath)).parent_path() / "starts.txt");
  int count = 0;
  for (std::string line; std::getline(in, line);) ++count;
  return count;
}

// Sockets are named "<pid>.sock", and this process's own is skipped. The folder is scanned before
// the deadline is checked, so even 0 ms gets one scan; an unreadable folder counts as having no
// other sockets.
bool OthersEnd(unsigned ms) {
  const std::string own = std::to_string(getpid()) + ".sock";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    bool others = false;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(vandrel::SessionFolderPath(), error)) {
      std::string name = entry.path().filename().string();
      if (name.size() > 5 && name.ends_with(".sock") && name != own) others = true;
    }
    if (!others) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void RegisterOpera() {
  std::string text, error;
  // ASSERT_TRUE returns at a failed read, so nothing is imported then.
  ASSERT_TRUE(ReadHostFile(std::string(VANDREL_SOURCE_DIR) + "/scripts/machine/opera.reg", text, error)) << error;
  ASSERT_TRUE(vandrel::ImportRegistryText(text, error)) << error;
}

}  // namespace browser_test
