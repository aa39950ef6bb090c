// Mutexes: an owner thread and a recursion count under the waitables' state lock, and for a named mutex a
// lock file of the session folder held with flock while some thread of this handle owns it. The last handle
// of a process that can take the lock removes the file (under the lock), as does exit for the handles left
// open; a handle that takes the lock of a file that was removed meanwhile opens the name's new file instead.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/winapi/LastError.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/Session.h"
#include "platform/winapi/Synchronization.h"

namespace {

// Another process lets go of a lock file without telling us; waiters look again this often.
constexpr DWORD kLockFilePollMs = 5;

// Opens (making it when missing) the lock file of `name`, with the name written inside; -1 with the last
// error set when the session folder is refused or the file cannot be opened.
int OpenLockFile(const std::string& name) {
  std::string folder;
  if (!vandrel::OpenSessionFolder(folder)) return -1;
  int fd = open(vandrel::MutexLockFilePath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetLastErrorFromErrno();
    return -1;
  }
  if (lseek(fd, 0, SEEK_END) == 0 && pwrite(fd, name.data(), name.size(), 0) < 0) {
    SetLastErrorFromErrno();
    close(fd);
    return -1;
  }
  return fd;
}

// Whether the open file is still the one that the path names.
bool StillLinked(int fd, const std::string& path) {
  struct stat open, named;
  return fstat(fd, &open) == 0 && open.st_nlink > 0 && stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// Removes the lock file when this descriptor can take its lock (no other process holds it).
void RemoveWhenFree(int fd, const std::string& path) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && StillLinked(fd, path)) unlink(path.c_str());
}

class MutexObject;

// The named mutexes of this process, so that exit removes the lock files of those left open.
struct OpenMutexes {
  std::mutex lock;
  std::set<MutexObject*> all;
};

OpenMutexes& Open() {
  static OpenMutexes* open = new OpenMutexes;  // outlives the statics that exit destroys
  return *open;
}

void RemoveAtExit();

class MutexObject final : public KernelWaitable {
 public:
  MutexObject(int lockFile, std::string name) : lockFile_(lockFile), name_(std::move(name)) {
    if (lockFile_ < 0) return;
    path_ = vandrel::MutexLockFilePath(name_);
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(RemoveAtExit); });
    std::lock_guard<std::mutex> guard(Open().lock);
    Open().all.insert(this);
  }
  ~MutexObject() override {
    if (lockFile_ < 0) return;
    std::lock_guard<std::mutex> guard(Open().lock);
    Open().all.erase(this);
    RemoveWhenFree(lockFile_, path_);
    close(lockFile_);  // lets go of the lock
  }

  // At exit, with the open mutexes' lock held.
  void RemoveFile() { RemoveWhenFree(lockFile_, path_); }

  DWORD TryAcquire() override {
    DWORD self = GetCurrentThreadId();
    if (owner_ == self) {
      ++depth_;
      return WAIT_OBJECT_0;
    }
    if (owner_ || !LockFile()) return WAIT_TIMEOUT;
    owner_ = self;
    depth_ = 1;
    return WAIT_OBJECT_0;
  }

  DWORD PollIntervalMs() const override { return lockFile_ >= 0 ? kLockFilePollMs : 0; }

  // With the state lock held: whether another handle holds the lock file now.
  bool HeldElsewhere() {
    if (owner_) return false;
    if (!LockFile()) return true;
    flock(lockFile_, LOCK_UN);
    return false;
  }

  bool Release() {
    auto lock = StateLock();
    if (owner_ != GetCurrentThreadId()) return false;
    if (--depth_ == 0) {
      owner_ = 0;
      if (lockFile_ >= 0) flock(lockFile_, LOCK_UN);
      WakeWaiters();
    }
    return true;
  }

 private:
  // With the state lock held.
  bool LockFile() {
    if (lockFile_ < 0) return true;
    for (int attempt = 0; attempt < 8; ++attempt) {
      if (flock(lockFile_, LOCK_EX | LOCK_NB) != 0) return false;
      if (StillLinked(lockFile_, path_)) return true;
      // Its last holder removed the file while this handle had it open: the name lives on in a new file.
      int fd = OpenLockFile(name_);
      if (fd < 0) break;
      std::lock_guard<std::mutex> guard(Open().lock);
      close(lockFile_);
      lockFile_ = fd;
    }
    flock(lockFile_, LOCK_UN);
    return false;
  }

  int lockFile_;  // -1 for a mutex without a name
  std::string name_, path_;
  DWORD owner_ = 0;  // guarded by the state lock, as is depth_
  unsigned depth_ = 0;
};

void RemoveAtExit() {
  std::lock_guard<std::mutex> guard(Open().lock);
  for (MutexObject* mutex : Open().all) mutex->RemoveFile();
}

}  // namespace

std::string vandrel::MutexLockFilePath(const std::string& name) {
  return SessionFolderPath() + "/mutex-" + SessionHash(name) + ".lock";
}

HANDLE CreateMutexA(SECURITY_ATTRIBUTES*, BOOL initialOwner, LPCSTR name) {
  int lockFile = -1;
  if (name && *name && (lockFile = OpenLockFile(name)) < 0) return nullptr;
  auto mutex = std::make_shared<MutexObject>(lockFile, lockFile >= 0 ? std::string(name) : std::string());
  DWORD error = ERROR_SUCCESS;
  {
    auto lock = KernelWaitable::StateLock();
    if (initialOwner ? mutex->TryAcquire() != WAIT_OBJECT_0 : mutex->HeldElsewhere()) error = ERROR_ALREADY_EXISTS;
  }
  HANDLE handle = NewHandle(std::move(mutex));
  SetLastError(error);
  return handle;
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto object = HandleObjectAs<MutexObject>(mutex);
  if (!object) return FALSE;
  if (!object->Release()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}
