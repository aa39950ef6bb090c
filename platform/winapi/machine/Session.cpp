// The session folder: where it lives, making it, refusing one that is not private to this user, clearing it of
// what ended processes left, and removing it when this process ends and nothing is left in it.
#include "platform/winapi/Session.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/winapi/LastError.h"
#include "platform/winapi/Machine.h"

namespace vandrel {
namespace {

// Socket paths hold at most 107 bytes; a socket is "<pid>.sock" (at most 15) in "vandrel-<uid>-<hash>" (at
// most 35), each after a slash.
constexpr size_t kMaxBaseLength = 107 - 16 - 36;

std::string BaseFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string base = runtime ? runtime : "";
  struct stat st;
  if (base.empty() || base[0] != '/' || base.size() > kMaxBaseLength || stat(base.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode))
    return "/tmp";
  return base;
}

// The machine folder as one full path, whatever the current folder of the process.
std::string FullMachineRoot() {
  std::string root = MachineRoot();
  if (char* real = realpath(root.c_str(), nullptr)) {
    root = real;
    std::free(real);
  } else if (root.empty() || root[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) root = std::string(cwd) + "/" + root;
  }
  return root;
}

bool HasSuffix(const std::string& name, const char* suffix) {
  size_t n = std::strlen(suffix);
  return name.size() > n && name.compare(name.size() - n, n, suffix) == 0;
}

// A named mutex's lock file ("mutex-<hash>.lock") that nobody holds: its last process ended without removing it.
void RemoveIfFreeLock(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat open, named;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 &&
      open.st_ino == named.st_ino && open.st_dev == named.st_dev)
    unlink(path.c_str());
  close(fd);
}

// A process's broadcast socket ("<pid>.sock") that nobody receives on: its process ended without removing it.
void RemoveIfDeadSocket(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED)
    unlink(path.c_str());
  close(fd);
}

void RemoveStaleFiles(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const std::string own = std::to_string(getpid()) + ".sock";
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.rfind("mutex-", 0) == 0 && HasSuffix(name, ".lock"))
      RemoveIfFreeLock(folder + "/" + name);
    else if (HasSuffix(name, ".sock") && name != own)
      RemoveIfDeadSocket(folder + "/" + name);
  }
  closedir(dir);
}

// The session folders this process used; exit removes those left empty.
struct UsedFolders {
  std::mutex lock;
  std::set<std::string> paths;
};

UsedFolders& Used() {
  static UsedFolders* used = new UsedFolders;  // outlives the statics that exit destroys
  return *used;
}

void RemoveEmptyFolders() {
  std::lock_guard<std::mutex> guard(Used().lock);
  for (const std::string& path : Used().paths) rmdir(path.c_str());  // only when nothing is left in it
}

// The first time this process opens the folder: clears what ended processes left in it.
void FirstUse(const std::string& path) {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(RemoveEmptyFolders); });
  {
    std::lock_guard<std::mutex> guard(Used().lock);
    if (!Used().paths.insert(path).second) return;
  }
  RemoveStaleFiles(path);
}

}  // namespace

std::string SessionHash(const std::string& text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  static const char* digits = "0123456789abcdef";
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) hex[size_t(i)] = digits[hash & 15];
  return hex;
}

std::string SessionFolderPath() {
  const char* user = std::getenv("VANDREL_USER");
  return BaseFolder() + "/vandrel-" + std::to_string(geteuid()) + "-" +
         SessionHash(FullMachineRoot() + '\n' + (user ? user : ""));
}

bool OpenSessionFolder(std::string& path) {
  path = SessionFolderPath();
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    SetLastErrorFromErrno();
    return false;
  }
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  FirstUse(path);
  return true;
}

}  // namespace vandrel
