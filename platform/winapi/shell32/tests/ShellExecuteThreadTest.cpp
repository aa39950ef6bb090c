// ShellExecuteA "open": web addresses go to the machine's record, programs of the machine start through the
// launcher (real child processes: the helper program copied onto drive C:), anything else fails.
#include "platform/winapi/ShellExecute.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/winapi/Files.h"
#include "platform/winapi/Handles.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/MachineRecords.h"
#include "platform/winapi/Windows.h"
#include "platform/winapi/testing/HelperMachine.h"

namespace {

using namespace std::chrono_literals;
using vandrel::MachineRecord;

class ShellExecute : public testing_support::HelperMachineTest {
 protected:
  // The text of a file that a child writes, once it is there (empty after ten seconds).
  std::string AwaitFile(const std::string& windowsPath) {
    // Polls up to 1000 times at 10 ms intervals. The file counts as complete only once it contains
    // the "\ncwd=" line, so a file the child is still writing is not taken early.
    for (int i = 0; i < 1000; ++i) {
      std::ifstream in(Host(windowsPath), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      if (in && text.str().find("\ncwd=") != std::string::npos) return text.str();
      std::this_thread::sleep_for(10ms);
    }
    return "";
  }
  // The result as an integer, with the last error.
  intptr_t Open(const char* verb, const std::string& file, const char* parameters, const char* directory, int show,
                DWORD& error) {
    // The sentinel makes sure the error read afterwards is one this call set, not one left over
    // from earlier.
    SetLastError(kSentinel);
    HINSTANCE result = ShellExecuteA(nullptr, verb, file.c_str(), parameters, directory, show);
    error = GetLastError();
    return reinterpret_cast<intptr_t>(result);
  }
};

TEST_F(ShellExecute, WebAddressesAreRecordedWithTheirShowCommandAndNothingStarts) {
  struct Case {
    std::string address;
    int show;
  } cases[] = {
      {"http://www.vandrel.hu/aktivalas?ugyfel=12&nev=Nagy%20Anna", SW_SHOWNORMAL},
      {"HTTPS://www.vandrel.hu/elofizetes", SW_SHOWMAXIMIZED},
      {"ftp://ftp.vandrel.hu/", SW_SHOW},
      {"mailto:ugyfel@vandrel.hu", 99},
  };
  // Recording addresses must leave no handle open. The "ignored" parameters do not appear in the
  // record.
  size_t handles = OpenHandleCount();
  for (const Case& c : cases) {
    DWORD error;
    EXPECT_GT(Open(nullptr, c.address, "ignored", nullptr, c.show, error), 32) << c.address;
  }
  EXPECT_EQ(OpenHandleCount(), handles);
  // Addresses are recorded as given, with the upper-case scheme kept. Show value 99 has no name
  // and appears as its number.
  std::vector<std::string> expected = {"SW_SHOWNORMAL http://www.vandrel.hu/aktivalas?ugyfel=12&nev=Nagy%20Anna",
                                       "SW_SHOWMAXIMIZED HTTPS://www.vandrel.hu/elofizetes",
                                       "SW_SHOW ftp://ftp.vandrel.hu/", "99 mailto:ugyfel@vandrel.hu"};
  EXPECT_EQ(vandrel::MachineRecordLinesAfter(MachineRecord::OpenedAddresses, 0), expected);
}

TEST_F(ShellExecute, WhatIsNeitherAnAddressNorAProgramFailsAndIsNotRecorded) {
  // Sets up a text file, a text file with an .exe name, and a folder, which give the
  // no-association and bad-format cases below.
  std::ofstream(Host("C:\\olvass.txt")) << "text\n";
  std::ofstream(Host("C:\\Szoveg.exe")) << "text\n";
  std::filesystem::create_directories(Host("C:\\Mappa"));
  // Each case is checked for its result and its last error. A verb other than open fails before
  // the address check, and CR LF is rejected as an invalid name. A bare scheme and other schemes
  // are treated as program names and are not found, and a quoted empty name is empty after
  // unquoting.
  struct Case {
    const char* verb;
    std::string file;
    const char* directory;
    intptr_t result;
    DWORD error;
  } cases[] = {
      {"print", "http://www.vandrel.hu/", nullptr, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
      {"open", "http://www.vandrel.hu/\r\nSW_SHOW http://mas.hu/", nullptr, SE_ERR_FNF, ERROR_INVALID_NAME},
      {"open", "http:", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {"open", "javascript:alert(1)", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {"open", "file:///etc/passwd", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {"open", "C:\\olvass.txt", nullptr, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
      {"open", "C:\\Szoveg.exe", nullptr, ERROR_BAD_FORMAT, ERROR_BAD_EXE_FORMAT},
      {"open", "C:\\Mappa", nullptr, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
      {"open", "C:\\Nincs.exe", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {"open", "C:\\Nincs\\Segito.exe", nullptr, SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
      {"open", "Segito.exe", "C:\\Nincs", SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
      {"open", "", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {"open", "\"\"", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {"open", "\"C:\\Nincs.exe\"", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    DWORD error;
    EXPECT_EQ(Open(c.verb, c.file, nullptr, c.directory, SW_SHOWNORMAL, error), c.result) << c.file;
    EXPECT_EQ(error, c.error) << c.file;
  }
  // Nothing reaches the record, including the case with CR LF.
  EXPECT_EQ(vandrel::MachineRecordSize(MachineRecord::OpenedAddresses), 0u);
}

TEST_F(ShellExecute, AProgramOfTheMachineStartsWithItsParametersInTheFolderGiven) {
  // The helper goes under a folder name containing a space, so the command line must quote the
  // program.
  InstallHelper("C:\\Program Files\\Vandrel\\Segito.exe");
  std::filesystem::create_directories(Host("C:\\Munka"));
  // The expected program, raw command line and working folder are as the helper reports them.
  struct Case {
    std::string file;
    const char* directory;
    std::string program, line, cwd;
  } cases[] = {
      {"C:\\Program Files\\Vandrel\\Segito.exe", nullptr, "C:\\Program Files\\Vandrel\\Segito.exe",
       "\"C:\\Program Files\\Vandrel\\Segito.exe\" report C:\\out.txt \"a b\"", "C:\\"},
      {"Segito", "C:\\Program Files\\Vandrel", "C:\\Program Files\\Vandrel\\Segito.exe",
       "\"C:\\Program Files\\Vandrel\\Segito.exe\" report C:\\out.txt \"a b\"", "C:\\Program Files\\Vandrel"},
      // A name in double quotes names the program between them.
      {"\"C:\\Program Files\\Vandrel\\Segito.exe\"", nullptr, "C:\\Program Files\\Vandrel\\Segito.exe",
       "\"C:\\Program Files\\Vandrel\\Segito.exe\" report C:\\out.txt \"a b\"", "C:\\"},
  };
  for (const Case& c : cases) {
    // Removing the old output keeps AwaitFile from reading the previous child's report.
    std::filesystem::remove(Host("C:\\out.txt"));
    DWORD error;
    ASSERT_GT(Open("open", c.file, "report C:\\out.txt \"a b\"", c.directory, SW_SHOWNORMAL, error), 32) << error;
    // The line keeps the parameters verbatim, while args shows the quoted "a b" as a single
    // argument.
    EXPECT_EQ(AwaitFile("C:\\out.txt"),
              "program=" + c.program + "\nline=" + c.line + "\nargs=C:\\out.txt|a b|\ncwd=" + c.cwd + "\n")
        << c.file;
  }
  EXPECT_EQ(vandrel::MachineRecordSize(MachineRecord::OpenedAddresses), 0u);
}

TEST_F(ShellExecute, AHookSeesEveryCallAndItsAnswerStandsForTheCall) {
  InstallHelper("C:\\Segito.exe");
  std::vector<std::string> calls;
  // The hook reads answer by reference, so changing it between calls changes what the next call
  // returns.
  intptr_t answer = 42;
  vandrel::shell_testing::SetExecuteHook([&](const vandrel::shell_testing::TShellExecuteCall& call) {
    calls.push_back(call.operation + "|" + call.file + "|" + call.parameters + "|" + call.directory + "|" +
                    std::to_string(call.showCommand));
    return answer;
  });
  DWORD error;
  // The hook sees SW_HIDE as 0, a null verb as an empty string, and the file with its quotes still
  // on.
  EXPECT_EQ(Open("open", "\"C:\\Segito.exe\"", "report C:\\out.txt", "C:\\", SW_HIDE, error), 42);
  answer = SE_ERR_ACCESSDENIED;
  EXPECT_EQ(Open(nullptr, "http://www.vandrel.hu/", nullptr, nullptr, SW_SHOWNORMAL, error), SE_ERR_ACCESSDENIED);
  // An answer of 0 lets the call go on.
  answer = 0;
  EXPECT_GT(Open("open", "http://www.vandrel.hu/", nullptr, nullptr, SW_SHOWNORMAL, error), 32);
  // The hook is global, so it must be removed before other tests run.
  vandrel::shell_testing::SetExecuteHook(nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"open|\"C:\\Segito.exe\"|report C:\\out.txt|C:\\|0",
                                             "|http://www.vandrel.hu/|||1", "open|http://www.vandrel.hu/|||1"}));
  // Gives a child, had one been started despite the hook, time to write its output.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(std::filesystem::exists(Host("C:\\out.txt")));  // the hooked start started nothing
  // Only the third call, which the hook let through, reaches the record.
  EXPECT_EQ(vandrel::MachineRecordLinesAfter(MachineRecord::OpenedAddresses, 0),
            std::vector<std::string>{"SW_SHOWNORMAL http://www.vandrel.hu/"});
}

}  // namespace
