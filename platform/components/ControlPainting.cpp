// How the controls look: each windowed control paints itself and the controls without a window on it, in
// the classic Windows look (3-D edges in the button face colours, sunken white fields, the font's text).
#include "platform/components/ControlPainting.h"

#include <algorithm>
#include <map>

#include "platform/components/ComCtrls.h"
#include "platform/components/ExtCtrls.h"
#include "platform/components/Forms.h"
#include "platform/components/ImgList.h"
#include "platform/components/StdCtrls.h"
#include "platform/winapi/Bitmaps.h"
#include "platform/winapi/Brushes.h"
#include "platform/winapi/Clipping.h"
#include "platform/winapi/Fonts.h"
#include "platform/winapi/GdiObjects.h"
#include "platform/winapi/Regions.h"
#include "platform/winapi/WindowSurfaces.h"
#include "platform/winapi/Windows.h"

namespace {

COLORREF Rgb(TColor color) { return COLORREF(ColorToRGB(color)); }

}  // namespace

TPainter::TPainter(HDC dc) : dc_(dc) {}

// Only the first font replaced is restored, which is the context's original one. Every brush the
// painter made is deleted, so a handle from Brush() is only valid while the painter lives.
TPainter::~TPainter() {
  if (oldFont_) SelectObject(dc_, oldFont_);
  for (auto& [color, brush] : brushes_) DeleteObject(brush);
}

// Brushes are cached by resolved RGB, so two TColor values that resolve to the same RGB share one
// brush.
HBRUSH TPainter::Brush(TColor color) {
  COLORREF rgb = Rgb(color);
  auto it = brushes_.find(rgb);
  if (it != brushes_.end()) return it->second;
  HBRUSH brush = CreateSolidBrush(rgb);
  brushes_.emplace(rgb, brush);
  return brush;
}

void TPainter::Fill(const RECT& r, TColor color) {
  // Empty or inverted rectangles are skipped, so callers may pass rectangles that have shrunk to
  // nothing.
  if (r.right > r.left && r.bottom > r.top) FillRect(dc_, &r, Brush(color));
}

// The top row stops one pixel short of the right and the left column one short of the bottom, so
// both corners there take the bottom-right colour. For {0,0,4,4} the top covers x 0..2 and the
// right column covers y 0..3.
void TPainter::Edge(RECT r, TColor topLeft, TColor bottomRight) {
  Fill(RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
  Fill(RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
  Fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  Fill(RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

// Two rings are drawn and r shrinks by 2 on each side, leaving the interior for the caller to
// fill. Sunken swaps the light and dark colours.
void TPainter::Raised(RECT& r) {
  Edge(r, clBtnHighlight, cl3DDkShadow);
  r = Inset(r, 1);
  Edge(r, cl3DLight, clBtnShadow);
  r = Inset(r, 1);
}

void TPainter::Sunken(RECT& r) {
  Edge(r, clBtnShadow, clBtnHighlight);
  r = Inset(r, 1);
  Edge(r, cl3DDkShadow, cl3DLight);
  r = Inset(r, 1);
}

void TPainter::Frame(const RECT& r, TColor color) { Edge(r, color, color); }

// Every second pixel along each side is set to black, giving a dotted outline.
void TPainter::FocusRect(const RECT& r) {
  for (int x = r.left; x < r.right; x += 2) {
    SetPixel(dc_, x, r.top, 0);
    SetPixel(dc_, x, r.bottom - 1, 0);
  }
  for (int y = r.top; y < r.bottom; y += 2) {
    SetPixel(dc_, r.left, y, 0);
    SetPixel(dc_, r.right - 1, y, 0);
  }
}

// The arrow is drawn as a downward triangle row by row. With size 4, row 0 spans cx-3 to cx+3 (7
// pixels) and row 3 covers only cx.
void TPainter::Arrow(int cx, int top, int size, TColor color) {
  for (int i = 0; i < size; ++i) Fill(RECT{cx - (size - 1 - i), top + i, cx + (size - i), top + i + 1}, color);
}

void TPainter::UseFont(TFont* font) {
  HGDIOBJ old = SelectObject(dc_, AsGdiObject(font->Handle()));
  // Later calls replace the font but keep the first saved object, so the destructor restores what
  // the context had before painting began.
  if (!oldFont_) oldFont_ = old;
  SetBkMode(dc_, TRANSPARENT);
}

void TPainter::Text(const std::string& text, RECT r, UINT format, TColor color, bool enabled) {
  // Disabled text is embossed: a highlight copy is drawn offset by 1, 1, then the gray text is
  // drawn on top of it.
  if (!enabled) {
    RECT shifted{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
    SetTextColor(dc_, Rgb(clBtnHighlight));
    DrawTextA(dc_, text.data(), int(text.size()), &shifted, format);
    color = clGrayText;
  }
  SetTextColor(dc_, Rgb(color));
  DrawTextA(dc_, text.data(), int(text.size()), &r, format);
}

RECT Inset(const RECT& r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

namespace {

UINT AlignmentFormat(TAlignment a) { return a == taCenter ? DT_CENTER : a == taRightJustify ? DT_RIGHT : DT_LEFT; }

void PaintButton(TButton* b, TPainter& p, RECT r) {
  // The button counts as pressed while the left mouse button is held on it. It gets a black frame
  // when it is active or the default button.
  const bool pressed = b->ControlState() & csLButtonDown;
  const bool framed = b->Active() || b->Default();
  if (framed) {
    p.Frame(r, clBlack);
    r = Inset(r, 1);
  }
  if (pressed) {
    p.Frame(r, clBtnShadow);
    r = Inset(r, 1);
    p.Fill(r, clBtnFace);
    // When pressed, the caption rectangle moves one pixel down and right.
    r = RECT{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
  } else {
    p.Raised(r);
    p.Fill(r, clBtnFace);
  }
  p.UseFont(b->Font());
  p.Text(b->Caption(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, b->Font()->Color(), b->Enabled());
  // The focus rectangle is inset 4 from the whole control, not from the already shrunken face.
  if (b->Focused()) p.FocusRect(Inset(RECT{0, 0, b->Width(), b->Height()}, 4));
}

// A check box's or radio button's mark at the left, the caption beside it.
void PaintCheck(TButtonControl* c, TPainter& p, RECT r, bool radio, int state) {
  p.Fill(r, c->Color());
  // The 13-pixel mark is centred vertically. A height of 17 gives a top of 2.
  const int size = 13, top = (r.bottom - r.top - size) / 2;
  RECT box{r.left, top, r.left + size, top + size};
  // The grayed state (2) and disabled controls get a button-face field instead of a white one.
  const TColor field = c->Enabled() && state != 2 ? clWindow : clBtnFace;
  const TColor mark = c->Enabled() ? clWindowText : clGrayText;
  if (radio) {
    // The shadow ellipse, with a field ellipse inset 2 over it, leaves a 2-pixel ring. The checked
    // dot is inset 4.
    HRGN outer = CreateEllipticRgn(box.left, box.top, box.right, box.bottom);
    HRGN inner = CreateEllipticRgn(box.left + 2, box.top + 2, box.right - 2, box.bottom - 2);
    FillRgn(p.Dc(), outer, p.Brush(clBtnShadow));
    FillRgn(p.Dc(), inner, p.Brush(field));
    DeleteObject(outer);
    DeleteObject(inner);
    if (state == 1) {
      HRGN dot = CreateEllipticRgn(box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
      FillRgn(p.Dc(), dot, p.Brush(mark));
      DeleteObject(dot);
    }
  } else {
    RECT inside = box;
    p.Sunken(inside);
    p.Fill(inside, field);
    if (state != 0) {
      // The tick: three strokes of three pixels.
      const TColor tick = state == 2 ? clGrayText : mark;
      for (int i = 0; i < 7; ++i) {
        // The tick's seven columns start at rows 3,4,5,6,5,4,3 below the inside top. Each column
        // is 3 pixels tall, which forms a V.
        int x = inside.left + 1 + i, y = inside.top + (i < 3 ? 3 + i : 7 - (i - 2));
        p.Fill(RECT{x, y, x + 1, y + 3}, tick);
      }
    }
  }
  p.UseFont(c->Font());
  RECT text{box.right + 4, r.top, r.right, r.bottom};
  p.Text(c->Caption(), text, DT_LEFT | DT_VCENTER | DT_SINGLELINE, c->Font()->Color(), c->Enabled());
  if (c->Focused()) {
    RECT extent = text;
    // The caption is measured with DT_CALCRECT so the focus rectangle hugs the text. Its right
    // side is capped at r.right.
    DrawTextA(p.Dc(), c->Caption().data(), int(c->Caption().size()), &extent, DT_SINGLELINE | DT_CALCRECT);
    const int h = extent.bottom - extent.top, y = text.top + (text.bottom - text.top - h) / 2;
    p.FocusRect(RECT{text.left - 1, y - 1, std::min<LONG>(extent.right + 1, r.right), y + h + 1});
  }
}

void PaintEdit(TCustomEdit* e, TPainter& p, RECT r, const std::string& text, bool multiLine, int button) {
  p.Sunken(r);
  p.Fill(r, e->Enabled() && !e->ReadOnly() ? e->Color() : clBtnFace);
  // button is the width kept at the right for the drop-down part. The text area loses that width.
  if (button) {
    RECT b{r.right - button, r.top, r.right, r.bottom};
    p.Raised(b);
    p.Fill(b, clBtnFace);
    p.Arrow((b.left + b.right) / 2, (b.top + b.bottom) / 2 - 1, 4, e->Enabled() ? clBtnText : clGrayText);
    r.right -= button;
  }
  p.UseFont(e->Font());
  RECT t{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  // Multi-line text wraps; single-line text is centred vertically. DT_NOPREFIX shows "&" as it is.
  UINT format = DT_NOPREFIX | (multiLine ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER);
  // The disabled colour is chosen here, and true is passed so the text is not embossed.
  p.Text(text, t, format, e->Enabled() ? e->Font()->Color() : clGrayText, true);
}

// A dropped-down combo box's list, below the box in its top-level window: the items in a framed field, the
// selected one highlighted.
void PaintDropList(TComboBox* combo) {
  HWND window = combo->Handle();
  HWND root = GetAncestor(window, GA_ROOT);
  RECT rootRect{}, box{};
  GetWindowRect(root, &rootRect);
  GetWindowRect(window, &box);
  TStringList* items = combo->Items();
  // The row count is capped by DropDownCount and is at least 1. For example, 20 items with
  // DropDownCount 8 give 8 rows, and no items give 1.
  const int rows = std::max(1, std::min(items->Count(), std::max(1, combo->DropDownCount())));
  const int itemHeight = TextHeightOf(*combo->Font());
  // Coordinates are relative to the top-left of the root window, because the list is drawn in that
  // window's context just below the combo box.
  const int left = box.left - rootRect.left, top = box.bottom - rootRect.top;
  RECT list{left, top, left + (box.right - box.left), top + rows * itemHeight + 2};
  HDC dc = GetWindowDC(root);
  if (!dc) return;
  {
    TPainter p(dc);
    p.Frame(list, clWindowFrame);
    p.Fill(Inset(list, 1), clWindow);
    p.UseFont(combo->Font());
    for (int i = 0; i < rows && i < items->Count(); ++i) {
      RECT row{list.left + 1, list.top + 1 + i * itemHeight, list.right - 1, list.top + 1 + (i + 1) * itemHeight};
      const bool selected = i == combo->ItemIndex();
      if (selected) p.Fill(row, clHighlight);
      RECT text{row.left + 2, row.top, row.right - 2, row.bottom};
      p.Text(items->Strings(i), text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX,
             selected ? clHighlightText : clWindowText, true);
    }
  }
  ReleaseDC(root, dc);
}

void PaintPanel(TCustomPanel* panel, TPainter& p, RECT r) {
  p.Fill(r, panel->Color());
  // r is captured by reference, so each bevel draws BevelWidth rings and the inner bevel nests
  // inside the outer one. bvNone leaves r unchanged.
  auto bevel = [&](TBevelCut cut) {
    for (int i = 0; i < panel->BevelWidth(); ++i) {
      if (cut == bvRaised) p.Edge(r, clBtnHighlight, clBtnShadow);
      if (cut == bvLowered) p.Edge(r, clBtnShadow, clBtnHighlight);
      if (cut != bvNone) r = Inset(r, 1);
    }
  };
  if (panel->BorderStyle() == bsSingleBorder) {
    p.Sunken(r);
  }
  bevel(panel->BevelOuter());
  bevel(panel->BevelInner());
  p.UseFont(panel->Font());
  p.Text(panel->Caption(), r, AlignmentFormat(panel->Alignment()) | DT_VCENTER | DT_SINGLELINE, panel->Font()->Color(),
         panel->Enabled());
}

void PaintProgress(TProgressBar* bar, TPainter& p, RECT r) {
  p.Edge(r, clBtnShadow, clBtnHighlight);
  r = Inset(r, 1);
  p.Fill(r, clBtnFace);
  // The range is at least 1, so there is no division by zero. The product is computed in 64 bits
  // so it cannot overflow. Min 0, Max 100, Position 50 and length 200 give 100 filled pixels.
  const int range = std::max(1, bar->Max() - bar->Min());
  const int done = std::clamp(bar->Position() - bar->Min(), 0, range);
  r = Inset(r, 1);
  const bool vertical = bar->Orientation() == pbVertical;
  const int length = vertical ? r.bottom - r.top : r.right - r.left;
  const int filled = int(int64_t(length) * done / range);
  if (bar->Smooth()) {
    p.Fill(
        vertical ? RECT{r.left, r.bottom - filled, r.right, r.bottom} : RECT{r.left, r.top, r.left + filled, r.bottom},
        clHighlight);
    return;
  }
  // Blocks two thirds of the bar's thickness wide, two pixels apart.
  const int thickness = vertical ? r.right - r.left : r.bottom - r.top;
  // With a thickness of 12, each block is 8 pixels, placed at 0, 10, 20 and so on. The last block
  // may run past the filled length, up to the full length.
  const int block = std::max(2, thickness * 2 / 3);
  for (int at = 0; at < filled; at += block + 2) {
    int end = std::min(at + block, length);
    p.Fill(vertical ? RECT{r.left, r.bottom - end, r.right, r.bottom - at}
                    : RECT{r.left + at, r.top, r.left + end, r.bottom},
           clHighlight);
  }
}

void PaintLabel(TLabel* label, TPainter& p, RECT r) {
  if (!label->Transparent()) p.Fill(r, label->Color());
  p.UseFont(label->Font());
  UINT format = AlignmentFormat(label->Alignment()) | (label->WordWrap() ? DT_WORDBREAK : 0) |
                (label->ShowAccelChar() ? 0 : DT_NOPREFIX);
  RECT text = r;
  // The caption height is measured first. Centre layout adds (room - h) / 2 to the top and bottom
  // layout adds room - h, so room 30 and h 13 give +8 for centre.
  if (label->Layout() != tlTop) {
    RECT calc = r;
    DrawTextA(p.Dc(), label->Caption().data(), int(label->Caption().size()), &calc, format | DT_CALCRECT);
    const int h = calc.bottom - calc.top, room = r.bottom - r.top;
    text.top += label->Layout() == tlCenter ? (room - h) / 2 : room - h;
  }
  p.Text(label->Caption(), text, format, label->Font()->Color(), label->Enabled());
}

void PaintImage(TImage* image, HDC dc) {
  TGraphic* graphic = image->Picture()->Graphic();
  if (!graphic || graphic->Empty()) return;
  TCanvas* canvas = image->Canvas();
  // The image's canvas borrows the paint context only for this call. It is reset afterwards, and
  // also on an exception, so the canvas never keeps the context.
  canvas->SetHandle(dc);
  RECT target{0, 0, graphic->Width(), graphic->Height()};
  if (image->Stretch()) {
    target = RECT{0, 0, image->Width(), image->Height()};
  } else if (image->Center()) {
    // An image of 100x50 holding a 40x20 graphic places it at 30, 15.
    const int x = (image->Width() - graphic->Width()) / 2, y = (image->Height() - graphic->Height()) / 2;
    target = RECT{x, y, x + graphic->Width(), y + graphic->Height()};
  }
  try {
    canvas->StretchDraw(target, graphic);
  } catch (...) {
    canvas->SetHandle(nullptr);
    throw;
  }
  canvas->SetHandle(nullptr);
}

void PaintBevel(TBevel* bevel, TPainter& p, RECT r) {
  if (bevel->Style() == bvNone || bevel->Shape() == bsSpacer) return;
  const TColor first = bevel->Style() == bvLowered ? clBtnShadow : clBtnHighlight;
  const TColor second = bevel->Style() == bvLowered ? clBtnHighlight : clBtnShadow;
  switch (bevel->Shape()) {
    case bsBox: p.Edge(r, first, second); break;
    // Two frames offset by one pixel give an etched outline.
    case bsFrame:
      p.Frame(RECT{r.left, r.top, r.right - 1, r.bottom - 1}, first);
      p.Frame(RECT{r.left + 1, r.top + 1, r.right, r.bottom}, second);
      break;
    case bsTopLine:
      p.Fill(RECT{r.left, r.top, r.right, r.top + 1}, first);
      p.Fill(RECT{r.left, r.top + 1, r.right, r.top + 2}, second);
      break;
    case bsBottomLine:
      p.Fill(RECT{r.left, r.bottom - 2, r.right, r.bottom - 1}, first);
      p.Fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, second);
      break;
    case bsLeftLine:
      p.Fill(RECT{r.left, r.top, r.left + 1, r.bottom}, first);
      p.Fill(RECT{r.left + 1, r.top, r.left + 2, r.bottom}, second);
      break;
    case bsRightLine:
      p.Fill(RECT{r.right - 2, r.top, r.right - 1, r.bottom}, first);
      p.Fill(RECT{r.right - 1, r.top, r.right, r.bottom}, second);
      break;
    default: break;
  }
}

}  // namespace

void PaintMenuItem(TCanvas* canvas, RECT rect, bool enabled, const std::string& caption, bool line,
                   TCustomImageList* images, int imageIndex, bool checked) {
  HDC dc = canvas->Handle();
  TPainter p(dc);
  // A separator is a shadow line over a highlight line at the middle of the item, and nothing else
  // is drawn for it.
  if (line) {
    const int y = (rect.top + rect.bottom) / 2 - 1;
    p.Fill(RECT{rect.left + 1, y, rect.right - 1, y + 1}, clBtnShadow);
    p.Fill(RECT{rect.left + 1, y + 1, rect.right - 1, y + 2}, clBtnHighlight);
    return;
  }
  const int height = rect.bottom - rect.top;
  // With an image list, only the image is drawn, so no check mark appears even when the item is
  // checked.
  if (images) {
    images->Draw(dc, rect.left + 2, rect.top + (height - images->Height()) / 2, imageIndex, enabled);
  } else if (checked) {
    const int x = rect.left + 6, y = rect.top + (height - 7) / 2;
    for (int i = 0; i < 7; ++i) {
      const int top = y + (i < 3 ? 2 + i : 4 - (i - 2));
      p.Fill(RECT{x + i, top, x + i + 1, top + 3}, canvas->Font()->Color());
    }
  }
  p.UseFont(canvas->Font());
  // The caption starts 22 pixels in, leaving room for the image or the check mark.
  RECT text{rect.left + 22, rect.top, rect.right - 4, rect.bottom};
  p.Text(caption, text, DT_SINGLELINE | DT_VCENTER, canvas->Font()->Color(), enabled);
}

void PaintToolBarFace(TToolBar* bar, HDC dc) {
  TPainter p(dc);
  RECT r{0, 0, bar->Width(), bar->Height()};
  if (!bar->Transparent()) p.Fill(r, bar->Color());
  const TEdgeBorders borders = bar->EdgeBorders();
  // Each edge draws one ring on the named sides only and shrinks r on those sides, so the inner
  // edge lies inside the outer one.
  auto edge = [&](TEdgeStyle style) {
    if (style == esNone) return;
    const TColor first = style == esRaised ? clBtnHighlight : clBtnShadow;
    const TColor second = style == esRaised ? clBtnShadow : clBtnHighlight;
    if (borders & ebTop) p.Fill(RECT{r.left, r.top, r.right, r.top + 1}, first);
    if (borders & ebLeft) p.Fill(RECT{r.left, r.top, r.left + 1, r.bottom}, first);
    if (borders & ebBottom) p.Fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, second);
    if (borders & ebRight) p.Fill(RECT{r.right - 1, r.top, r.right, r.bottom}, second);
    r = RECT{r.left + ((borders & ebLeft) ? 1 : 0), r.top + ((borders & ebTop) ? 1 : 0),
             r.right - ((borders & ebRight) ? 1 : 0), r.bottom - ((borders & ebBottom) ? 1 : 0)};
  };
  edge(bar->EdgeOuter());
  edge(bar->EdgeInner());
}

void PaintToolButton(TToolBar* bar, TToolButton* b, HDC dc, unsigned state) {
  TPainter p(dc);
  const POINT offset = bar->ClientOffset();
  RECT r = b->BoundsRect();
  // Button bounds are in client coordinates. The context belongs to the bar's window, so they are
  // shifted past the edges.
  r = RECT{r.left + offset.x, r.top + offset.y, r.right + offset.x, r.bottom + offset.y};
  if (b->Style() == tbsDivider) {
    const int x = (r.left + r.right) / 2 - 1;
    p.Fill(RECT{x, r.top + 2, x + 1, r.bottom - 2}, clBtnShadow);
    p.Fill(RECT{x + 1, r.top + 2, x + 2, r.bottom - 2}, clBtnHighlight);
    return;
  }
  // Separators draw nothing. Dividers were handled just above.
  if (b->IsDivider()) return;
  const bool enabled = !(state & cdsDisabled);
  const bool pushed = state & (cdsSelected | cdsChecked);
  const bool hot = enabled && (state & cdsHot);
  RECT face = r;
  // The arrow starts with zero width and only a drop-down button widens it, so the arrow.right >
  // arrow.left test below selects drop-down buttons.
  RECT arrow{r.right, r.top, r.right, r.bottom};
  if (b->Style() == tbsDropDown) {
    arrow.left = r.right - TToolBar::kDropDownArrowWidth;
    face.right = arrow.left;
  }
  // A pushed part is framed sunken. A hot part, or any part on a bar that is not flat, is framed
  // raised. A flat button that is not hot gets no frame.
  auto frame = [&](RECT box) {
    if (pushed)
      p.Edge(box, clBtnShadow, clBtnHighlight);
    else if (hot || !bar->Flat())
      p.Edge(box, clBtnHighlight, clBtnShadow);
  };
  if (state & cdsChecked && !hot) {
    // A checked button shows a dithered face.
    for (int y = face.top + 1; y < face.bottom - 1; ++y)
      for (int x = face.left + 1 + (y & 1); x < face.right - 1; x += 2) SetPixel(dc, x, y, 0xFFFFFF);
  }
  frame(face);
  if (arrow.right > arrow.left) {
    frame(arrow);
    p.Arrow((arrow.left + arrow.right) / 2, (arrow.top + arrow.bottom) / 2 - 1, 3, enabled ? clBtnText : clGrayText);
  }
  const int shift = pushed ? 1 : 0;
  TCustomImageList* images = hot && bar->HotImages() ? bar->HotImages() : bar->Images();
  const bool showImage = images && b->ImageIndex() >= 0 && b->ImageIndex() < images->Count();
  const std::string caption = bar->ShowCaptions() ? b->Caption() : std::string();
  SIZE text{0, 0};
  p.UseFont(bar->Font());
  if (!caption.empty()) {
    RECT calc{0, 0, 0, 0};
    DrawTextA(dc, caption.data(), int(caption.size()), &calc, DT_SINGLELINE | DT_CALCRECT);
    text = SIZE{calc.right, calc.bottom};
  }
  const int iw = showImage ? images->Width() : 0, ih = showImage ? images->Height() : 0;
  int ix, iy;
  RECT textRect;
  if (bar->List()) {
    // Face 60, image 16 and text 30 give content 50. The image then sits at face.left + max(2, 5)
    // and the text starts 20 pixels after it.
    const int content = iw + int(text.cx) + (iw && text.cx ? 4 : 0);
    // Centred, or from the left edge when the content is wider than the face.
    ix = face.left + std::max(2, (face.right - face.left - content) / 2);
    iy = face.top + (face.bottom - face.top - ih) / 2;
    textRect = RECT{ix + iw + (iw ? 4 : 0), face.top, face.right, face.bottom};
  } else {
    // Below layout: the image is centred horizontally, 3 pixels from the top, and the text starts
    // one pixel under it. Without a caption the image is centred vertically.
    ix = face.left + (face.right - face.left - iw) / 2;
    iy = face.top + 3;
    if (caption.empty()) iy = face.top + (face.bottom - face.top - ih) / 2;
    textRect = RECT{face.left, iy + ih + 1, face.right, face.bottom};
  }
  if (showImage) images->Draw(dc, ix + shift, iy + shift, b->ImageIndex(), enabled);
  if (!caption.empty()) {
    // A pushed button moves both its image and its text one pixel down and right.
    textRect = RECT{textRect.left + shift, textRect.top + shift, textRect.right + shift, textRect.bottom + shift};
    p.Text(caption, textRect, DT_SINGLELINE | (bar->List() ? DT_VCENTER : DT_CENTER), bar->Font()->Color(), enabled);
  }
}

void PaintControlSurface(TWinControl* control, HDC dc) {
  TPainter p(dc);
  RECT r = control->ClientRect();
  // The first matching class wins, so TComboBox and TMemo are tested before TCustomEdit. Any other
  // control is filled with its colour.
  if (auto* form = DynamicAs<TCustomForm>(control)) {
    p.Fill(r, form->Color());
  } else if (auto* b = DynamicAs<TButton>(control)) {
    PaintButton(b, p, r);
  } else if (auto* c = DynamicAs<TCheckBox>(control)) {
    PaintCheck(c, p, r, false, c->State() == cbChecked ? 1 : c->State() == cbGrayed ? 2 : 0);
  } else if (auto* rb = DynamicAs<TRadioButton>(control)) {
    PaintCheck(rb, p, r, true, rb->Checked() ? 1 : 0);
  } else if (auto* combo = DynamicAs<TComboBox>(control)) {
    // The drop-down button is 16 pixels wide except in csSimple style. The list is drawn only
    // while dropped down.
    PaintEdit(combo, p, r, combo->Text(), false, combo->Style() == csSimple ? 0 : 16);
    if (combo->DroppedDown() && combo->Style() != csSimple) PaintDropList(combo);
  } else if (auto* memo = DynamicAs<TMemo>(control)) {
    PaintEdit(memo, p, r, memo->Text(), true, 0);
  } else if (auto* edit = DynamicAs<TCustomEdit>(control)) {
    PaintEdit(edit, p, r, edit->DisplayText(), false, 0);
  } else if (auto* panel = DynamicAs<TCustomPanel>(control)) {
    PaintPanel(panel, p, r);
  } else if (auto* bar = DynamicAs<TProgressBar>(control)) {
    PaintProgress(bar, p, r);
  } else {
    p.Fill(r, control->Color());
  }
}

void PaintGraphicControl(TControl* control, HDC dc) {
  TPainter p(dc);
  RECT r{0, 0, control->Width(), control->Height()};
  // Graphic controls other than labels, images and bevels draw nothing.
  if (auto* label = DynamicAs<TLabel>(control))
    PaintLabel(label, p, r);
  else if (auto* image = DynamicAs<TImage>(control))
    PaintImage(image, dc);
  else if (auto* bevel = DynamicAs<TBevel>(control))
    PaintBevel(bevel, p, r);
}

void PaintGraphicChildren(TWinControl* control, HDC dc) {
  for (int i = 0; i < control->ControlCount(); ++i) {
    TControl* child = control->Controls(i);
    // Windowed children paint through their own windows. Hidden and zero-sized children are
    // skipped.
    if (child->IsWindowed() || !child->Visible() || child->Width() <= 0 || child->Height() <= 0) continue;
    POINT origin;
    // The viewport origin moves to the child so it paints at 0, 0, and clipping limits it to its
    // size. Both are undone afterwards and on an exception.
    SetViewportOrgEx(dc, child->Left(), child->Top(), &origin);
    RECT box{0, 0, 0, 0};
    GetClipBox(dc, &box);
    IntersectClipRect(dc, 0, 0, child->Width(), child->Height());
    try {
      PaintGraphicControl(child, dc);
    } catch (...) {
      // Passing null clears all clipping rather than restoring an earlier region.
      SelectClipRgn(dc, nullptr);
      SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
      throw;
    }
    SelectClipRgn(dc, nullptr);
    SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
  }
}

void PaintWindowFrame(HWND window) {
  RECT bounds{};
  GetWindowRect(window, &bounds);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  RECT client{};
  GetClientRect(window, &client);
  // These are the non-client thicknesses. A window at 100, 100 whose client origin is 104, 127
  // gives left 4 and top 27. With neither thickness positive there is no frame to draw.
  const int left = origin.x - bounds.left, top = origin.y - bounds.top;
  const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  if (left <= 0 && top <= 0) return;
  HDC dc = GetWindowDC(window);
  if (!dc) return;
  {
    QuietDrawingLog quiet;
    TPainter p(dc);
    // The ring around the client area in the face colour, with the raised window edge outside it.
    p.Fill(RECT{0, 0, width, top}, clBtnFace);
    p.Fill(RECT{0, top, left, height}, clBtnFace);
    p.Fill(RECT{left + client.right, top, width, height}, clBtnFace);
    p.Fill(RECT{left, top + client.bottom, left + client.right, height}, clBtnFace);
    // The raised window edge is drawn over the outer two pixels of the strips.
    RECT edge{0, 0, width, height};
    p.Raised(edge);
    // The left thickness is used as the border width. A caption is drawn only when top exceeds it
    // by more than 2. Left 4 and top 27 give a caption of {4, 4, width - 4, 26} and an 18-pixel
    // close box.
    const int border = left;
    if (top - border > 2) {
      // The caption: the active caption colour, the title in bold, and the close box at the right.
      RECT caption{border, border, width - border, top - 1};
      p.Fill(caption, clActiveCaption);
      const int box = caption.bottom - caption.top - 4;
      RECT close{caption.right - box - 4, caption.top + 2, caption.right - 2, caption.bottom - 2};
      RECT face = close;
      p.Raised(face);
      p.Fill(face, clBtnFace);
      const int cx = (close.left + close.right) / 2, cy = (close.top + close.bottom) / 2;
      // The close cross is two diagonals of seven steps, each two pixels wide.
      for (int k = -3; k <= 3; ++k) {
        p.Fill(RECT{cx + k - 1, cy + k, cx + k + 1, cy + k + 1}, clBtnText);
        p.Fill(RECT{cx + k - 1, cy - k, cx + k + 1, cy - k + 1}, clBtnText);
      }
      // The title is read into 256 bytes, so at most 255 characters are shown.
      char title[256] = "";
      GetWindowTextA(window, title, sizeof title);
      TFont font;
      font.SetName("Tahoma");
      font.SetStyle(fsBold);
      p.UseFont(&font);
      RECT text{caption.left + 4, caption.top, close.left - 4, caption.bottom};
      p.Text(title, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS, clCaptionText, true);
    }
  }
  ReleaseDC(window, dc);
}

void PaintWindowedControl(TWinControl* control) {
  HWND window = control->Handle();
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (!dc) return;
  try {
    PaintControlSurface(control, dc);
    PaintGraphicChildren(control, dc);
  } catch (...) {
    EndPaint(window, &ps);
    throw;
  }
  EndPaint(window, &ps);
  // Only a top-level form gets a frame. It is drawn after EndPaint, through the window context,
  // outside the client area.
  if (DynamicAs<TCustomForm>(control) && GetAncestor(window, GA_ROOT) == window) PaintWindowFrame(window);
}
