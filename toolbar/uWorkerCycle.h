// One cycle of the worker thread and its three checks: the feeds, the definition (revert, refresh) and the
// included files. Everything runs on the calling thread; network waits end early once `thread` is asked to
// terminate.
#pragma once
#include <cstdint>

#include "deskband/vekUtils.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Thread.h"
#include "toolbar/uBandModule.h"
#include "toolbar/uParser.h"

class TWorkerCycle {
 public:
  // Neither is owned; `thread` may be null (then nothing terminates the cycle).
  TWorkerCycle(TTessalineDeskBandModule& module, TTessalineConfiguration& configuration, const TThread* thread)
      : module_(module), configuration_(configuration), thread_(thread) {}

  // One cycle: the hold-offs, the online test, the definition loaded, the checks, the broadcasts. Never
  // raises: a failure is logged and holds the next cycles off for 60 s.
  void Run();

  // Whether a feed was stored (at most one per call).
  bool CheckFeeds(TToolbarDefinition& definition);
  bool CheckFeed(TToolbarFeed& feed);
  // Whether a new definition was committed. Nothing is done without the user and download storages.
  bool CheckDefinition(TToolbarDefinition& definition);
  // Whether updated included files were committed.
  bool CheckIncludes(TToolbarDefinition& definition);

  TDateTime LastException() const { return lastException_; }
  TDateTime LastCycle() const { return lastCycle_; }

 private:
  bool Terminating() const { return thread_ && thread_->Terminated(); }
  void RunChecks();
  void RevertIfDue();
  bool RefreshIfDue(TToolbarDefinition& definition);
  void UpdateInclude(TToolbarIncludeControl& include);
  // Parses the root text of the download storage: first, under that storage's lock only, a parse that
  // fetches every file the storage lacks, then the module's load of the storage as a band loads it, which
  // reads only stored files and refuses a definition of another toolbar.
  void ParseAgainstDownloadStorage(const std::string& text);

  TTessalineDeskBandModule& module_;
  TTessalineConfiguration& configuration_;
  const TThread* thread_;
  TDateTime lastException_ = 0;
  TDateTime lastCycle_ = 0;
  bool reverted_ = false;  // whether this cycle's definition check dropped the user's copy
};
