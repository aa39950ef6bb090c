/*
 * Exercises messages that cross threads. A send to another thread's window blocks until that
 * thread dispatches it, and two threads sending to each other both finish. A send to a thread that
 * ends returns 0, posts from another thread wake GetMessage, and notify sends return without
 * waiting. The receiving thread's WH_CALLWNDPROC hooks see sends from other threads. UiThread runs
 * one window and a message loop on its own thread and routes WM_USER and above to a supplied
 * procedure. Its constructor returns once the window exists, and its destructor posts WM_QUIT and
 * joins.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/runtime/Clock.h"
#include "platform/winapi/Hooks.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/Windows.h"

namespace {

using namespace std::chrono_literals;

// A thread that owns one window and runs a message loop until WM_QUIT. The window's procedure is `proc`.
class UiThread {
 public:
  // delayBeforePumping holds the new thread after its window exists and before its loop starts, so
  // that senders must wait.
  explicit UiThread(std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> proc,
                    std::chrono::milliseconds delayBeforePumping = 0ms)
      : proc_(std::move(proc)) {
    std::promise<HWND> ready;
    auto future = ready.get_future();
    thread_ = std::thread([this, &ready, delayBeforePumping] {
      // The window class is registered once per process, and each window finds its UiThread
      // through GWLP_USERDATA.
      static std::once_flag once;
      std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
          auto* self = reinterpret_cast<UiThread*>(GetWindowLongPtrA(h, GWLP_USERDATA));
          // Until SetWindowLongPtrA stores this, creation messages find no UiThread and go to the
          // default procedure.
          if (!self || m < WM_USER) return DefWindowProcA(h, m, w, l);
          return self->proc_(h, m, w, l);
        };
        wc.lpszClassName = "ThreadWindow";
        RegisterClassA(&wc);
      });
      HWND h = CreateWindowExA(0, "ThreadWindow", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      threadId_ = GetCurrentThreadId();
      ready.set_value(h);
      std::this_thread::sleep_for(delayBeforePumping);
      // Set just before the loop, so a send answered by this thread shows that the loop had
      // started.
      pumping_ = true;
      MSG m;
      while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
    });
    // The thread captures ready by reference, so the constructor must wait here before ready goes
    // out of scope.
    hwnd_ = future.get();
  }
  ~UiThread() {
    // WM_QUIT posted to the thread ends its GetMessage loop, and join waits for the thread to
    // finish.
    PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND hwnd() const { return hwnd_; }
  DWORD threadId() const { return threadId_; }
  bool pumping() const { return pumping_; }

 private:
  std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> proc_;
  std::thread thread_;
  HWND hwnd_ = nullptr;
  DWORD threadId_ = 0;
  std::atomic<bool> pumping_{false};
};

TEST(CrossThread, SendBlocksUntilTheTargetThreadDispatches) {
  std::atomic<DWORD> ranOn{0};
  auto before = std::chrono::steady_clock::now();  // the target's delay starts after this
  UiThread target(
      [&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
        ranOn = GetCurrentThreadId();
        return msg == WM_USER ? LRESULT(w * 2) : 0;
      },
      150ms);
  // The send returns only after the delayed loop has handled it, giving 21 doubled.
  EXPECT_EQ(SendMessageA(target.hwnd(), WM_USER, 21, 0), 42);
  EXPECT_TRUE(target.pumping());
  // 100 ms leaves 50 ms of slack under the 150 ms delay.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 100ms);
  EXPECT_EQ(ranOn.load(), target.threadId());
  EXPECT_NE(ranOn.load(), GetCurrentThreadId());
}

TEST(CrossThread, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  // This thread's window answers sends from the other thread while this thread waits in its own send.
  WNDCLASSA wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER + 1) return LRESULT(w + 1000);
    return DefWindowProcA(h, m, w, l);
  };
  wc.lpszClassName = "Answering";
  RegisterClassA(&wc);
  HWND mine = CreateWindowExA(0, "Answering", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  std::atomic<LRESULT> inner{0};
  UiThread other([&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
    if (msg != WM_USER) return 0;
    // This sends back to the thread that is blocked in its own send, so that thread must still
    // handle incoming sends while it waits.
    inner = SendMessageA(mine, WM_USER + 1, w, 0);  // back to the thread that is waiting for us
    return inner + 1;
  });
  // 5 goes out, 1005 comes back, and adding one gives 1006.
  EXPECT_EQ(SendMessageA(other.hwnd(), WM_USER, 5, 0), 1006);
  EXPECT_EQ(inner.load(), 1005);
}

TEST(CrossThread, ASendToAThreadThatEndsReturnsZero) {
  std::promise<void> entered;
  std::atomic<HWND> hwnd{nullptr};
  std::atomic<bool> release{false};
  std::thread t([&] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "Leaving";
    RegisterClassA(&wc);
    hwnd = CreateWindowExA(0, "Leaving", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    entered.set_value();
    while (!release) std::this_thread::sleep_for(5ms);
    // Ends without pumping: its window goes and the waiting sender is answered with 0.
  });
  // Waits until the window exists before sending to it.
  entered.get_future().wait();
  std::thread releaser([&] {
    std::this_thread::sleep_for(50ms);
    release = true;
  });
  // The owner thread ends without pumping and its window goes away, so the blocked send returns 0.
  EXPECT_EQ(SendMessageA(hwnd, WM_USER, 0, 0), 0);
  t.join();
  releaser.join();
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(CrossThread, PostsFromOtherThreadsWakeAWaitingGetMessage) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "Plain";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "Plain", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  // Posts from one thread arrive in order at the waiting GetMessage.
  std::thread poster([w] {
    for (int i = 0; i < 100; ++i) PostMessageA(w, WM_USER, WPARAM(i), 0);
  });
  MSG m;
  for (int i = 0; i < 100; ++i) {
    ASSERT_GT(GetMessageA(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.wParam, WPARAM(i));
  }
  poster.join();
}

TEST(CrossThread, NotifySendsDoNotWaitAndWaitMessageWakesForThem) {
  std::promise<void> handled;
  std::atomic<bool> release{false};
  UiThread target([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_USER) {
      while (!release) std::this_thread::yield();  // the sender must not be waiting for this
      handled.set_value();
    }
    return 0;
  });
  // SendNotifyMessage returns before the handler finishes; the handler spins until release is set
  // after this call returns.
  EXPECT_TRUE(SendNotifyMessageA(target.hwnd(), WM_USER, 0, 0));
  release = true;
  handled.get_future().wait();
  // This thread's queue: WaitMessage returns once something arrives, and the status tells what.
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "Waiting";
  RegisterClassA(&wc);
  HWND mine = CreateWindowExA(0, "Waiting", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  // The new window's queue is empty, so WaitMessage must block until the poster's message arrives.
  EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), 0u);
  std::thread poster([mine] {
    std::this_thread::sleep_for(30ms);
    PostMessageA(mine, WM_USER + 1, 0, 0);
  });
  EXPECT_TRUE(WaitMessage());
  // The low word holds the kinds of input added since the last check, here the post.
  EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE) & 0xFFFF, QS_POSTMESSAGE);
  poster.join();
}

// WH_CALLWNDPROC of the receiving thread sees sends from other threads, with wParam 0.
std::atomic<int> g_foreignSends{0};
HHOOK g_hook;
LRESULT CALLBACK CountingHook(int code, WPARAM wParam, LPARAM lParam) {
  auto* cwp = reinterpret_cast<CWPSTRUCT*>(lParam);
  // Counts only WM_USER+7 with wParam 0, which marks a send from another thread.
  if (cwp->message == WM_USER + 7 && wParam == 0) g_foreignSends++;
  return CallNextHookEx(g_hook, code, wParam, lParam);
}

TEST(CrossThread, HooksOfTheReceivingThreadSeeForeignSends) {
  std::promise<void> hooked;
  UiThread target([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_USER) {
      // The hook is installed on the target thread itself, from inside its procedure, when the
      // posted WM_USER arrives.
      g_hook = SetWindowsHookExA(WH_CALLWNDPROC, CountingHook, nullptr, GetCurrentThreadId());
      hooked.set_value();
    }
    return 0;
  });
  PostMessageA(target.hwnd(), WM_USER, 0, 0);
  hooked.get_future().wait();
  // Each send returns only after the hook has run on the target thread, so the count is 2 once the
  // second send returns.
  SendMessageA(target.hwnd(), WM_USER + 7, 0, 0);
  SendMessageA(target.hwnd(), WM_USER + 7, 0, 0);
  EXPECT_EQ(g_foreignSends.load(), 2);
}

}  // namespace
