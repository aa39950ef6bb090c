// DDE between the programs of the session over its sockets. A client calls every socket with Initiate and
// takes the first Ack; requests go to that server's socket and wait for Data or NoData. The receiver thread
// answers Initiate from the table of this process's servers and hands requests to the server's thread
// through a hidden window; a server that registers tells every socket (Registered), which wakes clients
// waiting for a service's program to come up.
#include "platform/winapi/Dde.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/runtime/Cp1250.h"
#include "platform/winapi/Handles.h"
#include "platform/winapi/Launcher.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/UtilityWindow.h"
#include "platform/winapi/VirtualTime.h"
#include "platform/winapi/user32/DdeTransport.h"

namespace vandrel {
namespace {

using winsys::TDdeDatagram;
using winsys::TDdeKind;

constexpr UINT kServeMessage = WM_USER + 0x4DE;
// Requests a server has not answered yet; more are refused at once.
constexpr size_t kMaxQueued = 64;

struct TIncoming {
  uint64_t id;
  std::string from, topic, item;
};

struct TServer {
  std::string service;
  std::vector<std::string> topics;
  TDdeRequestHandler request;
  DWORD thread = 0;
  HWND window = nullptr;
  std::deque<TIncoming> incoming;
};

struct TReply {
  TDdeKind kind;
  std::string from, body;
};

// A client's call for a service (answered by Ack or refused with NoData by each process) or request.
struct TWait {
  bool call = false;
  std::string server;  // a request's: the only socket whose answer counts
  size_t refusals = 0;
  std::optional<TReply> reply;
};

struct TState {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::shared_ptr<TServer>> servers;
  std::map<uint64_t, TWait> waiting;              // a client's calls and requests, until answered
  std::map<std::string, uint64_t> registrations;  // Registered heard, by lower-case service
  uint64_t nextId = 1;
};

TState& State() {
  static TState* state = new TState;  // the receiver thread may use it while exit runs
  return *state;
}

std::string Key(const std::string& name) { return cp1250::AsciiLower(name); }

bool ValidName(const std::string& name) {
  return !name.empty() && name.size() <= winsys::kMaxDdeName && name.find('\0') == std::string::npos;
}

// The server of the service when it has the topic; under the lock.
std::shared_ptr<TServer> Find(TState& s, const std::string& service, const std::string& topic) {
  for (const std::shared_ptr<TServer>& server : s.servers) {
    if (Key(server->service) != Key(service)) continue;
    for (const std::string& each : server->topics)
      if (Key(each) == Key(topic)) return server;
    return nullptr;
  }
  return nullptr;
}

std::string Encode(TDdeKind kind, uint64_t id, const std::string& service = "", const std::string& topic = "",
                   const std::string& body = "") {
  std::string bytes;
  winsys::MakeDdeDatagram(TDdeDatagram{kind, id, service, topic, body}, bytes);
  return bytes;
}

std::string Reply(uint64_t id, const std::optional<std::string>& data) {
  if (!data || data->size() > winsys::kMaxDdeBody) return Encode(TDdeKind::NoData, id);
  return Encode(TDdeKind::Data, id, "", "", *data);
}

std::optional<std::string> Answer(const TDdeRequestHandler& request, const std::string& topic,
                                  const std::string& item) {
  try {
    return request(topic, item);
  } catch (...) {
    return std::nullopt;  // a server's failure is no reply
  }
}

// On the server's thread: answers what the receiver queued for it.
void Serve(const std::weak_ptr<TServer>& weak) {
  TState& s = State();
  while (true) {
    std::shared_ptr<TServer> server = weak.lock();
    if (!server) return;
    TIncoming next;
    {
      std::lock_guard<std::mutex> g(s.lock);
      if (server->incoming.empty()) return;
      next = std::move(server->incoming.front());
      server->incoming.pop_front();
    }
    winsys::SendSessionDatagram(next.from, Reply(next.id, Answer(server->request, next.topic, next.item)));
  }
}

// Waits for the answer to `id` until the bound passes, or until `peers` processes refused a call; takes it
// out of the table either way.
std::optional<TReply> Await(uint64_t id, unsigned ms, size_t peers = SIZE_MAX) {
  TState& s = State();
  TVirtualOutsideWait outside;
  std::unique_lock<std::mutex> g(s.lock);
  s.changed.wait_for(g, std::chrono::milliseconds(ms), [&] {
    const TWait& wait = s.waiting[id];
    return wait.reply.has_value() || wait.refusals >= peers;
  });
  std::optional<TReply> reply = std::move(s.waiting[id].reply);
  s.waiting.erase(id);
  return reply;
}

uint64_t Expect(bool call, const std::string& server = "") {
  TState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  uint64_t id = s.nextId++;
  s.waiting[id].call = call;
  s.waiting[id].server = server;
  return id;
}

void Forget(uint64_t id) {
  TState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.waiting.erase(id);
}

}  // namespace

bool RegisterDdeServer(const std::string& service, const std::vector<std::string>& topics, TDdeRequestHandler request) {
  if (!ValidName(service)) return false;
  for (const std::string& topic : topics)
    if (!ValidName(topic)) return false;
  if (winsys::SessionSocketPath().empty()) return false;
  UnregisterDdeServer(service);
  auto server = std::make_shared<TServer>();
  server->service = service;
  server->topics = topics;
  server->request = std::move(request);
  server->thread = GetCurrentThreadId();
  std::weak_ptr<TServer> weak = server;
  server->window = AllocateHWnd([weak](TMessage& message) {
    if (message.Msg == kServeMessage) Serve(weak);
  });
  if (!server->window) return false;
  TState& s = State();
  {
    std::lock_guard<std::mutex> g(s.lock);
    s.servers.push_back(server);
  }
  winsys::SendSessionDatagramToAll(Encode(TDdeKind::Registered, 0, service));
  return true;
}

void UnregisterDdeServer(const std::string& service) {
  TState& s = State();
  std::shared_ptr<TServer> gone;
  std::deque<TIncoming> unanswered;
  {
    std::lock_guard<std::mutex> g(s.lock);
    for (auto it = s.servers.begin(); it != s.servers.end(); ++it) {
      if (Key((*it)->service) != Key(service)) continue;
      gone = *it;
      unanswered = std::move(gone->incoming);
      s.servers.erase(it);
      break;
    }
  }
  if (!gone) return;
  DeallocateHWnd(gone->window);
  for (const TIncoming& each : unanswered) winsys::SendSessionDatagram(each.from, Reply(each.id, std::nullopt));
}

std::optional<TDdeLink> DdeConnect(const std::string& service, const std::string& topic) {
  if (!ValidName(service) || !ValidName(topic) || winsys::SessionSocketPath().empty()) return std::nullopt;
  uint64_t id = Expect(true);
  size_t peers = winsys::SendSessionDatagramToAll(Encode(TDdeKind::Initiate, id, service, topic));
  std::optional<TReply> reply = Await(id, kDdeConnectMs, peers);
  if (!reply || reply->kind != TDdeKind::Ack) return std::nullopt;
  return TDdeLink{reply->from, service, topic};
}

std::optional<std::string> DdeRequest(const TDdeLink& link, const std::string& item) {
  if (item.size() > winsys::kMaxDdeBody) return std::nullopt;
  if (link.server == winsys::SessionSocketPath()) {
    // A server of this thread cannot answer while its thread waits here: it answers at once.
    TDdeRequestHandler request;
    {
      TState& s = State();
      std::lock_guard<std::mutex> g(s.lock);
      std::shared_ptr<TServer> server = Find(s, link.service, link.topic);
      if (!server) return std::nullopt;
      if (server->thread == GetCurrentThreadId()) request = server->request;
    }
    if (request) {
      std::optional<std::string> data = Answer(request, link.topic, item);
      if (data && data->size() > winsys::kMaxDdeBody) return std::nullopt;
      return data;
    }
  }
  uint64_t id = Expect(false, link.server);
  if (!winsys::SendSessionDatagram(link.server, Encode(TDdeKind::Request, id, link.service, link.topic, item))) {
    Forget(id);
    return std::nullopt;
  }
  std::optional<TReply> reply = Await(id, kDdeRequestMs);
  if (!reply || reply->kind != TDdeKind::Data) return std::nullopt;
  return std::move(reply->body);
}

bool DdeStartServiceApplication(const std::string& program, const std::string& service) {
  if (!ValidName(service) || winsys::SessionSocketPath().empty()) return false;
  ProgramStart start;
  std::string windowsPath;
  if (!FindProgramFile(program, false, start.hostPath, windowsPath)) return false;
  start.commandLine = QuoteCommandLineArgument(windowsPath);
  start.shown = false;  // it comes up without the focus, and no user script is handed to it
  TState& s = State();
  uint64_t seen;
  {
    std::lock_guard<std::mutex> g(s.lock);
    seen = s.registrations[Key(service)];
  }
  PROCESS_INFORMATION info{};
  if (!StartProgram(start, &info)) return false;
  CloseHandle(info.hThread);
  bool registered = false;
  {
    TVirtualOutsideWait outside;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDdeServiceStartMs);
    std::unique_lock<std::mutex> g(s.lock);
    while (!registered && std::chrono::steady_clock::now() < deadline) {
      // Slices of 100 ms look whether the program has ended meanwhile.
      registered =
          s.changed.wait_for(g, std::chrono::milliseconds(100), [&] { return s.registrations[Key(service)] != seen; });
      if (!registered) {
        g.unlock();
        bool ended = WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0;
        g.lock();
        if (ended) {
          registered = s.registrations[Key(service)] != seen;
          break;
        }
      }
    }
  }
  CloseHandle(info.hProcess);
  return registered;
}

}  // namespace vandrel

namespace winsys {

void DeliverDdeDatagram(const TDdeDatagram& message, const std::string& from, int socket) {
  using namespace vandrel;
  TState& s = State();
  switch (message.kind) {
    case TDdeKind::Initiate: {
      bool serves;
      {
        std::lock_guard<std::mutex> g(s.lock);
        serves = Find(s, message.service, message.topic) != nullptr;
      }
      // Every process answers, so that a client need not wait when nobody serves.
      SendDatagramOn(socket, from,
                     serves ? Encode(TDdeKind::Ack, message.id, message.service, message.topic)
                            : Encode(TDdeKind::NoData, message.id));
      return;
    }
    case TDdeKind::Request: {
      std::unique_lock<std::mutex> g(s.lock);
      std::shared_ptr<TServer> server = Find(s, message.service, message.topic);
      if (server && server->incoming.size() < kMaxQueued) {
        server->incoming.push_back(TIncoming{message.id, from, message.topic, message.body});
        g.unlock();
        if (PostMessageA(server->window, kServeMessage, 0, 0)) return;
        g.lock();
        std::erase_if(server->incoming,
                      [&](const TIncoming& each) { return each.id == message.id && each.from == from; });
      }
      g.unlock();
      SendDatagramOn(socket, from, Reply(message.id, std::nullopt));
      return;
    }
    case TDdeKind::Ack:
    case TDdeKind::Data:
    case TDdeKind::NoData: {
      std::lock_guard<std::mutex> g(s.lock);
      auto it = s.waiting.find(message.id);
      if (it == s.waiting.end() || it->second.reply) return;  // nobody waits, or the first answer was taken
      TWait& wait = it->second;
      if (!wait.call && from != wait.server) return;  // only the server asked answers a request
      if (wait.call && message.kind == TDdeKind::NoData)
        ++wait.refusals;
      else if (wait.call == (message.kind == TDdeKind::Ack))
        wait.reply = TReply{message.kind, from, message.body};
      else
        return;  // an answer of the other sort is no answer
      s.changed.notify_all();
      return;
    }
    case TDdeKind::Registered: {
      std::lock_guard<std::mutex> g(s.lock);
      ++s.registrations[Key(message.service)];
      s.changed.notify_all();
      return;
    }
  }
}

}  // namespace winsys
