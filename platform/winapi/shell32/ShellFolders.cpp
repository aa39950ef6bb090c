// Special folders, the temporary folder and the Windows folders, read from the machine's registry.
#include "platform/winapi/ShellFolders.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/runtime/Cp1250.h"
#include "platform/winapi/Files.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/Machine.h"
#include "platform/winapi/Registry.h"
#include "platform/winapi/ResultCodes.h"

namespace {

// The profile folder of the user the machine currently runs as.
std::string UserProfile() { return vandrel::UserProfileFolder(vandrel::CurrentUserName()); }

// Expands the machine's environment names that settings use.
std::string Expand(std::string text) {
  struct Variable {
    const char* name;
    std::string (*value)();
  };
  static const Variable kVariables[] = {
      {"%USERPROFILE%", UserProfile},           {"%SYSTEMROOT%", vandrel::WindowsFolder},
      {"%WINDIR%", vandrel::WindowsFolder},     {"%SYSTEMDRIVE%", [] { return std::string("C:"); }},
      {"%USERNAME%", vandrel::CurrentUserName},
  };
  // Each name is searched in an upper-cased copy, so "%windir%" matches too, and the replacement
  // goes into the original text at the same index. The copy is remade each round because earlier
  // replacements shift positions. Only the first occurrence of each name is replaced. Example:
  // "%USERPROFILE%\Asztal" becomes the profile folder followed by "\Asztal".
  for (auto& variable : kVariables) {
    std::string upper = cp1250::AsciiUpper(text);
    size_t at = upper.find(variable.name);
    if (at != std::string::npos) text.replace(at, std::strlen(variable.name), variable.value());
  }
  return text;
}

std::string WithTrailingBackslash(std::string path) {
  // An empty path becomes a lone backslash.
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

const char* const kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char* const kUserShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// The folder of a CSIDL: nullopt for an unknown id, empty when the machine does not name it.
std::optional<std::string> FolderOf(int csidl) {
  struct UserFolder {
    int csidl;
    bool common;
    const char* value;
  };
  // Desktop and its directory read the same value. Common entries come from the machine's
  // settings; the others come from the current user's settings.
  static const UserFolder kFolders[] = {
      {CSIDL_DESKTOP, false, "Desktop"},
      {CSIDL_DESKTOPDIRECTORY, false, "Desktop"},
      {CSIDL_PROGRAMS, false, "Programs"},
      {CSIDL_PERSONAL, false, "Personal"},
      {CSIDL_FAVORITES, false, "Favorites"},
      {CSIDL_STARTMENU, false, "Start Menu"},
      {CSIDL_APPDATA, false, "AppData"},
      {CSIDL_LOCAL_APPDATA, false, "Local AppData"},
      {CSIDL_INTERNET_CACHE, false, "Cache"},
      {CSIDL_COMMON_DESKTOPDIRECTORY, true, "Common Desktop"},
      {CSIDL_COMMON_APPDATA, true, "Common AppData"},
      {CSIDL_COMMON_DOCUMENTS, true, "Common Documents"},
  };
  // These three folders come straight from machine settings, not from the table. An unset
  // ProgramFilesDir yields an empty name, which SHGetFolderPathA reports as E_FAIL.
  switch (csidl) {
    case CSIDL_WINDOWS: return vandrel::WindowsFolder();
    case CSIDL_SYSTEM: return vandrel::WindowsFolder() + "\\system32";
    case CSIDL_PROGRAM_FILES:
      return vandrel::ReadMachineString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir").value_or("");
  }
  for (auto& folder : kFolders) {
    if (folder.csidl != csidl) continue;
    auto value = folder.common
                     ? vandrel::ReadMachineString(
                           "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", folder.value)
                     : vandrel::ReadUserString(vandrel::CurrentUserName(), kShellFolders, folder.value);
    // "Shell Folders" only mirrors the user's own settings, which the shell reads when the mirror lacks one.
    if (!folder.common && !value)
      value = vandrel::ReadUserString(vandrel::CurrentUserName(), kUserShellFolders, folder.value);
    // A value found in neither user key becomes an empty string, meaning the machine does not name
    // the folder.
    return Expand(value.value_or(""));
  }
  return std::nullopt;
}

bool FolderExists(const std::string& windowsPath) {
  DWORD attributes = GetFileAttributesA(windowsPath.c_str());
  // A file with this name counts as missing; only a directory passes.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void CreateFolders(const std::string& windowsPath) {
  std::string full = vandrel::FullWindowsPath(windowsPath);
  // The search starts at index 3 to skip the drive root "C:\". For "C:\A\B\C" it creates "C:\A"
  // and "C:\A\B", then the full path. Failures, such as a folder that already exists, are ignored,
  // and callers check the outcome with FolderExists.
  for (size_t at = full.find('\\', 3); at != std::string::npos; at = full.find('\\', at + 1))
    CreateDirectoryA(full.substr(0, at).c_str(), nullptr);
  CreateDirectoryA(full.c_str(), nullptr);
}

}  // namespace

namespace vandrel {

std::string WindowsFolder() {
  std::string folder =
      vandrel::ReadMachineString("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot").value_or("");
  // An unset or empty SystemRoot falls back to C:\WINDOWS.
  return folder.empty() ? "C:\\WINDOWS" : folder;
}

std::string TempFolder() {
  // TEMP comes from the user's Environment key and is expanded. If it is empty, Windows\Temp is
  // used. The result is made full and given a trailing backslash, the form GetTempPathA hands out.
  std::string folder = Expand(ReadUserString(CurrentUserName(), "Environment", "TEMP").value_or(""));
  if (folder.empty()) folder = WindowsFolder() + "\\Temp";
  return WithTrailingBackslash(FullWindowsPath(folder));
}

}  // namespace vandrel

DWORD GetTempPathA(DWORD size, LPSTR buffer) { return vandrel::CopyToBuffer(vandrel::TempFolder(), buffer, size); }

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  return vandrel::CopyToBuffer(vandrel::WindowsFolder(), buffer, size);
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
  return vandrel::CopyToBuffer(vandrel::WindowsFolder() + "\\system32", buffer, size);
}

HRESULT SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path) {
  if (!path) return E_INVALIDARG;
  // The buffer is cleared first, so every failure after this point leaves an empty string.
  path[0] = '\0';
  // CSIDL_FLAG_CREATE is stripped before lookup. An id missing from FolderOf yields nullopt and
  // E_INVALIDARG.
  auto found = FolderOf(folder & ~CSIDL_FLAG_CREATE);
  if (!found) return E_INVALIDARG;
  if (found->empty()) return E_FAIL;
  std::string full = vandrel::FullWindowsPath(*found);
  // The caller's buffer is taken to be MAX_PATH bytes, so the path plus its terminator must fit.
  if (full.size() >= MAX_PATH) return E_FAIL;
  if ((folder & CSIDL_FLAG_CREATE) && !FolderExists(full)) CreateFolders(full);
  std::memcpy(path, full.c_str(), full.size() + 1);
  // The path is filled even when the folder is missing and was not created; S_FALSE tells the
  // caller so.
  return FolderExists(full) ? S_OK : S_FALSE;
}

HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* list) {
  if (!list) return E_INVALIDARG;
  *list = nullptr;
  char path[MAX_PATH];
  HRESULT hr = SHGetFolderPathA(owner, folder, nullptr, SHGFP_TYPE_CURRENT, path);
  // Only negative results stop here. S_FALSE, for a missing folder, still builds a list and
  // returns S_OK.
  if (hr < 0) return hr;
  size_t length = std::strlen(path) + 1;
  // One item (its size, then the path with its terminator) and the empty item that ends the list.
  auto* bytes = static_cast<BYTE*>(std::calloc(1, sizeof(USHORT) + length + sizeof(USHORT)));
  if (!bytes) return E_OUTOFMEMORY;
  // For "C:\X", length is 5 with the terminator and cb is 7; the allocation is 9 bytes. calloc
  // leaves the last two bytes zero, which forms the empty item that ends the list.
  USHORT cb = USHORT(sizeof(USHORT) + length);
  std::memcpy(bytes, &cb, sizeof cb);
  std::memcpy(bytes + sizeof(USHORT), path, length);
  *list = reinterpret_cast<LPITEMIDLIST>(bytes);
  return S_OK;
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path) {
  if (!list || !path) return FALSE;
  USHORT cb;
  std::memcpy(&cb, list, sizeof cb);
  // A first item of 2 bytes or fewer holds no path, so the output is empty and the call returns
  // FALSE.
  if (cb <= sizeof(USHORT)) {
    path[0] = '\0';
    return FALSE;
  }
  const char* text = reinterpret_cast<const char*>(list) + sizeof(USHORT);
  // Copies at most MAX_PATH bytes and forces a terminator on the last byte copied. For lists built
  // by SHGetSpecialFolderLocation, that byte is already the path's terminator.
  size_t length = std::min<size_t>(cb - sizeof(USHORT), MAX_PATH);
  std::memcpy(path, text, length);
  path[length - 1] = '\0';
  return TRUE;
}

// Frees the memory that SHGetSpecialFolderLocation took with calloc.
void ILFree(LPITEMIDLIST list) { std::free(list); }
