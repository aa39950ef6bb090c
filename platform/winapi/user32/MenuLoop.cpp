/*
 * Holds a process-wide script of menu steps that a menu loop takes one at a time, a log of menu
 * records, and the popup windows of the system menu class. Steps and records live in one
 * MenuScript reached through MS(), allocated on first use and never freed. Scripting replaces any
 * steps still queued, and TakeMenuStep returns a value-initialized step once the script is used
 * up.
 */
#include "platform/winapi/MenuLoop.h"
#include "platform/winapi/WindowPictures.h"

#include <deque>
#include <mutex>

#include "platform/runtime/CallLog.h"
#include "platform/winapi/Windows.h"
#include "platform/winapi/user32/WindowSystem.h"

namespace {

struct MenuScript {
  std::mutex lock;
  std::deque<TMenuStep> steps;
  TCallLog<TMenuRecord> records;
};

MenuScript& MS() {
  static MenuScript* m = new MenuScript;
  return *m;
}

}  // namespace

void ScriptMenuChoice(const std::vector<std::string>& choices) {
  std::vector<TMenuStep> steps;
  // Each choice becomes a step whose second field is 0.
  for (const std::string& choice : choices) steps.push_back(TMenuStep{choice, 0});
  ScriptMenuSteps(steps);
}

void ScriptMenuSteps(const std::vector<TMenuStep>& steps) {
  std::lock_guard g(MS().lock);
  // Replaces, not appends, whatever steps are left from an earlier script.
  MS().steps.assign(steps.begin(), steps.end());
}

TMenuStep TakeMenuStep() {
  std::lock_guard g(MS().lock);
  if (MS().steps.empty()) return {};
  TMenuStep step = MS().steps.front();
  MS().steps.pop_front();
  return step;
}

namespace {
constexpr const char* kMenuClass = "#32768";
}

HWND OpenMenuWindow(POINT at, SIZE size) {
  static std::once_flag once;
  winsys::RegisterSystemClass(once, kMenuClass, DefWindowProcA);
  // Zero or negative sizes are raised to 1, so a 0x0 request makes a 1x1 window.
  return CreateWindowExA(0, kMenuClass, "", WS_POPUP, at.x, at.y, size.cx < 1 ? 1 : size.cx, size.cy < 1 ? 1 : size.cy,
                         nullptr, nullptr, nullptr, nullptr);
}

void CloseMenuWindow(HWND window) {
  // The picture is kept before the window goes, and this call happens even for a null handle.
  KeepWindowPicture(window);
  if (window) DestroyWindow(window);
}

void RecordMenu(const TMenuRecord& record) { MS().records.Add(record); }

std::vector<TMenuRecord> MenuRecords() { return MS().records.Records(); }

void ClearMenuRecords() { MS().records.Clear(); }
