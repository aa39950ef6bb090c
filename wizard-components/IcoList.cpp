/*
 * Keeps an ordered list of its own icon copies and reports changes through OnChange. Each stored
 * icon's change handler points back at the list, so editing an icon also signals; Delete and the
 * destructor unhook that handler. SuspendChange and ResumeChange nest through a counter: changes
 * in between do not signal, and the last resume signals once. Steps with several parts therefore
 * bracket their work and also resume when an exception passes. A null entry stands for an empty
 * entry and streams with size 0.
 */
#include "wizard-components/IcoList.h"

#include <algorithm>

#include "platform/runtime/Lists.h"

namespace {

// With no icon, the result is an empty icon.
std::unique_ptr<TIcon> CopyOf(TIcon* icon) {
  std::unique_ptr<TIcon> copy(TIcon::Create());
  if (icon) copy->Assign(icon);
  return copy;
}

std::unique_ptr<TIcon> FromResource(HINSTANCE module, const std::string& name) {
  std::unique_ptr<TIcon> icon(TIcon::Create());
  icon->LoadFromResourceName(module, name);
  return icon;
}

// Reads the bytes least significant first, the same order WriteInt32 writes them.
int32_t ReadInt32(TStream* stream) {
  uint8_t b[4];
  stream->ReadBuffer(b, 4);
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

void WriteInt32(TStream* stream, int32_t value) {
  uint32_t v = uint32_t(value);
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  stream->WriteBuffer(b, 4);
}

[[noreturn]] void ReadError() { throw EReadError("Stream read error"); }

}  // namespace

TIconList::~TIconList() {
  // The icons' handlers capture this list, so they are cleared before the icons are destroyed
  // along with it.
  OnChange = nullptr;
  for (auto& icon : items_)
    if (icon) icon->OnChange = nullptr;
}

void TIconList::Assign(TPersistent* source) {
  if (!source) {
    Clear();
    return;
  }
  auto* list = DynamicAs<TIconList>(source);
  auto* icon = DynamicAs<TIcon>(source);
  if (!list && !icon) {
    inherited::Assign(source);
    return;
  }
  if (list == this) return;
  // An icon of this list goes with the clearing: it is copied first.
  std::unique_ptr<TIcon> own;
  if (icon && IndexOf(icon) >= 0) icon = (own = CopyOf(icon)).get();
  SuspendChange();
  try {
    Clear();
    if (list)
      for (const auto& item : list->items_) Add(item.get());
    else
      Add(icon);
  } catch (...) {
    ResumeChange();
    throw;
  }
  ResumeChange();
}

bool TIconList::IconsStored(const TIconList* ancestor) const {
  // Entries are compared as objects, not as pictures. Two entries that are the same objects as the
  // ancestor's give false, and an empty list gives false either way.
  if (ancestor && ancestor->Count() == Count() && Count() > 0) {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].get() != ancestor->items_[i].get()) return true;
    return false;
  }
  return Count() > 0;
}

void TIconList::ResumeChange() {
  // A resume with no matching suspend does nothing.
  if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

void TIconList::Changed() {
  if (updateCount_ == 0 && OnChange) OnChange(this);
}

// The limit is inclusive: Count()-1 for existing entries, and Count() where an append position is
// allowed.
void TIconList::CheckIndex(int i, int limit) const {
  if (i < 0 || i > limit) RaiseListError("List index out of bounds (%d)", i);
}

TIcon* TIconList::IconAt(int i) const {
  CheckIndex(i, Count() - 1);
  return items_[size_t(i)].get();
}

void TIconList::Attach(TIcon* icon) {
  // The handler holds a raw pointer to the list, which is why Delete and the destructor clear it.
  icon->OnChange = [this](TObject*) { Changed(); };
}

void TIconList::Place(int i, std::unique_ptr<TIcon> icon) {
  Attach(icon.get());
  items_.insert(items_.begin() + i, std::move(icon));
  Changed();
}

void TIconList::PutIcon(int i, TIcon* icon) {
  CheckIndex(i, Count());
  SuspendChange();
  try {
    // An index equal to Count() appends an empty icon first. A null entry, as loaded from a
    // stream, gets a fresh attached icon before the assignment.
    if (i == Count()) Place(i, CopyOf(nullptr));
    if (!items_[size_t(i)]) {
      items_[size_t(i)].reset(TIcon::Create());
      Attach(items_[size_t(i)].get());
    }
    items_[size_t(i)]->Assign(icon);
  } catch (...) {
    ResumeChange();
    throw;
  }
  ResumeChange();
}

int TIconList::Add(TIcon* icon) {
  Place(Count(), CopyOf(icon));
  return Count() - 1;
}

int TIconList::AddResource(HINSTANCE module, const std::string& name) {
  Place(Count(), FromResource(module, name));
  return Count() - 1;
}

void TIconList::Insert(int i, TIcon* icon) {
  CheckIndex(i, Count());
  Place(i, CopyOf(icon));
}

void TIconList::InsertResource(int i, HINSTANCE module, const std::string& name) {
  CheckIndex(i, Count());
  Place(i, FromResource(module, name));
}

void TIconList::Clear() {
  SuspendChange();
  while (!items_.empty()) Delete(Count() - 1);
  ResumeChange();
}

void TIconList::Delete(int i) {
  CheckIndex(i, Count() - 1);
  std::unique_ptr<TIcon> icon = std::move(items_[size_t(i)]);
  items_.erase(items_.begin() + i);
  if (icon) icon->OnChange = nullptr;
  Changed();
}

void TIconList::Exchange(int i, int j) {
  CheckIndex(i, Count() - 1);
  CheckIndex(j, Count() - 1);
  std::swap(items_[size_t(i)], items_[size_t(j)]);
  Changed();
}

int TIconList::IndexOf(TIcon* icon) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == icon) return int(i);
  return -1;
}

void TIconList::Move(int from, int to) {
  CheckIndex(from, Count() - 1);
  CheckIndex(to, Count() - 1);
  std::unique_ptr<TIcon> icon = std::move(items_[size_t(from)]);
  items_.erase(items_.begin() + from);
  // The target index counts after the removal. Moving 0 to 2 in [a,b,c] gives [b,c,a].
  items_.insert(items_.begin() + to, std::move(icon));
  Changed();
}

void TIconList::LoadFromStream(TStream* stream) {
  std::vector<std::unique_ptr<TIcon>> loaded;
  int32_t count = ReadInt32(stream);
  int64_t remaining = stream->Size() - stream->Position();
  // Each entry needs at least its 4-byte size, so a count beyond a quarter of the remaining bytes
  // cannot be real. Every icon loads into a temporary vector before Clear, so a failure leaves the
  // list as it was.
  if (count < 0 || count > remaining / 4) ReadError();
  for (int32_t i = 0; i < count; ++i) {
    int32_t size = ReadInt32(stream);
    // A size of zero or less keeps an empty entry.
    if (size <= 0) {
      loaded.emplace_back();
      continue;
    }
    if (size > stream->Size() - stream->Position()) ReadError();
    std::string bytes(size_t(size), '\0');
    stream->ReadBuffer(bytes.data(), size);
    std::unique_ptr<TIcon> icon(TIcon::Create());
    TStringStream data(std::move(bytes));
    icon->LoadFromStream(&data);
    loaded.push_back(std::move(icon));
  }
  SuspendChange();
  Clear();
  for (auto& icon : loaded) {
    // Empty entries have no icon to attach.
    if (icon) Attach(icon.get());
    items_.push_back(std::move(icon));
  }
  ResumeChange();
}

void TIconList::SaveToStream(TStream* stream) {
  WriteInt32(stream, Count());
  for (const auto& icon : items_) {
    // Null entries and empty icons are both written as size 0, and both read back as empty
    // entries.
    if (!icon || icon->Empty()) {
      WriteInt32(stream, 0);
      continue;
    }
    TStringStream data("");
    icon->SaveToStream(&data);
    WriteInt32(stream, int32_t(data.DataString().size()));
    stream->WriteBuffer(data.DataString().data(), int64_t(data.DataString().size()));
  }
}
