/*
 * Computes elapsed milliseconds between TDateTime values and the timeout tests built on them,
 * reads one registry value into a Variant, and stops a thread by waiting for its end. It also
 * wraps the four activation-context routines of kernel32.dll, which are looked up at run time and
 * cached once, in an object that builds, activates and releases a context for a module's manifest.
 * That object's construction, SetActive and destruction run under one process-wide critical
 * section, and destruction deactivates before it releases the handle. ActCtxModule picks the
 * module whose file name and resource the context reads, and a test may override it before objects
 * are built.
 */
#include "deskband/vekUtils.h"

#include <cmath>
#include <memory>
#include <mutex>

#include "platform/components/RegistryObject.h"
#include "platform/runtime/Sync.h"
#include "platform/winapi/DynamicLibrary.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/Module.h"

// ---- elapsed time ----

int64_t MillisecondsBetween(TDateTime later, TDateTime earlier, bool clamp) {
  // TDateTime counts days, so the difference times 86,400,000 gives milliseconds: half a day apart
  // is 43,200,000 ms. Long double keeps the fraction until the rounding below.
  long double d = (static_cast<long double>(later) - static_cast<long double>(earlier)) * 86400.0L * 1000.0L;
  constexpr long double kLimit = 2147483647.0L, kInt64Limit = 9.2e18L;
  // With clamp the result fits 32 bits, so 30 days (2,592,000,000 ms) becomes 2147483647.
  if (clamp) d = std::fmax(-kLimit, std::fmin(kLimit, d));
  // This keeps the value below 2^63 (about 9.223e18), so the cast to int64_t below is always
  // defined.
  d = std::fmax(-kInt64Limit, std::fmin(kInt64Limit, d));
  return static_cast<int64_t>(std::nearbyintl(d));  // the default rounding: to nearest, halves to even
}

namespace {

// The one elapsed-time test: a start in the future counts from the present when `now` is the clock's.
bool Elapsed(TDateTime start, int64_t timeout, TDateTime now, bool clamp) {
  // Only when the clock is read here is a future start pulled back to the present, which makes the
  // difference 0. With an explicit `now`, the negative difference is compared as it is.
  if (now == -1) {
    now = Now();
    if (now < start) start = now;  // the clock was set back
  }
  // The comparison is strict: with a timeout of 100, exactly 100 ms has not elapsed.
  return MillisecondsBetween(now, start, clamp) > timeout;
}

}  // namespace

bool TimeoutElapsed(TDateTime start, int64_t timeout, TDateTime now) {
  // The clamped difference can never exceed 2147483647 either, so this value could not elapse even
  // without this test.
  if (timeout == kNeverTimeout) return false;
  return Elapsed(start, timeout, now, true);
}

// There is no clamp, so 30 days (2,592,000,000 ms) is compared exactly against the timeout.
bool MoreThanElapsed(TDateTime start, int64_t timeout) { return Elapsed(start, timeout, -1, false); }

// ---- registry read ----

Variant RegReadValue(HKEY root, const std::string& key, const std::string& name, const Variant& defaultValue) {
  Variant result = defaultValue;
  TObjectPtr<TRegistry> registry(TRegistry::Create(KEY_READ));
  registry->SetRootKey(root);
  // A key that cannot be opened, or a value that is absent, returns the default without any read.
  if (!registry->OpenKey(key, false) || !registry->ValueExists(name)) return result;
  // The registry is shared: another process may change the value between the calls below, and any
  // failure then answers the default.
  try {
    switch (registry->GetDataType(name)) {
      case rdString: result = registry->ReadString(name); break;
      case rdInteger: result = Variant(registry->ReadInteger(name)); break;
      case rdBinary: {
        // The max with 0 keeps a negative size from turning into a huge allocation. The string is
        // then cut to the byte count actually read.
        std::string bytes(size_t(std::max(registry->GetDataSize(name), 0)), '\0');
        bytes.resize(size_t(registry->ReadBinaryData(name, bytes.data(), int(bytes.size()))));
        result = bytes;
        break;
      }
      default: break;  // REG_EXPAND_SZ and the other types keep the default
    }
  } catch (const Exception&) {
    // Any exception from a read restores the default, even if a value was partly assigned.
    result = defaultValue;
  }
  return result;
}

// ---- activation contexts ----

namespace {

// All four routines are needed; Complete is false if any lookup failed.
struct ActCtxRoutines {
  decltype(&CreateActCtxA) create = nullptr;
  decltype(&ReleaseActCtx) release = nullptr;
  decltype(&ActivateActCtx) activate = nullptr;
  decltype(&DeactivateActCtx) deactivate = nullptr;
  bool Complete() const { return create && release && activate && deactivate; }
};

// Bound once per process and kept.
const ActCtxRoutines& Routines() {
  // The lambda runs once, on the first call. If kernel32.dll has no handle, all four pointers stay
  // null.
  static const ActCtxRoutines routines = [] {
    ActCtxRoutines r;
    if (HMODULE kernel = GetModuleHandleA("kernel32.dll")) {
      r.create = reinterpret_cast<decltype(r.create)>(GetProcAddress(kernel, "CreateActCtxA"));
      r.release = reinterpret_cast<decltype(r.release)>(GetProcAddress(kernel, "ReleaseActCtx"));
      r.activate = reinterpret_cast<decltype(r.activate)>(GetProcAddress(kernel, "ActivateActCtx"));
      r.deactivate = reinterpret_cast<decltype(r.deactivate)>(GetProcAddress(kernel, "DeactivateActCtx"));
    }
    return r;
  }();
  return routines;
}

// The routines, or the "not supported" exception.
const ActCtxRoutines& Bound() {
  // Throws before the routines are returned, so callers may call them without checking for null.
  CheckActCtxSupported();
  return Routines();
}

// The activation-context unit's lock.
TCriticalSection& UnitLock() {
  // There is one lock for every TEasyContextActivation object.
  static TCriticalSection lock;
  return lock;
}

// Null means ActCtxModule answers HInstance().
HMODULE g_moduleForTesting = nullptr;

}  // namespace

bool ActCtxSupported() { return Routines().Complete(); }

void CheckActCtxSupported() {
  if (!ActCtxSupported()) throw Exception("Activation context routines not supported on this platform");
}

HMODULE ActCtxModule() { return g_moduleForTesting ? g_moduleForTesting : HInstance(); }
void SetActCtxModuleForTesting(HMODULE module) { g_moduleForTesting = module; }

// record_ and source_ are members, so lpSource points into a string that lives as long as the
// object.
void TEasyContextActivation::AfterConstruction() {
  TCriticalSectionGuard guard(UnitLock());
  record_ = ACTCTXA{};
  record_.cbSize = sizeof record_;
  char path[MAX_PATH] = {};
  HMODULE module = ActCtxModule();
  GetModuleFileNameA(module, path, sizeof path);
  switch (manifestType_) {
    case 0:
      source_ = path;
      // Type 0 reads resource 1 from the module itself; lpSource still carries the module's path.
      record_.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
      record_.lpResourceName = MAKEINTRESOURCEA(1);
      record_.hModule = module;
      break;
    case 1: source_ = std::string(path) + ".manifest"; break;
    // Any manifest type other than 0 or 1 fails construction.
    default: throw Exception("Unhandled ManifestType in " + ClassName() + ".Create()");
  }
  record_.lpSource = source_.c_str();
  // On a system without the routines, Bound throws, and construction fails.
  HANDLE handle = Bound().create(&record_);
  created_ = handle != INVALID_HANDLE_VALUE;
  // On failure handle_ stays null, which lets destruction skip the release.
  handle_ = created_ ? handle : nullptr;
}

void TEasyContextActivation::SetActive(bool value) {
  TCriticalSectionGuard guard(UnitLock());
  // Setting the current state again does nothing.
  if (value == active_) return;
  if (value) {
    // An object that was not created ignores activation, and active_ stays false.
    if (!created_) return;
    if (!Bound().activate(handle_, &cookie_)) RaiseLastOSError();
    active_ = true;
  } else if (created_ && active_) {
    // The cookie is the one that ActivateActCtx returned for this object.
    if (!Bound().deactivate(DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION, cookie_)) RaiseLastOSError();
    active_ = false;
  }
}

void TEasyContextActivation::BeforeDestruction() {
  TCriticalSectionGuard guard(UnitLock());
  try {
    SetActive(false);
  } catch (const Exception&) {
    // a context deactivated on the wrong thread cannot be deactivated here; it is released all the same
  }
  // ActCtxSupported is used rather than Bound, so this step raises no "not supported" exception.
  if (handle_ && ActCtxSupported()) Routines().release(handle_);
  handle_ = nullptr;
}

// ---- thread stop ----

void TerminateAndWaitThread(TThread*& thread) {
  TThread* doomed = thread;
  if (!doomed) return;
  // Without this, a thread that ends could free itself before the wait and the Free below.
  doomed->SetFreeOnTerminate(false);
  // The shared pointer keeps the end event alive while the loop waits on it.
  std::shared_ptr<TWaitableEvent> ended = doomed->Handle();
  doomed->Terminate();
  // A suspended thread is not waited on, because it would never reach its end.
  if (!doomed->Suspended())
    for (;;) {
      // On the main thread, pending Synchronize calls are run, so a thread waiting on the main
      // thread can still finish.
      if (IsMainThread()) CheckSynchronize(0);
      // Any result other than a timeout, whether signalled or failed, ends the wait.
      if (ended->WaitFor(100) != wrTimeout) break;
    }
  // The caller's reference is cleared before the object is freed.
  thread = nullptr;
  doomed->Free();
}
