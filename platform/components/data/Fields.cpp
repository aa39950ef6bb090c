/*
 * Describes dataset fields and implements them. TFieldDefs owns TFieldDef descriptions, which can
 * nest for object types, and each def builds a live TField through CreateFieldOfType, which picks
 * the subclass from the field type. A top-level field is listed in its dataset's fields_, while a
 * child of a TObjectField sits in the parent's children_ and borrows the parent's dataset. Every
 * typed getter and setter ends in GetData or SetData, which pass raw buffers to the dataset; the
 * exception is OnValidate, during which reads come from the pending buffer. Each subclass converts
 * between its storage layout and strings, numbers, booleans, dates and variants, and raises range
 * or format errors instead of letting values wrap.
 */
#include "platform/components/data/Fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/components/data/DataSet.h"
#include "platform/runtime/Collation.h"
#include "platform/runtime/Cp1250.h"
#include "platform/runtime/Streams.h"
#include "platform/runtime/SysUtils.h"

// ---- field definitions

TFieldDef::TFieldDef(TFieldDefs* collection, std::string name, TFieldType type, int size, bool required)
    : collection_(collection), name_(std::move(name)), dataType_(type), size_(size), required_(required) {}

TFieldDef::~TFieldDef() = default;

void TFieldDef::SetDataType(TFieldType type) {
  dataType_ = type;
  // Every change to a definition is reported to the dataset through the collection.
  collection_->Changed();
}

void TFieldDef::SetSize(int size) {
  size_ = size;
  collection_->Changed();
}

TFieldDef* TFieldDef::ParentDef() const { return collection_->ParentDef(); }

std::string TFieldDef::FullName() const {
  const TFieldDef* parent = ParentDef();
  // Walks up through the parent defs, e.g. a City def under an Address def gives "Address.City".
  return parent ? parent->FullName() + "." + name_ : name_;
}

TFieldDefs& TFieldDef::ChildDefs() {
  // Created on first request, with this def as the parent of the new collection.
  if (!childDefs_) childDefs_ = std::make_unique<TFieldDefs>(collection_->DataSet(), this);
  return *childDefs_;
}

bool TFieldDef::HasChildDefs() const { return childDefs_ && childDefs_->Count() > 0; }

TField* TFieldDef::CreateField(TComponent* owner, TObjectField* parentField, const std::string& fieldName,
                               bool createChildren) {
  // Only a top-level field is attached to the dataset; a child reaches the dataset through its
  // parent.
  TDataSet* dataSet = parentField ? nullptr : collection_->DataSet();
  // No dataset is passed here, so Required is set before the field is attached; an empty fieldName
  // falls back to the def's name.
  TField* field = CreateFieldOfType(owner, nullptr, fieldName.empty() ? name_ : fieldName, dataType_, size_);
  try {
    field->SetRequired(required_);
    if (parentField)
      field->SetParentField(parentField);
    else
      field->SetDataSet(dataSet);
    // Child fields are built only when the new field is an object field; on failure the field is
    // freed, and its destruction frees any children already made.
    if (createChildren && childDefs_)
      if (auto* object = DynamicAs<TObjectField>(field))
        for (int i = 0; i < childDefs_->Count(); ++i) childDefs_->Items(i)->CreateField(owner, object);
  } catch (...) {
    field->Free();
    throw;
  }
  return field;
}

TFieldDef* TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
  // IndexOf matches names case-insensitively, so adding "ID" after "id" raises a duplicate-name
  // error.
  if (IndexOf(name) >= 0) DatabaseErrorFmt(DBMessages::DuplicateFieldName, {name}, dataSet_);
  items_.push_back(std::make_unique<TFieldDef>(this, name, type, size, required));
  Changed();
  return items_.back().get();
}

TFieldDef* TFieldDefs::Items(int index) const {
  if (index < 0 || index >= Count()) RaiseListError("List index out of bounds (%d)", index);
  return items_[std::size_t(index)].get();
}

int TFieldDefs::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(items_[std::size_t(i)]->Name(), name)) return i;
  return -1;
}

TFieldDef* TFieldDefs::Find(std::string_view name) const {
  int i = IndexOf(name);
  // An unknown name raises an error instead of returning null.
  if (i < 0) DatabaseErrorFmt(DBMessages::FieldNotFound, {name}, dataSet_);
  return items_[std::size_t(i)].get();
}

void TFieldDefs::Clear() {
  // The defs are owned here, so clearing destroys them and pointers taken from Items dangle
  // afterwards.
  items_.clear();
  Changed();
}

void TFieldDefs::Changed() {
  // A collection with no dataset reports changes to nobody.
  if (dataSet_) dataSet_->FieldDefsChanged();
}

// ---- fields

void TField::BeforeDestruction() {
  // Freeing a child runs its SetParentField(nullptr), which erases it from children_, so the loop
  // keeps taking the current last child until the list is empty.
  if (auto* object = DynamicAs<TObjectField>(this))
    while (!object->children_.empty()) object->children_.back()->Free();
  // The field leaves its parent before the dataset link is dropped, so the parent's list never
  // holds a freed field.
  SetParentField(nullptr);
  if (dataSet_) {
    dataSet_->fields_.Remove(this);
    dataSet_ = nullptr;
  }
  inherited::BeforeDestruction();
}

void TField::SetDataSet(TDataSet* dataSet) {
  // Returns early only for a top-level field already in this dataset; a child field always goes
  // through the move below, even when its inherited dataset matches.
  if (dataSet == dataSet_ && !parentField_) return;
  // Both the old and the new dataset must be inactive, and the duplicate check compares the full
  // dotted name.
  if (dataSet_) dataSet_->CheckInactive();
  if (dataSet) {
    dataSet->CheckInactive();
    if (dataSet->FindField(FullName())) DatabaseErrorFmt(DBMessages::DuplicateFieldName, {DisplayName()}, dataSet);
  }
  // For a child this clears dataSet_, so the removal below only touches a top-level list the field
  // was really in.
  SetParentField(nullptr);
  if (dataSet_) dataSet_->fields_.Remove(this);
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->fields_.Add(this);
}

void TField::SetParentField(TObjectField* parent) {
  if (parent == parentField_) return;
  if (parentField_) {
    auto& siblings = parentField_->children_;
    // Leaving a parent also drops the dataset link inherited from it.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    if (dataSet_) dataSet_->FieldsChanged();
    parentField_ = nullptr;
    dataSet_ = nullptr;
  }
  if (!parent) return;
  // A top-level field that becomes a child leaves the dataset's list and then takes the parent's
  // dataset.
  if (dataSet_) {
    dataSet_->fields_.Remove(this);
    dataSet_ = nullptr;
  }
  parentField_ = parent;
  parent->children_.push_back(this);
  dataSet_ = parent->dataSet_;
  if (dataSet_) dataSet_->FieldsChanged();
}

void TField::SetFieldName(const std::string& name) {
  if (dataSet_) dataSet_->CheckInactive();
  fieldName_ = name;
  if (dataSet_) dataSet_->FieldsChanged();
}

std::string TField::FullName() const { return parentField_ ? parentField_->FullName() + "." + fieldName_ : fieldName_; }

std::string TField::DisplayName() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }

void TField::SetFieldKind(TFieldKind kind) {
  if (kind == fieldKind_) return;
  if (dataSet_) dataSet_->CheckInactive();
  if (kind != fkData && kind != fkInternalCalc && !CanBeCalculated())
    DatabaseErrorFmt(DBMessages::InvalidCalcType, {DisplayName()}, dataSet_);
  fieldKind_ = kind;
}

void TField::SetSize(int size) {
  if (dataSet_) dataSet_->CheckInactive();
  if (size < 0) DatabaseError(DBMessages::InvalidFieldSize, dataSet_);
  size_ = size;
}

// Child fields and unattached fields have no index and give -1.
int TField::Index() const { return dataSet_ && !parentField_ ? dataSet_->fields_.IndexOf(this) : -1; }

// A null buffer asks the dataset only whether a value is present.
bool TField::IsNull() const { return !GetData(nullptr); }

void TField::AccessError(const char* typeName) const {
  DatabaseErrorFmt(DBMessages::FieldAccessError, {DisplayName(), typeName}, dataSet_);
}

void TField::CheckDataSet() const {
  if (!dataSet_) DatabaseErrorFmt(DBMessages::DataSetMissing, {DisplayName()});
}

// Each base accessor raises an access error naming the requested type; subclasses override the
// ones they support.
std::string TField::AsString() const { AccessError("String"); }
void TField::SetAsString(const std::string&) { AccessError("String"); }
int32_t TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(int32_t) { AccessError("Integer"); }
int64_t TField::AsLargeInt() const { AccessError("Largeint"); }
void TField::SetAsLargeInt(int64_t) { AccessError("Largeint"); }
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
TDateTime TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }
Variant TField::GetAsVariant() const { AccessError("Variant"); }
void TField::SetAsVariant(const Variant&) { AccessError("Variant"); }

Variant TField::Value() const { return GetAsVariant(); }

void TField::SetValue(const Variant& value) {
  // Null and empty variants clear the field.
  if (value.IsNull() || value.IsEmpty())
    Clear();
  else if (VarIsStr(value) && dataType_ != ftVariant)
    SetAsString(value.AsString());  // text goes through the field's own text rules
  else
    SetAsVariant(value);
}

bool TField::GetData(void* buffer) const {
  CheckDataSet();
  // While OnValidate runs, reads see the value being written instead of the stored one, and a null
  // pending buffer reads as null.
  if (validating_) {
    bool present = validateBuffer_ != nullptr;
    if (present && buffer) {
      // Variants are copied by assignment because they are not plain bytes.
      if (dataType_ == ftVariant)
        *static_cast<Variant*>(buffer) = *static_cast<const Variant*>(validateBuffer_);
      else
        std::memcpy(buffer, validateBuffer_, std::size_t(DataSize()));
    }
    return present;
  }
  // The dataset interface takes a non-const field, hence the cast.
  return dataSet_->GetFieldData(const_cast<TField*>(this), buffer);
}

void TField::SetData(const void* buffer) {
  CheckDataSet();
  dataSet_->SetFieldData(this, buffer);
}

void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  validating_ = true;
  validateBuffer_ = buffer;
  try {
    OnValidate(this);
  } catch (...) {
    validating_ = false;
    validateBuffer_ = nullptr;
    throw;
  }
  validating_ = false;
  validateBuffer_ = nullptr;
}

void TField::Change() {
  if (OnChange) OnChange(this);
}

// ---- helpers of the numeric fields

namespace {

[[noreturn]] void RangeError(const TField& field, const std::string& value, const std::string& low,
                             const std::string& high) {
  DatabaseErrorFmt(DBMessages::FieldRangeError, {value, field.DisplayName(), low, high}, field.DataSet());
}

int64_t RoundChecked(const TField& field, double value, int64_t low, int64_t high) {
  // std::nearbyint uses the current rounding mode, which by default rounds ties to even, so 2.5
  // becomes 2.
  double rounded = std::nearbyint(value);
  // The range test is negated so that NaN also fails; e.g. 3e9 checked against the 32-bit range
  // raises a range error.
  if (!(rounded >= double(low) && rounded <= double(high)))
    RangeError(field, FloatToStr(value), IntToStr(low), IntToStr(high));
  return int64_t(rounded);
}

}  // namespace

// ---- strings

TStringField::TStringField(TComponent* owner) : TField(owner) {
  SetDataType(ftString);
  // The base SetSize is called directly, so the default length is stored without any subclass
  // checks.
  TField::SetSize(20);
}

std::string TStringField::AsString() const {
  std::string text(std::size_t(DataSize()), '\0');
  if (!GetData(text.data())) return {};
  // Cuts at the first null within Size characters, which drops the trailing pad bytes.
  text.resize(strnlen(text.data(), std::size_t(Size())));
  return text;
}

void TStringField::SetAsString(const std::string& value) {
  std::string buffer(std::size_t(DataSize()), '\0');
  // Longer text is cut to Size bytes and shorter text is padded with nulls, e.g. with Size 5,
  // "abcdefg" is stored as "abcde".
  std::memcpy(buffer.data(), value.data(), std::min(value.size(), std::size_t(Size())));
  SetData(buffer.data());
}

int32_t TStringField::AsInteger() const { return StrToInt(AsString()); }
int64_t TStringField::AsLargeInt() const { return StrToInt64(AsString()); }
double TStringField::AsFloat() const { return StrToFloat(AsString()); }
void TStringField::SetAsFloat(double value) { SetAsString(FloatToStr(value)); }

bool TStringField::AsBoolean() const {
  std::string text = AsString();
  // True when the first character is T or Y in either case; empty text is false.
  return !text.empty() && std::strchr("TtYy", text[0]) != nullptr;
}

Variant TStringField::GetAsVariant() const {
  if (IsNull()) return Null();
  return Variant(AsString());
}

void TStringField::SetAsVariant(const Variant& value) { SetAsString(VarToStr(value)); }

std::string TStringField::IntToText(int64_t value) { return IntToStr(value); }

TGuidField::TGuidField(TComponent* owner) : TStringField(owner) {
  SetDataType(ftGuid);
  TField::SetSize(38);
}

// Only 38 passes, and it is not stored again; any other size raises.
void TGuidField::SetSize(int size) {
  if (size != 38) DatabaseError(DBMessages::InvalidFieldSize, DataSet());
}

TWideStringField::TWideStringField(TComponent* owner) : TStringField(owner) { SetDataType(ftWideString); }

std::string TWideStringField::AsString() const {
  // Size counts UTF-16 units, and one extra unit holds the terminator.
  std::u16string text(std::size_t(Size() + 1), u'\0');
  if (!GetData(text.data())) return {};
  std::size_t length = 0;
  while (length < std::size_t(Size()) && text[length] != 0) ++length;
  text.resize(length);
  return cp1250::FromUtf16(text);
}

void TWideStringField::SetAsString(const std::string& value) {
  // The text is converted before it is cut, so the cut falls on UTF-16 units.
  std::u16string wide = cp1250::ToUtf16(value);
  std::u16string buffer(std::size_t(Size() + 1), u'\0');
  std::copy_n(wide.begin(), std::min(wide.size(), std::size_t(Size())), buffer.begin());
  SetData(buffer.data());
}

// ---- integers

TIntegerField::TIntegerField(TComponent* owner) : TField(owner) { SetDataType(ftInteger); }

// Smallint and Word values take two bytes, all other integer types four.
int TIntegerField::DataSize() const { return DataType() == ftSmallint || DataType() == ftWord ? 2 : 4; }

// Widens the stored value to 32 bits; false means the field is null.
bool TIntegerField::ReadValue(int32_t& value) const {
  if (DataType() == ftSmallint) {
    int16_t v = 0;
    if (!GetData(&v)) return false;
    value = v;
  } else if (DataType() == ftWord) {
    uint16_t v = 0;
    if (!GetData(&v)) return false;
    value = v;
  } else {
    return GetData(&value);
  }
  return true;
}

// A null field reads as 0.
int32_t TIntegerField::AsInteger() const {
  int32_t value = 0;
  return ReadValue(value) ? value : 0;
}

std::string TIntegerField::AsString() const {
  int32_t value = 0;
  return ReadValue(value) ? IntToStr(value) : std::string();
}

void TIntegerField::SetAsString(const std::string& value) {
  // Empty text clears the field; any other text must parse as a 64-bit integer before the range
  // check.
  if (value.empty()) return Clear();
  int64_t number = 0;
  if (!TryStrToInt64(value, number))
    DatabaseErrorFmt(DBMessages::InvalidIntegerValue, {value, DisplayName()}, DataSet());
  SetAsLargeInt(number);
}

void TIntegerField::SetAsLargeInt(int64_t value) {
  // The check runs before narrowing, so the casts below never wrap; a Word field rejects both -1
  // and 70000.
  if (value < minValue_ || value > maxValue_)
    RangeError(*this, IntToStr(value), IntToStr(minValue_), IntToStr(maxValue_));
  if (DataType() == ftSmallint) {
    int16_t v = int16_t(value);
    SetData(&v);
  } else if (DataType() == ftWord) {
    uint16_t v = uint16_t(value);
    SetData(&v);
  } else {
    int32_t v = int32_t(value);
    SetData(&v);
  }
}

void TIntegerField::SetAsInteger(int32_t value) { SetAsLargeInt(value); }

// Rounded within the field's own bounds, so out-of-range floats raise the same range error.
void TIntegerField::SetAsFloat(double value) { SetAsLargeInt(RoundChecked(*this, value, minValue_, maxValue_)); }

Variant TIntegerField::GetAsVariant() const {
  int32_t value = 0;
  return ReadValue(value) ? Variant(value) : Null();
}

// The variant is converted to 64 bits and then goes through the same range check.
void TIntegerField::SetAsVariant(const Variant& value) { SetAsLargeInt(value.AsInt64()); }

TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner) {
  SetDataType(ftSmallint);
  minValue_ = INT16_MIN;
  maxValue_ = INT16_MAX;
}

TWordField::TWordField(TComponent* owner) : TIntegerField(owner) {
  SetDataType(ftWord);
  minValue_ = 0;
  maxValue_ = UINT16_MAX;
}

TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner) { SetDataType(ftAutoInc); }

TLargeintField::TLargeintField(TComponent* owner) : TField(owner) { SetDataType(ftLargeint); }

int64_t TLargeintField::AsLargeInt() const {
  int64_t value = 0;
  return GetData(&value) ? value : 0;
}

int32_t TLargeintField::AsInteger() const {
  int64_t value = AsLargeInt();
  // Values that do not fit in 32 bits raise an error instead of being truncated.
  if (value < INT32_MIN || value > INT32_MAX)
    RangeError(*this, IntToStr(value), IntToStr(INT32_MIN), IntToStr(INT32_MAX));
  return int32_t(value);
}

std::string TLargeintField::AsString() const {
  int64_t value = 0;
  return GetData(&value) ? IntToStr(value) : std::string();
}

void TLargeintField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  int64_t number = 0;
  if (!TryStrToInt64(value, number))
    DatabaseErrorFmt(DBMessages::InvalidIntegerValue, {value, DisplayName()}, DataSet());
  SetAsLargeInt(number);
}

void TLargeintField::SetAsLargeInt(int64_t value) { SetData(&value); }

void TLargeintField::SetAsFloat(double value) {
  // The largest double below 2^63 bounds the range.
  SetAsLargeInt(RoundChecked(*this, value, INT64_MIN, 9223372036854774784LL));
}

Variant TLargeintField::GetAsVariant() const {
  int64_t value = 0;
  return GetData(&value) ? Variant(value) : Null();
}

void TLargeintField::SetAsVariant(const Variant& value) { SetAsLargeInt(value.AsInt64()); }

// ---- floating point

TFloatField::TFloatField(TComponent* owner) : TField(owner) { SetDataType(ftFloat); }

double TFloatField::AsFloat() const {
  double value = 0;
  return GetData(&value) ? value : 0;
}

// Float reads round to the nearest integer and raise outside the 32-bit range.
int32_t TFloatField::AsInteger() const { return int32_t(RoundChecked(*this, AsFloat(), INT32_MIN, INT32_MAX)); }

std::string TFloatField::AsString() const {
  double value = 0;
  return GetData(&value) ? FloatToStr(value) : std::string();
}

void TFloatField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  double number = 0;
  if (!TryStrToFloat(value, number)) DatabaseErrorFmt(DBMessages::InvalidFloatValue, {value, DisplayName()}, DataSet());
  SetAsFloat(number);
}

void TFloatField::SetAsFloat(double value) { SetData(&value); }

Variant TFloatField::GetAsVariant() const {
  double value = 0;
  return GetData(&value) ? Variant(value) : Null();
}

void TFloatField::SetAsVariant(const Variant& value) { SetAsFloat(value.AsDouble()); }

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner) { SetDataType(ftCurrency); }

// ---- packed decimals

namespace {

// Magnitudes must stay below this, so a value scaled by up to 4 decimal places stays below 1e18
// and fits in int64.
constexpr double kBcdLimit = 1e14;

int64_t Pow10(int places) {
  int64_t p = 1;
  while (places-- > 0) p *= 10;
  return p;
}

// Packs the decimal digits of a scaled integer two per byte with the first digit in the high
// nibble, and puts the sign in bit 7 and the decimal places in the low bits of SignSpecialPlaces.
TBcd EncodeBcd(int64_t scaled, int places) {
  TBcd bcd{};
  bool negative = scaled < 0;
  // Negating through unsigned arithmetic keeps INT64_MIN representable.
  uint64_t magnitude = negative ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
  std::string digits = std::to_string(magnitude);
  // Left-padded to at least places+1 digits so one integer digit remains, e.g. 5 with 2 places
  // becomes "005", which reads back as 0.05.
  if (digits.size() < std::size_t(places + 1)) digits.insert(0, std::size_t(places + 1) - digits.size(), '0');
  bcd.Precision = uint8_t(digits.size());
  bcd.SignSpecialPlaces = uint8_t((negative ? 0x80 : 0) | places);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    uint8_t d = uint8_t(digits[i] - '0');
    bcd.Fraction[i / 2] |= uint8_t(i % 2 == 0 ? d << 4 : d);
  }
  return bcd;
}

double DecodeBcd(const TBcd& bcd) {
  // At most 19 digits are read so the running value stays within int64, and nibbles above 9 are
  // clamped to 9.
  int precision = std::min<int>(bcd.Precision, 64);
  int64_t value = 0;
  for (int i = 0; i < precision && i < 19; ++i) {
    uint8_t byte = bcd.Fraction[i / 2];
    value = value * 10 + std::min<int>(i % 2 == 0 ? byte >> 4 : byte & 0x0F, 9);
  }
  // The low six bits give the number of decimal places that divide the value.
  double result = double(value) / double(Pow10(bcd.SignSpecialPlaces & 0x3F));
  return bcd.SignSpecialPlaces & 0x80 ? -result : result;
}

}  // namespace

TBCDField::TBCDField(TComponent* owner) : TField(owner) {
  SetDataType(ftBCD);
  // For this field, Size is the number of decimal places; it is clamped to 0..4 when writing.
  TField::SetSize(4);
}

double TBCDField::AsFloat() const {
  TBcd bcd{};
  return GetData(&bcd) ? DecodeBcd(bcd) : 0;
}

int32_t TBCDField::AsInteger() const { return int32_t(RoundChecked(*this, AsFloat(), INT32_MIN, INT32_MAX)); }

std::string TBCDField::AsString() const { return IsNull() ? std::string() : FloatToStr(AsFloat()); }

void TBCDField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  double number = 0;
  if (!TryStrToFloat(value, number)) DatabaseErrorFmt(DBMessages::InvalidFloatValue, {value, DisplayName()}, DataSet());
  SetAsFloat(number);
}

void TBCDField::SetAsFloat(double value) {
  int places = std::clamp(Size(), 0, 4);
  if (!(std::fabs(value) < kBcdLimit))
    RangeError(*this, FloatToStr(value), FloatToStr(-kBcdLimit), FloatToStr(kBcdLimit));
  // E.g. 12.346 with Size 2 scales to 1234.6 and rounds to 1235, which is stored as the digits
  // "1235" and reads back as 12.35.
  TBcd bcd = EncodeBcd(int64_t(std::nearbyint(value * double(Pow10(places)))), places);
  SetData(&bcd);
}

Variant TBCDField::GetAsVariant() const { return IsNull() ? Null() : Variant(AsFloat()); }

void TBCDField::SetAsVariant(const Variant& value) { SetAsFloat(value.AsDouble()); }

// ---- booleans

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) { SetDataType(ftBoolean); }

bool TBooleanField::AsBoolean() const {
  uint16_t value = 0;
  // Stored as a 16-bit word; any nonzero value reads as true.
  return GetData(&value) && value != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
  uint16_t raw = value ? 1 : 0;
  SetData(&raw);
}

std::string TBooleanField::AsString() const {
  uint16_t value = 0;
  if (!GetData(&value)) return {};
  return value ? "True" : "False";
}

void TBooleanField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  // Accepts any case-insensitive prefix of True or False, e.g. "t" or "FA"; empty text clears the
  // field.
  auto prefixOf = [&](std::string_view word) {
    return value.size() <= word.size() && SameText(value, word.substr(0, value.size()));
  };
  if (prefixOf("True"))
    SetAsBoolean(true);
  else if (prefixOf("False"))
    SetAsBoolean(false);
  else
    DatabaseErrorFmt(DBMessages::InvalidBoolValue, {value, DisplayName()}, DataSet());
}

Variant TBooleanField::GetAsVariant() const {
  uint16_t value = 0;
  return GetData(&value) ? Variant(value != 0) : Null();
}

void TBooleanField::SetAsVariant(const Variant& value) { SetAsBoolean(value.AsBoolean()); }

// ---- date-times

namespace {

constexpr int64_t kDateDelta = 693594;  // days from 1 January 1 (day 1) to 30 December 1899

// Rounds the quotient toward negative infinity, e.g. FloorDiv(-1, 10) is -1 where plain division
// gives 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

TDateTimeField::TDateTimeField(TComponent* owner) : TField(owner) { SetDataType(ftDateTime); }

// Date-times are stored as a double holding milliseconds; dates and times are stored as 32-bit
// integers.
int TDateTimeField::DataSize() const { return DataType() == ftDateTime ? 8 : 4; }

TDateTime TDateTimeField::AsDateTime() const {
  if (DataType() == ftDateTime) {
    double msecs = 0;
    if (!GetData(&msecs)) return 0;
    // The stored milliseconds count from day 1; subtracting kDateDelta days moves them onto the
    // TDateTime base.
    return MSecsToDateTime(std::llround(msecs) - kDateDelta * kMSecsPerDay);
  }
  int32_t raw = 0;
  if (!GetData(&raw)) return 0;
  // A date stores a day number, and a time stores the milliseconds since midnight.
  if (DataType() == ftDate) return MSecsToDateTime((int64_t(raw) - kDateDelta) * kMSecsPerDay);
  return MSecsToDateTime(raw);
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
  int64_t msecs = DateTimeToMSecs(value);
  // Floor division keeps the time part within one day, so one millisecond before the base gives
  // days -1 and the last millisecond of that day.
  int64_t days = FloorDiv(msecs, kMSecsPerDay);
  int64_t time = msecs - days * kMSecsPerDay;
  if (DataType() == ftDateTime) {
    double raw = double(days + kDateDelta) * double(kMSecsPerDay) + double(time);
    SetData(&raw);
  } else {
    int32_t raw = DataType() == ftDate ? int32_t(days + kDateDelta) : int32_t(time);
    SetData(&raw);
  }
}

std::string TDateTimeField::AsString() const {
  if (IsNull()) return {};
  switch (DataType()) {
    case ftDate: return FormatDateTime("ddddd", AsDateTime());
    case ftTime: return FormatDateTime("tt", AsDateTime());
    default: return DateTimeToStr(AsDateTime());
  }
}

Variant TDateTimeField::GetAsVariant() const { return IsNull() ? Null() : VarFromDateTime(AsDateTime()); }

void TDateTimeField::SetAsVariant(const Variant& value) { SetAsDateTime(value.AsDateTime()); }

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner) { SetDataType(ftDate); }

TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner) { SetDataType(ftTime); }

// ---- bytes

TBytesField::TBytesField(TComponent* owner) : TField(owner) {
  SetDataType(ftBytes);
  // The default length is 16 bytes.
  TField::SetSize(16);
}

std::string TBytesField::AsString() const {
  std::string bytes(std::size_t(DataSize()), '\0');
  // Returns the whole fixed-size buffer, trailing nulls included.
  return GetData(bytes.data()) ? bytes : std::string();
}

void TBytesField::SetAsString(const std::string& value) {
  std::string bytes(std::size_t(DataSize()), '\0');
  // Shorter values are padded with nulls, and longer ones are cut to the field's length.
  std::memcpy(bytes.data(), value.data(), std::min(value.size(), bytes.size()));
  SetData(bytes.data());
}

Variant TBytesField::GetAsVariant() const { return IsNull() ? Null() : Variant(AsString()); }

void TBytesField::SetAsVariant(const Variant& value) { SetAsString(VarToStr(value)); }

TVarBytesField::TVarBytesField(TComponent* owner) : TBytesField(owner) { SetDataType(ftVarBytes); }

std::string TVarBytesField::AsString() const {
  std::string raw(std::size_t(DataSize()), '\0');
  if (!GetData(raw.data())) return {};
  uint16_t length = 0;
  // The first two bytes hold the length; the length read back is capped at Size, so a bad prefix
  // cannot reach past the data.
  std::memcpy(&length, raw.data(), 2);
  return raw.substr(2, std::min<std::size_t>(length, std::size_t(Size())));
}

void TVarBytesField::SetAsString(const std::string& value) {
  std::string raw(std::size_t(DataSize()), '\0');
  // Capped both by Size and by what the two-byte prefix can hold.
  uint16_t length = uint16_t(std::min(value.size(), std::size_t(std::min(Size(), 65535))));
  std::memcpy(raw.data(), &length, 2);
  std::memcpy(raw.data() + 2, value.data(), length);
  SetData(raw.data());
}

// ---- variants

TVariantField::TVariantField(TComponent* owner) : TField(owner) { SetDataType(ftVariant); }

Variant TVariantField::GetAsVariant() const {
  Variant value;
  // The stored data is the Variant object itself.
  return GetData(&value) ? value : Null();
}

void TVariantField::SetAsVariant(const Variant& value) { SetData(&value); }

// ---- blobs

namespace {
using BlobStream = TObjectPtr<TStream>;
}  // namespace

TBlobField::TBlobField(TComponent* owner) : TField(owner) { SetDataType(ftBlob); }

void TBlobField::SetBlobType(TFieldType type) {
  // Only blob types are accepted.
  if (!IsBlobType(type)) DatabaseErrorFmt(DBMessages::FieldAccessError, {DisplayName(), FieldTypeName(type)});
  SetDataType(type);
}

// Each access asks the dataset for a new stream in the given mode; a missing dataset or a missing
// stream raises an error.
static BlobStream OpenBlob(const TBlobField& field, TBlobStreamMode mode) {
  if (!field.DataSet()) DatabaseErrorFmt(DBMessages::DataSetMissing, {field.DisplayName()});
  TStream* stream = field.DataSet()->CreateBlobStream(const_cast<TBlobField*>(&field), mode);
  if (!stream) DatabaseErrorFmt(DBMessages::FieldAccessError, {field.DisplayName(), "Blob"}, field.DataSet());
  return BlobStream(stream);
}

int64_t TBlobField::BlobSize() const { return OpenBlob(*this, bmRead)->Size(); }

// An empty blob counts as null.
bool TBlobField::IsNull() const { return BlobSize() == 0; }

std::string TBlobField::AsString() const {
  BlobStream stream = OpenBlob(*this, bmRead);
  // A negative size or a short read leaves a shorter string that holds only the bytes actually
  // read.
  std::string value(std::size_t(std::max<int64_t>(stream->Size(), 0)), '\0');
  value.resize(std::size_t(std::max<int64_t>(stream->Read(value.data(), int64_t(value.size())), 0)));
  return value;
}

void TBlobField::SetAsString(const std::string& value) {
  BlobStream stream = OpenBlob(*this, bmWrite);
  stream->WriteBuffer(value.data(), int64_t(value.size()));
}

// Opens a write-mode stream and writes nothing to it.
void TBlobField::Clear() { OpenBlob(*this, bmWrite); }

void TBlobField::LoadFromStream(TStream& source) {
  BlobStream stream = OpenBlob(*this, bmWrite);
  stream->CopyFrom(source, 0);
}

void TBlobField::SaveToStream(TStream& target) const {
  BlobStream stream = OpenBlob(*this, bmRead);
  target.CopyFrom(*stream, 0);
}

Variant TBlobField::GetAsVariant() const {
  std::string value = AsString();
  return value.empty() ? Null() : Variant(value);
}

void TBlobField::SetAsVariant(const Variant& value) { SetAsString(VarToStr(value)); }

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner) { SetDataType(ftMemo); }

TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner) { SetDataType(ftGraphic); }

// ---- object fields

TField* TObjectField::Fields(int index) const {
  // Raises for any index outside 0 to FieldCount()-1.
  if (index < 0 || index >= FieldCount()) DatabaseError(DBMessages::FieldIndexError, DataSet());
  return children_[std::size_t(index)];
}

bool TObjectField::IsNull() const {
  // An object field with no children counts as null, because all_of is true on an empty range.
  return std::all_of(children_.begin(), children_.end(), [](const TField* f) { return f->IsNull(); });
}

TADTField::TADTField(TComponent* owner) : TObjectField(owner) { SetDataType(ftADT); }

// ---- the field list

TFields::~TFields() {
  // Cleared first so that the Clear below sends no change notice to the dataset.
  dataSet_ = nullptr;
  Clear();
}

TField* TFields::Fields(int index) const {
  if (index < 0 || index >= Count()) DatabaseError(DBMessages::FieldIndexError, dataSet_);
  return list_[std::size_t(index)];
}

int TFields::IndexOf(const TField* field) const {
  auto it = std::find(list_.begin(), list_.end(), field);
  return it == list_.end() ? -1 : int(it - list_.begin());
}

TField* TFields::FindField(std::string_view name) const {
  for (TField* f : list_)
    if (AnsiSameText(f->FieldName(), name)) return f;
  return nullptr;
}

void TFields::Add(TField* field) {
  list_.push_back(field);
  if (dataSet_) dataSet_->FieldsChanged();
}

void TFields::Remove(TField* field) {
  auto it = std::find(list_.begin(), list_.end(), field);
  // Removing a field that is not in the list does nothing and sends no notice.
  if (it == list_.end()) return;
  list_.erase(it);
  if (dataSet_) dataSet_->FieldsChanged();
}

void TFields::Clear() {
  while (!list_.empty()) {
    TField* field = list_.back();
    list_.pop_back();
    // The link is cut before Free so that the field's BeforeDestruction does not try to remove
    // itself from this list again.
    field->dataSet_ = nullptr;
    field->Free();
  }
  if (dataSet_) dataSet_->FieldsChanged();
}

// ---- the field class of a type

TField* CreateFieldOfType(TComponent* owner, TDataSet* dataSet, const std::string& name, TFieldType type, int size,
                          TFieldKind kind) {
  TField* field = nullptr;
  switch (type) {
    case ftString:
    // ftFixedChar also uses the string field class; its own type is set below.
    case ftFixedChar: field = NewObject<TStringField>(owner); break;
    case ftWideString: field = NewObject<TWideStringField>(owner); break;
    case ftGuid: field = NewObject<TGuidField>(owner); break;
    case ftSmallint: field = NewObject<TSmallintField>(owner); break;
    case ftInteger: field = NewObject<TIntegerField>(owner); break;
    case ftWord: field = NewObject<TWordField>(owner); break;
    case ftAutoInc: field = NewObject<TAutoIncField>(owner); break;
    case ftLargeint: field = NewObject<TLargeintField>(owner); break;
    case ftFloat: field = NewObject<TFloatField>(owner); break;
    case ftCurrency: field = NewObject<TCurrencyField>(owner); break;
    case ftBCD: field = NewObject<TBCDField>(owner); break;
    case ftBoolean: field = NewObject<TBooleanField>(owner); break;
    case ftDate: field = NewObject<TDateField>(owner); break;
    case ftTime: field = NewObject<TTimeField>(owner); break;
    case ftDateTime: field = NewObject<TDateTimeField>(owner); break;
    case ftBytes: field = NewObject<TBytesField>(owner); break;
    case ftVarBytes: field = NewObject<TVarBytesField>(owner); break;
    case ftVariant: field = NewObject<TVariantField>(owner); break;
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob: field = NewObject<TMemoField>(owner); break;
    case ftGraphic: field = NewObject<TGraphicField>(owner); break;
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob: field = NewObject<TBlobField>(owner); break;
    case ftADT: field = NewObject<TADTField>(owner); break;
    // Unlisted types get a plain TField, whose typed accessors all raise access errors.
    default: field = NewObject<TField>(owner); break;
  }
  // Written directly, replacing the type each constructor set, e.g. ftFixedChar on a TStringField.
  field->dataType_ = type;
  field->fieldName_ = name;
  try {
    bool sized = type == ftString || type == ftFixedChar || type == ftWideString || type == ftBytes ||
                 type == ftVarBytes || type == ftBCD || IsBlobType(type);
    // A size of 0 keeps the class default, except for BCD, where 0 means no decimal places.
    if (sized && (size > 0 || type == ftBCD)) field->SetSize(size);
    field->SetFieldKind(kind);
    if (dataSet) field->SetDataSet(dataSet);
  } catch (...) {
    // Frees the half-built field so that it is not left behind when the size, kind or dataset step
    // fails.
    field->Free();
    throw;
  }
  return field;
}
