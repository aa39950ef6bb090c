// Per-thread queues: posting, sending, retrieval and dispatch, broadcasts and registered messages.
#include "platform/winapi/MessageQueue.h"

#include <algorithm>
#include <atomic>

#include "platform/runtime/Cp1250.h"
#include "platform/winapi/Hooks.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/Windows.h"
#include "platform/winapi/user32/WindowSystem.h"

using namespace winsys;

namespace {

// The caller holds the lock. inFlight counts every queued post or send across all queues, and the
// message point is left zero.
bool PostToQueue(Queue* q, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MSG m{hwnd, msg, wParam, lParam, DWORD(NowMs()), {}};
  q->posted.push_back(m);
  S().inFlight++;
  Wake(q);
  return true;
}

// Copied under the lock so that callers can post to each window afterwards, since PostMessageA
// takes the lock itself.
std::vector<HWND> TopLevelWindows() {
  Guard g(S().lock);
  return S().topLevel;
}

// True when there is no filter or when the filter is the window itself or one of its ancestors,
// walked through parent handles.
bool InFilter(Window* w, HWND filter) {
  if (!filter) return true;
  for (Window* c = w; c; c = c->parent ? FindWindow(c->parent) : nullptr)
    if (c->handle == filter) return true;
  return false;
}

// A range is applied only when lo or hi is nonzero, so 0,0 accepts every message. A filter of -1
// accepts only thread messages, and a real filter rejects messages whose window no longer exists.
bool Matches(const MSG& m, HWND filter, UINT lo, UINT hi) {
  if (lo || hi) {
    if (m.message < lo || m.message > hi) return false;
  }
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(intptr_t(-1))) return m.hwnd == nullptr;
  Window* w = FindWindow(m.hwnd);
  return w && InFilter(w, filter);
}

// One retrieval attempt under the lock; sent messages are handled first.
bool Retrieve(Guard& g, Queue* q, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  while (!q->incoming.empty()) HandleOneIncoming(g, q);
  State& s = S();
  // Posted messages are scanned in arrival order and the first match wins, ahead of quit, paint
  // and timer messages.
  for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
    if (!Matches(*it, filter, lo, hi)) continue;
    *out = *it;
    // Only a removing retrieval takes the message off the queue and counts it as progress; a peek
    // leaves it for the next call.
    if (remove) {
      q->posted.erase(it);
      s.inFlight--;
      s.progress++;
    }
    return true;
  }
  // Quit is reported only when no posted message matches; a non-removing retrieval leaves the flag
  // set.
  if (q->quitPending) {
    *out = MSG{nullptr, WM_QUIT, WPARAM(q->quitCode), 0, DWORD(NowMs()), {}};
    if (remove) q->quitPending = false;
    s.progress++;
    return true;
  }
  // Paint is offered when no range is given or the range covers WM_PAINT, and never for the
  // thread-message filter -1. needsPaint is not cleared here.
  bool paintAllowed = !(lo || hi) || (WM_PAINT >= lo && WM_PAINT <= hi);
  if (paintAllowed && filter != reinterpret_cast<HWND>(intptr_t(-1))) {
    for (auto& [h, w] : s.windows) {
      if (w->threadId != q->threadId || !w->needsPaint || !InFilter(w.get(), filter)) continue;
      bool visible = true;
      // A window counts as visible only when it and every ancestor carry WS_VISIBLE.
      for (Window* c = w.get(); c; c = c->parent ? FindWindow(c->parent) : nullptr)
        if (!(c->style & WS_VISIBLE)) visible = false;
      if (!visible) continue;
      *out = MSG{h, WM_PAINT, 0, 0, DWORD(NowMs()), {}};
      s.progress++;
      return true;
    }
  }
  bool timerAllowed = !(lo || hi) || (WM_TIMER >= lo && WM_TIMER <= hi);
  if (timerAllowed) {
    uint64_t now = NowMs();
    Timer* best = nullptr;
    // Among expired timers, the one with the earliest due time is chosen.
    for (Timer& t : q->timers) {
      if (t.due > now) continue;
      // With a window filter, only timers of windows inside it qualify; with filter -1, only
      // thread timers with no window do.
      if (filter && filter != reinterpret_cast<HWND>(intptr_t(-1))) {
        Window* w = t.hwnd ? FindWindow(t.hwnd) : nullptr;
        if (!w || !InFilter(w, filter)) continue;
      } else if (filter && t.hwnd) {
        continue;
      }
      if (!best || t.due < best->due) best = &t;
    }
    if (best) {
      *out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), DWORD(now), {}};
      // Removal reschedules the timer, so elapse 100 retrieved at 1000 is next due at 1100. A peek
      // leaves it due.
      if (remove) best->due = now + best->elapse;
      s.progress++;
      return true;
    }
  }
  return false;
}

// Null and -1 are always accepted; any other filter must name an existing window.
bool ValidFilter(HWND filter) {
  if (!filter || filter == reinterpret_cast<HWND>(intptr_t(-1))) return true;
  return FindWindow(filter) != nullptr;
}

// After retrieval: the WH_GETMESSAGE hooks may rewrite the message.
void AfterRetrieve(MSG* msg, bool remove) {
  // The hooks run without the lock and may change *msg; the possibly rewritten message becomes the
  // one GetMessageTime and GetMessagePos report.
  RunHooks(WH_GETMESSAGE, HC_ACTION, remove ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(msg), nullptr);
  Guard g(S().lock);
  CurrentQueue(g)->lastMessage = *msg;
}

}  // namespace

namespace {
// Atomic so that it can be set and read without the window-system lock.
std::atomic<TBroadcastForwarder> g_forwarder{nullptr};
}  // namespace

void SetBroadcastForwarder(TBroadcastForwarder forwarder) { g_forwarder.store(forwarder); }

void DeliverBroadcast(const std::string& name, WPARAM wParam, LPARAM lParam) {
  // Only a window of a process that registered the name can tell the message apart; names nobody here
  // registered are dropped, so that what other processes broadcast never fills this process's table.
  UINT msg = 0;
  {
    std::string key = name;
    // Uppercased byte by byte in code page 1250, as RegisterWindowMessageA does, so the lookup
    // ignores case.
    for (char& c : key) c = char(cp1250::ToUpperByte(static_cast<unsigned char>(c)));
    Guard g(S().lock);
    auto it = S().atoms.find(key);
    if (it != S().atoms.end()) msg = it->second;
  }
  if (!msg) return;
  // Posting happens after the lock is released, because PostMessageA takes it again.
  for (HWND h : TopLevelWindows()) PostMessageA(h, msg, wParam, lParam);
}

// A broadcast posts to each top-level window and returns TRUE. Registered messages, numbered from
// MAXINTATOM upward, are also passed by name to the forwarder.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : TopLevelWindows()) PostMessageA(h, msg, wParam, lParam);
    TBroadcastForwarder forward = g_forwarder.load();
    if (forward && msg >= MAXINTATOM) {
      std::string name;
      {
        Guard g(S().lock);
        // Registered ids index atomNames from MAXINTATOM, so MAXINTATOM+2 names atomNames[2]. Ids
        // past the table forward nothing.
        if (msg - MAXINTATOM < S().atomNames.size()) name = S().atomNames[msg - MAXINTATOM];
      }
      if (!name.empty()) forward(name, wParam, lParam);
    }
    return TRUE;
  }
  Guard g(S().lock);
  // A null window posts a thread message to the caller's own queue, creating it if needed.
  if (!hwnd) return PostToQueue(CurrentQueue(g), nullptr, msg, wParam, lParam);
  Window* w = FindWindow(hwnd);
  Queue* q = w ? FindQueue(w->threadId) : nullptr;
  // Fails both for an unknown handle and for a window whose thread has no queue.
  if (!q) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return PostToQueue(q, hwnd, msg, wParam, lParam);
}

BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  Guard g(S().lock);
  // The calling thread gets its queue made on demand; any other thread must already have one.
  Queue* q = threadId == ::GetCurrentThreadId() ? CurrentQueue(g) : FindQueue(threadId);
  if (!q) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return PostToQueue(q, nullptr, msg, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  Guard g(S().lock);
  Queue* q = CurrentQueue(g);
  // Quit is a flag, not a posted message, so a second call only replaces the exit code.
  q->quitPending = true;
  q->quitCode = exitCode;
  Wake(q);
}

namespace {

// Queues a send for another thread. Without `wait` returns at once.
LRESULT SendAcross(Guard& g, Queue* target, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool wait) {
  State& s = S();
  Queue* self = CurrentQueue(g);
  auto m = std::make_shared<SentMessage>(SentMessage{hwnd, msg, wParam, lParam});
  // Only a waiting send records its sender, so Complete wakes nobody for a notify send.
  if (wait) m->sender = self;
  target->incoming.push_back(m);
  s.inFlight++;
  Wake(target);
  if (!wait) return 0;
  // While waiting, sends addressed to this thread are handled, so two threads sending to each other
  // cannot deadlock.
  while (!m->done) {
    if (!self->incoming.empty()) {
      HandleOneIncoming(g, self);
      continue;
    }
    // The wake count taken before waiting lets any wake after this point end the wait, even one
    // that is not for this send.
    uint64_t seen = self->wakeSignals;
    EnterWait(g, self, Activity::SendWait);
    self->cv.wait(g, [&] { return m->done || !self->incoming.empty() || self->wakeSignals != seen; });
    LeaveWait(self);
  }
  return m->result;
}

}  // namespace

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    // Each window's result is dropped and the broadcast returns 0.
    for (HWND h : TopLevelWindows()) SendMessageA(h, msg, wParam, lParam);
    return 0;
  }
  Guard g(S().lock);
  Window* w = FindWindow(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->threadId != ::GetCurrentThreadId()) {
    Queue* target = FindQueue(w->threadId);
    // A target thread without a queue yields 0 with no error set.
    if (!target) return 0;
    return SendAcross(g, target, hwnd, msg, wParam, lParam, true);
  }
  // Released before the window procedure runs, because it may post, send or retrieve and take the
  // lock again.
  g.unlock();
  return DeliverSent(hwnd, msg, wParam, lParam, true);
}

BOOL SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : TopLevelWindows()) SendNotifyMessageA(h, msg, wParam, lParam);
    return TRUE;
  }
  Guard g(S().lock);
  Window* w = FindWindow(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->threadId != ::GetCurrentThreadId()) {
    Queue* target = FindQueue(w->threadId);
    // A notify send to another thread is queued without waiting, and TRUE is returned even when
    // that thread has no queue.
    if (target) SendAcross(g, target, hwnd, msg, wParam, lParam, false);
    return TRUE;
  }
  g.unlock();
  DeliverSent(hwnd, msg, wParam, lParam, true);
  return TRUE;
}

BOOL InSendMessage() {
  Guard g(S().lock);
  // handlingSend is raised only while a send from another thread is handled, so a same-thread
  // SendMessageA does not count.
  return CurrentQueue(g)->handlingSend > 0;
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  {
    Guard g(S().lock);
    Queue* q = CurrentQueue(g);
    // An unknown filter window returns -1 rather than FALSE.
    if (!ValidFilter(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    while (!Retrieve(g, q, msg, hwnd, filterMin, filterMax, true)) {
      uint64_t seen = q->wakeSignals;
      EnterWait(g, q, Activity::Waiting);
      uint64_t due;
      bool virt = VirtualMode();
      // Outside virtual mode, the wait is capped at the next timer's due time, so due 1500 at now
      // 1200 waits at most 300 ms. In virtual mode, only a wake ends it.
      if (!virt && NextTimerDeadline(q, &due)) {
        uint64_t now = NowMs();
        if (due > now) q->cv.wait_for(g, std::chrono::milliseconds(due - now), [&] { return q->wakeSignals != seen; });
      } else {
        q->cv.wait(g, [&] { return q->wakeSignals != seen; });
      }
      LeaveWait(q);
    }
  }
  AfterRetrieve(msg, true);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  bool remove = removeFlags & PM_REMOVE;
  {
    Guard g(S().lock);
    Queue* q = CurrentQueue(g);
    if (!Retrieve(g, q, msg, hwnd, filterMin, filterMax, remove)) {
      if (removeFlags & PM_NOYIELD) return FALSE;
      // Unless PM_NOYIELD is given, a failed first try yields once to virtual time and tries again
      // only if that yield reports success.
      if (!YieldToVirtualTime(g, q) || !Retrieve(g, q, msg, hwnd, filterMin, filterMax, remove)) return FALSE;
    }
  }
  AfterRetrieve(msg, remove);
  return TRUE;
}

BOOL WaitMessage() {
  Guard g(S().lock);
  Queue* q = CurrentQueue(g);
  uint64_t seen = q->wakeSignals;
  while (true) {
    while (!q->incoming.empty()) HandleOneIncoming(g, q);
    // Anything retrievable ends the wait; nothing is removed.
    if (!q->posted.empty() || q->quitPending) return TRUE;
    uint64_t due;
    if (NextTimerDeadline(q, &due) && due <= NowMs()) return TRUE;
    for (auto& [h, w] : S().windows)
      if (w->threadId == q->threadId && w->needsPaint && (w->style & WS_VISIBLE)) return TRUE;
    // A wake that came during the checks restarts them instead of waiting.
    if (q->wakeSignals != seen) {
      seen = q->wakeSignals;
      continue;
    }
    EnterWait(g, q, Activity::Waiting);
    if (!VirtualMode() && NextTimerDeadline(q, &due)) {
      uint64_t now = NowMs();
      if (due > now) q->cv.wait_for(g, std::chrono::milliseconds(due - now), [&] { return q->wakeSignals != seen; });
    } else {
      q->cv.wait(g, [&] { return q->wakeSignals != seen; });
    }
    LeaveWait(q);
  }
}

DWORD GetQueueStatus(UINT flags) {
  Guard g(S().lock);
  Queue* q = CurrentQueue(g);
  DWORD status = 0;
  if (!q->posted.empty()) status |= QS_POSTMESSAGE;
  if (!q->incoming.empty()) status |= QS_SENDMESSAGE;
  uint64_t due;
  if (NextTimerDeadline(q, &due) && due <= NowMs()) status |= QS_TIMER;
  for (auto& [h, w] : S().windows)
    if (w->threadId == q->threadId && w->needsPaint) status |= QS_PAINT;
  // The matching bits go in both words, so QS_POSTMESSAGE pending and requested appears in the
  // high and low words alike. Paint counts regardless of visibility.
  return (status & flags) << 16 | (status & flags);
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) {
    // A thread timer that carries a procedure is dispatched by calling it with a null window.
    if (msg && msg->message == WM_TIMER && msg->lParam) {
      reinterpret_cast<TIMERPROC>(msg->lParam)(nullptr, WM_TIMER, msg->wParam, DWORD(NowMs()));
    }
    return 0;
  }
  WNDPROC proc;
  {
    Guard g(S().lock);
    Window* w = FindWindow(msg->hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (msg->message == WM_TIMER && msg->lParam) {
      // The timer may have been killed since it was retrieved.
      bool alive = false;
      if (Queue* q = FindQueue(w->threadId))
        for (Timer& t : q->timers)
          if (t.hwnd == msg->hwnd && t.id == msg->wParam) alive = true;
      g.unlock();
      // The timer procedure is called outside the lock, and only when the timer still exists on
      // the owning thread's queue.
      if (alive) reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, DWORD(NowMs()));
      return 0;
    }
    proc = w->proc;
  }
  // The procedure is read under the lock and called without it.
  return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

DWORD GetMessageTime() {
  Guard g(S().lock);
  return CurrentQueue(g)->lastMessage.time;
}

LONG GetMessagePos() {
  Guard g(S().lock);
  const POINT& p = CurrentQueue(g)->lastMessage.pt;
  // x fills the low word and y the high word, each cut to 16 bits.
  return LONG(MAKELONG(WORD(p.x), WORD(p.y)));
}

UINT RegisterWindowMessageA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& s = S();
  Guard g(s.lock);
  std::string key = name;
  // The key is case-folded in code page 1250, so names differing only in case share one id, while
  // atomNames keeps the first spelling for forwarding.
  for (char& c : key) c = char(cp1250::ToUpperByte(static_cast<unsigned char>(c)));
  auto it = s.atoms.find(key);
  if (it != s.atoms.end()) return it->second;
  // At most 0x4000 names are registered; the next one fails with ERROR_NOT_ENOUGH_MEMORY.
  if (s.atomNames.size() >= 0x4000) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // Ids are handed out in registration order, starting at MAXINTATOM.
  UINT id = MAXINTATOM + UINT(s.atomNames.size());
  s.atomNames.push_back(name);
  s.atoms[key] = id;
  return id;
}
