// DDE datagrams from other processes: reading must accept only what writing gives back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/winapi/user32/DdeDatagram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  winsys::TDdeDatagram parsed;
  if (!winsys::ParseDdeDatagram(data, size, parsed)) return 0;
  std::string again;
  if (!winsys::MakeDdeDatagram(parsed, again) || again.size() != size || std::memcmp(again.data(), data, size) != 0)
    __builtin_trap();
  return 0;
}
