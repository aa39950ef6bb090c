/*
 * Reports whether a theme is active by reading the current user's ThemeManager "ThemeActive"
 * registry value, and IsAppThemed gives the same answer. DrawThemeParentBackground paints nothing:
 * for a live window it appends the window, the DC and a rectangle to a process-wide log. Tests
 * read that log with ParentBackgroundCalls and empty it with ClearParentBackgroundCalls.
 */
#include "platform/winapi/Themes.h"

#include <string>

#include "platform/runtime/CallLog.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/Registry.h"
#include "platform/winapi/ResultCodes.h"
#include "platform/winapi/Windows.h"

namespace {

using Calls = TCallLog<vandrel::themes_testing::ParentBackgroundCall>;

Calls& C() {
  // Allocated on first use and never deleted, so the log is never destroyed.
  static Calls* c = new Calls;
  return *c;
}

}  // namespace

BOOL IsThemeActive() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager", 0, KEY_READ,
                    &key) != ERROR_SUCCESS)
    return FALSE;
  char value[8]{};
  // One byte is held back, so the buffer stays zero-terminated. Only the exact string "1" counts;
  // a longer value does not fit and the query fails.
  DWORD type = 0, size = sizeof value - 1;
  LONG status = RegQueryValueExA(key, "ThemeActive", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_SZ && std::string(value) == "1";
}

BOOL IsAppThemed() { return IsThemeActive(); }

HRESULT DrawThemeParentBackground(HWND hwnd, HDC dc, const RECT* rect) {
  if (!IsWindow(hwnd)) return E_INVALIDARG;
  RECT r{};
  if (rect)
    r = *rect;
  else
    GetClientRect(hwnd, &r);
  C().Add({hwnd, dc, r});
  return S_OK;
}

namespace vandrel::themes_testing {

std::vector<ParentBackgroundCall> ParentBackgroundCalls() { return C().Records(); }

void ClearParentBackgroundCalls() { C().Clear(); }

}  // namespace vandrel::themes_testing
