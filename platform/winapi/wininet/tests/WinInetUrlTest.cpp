// URL cracking and combining, checked against Python's urllib.parse; the differences that are meant are
// listed in their own tables.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "platform/testing/PythonOracle.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/WinInet.h"

namespace {

struct Cracked {
  std::string scheme, host, user, password, path, extra;
  int port = -1;
  INTERNET_SCHEME number = INTERNET_SCHEME_UNKNOWN;
};

std::string Part(LPSTR pointer, DWORD length) { return pointer ? std::string(pointer, length) : std::string(); }

// Cracks with every length at -1, so that the parts point into the URL.
DWORD Crack(const std::string& url, Cracked& out) {
  URL_COMPONENTSA c{};
  c.dwStructSize = sizeof c;
  c.dwSchemeLength = c.dwHostNameLength = c.dwUserNameLength = c.dwPasswordLength = c.dwUrlPathLength =
      c.dwExtraInfoLength = DWORD(-1);
  if (!InternetCrackUrlA(url.c_str(), 0, 0, &c)) return GetLastError();
  out = {Part(c.lpszScheme, c.dwSchemeLength),
         Part(c.lpszHostName, c.dwHostNameLength),
         Part(c.lpszUserName, c.dwUserNameLength),
         Part(c.lpszPassword, c.dwPasswordLength),
         Part(c.lpszUrlPath, c.dwUrlPathLength),
         Part(c.lpszExtraInfo, c.dwExtraInfoLength),
         c.nPort,
         c.nScheme};
  return ERROR_SUCCESS;
}

std::string Combine(const std::string& base, const std::string& reference) {
  DWORD length = 0;
  EXPECT_FALSE(InternetCombineUrlA(base.c_str(), reference.c_str(), nullptr, &length, ICU_NO_ENCODE));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::string out(length, '\0');
  DWORD size = length;
  EXPECT_TRUE(InternetCombineUrlA(base.c_str(), reference.c_str(), out.data(), &size, ICU_NO_ENCODE));
  EXPECT_EQ(size, length - 1) << "the length written leaves out the terminator";
  out.resize(size);
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(WinInetUrl, CrackingAgreesWithPython) {
  const std::vector<std::string> urls = {
      "http://host/path",
      "http://Host.Example.COM:8080/a/b/c.xml?x=1&y=2#frag",
      "HTTP://host",
      "http://host:/p",
      "http://user@host/",
      "http://user:pass@host:81/p;params?q",
      "http://a@b@c/d",
      "http://[::1]:8080/x",
      "http://host/a%20b?c%3D",
      "ftp://ftp.host/pub/file",
      "https://secure.test/",
      "gopher://g.test/1",
      "mailto:someone@example.com",
      "file:///C:/dir/file.txt",
      "http://host?query-only",
      "http://host#frag-only",
      "foo+bar.baz://x/y",
      "http://h/p\\q",
      "C:/Program Files/x.xml",
  };
  std::string input;
  for (const std::string& u : urls) input += u + "\n";
  std::string out = testing_support::RunPython(R"(
import sys
from urllib.parse import urlsplit
for u in sys.stdin.read().splitlines():
    p = urlsplit(u)
    host, port = p._hostinfo
    user, password = p._userinfo
    extra = ('?' + p.query if p.query else '') + ('#' + p.fragment if p.fragment else '')
    print('\t'.join([p.scheme, host or '', port or '', user or '', password or '', p.path, extra]))
)",
                                               input);
  std::vector<std::string> expected = Lines(out);
  ASSERT_EQ(expected.size(), urls.size());
  const int defaults[] = {0, 21, 70, 80, 443};  // by INTERNET_SCHEME number
  for (size_t i = 0; i < urls.size(); ++i) {
    SCOPED_TRACE(urls[i]);
    Cracked c;
    ASSERT_EQ(Crack(urls[i], c), ERROR_SUCCESS);
    std::vector<std::string> f;
    std::istringstream fields(expected[i]);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    f.resize(7);
    EXPECT_EQ(Lower(c.scheme), f[0]) << "Python lower-cases the scheme; it is kept as written";
    EXPECT_EQ(c.host, f[1]);
    int defaultPort = c.number >= 0 && c.number <= 4 ? defaults[c.number] : 0;
    EXPECT_EQ(c.port, f[2].empty() ? defaultPort : std::stoi(f[2])) << "a missing port is the scheme's own";
    EXPECT_EQ(c.user, f[3]);
    EXPECT_EQ(c.password, f[4]);
    EXPECT_EQ(c.path, f[5]);
    EXPECT_EQ(c.extra, f[6]);
  }
}

TEST(WinInetUrl, CrackingRefusesWhatIsNoURL) {
  struct Case {
    const char* url;
    DWORD error;
  } cases[] = {
      {"", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {"x", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {"/path/only", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {"www.host.test/index.html", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {"1http://x/", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {"http://host:99999/", ERROR_INTERNET_INVALID_URL},
      {"http://host:8a/", ERROR_INTERNET_INVALID_URL},
      {"http://[::1/", ERROR_INTERNET_INVALID_URL},
  };
  for (const Case& c : cases) {
    Cracked out;
    EXPECT_EQ(Crack(c.url, out), c.error) << c.url;
  }
  // An empty query or fragment is kept, which Python cannot tell from none.
  Cracked c;
  ASSERT_EQ(Crack("http://host/p?#", c), ERROR_SUCCESS);
  EXPECT_EQ(c.extra, "?#");
  EXPECT_EQ(c.number, INTERNET_SCHEME_HTTP);
}

TEST(WinInetUrl, CrackingCopiesIntoBuffersAndSaysWhatIsTooSmall) {
  char host[32], path[4];
  URL_COMPONENTSA c{};
  c.dwStructSize = sizeof c;
  c.lpszHostName = host;
  c.dwHostNameLength = sizeof host;
  c.lpszUrlPath = path;
  c.dwUrlPathLength = sizeof path;
  EXPECT_FALSE(InternetCrackUrlA("http://example.test/long/path", 0, 0, &c));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(c.dwUrlPathLength, 11u) << "the size needed, terminator included";
  EXPECT_STREQ(host, "example.test");
  EXPECT_EQ(c.dwHostNameLength, 12u);
  EXPECT_EQ(c.lpszScheme, nullptr) << "a part with no length is not asked for";

  URL_COMPONENTSA wrongSize{};
  wrongSize.dwStructSize = sizeof wrongSize - 4;
  EXPECT_FALSE(InternetCrackUrlA("http://h/", 0, 0, &wrongSize));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(WinInetUrl, CombiningAgreesWithPython) {
  const std::string rfc = "http://a/b/c/d;p?q";
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {rfc, "g:h"},
      {rfc, "g"},
      {rfc, "./g"},
      {rfc, "g/"},
      {rfc, "/g"},
      {rfc, "//g"},
      {rfc, "?y"},
      {rfc, "g?y"},
      {rfc, "#s"},
      {rfc, "g#s"},
      {rfc, "g?y#s"},
      {rfc, ";x"},
      {rfc, "g;x"},
      {rfc, "g;x?y#s"},
      {rfc, ""},
      {rfc, "."},
      {rfc, "./"},
      {rfc, ".."},
      {rfc, "../"},
      {rfc, "../g"},
      {rfc, "../.."},
      {rfc, "../../"},
      {rfc, "../../g"},
      {rfc, "../../../g"},
      {rfc, "../../../../g"},
      {rfc, "/./g"},
      {rfc, "/../g"},
      {rfc, "g."},
      {rfc, ".g"},
      {rfc, "g.."},
      {rfc, "..g"},
      {rfc, "./../g"},
      {rfc, "./g/."},
      {rfc, "g/./h"},
      {rfc, "g/../h"},
      {rfc, "g;x=1/./y"},
      {rfc, "g;x=1/../y"},
      {rfc, "g?y/./x"},
      {rfc, "g?y/../x"},
      {rfc, "g#s/./x"},
      {rfc, "g#s/../x"},
      {"http://host.test/dir/", "toolbar.xml"},
      {"http://host.test/dir/def.xml", "../img/a.gif"},
      {"http://host.test", "file.xml"},
      {"http://host.test/dir/file.xml?x=1#f", "?y=2"},
      {"http://host.test:8080/a/b", "//other.test/x"},
      {"", "relative/name.xml"},
      {"", "http://absolute.test/x"},
      {"http://host.test/d/", "a b.gif"},
      {"http://host.test/d/", "%41%20"},
  };
  std::string input;
  for (const auto& [base, reference] : pairs) input += base + "\t" + reference + "\n";
  std::vector<std::string> expected = Lines(testing_support::RunPython(R"(
import sys
from urllib.parse import urljoin
for line in sys.stdin.read().split('\n')[:-1]:
    base, ref = line.split('\t')
    print(urljoin(base, ref))
)",
                                                                       input));
  ASSERT_EQ(expected.size(), pairs.size());
  for (size_t i = 0; i < pairs.size(); ++i)
    EXPECT_EQ(Combine(pairs[i].first, pairs[i].second), expected[i]) << pairs[i].first << " + " << pairs[i].second;
}

TEST(WinInetUrl, CombiningDiffersFromPythonWhereMeant) {
  struct Case {
    const char* base;
    const char* reference;
    const char* combined;
    const char* python;  // what urljoin gives
  } cases[] = {
      // Strict resolution: a reference with a scheme stands alone.
      {"http://a/b/c/d;p?q", "http:g", "http:g", "http://a/b/c/g"},
      // An empty reference is the base without its fragment.
      {"http://h/dir/file.xml?x=1#f", "", "http://h/dir/file.xml?x=1", "http://h/dir/file.xml?x=1#f"},
      // Dot segments go from every resolved path, also from an absolute reference's.
      {"http://a/b", "https://secure.test/x/../y", "https://secure.test/y", "https://secure.test/x/../y"},
      // Every scheme resolves hierarchically, not only those Python lists.
      {"foo://a/b/c", "d", "foo://a/b/d", "d"},
      // An empty query or fragment is kept.
      {"http://a/b", "c?", "http://a/c?", "http://a/c"},
      {"http://a/b", "c#", "http://a/c#", "http://a/c"},
      // Backslashes of http and https URLs are slashes before the query.
      {"http://h/dir/def.xml", "img\\a.gif", "http://h/dir/img/a.gif", "http://h/dir/img\\a.gif"},
      {"http://h/dir\\sub\\def.xml", "a.gif", "http://h/dir/sub/a.gif", "http://h/a.gif"},
      {"https://h/d/", "..\\up.gif", "https://h/up.gif", "https://h/d/..\\up.gif"},
      {"http://h/d/", "\\\\other\\x", "http://other/x", "http://h/d/\\\\other\\x"},
      {"http://h/d/", "x.gif?p=a\\b#c\\d", "http://h/d/x.gif?p=a\\b#c\\d", "http://h/d/x.gif?p=a\\b#c\\d"},
      {"ftp://h/d/", "a\\b", "ftp://h/d/a\\b", "ftp://h/d/a\\b"},
  };
  std::string input;
  for (const Case& c : cases) input += std::string(c.base) + "\t" + c.reference + "\n";
  std::vector<std::string> python = Lines(testing_support::RunPython(R"(
import sys
from urllib.parse import urljoin
for line in sys.stdin.read().split('\n')[:-1]:
    base, ref = line.split('\t')
    print(urljoin(base, ref))
)",
                                                                     input));
  ASSERT_EQ(python.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(Combine(c.base, c.reference), c.combined) << c.base << " + " << c.reference;
    EXPECT_EQ(python[i], c.python) << "the difference is still one: " << c.base << " + " << c.reference;
  }
}

TEST(WinInetUrl, CombiningIntoAShortBufferWritesNothing) {
  char buffer[8] = "unset";
  DWORD length = sizeof buffer;
  EXPECT_FALSE(InternetCombineUrlA("http://h/", "file.xml", buffer, &length, ICU_NO_ENCODE));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, 18u);
  EXPECT_STREQ(buffer, "unset");
  length = 17;
  char exact[18];
  EXPECT_FALSE(InternetCombineUrlA("http://h/", "file.xml", exact, &length, ICU_NO_ENCODE))
      << "no room for the terminator";
  length = 18;
  EXPECT_TRUE(InternetCombineUrlA("http://h/", "file.xml", exact, &length, ICU_NO_ENCODE));
  EXPECT_STREQ(exact, "http://h/file.xml");
}

}  // namespace
