// The "hhctrl.ocx" stand-in module: HtmlHelpA records the call in the machine's record of help calls; no help
// window opens.
#include "platform/winapi/DynamicLibrary.h"
#include "platform/winapi/Help.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/MachineRecords.h"

namespace {

const char* CommandName(UINT command) {
  switch (command) {
    case HH_DISPLAY_TOPIC: return "HH_DISPLAY_TOPIC";
    case HH_DISPLAY_TOC: return "HH_DISPLAY_TOC";
    case HH_DISPLAY_INDEX: return "HH_DISPLAY_INDEX";
    case HH_DISPLAY_SEARCH: return "HH_DISPLAY_SEARCH";
    case HH_HELP_CONTEXT: return "HH_HELP_CONTEXT";
    case HH_CLOSE_ALL: return "HH_CLOSE_ALL";
  }
  return nullptr;
}

struct AutoRegister {
  AutoRegister() {
    vandrel::RegisterStandInExports("hhctrl.ocx", {{"HtmlHelpA", reinterpret_cast<FARPROC>(&HtmlHelpA)}});
  }
} g_autoRegister;

}  // namespace

HWND HtmlHelpA(HWND, LPCSTR file, UINT command, DWORD_PTR data) {
  const char* name = CommandName(command);
  // HH_DISPLAY_TOPIC, HH_DISPLAY_TOC and HH_DISPLAY_INDEX may name a topic; the others take a number or a
  // structure.
  bool textData = command == HH_DISPLAY_TOPIC || command == HH_DISPLAY_TOC || command == HH_DISPLAY_INDEX;
  DWORD error = ERROR_SUCCESS;
  if (!vandrel::AppendHelpCall("HtmlHelp", file, command, name, textData, data, error)) SetLastError(error);
  return nullptr;
}
