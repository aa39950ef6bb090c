// Virtual time and a thread waiting on a real socket: the clock stays still while the peer may still answer,
// moves on after the watchdog's time-out when it does not, and the watchdog never reports the wait as a stall;
// the wait ends at its own real time-out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/runtime/Clock.h"
#include "platform/runtime/Thread.h"
#include "platform/testing/HttpTestServer.h"
#include "platform/winapi/VirtualTime.h"
#include "platform/winapi/wininet/tests/WinInetFetch.h"

namespace {

using testing_support::HttpScriptedResponse;
using testing_support::HttpTestServer;

class TFetchThread : public TThread {
  VCL_CLASS(TFetchThread, TThread)
  TFetchThread(uint16_t port, DWORD receiveTimeoutMs) : TThread(false), port_(port), timeout_(receiveTimeoutMs) {}
  testing_support::FetchResult result;
  std::atomic<bool> fetched{false};

 protected:
  void Execute() override {
    testing_support::FetchOptions options;
    options.receiveTimeoutMs = timeout_;
    result = testing_support::Fetch("127.0.0.1", port_, "/page", options);
    fetched = true;
  }

 private:
  uint16_t port_;
  DWORD timeout_;
};

TEST(VirtualTimeSockets, AWaitOnARealSocketHoldsTheClockForAWhileAndIsNeverAStall) {
  struct Case {
    const char* name;
    HttpScriptedResponse response;
    DWORD receiveTimeoutMs;
    bool eventBeforeTheFetchEnds;  // the clock moved on while the thread still waited
    DWORD sendError;
  };
  HttpScriptedResponse slow = HttpScriptedResponse::Ok("late");
  slow.delayMs = 150;  // shorter than the watchdog's time-out
  Case cases[] = {
      {"a peer that answers in time", slow, 5000, false, ERROR_SUCCESS},
      {"a stalling peer", HttpScriptedResponse::Stall(), 1500, true, ERROR_INTERNET_TIMEOUT},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpTestServer server;
    server.On("/page", c.response);
    std::atomic<int> stalls{0};
    SetVirtualWatchdog(400, [&](const std::string&) { stalls++; });
    SetClockMode(TClockMode::Virtual);
    uint64_t start = ClockTickMs();
    auto* thread = NewObject<TFetchThread>(server.Port(), c.receiveTimeoutMs);
    std::atomic<int> event{-1};  // whether the fetch had ended when the clock reached the event
    uint64_t id = ScheduleVirtualEvent(start + 60000, [&] { event = thread->fetched ? 1 : 0; });
    auto real = std::chrono::steady_clock::now();
    thread->WaitFor();  // blocked: the clock may move while the worker waits
    auto took = std::chrono::steady_clock::now() - real;
    EXPECT_EQ(thread->result.sendError, c.sendError);
    EXPECT_EQ(stalls.load(), 0) << "a socket wait is no stall";
    if (c.eventBeforeTheFetchEnds) {
      EXPECT_EQ(event.load(), 0) << "the clock moves on once the watchdog's time-out has passed";
      EXPECT_GE(took, std::chrono::milliseconds(1400)) << "the wait keeps its real time-out";
    } else {
      EXPECT_NE(event.load(), 0) << "the clock stays still while the peer may answer";
      EXPECT_EQ(thread->result.body, "late");
    }
    CancelVirtualEvent(id);
    thread->Free();
    SetClockMode(TClockMode::Real);
    SetVirtualWatchdog(0, nullptr);
  }
}

}  // namespace
