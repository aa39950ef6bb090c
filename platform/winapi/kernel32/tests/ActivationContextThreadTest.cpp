/*
 * Checks that the activation stack is per thread: a context activated on the main thread is not
 * current on another thread, and that thread cannot pop its cookie even with the force flag. The
 * main thread then deactivates with the cookie as usual.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/testing/TestMachine.h"
#include "platform/winapi/ActivationContext.h"
#include "platform/winapi/LastError.h"

namespace {

TEST(ActivationContextThreads, AnActivationBelongsToTheThreadThatMadeIt) {
  testing_support::TestMachine machine;
  std::string manifest = std::string(VANDREL_SOURCE_DIR) + "/platform/winapi/testing/sample/Sample.manifest";
  std::string source = "Z:" + manifest;
  for (char& c : source)
    if (c == '/') c = '\\';
  ACTCTXA record{};
  record.cbSize = sizeof record;
  // No flags, so lpSource is read as a manifest file.
  record.lpSource = source.c_str();
  HANDLE context = CreateActCtxA(&record);
  ASSERT_NE(context, INVALID_HANDLE_VALUE);
  ULONG_PTR cookie = 0;
  ASSERT_TRUE(ActivateActCtx(context, &cookie));
  BOOL deactivated = TRUE;
  DWORD error = 0;
  // Starts as INVALID_HANDLE_VALUE, so a nullptr afterwards shows that GetCurrentActCtx wrote an
  // empty result.
  HANDLE seen = INVALID_HANDLE_VALUE;
  std::thread other([&] {
    GetCurrentActCtx(&seen);
    deactivated = DeactivateActCtx(DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION, cookie);
    // Read inside the thread, since the last error belongs to the thread that set it.
    error = GetLastError();
  });
  other.join();
  EXPECT_EQ(seen, nullptr) << "another thread has its own, empty stack";
  EXPECT_FALSE(deactivated);
  EXPECT_EQ(error, ERROR_SXS_INVALID_DEACTIVATION);
  // The failed attempt on the other thread left the cookie valid here.
  EXPECT_TRUE(DeactivateActCtx(0, cookie));
  ReleaseActCtx(context);
}

}  // namespace
