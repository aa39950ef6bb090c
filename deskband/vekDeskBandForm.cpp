// The band form base: construction, hooks, chevron menu, WorkerW replacement, sizes and browser events.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "deskband/vekDeskBand.h"
#include "platform/components/FormResource.h"
#include "platform/components/Themes.h"
#include "platform/runtime/Cp1250.h"
#include "platform/runtime/Format.h"
#include "platform/winapi/CommonControls.h"
#include "platform/winapi/Hooks.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/Module.h"
#include "platform/winapi/UtilityWindow.h"

namespace {

// std::call_once makes the event properties of TDeskBandForm register a single time per process,
// however many band forms are built, and with the standard classes registered first.
void DefineFormProperties() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterStandardClasses();
    TProps<TDeskBandForm>()
        .Event<void(TObject*, char&)>("OnGetShortcutKey", &TDeskBandForm::OnGetShortcutKey)
        .Event<void(TObject*, TWinControl*&)>("OnGetDefaultControl", &TDeskBandForm::OnGetDefaultControl)
        .Event<void(TObject*)>("OnInit", &TDeskBandForm::OnInit)
        .Event<void(TObject*)>("OnDeInit", &TDeskBandForm::OnDeInit)
        .Event<void(TObject*, POINTL&)>("OnGetActualSize", &TDeskBandForm::OnGetActualSize)
        .Event<void(TObject*, POINTL&)>("OnGetMinSize", &TDeskBandForm::OnGetMinSize)
        .Event<void(TObject*, POINTL&)>("OnGetMaxSize", &TDeskBandForm::OnGetMaxSize)
        .Event<void(TObject*, POINTL&)>("OnGetIntegralUnits", &TDeskBandForm::OnGetIntegralUnits)
        .Event<void(TObject*, RECT, TPopupMenu*&)>("OnGetChevronMenu", &TDeskBandForm::OnGetChevronMenu);
  });
}

}  // namespace

// Letter virtual-key codes equal the upper-case ASCII letters, so a lower-case shortcut is folded
// up before it is compared with the wParam of a key message: 'f' gives 'F' (0x46), while '7' and
// 'F' pass through unchanged.
WPARAM ShortcutKeyCode(char key) {
  unsigned char c = static_cast<unsigned char>(key);
  return c >= 'a' && c <= 'z' ? WPARAM(c - 'a' + 'A') : WPARAM(c);
}

// Only stores the owner; the real set-up runs in Construct, which CreateBand reaches through
// CreateParented.
TDeskBandForm::TDeskBandForm(TComponent* owner) : TForm(owner) {}

// The callback stores band in the new form's band_, so the form is tied to its TDeskBand from the
// moment it is built; the window is created as a child of parentWindow.
TDeskBandForm* TDeskBandForm::CreateBand(const TDeskBandFormClass& formClass, TDeskBand* band, HWND parentWindow) {
  return static_cast<TDeskBandForm*>(TCustomForm::CreateParented(
      formClass, parentWindow, [band](TComponent* form) { static_cast<TDeskBandForm*>(form)->band_ = band; }));
}

// Common controls and the event properties are set up before any component of the form is read,
// and BeforeCreate is always paired with AfterCreate, on the exception path as well.
void TDeskBandForm::Construct() {
  InitCommonControls();
  DefineFormProperties();
  BeforeCreate();
  try {
    InitNew();
    SetBorderStyle(bsNone);
    SetTabStop(true);
    SetDoubleBuffered(true);
    // Only a derived form class reads its stored component resource; the base class alone has
    // none, and a derived class without one fails with EResNotFound.
    if (!CreatedWithoutResources() && ClassType() != TDeskBandForm::StaticClass()) {
      if (!InitInheritedComponent(TDeskBandForm::StaticClass()))
        throw EResNotFound(Format("Resource \"%s\" not found", {ClassName()}));
      if (OldCreateOrder()) DoCreate();
    }
  } catch (...) {
    AfterCreate();
    throw;
  }
  AfterCreate();
}

// Browser events go first so no event reaches a form being torn down; then hooks and any WorkerW
// subclass are removed, and the chevron menu is freed, all before the inherited teardown.
void TDeskBandForm::BeforeDestruction() {
  DisconnectBrowserEvents();
  if (HooksInstalled() || workerWProcInstance_) {
    try {
      RemoveHooks();
    } catch (...) {
      // The form is going away: hooks that cannot be removed die with the thread's hook table.
    }
  }
  if (TPopupMenu* menu = std::exchange(chevronMenu_, nullptr)) menu->Free();
  inherited::BeforeDestruction();
}

// Walks from window up through its parents until one equals the form's own handle, so a focused
// child control deep inside the band still counts as contained.
bool TDeskBandForm::ContainsWindow(HWND window) const {
  if (!handle_ || !window) return false;
  for (HWND h = window; h; h = GetParent(h))
    if (h == handle_) return true;
  return false;
}

// Focusing a hidden or disabled form would fail, so the call is skipped in that case.
void TDeskBandForm::SetFocus() {
  if (Visible() && Enabled()) inherited::SetFocus();
}

// ---- browser events ----

void TDeskBandForm::BeforeNavigate2(TObject*, IDispatch*, VARIANT&, VARIANT&, VARIANT&, VARIANT&, VARIANT&, WordBool&) {
}
// The browser event handlers do nothing here; they are the places for derived forms to react to
// the host browser.
void TDeskBandForm::NavigateComplete2(TObject*, IDispatch*, VARIANT&) {}
void TDeskBandForm::NewWindow2(TObject*, ComPtr<IDispatch>&, WordBool&) {}
void TDeskBandForm::DocumentComplete(TObject*, IDispatch*, VARIANT&) {}
void TDeskBandForm::CommandStateChange(TObject*, int, WordBool) {}
void TDeskBandForm::DownloadBegin(TObject*) {}
void TDeskBandForm::DownloadComplete(TObject*) {}

// Any earlier sink is dropped first, so a second connect never leaves two sinks on the browser. If
// the band has no host browser, no sink is made.
void TDeskBandForm::ConnectBrowserEvents() {
  DisconnectBrowserEvents();
  if (!band_ || !band_->HostBrowser()) return;
  browserEvents_ = TSHDocVwDWebBrowserEvents2::Create(this);
  try {
    browserEvents_->Connect(band_->HostBrowser());
  } catch (...) {
    // A sink whose Connect failed is freed at once and the error passes on, so browserEvents_
    // never points at an unconnected sink.
    FreeAndNil(browserEvents_);
    throw;
  }
  // The handlers are assigned after a successful connect and route each browser event to the
  // matching virtual method of this form.
  TSHDocVwDWebBrowserEvents2* e = browserEvents_;
  e->BeforeNavigate2 = [this](TObject* s, IDispatch* d, VARIANT& url, VARIANT& flags, VARIANT& frame, VARIANT& post,
                              VARIANT& headers,
                              WordBool& cancel) { BeforeNavigate2(s, d, url, flags, frame, post, headers, cancel); };
  e->NavigateComplete2 = [this](TObject* s, IDispatch* d, VARIANT& url) { NavigateComplete2(s, d, url); };
  e->NewWindow2 = [this](TObject* s, ComPtr<IDispatch>& d, WordBool& cancel) { NewWindow2(s, d, cancel); };
  e->DocumentComplete = [this](TObject* s, IDispatch* d, VARIANT& url) { DocumentComplete(s, d, url); };
  e->CommandStateChange = [this](TObject* s, int command, WordBool enable) { CommandStateChange(s, command, enable); };
  e->DownloadBegin = [this](TObject* s) { DownloadBegin(s); };
  e->DownloadComplete = [this](TObject* s) { DownloadComplete(s); };
}

void TDeskBandForm::DisconnectBrowserEvents() {
  if (!browserEvents_) return;
  browserEvents_->Disconnect();
  FreeAndNil(browserEvents_);
}

// ---- sizes ----

void TDeskBandForm::GetMinSize(POINTL& p) {
  // The defaults are 200 by 22 pixels; the OnGetMinSize handler may overwrite either value.
  p = POINTL{200, 22};
  if (OnGetMinSize) OnGetMinSize(this, p);
}

void TDeskBandForm::GetMaxSize(POINTL& p) {
  // The maximum starts from the minimum and opens the width: in DESKBANDINFO a coordinate of -1
  // means no limit, so the default is {-1, 22}.
  GetMinSize(p);
  p.x = -1;
  if (OnGetMaxSize) OnGetMaxSize(this, p);
}

void TDeskBandForm::GetIntegralUnits(POINTL& p) {
  // Steps of one pixel in each direction let the host resize the band freely unless a handler asks
  // for coarser units.
  p = POINTL{1, 1};
  if (OnGetIntegralUnits) OnGetIntegralUnits(this, p);
}

void TDeskBandForm::GetActualSize(POINTL& p) {
  // Without a handler the band asks for its minimum size as its actual size.
  GetMinSize(p);
  if (OnGetActualSize) OnGetActualSize(this, p);
}

// ---- Init, DeInit and the hooks ----

void TDeskBandForm::Init() {
  // Events and hooks are in place before OnInit runs, so the handler already sees a working band;
  // DeInit undoes these steps in reverse order.
  ConnectBrowserEvents();
  InstallHooks();
  if (OnInit) OnInit(this);
}

void TDeskBandForm::DeInit() {
  if (OnDeInit) OnDeInit(this);
  RemoveHooks();
  DisconnectBrowserEvents();
}

void TDeskBandForm::InstallHooks() {
  // A second Init without DeInit between: the hooks held now go first, so none is left bound to nothing.
  RemoveHooks();
  try {
    // The thunk turns the plain hook callback into a call on this form; both hooks are bound to
    // the current thread only, which is the thread that hosts the band.
    getMessageThunk_ = MakeCallbackThunk(
        [](void* self, TThunkRecord& r) { static_cast<TDeskBandForm*>(self)->GetMessageHook(r); }, this);
    if (!getMessageThunk_) RaiseLastOSError(ERROR_NOT_ENOUGH_MEMORY);
    // WH_GETMESSAGE sees messages as they are taken from the thread's queue, where Alt+key presses
    // arrive.
    getMessageHook_ = SetWindowsHookExA(WH_GETMESSAGE, getMessageThunk_, HInstance(), GetCurrentThreadId());
    if (!getMessageHook_) RaiseLastOSError();
    callWndProcThunk_ = MakeCallbackThunk(
        [](void* self, TThunkRecord& r) { static_cast<TDeskBandForm*>(self)->CallWndProcHook(r); }, this);
    if (!callWndProcThunk_) RaiseLastOSError(ERROR_NOT_ENOUGH_MEMORY);
    // WH_CALLWNDPROC sees sent messages before their window procedure runs, where WM_SETFOCUS and
    // the rebar's WM_NOTIFY arrive.
    callWndProcHook_ = SetWindowsHookExA(WH_CALLWNDPROC, callWndProcThunk_, HInstance(), GetCurrentThreadId());
    if (!callWndProcHook_) RaiseLastOSError();
  } catch (...) {
    try {
      RemoveHooks();
    } catch (...) {
      // The installation's own error is the one to raise; a failed clean-up would hide it.
    }
    throw;
  }
}

// The WorkerW subclass is undone first. Each hook is unhooked even if the other fails, only the
// first error code is kept, and the thunks are freed only after both hooks are gone, so no
// installed hook is left calling freed memory.
void TDeskBandForm::RemoveHooks() {
  RestoreWorkerW();
  DWORD failure = 0;
  for (HHOOK* hook : {&getMessageHook_, &callWndProcHook_}) {
    if (!*hook) continue;
    // GetLastError can be zero after a failed unhook, so ERROR_INVALID_HANDLE stands in to keep
    // the failure from being lost.
    if (!UnhookWindowsHookEx(*hook) && !failure) failure = GetLastError() ? GetLastError() : ERROR_INVALID_HANDLE;
    *hook = nullptr;
  }
  FreeCallbackThunk(std::exchange(getMessageThunk_, nullptr));
  FreeCallbackThunk(std::exchange(callWndProcThunk_, nullptr));
  if (failure) RaiseLastOSError(failure);
}

void TDeskBandForm::GetMessageHook(TThunkRecord& r) {
  // Codes other than HC_ACTION must be passed on untouched.
  if (r.Arg1 != HC_ACTION) {
    r.Result = CallNextHookEx(getMessageHook_, r.Arg1, r.Arg2, r.Arg3);
    return;
  }
  try {
    r.Result = 0;
    auto* msg = reinterpret_cast<MSG*>(r.Arg3);
    // An Alt+letter release arrives as WM_SYSKEYUP. When it matches the form's shortcut key and a
    // visible default control exists, the form and that control take focus.
    if (msg && msg->message == WM_SYSKEYUP) {
      char key = 0;
      if (OnGetShortcutKey) OnGetShortcutKey(this, key);
      if (key && msg->wParam == ShortcutKeyCode(key)) {
        TWinControl* control = nullptr;
        if (OnGetDefaultControl) OnGetDefaultControl(this, control);
        if (control && control->Visible()) {
          SetFocus();
          control->SetFocus();
          // Turning the message into WM_NULL stops its target from acting on the key as well, and
          // a Result of 1 keeps the message from being passed to the next hook.
          msg->message = WM_NULL;
          r.Result = 1;
        }
      }
    }
    if (r.Result == 0) r.Result = CallNextHookEx(getMessageHook_, r.Arg1, r.Arg2, r.Arg3);
  } catch (...) {
    // A hook must never throw into the message loop of the shell's thread.
  }
}

void TDeskBandForm::CallWndProcHook(TThunkRecord& r) {
  if (r.Arg1 != HC_ACTION) {
    r.Result = CallNextHookEx(callWndProcHook_, r.Arg1, r.Arg2, r.Arg3);
    return;
  }
  r.Result = 0;
  if (auto* cwp = reinterpret_cast<CWPSTRUCT*>(r.Arg3)) {
    try {
      switch (cwp->message) {
        case WM_SETFOCUS:
          // Sets band focus only when the newly focused window lies inside the form, the band does
          // not already hold focus, and the form is not being destroyed, so the site hears of the
          // change once.
          if (!(ComponentState() & csDestroying) && band_ && !band_->HasFocus() && ContainsWindow(::GetFocus()))
            band_->SetHasFocus(true);
          break;
        case WM_NOTIFY: {
          auto* header = reinterpret_cast<NMHDR*>(cwp->lParam);
          if (!header || !band_) break;
          // Only notifications for this band's ID count. A chevron press opens the form's own
          // menu; a child-size notification records the rebar's control ID in rebarId_.
          if (header->code == RBN_CHEVRONPUSHED && reinterpret_cast<NMREBARCHEVRON*>(header)->wID == band_->BandID())
            ChevronPushed(*cwp);
          else if (header->code == RBN_CHILDSIZE && reinterpret_cast<NMREBARCHILDSIZE*>(header)->wID == band_->BandID())
            rebarId_ = int(header->idFrom);
          break;
        }
        // Entering any menu loop undoes the WorkerW subclass.
        case WM_ENTERMENULOOP: RestoreWorkerW(); break;
        default: break;
      }
    } catch (...) {
      // A hook must never throw into the message loop of the shell's thread.
    }
  }
  // The chain is always continued for HC_ACTION, whether or not the message was handled above.
  r.Result = CallNextHookEx(callWndProcHook_, r.Arg1, r.Arg2, r.Arg3);
}

// ---- chevron menu and WorkerW ----

void TDeskBandForm::ChevronPushed(const CWPSTRUCT& message) {
  auto* chevron = reinterpret_cast<NMREBARCHEVRON*>(message.lParam);
  // The rebar's control ID is recorded here as well, since a chevron press can come before any
  // RBN_CHILDSIZE.
  rebarId_ = int(chevron->hdr.idFrom);
  RECT rc = chevron->rc;
  HWND rebar = chevron->hdr.hwndFrom;
  LRESULT index = SendMessageA(rebar, RB_IDTOINDEX, band_->BandID(), 0);
  // RB_IDTOINDEX gives -1 when the band ID is not in this rebar; no menu is shown then.
  if (index == -1) return;
  // The menu opens at the chevron's bottom-left corner, converted from rebar client coordinates to
  // screen coordinates.
  POINT popupPoint{rc.left, rc.bottom};
  ::ClientToScreen(rebar, &popupPoint);
  RECT band{};
  SendMessageA(rebar, RB_GETRECT, WPARAM(index), reinterpret_cast<LPARAM>(&band));
  // The part of the band left of the chevron, in band coordinates.
  RECT visibleArea{0, 0, rc.left - band.left, band.bottom - band.top};
  FreeChevronMenu();
  // The handler may set chevronMenu_ to a menu, which the form then owns and frees on the next
  // press or on destruction; leaving it null shows nothing.
  if (OnGetChevronMenu) OnGetChevronMenu(this, visibleArea, chevronMenu_);
  if (chevronMenu_) {
    PopupChevronMenu(popupPoint);
    SubclassWorkerW();
  }
}

void TDeskBandForm::PopupChevronMenu(POINT point) {
  if (chevronMenu_) chevronMenu_->Popup(point.x, point.y);
}

void TDeskBandForm::FreeChevronMenu() { FreeAndNil(chevronMenu_); }

HWND TDeskBandForm::FindWorkerWWindow() const {
  // Climbs from the site window through its parents and returns the first whose class name,
  // upper-cased, reads WORKERW; a failed GetClassNameA gives a count of 0 and an empty name.
  for (HWND h = band_ ? band_->SiteWindow() : nullptr; h; h = GetParent(h)) {
    char name[128];
    int n = GetClassNameA(h, name, sizeof name);
    if (cp1250::Upper(std::string(name, size_t(std::max(n, 0)))) == "WORKERW") return h;
  }
  return nullptr;
}

void TDeskBandForm::SubclassWorkerW() {
  // An earlier subclass is undone first, so the saved old procedure is always the window's own and
  // not this form's instance.
  if (workerWProcInstance_) RestoreWorkerW();
  workerWWindow_ = FindWorkerWWindow();
  workerWOldProc_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(workerWWindow_, GWLP_WNDPROC));
  // MakeObjectInstance yields a window procedure that forwards to WorkerWWndProc on this form; it
  // is installed only when both the window and the instance exist.
  workerWProcInstance_ = MakeObjectInstance([this](TMessage& m) { WorkerWWndProc(m); });
  if (workerWWindow_ && workerWProcInstance_)
    SetWindowLongPtrA(workerWWindow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(workerWProcInstance_));
}

void TDeskBandForm::RestoreWorkerW() {
  // Puts the saved procedure back before the instance is freed, so the window never calls into
  // freed memory, then clears all three fields for the next subclass.
  if (!workerWProcInstance_) return;
  if (workerWWindow_) SetWindowLongPtrA(workerWWindow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(workerWOldProc_));
  FreeObjectInstance(std::exchange(workerWProcInstance_, nullptr));
  workerWWindow_ = nullptr;
  workerWOldProc_ = nullptr;
}

void TDeskBandForm::WorkerWWndProc(TMessage& m) {
  if (m.Msg == WM_NOTIFY && m.LParam && band_) {
    auto* header = reinterpret_cast<NMHDR*>(m.LParam);
    if (header->code == RBN_CHEVRONPUSHED && reinterpret_cast<NMREBARCHEVRON*>(header)->wID == band_->BandID()) {
      m.Result = 0;  // the host shows no chevron menu of its own
      return;
    }
  }
  // Every other message goes on to the procedure saved when the subclass was installed.
  m.Result = CallWindowProcA(workerWOldProc_, workerWWindow_, m.Msg, m.WParam, m.LParam);
}

// ---- tabbing ----

TWinControl* TDeskBandForm::FindFirstTabStop(TWinControl* container) const {
  // Depth-first: a nested tab stop inside a child comes before the child itself, and children are
  // searched in their control order.
  for (int i = 0; i < container->ControlCount(); ++i) {
    auto* child = DynamicAs<TWinControl>(container->Controls(i));
    if (!child) continue;
    if (TWinControl* inside = FindFirstTabStop(child)) return inside;
    if (child->TabStop()) return child;
  }
  return nullptr;
}

TWinControl* TDeskBandForm::FindLastTabStop() const {
  // Scans the form's direct children from last to first, searching each one with FindFirstTabStop.
  for (int i = ControlCount() - 1; i >= 0; --i) {
    auto* child = DynamicAs<TWinControl>(Controls(i));
    if (!child) continue;
    if (TWinControl* inside = FindFirstTabStop(child)) return inside;
    if (child->TabStop()) return child;
  }
  return nullptr;
}

// Moves focus one tab stop, then reports whether it wrapped: true when the new active control is
// the first stop (going forward) or the last (going back), or when the form has no controls, so
// the caller can hand focus back to the host.
bool TDeskBandForm::SelectNextTab(bool forward) {
  SelectNext(ActiveControl(), forward, true);
  if (ControlCount() == 0) return true;
  TWinControl* active = ActiveControl();
  return active == (forward ? FindFirstTabStop(const_cast<TDeskBandForm*>(this)) : FindLastTabStop());
}

// ---- window procedure ----

void TDeskBandForm::WndProc(TMessage& m) {
  if (m.Msg == WM_ERASEBKGND) {
    // A minimized window has nothing to erase.
    if (HandleAllocated() && IsIconic(Handle())) return;
    if (!ThemeServicesCreated()) {
      inherited::WndProc(m);
      return;
    }
    // With themes on, the parent's background is painted in, so the band matches the host bar
    // behind it; Result 1 tells Windows the background is erased.
    if (ThemeServices()->ThemesEnabled())
      ThemeServices()->DrawParentBackground(Handle(), reinterpret_cast<HDC>(m.WParam), nullptr);
    // Otherwise the client area takes the form's colour (nothing is drawn in this window system).
    m.Result = 1;
    return;
  }
  inherited::WndProc(m);
}

// ---- IDocHostUIHandler ----

HRESULT TDeskBandForm::QueryInterface(REFIID riid, void** ppv) {
  // Only IUnknown and IDocHostUIHandler are answered, both through the IDocHostUIHandler base.
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IDocHostUIHandler::Iid) return E_NOINTERFACE;
  *ppv = static_cast<IDocHostUIHandler*>(this);
  return S_OK;
}

// S_FALSE lets the browser show its own context menu.
HRESULT TDeskBandForm::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) { return S_FALSE; }

HRESULT TDeskBandForm::GetHostInfo(DOCHOSTUIINFO* info) {
  if (!info) return E_POINTER;
  // The structure is zeroed first, so fields not set below stay zero.
  std::memset(info, 0, sizeof *info);
  info->cbSize = 20;  // the structure's size on the 32-bit platform, which hosts compare
  info->dwFlags = 0;
  info->dwDoubleClick = 0;
  return S_OK;
}

HRESULT TDeskBandForm::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                              IOleInPlaceUIWindow*) {
  // E_NOTIMPL leaves each of these UI requests to the browser's default behaviour.
  return E_NOTIMPL;
}
HRESULT TDeskBandForm::HideUI() { return E_NOTIMPL; }
HRESULT TDeskBandForm::UpdateUI() { return E_NOTIMPL; }
HRESULT TDeskBandForm::EnableModeless(BOOL) { return E_NOTIMPL; }
HRESULT TDeskBandForm::OnDocWindowActivate(BOOL) { return E_NOTIMPL; }
HRESULT TDeskBandForm::OnFrameWindowActivate(BOOL) { return E_NOTIMPL; }
HRESULT TDeskBandForm::ResizeBorder(const RECT*, IOleInPlaceUIWindow*, BOOL) { return E_NOTIMPL; }
HRESULT TDeskBandForm::TranslateAccelerator(MSG*, const GUID*, DWORD) { return E_NOTIMPL; }
HRESULT TDeskBandForm::GetOptionKeyPath(LPOLESTR*, DWORD) { return E_NOTIMPL; }

HRESULT TDeskBandForm::GetDropTarget(IDropTarget*, IDropTarget** replacement) {
  // The out pointers are cleared even though the call is refused, so the caller never reads an
  // uninitialised value.
  if (replacement) *replacement = nullptr;
  return E_NOTIMPL;
}

HRESULT TDeskBandForm::GetExternal(IDispatch** external) {
  if (external) *external = nullptr;
  return E_NOTIMPL;
}

HRESULT TDeskBandForm::TranslateUrl(DWORD, OLECHAR*, OLECHAR**) { return E_NOTIMPL; }

HRESULT TDeskBandForm::FilterDataObject(IDataObject*, IDataObject** replacement) {
  if (replacement) *replacement = nullptr;
  return E_NOTIMPL;
}
