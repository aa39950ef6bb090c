// Other browsers of a test machine: the machine's browser program installed under a browser's path, a
// program that stands in for a browser that never answers, and waiting for every other program of the
// session to end.
#pragma once
#include <string>

#include "platform/testing/TestMachine.h"

namespace browser_test {

inline const std::string kOperaPath = "C:\\Program Files\\Opera\\opera.exe";
inline const std::string kExplorerPath = "C:\\Program Files\\Internet Explorer\\iexplore.exe";

// The host path of a Windows path on drive C:.
std::string HostPathOf(const testing_support::TestMachine& machine, const std::string& windowsPath);
// The browser program (build/bin/browserhost) copied to the Windows path, with the platform's library beside it.
void InstallBrowserProgram(const testing_support::TestMachine& machine, const std::string& windowsPath);
// A program at the Windows path that runs the shell `body` after noting its start in "starts.txt" beside it.
void InstallScript(const testing_support::TestMachine& machine, const std::string& windowsPath,
                   const std::string& body);
// The lines of "starts.txt" beside the program.
int Starts(const testing_support::TestMachine& machine, const std::string& windowsPath);
// Waits up to `ms` of real time until no process of the session but this one has a socket; whether it came.
bool OthersEnd(unsigned ms);
// The ".htm" registration of the fixture that makes Opera the machine's browser.
void RegisterOpera();

}  // namespace browser_test
