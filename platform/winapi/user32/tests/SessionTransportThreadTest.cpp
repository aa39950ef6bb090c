/*
 * Tests broadcast delivery between processes. Each process that listens has a Unix datagram socket
 * in the session folder, named after its process id, and a broadcast of a registered message is
 * sent to every such socket. Each test starts from an empty TestMachine and runs the winapi_helper
 * program in "listen" or "send" mode. It reads the lines the helper prints ("ready", then "got
 * <wParam> <lParam>" for each message it hears) and checks the folder's sockets before and after.
 * The tests cover case-insensitive names, timing, close-on-exec, stale sockets, no replay, a
 * stopped peer and malformed datagrams.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/testing/ChildProcess.h"
#include "platform/testing/TestMachine.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/Session.h"
#include "platform/winapi/Timers.h"
#include "platform/winapi/UtilityWindow.h"
#include "platform/winapi/Windows.h"
#include "platform/winapi/user32/SessionDatagram.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::TestMachine;

// Helper program run as a child; its first argument picks the mode and the rest are that mode's
// parameters.
const std::string kHelper = std::string(VANDREL_BINARY_DIR) + "/tests/winapi_helper";
constexpr const char* kSignal = "VandrelTestSignal";

// Full socket path of a process, e.g. pid 4321 gives the session folder plus "/4321.sock".
std::string SocketOf(pid_t pid) { return vandrel::SessionFolderPath() + "/" + std::to_string(pid) + ".sock"; }

// File names ending in ".sock" in the session folder, in directory order; the tests only compare
// lists of zero or one entry, so order does not matter.
std::vector<std::string> Sockets() {
  std::vector<std::string> names;
  // Passing an error_code makes a missing folder yield an empty list instead of an exception.
  std::error_code ignored;
  for (auto& entry : std::filesystem::directory_iterator(vandrel::SessionFolderPath(), ignored))
    if (entry.path().extension() == ".sock") names.push_back(entry.path().filename().string());
  return names;
}

// Registers the name on every call; registration returns the same message for the same name, so
// sender and listener agree without sharing state.
void Broadcast(WPARAM wParam, LPARAM lParam, const char* name = kSignal) {
  EXPECT_TRUE(PostMessageA(HWND_BROADCAST, RegisterWindowMessageA(name), wParam, lParam));
}

// Lines of a child until it ends.
std::vector<std::string> RestOf(ChildProcess& child) {
  std::vector<std::string> lines;
  // An empty line from ReadLine is taken as the child's end, so the loop collects every line
  // printed after the current point.
  for (std::string line = child.ReadLine(); !line.empty(); line = child.ReadLine()) lines.push_back(line);
  return lines;
}

class Broadcasts : public ::testing::Test {
 protected:
  TestMachine machine_{TestMachine::Contents::Empty};
};

TEST_F(Broadcasts, ReachAWindowOfAnotherProcessWithTheirParameters) {
  // The children given a short last argument are expected to end by themselves with status 0;
  // those given 60000 are killed by the test.
  ChildProcess listener(kHelper, {"listen", kSignal, "1500"});
  ASSERT_EQ(listener.ReadLine(), "ready");
  auto before = std::chrono::steady_clock::now();
  Broadcast(7, -3, "vandreltestsignal");  // registered names ignore letter case
  EXPECT_EQ(listener.ReadLine(), "got 7 -3");
  // Delivery must be prompt: under 100 ms from post to printed line.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 100ms);
  // A different registered name gives a different message, which this listener must not report;
  // RestOf below confirms nothing extra arrived.
  Broadcast(1, 1, "AnotherSignal");
  // Extreme values: all-ones WPARAM prints as 18446744073709551615 and INTPTR_MIN as
  // -9223372036854775808, so both 64-bit values arrive whole and the sign of lParam survives.
  Broadcast(~WPARAM(0), LPARAM(INTPTR_MIN));
  EXPECT_EQ(listener.ReadLine(), "got 18446744073709551615 -9223372036854775808");
  EXPECT_EQ(RestOf(listener), std::vector<std::string>{});
  EXPECT_EQ(listener.Wait(), 0);
  EXPECT_EQ(Sockets(), std::vector<std::string>{}) << "a process that ends normally removes its socket";
}

TEST_F(Broadcasts, AWindowlessSenderReachesThisProcessWhoseSocketIsNotInherited) {
  const UINT message = RegisterWindowMessageA(kSignal);
  std::vector<std::pair<WPARAM, LPARAM>> got;
  // A hidden window in this process; the callback records the test message and quits the loop on
  // the timer, which bounds the wait.
  HWND window = AllocateHWnd([&](TMessage& m) {
    if (m.Msg == message) got.emplace_back(m.WParam, m.LParam);
    if (m.Msg == WM_TIMER) PostQuitMessage(0);
  });
  ASSERT_NE(window, nullptr);
  // The helper sends from a process that has no window and exits before the loop runs; the
  // datagram waits in this process's socket.
  ASSERT_EQ(testing_support::RunProgram(kHelper, {"send", kSignal, "5", "6"}), 0);
  SetTimer(window, 1, 3000, nullptr);  // a limit in case nothing comes
  MSG msg;
  while (got.empty() && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  EXPECT_EQ(got, (std::vector<std::pair<WPARAM, LPARAM>>{{5, 6}}));

  const std::string path = SocketOf(getpid());
  int found = 0;
  // Every open descriptor is checked; getsockname fails on anything that is not a socket, so those
  // are skipped.
  for (auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_un address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sun_family != AF_UNIX ||
        path != address.sun_path)
      continue;
    ++found;
    // FD_CLOEXEC means a program started by exec does not inherit this socket.
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  }
  // Exactly one descriptor is bound to this process's socket path.
  EXPECT_EQ(found, 1);
  DeallocateHWnd(window);
}

TEST_F(Broadcasts, TheSocketOfAKilledProcessIsSkippedAndRemoved) {
  ChildProcess killed(kHelper, {"listen", kSignal, "60000"});
  ASSERT_EQ(killed.ReadLine(), "ready");
  const std::string stale = std::to_string(killed.Pid()) + ".sock";
  killed.Kill(SIGKILL);
  // The ChildProcess wrapper reports a killed child as -1.
  EXPECT_EQ(killed.Wait(), -1);
  EXPECT_EQ(Sockets(), std::vector<std::string>{stale}) << "a killed process leaves its socket";
  ChildProcess alive(kHelper, {"listen", kSignal, "1000"});
  ASSERT_EQ(alive.ReadLine(), "ready");
  // Sending to the stale socket fails, but the broadcast still reaches the live one and removes
  // the dead one's file.
  Broadcast(1, 2);
  EXPECT_EQ(alive.ReadLine(), "got 1 2") << "the stale socket does not stop the others";
  EXPECT_EQ(Sockets(), std::vector<std::string>{std::to_string(alive.Pid()) + ".sock"});
  EXPECT_EQ(alive.Wait(), 0);
}

TEST_F(Broadcasts, NothingIsKeptForAProcessThatComesLater) {
  // No listener exists yet, so the message goes nowhere; the later listener must print nothing but
  // "ready".
  Broadcast(3, 4);
  ChildProcess later(kHelper, {"listen", kSignal, "300"});
  ASSERT_EQ(later.ReadLine(), "ready");
  EXPECT_EQ(RestOf(later), std::vector<std::string>{});
  EXPECT_EQ(later.Wait(), 0);
}

TEST_F(Broadcasts, AStoppedPeerMissesWhatItsQueueCannotHoldAndNeverHoldsUpTheSender) {
  ChildProcess stopped(kHelper, {"listen", kSignal, "20000"});
  ASSERT_EQ(stopped.ReadLine(), "ready");
  // SIGSTOP freezes the peer, so its socket queue fills and is not drained.
  stopped.Kill(SIGSTOP);
  constexpr int kBurst = 2000;
  auto before = std::chrono::steady_clock::now();
  // 2000 posts must finish within 2 s, which shows a full queue drops datagrams rather than
  // blocking the sender.
  for (int i = 0; i < kBurst; ++i) Broadcast(WPARAM(i), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
  stopped.Kill(SIGCONT);
  // After SIGCONT the peer gets 100 ms to drain what its queue held before the marker is sent.
  std::this_thread::sleep_for(100ms);
  Broadcast(99999, 0);
  int delivered = 0;
  std::string line;
  while (!(line = stopped.ReadLine()).empty() && line != "got 99999 0") ++delivered;
  EXPECT_EQ(line, "got 99999 0") << "the peer hears again once it runs";
  EXPECT_GT(delivered, 0);
  // More than none but fewer than 2000 arrived: the queue held part of the burst and the rest was
  // lost.
  EXPECT_LT(delivered, kBurst);
  stopped.Kill(SIGKILL);
  stopped.Wait();
}

TEST_F(Broadcasts, MalformedDatagramsAreIgnored) {
  ChildProcess listener(kHelper, {"listen", kSignal, "1500"});
  ASSERT_EQ(listener.ReadLine(), "ready");
  std::string valid;
  // A well-formed datagram for value 42; the bad ones below are cut, extended or overwritten
  // copies of it.
  ASSERT_TRUE(winsys::MakeDatagram(kSignal, 42, 0, valid));
  // Overwrites bytes starting at offset `at` and keeps the total length, e.g. patched(0, "XXXX")
  // replaces the first four bytes.
  auto patched = [&](size_t at, std::string bytes) {
    return valid.substr(0, at) + bytes + valid.substr(at + bytes.size());
  };
  // Each entry breaks one rule: empty, header one byte short, length and content disagreeing
  // either way, altered header fields, an embedded zero byte in the name, or a datagram beyond
  // kMaxDatagram.
  const std::string bad[] = {
      "",
      valid.substr(0, winsys::kDatagramHeader - 1),
      valid.substr(0, valid.size() - 1),  // the name shorter than its length says
      valid + "x",                        // longer
      patched(0, "XXXX"),                 // magic
      patched(4, std::string("\x02\x00", 2)),
      patched(6, std::string("\x00\x00", 2)),  // an empty name
      patched(winsys::kDatagramHeader + 3, std::string(1, '\0')),
      std::string(winsys::kMaxDatagram + 100, 'v'),
  };
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = SocketOf(listener.Pid());
  // The address struct was zero-filled, so the copied path ends in a zero byte as long as it is
  // shorter than sun_path.
  std::memcpy(address.sun_path, path.c_str(), path.size());
  int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  // The kernel accepts each bad datagram, so it is the listener that must reject them.
  for (const std::string& datagram : bad)
    EXPECT_GE(sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address),
              0);
  EXPECT_EQ(sendto(fd, valid.data(), valid.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address),
            ssize_t(valid.size()));
  close(fd);
  // Only the valid datagram produces a line; none of the bad ones do.
  EXPECT_EQ(listener.ReadLine(), "got 42 0") << "only the whole datagram is heard";
  EXPECT_EQ(listener.Wait(), 0);
}

}  // namespace
