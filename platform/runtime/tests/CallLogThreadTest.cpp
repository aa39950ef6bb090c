// The call record of the stand-ins: calls from several threads all arrive, each thread's in its order.
#include "platform/runtime/CallLog.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(CallLog, KeepsEveryCallOfEveryThreadInOrderUntilCleared) {
  TCallLog<std::pair<int, int>> log;
  constexpr int kThreads = 4, kCalls = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kCalls; ++i) log.Add({t, i});
    });
  std::vector<std::pair<int, int>> during = log.Records();  // a copy while the calls go on
  for (std::thread& thread : threads) thread.join();
  const std::vector<std::pair<int, int>> records = log.Records();
  ASSERT_EQ(records.size(), size_t(kThreads * kCalls));
  EXPECT_LE(during.size(), records.size());
  std::vector<int> next(kThreads, 0);
  for (const auto& [thread, call] : records) EXPECT_EQ(call, next[size_t(thread)]++) << "thread " << thread;
  log.Clear();
  EXPECT_TRUE(log.Records().empty());
  log.Add({9, 9});
  EXPECT_EQ(log.Records(), (std::vector<std::pair<int, int>>{{9, 9}}));
}

}  // namespace
