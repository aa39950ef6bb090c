// Help: WinHelpA (user32) and HtmlHelpA of the "hhctrl.ocx" stand-in module (found by LoadLibraryA). No help
// window opens: each call is appended to the machine's record of help calls (MachineRecords.h) as one line,
// "WinHelp FILE COMMAND DATA" or "HtmlHelp FILE COMMAND DATA": COMMAND by its name (HELP_CONTEXT,
// HH_DISPLAY_TOPIC, ...; the number for another), DATA the topic (the string it points to, for commands that
// take one; left out when there is none) or the number. A file or topic holding a line break is refused
// (ERROR_INVALID_PARAMETER).
#pragma once
#include "platform/winapi/WinTypes.h"

constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_INDEX = 0x0003;
constexpr UINT HELP_CONTENTS = 0x0003;
constexpr UINT HELP_HELPONHELP = 0x0004;
constexpr UINT HELP_SETINDEX = 0x0005;
constexpr UINT HELP_SETCONTENTS = 0x0005;
constexpr UINT HELP_CONTEXTPOPUP = 0x0008;
constexpr UINT HELP_FORCEFILE = 0x0009;
constexpr UINT HELP_KEY = 0x0101;
constexpr UINT HELP_COMMAND = 0x0102;
constexpr UINT HELP_PARTIALKEY = 0x0105;
constexpr UINT HELP_FINDER = 0x000B;

constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
constexpr UINT HH_DISPLAY_TOC = 0x0001;
constexpr UINT HH_DISPLAY_INDEX = 0x0002;
constexpr UINT HH_DISPLAY_SEARCH = 0x0003;
constexpr UINT HH_HELP_CONTEXT = 0x000F;
constexpr UINT HH_CLOSE_ALL = 0x0012;

// TRUE when the call was recorded.
BOOL WinHelpA(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data);
// The stand-in's HtmlHelpA, for a program that links to it; programs find it by LoadLibraryA("HHCTRL.OCX") and
// GetProcAddress. Returns a help window that does not exist: null; the call is recorded all the same.
HWND HtmlHelpA(HWND caller, LPCSTR file, UINT command, DWORD_PTR data);
