// The rebar control: bands kept per window, laid out as CommonControls.h says, children moved after the
// parent has seen RBN_CHILDSIZE.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/winapi/CommonControls.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/Windows.h"
#include "platform/winapi/comctl32/RebarPaint.h"

namespace {

// One band: the fields a REBARBANDINFOA can set, plus what Arrange computes from them. rect and
// childRect are in the rebar's client coordinates. cx is the width asked for, and Fill reports the
// laid-out width instead.
struct Band {
  UINT style = 0;
  HWND child = nullptr;
  UINT cxMinChild = 0, cyMinChild = 0, cx = 0, wID = 0, cxIdeal = 0;
  LPARAM lParam = 0;
  std::string text;
  RECT rect{};
  RECT childRect{};
  // Layout compares childRect with this field to decide whether the child must be announced and
  // moved again.
  RECT announced{};  // the child rectangle last announced and applied
  // Cleared whenever RBBIM_CHILD is applied, so a newly set child is always announced and placed
  // on the next Layout, even if its rectangle has not changed.
  bool childPlaced = false;
  bool chevron = false;
};

struct Rebar {
  std::vector<Band> bands;
  int forcedHeight = 0;
  // Arrange shrinks this band only after every other band in its row is at its minimum. Insert and
  // delete shift it so it keeps naming the same band, and deleting it or minimising it resets it
  // to -1.
  int priority = -1;  // the band a maximise favoured: it shrinks last
  // The client height recorded when a layout settled; Layout sends RBN_HEIGHTCHANGE when it
  // differs from the new one.
  int lastHeight = 0;
  // True while children are being announced and moved. A nested Layout, for example from a WM_SIZE
  // the parent causes, returns at once instead of starting over.
  bool layingOut = false;
};

struct Rebars {
  // One mutex guards every rebar in the process; handlers hold it only briefly and release it
  // before sending messages.
  std::mutex lock;
  std::unordered_map<HWND, Rebar> windows;
};

Rebars& R() {
  // Allocated once and never deleted, so the map is not destroyed at program exit.
  static Rebars* r = new Rebars;
  return *r;
}

int HeaderWidth(const Band& b) { return b.style & RBBS_NOGRIPPER ? kRebarNoGripperWidth : kRebarGripperWidth; }
// The narrowest a band can be: its header plus the child's minimum. With the gripper width the
// tests use, 10 + 50 = 60.
int MinWidth(const Band& b) { return HeaderWidth(b) + int(b.cxMinChild); }
bool Hidden(const Band& b) { return b.style & RBBS_HIDDEN; }

// A child placement the parent is told about before it happens.
struct Move {
  // A copy of the band taken under the lock, so the parent can be notified after the lock is
  // released.
  UINT index;
  Band band;
};

// Computes the rectangles of every band for the client width; returns the height the rows need.
int Arrange(Rebar& r, int width) {
  // Only visible bands go into rows. A row starts at the first visible band and at each visible
  // band with RBBS_BREAK, so a hidden band with a break starts nothing.
  std::vector<std::vector<size_t>> rows;
  for (size_t i = 0; i < r.bands.size(); ++i) {
    if (Hidden(r.bands[i])) continue;
    if (rows.empty() || (r.bands[i].style & RBBS_BREAK)) rows.emplace_back();
    rows.back().push_back(i);
  }
  std::vector<int> heights;
  for (auto& row : rows) {
    int h = 0;
    for (size_t i : row) h = std::max(h, int(r.bands[i].cyMinChild));
    // A row is as high as its tallest minimum child, and never lower than 1.
    heights.push_back(std::max(h, 1));
  }
  int needed = 0;
  for (int h : heights) needed += h;
  // Extra height from RB_SIZETORECT all goes to the last row. For example, rows of 20 and 22 need
  // 42, so a forced 48 makes the last row 28, from 20 to 48.
  if (!heights.empty() && r.forcedHeight > needed) heights.back() += r.forcedHeight - needed;
  int y = 0;
  for (size_t rowIndex = 0; rowIndex < rows.size(); ++rowIndex) {
    auto& row = rows[rowIndex];
    std::vector<int> widths;
    int total = 0;
    for (size_t i : row) {
      // Each band starts at its requested cx, raised to its minimum width.
      widths.push_back(std::max(int(r.bands[i].cx), MinWidth(r.bands[i])));
      total += widths.back();
    }
    // Too wide: shrink from the last band on, the favoured one last.
    std::vector<size_t> order;
    // Shrink order is the other bands from last to first, then the favoured band.
    for (size_t k = row.size(); k-- > 0;)
      if (int(row[k]) != r.priority) order.push_back(k);
    for (size_t k = 0; k < row.size(); ++k)
      if (int(row[k]) == r.priority) order.push_back(k);
    // Each band gives up width only down to its minimum. If every band is at its minimum, the row
    // stays wider than the client. For example, at width 150, bands of 60 and 100 total 160; the
    // last band can spare 100 - 50 and gives 10, ending at 90.
    for (size_t k : order) {
      if (total <= width) break;
      int spare = widths[k] - MinWidth(r.bands[row[k]]);
      int take = std::min(spare, total - width);
      widths[k] -= take;
      total -= take;
    }
    // Any room left over goes to the last band of the row. For example, 60 + 100 in 300 leaves
    // 140, so band 1 spans 60 to 300.
    if (total < width) widths.back() += width - total;
    int x = 0, h = heights[rowIndex];
    for (size_t k = 0; k < row.size(); ++k) {
      Band& b = r.bands[row[k]];
      b.rect = RECT{x, y, x + widths[k], y + h};
      int childLeft = x + HeaderWidth(b);
      int childRight = b.rect.right;
      // The chevron shows when the child area is narrower than cxIdeal. It takes
      // kRebarChevronWidth from the child's right side, never past its left edge.
      b.chevron = (b.style & RBBS_USECHEVRON) && childRight - childLeft < int(b.cxIdeal);
      if (b.chevron) childRight = std::max(childLeft, childRight - kRebarChevronWidth);
      // Variable-height children, and those with no minimum height, fill the row. Others keep
      // cyMinChild and are centred by halving. A 22-high child in a 48-high row gets top 13.
      int childHeight = (b.style & RBBS_VARIABLEHEIGHT) || !b.cyMinChild ? h : std::min(int(b.cyMinChild), h);
      int top = y + (h - childHeight) / 2;
      b.childRect = RECT{childLeft, top, childRight, top + childHeight};
      x += widths[k];
    }
    y += h;
  }
  for (Band& b : r.bands)
    if (Hidden(b)) b.rect = b.childRect = RECT{}, b.chevron = false;
  // The sum of the row heights, which is 0 when no band is visible.
  return y;
}

void Notify(HWND rebar, NMHDR* header) {
  header->hwndFrom = rebar;
  // idFrom is the rebar's control ID, and the parent receives the header synchronously, so it may
  // change the structure before SendMessageA returns.
  header->idFrom = UINT_PTR(GetWindowLongPtrA(rebar, GWLP_ID));
  SendMessageA(GetParent(rebar), WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

void Layout(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  std::vector<Move> moves;
  int needed;
  {
    std::lock_guard g(R().lock);
    auto it = R().windows.find(hwnd);
    // Returns when the window is not a rebar, or when a layout of it is already announcing
    // children.
    if (it == R().windows.end() || it->second.layingOut) return;
    Rebar& r = it->second;
    needed = Arrange(r, client.right);
    for (UINT i = 0; i < r.bands.size(); ++i) {
      Band& b = r.bands[i];
      if (!b.child || Hidden(b)) continue;
      const RECT& c = b.childRect;
      // Only children that were never placed, or whose rectangle changed since the last
      // announcement, are collected.
      if (b.childPlaced && c.left == b.announced.left && c.top == b.announced.top && c.right == b.announced.right &&
          c.bottom == b.announced.bottom)
        continue;
      b.childPlaced = true;
      // Records the computed rectangle, not the one the parent may edit. An unchanged layout
      // therefore does not announce the child again even if the parent narrowed it.
      b.announced = c;
      moves.push_back({i, b});
    }
    // Set before the lock is released, so re-entrant Layout calls made during the notifications
    // below return early.
    r.layingOut = true;
  }
  // Runs outside the lock: the parent's handler may send messages back to this rebar, and
  // std::mutex is not recursive.
  for (Move& m : moves) {
    NMREBARCHILDSIZE nm{};
    nm.hdr.code = RBN_CHILDSIZE;
    nm.uBand = m.index;
    nm.wID = m.band.wID;
    nm.rcChild = m.band.childRect;
    nm.rcBand = m.band.rect;
    Notify(hwnd, &nm.hdr);
    // The child goes where the parent left nm.rcChild, which lets the parent adjust the placement.
    // IsWindow covers a child destroyed during the notification.
    if (IsWindow(m.band.child))
      SetWindowPos(m.band.child, nullptr, nm.rcChild.left, nm.rcChild.top, nm.rcChild.right - nm.rcChild.left,
                   nm.rcChild.bottom - nm.rcChild.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  {
    std::lock_guard g(R().lock);
    auto it = R().windows.find(hwnd);
    // The rebar may have been destroyed while its parent was being notified.
    if (it != R().windows.end()) it->second.layingOut = false;
  }
  int height = needed;
  bool heightChanged = false;
  {
    std::lock_guard g(R().lock);
    auto it = R().windows.find(hwnd);
    if (it == R().windows.end()) return;
    height = std::max(height, it->second.forcedHeight);
    // The height has settled when it matches the client height, or when there is nothing to size.
    // Only then is a change recorded.
    if (height <= 0 || height == client.bottom) {
      heightChanged = it->second.lastHeight != client.bottom;
      it->second.lastHeight = client.bottom;
    }
  }
  if (height > 0 && height != client.bottom) {
    // The window takes the height the rows need; its WM_SIZE lays out again and tells the parent.
    RECT w;
    GetWindowRect(hwnd, &w);
    // Keeps the non-client part and changes only the client height. The WM_SIZE this causes runs
    // Layout again, and that nested run sends RBN_HEIGHTCHANGE.
    SetWindowPos(hwnd, nullptr, 0, 0, w.right - w.left, (w.bottom - w.top) - client.bottom + height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  if (heightChanged) {
    NMHDR nm{};
    nm.code = RBN_HEIGHTCHANGE;
    Notify(hwnd, &nm);
  }
}

void Apply(Band& b, const REBARBANDINFOA& info) {
  if (info.fMask & RBBIM_STYLE) b.style = info.fStyle;
  // Only masked fields change. A null lpText clears the text, and setting a child forces it to be
  // placed again.
  if (info.fMask & RBBIM_TEXT) b.text = info.lpText ? info.lpText : "";
  if (info.fMask & RBBIM_CHILD) b.child = info.hwndChild, b.childPlaced = false;
  if (info.fMask & RBBIM_CHILDSIZE) b.cxMinChild = info.cxMinChild, b.cyMinChild = info.cyMinChild;
  if (info.fMask & RBBIM_SIZE) b.cx = info.cx;
  if (info.fMask & RBBIM_ID) b.wID = info.wID;
  if (info.fMask & RBBIM_IDEALSIZE) b.cxIdeal = info.cxIdeal;
  if (info.fMask & RBBIM_LPARAM) b.lParam = info.lParam;
}

void Fill(const Band& b, REBARBANDINFOA& info) {
  if (info.fMask & RBBIM_STYLE) info.fStyle = b.style;
  // Copies at most cch - 1 characters and always terminates them. Nothing is written when lpText
  // is null or cch is 0.
  if ((info.fMask & RBBIM_TEXT) && info.lpText && info.cch) {
    size_t n = std::min<size_t>(b.text.size(), info.cch - 1);
    std::memcpy(info.lpText, b.text.data(), n);
    info.lpText[n] = 0;
  }
  if (info.fMask & RBBIM_CHILD) info.hwndChild = b.child;
  if (info.fMask & RBBIM_CHILDSIZE) info.cxMinChild = b.cxMinChild, info.cyMinChild = b.cyMinChild;
  // Reports the laid-out width, not the stored cx.
  if (info.fMask & RBBIM_SIZE) info.cx = UINT(b.rect.right - b.rect.left);
  if (info.fMask & RBBIM_ID) info.wID = b.wID;
  if (info.fMask & RBBIM_IDEALSIZE) info.cxIdeal = b.cxIdeal;
  if (info.fMask & RBBIM_LPARAM) info.lParam = b.lParam;
}

// Runs f on the rebar of the window under the lock: its result, or 0 for a window that is not a rebar.
template <class F>
LRESULT WithRebar(HWND hwnd, F&& f) {
  std::lock_guard g(R().lock);
  auto it = R().windows.find(hwnd);
  return it == R().windows.end() ? 0 : f(it->second);
}

// Runs f on the band of that index under the lock: false for a bad index (or f's false).
template <class F>
bool WithBand(HWND hwnd, WPARAM index, F&& f) {
  // WPARAM is unsigned, so an index of -1 arrives as a huge value and fails the bounds test.
  return WithRebar(hwnd, [&](Rebar& r) -> LRESULT { return index < r.bands.size() && f(r, r.bands[index]); });
}

// The band's child becomes the rebar's child.
void Adopt(HWND hwnd, HWND child) {
  if (child && GetParent(child) != hwnd) SetParent(child, hwnd);
}

LRESULT Create(HWND hwnd) {
  std::lock_guard g(R().lock);
  // Replaces any earlier state for the same handle.
  R().windows[hwnd] = Rebar{};
  return 0;
}

LRESULT Destroy(HWND hwnd) {
  std::lock_guard g(R().lock);
  R().windows.erase(hwnd);
  return 0;
}

LRESULT InsertBand(HWND hwnd, WPARAM index, const REBARBANDINFOA* info) {
  if (!info) return FALSE;
  HWND child = nullptr;
  LRESULT ok = WithRebar(hwnd, [&](Rebar& r) -> LRESULT {
    Band b;
    Apply(b, *info);
    b.cx = std::max(b.cx, UINT(MinWidth(b)));
    // A negative index, or one past the end, appends the band.
    size_t at = int(index) < 0 || index > r.bands.size() ? r.bands.size() : index;
    // A favoured band at or after the insertion point moves up one, so it still names the same
    // band.
    if (r.priority >= int(at)) r.priority++;
    r.bands.insert(r.bands.begin() + at, b);
    child = b.child;
    return TRUE;
  });
  if (!ok) return FALSE;
  // Adopt and Layout send messages, so they run after WithRebar has released the lock.
  Adopt(hwnd, child);
  Layout(hwnd);
  return TRUE;
}

LRESULT SetBandInfo(HWND hwnd, WPARAM index, const REBARBANDINFOA* info) {
  HWND child = nullptr;
  if (!info || !WithBand(hwnd, index, [&](Rebar&, Band& b) {
        Apply(b, *info);
        child = b.child;
        return true;
      }))
    return FALSE;
  Adopt(hwnd, child);
  Layout(hwnd);
  return TRUE;
}

LRESULT GetBandInfo(HWND hwnd, WPARAM index, REBARBANDINFOA* info) {
  return info && WithBand(hwnd, index, [&](Rebar&, Band& b) {
           Fill(b, *info);
           return true;
         });
}

LRESULT DeleteBand(HWND hwnd, WPARAM index) {
  if (!WithBand(hwnd, index, [&](Rebar& r, Band&) {
        r.bands.erase(r.bands.begin() + index);
        // Only the band is removed. Its child window is left alive and keeps the rebar as its
        // parent.
        if (r.priority == int(index))
          r.priority = -1;
        else if (r.priority > int(index))
          r.priority--;
        return true;
      }))
    return FALSE;
  Layout(hwnd);
  return TRUE;
}

LRESULT GetRect(HWND hwnd, WPARAM index, RECT* rect) {
  return rect && WithBand(hwnd, index, [&](Rebar&, Band& b) {
           *rect = b.rect;
           return true;
         });
}

LRESULT GetBandCount(HWND hwnd) {
  return WithRebar(hwnd, [](Rebar& r) -> LRESULT { return LRESULT(r.bands.size()); });
}

LRESULT GetRowCount(HWND hwnd) {
  // Counts rows with the same rule Arrange uses.
  return WithRebar(hwnd, [](Rebar& r) -> LRESULT {
    LRESULT rows = 0;
    bool first = true;
    for (const Band& b : r.bands) {
      if (Hidden(b)) continue;
      if (first || (b.style & RBBS_BREAK)) rows++;
      first = false;
    }
    return rows;
  });
}

LRESULT GetBarHeight(HWND hwnd) {
  RECT c;
  GetClientRect(hwnd, &c);
  // Layout keeps the client height equal to the rows' height, or to the forced height if that is
  // larger.
  return c.bottom;
}

LRESULT IdToIndex(HWND hwnd, WPARAM id) {
  return WithRebar(hwnd, [&](Rebar& r) -> LRESULT {
    for (size_t i = 0; i < r.bands.size(); ++i)
      if (r.bands[i].wID == UINT(id)) return LRESULT(i);
    // -1 when no band has the ID, but 0 when the window is not a rebar, because that is
    // WithRebar's default.
    return -1;
  });
}

LRESULT SizeToRect(HWND hwnd, const RECT* rect) {
  if (!rect) return FALSE;
  int width = rect->right - rect->left, height = rect->bottom - rect->top;
  WithRebar(hwnd, [&](Rebar& r) -> LRESULT {
    // Only the rectangle's size is used, and its height becomes the rebar's minimum height from
    // now on.
    r.forcedHeight = height;
    return TRUE;
  });
  RECT before;
  GetWindowRect(hwnd, &before);
  SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Layout(hwnd);
  RECT after;
  GetWindowRect(hwnd, &after);
  // TRUE only if the outer window size actually changed.
  return before.right - before.left != after.right - after.left ||
         before.bottom - before.top != after.bottom - after.top;
}

// ideal: to the band's ideal width; otherwise as wide as the rebar. The band shrinks last from then on.
LRESULT MaximizeBand(HWND hwnd, WPARAM index, bool ideal) {
  RECT c;
  GetClientRect(hwnd, &c);
  if (WithBand(hwnd, index, [&](Rebar& r, Band& b) {
        // Ideal means the header plus cxIdeal, for example 10 + 120 = 130. Otherwise the band asks
        // for the whole client width, and Arrange shrinks it to fit.
        b.cx = ideal ? UINT(HeaderWidth(b)) + b.cxIdeal : UINT(c.right);
        r.priority = int(index);
        return true;
      }))
    Layout(hwnd);
  return 0;
}

LRESULT MinimizeBand(HWND hwnd, WPARAM index) {
  if (WithBand(hwnd, index, [&](Rebar& r, Band& b) {
        // The band returns to its minimum and stops being the favoured one.
        b.cx = UINT(MinWidth(b));
        if (r.priority == int(index)) r.priority = -1;
        return true;
      }))
    Layout(hwnd);
  return 0;
}

LRESULT ShowBand(HWND hwnd, WPARAM index, bool show) {
  HWND child = nullptr;
  if (!WithBand(hwnd, index, [&](Rebar&, Band& b) {
        b.style = show ? b.style & ~RBBS_HIDDEN : b.style | RBBS_HIDDEN;
        child = b.child;
        return true;
      }))
    return FALSE;
  // SW_SHOWNA shows the child again without activating it.
  if (child) ShowWindow(child, show ? SW_SHOWNA : SW_HIDE);
  Layout(hwnd);
  return TRUE;
}

LRESULT PushChevron(HWND hwnd, WPARAM index, LPARAM appData) {
  NMREBARCHEVRON nm{};
  if (!WithBand(hwnd, index, [&](Rebar&, Band& b) {
        // A hidden band sends nothing. A visible band sends the notification even when Arrange
        // showed no chevron for it.
        if (Hidden(b)) return false;
        nm.uBand = UINT(index);
        nm.wID = b.wID;
        nm.lParam = b.lParam;
        // The rightmost chevron-wide slice of the band, kept inside the band. In the test this
        // gives 136 to 150.
        nm.rc = RECT{std::max(b.rect.left, b.rect.right - kRebarChevronWidth), b.rect.top, b.rect.right, b.rect.bottom};
        return true;
      }))
    return 0;
  nm.hdr.code = RBN_CHEVRONPUSHED;
  nm.lParamNM = appData;
  Notify(hwnd, &nm.hdr);
  return 0;
}

LRESULT CALLBACK RebarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: return Create(hwnd);
    // WM_NCDESTROY is the last message a window gets, so the band state lives until then.
    case WM_NCDESTROY: return Destroy(hwnd);
    case WM_SIZE: Layout(hwnd); return 0;
    case WM_PAINT: PaintRebar(hwnd); return 0;
    case RB_INSERTBANDA: return InsertBand(hwnd, wParam, reinterpret_cast<const REBARBANDINFOA*>(lParam));
    case RB_SETBANDINFOA: return SetBandInfo(hwnd, wParam, reinterpret_cast<const REBARBANDINFOA*>(lParam));
    case RB_GETBANDINFOA: return GetBandInfo(hwnd, wParam, reinterpret_cast<REBARBANDINFOA*>(lParam));
    case RB_DELETEBAND: return DeleteBand(hwnd, wParam);
    case RB_GETRECT: return GetRect(hwnd, wParam, reinterpret_cast<RECT*>(lParam));
    case RB_GETBANDCOUNT: return GetBandCount(hwnd);
    case RB_GETROWCOUNT: return GetRowCount(hwnd);
    case RB_GETBARHEIGHT: return GetBarHeight(hwnd);
    case RB_IDTOINDEX: return IdToIndex(hwnd, wParam);
    case RB_SIZETORECT: return SizeToRect(hwnd, reinterpret_cast<const RECT*>(lParam));
    case RB_MAXIMIZEBAND: return MaximizeBand(hwnd, wParam, lParam != 0);
    case RB_MINIMIZEBAND: return MinimizeBand(hwnd, wParam);
    case RB_SHOWBAND: return ShowBand(hwnd, wParam, lParam != 0);
    case RB_PUSHCHEVRON: return PushChevron(hwnd, wParam, lParam);
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void InitCommonControls() {
  static std::once_flag once;
  // Registers the class once per process; CS_GLOBALCLASS makes it available to every module.
  std::call_once(once, [] {
    WNDCLASSA wc{};
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = RebarProc;
    wc.lpszClassName = REBARCLASSNAMEA;
    RegisterClassA(&wc);
  });
}
