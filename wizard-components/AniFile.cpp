/*
 * Builds and copies animated cursor images made of icon frames, and hands them on as one icon, a
 * bitmap strip or an icon list. Frames hold their icons through shared pointers: copying an image
 * keeps frames that shared an icon sharing one new copy, and SetIcon makes a new icon rather than
 * change one other frames still hold. Loading from a file clears the image when it fails.
 */
#include "wizard-components/AniFile.h"

#include <algorithm>
#include <map>

#include "platform/runtime/Lists.h"
#include "wizard-components/WkGraph.h"
#include "wizard-components/WkUtils.h"

void TIconFrame::Assign(TPersistent* source) {
  // Any other kind of source goes to the inherited assignment.
  auto* frame = DynamicAs<TIconFrame>(source);
  if (!frame) {
    inherited::Assign(source);
    return;
  }
  // SetIcon copies the picture, so the two frames never end up holding the same icon object.
  SetIcon(frame->icon_.get());
  isIcon_ = frame->isIcon_;
  tag_ = frame->tag_;
  hotSpot_ = frame->hotSpot_;
  displayRate_ = frame->displayRate_;
  sequence_ = frame->sequence_;
}

void TIconFrame::SetIcon(TIcon* icon) {
  if (!icon) {
    icon_.reset();
    return;
  }
  // An icon shared with other frames stays theirs.
  if (!icon_ || icon_.use_count() > 1) icon_.reset(TIcon::Create());
  icon_->Assign(icon);
}

TAnimatedCursorImage::~TAnimatedCursorImage() { Clear(); }

void TAnimatedCursorImage::SaveToStream(TStream*) { RaiseNotImplemented(); }

void TAnimatedCursorImage::LoadFromFile(const std::string& fileName) {
  try {
    // The file is opened for reading only, and other handles may still open it.
    TObjectPtr<TFileStream> stream(TFileStream::Create(fileName, fmOpenRead | fmShareDenyNone));
    LoadFromStream(stream.get());
  } catch (...) {
    Clear();
    throw;
  }
}

void TAnimatedCursorImage::Clear() {
  frames_.clear();
  header_ = TAniHeader{};
  title_.clear();
  artist_.clear();
  maxIconColors_ = 0;
}

TIconFrame* TAnimatedCursorImage::FrameAt(int i) const {
  if (i < 0 || i >= FrameCount()) RaiseListError("List index out of bounds (%d)", i);
  return frames_[size_t(i)].get();
}

void TAnimatedCursorImage::Assign(TPersistent* source) {
  if (!source) {
    Clear();
    return;
  }
  auto* image = DynamicAs<TAnimatedCursorImage>(source);
  if (!image) {
    inherited::Assign(source);
    return;
  }
  // Assigning the image to itself would clear the source before copying it, so this returns at
  // once.
  if (image == this) return;
  Clear();
  try {
    header_ = image->header_;
    title_ = image->title_;
    artist_ = image->artist_;
    maxIconColors_ = image->maxIconColors_;
    // Frames that share an icon share its copy.
    std::map<const TIcon*, std::shared_ptr<TIcon>> copies;
    for (const auto& frame : image->frames_) {
      frames_.emplace_back(TIconFrame::Create(frame->sequence_, frame->displayRate_));
      TIconFrame& copy = *frames_.back();
      copy.Assign(frame.get());
      if (!frame->icon_) continue;
      // The map goes from a source icon to the first copy made of it. For example, if frames 0 and
      // 2 share icon A, frame 0's copy is recorded under A. Frame 2 first gets its own copy
      // through Assign, and that copy is then replaced by frame 0's.
      auto [shared, added] = copies.emplace(frame->icon_.get(), copy.icon_);
      if (!added) copy.icon_ = shared->second;
    }
  } catch (...) {
    Clear();
    throw;
  }
}

void TAnimatedCursorImage::AssignTo(TPersistent* dest) {
  if (auto* icon = DynamicAs<TIcon>(dest)) {
    // An image with no frames empties the icon.
    icon->Assign(frames_.empty() ? nullptr : frames_[0]->Icon());
  } else if (auto* bitmap = DynamicAs<TBitmap>(dest)) {
    AssignToBitmap(bitmap, bitmap->Canvas()->Brush()->Color(), false, true);
  } else if (auto* list = DynamicAs<TIconList>(dest)) {
    // Suspending makes the list signal once for the whole refill, and the resume also runs when an
    // add throws.
    list->SuspendChange();
    try {
      list->Clear();
      for (const auto& frame : frames_) list->Add(frame->Icon());
    } catch (...) {
      list->ResumeChange();
      throw;
    }
    list->ResumeChange();
  } else {
    inherited::AssignTo(dest);
  }
}

void TAnimatedCursorImage::AssignToBitmap(TBitmap* bitmap, TColor background, bool vertical, bool reduceColors) {
  if (frames_.empty()) {
    bitmap->Assign(nullptr);
    return;
  }
  // The first frame sets the cell size. Three frames of 32x32 give a 96x32 strip, or 32x96 when
  // vertical.
  int width = frames_[0]->Icon()->Width(), height = frames_[0]->Icon()->Height();
  int count = FrameCount();
  std::unique_ptr<TBitmap> strip(TBitmap::Create());
  strip->SetPixelFormat(pf24bit);
  strip->SetSize(vertical ? width : width * count, vertical ? height * count : height);
  strip->Canvas()->Brush()->SetColor(background);
  strip->Canvas()->FillRect(RECT{0, 0, strip->Width(), strip->Height()});
  for (int i = 0; i < count; ++i) {
    TIcon* icon = frames_[size_t(i)]->Icon();
    strip->Canvas()->Draw(vertical ? 0 : i * icon->Width(), vertical ? i * icon->Height() : 0, icon);
  }
  if (reduceColors) {
    // At least 16 colours are kept: 0 or 2 gives 16, and 256 stays 256.
    std::unique_ptr<TMemoryStream> reduced = BitmapToDibStreamForColors(strip.get(), std::max<int>(maxIconColors_, 16));
    strip->LoadFromStream(reduced.get());
  }
  bitmap->Assign(strip.get());
}
