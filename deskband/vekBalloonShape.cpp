// The balloon window: where it lies, its shape and its outline.
#include "deskband/vekBalloonForm.h"
#include "platform/components/ControlPainting.h"
#include "platform/winapi/Brushes.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/Regions.h"

namespace {

constexpr int kTailLength = 20;  // body edge to tip
constexpr int kTailEdge = 21;    // the tail's vertical edge, 1 pixel into the body
constexpr int kTailBase = 20;    // the tail's width at the body
constexpr int kMargin = 26;      // added to PopupWidth and PopupHeight
constexpr int kCorner = 7;       // corner ellipse
constexpr int kScreenMargin = 2;

bool IsTop(TBalloonDirection d) { return d == bdTopLeft || d == bdTopRight; }
bool IsLeft(TBalloonDirection d) { return d == bdTopLeft || d == bdBottomLeft; }

// Deletes the region and raises the error that made the call fail.
[[noreturn]] void RaiseDeleting(HRGN region) {
  DWORD error = GetLastError();
  if (region) DeleteObject(region);
  RaiseLastOSError(error);
}

}  // namespace

void TBalloonForm::UpdatePosition() {
  int w = popupWidth_ + kMargin, h = popupHeight_ + kMargin;
  // A left-pointing tail puts the anchor kTailLength inside the right edge, otherwise inside the
  // left edge: with anchor.x 500 and w 226, left is 500 + 20 - 226 = 294 and the anchor sits 206 =
  // w - 20 pixels in. Top directions end the window at the anchor row, the others start it there.
  int left = IsLeft(direction_) ? anchor_.x + kTailLength - w : anchor_.x - kTailLength;
  int top = IsTop(direction_) ? anchor_.y - h : anchor_.y;
  int screenWidth = GetScreen()->Width();
  // Only the horizontal position is kept on screen, kScreenMargin pixels from either side; top is
  // not adjusted.
  if (left < kScreenMargin)
    left = kScreenMargin;
  else if (left + w > screenWidth - kScreenMargin)
    left = screenWidth - w - kScreenMargin;
  SetBounds(left, top, w, h);
}

void TBalloonForm::UpdateRegion() {
  HWND window = Handle();
  RECT body{0, 0, Width(), Height()};
  // Tail points are in window coordinates; for top directions the tip is one row above the anchor,
  // which with top = anchor.y - h is the last row h - 1, inside the window.
  int tx = anchor_.x - Left();
  int side = IsLeft(direction_) ? -kTailBase : kTailBase;
  POINT tail[3];
  if (IsTop(direction_)) {
    tail[0] = POINT{tx, anchor_.y - Top() - 1};
    tail[1] = POINT{tx, tail[0].y - kTailEdge};
    body.bottom -= kTailLength;
  } else {
    tail[0] = POINT{tx, anchor_.y - Top()};
    tail[1] = POINT{tx, tail[0].y + kTailEdge};
    body.top += kTailLength;
  }
  tail[2] = POINT{tx + side, tail[1].y};
  bodyRect_ = body;

  HRGN region = CreateRoundRectRgn(body.left, body.top, body.right, body.bottom, kCorner, kCorner);
  if (!region) RaiseLastOSError();
  HRGN triangle = CreatePolygonRgn(tail, 3, WINDING);
  if (!triangle) RaiseDeleting(region);
  int combined = CombineRgn(region, region, triangle, RGN_OR);
  // DeleteObject may overwrite the last error, so CombineRgn's error is saved and restored for
  // RaiseDeleting.
  DWORD error = GetLastError();
  DeleteObject(triangle);
  SetLastError(error);
  if (combined == ERROR) RaiseDeleting(region);
  // After a successful SetWindowRgn the system owns the region, so it is deleted only on failure.
  if (!SetWindowRgn(window, region, TRUE)) RaiseDeleting(region);
}

void TBalloonForm::Paint() {
  HWND window = Handle();
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  PaintGraphicChildren(this, dc);
  // GetWindowRgn copies into an existing region, so a 1x1 one is made first to receive it.
  HRGN outline = CreateRectRgn(0, 0, 1, 1);
  bool framed = false;
  DWORD error = GetLastError();
  if (outline) {
    GetWindowRgn(window, outline);
    framed = FrameRgn(dc, outline, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1);
    error = GetLastError();
    DeleteObject(outline);
  }
  // The error is taken before EndPaint, so painting is always ended and the raise afterwards still
  // reports the failed creation or framing.
  EndPaint(window, &ps);
  if (!framed) RaiseLastOSError(error);
}
