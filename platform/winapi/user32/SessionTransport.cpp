// Broadcasts between the processes of the session: one Unix datagram socket per process in the session folder
// ("<pid>.sock"), bound when the process makes its first top-level window, and a receiver thread that hands each
// datagram of another process to DeliverBroadcast. The forwarder sends a broadcast to every other socket of the
// folder without waiting: a peer that refuses (its process is gone) is stale and its file is removed, a peer
// whose queue is full misses the message. Nothing is kept for processes or windows made later. The same sockets
// carry DDE messages (DdeTransport.h), which the receiver tells apart by their magic.
#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/Session.h"
#include "platform/winapi/user32/DdeTransport.h"
#include "platform/winapi/user32/SessionDatagram.h"
#include "platform/winapi/user32/WindowSystem.h"

namespace winsys {
namespace {

// Set once by Bind; the lock keeps senders off the socket while exit closes it.
struct Transport {
  std::mutex lock;
  int socket = -1;
  int stop = -1;  // an eventfd that ends the receiver
  std::string folder, path;
  pid_t process = 0;  // a child forked from this process must not remove the parent's socket
  std::thread receiver;
};

Transport& T() {
  static Transport* transport = new Transport;  // outlives the statics that exit destroys
  return *transport;
}

bool MakeAddress(const std::string& path, sockaddr_un& address) {
  if (path.size() >= sizeof address.sun_path) return false;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

bool IsSocketName(const char* name) {
  size_t length = std::strlen(name), digits = std::strspn(name, "0123456789");
  return digits > 0 && length == digits + 5 && std::strcmp(name + digits, ".sock") == 0;
}

// The path a datagram came from when it is a socket of the folder; empty for any other sender.
std::string SenderPath(const sockaddr_un& from, socklen_t size, const std::string& folder) {
  if (size <= socklen_t(offsetof(sockaddr_un, sun_path))) return "";
  size_t length = strnlen(from.sun_path, size_t(size) - offsetof(sockaddr_un, sun_path));
  std::string path(from.sun_path, length);
  if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 || path[folder.size()] != '/' ||
      !IsSocketName(path.c_str() + folder.size() + 1))
    return "";
  return path;
}

void Receive(int socket, int stop, std::string folder) {
  pollfd fds[2] = {{socket, POLLIN, 0}, {stop, POLLIN, 0}};
  static_assert(kMaxDdeDatagram >= kMaxDatagram);
  std::string storage(kMaxDdeDatagram, '\0');
  unsigned char* buffer = reinterpret_cast<unsigned char*>(storage.data());
  while (true) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    sockaddr_un from{};
    socklen_t fromSize = sizeof from;
    ssize_t n = recvfrom(socket, buffer, storage.size(), MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&from),
                         &fromSize);
    if (n < 0 || size_t(n) > storage.size()) continue;
    TBroadcastDatagram datagram;
    TDdeDatagram dde;
    if (ParseDatagram(buffer, size_t(n), datagram)) {
      DeliverBroadcast(datagram.name, datagram.wParam, datagram.lParam);
    } else if (ParseDdeDatagram(buffer, size_t(n), dde)) {
      std::string sender = SenderPath(from, fromSize, folder);
      if (!sender.empty()) DeliverDdeDatagram(dde, sender, socket);
    }
  }
}

void StopTransport() {
  Transport& t = T();
  std::lock_guard<std::mutex> guard(t.lock);
  if (t.process != getpid() || t.socket < 0) return;
  uint64_t one = 1;
  if (write(t.stop, &one, sizeof one) == sizeof one) t.receiver.join();
  close(t.socket);
  close(t.stop);
  t.socket = t.stop = -1;
  unlink(t.path.c_str());
  rmdir(t.folder.c_str());  // only when nothing else is left in it
}

void Bind() {
  Transport& t = T();
  std::string folder;
  if (!vandrel::OpenSessionFolder(folder)) return;  // broadcasts stay within this process
  std::string path = folder + "/" + std::to_string(getpid()) + ".sock";
  sockaddr_un address;
  if (!MakeAddress(path, address)) return;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  unlink(path.c_str());  // left by an earlier process of this number, which has ended
  int stop = eventfd(0, EFD_CLOEXEC);
  if (stop < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    if (stop >= 0) close(stop);
    return;
  }
  std::lock_guard<std::mutex> guard(t.lock);
  t.socket = fd;
  t.stop = stop;
  t.folder = folder;
  t.path = path;
  t.process = getpid();
  t.receiver = std::thread(Receive, fd, stop, folder);
  std::atexit(StopTransport);
}

void Forward(const std::string& name, WPARAM wParam, LPARAM lParam) {
  std::string datagram;
  if (!MakeDatagram(name, wParam, lParam, datagram)) return;
  std::string folder;
  if (!vandrel::OpenSessionFolder(folder)) return;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  Transport& t = T();
  std::lock_guard<std::mutex> guard(t.lock);
  int fd = t.socket >= 0 ? t.socket : socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    while (dirent* entry = readdir(dir)) {
      if (!IsSocketName(entry->d_name)) continue;
      std::string path = folder + "/" + entry->d_name;
      if (path != t.path) SendDatagramOn(fd, path, datagram);
    }
    if (fd != t.socket) close(fd);
  }
  closedir(dir);
}

}  // namespace

// Removes the file of a peer that is gone. EAGAIN: the peer's queue is full and it misses this one; ENOENT:
// it went meanwhile.
bool SendDatagramOn(int socket, const std::string& path, const std::string& datagram) {
  sockaddr_un address;
  if (socket < 0 || !MakeAddress(path, address)) return false;
  ssize_t sent = sendto(socket, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                        reinterpret_cast<sockaddr*>(&address), sizeof address);
  if (sent < 0 && errno == ECONNREFUSED) unlink(path.c_str());
  return sent == ssize_t(datagram.size());
}

std::string SessionSocketPath() {
  StartSessionTransport();
  Transport& t = T();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.process == getpid() && t.socket >= 0 ? t.path : std::string();
}

bool SendSessionDatagram(const std::string& path, const std::string& datagram) {
  StartSessionTransport();
  Transport& t = T();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.process == getpid() && SendDatagramOn(t.socket, path, datagram);
}

size_t SendSessionDatagramToAll(const std::string& datagram) {
  StartSessionTransport();
  Transport& t = T();
  std::lock_guard<std::mutex> guard(t.lock);
  if (t.process != getpid() || t.socket < 0) return 0;
  DIR* dir = opendir(t.folder.c_str());
  if (!dir) return 0;
  size_t sent = 0;
  while (dirent* entry = readdir(dir))
    if (IsSocketName(entry->d_name) && SendDatagramOn(t.socket, t.folder + "/" + entry->d_name, datagram)) ++sent;
  closedir(dir);
  return sent;
}

namespace {

struct AutoInstall {
  AutoInstall() { SetBroadcastForwarder(Forward); }
} g_autoInstall;

}  // namespace

void StartSessionTransport() {
  static std::once_flag once;
  std::call_once(once, Bind);
}

}  // namespace winsys
