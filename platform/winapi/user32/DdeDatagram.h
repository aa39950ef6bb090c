// Internal to user32: the datagram of one DDE message between processes of the session. Layout, in the byte
// order of the machine: magic (4 bytes), version (2), kind (1), flags (1, zero), the conversation's or
// request's number (8), length of the service name (2), of the topic name (2), of the body (4), then the
// service's, the topic's and the body's bytes.
//
// Kinds and what they carry: Initiate and Ack a service and a topic; Request a service, a topic and the item
// (the body); Data the reply's bytes; NoData nothing; Registered a service. Names have 1 to kMaxDdeName bytes
// and no zero byte; a body has at most kMaxDdeBody bytes of any value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace winsys {

constexpr uint32_t kDdeMagic = 0x56454444;  // "DDEV" in memory
constexpr uint16_t kDdeVersion = 1;
constexpr size_t kDdeHeader = 24;
constexpr size_t kMaxDdeName = 255;
constexpr size_t kMaxDdeBody = 8192;
constexpr size_t kMaxDdeDatagram = kDdeHeader + 2 * kMaxDdeName + kMaxDdeBody;

enum class TDdeKind : uint8_t { Initiate = 1, Ack = 2, Request = 3, Data = 4, NoData = 5, Registered = 6 };

struct TDdeDatagram {
  TDdeKind kind = TDdeKind::NoData;
  uint64_t id = 0;
  std::string service, topic, body;
};

// False when the message breaks the rules of its kind.
bool MakeDdeDatagram(const TDdeDatagram& message, std::string& out);
// False for anything but a whole datagram of this version that keeps the rules of its kind.
bool ParseDdeDatagram(const unsigned char* data, size_t size, TDdeDatagram& out);

}  // namespace winsys
