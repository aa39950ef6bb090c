// The browser program's reading of its name and of the items other programs send it.
#include "hosts/browserhost/BrowserTopics.h"

#include <gtest/gtest.h>

namespace {

// Each known file name gives a fixed service spelling, and the name is matched regardless of case.
// Only the last path component counts, with either kind of slash. The ".exe" ending is required,
// and the whole name must match, so a longer name ending in a known one gives no service. An empty
// path, or any other name, gives an empty string.
TEST(BrowserTopics, TheServiceOfEachBrowsersFileName) {
  struct Row {
    const char* path;
    const char* service;
  } rows[] = {
      {"C:\\Program Files\\Netscape\\Program\\Netscape.exe", "NETSCAPE"},
      {"C:\\Program Files\\mozilla.org\\Mozilla\\MOZILLA.EXE", "MOZILLA"},
      {"C:\\Program Files\\Opera\\opera.exe", "OPERA"},
      {"C:/Program Files/Internet Explorer/iexplore.exe", "iexplore"},
      {"opera.exe", "OPERA"},
      {"C:\\Program Files\\Opera\\opera", ""},
      {"C:\\Program Files\\Opera\\myopera.exe", ""},
      {"C:\\opera.exe\\browserhost", ""},
      {"", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(BrowserServiceOf(row.path), row.service) << row.path;
}

TEST(BrowserTopics, TheAddressOfAnOpenUrlItem) {
  const std::string longest = "http://a.hu/" + std::string(4096 - 12, 'x');
  struct Row {
    std::string item;
    // nullopt means the item is refused. Trailing ",,N" or ",,N,M" arguments, decimal or 0x hex
    // within 32 bits, are cut off. A quoted address keeps its commas. Empty addresses, control
    // characters, NUL and unmatched or stray quotes are refused.
    std::optional<std::string> address;
  } rows[] = {
      {"http://www.vandrel.hu/,,0x0,0x0", "http://www.vandrel.hu/"},
      {"http://www.vandrel.hu/,,0", "http://www.vandrel.hu/"},
      {"http://www.vandrel.hu/", "http://www.vandrel.hu/"},
      {"http://a.hu/?q=1,2,,0xFFFFFFFF,4294967295", "http://a.hu/?q=1,2"},
      {"\"http://a.hu/x,,0\",\"C:\\save.htm\",0x1,0x0", "http://a.hu/x,,0"},
      {"\"http://a.hu/\"", "http://a.hu/"},
      {"ftp://ftp.a.hu/a b,,12", "ftp://ftp.a.hu/a b"},
      {longest + ",,0", longest},
      {longest + "x,,0", std::nullopt},
      {",,0x0,0x0", std::nullopt},
      {"", std::nullopt},
      {"\"\",,0", std::nullopt},
      {"\"http://a.hu/", std::nullopt},
      {"\"http://a.hu/\"x", std::nullopt},
      {"http://a.hu/\r\nx,,0", std::nullopt},
      {std::string("http://a.hu/\0,,0", 16), std::nullopt},
      {"http://a.hu/\",,0", std::nullopt},
      // Further arguments that do not read as such belong to the address.
      {"http://a.hu/,,0x123456789", "http://a.hu/,,0x123456789"},
      {"http://a.hu/,,4294967296", "http://a.hu/,,4294967296"},
      {"http://a.hu/,x,1", "http://a.hu/,x,1"},
  };
  for (const Row& row : rows) EXPECT_EQ(OpenUrlAddress(row.item), row.address) << row.item;
}

// The item must be exactly two numbers split by one comma, decimal or 0x hex within 32 bits. The
// refused rows show a missing part, hex with no digits, a third field, a 36-bit value, a sign and
// a leading space.
TEST(BrowserTopics, TheWindowOfAnActivateItem) {
  EXPECT_EQ(ActivateWindow("0xFFFFFFFF,0x0"), 0xFFFFFFFFu);
  EXPECT_EQ(ActivateWindow("0,0"), 0u);
  for (const char* bad : {"", "0", ",0", "0,", "0x,0", "1,2,3", "0xFFFFFFFFF,0", "-1,0", " 1,0"})
    EXPECT_EQ(ActivateWindow(bad), std::nullopt) << bad;
}

}  // namespace
