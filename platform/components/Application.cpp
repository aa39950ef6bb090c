/*
 * Holds the process-wide application object and its message loop. GetApplication creates the
 * object lazily, registers a main-thread wake-up that posts a WM_NULL thread message, and frees
 * everything at module unload. Run repeats HandleMessage until terminated_ is set. HandleMessage
 * takes queued messages through ProcessMessage and DispatchTaken, and when the queue is empty it
 * calls Idle and then blocks. A window-less WM_NULL on the main thread runs CheckSynchronize, and
 * exceptions raised while dispatching go to HandleException. Hint text is split at '|' into a
 * short form for the hint window and a long form for Hint. Every help call is logged in helpCalls_
 * before WinHelpA.
 */
#include "platform/components/Application.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <utility>

#include "platform/components/ModuleTeardown.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Cp1250.h"
#include "platform/runtime/Format.h"
#include "platform/runtime/Thread.h"
#include "platform/winapi/Files.h"
#include "platform/winapi/Help.h"
#include "platform/winapi/Input.h"
#include "platform/winapi/Launcher.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/Module.h"

// Must be called from inside a catch handler; HandleException reads std::current_exception and
// does nothing when there is none.
void ApplicationHandleException(TObject* sender) { Application->HandleException(sender); }

// The function-local static runs the lambda only on the first call. At unload the wake-up is
// withdrawn first so nothing posts to a dying object, then the windows are released and the object
// is freed.
TApplication* GetApplication() {
  static TApplication* app = [] {
    TApplication* a = NewObject<TApplication>(nullptr);
    // A thread message, so that the wake-up reaches the main thread whichever thread made the
    // application's window; a main thread that does not pump yet runs the calls when it first does.
    int wake = InstallWakeMainThread([](TObject*) { PostThreadMessageA(MainThreadID(), WM_NULL, 0, 0); });
    AtModuleUnload(TUnloadStage::Objects, [a, wake] {
      WithdrawWakeMainThread(wake);
      a->ReleaseWindows();
      a->Free();
    });
    return a;
  }();
  return app;
}

// Reads and unsets the variable, so a second call returns nullopt. An unset variable gives
// nullopt, while a variable set to nothing gives an empty string.
std::optional<std::string> TakeEnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  std::string out = value;
  unsetenv(name);
  return out;
}

// For "Save|Saves the file" this returns "Save" and GetLongHint returns "Saves the file". A hint
// without '|' is returned whole by both.
std::string GetShortHint(const std::string& hint) {
  size_t bar = hint.find('|');
  return bar == std::string::npos ? hint : hint.substr(0, bar);
}

std::string GetLongHint(const std::string& hint) {
  size_t bar = hint.find('|');
  return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
  visible_ = false;
  color_ = clInfoBk;
}

// A borderless-parent, topmost tool window that never appears on the taskbar, with a drop shadow
// added to whatever class style the base set.
void THintWindow::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  p.Style = WS_POPUP | WS_BORDER;
  p.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  p.WndParent = nullptr;
  p.WindowClassStyle |= CS_DROPSHADOW;
}

void THintWindow::ActivateHint(const RECT& r, const std::string& hint) {
  SetText(hint);
  SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
  visible_ = true;
  ShowWindow(Handle(), SW_SHOWNOACTIVATE);
}

// The virtual clock is chosen only when this code runs in the program's own module, and only if
// VANDREL_CLOCK is exactly "virtual"; a nullopt from the environment compares unequal.
TApplication::TApplication(TComponent* owner) : TComponent(owner) {
  HintWindowClass = THintWindowClass::Of<THintWindow>();
  commandLine_ = GetCommandLineA();
  if (HInstance() != vandrel::ProgramModule()) return;
  if (TakeEnvironmentVariable("VANDREL_CLOCK") == "virtual") SetClockMode(TClockMode::Virtual);
}

TApplication::~TApplication() {
  if (handle_) DeallocateHWnd(handle_);
}

void TApplication::Initialize() {}

// The window is made on first use, and the stored title is applied then; SetTitle only touches an
// existing window.
HWND TApplication::Handle() {
  if (!handle_) {
    handle_ = AllocateHWnd([this](TMessage& m) { WndProc(m); });
    SetWindowTextA(handle_, title_.c_str());
  }
  return handle_;
}

void TApplication::ReleaseWindows() {
  if (hintWindow_) hintWindow_->DestroyHandle();
  // Clearing handle_ keeps the destructor from deallocating the same window again.
  if (handle_) DeallocateHWnd(std::exchange(handle_, nullptr));
}

void TApplication::WndProc(TMessage& m) {
  if (m.Msg == WM_NULL) {
    // WM_NULL is the wake-up message, and it runs pending synchronized calls only on the main
    // thread.
    if (IsMainThread()) CheckSynchronize();
    return;
  }
  m.Result = DefWindowProcA(handle_, m.Msg, m.WParam, m.LParam);
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  if (handle_) SetWindowTextA(handle_, title.c_str());
}

// The first split element is the program itself, so "app.exe a b" gives 2, and an empty split
// gives -1.
int TApplication::ParamCount() const { return int(vandrel::SplitCommandLine(commandLine_).size()) - 1; }

std::string TApplication::ParamStr(int index) const {
  std::vector<std::string> args = vandrel::SplitCommandLine(commandLine_);
  // Index 0 is the program name; a negative or too-large index yields an empty string.
  return index >= 0 && size_t(index) < args.size() ? args[size_t(index)] : std::string();
}

void TApplication::SetCommandLine(const std::string& commandLine) { commandLine_ = commandLine; }

// Only keyboard messages are considered, and the capture window wins over the message's own
// window. The message is reflected as CN_BASE plus its code to a known control, and a nonzero
// answer means the control consumed it, so it is neither translated nor dispatched.
bool TApplication::IsKeyMsg(MSG& msg) {
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
  HWND target = GetCapture();
  if (!target) target = msg.hwnd;
  if (!FindControl(target)) return false;
  return SendMessageA(target, CN_BASE + msg.message, msg.wParam, msg.lParam) != 0;
}

// Returns false only when the queue is empty. WM_QUIT counts as taken, so loops over this stop
// when the queue drains rather than on the quit itself.
bool TApplication::ProcessMessage(MSG& msg, UINT extraFlags) {
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | extraFlags)) return false;
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return true;
  }
  DispatchTaken(msg);
  return true;
}

void TApplication::DispatchTaken(MSG& msg) {
  try {
    // A thread message with no window is the wake-up posted by GetApplication.
    if (!msg.hwnd && msg.message == WM_NULL && IsMainThread()) {
      CheckSynchronize();
    } else if (!IsKeyMsg(msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  } catch (...) {
    HandleException(this);
  }
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg)) {
  }
}

void TApplication::ProcessPendingMessages() {
  MSG msg;
  while (ProcessMessage(msg, PM_NOYIELD)) {
  }
  // Synchronized calls also run after the queue drains, even if no wake-up message was queued.
  if (IsMainThread()) CheckSynchronize();
}

void TApplication::Idle() {
  vandrel::NotifyInputIdle();
  if (OnIdle) {
    try {
      OnIdle(this);
    } catch (...) {
      HandleException(this);
    }
  }
  if (IsMainThread()) CheckSynchronize();
  // The driver is told about idleness only while Run is active.
  if (driver_ && runDepth_ > 0) driver_->Idle(mainForm_);
}

void TApplication::HandleMessage() {
  MSG msg;
  if (ProcessMessage(msg)) return;
  Idle();
  if (terminated_) return;
  // Nothing queued: wait for the next message, then take it.
  if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
    terminated_ = true;
    return;
  }
  DispatchTaken(msg);
}

void TApplication::Run() {
  // Run may nest. The driver's LoopEnded fires once, when the outermost Run returns, and exchange
  // clears driver_ first.
  ++runDepth_;
  if (mainForm_ && !terminated_) mainForm_->Show();
  while (!terminated_) HandleMessage();
  --runDepth_;
  if (runDepth_ == 0 && driver_) std::exchange(driver_, nullptr)->LoopEnded();
}

void TApplication::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  // The guard keeps repeated calls from posting more than one quit message.
  PostQuitMessage(0);
}

void TApplication::HandleException(TObject* sender) {
  std::exception_ptr current = std::current_exception();
  if (!current) return;
  try {
    std::rethrow_exception(current);
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    if (OnException)
      OnException(sender, e);
    else
      ShowException(e);
  } catch (...) {
    EInvalidOperation unknown("Unknown exception");
    if (OnException)
      OnException(sender, unknown);
    else
      ShowException(unknown);
  }
}

void TApplication::ShowException(const std::exception& error) {
  std::string text = error.what();
  // "Disk full" is shown as "Disk full."; an empty message stays empty.
  if (!text.empty() && text.back() != '.') text += '.';
  MessageBox(text, title_, MB_OK | MB_ICONERROR);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, UINT flags) {
  return MessageBoxA(handle_, text.c_str(), caption.c_str(), flags);
}

void TApplication::SetShowHint(bool value) {
  if (value == showHint_) return;
  showHint_ = value;
  if (value) {
    // The window is created from HintWindowClass as it stands now; ActivateHint replaces it if the
    // class changes later.
    hintWindow_ = HintWindowClass.Create(this);
  } else {
    FreeAndNil(hintWindow_);
  }
}

void TApplication::SetHint(const std::string& hint) {
  if (hint == hint_) return;
  hint_ = hint;
  if (OnHint) OnHint(this);
}

void TApplication::ActivateHint(TControl* control) {
  if (!control) return;
  // The long hint becomes the application hint, firing OnHint, even when no hint window will be
  // shown.
  SetHint(GetLongHint(control->Hint()));
  if (!showHint_ || !control->ShowHint() || control->Hint().empty()) return;
  std::string text = GetShortHint(control->Hint());
  bool canShow = true;
  if (OnShowHint) OnShowHint(text, canShow, control);
  if (!canShow || text.empty()) return;
  if (!hintWindow_ || hintWindow_->ClassType() != HintWindowClass.ClassInfo()) {
    if (hintWindow_) hintWindow_->Free();
    hintWindow_ = HintWindowClass.Create(this);
  }
  // The point (0, Height) puts the window just below the control's bottom-left corner. Width and
  // height are the text extent plus 6 and 2 pixels.
  POINT p{0, control->Height()};
  p = control->ClientToScreen(p);
  int width = TextWidthOf(*hintWindow_->Font(), text) + 6;
  int height = TextHeightOf(*hintWindow_->Font()) + 2;
  hintWindow_->ActivateHint(RECT{p.x, p.y, p.x + width, p.y + height}, text);
}

void TApplication::CancelHint() {
  // The hint window is only hidden, never created, when no handle exists yet.
  if (hintWindow_ && hintWindow_->HandleAllocated()) ShowWindow(hintWindow_->Handle(), SW_HIDE);
}

bool TApplication::HelpJump(const std::string& topic) {
  helpCalls_.push_back("jump " + helpFile_ + " " + topic);
  // WinHelp's JI macro, with an empty file argument, followed by the topic.
  std::string macro = "JI(`',`" + topic + "')";
  return WinHelpA(handle_, helpFile_.c_str(), HELP_COMMAND, reinterpret_cast<ULONG_PTR>(macro.c_str()));
}

bool TApplication::HelpContext(int context) {
  helpCalls_.push_back("context " + helpFile_ + " " + std::to_string(context));
  return WinHelpA(handle_, helpFile_.c_str(), HELP_CONTEXT, ULONG_PTR(context));
}

bool TApplication::HelpCommand(UINT command, ULONG_PTR data) {
  helpCalls_.push_back("command " + helpFile_ + " " + std::to_string(command) + " " + std::to_string(data));
  return WinHelpA(handle_, helpFile_.c_str(), command, data);
}
