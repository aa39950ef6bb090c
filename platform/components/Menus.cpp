/*
 * Implements menu item trees, menus and popup menus, and a scripted popup menu loop. Popup
 * measures every visible item depth-first into a record and a flat list of shown items, stacks
 * them in one column to size a window, and draws each through the item's owner-draw path. It then
 * takes the scripted step (hold time and choice path), redraws the items on the chosen path as
 * selected, records the menu, and posts the chosen leaf's command to the popup list's window. That
 * window's procedure looks the command up among the menus registered by the current thread and
 * calls the item's Click.
 */
#include "platform/components/Menus.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/components/Application.h"
#include "platform/components/ControlPainting.h"
#include "platform/components/ImgList.h"
#include "platform/components/ModuleTeardown.h"
#include "platform/runtime/Format.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/Timers.h"
#include "platform/winapi/WindowSurfaces.h"

namespace {

// Shared by all threads and atomic, so items constructed concurrently still get distinct command
// identifiers.
std::atomic<UINT> g_nextCommand{100};

// One visible item of a shown menu, where it is drawn.
struct TShownItem {
  // Captions without hotkeys joined by "|" from the top level, e.g. "File|Open"; this is what a
  // scripted choice is compared against.
  std::string path;
  TMenuItem* item;
  // Holds the measured width and height until Place rewrites it into the item's position in the
  // column.
  RECT rect;
  bool topLevel;
};

// Walks depth-first in pre-order, so a submenu's items follow their parent; an invisible item
// skips its whole subtree. For File(&Open, Save) the paths are "File", "File|Open", "File|Save",
// in the same order in both out and shown.
void Measure(TMenuItem* parent, const std::string& prefix, TCanvas* canvas, std::vector<TMenuRecordItem>& out,
             std::vector<TShownItem>& shown, bool topLevel) {
  for (int i = 0; i < parent->Count(); ++i) {
    TMenuItem* item = parent->Items(i);
    if (!item->Visible()) continue;
    std::string path = prefix + StripHotkey(item->Caption());
    int w = 0, h = 0;
    item->MeasureItem(canvas, w, h);
    out.push_back(TMenuRecordItem{path, item->Checked(), item->Enabled(), item->Visible(), item->ImageIndex(), w, h});
    shown.push_back(TShownItem{path, item, RECT{0, 0, w, h}, topLevel});
    Measure(item, path + "|", canvas, out, shown, false);
  }
}

// The items stacked in one column: the window's size.
SIZE Place(std::vector<TShownItem>& shown) {
  // Example: heights 20, 8 and 20 give tops 0, 20 and 28, a height of 48, and the widest item's
  // width.
  SIZE size{0, 0};
  for (TShownItem& s : shown) {
    const int w = s.rect.right, h = s.rect.bottom;
    s.rect = RECT{0, int(size.cy), w, int(size.cy) + h};
    size.cy += h;
    size.cx = std::max<LONG>(size.cx, w);
  }
  return size;
}

// What the menu loop sets before an item draws: the menu font and colours.
void PrepareCanvas(TCanvas* canvas) {
  // Reset before every item, because an owner-draw handler of the previous item may have changed
  // the shared canvas.
  canvas->Font()->SetStyle(0);
  canvas->Font()->SetColor(clMenuText);
  canvas->Brush()->SetColor(clMenu);
}

void Draw(TCanvas* canvas, const TShownItem& s, TOwnerDrawState extra) {
  TMenuItem* item = s.item;
  // A disabled item gets both odDisabled and odGrayed; extra adds the loop's own flags, such as
  // selection.
  TOwnerDrawState state = (item->Enabled() ? 0 : odDisabled | odGrayed) | (item->Checked() ? odChecked : 0) |
                          (item->Default() ? odDefault : 0) | extra;
  PrepareCanvas(canvas);
  item->AdvancedDrawItem(canvas, s.rect, state, s.topLevel);
}

bool OnPath(const std::string& path, const std::string& choice) {
  // An empty choice matches nothing. The "|" stops partial captions from matching: "File" is on
  // the path of "File|Open", but "Fil" is not.
  return !choice.empty() && (choice == path || choice.starts_with(path + "|"));
}

// Keeps the menu open for the time, handling the thread's messages as a menu loop does.
void Hold(HWND window, DWORD ms) {
  // Timer 1 on the menu window ends the wait. Every other message of the thread is dispatched
  // meanwhile.
  constexpr UINT_PTR kHoldTimer = 1;
  SetTimer(window, kHoldTimer, ms, nullptr);
  MSG msg;
  BOOL got;
  // The loop also stops on a GetMessage error (-1), since it needs a result above zero.
  while ((got = GetMessageA(&msg, nullptr, 0, 0)) > 0) {
    if (msg.hwnd == window && msg.message == WM_TIMER && msg.wParam == kHoldTimer) break;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  KillTimer(window, kHoldTimer);
  // A WM_QUIT taken here is posted again so the outer message loop still sees it and quits.
  if (got == 0) PostQuitMessage(int(msg.wParam));
}

std::string ColorLogText(TColor color) {
  // ColorToRGB gives the red byte lowest, so 0x00336699 is written "#996633".
  const int32_t c = ColorToRGB(color);
  return Format("#%.2X%.2X%.2X", {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)});
}

std::string StateLogText(TOwnerDrawState state) {
  // Flags are named in table order and joined by commas; odDisabled|odGrayed gives
  // "grayed,disabled", and no flag gives "normal".
  static const std::pair<TOwnerDrawState, const char*> kNames[] = {
      {odSelected, "selected"}, {odGrayed, "grayed"},     {odDisabled, "disabled"},
      {odChecked, "checked"},   {odFocused, "focused"},   {odDefault, "default"},
      {odHotLight, "hotlight"}, {odInactive, "inactive"}, {odNoAccel, "noaccel"}};
  std::string text;
  for (auto& [flag, name] : kNames)
    if (state & flag) text += (text.empty() ? "" : ",") + std::string(name);
  return text.empty() ? "normal" : text;
}

}  // namespace

// A lone "&" is dropped, a trailing one included, and "&&" gives one "&": "Save && &Exit" becomes
// "Save & Exit".
std::string StripHotkey(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += caption[i];
  }
  return out;
}

// ---- TMenuItem ----

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), command_(g_nextCommand++) {}

// Clear frees the sub-items first. The item is then removed from its parent's list so the parent
// never holds a freed pointer.
TMenuItem::~TMenuItem() {
  Clear();
  if (parent_) std::erase(parent_->items_, this);
}

// Checking a radio item unchecks the others in the same group under the same parent by setting
// their field directly. Unchecking leaves the siblings alone, and an unchanged value does nothing.
void TMenuItem::SetChecked(bool value) {
  if (value == checked_) return;
  checked_ = value;
  if (value && radioItem_ && parent_)
    for (TMenuItem* sibling : parent_->items_)
      if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_) sibling->checked_ = false;
}

int TMenuItem::MenuIndex() const {
  if (!parent_) return -1;
  auto it = std::find(parent_->items_.begin(), parent_->items_.end(), this);
  return int(it - parent_->items_.begin());
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

// index may equal Count, which appends. Only the inserted item gets menu_; GetParentMenu reads it
// from the root, so deeper items do not need it.
void TMenuItem::Insert(int index, TMenuItem* item) {
  if (item->parent_) throw EMenuError("Menu inserted twice");
  if (index < 0 || index > Count()) throw EMenuError("Menu index out of range");
  item->parent_ = this;
  item->menu_ = menu_;
  items_.insert(items_.begin() + index, item);
}

// The item is only detached, not freed; the caller owns it afterwards.
void TMenuItem::Delete(int index) {
  if (index < 0 || index >= Count()) throw EMenuError("Menu index out of range");
  TMenuItem* item = items_[size_t(index)];
  items_.erase(items_.begin() + index);
  item->parent_ = nullptr;
}

void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) throw EMenuError("Sub-menu is not in menu");
  Delete(int(it - items_.begin()));
}

// Each child is detached before Free, so its destructor does not erase itself from items_ while
// this loop is changing that list.
void TMenuItem::Clear() {
  while (!items_.empty()) {
    TMenuItem* item = items_.back();
    items_.pop_back();
    item->parent_ = nullptr;
    item->Free();
  }
}

// Compares captions without hotkeys, so "&File" matches "File". Only direct children are searched,
// and the first match wins.
TMenuItem* TMenuItem::Find(const std::string& caption) const {
  for (TMenuItem* item : items_)
    if (StripHotkey(item->caption_) == StripHotkey(caption)) return item;
  return nullptr;
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* top = this;
  while (top->parent_) top = top->parent_;
  return top->menu_;
}

// AutoCheck toggles before OnClick, so the handler sees the new check state.
void TMenuItem::Click() {
  if (!enabled_) return;
  if (autoCheck_) SetChecked(!checked_);
  if (OnClick) OnClick(this);
}

// A separator is 10 by 8; any other item is its text width plus 30 by its text height plus 6.
void TMenuItem::DefaultMeasure(TCanvas* canvas, int& width, int& height) {
  if (IsLine()) {
    width = 10;
    height = 8;
    return;
  }
  width = canvas->TextWidth(StripHotkey(caption_)) + 30;
  height = canvas->TextHeight(caption_) + 6;
}

void TMenuItem::DefaultDraw(TCanvas* canvas, RECT rect, TOwnerDrawState state) {
  // The selection colours are set first, so a disabled selected item still gets grey text.
  if (state & odSelected) {
    canvas->Brush()->SetColor(clHighlight);
    canvas->Font()->SetColor(clHighlightText);
  }
  if (state & odDisabled) canvas->Font()->SetColor(clGrayText);
  HDC dc = canvas->Handle();
  // Without a device context only the canvas colours change; nothing is filled or logged.
  if (!dc) return;
  canvas->FillRect(rect);
  std::string args =
      Format("\"%s\" %d,%d %dx%d brush %s font %s",
             {caption_, int(rect.left), int(rect.top), int(rect.right - rect.left), int(rect.bottom - rect.top),
              ColorLogText(canvas->Brush()->Color()), ColorLogText(canvas->Font()->Color())});
  if (canvas->Font()->Style() & fsBold) args += " bold";
  args += " state " + StateLogText(state);
  TMenu* menu = GetParentMenu();
  auto* images = menu ? dynamic_cast<TCustomImageList*>(menu->Images()) : nullptr;
  // The image is used only when its index lies inside the menu's list; otherwise a checked item
  // gets a check mark.
  const bool image = !IsLine() && images && imageIndex_ >= 0 && imageIndex_ < images->Count();
  if (image)
    args += Format(" image %s:%d", {ImageListLogName(images), imageIndex_});
  else if (!IsLine() && checked_)
    args += " check";
  LogDrawingCall(dc, "DrawMenuItem", args);
  // Held across PaintMenuItem, so the item leaves the single DrawMenuItem line written above in
  // the drawing log.
  QuietDrawingLog quiet;
  PaintMenuItem(canvas, rect, !(state & odDisabled), caption_, IsLine(), image ? images : nullptr, imageIndex_,
                checked_);
}

void TMenuItem::MeasureItem(TCanvas* canvas, int& width, int& height) {
  DefaultMeasure(canvas, width, height);
  if (OnMeasureItem) OnMeasureItem(this, canvas, width, height);
}

// A handler replaces the default drawing entirely; topLevel is not used here.
void TMenuItem::AdvancedDrawItem(TCanvas* canvas, RECT rect, TOwnerDrawState state, bool) {
  if (OnAdvancedDrawItem)
    OnAdvancedDrawItem(this, canvas, rect, state);
  else
    DefaultDraw(canvas, rect, state);
}

void DrawMenuItem(TMenuItem* item, TCanvas* canvas, RECT rect, TOwnerDrawState state) {
  item->AdvancedDrawItem(canvas, rect, state, false);
}

std::string ImageListLogName(const TComponent* images) {
  if (!images) return "none";
  if (!images->Name().empty()) return images->Name();
  return Format("%p", {static_cast<const void*>(images)});
}

// ---- TMenu ----

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(NewObject<TMenuItem>(nullptr)) { items_->menu_ = this; }

// Freeing the root item frees the whole item tree through Clear.
TMenu::~TMenu() { items_->Free(); }

// The free notification lets Notification clear images_ when the image list is destroyed first.
void TMenu::SetImages(TComponent* images) {
  if (images_) images_->RemoveFreeNotification(this);
  images_ = images;
  if (images) images->FreeNotification(this);
}

void TMenu::Notification(TComponent* component, TOperation operation) {
  inherited::Notification(component, operation);
  if (operation == opRemove && component == images_) images_ = nullptr;
}

namespace {
// Depth-first, including the root and invisible items; the first item with the command wins.
TMenuItem* FindCommand(TMenuItem* item, UINT command) {
  if (item->Command() == command) return item;
  for (int i = 0; i < item->Count(); ++i)
    if (TMenuItem* found = FindCommand(item->Items(i), command)) return found;
  return nullptr;
}
}  // namespace

TMenuItem* TMenu::FindItem(UINT command) const { return FindCommand(items_, command); }

// ---- TPopupMenu ----

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) { PopupList()->Add(this); }

TPopupMenu::~TPopupMenu() { PopupList()->Remove(this); }

void TPopupMenu::DoPopup(TObject* sender) {
  if (OnPopup) OnPopup(sender);
}

namespace {
// The window of a shown menu and the canvas over it, closed on every way out.
class TMenuWindow {
 public:
  // The canvas draws straight into the window's DC until destruction. The destructor detaches the
  // canvas before releasing the DC, so the canvas never keeps a released handle.
  TMenuWindow(TCanvas& canvas, POINT at, SIZE size) : canvas_(canvas), window_(OpenMenuWindow(at, size)) {
    dc_ = GetDC(window_);
    canvas_.SetHandle(dc_);
  }
  ~TMenuWindow() {
    canvas_.SetHandle(nullptr);
    if (dc_) ReleaseDC(window_, dc_);
    CloseMenuWindow(window_);
  }
  TMenuWindow(const TMenuWindow&) = delete;
  TMenuWindow& operator=(const TMenuWindow&) = delete;
  HWND Handle() const { return window_; }

 private:
  TCanvas& canvas_;
  HWND window_;
  HDC dc_ = nullptr;
};

// Sends WM_EXITMENULOOP on every way out of the loop.
struct TMenuLoopExit {
  HWND window;
  // Sent even when an exception leaves Popup, so the window always sees the loop's exit.
  ~TMenuLoopExit() { SendMessageA(window, WM_EXITMENULOOP, TRUE, 0); }
};
}  // namespace

// The window is ensured before OnPopup runs, and WM_ENTERMENULOOP is sent before the scope that
// guarantees WM_EXITMENULOOP.
void TPopupMenu::Popup(int x, int y) {
  popupPoint_ = POINT{x, y};
  PopupList()->EnsureWindow();
  DoPopup(this);
  HWND window = PopupList()->Window();
  SendMessageA(window, WM_ENTERMENULOOP, TRUE, 0);
  TMenuItem* chosen = nullptr;
  {
    TMenuLoopExit exit{window};
    TMenuRecord record{Name(), POINT{x, y}, {}, ""};
    std::vector<TShownItem> shown;
    // Declared before menuWindow, so the window is destroyed first and detaches the canvas while
    // the canvas still exists.
    TCanvas canvas;
    Measure(Items(), "", &canvas, record.items, shown, true);
    TMenuWindow menuWindow(canvas, POINT{x, y}, Place(shown));
    for (const TShownItem& s : shown) Draw(&canvas, s, 0);
    const TMenuStep step = TakeMenuStep();
    if (step.holdMs) Hold(menuWindow.Handle(), step.holdMs);
    record.choice = step.choice;
    for (const TShownItem& s : shown) {
      if (!OnPath(s.path, step.choice)) continue;
      Draw(&canvas, s, odSelected | odFocused);
      // Only an exact match on an enabled leaf that is not a separator is chosen; items on the way
      // to it are just drawn as selected.
      if (s.path == step.choice && s.item->Enabled() && s.item->Count() == 0 && !s.item->IsLine()) chosen = s.item;
    }
    RecordMenu(record);
  }
  // Posted after the scope has closed the window and sent WM_EXITMENULOOP, so Click runs only once
  // the loop has fully ended.
  if (chosen) PostMessageA(window, WM_COMMAND, chosen->Command(), 0);
}

// ---- TPopupList ----

TPopupList* PopupList() {
  // Made once on first use and never freed before module unload, where its window and procedure
  // are released before the list is deleted.
  static TPopupList* list = [] {
    auto* l = new TPopupList;
    AtModuleUnload(TUnloadStage::Objects, [l] {
      l->ReleaseWindow();
      delete l;
    });
    return l;
  }();
  return list;
}

void TPopupList::ReleaseWindow() {
  // IsWindow guards against a window that has already been destroyed.
  if (window_ && IsWindow(window_)) DeallocateHWnd(window_);
  window_ = nullptr;
  // proc_ is cleared before the instance is freed, so a later WindowProcedure call makes a new
  // one.
  if (proc_) FreeObjectInstance(std::exchange(proc_, nullptr));
}

WNDPROC TPopupList::WindowProcedure() {
  // Made lazily, once; later calls return the same procedure.
  if (!proc_) proc_ = MakeObjectInstance([this](TMessage& m) { WndProc(m); });
  return proc_;
}

HWND TPopupList::EnsureWindow() {
  // A handle that no longer names a window is replaced by a new window on the calling thread.
  if (!window_ || !IsWindow(window_)) window_ = AllocateHWnd([this](TMessage& m) { WndProc(m); });
  return window_;
}

void TPopupList::Add(TPopupMenu* menu) {
  std::lock_guard g(lock_);
  // Records the creating thread so that only that thread's WM_COMMAND reaches this menu.
  menus_.push_back({menu, GetCurrentThreadId()});
}

void TPopupList::Remove(TPopupMenu* menu) {
  std::lock_guard g(lock_);
  std::erase_if(menus_, [menu](const TEntry& e) { return e.menu == menu; });
}

void TPopupList::WndProc(TMessage& m) {
  if (m.Msg == WM_COMMAND) {
    // The menus are copied under the lock and clicked after it is released, so a Click handler can
    // create or free popup menus (which take the non-recursive lock) without deadlock.
    std::vector<TPopupMenu*> own;
    {
      std::lock_guard g(lock_);
      for (const TEntry& e : menus_)
        if (e.thread == GetCurrentThreadId()) own.push_back(e.menu);
    }
    for (TPopupMenu* menu : own) {
      // The identifier is taken from the low word of wParam. The first menu of this thread that
      // holds it handles the command, and an exception from Click goes to the application's
      // handler.
      if (TMenuItem* item = menu->FindItem(UINT(LOWORD(m.WParam)))) {
        try {
          item->Click();
        } catch (...) {
          Application->HandleException(item);
        }
        return;
      }
    }
  }
  // Other messages and unmatched commands go to DefWindowProcA; with no window the result is 0.
  m.Result = window_ ? DefWindowProcA(window_, m.Msg, m.WParam, m.LParam) : 0;
}
