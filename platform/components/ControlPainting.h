// Painting of the controls in the classic Windows look. A windowed control paints on WM_PAINT: its own look,
// then the controls without a window on it (labels, images, bevels), each at its place and clipped to it.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "platform/components/Controls.h"

// Drawing helpers over a context: solid brushes by colour (freed with the painter), 3-D edges and text.
class TPainter {
 public:
  explicit TPainter(HDC dc);
  ~TPainter();
  TPainter(const TPainter&) = delete;
  TPainter& operator=(const TPainter&) = delete;
  HDC Dc() const { return dc_; }
  HBRUSH Brush(TColor color);
  void Fill(const RECT& r, TColor color);
  // One-pixel edge: top and left in one colour, bottom and right in the other.
  void Edge(RECT r, TColor topLeft, TColor bottomRight);
  void Frame(const RECT& r, TColor color);
  // The two-pixel edges of buttons and of fields; each moves the rectangle inside the edge.
  void Raised(RECT& r);
  void Sunken(RECT& r);
  // A dotted rectangle (every other pixel black).
  void FocusRect(const RECT& r);
  // A downward triangle: `size` rows from `top`, centred on cx.
  void Arrow(int cx, int top, int size, TColor color);
  // Selects the font (until the painter ends) and drawing without background.
  void UseFont(TFont* font);
  // DrawTextA in the colour; disabled text is drawn embossed in the grey of disabled text.
  void Text(const std::string& text, RECT r, UINT format, TColor color, bool enabled);

 private:
  HDC dc_;
  std::map<uint32_t, HBRUSH> brushes_;
  HGDIOBJ oldFont_ = nullptr;
};

RECT Inset(const RECT& r, int by);

class TCustomImageList;
// The look of a menu item in its rectangle, on the fill its caller made: an etched line for a separator;
// else the image (or a check mark) at the left and the caption ("&" underlining) in the canvas's font.
void PaintMenuItem(TCanvas* canvas, RECT rect, bool enabled, const std::string& caption, bool line,
                   TCustomImageList* images, int imageIndex, bool checked);

class TToolBar;
class TToolButton;
// A tool bar's face: its colour (unless transparent) and its edges; and one button in a custom-draw state
// (cdsHot, cdsSelected, ...): its frame, its image (hot or embossed when disabled), caption, divider line or
// drop-down arrow.
void PaintToolBarFace(TToolBar* bar, HDC dc);
void PaintToolButton(TToolBar* bar, TToolButton* button, HDC dc, unsigned state);

// The frame of a top-level window outside its client area: the face-coloured border with the raised edge,
// and where there is room for one, the caption bar with the window's title and the close box.
void PaintWindowFrame(HWND window);
// WM_PAINT of a windowed control: BeginPaint, its look, the controls without a window, EndPaint; a
// top-level form then paints its frame.
void PaintWindowedControl(TWinControl* control);
// Its look alone, into a context of its client area.
void PaintControlSurface(TWinControl* control, HDC dc);
// The visible controls without a window on it, bottom first, each with the origin at its corner and
// clipped to its bounds.
void PaintGraphicChildren(TWinControl* control, HDC dc);
// A control without a window, into a context whose origin is its corner.
void PaintGraphicControl(TControl* control, HDC dc);
