// The GIF image as a graphic of the picture framework: frames, size, drawing, assignment, loading from
// streams and the clipboard, and the registration of the format.
#include "wizard-components/WkGIF.h"

#include <algorithm>
#include <cstring>

#include "platform/winapi/Clipboard.h"
#include "platform/winapi/GlobalMemory.h"
#include "wizard-components/AniFile.h"
#include "wizard-components/WkGConst.h"

namespace {

UINT gifFormat = 0;

}  // namespace

// Reset releases an earlier data block only when there is one, so the constructor can call it on a
// new image.
TGIFImage::TGIFImage() : frames_(TList::Create()) {
  Reset();
  SetTransparent(true);
}

TGIFImage::~TGIFImage() {
  // The handler is cleared first, so no change is reported while the frames are freed.
  OnChange = nullptr;
  data_->Release();
  ClearFrames();
  frames_->Free();
}

void TGIFImage::Reset() {
  // The data block is reference counted and can be shared with other images after AssignFromImage.
  // Reset drops this image's reference and takes a new block of its own.
  if (data_) data_->Release();
  data_ = NewObject<TGIFData>();
  data_->Reference();
  ClearFrames();
  looping_ = false;
  frameIndex_ = -1;
  backgroundColor_ = clNone;
  repeatCount_ = 1;
  version_ = 0;
}

void TGIFImage::ClearFrames() {
  // frames_ holds raw frame pointers that this image owns, so each one is freed before the list is
  // emptied.
  for (int i = 0; i < frames_->Count(); ++i) Frames(i)->Free();
  frames_->Clear();
}

TGIFFrame* TGIFImage::Current() const {
  if (FrameCount() == 0) return nullptr;
  // An index out of range, such as -1 after Reset, falls back to frame 0.
  return Frames(frameIndex_ >= 0 && frameIndex_ < FrameCount() ? frameIndex_ : 0);
}

bool TGIFImage::Empty() const {
  if (FrameCount() == 0) return true;
  // The index is clamped into range. A frame counts as empty when it has no bitmap and no encoded
  // image data.
  TGIFFrame* frame = Frames(std::min(std::max(frameIndex_, 0), FrameCount() - 1));
  return !frame->HasBitmap() && frame->Item()->imageData->Size() == 0;
}

int TGIFImage::Width() const {
  // Unlike Current, this reports 0 when the index is out of range rather than falling back to
  // frame 0.
  if (Empty() || frameIndex_ < 0 || frameIndex_ >= FrameCount()) return 0;
  return Frames(frameIndex_)->Bitmap()->Width();
}

int TGIFImage::Height() const {
  if (Empty() || frameIndex_ < 0 || frameIndex_ >= FrameCount()) return 0;
  return Frames(frameIndex_)->Bitmap()->Height();
}

HPALETTE TGIFImage::Palette() const {
  if (FrameCount() == 0) return nullptr;
  return Current()->Bitmap()->Palette();
}

bool TGIFImage::Transparent() const {
  // Both the graphic's own flag and at least one frame with a transparent colour are needed.
  if (!TGraphic::Transparent()) return false;
  for (int i = 0; i < FrameCount(); ++i)
    if (Frames(i)->TransparentColor() != clNone) return true;
  return false;
}

// A GIF's size comes from its frames, so setting it always throws.
void TGIFImage::SetWidth(int) { throw EInvalidGraphicOperation(SGIFNoSizeChange); }
void TGIFImage::SetHeight(int) { throw EInvalidGraphicOperation(SGIFNoSizeChange); }

bool TGIFImage::Equals(TGraphic* other) {
  auto* image = DynamicAs<TGIFImage>(other);
  // Images are equal when they share the same data block, as after AssignFromImage.
  return image && image->data_ == data_;
}

void TGIFImage::Draw(TCanvas* canvas, const RECT& rect) {
  if (TGIFFrame* frame = Current()) frame->Draw(canvas, rect, Transparent());
}

TBitmap* TGIFImage::CurrentBitmap() {
  // With no frames, an empty bitmap frame is added and made current. AddFrame copies the bitmap,
  // so the temporary is freed on both paths.
  if (FrameCount() == 0) {
    TBitmap* empty = TBitmap::Create();
    try {
      AddFrame(empty);
    } catch (...) {
      empty->Free();
      throw;
    }
    empty->Free();
    frameIndex_ = 0;
  }
  return Current()->Bitmap();
}

int TGIFImage::AddFrame(TGraphic* graphic) {
  TGIFFrame* frame = TGIFFrame::Create(this);
  int previous = frameIndex_;
  // The frame is appended and made current before its Assign. If that throws, the frame is removed
  // and freed and the previous index comes back.
  frames_->Add(frame);
  frameIndex_ = FrameCount() - 1;
  try {
    frame->Assign(graphic);
  } catch (...) {
    frames_->Delete(frameIndex_);
    frame->Free();
    frameIndex_ = previous;
    throw;
  }
  // The first frame sets version 1, and any frame after it sets 2.
  if (version_ == 0) version_ = 1;
  if (FrameCount() > 1) version_ = 2;
  return frameIndex_;
}

void TGIFImage::UpdateScreenSize() {
  int width = 0, height = 0;
  for (int i = 0; i < FrameCount(); ++i) {
    TGIFFrame* frame = Frames(i);
    // The screen covers the farthest right and bottom edges. A frame at left 10 with width 20
    // needs 30. Values are clamped to 16 bits.
    width = std::max(width, frame->Width() + frame->Left());
    height = std::max(height, frame->Height() + frame->Top());
  }
  screenWidth_ = uint16_t(std::clamp(width, 0, 0xFFFF));
  screenHeight_ = uint16_t(std::clamp(height, 0, 0xFFFF));
}

void TGIFImage::Assign(TPersistent* source) {
  if (source == this) return;
  if (!source) {
    Reset();
  } else if (auto* image = DynamicAs<TGIFImage>(source)) {
    AssignFromImage(image);
  } else if (auto* frame = DynamicAs<TGIFFrame>(source)) {
    AssignFromFrame(frame);
  } else if (auto* bitmap = DynamicAs<TBitmap>(source)) {
    Reset();
    AddFrame(bitmap);
  } else if (auto* cursor = DynamicAs<TAnimatedCursorImage>(source)) {
    AssignFromCursor(cursor);
  } else {
    // Only the handled kinds reach Changed. The inherited path returns before it.
    return inherited::Assign(source);
  }
  Changed(this);
}

void TGIFImage::AssignFromImage(TGIFImage* source) {
  // The new reference is taken before the old one is released, so a block the two images already
  // share is not dropped in between.
  source->data_->Reference();
  data_->Release();
  data_ = source->data_;
  version_ = source->version_;
  backgroundColor_ = source->backgroundColor_;
  repeatCount_ = source->repeatCount_;
  looping_ = source->looping_;
  ClearFrames();
  for (int i = 0; i < source->FrameCount(); ++i) {
    TGIFFrame* frame = TGIFFrame::Create(this);
    frames_->Add(frame);
    frame->AssignFrame(source->Frames(i));
    frame->localColorTable_ = source->Frames(i)->localColorTable_;
  }
  screenWidth_ = source->screenWidth_;
  screenHeight_ = source->screenHeight_;
  frameIndex_ = source->frameIndex_;
}

void TGIFImage::AssignFromCursor(TAnimatedCursorImage* source) {
  Reset();
  backgroundColor_ = TColor(ColorToRGB(clWindow));
  for (int i = 0; i < source->FrameCount(); ++i) {
    int index = AddFrame(source->FrameIcon(i));
    // The display rate is scaled by 100/6; a rate of 6 gives a delay of 100.
    Frames(index)->delay_ = source->FrameAt(i)->DisplayRate() * 100 / 6;
  }
}

void TGIFImage::AssignFromFrame(TGIFFrame* source) {
  // The reset frees this image's own frames and screen data: one of them is copied before.
  TObjectPtr<TGIFFrame> ownCopy;
  if (source->Owner() == this) {
    ownCopy.reset(TGIFFrame::Create(this));
    ownCopy->Assign(source);
    source = ownCopy.get();
  }
  // The owner's screen data is read out before Reset replaces the data block. A frame with no
  // owner leaves those values at zero.
  TGIFImage* image = source->Owner();
  uint8_t aspectRatio = 0, bitsPerPixel = 0, colorResolution = 0;
  TGIFColorTable colorTable;
  if (image) {
    aspectRatio = image->data_->aspectRatio;
    bitsPerPixel = image->data_->bitsPerPixel;
    colorResolution = image->data_->colorResolution;
    colorTable = image->data_->colorTable;
  }
  Reset();
  if (image) {
    data_->aspectRatio = aspectRatio;
    data_->bitsPerPixel = bitsPerPixel;
    data_->colorResolution = colorResolution;
    data_->colorTable = colorTable;
  }
  TGIFFrame* frame = TGIFFrame::Create(this);
  frames_->Add(frame);
  frameIndex_ = 0;
  frame->Assign(source);
  if (version_ == 0) version_ = 1;
}

void TGIFImage::AssignTo(TPersistent* dest) {
  if (auto* image = DynamicAs<TGIFImage>(dest)) return image->Assign(this);
  auto* target = DynamicAs<TGraphic>(dest);
  if (!target) return inherited::AssignTo(dest);
  // A graphic gets nothing when the image is empty. It gets the current bitmap when no frame is
  // selected, which Current resolves to frame 0. Otherwise it gets the current frame.
  if (Empty())
    target->Assign(nullptr);
  else if (frameIndex_ < 0)
    target->Assign(CurrentBitmap());
  else
    Current()->AssignTo(target);
}

void TGIFImage::LoadFromStream(TStream* stream) { ReadGif(stream->Size() - stream->Position(), stream, true); }

void TGIFImage::ReadData(TStream* stream) {
  int32_t length;
  stream->ReadBuffer(&length, 4);
  ReadGif(length, stream, true);
}

void TGIFImage::LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) {
  // A format of zero, or while GIF is unregistered, never takes the GIF path. Every other format
  // is loaded as a bitmap and then assigned.
  if (format == 0 || format != gifFormat) {
    TBitmap* bitmap = TBitmap::Create();
    try {
      bitmap->LoadFromClipboardFormat(format, data, palette);
      Assign(bitmap);
    } catch (...) {
      bitmap->Free();
      throw;
    }
    bitmap->Free();
    return;
  }
  auto block = static_cast<HGLOBAL>(data);
  size_t size = GlobalSize(block);
  const auto* bytes = static_cast<const char*>(GlobalLock(block));
  int32_t length = -1;
  // A block that fails to lock or is shorter than 4 bytes leaves length at -1. The first test then
  // rejects it before size - 4 could wrap.
  if (bytes && size >= 4) std::memcpy(&length, bytes, 4);
  if (length < 0 || size_t(length) > size - 4) {
    GlobalUnlock(block);
    throw EReadError("Stream read error");
  }
  TStringStream stream(std::string(bytes + 4, size_t(length)));
  GlobalUnlock(block);
  ReadGif(length, &stream, false);
  // When the clipboard also offers a bitmap, it replaces the first frame's bitmap, which is
  // created if missing.
  HANDLE bitmap = IsClipboardFormatAvailable(CF_BITMAP) ? GetClipboardData(CF_BITMAP) : nullptr;
  if (FrameCount() > 0 && bitmap) {
    TGIFFrame* first = Frames(0);
    if (!first->bitmap_) first->bitmap_ = TBitmap::Create();
    first->bitmap_->LoadFromClipboardFormat(CF_BITMAP, bitmap, palette);
  }
}

UINT GifClipboardFormat() { return gifFormat; }

void RegisterGifFormat() {
  gifFormat = RegisterClipboardFormatA("GIF Image");
  RegisterFileFormat("gif", SGIFImageDescription, [] { return TGIFImage::Create(); });
  TPicture::RegisterClipboardFormat(gifFormat, [] { return TGIFImage::Create(); });
}

void UnregisterGifFormat() {
  UnregisterFileFormat("gif");
  // The clipboard format is unregistered only if it was registered.
  if (gifFormat) TPicture::UnregisterClipboardFormat(gifFormat);
}
