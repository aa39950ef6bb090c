/*
 * Parses a string into a tree of TmoxXMLNode2 elements whose root is the parser object itself, and
 * writes the tree back as text. Parse resets the tree and reads an optional leading "<?xml ...?>"
 * into Declaration's attributes. Reader::ReadElements then walks the tags left to right, using the
 * parser's 1-based Position as the cursor: it hangs new elements under the open one and climbs
 * back on end tags, while ReadText takes the trimmed text or CDATA that follows each start tag.
 * Exceptions raised while reading become an error text that includes a capped dump of the partial
 * tree. Writing and node destruction both avoid recursion, so deep documents are safe for the
 * stack.
 */
#include "wizard-components/moxXMLParser2.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "platform/runtime/Exceptions.h"
#include "platform/runtime/SysUtils.h"
#include "wizard-components/moxStrings.h"

namespace {

// Cap on the tree dump in ErrorText: it passes this minus 3 as the limit, so a dump cut with "..."
// is at most 65536 bytes.
constexpr size_t kErrorDumpLimit = 65536;

// Every byte up to 32 counts as blank, control characters included; the unsigned cast keeps bytes
// from 128 up out of the blank range.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string AttributeValue(const TmoxXMLNode2& node, std::string_view name) {
  const int i = node.IndexOfAttribute(name);
  // An absent attribute and an empty value both give the empty string.
  return i < 0 ? std::string() : node.Attribute(i)->Value;
}

// Appends without looking for the name; the TObjectPtr owns the attribute until the list has taken
// it, and the returned pointer is not owning.
TmoxXMLAttribute2* AppendAttribute(TmoxXMLNode2& node, std::string_view name, const std::string& value) {
  TObjectPtr<TmoxXMLAttribute2> attribute(NewObject<TmoxXMLAttribute2>());
  attribute->Name = std::string(name);
  attribute->Value = value;
  node.Attributes->Add(static_cast<TObject*>(attribute.get()));
  return attribute.release();
}

// Overwrites the first attribute of that name, otherwise appends, so names stay unique when only
// this is used.
void SetAttributeValue(TmoxXMLNode2& node, std::string_view name, const std::string& value) {
  if (const int i = node.IndexOfAttribute(name); i >= 0)
    node.Attribute(i)->Value = value;
  else
    AppendAttribute(node, name, value);
}

std::string_view TrimView(std::string_view s) {
  size_t begin = 0, end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  // The result views the same buffer; an all-blank input gives an empty view.
  return s.substr(begin, end - begin);
}

// Serializes into a string that stops growing at a limit; a cut output ends with "...".
class XmlWriter {
 public:
  XmlWriter(size_t initialCapacity, size_t limit) : limit_(limit) { out_.reserve(initialCapacity); }

  bool Full() const { return full_; }
  void Put(std::string_view piece) {
    if (full_ || piece.empty()) return;
    // The free room is limit_ - out_.size(), which cannot underflow because out_ reaches at most
    // limit_ before full_ is set. Example: limit 10, 8 bytes written, piece "abcd": only "ab"
    // fits, then "..." follows, giving 13 bytes.
    if (piece.size() > limit_ - out_.size()) {
      out_.append(piece.substr(0, limit_ - out_.size()));
      out_ += "...";
      full_ = true;
      return;
    }
    out_.append(piece);
  }
  void Indent(size_t depth) {
    if (full_) return;
    const size_t blanks = 2 * depth;
    // When the blanks do not fit, Put receives one blank more than the room, which forces the cut
    // path so the output still ends with "..." and the writer becomes full.
    if (blanks > limit_ - out_.size()) return Put(std::string(limit_ - out_.size() + 1, ' '));
    out_.append(blanks, ' ');
  }
  // Moves the buffer out; the writer is empty afterwards.
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
  size_t limit_;
  bool full_ = false;
};

// Writes an element's start tag and text; returns false when it was written as an empty-element tag.
bool WriteStart(XmlWriter& w, const TmoxXMLNode2& node, size_t depth) {
  w.Indent(depth);
  w.Put("<");
  w.Put(node.Name);
  for (int i = 0; i < node.Attributes->Count(); ++i) {
    const TmoxXMLAttribute2* a = node.Attribute(i);
    w.Put(" ");
    w.Put(a->Name);
    // Values are written exactly as stored, between single quotes.
    w.Put("='");
    w.Put(a->Value);
    w.Put("'");
  }
  // The empty-element form is used only when there are neither children nor text.
  if (node.Children->Count() == 0 && node.Text.empty()) {
    w.Put("/>");
    return false;
  }
  w.Put(">");
  // Text that contains < or > is wrapped in CDATA, because the reader would otherwise take the <
  // as the start of a tag.
  if (node.Text.find_first_of("<>") != std::string::npos) {
    w.Put("<![CDATA[");
    w.Put(node.Text);
    w.Put("]]>");
  } else {
    w.Put(node.Text);
  }
  return true;
}

// The tree below `root`, depth first without recursion.
void WriteTree(XmlWriter& w, const TmoxXMLNode2& root) {
  // next is the index of the node's next child that has not been written yet.
  struct Frame {
    const TmoxXMLNode2* node;
    int next;
  };
  std::vector<Frame> stack;
  // Only an element with content gets a frame; a root written as "<x/>" is already complete.
  if (WriteStart(w, root, 0)) stack.push_back({&root, 0});
  // Once the writer is full, the loop stops and the open tags are left unclosed.
  while (!stack.empty() && !w.Full()) {
    Frame& top = stack.back();
    if (top.next < top.node->Children->Count()) {
      const TmoxXMLNode2* child = top.node->Child(top.next++);
      w.Put("\r\n");
      // A child's depth is the stack size, so the root's children are indented by 2 blanks, and
      // their children by 4.
      if (WriteStart(w, *child, stack.size())) stack.push_back({child, 0});
    } else {
      w.Put("\r\n");
      // The end tag goes on its own line at the element's own depth, one less than the stack size.
      w.Indent(stack.size() - 1);
      w.Put("</");
      w.Put(top.node->Name);
      w.Put(">");
      stack.pop_back();
    }
  }
}

std::string WriteXml(const TmoxXMLParser2& parser, size_t initialCapacity, size_t limit) {
  XmlWriter w(initialCapacity, limit);
  // Only version and encoding are taken from the declaration; when either is missing or empty, a
  // default is written instead.
  std::string version = AttributeValue(*parser.Declaration, "version");
  std::string encoding = AttributeValue(*parser.Declaration, "encoding");
  w.Put("<?xml version='");
  w.Put(version.empty() ? "1.0" : version);
  w.Put("' encoding='");
  w.Put(encoding.empty() ? "ISO-8859-1" : encoding);
  w.Put("' ?>\r\n");
  // The parser is passed as the root element.
  WriteTree(w, parser);
  return w.Take();
}

// Parses an attribute list into an element. Raises Exception with the parser's texts.
void ParseAttributes(TmoxXMLNode2& element, std::string_view rest) {
  // Many attributes in one tag would make the name lookups quadratic: index them once there are several.
  std::unordered_map<std::string_view, int> index;
  while (!rest.empty()) {
    const size_t eq = rest.find('=');
    if (eq == std::string_view::npos) throw Exception("missing = when parsing attributes");
    // The quote must follow the = directly. Example: `a="1" b='2'` gives eq=1, quote ", close=4,
    // name "a", value "1", and leaves ` b='2'`, whose name is then trimmed to "b".
    const char quote = eq + 1 < rest.size() ? rest[eq + 1] : '\0';
    if (quote != '"' && quote != '\'') throw Exception("missing value delimiter when parsing attributes");
    // The search starts at eq+2, after the opening quote; the value between the quotes is kept
    // untrimmed.
    const size_t close = rest.find(quote, eq + 2);
    if (close == std::string_view::npos)
      throw Exception(std::string("Expected closing ") + quote + " when parsing attributes");
    const std::string_view name = TrimView(rest.substr(0, eq));
    const std::string value(rest.substr(eq + 2, close - eq - 2));
    rest.remove_prefix(close + 1);

    const int count = element.Attributes->Count();
    // Below 8 attributes the linear lookup is cheap; from 8 on, a hash index is built once and
    // reused for the rest of the list.
    if (count < 8) {
      SetAttributeValue(element, name, value);
      continue;
    }
    if (index.empty())
      for (int i = count - 1; i >= 0; --i) index[element.Attribute(i)->Name] = i;
    if (auto found = index.find(name); found != index.end()) {
      element.Attribute(found->second)->Value = value;
    } else {
      // The key views the Name held by the attribute in the list, so it stays valid; the new
      // attribute's index is the count before the append.
      index.emplace(AppendAttribute(element, name, value)->Name, count);
    }
  }
}

}  // namespace

// ---- TmoxXMLNodeList2

TmoxXMLNodeList2::~TmoxXMLNodeList2() { Clear(); }

void TmoxXMLNodeList2::Clear() {
  // Each item is freed as a TObject, whether it is a node or an attribute.
  for (int i = 0; i < Count(); ++i) static_cast<TObject*>(Items(i))->Free();
  TList::Clear();
}

// ---- TmoxXPathParserList2

TmoxXPathParserList2::~TmoxXPathParserList2() { Clear(); }

void TmoxXPathParserList2::Clear() {
  for (int i = 0; i < Count(); ++i)
    if (TObject* object = Objects(i)) {
      // The slot is emptied before Free, so the list never holds a freed object.
      SetObjects(i, nullptr);
      object->Free();
    }
  TStringList::Clear();
}

// ---- TmoxXMLNode2

TmoxXMLNode2::TmoxXMLNode2() : Children(TmoxXMLNodeList2::Create()), Attributes(TmoxXMLNodeList2::Create()) {}

TmoxXMLNode2::~TmoxXMLNode2() {
  // Deep documents would exhaust the stack if every node freed its children recursively: detach the
  // whole subtree first and free it from a work list.
  std::vector<TmoxXMLNode2*> pending;
  // Only the direct children are detached here; Children is left empty, so the list's own
  // destructor frees nothing a second time.
  TakeChildren(pending);
  while (!pending.empty()) {
    TmoxXMLNode2* node = pending.back();
    pending.pop_back();
    // Each node loses its children before Free, so its own destructor finds an empty list and does
    // no further work.
    node->TakeChildren(pending);
    node->Free();
  }
}

void TmoxXMLNode2::TakeChildren(std::vector<TmoxXMLNode2*>& out) {
  for (int i = 0; i < Children->Count(); ++i) out.push_back(Child(i));
  // The qualified call bypasses the override that would free the items.
  Children->TList::Clear();  // empties without freeing
}

namespace {

bool IsIntegerIndex(const Variant& index) {
  switch (index.Type()) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    // Only these integer kinds select by position.
    case varInt64: return true;
    default: return false;
  }
}

// The position of an integer index; a negative one is rejected by the list's own index check.
int PositionOf(const Variant& index, const TmoxXMLNodeList2& list) {
  const int64_t position = index.AsInt64();
  // A negative position goes through the list's item access only for its index check, which
  // raises; it is clamped so that the int conversion keeps it negative.
  if (position < 0) list.Items(int(std::max<int64_t>(position, INT32_MIN)));
  // Large positions clamp to INT32_MAX, which is never below the count. Example: 2^40 reads as
  // beyond the end and gives the empty string.
  return int(std::min<int64_t>(position, INT32_MAX));
}

}  // namespace

std::string TmoxXMLNode2::GetAttribute(const Variant& index) const {
  if (IsIntegerIndex(index)) {
    const int position = PositionOf(index, *Attributes);
    return position < Attributes->Count() ? Attribute(position)->Value : std::string();
  }
  if (index.Type() == varString) return AttributeValue(*this, index.AsString());
  return std::string();
}

void TmoxXMLNode2::SetAttribute(const Variant& index, const std::string& value) {
  if (IsIntegerIndex(index)) {
    const int position = PositionOf(index, *Attributes);
    if (position < Attributes->Count()) Attribute(position)->Value = value;
  } else if (index.Type() == varString) {
    SetAttributeValue(*this, index.AsString(), value);
  }
}

int TmoxXMLNode2::IndexOfAttribute(std::string_view name) const {
  for (int i = 0; i < Attributes->Count(); ++i)
    if (Attribute(i)->Name == name) return i;
  return -1;
}

// ---- TmoxXMLParser2

TmoxXMLParser2::TmoxXMLParser2() : Declaration(TmoxXMLNode2::Create()), PathList(TmoxXPathParserList2::Create()) {}

TmoxXMLParser2::~TmoxXMLParser2() = default;

void TmoxXMLParser2::SetXml(const std::string& text) {
  // Source is stored first because the Reader views it. An exception from the declaration's
  // attributes escapes before LastError is assigned, so the previous value remains.
  Source = text;
  LastError = Parse();
}

// The capacity is GrowthStep with a minimum of 1; the limit is left small enough that adding the
// three dots to it cannot overflow size_t.
std::string TmoxXMLParser2::GetXml() const { return WriteXml(*this, size_t(std::max(GrowthStep, 1)), SIZE_MAX - 4); }

std::string TmoxXMLParser2::ErrorText(const std::string& message) const {
  // The excerpt starts 20 characters before Position. Example: Position 100 starts it at 80, and
  // positions up to 20 start it at 1.
  const int64_t from = Position >= 21 ? Position - 20 : 1;
  return message + " near " + Copy(Source, from, 50) + "\r\nError position=" + IntToStr(Position) + "\r\n" +
         WriteXml(*this, 4096, kErrorDumpLimit - 3);
}

namespace {

// The tag-by-tag reader. Positions are 1-based, as the parser's Position.
class Reader {
 public:
  // s_ views Source, so Source must not change while a Reader is in use.
  explicit Reader(TmoxXMLParser2& parser) : parser_(parser), s_(parser.Source) {}

  // Position is int32_t, so larger positions are clamped to INT32_MAX.
  void SetPosition(size_t position) { parser_.Position = int32_t(std::min<size_t>(position, INT32_MAX)); }
  size_t Position() const { return size_t(parser_.Position); }
  // 1-based position of the next occurrence from a 1-based start, 0 when none.
  size_t Find(std::string_view what, size_t from) const {
    return size_t(FindFrom(what, s_, int32_t(std::min<size_t>(from, INT32_MAX))));
  }
  bool At(size_t position, std::string_view what) const {
    // Position 0, the not-found value, never matches.
    return position >= 1 && s_.substr(position - 1, what.size()) == what;
  }
  // Characters from..to-1 (1-based), or none.
  std::string_view Between(size_t from, size_t to) const {
    return to > from ? s_.substr(from - 1, to - from) : std::string_view();
  }

  void ReadElements();

 private:
  void ReadText(TmoxXMLNode2& element);

  TmoxXMLParser2& parser_;
  std::string_view s_;
};

void Reader::ReadElements() {
  TmoxXMLNode2* current = nullptr;
  for (;;) {
    const size_t lt = Find("<", Position());
    // Position moves to the tag before the check, so the error reports where the tag begins, or 0
    // when there is none.
    SetPosition(lt);
    if (lt == 0) throw Exception("Missing <");
    const size_t gt = Find(">", lt);
    if (gt == 0) throw Exception("Missing >");
    std::string_view body = Between(lt + 1, gt);
    SetPosition(gt + 1);
    // Any end tag closes the open element; its name is not compared.
    if (!body.empty() && body.front() == '/') {
      if (!current) throw Exception("End tag without a start tag");
      // Closing the root ends the read, and everything after it is ignored.
      if (!current->Parent) return;
      current = current->Parent;
      continue;
    }
    const bool empty = !body.empty() && body.back() == '/';
    // Trimming again turns `a /` into `a`.
    if (empty) body = TrimView(body.substr(0, body.size() - 1));
    // Only a space ends the name; any other blank stays part of it.
    const size_t blank = body.find(' ');
    const std::string_view name = body.substr(0, blank);
    const std::string_view attributes = blank == std::string_view::npos ? "" : TrimView(body.substr(blank + 1));

    // The first start tag fills in the parser itself as root; each later one becomes a new child
    // of the open element.
    TmoxXMLNode2* element = &parser_;
    if (current) {
      TObjectPtr<TmoxXMLNode2> child(TmoxXMLNode2::Create());
      // Document is set only on created children, never on the root.
      child->Document = &parser_;
      current->Children->Add(static_cast<TObject*>(child.get()));
      element = child.release();
    }
    element->Name = std::string(name);
    element->Parent = current;
    if (!attributes.empty()) ParseAttributes(*element, attributes);
    // An element that is not empty reads its text and becomes the open one. An empty root such as
    // `<a/>` ends the parse, while an empty child stays a leaf.
    if (!empty) {
      ReadText(*element);
      current = element;
    } else if (!current) {
      return;
    }
  }
}

void Reader::ReadText(TmoxXMLNode2& element) {
  const size_t lt = Find("<", Position());
  if (lt == 0) throw Exception("Expected < when parsing text");
  if (!At(lt, "<![CDATA[")) {
    // The text runs from just after > up to the next <, with blanks trimmed; text that follows the
    // children is never read.
    element.Text = std::string(TrimView(Between(Position(), lt)));
    SetPosition(lt);
    return;
  }
  // 9 is the length of "<![CDATA[".
  SetPosition(lt + 9);
  const size_t end = Find("]]>", Position());
  if (end == 0) throw Exception("Expected ]]> when parsing CDATA section");
  // CDATA content is trimmed too; any text after "]]>" is skipped by the next search for <.
  element.Text = std::string(TrimView(Between(Position(), end)));
  SetPosition(end + 3);
}

}  // namespace

std::string TmoxXMLParser2::Parse() {
  // Declaration is not cleared here, so its attributes from an earlier parse remain unless the new
  // declaration sets them again.
  Attributes->Clear();
  Children->Clear();
  PathList->Clear();
  Name.clear();
  Text.clear();
  Position = 1;
  Reader reader(*this);
  const size_t lt = reader.Find("<", 1);
  // A declaration is recognised only when the first < starts "<?xml".
  if (lt > 0 && reader.At(lt, "<?xml")) {
    const size_t end = reader.Find("?>", lt);
    // This error is returned as is, without the excerpt or the tree dump.
    if (end == 0) return "Missing ?> in xml declaration.";
    reader.SetPosition(end + 2);
    // lt + 6 skips "<?xml" and one more character. This call is outside the try, so its Exception
    // reaches the caller.
    ParseAttributes(*Declaration, TrimView(reader.Between(lt + 6, end)));
  }
  try {
    reader.ReadElements();
  } catch (const Exception& e) {
    return ErrorText(e.Message());
  }
  return std::string();
}
