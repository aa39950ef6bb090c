// CreateProcessA and the launcher behind it, with real child processes on a machine of the test's own: the
// helper program (testing/helper) copied onto drive C: by the file layer, and shell scripts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/runtime/Clock.h"
#include "platform/runtime/Cp1250.h"
#include "platform/winapi/Files.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/Launcher.h"
#include "platform/winapi/Processes.h"
#include "platform/winapi/VirtualTime.h"
#include "platform/winapi/testing/HelperMachine.h"

namespace {

using namespace std::chrono_literals;
// Host path of the built helper. The last command-line case canonicalises it to get the Windows
// path the launcher should report when a bare name is found in the caller's own program folder.
const std::string& kHelper = testing_support::kWinapiHelper;

// InstallHelper, Host and OpenHandleCount come from the base. Host maps a Windows path to the host
// file behind it: reports are read through it, and scripts that write through the host shell are
// given host paths by it.
class Processes : public testing_support::HelperMachineTest {
 protected:
  // Starts a command line: TRUE with the handles in `pi`, else FALSE with the error in `error`.
  BOOL Start(const std::string& commandLine, DWORD& error, const char* folder = nullptr, const char* app = nullptr) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // CreateProcessA takes a writable command-line buffer, so the call gets a copy rather than the
    // caller's string.
    std::string line = commandLine;
    // Cleared before each call, so after a failed start hProcess reads null, which the failure
    // cases check.
    pi = {};
    // The sentinel shows whether CreateProcessA set an error at all. The error is read right after
    // the call, before any other call can overwrite it.
    SetLastError(kSentinel);
    // An empty command line goes in as a null pointer, so with no application name either there is
    // nothing to run, and the call refuses with ERROR_INVALID_PARAMETER.
    BOOL ok = CreateProcessA(app, line.empty() ? nullptr : line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder,
                             &si, &pi);
    error = GetLastError();
    return ok;
  }
  // Waits for the child started last and closes its handles: its exit code.
  DWORD Finish() {
    // The twenty-second cap makes a hung child fail the test instead of stalling it.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    // Stays the sentinel if GetExitCodeProcess fails, so that failure also shows in the returned
    // code.
    DWORD code = kSentinel;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    // Both handles are closed, so the open-handle count is back where it was before Start.
    EXPECT_TRUE(CloseHandle(pi.hThread));
    EXPECT_TRUE(CloseHandle(pi.hProcess));
    return code;
  }
  // A missing file reads as an empty string, so a report the child never wrote fails the
  // comparison.
  std::string Read(const std::string& windowsPath) {
    std::ifstream in(Host(windowsPath), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Written byte for byte and without an execute bit, which ProgramsWithoutTheExecuteBitStart
  // asserts.
  void WriteScript(const std::string& windowsPath, const std::string& text) {
    std::ofstream(Host(windowsPath), std::ios::binary) << text;
  }

  // Handles of the child started last: Start overwrites them and Finish closes them.
  PROCESS_INFORMATION pi{};
};

TEST_F(Processes, TheCommandLineNamesTheProgramAsWindowsReadsIt) {
  InstallHelper("C:\\Program Files\\Vandrel\\Segito.exe");
  InstallHelper("C:\\Munka\\Helyi.exe");
  struct Case {
    const char* name;
    std::string line;
    // With C:\Program.exe present, an unquoted line with blanks runs it, because the prefix ending
    // at the first blank is tried first. A quoted line still reaches the quoted program.
    bool decoy;           // "C:\Program.exe" is there too
    std::string program;  // the one that runs
    std::string args;     // its host arguments after "report"
  } cases[] = {
      {"quoted", "\"C:\\Program Files\\Vandrel\\Segito.exe\" report C:\\out.txt \"a b\"", true,
       "C:\\Program Files\\Vandrel\\Segito.exe", "C:\\out.txt|a b|"},
      {"unquoted with blanks", "C:\\Program Files\\Vandrel\\Segito.exe report C:\\out.txt", false,
       "C:\\Program Files\\Vandrel\\Segito.exe", "C:\\out.txt|"},
      {"unquoted, the decoy first", "C:\\Program Files\\Vandrel\\Segito.exe report C:\\out.txt", true,
       "C:\\Program.exe", ""},
      {"without its extension", "\"C:\\Program Files\\Vandrel\\Segito\" report C:\\out.txt", false,
       "C:\\Program Files\\Vandrel\\Segito.exe", "C:\\out.txt|"},
      {"relative, in the current folder", "Helyi report C:\\out.txt", false, "C:\\Munka\\Helyi.exe", "C:\\out.txt|"},
      {"relative, in the caller's program folder", "winapi_helper.exe report C:\\out.txt", false,
       vandrel::WindowsPathOf(std::filesystem::canonical(kHelper)), "C:\\out.txt|"},
  };
  // "Helyi" is found as C:\Munka\Helyi.exe because of this folder, and every report's cwd reads
  // C:\Munka.
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\Munka"));
  for (const Case& c : cases) {
    // Removed first, so a report left by an earlier case cannot pass for this one.
    std::filesystem::remove(Host("C:\\out.txt"));
    // The cases share one machine, so the decoy is put in or taken out for each case.
    if (c.decoy)
      InstallHelper("C:\\Program.exe");
    else
      std::filesystem::remove(Host("C:\\Program.exe"));
    DWORD error;
    ASSERT_TRUE(Start(c.line, error)) << c.name << ": " << error;
    // Exit code 2 is expected only when the decoy itself runs. In the quoted case the decoy is
    // present, but Segito.exe runs and exits 0.
    EXPECT_EQ(Finish(), c.decoy && c.program == "C:\\Program.exe" ? 2u : 0u) << c.name;
    if (c.program == "C:\\Program.exe") continue;  // the decoy saw "Files\Vandrel\Segito.exe" as its command
    EXPECT_EQ(Read("C:\\out.txt"),
              "program=" + c.program + "\nline=" + c.line + "\nargs=" + c.args + "\ncwd=C:\\Munka\n")
        << c.name;
  }
  // The current folder given to the child.
  DWORD error;
  // The child starts in C:\Program Files, yet "Helyi" is still found in C:\Munka. The program is
  // looked up from the caller's current folder, not from the folder given to the child.
  ASSERT_TRUE(Start("Helyi report C:\\out.txt", error, "C:\\Program Files"));
  EXPECT_EQ(Finish(), 0u);
  EXPECT_NE(Read("C:\\out.txt").find("\ncwd=C:\\Program Files\n"), std::string::npos);
  // The program named apart from its command line.
  ASSERT_TRUE(Start("Segito report C:\\out.txt", error, nullptr, "C:\\Program Files\\Vandrel\\Segito.exe"));
  EXPECT_EQ(Finish(), 0u);
  // The line reaches the child unchanged. Its first token is still skipped as the program's name,
  // even though the program came from the application name.
  EXPECT_NE(Read("C:\\out.txt").find("\nline=Segito report C:\\out.txt\nargs=C:\\out.txt|\n"), std::string::npos);
}

TEST_F(Processes, FilesThatAreNoProgramsOrNotThereFailWithTheirErrors) {
  WriteScript("C:\\Szoveg.exe", "just text\n");
  // A folder named like a program counts as not found, not as a bad format.
  std::filesystem::create_directories(Host("C:\\Mappa.exe"));
  struct Case {
    std::string line;
    const char* folder;
    DWORD error;
  } cases[] = {
      {"C:\\Szoveg.exe", nullptr, ERROR_BAD_EXE_FORMAT},
      {"\"C:\\Szoveg\" /x", nullptr, ERROR_BAD_EXE_FORMAT},
      {"C:\\Nincs.exe", nullptr, ERROR_FILE_NOT_FOUND},
      {"\"C:\\Program Files\\Nincs.exe\"", nullptr, ERROR_FILE_NOT_FOUND},
      {"D:\\Minta.exe", nullptr, ERROR_FILE_NOT_FOUND},
      {"", nullptr, ERROR_INVALID_PARAMETER},
      {"C:\\Mappa.exe", nullptr, ERROR_FILE_NOT_FOUND},
      {"C:\\Szoveg.exe", "C:\\Nincs", ERROR_DIRECTORY},
  };
  // In the last case the missing folder gives ERROR_DIRECTORY, although the file would also fail
  // as no program, so the folder is checked before the file.
  for (const Case& c : cases) {
    DWORD error;
    EXPECT_FALSE(Start(c.line, error, c.folder)) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
    EXPECT_EQ(pi.hProcess, nullptr) << c.line;
  }
}

// Neither the installed helper nor the written script has an execute bit, as the loop asserts, yet
// both start and pass back their exit codes.
TEST_F(Processes, ProgramsWithoutTheExecuteBitStart) {
  InstallHelper("C:\\Segito.exe");
  WriteScript("C:\\telepito.bat", "#!/bin/sh\necho \"$1\" > \"$2\"\nexit 4\n");
  for (const char* file : {"C:\\Segito.exe", "C:\\telepito.bat"}) {
    struct stat st;
    ASSERT_EQ(stat(Host(file).c_str(), &st), 0);
    ASSERT_EQ(st.st_mode & 0111, 0u) << file;
  }
  DWORD error;
  ASSERT_TRUE(Start("C:\\Segito.exe exit 9", error)) << error;
  EXPECT_EQ(Finish(), 9u);
  // The argument is CP1250 on the Windows side. The script echoes it back, and the file reads as
  // UTF-8 "kész".
  ASSERT_TRUE(Start("C:\\telepito.bat " + "kész"_cp + " " + Host("C:\\out.txt"), error)) << error;
  EXPECT_EQ(Finish(), 4u);
  EXPECT_EQ(Read("C:\\out.txt"), "kész\n");  // the host arguments are UTF-8
}

TEST_F(Processes, AProcessHandleIsWaitedOnAndGivesItsExitCode) {
  InstallHelper("C:\\Segito.exe");
  size_t before = OpenHandleCount();
  DWORD error;
  ASSERT_TRUE(Start("C:\\Segito.exe sleep 300", error));
  // A started child opens two handles, one for the process and one for its thread.
  EXPECT_EQ(OpenHandleCount(), before + 2);
  EXPECT_NE(pi.dwProcessId, 0u);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_TIMEOUT);
  // Closing the thread handle lets the child run on; the process handle still sees its end.
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_EQ(OpenHandleCount(), before + 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  // The child sleeps 300 ms; checking for 200 ms leaves slack for the time spent before start was
  // taken.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  EXPECT_EQ(OpenHandleCount(), before);

  // A thread handle left open is a leak the count shows.
  ASSERT_TRUE(Start("C:\\Segito.exe exit 3", error));
  // Waits on hProcess and on the hThread that follows it in PROCESS_INFORMATION. WAIT_OBJECT_0
  // names the process handle, the first in order once the child has ended.
  EXPECT_EQ(WaitForMultipleObjects(2, &pi.hProcess, FALSE, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  EXPECT_EQ(OpenHandleCount(), before + 1);
  // A thread handle is no process handle.
  SetLastError(kSentinel);
  // GetExitCodeProcess and WaitForInputIdle both refuse a thread handle, and the first one sets
  // ERROR_INVALID_HANDLE.
  EXPECT_FALSE(GetExitCodeProcess(pi.hThread, &code));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForInputIdle(pi.hThread, 0), WAIT_FAILED);
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_EQ(OpenHandleCount(), before);
  EXPECT_FALSE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Processes, WaitForInputIdleReturnsAtOnceForAScriptAndAtTheEndOfAProgramThatNeverIdles) {
  WriteScript("C:\\lassu.sh", "#!/bin/sh\nsleep 1\n");
  InstallHelper("C:\\Segito.exe");
  DWORD error;
  ASSERT_TRUE(Start("C:\\lassu.sh", error));
  // A script counts as idle at once, while it is still running, as the zero-timeout process wait
  // that follows shows.
  EXPECT_EQ(WaitForInputIdle(pi.hProcess, 0), 0u);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT);
  EXPECT_EQ(Finish(), 0u);
  // The helper links the platform but has no message loop: it is idle only once it has ended.
  ASSERT_TRUE(Start("C:\\Segito.exe sleep 300", error));
  EXPECT_EQ(WaitForInputIdle(pi.hProcess, 0), WAIT_TIMEOUT);
  auto start = std::chrono::steady_clock::now();
  // The helper becomes idle only when it ends after its 300 ms sleep, hence the wait of at least
  // 200 ms and a process handle that is signalled right after.
  EXPECT_EQ(WaitForInputIdle(pi.hProcess, INFINITE), 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0);
  EXPECT_EQ(Finish(), 0u);
}

// TearDown puts back the real clock and clears any watchdog a test set.
class VirtualProcesses : public Processes {
 protected:
  void SetUp() override {
    Processes::SetUp();
    SetClockMode(TClockMode::Virtual);
  }
  void TearDown() override {
    SetClockMode(TClockMode::Real);
    SetVirtualWatchdog(0, nullptr);
  }
};

// The script sleeps 0.2 s of real time, then writes its file. A running child counts as busy work:
// a virtual ClockSleep(1000) cannot end before the child does, and a process wait ends at the
// child's exit, before 1000 virtual ms.
TEST_F(VirtualProcesses, AChildIsBusyWorkUntilItEnds) {
  WriteScript("C:\\ir.sh", "#!/bin/sh\nsleep 0.2\necho kesz > \"$1\"\n");
  struct Case {
    const char* name;
    bool sleep;  // wait by sleeping, else by waiting on the process handle
  } cases[] = {{"sleep", true}, {"process wait", false}};
  for (const Case& c : cases) {
    std::filesystem::remove(Host("C:\\out.txt"));
    DWORD error;
    uint64_t tick = ClockTickMs();
    ASSERT_TRUE(Start("C:\\ir.sh " + Host("C:\\out.txt"), error)) << error;
    if (c.sleep)
      ClockSleep(1000);
    else
      EXPECT_EQ(WaitForSingleObject(pi.hProcess, 1000), WAIT_OBJECT_0) << c.name;
    EXPECT_EQ(Read("C:\\out.txt"), "kesz\n") << c.name;
    if (!c.sleep) {
      EXPECT_LT(ClockTickMs() - tick, 1000u) << c.name;
    }
    EXPECT_EQ(Finish(), 0u);
  }
}

// The child sleeps 2 s of real time, but with a 400 ms watchdog it holds the clock only that long.
// The 1000 ms wait then times out on the virtual clock.
TEST_F(VirtualProcesses, AChildThatRunsOnIsBusyOnlyForTheWatchdogsTimeOut) {
  std::string report;
  SetVirtualWatchdog(400, [&report](const std::string& r) { report = r; });
  WriteScript("C:\\hosszu.sh", "#!/bin/sh\nsleep 2\n");
  DWORD error;
  auto start = std::chrono::steady_clock::now();  // the hold begins inside Start
  ASSERT_TRUE(Start("C:\\hosszu.sh", error));
  uint64_t tick = ClockTickMs();
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 1000), WAIT_TIMEOUT);
  // Exactly 1000 ticks pass: the full time-out and no more.
  EXPECT_EQ(ClockTickMs() - tick, 1000u);
  auto real = std::chrono::steady_clock::now() - start;
  // The real time lies between about the 400 ms hold and well under the child's 2 s, so the clock
  // did not wait for the child to end.
  EXPECT_GE(real, 300ms);
  EXPECT_LT(real, 1800ms);
  EXPECT_EQ(report, "");  // the hold lapsed: no stall
  // Back on the real clock, Finish's 20000 ms wait is measured on the wall clock, where the rest
  // of the child's sleep fits.
  SetClockMode(TClockMode::Real);
  EXPECT_EQ(Finish(), 0u);
}

}  // namespace
