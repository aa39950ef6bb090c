/*
 * Tests utility windows and object instances. AllocateHWnd makes a hidden window whose messages go
 * to a callback, and DeallocateHWnd destroys it. MakeObjectInstance turns a callback into a window
 * procedure that can subclass any window; FreeObjectInstance releases it.
 */
#include "platform/winapi/UtilityWindow.h"

#include <gtest/gtest.h>

#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/Windows.h"
#include "platform/winapi/testing/WindowTestSupport.h"

namespace {

TEST(UtilityWindows, HiddenWindowsRouteMessagesToTheMethodAndHearBroadcasts) {
  UINT signal = RegisterWindowMessageA("DEFCHANGED__lib");
  int flags = 0;
  HWND h = AllocateHWnd([&](TMessage& m) {
    if (m.Msg == signal) {
      flags++;
      m.Result = 7;
    }
  });
  ASSERT_TRUE(h);
  EXPECT_FALSE(IsWindowVisible(h));
  // The callback's m.Result is what SendMessageA returns.
  EXPECT_EQ(SendMessageA(h, signal, 0, 0), 7);
  PostMessageA(HWND_BROADCAST, signal, 0, 0);
  PostMessageA(HWND_BROADCAST, signal, 0, 0);
  wintest::PumpPending();
  // One sent message plus two broadcasts gives 3.
  EXPECT_EQ(flags, 3);
  DeallocateHWnd(h);
  EXPECT_FALSE(IsWindow(h));
  PostMessageA(HWND_BROADCAST, signal, 0, 0);
  wintest::PumpPending();
  // A destroyed utility window no longer hears broadcasts, so the count stays 3.
  EXPECT_EQ(flags, 3);
}

TEST(UtilityWindows, ObjectInstancesSubclassForeignWindows) {
  HWND w = wintest::MakeWindow("WorkerW");
  WNDPROC old = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(w, GWLP_WNDPROC));
  int swallowed = 0;
  WNDPROC stub = MakeObjectInstance([&](TMessage& m) {
    if (m.Msg == WM_USER) {
      swallowed++;
      return;
    }
    // Chaining to the old procedure lets the Recorder see only WM_USER + 1, since WM_USER is
    // swallowed.
    m.Result = CallWindowProcA(old, w, m.Msg, m.WParam, m.LParam);
  });
  ASSERT_TRUE(stub);
  SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(stub));
  wintest::Recorder::Get().Clear();
  SendMessageA(w, WM_USER, 0, 0);
  SendMessageA(w, WM_USER + 1, 0, 0);
  EXPECT_EQ(swallowed, 1);
  EXPECT_EQ(wintest::Recorder::Get().All().size(), 1u);
  SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
  FreeObjectInstance(stub);
  // Slots run out after 256 instances and come back when freed.
  std::vector<WNDPROC> taken;
  while (WNDPROC p = MakeObjectInstance([](TMessage&) {})) taken.push_back(p);
  // The pool of instances has 256 slots; the next request returns null.
  EXPECT_EQ(taken.size(), 256u);
  FreeObjectInstance(taken.back());
  // A freed slot is handed out again, at the same address.
  EXPECT_EQ(MakeObjectInstance([](TMessage&) {}), taken.back());
}

}  // namespace
