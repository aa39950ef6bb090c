// A scheduled event of the virtual clock that throws: the exception reaches the thread that waits on the
// clock (sleeping or waiting for messages), the clock stands at the failed event until then, and the events
// due after it still run, in order.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/Clock.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/Timers.h"
#include "platform/winapi/VirtualTime.h"
#include "platform/winapi/Windows.h"
#include "platform/winapi/user32/tests/VirtualTimeFixture.h"

namespace {

class VirtualTimeEventError : public vt_test::VirtualTimeFixture {
 protected:
  // Schedules an event that notes its name and the time it ran.
  void Note(uint64_t at, const std::string& name) {
    ScheduleVirtualEvent(start_ + at, [this, name] { ran_.push_back(name + " at " + std::to_string(Elapsed())); });
  }
  void Fail(uint64_t at, const std::string& message) {
    ScheduleVirtualEvent(start_ + at, [message] { throw std::runtime_error(message); });
  }
  // The message the next GetMessageA raises; empty when it takes a message instead.
  std::string RaisedByGetMessage() {
    MSG m;
    try {
      GetMessageA(&m, nullptr, 0, 0);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }

  std::vector<std::string> ran_;
};

TEST_F(VirtualTimeEventError, ASleepRaisesItAndTheEventsAfterItRunLater) {
  Note(400, "first");
  Fail(500, "the event failed");
  Note(500, "second");
  Note(800, "third");
  try {
    ClockSleep(1000);
    ADD_FAILURE() << "the sleep ended without the event's exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the event failed");
  }
  EXPECT_EQ(Elapsed(), 500u) << "the clock stands at the failed event";
  EXPECT_EQ(ran_, std::vector<std::string>{"first at 400"});
  ClockSleep(1000);
  EXPECT_EQ(Elapsed(), 1500u);
  EXPECT_EQ(ran_, (std::vector<std::string>{"first at 400", "second at 500", "third at 800"}));
}

TEST_F(VirtualTimeEventError, WaitingForMessagesRaisesItOnceAfterTheMessagesBeforeIt) {
  HWND target = hwnd_;
  ScheduleVirtualEvent(start_ + 100, [target] { PostMessageA(target, WM_USER + 1, 0, 0); });
  Fail(200, "first failure");
  Fail(200, "second failure");
  SetTimer(hwnd_, 7, 300, nullptr);
  MSG m;
  ASSERT_GT(GetMessageA(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.message, UINT(WM_USER + 1));
  EXPECT_EQ(RaisedByGetMessage(), "first failure");
  EXPECT_EQ(RaisedByGetMessage(), "second failure");
  EXPECT_EQ(Elapsed(), 200u);
  ASSERT_GT(GetMessageA(&m, nullptr, 0, 0), 0) << "raised once each, then time moves on";
  EXPECT_EQ(m.message, UINT(WM_TIMER));
  EXPECT_EQ(Elapsed(), 300u);
  KillTimer(hwnd_, 7);
}

TEST_F(VirtualTimeEventError, APeekLoopRaisesIt) {
  Fail(50, "peeked");
  std::string raised;
  MSG m;
  for (int i = 0; i < 1000 && raised.empty(); ++i) {
    try {
      PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
    } catch (const std::runtime_error& e) {
      raised = e.what();
    }
  }
  EXPECT_EQ(raised, "peeked");
  EXPECT_EQ(Elapsed(), 50u);
}

// The event runs on a thread that enters a blocking wait, which cannot raise it: the thread that waits for
// messages does.
TEST_F(VirtualTimeEventError, AFailureOnAnotherThreadsMoveReachesTheThreadThatWaitsForMessages) {
  Fail(50, "moved by the worker");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  uint64_t ticket = VirtualThreadStarting();
  std::thread worker([ticket, released] {
    VirtualThreadStarted(ticket);
    TVirtualIdleScope idle;
    released.wait();
  });
  EXPECT_EQ(RaisedByGetMessage(), "moved by the worker");
  EXPECT_EQ(Elapsed(), 50u);
  release.set_value();
  TVirtualIdleScope idle;
  worker.join();
}

}  // namespace
