/*
 * Tests an icon list: its stream form, its handling of damaged streams, its change signals, its
 * stored-property rule, its resource loading, its form-resource round trip, and clipboard loading
 * of icons through the picture units. A stream is a count from Le32, then for each entry a size
 * from Le32 followed by that many bytes of an icon file. Icons are built with PatternIcon and
 * compared by their Rgba strings. Each case builds a fresh list, and lists are turned into bytes
 * with Saved.
 */
#include "wizard-components/IcoList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "CkTestSupport.h"
#include "IconTestSupport.h"
#include "platform/components/Forms.h"
#include "platform/runtime/Strings.h"
#include "platform/winapi/Clipboard.h"
#include "platform/winapi/GlobalMemory.h"
#include "wizard-components/ClipIcon.h"
#include "wizard-components/PictureUnits.h"

namespace {

using namespace icon_test;

// Writes the list through SaveToStream into an in-memory string stream and returns the raw bytes,
// so tests can compare the saved form byte for byte.
std::string Saved(TIconList& list) {
  TStringStream out("");
  list.SaveToStream(&out);
  return out.DataString();
}

// Each case loads a stream, checks the entries, then saves the list and expects the same bytes
// back; a size of 0 reads as a null entry and writes back as 0.
TEST(IconList, TheStreamFormHoldsACountThenSizedIconFilesAndEmptyEntries) {
  std::unique_ptr<TIcon> a = PatternIcon(3, 2, 0), b = PatternIcon(5, 4, 1);
  std::string fileA = IconFile(*a), fileB = IconFile(*b);
  struct Case {
    const char* what;
    std::string stream;
    std::vector<std::string> icons;  // Rgba of each entry; "" for an empty one
  } cases[] = {
      {"no entries", Le32(0), {}},
      {"two icons",
       Le32(2) + Le32(uint32_t(fileA.size())) + fileA + Le32(uint32_t(fileB.size())) + fileB,
       {Rgba(*a), Rgba(*b)}},
      {"empty entries around an icon",
       Le32(3) + Le32(0) + Le32(uint32_t(fileB.size())) + fileB + Le32(0),
       {"", Rgba(*b), ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TObjectPtr<TIconList> list(TIconList::Create());
    TStringStream in(c.stream);
    list->LoadFromStream(&in);
    ASSERT_EQ(list->Count(), int(c.icons.size()));
    for (size_t i = 0; i < c.icons.size(); ++i) {
      if (c.icons[i].empty())
        EXPECT_EQ(list->IconAt(int(i)), nullptr);
      else
        EXPECT_EQ(Rgba(*list->IconAt(int(i))), c.icons[i]);
    }
    // Comparing hex strings makes a failing assertion show readable bytes instead of raw binary.
    EXPECT_EQ(ck_test::Hex(Saved(*list)), ck_test::Hex(c.stream)) << "saved back as it was";
  }
  // A negative size is an empty entry; an empty icon saves with size 0.
  TObjectPtr<TIconList> list(TIconList::Create());
  // 0xFFFFFFFF read as a signed size is -1, which loads as an empty entry rather than failing.
  TStringStream negative(Le32(1) + Le32(0xFFFFFFFF));
  list->LoadFromStream(&negative);
  EXPECT_EQ(list->IconAt(0), nullptr);
  // The list now holds the loaded empty entry and this null one, so it saves as a count of 2 and
  // two zero sizes.
  list->Add(nullptr);
  EXPECT_EQ(Saved(*list), Le32(2) + Le32(0) + Le32(0));
}

// Every stream here is invalid; loading must raise the named exception class, keep the one icon
// added before, and never fire OnChange, so a failed load has no visible effect.
TEST(IconList, DamagedStreamsRaiseAndKeepTheList) {
  std::unique_ptr<TIcon> a = PatternIcon(3, 2, 0);
  std::string fileA = IconFile(*a);
  struct Case {
    const char* what;
    std::string stream;
    const char* error;
  } cases[] = {
      {"no count", "\1\0", "EReadError"},
      {"negative count", Le32(0x80000000), "EReadError"},
      {"count beyond the bytes", Le32(0x40000000) + Le32(0), "EReadError"},
      {"size beyond the bytes", Le32(1) + Le32(uint32_t(fileA.size()) + 1) + fileA, "EReadError"},
      {"huge size", Le32(1) + Le32(0x7FFFFFFF) + fileA, "EReadError"},
      {"a size field missing", Le32(2) + Le32(uint32_t(fileA.size())) + fileA, "EReadError"},
      {"not an icon", Le32(1) + Le32(4) + "junk", "EInvalidGraphic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TObjectPtr<TIconList> list(TIconList::Create());
    // The list holds one icon before the load so the test can check that a failed load leaves it
    // unchanged.
    list->Add(a.get());
    int changes = 0;
    // Counts OnChange calls so the test can check that a failed load signals nothing.
    list->OnChange = [&](TObject*) { ++changes; };
    TStringStream in(c.stream);
    try {
      list->LoadFromStream(&in);
      ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.ClassName(), c.error);
    }
    // Checked after the catch, so a failed load must not have removed, replaced or added anything.
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(Rgba(*list->IconAt(0)), Rgba(*a));
    EXPECT_EQ(changes, 0);
  }
}

// Each case starts from a list holding copies of a (3 wide) and b (5 wide), applies one change and
// expects exactly one OnChange with the list as sender, then checks the widths of the entries.
TEST(IconList, EveryChangeSignalsOnceAndIconsInTheListSignalThroughIt) {
  std::unique_ptr<TIcon> a = PatternIcon(3, 2, 0), b = PatternIcon(5, 4, 1);
  TObjectPtr<TIconList> source(TIconList::Create());
  source->Add(a.get());
  source->Add(b.get());
  struct Case {
    const char* what;
    std::function<void(TIconList&)> change;
    int signals;
    std::vector<int> widths;  // 0: an empty icon, -1: an empty entry
  } cases[] = {
      {"add", [&](TIconList& l) { l.Add(b.get()); }, 1, {3, 5, 5}},
      {"add none", [&](TIconList& l) { l.Add(nullptr); }, 1, {3, 5, 0}},
      {"insert", [&](TIconList& l) { l.Insert(0, b.get()); }, 1, {5, 3, 5}},
      {"delete", [&](TIconList& l) { l.Delete(0); }, 1, {5}},
      {"clear", [&](TIconList& l) { l.Clear(); }, 1, {}},
      {"exchange", [&](TIconList& l) { l.Exchange(0, 1); }, 1, {5, 3}},
      {"move", [&](TIconList& l) { l.Move(1, 0); }, 1, {5, 3}},
      {"put", [&](TIconList& l) { l.PutIcon(0, b.get()); }, 1, {5, 5}},
      {"put at the end", [&](TIconList& l) { l.PutIcon(2, a.get()); }, 1, {3, 5, 3}},
      {"assign a list", [&](TIconList& l) { l.Assign(source.get()); }, 1, {3, 5}},
      {"assign an icon", [&](TIconList& l) { l.Assign(b.get()); }, 1, {5}},
      {"assign none", [&](TIconList& l) { l.Assign(nullptr); }, 1, {}},
      {"an icon of the list loads", [&](TIconList& l) { l.IconAt(1)->Assign(a.get()); }, 1, {3, 3}},
      {"suspended changes signal once",
       [&](TIconList& l) {
         // Suspends twice, so the first ResumeChange only drops one level and still signals
         // nothing.
         l.SuspendChange();
         l.SuspendChange();
         // Add then Delete(0) turns [3,5] into [3,5,3] and then [5,3].
         l.Add(a.get());
         l.Delete(0);
         l.ResumeChange();
         // A change to an icon inside the list while one suspension is still active is held back
         // like the list's own changes, making the widths [1,3].
         l.IconAt(0)->SetSize(1, 1);
         // The final resume delivers the single signal for everything held back.
         l.ResumeChange();
       },
       1,
       {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new list per case, so signals and entries from earlier cases cannot leak into this one.
    TObjectPtr<TIconList> list(TIconList::Create());
    list->Add(a.get());
    list->Add(b.get());
    int signals = 0;
    list->OnChange = [&](TObject* sender) {
      EXPECT_EQ(sender, list.get());
      ++signals;
    };
    c.change(*list);
    EXPECT_EQ(signals, c.signals);
    ASSERT_EQ(list->Count(), int(c.widths.size()));
    for (size_t i = 0; i < c.widths.size(); ++i) {
      TIcon* icon = list->IconAt(int(i));
      EXPECT_EQ(icon ? icon->Width() : -1, c.widths[i]) << i;
      // The list stores its own copies, so no entry may be the caller's icon object.
      EXPECT_NE(icon, a.get());
      EXPECT_NE(icon, b.get());
    }
  }
  // A deleted icon no longer reaches the list; an icon of the list is found by identity.
  TObjectPtr<TIconList> list(TIconList::Create());
  list->Add(a.get());
  list->Add(b.get());
  // IndexOf compares object identity: the list's own copy at 1 is found, while a, whose pixels
  // match entry 0, is not.
  EXPECT_EQ(list->IndexOf(list->IconAt(1)), 1);
  EXPECT_EQ(list->IndexOf(a.get()), -1);
  // With two entries, index 2 is out of range for reading, inserting at 3 and moving to 2 all
  // raise EListError.
  EXPECT_THROW(list->IconAt(2), EListError);
  EXPECT_THROW(list->Insert(3, a.get()), EListError);
  EXPECT_THROW(list->Move(0, 2), EListError);
  TStringList strings;
  // Assign accepts an icon list, an icon or null; any other class is refused with EConvertError.
  EXPECT_THROW(list->Assign(&strings), EConvertError);
}

// IconsStored decides whether the Icons property is written: an empty list with no ancestor is not
// stored, any entry makes it stored, and only the list compared with itself counts as unchanged.
TEST(IconList, TheIconsPropertyIsStoredWhenItHasEntriesThatAreNotTheAncestorsAndResourcesLoad) {
  TObjectPtr<TIconList> list(TIconList::Create()), ancestor(TIconList::Create());
  EXPECT_FALSE(list->IconsStored(nullptr));
  list->Add(nullptr);
  EXPECT_TRUE(list->IconsStored(nullptr));
  EXPECT_TRUE(list->IconsStored(ancestor.get()));
  ancestor->Add(nullptr);
  EXPECT_TRUE(list->IconsStored(ancestor.get())) << "another icon object";
  // Comparing with itself is the one case here where an ancestor with entries makes the property
  // not stored.
  EXPECT_FALSE(list->IconsStored(list.get()));

  TObjectPtr<TIconList> icons(TIconList::Create());
  // AddResource returns the index of the new entry, 0 in an empty list.
  EXPECT_EQ(icons->AddResource(HInstance(), "SMALLICON"), 0);
  // The lower-case name loads the same icon resource, inserted in front of it.
  icons->InsertResource(0, HInstance(), "smallicon");
  // A cursor resource is not found as an icon, so the insert raises and the count stays at 2.
  EXPECT_THROW(icons->InsertResource(0, HInstance(), "WK_HANDCUR"), EResNotFound) << "a cursor resource";
  ASSERT_EQ(icons->Count(), 2);
  EXPECT_EQ(icons->IconAt(0)->Width(), 2);
  // Both entries come from one resource but are separate objects.
  EXPECT_NE(icons->IconAt(0), icons->IconAt(1));
}

// Assigning the list to itself must change nothing and not signal; assigning one of its own icons
// must leave exactly that icon, even though the list clears the entries that own it.
TEST(IconList, AListTakesItselfOrOneOfItsOwnIcons) {
  TObjectPtr<TIconList> list(TIconList::Create());
  const std::unique_ptr<TIcon> first = PatternIcon(8, 8, 1), second = PatternIcon(4, 4, 2);
  list->Add(first.get());
  list->Add(second.get());
  const std::string before = Saved(*list);
  int changes = 0;
  list->OnChange = [&](TObject*) { ++changes; };
  // Self-assignment is checked against the saved bytes, so any reorder or loss of an entry would
  // show up.
  list->Assign(list.get());
  EXPECT_EQ(Saved(*list), before);
  EXPECT_EQ(changes, 0);
  // The source icon is an entry of the list being replaced; the pixel check shows its contents
  // survive the replacement.
  list->Assign(list->IconAt(1));
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(Rgba(*list->IconAt(0)), Rgba(*second));
  EXPECT_EQ(changes, 1);
}

// A component with an icon list, read from a form resource.
class TIconHolder : public TComponent {
  // Registers the class with the runtime so the form reader can create a holder by name.
  VCL_CLASS(TIconHolder, TComponent)
  explicit TIconHolder(TComponent* owner) : TComponent(owner) {}
  // Created with the holder and owned by it through the smart pointer; the form test reads it back
  // through the registered Icons property.
  TObjectPtr<TIconList> icons{TIconList::Create()};
};

class TIconForm : public TForm {
  VCL_CLASS(TIconForm, TForm)
  using TForm::TForm;
};

// Upper-case hex with two digits per byte and no separators, for example byte 0x3C gives "3C", as
// used by braced binary values in form text.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char b : bytes) hex += std::string{kDigits[b >> 4], kDigits[b & 15]};
  return hex;
}

// Registers the holder and an Icons property, then builds a form resource whose Icons.Icons value
// is braced hex, a truncated copy, or a quoted string, and checks the read-back list or the error
// message.
TEST(IconList, TheIconsPropertyOfAFormResourceRoundTrips) {
  RegisterComponentClass<TIconHolder>();
  DefineIconListProperty<TIconHolder>("Icons", [](TIconHolder* h) { return h->icons.get(); });
  TObjectPtr<TIconList> list(TIconList::Create());
  const std::unique_ptr<TIcon> first = PatternIcon(8, 8, 1), second = PatternIcon(16, 16, 2);
  list->Add(first.get());
  list->Add(nullptr);
  list->Add(second.get());
  const std::string saved = Saved(*list);
  struct Case {
    const char* what;
    std::string value;
    const char* error;  // none: the list reads back
  } cases[] = {
      {"the saved list", "{" + Hex(saved) + "}", nullptr},
      {"cut short", "{" + Hex(saved.substr(0, saved.size() - 9)) + "}",
       "Error reading holder.Icons.Icons: Stream read error"},
      {"not binary", "'icons'", "Error reading holder.Icons.Icons: Invalid property value"},
  };
  for (const Case& c : cases) {
    // The resource is registered again for each case so each NewObject reads that case's text.
    RegisterFormResource(TIconForm::StaticClass(),
                         "object IconForm: TIconForm\n  object holder: TIconHolder\n"
                         "    Icons.Icons = " +
                             c.value + "\n  end\nend\n");
    if (c.error) {
      try {
        // Constructing the form reads the resource; a bad value must raise before the form is
        // returned.
        NewObject<TIconForm>(nullptr)->Free();
        ADD_FAILURE() << c.what;
      } catch (const Exception& e) {
        // The message names the component and property path, then the stream or property error.
        EXPECT_EQ(e.Message(), c.error) << c.what;
      }
      continue;
    }
    TIconForm* form = NewObject<TIconForm>(nullptr);
    auto* holder = DynamicAs<TIconHolder>(form->FindComponent("holder"));
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->icons->Count(), 3);
    EXPECT_EQ(Rgba(*holder->icons->IconAt(2)), Rgba(*second));
    // The list read from the form saves to the same bytes, including the empty middle entry.
    EXPECT_EQ(Saved(*holder->icons), saved) << c.what;
    form->Free();
  }
}

// Checks that InitPictureUnits registers a named clipboard format for icons and that a picture
// given a global memory block of icon file bytes in that format produces a TIcon with the same
// pixels.
TEST(ClipIcon, ThePictureUnitsRegisterTheIconFormatSoThatPicturesLoadItAsIcons) {
  InitPictureUnits();
  UINT format = IconClipboardFormat();
  ASSERT_NE(format, 0u);
  char name[64] = {};
  GetClipboardFormatNameA(format, name, sizeof name);
  EXPECT_STREQ(name, "Vandrel Icon");
  EXPECT_TRUE(TPicture::SupportsClipboardFormat(format));
  std::unique_ptr<TIcon> icon = PatternIcon(5, 3, 2);
  std::string file = IconFile(*icon);
  // A moveable block must be locked to get a pointer for copying the file in and unlocked before
  // it is passed on.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, file.size());
  std::memcpy(GlobalLock(block), file.data(), file.size());
  GlobalUnlock(block);
  TPicture picture;
  picture.LoadFromClipboardFormat(format, block, nullptr);
  // The block is freed right after loading, so the picture must have copied the data it needed.
  GlobalFree(block);
  auto* loaded = DynamicAs<TIcon>(picture.Graphic());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Rgba(*loaded), Rgba(*icon));
}

}  // namespace
