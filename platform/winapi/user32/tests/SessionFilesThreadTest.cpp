// What processes leave in the session folder: a process that ends removes its socket and the lock files of its
// named mutexes (also of handles it never closed, also while it owns the mutex), and the folder when it is
// empty; what killed processes left is removed by the next process that uses the folder, while what a live
// process holds stays.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include "platform/testing/ChildProcess.h"
#include "platform/testing/TestMachine.h"
#include "platform/winapi/Session.h"
#include "platform/winapi/Synchronization.h"

namespace {

using testing_support::ChildProcess;
using testing_support::TestMachine;

const std::string kHelper = std::string(VANDREL_BINARY_DIR) + "/tests/winapi_helper";

// The names in the session folder; none when it is gone.
std::set<std::string> SessionFiles() {
  std::set<std::string> names;
  std::error_code ignored;
  for (auto& entry : std::filesystem::directory_iterator(vandrel::SessionFolderPath(), ignored))
    names.insert(entry.path().filename().string());
  return names;
}

std::string LockOf(const std::string& name) {
  return std::filesystem::path(vandrel::MutexLockFilePath(name)).filename().string();
}

class SessionFolderFiles : public ::testing::Test {
 protected:
  TestMachine machine_{TestMachine::Contents::Empty};
};

TEST_F(SessionFolderFiles, AProcessThatEndsRemovesItsSocketItsLockFilesAndTheEmptyFolder) {
  ChildProcess owner(kHelper, {"mutex", "owned-at-exit"});  // owns it and never closes the handle
  ASSERT_EQ(owner.ReadLine(), "owned");
  ChildProcess listener(kHelper, {"listen", "VandrelSessionFiles", "60000"});
  ASSERT_EQ(listener.ReadLine(), "ready");
  EXPECT_EQ(SessionFiles(), (std::set<std::string>{LockOf("owned-at-exit"), std::to_string(listener.Pid()) + ".sock"}));
  owner.Release();
  EXPECT_EQ(owner.Wait(), 0);
  EXPECT_EQ(SessionFiles(), (std::set<std::string>{std::to_string(listener.Pid()) + ".sock"}));
  listener.Kill(SIGTERM);
  listener.Wait();
  // SIGTERM ends without exit's clean-up, as a kill does; the next process clears it away.
  ChildProcess next(kHelper, {"mutex", "next"});
  ASSERT_EQ(next.ReadLine(), "owned");
  EXPECT_EQ(SessionFiles(), std::set<std::string>{LockOf("next")});
  next.Release();
  EXPECT_EQ(next.Wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(vandrel::SessionFolderPath())) << "the empty folder is gone";
}

TEST_F(SessionFolderFiles, WhatKilledProcessesLeftGoesAtTheNextStartButWhatALiveOneHoldsStays) {
  ChildProcess killedOwner(kHelper, {"mutex", "stale"});
  ASSERT_EQ(killedOwner.ReadLine(), "owned");
  ChildProcess killedListener(kHelper, {"listen", "VandrelSessionFiles", "60000"});
  ASSERT_EQ(killedListener.ReadLine(), "ready");
  ChildProcess live(kHelper, {"mutex", "live"});
  ASSERT_EQ(live.ReadLine(), "owned");
  const std::string staleSocket = std::to_string(killedListener.Pid()) + ".sock";
  killedOwner.Kill(SIGKILL);
  killedListener.Kill(SIGKILL);
  killedOwner.Wait();
  killedListener.Wait();
  EXPECT_EQ(SessionFiles(), (std::set<std::string>{LockOf("stale"), LockOf("live"), staleSocket}));
  ChildProcess next(kHelper, {"listen", "VandrelSessionFiles", "60000"});
  ASSERT_EQ(next.ReadLine(), "ready");
  EXPECT_EQ(SessionFiles(), (std::set<std::string>{LockOf("live"), std::to_string(next.Pid()) + ".sock"}));
  // The mutex whose file went is still one mutex: a new process waits for the live owner.
  ChildProcess second(kHelper, {"mutex", "stale"});
  EXPECT_EQ(second.ReadLine(), "owned") << "nobody owns it after its owner was killed";
  ChildProcess third(kHelper, {"mutex", "stale"});
  EXPECT_EQ(third.ReadLine(), "not owned 183");
  for (ChildProcess* child : {&second, &third, &live}) {
    child->Release();
    EXPECT_EQ(child->Wait(), 0);
  }
  next.Kill(SIGKILL);
  next.Wait();
}

}  // namespace
