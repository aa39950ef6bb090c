// The worker's cycle on the virtual clock against a loopback server under the provider's name: each row
// of the table is a machine state, a server and steps of time (more than 30 s apart, so that each runs a
// cycle unless a hold-off keeps it back), each step checking the requests the
// server saw, the log lines with their levels and the broadcasts. Every row runs with the debug log on
// (all lines) and off (only the lines of level 2).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/com/ClassTable.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Cp1250.h"
#include "platform/runtime/Streams.h"
#include "platform/testing/HttpTestServer.h"
#include "platform/winapi/Files.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/WinInet.h"
#include "toolbar/tests/LibraryTestSupport.h"
#include "toolbar/uBandModule.h"
#include "toolbar/uInstance.h"
#include "toolbar/uLibrary.h"
#include "toolbar/uSignals.h"
#include "toolbar/uStorageFolders.h"
#include "toolbar/uWorkerCycle.h"

namespace {

using namespace library_test;
using testing_support::HttpScriptedResponse;
namespace fs = std::filesystem;

// Durations in milliseconds, the unit of ClockAdvance and Step::advanceMs; kDay is 86,400,000.
constexpr int64_t kSecond = 1000, kMinute = 60 * kSecond, kDay = 24 * 60 * kMinute;
// Every shipped, stored and served root definition in the rows carries this attribute. The one row
// that must not match swaps it for another GUID.
const std::string kGuidAttr = "guid=\"" + kGuid + "\"";
const std::string kRss =
    "<rss version=\"2.0\"><channel><title>H</title><item><title>Egy</title></item></channel></rss>";

// One expected log line. Lines of level 0 are expected only with the debug log on; lines of level
// 2 are expected in both runs of a row.
struct Line {
  int level;
  std::string text;  // "*" matches any run of characters
};
using Lines = std::vector<Line>;
using Targets = std::vector<std::string>;

class Rig;
// Rows build steps by aggregate initialisation, so the field order is the order of the braces:
// advance, requests, log, the two flags, check, before. before runs ahead of the clock move and
// check after all the comparisons.
struct Step {
  int64_t advanceMs;
  Targets requests;  // the targets the server saw during the step, in order
  Lines log;
  bool defChanged = false, feedChanged = false;
  std::function<void(Rig&)> check = nullptr;
  std::function<void(Rig&)> before = nullptr;
};
// A named scenario. setup runs after the module has started and before the first step, so it can
// write shipped files, user storage, configuration values and server routes.
struct Row {
  const char* name;
  std::function<void(Rig&)> setup;
  std::vector<Step> steps;
};

// Glob match in which only '*' is special. The part before the first star must match exactly, and
// the rest is tried at every later offset by recursion, so several stars work. For example, "a*c"
// against "abbc" checks the prefix "a", then tries "c" against "bbc", "bc" and "c", and succeeds
// on the last.
bool Matches(std::string_view pattern, std::string_view text) {
  size_t star = pattern.find('*');
  // Without a star the whole text must be equal, so a line with trailing characters fails the
  // match.
  if (star == std::string_view::npos) return pattern == text;
  if (text.substr(0, star) != pattern.substr(0, star)) return false;
  std::string_view rest = pattern.substr(star + 1);
  // The bound is <= so that a star can also match an empty run at the end of the text.
  for (size_t at = star; at <= text.size(); ++at)
    if (Matches(rest, text.substr(at))) return true;
  return false;
}

// The machine, the module, a worker configuration and a cycle of the test thread.
class Rig {
 public:
  // The simulated machine whose drive C the module's files live on; Start writes its hosts file.
  testing_support::TestMachine machine;
  // Every URL built by Url points here, and NewRequests reads back what it received.
  testing_support::HttpTestServer server;
  TTessalineDeskBandModule* module = nullptr;
  TTessalineConfiguration* config = nullptr;
  // Rebuilt in StartModule after the virtual clock is on, and dropped in Stop before the
  // configuration is freed.
  std::unique_ptr<TWorkerCycle> cycle;
  // Cursors into the server's request list and into the log file's bytes, so each step sees only
  // what its own cycle produced.
  size_t seenRequests = 0, seenLog = 0;
  int64_t advancedMs = 0;
  // Paired with advancedMs, this maps the virtual clock onto file times: virtual time t is written
  // as virtualStart + t.
  fs::file_time_type virtualStart;  // the file clock when the virtual clock started

  // Moves the virtual clock and runs a cycle. Files that the cycle wrote into the user storage get dates of
  // the virtual clock, as they would have had if the file system's clock had moved with it.
  void Cycle(int64_t advanceMs) {
    // The clock moves before Run so that the cycle compares its hold-offs and refresh periods
    // against the new time.
    ClockAdvance(uint64_t(advanceMs));
    advancedMs += advanceMs;
    std::map<fs::path, fs::file_time_type> before;
    // With no user storage there is no folder to scan, so the cycle runs bare.
    if (!UserStorage()) return cycle->Run();
    // Snapshot of every file's write time, to tell afterwards which files the cycle created or
    // rewrote.
    for (const auto& entry : fs::recursive_directory_iterator(UserFolder()))
      if (entry.is_regular_file()) before[entry.path()] = fs::last_write_time(entry.path());
    cycle->Run();
    // The cycle may leave no user storage behind, and then there is nothing to redate.
    if (!UserStorage()) return;
    for (const auto& entry : fs::recursive_directory_iterator(UserFolder())) {
      if (!entry.is_regular_file()) continue;
      auto found = before.find(entry.path());
      // Only new or changed files are redated. Untouched files keep their earlier virtual dates,
      // so include expiry is measured from the cycle that wrote them.
      if (found == before.end() || found->second != fs::last_write_time(entry.path())) DateOnVirtualClock(entry.path());
    }
  }
  // The file's date := the virtual clock's present.
  void DateOnVirtualClock(const fs::path& file) {
    // Example: after steps of 0 and 62000 ms, a file written in the second step is dated
    // virtualStart + 62 s.
    fs::last_write_time(file, virtualStart + std::chrono::milliseconds(advancedMs));
  }
  std::string UserFolder() const {
    // Drops the first three characters of the storage root, converts it from code page 1250 to
    // UTF-8 and turns backslashes into slashes, so the rest can be joined under the machine's
    // drive C folder.
    std::string root = cp1250::ToUtf8(UserStorage()->Root().substr(3));
    for (char& c : root)
      if (c == '\\') c = '/';
    return machine.DriveC() + "/" + root;
  }

  std::string Url(const std::string& name) const {
    // The host name resolves to the loopback address only through the hosts file that Start
    // writes; the port is the test server's.
    return "http://eszkoztar.vandrel.hu:" + std::to_string(server.Port()) + "/pellandra/" + name;
  }
  // The shipped root definition: a TOOLBAR element with the attributes and children given.
  void Ship(const std::string& attributes, const std::string& children) {
    // Overwrites the shipped root. Start ships a bare separator, and rows call this again to add a
    // source, a refresh or feeds.
    WriteWholeFile(kFolder + "\\toolbar.xml",
                   "<TOOLBAR " + kGuidAttr + " caption=\"Vandrel\" " + attributes + ">" + children + "</TOOLBAR>");
  }
  // A file of the user storage under its URL (the first one stored is the root).
  void StoreUser(const std::string& name, const std::string& bytes) {
    TStringStream content(bytes);
    // Files are keyed by their full URL, so the name is resolved through Url, with the same port
    // the server uses.
    UserStorage()->StoreFile(Url(name), content, 0, "");
  }
  std::string UserFile(const std::string& name) { return UserStorage()->ReadString(Url(name)); }
  // The stored content of a feed; the rows expect an empty string when nothing was stored.
  std::string Feed(const std::string& id) {
    TStringStream content("");
    config->LoadFeedContent(id, content);
    return content.DataString();
  }

  // The hosts entry and the shipped files must exist before StartModule loads the library, which
  // reads the shipped definition.
  void Start() {
    fs::create_directories(machine.DriveC() + "/WINDOWS/system32/drivers/etc");
    WriteWholeFile("C:\\WINDOWS\\system32\\drivers\\etc\\hosts", "127.0.0.1 eszkoztar.vandrel.hu\r\n");
    InstallShippedFiles(machine);
    Ship("", "<SEPARATOR/>");
  }
  // The order matters: the library units start before the module is looked up, DebugLog is written
  // before the cycle exists, and the virtual clock is switched on at the moment virtualStart is
  // taken, so file dates and the virtual clock share one origin.
  void StartModule(bool debugLog) {
    HMODULE library = LoadSampleAsLibrary(machine, "winapi_sample_plain.so");
    SetInstanceModuleForTesting(library);
    CoInitialize(nullptr);
    InitializeLibraryUnits();
    Startup();
    module = TessalineDeskBandModule();
    ASSERT_NE(module, nullptr);
    config = TTessalineConfiguration::CreateUnowned(*module);
    // Debug log off keeps only lines of level 2 in the log file, which is why each row runs twice.
    config->WriteInteger("", "DebugLog", debugLog ? 1 : 0);
    CreateSignalWindow();
    SetClockMode(TClockMode::Virtual);
    virtualStart = fs::file_time_type::clock::now();
    cycle = std::make_unique<TWorkerCycle>(*module, *config, nullptr);
  }
  // Called from TearDown, so it also runs after a failed assertion. The real clock is restored for
  // whatever test runs next on this thread.
  void Stop() {
    cycle.reset();
    if (config) config->Free();
    config = nullptr;
    DestroySignalWindow();
    SetClockMode(TClockMode::Real);
  }

  // Targets are returned without the "/pellandra/" prefix, so they read like "tobb/a.xml". Every
  // route in this file sits under that prefix.
  Targets NewRequests() {
    auto all = server.Requests();
    Targets targets;
    for (size_t i = seenRequests; i < all.size(); ++i)
      targets.push_back(all[i].target.substr(std::string("/pellandra/").size()));
    seenRequests = all.size();
    return targets;
  }
  // Reads the whole log and splits from the saved byte offset at CRLF. A final line with no CRLF
  // is still returned. Each line keeps only what follows its first double space, so the patterns
  // compare message text only.
  std::vector<std::string> NewLogLines() {
    std::string text = ReadWholeFile(module->LogFileName());
    std::vector<std::string> lines;
    for (size_t at = seenLog, end; at < text.size(); at = end + 2) {
      end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      size_t gap = line.find("  ");
      lines.push_back(gap == std::string::npos ? line : line.substr(gap + 2));
    }
    // The cursor goes to the end of the file, so a later call returns only lines appended after
    // this one.
    seenLog = text.size();
    return lines;
  }
  // The broadcasts that reached this thread's signal window since the last call.
  std::pair<bool, bool> Signals() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    // The flags are cleared after reading, so each step reports only its own broadcasts.
    std::pair<bool, bool> flags{IsDefChanged(), IsFeedChanged()};
    ClearDefChanged();
    ClearFeedChanged();
    return flags;
  }
};

// A step that expects no request, no log line and no broadcast, with an optional check.
Step Quiet(int64_t advanceMs, std::function<void(Rig&)> check = nullptr) {
  Step step{advanceMs, {}, {}};
  step.check = std::move(check);
  return step;
}

// The four lines of a successful feed store for the feed id "hirek". All are level 0, so with the
// debug log off a successful store expects no lines.
const Lines kFeedStored = {{0, "Attempting to download RSS file for feed \"hirek\"..."},
                           {0, "RSS file for feed \"hirek\" downloaded."},
                           {0, "RSS file parse successful."},
                           {0, "RSS file stored."}};

Lines FeedStored(const std::string& id) {
  Lines lines = kFeedStored;
  for (Line& line : lines)
    if (size_t at = line.text.find("hirek"); at != std::string::npos) line.text.replace(at, 5, id);
  return lines;
}

// The lines before and after `middle`.
Lines Around(Lines before, const Lines& middle, const Lines& after = {}) {
  // The vector is taken by value, so the caller's lines are not changed.
  before.insert(before.end(), middle.begin(), middle.end());
  before.insert(before.end(), after.begin(), after.end());
  return before;
}

// A definition downloaded from the URL, up to the attempt to load it.
Lines DefinitionDownloaded(const std::string& url) {
  // Stops at the load attempt, so failing rows can append their own error line and succeeding rows
  // the commit lines.
  return {{0, "Definition refresh period elapsed. Trying to update..."},
          {0, "Definition download url is " + url + ". Starting download..."},
          {0, "Definition file downloaded (* bytes)."},
          {0, "Clearing temporary storage..."},
          {0, "Temporary storage cleared."},
          {0, "Attempting to load new definition..."}};
}

// The full successful refresh: download, load, then commit to user storage.
Lines DefinitionRefreshed(const std::string& url) {
  return Around({}, DefinitionDownloaded(url),
                {{0, "New definition successfully loaded."},
                 {0, "Attempting to commit new definition to user storage..."},
                 {0, "New definition committed."}});
}

// The positional steps leave both flags false; this sets them without spelling out the check slot.
Step WithFlags(Step step, bool def, bool feed) {
  step.defChanged = def;
  step.feedChanged = feed;
  return step;
}

// The caption "Friss" tells a committed download apart from the shipped "Vandrel" when a check
// loads the definition.
std::string NewDefinition(const std::string& attributes) {
  return "<TOOLBAR " + kGuidAttr + " caption=\"Friss\" " + attributes + "><SEPARATOR/></TOOLBAR>";
}

// Rebuilt on every call. The test body, RowName and the instantiation all index it, so the rows
// must keep the same order.
std::vector<Row> Rows() {
  std::vector<Row> rows;
  rows.push_back(
      {"FeedDueAndNotDue",
       [](Rig& r) {
         // Refresh 1800 s. Steps at 0 and +30001 ms are followed by 1,739,998 ms, a total of
         // 1,769,999 ms, still short of 1,800,000. The last step adds 30003 ms to reach 1,800,002,
         // and the feed is fetched again.
         r.Ship("", "<feed id=\"hirek\" src=\"" + r.Url("rss.xml") + "\" refresh=\"1800\"/>");
         r.server.On("/pellandra/rss.xml", HttpScriptedResponse::Ok(kRss));
       },
       {WithFlags({0, {"rss.xml"}, kFeedStored, false, false, [](Rig& r) { EXPECT_EQ(r.Feed("hirek"), kRss); }}, false,
                  true),
        Quiet(30001), Quiet(1800 * kSecond - 2 * 30001), WithFlags({30003, {"rss.xml"}, kFeedStored}, false, true)}});
  rows.push_back(
      {"FeedRetriedNoSoonerThan300sAfterAFailure",
       [](Rig& r) {
         r.Ship("", "<feed id=\"hirek\" src=\"" + r.Url("rss.xml") + "\"/>");
         // With no refresh given, a failed fetch waits 300 s. The quiet steps end at 269,999 ms,
         // and the final step adds 60003 to reach 330,002, when the fetch is retried.
         r.server.On("/pellandra/rss.xml", HttpScriptedResponse::Status(500));
       },
       {{0,
         {"rss.xml"},
         {{0, "Attempting to download RSS file for feed \"hirek\"..."}, {2, "Error checking feed hirek: *"}},
         false,
         false,
         [](Rig& r) {
           // The check time is stamped even on failure, but the download time is not.
           EXPECT_NE(r.config->GetFeedLastCheck("hirek"), 0);
           EXPECT_EQ(r.config->GetFeedLastDownload("hirek"), 0);
           // A feed's failure is no failure of the cycle.
           EXPECT_EQ(r.config->GetLastDefDownloadError(), 0);
         }},
        Quiet(30001),
        Quiet(300000 - 2 * 30001),
        {60003,
         {"rss.xml"},
         {{0, "Attempting to download RSS file for feed \"hirek\"..."}, {2, "Error checking feed hirek: *"}}}}});
  // Each cycle stores at most one feed, and a store holds back the next by 30 s. ketto is not
  // fetched at 29,999 ms but is at 30,001 ms, harom at 60,002 ms, and the last cycle is quiet
  // because all three are fresh.
  rows.push_back({"OneFeedStoredPerCycleTheNextThirtySecondsLater",
                  [](Rig& r) {
                    std::string feeds;
                    for (const char* id : {"egy", "ketto", "harom"}) {
                      feeds += "<feed id=\"" + std::string(id) + "\" src=\"" + r.Url(std::string(id) + ".xml") + "\"/>";
                      r.server.On("/pellandra/" + std::string(id) + ".xml", HttpScriptedResponse::Ok(kRss));
                    }
                    r.Ship("", feeds);
                  },
                  {WithFlags({0, {"egy.xml"}, FeedStored("egy")}, false, true), Quiet(29999),
                   WithFlags({2, {"ketto.xml"}, FeedStored("ketto")}, false, true),
                   WithFlags({30001, {"harom.xml"}, FeedStored("harom")}, false, true), Quiet(30001)}});
  // The body downloads but is refused as RSS, and the refusal is logged at level 2.
  rows.push_back(
      {"AnAtomDocumentIsRefusedAndNothingStored",
       [](Rig& r) {
         r.Ship("", "<feed id=\"hirek\" src=\"" + r.Url("atom.xml") + "\"/>");
         r.server.On("/pellandra/atom.xml",
                     HttpScriptedResponse::Ok("<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>A</title></feed>"));
       },
       {{0,
         {"atom.xml"},
         {{0, "Attempting to download RSS file for feed \"hirek\"..."},
          {0, "RSS file for feed \"hirek\" downloaded."},
          {2, "Error checking feed hirek: Not a valid RSS feed"}},
         false,
         false,
         [](Rig& r) {
           EXPECT_EQ(r.Feed("hirek"), "");
           EXPECT_NE(r.config->GetFeedLastCheck("hirek"), 0);
           EXPECT_EQ(r.config->GetFeedLastDownload("hirek"), 0);
         }}}});
  // An empty body stores no content but still stamps the download time. With refresh 3600 s, a
  // cycle at 300,001 ms does not fetch again.
  rows.push_back(
      {"AnEmptyDownloadStoresNothingButCounts",
       [](Rig& r) {
         r.Ship("", "<feed id=\"hirek\" src=\"" + r.Url("rss.xml") + "\" refresh=\"3600\"/>");
         r.server.On("/pellandra/rss.xml", HttpScriptedResponse::Ok(""));
       },
       {{0,
         {"rss.xml"},
         {{0, "Attempting to download RSS file for feed \"hirek\"..."}, {0, "RSS file for feed \"hirek\" downloaded."}},
         false,
         false,
         [](Rig& r) {
           EXPECT_EQ(r.Feed("hirek"), "");
           EXPECT_NE(r.config->GetFeedLastDownload("hirek"), 0);
         }},
        Quiet(300001)}});
  // The definition asks for refresh 60 s, yet it is not fetched at 60,001 ms or at 269,999 ms
  // (60001 + 209998), only at 300,003 ms.
  rows.push_back({"TheDefinitionRefreshFloorIs300Seconds",
                  [](Rig& r) {
                    r.Ship("src=\"" + r.Url("toolbar.xml") + "\" refresh=\"60\"", "<SEPARATOR/>");
                    r.server.On(
                        "/pellandra/toolbar.xml",
                        HttpScriptedResponse::Ok(NewDefinition("src=\"" + r.Url("toolbar.xml") + "\" refresh=\"60\"")));
                  },
                  {WithFlags({0,
                              {"toolbar.xml"},
                              {},
                              false,
                              false,
                              [](Rig& r) {
                                EXPECT_TRUE(UserStorage()->IsValid());
                                TObjectPtr<TToolbarDefinition> loaded(r.module->LoadDefinition());
                                EXPECT_EQ(loaded->Caption(), "Friss");
                              }},
                             true, false),
                   Quiet(60001), Quiet(300000 - 60001 - 30001), WithFlags({30004, {"toolbar.xml"}, {}}, true, false)}});
  // The refresh lines of both refreshing steps.
  for (int i : {0, 3}) rows.back().steps[size_t(i)].log = DefinitionRefreshed("*/pellandra/toolbar.xml");
  // A 500 reply is logged as a level 2 exception, and a retry is held back until 60 s after the
  // failure. The quiet steps end at 59,001 ms, and the retry comes at 60,001 ms.
  rows.push_back({"AFiveHundredReplyLeavesTheUserStorageAndBacksOffAMinute",
                  [](Rig& r) {
                    r.Ship("src=\"" + r.Url("toolbar.xml") + "\"", "<SEPARATOR/>");
                    r.server.On("/pellandra/toolbar.xml", HttpScriptedResponse::Status(500, "hiba"));
                  },
                  {{0,
                    {"toolbar.xml"},
                    {{0, "Definition refresh period elapsed. Trying to update..."},
                     {0, "Definition download url is */pellandra/toolbar.xml. Starting download..."},
                     {2, "Exception (*) in workerthread: *"}},
                    false,
                    false,
                    [](Rig& r) {
                      EXPECT_NE(r.config->GetLastDefDownloadError(), 0);
                      EXPECT_EQ(r.config->GetLastDefDownloadSuccess(), 0);
                      EXPECT_FALSE(UserStorage()->IsValid());
                      // With the user storage left invalid, the current storage is the shipped
                      // one.
                      EXPECT_EQ(CurrentStorage(), StaticStorage());
                    }},
                   Quiet(30001),
                   Quiet(29000),
                   {1000,
                    {"toolbar.xml"},
                    {{0, "Definition refresh period elapsed. Trying to update..."},
                     {0, "Definition download url is */pellandra/toolbar.xml. Starting download..."},
                     {2, "Exception (*) in workerthread: *"}}}}});
  // Now() counts in days, so the last success was 8 days ago and the last error an hour after it.
  // The first cycle reverts without any request, and the shipped caption loads again.
  rows.push_back({"EightDaysAfterTheLastSuccessWithAnErrorSinceTheUserCopyIsReverted",
                  [](Rig& r) {
                    r.StoreUser("toolbar.xml", NewDefinition(""));
                    UserStorage()->Validate();
                    r.config->SetLastDefDownloadSuccess(Now() - 8);
                    r.config->SetLastDefDownloadError(Now() - 8 + 1.0 / 24);
                  },
                  {{0,
                    {},
                    {{0, "Definition revert timeout elapsed. Trying to revert..."}, {0, "Definition reverted."}},
                    false,
                    false,
                    [](Rig& r) {
                      EXPECT_FALSE(UserStorage()->IsValid());
                      EXPECT_EQ(CurrentStorage(), StaticStorage());
                      TObjectPtr<TToolbarDefinition> loaded(r.module->LoadDefinition());
                      EXPECT_EQ(loaded->Caption(), "Vandrel");
                    }},
                   Quiet(60001)}});
  // Offline at the first cycle, nothing is fetched, but the cycle time is stamped. After the
  // connection comes back, the 30 s hold-off still blocks the cycle at 10,000 ms, and the feed is
  // fetched at 30,001 ms.
  rows.push_back({"ACycleThatStartsOfflineOnlyStampsTheCycleTime",
                  [](Rig& r) {
                    r.Ship("", "<feed id=\"hirek\" src=\"" + r.Url("rss.xml") + "\"/>");
                    r.server.On("/pellandra/rss.xml", HttpScriptedResponse::Ok(kRss));
                    vandrel::SetInternetConnectedState(false, INTERNET_CONNECTION_OFFLINE);
                  },
                  {Quiet(0),
                   {10000, {}, {}, false, false, nullptr, [](Rig&) { vandrel::ResetInternetConnectedState(); }},
                   WithFlags({20001, {"rss.xml"}, kFeedStored}, false, true)}});
  rows.push_back({"AnIncludeWithRefreshMinusOneIsNeverUpdated",
                  [](Rig& r) {
                    // Swaps the separator (12 characters) for an include whose refresh is -1.
                    r.StoreUser("toolbar.xml",
                                NewDefinition("").replace(NewDefinition("").find("<SEPARATOR/>"), 12,
                                                          "<INCLUDE src=\"tobb/a.xml\" refresh=\"-1\"/>"));
                    r.StoreUser("tobb/a.xml", "<TOOLBAR><SEPARATOR/></TOOLBAR>");
                    UserStorage()->Validate();
                  },
                  {Quiet(0), Quiet(30 * kDay), Quiet(30001)}});
  // The expired parent a.xml is refreshed at 62 s. Its child b.xml, which has refresh -1, is
  // refetched with it, and its relative src resolves against the parent's URL, so the server sees
  // "tobb/b.xml" while the log names "b.xml".
  rows.push_back(
      {"ANestedIncludeIsUpdatedWithItsExpiredParentAgainstTheParentsURL",
       [](Rig& r) {
         r.StoreUser("toolbar.xml", "<TOOLBAR " + kGuidAttr +
                                        " caption=\"Saját\"><INCLUDE src=\"tobb/a.xml\" refresh=\"60\"/></TOOLBAR>");
         r.StoreUser("tobb/a.xml", "<TOOLBAR><INCLUDE src=\"b.xml\" refresh=\"-1\"/></TOOLBAR>");
         r.StoreUser("tobb/b.xml", "<TOOLBAR><SEPARATOR/></TOOLBAR>");
         UserStorage()->Validate();
         r.server.On(
             "/pellandra/tobb/a.xml",
             HttpScriptedResponse::Ok("<TOOLBAR><INCLUDE src=\"b.xml\" refresh=\"-1\"/><SEPARATOR/></TOOLBAR>"));
         r.server.On("/pellandra/tobb/b.xml", HttpScriptedResponse::Ok("<TOOLBAR><SEPARATOR/><SEPARATOR/></TOOLBAR>"));
       },
       {Quiet(0),
        {62000,
         {"tobb/a.xml", "tobb/b.xml"},
         {{0, "Include \"tobb/a.xml\" expired (local date: *). Updating..."},
          {0, "Updating file \"tobb/a.xml\"..."},
          {0, "File \"tobb/a.xml\" updated"},
          {0, "Updating file \"b.xml\"..."},
          {0, "File \"b.xml\" updated"},
          {0, "Include \"tobb/a.xml\" updated."}},
         true,
         false,
         [](Rig& r) {
           EXPECT_EQ(r.UserFile("tobb/b.xml"), "<TOOLBAR><SEPARATOR/><SEPARATOR/></TOOLBAR>");
           EXPECT_NE(r.config->GetLastIncludeUpdateSuccess(), 0);
           TObjectPtr<TToolbarDefinition> loaded(r.module->LoadDefinition());
           auto* a = DynamicAs<TToolbarIncludeControl>(loaded->Controls()->Items(0));
           ASSERT_NE(a, nullptr);
           // The updated a.xml holds the nested include and a separator, hence two controls.
           EXPECT_EQ(a->IncludeDefinition()->Controls()->Count(), 2);
         }},
        Quiet(30001)}});
  rows.push_back({"AFeedAndADefinitionRefreshedEveryThirtyDays",
                  [](Rig& r) {
                    // 2,592,000 s is 30 days. The steps reach 0, 29 days, 30 days minus one
                    // minute, and 30 days plus one second, and only the first and last steps
                    // fetch.
                    std::string every30 = "refresh=\"2592000\"";
                    r.Ship("src=\"" + r.Url("toolbar.xml") + "\" " + every30,
                           "<feed id=\"hirek\" src=\"" + r.Url("rss.xml") + "\" " + every30 + "/>");
                    r.server.On("/pellandra/rss.xml", HttpScriptedResponse::Ok(kRss));
                    r.server.On("/pellandra/toolbar.xml",
                                HttpScriptedResponse::Ok("<TOOLBAR " + kGuidAttr + " src=\"" + r.Url("toolbar.xml") +
                                                         "\" " + every30 + "><feed id=\"hirek\" src=\"" +
                                                         r.Url("rss.xml") + "\" " + every30 + "/></TOOLBAR>"));
                  },
                  {WithFlags({0, {"rss.xml", "toolbar.xml"}, {}}, true, true), Quiet(29 * kDay), Quiet(kDay - 60000),
                   WithFlags({61000, {"rss.xml", "toolbar.xml"}, {}}, true, true)}});
  // Both refreshing steps log the feed store first and then the definition refresh, matching the
  // request order.
  for (int i : {0, 3}) {
    rows.back().steps[size_t(i)].log = Around(kFeedStored, DefinitionRefreshed("*/pellandra/toolbar.xml"));
  }
  // The download holds one more include than kMaxIncludedDocuments, all of the same file. x.xml is
  // requested once, the definition is refused at level 2, and the user storage stays invalid.
  rows.push_back({"ADownloadedDefinitionOverTheIncludeBudgetIsRefusedAfterOneFetchOfEachFile",
                  [](Rig& r) {
                    r.Ship("src=\"" + r.Url("toolbar.xml") + "\"", "<SEPARATOR/>");
                    std::string includes;
                    for (int i = 0; i <= kMaxIncludedDocuments; ++i) includes += "<INCLUDE src=\"x.xml\"/>";
                    r.server.On("/pellandra/toolbar.xml",
                                HttpScriptedResponse::Ok("<TOOLBAR " + kGuidAttr + ">" + includes + "</TOOLBAR>"));
                    r.server.On("/pellandra/x.xml", HttpScriptedResponse::Ok("<TOOLBAR><SEPARATOR/></TOOLBAR>"));
                  },
                  {{0,
                    {"toolbar.xml", "x.xml"},
                    Around({}, DefinitionDownloaded("*/pellandra/toolbar.xml"),
                           {{2, "Exception (ETessaline) in workerthread: More than 256 documents included at *"}}),
                    false,
                    false,
                    [](Rig& r) {
                      EXPECT_FALSE(UserStorage()->IsValid());
                      EXPECT_NE(r.config->GetLastDefDownloadError(), 0);
                    }}}});
  // A served definition whose GUID differs from the shipped one is refused. A later correct one is
  // committed and loads as "Friss".
  rows.push_back(
      {"AnUpdateOfAnotherToolbarIsNotCommittedNorIsAStoredOneLoadedAndACorrectOneLaterIs",
       [](Rig& r) {
         // The user's copy names another toolbar, as an update committed without the check left it.
         const std::string other = "guid=\"{22222222-2B8D-44AF-82FA-F86E57899FB8}\"";
         // The foreign copy is the good definition with its GUID attribute replaced, so only the
         // GUID differs.
         std::string foreign = NewDefinition("src=\"" + r.Url("toolbar.xml") + "\"");
         foreign.replace(foreign.find(kGuidAttr), kGuidAttr.size(), other);
         r.StoreUser("toolbar.xml", foreign);
         UserStorage()->Validate();
         r.Ship("src=\"" + r.Url("toolbar.xml") + "\"", "<SEPARATOR/>");
         // Shared between copies of the handler, so the count survives across requests: the first
         // request gets the foreign definition and later ones the good one.
         auto served = std::make_shared<int>(0);
         const std::string good = NewDefinition("src=\"" + r.Url("toolbar.xml") + "\"");
         r.server.On("/pellandra/toolbar.xml", [served, foreign, good](const testing_support::HttpRecordedRequest&) {
           return HttpScriptedResponse::Ok(++*served == 1 ? foreign : good);
         });
       },
       {{0,
         {"toolbar.xml"},
         Around({{2,
                  "Error loading the user's definition (Exception): FATAL: Definition GUID is not matching. The "
                  "shipped definition is used."}},
                DefinitionDownloaded("*/pellandra/toolbar.xml"),
                {{2, "Exception (Exception) in workerthread: FATAL: Definition GUID is not matching"}}),
         false,
         false,
         [](Rig& r) {
           EXPECT_FALSE(UserStorage()->IsValid());
           EXPECT_NE(r.config->GetLastDefDownloadError(), 0);
           TObjectPtr<TToolbarDefinition> loaded(r.module->LoadDefinition());
           EXPECT_EQ(loaded->Caption(), "Vandrel");
         }},
        Quiet(60001),
        WithFlags({240001,
                   {"toolbar.xml"},
                   DefinitionRefreshed("*/pellandra/toolbar.xml"),
                   false,
                   false,
                   [](Rig& r) {
                     EXPECT_TRUE(UserStorage()->IsValid());
                     TObjectPtr<TToolbarDefinition> loaded(r.module->LoadDefinition());
                     EXPECT_EQ(loaded->Caption(), "Friss");
                   }},
                  true, false)}});
  // The user's copy includes tobb/a.xml, which the shipped storage lacks. After the revert, only
  // the shipped inc.xml, expired after 60 s, is fetched and committed, and the old error time is
  // not replaced.
  rows.push_back(
      {"AfterARevertTheIncludesCheckedAreTheShippedDefinitionsOwn",
       [](Rig& r) {
         WriteWholeFile(kFolder + "\\.files", "toolbar.xml=" + r.Url("toolbar.xml") +
                                                  "\r\ninc.xml=" + r.Url("inc.xml") +
                                                  "\r\nbuttons.bmp=" + r.Url("buttons.bmp") + "\r\n");
         r.Ship("", "<INCLUDE src=\"inc.xml\" refresh=\"60\"/>");
         WriteWholeFile(kFolder + "\\inc.xml", "<TOOLBAR><SEPARATOR/></TOOLBAR>");
         // The shipped include is dated at virtual time 0, so it is past its 60 s refresh at 62 s.
         r.DateOnVirtualClock(HostFolder(r.machine) + "/inc.xml");
         r.server.On("/pellandra/inc.xml", HttpScriptedResponse::Ok("<TOOLBAR><SEPARATOR/><SEPARATOR/></TOOLBAR>"));
         // The user's copy has an include of its own, which the shipped storage does not hold.
         r.StoreUser("toolbar.xml", "<TOOLBAR " + kGuidAttr +
                                        " caption=\"Sajat\"><INCLUDE src=\"tobb/a.xml\" refresh=\"60\"/></TOOLBAR>");
         r.StoreUser("tobb/a.xml", "<TOOLBAR><SEPARATOR/></TOOLBAR>");
         UserStorage()->Validate();
         r.config->SetLastDefDownloadSuccess(Now() - 8);
         r.config->SetLastDefDownloadError(Now() - 8 + 1.0 / 24);
       },
       {WithFlags({62000,
                   {"inc.xml"},
                   {{0, "Definition revert timeout elapsed. Trying to revert..."},
                    {0, "Definition reverted."},
                    {0, "Include \"inc.xml\" expired (local date: *). Updating..."},
                    {0, "Updating file \"inc.xml\"..."},
                    {0, "File \"inc.xml\" updated"},
                    {0, "Include \"inc.xml\" updated."}},
                   false,
                   false,
                   [](Rig& r) {
                     EXPECT_TRUE(UserStorage()->IsValid());
                     EXPECT_EQ(r.UserFile("inc.xml"), "<TOOLBAR><SEPARATOR/><SEPARATOR/></TOOLBAR>");
                     // The last error is still the one set 8 days back, so it is more than a day
                     // old.
                     EXPECT_TRUE(r.config->GetLastDefDownloadError() < Now() - 1);
                   }},
                  true, false)}});
  // An include given as an absolute local path outside both storages is neither fetched nor
  // rewritten, after 62 s or after 30 days more.
  rows.push_back({"AnIncludeOfALocalFileOutsideTheStoragesIsNeverRefreshed",
                  [](Rig& r) {
                    CreateDirectoryA("C:\\Outside", nullptr);
                    WriteWholeFile("C:\\Outside\\inc.xml", "<TOOLBAR><SEPARATOR/></TOOLBAR>");
                    r.StoreUser("toolbar.xml", "<TOOLBAR " + kGuidAttr +
                                                   " caption=\"Sajat\"><INCLUDE src=\"C:\\Outside\\inc.xml\" "
                                                   "refresh=\"60\"/></TOOLBAR>");
                    UserStorage()->Validate();
                  },
                  {Quiet(62000,
                         [](Rig&) {
                           EXPECT_EQ(ReadWholeFile("C:\\Outside\\inc.xml"), "<TOOLBAR><SEPARATOR/></TOOLBAR>");
                           EXPECT_TRUE(UserStorage()->IsValid());
                         }),
                   Quiet(30 * kDay)}});
  // After FreeStorages the cycle fetches only the feed. The due revert, the definition source and
  // the include are all left alone, at 62 s and 30 s later.
  rows.push_back({"WithoutItsStoragesTheWorkerChecksFeedsOnly",
                  [](Rig& r) {
                    r.Ship("src=\"" + r.Url("toolbar.xml") + "\"",
                           "<feed id=\"hirek\" src=\"" + r.Url("rss.xml") + "\"/><INCLUDE src=\"inc.xml\"/>");
                    WriteWholeFile(kFolder + "\\.files",
                                   "toolbar.xml=" + r.Url("toolbar.xml") + "\r\ninc.xml=" + r.Url("inc.xml") + "\r\n");
                    WriteWholeFile(kFolder + "\\inc.xml", "<TOOLBAR><SEPARATOR/></TOOLBAR>");
                    r.server.On("/pellandra/rss.xml", HttpScriptedResponse::Ok(kRss));
                    r.server.On("/pellandra/toolbar.xml", HttpScriptedResponse::Ok(NewDefinition("")));
                    r.server.On("/pellandra/inc.xml", HttpScriptedResponse::Ok("<TOOLBAR/>"));
                    r.config->SetLastDefDownloadSuccess(Now() - 8);
                    r.config->SetLastDefDownloadError(Now() - 8 + 1.0 / 24);
                    FreeStorages();  // as when their folders could not be made
                  },
                  {WithFlags({62000, {"rss.xml"}, kFeedStored}, false, true), Quiet(30001)}});
  return rows;
}

// The parameter is a row index and the debug log switch.
class WorkerCycleTable : public ::testing::TestWithParam<std::tuple<int, bool>> {
 protected:
  void TearDown() override { rig_.Stop(); }
  Rig rig_;
};

TEST_P(WorkerCycleTable, Row) {
  auto [index, debugLog] = GetParam();
  // A copy of the row, since Rows() returns a temporary vector.
  const Row row = Rows()[size_t(index)];
  rig_.Start();
  rig_.StartModule(debugLog);
  row.setup(rig_);
  // Discards any lines written while starting up and during setup, so step 0 sees only its cycle's
  // lines.
  rig_.NewLogLines();
  for (size_t s = 0; s < row.steps.size(); ++s) {
    const Step& step = row.steps[s];
    SCOPED_TRACE("step " + std::to_string(s));
    // The before hook runs ahead of the clock move and the cycle.
    if (step.before) step.before(rig_);
    rig_.Cycle(step.advanceMs);
    EXPECT_EQ(rig_.NewRequests(), step.requests);
    std::vector<std::string> lines = rig_.NewLogLines();
    Lines expected;
    for (const Line& line : step.log)
      if (debugLog || line.level == 2) expected.push_back(line);
    // Counts must match and each line must match the pattern at the same position. On failure the
    // actual lines are printed.
    bool same = lines.size() == expected.size();
    for (size_t i = 0; same && i < lines.size(); ++i) same = Matches(expected[i].text, lines[i]);
    std::string shown;
    for (const std::string& line : lines) shown += "\n  " + line;
    EXPECT_TRUE(same) << "log lines:" << shown;
    auto [def, feed] = rig_.Signals();
    EXPECT_EQ(def, step.defChanged);
    EXPECT_EQ(feed, step.feedChanged);
    // The check runs last, after the requests, log and flags have been compared.
    if (step.check) step.check(rig_);
  }
}

std::string RowName(const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
  // Runs with the debug log off get a suffix, so both runs of a row have distinct names.
  return std::string(Rows()[size_t(std::get<0>(info.param))].name) + (std::get<1>(info.param) ? "" : "_DebugLogOff");
}

INSTANTIATE_TEST_SUITE_P(Cycles, WorkerCycleTable,
                         ::testing::Combine(::testing::Range(0, int(Rows().size())), ::testing::Bool()), RowName);

// Starts with the bare shipped definition and the debug log on. Each test adds its own files and
// routes.
class WorkerCycle : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.Start();
    rig_.StartModule(true);
  }
  void TearDown() override { rig_.Stop(); }
  Rig rig_;
};

// With a success 9 days ago and an error 8 days ago, 21 cycles 30,001 ms apart never revert. The
// include, refresh 300 s, is fetched at cycle 10 (300,010 ms) and cycle 20 (600,020 ms) only.
TEST_F(WorkerCycle, AnOldFailureNoLongerRevertsOnceIncludesAreUpdatedSoTheyAreFetchedOncePerPeriod) {
  // The shipped definition has no source and one include refreshed every 300 s; its last download failed
  // eight days ago, after a success nine days ago.
  WriteWholeFile(kFolder + "\\.files", "toolbar.xml=" + rig_.Url("toolbar.xml") + "\r\ninc.xml=" + rig_.Url("inc.xml") +
                                           "\r\nbuttons.bmp=" + rig_.Url("buttons.bmp") + "\r\n");
  rig_.Ship("", "<INCLUDE src=\"inc.xml\" refresh=\"300\"/>");
  WriteWholeFile(kFolder + "\\inc.xml", "<TOOLBAR><SEPARATOR/></TOOLBAR>");
  // Dated at virtual time 0, so its 300 s period runs from the start of the virtual clock.
  rig_.DateOnVirtualClock(HostFolder(rig_.machine) + "/inc.xml");
  rig_.server.On("/pellandra/inc.xml", HttpScriptedResponse::Ok("<TOOLBAR><SEPARATOR/><SEPARATOR/></TOOLBAR>"));
  rig_.config->SetLastDefDownloadSuccess(Now() - 9);
  rig_.config->SetLastDefDownloadError(Now() - 8);
  rig_.NewLogLines();
  std::vector<int> downloads;  // the cycles that fetched the include
  int reverts = 0;
  for (int cycle = 0; cycle <= 20; ++cycle) {
    rig_.Cycle(cycle == 0 ? 0 : 30001);
    for (const std::string& t : rig_.NewRequests()) {
      EXPECT_EQ(t, "inc.xml");
      downloads.push_back(cycle);
    }
    // Every line containing "revert" is counted, whatever its level.
    for (const std::string& line : rig_.NewLogLines()) reverts += line.find("revert") != std::string::npos;
  }
  EXPECT_EQ(downloads, (std::vector<int>{10, 20})) << "one download per refresh period: at 300 s and 600 s";
  EXPECT_EQ(reverts, 0);
  EXPECT_TRUE(UserStorage()->IsValid());
  EXPECT_EQ(rig_.UserFile("inc.xml"), "<TOOLBAR><SEPARATOR/><SEPARATOR/></TOOLBAR>");
  EXPECT_NE(rig_.config->GetLastIncludeUpdateSuccess(), 0);
}

// The user's copy: a root without source whose include, refreshed every minute, gets an image list.
class WorkerCycleNewImage : public WorkerCycle {
 protected:
  // Runs a first cycle at virtual time 0 and drains its requests and log, so each test begins with
  // the include 60 s from due.
  void SetUp() override {
    WorkerCycle::SetUp();
    rig_.StoreUser("toolbar.xml",
                   "<TOOLBAR " + kGuidAttr + " caption=\"Sajat\"><INCLUDE src=\"inc.xml\" refresh=\"60\"/></TOOLBAR>");
    rig_.StoreUser("inc.xml", kOld);
    UserStorage()->Validate();
    rig_.server.On("/pellandra/inc.xml", HttpScriptedResponse::Ok(kNew));
    rig_.Cycle(0);
    rig_.NewRequests();
    rig_.NewLogLines();
  }
  // The controls of the definition loaded from the user storage.
  int LoadedIncludeControls() {
    // Loading fails the test unless the caption is the user's, so the count comes from the user
    // storage.
    TObjectPtr<TToolbarDefinition> loaded(rig_.module->LoadDefinition());
    EXPECT_EQ(loaded->Caption(), "Sajat");
    auto* include = DynamicAs<TToolbarIncludeControl>(loaded->Controls()->Items(0));
    // -1 when the first control is not an include. The tests expect 1 for kOld and 2 for kNew.
    return include ? include->IncludeDefinition()->Controls()->Count() : -1;
  }
  const std::string kOld = "<TOOLBAR><SEPARATOR/></TOOLBAR>";
  const std::string kNew =
      "<TOOLBAR><IMAGELIST id=\"uj\" src=\"uj.bmp\"/>"
      "<BUTTON caption=\"Uj\" imagelist=\"uj\" imageindex=\"0\" action=\"none\"/><SEPARATOR/></TOOLBAR>";
};

// The image named by the new include is fetched in the same cycle as the include, before the
// commit. The broadcast is sent, and the committed storage loads the new include.
TEST_F(WorkerCycleNewImage, IsFetchedBeforeTheIncludeIsCommittedAndTheCommittedStorageLoads) {
  rig_.server.On("/pellandra/uj.bmp", HttpScriptedResponse::Ok(ReadWholeFile(kFolder + "\\buttons.bmp")));
  rig_.Cycle(62000);
  EXPECT_EQ(rig_.NewRequests(), (Targets{"inc.xml", "uj.bmp"}));
  EXPECT_EQ(rig_.Signals().first, true);
  EXPECT_EQ(rig_.UserFile("inc.xml"), kNew);
  EXPECT_EQ(LoadedIncludeControls(), 2);
}

// A 404 for the image ends the cycle with an exception line. The old include stays committed, the
// storage stays valid, no broadcast is sent, and the include success time stays zero.
TEST_F(WorkerCycleNewImage, MissingOnTheServerCommitsNothing) {
  rig_.server.On("/pellandra/uj.bmp", HttpScriptedResponse::Status(404));
  rig_.Cycle(62000);
  EXPECT_EQ(rig_.NewRequests(), (Targets{"inc.xml", "uj.bmp"}));
  std::vector<std::string> lines = rig_.NewLogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(Matches("Exception (*) in workerthread: *", lines.back())) << lines.back();
  EXPECT_EQ(rig_.Signals().first, false);
  EXPECT_EQ(rig_.UserFile("inc.xml"), kOld);
  EXPECT_TRUE(UserStorage()->IsValid());
  EXPECT_EQ(LoadedIncludeControls(), 1);
  EXPECT_NE(rig_.config->GetLastDefDownloadError(), 0);
  EXPECT_EQ(rig_.config->GetLastIncludeUpdateSuccess(), 0);
}

}  // namespace
