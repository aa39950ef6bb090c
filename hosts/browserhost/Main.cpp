// browserhost: a web browser of the machine of VANDREL_ROOT, as far as other programs see one. Installed
// under the file name of a browser that takes addresses over DDE (netscape.exe, mozilla.exe, opera.exe or
// iexplore.exe), it answers the DDE topics WWW_OpenURL and WWW_Activate under that browser's service,
// records every address it is handed (and one given on its command line) in the machine's record of opened
// addresses as "SERVICE ADDRESS", and ends once nothing has asked it anything for two seconds. It reports
// only errors, on standard error.
//   browserhost [ADDRESS]
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

#include "hosts/browserhost/BrowserTopics.h"
#include "platform/runtime/Cp1250.h"
#include "platform/winapi/Dde.h"
#include "platform/winapi/Launcher.h"
#include "platform/winapi/Machine.h"
#include "platform/winapi/MachineRecords.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/Module.h"
#include "platform/winapi/Timers.h"
#include "platform/winapi/Windows.h"

namespace {

constexpr unsigned kIdleMs = 2000;
constexpr unsigned kTickMs = 250;

std::string g_service;
unsigned g_idle = 0;  // milliseconds since the last request
uint32_t g_windows = 0;

std::string Word(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

bool Record(const std::string& address) {
  DWORD error = 0;
  if (vandrel::AppendMachineRecord(vandrel::MachineRecord::OpenedAddresses, g_service + " " + address, error))
    return true;
  std::cerr << "browserhost: cannot record " << cp1250::ToUtf8(address) << ": error " << error << "\n";
  return false;
}

std::optional<std::string> Request(const std::string& topic, const std::string& item) {
  g_idle = 0;
  if (cp1250::AsciiLower(topic) == "www_openurl") {
    std::optional<std::string> address = OpenUrlAddress(item);
    if (!address || !Record(*address)) return std::nullopt;
    ++g_windows;
    // Internet Explorer answers -2 for an address it opened; the others the window that shows it.
    return Word(g_service == "iexplore" ? 0xFFFFFFFEu : g_windows);
  }
  std::optional<uint32_t> window = ActivateWindow(item);
  if (!window) return std::nullopt;
  return Word(g_windows);
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  g_idle += kTickMs;
  if (g_idle >= kIdleMs) PostQuitMessage(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::cerr << "usage: browserhost [ADDRESS]\n";
    return 2;
  }
  // Nothing is written on standard output: it is let go at once, so that a program that started this one
  // with its output read through a pipe is not held open while the browser waits for requests.
  if (int null = open("/dev/null", O_RDWR | O_CLOEXEC); null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  vandrel::StartMachine();
  char path[MAX_PATH]{};
  GetModuleFileNameA(nullptr, path, sizeof path);
  g_service = BrowserServiceOf(path);
  if (g_service.empty()) {
    std::cerr << "browserhost: " << cp1250::ToUtf8(path)
              << " is no browser's name (netscape.exe, mozilla.exe, opera.exe, iexplore.exe)\n";
    return 2;
  }
  if (argc == 2) {
    std::optional<std::string> address = OpenUrlAddress(cp1250::FromUtf8(argv[1]));
    if (!address) {
      std::cerr << "browserhost: not an address: " << argv[1] << "\n";
      return 2;
    }
    if (!Record(*address)) return 1;
  }
  if (!vandrel::RegisterDdeServer(g_service, {"WWW_OpenURL", "WWW_Activate"}, Request)) {
    std::cerr << "browserhost: cannot offer the service " << g_service << "\n";
    return 1;
  }
  vandrel::NotifyInputIdle();
  UINT_PTR timer = SetTimer(nullptr, 0, kTickMs, Tick);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  KillTimer(nullptr, timer);
  vandrel::UnregisterDdeServer(g_service);
  return 0;
}
