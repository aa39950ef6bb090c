// Brushes' GDI handles and drawing on canvases.
#include "platform/components/Graphics.h"
#include "platform/winapi/Brushes.h"

// The brush owns its cached GDI brush and deletes it along with itself.
TBrush::~TBrush() {
  if (handle_) DeleteObject(handle_);
}

void TBrush::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  // Changing the colour only drops the cached brush. Handle() makes a new one in the new colour on
  // its next call. Setting the same colour returns early and keeps the existing handle.
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
}

HBRUSH TBrush::Handle() {
  if (!handle_) handle_ = CreateSolidBrush(COLORREF(ColorToRGB(color_)));
  return handle_;
}

TCanvas::TCanvas() : font_(new TFont), brush_(new TBrush) {}

TCanvas::~TCanvas() {
  font_->Free();
  brush_->Free();
}

// Each Lock enters the canvas's lock and raises the depth count. It must be paired with exactly
// one Unlock, which lowers the count before leaving the lock.
void TCanvas::Lock() {
  lock_.Enter();
  ++lockCount_;
}

void TCanvas::Unlock() {
  --lockCount_;
  lock_.Leave();
}

// The device context is made lazily through CreateHandle. It can stay null, and DrawingHandle
// turns a null context into EInvalidOperation.
HDC TCanvas::Handle() {
  if (!handle_) CreateHandle();
  return handle_;
}

void TCanvas::SetHandle(HDC dc) { handle_ = dc; }

HDC TCanvas::DrawingHandle() {
  HDC dc = Handle();
  if (!dc) throw EInvalidOperation("Canvas does not allow drawing");
  return dc;
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

TColor TCanvas::Pixels(int x, int y) {
  COLORREF c = GetPixel(DrawingHandle(), x, y);
  // GetPixel reports a point it cannot read (for example one outside the clip region) as
  // CLR_INVALID, which is returned as -1.
  return c == CLR_INVALID ? -1 : TColor(c);
}

void TCanvas::SetPixels(int x, int y, TColor color) {
  HDC dc = DrawingHandle();
  Changing();
  SetPixel(dc, x, y, COLORREF(ColorToRGB(color)));
  Changed();
}

void TCanvas::FillRect(const RECT& rect) {
  HDC dc = DrawingHandle();
  // The context is fetched before the style check, so a canvas without a context throws even for a
  // clear brush. A clear brush then fills nothing and fires neither change event.
  if (brush_->Style() == bsClear) return;
  Changing();
  ::FillRect(dc, &rect, brush_->Handle());
  Changed();
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  // The graphic is drawn at its own size. A 16x16 graphic at 5, 5 goes to RECT{5, 5, 21, 21}.
  StretchDraw(RECT{x, y, x + graphic->Width(), y + graphic->Height()}, graphic);
}

void TCanvas::StretchDraw(const RECT& rect, TGraphic* graphic) {
  if (!graphic) return;
  // This call only serves as a check: it throws before Changing when the canvas has no context.
  DrawingHandle();
  Changing();
  graphic->Draw(this, rect);
  Changed();
}

void TCanvas::CopyRect(const RECT& dest, TCanvas* canvas, const RECT& source) {
  HDC dc = DrawingHandle();
  HDC from = canvas->DrawingHandle();
  Changing();
  // The source and destination sizes come from the two rectangles, so unequal sizes stretch.
  // copyMode_ is the raster operation.
  StretchBlt(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, from, source.left, source.top,
             source.right - source.left, source.bottom - source.top, copyMode_);
  Changed();
}
