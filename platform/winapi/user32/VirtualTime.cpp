// The virtual-time scheduler: decides, under the window system's lock, when the virtual clock moves.
#include "platform/winapi/VirtualTime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
#include <sstream>
#include <thread>

#include "platform/runtime/Clock.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/user32/WindowSystem.h"

using namespace winsys;

namespace {

// Event: the id lets CancelVirtualEvent find one entry, because the schedule is keyed by tick and
// several events can share a tick.
struct Event {
  uint64_t id;
  std::function<void()> run;
};

// Scheduler: the thread-start and wake hooks forward to the free functions below, while Sleep and
// the blocking-wait pair take the window system's lock themselves. g_autoInstall installs the one
// instance during static initialization.
struct Scheduler final : IVirtualScheduler {
  void Sleep(uint32_t ms) override;
  void BeginBlockingWait() override;
  void EndBlockingWait() override;
  uint64_t ThreadStarting() override { return VirtualThreadStarting(); }
  void ThreadStarted(uint64_t ticket) override { VirtualThreadStarted(ticket); }
  void WakeThread(uint32_t threadId) override { VirtualWakeThread(threadId); }
};

// Guarded by the window system's lock.
struct VirtualState {
  // Keyed by the tick each event is due at. emplace on a multimap keeps events with equal ticks in
  // insertion order, so they run in the order they were scheduled.
  std::multimap<uint64_t, Event> events;
  uint64_t nextEventId = 0;
  uint32_t watchdogMs = 10000;
  TVirtualStallHandler stallHandler;
  bool watchdogStarted = false;
  bool runningEvents = false;
  // While this map is not empty, AdvanceOnce refuses to move the clock, so virtual time stands
  // still between VirtualThreadStarting and VirtualThreadStarted.
  std::map<uint64_t, bool> starting;  // tickets of threads about to start
  // One counter serves both thread-start tickets and hold tickets, so a ticket never names both.
  // Tickets start at 1.
  uint64_t nextTicket = 0;
  // Each entry stops the clock until VirtualHoldEnd removes it, or until LapseHolds drops it once
  // it is older than watchdogMs.
  std::map<uint64_t, std::chrono::steady_clock::time_point> holds;  // outside work, by when it began
  // Exceptions of scheduled events, oldest first, until a thread that waits for messages or sleeps raises
  // them; the clock stands still meanwhile.
  std::deque<std::exception_ptr> failures;
  // While this is above zero, the watchdog treats the threads as not waiting and never reports a
  // stall.
  int outsideWaits = 0;  // threads waiting on a real peer, which bounds its own wait
};

VirtualState& V() {
  // The state is created on first use and never deleted, so it outlives static destruction and
  // stays usable from the detached watchdog thread.
  static VirtualState* state = new VirtualState;
  return *state;
}

Scheduler g_scheduler;

const char* ActivityName(Activity a) {
  switch (a) {
    case Activity::Busy: return "busy";
    case Activity::Waiting: return "waiting for messages";
    case Activity::SendWait: return "waiting for a send";
    case Activity::Sleeping: return "sleeping";
    case Activity::Blocked: return "blocked";
  }
  return "?";
}

// Whether a participant (or any queue) keeps the clock still.
bool HoldsClock(const Queue* q) {
  // A queue that is not a participant holds the clock only while posted, sent or quit messages are
  // pending. For a participant it depends on its activity: a busy one always holds; a waiting one
  // holds only with pending messages; one waiting for a send holds only when a sent message
  // arrives; a sleeping or blocked one never holds.
  bool pending = !q->posted.empty() || !q->incoming.empty() || q->quitPending;
  if (!q->participant) return pending;
  switch (q->activity) {
    case Activity::Busy: return true;
    case Activity::Waiting: return pending;
    case Activity::SendWait: return !q->incoming.empty();
    case Activity::Sleeping:
    case Activity::Blocked: return false;
  }
  return true;
}

// The Guard parameter shows that the caller holds the lock. Only participant queues are listed.
std::string Report(Guard&) {
  std::ostringstream out;
  out << "virtual time made no progress at tick " << ClockTickMs() << "\n";
  for (auto& [id, q] : S().queues) {
    if (!q->participant) continue;
    out << "  thread " << id << ": " << ActivityName(q->activity) << ", " << q->posted.size() << " posted, "
        << q->incoming.size() << " sent, " << q->timers.size() << " timers";
    if (q->activity == Activity::Sleeping) out << ", sleeping until " << q->sleepUntil;
    out << "\n";
  }
  out << "  " << V().events.size() << " scheduled events\n";
  if (!V().failures.empty()) out << "  " << V().failures.size() << " failed events not yet raised\n";
  return out.str();
}

// Declared ahead because LapseHolds calls it and AdvanceOnce is defined further down.
void AdvanceWhileIdle(Guard& g);

// Ends the holds older than the watchdog's time-out; true when one lapsed (which counts as progress).
bool LapseHolds(Guard& g, std::chrono::steady_clock::time_point now) {
  VirtualState& v = V();
  bool lapsed = false;
  for (auto it = v.holds.begin(); it != v.holds.end();)
    if (now - it->second >= std::chrono::milliseconds(v.watchdogMs)) {
      it = v.holds.erase(it);
      lapsed = true;
    } else {
      ++it;
    }
  // A lapsed hold bumps progress so the watchdog restarts its count. The clock is then advanced,
  // because that hold may have been the only thing keeping it still.
  if (!lapsed) return false;
  S().progress++;
  if (VirtualMode()) AdvanceWhileIdle(g);
  return true;
}

void WatchdogLoop() {
  // Set to all ones so the first poll always records the current progress as a change. The loop
  // checks every 20 ms of real time. It reports only in virtual mode, when some participant is not
  // busy, no outside wait is open, and progress has not changed for watchdogMs. With the default
  // 10000 ms, that is about 500 polls without change.
  uint64_t lastProgress = ~uint64_t(0);
  auto lastChange = std::chrono::steady_clock::now();
  while (true) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    TVirtualStallHandler handler;
    std::string report;
    {
      Guard g(S().lock);
      auto now = std::chrono::steady_clock::now();
      // When a hold lapses, the poll ends there, because lapsing already counts as progress.
      if (LapseHolds(g, now)) continue;
      bool waiting = false;
      for (auto& [id, q] : S().queues)
        if (q->participant && q->activity != Activity::Busy) waiting = true;
      if (V().outsideWaits > 0) waiting = false;
      if (S().progress != lastProgress || !waiting || ClockMode() != TClockMode::Virtual) {
        lastProgress = S().progress;
        lastChange = now;
        continue;
      }
      if (now - lastChange < std::chrono::milliseconds(V().watchdogMs)) continue;
      // Resetting lastChange means a stall that continues is reported again only after another
      // full time-out.
      lastChange = now;
      report = Report(g);
      handler = V().stallHandler;
    }
    // The handler runs after the lock is released, so it may call back into the window system.
    // With no handler set, the report goes to stderr and the process aborts.
    if (handler) {
      handler(report);
    } else {
      std::fputs(report.c_str(), stderr);
      std::fflush(stderr);
      std::abort();
    }
  }
}

void StartWatchdog(Guard&) {
  // Only one watchdog thread is ever started. It is detached and started on demand when the first
  // thread becomes a participant.
  if (V().watchdogStarted) return;
  V().watchdogStarted = true;
  std::thread(WatchdogLoop).detach();
}

void BecomeParticipant(Guard& g, Queue* q) {
  if (!q->participant) {
    q->participant = true;
    StartWatchdog(g);
  }
}

// Wakes every participant that waits for messages or sleeps, so that one of them raises a failed event.
void WakeWaitersForFailure() {
  for (auto& [id, q] : S().queues) {
    if (!q->participant || (q->activity != Activity::Waiting && q->activity != Activity::Sleeping)) continue;
    // Bumping wakeSignals changes what the wait predicates in Sleep and VirtualWaitBlock compare
    // against, so a notified waiter leaves its wait.
    q->wakeSignals++;
    q->cv.notify_all();
  }
}

// Runs the due events in order with the lock released. An exception ends the run: it waits in `failures`
// for a waiting thread to raise it, and the events after it go back to the schedule at their ticks.
void RunDueEvents(Guard& g, std::vector<std::pair<uint64_t, Event>>& due) {
  VirtualState& v = V();
  // The flag is set before the lock is released. Any AdvanceOnce call made meanwhile, including
  // one from inside an event, then returns false instead of starting a second batch.
  v.runningEvents = true;
  g.unlock();
  size_t ran = 0;
  std::exception_ptr failure;
  // The loop stops after the first throw, and `ran` already counts the event that threw. For
  // example, with four due events and index 1 throwing, ran ends at 2: events 2 and 3 are put
  // back, and event 1 is not.
  for (; ran < due.size() && !failure; ++ran) {
    try {
      due[ran].second.run();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  g.lock();
  v.runningEvents = false;
  if (!failure) return;
  v.failures.push_back(failure);
  // Events go back from last to first, each hinted at lower_bound of its tick. Each one lands
  // before events already at that tick, so the survivors keep their order ahead of anything
  // scheduled during the run.
  for (size_t i = due.size(); i > ran; --i)
    v.events.emplace_hint(v.events.lower_bound(due[i - 1].first), due[i - 1].first, std::move(due[i - 1].second));
  WakeWaitersForFailure();
}

// Raises the oldest failed event on the calling thread, which is busy again.
void RaiseEventFailure(Queue* q) {
  VirtualState& v = V();
  if (v.failures.empty()) return;
  std::exception_ptr failure = v.failures.front();
  v.failures.pop_front();
  // The rethrow skips the caller's own cleanup after its wait (for example the end of Sleep). So
  // activity, sleepUntil and progress are reset here, before throwing.
  q->activity = Activity::Busy;
  q->sleepUntil = 0;
  S().progress++;
  std::rethrow_exception(failure);
}

// One step: when nothing holds the clock, wake what is due, or move the clock to the next deadline and
// wake that. Due events run with the lock released. True when something happened.
bool AdvanceOnce(Guard& g) {
  State& s = S();
  VirtualState& v = V();
  // An event batch in flight, an unraised failure, a starting thread or any hold keeps the clock
  // still.
  if (v.runningEvents || !v.failures.empty() || !v.starting.empty() || !v.holds.empty()) return false;
  for (auto& [id, q] : s.queues)
    if (HoldsClock(q)) return false;
  uint64_t now = ClockTickMs();
  bool any = false;
  uint64_t next = 0;
  // Keeps the earliest deadline. `any` is needed because 0 is a valid tick and cannot mark
  // "nothing found".
  auto consider = [&](uint64_t t) {
    if (!any || t < next) next = t;
    any = true;
  };
  for (auto& [id, q] : s.queues) {
    if (!q->participant) continue;
    if (q->activity == Activity::Waiting) {
      uint64_t due;
      if (NextTimerDeadline(q, &due)) consider(due);
    }
    if (q->activity == Activity::Sleeping) consider(q->sleepUntil);
  }
  if (!v.events.empty()) consider(v.events.begin()->first);
  if (!any) return false;
  // Example: at tick 100, with a waiting thread whose timer is due at 150, a sleeper until 130 and
  // an event at 200, next is 130. The clock moves 30 and only the sleeper wakes. When something is
  // already due (next ≤ now), the clock does not move, but progress still counts.
  if (next > now) {
    ClockAdvance(next - now);
    now = ClockTickMs();
  }
  s.progress++;
  for (auto& [id, q] : s.queues) {
    if (!q->participant) continue;
    uint64_t due;
    if (q->activity == Activity::Waiting && NextTimerDeadline(q, &due) && due <= now) Wake(q);
    if (q->activity == Activity::Sleeping && q->sleepUntil <= now) {
      // The woken sleeper becomes Busy, and HoldsClock then holds the clock for it. The next
      // AdvanceOnce stops instead of running the clock past the moment this thread should act.
      q->activity = Activity::Busy;
      q->wakeSignals++;
      q->cv.notify_all();
    }
  }
  std::vector<std::pair<uint64_t, Event>> due;
  // Everything due at or before the new tick is taken out of the schedule while the lock is still
  // held.
  while (!v.events.empty() && v.events.begin()->first <= now) {
    due.emplace_back(v.events.begin()->first, std::move(v.events.begin()->second));
    v.events.erase(v.events.begin());
  }
  if (!due.empty()) RunDueEvents(g, due);
  return true;
}

void AdvanceWhileIdle(Guard& g) {
  while (AdvanceOnce(g)) {
  }
}

void Scheduler::Sleep(uint32_t ms) {
  Guard g(S().lock);
  Queue* q = CurrentQueue(g);
  BecomeParticipant(g, q);
  // The deadline is in virtual ticks. With ms 0 the loop never runs, and the call only counts as
  // progress.
  uint64_t until = ClockTickMs() + ms;
  q->sleepUntil = until;
  while (ClockTickMs() < until) {
    // Set again on each round, because a wake from VirtualWakeThread or AdvanceOnce turns the
    // thread Busy.
    q->activity = Activity::Sleeping;
    // Captured before advancing, so a wake signaled during AdvanceWhileIdle is caught by the
    // predicate rather than slept through.
    uint64_t seen = q->wakeSignals;
    AdvanceWhileIdle(g);
    // It may throw a failed event's exception out of Sleep.
    RaiseEventFailure(q);
    if (ClockTickMs() >= until) break;
    q->cv.wait(g, [&] { return q->wakeSignals != seen || ClockTickMs() >= until; });
  }
  q->activity = Activity::Busy;
  q->sleepUntil = 0;
  S().progress++;
}

void Scheduler::BeginBlockingWait() {
  Guard g(S().lock);
  winsys::BeginBlockingWait(g, CurrentQueue(g));
}

void Scheduler::EndBlockingWait() {
  Guard g(S().lock);
  winsys::EndBlockingWait(CurrentQueue(g));
}

}  // namespace

namespace winsys {

void BeginBlockingWait(Guard& g, Queue* q) {
  // blockDepth counts every nested call. Only the outermost call on a busy participant marks it
  // Blocked, and Blocked does not hold the clock, so time may move meanwhile.
  if (q->blockDepth++ > 0 || !q->participant || q->activity != Activity::Busy) return;
  q->activity = Activity::Blocked;
  if (VirtualMode()) AdvanceWhileIdle(g);
}

void EndBlockingWait(Queue* q) {
  // Busy comes back only when the outermost call ends and the activity is still Blocked. If a wake
  // has already changed it, it is left alone.
  if (q->blockDepth > 0 && --q->blockDepth == 0 && q->activity == Activity::Blocked) q->activity = Activity::Busy;
}

uint64_t NowMs() { return ClockTickMs(); }

bool VirtualMode() { return ClockMode() == TClockMode::Virtual; }

void EnterWait(Guard& g, Queue* q, Activity activity) {
  q->activity = activity;
  // In real mode the activity is recorded but the thread does not join virtual time.
  if (!VirtualMode()) return;
  BecomeParticipant(g, q);
  AdvanceWhileIdle(g);
  // A thread that waits for a send keeps its place in the send; a thread that waits for messages can raise.
  if (activity == Activity::Waiting) RaiseEventFailure(q);
}

void LeaveWait(Queue* q) { q->activity = Activity::Busy; }

void JoinVirtualTime(Guard& g, Queue* q) {
  if (VirtualMode()) BecomeParticipant(g, q);
}

bool YieldToVirtualTime(Guard& g, Queue* q) {
  if (!VirtualMode()) return false;
  BecomeParticipant(g, q);
  uint64_t before = S().progress;
  // The thread counts as Waiting only for the advance, so it holds the clock only if it has
  // pending messages. The result tells whether anything moved.
  q->activity = Activity::Waiting;
  AdvanceWhileIdle(g);
  q->activity = Activity::Busy;
  RaiseEventFailure(q);
  return S().progress != before;
}

void RemoveParticipant(Guard& g, Queue* q) {
  if (!q->participant) return;
  q->participant = false;
  // After leaving, the queue holds the clock only through pending messages. The clock is advanced
  // because this thread may have been what kept it still.
  q->activity = Activity::Busy;
  if (VirtualMode()) AdvanceWhileIdle(g);
}

}  // namespace winsys

void InstallVirtualTime() { SetVirtualScheduler(&g_scheduler); }

namespace {
struct AutoInstall {
  // The scheduler is installed when this file's statics are initialized.
  AutoInstall() { InstallVirtualTime(); }
} g_autoInstall;
}  // namespace

uint64_t ScheduleVirtualEvent(uint64_t atTick, std::function<void()> event) {
  // atTick is absolute. An event whose tick has already passed runs on the next advance. Events
  // run without the lock, on whichever thread advances the clock.
  Guard g(S().lock);
  uint64_t id = ++V().nextEventId;
  V().events.emplace(atTick, Event{id, std::move(event)});
  return id;
}

bool CancelVirtualEvent(uint64_t id) {
  Guard g(S().lock);
  // A linear scan. It returns false for an id that has already run, was cancelled, or is in a
  // batch being run.
  for (auto it = V().events.begin(); it != V().events.end(); ++it)
    if (it->second.id == id) {
      V().events.erase(it);
      return true;
    }
  return false;
}

uint64_t VirtualThreadStarting() {
  Guard g(S().lock);
  uint64_t ticket = ++V().nextTicket;
  V().starting[ticket] = true;
  return ticket;
}

void VirtualThreadStarted(uint64_t ticket) {
  Guard g(S().lock);
  // An unknown or already used ticket does nothing.
  if (!V().starting.erase(ticket)) return;
  Queue* q = CurrentQueue(g);
  JoinVirtualTime(g, q);
  if (VirtualMode()) AdvanceWhileIdle(g);
}

uint64_t VirtualHoldBegin() {
  Guard g(S().lock);
  uint64_t ticket = ++V().nextTicket;
  V().holds[ticket] = std::chrono::steady_clock::now();
  S().progress++;  // the watchdog's time-out runs from here
  return ticket;
}

void VirtualHoldEnd(uint64_t ticket) {
  Guard g(S().lock);
  // An unknown ticket, or one the watchdog already lapsed, does nothing and counts no progress.
  if (!V().holds.erase(ticket)) return;
  S().progress++;
  if (VirtualMode()) AdvanceWhileIdle(g);
}

TVirtualOutsideWait::TVirtualOutsideWait() {
  if (!VirtualMode()) return;
  Guard g(S().lock);
  Queue* q = FindQueue(GetCurrentThreadId());  // a thread without a queue is no participant
  if (!q || !q->participant) return;
  // Tickets start at 1, so a nonzero hold_ means this object took a hold, and the destructor has
  // to undo it.
  hold_ = ++V().nextTicket;
  V().holds[hold_] = std::chrono::steady_clock::now();
  V().outsideWaits++;
  S().progress++;
  winsys::BeginBlockingWait(g, q);
}

TVirtualOutsideWait::~TVirtualOutsideWait() {
  if (!hold_) return;
  Guard g(S().lock);
  V().outsideWaits--;
  // If the watchdog has already lapsed this hold, the erase finds nothing.
  V().holds.erase(hold_);
  if (Queue* q = FindQueue(GetCurrentThreadId())) winsys::EndBlockingWait(q);
  S().progress++;
  if (VirtualMode()) AdvanceWhileIdle(g);
}

void VirtualTimeDetachThread() {
  Guard g(S().lock);
  RemoveParticipant(g, CurrentQueue(g));
}

TVirtualIdleScope::TVirtualIdleScope() : active_(true) {
  Guard g(S().lock);
  winsys::BeginBlockingWait(g, CurrentQueue(g));
}

TVirtualIdleScope::~TVirtualIdleScope() {
  if (!active_) return;
  Guard g(S().lock);
  winsys::EndBlockingWait(CurrentQueue(g));
}

uint64_t VirtualWaitPrepare() {
  Guard g(S().lock);
  Queue* q = CurrentQueue(g);
  JoinVirtualTime(g, q);
  return q->wakeSignals;
}

void VirtualWaitBlock(uint64_t seenWakes, uint64_t deadline, uint32_t realSliceMs) {
  // The real time slice is measured from entry, before the lock is taken.
  auto sliceEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(realSliceMs);
  Guard g(S().lock);
  Queue* q = CurrentQueue(g);
  Activity before = q->activity;
  auto done = [&] { return q->wakeSignals != seenWakes || ClockTickMs() >= deadline; };
  while (!done()) {
    // UINT64_MAX means there is no virtual deadline: the thread is Blocked. Otherwise it sleeps
    // until the deadline, so AdvanceOnce can move the clock up to it.
    if (deadline == UINT64_MAX) {
      q->activity = Activity::Blocked;
    } else {
      q->activity = Activity::Sleeping;
      q->sleepUntil = deadline;
    }
    if (VirtualMode()) AdvanceWhileIdle(g);
    if (done()) break;
    // A zero slice waits with no real limit. Otherwise the wait ends when the slice runs out, even
    // if neither condition was met.
    if (!realSliceMs) {
      q->cv.wait(g, done);
    } else if (!q->cv.wait_until(g, sliceEnd, done)) {
      break;
    }
  }
  // A caller that was inside a blocking wait returns to Blocked. Any other caller returns Busy.
  q->activity = before == Activity::Blocked ? before : Activity::Busy;
  q->sleepUntil = 0;
  S().progress++;
}

void VirtualWakeThread(DWORD threadId) {
  Guard g(S().lock);
  Queue* q = FindQueue(threadId);
  if (!q) return;
  q->wakeSignals++;
  // A sleeping or blocked thread becomes Busy, so it holds the clock until it runs. A waiting
  // thread keeps its activity.
  if (q->activity == Activity::Sleeping || q->activity == Activity::Blocked) q->activity = Activity::Busy;
  q->cv.notify_all();
  S().progress++;
}

void SetVirtualWatchdog(uint32_t timeoutMs, TVirtualStallHandler handler) {
  Guard g(S().lock);
  // Zero selects the 10000 ms default.
  V().watchdogMs = timeoutMs ? timeoutMs : 10000;
  V().stallHandler = std::move(handler);
}
