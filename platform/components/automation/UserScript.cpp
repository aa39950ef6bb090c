/*
 * Turns a script into TUserAction records, checking every line's verb and arguments before
 * anything runs, then plays them through a verb table whose handlers act on a TFormDriver. After
 * each step the player writes a heading, a snapshot, and the message boxes shown since the
 * previous block. It finds new boxes by comparing the global message box record list with a count
 * it keeps. TRequestedUserScript takes a launcher's request from the environment and is installed
 * as the application's driver by InitUserScripts. It plays once when the main form shows, then
 * closes that form, and turns a failure into the process exit code when the loop ends.
 */
#include "platform/components/automation/UserScript.h"
#include "platform/winapi/WindowPictures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/components/Application.h"
#include "platform/runtime/Cp1250.h"
#include "platform/runtime/FileSystem.h"
#include "platform/runtime/Format.h"
#include "platform/winapi/Input.h"
#include "platform/winapi/Launcher.h"
#include "platform/winapi/MessageBox.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/Module.h"

namespace {

// 86400000 ms is 24 hours; ParseMilliseconds rejects anything longer.
constexpr uint32_t kLongestWait = 86400000;

// Blanks separate words; a CR counts as one, so lines may end in CR LF.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Splits off the first word; `rest` starts at the next word.
std::string_view FirstWord(std::string_view s, std::string_view& rest) {
  // Callers pass trimmed text, so the word is empty only when `s` is empty; e.g. "click  OK" gives
  // "click" with `rest` "OK".
  size_t end = 0;
  while (end < s.size() && !IsBlank(s[end])) ++end;
  rest = Trim(s.substr(end));
  return s.substr(0, end);
}

bool SameText(std::string_view a, std::string_view b) {
  // The sizes are compared first because the three-iterator std::equal reads `b` for as many bytes
  // as `a` has; each byte is lowered by the CP1250 table, so accented letters also match in any
  // case.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return cp1250::ToLowerByte(static_cast<unsigned char>(x)) ==
                  cp1250::ToLowerByte(static_cast<unsigned char>(y));
         });
}

struct NamedKey {
  const char* name;
  BYTE key;
};

// Matched in any letter case; several aliases share one key code.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", VK_RETURN}, {"Return", VK_RETURN},  {"Esc", VK_ESCAPE},    {"Escape", VK_ESCAPE}, {"Tab", VK_TAB},
    {"Space", VK_SPACE},  {"Backspace", VK_BACK}, {"Delete", VK_DELETE}, {"Del", VK_DELETE},    {"Insert", VK_INSERT},
    {"Ins", VK_INSERT},   {"Home", VK_HOME},      {"End", VK_END},       {"PageUp", VK_PRIOR},  {"PageDown", VK_NEXT},
    {"Left", VK_LEFT},    {"Right", VK_RIGHT},    {"Up", VK_UP},         {"Down", VK_DOWN},
};

// Precondition: `name` is not empty, since name[0] is read unchecked; ParseKeyName guarantees
// this.
bool ParseKey(std::string_view name, BYTE& key) {
  for (const NamedKey& k : kNamedKeys)
    if (SameText(name, k.name)) {
      key = k.key;
      return true;
    }
  if (name.size() == 1) {
    // Letters are upper-cased because the virtual-key codes of A–Z and 0–9 equal their upper-case
    // ASCII codes; any other single character is refused, and "F" alone is not a function key.
    unsigned char c = cp1250::ToUpperByte(static_cast<unsigned char>(name[0]));
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      key = c;
      return true;
    }
    return false;
  }
  // "F5" gives n = 5 and VK_F1 + 4; "F12" passes the three-character check with n = 12; "F13",
  // "F1x" and "F0" are refused.
  if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3 && name[1] >= '1' && name[1] <= '9') {
    int n = name[1] - '0';
    if (name.size() == 3) {
      if (name[1] != '1' || name[2] < '0' || name[2] > '2') return false;
      n = 10 + (name[2] - '0');
    }
    key = BYTE(VK_F1 + n - 1);
    return true;
  }
  return false;
}

bool ParseMilliseconds(std::string_view word, uint32_t& ms) {
  // At most 8 digits keeps the value at or below 99999999, so the sum cannot overflow uint32_t
  // before the cap is checked.
  if (word.empty() || word.size() > 8) return false;
  uint32_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + uint32_t(c - '0');
  }
  if (value > kLongestWait) return false;
  ms = value;
  return true;
}

[[noreturn]] void LineError(int line, const std::string& message) {
  throw EUserScriptError(Format("line %d: %s", {line, message}));
}

// Also the table that "answer" arguments are matched against, so a script names buttons the way
// the output prints them.
const char* AnswerName(int answer) {
  switch (answer) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "?";
  }
}

std::string MessageBoxLine(const TMessageBoxRecord& box) {
  // Indent 4 makes the continuation lines of a multi-line caption or text sit under this line.
  return "message box " + SnapshotQuote(box.caption, 4) + " " + SnapshotQuote(box.text, 4) + " answered " +
         AnswerName(box.answer) + "\n";
}

// Fills the action's arguments from the rest of its line by the shape its verb takes.
void ReadArguments(TUserAction& a, TUserArgs args, std::string_view rest) {
  std::string_view after;
  // `rest` is already trimmed, so `after` is empty exactly when the line had one word after the
  // verb.
  std::string_view word = FirstWord(rest, after);
  switch (args) {
    case TUserArgs::None:
      if (!rest.empty()) LineError(a.line, a.verb + " takes nothing after it");
      return;
    case TUserArgs::Name:
      if (word.empty() || !after.empty()) LineError(a.line, a.verb + " takes one control name");
      a.name = word;
      return;
    case TUserArgs::NameText:
      // The text is everything after the name with inner blanks kept: "type Edit1 a  b" gives name
      // "Edit1" and text "a  b".
      if (word.empty() || after.empty()) LineError(a.line, a.verb + " needs a control name and a text");
      a.name = word;
      a.text = after;
      return;
    case TUserArgs::Key:
      if (word.empty() || !after.empty()) LineError(a.line, a.verb + " takes one key name");
      if (!ParseKeyName(word, a.key, a.shift)) LineError(a.line, "unknown key \"" + std::string(word) + "\"");
      return;
    case TUserArgs::Milliseconds:
      // An empty word fails in ParseMilliseconds, so "wait" without a number is reported here too.
      if (!after.empty() || !ParseMilliseconds(word, a.ms))
        LineError(a.line, a.verb + " takes milliseconds from 0 to " + std::to_string(kLongestWait));
      return;
    // Rest may be empty, unlike NameText.
    case TUserArgs::Rest: a.text = rest; return;
    case TUserArgs::Button:
      // LineError does not return, so a match returns and anything else falls through to the
      // error.
      for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO})
        if (!word.empty() && after.empty() && SameText(word, AnswerName(id))) {
          a.button = id;
          return;
        }
      LineError(a.line, a.verb + " takes one of OK, Cancel, Abort, Retry, Ignore, Yes, No");
  }
}

}  // namespace

// Each part before a "+" must be a modifier, and none may repeat: "Ctrl+Shift+Tab" gives
// ssCtrl|ssShift and VK_TAB, while "Shift+Shift+A", "Ctrl+" and "Win+A" are refused. `shift` is
// written only on success.
bool ParseKeyName(std::string_view name, BYTE& key, TShiftState& shift) {
  TShiftState modifiers = 0;
  for (;;) {
    size_t plus = name.find('+');
    if (plus == std::string_view::npos) break;
    std::string_view part = name.substr(0, plus);
    TShiftState bit = SameText(part, "Shift")                               ? ssShift
                      : SameText(part, "Ctrl") || SameText(part, "Control") ? ssCtrl
                      : SameText(part, "Alt")                               ? ssAlt
                                                                            : 0;
    if (!bit || (modifiers & bit)) return false;
    modifiers |= bit;
    name.remove_prefix(plus + 1);
  }
  if (name.empty() || !ParseKey(name, key)) return false;
  shift = modifiers;
  return true;
}

TUserVerbs TUserVerbs::Standard() {
  TUserVerbs v;
  v.Add("click", TUserArgs::Name, [](TFormDriver& d, const TUserAction& a) { d.Click(a.name); });
  v.Add("check", TUserArgs::Name, [](TFormDriver& d, const TUserAction& a) { d.Check(a.name, true); });
  v.Add("uncheck", TUserArgs::Name, [](TFormDriver& d, const TUserAction& a) { d.Check(a.name, false); });
  v.Add("focus", TUserArgs::Name, [](TFormDriver& d, const TUserAction& a) { d.Focus(a.name); });
  v.Add("select", TUserArgs::NameText, [](TFormDriver& d, const TUserAction& a) { d.Select(a.name, a.text); });
  v.Add("type", TUserArgs::NameText, [](TFormDriver& d, const TUserAction& a) { d.Type(a.name, a.text); });
  v.Add("paste", TUserArgs::NameText, [](TFormDriver& d, const TUserAction& a) { d.Paste(a.name, a.text); });
  v.Add("key", TUserArgs::Key, [](TFormDriver& d, const TUserAction& a) { d.Key(a.key, a.shift); });
  v.Add("wait", TUserArgs::Milliseconds, [](TFormDriver& d, const TUserAction& a) { d.Advance(a.ms); });
  // Does not touch the form; it queues the answer for the next message box shown.
  v.Add("answer", TUserArgs::Button, [](TFormDriver&, const TUserAction& a) { QueueMessageBoxAnswer(a.button); });
  return v;
}

void TUserVerbs::Add(const std::string& verb, TUserArgs args, TUserVerbHandler handler) {
  // Replacement matches the name exactly, while Find ignores case and returns the first match.
  for (Verb& v : verbs_)
    if (v.name == verb) {
      v.args = args;
      v.handler = std::move(handler);
      return;
    }
  verbs_.push_back({verb, args, std::move(handler)});
}

const TUserVerbs::Verb* TUserVerbs::Find(std::string_view verb) const {
  for (const Verb& v : verbs_)
    if (SameText(v.name, verb)) return &v;
  return nullptr;
}

// Line numbers count skipped and blank lines too, so errors point at the file's own lines.
std::vector<TUserAction> ReadUserScript(std::string_view utf8, const TUserVerbs& verbs) {
  std::vector<TUserAction> actions;
  int line = 0;
  while (!utf8.empty()) {
    ++line;
    size_t end = utf8.find('\n');
    std::string_view raw = utf8.substr(0, end);
    // The last line may lack a newline; then the whole remainder is taken.
    utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
    raw = Trim(raw);
    if (raw.empty() || raw.front() == '#') continue;
    // Each character that the code page cannot hold (or each malformed byte) becomes one more "?".
    std::string text = cp1250::FromUtf8(raw);
    if (std::count(text.begin(), text.end(), '?') != std::count(raw.begin(), raw.end(), '?'))
      LineError(line, "text that is not UTF-8 or not in code page 1250");
    TUserAction a;
    a.line = line;
    a.source = text;
    std::string_view rest;
    // `rest` and the views taken from it point into a.source, so ReadArguments copies them into
    // strings before `a` is moved.
    std::string_view verb = FirstWord(a.source, rest);
    const TUserVerbs::Verb* known = verbs.Find(verb);
    if (!known) LineError(line, "unknown action \"" + std::string(verb) + "\"");
    // The verb is stored as the table spells it, so the player's Find matches whatever case the
    // script used.
    a.verb = known->name;
    ReadArguments(a, known->args, rest);
    actions.push_back(std::move(a));
  }
  return actions;
}

TUserScriptPlayer::TUserScriptPlayer(TCustomForm* form, TUserVerbs verbs, std::function<void(const std::string&)> write)
    : driver_(form), verbs_(std::move(verbs)), write_(std::move(write)), boxesSeen_(MessageBoxRecords().size()) {}

void TUserScriptPlayer::WriteSnapshot() {
  write_(driver_.Snapshot() + NewMessageBoxes());
  if (OnSnapshot) OnSnapshot(step_);
}

std::string TUserScriptPlayer::NewMessageBoxes() {
  std::string out;
  std::vector<TMessageBoxRecord> boxes = MessageBoxRecords();
  // The min guards a list that has shrunk: with boxesSeen_ 3 and 2 records nothing is written, and
  // the count becomes 2.
  for (size_t i = std::min(boxesSeen_, boxes.size()); i < boxes.size(); ++i) out += MessageBoxLine(boxes[i]);
  boxesSeen_ = boxes.size();
  return out;
}

void TUserScriptPlayer::Play(const std::vector<TUserAction>& actions) {
  for (const TUserAction& a : actions) {
    // Checked before each step, so actions left after one that ended the program fail here.
    if (Application->Terminated()) LineError(a.line, "the program has ended");
    const TUserVerbs::Verb* verb = verbs_.Find(a.verb);
    if (!verb || !verb->handler) LineError(a.line, "unknown action \"" + a.verb + "\"");
    try {
      verb->handler(driver_, a);
    } catch (const std::exception& e) {
      // Any handler exception becomes a line error before the heading is written, so a failed step
      // leaves no block.
      LineError(a.line, e.what());
    }
    write_(Format("== line %d: %s\n", {a.line, a.source}));
    // Set before WriteSnapshot so OnSnapshot receives this step's line.
    step_ = a.source;
    if (Application->Terminated())
      write_(NewMessageBoxes() + "program ended\n");
    else
      WriteSnapshot();
  }
}

namespace {

void WriteOut(const std::string& cp1250Text) {
  // Flushed after every write so this output stays in order with the errors Fail writes to
  // standard error.
  std::string text = cp1250::ToUtf8(cp1250Text);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

std::unique_ptr<TRequestedUserScript> TRequestedUserScript::TakeFromEnvironment() {
  std::optional<std::string> file = TakeEnvironmentVariable("VANDREL_SCRIPT");
  std::optional<std::string> snapshot = TakeEnvironmentVariable("VANDREL_SNAPSHOT");
  // Left in the environment: a copy of the program that takes over the script takes pictures as well.
  const char* pictures = std::getenv("VANDREL_PICTURES");
  // Snapshot mode wins: the script path is ignored when VANDREL_SNAPSHOT is "1". Both variables
  // are removed even when null is returned.
  bool snapshotOnly = snapshot && *snapshot == "1";
  if (!snapshotOnly && (!file || file->empty())) return nullptr;
  return std::make_unique<TRequestedUserScript>(file && !snapshotOnly ? *file : std::string(), snapshotOnly,
                                                pictures ? std::string(pictures) : std::string());
}

void InitUserScripts() {
  static std::once_flag once;
  std::call_once(once, [] {
    InstallDriverQuery();
    // The query is installed in every module, but only the program's own module takes the request;
    // a library returns here and leaves the variables in place.
    if (HInstance() != vandrel::ProgramModule()) return;
    if (std::unique_ptr<TRequestedUserScript> request = TRequestedUserScript::TakeFromEnvironment())
      Application->SetDriver(std::move(request));
  });
}

void TRequestedUserScript::Fail(const std::string& message) {
  failed_ = true;
  std::string text = (file_.empty() ? std::string("snapshot") : file_) + ": " + cp1250::ToUtf8(message) + "\n";
  // Flushing standard output first puts earlier output ahead of the error.
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void TRequestedUserScript::Play(TCustomForm* mainForm) {
  if (started_) return;
  // Set first so that Idle cannot start a second run while this one pumps messages.
  started_ = true;
  TUserVerbs verbs = TUserVerbs::Standard();
  TUserScriptPlayer player(mainForm, verbs, WriteOut);
  if (!pictures_.empty()) {
    RecordWindowPictures(true);
    // Each step's pictures are saved under that step's line, converted to UTF-8.
    player.OnSnapshot = [this](const std::string& step) { SaveWindowPictures(pictures_, cp1250::ToUtf8(step)); };
  }
  try {
    if (snapshotOnly_) {
      player.WriteSnapshot();
    } else {
      std::string text, error;
      if (!ReadHostFile(file_, text, error)) {
        Fail("cannot read the script: " + error);
      } else {
        // The whole script is parsed before output starts, so a malformed line fails with no step
        // run.
        std::vector<TUserAction> actions = ReadUserScript(text, verbs);
        vandrel::WaitForHandingProgram();
        WriteOut("== start\n");
        player.WriteSnapshot();
        player.Play(actions);
      }
    }
  } catch (const EUserScriptError& e) {
    Fail(e.Message());
  }
  // The end, as a person closing the main form: its OnCloseQuery and OnClose run.
  if (!Application->Terminated() && Application->MainForm() == mainForm) {
    PostMessageA(mainForm->Handle(), WM_CLOSE, 0, 0);
    Application->ProcessPendingMessages();
  }
  // Reached also when the form refused to close, or when it is no longer the main form.
  if (!Application->Terminated()) Application->Terminate();
}

void TRequestedUserScript::Idle(TCustomForm* mainForm) {
  // Plays on the first idle call at which the main form is showing.
  if (!started_ && mainForm && mainForm->Showing()) Play(mainForm);
}

void TRequestedUserScript::LoopEnded() {
  // Exits only on failure; with 0 the program returns from its loop normally.
  if (int code = Finish()) std::exit(code);
}

int TRequestedUserScript::Finish() {
  if (!started_) {
    // What the program said before it ended tells why it did.
    for (const TMessageBoxRecord& box : MessageBoxRecords()) WriteOut(MessageBoxLine(box));
    // A request that never started counts as failed, so Finish returns kUserScriptFailed.
    Fail("the program ended before its main form was shown");
  }
  return failed_ ? kUserScriptFailed : 0;
}
