// Pictures of the windows a program shows, one set per step of a walk.
#include <dirent.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/runtime/Format.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/WindowPictures.h"
#include "platform/winapi/Windows.h"
#include "platform/winapi/gdi32/PngWriter.h"

namespace {

// One picture waiting to be saved: name is the WindowWord of the window it came from, taken when
// the picture was kept, and picture is a copy of that window's top-level surface.
struct Kept {
  std::string name;
  std::unique_ptr<BitmapObject> picture;
};

// KeepWindowPicture adds to kept only while on is true. Turning recording off clears kept, and
// SaveWindowPictures empties it, so each picture is written at most once.
struct Recording {
  bool on = false;
  std::vector<Kept> kept;
};

// Guarded by the drawing lock.
Recording& R() {
  // The object is never deleted, so it stays usable even while other statics are being destroyed
  // at exit.
  static Recording* r = new Recording;
  return *r;
}

// Letters, digits, "_" and "-" of a text, other runs as one "-", at most 40 characters.
std::string FileWord(const std::string& text, const char* fallback) {
  std::string out;
  for (unsigned char c : text) {
    // "-" is not in the kept set, so a hyphen in the text becomes a separator like any other
    // character. A leading run adds nothing because out is still empty, and a run inside adds one
    // "-". For example "  Save As..." gives "Save-As".
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (keep)
      out += char(c);
    else if (!out.empty() && out.back() != '-')
      out += '-';
    // The limit can stop on a separator, e.g. 39 letters then a space make 40 characters ending in
    // "-". The loop below trims that hyphen.
    if (out.size() >= 40) break;
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  // Text with no letters or digits, such as "%%%", trims to empty and gives the fallback.
  return out.empty() ? fallback : out;
}

std::string WindowWord(HWND window) {
  char name[64] = "";
  // name starts empty, so a class name that is never written gives the fallback "window".
  GetClassNameA(window, name, sizeof name);
  // The class named "#32768" is filed as "menu"; every other class name goes through FileWord.
  return std::string(name) == "#32768" ? "menu" : FileWord(name, "window");
}

// One more than the highest "NNN-" prefix of a file in the folder.
int NextNumber(const std::string& folder) {
  // next stays 0 when the folder can't be opened or has no numbered files, so the first save uses
  // "000-".
  int next = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      const char* n = e->d_name;
      int value = 0, digits = 0;
      while (digits < 6 && n[digits] >= '0' && n[digits] <= '9') value = value * 10 + (n[digits++] - '0');
      // Names with fewer than three digits or without "-" right after them are ignored, such as
      // "12-x" or "0123x". With "012-x.png" next becomes 13.
      if (digits >= 3 && n[digits] == '-') next = std::max(next, value + 1);
    }
    closedir(dir);
  }
  return next;
}

// EnumWindows callback; out carries the address of the caller's vector. Only visible windows of
// the calling thread are kept, and returning TRUE keeps the walk going.
BOOL CALLBACK Collect(HWND window, LPARAM out) {
  if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId() && IsWindowVisible(window))
    reinterpret_cast<std::vector<HWND>*>(out)->push_back(window);
  return TRUE;
}

}  // namespace

void RecordWindowPictures(bool on) {
  auto lock = DrawLock();
  R().on = on;
  // Pictures not yet saved are dropped when recording stops.
  if (!on) R().kept.clear();
}

void KeepWindowPicture(HWND window) {
  auto lock = DrawLock();
  if (!R().on || !window) return;
  int dx, dy;
  RECT clip;
  // SurfaceFor returns the surface of the window's top-level ancestor, so the picture shows the
  // whole top-level window. dx, dy and clip are not used here.
  BitmapObject* surface = SurfaceFor(window, dx, dy, clip, true);
  // Windows without a surface, or with an empty one, keep nothing.
  if (!surface || surface->width <= 0 || surface->height <= 0) return;
  auto copy = std::make_unique<BitmapObject>();
  copy->topDown = surface->topDown;
  copy->width = surface->width;
  copy->height = surface->height;
  std::copy(std::begin(surface->masks), std::end(surface->masks), copy->masks);
  copy->data = surface->data;
  // The name is taken now, while the window still exists to answer GetClassNameA.
  R().kept.push_back(Kept{WindowWord(window), std::move(copy)});
}

std::vector<std::string> SaveWindowPictures(const std::string& folder, const std::string& step) {
  std::vector<HWND> windows;
  EnumWindows(Collect, reinterpret_cast<LPARAM>(&windows));
  // Invalidating, erasing and updating at once makes each window and its children repaint before
  // its surface is saved.
  for (HWND w : windows)
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  std::vector<Kept> kept;
  {
    auto lock = DrawLock();
    // The swap leaves the shared list empty under the lock. The files are then written without
    // holding it.
    kept.swap(R().kept);
  }
  // With "004-x.png" in the folder and step "Open file", the prefix is "005-Open-file-".
  const std::string prefix = Format("%.3d-", {NextNumber(folder)}) + FileWord(step, "step") + "-";
  std::vector<std::string> written;
  std::vector<std::string> used;
  auto unique = [&](const std::string& word) {
    std::string name = word;
    // A repeated word gets a counter starting at 2: "menu", "menu2", "menu3". used is shared by
    // both loops, so a kept picture never reuses a live window's file name.
    for (int i = 2; std::find(used.begin(), used.end(), name) != used.end(); ++i) name = word + std::to_string(i);
    used.push_back(name);
    return prefix + name + ".png";
  };
  for (HWND w : windows) {
    std::string file = unique(WindowWord(w));
    // Only files that were written are returned. A failed name still stays in used.
    if (SaveWindowPicture(w, folder + "/" + file)) written.push_back(file);
  }
  for (Kept& k : kept) {
    std::string file = unique(k.name);
    if (WritePng(*k.picture, folder + "/" + file)) written.push_back(file);
  }
  // The returned names are relative to folder.
  return written;
}
