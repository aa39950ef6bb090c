// The GIF image as a graphic: registration, drawing with and without transparency, assignment, form data
// and the clipboard.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/winapi/Clipboard.h"
#include "platform/winapi/GlobalMemory.h"
#include "wizard-components/PictureUnits.h"
#include "wizard-components/tests/CkTestSupport.h"
#include "wizard-components/tests/GifTestSupport.h"

namespace {

using namespace gif_test;

using Bitmap = std::unique_ptr<TBitmap, Freer<TBitmap>>;

// A 4x2 picture whose entry 3 (transparent) has the colour of entry 5.
const char* kRepeatedColour =
    "gifcorpus.gif(4, 2, [gifcorpus.Frame(4, 2, [3, 5, 0, 3, 1, 3, 5, 2], extensions=[gifcorpus.gce(0, 0, 3)])], "
    "[(10, 20, 30), (40, 50, 60), (70, 80, 90), (200, 100, 50), (1, 2, 3), (200, 100, 50), (0, 0, 0), (9, 9, 9)])";

// A bitmap of the given size filled with one colour, so pixels the drawing leaves untouched show
// that colour.
Bitmap Canvas(int width, int height, TColor fill) {
  Bitmap target(TBitmap::Create());
  target->SetSize(width, height);
  target->Canvas()->Brush()->SetColor(fill);
  target->Canvas()->FillRect(RECT{0, 0, width, height});
  return target;
}

// Names each pixel of row y with ColorToString, each followed by a space, which is why expected
// rows end in a space.
std::string Row(TBitmap& bitmap, int y) {
  std::string out;
  for (int x = 0; x < bitmap.Width(); ++x) out += ColorToString(bitmap.Pixels(x, y)) + " ";
  return out;
}

// Checks that InitPictureUnits registers the GIF class for the "GIF" extension and for its own
// clipboard format, that a picture loads a .gif file through that class, and that
// UnregisterGifFormat removes both registrations.
TEST(GifImage, TheUnitRegistersTheFormatForPicturesAndTheClipboard) {
  InitPictureUnits();
  std::string description;
  TGraphicClass make;
  ASSERT_TRUE(FindFileFormat("GIF", &description, &make));
  EXPECT_EQ(description, "CompuServe GIF Image");
  char name[32] = {};
  ASSERT_NE(GifClipboardFormat(), 0u);
  // 9 is the length GetClipboardFormatNameA reports for the name "GIF Image".
  EXPECT_EQ(GetClipboardFormatNameA(GifClipboardFormat(), name, sizeof name), 9);
  EXPECT_STREQ(name, "GIF Image");
  EXPECT_TRUE(TPicture::SupportsClipboardFormat(GifClipboardFormat()));
  // A picture given a .gif file loads it through the class.
  std::string path = ::testing::TempDir() + "picture" + std::to_string(getpid()) + ".gif";
  // The file name carries the process id so that parallel test runs do not share one file.
  TFileStream* file = TFileStream::Create(path, fmCreate);
  std::string bytes = BuildGif("gifcorpus.gif(30, 20, [gifcorpus.Frame(7, 5, [1] * 35)], [(0, 0, 0), (255, 0, 0)])");
  file->WriteBuffer(bytes.data(), int64_t(bytes.size()));
  file->Free();
  TPicture picture;
  picture.LoadFromFile(path);
  ASSERT_NE(DynamicAs<TGIFImage>(picture.Graphic()), nullptr);
  // The GIF's screen is 30x20 but its only frame is 7x5, and the picture takes the frame's size.
  EXPECT_EQ(picture.Width(), 7);
  EXPECT_EQ(picture.Height(), 5);
  std::remove(path.c_str());
  UnregisterGifFormat();
  // The lower-case lookup fails after unregistering, so the removal covers the extension.
  EXPECT_FALSE(FindFileFormat("gif", nullptr, nullptr));
  EXPECT_FALSE(TPicture::SupportsClipboardFormat(GifClipboardFormat()));
}

// In kRepeatedColour, entry 3 is transparent and entry 5 has the same RGB (200,100,50); only
// pixels with index 3 may show the background, while pixels with index 5 keep that colour.
TEST(GifImage, TransparentDrawingKeepsPixelsThatShareTheTransparentColour) {
  Image image(LoadGif(BuildGif(kRepeatedColour)));
  ASSERT_TRUE(image->Transparent());
  // RGB (200,100,50) gives TColor 0x3264C8, with red in the low byte.
  EXPECT_EQ(image->Frames(0)->TransparentColor(), TColor(0x3264C8));
  Bitmap target = Canvas(4, 2, clBlue);
  target->Canvas()->StretchDraw(RECT{0, 0, 4, 2}, image.get());
  // Row 0 indices [3,5,0,3] give background, entry 5 at $003264C8, entry 0 (10,20,30) at
  // $001E140A, background.
  EXPECT_EQ(Row(*target, 0), "clBlue $003264C8 $001E140A clBlue ");
  // Row 1 indices [1,3,5,2] give entry 1 at $003C3228, background, entry 5, and entry 2 (70,80,90)
  // at $005A5046.
  EXPECT_EQ(Row(*target, 1), "$003C3228 clBlue $003264C8 $005A5046 ");
  // The frame's table is as read.
  EXPECT_EQ(image->Frames(0)->Item()->colorTable.Color(3), TColor(0x3264C8));
  // Stretched: every pixel doubled.
  Bitmap large = Canvas(8, 4, clLime);
  // Drawing 4x2 into 8x4 doubles each pixel, so row 1 repeats source row 0 with each pixel twice
  // and lime where entry 3 was.
  large->Canvas()->StretchDraw(RECT{0, 0, 8, 4}, image.get());
  EXPECT_EQ(Row(*large, 1), "clLime clLime $003264C8 $003264C8 $001E140A $001E140A clLime clLime ");
  // Without the Transparent flag the transparent entry is drawn in its colour.
  image->SetTransparent(false);
  EXPECT_FALSE(image->Transparent());
  Bitmap opaque = Canvas(4, 2, clBlue);
  // With transparency off, index 3 is drawn in its own table colour, matching the index-5 pixel
  // beside it.
  opaque->Canvas()->StretchDraw(RECT{0, 0, 4, 2}, image.get());
  EXPECT_EQ(Row(*opaque, 0), "$003264C8 $003264C8 $001E140A $003264C8 ");
}

// Width and height cannot be set on a GIF image, and Equals is true only when two images share the
// same frame data, not when they were decoded from the same bytes.
TEST(GifImage, SizeChangesAreRefusedAndEqualityMeansSharedData) {
  std::string bytes = BuildGif(kRepeatedColour);
  Image image(LoadGif(bytes)), same(LoadGif(bytes)), copy(TGIFImage::Create());
  try {
    image->SetWidth(9);
    ADD_FAILURE() << "no error";
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(e.Message(), "Cannot change the Size of a GIF image");
  }
  EXPECT_THROW(image->SetHeight(9), EInvalidGraphicOperation);
  // Both were loaded from the same bytes, yet they are not equal, because they hold separate frame
  // items.
  EXPECT_FALSE(image->Equals(same.get()));
  copy->Assign(image.get());
  EXPECT_TRUE(copy->Equals(image.get()));
  // Assign shares the frame item rather than copying it, which is what makes the two equal.
  EXPECT_EQ(copy->Frames(0)->Item(), image->Frames(0)->Item());
  EXPECT_EQ(copy->FrameIndex(), 0);
  EXPECT_EQ(copy->ScreenWidth(), 4);
  Bitmap bitmap(TBitmap::Create());
  EXPECT_FALSE(image->Equals(bitmap.get()));
}

// Covers Assign from a bitmap, from another image's frame and from null, AddFrame, assigning an
// image into a bitmap, and the frame that CurrentBitmap creates when an image has none.
TEST(GifImage, AssigningBitmapsFramesAndImages) {
  // A bitmap becomes the one frame of a GIF87a image of its size.
  Bitmap bitmap = Canvas(5, 3, clRed);
  Image image(TGIFImage::Create());
  image->Assign(bitmap.get());
  ASSERT_EQ(image->FrameCount(), 1);
  // A single frame made from a bitmap gives version 1; adding a second frame raises it to 2.
  EXPECT_EQ(image->Version(), 1);
  EXPECT_EQ(image->FrameIndex(), 0);
  EXPECT_EQ(image->ScreenWidth(), 5);
  EXPECT_EQ(image->Width(), 5);
  EXPECT_EQ(image->CurrentBitmap()->Pixels(4, 2), clRed);
  // A second frame makes it GIF89a.
  Bitmap small = Canvas(2, 9, clLime);
  EXPECT_EQ(image->AddFrame(small.get()), 1);
  EXPECT_EQ(image->Version(), 2);
  // The screen grows to cover every frame: height becomes 9, the larger of 3 and 9.
  EXPECT_EQ(image->ScreenHeight(), 9);
  // A frame of another image: its table and data come along.
  Image read(LoadGif(BuildGif(kRepeatedColour)));
  Image fromFrame(TGIFImage::Create());
  fromFrame->Assign(read->Frames(0));
  ASSERT_EQ(fromFrame->FrameCount(), 1);
  // The new image shares the source frame's item, so its pixel data is not copied.
  EXPECT_EQ(fromFrame->Frames(0)->Item(), read->Frames(0)->Item());
  EXPECT_TRUE(fromFrame->Frames(0)->LocalColorTable());
  // All 8 entries of kRepeatedColour's table come along with the frame.
  EXPECT_EQ(fromFrame->Data()->colorTable.count, 8);
  EXPECT_EQ(fromFrame->Frames(0)->TransparentColor(), TColor(0x3264C8));
  // Into a bitmap: the current frame's pixels and its transparent colour.
  Bitmap target(TBitmap::Create());
  target->Assign(read.get());
  EXPECT_EQ(target->Width(), 4);
  // Pixel (2,0) has index 0, whose table colour (10,20,30) is $001E140A.
  EXPECT_EQ(target->Pixels(2, 0), TColor(0x1E140A));
  EXPECT_TRUE(target->Transparent());
  // The bitmap takes the current frame's transparent colour, so transparency survives the
  // conversion.
  EXPECT_EQ(target->TransparentColor(), TColor(0x3264C8));
  // An empty image empties the target; nil empties the image.
  Image empty(TGIFImage::Create());
  target->Assign(empty.get());
  EXPECT_TRUE(target->Empty());
  image->Assign(nullptr);
  EXPECT_EQ(image->FrameCount(), 0);
  EXPECT_TRUE(image->Empty());
  // An image without frames hands out an empty bitmap of a new frame.
  EXPECT_TRUE(image->CurrentBitmap()->Empty());
  EXPECT_EQ(image->FrameCount(), 1);
  EXPECT_EQ(image->FrameIndex(), 0);
  // Anything else is refused.
  TStringList* list = TStringList::Create();
  // A string list is not a bitmap, a GIF image or one of its frames, so Assign raises
  // EConvertError.
  EXPECT_THROW(image->Assign(list), EConvertError);
  list->Free();
}

// Assigning one of the image's own frames to the image must leave that frame as its only one,
// keeping its item, indices, colour table and transparency, and sizing the screen to it.
TEST(GifImage, AnImageTakesOneOfItsOwnFrames) {
  Image image(LoadGif(BuildGif(kRepeatedColour)));
  Bitmap small = Canvas(2, 9, clLime);
  ASSERT_EQ(image->AddFrame(small.get()), 1);
  const TGIFItem* item = image->Frames(0)->Item();
  const TGIFColorTable table = image->Data()->colorTable;
  const std::string indices = FrameIndices(*image->Frames(0));
  // The first frame, whose image the assignment resets.
  image->Assign(image->Frames(0));
  ASSERT_EQ(image->FrameCount(), 1);
  EXPECT_EQ(image->Frames(0)->Item(), item);
  EXPECT_EQ(FrameIndices(*image->Frames(0)), indices);
  EXPECT_EQ(TableHex(image->Data()->colorTable), TableHex(table));
  EXPECT_EQ(image->Frames(0)->TransparentColor(), TColor(0x3264C8));
  EXPECT_EQ(image->ScreenWidth(), 4);
  // A frame added from a bitmap, the only one left after it.
  ASSERT_EQ(image->AddFrame(small.get()), 1);
  // The second frame came from a bitmap; after the assignment its lime pixel at (1,8) is still
  // there and the screen height is its 9.
  image->Assign(image->Frames(1));
  ASSERT_EQ(image->FrameCount(), 1);
  EXPECT_EQ(image->Frames(0)->Bitmap()->Pixels(1, 8), clLime);
  EXPECT_EQ(image->ScreenHeight(), 9);
}

// Form data is a length copied from a raw int32, then that many GIF bytes; each case prefixes the
// same file with a different length, and only the exact file size loads.
TEST(GifImage, FormDataHoldsALengthAndTheFile) {
  std::string gif = BuildGif(kRepeatedColour);
  struct Case {
    const char* what;
    int32_t length;
    bool loads;
  } cases[] = {{"the file", int32_t(gif.size()), true},
               {"a negative length", -5, false},
               {"a length beyond the data", int32_t(gif.size()) + 1, false},
               {"the largest length", 0x7FFFFFFF, false}};
  for (const Case& c : cases) {
    // Copies the int32's four bytes in native byte order, which is how ReadData expects the
    // length.
    std::string data(reinterpret_cast<const char*>(&c.length), 4);
    TStringStream stream(data + gif);
    Image image(TGIFImage::Create());
    if (c.loads) {
      image->ReadData(&stream);
      EXPECT_EQ(image->Width(), 4) << c.what;
      // Reading from form data decodes the first frame right away, unlike the clipboard path
      // below.
      EXPECT_TRUE(image->Frames(0)->HasBitmap()) << "the first frame is decoded at once";
    } else {
      EXPECT_THROW(image->ReadData(&stream), EReadError) << c.what;
    }
  }
}

// Clipboard data uses the same layout of a four-byte length and then the file; the test covers
// lazy decoding, bad lengths, a bitmap already on the clipboard taking over frame 0, and loading
// from CF_BITMAP.
TEST(GifImage, TheClipboardFormatHoldsALengthAndTheFile) {
  InitPictureUnits();
  std::string gif = BuildGif(kRepeatedColour);
  // Builds a moveable block holding the given length followed by the bytes, so a wrong length can
  // be paired with a valid file.
  auto block = [](int32_t length, const std::string& bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4 + bytes.size());
    auto* p = static_cast<char*>(GlobalLock(h));
    std::memcpy(p, &length, 4);
    std::memcpy(p + 4, bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
  };
  Image image(TGIFImage::Create());
  HGLOBAL good = block(int32_t(gif.size()), gif);
  image->LoadFromClipboardFormat(GifClipboardFormat(), good, nullptr);
  ASSERT_EQ(image->FrameCount(), 1);
  // The frame is parsed but not decoded until a bitmap is requested.
  EXPECT_FALSE(image->Frames(0)->HasBitmap()) << "decoded only when asked for";
  EXPECT_EQ(image->Width(), 4);
  GlobalFree(good);
  // -1 and one byte past the data are both rejected with EReadError.
  for (int32_t length : {-1, int32_t(gif.size()) + 1}) {
    HGLOBAL bad = block(length, gif);
    EXPECT_THROW(image->LoadFromClipboardFormat(GifClipboardFormat(), bad, nullptr), EReadError) << length;
    GlobalFree(bad);
  }
  // A bitmap on the clipboard beside the GIF data is frame 0's bitmap.
  Bitmap red = Canvas(6, 6, clRed);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // ReleaseHandle gives up the bitmap's handle, and SetClipboardData passes ownership of it to the
  // clipboard.
  SetClipboardData(CF_BITMAP, red->ReleaseHandle());
  good = block(int32_t(gif.size()), gif);
  image->LoadFromClipboardFormat(GifClipboardFormat(), good, nullptr);
  // The 6x6 red bitmap on the clipboard replaces frame 0, so the width is 6 and not the GIF's 4.
  EXPECT_EQ(image->Width(), 6);
  EXPECT_EQ(image->CurrentBitmap()->Pixels(0, 0), clRed);
  // Without GIF data, a bitmap format loads a bitmap.
  Image fromBitmap(TGIFImage::Create());
  // Loading the CF_BITMAP format into a GIF image gives a frame of that bitmap's size.
  fromBitmap->LoadFromClipboardFormat(CF_BITMAP, GetClipboardData(CF_BITMAP), nullptr);
  EXPECT_EQ(fromBitmap->Width(), 6);
  // Emptying releases the clipboard's bitmap before the clipboard is closed; the data block stays
  // with the test and is freed last.
  EmptyClipboard();
  CloseClipboard();
  GlobalFree(good);
}

}  // namespace
