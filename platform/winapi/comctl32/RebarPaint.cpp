// The classic look of the rebar, drawn from what the control answers to its own messages.
#include "platform/winapi/comctl32/RebarPaint.h"

#include <string>

#include "platform/winapi/Bitmaps.h"
#include "platform/winapi/Brushes.h"
#include "platform/winapi/CommonControls.h"
#include "platform/winapi/Fonts.h"
#include "platform/winapi/GdiObjects.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/Windows.h"

namespace {

constexpr COLORREF kFace = RGB(0xD4, 0xD0, 0xC8), kShadow = RGB(0x80, 0x80, 0x80), kLight = RGB(0xFF, 0xFF, 0xFF);

void Fill(HDC dc, RECT r, COLORREF color) {
  // Skips empty or inverted rectangles. A brush is created and deleted on each call.
  if (r.right <= r.left || r.bottom <= r.top) return;
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Etched: a shadow line with a light one inside it, top-left, and the reverse bottom-right.
void Etched(HDC dc, const RECT& r) {
  Fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, kShadow);
  Fill(dc, RECT{r.left, r.top + 1, r.right, r.top + 2}, kLight);
  Fill(dc, RECT{r.left, r.bottom - 2, r.right, r.bottom - 1}, kShadow);
  Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, kLight);
}

}  // namespace

void PaintRebar(HWND rebar) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(rebar, &ps);
  if (!dc) return;
  RECT client;
  GetClientRect(rebar, &client);
  Fill(dc, client, kFace);
  // Reads each band through the rebar's own messages, so the painting code uses only what the
  // control reports.
  const int count = int(SendMessageA(rebar, RB_GETBANDCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // Band text longer than 255 characters is cut short, because Fill writes at most cch - 1
    // characters.
    char text[256]{};
    REBARBANDINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = RBBIM_STYLE | RBBIM_TEXT | RBBIM_CHILD | RBBIM_IDEALSIZE;
    info.lpText = text;
    info.cch = sizeof text;
    SendMessageA(rebar, RB_GETBANDINFOA, WPARAM(i), reinterpret_cast<LPARAM>(&info));
    if (info.fStyle & RBBS_HIDDEN) continue;
    RECT band{};
    // Bands without a rectangle are not drawn.
    if (!SendMessageA(rebar, RB_GETRECT, WPARAM(i), reinterpret_cast<LPARAM>(&band))) continue;
    Etched(dc, RECT{band.left, band.top, band.right, band.bottom});
    int x = band.left + 2;
    if (!(info.fStyle & RBBS_NOGRIPPER)) {
      // The gripper: a raised bar three pixels wide.
      const RECT grip{band.left + 3, band.top + 3, band.left + 6, band.bottom - 3};
      Fill(dc, RECT{grip.left, grip.top, grip.right, grip.top + 1}, kLight);
      Fill(dc, RECT{grip.left, grip.top, grip.left + 1, grip.bottom}, kLight);
      Fill(dc, RECT{grip.right - 1, grip.top, grip.right, grip.bottom}, kShadow);
      Fill(dc, RECT{grip.left, grip.bottom - 1, grip.right, grip.bottom}, kShadow);
      x = band.left + kRebarGripperWidth;
    }
    RECT child{};
    // The child's position is read from its actual screen rectangle, which reflects any narrowing
    // the parent asked for in RBN_CHILDSIZE.
    const bool hasChild = info.hwndChild && IsWindow(info.hwndChild) && GetWindowRect(info.hwndChild, &child);
    if (text[0]) {
      POINT at{child.left, 0};
      if (hasChild) ScreenToClient(rebar, &at);
      // The label runs from after the gripper to the child's left edge in client coordinates, or
      // to the band's right edge when there is no child.
      RECT label{x, band.top, hasChild ? at.x : band.right, band.bottom};
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, 0);
      DrawTextA(dc, text, -1, &label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    // Decides on the chevron again from the child's real width, so a child the parent narrowed can
    // show a chevron even where Arrange did not.
    if ((info.fStyle & RBBS_USECHEVRON) && hasChild && child.right - child.left < LONG(info.cxIdeal)) {
      // The chevron: two small right-pointing arrows at the band's right end.
      const int cx = band.right - kRebarChevronWidth / 2 - 2, cy = (band.top + band.bottom) / 2;
      for (int arrow = 0; arrow < 2; ++arrow)
        for (int k = 0; k < 3; ++k) {
          // Each arrow is three steps of 2-pixel runs, mirrored above and below cy and shifted
          // right by one per step.
          Fill(dc, RECT{cx - 3 + arrow * 4 + k, cy - 3 + k, cx - 1 + arrow * 4 + k, cy - 2 + k}, 0);
          Fill(dc, RECT{cx - 3 + arrow * 4 + k, cy + 2 - k, cx - 1 + arrow * 4 + k, cy + 3 - k}, 0);
        }
    }
  }
  EndPaint(rebar, &ps);
}
