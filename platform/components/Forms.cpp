/*
 * Implements the forms and data modules declared in Forms.h, plus the process-wide screen that
 * lists every live form under a mutex. A form joins the screen in AfterConstruction, before
 * Construct loads its resources and OnCreate runs, and it leaves the screen in its destructor. Its
 * window style comes from CreateParams, and showing and hiding go through ShowingChanged. Close
 * runs CloseQuery, then OnClose, then hides, minimises or calls Release, which posts CM_RELEASE so
 * that WndProc frees the form later. activeControl_ and focusedControl_ track focus, and one
 * module-wide hook sees every message before WndProc's own switch.
 */
#include "platform/components/Forms.h"

#include <algorithm>
#include <atomic>

#include "platform/components/Application.h"
#include "platform/components/FormResource.h"
#include "platform/components/ModuleTeardown.h"
#include "platform/runtime/Format.h"
#include "platform/winapi/Brushes.h"
#include "platform/winapi/Input.h"
#include "platform/winapi/MessageQueue.h"

// Built on first call; a function-local static initialises once even across threads. The screen is
// deleted at the module-unload Tables stage, so forms freed after that stage must not reach it.
TScreen* GetScreen() {
  static TScreen* screen = [] {
    auto* s = new TScreen;
    AtModuleUnload(TUnloadStage::Tables, [s] { delete s; });
    return s;
  }();
  return screen;
}

int TScreen::FormCount() const {
  std::lock_guard<std::mutex> guard(formsLock_);
  return int(forms_.size());
}

TCustomForm* TScreen::Forms(int index) const {
  std::lock_guard<std::mutex> guard(formsLock_);
  return forms_.at(size_t(index));
}

void TScreen::AddForm(TCustomForm* form) {
  std::lock_guard<std::mutex> guard(formsLock_);
  forms_.push_back(form);
}

// The active window is read before the lock is taken. Forms with no handle are skipped, and the
// result is null when the active window belongs to no form on the list.
TCustomForm* TScreen::ActiveForm() const {
  HWND active = GetActiveWindow();
  std::lock_guard<std::mutex> guard(formsLock_);
  for (TCustomForm* f : forms_)
    if (f->HandleAllocated() && f->Handle() == active) return f;
  return nullptr;
}

TWinControl* TScreen::ActiveControl() const {
  TCustomForm* f = ActiveForm();
  return f ? f->ActiveControl() : nullptr;
}

// std::erase removes every copy of the pointer and does nothing if the form is absent.
void TScreen::RemoveForm(TCustomForm* form) {
  std::lock_guard<std::mutex> guard(formsLock_);
  std::erase(forms_, form);
}

TCustomForm::TCustomForm(TComponent* owner) : TCustomControl(owner) {
  visible_ = false;
  color_ = clBtnFace;
  controlStyle_ |= csAcceptsControls;
}

// Runs even when construction threw after AddForm, so the list keeps no dangling pointer.
TCustomForm::~TCustomForm() { GetScreen()->RemoveForm(this); }

TCustomForm* TCustomForm::CreateParented(const TClassOf<TCustomForm>& cls, HWND parentWindow,
                                         const TComponentPrepare& prepare) {
  // The lambda runs before the construction sequence, so parentWindow_ is already set when
  // CreateParams and ShowingChanged first look at it.
  return cls.Create(nullptr, [&](TComponent* component) {
    static_cast<TCustomForm*>(component)->parentWindow_ = parentWindow;
    if (prepare) prepare(component);
  });
}

// The form is registered before Construct, so OnCreate already finds it among the screen's forms.
// It is shown only if loading made it visible and OnCreate did not call Release, which sets
// releasing_.
void TCustomForm::AfterConstruction() {
  inherited::AfterConstruction();
  GetScreen()->AddForm(this);
  Construct();
  if (!oldCreateOrder_) DoCreate();
  if (visible_ && !releasing_) ShowingChanged();
}

void TCustomForm::InitNew() { SetBounds(left_, top_, 320, 240); }

void TCustomForm::Construct() {
  InitNew();
  // Forms made through CreateNew, and plain TForm, load no resources.
  if (createNew_ || ClassType() == TForm::StaticClass()) return;
  creating_ = true;
  // creating_ marks the resource load; it is cleared on failure too before the exception goes on
  // to the caller.
  try {
    if (!InitInheritedComponent(TForm::StaticClass()))
      throw EResNotFound(Format("Resource \"%s\" not found", {ClassName()}));
  } catch (...) {
    creating_ = false;
    throw;
  }
  creating_ = false;
  if (oldCreateOrder_) DoCreate();
}

bool TCustomForm::InitInheritedComponent(const TClassInfo* root) { return ::InitInheritedComponent(this, root); }

// Client sizes are held while csLoading and applied after the inherited Loaded. Resetting them to
// -1, which means none, stops a later Loaded from applying them again.
void TCustomForm::Loaded() {
  inherited::Loaded();
  if (pendingClientWidth_ >= 0) SetClientWidth(pendingClientWidth_);
  if (pendingClientHeight_ >= 0) SetClientHeight(pendingClientHeight_);
  pendingClientWidth_ = pendingClientHeight_ = -1;
}

void TCustomForm::SetFormClientWidth(int width) {
  if (ComponentState() & csLoading)
    pendingClientWidth_ = width;
  else
    SetClientWidth(width);
}

void TCustomForm::SetFormClientHeight(int height) {
  if (ComponentState() & csLoading)
    pendingClientHeight_ = height;
  else
    SetClientHeight(height);
}

void TCustomForm::DoCreate() {
  if (!OnCreate) return;
  try {
    OnCreate(this);
  } catch (...) {
    Application->HandleException(this);
  }
}

void TCustomForm::DoDestroy() {
  if (!OnDestroy) return;
  try {
    OnDestroy(this);
  } catch (...) {
    Application->HandleException(this);
  }
}

void TCustomForm::BeforeDestruction() {
  DoDestroy();
  if (Application->MainForm() == this) Application->SetMainForm(nullptr);
  inherited::BeforeDestruction();
}

// A parented form becomes a plain child window with no caption. Other forms are owned by the
// application window. Example: bsDialog with biSystemMenu|biMinimize gives
// WS_CLIPCHILDREN|WS_POPUP|WS_CAPTION|WS_SYSMENU and WS_EX_DLGMODALFRAME; the minimise box is
// dropped because dialogs skip the minimise and maximise boxes.
void TCustomForm::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  if (parentWindow_) {
    p.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | (visible_ ? WS_VISIBLE : 0);
    p.WndParent = parentWindow_;
    return;
  }
  p.Style = WS_CLIPCHILDREN;
  p.ExStyle = 0;
  p.WndParent = Application->Handle();
  switch (borderStyle_) {
    case bsNone: p.Style |= WS_POPUP; break;
    case bsSingle:
    case bsToolWindow: p.Style |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable:
    case bsSizeToolWin: p.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog:
      p.Style |= WS_POPUP | WS_CAPTION;
      p.ExStyle |= WS_EX_DLGMODALFRAME;
      break;
  }
  if (borderStyle_ == bsToolWindow || borderStyle_ == bsSizeToolWin) p.ExStyle |= WS_EX_TOOLWINDOW;
  if (borderStyle_ != bsNone && (borderIcons_ & biSystemMenu)) p.Style |= WS_SYSMENU;
  if (borderStyle_ != bsNone && borderStyle_ != bsDialog) {
    if (borderIcons_ & biMinimize) p.Style |= WS_MINIMIZEBOX;
    if (borderIcons_ & biMaximize) p.Style |= WS_MAXIMIZEBOX;
  }
  if (formStyle_ == fsStayOnTop) p.ExStyle |= WS_EX_TOPMOST;
  if (!enabled_) p.Style |= WS_DISABLED;
}

void TCustomForm::CreateHandleDone() {}

void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
  if (style == borderStyle_) return;
  // The client size is taken before RecreateWnd and restored after it, because a different frame
  // changes the outer size. While loading this is skipped, since the resource's own client size is
  // applied in Loaded.
  int cw = ClientWidth(), ch = ClientHeight();
  bool keepClient = !(ComponentState() & csLoading);
  borderStyle_ = style;
  RecreateWnd();
  if (keepClient) {
    SetClientWidth(cw);
    SetClientHeight(ch);
  }
}

void TCustomForm::SetBorderIcons(TBorderIcons icons) {
  if (icons == borderIcons_) return;
  borderIcons_ = icons;
  RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle style) {
  if (style == formStyle_) return;
  formStyle_ = style;
  RecreateWnd();
}

// The state is always stored. The window changes only if it exists and shows; otherwise
// ShowingChanged acts on wsMinimized at the next show.
void TCustomForm::SetWindowState(TWindowState state) {
  windowState_ = state;
  if (HandleAllocated() && Showing())
    ShowWindow(Handle(), state == wsMinimized ? SW_MINIMIZE : state == wsMaximized ? SW_SHOWMAXIMIZED : SW_RESTORE);
}

// Example: a 1920-pixel-wide screen and a 320-pixel form give left = (1920-320)/2 = 800. A form
// centred on the main form or its owner falls back to the screen when that form is missing or is
// this form.
void TCustomForm::ApplyPosition() {
  TCustomForm* center = nullptr;
  switch (position_) {
    case poScreenCenter:
    case poDesktopCenter:
      SetBounds((GetSystemMetrics(SM_CXSCREEN) - width_) / 2, (GetSystemMetrics(SM_CYSCREEN) - height_) / 2, width_,
                height_);
      return;
    case poMainFormCenter: center = Application->MainForm(); break;
    case poOwnerFormCenter: center = DynamicAs<TCustomForm>(Owner()); break;
    default: return;
  }
  if (!center || center == this) {
    SetBounds((GetSystemMetrics(SM_CXSCREEN) - width_) / 2, (GetSystemMetrics(SM_CYSCREEN) - height_) / 2, width_,
              height_);
    return;
  }
  SetBounds(center->Left() + (center->Width() - width_) / 2, center->Top() + (center->Height() - height_) / 2, width_,
            height_);
}

void TCustomForm::ShowingChanged() {
  if (visible_) {
    // The position is applied on the first show only, so later shows keep where the user moved the
    // form; parented forms are never positioned here.
    if (!shownOnce_ && !parentWindow_) ApplyPosition();
    shownOnce_ = true;
    DoShow();
    HWND h = Handle();
    if (parentWindow_) {
      ShowWindow(h, SW_SHOWNOACTIVATE);
    } else {
      ShowWindow(h, SW_SHOW);
      // SW_SHOW comes first so the window exists on screen before it is minimised.
      if (windowState_ == wsMinimized) ShowWindow(h, SW_MINIMIZE);
    }
  } else if (HandleAllocated()) {
    ShowWindow(Handle(), SW_HIDE);
    DoHide();
  }
}

// A brush is made and deleted for each erase. If CreateSolidBrush fails, nothing is painted.
void TCustomForm::EraseBackground(HDC dc) {
  HBRUSH brush = CreateSolidBrush(COLORREF(ColorToRGB(color_)));
  if (!brush) return;
  RECT r = ClientRect();
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void TCustomForm::Show() {
  SetVisible(true);
  if (HandleAllocated() && !parentWindow_) BringWindowToTop(Handle());
}

void TCustomForm::Hide() { SetVisible(false); }

void TCustomForm::DoShow() {
  if (!OnShow) return;
  try {
    OnShow(this);
  } catch (...) {
    Application->HandleException(this);
  }
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

void TCustomForm::Close() {
  // OnClose starts from caHide and may change it. caNone keeps the form. For the main form any
  // other action terminates the application instead, and caFree falls to the default branch,
  // Release.
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
  if (Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  switch (action) {
    case caHide: Hide(); return;
    case caMinimize: SetWindowState(wsMinimized); return;
    default: Release(); return;
  }
}

// Freeing is deferred through a posted message so that the caller, often one of this form's own
// handlers, returns before WndProc reaches Free.
void TCustomForm::Release() {
  releasing_ = true;
  PostMessageA(Handle(), CM_RELEASE, 0, 0);
}

void TCustomForm::FocusControl(TWinControl* control) {
  // Activity is read before SetActiveControl, which moves the focus by itself only when the form
  // is already active.
  bool wasActive = active_;
  SetActiveControl(control);
  if (!wasActive) SetFocus();
}

void TCustomForm::SetFocus() {
  if (!active_) {
    if (!visible_ || !enabled_) RaiseCannotFocus();
    SetWindowFocus();
  }
}

void TCustomForm::SetWindowFocus() {
  HWND focus = activeControl_ ? activeControl_->Handle() : Handle();
  if (focus) ::SetFocus(focus);
}

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (control == activeControl_) return;
  // A control is accepted only if it is not the form, belongs to this form, and either can take
  // focus or the form is loading, because controls loaded from a resource may not be focusable
  // yet. A null control clears the choice without a check.
  if (control &&
      !(control != this && GetParentForm(control) == this && ((ComponentState() & csLoading) || control->CanFocus())))
    RaiseCannotFocus();
  activeControl_ = control;
  if (!(ComponentState() & csLoading) && active_) SetWindowFocus();
}

void TCustomForm::SetFocusedControl(TWinControl* control) {
  // The form itself counts as no focused control.
  if (control == this) control = nullptr;
  if (control == focusedControl_) return;
  TWinControl* old = focusedControl_;
  focusedControl_ = control;
  if (control) activeControl_ = control;
  // CM_EXIT goes to the old control before CM_ENTER goes to the new one. The re-check skips
  // CM_ENTER if an exit handler moved focus elsewhere, and the broadcast carries whichever control
  // is focused at that point.
  if (old) old->Perform(CM_EXIT, 0, 0);
  if (control && focusedControl_ == control) control->Perform(CM_ENTER, 0, 0);
  TMessage m{CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(focusedControl_), 0};
  Broadcast(m);
}

void TCustomForm::ControlGoing(TControl* control) {
  auto* w = DynamicAs<TWinControl>(control);
  if (!w) return;
  // ContainsControl covers the leaving container's descendants, so removing a panel also drops a
  // focused edit inside it.
  if (activeControl_ && w->ContainsControl(activeControl_)) activeControl_ = nullptr;
  if (focusedControl_ && w->ContainsControl(focusedControl_)) focusedControl_ = nullptr;
}

namespace {
// Set before the message, so that a reader who sees the message sees its hook.
std::atomic<TFormMessageHook> g_hook{nullptr};
std::atomic<UINT> g_hookMessage{0};

bool AnsweredByHook(TCustomForm* form, TMessage& m) {
  // Message 0 means no hook. The acquire load pairs with the release store in
  // InstallFormMessageHook, so a reader that sees the message also sees its hook.
  UINT hooked = g_hookMessage.load(std::memory_order_acquire);
  if (!hooked || m.Msg != hooked) return false;
  TFormMessageHook hook = g_hook.load(std::memory_order_relaxed);
  return hook && hook(form, m);
}
}  // namespace

void InstallFormMessageHook(UINT message, TFormMessageHook hook) {
  // The message is cleared before the hook is swapped, so a concurrent reader sees either no hook
  // or the new pair and never the old message with the new hook. A null hook leaves the message at
  // 0.
  g_hookMessage.store(0, std::memory_order_release);
  g_hook.store(hook, std::memory_order_relaxed);
  if (hook) g_hookMessage.store(message, std::memory_order_release);
}

void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::WndProc(TMessage& m) {
  // The hook runs before every other handler, including the base class's.
  if (AnsweredByHook(this, m)) return;
  switch (m.Msg) {
    case WM_ACTIVATE: WMActivate(m); return;
    case WM_SETFOCUS: WMSetFocus(m); return;
    case WM_CLOSE: Close(); return;
    case WM_SYSCOMMAND: WMSysCommand(m); return;
    case WM_ERASEBKGND: WMEraseBkgnd(m); return;
    case CM_RELEASE: Free(); return;
    case CM_VISIBLECHANGED: ShowingChanged(); return;
    case CM_DIALOGKEY: CMDialogKey(m); return;
    default: TCustomControl::WndProc(m); return;
  }
}

void TCustomForm::WMActivate(TMessage& m) {
  bool activating = LOWORD(m.WParam) != WA_INACTIVE;
  // Repeated activation messages with no change are ignored. When no control is active, the first
  // tab-stop control found becomes the active one before focus is set and OnActivate runs.
  if (activating == active_) return;
  active_ = activating;
  if (activating) {
    if (!activeControl_) {
      TWinControl* first = FindNextControl(nullptr, true, true, false);
      if (first) activeControl_ = first;
    }
    SetWindowFocus();
    Activate();
  } else {
    Deactivate();
  }
}

void TCustomForm::WMSetFocus(TMessage& m) {
  if (activeControl_ && activeControl_ != this && activeControl_->HandleAllocated())
    ::SetFocus(activeControl_->Handle());
  else
    DefaultHandler(m);
}

void TCustomForm::WMSysCommand(TMessage& m) {
  // The low four bits of the wParam of WM_SYSCOMMAND are used by the system, so they are masked
  // off before comparing with SC_CLOSE.
  if ((m.WParam & 0xFFF0) == SC_CLOSE)
    Close();
  else
    TCustomControl::WndProc(m);
}

void TCustomForm::WMEraseBkgnd(TMessage& m) {
  EraseBackground(reinterpret_cast<HDC>(m.WParam));
  // A nonzero result tells Windows the background has been erased.
  m.Result = 1;
}

void TCustomForm::CMDialogKey(TMessage& m) {
  // The high bit of GetKeyState means the key is down. With Alt held, every key goes to the base
  // handler. Tab without Ctrl moves through the form, backwards when Shift is down.
  if (!(GetKeyState(VK_MENU) & 0x8000)) {
    switch (m.WParam) {
      case VK_TAB:
        if (!(GetKeyState(VK_CONTROL) & 0x8000)) {
          SelectNext(activeControl_, !(GetKeyState(VK_SHIFT) & 0x8000), true);
          m.Result = 1;
          return;
        }
        break;
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN:
        // Arrow keys move among the siblings inside the active control's parent, forwards for
        // Right and Down.
        if (activeControl_ && activeControl_->Parent()) {
          activeControl_->Parent()->SelectNext(activeControl_, m.WParam == VK_RIGHT || m.WParam == VK_DOWN, false);
          m.Result = 1;
        }
        return;
    }
  }
  TCustomControl::WndProc(m);
}

// ---- TDataModule ----

TDataModule::TDataModule(TComponent* owner) : TComponent(owner) {}

// Follows the form's order but without screen registration or showing, and without a creating_
// flag around the load.
void TDataModule::AfterConstruction() {
  inherited::AfterConstruction();
  Construct();
  if (!oldCreateOrder_) DoCreate();
}

void TDataModule::Construct() {
  if (createNew_ || ClassType() == TDataModule::StaticClass()) return;
  if (!InitInheritedComponent(TDataModule::StaticClass()))
    throw EResNotFound(Format("Resource \"%s\" not found", {ClassName()}));
  if (oldCreateOrder_) DoCreate();
}

bool TDataModule::InitInheritedComponent(const TClassInfo* root) { return ::InitInheritedComponent(this, root); }

void TDataModule::DoCreate() {
  if (!OnCreate) return;
  try {
    OnCreate(this);
  } catch (...) {
    Application->HandleException(this);
  }
}

void TDataModule::DoDestroy() {
  if (!OnDestroy) return;
  try {
    OnDestroy(this);
  } catch (...) {
    Application->HandleException(this);
  }
}

void TDataModule::BeforeDestruction() {
  DoDestroy();
  inherited::BeforeDestruction();
}
