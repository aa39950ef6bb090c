// Dynamic data exchange between the programs of the session: a server offers a service with its topics and
// answers item requests with bytes or nothing; a client opens a link to (service, topic) and requests items
// over it. Messages travel over the session's sockets (platform/winapi/Session.h), so client and server may
// be different processes, or different threads of one.
//
// A link opens when a server answers the client's call within a short bound; a request waits for its reply
// a bounded time of real time, holding virtual time meanwhile. A server answers on the thread that registered
// it, while that thread pumps messages; a client on that same thread is answered at once.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vandrel {

// A server's answer to a request for an item of one of its topics: the reply's bytes, or none.
using TDdeRequestHandler = std::function<std::optional<std::string>(const std::string& topic, const std::string& item)>;

// Offers a service of the calling thread (service and topic names compare without regard to letter case, and
// hold 1 to 255 bytes); a service of the same name of this process is replaced. The session's clients that
// wait for the service hear of it. False for a name out of bounds or when the session has no channel.
bool RegisterDdeServer(const std::string& service, const std::vector<std::string>& topics, TDdeRequestHandler request);
// Withdraws a service of this process; called on the thread that registered it.
void UnregisterDdeServer(const std::string& service);

// An open link: the server's socket and the names it was opened with.
struct TDdeLink {
  std::string server, service, topic;
};
// Asks the session for a server of (service, topic); the link when one answers.
std::optional<TDdeLink> DdeConnect(const std::string& service, const std::string& topic);
// A synchronous request over a link: the reply's bytes; none when the server gives none, is gone, or does not
// answer in time. Items hold at most 8192 bytes.
std::optional<std::string> DdeRequest(const TDdeLink& link, const std::string& item);

// Starts `program` (a Windows path, with or without ".exe") through the launcher for a client whose link to
// `service` did not open, and waits until a server of that service registers: true then; false when the
// program cannot start, ends first, or registers nothing within the bound.
bool DdeStartServiceApplication(const std::string& program, const std::string& service);

// The bounds, in milliseconds of real time.
constexpr unsigned kDdeConnectMs = 2000;
constexpr unsigned kDdeRequestMs = 10000;
constexpr unsigned kDdeServiceStartMs = 5000;

}  // namespace vandrel
