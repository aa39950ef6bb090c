#include "platform/runtime/WebAddress.h"

#include "platform/runtime/Collation.h"

namespace {

// The rest of the address after a web scheme and its "//"; false when it has none.
bool AfterWebScheme(std::string_view address, std::string_view& rest) {
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (address.size() >= scheme.size() && SameText(address.substr(0, scheme.size()), scheme)) {
      rest = address.substr(scheme.size());
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsWebAddress(std::string_view address) {
  std::string_view rest;
  if (!AfterWebScheme(address, rest)) return false;
  // The authority ends at the first /, ? or #, or runs to the end if there is none.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // Cut after the last @, which removes any user name.
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  // A colon counts as a port only after the last ']': "a.hu:8080" gives "a.hu", while "[::1]"
  // stays whole.
  const size_t colon = authority.rfind(':'), bracket = authority.rfind(']');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket))
    host = authority.substr(0, colon);  // the port
  if (host.empty()) return false;
  for (unsigned char c : host)
    if (c <= ' ' || c == 0x7F) return false;
  return true;
}
