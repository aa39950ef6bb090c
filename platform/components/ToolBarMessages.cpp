// The tool bar's messages: the native side (mouse presses and painting, which notify the parent window)
// and the reflected side (CN_COMMAND and CN_NOTIFY, which the parent control hands back to the bar).
#include <utility>

#include "platform/components/ComCtrls.h"
#include "platform/components/ControlPainting.h"
#include "platform/components/Menus.h"
#include "platform/winapi/MessageQueue.h"

namespace {

// Unpacks the mouse position as signed coordinates, so positions left of or above the window stay
// negative.
POINT PointOf(LPARAM l) { return POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}; }

// Builds the custom-draw state of one button. A down check button reads as checked and any other
// down button as selected. Hot is matched by command id against the tracked hot_.
TCustomDrawState DrawState(const TToolButton* b, int hot) {
  TCustomDrawState state = 0;
  if (!b->Enabled()) state |= cdsDisabled;
  if (b->Down()) state |= b->Style() == tbsCheck ? cdsChecked : cdsSelected;
  if (b->CommandId() == hot) state |= cdsHot;
  return state;
}

}  // namespace

// Sends to the window directly above the bar. Without a handle, or when the bar's parent is the
// desktop, nothing is sent and 0 comes back, which custom drawing reads as CDRF_DODEFAULT.
LRESULT TToolBar::NotifyParent(UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND parent = handle_ ? GetAncestor(handle_, GA_PARENT) : nullptr;
  if (!parent || parent == GetDesktopWindow()) return 0;
  return SendMessageA(parent, msg, wParam, lParam);
}

// Mouse positions arrive in window coordinates; subtracting the client offset gives the bar
// coordinates that ButtonAtPos works in.
void TToolBar::MousePressed(POINT window) {
  POINT offset = ClientOffset();
  POINT p{window.x - offset.x, window.y - offset.y};
  TToolButton* b = ButtonAtPos(p);
  // Cleared first, so a press on empty space, on a disabled button or on a divider leaves no
  // pending command for MouseReleased.
  pressed_ = 0;
  if (!b || !b->Enabled() || b->IsDivider()) return;
  // The arrow is the rightmost kDropDownArrowWidth pixels of a drop-down button. For example, with
  // an arrow width of 12, a button at Left 40 and Width 40 has its arrow from x 68 on.
  bool onArrow = b->Style() == tbsDropDown && p.x >= b->Left() + b->Width() - kDropDownArrowWidth;
  // A plain button with a drop-down menu opens the menu wherever it is pressed.
  bool wholeDropDown = b->Style() == tbsButton && b->DropdownMenu();
  if (!onArrow && !wholeDropDown) {
    pressed_ = b->CommandId();
    return;
  }
  // A drop-down press notifies at once instead of waiting for the release; the parent hands
  // TBN_DROPDOWN back as CN_NOTIFY, which reaches DropDown.
  NMTOOLBARA notify{};
  notify.hdr = NMHDR{handle_, 0, TBN_DROPDOWN};
  notify.iItem = b->CommandId();
  notify.rcButton = b->BoundsRect();
  NotifyParent(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
}

void TToolBar::MouseReleased(POINT window) {
  // Takes and clears the pending command in one step, so each press yields at most one WM_COMMAND.
  int pressed = std::exchange(pressed_, 0);
  POINT offset = ClientOffset();
  TToolButton* b = ButtonAtPos(POINT{window.x - offset.x, window.y - offset.y});
  // The command fires only when the button is released over the same enabled button the press
  // began on; releasing elsewhere cancels it.
  if (!pressed || !b || b->CommandId() != pressed || !b->Enabled()) return;
  // The command id goes in the low word of wParam and the bar's handle in lParam; the parent hands
  // it back as CN_COMMAND, which reaches ButtonCommand.
  NotifyParent(WM_COMMAND, MAKEWPARAM(WORD(pressed), 0), reinterpret_cast<LPARAM>(handle_));
}

void TToolBar::MouseMoved(POINT window) {
  POINT offset = ClientOffset();
  TToolButton* b = ButtonAtPos(POINT{window.x - offset.x, window.y - offset.y});
  // Disabled buttons, dividers and empty space give 0; the bar is repainted only when the hot
  // button changes.
  int hot = b && b->Enabled() && !b->IsDivider() ? b->CommandId() : 0;
  if (hot == hot_) return;
  hot_ = hot;
  Invalidate();
}

// Follows the custom-draw sequence: paint the face, then send a CDDS_PREPAINT notice. Its answer
// decides whether the buttons are drawn at all and whether each button gets its own
// CDDS_ITEMPREPAINT notice first.
void TToolBar::Paint(HDC dc) {
  PaintToolBarFace(this, dc);
  NMCUSTOMDRAW draw{};
  draw.hdr = NMHDR{handle_, 0, NM_CUSTOMDRAW};
  draw.dwDrawStage = CDDS_PREPAINT;
  draw.rc = ClientRect();
  const LRESULT prepaint = NotifyParent(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&draw));
  if (prepaint & CDRF_SKIPDEFAULT) return;
  std::vector<int> commands;
  for (TToolButton* b : buttons_)
    if (b->Visible()) commands.push_back(b->CommandId());
  // A handler may remove buttons: each is looked up again before it is drawn.
  for (int command : commands) {
    TToolButton* b = FindButton(command);
    if (!b || !b->Visible()) continue;
    LRESULT result = CDRF_DODEFAULT;
    if (prepaint & CDRF_NOTIFYITEMDRAW) {
      draw.dwDrawStage = CDDS_ITEMPREPAINT;
      draw.rc = b->BoundsRect();
      draw.dwItemSpec = DWORD_PTR(command);
      draw.uItemState = DrawState(b, hot_);
      result = NotifyParent(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&draw));
      b = FindButton(command);
      if (!b) continue;
    }
    // The state is computed again because the item handler may have changed the button's Down or
    // Enabled.
    if (!(result & CDRF_SKIPDEFAULT)) PaintToolButton(this, b, dc, DrawState(b, hot_));
  }
}

// A reflected click: a check button flips Down before Click, so the click handler sees the new
// state.
void TToolBar::ButtonCommand(int commandId) {
  TToolButton* b = FindButton(commandId);
  if (!b || !b->Enabled()) return;
  if (b->Style() == tbsCheck) b->SetDown(!b->Down());
  b->Click();
}

// Names the button as the menu's popup component, then pops the menu up at the button's lower left
// corner in screen coordinates.
void TToolBar::DropDown(int commandId) {
  TToolButton* b = FindButton(commandId);
  if (!b || !b->DropdownMenu()) return;
  POINT offset = ClientOffset();
  POINT corner = ClientToScreen(POINT{b->Left() + offset.x, b->Top() + b->Height() + offset.y});
  TPopupMenu* menu = b->DropdownMenu();
  menu->SetPopupComponent(b);
  menu->Popup(corner.x, corner.y);
}

// Answers the bar's own reflected NM_CUSTOMDRAW. With no handler, default drawing is kept
// throughout. With a handler, item notices are requested at prepaint, and the handler may turn off
// default drawing of each button.
LRESULT TToolBar::CustomDraw(NMCUSTOMDRAW& draw) {
  if (!OnAdvancedCustomDrawButton) return CDRF_DODEFAULT;
  if (draw.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (draw.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
  TToolButton* b = FindButton(int(draw.dwItemSpec));
  if (!b) return CDRF_DODEFAULT;
  bool defaultDraw = true;
  OnAdvancedCustomDrawButton(this, b, TCustomDrawState(draw.uItemState), cdPrePaint, defaultDraw);
  return defaultDraw ? CDRF_DODEFAULT : CDRF_SKIPDEFAULT;
}

void TToolBar::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    // A double click counts as another press, so quick repeated clicks each produce a command.
    case WM_LBUTTONDBLCLK: MousePressed(PointOf(m.LParam)); return;
    case WM_LBUTTONUP: MouseReleased(PointOf(m.LParam)); return;
    case WM_MOUSEMOVE:
      MouseMoved(PointOf(m.LParam));
      inherited::WndProc(m);
      return;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(handle_, &ps);
      Paint(dc);
      EndPaint(handle_, &ps);
      return;
    }
    case CN_COMMAND: ButtonCommand(LOWORD(m.WParam)); return;
    case CN_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(m.LParam);
      // A reflected notice without a header is ignored.
      if (!header) return;
      if (header->code == TBN_DROPDOWN)
        DropDown(reinterpret_cast<NMTOOLBARA*>(header)->iItem);
      else if (header->code == NM_CUSTOMDRAW)
        m.Result = CustomDraw(*reinterpret_cast<NMCUSTOMDRAW*>(header));
      return;
    }
    // The base handling applies the new font first; the buttons are then laid out again for it.
    case CM_FONTCHANGED:
      inherited::WndProc(m);
      ArrangeButtons();
      return;
    default: inherited::WndProc(m);
  }
}
