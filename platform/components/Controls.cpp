/*
 * Implements the base of the control tree: TControl for every control, and TWinControl for
 * controls that own a window and hold child controls. A locked process-wide map from window handle
 * to TWinControl is filled on WM_NCCREATE and emptied on WM_NCDESTROY or DestroyHandle, so
 * ControlWindowProc can route each window message to the control's replaceable WindowProc, which
 * normally calls WndProc. Windows are created lazily through Handle(): parents before children,
 * each class name registered once. Controls without a window get their mouse messages from their
 * parent, shifted to their own corner. Keys pass through the parent form for preview, dialog keys
 * and accelerators, and tab order comes from each parent's tab list.
 */
#include "platform/components/Controls.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/components/ControlPainting.h"
#include "platform/components/Forms.h"
#include "platform/components/Menus.h"
#include "platform/components/ModuleTeardown.h"
#include "platform/runtime/Cp1250.h"
#include "platform/winapi/Input.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/MessageQueue.h"

namespace {

// Shared by all threads under `lock`: the live windows with their controls, and every class name
// registered so far, so each name is registered only once and can be unregistered at unload.
struct ControlMap {
  std::mutex lock;
  std::unordered_map<HWND, TWinControl*> controls;
  std::set<std::string> classes;
};

HINSTANCE ModuleInstance();

// The map is allocated on the first call and lives until the module-unload callback at the Tables
// stage, which unregisters each recorded class name and then deletes the map.
ControlMap& CM() {
  static ControlMap* m = [] {
    auto* map = new ControlMap;
    AtModuleUnload(TUnloadStage::Tables, [map] {
      for (const std::string& name : map->classes) UnregisterClassA(name.c_str(), ModuleInstance());
      delete map;
    });
    return map;
  }();
  return *m;
}

// Each copy of this library (one per deliverable) registers its window classes under an instance of its
// own, so that two copies in one process keep their windows apart.
const char g_moduleTag = 0;
// The address of g_moduleTag differs in each copy of the library. The same value is passed to
// RegisterClassA, CreateWindowExA and UnregisterClassA, and the three must agree for a class to be
// found.
HINSTANCE ModuleInstance() { return reinterpret_cast<HINSTANCE>(const_cast<char*>(&g_moduleTag)); }

// GET_X_LPARAM sign-extends, so negative coordinates survive; LParamOf keeps the low 16 bits, and
// -3 packs as 0xFFFD, which reads back as -3.
POINT PointOf(LPARAM l) { return POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}; }

LPARAM LParamOf(POINT p) { return MAKELPARAM(WORD(p.x), WORD(p.y)); }

bool IsMouseMessage(UINT msg) { return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST; }

}  // namespace

// Shift and Ctrl come from GetKeyState, where the high bit means the key is down. Alt comes from
// bit 29 of the key message's lParam, so it reflects that message.
TShiftState KeyDataToShiftState(LPARAM keyData) {
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) & 0x8000) s |= ssShift;
  if (GetKeyState(VK_CONTROL) & 0x8000) s |= ssCtrl;
  if (keyData & (LPARAM(1) << 29)) s |= ssAlt;
  return s;
}

// Unlike KeyDataToShiftState, all three modifiers come from GetKeyState here, including Alt
// through VK_MENU.
TShiftState KeyboardShiftState() {
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) & 0x8000) s |= ssShift;
  if (GetKeyState(VK_CONTROL) & 0x8000) s |= ssCtrl;
  if (GetKeyState(VK_MENU) & 0x8000) s |= ssAlt;
  return s;
}

// Only the first single '&' counts; "&&" is a literal ampersand and is skipped. Both sides are
// upper-cased through cp1250. Example: "Save &As" with key 'a' gives 'A' == 'A', so true. "R&&D"
// has no accelerator, so false, and a trailing '&' is never read because the loop stops one
// character early.
bool IsAccel(WPARAM key, const std::string& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return cp1250::ToUpperByte(static_cast<unsigned char>(caption[i + 1])) ==
           cp1250::ToUpperByte(static_cast<unsigned char>(key));
  }
  return false;
}

void RaiseCannotFocus() { throw EInvalidOperation("Cannot focus a disabled or invisible window"); }

// A limit of zero or below means no limit. Min is applied before max, so if MinWidth is 100 and
// MaxWidth is 80, a width of 50 becomes 100 and then 80.
void TSizeConstraints::Apply(int* width, int* height) const {
  if (MinWidth > 0 && *width < MinWidth) *width = MinWidth;
  if (MaxWidth > 0 && *width > MaxWidth) *width = MaxWidth;
  if (MinHeight > 0 && *height < MinHeight) *height = MinHeight;
  if (MaxHeight > 0 && *height > MaxHeight) *height = MaxHeight;
}

// ---- TControl ----

TControl::TControl(TComponent* owner) : TComponent(owner), font_(new TFont), constraints_(new TSizeConstraints) {
  // Font edits reach FontChanged through this hook, which turns off parentFont_ unless the
  // parent's font is being copied in.
  font_->OnChange = [this](TObject*) { FontChanged(); };
  // Perform and ControlWindowProc both go through WindowProc, so replacing it intercepts every
  // message before WndProc.
  WindowProc = [this](TMessage& m) { WndProc(m); };
}

TControl::~TControl() {
  if (parent_) parent_->RemoveControl(this);
  if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
  font_->Free();
  constraints_->Free();
}

// Detaching here runs the parent's RemoveControl before any destructor. The destructor's own
// RemoveControl then finds parent_ null.
void TControl::BeforeDestruction() {
  SetParent(nullptr);
  inherited::BeforeDestruction();
}

void TControl::Notification(TComponent* component, TOperation operation) {
  inherited::Notification(component, operation);
  // Drops the pointer when the menu is freed first, so later right-clicks do not use it.
  if (operation == opRemove && component == popupMenu_) popupMenu_ = nullptr;
}

// parent_ is set or cleared only by InsertControl and RemoveControl; this method just routes
// between them.
void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (parent_) parent_->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Constraints are applied first, so the no-change test and the stored size both use the clamped
  // values.
  constraints_->Apply(&width, &height);
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  bool resized = width != width_ || height != height_;
  left_ = left, top_ = top, width_ = width, height_ = height;
  BoundsChanged();
  // A windowed control that has a window skips the layout steps here; its WMWindowPosChanged does
  // them once the window has moved.
  if (!IsWindowed() || !static_cast<TWinControl*>(this)->HandleAllocated()) {
    RequestAlign();
    // A resized windowed control lays out its own children in its new client rectangle.
    if (resized && IsWindowed()) static_cast<TWinControl*>(this)->Realign();
    if (resized) Resize();
    Invalidate();
  }
}

// Keeps the current non-client width: with width 200 and a client width of 196,
// SetClientWidth(300) sets the width to 304.
void TControl::SetClientWidth(int v) { SetWidth(v + (width_ - ClientWidth())); }

void TControl::SetClientHeight(int v) { SetHeight(v + (height_ - ClientHeight())); }

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  RequestAlign();
}

void TControl::RequestAlign() {
  // Skipped while the parent is laying out its children, because AlignControls calls SetBounds on
  // each child and would otherwise start again.
  if (parent_ && !parent_->aligning_) parent_->Realign();
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::SetVisible(bool value) {
  if (value == visible_) return;
  VisibleChanging();
  visible_ = value;
  Perform(CM_VISIBLECHANGED, value, 0);
  // The parent reflows, because AlignControls skips hidden controls and gives their space to the
  // others.
  RequestAlign();
}

// True only if this control and every ancestor are visible. A control with no parent is not
// showing; TWinControl overrides this with the window's own state.
bool TControl::Showing() const { return visible_ && parent_ && parent_->Showing(); }

void TControl::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

void TControl::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  Perform(CM_TEXTCHANGED, 0, 0);
}

void TControl::FontChanged() {
  if (!applyingParentFont_) parentFont_ = false;
  Perform(CM_FONTCHANGED, 0, 0);
}

// The copy goes through Assign. Its change notice reaches FontChanged with applyingParentFont_
// set, so parentFont_ stays true.
void TControl::SetParentFont(bool value) {
  parentFont_ = value;
  if (value && parent_) {
    applyingParentFont_ = true;
    font_->Assign(parent_->Font());
    applyingParentFont_ = false;
  }
}

void TControl::SetColor(TColor color) {
  // An explicit colour always ends parent-colour inheritance, even when it equals the current
  // colour.
  parentColor_ = false;
  if (color == color_) return;
  color_ = color;
  Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetParentColor(bool value) {
  parentColor_ = value;
  if (value && parent_) {
    color_ = parent_->Color();
    Perform(CM_COLORCHANGED, 0, 0);
  }
}

void TControl::SetShowHint(bool value) {
  showHint_ = value;
  parentShowHint_ = false;
}

void TControl::SetParentShowHint(bool value) {
  parentShowHint_ = value;
  if (value && parent_) showHint_ = parent_->ShowHint();
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
  // The free notification is moved to the new menu, so Notification clears popupMenu_ if that menu
  // is freed first.
  if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
  popupMenu_ = menu;
  if (menu) menu->FreeNotification(this);
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Runs synchronously through WindowProc and needs no window. Result starts at 0 and is whatever
  // the handlers leave in it.
  TMessage m{msg, wParam, lParam, 0};
  WindowProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
      // csClicked is set only for controls with csClickEvents. On release, Click fires only if the
      // press was seen and the point lies in the client rectangle. Example: an 80x25 control
      // released at (85,10) gets MouseUp but no Click.
      if (controlStyle_ & csClickEvents) controlState_ |= csClicked;
      controlState_ |= csLButtonDown;
      MouseDown(mbLeft, KeyboardShiftState() | ssLeft, GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
      return;
    case WM_LBUTTONUP: {
      controlState_ &= ~csLButtonDown;
      bool clicked = controlState_ & csClicked;
      controlState_ &= ~csClicked;
      POINT p = PointOf(m.LParam);
      MouseUp(mbLeft, KeyboardShiftState(), p.x, p.y);
      RECT r = ClientRect();
      if (clicked && p.x >= 0 && p.y >= 0 && p.x < r.right && p.y < r.bottom) Click();
      return;
    }
    case WM_LBUTTONDBLCLK:
      if (controlStyle_ & csDoubleClicks) DblClick();
      return;
    case WM_RBUTTONDOWN:
      MouseDown(mbRight, KeyboardShiftState() | ssRight, GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
      return;
    case WM_RBUTTONUP: {
      POINT p = PointOf(m.LParam);
      MouseUp(mbRight, KeyboardShiftState(), p.x, p.y);
      // The popup opens at the release point converted to screen coordinates, and the menu is told
      // which control opened it.
      if (popupMenu_ && popupMenu_->AutoPopup()) {
        POINT s = ClientToScreen(p);
        popupMenu_->SetPopupComponent(this);
        popupMenu_->Popup(s.x, s.y);
      }
      return;
    }
    case WM_MOUSEMOVE:
      if (OnMouseMove) OnMouseMove(this, KeyboardShiftState(), GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
      return;
    case CM_PARENTFONTCHANGED:
      if (parentFont_ && parent_) {
        applyingParentFont_ = true;
        font_->Assign(parent_->Font());
        applyingParentFont_ = false;
      }
      return;
    case CM_PARENTCOLORCHANGED:
      if (parentColor_ && parent_) color_ = parent_->Color();
      return;
    case CM_ENABLEDCHANGED:
    case CM_TEXTCHANGED:
    case CM_COLORCHANGED:
    // Property changes without their own handling just repaint the control.
    case CM_FONTCHANGED: Invalidate(); return;
    default: DefaultHandler(m);
  }
}

void TControl::DefaultHandler(TMessage& m) { m.Result = 0; }

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

// A windowless control invalidates its bounds in the parent's window. With no window to draw in,
// nothing happens.
void TControl::Invalidate() {
  if (IsWindowed()) {
    auto* w = static_cast<TWinControl*>(this);
    if (w->HandleAllocated()) InvalidateRect(w->Handle(), nullptr, TRUE);
  } else if (parent_ && parent_->HandleAllocated()) {
    RECT r = BoundsRect();
    InvalidateRect(parent_->Handle(), &r, TRUE);
  }
}

void TControl::BringToFront() {
  if (!parent_) return;
  // controls_ order is the z-order: painting and ControlAtPos treat the last entry as the topmost,
  // so moving to the end brings the control to the front.
  auto& list = parent_->controls_;
  std::erase(list, this);
  list.push_back(this);
  if (IsWindowed() && static_cast<TWinControl*>(this)->HandleAllocated())
    SetWindowPos(static_cast<TWinControl*>(this)->Handle(), HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TControl::SendToBack() {
  if (!parent_) return;
  auto& list = parent_->controls_;
  std::erase(list, this);
  list.insert(list.begin(), this);
  if (IsWindowed() && static_cast<TWinControl*>(this)->HandleAllocated())
    SetWindowPos(static_cast<TWinControl*>(this)->Handle(), HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Asking a windowed control calls Handle(), which creates its window if it has none. A windowless
// control adds its own offset and asks its parent; with no parent, the offset point is returned.
POINT TControl::ClientToScreen(POINT p) const {
  if (IsWindowed()) {
    auto* w = const_cast<TWinControl*>(static_cast<const TWinControl*>(this));
    ::ClientToScreen(w->Handle(), &p);
    return p;
  }
  POINT q{p.x + left_, p.y + top_};
  return parent_ ? parent_->ClientToScreen(q) : q;
}

POINT TControl::ScreenToClient(POINT p) const {
  if (IsWindowed()) {
    auto* w = const_cast<TWinControl*>(static_cast<const TWinControl*>(this));
    ::ScreenToClient(w->Handle(), &p);
    return p;
  }
  POINT q = parent_ ? parent_->ScreenToClient(p) : p;
  return POINT{q.x - left_, q.y - top_};
}

// ---- TWinControl ----

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // A parent frees the controls it still holds, whoever owns them.
  while (!controls_.empty()) {
    // Children go last first, and each is detached before Free, so its destructor finds parent_
    // null and does not call back into this list.
    TControl* c = controls_.back();
    RemoveControl(c);
    c->Free();
  }
  DestroyHandle();
}

void TWinControl::BeforeDestruction() {
  // The form is told first, so it can drop any reference to this control, such as a focused
  // control.
  if (TCustomForm* form = GetParentForm(this); form && form != this) form->ControlGoing(this);
  inherited::BeforeDestruction();
}

TWinControl* FindControl(HWND hwnd) {
  if (!hwnd) return nullptr;
  std::lock_guard g(CM().lock);
  auto it = CM().controls.find(hwnd);
  return it == CM().controls.end() ? nullptr : it->second;
}

LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // lpCreateParams carries the control that CreateWnd passed to CreateWindowExA. The window is
  // mapped at WM_NCCREATE, so later creation messages reach the control, and handle_ is set before
  // CreateWindowExA returns. Messages before it go to DefWindowProcA.
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    auto* control = static_cast<TWinControl*>(cs->lpCreateParams);
    if (control) {
      std::lock_guard g(CM().lock);
      CM().controls[hwnd] = control;
      control->handle_ = hwnd;
    }
  }
  TWinControl* control = FindControl(hwnd);
  if (!control) return DefWindowProcA(hwnd, msg, wParam, lParam);
  TMessage m{msg, wParam, lParam, 0};
  try {
    control->WindowProc(m);
  } catch (...) {
    // Exceptions from handlers are handed to the application here and never unwind through the
    // system's window procedure.
    ApplicationHandleException(control);
  }
  if (msg == WM_NCDESTROY) {
    std::lock_guard g(CM().lock);
    CM().controls.erase(hwnd);
    // handle_ is cleared only if it still names this window; it may already hold a newer one.
    if (control->handle_ == hwnd) control->handle_ = nullptr;
  }
  return m.Result;
}

HWND TWinControl::Handle() {
  if (!handle_) CreateHandleNow();
  return handle_;
}

// The parent is looked up through its handle_ field, not Handle(). CreateHandleNow makes the
// parent's window before the child's. parentWindow_ serves only controls with no parent.
void TWinControl::CreateParams(TCreateParams& p) {
  p.Caption = text_;
  p.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (visible_) p.Style |= WS_VISIBLE;
  if (!enabled_) p.Style |= WS_DISABLED;
  if (tabStop_) p.Style |= WS_TABSTOP;
  p.X = left_, p.Y = top_, p.Width = width_, p.Height = height_;
  p.WndParent = parent_ ? parent_->handle_ : parentWindow_;
  p.WinClassName = ClassName();
  p.WindowClassStyle = CS_DBLCLKS;
}

void TWinControl::CreateHandleNow() {
  if (handle_) return;
  // Making the parent's window also makes its windowed children, this control among them, hence
  // the second check.
  if (parent_) parent_->Handle();
  if (handle_) return;  // made while the parent made its children
  controlState_ |= csCreating;
  try {
    CreateWnd();
  } catch (...) {
    controlState_ &= ~csCreating;
    throw;
  }
  controlState_ &= ~csCreating;
  // The loop runs over a copy because creating a child's window can change controls_. Once every
  // window exists, Realign lays the children out in the real client rectangle.
  for (TControl* c : std::vector<TControl*>(controls_))
    if (c->IsWindowed()) static_cast<TWinControl*>(c)->CreateHandleNow();
  CreateHandleDone();
  Realign();
}

void TWinControl::CreateWnd() {
  TCreateParams p;
  CreateParams(p);
  // A child window needs a parent window: one from parent_ or, for a control with no parent, from
  // parentWindow_.
  if ((p.Style & WS_CHILD) && !p.WndParent) throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  {
    std::lock_guard g(CM().lock);
    if (!CM().classes.count(p.WinClassName)) {
      // Each ClassName() becomes its own window class. CS_DBLCLKS is set by default so
      // WM_LBUTTONDBLCLK reaches WndProc.
      WNDCLASSA wc{};
      wc.style = p.WindowClassStyle;
      wc.lpfnWndProc = ControlWindowProc;
      wc.lpszClassName = p.WinClassName.c_str();
      wc.hInstance = ModuleInstance();
      RegisterClassA(&wc);
      CM().classes.insert(p.WinClassName);
    }
  }
  HWND h = CreateWindowExA(p.ExStyle, p.WinClassName.c_str(), p.Caption.c_str(), p.Style, p.X, p.Y, p.Width, p.Height,
                           p.WndParent, nullptr, ModuleInstance(), this);
  if (!h) RaiseLastOSError();
}

// DestroyWindow sends WM_NCDESTROY, and ControlWindowProc then removes the map entry and clears
// handle_.
void TWinControl::DestroyWnd() {
  if (handle_) DestroyWindow(handle_);
}

void TWinControl::DestroyHandle() {
  if (!handle_) return;
  // Children's windows are destroyed first, depth first, before this control's own window.
  for (TControl* c : controls_)
    if (c->IsWindowed()) static_cast<TWinControl*>(c)->DestroyHandle();
  DestroyWnd();
  std::lock_guard g(CM().lock);
  if (handle_) CM().controls.erase(handle_);
  handle_ = nullptr;
}

void TWinControl::RecreateWnd() {
  if (!handle_) return;
  // Focus is checked before the window goes away and restored to the new window. csRecreating is
  // set during both the destroy and the create steps.
  bool hadFocus = Focused();
  controlState_ |= csRecreating;
  DestroyHandle();
  try {
    CreateHandleNow();
  } catch (...) {
    controlState_ &= ~csRecreating;
    throw;
  }
  controlState_ &= ~csRecreating;
  if (hadFocus) ::SetFocus(handle_);
}

void TWinControl::SetParentWindow(HWND window) {
  // With a parent, the value is only stored; it is used only by controls without a parent.
  if (parent_ || window == parentWindow_) {
    parentWindow_ = window;
    return;
  }
  // A window that already has a parent window moves to the new one in place. Otherwise the window
  // is destroyed, and the next Handle() creates it under the new parent window.
  if (handle_ && parentWindow_ && window) {
    parentWindow_ = window;
    ::SetParent(handle_, window);
    return;
  }
  DestroyHandle();
  parentWindow_ = window;
}

void TWinControl::InsertControl(TControl* control) {
  // parent_ is set first, so the font and colour messages below can read the new parent.
  control->parent_ = this;
  controls_.push_back(control);
  if (control->IsWindowed()) tabList_.push_back(static_cast<TWinControl*>(control));
  control->Perform(CM_PARENTFONTCHANGED, 0, 0);
  control->Perform(CM_PARENTCOLORCHANGED, 0, 0);
  if (control->parentShowHint_) control->showHint_ = showHint_;
  // The child's window is made at once only if this control already has one; otherwise it is made
  // when this control's window is.
  if (handle_ && control->IsWindowed()) static_cast<TWinControl*>(control)->CreateHandleNow();
  if (control->align_ != alNone) Realign();
  control->Invalidate();
}

void TWinControl::RemoveControl(TControl* control) {
  // A control that is not a child here is ignored.
  auto it = std::find(controls_.begin(), controls_.end(), control);
  if (it == controls_.end()) return;
  if (TCustomForm* form = GetParentForm(this)) form->ControlGoing(control);
  if (control->IsWindowed()) {
    auto* w = static_cast<TWinControl*>(control);
    w->DestroyHandle();
    std::erase(tabList_, w);
  }
  // The child invalidates its area while parent_ still points here, so the parent's area repaints.
  control->Invalidate();
  controls_.erase(std::find(controls_.begin(), controls_.end(), control));
  control->parent_ = nullptr;
  if (control->align_ != alNone) Realign();
}

bool TWinControl::ContainsControl(TControl* control) const {
  // Walks up from `control`, so a control counts as containing itself.
  for (TControl* c = control; c; c = c->Parent())
    if (c == this) return true;
  return false;
}

TControl* TWinControl::ControlAtPos(POINT p, bool allowDisabled, bool allowWinControls) const {
  // Scans from the topmost child down and takes the first hit. `p` is in this control's client
  // coordinates, and bounds are half-open: right and bottom are excluded.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    if (c->IsWindowed() && !allowWinControls) continue;
    if (!c->Visible() || (!c->Enabled() && !allowDisabled)) continue;
    RECT r = c->BoundsRect();
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return c;
  }
  return nullptr;
}

void TWinControl::Broadcast(TMessage& m) {
  // Stops at the first child that sets a nonzero Result; the copy guards against handlers that
  // change the list.
  for (TControl* c : std::vector<TControl*>(controls_)) {
    c->WindowProc(m);
    if (m.Result) return;
  }
}

void TWinControl::Realign() {
  RECT r = ClientRect();
  AlignControls(nullptr, r);
}

void TWinControl::AlignControls(TControl*, RECT& rect) {
  if (aligning_) return;
  aligning_ = true;
  // All alTop children are placed first, then alBottom, alLeft, alRight and alClient, each kind in
  // controls_ order, each taking from what remains of `rect`. Example: client area 300x200, a top
  // child of height 30 takes (0,0,300,30), a left child of width 50 takes (0,30,50,200), and the
  // client child gets (50,30,300,200). `rect` ends as the unused remainder.
  for (TAlign kind : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TControl* c : controls_) {
      if (c->align_ != kind || !c->visible_) continue;
      int w = rect.right - rect.left, h = rect.bottom - rect.top;
      switch (kind) {
        case alTop:
          c->SetBounds(rect.left, rect.top, w, c->height_);
          rect.top += c->height_;
          break;
        case alBottom:
          c->SetBounds(rect.left, rect.bottom - c->height_, w, c->height_);
          rect.bottom -= c->height_;
          break;
        case alLeft:
          c->SetBounds(rect.left, rect.top, c->width_, h);
          rect.left += c->width_;
          break;
        case alRight:
          c->SetBounds(rect.right - c->width_, rect.top, c->width_, h);
          rect.right -= c->width_;
          break;
        default: c->SetBounds(rect.left, rect.top, w, h); break;
      }
    }
  }
  aligning_ = false;
}

int TWinControl::TabOrder() const {
  if (!parent_) return -1;
  auto& list = parent_->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  // The position is in the parent's tab list; it is -1 with no parent or for a windowless control.
  return it == list.end() ? -1 : int(it - list.begin());
}

void TWinControl::SetTabOrder(int order) {
  if (!parent_) return;
  auto& list = parent_->tabList_;
  std::erase(list, this);
  // The index is clamped: with three other entries, an order of 10 puts the control last, at index
  // 3.
  order = std::clamp(order, 0, int(list.size()));
  list.insert(list.begin() + order, this);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) {
  // Pre-order: each control is followed by all of its descendants, so tabbing walks into nested
  // containers.
  for (TWinControl* c : tabList_) {
    list.push_back(c);
    c->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool forward, bool checkTabStop, bool checkParent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int n = int(list.size());
  auto found = std::find(list.begin(), list.end(), current);
  // If current is not in the list, the start is chosen so the first step lands on index 0 going
  // forward or on n-1 going back. Example: with n=4 going forward, start is 3, so i is 0. After a
  // full cycle with no match, null is returned; current itself is the last candidate.
  int start = found == list.end() ? (forward ? n - 1 : 0) : int(found - list.begin());
  int i = start;
  do {
    i = forward ? (i + 1) % n : (i + n - 1) % n;
    TWinControl* c = list[size_t(i)];
    if (c->CanFocus() && (!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this)) return c;
  } while (i != start);
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool forward, bool checkTabStop) {
  // The parent is checked only when tab stops are not: without the tab-stop rule, only direct
  // children qualify.
  if (TWinControl* next = FindNextControl(current, forward, checkTabStop, !checkTabStop)) next->SetFocus();
}

bool TWinControl::Focused() const { return handle_ && GetFocus() == handle_; }

// Outside a form only the control's own flags count. Inside one, the form and every ancestor up to
// it must be visible and enabled.
bool TWinControl::CanFocus() const {
  TCustomForm* form = GetParentForm(const_cast<TWinControl*>(this));
  if (!form) return visible_ && enabled_;
  if (!form->Visible() || !form->Enabled()) return false;
  for (const TControl* c = this; c && c != form; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

void TWinControl::SetFocus() {
  // Inside a form, the form decides the focus. Without one, a hidden or disabled control throws,
  // and Handle() may create the window.
  if (TCustomForm* form = GetParentForm(this)) {
    form->FocusControl(this);
    return;
  }
  if (!visible_ || !enabled_) RaiseCannotFocus();
  ::SetFocus(Handle());
}

void TWinControl::SetParentBackground(bool v) {
  if (v)
    controlStyle_ |= csParentBackground;
  else
    controlStyle_ &= ~csParentBackground;
  Invalidate();
}

bool TWinControl::Showing() const { return handle_ && IsWindowVisible(handle_); }

void TWinControl::UpdateShowing() {
  if (!handle_) {
    // With no window yet, one is created only if the control should be visible and its parent
    // already has a window.
    if (visible_ && parent_ && parent_->HandleAllocated()) CreateHandleNow();
    return;
  }
  // The state is compared with the WS_VISIBLE style bit, not IsWindowVisible, so hidden ancestors
  // do not count.
  bool shown = GetWindowLongPtrA(handle_, GWL_STYLE) & WS_VISIBLE;
  if (visible_ == shown) return;
  ShowWindow(handle_, visible_ ? SW_SHOWNOACTIVATE : SW_HIDE);
  Perform(CM_SHOWINGCHANGED, 0, 0);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  if (!handle_) {
    TControl::SetBounds(left, top, width, height);
    return;
  }
  constraints_->Apply(&width, &height);
  // With a window, only SetWindowPos runs; the fields change later, in WMWindowPosChanged.
  SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinControl::BoundsChanged() {}

RECT TWinControl::ClientRect() const {
  RECT r{0, 0, width_, height_};
  if (handle_) {
    GetClientRect(handle_, &r);
    return r;
  }
  // Without a window yet: the frame its window will have.
  TCreateParams p;
  const_cast<TWinControl*>(this)->CreateParams(p);
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, p.Style, FALSE, p.ExStyle);
  r.right = std::max<LONG>(0, width_ - (frame.right - frame.left));
  r.bottom = std::max<LONG>(0, height_ - (frame.bottom - frame.top));
  return r;
}

void TWinControl::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  if (handle_) SetWindowTextA(handle_, text.c_str());
  Perform(CM_TEXTCHANGED, 0, 0);
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

bool TWinControl::DoKeyDown(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  // A form with KeyPreview sees the key first, and if it consumes the key, this control never
  // does.
  if (form && form != this && form->KeyPreview() && form->DoKeyDown(m)) return true;
  WORD key = WORD(m.WParam);
  KeyDown(key, KeyDataToShiftState(m.LParam));
  // A handler may change the key or set it to 0. The value is written back so DefaultHandler sees
  // it, and 0 counts as consumed.
  m.WParam = key;
  return key == 0;
}

bool TWinControl::DoKeyUp(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyUp(m)) return true;
  WORD key = WORD(m.WParam);
  KeyUp(key, KeyDataToShiftState(m.LParam));
  m.WParam = key;
  return key == 0;
}

bool TWinControl::DoKeyPress(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyPress(m)) return true;
  char key = char(m.WParam);
  KeyPress(key);
  // Bytes of 0x80 and above go back through unsigned char so they do not sign-extend into WParam.
  m.WParam = WPARAM(static_cast<unsigned char>(key));
  return key == 0;
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_SETFOCUS: WMSetFocus(m); return;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN: CNKeyDown(m); return;
    case CN_CHAR:
    case CN_SYSCHAR: CNChar(m); return;
    case CN_KEYUP: m.Result = 0; return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: WMKeyDown(m); return;
    case WM_KEYUP:
    case WM_SYSKEYUP: WMKeyUp(m); return;
    case WM_CHAR: WMChar(m); return;
    case WM_GETDLGCODE: m.Result = DialogCode(); return;
    case WM_WINDOWPOSCHANGED: WMWindowPosChanged(m); return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE: WMMouse(m); return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
    case CM_FOCUSCHANGED: Broadcast(m); return;
    case CM_ENTER: DoEnter(); return;
    case CM_EXIT: DoExit(); return;
    case CM_ENABLEDCHANGED: CMEnabledChanged(); return;
    case CM_VISIBLECHANGED: UpdateShowing(); return;
    case CM_FONTCHANGED:
    case CM_COLORCHANGED: CMFontOrColorChanged(m); return;
    case CM_RECREATEWND: RecreateWnd(); return;
    case WM_COMMAND:
    case WM_NOTIFY: WMCommandOrNotify(m); return;
    case WM_CONTEXTMENU: WMContextMenu(m); return;
    default: Unhandled(m); return;
  }
}

void TWinControl::WMSetFocus(TMessage& m) {
  if (TCustomForm* form = GetParentForm(this)) form->SetFocusedControl(this);
  DefaultHandler(m);
}

void TWinControl::CNKeyDown(TMessage& m) {
  m.Result = 1;
  // Result 1 means the key is taken. A parent claiming it through CM_CHILDKEY ends processing.
  if (Perform(CM_CHILDKEY, m.WParam, reinterpret_cast<LPARAM>(this))) return;
  LRESULT mask = 0;
  switch (m.WParam) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN:
    case VK_ESCAPE: mask = DLGC_WANTALLKEYS; break;
  }
  // Tab, arrows, Enter and Escape go to the form as dialog keys unless the control wants them,
  // through CM_WANTSPECIALKEY or its DialogCode. Example: Tab in a control without DLGC_WANTTAB
  // goes to the form; if the form handles it, Result stays 1, otherwise it is reset to 0.
  if (mask && !Perform(CM_WANTSPECIALKEY, m.WParam, 0) && !(DialogCode() & mask)) {
    TCustomForm* form = GetParentForm(this);
    if (form && form->Perform(CM_DIALOGKEY, m.WParam, m.LParam)) return;
  }
  m.Result = 0;
}

void TWinControl::CNChar(TMessage& m) {
  // Accelerators: Alt with a letter, or a letter where the focused control takes no characters.
  m.Result = 0;
  // Alt+letter always reaches the form as an accelerator check. A plain character does only if the
  // control does not report DLGC_WANTCHARS.
  TCustomForm* form = GetParentForm(this);
  if (form && (m.Msg == CN_SYSCHAR || !(DialogCode() & DLGC_WANTCHARS)) &&
      form->Perform(CM_DIALOGCHAR, m.WParam, m.LParam))
    m.Result = 1;
}

void TWinControl::WMKeyDown(TMessage& m) {
  if (!DoKeyDown(m)) DefaultHandler(m);
}

void TWinControl::WMKeyUp(TMessage& m) {
  if (!DoKeyUp(m)) DefaultHandler(m);
}

void TWinControl::WMChar(TMessage& m) {
  if (!DoKeyPress(m)) DefaultHandler(m);
}

// The default handler runs first, then the real position is read back, converted into the parent's
// client coordinates unless the window is top-level.
void TWinControl::WMWindowPosChanged(TMessage& m) {
  DefaultHandler(m);
  RECT wr;
  GetWindowRect(handle_, &wr);
  POINT p{wr.left, wr.top};
  if (HWND parent = GetAncestor(handle_, GA_PARENT); parent && parent != GetDesktopWindow())
    ::ScreenToClient(parent, &p);
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  bool resized = w != width_ || h != height_;
  bool moved = p.x != left_ || p.y != top_;
  left_ = p.x, top_ = p.y, width_ = w, height_ = h;
  // A resize lays out the children; a resize or move lets the parent reflow its siblings; a resize
  // then raises OnResize.
  if (resized) Realign();
  if (resized || moved) RequestAlign();
  if (resized) Resize();
}

void TWinControl::WMMouse(TMessage& m) {
  // A windowless child under the point gets the message with coordinates relative to its own
  // corner. Example: a child at (10,20) clicked at (15,25) gets (5,5). Disabled windowless
  // children are skipped, so the click falls to this control.
  if (TControl* c = ControlAtPos(PointOf(m.LParam), false)) {
    POINT p = PointOf(m.LParam);
    p.x -= c->Left(), p.y -= c->Top();
    m.Result = c->Perform(m.Msg, m.WParam, LParamOf(p));
    return;
  }
  // Only clicks that no windowless child took give focus, and only to a focusable tab stop.
  if (m.Msg == WM_LBUTTONDOWN && !Focused() && CanFocus() && tabStop_) SetFocus();
  TControl::WndProc(m);
}

void TWinControl::CMEnabledChanged() {
  if (handle_) EnableWindow(handle_, enabled_);
}

void TWinControl::CMFontOrColorChanged(TMessage& m) {
  // Children are told their parent's font or colour changed; each applies it only if its
  // parentFont_ or parentColor_ flag is set.
  TMessage notify{m.Msg == CM_FONTCHANGED ? CM_PARENTFONTCHANGED : CM_PARENTCOLORCHANGED, 0, 0, 0};
  for (TControl* c : controls_) c->WindowProc(notify);
  Invalidate();
}

void TWinControl::WMCommandOrNotify(TMessage& m) {
  // Notifications of a child control go back to it (CN_COMMAND, CN_NOTIFY), through its WindowProc.
  HWND from = m.Msg == WM_COMMAND ? reinterpret_cast<HWND>(m.LParam)
              : m.LParam          ? reinterpret_cast<NMHDR*>(m.LParam)->hwndFrom
                                  : nullptr;
  // Notifications from a known child window come back to that child as CN_ messages. Those from
  // this control itself, from unknown windows or with no sender go to the default handler.
  if (TWinControl* source = FindControl(from); source && source != this) {
    m.Result = source->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
    return;
  }
  DefaultHandler(m);
}

void TWinControl::WMContextMenu(TMessage& m) {
  if (popupMenu_ && popupMenu_->AutoPopup()) {
    popupMenu_->SetPopupComponent(this);
    // WM_CONTEXTMENU carries screen coordinates, so they pass to Popup unchanged.
    popupMenu_->Popup(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
    return;
  }
  DefaultHandler(m);
}

void TWinControl::Unhandled(TMessage& m) {
  // System messages go to the window's default handling, except mouse messages. Those, and all CM_
  // messages, go through TControl::WndProc, whose default case comes back to DefaultHandler.
  if (m.Msg < CM_BASE && !IsMouseMessage(m.Msg))
    DefaultHandler(m);
  else
    TControl::WndProc(m);
}

void TWinControl::DefaultHandler(TMessage& m) {
  // WM_PAINT is painted by this library, and the painting calls BeginPaint and EndPaint. Other
  // system messages go to DefWindowProcA, and CM_ messages or calls without a window return 0.
  if (handle_ && m.Msg == WM_PAINT) {
    PaintWindowedControl(this);
    m.Result = 0;
  } else if (handle_ && m.Msg < CM_BASE)
    m.Result = DefWindowProcA(handle_, m.Msg, m.WParam, m.LParam);
  else
    m.Result = 0;
}

TCustomControl::~TCustomControl() {
  if (canvas_) canvas_->Free();
}

TCanvas* TCustomControl::Canvas() {
  if (!canvas_) canvas_ = new TCanvas;
  // The font is copied from the control on every call, so drawing always uses the control's
  // current font.
  canvas_->Font()->Assign(font_);
  return canvas_;
}

TGraphicControl::~TGraphicControl() {
  if (canvas_) canvas_->Free();
}

TCanvas* TGraphicControl::Canvas() {
  if (!canvas_) canvas_ = new TCanvas;
  canvas_->Font()->Assign(font_);
  return canvas_;
}

// Returns the topmost ancestor (or the control itself) only if it is a form. A control whose top
// ancestor is not a form gets null, even if a form sits between.
TCustomForm* GetParentForm(TControl* control) {
  while (control && control->Parent()) control = control->Parent();
  return DynamicAs<TCustomForm>(control);
}
