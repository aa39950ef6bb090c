// DDE datagrams between processes: each kind reads back as written, and reading refuses whatever breaks the
// layout or the rules of a kind.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/winapi/user32/DdeDatagram.h"

namespace {

using winsys::TDdeDatagram;
using winsys::TDdeKind;

bool Parse(const std::string& bytes, TDdeDatagram& out) {
  return winsys::ParseDdeDatagram(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
}

TEST(DdeDatagram, EachKindReadsBackAndBrokenOnesAreRefused) {
  const std::string name255(255, 'n'), body(winsys::kMaxDdeBody, '\0');
  struct Row {
    TDdeDatagram message;
    bool valid;
  } rows[] = {
      {{TDdeKind::Initiate, 1, "OPERA", "WWW_OpenURL", ""}, true},
      {{TDdeKind::Ack, 2, name255, name255, ""}, true},
      {{TDdeKind::Request, 3, "iexplore", "WWW_OpenURL", body}, true},
      {{TDdeKind::Request, 3, "OPERA", "WWW_Activate", ""}, true},
      {{TDdeKind::Data, UINT64_MAX, "", "", std::string("\0\xff", 2)}, true},
      {{TDdeKind::NoData, 0, "", "", ""}, true},
      {{TDdeKind::Registered, 0, "NETSCAPE", "", ""}, true},
      {{TDdeKind::Initiate, 1, "", "WWW_OpenURL", ""}, false},
      {{TDdeKind::Initiate, 1, "OPERA", "WWW_OpenURL", "x"}, false},
      {{TDdeKind::Ack, 1, name255 + "n", "t", ""}, false},
      {{TDdeKind::Request, 1, std::string("O\0P", 3), "t", "i"}, false},
      {{TDdeKind::Request, 1, "s", "t", body + "x"}, false},
      {{TDdeKind::Data, 1, "s", "", ""}, false},
      {{TDdeKind::NoData, 1, "", "", "x"}, false},
      {{TDdeKind::Registered, 1, "s", "t", ""}, false},
      {{TDdeKind(0), 1, "", "", ""}, false},
      {{TDdeKind(7), 1, "", "", ""}, false},
  };
  for (const Row& row : rows) {
    std::string bytes;
    ASSERT_EQ(winsys::MakeDdeDatagram(row.message, bytes), row.valid) << row.message.service;
    if (!row.valid) continue;
    TDdeDatagram back;
    ASSERT_TRUE(Parse(bytes, back));
    EXPECT_EQ(back.kind, row.message.kind);
    EXPECT_EQ(back.id, row.message.id);
    EXPECT_EQ(back.service, row.message.service);
    EXPECT_EQ(back.topic, row.message.topic);
    EXPECT_EQ(back.body, row.message.body);
    // Every shorter or longer datagram, and each header byte changed where it matters, is refused.
    for (size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 4) EXPECT_FALSE(Parse(bytes.substr(0, cut), back));
    EXPECT_FALSE(Parse(bytes + "x", back));
    for (size_t at : {0, 4, 6, 7, 16, 18, 20}) {
      std::string broken = bytes;
      broken[at] = char(broken[at] ^ 0x41);
      EXPECT_FALSE(Parse(broken, back)) << "byte " << at;
    }
  }
  // Lengths that add up past the end, or wrap: a body length of 2^32 - 1.
  std::string bytes;
  ASSERT_TRUE(winsys::MakeDdeDatagram({TDdeKind::Data, 1, "", "", "abc"}, bytes));
  std::memset(&bytes[20], 0xff, 4);
  TDdeDatagram back;
  EXPECT_FALSE(Parse(bytes, back));
}

}  // namespace
