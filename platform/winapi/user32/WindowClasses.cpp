// Window classes, and the data each window keeps: its longs and extra bytes, its class name, its properties.
#include "platform/winapi/Windows.h"

#include <algorithm>
#include <cstring>

#include "platform/winapi/LastError.h"
#include "platform/winapi/user32/WindowsInternal.h"

using namespace winsys;

namespace winsys {

void RegisterSystemClass(std::once_flag& once, const char* name, WNDPROC proc) {
  // call_once registers the class once per flag. If that registration fails, it is not tried
  // again.
  std::call_once(once, [&] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
  });
}

// The class of that name for the instance: its own, else one without instance or global. Lock held.
WindowClass* FindClass(LPCSTR name, HINSTANCE instance, bool exact) {
  // Class names are compared upper-cased. A class of the same instance wins at once. Otherwise the
  // last class without an instance, or with CS_GLOBALCLASS, is kept as the fallback. exact turns
  // the fallback off.
  WindowClass* fallback = nullptr;
  auto [from, to] = S().classes.equal_range(Upper(name));
  for (auto it = from; it != to; ++it) {
    if (it->second->instance == instance) return it->second.get();
    if (!exact && (!it->second->instance || (it->second->style & CS_GLOBALCLASS))) fallback = it->second.get();
  }
  return fallback;
}

}  // namespace winsys

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& s = S();
  Guard g(s.lock);
  std::string key = Upper(wc->lpszClassName);
  // Duplicates are checked only within the same instance, so the same name may be registered under
  // another instance.
  if (FindClass(wc->lpszClassName, wc->hInstance, true)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto cls = std::make_unique<WindowClass>();
  cls->name = wc->lpszClassName;
  cls->style = wc->style;
  cls->proc = wc->lpfnWndProc;
  // A negative extra-byte count is clamped to 0.
  cls->wndExtra = std::max(0, wc->cbWndExtra);
  cls->instance = wc->hInstance;
  cls->background = wc->hbrBackground;
  // The static counter is guarded by the lock held here. Atoms increase with each registration and
  // are never reused.
  static ATOM nextAtom = 0xC000;
  cls->atom = nextAtom++;
  // The atom is copied out before the move gives up ownership of cls.
  ATOM atom = cls->atom;
  s.classes.emplace(key, std::move(cls));
  return atom;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
  State& s = S();
  Guard g(s.lock);
  WindowClass* cls = FindClass(className, instance, true);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // A class that any window still uses cannot be unregistered.
  for (auto& [h, w] : s.windows)
    if (w->cls == cls) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
  // The erase matches by pointer, because classes of other instances share the same upper-case
  // key.
  std::erase_if(s.classes, [&](const auto& entry) { return entry.second.get() == cls; });
  return TRUE;
}

void winsys::UnregisterModuleClasses(HINSTANCE instance) {
  if (!instance) return;
  State& s = S();
  Guard g(s.lock);
  // Only classes of this instance that no window uses are removed. The others stay registered.
  std::erase_if(s.classes, [&](const auto& entry) {
    if (entry.second->instance != instance) return false;
    for (auto& [h, w] : s.windows)
      if (w->cls == entry.second.get()) return false;
    return true;
  });
}

void vandrel::UnregisterModuleClasses(HINSTANCE instance) { winsys::UnregisterModuleClasses(instance); }

BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* wc) {
  State& s = S();
  Guard g(s.lock);
  WindowClass* cls = FindClass(className, instance, false);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (wc) {
    *wc = WNDCLASSA{};
    wc->style = cls->style;
    wc->lpfnWndProc = cls->proc;
    wc->cbWndExtra = cls->wndExtra;
    wc->hInstance = cls->instance;
    wc->hbrBackground = cls->background;
    wc->lpszClassName = cls->name.c_str();
  }
  return TRUE;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  Guard g(S().lock);
  Window* w = Lookup(g, hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    // Returns the parent for a child window and the owner for any other.
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    // Going through LONG sign-extends the style, so a style with its high bit set comes back
    // negative.
    case GWL_STYLE: return LONG_PTR(LONG(w->style));
    case GWL_EXSTYLE: return LONG_PTR(LONG(w->exStyle));
    case GWLP_USERDATA: return w->userData;
    default:
      // A non-negative index is a byte offset into the extra bytes, and the whole value must fit.
      // For example, with 16 extra bytes and an 8-byte LONG_PTR, offsets 0 to 8 are valid.
      if (index >= 0 && size_t(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR v;
        std::memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Guard g(S().lock);
  Window* w = Lookup(g, hwnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWL_STYLE:
      old = LONG_PTR(LONG(w->style));
      w->style = DWORD(value);
      return old;
    case GWL_EXSTYLE:
      old = LONG_PTR(LONG(w->exStyle));
      w->exStyle = DWORD(value);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    case GWLP_HWNDPARENT:
      old = reinterpret_cast<LONG_PTR>(w->owner);
      // The owner is replaced only for windows without a parent, but the old owner is returned in
      // every case.
      if (!w->parent) w->owner = reinterpret_cast<HWND>(value);
      return old;
    default:
      if (index >= 0 && size_t(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        std::memcpy(&old, w->extra.data() + index, sizeof old);
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        return old;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int size) {
  Guard g(S().lock);
  Window* w = Lookup(g, hwnd);
  if (!w || !buffer || size <= 0) return 0;
  // The name is cut to fit, and the result excludes the terminator. For example, "BUTTON" with
  // size 4 gives "BUT" and returns 3.
  size_t n = std::min(w->className.size(), size_t(size - 1));
  std::memcpy(buffer, w->className.data(), n);
  buffer[n] = 0;
  return int(n);
}

std::string WindowClassName(HWND hwnd) {
  Guard g(S().lock);
  Window* w = FindWindow(hwnd);
  return w ? w->className : std::string();
}

BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
  Guard g(S().lock);
  Window* w = Lookup(g, hwnd);
  if (!w || !name) return FALSE;
  // Property names ignore case, and setting a name again replaces its handle.
  w->props[Upper(name)] = data;
  return TRUE;
}

HANDLE GetPropA(HWND hwnd, LPCSTR name) {
  Guard g(S().lock);
  Window* w = FindWindow(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(Upper(name));
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropA(HWND hwnd, LPCSTR name) {
  Guard g(S().lock);
  Window* w = FindWindow(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(Upper(name));
  if (it == w->props.end()) return nullptr;
  HANDLE h = it->second;
  w->props.erase(it);
  return h;
}
