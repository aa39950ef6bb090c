// A band form as the shell hosts it, for the band's tests, its fuzz target and its benchmark: the Internet
// settings that keep the band's worker offline, a host window and the band made on it. Header only: the fuzz
// target and the benchmark link no test support.
#pragma once
#include "platform/winapi/LastError.h"
#include "platform/winapi/Registry.h"
#include "platform/winapi/Windows.h"
#include "toolbar/uBandForm.h"

namespace band_host {

// Sets "work offline" (GlobalUserOffline) in the user's Internet settings, so that a band's worker looks no
// name up: the error of the first call that failed, or ERROR_SUCCESS.
inline LONG SetWorkOffline() {
  HKEY key = nullptr;
  LONG result = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                                nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (result != LONG(ERROR_SUCCESS)) return result;
  const DWORD offline = 1;
  result =
      RegSetValueExA(key, "GlobalUserOffline", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&offline), sizeof offline);
  RegCloseKey(key);
  return result;
}

// A visible 800 x 40 pop-up window of a class of that name (registered here) to hold a band; the band form's
// class is registered too.
inline HWND MakeHostWindow(const char* className) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = className;
  RegisterClassA(&wc);
  HWND host =
      CreateWindowExA(0, className, "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 40, nullptr, nullptr, nullptr, nullptr);
  RegisterBandFormClass();
  return host;
}

// The band form made on a host window, as the shell makes it.
inline TTessalineDeskBandForm* MakeBand(HWND host) {
  return static_cast<TTessalineDeskBandForm*>(
      TDeskBandForm::CreateBand(TDeskBandFormClass::Of<TTessalineDeskBandForm>(), nullptr, host));
}

}  // namespace band_host
