// WinHelpA: the call is recorded in the machine's record of help calls; no help window opens.
#include "platform/winapi/Help.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/MachineRecords.h"

namespace {

// Commands not listed give nullptr, and the record then shows the command's number.
const char* CommandName(UINT command) {
  switch (command) {
    case HELP_CONTEXT: return "HELP_CONTEXT";
    case HELP_QUIT: return "HELP_QUIT";
    case HELP_CONTENTS: return "HELP_CONTENTS";
    case HELP_HELPONHELP: return "HELP_HELPONHELP";
    case HELP_SETCONTENTS: return "HELP_SETCONTENTS";
    case HELP_CONTEXTPOPUP: return "HELP_CONTEXTPOPUP";
    case HELP_FORCEFILE: return "HELP_FORCEFILE";
    case HELP_KEY: return "HELP_KEY";
    case HELP_COMMAND: return "HELP_COMMAND";
    case HELP_PARTIALKEY: return "HELP_PARTIALKEY";
    case HELP_FINDER: return "HELP_FINDER";
  }
  return nullptr;
}

}  // namespace

namespace vandrel {

bool AppendHelpCall(const char* caller, LPCSTR file, UINT command, const char* name, bool textData, ULONG_PTR data,
                    DWORD& error) {
  // The fields are caller, file, command and data, separated by spaces. A null file gives an empty
  // field. Text data that is null gives an empty topic.
  std::string line = std::string(caller) + " " + (file ? file : "") + " " +
                     (name ? std::string(name) : std::to_string(command)) + " " +
                     (textData ? std::string(data ? reinterpret_cast<const char*>(data) : "") : std::to_string(data));
  // Only one trailing space is removed.
  if (line.back() == ' ') line.pop_back();  // a command without a topic
  return AppendMachineRecord(MachineRecord::HelpCalls, line, error);
}

}  // namespace vandrel

BOOL WinHelpA(HWND, LPCSTR helpFile, UINT command, ULONG_PTR data) {
  const char* name = CommandName(command);
  // Only for these three commands is data a pointer to text. For every other command it is written
  // as a number.
  bool textData = command == HELP_KEY || command == HELP_COMMAND || command == HELP_PARTIALKEY;
  DWORD error = ERROR_SUCCESS;
  // If the record cannot be appended, its error code becomes the thread's last error.
  if (!vandrel::AppendHelpCall("WinHelp", helpFile, command, name, textData, data, error)) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}
