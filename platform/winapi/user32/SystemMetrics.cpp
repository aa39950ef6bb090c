// System metrics and parameters: the screen's size, frame sizes, the work area and the screen saver.
#include "platform/winapi/Windows.h"

#include "platform/winapi/LastError.h"
#include "platform/winapi/user32/WindowsInternal.h"

using namespace winsys;

// Screen sizes come from the state that SetScreenSize writes; the other metrics are fixed, and an
// unknown index gives 0.
int GetSystemMetrics(int index) {
  Guard g(S().lock);
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN: return S().screenWidth;
    case SM_CYSCREEN: return S().screenHeight;
    // The caption height of 19 is taken off, so a 768-high screen gives 749.
    case SM_CYFULLSCREEN: return S().screenHeight - 19;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CYMENU: return 19;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
  }
}

void SetScreenSize(int width, int height) {
  State& s = S();
  Guard g(s.lock);
  s.screenWidth = width;
  s.screenHeight = height;
  // The desktop window's rectangle follows the new size when the desktop exists.
  if (Window* d = FindWindow(s.desktop)) d->rect = RECT{0, 0, width, height};
}

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID value, UINT) {
  Guard g(S().lock);
  switch (action) {
    case SPI_GETWORKAREA:
      if (!value) return FALSE;
      *static_cast<RECT*>(value) = RECT{0, 0, S().screenWidth, S().screenHeight};
      return TRUE;
    case SPI_GETSCREENSAVERRUNNING:
      // The forced failure is checked before the null value; a null value returns FALSE without
      // setting an error.
      if (S().screenSaverQueryFails) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
      }
      if (!value) return FALSE;
      *static_cast<BOOL*>(value) = S().screenSaver ? TRUE : FALSE;
      return TRUE;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
}

void SetScreenSaverRunning(bool running) {
  Guard g(S().lock);
  S().screenSaver = running;
}

void SetScreenSaverQueryFails(bool fails) {
  Guard g(S().lock);
  S().screenSaverQueryFails = fails;
}
