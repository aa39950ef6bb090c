#include "hosts/shellhost/ShellScript.h"

// The host plays the actions itself (the band's controls belong to another module): the verbs only give
// the reader the shape of each line.
TUserVerbs ShellHostVerbs() {
  TUserVerbs verbs;
  verbs.Add("click", TUserArgs::Name, nullptr);
  verbs.Add("type", TUserArgs::NameText, nullptr);
  verbs.Add("select", TUserArgs::NameText, nullptr);
  verbs.Add("key", TUserArgs::Key, nullptr);
  verbs.Add("focus", TUserArgs::Name, nullptr);
  verbs.Add("wait", TUserArgs::Milliseconds, nullptr);
  verbs.Add("chevron", TUserArgs::Rest, nullptr);
  verbs.Add("menu", TUserArgs::Rest, nullptr);
  verbs.Add("navigate", TUserArgs::Name, nullptr);
  verbs.Add("script", TUserArgs::NameText, nullptr);
  verbs.Add("popup", TUserArgs::Rest, nullptr);
  return verbs;
}

namespace {

// A decimal number of one to five digits at `at`, which moves past it.
bool ReadNumber(const std::string& text, size_t& at, LONG& value) {
  size_t start = at;
  value = 0;
  while (at < text.size() && at - start < 5 && text[at] >= '0' && text[at] <= '9')
    value = value * 10 + (text[at++] - '0');
  return at > start && (at == text.size() || text[at] < '0' || text[at] > '9');
}

}  // namespace

bool ParseClickPlace(const std::string& name, POINT& point) {
  if (name.empty() || name[0] != '@') return false;
  size_t at = 1;
  LONG x = 0, y = 0;
  if (!ReadNumber(name, at, x) || at >= name.size() || name[at] != ',') return false;
  ++at;
  if (!ReadNumber(name, at, y) || at != name.size()) return false;
  point = POINT{x, y};
  return true;
}
