// The download of page 6 on the virtual clock: the dial of the temporary entry, the fetches from a loopback
// server, the version hand-shake with scripted probes, the update roads, progress, cancel, and the relaunch
// as the shell is asked for it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "platform/components/Application.h"
#include "platform/components/ExtCtrls.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Cp1250.h"
#include "platform/testing/HttpTestServer.h"
#include "platform/winapi/Files.h"
#include "platform/winapi/MachineRecords.h"
#include "platform/winapi/Ras.h"
#include "platform/winapi/ShellExecute.h"
#include "platform/winapi/VirtualTime.h"
#include "wizard/tests/DownloadTestSupport.h"
#include "wizard/tests/WizardTestSupport.h"

namespace {

using namespace wizard_test;
using testing_support::HttpScriptedResponse;
using vandrel::DialOutcome;

// The Content-Length line must begin exactly "Content-Length: " in this case and spacing. A
// missing or differently written line gives 0. Spaces around the number are allowed, and anything
// else in it raises EConvertError. The first of two lines wins, "\n" line ends work too, and
// values beyond 32 bits are kept.
TEST(ContentLength, TheLineMustBeginExactlyAndItsNumberMustBeOne) {
  struct Case {
    const char* header;
    int64_t length;  // -1: raises
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Length: 12\r\n\r\n", 12},
      {"HTTP/1.0 200 OK\r\n\r\n", 0},
      {"", 0},
      {"HTTP/1.0 200 OK\r\ncontent-length: 12\r\n\r\n", 0},
      {"HTTP/1.0 200 OK\r\nCONTENT-LENGTH: 12\r\n\r\n", 0},
      {"HTTP/1.0 200 OK\r\nContent-Length:12\r\n\r\n", 0},
      {"HTTP/1.0 200 OK\r\n Content-Length: 12\r\n\r\n", 0},
      {"HTTP/1.0 200 OK\r\nContent-Length:    12   \r\n\r\n", 12},
      {"HTTP/1.0 200 OK\nContent-Length: 7\nContent-Length: 9\n\n", 7},
      {"HTTP/1.0 200 OK\r\nContent-Length: 4000000000\r\n\r\n", 4000000000},
      {"HTTP/1.0 200 OK\r\nContent-Length: 12abc\r\n\r\n", -1},
      {"HTTP/1.0 200 OK\r\nContent-Length: \r\n\r\n", -1},
      {"HTTP/1.0 200 OK\r\nContent-Length: 1 2\r\n\r\n", -1},
  };
  for (const Case& c : cases) {
    if (c.length >= 0) {
      EXPECT_EQ(ParseContentLength(c.header), c.length) << c.header;
    } else {
      EXPECT_THROW(ParseContentLength(c.header), EConvertError) << c.header;
    }
  }
}

// The bar runs from 60 to 160: 60 plus 100 times (done + received) / total, with halves rounded to
// even and the result capped at 160. For example, 12 K of 30 K is 40, which gives position 100.
// The counter shows done plus received and the total in whole K, capped the same way: 4000000000
// bytes is 3906250 K.
TEST_F(DownloadPage, ProgressAndCounterFollowTheBytesOfTheUpdate) {
  struct Case {
    int64_t total, done, received;
    int position;
    const char* counter;
  } cases[] = {
      {30 * 1024, 0, 12 * 1024, 100, "12 K / 30 K"},
      {30 * 1024, 10 * 1024, 2 * 1024, 100, "12 K / 30 K"},
      {30 * 1024, 30 * 1024, 10 * 1024, 160, "30 K / 30 K"},  // capped, the counter too
      {200, 0, 1, 60, "0 K / 0 K"},                           // 0.5 rounds to even
      {200, 0, 3, 62, "0 K / 0 K"},                           // 1.5 rounds to even
      {8, 0, 5, 122, "0 K / 0 K"},                            // 62.5
      {8, 0, 7, 148, "0 K / 0 K"},                            // 87.5
      {3, 0, 2, 127, "0 K / 0 K"},                            // 66.67
      {4000000000, 0, 2000000000, 110, "1953125 K / 3906250 K"},
  };
  for (const Case& c : cases) {
    // Total and done are set directly so each case starts from its own figures; the packet event
    // counts `received` on top of done.
    form->SetBytesTotal(c.total);
    form->SetBytesDone(c.done);
    form->hcModemPacketRecvd(form->hcModem, c.received);
    EXPECT_EQ(form->pbModemLetoltes->Position(), c.position) << c.total << " " << c.received;
    EXPECT_EQ(form->lbModemLetoltesAllapot->Caption(), c.counter) << c.total << " " << c.received;
  }
  // Without a total the packets move nothing.
  form->SetBytesTotal(-1);
  // With a total of -1 the handler leaves bar and counter at the last case's values.
  form->hcModemPacketRecvd(form->hcModem, 5000);
  EXPECT_EQ(form->pbModemLetoltes->Position(), 110);
  EXPECT_EQ(form->lbModemLetoltesAllapot->Caption(), "1953125 K / 3906250 K");
}

TEST_F(DownloadPage, TheNewestCopyDecidesWhatIsFetchedCopiedOrLeft) {
  relaunchAnswer = SE_ERR_FNF;  // the copy does not start, so one form runs every case
  struct Case {
    std::optional<std::string> inTemp;     // the temporary copy's answer; none: no copy there
    std::optional<std::string> announced;  // exeverzio of the fresh configuration; none: no such setting
    const char* road;                      // "A" fetched, "O" copied, "T" left
  } cases[] = {
      {std::nullopt, std::nullopt, "O"}, {std::string("1"), std::nullopt, "T"}, {std::string("1"), "1", "T"},
      {std::string(""), "2", "A"},       {std::string("9"), "10", "T"},         {std::string("10"), "9", "A"},
      {std::string("0"), "", "O"},       {std::string("2"), "2", "T"},          {std::nullopt, "1", "O"},
      {std::string("1"), "2", "A"},
  };
  // ResetTemp empties the temporary folder, so each case decides from its own copy and fresh
  // configuration.
  for (const Case& c : cases) {
    const std::string label = c.inTemp.value_or("none") + "/" + c.announced.value_or("none");
    ResetTemp();
    // A copy in the temporary folder is probed with VERSION and answered with probeVersion;
    // without a copy, no probe call is expected.
    if (c.inTemp) WriteTemp("Selvaring.exe", "temporary program");
    probeVersion = c.inTemp;
    // The fresh configuration announces the given exeverzio, or has no such setting.
    ServeFresh(c.announced);
    const size_t requests = server.Requests().size();
    calls.clear();
    Next();
    EXPECT_EQ(form->Notebook->PageIndex(), TFMain::pgModemSzolgaltatas) << label;
    std::vector<std::string> expectedCalls;
    if (c.inTemp) expectedCalls.push_back("\"" + temp + "Selvaring.exe\"|VERSION|0");
    // The relaunch is asked for on every road; relaunchAnswer makes it fail, so the same form
    // keeps running.
    expectedCalls.push_back(RelaunchCall());
    EXPECT_EQ(calls, expectedCalls) << label;
    const std::string road = c.road;
    // Only road A fetches the update files; the other roads stop after the first transfers.
    EXPECT_EQ(Targets(requests), road == "A" ? kEveryTransfer : kFirstTransfers) << label;
    const std::string program = road == "A" ? "new program" : road == "O" ? "own program" : "temporary program";
    // The program is the fetched one on road A, the running program's own copy on road O, and the
    // probed copy on road T.
    EXPECT_EQ(ReadTemp("Selvaring.exe"), c.inTemp || road != "T" ? program : "") << label;
    EXPECT_EQ(ReadTemp("nyilatkozat.txt"), road == "A" ? "new statement" : road == "O" ? "own statement" : "") << label;
    // The pictures are fetched on every road.
    EXPECT_EQ(ReadTemp("kep.gif"), "new pictures") << label;
    EXPECT_FALSE(form->Downloading());
    EXPECT_EQ(form->lbModemLetoltes->Caption(), "T62");
    EXPECT_EQ(form->pbModemLetoltes->Position(), 0);
  }
}

// The update files are sized with HEAD first, so the bar follows the whole update. The slow body
// arrives in 1024-byte chunks 20 ms apart, giving many packet events.
TEST_F(DownloadPage, TheUpdateIsSizedByHeadBeforeAnyGetAndItsProgressMoves) {
  ServeFresh("2");
  HttpScriptedResponse slow = HttpScriptedResponse::Ok(std::string(20 * 1024, 'p'));
  slow.chunkSize = 1024;
  slow.paceMs = 20;
  server.On("/selvaring/Selvaring.exe", slow);
  server.On("/selvaring/nyilatkozat.txt", HttpScriptedResponse::Ok(std::string(10 * 1024, 'n')));
  std::vector<std::string> seen;
  const auto packet = form->hcModem->OnPacketRecvd;
  // Wraps the form's handler and records bar and counter after it has run, but only once a total
  // is known.
  form->hcModem->OnPacketRecvd = [&](TObject* sender, int64_t received) {
    packet(sender, received);
    if (form->BytesTotal() > 0)
      seen.push_back(std::to_string(form->pbModemLetoltes->Position()) + " " + form->lbModemLetoltesAllapot->Caption());
  };
  Next();
  EXPECT_EQ(Targets(0), kEveryTransfer);
  // Each HEAD found its body file in the temporary folder.
  EXPECT_EQ(ReadTemp("Default.htm"), "");
  // The HEAD's header is saved in Head.txt and starts with the status line.
  EXPECT_EQ(ReadTemp("Head.txt").rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  // Twenty chunks give at least six sightings. The first lies below 70, which is under a tenth of
  // the update.
  ASSERT_GE(seen.size(), 6u);
  EXPECT_LT(std::stoi(seen.front()), 70);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(),
                             [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); }));
  // 30 K is the 20 K program plus the 10 K statement; with 20 K done the position is 60 + 67 =
  // 127.
  EXPECT_EQ(seen.back(), "160 30 K / 30 K");
  EXPECT_TRUE(std::find(seen.begin(), seen.end(), "127 20 K / 30 K") != seen.end());
  EXPECT_EQ(ReadTemp("Selvaring.exe"), std::string(20 * 1024, 'p'));
  // The default relaunch answer starts the copy, so the form closes and the application
  // terminates.
  EXPECT_EQ(calls, std::vector<std::string>{RelaunchCall()});
  EXPECT_TRUE(form->Closing());  // the copy started, so the program closes
  EXPECT_FALSE(form->Visible());
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(DownloadPage, WhatTheServerRefusesStopsTheDownloadAndKeepsTheOldFiles) {
  // The HEAD of an update file answers as the GET does unless a GET answer is given.
  struct Case {
    const char* target;
    HttpScriptedResponse response;
    std::optional<HttpScriptedResponse> get;
    size_t transfers;  // of kEveryTransfer, until the refused one
  } cases[] = {
      {"/selvaring/kep.gif", HttpScriptedResponse::Status(404, "not here"), std::nullopt, 1},
      {"/selvaring/Selvaring.kzf", HttpScriptedResponse::Status(500, "broken"), std::nullopt, 3},
      {"/selvaring/nyilatkozat.txt", HttpScriptedResponse::Raw("HTTP/1.0 200 OK\r\n\r\n"), std::nullopt, 5},
      {"/selvaring/Selvaring.exe", HttpScriptedResponse::Raw("HTTP/1.0 200 OK\r\nContent-Length: 1x\r\n\r\n"),
       std::nullopt, 4},
      {"/selvaring/Selvaring.exe", HttpScriptedResponse::Status(404), std::nullopt, 4},
      {"/selvaring/Selvaring.exe", HttpScriptedResponse::Raw("HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n"),
       std::nullopt, 4},
      {"/selvaring/Selvaring.exe", HttpScriptedResponse::Ok("fresh"), HttpScriptedResponse::Status(404, "gone"), 6},
      {"/selvaring/nyilatkozat.txt", HttpScriptedResponse::Ok("fresh"),
       HttpScriptedResponse::Raw("HTTP/1.0 200 OK\r\n\r\nno length"), 7},
  };
  relaunchAnswer = SE_ERR_FNF;
  for (const Case& c : cases) {
    ResetTemp();
    // Each file is "old" beforehand, so a refused fetch can be seen to leave it in place.
    for (const char* name : {"kep.gif", "ikon.gif", "Selvaring.kzf", "Selvaring.exe", "nyilatkozat.txt"})
      WriteTemp(name, "old");
    probeVersion = "1";
    ServeFresh("2");
    // The same handler answers HEAD and GET, using `get` for a GET when the case gives one.
    server.On(c.target, [&c](const testing_support::HttpRecordedRequest& request) {
      return request.method == "GET" && c.get ? *c.get : c.response;
    });
    const size_t requests = server.Requests().size();
    calls.clear();
    Next();
    ASSERT_EQ(form->Notebook->PageIndex(), TFMain::pgModemSzolgaltatas) << c.target;
    std::vector<std::string> transfers = Targets(requests);
    EXPECT_EQ(transfers, std::vector<std::string>(kEveryTransfer.begin(), kEveryTransfer.begin() + c.transfers))
        << c.target;
    // No relaunch; the refused file and those after it are the old ones, no part is left.
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const std::string& s) {
      return s.find("CONTINUE") != std::string::npos;
    })) << c.target;
    // substr(11) drops "/selvaring/", leaving the file's name in the temporary folder.
    const std::string refused = std::string(c.target).substr(11);
    EXPECT_EQ(ReadTemp(refused), "old") << c.target;
    // A refused fetch leaves no ".part" file behind.
    EXPECT_FALSE(std::filesystem::exists(Host(temp + refused + ".part"))) << c.target;
  }
}

// The temporary entry cannot be created (621 on its properties call), so there is no dial and no
// download. The bar stands at 160 for one second, then returns to 0, and page 7 follows.
TEST_F(DownloadPage, WithoutAConnectionTheBarFillsForASecondAndPageSevenFollows) {
  vandrel::ras_testing::SetCallHook(
      [](const std::string& function) -> DWORD { return function == "RasSetEntryPropertiesA" ? 621 : 0; });
  const uint64_t start = ClockTickMs();
  int during = -1;
  // Samples the bar half-way through that second.
  ScheduleVirtualEvent(start + 500, [&] { during = form->pbModemLetoltes->Position(); });
  Next();
  vandrel::ras_testing::SetCallHook(nullptr);
  EXPECT_EQ(ClockTickMs() - start, 1000u);
  EXPECT_EQ(during, 160);
  EXPECT_EQ(form->pbModemLetoltes->Position(), 0);
  EXPECT_EQ(form->Notebook->PageIndex(), TFMain::pgModemSzolgaltatas);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Screen->Cursor(), crArrow);
}

TEST_F(DownloadPage, NextCancelsADialThatNeverAnswers) {
  // Silent: the dial never answers.
  ASSERT_TRUE(vandrel::ScriptDial({DialOutcome::Silent, 0, RASCS_OpenPort, 1000}));
  const uint64_t start = ClockTickMs();
  std::string at45;
  // At 45 s the dial is still waiting; the sample records the bar and the dial timer.
  ScheduleVirtualEvent(start + 45000, [&] {
    at45 = std::to_string(form->pbModemLetoltes->Position()) + (form->trModemDialEntry->Enabled() ? " on" : " off");
  });
  // CancelAt clicks Next at 50000 ms of virtual time.
  CancelAt(50000);
  Next();
  EXPECT_EQ(at45, "60 off");                                 // the dial timer stopped itself at 60
  EXPECT_EQ(ClockTickMs() - start, 50000u + 3000u + 1000u);  // the Next, the hang-up, the second
  EXPECT_EQ(form->Notebook->PageIndex(), TFMain::pgModemSzolgaltatas);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(vandrel::OpenRasConnections(), 0u);
}

TEST_F(DownloadPage, NextCancelsAStalledTransfer) {
  // The first transfer stalls: a socket that waits lets virtual time move to the Next, whenever it comes.
  server.On("/selvaring/kep.gif", HttpScriptedResponse::Stall());
  WriteTemp("kep.gif", "old");
  const uint64_t start = ClockTickMs();
  CancelAt(60000);
  Next();
  EXPECT_GE(ClockTickMs() - start, 60000u);
  // The server may not have read the request before the cancel.
  const std::vector<std::string> targets = Targets(0);
  EXPECT_LE(targets.size(), 1u);
  if (!targets.empty()) {
    EXPECT_EQ(targets[0], kEveryTransfer[0]);
  }
  EXPECT_EQ(form->Notebook->PageIndex(), TFMain::pgModemSzolgaltatas);
  EXPECT_EQ(ReadTemp("kep.gif"), "old");
  EXPECT_FALSE(std::filesystem::exists(Host(temp + "kep.gif.part")));
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(form->Downloading());
  // After the cancel the counter is hidden again.
  EXPECT_FALSE(form->lbModemLetoltesAllapot->Visible());
  EXPECT_EQ(vandrel::OpenRasConnections(), 0u);
}

TEST_F(DownloadPage, AConfigurationThatDoesNotReadWholeIsNotKeptAndNothingIsRelaunched) {
  const std::string fresh = Encipher(Configuration(DownloadSettings(server.Url("/selvaring"), "2"), DownloadTexts()));
  std::string noise(4096, '\0');
  // Fixed noise, the same bytes on every run.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
  struct Case {
    const char* what;
    HttpScriptedResponse response;
  } cases[] = {
      {"random bytes", HttpScriptedResponse::Ok(noise)},
      {"a length of half the file", HttpScriptedResponse::Raw("HTTP/1.0 200 OK\r\nContent-Length: " +
                                                              std::to_string(fresh.size() / 2) + "\r\n\r\n" + fresh)},
      {"a body shorter than its length",
       HttpScriptedResponse::Raw("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(fresh.size()) + "\r\n\r\n" +
                                 fresh.substr(0, fresh.size() / 2))},
      {"no configuration", HttpScriptedResponse::Ok(Encipher("<k><t/><m/></k>"))},
  };
  // Each case serves a configuration that must not be accepted.
  for (const Case& c : cases) {
    ResetTemp();
    WriteTemp("Selvaring.kzf", "old");
    WriteTemp("Selvaring.exe", "temporary program");
    probeVersion = "1";
    ServeFresh("2");
    server.On("/selvaring/Selvaring.kzf", c.response);
    const size_t requests = server.Requests().size();
    calls.clear();
    Next();
    EXPECT_EQ(form->Notebook->PageIndex(), TFMain::pgModemSzolgaltatas) << c.what;
    // Nothing after the configuration: no probe, no update, no relaunch, and the file that was there stays.
    EXPECT_EQ(Targets(requests), kFirstTransfers) << c.what;
    EXPECT_EQ(calls, std::vector<std::string>{}) << c.what;
    EXPECT_EQ(ReadTemp("Selvaring.kzf"), "old") << c.what;
    EXPECT_FALSE(std::filesystem::exists(Host(temp + "Selvaring.kzf.part"))) << c.what;
    EXPECT_FALSE(form->Closing()) << c.what;
  }
}

// Each name would put a file outside or below the temporary folder; even a name merely containing
// "..", such as "a..b", is refused.
TEST_F(DownloadPage, NamesThatLeaveTheTemporaryFolderAreRefused) {
  relaunchAnswer = SE_ERR_FNF;
  for (const char* name : {"..\\kivul.txt", "../kivul.txt", "al\\kivul.txt", "C:kivul.txt", "..", "a..b"}) {
    ResetTemp();
    // The outside file is removed first so the check below sees only this case.
    std::filesystem::remove(Host(temp + "..\\kivul.txt"));
    probeVersion = "1";
    ServeFresh("2");
    // The download list is the running program's own setting.
    TWkMemoryData* settings = form->qyBeallitas;
    for (settings->First(); !settings->Eof(); settings->Next()) {
      if (settings->FieldByName("Nev")->AsString() != "letoltendofajlok") continue;
      settings->Edit();
      settings->FieldByName("Ertek")->SetAsString(std::string("Selvaring.exe|") + name);
      settings->Post();
    }
    // The server would answer the escaped outside path, so a request for it would succeed if one
    // were made.
    server.On("/selvaring/..%5Ckivul.txt", HttpScriptedResponse::Ok("outside"));
    const size_t requests = server.Requests().size();
    calls.clear();
    Next();
    EXPECT_EQ(form->Notebook->PageIndex(), TFMain::pgModemSzolgaltatas) << name;
    // The list is refused before any of its files is asked for.
    EXPECT_EQ(Targets(requests), kFirstTransfers) << name;
    // A relaunch, if any, carries no CONTINUE.
    EXPECT_TRUE(calls.empty() || calls.back().find("CONTINUE") == std::string::npos) << name;
    EXPECT_FALSE(std::filesystem::exists(Host(temp + "..\\kivul.txt"))) << name;
  }
}

// The bound is 64 MiB. A close-delimited picture 64 KiB beyond it fails while being read, and an
// update file whose HEAD announces one byte over fails on that length.
TEST_F(DownloadPage, AFileBeyondSixtyFourMebibytesFailsItsTransfer) {
  relaunchAnswer = SE_ERR_FNF;
  constexpr uint64_t kBound = 64 * 1024 * 1024;
  HttpScriptedResponse endless;
  endless.generatedSize = kBound + 64 * 1024;
  endless.framing = HttpScriptedResponse::Framing::CloseDelimited;
  HttpScriptedResponse announced =
      HttpScriptedResponse::Raw("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(kBound + 1) + "\r\n\r\n");
  struct Case {
    const char* target;
    HttpScriptedResponse response;
    size_t transfers;  // of kEveryTransfer
  } cases[] = {
      {"/selvaring/kep.gif", endless, 1},          // a picture without a length
      {"/selvaring/Selvaring.exe", announced, 4},  // an update file its HEAD sizes beyond the bound
  };
  for (const Case& c : cases) {
    ResetTemp();
    WriteTemp("kep.gif", "old");
    WriteTemp("Selvaring.exe", "old");
    probeVersion = "1";
    ServeFresh("2");
    server.On(c.target, c.response);
    const size_t requests = server.Requests().size();
    calls.clear();
    Next();
    EXPECT_EQ(form->Notebook->PageIndex(), TFMain::pgModemSzolgaltatas) << c.target;
    EXPECT_EQ(Targets(requests), std::vector<std::string>(kEveryTransfer.begin(), kEveryTransfer.begin() + c.transfers))
        << c.target;
    const std::string name = std::string(c.target).substr(11);
    EXPECT_EQ(ReadTemp(name), "old") << c.target;
    EXPECT_FALSE(std::filesystem::exists(Host(temp + name + ".part"))) << c.target;
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const std::string& s) {
      return s.find("CONTINUE") != std::string::npos;
    })) << c.target;
  }
}

// The temporary entry is built from the chosen prefix and the download number, the download modem,
// and the user "telepito". The number dialled is the stored one.
TEST_F(DownloadPage, TheTemporaryEntryDialsTheDownloadNumberAsTheUserAndTheModem) {
  relaunchAnswer = SE_ERR_FNF;
  struct Case {
    const char* prefix;  // empty: none needed
    const char* number;
  } cases[] = {{"", "0651200100"}, {"9", "9W0651200100"}};
  for (const Case& c : cases) {
    // Item 0 means a prefix is needed; item 1 means none.
    form->cbModemElohivoKell->SetItemIndex(*c.prefix ? 0 : 1);
    form->edModemElohivoszam->SetText(c.prefix);
    const uint64_t dialled = vandrel::MachineRecordSize(vandrel::MachineRecord::DialledNumbers);
    Next();
    EXPECT_EQ(vandrel::MachineRecordLinesAfter(vandrel::MachineRecord::DialledNumbers, dialled),
              std::vector<std::string>{c.number});
    RASENTRYA entry{};
    entry.dwSize = sizeof entry;
    DWORD size = sizeof entry;
    ASSERT_EQ(RasGetEntryPropertiesA(nullptr, "Vandrel ideiglenes", &entry, &size, nullptr, nullptr), 0u);
    EXPECT_STREQ(entry.szLocalPhoneNumber, c.number);
    EXPECT_STREQ(entry.szDeviceType, "modem");
    EXPECT_STREQ(entry.szDeviceName, kDownloadModem);
    RASDIALPARAMSA params{};
    params.dwSize = sizeof params;
    std::strcpy(params.szEntryName, "Vandrel ideiglenes");
    BOOL password = FALSE;
    ASSERT_EQ(RasGetEntryDialParamsA(nullptr, &params, &password), 0u);
    EXPECT_STREQ(params.szUserName, "telepito");
    EXPECT_STREQ(params.szPassword, "titok");
  }
}

TEST_F(DownloadPage, ThePageTellsWhatItDoesAndResetsItsCounter) {
  relaunchAnswer = SE_ERR_FNF;
  std::vector<std::string> seen;
  // A state is added only when it differs from the last one, so the list is the sequence of
  // distinct states.
  const auto look = [&] {
    const std::string state =
        form->lbModemLetoltes->Caption() + (form->lbModemLetoltesVaras->Visible() ? " waiting" : "") + " | " +
        form->lbModemLetoltesAllapot->Caption() + (form->lbModemLetoltesAllapot->Visible() ? "" : " hidden");
    if (seen.empty() || seen.back() != state) seen.push_back(state);
  };
  // Fires 50 ms in, while the dial is running.
  ScheduleVirtualEvent(ClockTickMs() + 50, look);  // while dialling
  const auto packet = form->hcModem->OnPacketRecvd;
  form->hcModem->OnPacketRecvd = [&](TObject* sender, int64_t received) {
    packet(sender, received);
    look();
  };
  // The probe's shell call is recorded before Shell answers it.
  vandrel::shell_testing::SetExecuteHook([this, &look](const vandrel::shell_testing::TShellExecuteCall& c) {
    look();  // the probe comes between the fetches and the update
    return Shell(c);
  });
  WriteTemp("Selvaring.exe", "temporary program");
  probeVersion = "1";
  ServeFresh("2");
  server.On("/selvaring/Selvaring.exe", HttpScriptedResponse::Ok(std::string(2048, 'p')));
  server.On("/selvaring/nyilatkozat.txt", HttpScriptedResponse::Ok(std::string(3072, 'n')));
  Next();
  look();
  // Text 98 shows while dialling and text 99 with the step names while fetching. The counter is
  // shown only during the update: the 2048-byte program plus the 3072-byte statement make 5 K.
  // Text 62 shows at the end, with the counter hidden.
  const std::vector<std::string> expected = {
      "T98 waiting | 0 K / 0 K hidden", "T99 waiting | képek"_cp,  "T99 waiting | konfigurációs állományok"_cp,
      "T99 waiting | 0 K / 0 K hidden", "T99 waiting | 2 K / 5 K", "T99 waiting | 5 K / 5 K",
      "T62 | 5 K / 5 K hidden",
  };
  EXPECT_EQ(seen, expected);
}

// Exit or Esc while a transfer stalls: the form closes, and the page does not move on behind it.
class CloseDuringDownload : public DownloadPage {
 protected:
  // Stalls the first transfer, so Next waits until the timer's close action at `ms`. Afterwards
  // the form must be closing, with the page unmoved, no transfer running, no line open and no
  // shell call.
  void CloseAt(unsigned ms, std::function<void()> close) {
    server.On("/selvaring/kep.gif", HttpScriptedResponse::Stall());
    TTimer* timer = NewObject<TTimer>(form);
    timer->SetInterval(ms);
    // The timer turns itself off before closing, so it acts only once.
    timer->OnTimer = [timer, close](TObject*) {
      timer->SetEnabled(false);
      close();
    };
    timer->SetEnabled(true);
    Next();
    EXPECT_TRUE(form->Closing());
    EXPECT_EQ(form->Notebook->PageIndex(), TFMain::pgModemLetoltes);
    EXPECT_FALSE(form->Downloading());
    EXPECT_EQ(vandrel::OpenRasConnections(), 0u);
    EXPECT_TRUE(calls.empty());
  }
};

TEST_F(CloseDuringDownload, ExitClosesWithoutMovingOn) {
  CloseAt(60000, [this] { form->bnKilepes->Click(); });
}

TEST_F(CloseDuringDownload, EscClosesWithoutMovingOn) {
  CloseAt(60000, [this] {
    // 27 is the Esc key code.
    char key = 27;
    form->FormKeyPress(form, key);
  });
}

}  // namespace
