// The window system's state and each thread's queue: made on first use, removed with its thread, woken when
// something is queued; the delivery of sent messages and the calls of hook procedures.
#include "platform/winapi/MessageQueue.h"

#include <unistd.h>

#include <algorithm>

#include "platform/runtime/Sync.h"
#include "platform/winapi/Hooks.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/Windows.h"
#include "platform/winapi/user32/WindowSystem.h"

namespace winsys {

// Allocated once and never freed, so the state stays reachable during exit.
State& S() {
  static State* state = new State;
  return *state;
}

namespace {

void RemoveThreadState(Queue* q);

// As a thread_local, its destructor runs when the thread ends and removes that thread's queue and
// windows.
struct QueueHolder {
  Queue* queue = nullptr;
  ~QueueHolder() {
    if (queue) RemoveThreadState(queue);
  }
};
thread_local QueueHolder t_queue;

// A dying thread: its windows vanish without messages, sends waiting on it return 0, its hooks go.
void RemoveThreadState(Queue* q) {
  State& s = S();
  Guard g(s.lock);
  // Handles are collected first so that no window is removed while s.windows is being walked.
  std::vector<HWND> doomed;
  for (auto& [h, w] : s.windows)
    if (w->threadId == q->threadId) doomed.push_back(h);
  for (HWND h : doomed) RemoveWindowSilently(h);
  // Every pending send is completed with 0, which wakes any sender waiting on it.
  for (const std::shared_ptr<SentMessage>& m : q->incoming) {
    s.inFlight--;
    Complete(*m, 0);
  }
  q->incoming.clear();
  // Discarded posts are taken off inFlight, as are the sends above.
  s.inFlight -= int64_t(q->posted.size());
  q->posted.clear();
  for (auto& hook : q->hooks) s.hookThreads.erase(hook->handle);
  RemoveParticipant(g, q);
  s.queues.erase(q->threadId);
  delete q;
}

}  // namespace

// The Guard parameter requires the lock to be held. Each thread's queue is created on its first
// call and registered by thread id.
Queue* CurrentQueue(Guard&) {
  if (!t_queue.queue) {
    auto* q = new Queue;
    q->threadId = ::GetCurrentThreadId();
    S().queues[q->threadId] = q;
    t_queue.queue = q;
  }
  return t_queue.queue;
}

Queue* FindQueue(DWORD threadId) {
  auto it = S().queues.find(threadId);
  return it == S().queues.end() ? nullptr : it->second;
}

void Wake(Queue* q) {
  if (!q) return;
  // Waiters compare this counter with the value they saw before waiting, so a wake is not lost
  // between their check and their wait.
  q->wakeSignals++;
  if (q->activity == Activity::Waiting || q->activity == Activity::SendWait) q->activity = Activity::Busy;
  q->cv.notify_all();
}

// Lock held: the send is answered; a waiting sender wakes.
void Complete(SentMessage& m, LRESULT result) {
  m.result = result;
  m.done = true;
  Wake(m.sender);
}

// DepthGuard lowers the depth when the procedure returns or throws. Hooks marked removed are
// dropped only once no hook call on this queue is active.
LRESULT CallHookProc(Queue* q, HOOKPROC proc, int code, WPARAM wParam, LPARAM lParam) {
  struct DepthGuard {
    Queue* q;
    ~DepthGuard() {
      Guard g(S().lock);
      if (--q->hookDepth == 0) std::erase_if(q->hooks, [](const std::shared_ptr<Hook>& h) { return h->removed; });
    }
  } depth{q};
  return proc(code, wParam, lParam);
}

// Only the first live hook of the type is called, with the lock released. Returns false when there
// is none, leaving *result untouched.
bool RunHooks(int type, int code, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  HOOKPROC proc = nullptr;
  Queue* q;
  {
    Guard g(S().lock);
    q = CurrentQueue(g);
    for (auto& hook : q->hooks)
      if (hook->type == type && !hook->removed) {
        proc = hook->proc;
        break;
      }
    if (!proc) return false;
    q->hookDepth++;
  }
  LRESULT r = CallHookProc(q, proc, code, wParam, lParam);
  if (result) *result = r;
  return true;
}

LRESULT DeliverSent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool fromThisThread) {
  CWPSTRUCT cwp{lParam, wParam, msg, hwnd};
  // wParam of the hook is 1 for a send from this thread and 0 for one from another thread.
  RunHooks(WH_CALLWNDPROC, HC_ACTION, fromThisThread ? 1 : 0, reinterpret_cast<LPARAM>(&cwp), nullptr);
  WNDPROC proc;
  {
    Guard g(S().lock);
    Window* w = FindWindow(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    proc = w->proc;
  }
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

void HandleOneIncoming(Guard& g, Queue* q) {
  std::shared_ptr<SentMessage> m = std::move(q->incoming.front());
  q->incoming.pop_front();
  S().inFlight--;
  S().progress++;
  q->handlingSend++;
  // The lock is released during delivery. If the procedure throws, the send is still completed
  // with 0 so that its sender stops waiting, and the exception then propagates.
  g.unlock();
  LRESULT r = 0;
  try {
    r = DeliverSent(m->hwnd, m->msg, m->wParam, m->lParam, false);
  } catch (...) {
    g.lock();
    q->handlingSend--;
    Complete(*m, 0);
    throw;
  }
  g.lock();
  q->handlingSend--;
  Complete(*m, r);
}

}  // namespace winsys

using namespace winsys;

DWORD GetCurrentThreadId() { return CurrentThreadID(); }

DWORD GetCurrentProcessId() { return DWORD(getpid()); }
