/*
 * Exercises one thread's message queue under a virtual clock. It covers the order in which
 * PeekMessage and GetMessage hand out posted, quit, paint and timer messages, filtering by window
 * and range, timer coalescing and rescheduling, and nested pumps. It also covers the WH_GETMESSAGE
 * and WH_CALLWNDPROC hook chains, registered messages and broadcasts, and posting to dead windows.
 * The Queues fixture switches to virtual time, so timers fire only when a test advances the clock
 * or an idle wait jumps it ahead, and it restores real time afterwards. TakeAll drains and
 * dispatches the queue, MakeWindow creates windows, and the Recorder reports which messages their
 * procedures handled.
 */
#include "platform/winapi/MessageQueue.h"

#include <gtest/gtest.h>

#include "platform/runtime/Clock.h"
#include "platform/winapi/Hooks.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/Timers.h"
#include "platform/winapi/testing/WindowTestSupport.h"

using namespace wintest;

namespace {

class Queues : public ::testing::Test {
 protected:
  // Virtual time makes timer expiry depend only on ClockAdvance and idle waits, so the tick
  // arithmetic below is exact.
  void SetUp() override { SetClockMode(TClockMode::Virtual); }
  void TearDown() override { SetClockMode(TClockMode::Real); }
};

// Drains the queue, dispatching each message, and returns the message numbers in order. It stops
// at WM_QUIT so that anything behind it stays queued. With the default PM_NOYIELD an empty queue
// returns at once instead of letting virtual time jump to the next timer.
std::vector<UINT> TakeAll(UINT flags = PM_REMOVE | PM_NOYIELD) {
  std::vector<UINT> out;
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, flags)) {
    out.push_back(m.message);
    DispatchMessageA(&m);
    if (m.message == WM_QUIT) break;
  }
  return out;
}

TEST_F(Queues, RetrievalOrderIsPostedThenQuitThenPaintThenTimer) {
  HWND w = MakeWindow("w", WS_POPUP | WS_VISIBLE);
  // Clears the messages made by creating the window, so only the messages raised here are counted.
  TakeAll();
  SetTimer(w, 1, 100, nullptr);
  // 150 ms passes the 100 ms period, so WM_TIMER is due.
  ClockAdvance(150);
  InvalidateRect(w, nullptr, FALSE);
  PostQuitMessage(3);
  PostMessageA(w, WM_USER, 0, 0);
  PostMessageA(w, WM_USER + 1, 0, 0);
  MSG m;
  std::vector<UINT> order;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) {
    order.push_back(m.message);
    if (m.message == WM_QUIT) {
      EXPECT_EQ(m.wParam, 3u);
    }
    DispatchMessageA(&m);
  }
  // Posted messages come first in posting order, then the quit posted before them, then paint,
  // then the timer, whatever the order in which they were raised.
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER + 1, WM_QUIT, WM_PAINT, WM_TIMER}));
}

TEST_F(Queues, FiltersSelectByWindowAndRange) {
  HWND a = MakeWindow("a");
  HWND child = MakeWindow("child", WS_CHILD, a);
  HWND b = MakeWindow("b");
  TakeAll();
  PostMessageA(b, WM_USER, 0, 0);
  PostMessageA(child, WM_USER + 5, 0, 0);
  PostThreadMessageA(GetCurrentThreadId(), WM_APP, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, a, 0, 0, PM_REMOVE | PM_NOYIELD));  // a's child counts as a
  EXPECT_EQ(m.hwnd, child);
  // A window of -1 selects only thread messages, those posted with no window.
  ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(intptr_t(-1)), 0, 0, PM_REMOVE | PM_NOYIELD));
  EXPECT_EQ(m.message, WM_APP);
  // The range WM_USER+1 to WM_USER+9 excludes b's WM_USER, and the child's WM_USER+5 was already
  // removed, so nothing matches.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_USER + 1, WM_USER + 9, PM_NOREMOVE | PM_NOYIELD));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER, WM_USER, PM_NOREMOVE | PM_NOYIELD));
  EXPECT_EQ(m.hwnd, b);
  EXPECT_EQ(TakeAll(), std::vector<UINT>{WM_USER});
  // A handle that is not a window makes GetMessage return -1.
  EXPECT_EQ(GetMessageA(&m, reinterpret_cast<HWND>(intptr_t(0x1234)), 0, 0), -1);
}

TEST_F(Queues, TimersCoalesceAndRescheduleFromTheTick) {
  HWND w = MakeWindow("w");
  TakeAll();
  uint64_t start = ClockTickMs();
  SetTimer(w, 7, 100, nullptr);
  ClockAdvance(1000);  // ten periods pass while the thread does not pump
  // Ten elapsed periods give one WM_TIMER, not ten.
  EXPECT_EQ(TakeAll(), std::vector<UINT>{WM_TIMER});
  // An empty PeekMessage yields: virtual time jumps to the next tick, one period later.
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, 7u);
  // The timer is rescheduled from the tick at 1000, so its next firing is at 1100.
  EXPECT_EQ(ClockTickMs() - start, 1100u);
  // Restarting replaces the period; killing stops it; a window's timers die with it.
  SetTimer(w, 7, 500, nullptr);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  // The new 500 ms period counts from 1100, the tick at the restart, so it fires at 1600.
  EXPECT_EQ(ClockTickMs() - start, 1600u);
  EXPECT_TRUE(KillTimer(w, 7));
  EXPECT_FALSE(KillTimer(w, 7));
  SetTimer(w, 8, 10, nullptr);
  DestroyWindow(w);
  // Destroying the window removed timer 8, so killing it fails and no WM_TIMER is left queued.
  EXPECT_FALSE(KillTimer(w, 8));
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queues, TimerProceduresRunFromDispatch) {
  // Static so that the capture-less lambda, which must convert to a TIMERPROC, can reach it.
  static std::vector<UINT_PTR> fired;
  TIMERPROC proc = [](HWND, UINT msg, UINT_PTR id, DWORD) {
    EXPECT_EQ(msg, WM_TIMER);
    fired.push_back(id);
  };
  // With no window, SetTimer returns an id of its own, distinct for each timer.
  UINT_PTR id1 = SetTimer(nullptr, 0, 50, proc);
  UINT_PTR id2 = SetTimer(nullptr, 0, 70, proc);
  EXPECT_NE(id1, id2);
  MSG m;
  for (int i = 0; i < 3; ++i) {
    // Each GetMessage waits in virtual time for the next due timer: id1 at 50, id2 at 70, then id1
    // again at 100.
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    DispatchMessageA(&m);
  }
  EXPECT_EQ(fired, (std::vector<UINT_PTR>{id1, id2, id1}));  // at 50, 70, 100
  KillTimer(nullptr, id1);
  KillTimer(nullptr, id2);
}

TEST_F(Queues, NestedPumpsHandleLaterMessagesAndTheOuterLoopGoesOn) {
  HWND w = MakeWindow("w");
  TakeAll();
  std::vector<std::string> trace;
  Recorder::Get().SetHandler([&](HWND h, UINT msg, WPARAM wp, LPARAM, LRESULT*) {
    // Messages below WM_USER are left out of the trace.
    if (msg < WM_USER) return false;
    trace.push_back("begin " + std::to_string(wp));
    if (wp == 1) {
      PostMessageA(h, WM_USER, 2, 0);
      PostMessageA(h, WM_USER, 3, 0);
      // A long operation pumping inside the handler, until message 3 was handled.
      MSG m;
      // The nested loop stops once message 3 is done and leaves the rest to the outer TakeAll.
      while (std::find(trace.begin(), trace.end(), "end 3") == trace.end() &&
             PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD))
        DispatchMessageA(&m);
    }
    trace.push_back("end " + std::to_string(wp));
    return true;
  });
  PostMessageA(w, WM_USER, 1, 0);
  PostMessageA(w, WM_USER, 4, 0);  // posted before 2 and 3, so the nested loop takes it first
  TakeAll();
  // Message 1 ends last: 4, 2 and 3 all run inside its handler.
  EXPECT_EQ(trace,
            (std::vector<std::string>{"begin 1", "begin 4", "end 4", "begin 2", "end 2", "begin 3", "end 3", "end 1"}));
}

// Hooks record what they see as "name:message" and pass on.
std::vector<std::string> g_hookTrace;
// One slot per installed hook, which the hook bodies read to pass the call on with CallNextHookEx.
HHOOK g_hooks[3];

// Each instance tags its trace entry with I, and a trailing ? marks a peek that does not remove
// the message. Instance 2 swallows WM_USER+9 by turning it into WM_NULL and not calling the next
// hook.
template <int I>
LRESULT CALLBACK TracingGetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  auto* m = reinterpret_cast<MSG*>(lParam);
  g_hookTrace.push_back("get" + std::to_string(I) + ":" + std::to_string(m->message - WM_USER) +
                        (wParam == PM_REMOVE ? "" : "?"));
  if (I == 2 && m->message == WM_USER + 9) {
    m->message = WM_NULL;  // swallowed: the next hook is not called
    return 1;
  }
  return CallNextHookEx(g_hooks[I], code, wParam, lParam);
}

TEST_F(Queues, GetMessageHooksRunNewestFirstAndMayRewrite) {
  HWND w = MakeWindow("w");
  TakeAll();
  g_hooks[1] = SetWindowsHookExA(WH_GETMESSAGE, TracingGetMessageHook<1>, nullptr, GetCurrentThreadId());
  g_hooks[2] = SetWindowsHookExA(WH_GETMESSAGE, TracingGetMessageHook<2>, nullptr, GetCurrentThreadId());
  EXPECT_EQ(vandrel::ThreadHookCount(GetCurrentThreadId()), 2);
  PostMessageA(w, WM_USER + 1, 0, 0);
  PostMessageA(w, WM_USER + 9, 0, 0);
  MSG m;
  // A non-removing peek runs the hooks on the first message with wParam not PM_REMOVE, which gives
  // the entries marked ?.
  PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD);
  Recorder::Get().Clear();
  EXPECT_EQ(TakeAll(), (std::vector<UINT>{WM_USER + 1, WM_NULL}));
  // The newest hook, 2, runs before 1. WM_USER+9 reaches only hook 2, which rewrites it, so the
  // window receives WM_NULL.
  EXPECT_EQ(g_hookTrace, (std::vector<std::string>{"get2:1?", "get1:1?", "get2:1", "get1:1", "get2:9"}));
  ASSERT_EQ(Recorder::Get().All().size(), 2u);
  EXPECT_EQ(Recorder::Get().All()[1].msg, WM_NULL);
  EXPECT_TRUE(UnhookWindowsHookEx(g_hooks[2]));
  // A second unhook of the same handle fails.
  EXPECT_FALSE(UnhookWindowsHookEx(g_hooks[2]));
  EXPECT_EQ(vandrel::ThreadHookCount(GetCurrentThreadId()), 1);
  g_hookTrace.clear();
  PostMessageA(w, WM_USER + 9, 0, 0);
  // With hook 2 gone, WM_USER+9 passes hook 1 unchanged.
  EXPECT_EQ(TakeAll(), (std::vector<UINT>{WM_USER + 9}));
  EXPECT_EQ(g_hookTrace, (std::vector<std::string>{"get1:9"}));
  UnhookWindowsHookEx(g_hooks[1]);
  // Thread id 0 and the unknown hook type 99 are both refused.
  EXPECT_FALSE(SetWindowsHookExA(WH_GETMESSAGE, TracingGetMessageHook<1>, nullptr, 0));
  EXPECT_FALSE(SetWindowsHookExA(99, TracingGetMessageHook<1>, nullptr, GetCurrentThreadId()));
}

// WH_CALLWNDPROC: the hook runs before the procedure is read, so it can subclass the target.
HWND g_target;
// The procedure that the hook replaces; Replacement forwards everything except WM_USER+1 to it.
WNDPROC g_targetOriginal;
std::vector<std::string> g_procTrace;

LRESULT CALLBACK Replacement(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER + 1) {
    g_procTrace.push_back("replacement swallowed");
    return 0;
  }
  return CallWindowProcA(g_targetOriginal, h, msg, wp, lp);
}

// Runs for each send to a window of this thread, with wParam nonzero when the send comes from this
// same thread. For WM_USER+1 to the target, it subclasses the window with Replacement and then
// sends WM_USER+2, which enters this hook again.
LRESULT CALLBACK SubclassingCallWndProcHook(int code, WPARAM wParam, LPARAM lParam) {
  auto* cwp = reinterpret_cast<CWPSTRUCT*>(lParam);
  g_procTrace.push_back("hook " + std::to_string(cwp->message) + (wParam ? " from this thread" : ""));
  if (cwp->message == WM_USER + 1 && cwp->hwnd == g_target) {
    g_targetOriginal =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(g_target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Replacement)));
    // Re-entrant: a send from inside the hook runs the chain again.
    SendMessageA(g_target, WM_USER + 2, 0, 0);
  }
  return CallNextHookEx(g_hooks[0], code, wParam, lParam);
}

TEST_F(Queues, CallWndProcHooksRunBeforeTheProcedureIsRead) {
  g_target = MakeWindow("target");
  HWND other = MakeWindow("other", WS_POPUP | WS_VISIBLE);
  g_hooks[0] = SetWindowsHookExA(WH_CALLWNDPROC, SubclassingCallWndProcHook, nullptr, GetCurrentThreadId());
  Recorder::Get().Clear();
  SendMessageA(g_target, WM_USER + 1, 0, 0);
  // 1025 and 1026 are WM_USER+1 and WM_USER+2. The hook for +1 runs, and its nested send of +2 is
  // hooked and reaches the original procedure. After that, +1 reads the now replaced procedure and
  // is swallowed.
  EXPECT_EQ(g_procTrace, (std::vector<std::string>{"hook 1025 from this thread", "hook 1026 from this thread",
                                                   "replacement swallowed"}));
  ASSERT_EQ(Recorder::Get().All().size(), 1u);
  // Only WM_USER+2 reached the recorded original procedure; WM_USER+1 stopped in Replacement.
  EXPECT_EQ(Recorder::Get().All()[0].msg, WM_USER + 2u);
  // The window system's own sends go through the hook too.
  g_procTrace.clear();
  SetFocus(g_target);
  // 7 is WM_SETFOCUS, which SetFocus sends.
  EXPECT_NE(std::find(g_procTrace.begin(), g_procTrace.end(), "hook 7 from this thread"), g_procTrace.end());
  // Posted messages do not.
  PostMessageA(other, WM_USER + 3, 0, 0);
  TakeAll();
  // 1027 is WM_USER+3.
  EXPECT_EQ(std::find(g_procTrace.begin(), g_procTrace.end(), "hook 1027 from this thread"), g_procTrace.end());
  UnhookWindowsHookEx(g_hooks[0]);
}

TEST_F(Queues, RegisteredMessagesAndBroadcasts) {
  UINT a = RegisterWindowMessageA("DEFCHANGED__x");
  // Registered messages are numbered from 0xC000 up and matched by name in any letter case; an
  // empty name gets 0.
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageA("defchanged__X"), a);
  EXPECT_NE(RegisterWindowMessageA("FEEDCHANGED__x"), a);
  EXPECT_EQ(RegisterWindowMessageA(""), 0u);
  HWND visible = MakeWindow("visible", WS_POPUP | WS_VISIBLE);
  HWND hidden = MakeWindow("hidden", WS_POPUP);
  HWND child = MakeWindow("child", WS_CHILD, visible);
  TakeAll();
  Recorder::Get().Clear();
  EXPECT_TRUE(PostMessageA(HWND_BROADCAST, a, 1, 2));
  TakeAll();
  std::vector<HWND> receivers;
  for (const Seen& s : Recorder::Get().All())
    if (s.msg == a) receivers.push_back(s.hwnd);
  std::sort(receivers.begin(), receivers.end());
  std::vector<HWND> expected{visible, hidden};
  std::sort(expected.begin(), expected.end());
  // The broadcast reaches top-level windows, hidden ones included, but not the child.
  EXPECT_EQ(receivers, expected);
  (void)child;
}

std::vector<std::string> g_forwarded;

TEST_F(Queues, BroadcastsOfRegisteredMessagesReachTheForwarderByName) {
  // The forwarder gets broadcasts of registered messages by name, so that they can be carried to
  // other processes.
  SetBroadcastForwarder([](const std::string& name, WPARAM w, LPARAM l) {
    g_forwarded.push_back(name + " " + std::to_string(w) + " " + std::to_string(l));
  });
  UINT signal = RegisterWindowMessageA("FEEDCHANGED__lib");
  HWND w = MakeWindow("w");
  TakeAll();
  PostMessageA(HWND_BROADCAST, signal, 1, 2);
  PostMessageA(HWND_BROADCAST, WM_USER, 3, 4);  // not a registered message: stays in the process
  EXPECT_EQ(g_forwarded, std::vector<std::string>{"FEEDCHANGED__lib 1 2"});
  Recorder::Get().Clear();
  TakeAll();
  DeliverBroadcast("feedchanged__LIB", 5, 6);  // from another process
  TakeAll();
  std::vector<Seen> seen = Recorder::Get().All();
  // The two earlier broadcasts reach w through the queue, and the delivered name maps back to
  // signal in any letter case, as the third message.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].msg, signal);
  EXPECT_EQ(seen[2].wParam, 5u);
  EXPECT_EQ(seen[2].hwnd, w);
  // A name nobody here registered reaches no window and takes no number of the table.
  UINT before = RegisterWindowMessageA("Probe before");
  DeliverBroadcast("Registered elsewhere only", 7, 8);
  TakeAll();
  EXPECT_EQ(Recorder::Get().All().size(), 3u);
  // Consecutive registrations differ by one only if nothing was registered between them.
  EXPECT_EQ(RegisterWindowMessageA("Probe after"), before + 1);
  SetBroadcastForwarder(nullptr);
}

TEST_F(Queues, PostingToADeadWindowFails) {
  HWND w = MakeWindow("w");
  DestroyWindow(w);
  EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // A send to a dead window returns 0, and dispatching a message addressed to it also returns 0.
  EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 0);
  MSG m{w, WM_USER, 0, 0, 0, {}};
  EXPECT_EQ(DispatchMessageA(&m), 0);
}

}  // namespace
