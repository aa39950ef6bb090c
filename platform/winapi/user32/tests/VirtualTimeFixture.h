// Test support: the clock in virtual mode for one test, with a window of this thread to post to.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/runtime/Clock.h"
#include "platform/winapi/Windows.h"

namespace vt_test {

class VirtualTimeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClockMode(TClockMode::Virtual);
    start_ = ClockTickMs();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "VtWindow";
    RegisterClassA(&wc);
    hwnd_ = CreateWindowExA(0, "VtWindow", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(hwnd_);
    SetClockMode(TClockMode::Real);
  }
  // Milliseconds of the clock since SetUp.
  uint64_t Elapsed() const { return ClockTickMs() - start_; }

  uint64_t start_ = 0;
  HWND hwnd_ = nullptr;
};

}  // namespace vt_test
