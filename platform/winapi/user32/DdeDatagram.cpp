// DDE datagrams: writing one, and reading one back without trusting its bytes.
#include "platform/winapi/user32/DdeDatagram.h"

#include <cstring>

namespace winsys {
namespace {

struct TShape {
  bool service, topic, body;  // which parts the kind carries
};

// Maps the kind byte to the parts it carries; any byte outside the six kinds, such as 0 or 7,
// returns false, which is how a datagram of an unknown kind is refused.
bool ShapeOf(uint8_t kind, TShape& shape) {
  switch (TDdeKind(kind)) {
    case TDdeKind::Initiate:
    case TDdeKind::Ack: shape = {true, true, false}; return true;
    case TDdeKind::Request: shape = {true, true, true}; return true;
    case TDdeKind::Data: shape = {false, false, true}; return true;
    case TDdeKind::NoData: shape = {false, false, false}; return true;
    case TDdeKind::Registered: shape = {true, false, false}; return true;
  }
  return false;
}

// A name the kind carries has 1 to kMaxDdeName bytes without a zero; one it does not carry is empty.
bool NameFits(bool carried, const char* name, size_t size) {
  if (!carried) return size == 0;
  return size > 0 && size <= kMaxDdeName && !std::memchr(name, 0, size);
}

// A body has only a size rule, since its bytes may have any value: up to kMaxDdeBody when carried,
// otherwise empty.
bool Fits(const TShape& shape, const char* service, size_t serviceSize, const char* topic, size_t topicSize,
          size_t bodySize) {
  return NameFits(shape.service, service, serviceSize) && NameFits(shape.topic, topic, topicSize) &&
         (shape.body ? bodySize <= kMaxDdeBody : bodySize == 0);
}

}  // namespace

// All checks come before `out` is touched, so a refused message leaves it unchanged. The narrowing
// to 16 and 32 bits cannot cut a length, because Fits has bounded them to 255 and 8192. For
// example, Initiate with a 3-byte service and an 11-byte topic gives 24 + 3 + 11 = 38 bytes.
bool MakeDdeDatagram(const TDdeDatagram& message, std::string& out) {
  TShape shape;
  if (!ShapeOf(uint8_t(message.kind), shape) || !Fits(shape, message.service.data(), message.service.size(),
                                                      message.topic.data(), message.topic.size(), message.body.size()))
    return false;
  const uint8_t kind = uint8_t(message.kind), flags = 0;
  const uint16_t serviceSize = uint16_t(message.service.size()), topicSize = uint16_t(message.topic.size());
  const uint32_t bodySize = uint32_t(message.body.size());
  // Replaces any earlier contents with exactly the 24 header bytes; the names and the body are
  // appended after them.
  out.assign(kDdeHeader, '\0');
  std::memcpy(&out[0], &kDdeMagic, 4);
  std::memcpy(&out[4], &kDdeVersion, 2);
  std::memcpy(&out[6], &kind, 1);
  std::memcpy(&out[7], &flags, 1);
  std::memcpy(&out[8], &message.id, 8);
  std::memcpy(&out[16], &serviceSize, 2);
  std::memcpy(&out[18], &topicSize, 2);
  std::memcpy(&out[20], &bodySize, 4);
  out += message.service;
  out += message.topic;
  out += message.body;
  return true;
}

bool ParseDdeDatagram(const unsigned char* data, size_t size, TDdeDatagram& out) {
  // A datagram shorter than the header is refused before any field is read; the upper bound is 24
  // + 2 * 255 + 8192 = 8726 bytes.
  if (size < kDdeHeader || size > kMaxDdeDatagram) return false;
  uint32_t magic, bodySize;
  uint16_t version, serviceSize, topicSize;
  uint8_t kind, flags;
  uint64_t id;
  // Fields are copied with memcpy, not read through cast pointers, because `data` need not be
  // aligned.
  std::memcpy(&magic, data, 4);
  std::memcpy(&version, data + 4, 2);
  std::memcpy(&kind, data + 6, 1);
  std::memcpy(&flags, data + 7, 1);
  std::memcpy(&id, data + 8, 8);
  std::memcpy(&serviceSize, data + 16, 2);
  std::memcpy(&topicSize, data + 18, 2);
  std::memcpy(&bodySize, data + 20, 4);
  TShape shape;
  if (magic != kDdeMagic || version != kDdeVersion || flags != 0 || !ShapeOf(kind, shape)) return false;
  // Each length is checked against its bound before the sum, so the sum cannot wrap.
  if (serviceSize > kMaxDdeName || topicSize > kMaxDdeName || bodySize > kMaxDdeBody ||
      size != kDdeHeader + size_t(serviceSize) + topicSize + bodySize)
    return false;
  // These pointers stay inside `data`, because the size was just required to equal the header plus
  // the three lengths exactly.
  const char* service = reinterpret_cast<const char*>(data + kDdeHeader);
  const char* topic = service + serviceSize;
  const char* body = topic + topicSize;
  // This rejects, for example, an Ack carrying a body, a Data carrying a service, or a name
  // holding a zero byte.
  if (!Fits(shape, service, serviceSize, topic, topicSize, bodySize)) return false;
  // `out` is written only once every check has passed, so a refused datagram leaves it as it was.
  out.kind = TDdeKind(kind);
  out.id = id;
  out.service.assign(service, serviceSize);
  out.topic.assign(topic, topicSize);
  out.body.assign(body, bodySize);
  return true;
}

}  // namespace winsys
