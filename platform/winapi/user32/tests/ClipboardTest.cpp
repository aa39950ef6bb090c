/*
 * Exercises the clipboard and global memory blocks. Registered format names and window messages
 * share one name table that ignores letter case. Data set while the clipboard is open can be
 * enumerated and read back, and clipboard calls fail unless this thread holds the clipboard open.
 * The clipboard owns the handles it is given, so replacing its contents frees the earlier blocks,
 * which shows in the global block count. The global memory checks cover fixed and moveable blocks,
 * lock counting, zero-filled growth on reallocation and a second free.
 */
#include "platform/winapi/Clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/winapi/GlobalMemory.h"
#include "platform/winapi/MessageQueue.h"

namespace {

// Builds a moveable block holding s with its terminating zero and leaves it unlocked, so the
// clipboard can take the handle; "12ab34" gives a 7-byte block.
HGLOBAL Text(const char* s) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, std::strlen(s) + 1);
  std::memcpy(GlobalLock(h), s, std::strlen(s) + 1);
  GlobalUnlock(h);
  return h;
}

TEST(Clipboard, TextAndRegisteredFormatsRoundTrip) {
  UINT gif = RegisterClipboardFormatA("GIF Image");
  EXPECT_EQ(gif, RegisterWindowMessageA("gif image"));  // one table of names
  char name[32];
  // The returned length leaves out the terminator: nine characters for the stored name.
  EXPECT_EQ(GetClipboardFormatNameA(gif, name, sizeof name), 9);
  EXPECT_STREQ(name, "GIF Image");
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL text = Text("12ab34");
  EXPECT_EQ(SetClipboardData(CF_TEXT, text), text);
  EXPECT_TRUE(SetClipboardData(gif, Text("GIF89a")));
  // Enumeration follows the order in which formats were set, and passing the last format gives 0,
  // which ends the walk.
  EXPECT_EQ(EnumClipboardFormats(0), CF_TEXT);
  EXPECT_EQ(EnumClipboardFormats(CF_TEXT), gif);
  EXPECT_EQ(EnumClipboardFormats(gif), 0u);
  EXPECT_EQ(GetClipboardData(CF_TEXT), text);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(ClipboardText(), "12ab34");
  EXPECT_TRUE(IsClipboardFormatAvailable(gif));
  EXPECT_EQ(CountClipboardFormats(), 2);
  // The clipboard owns its data: replacing it frees the old blocks.
  size_t blocks = GlobalBlockCount();
  EXPECT_TRUE(SetClipboardText("\xE1rv\xEDz"));
  EXPECT_EQ(ClipboardText(), "\xE1rv\xEDz");
  // The text and GIF blocks are freed and one new text block is allocated, a net change of one
  // block.
  EXPECT_EQ(GlobalBlockCount(), blocks - 1);
  EXPECT_FALSE(IsClipboardFormatAvailable(gif));
}

TEST(Clipboard, CallsNeedTheClipboardOpenByThisThread) {
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_TEXT, Text("x")), nullptr);
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  EXPECT_FALSE(CloseClipboard());
  ASSERT_TRUE(OpenClipboard(nullptr));
  bool otherOpened = true;
  // A second thread is refused while this thread holds the clipboard open; after CloseClipboard it
  // may open it.
  std::thread([&] { otherOpened = OpenClipboard(nullptr); }).join();
  EXPECT_FALSE(otherOpened);
  CloseClipboard();
  std::thread([&] {
    otherOpened = OpenClipboard(nullptr);
    CloseClipboard();
  }).join();
  EXPECT_TRUE(otherOpened);
}

TEST(Clipboard, GlobalMemoryBlocks) {
  HGLOBAL fixed = GlobalAlloc(GPTR, 16);
  EXPECT_EQ(GlobalLock(fixed), fixed);
  EXPECT_EQ(static_cast<char*>(fixed)[15], 0);
  HGLOBAL moveable = GlobalAlloc(GHND, 4);
  auto* p = static_cast<char*>(GlobalLock(moveable));
  std::memcpy(p, "abcd", 4);
  // The one lock taken on the moveable block is released, and FALSE reports that the lock count is
  // now zero.
  EXPECT_FALSE(GlobalUnlock(moveable));  // no lock left
  EXPECT_FALSE(GlobalUnlock(moveable));  // not locked at all
  EXPECT_EQ(GlobalReAlloc(moveable, 8, GMEM_ZEROINIT), moveable);
  EXPECT_EQ(GlobalSize(moveable), 8u);
  p = static_cast<char*>(GlobalLock(moveable));
  EXPECT_EQ(std::string(p, 8), std::string("abcd\0\0\0\0", 8));
  GlobalUnlock(moveable);
  EXPECT_EQ(GlobalFree(moveable), nullptr);
  // Freeing the same handle again fails and returns the handle itself.
  EXPECT_EQ(GlobalFree(moveable), moveable);
  EXPECT_EQ(GlobalFree(fixed), nullptr);
}

}  // namespace
