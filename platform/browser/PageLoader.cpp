/*
 * Fetches one address synchronously with the internet client. "about:blank" yields an empty
 * successful page. Any scheme other than http fails as an unknown protocol. An http address goes
 * through session, connection and GET request handles, each closed by its unique_ptr in reverse
 * order of opening. Internet client errors become INET_E_ codes, and a status other than 200
 * becomes the failure's status. A successful page carries the body, the charset from Content-Type
 * and the address the request finally stood at.
 */
#include "platform/browser/PageLoader.h"

#include <memory>

#include "platform/runtime/Collation.h"
#include "platform/winapi/WinInet.h"

namespace browser {
namespace {

// The same limit is applied separately to connecting, sending and receiving.
constexpr DWORD kTimeoutMs = 10000;
// That is 16,777,216 bytes. A larger body fails as a whole instead of being cut short.
constexpr size_t kMaxPageSize = 16 * 1024 * 1024;

struct HandleCloser {
  void operator()(void* h) const { InternetCloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Any error not listed here maps to INET_E_DOWNLOAD_FAILURE.
HRESULT StatusOfError(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_NAME_NOT_RESOLVED: return INET_E_RESOURCE_NOT_FOUND;
    case ERROR_INTERNET_CANNOT_CONNECT: return INET_E_CANNOT_CONNECT;
    case ERROR_INTERNET_TIMEOUT: return INET_E_CONNECTION_TIMEOUT;
    case ERROR_INTERNET_INVALID_URL: return INET_E_INVALID_URL;
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME: return INET_E_UNKNOWN_PROTOCOL;
    default: return INET_E_DOWNLOAD_FAILURE;
  }
}

// A failure has ok false and an empty body. Its url is set only when the server answered, so the
// caller can name the page by where it landed.
TLoadedPage Failure(int32_t status, std::string url = "") {
  TLoadedPage page;
  page.status = status;
  page.url = std::move(url);
  return page;
}

// The address the request stands at (after redirects, once sent), "" when unknown.
std::string RequestUrl(HINTERNET request) {
  DWORD length = 0;
  // The first call has no buffer and only asks for the length it needs. A length of zero means no
  // address is available.
  InternetQueryOptionA(request, INTERNET_OPTION_URL, nullptr, &length);
  if (length == 0) return "";
  std::string url(length, '\0');
  if (!InternetQueryOptionA(request, INTERNET_OPTION_URL, url.data(), &length)) return "";
  // The string is trimmed to the length that the second call reports.
  url.resize(length);
  return url;
}

TLoadedPage FailureOfLastError() { return Failure(StatusOfError(GetLastError())); }

// A null pointer or a zero length gives an empty string.
std::string Part(LPSTR p, DWORD n) { return p && n ? std::string(p, n) : std::string(); }

// The charset parameter of a Content-Type value.
std::string CharsetOf(const std::string& contentType) {
  // Only ASCII letters are lowered, so offsets found in the copy still match the original, from
  // which the value is taken. For example, from text/html; Charset="UTF-8" the value is "UTF-8"
  // with its quotes, which are then stripped to give UTF-8.
  std::string lower = contentType;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  size_t at = lower.find("charset=");
  if (at == std::string::npos) return "";
  std::string value = contentType.substr(at + 8);
  size_t end = value.find_first_of("; \t");
  value = value.substr(0, end);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

bool IsAboutBlank(const std::string& url) { return SameText(url, "about:blank"); }

TLoadedPage LoadPage(const std::string& url) {
  if (IsAboutBlank(url)) {
    TLoadedPage blank;
    blank.ok = true;
    blank.url = url;
    return blank;
  }
  URL_COMPONENTSA c{};
  c.dwStructSize = sizeof c;
  // A nonzero length with a null pointer makes InternetCrackUrlA return pointers into url together
  // with each part's length.
  c.dwSchemeLength = c.dwHostNameLength = c.dwUrlPathLength = c.dwExtraInfoLength = DWORD(-1);
  if (!InternetCrackUrlA(url.c_str(), DWORD(url.size()), 0, &c)) return Failure(INET_E_UNKNOWN_PROTOCOL);
  // https and every other scheme fail here as well.
  if (c.nScheme != INTERNET_SCHEME_HTTP) return Failure(INET_E_UNKNOWN_PROTOCOL);
  std::string host = Part(c.lpszHostName, c.dwHostNameLength);
  std::string object = Part(c.lpszUrlPath, c.dwUrlPathLength) + Part(c.lpszExtraInfo, c.dwExtraInfoLength);
  if (host.empty()) return Failure(INET_E_INVALID_URL);
  // An address without a path asks for the root.
  if (object.empty()) object = "/";

  Handle session(InternetOpenA("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)", INTERNET_OPEN_TYPE_PRECONFIG,
                               nullptr, nullptr, 0));
  if (!session) return Failure(INET_E_NO_SESSION);
  DWORD timeout = kTimeoutMs;
  for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT})
    InternetSetOptionA(session.get(), option, &timeout, sizeof timeout);
  Handle connection(
      InternetConnectA(session.get(), host.c_str(), c.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection) return FailureOfLastError();
  HINTERNET rawRequest = HttpOpenRequestA(connection.get(), "GET", object.c_str(), nullptr, nullptr, nullptr,
                                          INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_UI, 0);
  if (!rawRequest) return FailureOfLastError();
  Handle request(rawRequest);
  // This address is read before sending, so that it can be compared with the address after sending
  // to tell whether a redirect happened.
  const std::string opened = RequestUrl(request.get());
  if (!HttpSendRequestA(request.get(), nullptr, 0, nullptr, 0)) return FailureOfLastError();
  // Not redirected: the address stays as it was asked for, in its own spelling.
  std::string landed = RequestUrl(request.get());
  if (landed.empty() || landed == opened) landed = url;
  DWORD status = 0, size = sizeof status;
  if (!HttpQueryInfoA(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
    return FailureOfLastError();
  // The failure's status is the HTTP code itself, for example 404, and it is paired with the
  // address the request landed at.
  if (status != 200) return Failure(int32_t(status), landed);
  TLoadedPage page;
  page.url = landed;
  char type[256] = {};
  // One byte is held back so the header text stays zero-terminated. If the query fails, charset
  // stays empty.
  DWORD typeSize = sizeof type - 1;
  if (HttpQueryInfoA(request.get(), HTTP_QUERY_CONTENT_TYPE, type, &typeSize, nullptr))
    page.charset = CharsetOf(std::string(type, typeSize));
  char buffer[8192];
  for (;;) {
    DWORD read = 0;
    // A read error partway through discards everything read so far.
    if (!InternetReadFile(request.get(), buffer, sizeof buffer, &read)) return FailureOfLastError();
    if (read == 0) break;
    // The size is checked before appending, so the body never exceeds kMaxPageSize.
    if (page.body.size() + read > kMaxPageSize) return Failure(INET_E_DOWNLOAD_FAILURE);
    page.body.append(buffer, read);
  }
  page.ok = true;
  return page;
}

}  // namespace browser
