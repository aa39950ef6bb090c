// The surfaces of top-level windows and the drawing log.
#include "platform/winapi/WindowSurfaces.h"

#include <algorithm>
#include <deque>
#include <map>

#include "platform/runtime/Format.h"
#include "platform/winapi/Brushes.h"
#include "platform/winapi/Windows.h"
#include "platform/winapi/gdi32/Raster.h"

namespace {

// Once the log holds this many lines, LogCall drops the oldest line for each new one.
constexpr size_t kLogLines = 4096;

// byWindow holds one surface per top-level window, keyed by that window's handle. SurfaceFor
// creates entries and ReleaseWindowSurface removes them. log holds the drawing log lines, oldest
// first.
struct Surfaces {
  std::map<HWND, std::unique_ptr<BitmapObject>> byWindow;
  std::deque<std::string> log;
};

// Guarded by the drawing lock.
Surfaces& S() {
  // Never deleted, so it stays usable during static destruction. Callers must hold DrawLock.
  static Surfaces* s = new Surfaces;
  return *s;
}

// This counter is per thread and can nest. QuietLog and QuietDrawingLog raise it for their
// lifetime, and LogCall records nothing while it is above zero.
thread_local int t_quiet = 0;

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // An empty overlap collapses to zero width or height instead of a negative one. {0,0,5,5} with
  // {8,0,10,5} gives left 8, right 8.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Resizes a surface, keeping what overlaps (new parts are white, as an unpainted window).
void Resize(BitmapObject& surface, int width, int height) {
  // The new pixels are built aside, so if Allocate fails the surface keeps its old size and
  // contents.
  BitmapObject fresh;
  fresh.topDown = true;
  if (!fresh.Allocate(width, height, 32)) return;
  std::fill(fresh.data.begin(), fresh.data.end(), uint8_t(0xFF));
  // Only the overlap is copied; the rest of a grown surface stays white.
  for (int y = 0; y < std::min(height, surface.height); ++y)
    for (int x = 0; x < std::min(width, surface.width); ++x) fresh.Put(x, y, surface.Get(x, y));
  // The masks are taken from fresh because the surface now has fresh's 32-bit layout.
  std::copy(std::begin(fresh.masks), std::end(fresh.masks), surface.masks);
  surface.width = fresh.width;
  surface.height = fresh.height;
  surface.data = std::move(fresh.data);
}

}  // namespace

// Callers hold DrawLock. The result is the root's surface, and dx and dy are the offset of the
// window (its whole rect or its client area) inside that surface. clip is the part of the window
// that shows, in surface coordinates.
BitmapObject* SurfaceFor(HWND window, int& dx, int& dy, RECT& clip, bool wholeWindow) {
  HWND root = GetAncestor(window, GA_ROOT);
  RECT rootRect, area;
  if (!root || !GetWindowRect(root, &rootRect)) return nullptr;
  int width = std::max<LONG>(rootRect.right - rootRect.left, 0),
      height = std::max<LONG>(rootRect.bottom - rootRect.top, 0);
  if (wholeWindow) {
    GetWindowRect(window, &area);
    dx = area.left - rootRect.left;
    dy = area.top - rootRect.top;
    clip = RECT{dx, dy, dx + area.right - area.left, dy + area.bottom - area.top};
  } else {
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    GetClientRect(window, &area);
    dx = origin.x - rootRect.left;
    dy = origin.y - rootRect.top;
    // For a root at (10,20) and a client origin at (15,26) with a 10x8 client area, dx is 5, dy is
    // 6 and clip is {5,6,15,14}.
    clip = RECT{dx, dy, dx + area.right, dy + area.bottom};
  }
  clip = Intersect(clip, RECT{0, 0, width, height});
  // A child window shows only inside its parents' client areas.
  const HWND desktop = GetDesktopWindow();
  // The loop stops below the root, so the root's own client area never clips. The root only clips
  // through the surface bounds above.
  for (HWND parent = GetAncestor(window, GA_PARENT); parent && parent != root && parent != desktop;
       parent = GetAncestor(parent, GA_PARENT)) {
    POINT corner{0, 0};
    ClientToScreen(parent, &corner);
    RECT inner;
    GetClientRect(parent, &inner);
    const int px = corner.x - rootRect.left, py = corner.y - rootRect.top;
    clip = Intersect(clip, RECT{px, py, px + inner.right, py + inner.bottom});
  }
  // operator[] inserts an empty slot the first time a root is seen.
  auto& slot = S().byWindow[root];
  if (!slot) {
    slot = std::make_unique<BitmapObject>();
    slot->topDown = true;
    // Starting at 0x0 makes the next line size a new slot (unless the root itself is 0x0).
    slot->width = slot->height = 0;
  }
  // Any change in the root's size resizes the surface and keeps the overlapping pixels. The
  // returned pointer stays the same object until ReleaseWindowSurface erases it.
  if (slot->width != width || slot->height != height) Resize(*slot, width, height);
  return slot.get();
}

LRESULT EraseWithClassBrush(HWND hwnd, HDC dc, HBRUSH brush) {
  // With no class brush this returns 0. Otherwise it returns 1, even when dc is null or
  // GetClientRect fails.
  if (!brush) return 0;
  RECT client;
  if (dc && GetClientRect(hwnd, &client)) {
    // The background fill is kept out of the drawing log.
    QuietLog quiet;
    FillRect(dc, &client, brush);
  }
  return 1;
}

void ReleaseWindowSurface(HWND hwnd) {
  auto lock = DrawLock();
  S().byWindow.erase(hwnd);
}

size_t WindowSurfaceCount() {
  auto lock = DrawLock();
  return S().byWindow.size();
}

QuietLog::QuietLog() { ++t_quiet; }
QuietLog::~QuietLog() { --t_quiet; }
QuietDrawingLog::QuietDrawingLog() { ++t_quiet; }
QuietDrawingLog::~QuietDrawingLog() { --t_quiet; }

void LogCall(const Target& target, const char* call, const std::string& arguments) {
  // Calls whose target has no window, or calls made while this thread is quiet, are not logged.
  // Callers hold DrawLock.
  if (!target.window || t_quiet) return;
  char name[64] = "";
  GetClassNameA(target.window, name, sizeof name);
  // A line reads "call class arguments", for example "FillRect Recorder -5,-5,100,100 #0000FF".
  std::string line = std::string(call) + " " + name;
  if (!arguments.empty()) line += " " + arguments;
  auto& log = S().log;
  if (log.size() == kLogLines) log.pop_front();
  log.push_back(std::move(line));
}

void LogDrawingCall(HDC dc, const std::string& call, const std::string& arguments) {
  auto lock = DrawLock();
  Target t;
  // Only contexts whose Target TargetOf can fill are logged.
  if (TargetOf(FindGdi<DeviceContext>(dc), t)) LogCall(t, call.c_str(), arguments);
}

std::vector<std::string> DrawingLog() {
  auto lock = DrawLock();
  // The lines are copied under the lock, oldest first.
  return std::vector<std::string>(S().log.begin(), S().log.end());
}

void ClearDrawingLog() {
  auto lock = DrawLock();
  S().log.clear();
}

// RectText(0, 0, 2, 2) gives "0,0 2x2".
std::string RectText(int x, int y, int w, int h) { return Format("%d,%d %dx%d", {x, y, w, h}); }

std::string ColorText(COLORREF c) {
  // RGB(1, 2, 3) gives "#010203".
  return Format("#%.2X%.2X%.2X", {int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c))});
}
