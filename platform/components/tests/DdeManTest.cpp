// The DDE client conversation over the session's channel: links and requests to a server of another process,
// and the start of a service's program when a link does not open.
#include "platform/components/DdeMan.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>

#include "platform/testing/ChildProcess.h"
#include "platform/testing/TestMachine.h"
#include "platform/winapi/Files.h"

namespace {

using testing_support::ChildProcess;

// Runs the DDE client conversation against a helper program in a separate process. The helper is
// started with "serve", a service name and a number, and its readiness line is read before any
// link is tried. The first test walks through failed links, requests whose replies carry a "re:"
// prefix, the size bounds and a killed server. The second writes a shell script as each service's
// program on the test machine's drive C and times how a failed link starts it once and retries.
// Timings are held to the library's kDde bounds.
const std::string kHelper = std::string(VANDREL_BINARY_DIR) + "/tests/winapi_helper";

// Wall time since start in whole milliseconds, truncated by duration_cast.
long MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

class DdeConversation : public ::testing::Test {
 protected:
  testing_support::TestMachine machine_;
};

TEST_F(DdeConversation, LinksAndRequestsOfAServerInAnotherProcess) {
  ChildProcess server(kHelper, {"serve", "Opera", "60000"});
  ASSERT_EQ(server.ReadLine(), "serving");
  TObjectPtr<TDdeClientConv> conversation(TDdeClientConv::Create(nullptr));
  EXPECT_EQ(conversation->RequestData("x"), std::nullopt) << "no link yet";
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(conversation->SetLink("OPERA", "WWW_Other")) << "a topic the server lacks";
  EXPECT_FALSE(conversation->SetLink("NETSCAPE", "WWW_OpenURL")) << "no such server";
  EXPECT_FALSE(conversation->SetLink(std::string(256, 'S'), "WWW_OpenURL")) << "a name out of bounds";
  // The three refusals together must stay under one connect bound, so none of them may wait it
  // out.
  EXPECT_LT(MillisecondsSince(start), long(vandrel::kDdeConnectMs)) << "every process says no at once";
  EXPECT_FALSE(conversation->Linked());
  EXPECT_EQ(conversation->RequestData("x"), std::nullopt);

  ASSERT_TRUE(conversation->SetLink("OPERA", "www_openurl")) << "names compare without letter case";
  // The item is 3 bytes with a NUL inside and the reply is 6, so both travel by length rather than
  // as C strings.
  EXPECT_EQ(conversation->RequestData(std::string("a\0b", 3)), std::string("re:a\0b", 6));
  EXPECT_EQ(conversation->RequestData("-"), std::nullopt);
  // Sizes around the bound: 8000 bytes gets an 8003-byte reply, 8192 is sent but its 8195-byte
  // reply is refused, and 8193 is refused before sending.
  const std::string longest(8192, 'i');
  EXPECT_EQ(conversation->RequestData(longest.substr(0, 8000)), "re:" + longest.substr(0, 8000));
  EXPECT_EQ(conversation->RequestData(longest), std::nullopt) << "a reply over the bound is no reply";
  EXPECT_EQ(conversation->RequestData(longest + "i"), std::nullopt) << "an item over the bound is not sent";

  // The killed process is waited for before the next request is timed, and that request must fail
  // inside kDdeRequestMs.
  server.Kill(SIGKILL);
  server.Wait();
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(conversation->RequestData("gone"), std::nullopt) << "the server went away";
  EXPECT_LT(MillisecondsSince(start), long(vandrel::kDdeRequestMs));
}

TEST_F(DdeConversation, AFailedLinkStartsTheServiceApplicationOnceAndTriesAgain) {
  // One case per service: the script body that follows the start marker, whether both links
  // succeed, and the half-open window in milliseconds for the first SetLink.
  struct Row {
    const char* service;
    std::string body;  // of the service's program, after it marks its start
    bool linked;
    long atLeastMs, belowMs;
  } rows[] = {
      {"MOZILLA", "exec '" + kHelper + "' serve MOZILLA 3000\n", true, 0, long(vandrel::kDdeServiceStartMs)},
      {"NETSCAPE", "exit 0\n", false, 0, long(vandrel::kDdeServiceStartMs)},
      // A program that never brings its service up: the wait ends at its bound.
      {"OPERA", "echo $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 30 > /dev/null 2>&1\n", false,
       long(vandrel::kDdeServiceStartMs), long(vandrel::kDdeServiceStartMs) + 3000},
  };
  for (const Row& row : rows) {
    const std::string folder = machine_.DriveC() + "/" + row.service;
    ASSERT_TRUE(CreateDirectoryA(("C:\\" + std::string(row.service)).c_str(), nullptr));
    std::ofstream(folder + "/" + row.service + ".exe")
        << "#!/bin/sh\necho started >> \"$(dirname \"$0\")/starts.txt\"\n"
        << row.body;
    TObjectPtr<TDdeClientConv> conversation(TDdeClientConv::Create(nullptr));
    // The program is named without its .exe, as C:\SERVICE\SERVICE.
    conversation->SetServiceApplication("C:\\" + std::string(row.service) + "\\" + row.service);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(conversation->SetLink(row.service, "WWW_OpenURL"), row.linked) << row.service;
    long took = MillisecondsSince(start);
    EXPECT_GE(took, row.atLeastMs) << row.service;
    EXPECT_LT(took, row.belowMs) << row.service;
    // A second topic of the same service, after which starts.txt below must still hold one line.
    EXPECT_EQ(conversation->SetLink(row.service, "WWW_Activate"), row.linked) << row.service;
    if (row.linked) {
      EXPECT_EQ(conversation->RequestData("x"), "re:x");
    }
    std::ifstream starts(folder + "/starts.txt");
    std::string all((std::istreambuf_iterator<char>(starts)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "started\n") << row.service << ": one start for the conversation";
    std::ifstream pid(folder + "/pid");
    // OPERA's script writes its pid before sleeping, and that process is killed here so it does
    // not outlive its row.
    if (int number = 0; pid >> number) kill(number, SIGKILL);
  }
  TObjectPtr<TDdeClientConv> conversation(TDdeClientConv::Create(nullptr));
  conversation->SetServiceApplication("C:\\Nowhere\\browser");
  EXPECT_FALSE(conversation->SetLink("NOWHERE", "WWW_OpenURL")) << "a program that is not there";
}

}  // namespace
