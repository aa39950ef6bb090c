// What a browser program of the machine makes of its DDE topics: the service its file name names, and the
// items of WWW_OpenURL and WWW_Activate.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The DDE service of a browser installed under `programPath` (a Windows path): "NETSCAPE" for netscape.exe,
// "MOZILLA" for mozilla.exe, "OPERA" for opera.exe, "iexplore" for iexplore.exe (file names compare without
// letter case); empty for any other name.
std::string BrowserServiceOf(const std::string& programPath);

// The address of a WWW_OpenURL item: the address, optionally in double quotes, then optionally the further
// arguments ",[SaveAs],WindowId[,Flags]" with numbers in decimal or "0x" hexadecimal. None for an empty
// address, one longer than 4096 bytes, or one holding a control character or a double quote.
std::optional<std::string> OpenUrlAddress(const std::string& item);

// The window of a WWW_Activate item "WindowId,Flags"; none for anything else.
std::optional<uint32_t> ActivateWindow(const std::string& item);
