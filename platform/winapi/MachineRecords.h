// Records the machine keeps of what its programs asked for that the emulation does not do: web addresses
// opened in a browser (ShellExecuteA), restarts (ExitWindowsEx), the numbers dialled (RasDialA) and the help
// shown (WinHelpA, HtmlHelpA; Help.h). Each is a text file of CP1250 lines in the machine folder; the hosts
// print the opened addresses, the restarts and the help calls after a run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/winapi/WinTypes.h"

namespace vandrel {

enum class MachineRecord { OpenedAddresses, Restarts, DialledNumbers, HelpCalls };

// Host path of a record: "opened.txt", "restarts.txt", "dialled.txt" or "help.txt" in the machine folder.
std::string MachineRecordPath(MachineRecord record);
// Appends one line (which holds no line break); false with a Win32 error when it cannot be written.
bool AppendMachineRecord(MachineRecord record, const std::string& line, DWORD& error);
// Appends a help call to the record of help calls as "CALLER FILE COMMAND DATA": COMMAND by `name` (the
// number when null), DATA the string it points to when `textData`, else the number; an empty DATA is left out.
bool AppendHelpCall(const char* caller, LPCSTR file, UINT command, const char* name, bool textData, ULONG_PTR data,
                    DWORD& error);
// The size of a record now (0 when it is missing), and the lines added after such a size.
uint64_t MachineRecordSize(MachineRecord record);
std::vector<std::string> MachineRecordLinesAfter(MachineRecord record, uint64_t size);

}  // namespace vandrel
