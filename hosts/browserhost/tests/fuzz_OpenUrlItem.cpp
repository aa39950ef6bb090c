// WWW_OpenURL items from other programs: an address read from one is plain and no longer than the item.
#include <cstddef>
#include <cstdint>
#include <string>

#include "hosts/browserhost/BrowserTopics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string item(reinterpret_cast<const char*>(data), size);
  std::optional<std::string> address = OpenUrlAddress(item);
  if (address) {
    if (address->empty() || address->size() > size || address->size() > 4096) __builtin_trap();
    for (unsigned char c : *address)
      if (c < ' ' || c == 0x7f || c == '"') __builtin_trap();
    // The address is read again the same from its own item.
    if (OpenUrlAddress(*address + ",,0x0,0x0") != address) __builtin_trap();
  }
  ActivateWindow(item);
  return 0;
}
