/*
 * Drives a form the way a test would. It finds controls by component name, visible caption or tool
 * button hint, and checks that each one is visible and enabled all the way up to the form. It then
 * sends simulated mouse clicks, keystrokes and characters, and pumps pending messages after each
 * one so the form has reacted before the next step. Snapshot renders the visible control tree as
 * indented text with each control's state. A registered window message carries a TDriverQuery to a
 * form's window and asks it for a snapshot, a control's position or an item choice; the query's
 * append callback collects the answer text or the error, and QueryFormSnapshot, LocateFormControl,
 * LocateFormArrow and ChooseFormItem wrap the sending side.
 */
#include "platform/components/automation/TestDriver.h"

#include <sstream>

#include "platform/components/Application.h"
#include "platform/components/ComCtrls.h"
#include "platform/components/ExtCtrls.h"
#include "platform/components/Menus.h"
#include "platform/components/StdCtrls.h"
#include "platform/runtime/Clock.h"
#include "platform/winapi/Clipboard.h"
#include "platform/winapi/Input.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/Timers.h"

// Looks controls up by component name only, unlike Find, and checks nothing about visibility.
TControl* TFormDriver::Control(const std::string& name) const {
  auto* c = DynamicAs<TControl>(form_->FindComponent(name));
  if (!c) throw EDriverError("No control named " + name);
  return c;
}

namespace {

// Walks depth-first over visible controls, searching inside a container before its later siblings,
// and compares each caption after StripHotkey. A hidden container hides its whole subtree from the
// search.
TControl* FindByCaption(TWinControl* parent, const std::string& caption) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (!c->Visible()) continue;
    if (StripHotkey(c->Caption()) == caption) return c;
    if (auto* w = DynamicAs<TWinControl>(c))
      if (TControl* found = FindByCaption(w, caption)) return found;
  }
  return nullptr;
}

// The same walk as the caption search, matching a tool button's Hint exactly.
TToolButton* FindToolButtonByHint(TWinControl* parent, const std::string& hint) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (!c->Visible()) continue;
    if (auto* b = DynamicAs<TToolButton>(c); b && b->Hint() == hint) return b;
    if (auto* w = DynamicAs<TWinControl>(c))
      if (TToolButton* found = FindToolButtonByHint(w, hint)) return found;
  }
  return nullptr;
}

// Names the styles for the snapshot's "style=" field; "?" covers a value outside the enum.
const char* StyleName(TToolButtonStyle style) {
  switch (style) {
    case tbsButton: return "button";
    case tbsCheck: return "check";
    case tbsDropDown: return "dropdown";
    case tbsSeparator: return "separator";
    case tbsDivider: return "divider";
  }
  return "?";
}

}  // namespace

// Tries, in order, the word "focused", a component name, a caption and a tool button hint; the
// first match wins, so a component name shadows an equal caption.
TControl* TFormDriver::Find(const std::string& name) const {
  if (name == "focused") {
    // The focused control counts only if walking up its parents reaches this form.
    for (TControl* c = FindControl(GetFocus()); c; c = c->Parent())
      if (c == form_) return FindControl(GetFocus());
    throw EDriverError("No control of the form has the focus");
  }
  if (auto* c = DynamicAs<TControl>(form_->FindComponent(name))) return c;
  if (TControl* c = FindByCaption(form_, name)) return c;
  if (TControl* c = FindToolButtonByHint(form_, name)) return c;
  throw EDriverError("No control named " + name);
}

// Gives the window that will receive the click, and the control's centre in that window's client
// coordinates. A windowed control is its own target. A graphic control is placed within its
// parent, so Left 10, Top 20 and size 80x24 give (50, 32), and a tool bar parent adds its client
// offset to that.
void TFormDriver::Locate(const std::string& name, HWND& window, POINT& client) const {
  TControl* c = Find(name);
  CheckReachable(c, name);
  POINT center{c->Width() / 2, c->Height() / 2};
  if (auto* w = DynamicAs<TWinControl>(c)) {
    window = w->Handle();
    client = center;
  } else {
    window = c->Parent()->Handle();
    client = POINT{c->Left() + center.x, c->Top() + center.y};
    if (auto* bar = DynamicAs<TToolBar>(c->Parent())) {
      POINT offset = bar->ClientOffset();
      client.x += offset.x, client.y += offset.y;
    }
  }
}

// Aims at the middle of the arrow. For a combo box of any style but csSimple, the point is
// kArrowWidth/2 (8) pixels right of ArrowLeft at half the box's height. For a tbsDropDown tool
// button, it is half the arrow width in from the button's right edge, in the bar's window.
void TFormDriver::LocateArrow(const std::string& name, HWND& window, POINT& client) const {
  if (auto* combo = DynamicAs<TComboBox>(Find(name)); combo && combo->Style() != csSimple) {
    CheckReachable(combo, name);
    window = combo->Handle();
    client = POINT{combo->ArrowLeft() + TComboBox::kArrowWidth / 2, combo->Height() / 2};
    return;
  }
  auto* b = DynamicAs<TToolButton>(Find(name));
  if (!b || b->Style() != tbsDropDown || !b->ToolBar())
    throw EDriverError("Control " + name + " has no drop-down arrow");
  CheckReachable(b, name);
  POINT offset = b->ToolBar()->ClientOffset();
  window = b->ToolBar()->Handle();
  client = POINT{b->Left() + b->Width() - TToolBar::kDropDownArrowWidth / 2 + offset.x,
                 b->Top() + b->Height() / 2 + offset.y};
}

// The control and each of its parents must be visible and enabled, and the form must be showing;
// the error names the control asked for, not the parent that failed.
void TFormDriver::CheckReachable(TControl* control, const std::string& name) const {
  for (TControl* c = control; c; c = c->Parent()) {
    if (!c->Visible()) throw EDriverError("Control " + name + " is not visible");
    if (!c->Enabled()) throw EDriverError("Control " + name + " is disabled");
  }
  if (!form_->Showing()) throw EDriverError("Control " + name + " is not visible");
}

// Handles the queued messages, so the effects of each simulated input have happened before a
// driver call returns.
void TFormDriver::Pump() { Application->ProcessPendingMessages(); }

void TFormDriver::Click(const std::string& name) {
  HWND window;
  POINT point;
  Locate(name, window, point);
  SimulateMouseClick(window, point);
  Pump();
}

void TFormDriver::ClickArrow(const std::string& name) {
  HWND window;
  POINT point;
  LocateArrow(name, window, point);
  SimulateMouseClick(window, point);
  Pump();
}

// Checks only through clicks, so the control's own click handling runs. A radio button cannot be
// unchecked by clicking it, so asking for that raises.
void TFormDriver::Check(const std::string& name, bool checked) {
  TControl* c = Control(name);
  if (auto* box = DynamicAs<TCheckBox>(c)) {
    if (box->Checked() != checked) Click(name);
    return;
  }
  if (auto* radio = DynamicAs<TRadioButton>(c)) {
    if (!checked && radio->Checked()) throw EDriverError("Radio button " + name + " cannot be unchecked by a click");
    if (!radio->Checked()) Click(name);
    return;
  }
  throw EDriverError("Control " + name + " cannot be checked");
}

namespace {

TComboBox* AsCombo(TControl* control, const std::string& name) {
  auto* combo = DynamicAs<TComboBox>(control);
  if (!combo) throw EDriverError("Control " + name + " is not a TComboBox");
  return combo;
}

}  // namespace

// A drop-down style opens its list by a click on the arrow, as a user would, so that OnDropDown
// can refill the items before Choose looks the item up. A simple combo box only takes the focus.
void TFormDriver::Select(const std::string& name, const std::string& item) {
  auto* combo = AsCombo(Find(name), name);
  CheckReachable(combo, name);
  if (combo->Style() == csSimple) {
    Focus(name);
  } else if (!combo->DroppedDown()) {
    ClickArrow(name);  // the list drops down as the user opens it, and may refill
  }
  Choose(name, item);
}

// Requires the list to be open, except for csSimple. When the item is missing, the list is closed
// before raising, so the form is not left dropped down.
void TFormDriver::Choose(const std::string& name, const std::string& item) {
  auto* combo = AsCombo(Find(name), name);
  CheckReachable(combo, name);
  if (combo->Style() != csSimple && !combo->DroppedDown())
    throw EDriverError("The list of combo box " + name + " is not dropped down");
  int index = combo->Items()->IndexOf(item);
  if (index < 0) {
    combo->SetDroppedDown(false);
    throw EDriverError("Combo box " + name + " has no item \"" + item + "\"");
  }
  // Select fires OnChange and then OnSelect, as a user's choice does; the list is closed
  // afterwards.
  combo->Select(index);
  combo->SetDroppedDown(false);
  Pump();
}

void TFormDriver::Focus(const std::string& name) {
  auto* w = DynamicAs<TWinControl>(Control(name));
  if (!w) throw EDriverError("Control " + name + " cannot take the focus");
  CheckReachable(w, name);
  if (!w->Focused()) w->SetFocus();
  Pump();
}

// Each byte is posted as WM_CHAR, with a repeat count of 1 in lParam, to whichever window has the
// focus at that moment, and is pumped before the next byte. unsigned char keeps bytes above 127
// from going negative.
void TFormDriver::Type(const std::string& name, const std::string& text) {
  Focus(name);
  for (unsigned char c : text) {
    PostMessageA(GetFocus(), WM_CHAR, c, 1);
    Pump();
  }
}

void TFormDriver::Key(BYTE vk, TShiftState shift) {
  PressKey(vk, shift, [this] { Pump(); });
}

// Presses the modifiers in Ctrl, Shift, Alt order around one press and release of the key, then
// releases them in reverse order. It pumps after every event, so handlers see the key state a
// typist would produce.
void PressKey(BYTE vk, TShiftState shift, const std::function<void()>& pump) {
  auto press = [&](BYTE key, bool down) {
    keybd_event(key, 0, down ? 0 : KEYEVENTF_KEYUP, 0);
    pump();
  };
  if (shift & ssCtrl) press(VK_CONTROL, true);
  if (shift & ssShift) press(VK_SHIFT, true);
  if (shift & ssAlt) press(VK_MENU, true);
  press(vk, true);
  press(vk, false);
  if (shift & ssAlt) press(VK_MENU, false);
  if (shift & ssShift) press(VK_SHIFT, false);
  if (shift & ssCtrl) press(VK_CONTROL, false);
}

// Fills the clipboard and presses Ctrl+V, the same path as a user's paste.
void TFormDriver::Paste(const std::string& name, const std::string& text) {
  SetClipboardText(text);
  Focus(name);
  Key('V', ssCtrl);
}

void TFormDriver::Advance(uint32_t ms) {
  PassTime(ms, [] {
    Application->HandleMessage();
    return !Application->Terminated();
  });
}

// Handles messages until the timer has fired and the clock has also reached the target, or until
// handleOne returns false. For example, with ms 500 started at tick 1000, it runs until fired is
// set and ClockTickMs is at least 1500. The flag is a static because the timer callback cannot
// capture.
void PassTime(uint32_t ms, const std::function<bool()>& handleOne) {
  static thread_local bool fired;
  fired = false;
  UINT_PTR id = SetTimer(nullptr, 0, ms, [](HWND, UINT, UINT_PTR, DWORD) { fired = true; });
  uint64_t target = ClockTickMs() + ms;
  while (!fired || ClockTickMs() < target)
    if (!handleOne()) break;
  KillTimer(nullptr, id);
}

namespace {

// Writes one line per visible control, indented two spaces per level, followed by its children one
// level deeper; a hidden control leaves out its whole subtree. An edit shows DisplayText, so
// password characters appear instead of the text, and it gets quotes even when it is empty.
void Describe(std::ostringstream& out, TControl* c, int depth) {
  if (!c->Visible()) return;
  const size_t indent = size_t(depth) * 2;
  out << std::string(indent, ' ') << c->ClassName();
  if (!c->Name().empty()) out << ' ' << c->Name();
  std::string text = c->GetText();
  if (auto* edit = DynamicAs<TCustomEdit>(c)) text = edit->DisplayText();
  if (!text.empty() || DynamicAs<TCustomEdit>(c)) {
    out << ' ' << SnapshotQuote(text, indent + 4);
  }
  if (auto* image = DynamicAs<TImage>(c)) {
    TPicture* picture = image->Picture();
    if (picture->Width() > 0 && picture->Height() > 0)
      out << " picture=" << picture->Width() << 'x' << picture->Height();
    else
      out << " [no picture]";
  }
  if (!c->Enabled()) out << " [disabled]";
  if (auto* w = DynamicAs<TWinControl>(c); w && w->Focused()) out << " [focused]";
  if (auto* box = DynamicAs<TCheckBox>(c); box && box->Checked()) out << " [checked]";
  if (auto* radio = DynamicAs<TRadioButton>(c); radio && radio->Checked()) out << " [checked]";
  if (auto* button = DynamicAs<TButton>(c); button && button->Default()) out << " [default]";
  auto* combo = DynamicAs<TComboBox>(c);
  if (combo) out << " index=" << combo->ItemIndex() << (combo->DroppedDown() ? " [dropped down]" : "");
  if (auto* book = DynamicAs<TNotebook>(c)) out << " page=" << book->PageIndex() << " \"" << book->ActivePage() << '"';
  if (auto* bar = DynamicAs<TProgressBar>(c)) out << " position=" << bar->Position() << '/' << bar->Max();
  if (auto* button = DynamicAs<TToolButton>(c)) {
    out << " style=" << StyleName(button->Style());
    if (button->Down()) out << " [down]";
  }
  out << '\n';
  // The items of an open list follow the combo box's line, one level deeper, with the selected
  // item marked.
  if (combo && combo->DroppedDown())
    for (int i = 0; i < combo->Items()->Count(); ++i)
      out << std::string(indent + 2, ' ') << "item " << SnapshotQuote(combo->Items()->Strings(i), indent + 4)
          << (i == combo->ItemIndex() ? " [selected]" : "") << '\n';
  if (auto* w = DynamicAs<TWinControl>(c))
    for (int i = 0; i < w->ControlCount(); ++i) Describe(out, w->Controls(i), depth + 1);
}

}  // namespace

// Quotes text and turns each line break (CR LF, a lone CR or a lone LF) into a newline plus indent
// spaces, so continuation lines stay aligned. For example, "a\r\nb" with indent 4 becomes "a", a
// newline, four spaces and then "b".
std::string SnapshotQuote(const std::string& text, size_t indent) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      out += text[i];
      continue;
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out += '\n' + std::string(indent, ' ');
  }
  return out + '"';
}

// The first line shows the form's name and caption, marked hidden when the form is not showing;
// its controls follow at depth 1.
std::string TFormDriver::Snapshot() const {
  std::ostringstream out;
  out << "form " << form_->Name() << ' ' << SnapshotQuote(form_->Caption(), 4) << (form_->Showing() ? "" : " [hidden]")
      << '\n';
  for (int i = 0; i < form_->ControlCount(); ++i) Describe(out, form_->Controls(i), 1);
  return out.str();
}

// The id is registered once, on first use; the same name gives the same message id on each call.
UINT DriverQueryMessage() {
  static const UINT message = RegisterWindowMessageA("VandrelDriverQuery");
  return message;
}

// The hook takes only messages that carry a query pointer; returning true marks the message as
// handled.
void InstallDriverQuery() {
  InstallFormMessageHook(DriverQueryMessage(), [](TCustomForm* form, TMessage& m) {
    if (!m.LParam) return false;
    m.Result = AnswerDriverQuery(form, *reinterpret_cast<TDriverQuery*>(m.LParam));
    return true;
  });
}

// Understands "snapshot", "locate <name>", "choose <name>\n<item>" and "arrow <name>". It returns
// 1 on success. It returns 0 with the error appended for an unknown command, or when a driver
// error is caught as Exception, so the error goes back to the asker instead of leaving the window
// procedure.
LRESULT AnswerDriverQuery(TCustomForm* form, TDriverQuery& query) {
  auto append = [&](const std::string& text) {
    if (query.append) query.append(query.context, text.data(), text.size());
  };
  std::string command = query.command ? query.command : "";
  TFormDriver driver(form);
  try {
    if (command == "snapshot") {
      append(driver.Snapshot());
      return 1;
    }
    if (command.rfind("locate ", 0) == 0) {
      driver.Locate(command.substr(7), query.window, query.point);
      // Find runs again to report IsWindowed, so the asker knows whether the point lies in the
      // control's own window.
      query.windowed = driver.Find(command.substr(7))->IsWindowed();
      return 1;
    }
    if (command.rfind("choose ", 0) == 0) {
      size_t end = command.find('\n');
      if (end == std::string::npos) throw EDriverError("No item to choose");
      // For example, "choose Box\nRed" gives the name "Box" (from offset 7 up to the newline) and
      // the item "Red".
      driver.Choose(command.substr(7, end - 7), command.substr(end + 1));
      return 1;
    }
    if (command.rfind("arrow ", 0) == 0) {
      driver.LocateArrow(command.substr(6), query.window, query.point);
      // The arrow point is always given in the combo box's or tool bar's window, so windowed is
      // reported as FALSE.
      query.windowed = FALSE;
      return 1;
    }
    append("Unknown query " + command);
  } catch (const Exception& e) {
    append(e.Message());
  }
  return 0;
}

namespace {

void AppendTo(void* context, const char* text, size_t length) {
  static_cast<std::string*>(context)->append(text, length);
}

// A closed window appends "No window" (9 characters) and returns 0 without sending anything.
LRESULT Ask(HWND formWindow, TDriverQuery& query) {
  if (!IsWindow(formWindow)) {
    query.append(query.context, "No window", 9);
    return 0;
  }
  return SendMessageA(formWindow, DriverQueryMessage(), 0, reinterpret_cast<LPARAM>(&query));
}

}  // namespace

// Clears the text first, so that a failure with no reply text can be given the fallback message.
bool QueryFormSnapshot(HWND formWindow, std::string& text) {
  text.clear();
  TDriverQuery query{"snapshot", nullptr, {}, FALSE, AppendTo, &text};
  if (Ask(formWindow, query)) return true;
  if (text.empty()) text = "The window does not answer";
  return false;
}

namespace {

// The shared path of the locate and arrow queries: window, point and windowed are written only on
// success, and windowed may be null.
bool LocateIn(HWND formWindow, const std::string& command, HWND& window, POINT& point, std::string& error,
              bool* windowed) {
  error.clear();
  TDriverQuery query{command.c_str(), nullptr, {}, FALSE, AppendTo, &error};
  if (!Ask(formWindow, query)) {
    if (error.empty()) error = "The window does not answer";
    return false;
  }
  window = query.window;
  point = query.point;
  if (windowed) *windowed = query.windowed != FALSE;
  return true;
}

}  // namespace

bool LocateFormControl(HWND formWindow, const std::string& name, HWND& window, POINT& point, std::string& error,
                       bool* windowed) {
  return LocateIn(formWindow, "locate " + name, window, point, error, windowed);
}

bool LocateFormArrow(HWND formWindow, const std::string& name, HWND& window, POINT& point, std::string& error) {
  return LocateIn(formWindow, "arrow " + name, window, point, error, nullptr);
}

bool ChooseFormItem(HWND formWindow, const std::string& name, const std::string& item, std::string& error) {
  error.clear();
  // The item follows the first newline, so the answering side splits the name from the item there.
  std::string command = "choose " + name + "\n" + item;
  TDriverQuery query{command.c_str(), nullptr, {}, FALSE, AppendTo, &error};
  if (Ask(formWindow, query)) return true;
  if (error.empty()) error = "The window does not answer";
  return false;
}
