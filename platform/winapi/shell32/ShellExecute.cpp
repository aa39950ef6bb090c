// ShellExecuteA "open": web addresses to the machine's record, programs through the launcher.
#include "platform/winapi/ShellExecute.h"
#include "platform/winapi/Windows.h"

#include <sys/stat.h>

#include <cstring>
#include <mutex>

#include "platform/runtime/Collation.h"
#include "platform/runtime/Cp1250.h"
#include "platform/runtime/WebAddress.h"
#include "platform/winapi/Files.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/Launcher.h"
#include "platform/winapi/MachineRecords.h"

namespace {

// The shell returns its result as an integer inside an HINSTANCE. Callers treat values above 32 as
// success, and the SE_ERR codes as failure.
HINSTANCE Result(int code) { return reinterpret_cast<HINSTANCE>(intptr_t(code)); }

// Sets the last error before building the result, so callers see both the shell code and the
// system error for the same failure.
HINSTANCE Fail(int code, DWORD error) {
  SetLastError(error);
  return Result(code);
}

// Any value above 32 reports success. This one is returned both for a recorded address and for a
// started program.
constexpr int kStarted = 42;

// The mutex guards the hook because SetExecuteHook and ShellExecuteA may run on different threads.
struct Hook {
  std::mutex lock;
  vandrel::shell_testing::TShellExecuteHook hook;
};
Hook& TheHook() {
  static Hook hook;
  return hook;
}

// Copies the hook under the lock and calls it outside the lock, so a hook that calls
// SetExecuteHook does not deadlock on the non-recursive mutex. Null strings reach the hook as
// empty strings. A result of 0 means there is no hook, or the hook declines, and the call goes on.
intptr_t RunHook(LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show) {
  vandrel::shell_testing::TShellExecuteHook hook;
  {
    std::lock_guard<std::mutex> guard(TheHook().lock);
    hook = TheHook().hook;
  }
  if (!hook) return 0;
  const auto text = [](LPCSTR s) { return std::string(s ? s : ""); };
  return hook({text(operation), text(file), text(parameters), text(directory), show});
}

// A program's name in double quotes names the program between them.
std::string Unquoted(const std::string& name) {
  // A single quote character has size 1 and stays as it is. The name "" (two quotes) becomes
  // empty, which OpenProgram rejects as file not found.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') return name.substr(1, name.size() - 2);
  return name;
}

std::string ShowCommandName(int show) {
  static const char* const kNames[] = {"SW_HIDE",           "SW_SHOWNORMAL", "SW_SHOWMINIMIZED", "SW_SHOWMAXIMIZED",
                                       "SW_SHOWNOACTIVATE", "SW_SHOW",       "SW_MINIMIZE",      "SW_SHOWMINNOACTIVE",
                                       "SW_SHOWNA",         "SW_RESTORE",    "SW_SHOWDEFAULT",   "SW_FORCEMINIMIZE"};
  // Values 0 to 11 index the table. Anything else, such as 99 or a negative value, is written as
  // its number, e.g. "99 mailto:...".
  return show >= 0 && size_t(show) < std::size(kNames) ? kNames[show] : std::to_string(show);
}

HINSTANCE OpenAddress(const std::string& address, int show) {
  // Rejects control characters and DEL before recording, so an address containing CR LF cannot add
  // a second line to the record.
  for (unsigned char c : address)
    if (c < ' ' || c == 0x7f) return Fail(SE_ERR_FNF, ERROR_INVALID_NAME);
  DWORD error = 0;
  // Each record line is the show name, a space, then the address exactly as given. If appending
  // fails, the record's error becomes the last error.
  if (!vandrel::AppendMachineRecord(vandrel::MachineRecord::OpenedAddresses, ShowCommandName(show) + " " + address,
                                    error))
    return Fail(SE_ERR_ACCESSDENIED, error);
  return Result(kStarted);
}

// What the open verb hands to the machine's handlers instead of starting it: web addresses, and the ftp and
// mail addresses that the shell knows too.
bool IsShellAddress(std::string_view file) {
  // The ftp and mailto schemes are matched without regard to case and need at least one character
  // after the colon, so "ftp:" alone is not an address.
  if (IsWebAddress(file)) return true;
  for (std::string_view scheme : {std::string_view("ftp:"), std::string_view("mailto:")})
    if (file.size() > scheme.size() && SameText(file.substr(0, scheme.size()), scheme)) return true;
  return false;
}

bool IsAbsolute(const std::string& name) {
  // A drive letter ("C:...") or a leading slash or backslash counts as absolute. "Segito" does
  // not.
  return (name.size() >= 2 && name[1] == ':') || (!name.empty() && (name[0] == '\\' || name[0] == '/'));
}

std::string Quoted(const std::string& path) {
  // Quotes the path only when it holds a space or tab, so the child's command line keeps it as one
  // word.
  return path.find_first_of(" \t") == std::string::npos ? path : "\"" + path + "\"";
}

bool HasExeExtension(const std::string& path) {
  // Compares the last four characters case-insensitively, so "A.EXE" matches.
  return path.size() >= 4 && cp1250::AsciiLower(path.substr(path.size() - 4)) == ".exe";
}

HINSTANCE OpenProgram(const std::string& file, LPCSTR parameters, LPCSTR directory, int showCommand) {
  vandrel::ProgramStart start;
  // Only SW_HIDE hides the program; every other show value, known or not, shows it.
  start.shown = showCommand != SW_HIDE;
  std::string name = Unquoted(file);
  if (name.empty()) return Fail(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
  // A given folder must map to an existing host directory, or the call fails with SE_ERR_PNF. It
  // becomes the child's working folder, and a relative name is resolved in it: "Segito" with
  // "C:\Dir" becomes "C:\Dir\Segito".
  if (directory && *directory) {
    vandrel::HostPath folder = vandrel::MapWindowsPath(directory);
    struct stat st;
    if (folder.error || stat(folder.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return Fail(SE_ERR_PNF, ERROR_PATH_NOT_FOUND);
    start.hostFolder = folder.path;
    if (!IsAbsolute(name)) name = std::string(directory) + "\\" + name;
  }
  std::string windowsPath;
  // When no program is found, the mapped full path decides the error. If the name exists, the
  // result is NOASSOC. If only the parent exists, it is FNF. A missing parent gives PNF, and a
  // mapping error gives FNF.
  if (!vandrel::FindProgramFile(name, false, start.hostPath, windowsPath)) {
    vandrel::HostPath mapped = vandrel::MapWindowsPath(vandrel::FullWindowsPath(name));
    if (mapped.error == 0 && mapped.parentExists) {
      struct stat st;
      if (stat(mapped.path.c_str(), &st) == 0) return Fail(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);  // a folder
      return Fail(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
    }
    return Fail(mapped.error ? SE_ERR_FNF : SE_ERR_PNF, mapped.error ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
  }
  // The command line gets the parameters as given. Arguments are split from them separately and
  // converted to UTF-8, so "a b" in quotes reaches the child as one argument.
  start.commandLine = Quoted(windowsPath);
  if (parameters && *parameters) {
    start.commandLine += std::string(" ") + parameters;
    for (const std::string& a : vandrel::SplitCommandLine(parameters)) start.arguments.push_back(cp1250::ToUtf8(a));
  }
  PROCESS_INFORMATION info{};
  if (!vandrel::StartProgram(start, &info)) {
    DWORD error = GetLastError();
    // A bad format on a name ending in ".exe" returns ERROR_BAD_FORMAT itself as the shell result.
    // Any other name is reported as having no association.
    if (error == ERROR_BAD_EXE_FORMAT)
      return HasExeExtension(windowsPath) ? Fail(ERROR_BAD_FORMAT, error) : Fail(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
    return Fail(error == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED : SE_ERR_FNF, error);
  }
  // The caller receives no handle, so both handles are closed here; otherwise each start would
  // leave two handles open.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return Result(kStarted);
}

}  // namespace

// The hook runs first, so it sees every call, even one with a bad verb. A null or empty verb means
// open, compared without regard to case. Addresses are checked before programs.
HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, int showCommand) {
  if (intptr_t answer = RunHook(operation, file, parameters, directory, showCommand)) return Result(int(answer));
  if (operation && *operation && !SameText(operation, "open")) return Fail(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
  if (!file || !*file) return Fail(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
  if (IsShellAddress(file)) return OpenAddress(file, showCommand);
  return OpenProgram(file, parameters, directory, showCommand);
}

namespace vandrel::shell_testing {

// Passing nullptr removes the hook. The lock pairs with the copy made in RunHook.
void SetExecuteHook(TShellExecuteHook hook) {
  std::lock_guard<std::mutex> guard(TheHook().lock);
  TheHook().hook = std::move(hook);
}

}  // namespace vandrel::shell_testing
