// The feed pop-up's life: filling and placing it, fading in and out, clicks and closing.
#include "toolbar/uTessalinePopupForm.h"

#include <algorithm>
#include <mutex>
#include <random>

#include "deskband/vekRSS.h"
#include "platform/runtime/Format.h"
#include "platform/runtime/WebAddress.h"
#include "platform/winapi/Animation.h"
#include "platform/winapi/DynamicLibrary.h"
#include "platform/winapi/SystemInfo.h"
#include "toolbar/uBandForm.h"
#include "toolbar/uBandModule.h"
#include "toolbar/uTessalinePopupForm.dfm.h"

namespace {

// A feed's fade and stay times are kept to what a person can wait for: a fade of up to 5 seconds, a stay of
// 1 second to an hour.
constexpr int kMaxShowSpeedMs = 5000;
constexpr int kMaxShowTimeoutSeconds = 3600;

// Looked up once: absent on systems without it, then the pop-up shows and hides plainly.
TAnimateWindow AnimateWindowEntry() {
  // The static initialiser runs the lookup once per process, and every later call returns the
  // stored pointer.
  static const TAnimateWindow entry = [] {
    TAnimateWindow found = nullptr;
    if (HMODULE user32 = LoadLibraryA("user32.dll")) {
      found = reinterpret_cast<TAnimateWindow>(GetProcAddress(user32, "AnimateWindow"));
      FreeLibrary(user32);
    }
    return found;
  }();
  return entry;
}

bool IsWindowsXPOrLater() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return false;
  // Version 5.0 gives false, while 5.1 and 6.0 give true; the result decides whether the window
  // class gets a drop shadow.
  return info.dwMajorVersion > 5 || (info.dwMajorVersion == 5 && info.dwMinorVersion >= 1);
}

int RandomSuffix() {
  // Each thread has its own generator, seeded once from random_device; the suffix is drawn from 0
  // to 99999 inclusive.
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, 99999)(generator);
}

}  // namespace

void TTessalinePopupForm::Publish(TPublisher<TTessalinePopupForm>& p) {
  p.Field("lblTitle", &TTessalinePopupForm::lblTitle)
      .Field("lblContent", &TTessalinePopupForm::lblContent)
      .Field("Image1", &TTessalinePopupForm::Image1)
      .Field("AutoCloseTimer", &TTessalinePopupForm::AutoCloseTimer)
      .Method("lblTitleClick", &TTessalinePopupForm::lblTitleClick)
      .Method("lblContentClick", &TTessalinePopupForm::lblContentClick)
      .Method("Image1Click", &TTessalinePopupForm::Image1Click)
      .Method("AutoCloseTimerTimer", &TTessalinePopupForm::AutoCloseTimerTimer)
      .Method("BalloonFormClose", &TTessalinePopupForm::BalloonFormClose);
}

TTessalinePopupForm* TTessalinePopupForm::Create(TTessalineDeskBandForm* owner) {
  static std::once_flag once;
  // Registering the form resource and publishing the fields and handlers happen once, before the
  // first pop-up is built.
  std::call_once(once, [] {
    RegisterFormResource(StaticClass(), kuTessalinePopupFormResource);
    TPublisher<TTessalinePopupForm> publisher;
    Publish(publisher);
  });
  return NewObject<TTessalinePopupForm>(owner);
}

void TTessalinePopupForm::Loaded() {
  inherited::Loaded();
  // Another living pop-up of the same owner may hold a drawn name: draw again.
  const std::string base = Name();
  std::string name;
  do {
    name = base + "_" + std::to_string(RandomSuffix());
  } while (Owner() && Owner()->FindComponent(name));
  SetName(name);
  DrawCloseGlyph();
}

void TTessalinePopupForm::CreateParams(TCreateParams& params) {
  inherited::CreateParams(params);
  // The inherited parameters may carry the topmost style, which is cleared here.
  params.ExStyle &= ~WS_EX_TOPMOST;
  if (IsWindowsXPOrLater()) params.WindowClassStyle |= CS_DROPSHADOW;
}

// A dark cross on the balloon's colour.
void TTessalinePopupForm::DrawCloseGlyph() {
  if (!Image1) return;
  auto* glyph = TBitmap::Create();
  glyph->SetSize(11, 11);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 11; ++x) {
      // The cross spans columns 2 to 8, and each diagonal is two pixels thick. At row 5 it covers
      // columns 4, 5 and 6, and every other pixel takes the form's colour.
      const bool onCross = (x >= 2 && x <= 8) && (x == y || x == 10 - y || x == y + 1 || x + 1 == 10 - y);
      glyph->SetPixels(x, y, onCross ? clBlack : Color());
    }
  Image1->Picture()->SetGraphic(glyph);
}

void TTessalinePopupForm::ShowItem(TTessalineDeskBandForm* bandForm, POINT anchor, const TRSSItem& item,
                                   const TToolbarFeed& feed, POINT anchorAbove) {
  bandForm_ = bandForm;
  showSpeed_ = std::clamp(feed.ShowSpeed(), 0, kMaxShowSpeedMs);
  // Seconds become milliseconds after clamping: a timeout of 0 gives 1000 ms, and 7200 gives
  // 3600000 ms.
  AutoCloseTimer->SetInterval(unsigned(std::clamp(feed.ShowTimeout(), 1, kMaxShowTimeoutSeconds)) * 1000u);
  lblTitle->SetCaption(item.Title());
  lblContent->SetCaption(item.Description());
  link_ = item.Link();
  target_ = feed.Target();
  SetAnchor(anchor);
  UpdateShape();
  // LayoutLabels sets the popup height that the work-area test below reads.
  LayoutLabels();
  // A band at the bottom of the screen: the balloon stands above it instead of hanging out of sight.
  RECT work{};
  // For example, with an anchor at y 700, a height of 100 and a work-area bottom of 800, the sum
  // is 826, so the balloon flips above. If the work area cannot be read, it stays below.
  if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) && anchor.y + PopupHeight() + 26 > work.bottom) {
    SetAnchor(anchorAbove);
    SetDirection(bdTopLeft);
    UpdateShape();
  }
  FadeIn();
  ShowBalloon();
}

void TTessalinePopupForm::LayoutLabels() {
  lblTitle->SetAutoSize(true);
  lblContent->SetAutoSize(true);
  lblTitle->SetLeft((ClientWidth() - lblTitle->Width()) / 2);
  lblContent->SetLeft((ClientWidth() - lblContent->Width()) / 2);
  lblContent->SetTop(lblTitle->Top() + lblTitle->Height() + 10);
  // The height runs from the title's top to the content's bottom, plus 25. With the title at top
  // 10 and height 15, the content is placed at 35; with a content height of 40 this gives 75 - 10
  // + 25 = 90.
  SetPopupHeight(lblContent->Top() + lblContent->Height() - lblTitle->Top() + 25);
}

void TTessalinePopupForm::FadeIn() {
  SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  // Raises the window to the top of the z-order without activating, moving or resizing it, then
  // blends it in over showSpeed_ ms when AnimateWindow exists.
  if (TAnimateWindow animate = AnimateWindowEntry()) animate(Handle(), DWORD(showSpeed_), AW_BLEND);
}

void TTessalinePopupForm::FadeOut() {
  if (!HandleAllocated()) return;
  if (TAnimateWindow animate = AnimateWindowEntry()) animate(Handle(), DWORD(showSpeed_), AW_BLEND | AW_HIDE);
}

void TTessalinePopupForm::ClosePopup() {
  // The close time is recorded before bandForm_ is cleared below, and the timer is stopped so that
  // a later tick cannot close the form again.
  if (bandForm_) bandForm_->SetLastPopup(Now());
  AutoCloseTimer->SetEnabled(false);
  FadeOut();
  bandForm_ = nullptr;
  Release();
}

void TTessalinePopupForm::OpenItem() {
  if (bandForm_) {
    bandForm_->SetLastPopupClick(Now());
    // Only a web address is opened; any other link is logged and left unopened, and the pop-up
    // closes either way.
    if (IsWebAddress(link_)) {
      bandForm_->OpenPopupLink(link_, target_);
    } else if (TTessalineDeskBandModule* module = TessalineDeskBandModule()) {
      module->LogFmt("Feed link not opened, not a web address: \"%s\"", {link_}, 2);
    }
  }
  ClosePopup();
}

void TTessalinePopupForm::lblTitleClick(TObject*) { OpenItem(); }

void TTessalinePopupForm::lblContentClick(TObject*) { OpenItem(); }

void TTessalinePopupForm::Image1Click(TObject*) {
  // Closing from the cross halves the fade-out, for example from 400 ms to 200 ms.
  showSpeed_ /= 2;
  ClosePopup();
}

void TTessalinePopupForm::AutoCloseTimerTimer(TObject*) { ClosePopup(); }

// caFree makes a user close free the form, as ClosePopup's Release does.
void TTessalinePopupForm::BalloonFormClose(TObject*, TCloseAction& action) { action = caFree; }
