// The rule for addresses from data that may be opened.
#include "platform/runtime/WebAddress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WebAddress, OnlyHttpAndHttpsWithAHostCount) {
  struct Case {
    std::string address;
    bool web;
  } cases[] = {
      {"http://www.vandrel.hu/", true},
      {"https://www.vandrel.hu/elofizetes?ugyfel=12#a", true},
      {"HTTP://A", true},
      {"hTtPs://a.hu:8080", true},
      {"http://nagy.anna@a.hu/", true},
      {"http://127.0.0.1:81/x", true},
      {"http://[::1]/", true},
      {"http://[::1]", true},
      {"http://a.hu/\r\nSW_SHOW http://b.hu/", true},  // the host ends at the path; what follows is for the opener
      // no host
      {"http://", false},
      {"https:///path", false},
      {"http://?q", false},
      {"http://#f", false},
      {"http://:80/", false},
      {"http://user@/", false},
      {"http://user@:80/", false},
      // a host of blanks or control characters
      {"http:// /", false},
      {"http://a b/", false},
      {"http://a\r\n", false},
      {std::string("http://a\0b/", 11), false},
      {"http://\x7f/", false},
      // not the scheme and its slashes exactly
      {"http:", false},
      {"http:a.hu", false},
      {"http:/a.hu", false},
      {"http:\\\\a.hu", false},
      {" http://a.hu/", false},
      {"httpx://a.hu/", false},
      {"xhttp://a.hu/", false},
      {"ftp://ftp.a.hu/", false},
      {"mailto:ugyfel@a.hu", false},
      {"file:///C:/x.exe", false},
      {"javascript:alert(1)", false},
      {"C:\\WINDOWS\\system32\\cmd.exe", false},
      {"\\\\server\\share\\x.exe", false},
      {"mark.exe http://a.hu/", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWebAddress(c.address), c.web) << c.address;
}

}  // namespace
