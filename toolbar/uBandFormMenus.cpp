// The band's menus: a button's drop-down menu built from its MENU, and the chevron menu of the buttons
// that do not fit. Both are owner-drawn: the definition's heights and styles shape each item, and the
// selected item shows its hot image.
#include <algorithm>

#include "platform/components/Icons.h"
#include "platform/components/ImgList.h"
#include "platform/components/Menus.h"
#include "platform/winapi/UtilityWindow.h"
#include "platform/winapi/Windows.h"
#include "toolbar/uBandForm.h"
#include "toolbar/uBandModule.h"

namespace {

// A thread's window for menu commands and the pop-up list it serves; used while the thread holds band
// forms.
struct TThreadMenuWindow {
  // The pop-up list whose WndProc the thread's window forwards to; DoPopup compares it with the
  // current PopupList() and makes a new window when they differ.
  TPopupList* list = nullptr;
  // Made by AllocateHWnd in DoPopup and freed only through ReleaseMenuWindow.
  HWND window = nullptr;
  // How many UseThreadMenuWindow calls are not yet matched by LeaveThreadMenuWindow; while it is
  // above zero, DoPopup routes the pop-up list's messages to this thread's window.
  int uses = 0;
};
thread_local TThreadMenuWindow t_menuWindow;
// Number of TMyPopupMenu::Popup calls running on this thread, nested ones included; AnyOpen
// reports whether it is above zero.
thread_local int t_openMenus = 0;

// A handle counts as live only when it is non-null, not the -1 handle, and the system still
// returns a class name for it, so a destroyed window is caught.
bool IsLiveWindow(HWND window) {
  char name[64];
  return window && window != HWND(intptr_t(-1)) && GetClassNameA(window, name, sizeof name) > 0;
}

// The window is freed only while it still exists, but handle and list are forgotten in every case,
// so the next DoPopup allocates a fresh window.
void ReleaseMenuWindow() {
  if (IsLiveWindow(t_menuWindow.window)) DeallocateHWnd(t_menuWindow.window);
  t_menuWindow.window = nullptr;
  t_menuWindow.list = nullptr;
}

// Takes an event off its slot for a scope, so that the handler can run the item's own processing.
template <class TEvent>
class TDetachedEvent {
 public:
  // saved_ copies the handler before the slot is cleared; the destructor moves it back, also when
  // the scope is left by an exception.
  explicit TDetachedEvent(TEvent& slot) : slot_(slot), saved_(slot) { slot_ = nullptr; }
  ~TDetachedEvent() { slot_ = std::move(saved_); }
  TDetachedEvent(const TDetachedEvent&) = delete;
  TDetachedEvent& operator=(const TDetachedEvent&) = delete;

 private:
  TEvent& slot_;
  TEvent saved_;
};

// Menu items, buttons and bars keep a pointer to their definition object in Tag (see SetupMenuItem
// and FillChevronMenu); a zero tag gives null, which the DynamicAs checks below reject.
TObject* TagObject(const TComponent* component) { return reinterpret_cast<TObject*>(component->Tag()); }

// The states that would draw an item highlighted; banner and static items have them removed before
// drawing.
constexpr TOwnerDrawState kHighlightStates = odSelected | odFocused | odHotLight;

}  // namespace

// Each call must be matched by one LeaveThreadMenuWindow call.
void UseThreadMenuWindow() { ++t_menuWindow.uses; }

void LeaveThreadMenuWindow() {
  // A call at zero uses is ignored; the call that brings the count to zero frees the thread's
  // window.
  if (t_menuWindow.uses > 0 && --t_menuWindow.uses == 0) ReleaseMenuWindow();
}

// Appends image index of sourceNormal to targetNormal, and the matching hot image to targetHot,
// returning the new index in targetNormal or -1. Example: index 3 of a square list of 5 images is
// copied; index 7 is logged at level 2 and gives -1.
int CopyMenuIcon(TCustomImageList* sourceNormal, TCustomImageList* sourceHot, int index, TCustomImageList* targetHot,
                 TCustomImageList* targetNormal) {
  // Missing lists, index -1 and non-square source images give -1 without a log line.
  if (!sourceNormal || !targetNormal || index == -1 || sourceNormal->Width() != sourceNormal->Height()) return -1;
  if (index < 0 || index >= sourceNormal->Count()) {
    if (TTessalineDeskBandModule* module = TessalineDeskBandModule())
      module->LogFmt("Menu image index %d outside its image list of %d images", {index, sourceNormal->Count()}, 2);
    return -1;
  }
  // One icon object serves both copies, so when the hot list has no such image the normal icon
  // just fetched is added again as the hot one.
  TObjectPtr<TIcon> icon(TIcon::Create());
  sourceNormal->GetIcon(index, icon.get());
  const int result = targetNormal->AddIcon(icon.get());
  if (targetHot) {
    // The hot target stays in step with the normal one: an image without a hot one is its own hot image.
    if (sourceHot && index < sourceHot->Count()) sourceHot->GetIcon(index, icon.get());
    targetHot->AddIcon(icon.get());
  }
  return result;
}

// ---- TMyPopupMenu ----

TMyPopupMenu::TMyPopupMenu(TComponent* owner) : TPopupMenu(owner) { SetOwnerDraw(true); }

// True while any Popup runs on this thread.
bool TMyPopupMenu::AnyOpen() { return t_openMenus > 0; }

// The list's own window is remembered before popping up, because DoPopup may point the list at the
// thread's window; the guard below puts it back afterwards.
void TMyPopupMenu::Popup(int x, int y) {
  TPopupList* list = PopupList();
  const HWND own = list->EnsureWindow();
  // Its destructor also runs when inherited::Popup raises, so the open count and the list's window
  // are restored on every exit.
  struct TOpen {
    TPopupList* list;
    HWND own;
    TOpen(TPopupList* l, HWND o) : list(l), own(o) { ++t_openMenus; }
    ~TOpen() {
      --t_openMenus;
      list->SetWindow(own);
    }
  } open(list, own);
  inherited::Popup(x, y);
}

void TMyPopupMenu::DoPopup(TObject* sender) {
  // With no uses on this thread, the pop-up list keeps its own window.
  if (t_menuWindow.uses > 0) {
    TPopupList* list = PopupList();
    // A new window is made when the list differs from the one served or the old window has died.
    if (t_menuWindow.list != list || !IsLiveWindow(t_menuWindow.window)) {
      ReleaseMenuWindow();
      // The window procedure looks up PopupList() on each message rather than keeping the list
      // pointer.
      t_menuWindow.window = AllocateHWnd([](TMessage& message) { PopupList()->WndProc(message); });
      t_menuWindow.list = list;
    }
    list->SetWindow(t_menuWindow.window);
  }
  inherited::DoPopup(sender);
}

// ---- TMyMenuItem ----

void TMyMenuItem::MeasureItem(TCanvas* canvas, int& width, int& height) {
  // The inherited measurement runs first; a definition height above zero replaces only the height.
  // Example: Height 24 gives 24 whatever the font.
  inherited::MeasureItem(canvas, width, height);
  if (auto* definition = DynamicAs<TToolbarMenuItem>(TagObject(this)); definition && definition->Height() > 0)
    height = definition->Height();
}

void TMyMenuItem::AdvancedDrawItem(TCanvas* canvas, RECT rect, TOwnerDrawState state, bool topLevel) {
  if (auto* definition = DynamicAs<TToolbarMenuItem>(TagObject(this))) {
    // Banners draw white bold text on grey and never highlight; static items keep the normal look
    // but never highlight.
    if (definition->Style() == misBanner) {
      canvas->Brush()->SetColor(TColor(0x808080));
      canvas->Font()->SetColor(TColor(0xFFFFFF));
      canvas->Font()->SetStyle(canvas->Font()->Style() | fsBold);
      // Clearing odSelected also makes the hot-image branch below skip banner and static items.
      state &= ~kHighlightStates;
    } else if (definition->Style() == misStatic) {
      state &= ~kHighlightStates;
    }
  }
  auto* menu = DynamicAs<TMyPopupMenu>(GetParentMenu());
  // Hot images are used only for a selected item of a TMyPopupMenu that has both image lists.
  if (!(state & odSelected) || !menu || !menu->Images() || !menu->HotImages()) {
    inherited::AdvancedDrawItem(canvas, rect, state, topLevel);
    return;
  }
  TComponent* normal = menu->Images();
  // The swap applies to the whole menu for this one drawing; restoring it both in the handler and
  // after the call keeps later items on the normal images.
  menu->SetImages(menu->HotImages());
  try {
    inherited::AdvancedDrawItem(canvas, rect, state, topLevel);
  } catch (...) {
    menu->SetImages(normal);
    throw;
  }
  menu->SetImages(normal);
}

// ---- building ----

TPopupMenu* TTessalineDeskBandForm::BuildButtonMenu(TToolbarButtonControl* c, TToolButton* button) {
  TToolBarMenuItems* items = c->Menu() ? c->Menu()->Items() : nullptr;
  // No menu, or one with no items, gives nullptr, so the button gets no drop-down.
  if (!items || items->Count() == 0) return nullptr;
  // The button owns the menu; TObjectPtr frees it if building raises, and release hands it to the
  // caller.
  TObjectPtr<TMyPopupMenu> menu(NewObject<TMyPopupMenu>(button));
  menu->SetTag(reinterpret_cast<intptr_t>(c));
  // A fresh list of the definition's size is filled by copying; no hot target is passed, so the
  // menu has no HotImages and selected items draw their normal image.
  if (TToolbarImageList* images = items->ImageList())
    menu->SetImages(NewObject<TImageList>(menu.get(), images->Width(), images->Height()));
  BuildMenuItems(items, menu->Items(), menu.get(), nullptr, static_cast<TCustomImageList*>(menu->Images()));
  return menu.release();
}

void TTessalineDeskBandForm::BuildMenuItems(TToolBarMenuItems* items, TMenuItem* parent, TComponent* owner,
                                            TCustomImageList* hotTarget, TCustomImageList* normalTarget) {
  // Each definition becomes an item owned by owner, set up, filled recursively with its sub-items,
  // and only then added to parent; a raise frees the unadded item.
  for (int i = 0; i < items->Count(); ++i) {
    TToolbarMenuItem* definition = items->Items(i);
    TObjectPtr<TMyMenuItem> item(NewObject<TMyMenuItem>(owner));
    SetupMenuItem(definition, items, item.get(), hotTarget, normalTarget);
    BuildMenuItems(definition->SubItems(), item.get(), owner, hotTarget, normalTarget);
    parent->Add(item.release());
  }
}

void TTessalineDeskBandForm::SetupMenuItem(TToolbarMenuItem* definition, TToolBarMenuItems* collection, TMenuItem* item,
                                           TCustomImageList* hotTarget, TCustomImageList* normalTarget) {
  item->SetCaption(ExpandMacros(definition->Caption()));
  // An item with a checked or unchecked value becomes a check item, and such items get no image.
  item->SetAutoCheck(!definition->CheckedValue().empty() || !definition->UncheckedValue().empty());
  // MeasureItem, AdvancedDrawItem and the click handler read the definition back through this Tag.
  item->SetTag(reinterpret_cast<intptr_t>(definition));
  item->SetHint(definition->Hint());
  item->SetEnabled(!definition->Disabled());
  item->OnAdvancedDrawItem = [this](TObject* sender, TCanvas* canvas, RECT rect, TOwnerDrawState state) {
    MenuItemAdvancedDraw(sender, canvas, rect, state);
  };
  item->OnMeasureItem = [this](TObject* sender, TCanvas* canvas, int& width, int& height) {
    MenuItemMeasure(sender, canvas, width, height);
  };
  item->OnClick = [this](TObject* sender) { MenuItemClick(sender); };
  if (definition->ImageIndex() == -1 || item->AutoCheck()) return;
  // The image list comes from the collection; a CopyMenuIcon result of -1 leaves the item without
  // an image.
  if (TToolbarImageList* images = collection->ImageList())
    item->SetImageIndex(
        CopyMenuIcon(images->Images(), images->HotImages(), definition->ImageIndex(), hotTarget, normalTarget));
}

// ---- owner drawing ----

void TTessalineDeskBandForm::MenuItemMeasure(TObject* sender, TCanvas* canvas, int& width, int& height) {
  auto* item = DynamicAs<TMenuItem>(sender);
  if (!item) return;
  // The handler is off its slot while item->MeasureItem runs and is put back at the end of the
  // scope.
  TDetachedEvent detached(item->OnMeasureItem);
  item->MeasureItem(canvas, width, height);
  // Separators are 8 pixels high, other items the caption's text height plus 4 (a 13-pixel text
  // gives 17); the width is at least 120.
  height = item->IsLine() ? 8 : canvas->TextHeight(item->Caption()) + 4;
  width = std::max(width, 120);
}

void TTessalineDeskBandForm::MenuItemAdvancedDraw(TObject* sender, TCanvas* canvas, RECT rect, TOwnerDrawState state) {
  auto* item = DynamicAs<TMenuItem>(sender);
  if (!item) return;
  // The same detaching around the painting that DrawMenuItem does.
  TDetachedEvent detached(item->OnAdvancedDrawItem);
  DrawMenuItem(item, canvas, rect, state);
}

// ---- the chevron menu ----

void TTessalineDeskBandForm::DeskBandFormGetChevronMenu(TObject*, RECT visibleArea, TPopupMenu*& menu) {
  TBandLockGuard guard;
  // The form owns the chevron menu; its 16x16 normal and hot lists are filled by FillChevronMenu.
  TObjectPtr<TMyPopupMenu> made(NewObject<TMyPopupMenu>(this));
  made->SetImages(NewObject<TImageList>(made.get(), 16, 16));
  made->SetHotImages(NewObject<TImageList>(made.get(), 16, 16));
  // A null builtControls_ yields no items. A control is listed when its right edge reaches the
  // visible edge: Left 300 plus Width 60 gives 360, listed for a right edge of 360.
  for (int i = 0; builtControls_ && i < builtControls_->Count(); ++i) {
    auto* control = static_cast<TControl*>(builtControls_->Items(i));
    if (control->Left() + control->Width() >= visibleArea.right) FillChevronMenu(made.get(), control, visibleArea);
  }
  // A menu without items is freed and the caller gets nullptr.
  menu = made->Items()->Count() > 0 ? made.release() : nullptr;
}

void TTessalineDeskBandForm::FillChevronMenu(TMyPopupMenu* menu, TControl* control, RECT visibleArea) {
  auto* bar = DynamicAs<TToolBar>(control);
  // Only tool bars whose Tag points at a button control are listed.
  if (!bar || !DynamicAs<TToolbarButtonControl>(TagObject(bar))) return;
  for (int i = 0; i < bar->ButtonCount(); ++i) {
    TToolButton* button = bar->Buttons(i);
    // Button bounds are relative to the bar, so the bar's Left is added: a right edge of 40 on a
    // bar at 300 gives 340, skipped when the visible edge is 360.
    if (button->BoundsRect().right + bar->Left() < visibleArea.right) continue;
    TObject* definition = TagObject(button);
    TObjectPtr<TMyMenuItem> item(NewObject<TMyMenuItem>(bar));
    auto* buttonControl = DynamicAs<TToolbarButtonControl>(definition);
    // Buttons give caption, enabled state and image; separators become menu lines; any other tag
    // leaves an empty item.
    if (buttonControl) {
      item->SetCaption(buttonControl->PopupCaption());
      item->SetTag(reinterpret_cast<intptr_t>(buttonControl));
      item->SetEnabled(!buttonControl->Disabled());
      if (TToolbarImageList* images = buttonControl->ImageList())
        item->SetImageIndex(CopyMenuIcon(images->Images(), images->HotImages(), buttonControl->ImageIndex(),
                                         menu->HotImages(), static_cast<TCustomImageList*>(menu->Images())));
    } else if (DynamicAs<TToolbarSeparatorControl>(definition)) {
      item->SetCaption("-");
      item->SetTag(reinterpret_cast<intptr_t>(definition));
    }
    // Kept before release, since the menu owns the item once added.
    TMyMenuItem* added = item.get();
    menu->Items()->Add(item.release());
    // A button with a non-empty menu gets its items as a submenu using the chevron menu's lists;
    // otherwise a click on the entry runs ChevronItemClick.
    TToolBarMenuItems* items = buttonControl && buttonControl->Menu() ? buttonControl->Menu()->Items() : nullptr;
    if (items && items->Count() > 0)
      BuildMenuItems(items, added, menu, menu->HotImages(), static_cast<TCustomImageList*>(menu->Images()));
    else
      added->OnClick = [this](TObject* sender) { ChevronItemClick(sender); };
  }
}
