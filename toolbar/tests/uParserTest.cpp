/*
 * Checks the reader that turns toolbar XML into a tree of actions, controls, image lists, feeds
 * and includes, and checks the rule that decides when a refresh is due. The fixture initialises
 * COM and fills a TDefinitionFiles store with bitmaps, a sound and a file that is not a bitmap.
 * Children wraps XML in a TOOLBAR element and returns either the loaded definition's text dump or
 * the thrown error as "Class: message". Most tests are tables of input and exact expected output,
 * so every attribute default, name spelling and error text is pinned. Later tests follow lookups
 * across includes, the depth, cycle and size limits on includes, and the storage base URL after a
 * failed load.
 */
#include "toolbar/uParser.h"

#include <gtest/gtest.h>

#include "platform/com/ClassTable.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Cp1250.h"
#include "platform/testing/BmpWriter.h"
#include "platform/testing/TestMachine.h"
#include "toolbar/tests/DefinitionTestSupport.h"

namespace {

using testing_support::Bmp24;

// The toolbar GUID that %%toolbarguid%% expands to in src, content and feed addresses, as the
// HTMLAREA, feed and TOOLBAR cases expect.
const std::string kGuid = "{11111111-2B8D-44AF-82FA-F86E57899FB8}";

// Each test gets a fresh store, so files Put by one test are not seen by another.
class Definition : public ::testing::Test {
 protected:
  void SetUp() override {
    // COM must be initialised on this thread before the store is built, and any result other than
    // S_OK stops the test.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    files_ = std::make_unique<TDefinitionFiles>();
    // 48 x 16: three images, the top-left pixel of each magenta.
    files_->Put("icons.bmp",
                Bmp24(48, 16, [](int x, int y) { return x % 16 == 0 && y == 0 ? 0xFF00FFu : 0x10u * (x / 16 + 1); }));
    // hot.bmp is 32 pixels wide, so 8-pixel cells give it 32 / 8 = 4 images, the middle figure of
    // "images=6/4/6".
    files_->Put("hot.bmp", Bmp24(32, 16, [](int, int) { return 0x00FF00u; }));
    // The 5x3 size comes back as "bitmap=5x3" in the IMAGE dumps.
    files_->Put("logo.bmp", Bmp24(5, 3, [](int, int) { return 0x0000FFu; }));
    // The length 10 keeps the two zero bytes, and these exact bytes reappear after "sound=" in the
    // feed dump.
    files_->Put("ding.wav", std::string("RIFF\0\0WAVE", 10));
    // A file that exists but is not a bitmap, so it gives EInvalidGraphic rather than the
    // not-found error of a missing file.
    files_->Put("notabitmap.bmp", "GIF89a");
  }
  void TearDown() override {
    // The store is released before CoUninitialize, which reverses SetUp's order.
    files_.reset();
    CoUninitialize();
  }
  // The dump of a TOOLBAR element with these children.
  std::string Children(const std::string& xml) { return files_->Load("<TOOLBAR>" + xml + "</TOOLBAR>"); }

  testing_support::TestMachine machine_;
  // Held by pointer so that it is built after CoInitialize and destroyed before CoUninitialize,
  // which a plain member, built before SetUp runs, could not be.
  std::unique_ptr<TDefinitionFiles> files_;
};

// Turns a possibly null list into its id or "-", which gives an Outcome lambda a string to return
// when FindImageList does not throw.
std::string L(TToolbarImageList* list) { return list ? list->Id() : "-"; }

// Dump of the action that every action="none" element gets: kind 0, with empty id, href, target
// and historysave.
const std::string kNoAction = "{0 id= href= target= historysave=}";

// Action kinds dump as numbers: none 0, toggle 1, openurl 2, matched without regard to case. A
// BUTTON's popup caption copies its caption unless popupcaption is given, even as an empty value.
// Numbers and colours accept a leading $ for hex, so "$2" becomes 2. With actionid, the named
// action is found ignoring case ("GO" finds "Go"), but only if it was read earlier. An empty
// actionid falls back to the element's own action attributes.
TEST_F(Definition, EveryElementWithItsDefaultsKindsAndErrors) {
  // Element and attribute names also ignore case, which is why a missing caption is reported with
  // the spelling "CaPtIoN". Only the first MENU or ITEMS child is read, and other children are
  // skipped. ITEM styles dump as 0 for none or empty, 1 for BANNER and 2 for static. A COMBO's
  // historyid defaults to its id. A dropdownlist COMBO, like SELECT, needs a value on each ITEM.
  // An IMAGE ignores actionid, takes its action from its own attributes and uses its own id as the
  // action's id.
  struct Case {
    std::string xml, dump;
  } cases[] = {
      // action
      {R"(<action id="Go" action="OpenURL" href="http://x/?q=%%q%%" target="_self" historysave="q"/>)",
       "TToolBarAction {2 id=Go href=http://x/?q=%%q%% target=_self historysave=q}\n"},
      {R"(<action id="t" action="TOGGLE"/><action id="n" action="none"/>)",
       "TToolBarAction {1 id=t href= target= historysave=}\nTToolBarAction {0 id=n href= target= historysave=}\n"},
      {R"(<action action="none"/>)", "EXML: Can't find required attr \"id\" in node \"action\""},
      {R"(<action id="a"/>)", "EXML: Can't find required attr \"action\" in node \"action\""},
      {R"(<action id="a" action="jump"/>)", "ETessaline: \"jump\" is not a valid action"},
      {R"(<action id="a" action=""/>)", "ETessaline: \"\" is not a valid action"},
      // BUTTON
      {R"(<BUTTON action="none"/>)",
       "TToolbarButtonControl id= width=0 caption= popup= imagelist=- imageindex=-1 hint= action=" + kNoAction +
           " disabled=0\n"},
      {R"(<BUTTON width="80" caption="Keres" hint="h" imageindex="$2" action="openurl" href="u" target="t" historysave="q" disabled="0"/>)",
       "TToolbarButtonControl id= width=80 caption=Keres popup=Keres imagelist=- imageindex=2 hint=h "
       "action={2 id= href=u target=t historysave=q} disabled=0\n"},
      {R"(<BUTTON caption="c" popupcaption="" action="none"/>)",
       "TToolbarButtonControl id= width=0 caption=c popup= imagelist=- imageindex=-1 hint= action=" + kNoAction +
           " disabled=0\n"},
      {R"(<BUTTON/>)", "EXML: Can't find required attr \"action\" in node \"BUTTON\""},
      {R"(<button Action="None"/>)",
       "TToolbarButtonControl id= width=0 caption= popup= imagelist=- imageindex=-1 hint= action=" + kNoAction +
           " disabled=0\n"},
      {R"(<BUTTON width="wide"/>)", "EVariantError: Invalid variant type conversion"},
      {R"(<BUTTON action="none" disabled="false"/>)",
       "TToolbarButtonControl id= width=0 caption= popup= imagelist=- imageindex=-1 hint= action=" + kNoAction +
           " disabled=1\n"},
      {R"(<BUTTON action="none" disabled=""/>)",
       "TToolbarButtonControl id= width=0 caption= popup= imagelist=- imageindex=-1 hint= action=" + kNoAction +
           " disabled=1\n"},
      {R"(<BUTTON action="none" imagelist="icons"/>)", "ETessaline: Can't find imagelist \"icons\""},
      {R"(<BUTTON action="none" imagelist=""/>)",
       "TToolbarButtonControl id= width=0 caption= popup= imagelist=- imageindex=-1 hint= action=" + kNoAction +
           " disabled=0\n"},
      // actionid: the named action is copied and the element's own action attributes are not read
      {R"(<action id="Go" action="openurl" href="h" target="t" historysave="s"/><BUTTON actionid="GO" action="bogus" href="x"/>)",
       "TToolBarAction {2 id=Go href=h target=t historysave=s}\n"
       "TToolbarButtonControl id= width=0 caption= popup= imagelist=- imageindex=-1 hint= "
       "action={2 id=Go href=h target=t historysave=s} disabled=0\n"},
      {R"(<BUTTON actionid="go"/><action id="go" action="none"/>)", "ETessaline: Can't find action \"go\""},
      {R"(<BUTTON actionid="" action="toggle"/>)",
       "TToolbarButtonControl id= width=0 caption= popup= imagelist=- imageindex=-1 hint= "
       "action={1 id= href= target= historysave=} disabled=0\n"},
      // MENU and ITEM
      {R"(<BUTTON action="none"><?MENU?><foo/><MENU><ITEM caption="A" action="toggle" id="a" checkedvalue="1" uncheckedvalue="0" hint="h" imageindex="3"/>)"
       R"(<!-- c --><x/><item CAPTION="B" action="none" style="BANNER" height="5" disabled="yes"><MENU><ITEM caption="C" action="none" style="static"/></MENU></item>)"
       R"(<ITEM caption="D" action="none" style=""/></MENU><MENU><ITEM caption="ignored" action="none"/></MENU></BUTTON>)",
       "TToolbarButtonControl id= width=0 caption= popup= imagelist=- imageindex=-1 hint= action=" + kNoAction +
           " disabled=0\n"
           "  MENU imagelist=-\n"
           "  TToolbarMenuItem caption=A action={1 id= href= target= historysave=} checked=1 unchecked=0 hint=h id=a "
           "imageindex=3 disabled=0 style=0 height=-1\n"
           "  TToolbarMenuItem caption=B action=" +
           kNoAction +
           " checked= unchecked= hint= id= imageindex=-1 disabled=1 style=1 height=5\n"
           "    MENU imagelist=-\n"
           "    TToolbarMenuItem caption=C action=" +
           kNoAction +
           " checked= unchecked= hint= id= imageindex=-1 disabled=0 style=2 height=-1\n"
           "  TToolbarMenuItem caption=D action=" +
           kNoAction + " checked= unchecked= hint= id= imageindex=-1 disabled=0 style=0 height=-1\n"},
      {R"(<BUTTON action="none"><MENU><ITEM action="none"/></MENU></BUTTON>)",
       "EXML: Can't find required attr \"CaPtIoN\" in node \"ITEM\""},
      {R"(<BUTTON action="none"><MENU><ITEM caption="a" action="none" style="normal"/></MENU></BUTTON>)",
       "ETessaline: \"normal\" is not a valid menuitem style"},
      {R"(<BUTTON action="none"><MENU><ITEM caption="a" action="none"><MENU><ITEM caption="b" action="x"/></MENU></ITEM></MENU></BUTTON>)",
       "ETessaline: \"x\" is not a valid action"},
      {R"(<BUTTON action="none"><MENU imagelist="nope"/></BUTTON>)", "ETessaline: Can't find imagelist \"nope\""},
      // TEXT
      {R"(<TEXT id="q" width="100"/>)",
       "TToolbarTextInputControl id=q width=100 maxlength=0 passwordchar=0 hint= default=\n"},
      {R"(<TEXT id="p" width="0" maxlength="8" passwordchar="*" hint="h" defaultvalue="v"/>)",
       "TToolbarTextInputControl id=p width=0 maxlength=8 passwordchar=* hint=h default=v\n"},
      {R"(<TEXT width="100"/>)", "EXML: Can't find required attr \"id\" in node \"TEXT\""},
      {R"(<TEXT id="q"/>)", "EXML: Can't find required attr \"width\" in node \"TEXT\""},
      {R"(<TEXT id="q" width=""/>)", "EVariantError: Invalid variant type conversion"},
      // COMBO
      {R"(<COMBO id="s" width="150" action="none"/>)",
       "TToolbarComboControl id=s persistenthistory=1 historyid=s width=150 listtype=0 maxlength=0 dropdownsize=0 "
       "default= persistentvalue=0 autocomplete=1 clearonfirstclick=0 hint= action=" +
           kNoAction + " items=\n"},
      {R"(<COMBO id="s" persistenthistory="FALSE" historyid="h" width="1" listtype="Simple" maxlength="9" dropdownsize="12" defaultvalue="d" persistentvalue="1" autocomplete="0" clearonfirstclick="true" hint="x" action="openurl" href="u">)"
       R"(<ITEMS><ITEM caption="A"/><ITEM value="2" caption="B"/><other/></ITEMS><ITEMS><ITEM value="no" caption="no"/></ITEMS></COMBO>)",
       "TToolbarComboControl id=s persistenthistory=0 historyid=h width=1 listtype=2 maxlength=9 dropdownsize=12 "
       "default=d persistentvalue=1 autocomplete=0 clearonfirstclick=1 hint=x action={2 id= href=u target= "
       "historysave=} "
       "items=A=;B=2\n"},
      {R"(<COMBO id="s" width="1" listtype="DropDownList" action="none"><ITEMS><ITEM caption="A"/></ITEMS></COMBO>)",
       "EXML: Can't find required attr \"value\" in node \"ITEM\""},
      {R"(<COMBO id="s" width="1" listtype="dropdownlist" action="none"><ITEMS><ITEM value="1" caption="A"/></ITEMS></COMBO>)",
       "TToolbarComboControl id=s persistenthistory=1 historyid=s width=1 listtype=1 maxlength=0 dropdownsize=0 "
       "default= persistentvalue=0 autocomplete=1 clearonfirstclick=0 hint= action=" +
           kNoAction + " items=A=1\n"},
      {R"(<COMBO id="s" width="1" listtype="combo" action="none"/>)", "ETessaline: \"combo\" is not a valid combotype"},
      {R"(<COMBO id="s" width="1" persistenthistory="yes" action="none"/>)",
       "EVariantError: Invalid variant type conversion"},
      {R"(<COMBO id="s" persistenthistory="yes" action="none"/>)", "EVariantError: Invalid variant type conversion"},
      {R"(<COMBO id="s" width="1"/>)", "EXML: Can't find required attr \"action\" in node \"COMBO\""},
      {R"(<COMBO id="s" width="1" action="none"><ITEMS><ITEM/></ITEMS></COMBO>)",
       "EXML: Can't find required attr \"CaPtIoN\" in node \"ITEM\""},
      // SELECT
      {R"(<SELECT id="l" width="60"/>)",
       "TToolbarSelectControl id=l width=60 dropdownsize=0 default= persistentvalue=0 hint= items=\n"},
      {R"(<SELECT id="l" width="60" dropdownsize="4" defaultvalue="b" persistentvalue="True" hint="h"><ITEMS><ITEM value="a" caption="A"/><ITEM value="" caption="E"/></ITEMS></SELECT>)",
       "TToolbarSelectControl id=l width=60 dropdownsize=4 default=b persistentvalue=1 hint=h items=A=a;E=\n"},
      {R"(<SELECT id="l" width="60"><ITEMS><ITEM/></ITEMS></SELECT>)",
       "EXML: Can't find required attr \"value\" in node \"ITEM\""},
      {R"(<SELECT id="l" width="60"><ITEMS><ITEM value="a"/></ITEMS></SELECT>)",
       "EXML: Can't find required attr \"CaPtIoN\" in node \"ITEM\""},
      // HTMLAREA
      {R"(<HTMLAREA width="120" src="http://h/%%toolbarguid%%"/>)",
       "TToolbarHtmlControl width=120 src=http://h/" + kGuid + " default= error= autohide=1\n"},
      {R"(<HTMLAREA width="1" src="s" defaultcontent="&lt;b&gt;%%toolbarguid%%" errorcontent="e%%x%%" autohide="0"/>)",
       "TToolbarHtmlControl width=1 src=s default=<b>" + kGuid + " error=e%%x%% autohide=0\n"},
      {R"(<HTMLAREA width="1" src="s" autohide="-2"/>)",
       "TToolbarHtmlControl width=1 src=s default= error= autohide=1\n"},
      {R"(<HTMLAREA width="1" src="s" autohide="on"/>)", "EVariantError: Invalid variant type conversion"},
      {R"(<HTMLAREA src="s"/>)", "EXML: Can't find required attr \"width\" in node \"HTMLAREA\""},
      {R"(<HTMLAREA width="1" src="http://h/%%open"/>)", "Exception: End of macro \"open\" not found"},
      // IMAGE
      {R"(<IMAGE src="logo.bmp" id="i" action="none"/>)",
       "TToolbarImageControl src=logo.bmp mask=clNone hint= action={0 id=i href= target= historysave=} bitmap=5x3\n"},
      {R"(<IMAGE src="logo.bmp" maskcolor="clBtnFace" hint="h" id="i" actionid="x" action="openurl" href="u"/>)",
       "TToolbarImageControl src=logo.bmp mask=clBtnFace hint=h action={2 id=i href=u target= historysave=} "
       "bitmap=5x3\n"},
      {R"(<IMAGE src="logo.bmp" action="none"/>)", "EXML: Can't find required attr \"id\" in node \"IMAGE\""},
      {R"(<IMAGE src="logo.bmp" maskcolor="pink" id="i" action="none"/>)",
       "EConvertError: 'pink' is not a valid integer value"},
      {R"(<IMAGE src="missing.bmp" id="i" action="none"/>)",
       "EStorageFileNotFound: Can't find http://host/tb/missing.bmp in filestorage"},
      {R"(<IMAGE src="notabitmap.bmp" id="i" action="none"/>)", "EInvalidGraphic: Bitmap image is not valid"},
      // IMAGELIST
      {R"(<IMAGELIST id="icons" src="icons.bmp"/>)",
       "TToolbarImageList id=icons src=icons.bmp mask=clFuchsia hotsrc= hotmask=clFuchsia disabledsrc= "
       "disabledmask=clFuchsia size=16x16 images=3/-/-\n"},
      {R"(<IMAGELIST id="i" src="icons.bmp" maskcolor="clNone" hotsrc="hot.bmp" hotmaskcolor="$00FF00" disabledsrc="icons.bmp" disabledmaskcolor="255" width="8" height="4"/>)",
       "TToolbarImageList id=i src=icons.bmp mask=clNone hotsrc=hot.bmp hotmask=clLime disabledsrc=icons.bmp "
       "disabledmask=clRed size=8x4 images=6/4/6\n"},
      {R"(<IMAGELIST id="i" src="icons.bmp" width="0"/>)", "ERangeError: Range check error"},
      {R"(<IMAGELIST id="i" src="icons.bmp" height="-16"/>)", "ERangeError: Range check error"},
      {R"(<IMAGELIST id="i" src="icons.bmp" width="100000" height="100000"/>)",
       "EOutOfResources: Out of system resources"},
      {R"(<IMAGELIST id="i" src="icons.bmp" width="64"/>)", "EInvalidOperation: Unable to insert an image"},
      {R"(<IMAGELIST id="i" src="icons.bmp" hotsrc="none.bmp"/>)",
       "EStorageFileNotFound: Can't find http://host/tb/none.bmp in filestorage"},
      {R"(<IMAGELIST src="icons.bmp"/>)", "EXML: Can't find required attr \"id\" in node \"IMAGELIST\""},
      {R"(<IMAGELIST id="i"/>)", "EXML: Can't find required attr \"src\" in node \"IMAGELIST\""},
      // feed
      {R"(<feed id="news" src="http://h/rss?u=%%toolbarguid%%"/>)",
       "TToolbarFeed id=news src=http://h/rss?u=" + kGuid +
           " target=_blank refresh=1800 showtimeout=8 showspeed=500 soundsrc= sound=@0\n"},
      {R"(<FEED id="n" src="s" target="" refresh="$20" showtimeout="3" showspeed="0" soundsrc="ding.wav"/>)",
       std::string("TToolbarFeed id=n src=s target= refresh=32 showtimeout=3 showspeed=0 soundsrc=ding.wav sound=") +
           std::string("RIFF\0\0WAVE", 10) + "@0\n"},
      {R"(<feed id="n" src="s" refresh="1.5"/>)", "EConvertError: '1.5' is not a valid integer value"},
      {R"(<feed id="n" src="s" soundsrc="none.wav"/>)",
       "EStorageFileNotFound: Can't find http://host/tb/none.wav in filestorage"},
      {R"(<feed src="s"/>)", "EXML: Can't find required attr \"id\" in node \"feed\""},
      // spacer and SEPARATOR
      {R"(<spacer width="10"/><SEPARATOR/><Separator width="0"/>)",
       "TToolbarSpacerControl width=10\nTToolbarSeparatorControl width=8\nTToolbarSeparatorControl width=0\n"},
      {R"(<spacer/>)", "EXML: Can't find required attr \"width\" in node \"spacer\""},
      // anything else is ignored
      {R"(text<unknown a="1"/><!-- comment --><?pi x?><?BUTTON caption="pi"?><![CDATA[c]]><MENU/>)", ""},
  };
  // Each case is a separate load, so actions and lists from one case are not seen by the next.
  // %%toolbarguid%% expands, other %%name%% pairs stay as written, and an unclosed macro throws.
  // SEPARATOR defaults to width 8, and a feed to refresh 1800, showtimeout 8, showspeed 500 and
  // target _blank. Text, comments, processing instructions, CDATA and unknown elements, including
  // a stray MENU, add nothing to the dump.
  for (const Case& c : cases) EXPECT_EQ(Children(c.xml), c.dump) << c.xml;
}

// Checks the TOOLBAR element's own attributes and the document around it. The defaults are refresh
// -1, spacing 2 and popup delays 10/120, and menucaption copies caption unless it is given, even
// as an empty value.
TEST_F(Definition, ToolbarAttributesAndTheDocument) {
  // outcome is the expected DumpToolbar text, the error text, or just "EDOMParseError" for any
  // parse failure.
  struct Case {
    std::string xml, outcome;
  } cases[] = {
      {"<TOOLBAR/>",
       "guid= src= refresh=-1 caption= menucaption= shortcut= defaultcontrol= height=0..0 width=0..0 spacing=2 "
       "popup=10/120 scriptableby="},
      {"<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<!-- first --><toolbar guid=\"" + kGuid +
           "\" src=\"http://h/%%toolbarguid%%.xml\" refresh=\"$10\" caption=\"" + "Vándor"_cp +
           "\" minheight=\"22\" minwidth=\"5\" maxwidth=\"300\" controlspacing=\"0\" shortcut=\"V\" "
           "defaultcontrol=\"q\" popupmindelay=\"1\" popupmindelayafterclick=\"2\" scriptableby=\"http://*.h/*\"/>",
       "guid=" + kGuid + " src=http://h/" + kGuid + ".xml refresh=16 caption=" + "Vándor"_cp +
           " menucaption=" + "Vándor"_cp +
           " shortcut=V defaultcontrol=q height=22..22 width=5..300 spacing=0 popup=1/2 "
           "scriptableby=http://*.h/*"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><TOOLBAR caption=\"\xC5\x91r\" menucaption=\"\" minheight=\"30\" "
       "maxheight=\"25\" refresh=\"0\"/>",
       "guid= src= refresh=0 caption=" + "őr"_cp +
           " menucaption= shortcut= defaultcontrol= height=30..25 "
           "width=0..0 spacing=2 popup=10/120 scriptableby="},
      {"<?TOOLBAR caption=\"pi\"?><TOOLBAR caption=\"real\"/>",
       "guid= src= refresh=-1 caption=real menucaption=real shortcut= defaultcontrol= height=0..0 width=0..0 "
       "spacing=2 popup=10/120 scriptableby="},
      {"<toolbar/><TOOLBAR caption=\"second\"/>", "EDOMParseError"},
      {"<settings><TOOLBAR/></settings>", "EXML: Can't find required subnode \"TOOLBAR\" in node \"#document\""},
      {"<TOOLBAR>", "EDOMParseError"},
      {"", "EDOMParseError"},
      {"<TOOLBAR refresh=\"soon\"/>", "EConvertError: 'soon' is not a valid integer value"},
      {"<TOOLBAR refresh=\"\"/>", "EConvertError: '' is not a valid integer value"},
      {"<TOOLBAR minheight=\"\"/>", "EVariantError: Invalid variant type conversion"},
      {"<TOOLBAR src=\"%%toolbarguid\"/>", "Exception: End of macro \"toolbarguid\" not found"},
  };
  // The cases show the following. A minheight above maxheight is kept as given (30..25). Documents
  // in windows-1250 and in UTF-8 both give the same code-page text. A processing instruction named
  // TOOLBAR is skipped. The root must be a TOOLBAR element in any case, and a second root element
  // is a parse error.
  for (const Case& c : cases) {
    std::string outcome;
    // Read returns null on failure and puts the error text in outcome; on success the dump
    // replaces that text.
    std::unique_ptr<TToolbarDefinition> definition = files_->Read(c.xml, outcome);
    if (definition) outcome = DumpToolbar(*definition);
    // A parse error is compared only by its 16-character prefix "EDOMParseError: ", so the
    // parser's own message after it is not pinned.
    if (c.outcome == "EDOMParseError")
      EXPECT_EQ(outcome.substr(0, 16), "EDOMParseError: ") << c.xml;
    else
      EXPECT_EQ(outcome, c.outcome) << c.xml;
  }
}

// Lookups by id see only elements read earlier in the same document. A BUTTON naming an action
// defined after it fails, as the table's "Can't find action" case shows.
TEST_F(Definition, ImageListsAndActionsResolveOnlyAgainstWhatWasReadBefore) {
  // The list is found even though the BUTTON spells its id in lower case.
  EXPECT_EQ(Children(R"(<IMAGELIST id="Icons" src="icons.bmp"/><BUTTON action="none" imagelist="icons"/>)"),
            "TToolbarImageList id=Icons src=icons.bmp mask=clFuchsia hotsrc= hotmask=clFuchsia disabledsrc= "
            "disabledmask=clFuchsia size=16x16 images=3/-/-\n"
            "TToolbarButtonControl id= width=0 caption= popup= imagelist=Icons imageindex=-1 hint= action=" +
                kNoAction + " disabled=0\n");
  // Of two lists with one id, the first wins.
  std::string outcome;
  // Both lists and both actions differ only in case, so the second of each duplicates the first.
  auto definition = files_->Read(
      R"(<TOOLBAR><IMAGELIST id="a" src="icons.bmp"/><IMAGELIST id="A" src="hot.bmp"/><action id="x" action="none"/>)"
      R"(<action id="X" action="toggle"/><BUTTON actionid="x" imagelist="A"/></TOOLBAR>)",
      outcome);
  ASSERT_TRUE(definition) << outcome;
  // The BUTTON has no action attribute; the action copied through actionid supplies one, so no
  // required-attr error arises.
  auto* button = As<TToolbarButtonControl>(definition->Controls()->Items(0));
  // imagelist="A" resolves to list "a", the first one read, not to the later "A".
  EXPECT_EQ(button->ImageList(), definition->ImageLists()->Items(0));
  // actionid="x" copies the none action "x", not the toggle "X" read after it.
  EXPECT_EQ(button->Action()->Kind(), akNone);
  EXPECT_FALSE(button->Action()->IdRequired()) << "copying a named action keeps the button's own rule";
  // Find also ignores case and returns the first match, at index 0.
  EXPECT_EQ(definition->Actions()->Find("X"), definition->Actions()->Items(0));
  EXPECT_EQ(definition->Actions()->Find("y"), nullptr);
  // An empty name gives null even when the list is required, so nothing is thrown for it.
  EXPECT_EQ(definition->FindImageList("", true), nullptr);
  // With required false, a missing id gives null; with true, the same lookup throws.
  EXPECT_EQ(definition->FindImageList("nope", false), nullptr);
  EXPECT_EQ(Outcome([&] { return L(definition->FindImageList("nope", true)); }),
            "ETessaline: Can't find imagelist \"nope\"");
  // Each control points back to the definition that owns it.
  EXPECT_EQ(definition->Controls()->Items(0)->Definition(), definition.get());
  // An index past the only control throws EListError instead of returning null.
  EXPECT_THROW(definition->Controls()->Items(1), EListError);
}

// A button built from a page's info instead of XML resolves its image list through the definition
// it is given and, failing that, through the enclosing ones.
TEST_F(Definition, ButtonsAddedByPages) {
  // inner.xml is an empty TOOLBAR, so "ICONS" can only be found in the outer document.
  files_->Put("inner.xml", "<TOOLBAR/>");
  std::string outcome;
  auto definition =
      files_->Read(R"(<TOOLBAR><IMAGELIST id="icons" src="icons.bmp"/><INCLUDE src="inner.xml"/></TOOLBAR>)", outcome);
  ASSERT_TRUE(definition) << outcome;
  TToolbarIncludeDefinition* inner = As<TToolbarIncludeControl>(definition->Controls()->Items(0))->IncludeDefinition();
  // The fields, as the checks below read them, are caption, image list name, image index, href and
  // target.
  TToolBarButtonInfo info{"Page", "ICONS", 2, "http://page/", "_blank"};
  // Elements free what they own in their destruction sequence: Free, not delete.
  TObjectPtr<TToolbarButtonControl> button(TToolbarButtonControl::CreateFromInfo(inner, info));
  EXPECT_EQ(button->Caption(), "Page");
  EXPECT_EQ(button->ImageList(), definition->ImageLists()->Items(0)) << "found through the enclosing document";
  EXPECT_EQ(button->ImageIndex(), 2);
  // The info always yields an openurl action, while width, enabled state and the empty menu are
  // defaults.
  EXPECT_EQ(button->Action()->Kind(), akOpenURL);
  EXPECT_EQ(button->Action()->Href(), "http://page/");
  EXPECT_EQ(button->Action()->Target(), "_blank");
  EXPECT_EQ(button->Width(), 0);
  EXPECT_FALSE(button->Disabled());
  EXPECT_EQ(button->Menu()->Items()->Count(), 0);
  // The button belongs to the definition passed in, here the include, not the root.
  EXPECT_EQ(button->Definition(), inner);
  // An empty list name leaves the list null instead of failing.
  button.reset(TToolbarButtonControl::CreateFromInfo(definition.get(), TToolBarButtonInfo{"Plain", "", 0, "u", ""}));
  EXPECT_EQ(button->ImageList(), nullptr);
  // An unknown list name throws from CreateFromInfo, so "made" is never returned.
  EXPECT_EQ(Outcome([&] {
              TToolbarButtonControl::CreateFromInfo(definition.get(), TToolBarButtonInfo{"x", "nope", 0, "", ""});
              return std::string("made");
            }),
            "ETessaline: Can't find imagelist \"nope\"");
}

// Files named in an include are read relative to the include's own URL. Image-list lookups try the
// include's lists before those of each enclosing document.
TEST_F(Definition, AnIncludeInASubfolderResolvesItsOwnFilesAndImageListsOutward) {
  // 8 pixels wide, so 4-pixel cells give 8 / 4 = 2 images and 2-pixel cells give 4.
  files_->Put("sub/img.bmp", Bmp24(8, 4, [](int x, int) { return 0x010101u * uint32_t(x); }));
  // The include's own TOOLBAR attributes are not read: its caption, guid and invalid refresh "x"
  // neither change the root nor throw.
  files_->Put(
      "sub/inner.xml",
      R"(<TOOLBAR caption="ignored" guid="{00000000-0000-0000-0000-000000000000}" refresh="x">)"
      R"(<IMAGELIST id="own" src="img.bmp" width="4" height="4"/><IMAGELIST id="shared" src="img.bmp" width="2" height="2"/>)"
      R"(<action id="inner" action="none"/><BUTTON action="none" imagelist="own"/><BUTTON action="none" imagelist="SHARED"/>)"
      R"(<BUTTON action="none" imagelist="outer"/><INCLUDE src="../leaf.xml"/><feed id="f" src="s"/></TOOLBAR>)");
  // Sits at the top level and is reached as "../leaf.xml" from the subfolder.
  files_->Put("leaf.xml", R"(<TOOLBAR><BUTTON action="none" imagelist="own"/></TOOLBAR>)");
  std::string outcome;
  auto definition = files_->Read(
      R"(<TOOLBAR caption="Root"><IMAGELIST id="outer" src="icons.bmp"/><IMAGELIST id="shared" src="icons.bmp"/>)"
      R"(<INCLUDE src="sub/inner.xml" refresh="3600"/><spacer width="1"/></TOOLBAR>)",
      outcome);
  ASSERT_TRUE(definition) << outcome;
  // After the load, the base URL is the root document's again, not that of sub/inner.xml.
  EXPECT_EQ(files_->Storage().GetBaseURL(), "http://host/tb/root.xml");
  EXPECT_EQ(definition->Caption(), "Root");
  // The root has no guid attribute, and the include's guid does not replace it.
  EXPECT_EQ(definition->Guid(), "");
  EXPECT_EQ(definition->Feeds()->Count(), 0) << "feeds of an include stay in the include";
  auto* include = As<TToolbarIncludeControl>(definition->Controls()->Items(0));
  EXPECT_EQ(include->Src(), "sub/inner.xml");
  // The refresh given on INCLUDE is kept on the include control.
  EXPECT_EQ(include->Refresh(), 3600);
  TToolbarIncludeDefinition* inner = include->IncludeDefinition();
  EXPECT_EQ(inner->Parent(), definition.get());
  EXPECT_EQ(inner->URL(), "http://host/tb/sub/inner.xml");
  // Four controls: three BUTTONs and the INCLUDE. The action and the feed are not counted here,
  // and image lists are held separately.
  ASSERT_EQ(inner->Controls()->Count(), 4);
  EXPECT_EQ(inner->ImageLists()->Items(0)->Images()->Count(), 2) << "img.bmp of the subfolder, 8 pixels wide";
  auto button = [&](int i) { return As<TToolbarButtonControl>(inner->Controls()->Items(i)); };
  EXPECT_EQ(button(0)->ImageList(), inner->ImageLists()->Items(0));
  // "SHARED" matches the include's own "shared" before the root's list of the same id.
  EXPECT_EQ(button(1)->ImageList(), inner->ImageLists()->Items(1)) << "the include's own list first";
  // "outer" exists only in the root, so the lookup moves outward.
  EXPECT_EQ(button(2)->ImageList(), definition->ImageLists()->Items(0)) << "then the enclosing document's";
  EXPECT_EQ(inner->FindImageList("shared", true), inner->ImageLists()->Items(1));
  EXPECT_EQ(inner->FindImageList("outer", true), definition->ImageLists()->Items(0));
  // The same rules hold for an include: an empty name gives null, required false gives null, and
  // required true throws.
  EXPECT_EQ(inner->FindImageList("", true), nullptr);
  EXPECT_EQ(inner->FindImageList("neither", false), nullptr);
  EXPECT_EQ(Outcome([&] { return L(inner->FindImageList("neither", true)); }),
            "ETessaline: Can't find imagelist \"neither\"");
  // The feed belongs to the include, while the root's feed count stays 0.
  EXPECT_EQ(inner->Feeds()->Count(), 1);
  // "../leaf.xml" is read against http://host/tb/sub/inner.xml, and its button finds the list of inner.xml.
  TToolbarIncludeDefinition* leaf = As<TToolbarIncludeControl>(inner->Controls()->Items(3))->IncludeDefinition();
  EXPECT_EQ(leaf->URL(), "http://host/tb/leaf.xml");
  // leaf.xml has no list "own", so the lookup goes to its parent inner.xml and finds it there,
  // before reaching the root.
  EXPECT_EQ(As<TToolbarButtonControl>(leaf->Controls()->Items(0))->ImageList(), inner->ImageLists()->Items(0));
}

// A failure at any depth ends the whole load with the inner error's text. The storage base URL is
// then left at the root document's URL.
TEST_F(Definition, FailuresInsideAnIncludeEndTheLoadAndRestoreTheBaseUrl) {
  files_->Put("bad.xml", R"(<TOOLBAR><spacer width="1"/><TEXT id="x"/></TOOLBAR>)");
  // The action "outer" lives in the enclosing document, and actionid inside other.xml does not
  // find it there.
  files_->Put("other.xml", R"(<TOOLBAR><BUTTON actionid="outer"/></TOOLBAR>)");
  files_->Put("self.xml", R"(<TOOLBAR><INCLUDE src="self.xml"/></TOOLBAR>)");
  files_->Put("a.xml", R"(<TOOLBAR><INCLUDE src="dir/b.xml"/></TOOLBAR>)");
  // This reaches a.xml again under the spelling "A.xml" and is reported as a cycle, so URLs are
  // compared without regard to case.
  files_->Put("dir/b.xml", R"(<TOOLBAR><INCLUDE src="../A.xml"/></TOOLBAR>)");
  files_->Put("twice.xml", R"(<TOOLBAR><INCLUDE src="bad.xml"/></TOOLBAR>)");
  // An unclosed element, for the parse error checked after the table.
  files_->Put("notxml.xml", "<TOOLBAR>");
  // Well formed, but the root is not TOOLBAR.
  files_->Put("noroot.xml", "<root/>");
  struct Case {
    std::string xml, outcome;
  } cases[] = {
      {R"(<INCLUDE src="bad.xml"/>)", "EXML: Can't find required attr \"width\" in node \"TEXT\""},
      {R"(<INCLUDE src="twice.xml"/>)", "EXML: Can't find required attr \"width\" in node \"TEXT\""},
      {R"(<action id="outer" action="none"/><INCLUDE src="other.xml"/>)", "ETessaline: Can't find action \"outer\""},
      {R"(<INCLUDE src="none.xml"/>)", "EStorageFileNotFound: Can't find http://host/tb/none.xml in filestorage"},
      {R"(<INCLUDE src="noroot.xml"/>)", "EXML: Can't find required subnode \"TOOLBAR\" in node \"#document\""},
      {R"(<INCLUDE refresh="1"/>)", "EXML: Can't find required attr \"src\" in node \"INCLUDE\""},
      {R"(<INCLUDE src="self.xml" refresh="soon"/>)", "EConvertError: 'soon' is not a valid integer value"},
      {R"(<INCLUDE src="self.xml"/>)", "ETessaline: Include cycle: \"http://host/tb/self.xml\" is already being read"},
      {R"(<INCLUDE src="root.xml"/>)", "ETessaline: Include cycle: \"http://host/tb/root.xml\" is already being read"},
      {R"(<INCLUDE src=""/>)", "ETessaline: Include cycle: \"http://host/tb/root.xml\" is already being read"},
      {R"(<INCLUDE src="a.xml"/>)", "ETessaline: Include cycle: \"http://host/tb/A.xml\" is already being read"},
  };
  for (const Case& c : cases) {
    // The base is first set to a marker. It reads back as root.xml afterwards, so the load sets it
    // for the root, and a failed include does not leave its own URL in place.
    files_->Storage().SetBaseURL("unchanged");
    EXPECT_EQ(Children(c.xml), c.outcome) << c.xml;
    EXPECT_EQ(files_->Storage().GetBaseURL(), "http://host/tb/root.xml") << c.xml;
  }
  std::string outcome;
  // A parse error in an included file shows the same prefix as one in the root.
  files_->Read("<TOOLBAR><INCLUDE src=\"notxml.xml\"/></TOOLBAR>", outcome);
  EXPECT_EQ(outcome.substr(0, 16), "EDOMParseError: ");
}

// d1 to d17 form a chain of includes. The root starts at d2, so d2 to d17 are 16 nested documents.
TEST_F(Definition, IncludesNestSixteenDeep) {
  for (int i = 1; i <= 16; ++i)
    files_->Put("d" + std::to_string(i) + ".xml",
                "<TOOLBAR><INCLUDE src=\"d" + std::to_string(i + 1) + ".xml\"/></TOOLBAR>");
  // The last file holds the spacer of width 17 checked below.
  files_->Put("d17.xml", "<TOOLBAR><spacer width=\"17\"/></TOOLBAR>");
  std::string outcome;
  auto definition = files_->Read(R"(<TOOLBAR><INCLUDE src="d2.xml"/></TOOLBAR>)", outcome);
  ASSERT_TRUE(definition) << outcome;
  TCustomToolbarDefinition* d = definition.get();
  int depth = 0;
  // Follows the first control while it is an include; each step goes one document deeper.
  while (d->Controls()->Count() && d->Controls()->Items(0)->Is<TToolbarIncludeControl>()) {
    d = As<TToolbarIncludeControl>(d->Controls()->Items(0))->IncludeDefinition();
    ++depth;
  }
  // 16 steps from the root reach d17, the allowed maximum.
  EXPECT_EQ(depth, 16);
  EXPECT_EQ(As<TToolbarSpacerControl>(d->Controls()->Items(0))->Width(), 17);
  // Starting from d1, the chain is 17 documents deep, and the error names d17, the seventeenth.
  EXPECT_EQ(Children(R"(<INCLUDE src="d1.xml"/>)"),
            "ETessaline: Includes nested deeper than 16 levels at \"http://host/tb/d17.xml\"");
}

// The document and control counts form one budget per load, shared across all includes.
TEST_F(Definition, ALoadReadsAtMost256IncludedDocumentsAnd10000Controls) {
  // Joins times copies of part.
  auto repeat = [](const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
  };
  // Each inclusion of one.xml adds one document and two controls: the INCLUDE and its spacer.
  files_->Put("one.xml", "<TOOLBAR><spacer width=\"1\"/></TOOLBAR>");
  // 300 includes on each of four levels: 8.1e9 controls unless the budget stops it early.
  files_->Put("wide4.xml", "<TOOLBAR>" + repeat("<spacer width=\"1\"/>", 300) + "</TOOLBAR>");
  // wide1 to wide3 each hold 300 includes of the next level, and wide4 holds 300 spacers.
  for (int level = 3; level >= 1; --level)
    files_->Put(
        "wide" + std::to_string(level) + ".xml",
        "<TOOLBAR>" + repeat("<INCLUDE src=\"wide" + std::to_string(level + 1) + ".xml\"/>", 300) + "</TOOLBAR>");
  // An empty outcome means a dump is expected, and only its "TTool" start is compared. The cases:
  // 128 documents pass and the 257th fails. 9998 spacers, plus the include and its spacer, make
  // exactly 10000 controls. 10001 spacers fail in the root. In the wide chain, each wide4 copy
  // adds about 301 controls, so roughly 33 copies reach 10000 after only about 36 documents; the
  // control limit is hit first, inside wide4.
  struct Case {
    std::string xml, outcome;
  } cases[] = {
      {repeat(R"(<INCLUDE src="one.xml"/>)", 128), ""},
      {repeat(R"(<INCLUDE src="one.xml"/>)", 257),
       "ETessaline: More than 256 documents included at \"http://host/tb/one.xml\""},
      {repeat(R"(<spacer width="1"/>)", 9998) + R"(<INCLUDE src="one.xml"/>)", ""},  // the include counts too
      {repeat(R"(<spacer width="1"/>)", 10001), "ETessaline: More than 10000 controls at \"http://host/tb/root.xml\""},
      {R"(<INCLUDE src="wide1.xml"/>)", "ETessaline: More than 10000 controls at \"http://host/tb/wide4.xml\""},
  };
  for (const Case& c : cases) {
    // Messages print the input size rather than the text, which can run to megabytes.
    std::string outcome = Children(c.xml);
    if (c.outcome.empty())
      EXPECT_EQ(outcome.substr(0, 5), "TTool") << c.xml.size();
    else
      EXPECT_EQ(outcome, c.outcome) << c.xml.size();
  }
  // The budget is the load's: a second load of the same definition starts afresh.
  EXPECT_EQ(Children(repeat(R"(<INCLUDE src="one.xml"/>)", 200)).substr(0, 5), "TTool");
}

// IsRefreshDue takes a refresh in seconds and the last date. The cases show it is due only once
// more than refresh seconds have passed since that date.
TEST(RefreshDue, RefreshSecondsAgainstTheLastDate) {
  // A virtual clock fixes now, so millisecond differences compare exactly.
  SetClockMode(TClockMode::Virtual);
  const TDateTime now = EncodeDateTime(2024, 3, 10, 12, 0, 0, 0);
  SetVirtualDateTime(now);
  // TDateTime counts in days, so one millisecond is 1 / 86400000 of a day.
  const double ms = 1.0 / 86400000, day = 1;
  struct Case {
    int refresh;
    TDateTime last;
    bool due;
  } cases[] = {
      {-1, 0, false},
      {-1, now - 1000 * day, false},
      {0, now, false},
      {0, now - ms, true},
      {1, now - 1000 * ms, false},
      {1, now - 1001 * ms, true},
      {2073600, now - 24 * day, false},
      {2073600, now - 24 * day - 1000 * ms, true},  // 24 days
      {2592000, now - 29 * day, false},
      {2592000, now - 30 * day, false},  // 30 days
      {2592000, now - 30 * day - 1000 * ms, true},
      {2147483647, now - 24855 * day, false},
      {2147483647, now - 24856 * day, true},
      {2592000, 0, true},
      {2147483647, 0, true},  // a missing file counts as long ago
      {1, now + 1.0 / 24, false},
      {0, now + 1.0 / 24, false},  // stamped in the future: from now
      {-5, now, true},
  };
  // For refresh 1, 1000 ms is not due but 1001 ms is, so the test is strictly greater. 2073600 s
  // is 24 × 86400 s, so exactly 24 days is not yet due. 2147483647 s lies between 24855 days
  // (2147472000 s) and 24856 days (2147558400 s). A refresh of -1 is never due, even after 1000
  // days. A last date after now is measured from now and so is not due.
  for (const Case& c : cases)
    EXPECT_EQ(IsRefreshDue(c.refresh, c.last), c.due) << c.refresh << " since " << (now - c.last) << " days";
  // Returns the clock to real time so later tests do not run on the fixed date.
  SetClockMode(TClockMode::Real);
}

}  // namespace
