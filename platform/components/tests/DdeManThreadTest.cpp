// The DDE client conversation with servers of another thread of the process and of the client's own thread,
// and with one that never answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/components/DdeMan.h"
#include "platform/testing/TestMachine.h"
#include "platform/winapi/MessageQueue.h"

namespace {

// Runs the DDE client conversation against servers registered in this process with
// RegisterDdeServer: one on a second thread that pumps messages, one on the test's own thread, and
// one on a thread that never pumps. Each server answers through a callback that maps topic and
// item to an optional reply. Worker threads report readiness through atomics, which the test
// thread polls before linking. Service names are given in either letter case.
class DdeConversation : public ::testing::Test {
 protected:
  testing_support::TestMachine machine_;
};

TEST_F(DdeConversation, ServersOfAnotherThreadAndOfTheClientsOwnThread) {
  std::atomic<DWORD> serverThread{0};
  std::thread other([&] {
    vandrel::RegisterDdeServer("MOZILLA", {"WWW_OpenURL"}, [](const std::string& topic, const std::string& item) {
      return std::optional<std::string>(topic + ":" + item);
    });
    MSG msg;
    // Peeking without removing gives the thread its message queue before its id is published, so
    // the later PostThreadMessageA has a queue to land in.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    serverThread = GetCurrentThreadId();
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    vandrel::UnregisterDdeServer("MOZILLA");
  });
  while (!serverThread) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(vandrel::RegisterDdeServer("NETSCAPE", {"WWW_Activate"}, [](const std::string&, const std::string& item) {
    return item == "-" ? std::nullopt : std::optional<std::string>("own " + item);
  }));
  TObjectPtr<TDdeClientConv> conversation(TDdeClientConv::Create(nullptr));
  ASSERT_TRUE(conversation->SetLink("mozilla", "WWW_OpenURL"));
  EXPECT_EQ(conversation->RequestData("u"), "WWW_OpenURL:u") << "the server's thread answers";
  ASSERT_TRUE(conversation->SetLink("NETSCAPE", "WWW_Activate"));
  EXPECT_EQ(conversation->RequestData("a"), "own a") << "a server of the waiting thread answers at once";
  EXPECT_EQ(conversation->RequestData("-"), std::nullopt);
  // Withdrawn by its lowercase name, on the thread that registered it.
  vandrel::UnregisterDdeServer("netscape");
  EXPECT_EQ(conversation->RequestData("a"), std::nullopt) << "withdrawn";
  EXPECT_FALSE(conversation->SetLink("NETSCAPE", "WWW_Activate"));
  // WM_QUIT ends the worker's GetMessageA loop, after which it unregisters MOZILLA; join waits for
  // that before the last link.
  PostThreadMessageA(serverThread, WM_QUIT, 0, 0);
  other.join();
  EXPECT_FALSE(conversation->SetLink("MOZILLA", "WWW_OpenURL")) << "its thread withdrew it";
}

TEST_F(DdeConversation, AServerThatNeverAnswersEndsTheRequestAtItsBound) {
  std::atomic<bool> registered{false}, release{false};
  std::thread busy([&] {
    vandrel::RegisterDdeServer("OPERA", {"WWW_OpenURL"},
                               [](const std::string&, const std::string&) { return std::optional<std::string>("1"); });
    registered = true;
    // The thread never pumps: the request waits in its queue.
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    vandrel::UnregisterDdeServer("OPERA");
  });
  while (!registered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  TObjectPtr<TDdeClientConv> conversation(TDdeClientConv::Create(nullptr));
  ASSERT_TRUE(conversation->SetLink("OPERA", "WWW_OpenURL")) << "the channel answers the call itself";
  auto start = std::chrono::steady_clock::now();
  // The request is queued to a thread that never reads it, so only the request bound can end it.
  EXPECT_EQ(conversation->RequestData("x"), std::nullopt);
  auto took = std::chrono::steady_clock::now() - start;
  // At least the full bound, and less than 3 seconds past it.
  EXPECT_GE(took, std::chrono::milliseconds(vandrel::kDdeRequestMs));
  EXPECT_LT(took, std::chrono::milliseconds(vandrel::kDdeRequestMs + 3000));
  release = true;
  busy.join();
}

}  // namespace
