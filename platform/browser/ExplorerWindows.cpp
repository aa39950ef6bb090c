/*
 * Keeps one process-wide list of browser windows, guarded by one mutex, with a class factory
 * registered during static initialization. CreateExplorerWindow drops closed windows from the list
 * and appends each new one. ExplorerWindows returns a snapshot of the open ones.
 * CloseExplorerWindows takes the calling thread's windows out of the list while holding the lock.
 * After releasing it, it runs their pending navigations and collects the addresses of each window
 * and of the windows it opened, closing each as it goes.
 */
#include "platform/browser/ExplorerWindows.h"

#include <algorithm>
#include <mutex>

#include "platform/com/ClassTable.h"
#include "platform/winapi/MessageQueue.h"

namespace browser {

const CLSID CLSID_InternetExplorer = "{0002DF01-0000-0000-C000-000000000046}"_guid;

namespace {

std::mutex g_lock;

std::vector<ComPtr<TBrowser>>& Windows() {
  static auto* windows = new std::vector<ComPtr<TBrowser>>;  // the windows outlive the program's statics
  return *windows;
}

HRESULT CreateExplorerWindow(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<TBrowser> window = TBrowser::Create();
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto& all = Windows();
    // Closed windows are pruned whenever a window is created, so the list grows only with windows
    // that are still open.
    all.erase(std::remove_if(all.begin(), all.end(), [](const ComPtr<TBrowser>& w) { return w->Closed(); }), all.end());
    all.push_back(window);
  }
  // The window is already listed at this point, so it stays listed even if QueryInterface fails.
  return window->QueryInterface(riid, ppv);
}

// The addresses of a window and of the windows it opened (Navigate with navOpenInNewWindow), which close with
// it; a window that went nowhere is listed only when it opened none.
void Collect(TBrowser* window, std::vector<std::vector<std::string>>& addresses, int depth) {
  window->RunPending();
  std::vector<ComPtr<TBrowser>> opened = window->NewWindows();
  std::vector<std::string> visited = window->Navigations();
  // For example, a window that only opened another window with flag 1 and went nowhere itself
  // gives no entry. The window it opened gives its own entry.
  if (!visited.empty() || opened.empty()) {
    if (visited.empty()) visited.push_back(window->Location());
    addresses.push_back(visited);
  }
  // Recursion is bounded at 16 levels of opened windows, and windows deeper than that are not
  // listed.
  if (depth < 16)
    for (const ComPtr<TBrowser>& w : opened) Collect(w.Get(), addresses, depth + 1);
  // Each window closes only after the windows it opened have been collected.
  window->Close();
}

struct AutoRegister {
  AutoRegister() { RegisterComClass(CLSID_InternetExplorer, CreateExplorerWindow); }
} g_autoRegister;

}  // namespace

std::vector<ComPtr<TBrowser>> ExplorerWindows() {
  std::lock_guard<std::mutex> guard(g_lock);
  std::vector<ComPtr<TBrowser>> open;
  for (const ComPtr<TBrowser>& w : Windows())
    if (!w->Closed()) open.push_back(w);
  return open;
}

std::vector<std::vector<std::string>> CloseExplorerWindows() {
  std::vector<ComPtr<TBrowser>> mine;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto& all = Windows();
    for (auto it = all.begin(); it != all.end();) {
      // Windows owned by other threads stay in the list for their own threads to close.
      if ((*it)->OwnerThread() == GetCurrentThreadId()) {
        mine.push_back(*it);
        it = all.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::vector<std::vector<std::string>> addresses;
  // This loop runs after the lock is released. Running navigations fires events, and a sink may
  // create a window, which takes g_lock again.
  for (ComPtr<TBrowser>& w : mine)
    if (!w->Closed()) Collect(w.Get(), addresses, 0);
  return addresses;
}

}  // namespace browser
