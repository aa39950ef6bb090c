// AnimateWindow and its export from "user32.dll".
#include "platform/winapi/Animation.h"

#include "platform/runtime/CallLog.h"
#include "platform/runtime/Clock.h"
#include "platform/winapi/DynamicLibrary.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/Windows.h"

namespace {

// Each call is logged first, failed ones included, with the clock tick at its start; Calls and
// ClearCalls read and reset this log.
TCallLog<vandrel::animation_testing::TAnimateCall> g_calls;

// Runs during static initialization, so that binding "AnimateWindow" by name in "user32.dll"
// reaches the function below.
const bool g_exported = [] {
  vandrel::RegisterStandInExports("user32.dll", {{"AnimateWindow", reinterpret_cast<FARPROC>(&AnimateWindow)}});
  return true;
}();

}  // namespace

BOOL AnimateWindow(HWND hwnd, DWORD time, DWORD flags) {
  g_calls.Add({hwnd, time, flags, ClockTickMs()});
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const bool hide = (flags & AW_HIDE) != 0;
  // Asking for the visibility the window already has (hiding a hidden window, showing a shown one)
  // returns FALSE at once, without waiting.
  if (bool(IsWindowVisible(hwnd)) != hide) return FALSE;
  // The change shows only after `time` ms of the clock, so a caller sees the window still in its
  // old state during the animation.
  ClockSleep(time);
  // Only AW_ACTIVATE shows with activation; otherwise SW_SHOWNOACTIVATE keeps the active window as
  // it is.
  ShowWindow(hwnd, hide ? SW_HIDE : (flags & AW_ACTIVATE) ? SW_SHOW : SW_SHOWNOACTIVATE);
  return TRUE;
}

namespace vandrel::animation_testing {

std::vector<TAnimateCall> Calls() { return g_calls.Records(); }

void ClearCalls() { g_calls.Clear(); }

}  // namespace vandrel::animation_testing
