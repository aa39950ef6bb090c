// A browser's DDE items, read strictly.
#include "hosts/browserhost/BrowserTopics.h"

#include <string_view>

#include "platform/runtime/Cp1250.h"

namespace {

// This is the longest address accepted, in bytes.
constexpr size_t kMaxAddress = 4096;

// A number of 1 to 8 hexadecimal digits after "0x", or of 1 to 10 decimal digits that fits 32 bits.
std::optional<uint32_t> Number(std::string_view text) {
  uint64_t value = 0;
  // "0x" alone falls to the decimal branch and fails on the 'x'. Eight hex digits cannot exceed 32
  // bits.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    if (text.size() > 8) return std::nullopt;
    for (unsigned char c : text) {
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + unsigned(digit);
    }
    return uint32_t(value);
  }
  // Ten decimal digits can still exceed 32 bits (9999999999), hence the check below; uint64_t
  // holds them without overflow.
  if (text.empty() || text.size() > 10) return std::nullopt;
  for (unsigned char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > UINT32_MAX) return std::nullopt;
  return uint32_t(value);
}

// The further arguments after the address: "" or ",[SaveAs],WindowId[,Flags]", SaveAs empty or quoted.
bool FurtherArguments(std::string_view rest) {
  if (rest.empty()) return true;
  if (rest[0] != ',') return false;
  rest.remove_prefix(1);
  // A quoted SaveAs may hold commas. An unquoted one must be empty, because a comma has to follow
  // at once.
  if (!rest.empty() && rest[0] == '"') {
    size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return false;
    rest.remove_prefix(close + 1);
  }
  if (rest.empty() || rest[0] != ',') return false;
  rest.remove_prefix(1);
  size_t comma = rest.find(',');
  // The window id is required: ",,5" and ",,5,0x10" pass, while ",x,5" fails.
  if (!Number(rest.substr(0, comma))) return false;
  return comma == std::string_view::npos || Number(rest.substr(comma + 1)).has_value();
}

bool PlainAddress(std::string_view address) {
  if (address.empty() || address.size() > kMaxAddress) return false;
  for (unsigned char c : address)
    if (c < ' ' || c == 0x7f || c == '"') return false;
  return true;
}

}  // namespace

std::string BrowserServiceOf(const std::string& programPath) {
  size_t slash = programPath.find_last_of("\\/");
  // The name after the last slash or backslash is compared in lower case, so "C:\\X\\Opera.EXE"
  // gives "OPERA".
  std::string name = cp1250::AsciiLower(slash == std::string::npos ? programPath : programPath.substr(slash + 1));
  if (name == "netscape.exe") return "NETSCAPE";
  if (name == "mozilla.exe") return "MOZILLA";
  if (name == "opera.exe") return "OPERA";
  if (name == "iexplore.exe") return "iexplore";
  return "";
}

std::optional<std::string> OpenUrlAddress(const std::string& item) {
  std::string_view text(item);
  // In a quoted address, the first closing quote ends it.
  if (!text.empty() && text[0] == '"') {
    size_t close = text.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view address = text.substr(1, close - 1);
    if (!PlainAddress(address) || !FurtherArguments(text.substr(close + 1))) return std::nullopt;
    return std::string(address);
  }
  // An address may hold commas: the further arguments start at the first comma from which the rest reads as them.
  for (size_t comma = text.find(','); comma != std::string_view::npos; comma = text.find(',', comma + 1)) {
    // For "a,b,,5", the rest at the first comma fails and the rest at ",,5" passes, so the address
    // is "a,b".
    if (FurtherArguments(text.substr(comma)))
      return PlainAddress(text.substr(0, comma)) ? std::optional<std::string>(text.substr(0, comma)) : std::nullopt;
  }
  if (!PlainAddress(text)) return std::nullopt;
  return std::string(text);
}

std::optional<uint32_t> ActivateWindow(const std::string& item) {
  size_t comma = item.find(',');
  // Both parts must be numbers, so "5,0" gives 5, while "5,0,1" fails because its flags part holds
  // a comma.
  if (comma == std::string::npos) return std::nullopt;
  std::optional<uint32_t> window = Number(std::string_view(item).substr(0, comma));
  if (!window || !Number(std::string_view(item).substr(comma + 1))) return std::nullopt;
  return window;
}
