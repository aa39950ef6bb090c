/*
 * Implements the standard controls: label, push button, check box, radio button, edit, memo and
 * combo box. Each control's behaviour runs through WndProc overrides that catch dialog characters
 * and keys, mouse release and key release, and through DefaultHandler for edit input. The edit
 * keeps its own text and selection; every change to its text goes through SetSelText or SetText
 * and then CM_TEXTCHANGED and Change. The memo mirrors its text into a string list, guarded by
 * syncing_. The combo box keeps itemIndex_ and selectedText_ consistent with its text and item
 * list, and settingText_ stops Change from recomputing the index during the combo box's own text
 * writes.
 */
#include "platform/components/StdCtrls.h"

#include <algorithm>

#include "platform/components/Forms.h"
#include "platform/runtime/Cp1250.h"
#include "platform/runtime/Format.h"
#include "platform/winapi/Clipboard.h"
#include "platform/winapi/Input.h"

// ---- TLabel ----

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
  width_ = 65;
  height_ = 13;
  color_ = clBtnFace;
  parentColor_ = true;
}

std::string TLabel::DisplayText() const {
  // With ShowAccelChar off the text is shown as is. Otherwise a lone "&" is dropped and "&&" shows
  // one "&".
  if (!showAccelChar_) return text_;
  std::string out;
  for (size_t i = 0; i < text_.size(); ++i) {
    if (text_[i] == '&') {
      if (i + 1 < text_.size() && text_[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += text_[i];
  }
  return out;
}

void TLabel::AdjustBounds() {
  // Nothing changes while loading or with AutoSize off.
  if (!autoSize_ || (ComponentState() & csLoading)) return;
  std::string text = DisplayText();
  int lineHeight = TextHeightOf(*font_);
  if (!wordWrap_) {
    // Without wrapping the label is one line, exactly as wide as its text.
    SetBounds(left_, top_, TextWidthOf(*font_, text), lineHeight);
    return;
  }
  // Word wrap within the current width: words move to the next line when they do not fit.
  int lines = 1, used = 0;
  size_t i = 0;
  // Greedy wrap on spaces within the current width. Example: width 100, three words 40 wide and a
  // space 5 wide give 40, then 85, then 130 > 100, so a second line starts: 2 lines. A word wider
  // than the label still takes a line of its own.
  while (i < text.size()) {
    size_t end = text.find(' ', i);
    std::string word = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
    int w = TextWidthOf(*font_, word);
    int space = used ? TextWidthOf(*font_, " ") : 0;
    if (used && used + space + w > width_) {
      ++lines;
      used = w;
    } else {
      used += space + w;
    }
    if (end == std::string::npos) break;
    i = end + 1;
  }
  SetBounds(left_, top_, width_, lines * lineHeight);
}

void TLabel::SetAutoSize(bool value) {
  autoSize_ = value;
  // Each of these setters re-sizes at once, since each changes the text measured.
  AdjustBounds();
}

void TLabel::SetWordWrap(bool value) {
  wordWrap_ = value;
  AdjustBounds();
}

void TLabel::SetShowAccelChar(bool v) {
  showAccelChar_ = v;
  AdjustBounds();
}

void TLabel::SetFocusControl(TWinControl* control) {
  // The free notification lets Notification clear focusControl_ when that control is destroyed
  // first.
  if (focusControl_) focusControl_->RemoveFreeNotification(this);
  focusControl_ = control;
  if (control) control->FreeNotification(this);
}

void TLabel::Notification(TComponent* component, TOperation operation) {
  inherited::Notification(component, operation);
  if (operation == opRemove && component == focusControl_) focusControl_ = nullptr;
}

void TLabel::WndProc(TMessage& m) {
  if (m.Msg == CM_DIALOGCHAR) {
    // The accelerator moves focus to FocusControl; Result 1 marks the character handled. The
    // message never reaches the base class.
    if (focusControl_ && enabled_ && showAccelChar_ && IsAccel(m.WParam, text_) && focusControl_->CanFocus()) {
      focusControl_->SetFocus();
      m.Result = 1;
    }
    return;
  }
  // Sizing is redone before the base class handles a text or font change.
  if (m.Msg == CM_TEXTCHANGED || m.Msg == CM_FONTCHANGED) AdjustBounds();
  TGraphicControl::WndProc(m);
}

// ---- TButton ----

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) { tabStop_ = true; }

bool TButtonControl::ReleasedOver(const TMessage& m) {
  // Both press flags are cleared on every release, whether or not it counts as a click.
  bool clicked = controlState_ & csClicked;
  controlState_ &= ~(csClicked | csLButtonDown);
  RECT r = ClientRect();
  int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
  MouseUp(mbLeft, KeyboardShiftState(), x, y);
  // Counts as a click only when the press began on the control and the release lies inside the
  // client rectangle; GET_X_LPARAM keeps the sign, so a release to the left or above is outside.
  return clicked && x >= 0 && y >= 0 && x < r.right && y < r.bottom;
}

TButton::TButton(TComponent* owner) : TButtonControl(owner) {
  width_ = 75;
  height_ = 25;
  color_ = clBtnFace;
}

void TButton::SetDefault(bool value) {
  default_ = value;
  TCustomForm* form = GetParentForm(this);
  // Shows as the default button only when the form's active control is not a button, since a
  // focused button takes Enter itself.
  active_ = value && (!form || !DynamicAs<TButton>(form->ActiveControl()));
}

void TButton::Click() {
  // The form's modal result is set before the base Click runs.
  if (modalResult_)
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(modalResult_);
  TButtonControl::Click();
}

LRESULT TButton::DialogCode() const { return active_ ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON; }

void TButton::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CM_FOCUSCHANGED: {
      auto* focused = reinterpret_cast<TWinControl*>(m.LParam);
      // LParam carries the newly focused control. When a button is focused only that button is
      // active; otherwise the default button is.
      active_ = DynamicAs<TButton>(focused) ? focused == this : default_;
      return;
    }
    case CM_DIALOGCHAR:
      if (IsAccel(m.WParam, text_) && CanFocus()) {
        Click();
        m.Result = 1;
      }
      return;
    case CM_DIALOGKEY:
      // Enter clicks the active button and Escape clicks a Cancel button, but only when no shift
      // key is held.
      if (((m.WParam == VK_RETURN && active_) || (m.WParam == VK_ESCAPE && cancel_)) &&
          KeyDataToShiftState(m.LParam) == 0 && CanFocus()) {
        Click();
        m.Result = 1;
      }
      return;
    case WM_KEYUP:
      if (m.WParam == VK_SPACE) {
        // A true result from DoKeyUp (or DoKeyPress below) stops the click.
        if (DoKeyUp(m)) return;
        Click();
        return;
      }
      break;
    case WM_CHAR:
      if (m.WParam == VK_RETURN && Focused()) {
        if (DoKeyPress(m)) return;
        Click();
        return;
      }
      break;
  }
  TButtonControl::WndProc(m);
}

// ---- TCheckBox ----

TCheckBox::TCheckBox(TComponent* owner) : TButtonControl(owner) {
  width_ = 97;
  height_ = 17;
}

void TCheckBox::SetState(TCheckBoxState state) {
  // Click fires only on a real change and never while loading.
  if (state == state_) return;
  state_ = state;
  if (!(ComponentState() & csLoading)) Click();
}

void TCheckBox::Toggle() {
  switch (state_) {
    // Cycles unchecked, grayed (only when AllowGrayed), checked, then unchecked.
    case cbUnchecked: SetState(allowGrayed_ ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

void TCheckBox::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CM_DIALOGCHAR:
      if (IsAccel(m.WParam, text_) && CanFocus()) {
        SetFocus();
        // Toggles only if focus actually arrived.
        if (Focused()) Toggle();
        m.Result = 1;
      }
      return;
    case WM_LBUTTONUP:
      if (ReleasedOver(m)) Toggle();
      return;
    case WM_KEYUP:
      if (m.WParam == VK_SPACE) {
        if (DoKeyUp(m)) return;
        Toggle();
        return;
      }
      break;
  }
  TButtonControl::WndProc(m);
}

// ---- TRadioButton ----

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
  width_ = 113;
  height_ = 17;
  tabStop_ = false;  // only the checked button of a group is a tab stop
}

void TRadioButton::SetChecked(bool value) {
  if (value == checked_) return;
  checked_ = value;
  // Only the checked button of a group is a tab stop, so tabStop_ follows the checked state.
  tabStop_ = value;
  if (!value) return;
  // Checking unchecks every other radio button with the same parent; their SetChecked(false)
  // returns before this loop, so there is no recursion back.
  if (parent_)
    for (int i = 0; i < parent_->ControlCount(); ++i)
      if (auto* other = DynamicAs<TRadioButton>(parent_->Controls(i)); other && other != this) other->SetChecked(false);
  if (!(ComponentState() & csLoading)) Click();
}

void TRadioButton::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CM_DIALOGCHAR:
      if (IsAccel(m.WParam, text_) && CanFocus()) {
        SetFocus();
        if (Focused()) SetChecked(true);
        m.Result = 1;
      }
      return;
    case WM_LBUTTONUP:
      if (ReleasedOver(m)) SetChecked(true);
      return;
    case WM_KEYUP:
      if (m.WParam == VK_SPACE) {
        if (DoKeyUp(m)) return;
        SetChecked(true);
        return;
      }
      break;
  }
  TButtonControl::WndProc(m);
}

// ---- TCustomEdit ----

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
  width_ = 121;
  height_ = 21;
  tabStop_ = true;
  color_ = clWindow;
}

namespace {

// Case conversion uses the code page 1250 tables.
std::string ApplyCase(const std::string& s, TEditCharCase c) {
  if (c == ecUpperCase) return cp1250::Upper(s);
  if (c == ecLowerCase) return cp1250::Lower(s);
  return s;
}

}  // namespace

void TCustomEdit::SetText(const std::string& text) {
  // The case is applied first, so the comparison is with the text as it will be stored; equal text
  // raises no change.
  std::string t = ApplyCase(text, charCase_);
  if (t == text_) return;
  text_ = t;
  // A new text drops the selection to position 0.
  selStart_ = 0;
  selLength_ = 0;
  if (handle_) SetWindowTextA(handle_, t.c_str());
  Perform(CM_TEXTCHANGED, 0, 0);
  Change();
}

void TCustomEdit::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.Style |= MultiLine() ? ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN : ES_AUTOHSCROLL;
  if (passwordChar_) p.Style |= ES_PASSWORD;
  if (readOnly_) p.Style |= ES_READONLY;
}

// A negative length becomes 0, and 0 means no limit in SetSelText.
void TCustomEdit::SetMaxLength(int value) { maxLength_ = std::max(0, value); }

void TCustomEdit::SetReadOnly(bool value) {
  if (value == readOnly_) return;
  readOnly_ = value;
  if (handle_) {
    LONG_PTR style = GetWindowLongPtrA(handle_, GWL_STYLE);
    // The read-only style is changed on the existing window; a new password character instead
    // rebuilds the window through CreateParams.
    SetWindowLongPtrA(handle_, GWL_STYLE, value ? style | ES_READONLY : style & ~LONG_PTR(ES_READONLY));
  }
}

void TCustomEdit::SetPasswordChar(char c) {
  if (c == passwordChar_) return;
  passwordChar_ = c;
  RecreateWnd();
}

void TCustomEdit::SetCharCase(TEditCharCase c) {
  charCase_ = c;
  // The existing text is re-cased, raising the usual change only if it differs.
  std::string t = ApplyCase(text_, c);
  if (t != text_) SetText(t);
}

void TCustomEdit::SetAutoSize(bool v) {
  autoSize_ = v;
  // Height is the font's line height plus 8, not applied while loading.
  if (v && !(ComponentState() & csLoading)) SetHeight(TextHeightOf(*font_) + 8);
}

void TCustomEdit::SetSelStart(int pos) {
  selStart_ = std::clamp(pos, 0, int(text_.size()));
  selLength_ = 0;
}

void TCustomEdit::SetSelLength(int length) {
  // A negative length selects backward: start 5 with length -3 becomes start 2 with length 3. The
  // length is clamped to stay within the text.
  selLength_ = std::clamp(length, -selStart_, int(text_.size()) - selStart_);
  if (selLength_ < 0) {
    selStart_ += selLength_;
    selLength_ = -selLength_;
  }
}

std::string TCustomEdit::SelText() const { return text_.substr(size_t(selStart_), size_t(selLength_)); }

void TCustomEdit::SelectAll() {
  selStart_ = 0;
  selLength_ = int(text_.size());
}

void TCustomEdit::ReplaceText(const std::string& text, int caret) {
  // The caret moves even when the text is unchanged. Unlike SetText, a real change marks the edit
  // modified.
  selStart_ = std::clamp(caret, 0, int(text.size()));
  selLength_ = 0;
  if (text == text_) return;
  text_ = text;
  modified_ = true;
  if (handle_) SetWindowTextA(handle_, text.c_str());
  Perform(CM_TEXTCHANGED, 0, 0);
  Change();
}

void TCustomEdit::SetSelText(const std::string& insert) {
  if (readOnly_) return;
  std::string piece = ApplyCase(insert, charCase_);
  // A single-line edit keeps only the text before the first line break.
  if (!MultiLine()) {
    size_t br = piece.find_first_of("\r\n");
    if (br != std::string::npos) piece.resize(br);
  }
  // room is how many characters fit besides the unselected text. Example: MaxLength 10, text 8
  // with 2 selected gives 10 - 6 = 4, so "abcdef" is cut to "abcd".
  int room = maxLength_ ? maxLength_ - (int(text_.size()) - selLength_) : int(piece.size());
  if (room < int(piece.size())) piece.resize(size_t(std::max(0, room)));
  std::string next = text_.substr(0, size_t(selStart_)) + piece + text_.substr(size_t(selStart_ + selLength_));
  // The caret ends just after the inserted piece.
  ReplaceText(next, selStart_ + int(piece.size()));
}

void TCustomEdit::CopyToClipboard() {
  // A password edit never copies its text out.
  if (passwordChar_ || selLength_ == 0) return;
  SetClipboardText(SelText());
}

void TCustomEdit::CutToClipboard() {
  if (passwordChar_ || readOnly_ || selLength_ == 0) return;
  SetClipboardText(SelText());
  SetSelText("");
}

// Pasting goes through WM_PASTE so a subclass's DefaultHandler can refuse it, as the drop-down
// list does.
void TCustomEdit::PasteFromClipboard() { Perform(WM_PASTE, 0, 0); }

std::string TCustomEdit::DisplayText() const {
  return passwordChar_ ? std::string(text_.size(), passwordChar_) : text_;
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::TypeChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  switch (u) {
    case 8:
      if (readOnly_) return;
      // Backspace with no selection first selects the character before the caret, then deletes it
      // like any selection.
      if (selLength_ == 0 && selStart_ > 0) {
        selStart_--;
        selLength_ = 1;
      }
      SetSelText("");
      return;
    case 3: CopyToClipboard(); return;
    case 24: CutToClipboard(); return;
    case 22: PasteFromClipboard(); return;
    case 1: SelectAll(); return;
    case 13:
      if (MultiLine()) SetSelText("\r\n");
      return;
    default:
      // Other control characters are ignored; Tab is inserted only in a multi-line edit.
      if (u < 32 && u != 9) return;
      if (u == 9 && !MultiLine()) return;
      SetSelText(std::string(1, c));
  }
}

void TCustomEdit::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CM_ENTER:
      // Entering a single-line edit with AutoSelect selects all its text.
      if (autoSelect_ && !MultiLine()) SelectAll();
      break;
    // WM_SETTEXT goes straight to DefaultHandler, bypassing the base WndProc.
    case WM_SETTEXT: DefaultHandler(m); return;
  }
  TWinControl::WndProc(m);
}

void TCustomEdit::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_CHAR:
      TypeChar(char(m.WParam));
      m.Result = 0;
      return;
    case WM_KEYDOWN: {
      bool shift = GetKeyState(VK_SHIFT) & 0x8000;
      int caret = selStart_ + selLength_;
      switch (m.WParam) {
        case VK_DELETE:
          if (!readOnly_) {
            // Delete with no selection takes one character forward, or none at the end.
            if (selLength_ == 0) selLength_ = std::min(1, int(text_.size()) - selStart_);
            SetSelText("");
          }
          return;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_HOME:
        case VK_END: {
          // With Shift the anchor is the selection start; without it, the caret. Example: "abcd",
          // caret 1, Shift+Right gives target 2, so start 1 and length 1.
          int anchor = selLength_ && shift ? selStart_ : (shift ? selStart_ : caret);
          int target = m.WParam == VK_HOME   ? 0
                       : m.WParam == VK_END  ? int(text_.size())
                       : m.WParam == VK_LEFT ? (selLength_ && !shift ? selStart_ : caret - 1)
                                             : (selLength_ && !shift ? caret : caret + 1);
          target = std::clamp(target, 0, int(text_.size()));
          if (shift) {
            selStart_ = std::min(anchor, target);
            selLength_ = std::abs(target - anchor);
          } else {
            selStart_ = target;
            selLength_ = 0;
          }
          return;
        }
      }
      break;
    }
    case WM_PASTE: {
      std::string text = ClipboardText();
      // An empty clipboard leaves the text alone.
      if (!text.empty()) SetSelText(text);
      m.Result = 0;
      return;
    }
    case WM_COPY: CopyToClipboard(); return;
    case WM_CUT: CutToClipboard(); return;
    case WM_CLEAR: ClearSelection(); return;
    case WM_SETTEXT: {
      // A null LParam sets empty text. The text is stored without case conversion or
      // CM_TEXTCHANGED, and Change runs only if it differs.
      std::string t = m.LParam ? reinterpret_cast<const char*>(m.LParam) : "";
      if (handle_) m.Result = DefWindowProcA(handle_, WM_SETTEXT, 0, LPARAM(t.c_str()));
      if (t != text_) {
        text_ = t;
        Change();
      }
      m.Result = TRUE;
      return;
    }
  }
  TWinControl::DefaultHandler(m);
}

// ---- TMemo ----

TMemo::TMemo(TComponent* owner) : TCustomEdit(owner), lines_(new TStringList) {
  width_ = 185;
  height_ = 89;
  autoSelect_ = false;
  // A change in the lines rewrites the text without Text's trailing line break: lines "a" and "b"
  // give "a\r\nb". syncing_ stops Change from writing the lines back.
  lines_->OnChange = [this](TObject*) {
    if (syncing_) return;
    syncing_ = true;
    std::string t = lines_->Text();
    if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0) t.resize(t.size() - 2);
    TCustomEdit::SetText(t);
    syncing_ = false;
  };
}

TMemo::~TMemo() { lines_->Free(); }

void TMemo::SetText(const std::string& text) { TCustomEdit::SetText(text); }

void TMemo::Change() {
  // Text changes are pushed into the lines unless the lines themselves caused them.
  if (!syncing_) {
    syncing_ = true;
    lines_->SetText(text_);
    syncing_ = false;
  }
  TCustomEdit::Change();
}

// A memo takes characters and arrows, and all keys only when WantReturns is set.
LRESULT TMemo::DialogCode() const { return DLGC_WANTCHARS | DLGC_WANTARROWS | (wantReturns_ ? DLGC_WANTALLKEYS : 0); }

// ---- TComboBox ----

TComboBox::TComboBox(TComponent* owner) : TCustomEdit(owner), items_(new TStringList) {
  width_ = 145;
  height_ = 21;
  autoSelect_ = false;
  items_->SetOwnsObjects(true);
  items_->OnChange = [this](TObject*) { ItemsChanged(); };
}

TComboBox::~TComboBox() { items_->Free(); }

void TComboBox::ItemsChanged() {
  // The selection follows its text through sorting; it goes when its item goes.
  if (itemIndex_ < 0) return;
  // The selection is kept when its index still holds the same text, else looked up by text.
  // Example: "b" at 1 moves to 0 after sorting and is found at 0; if removed, the index becomes
  // -1.
  int index = itemIndex_ < items_->Count() && items_->Strings(itemIndex_) == selectedText_
                  ? itemIndex_
                  : items_->IndexOf(selectedText_);
  itemIndex_ = index;
  // A drop-down list shows only item text, so losing the selection clears it.
  if (index < 0 && style_ == csDropDownList) TCustomEdit::SetText("");
}

void TComboBox::SetStyle(TComboBoxStyle style) {
  if (style == style_) return;
  style_ = style;
  RecreateWnd();
  // The height is applied again after the style change.
  SetHeight(height_);
}

void TComboBox::SetBounds(int left, int top, int width, int height) {
  // Every style but csSimple has a fixed height of the font's line height plus 8, whatever height
  // is asked for.
  if (style_ != csSimple) height = TextHeightOf(*font_) + 8;
  TCustomEdit::SetBounds(left, top, width, height);
}

void TComboBox::SetSorted(bool value) { items_->SetSorted(value); }

void TComboBox::SetItemIndex(int index) {
  // -1 is allowed and clears the selection.
  if (index < -1 || index >= items_->Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
  itemIndex_ = index;
  selectedText_ = index >= 0 ? items_->Strings(index) : std::string();
  // settingText_ stops Change from re-deriving the index from the text being written.
  settingText_ = true;
  if (index >= 0)
    TCustomEdit::SetText(selectedText_);
  else if (style_ == csDropDownList)
    TCustomEdit::SetText("");
  settingText_ = false;
}

void TComboBox::SetText(const std::string& text) {
  // A drop-down list accepts only text that names an item; any other text is ignored.
  if (style_ == csDropDownList) {
    int index = items_->IndexOf(text);
    if (index >= 0) SetItemIndex(index);
    return;
  }
  settingText_ = true;
  TCustomEdit::SetText(text);
  settingText_ = false;
  // In the other styles the index follows the first item that exactly equals the text, or -1.
  itemIndex_ = items_->IndexOf(text);
  selectedText_ = itemIndex_ >= 0 ? text : std::string();
}

void TComboBox::Change() {
  // Text typed by the user re-derives the selection, except in a drop-down list.
  if (!settingText_ && style_ != csDropDownList) {
    itemIndex_ = items_->IndexOf(text_);
    selectedText_ = itemIndex_ >= 0 ? text_ : std::string();
  }
  TCustomEdit::Change();
}

void TComboBox::SetDroppedDown(bool value) {
  if (value == droppedDown_) return;
  droppedDown_ = value;
  // The events fire only on a real open or close.
  if (value && OnDropDown) OnDropDown(this);
  if (!value && OnCloseUp) OnCloseUp(this);
}

void TComboBox::Select(int index) {
  if (index < 0 || index >= items_->Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
  bool changed = index != itemIndex_;
  itemIndex_ = index;
  selectedText_ = items_->Strings(index);
  settingText_ = true;
  std::string before = text_;
  TCustomEdit::SetText(selectedText_);
  settingText_ = false;
  // When the index changes but the text is already the same, SetText raised no change, so Change
  // is called here. OnSelect always follows.
  if (changed && before == text_) Change();
  if (OnSelect) OnSelect(this);
}

void TComboBox::Clear() {
  items_->Clear();
  itemIndex_ = -1;
  selectedText_.clear();
  TCustomEdit::SetText("");
}

void TComboBox::WndProc(TMessage& m) {
  // Mouse and focus messages do not reach DefaultHandler.
  if (m.Msg == WM_LBUTTONDOWN && DropDownInput(m)) return;
  // Losing focus closes the drop-down, but the message still goes on to the edit.
  if (m.Msg == WM_KILLFOCUS) DropDownInput(m);
  TCustomEdit::WndProc(m);
  // A new font changes the fixed height, so it is applied again.
  if (m.Msg == CM_FONTCHANGED) SetHeight(height_);
}

// Clicks at or right of this x hit the arrow; a control narrower than the arrow gives 0.
int TComboBox::ArrowLeft() const { return std::max(0, width_ - kArrowWidth); }

bool TComboBox::DropDownInput(TMessage& m) {
  // A simple combo box has no drop-down, so all input passes on.
  if (style_ == csSimple) return false;
  switch (m.Msg) {
    case WM_KEYDOWN:
      if (m.WParam == VK_F4) {
        SetDroppedDown(!droppedDown_);
        return true;
      }
      // Enter or Escape closes an open list but still passes on to the edit.
      if (droppedDown_ && (m.WParam == VK_RETURN || m.WParam == VK_ESCAPE)) SetDroppedDown(false);
      return false;
    case WM_SYSKEYDOWN:
      // Alt with Down or Up toggles the list.
      if (m.WParam != VK_DOWN && m.WParam != VK_UP) return false;
      SetDroppedDown(!droppedDown_);
      return true;
    case WM_LBUTTONDOWN:
      // Clicks left of the arrow go on to the edit.
      if (GET_X_LPARAM(m.LParam) < ArrowLeft()) return false;
      if (!Focused() && CanFocus()) SetFocus();
      SetDroppedDown(!droppedDown_);
      return true;
    case WM_KILLFOCUS: SetDroppedDown(false); return false;
  }
  return false;
}

void TComboBox::DefaultHandler(TMessage& m) {
  if (DropDownInput(m)) return;
  if (style_ == csDropDownList) {
    if (m.Msg == WM_CHAR) {
      // Typing in a drop-down list selects the next item that starts with the character.
      unsigned char c = static_cast<unsigned char>(m.WParam);
      if (c < 32 || items_->Count() == 0) return;
      int n = items_->Count();
      // The search starts after the current item and wraps, comparing first letters without case.
      // Example: "Apple", "Banana", "Avocado" at index 0, typing 'a' selects "Avocado"; with no
      // selection it starts at the first item.
      for (int k = 1; k <= n; ++k) {
        int i = (itemIndex_ + k) % n;
        std::string item = items_->Strings(i);
        if (!item.empty() && cp1250::ToUpperByte(static_cast<unsigned char>(item[0])) == cp1250::ToUpperByte(c)) {
          Select(i);
          return;
        }
      }
      return;
    }
    if (m.Msg == WM_KEYDOWN && (m.WParam == VK_DOWN || m.WParam == VK_UP)) {
      // Up and Down move by one item and stop at the ends without wrapping.
      int next = itemIndex_ + (m.WParam == VK_DOWN ? 1 : -1);
      if (next >= 0 && next < items_->Count()) Select(next);
      return;
    }
    // A drop-down list ignores pasting.
    if (m.Msg == WM_PASTE) return;
  } else if (m.Msg == WM_KEYDOWN && (m.WParam == VK_DOWN || m.WParam == VK_UP) && items_->Count()) {
    int next = itemIndex_ + (m.WParam == VK_DOWN ? 1 : -1);
    if (next >= 0 && next < items_->Count()) Select(next);
    return;
  }
  TCustomEdit::DefaultHandler(m);
}
