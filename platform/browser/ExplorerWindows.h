// "InternetExplorer.Application": the browser's automation object, registered in every process of the
// machine (the default machine names its class under that ProgID). Each new instance is a new top-level
// window of the headless browser, owned by the creating thread, with the members of a browser (Navigate
// (URL, Flags), Navigate2, Visible, LocationURL, Busy, Quit, ...). As a browser window outlives the program
// that opened it, the process keeps each such window until it quits or the host closes them all.
#pragma once
#include <string>
#include <vector>

#include "platform/browser/Browser.h"

namespace browser {

// The class id of "InternetExplorer.Application".
extern const CLSID CLSID_InternetExplorer;

// The windows made so far that are still open, oldest first.
std::vector<ComPtr<TBrowser>> ExplorerWindows();
// Closes every such window of the calling thread, with the windows it opened in turn, once their pending
// navigations have run; for each, the addresses it navigated to (its current one when none).
std::vector<std::vector<std::string>> CloseExplorerWindows();

}  // namespace browser
