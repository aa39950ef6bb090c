/*
 * Helpers for the band form tests: a DWORD value under the toolbar's user key, a definition built
 * from start-tag attributes and a body, a text picture of a form's visible built controls, and
 * work run on two threads that each hold their own host window and band. The BandFormTest fixture
 * keeps an order: SetUp installs the shipped files, goes offline, makes the sample resource
 * library the instance and activation-context module and initialises COM. Start ships a definition
 * and runs the library's start-up before MakeForm or HostBand gives a form. TearDown releases what
 * those made. Pump dispatches what is queued.
 */
#include <gtest/gtest.h>

#include "toolbar/tests/BandFormTestSupport.h"

#include <atomic>
#include <thread>

#include "platform/com/ClassTable.h"
#include "platform/components/automation/TestDriver.h"
#include "platform/components/comserver/ComServ.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/Registry.h"
#include "toolbar/tests/BandHostWindow.h"
#include "toolbar/tests/LibraryTestSupport.h"
#include "toolbar/uInstance.h"
#include "toolbar/uLibrary.h"

namespace band_form_test {

using namespace library_test;

// Creates the key when it is missing; a failed creation ends the function through ASSERT_EQ, while
// the result of writing the value goes unchecked.
void SetUserValue(const std::string& name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ("Software\\Quorrel\\Tessaline\\" + kGuid).c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            0);
  RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

// The attributes land in the TOOLBAR start tag after the caption and the body after two image
// lists, "gombok" with a mask colour and "masik" without, so a body may name either.
std::string Definition(const std::string& attributes, const std::string& body) {
  return "<TOOLBAR guid=\"" + kGuid + "\" caption=\"Teszt\" " + attributes +
         ">\n"
         "<IMAGELIST id=\"gombok\" src=\"buttons.bmp\" maskcolor=\"$ff00ff\" width=\"16\" height=\"16\"/>\n"
         "<IMAGELIST id=\"masik\" src=\"buttons.bmp\" width=\"16\" height=\"16\"/>\n" +
         body + "</TOOLBAR>\n";
}

// One line per visible built control as "class left,top widthxheight", and a toolbar adds its
// buttons' widths in brackets with "|" for a divider, e.g. " [23 | 23]"; with no built list the
// text is empty.
std::string Layout(const TTessalineDeskBandForm& form) {
  std::string text;
  const TObjectList* built = form.BuiltControls();
  for (int i = 0; built && i < built->Count(); ++i) {
    auto* control = static_cast<TControl*>(built->Items(i));
    if (!control->Visible()) continue;
    text += control->ClassName() + " " + std::to_string(control->Left()) + "," + std::to_string(control->Top()) + " " +
            std::to_string(control->Width()) + "x" + std::to_string(control->Height());
    if (auto* bar = DynamicAs<TToolBar>(control)) {
      text += " [";
      for (int b = 0; b < bar->ButtonCount(); ++b) {
        TToolButton* button = bar->Buttons(b);
        text += (b ? " " : "") + (button->IsDivider() ? std::string("|") : std::to_string(button->Width()));
      }
      text += "]";
    }
    text += "\n";
  }
  return text;
}

// Both threads run at once, each with COM initialised, its own host window and a band whose signal
// check timer is off before the work starts. The work may replace the form through the reference,
// and whatever form is left is freed before its window goes. Returns how many threads ended in an
// Exception.
int OnTwoUiThreads(const std::function<void(int index, TTessalineDeskBandForm*& form)>& work) {
  RegisterBandFormClass();
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "BandFormThreadHost";
  // The result goes unchecked, so a class already registered by an earlier call stays in use.
  RegisterClassA(&wc);
  std::atomic<int> failures{0};
  auto run = [&](int index) {
    CoInitialize(nullptr);
    HWND host = CreateWindowExA(0, "BandFormThreadHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 40, nullptr, nullptr,
                                nullptr, nullptr);
    TTessalineDeskBandForm* form = nullptr;
    try {
      form = band_host::MakeBand(host);
      form->SignalCheckTimer->SetEnabled(false);
      work(index, form);
    } catch (const Exception& e) {
      // Only the first failing thread is reported, but every one is counted.
      if (failures++ == 0) ADD_FAILURE() << e.ClassName() << ": " << e.Message();
    }
    if (form) form->Free();
    DestroyWindow(host);
    CoUninitialize();
  };
  std::thread first(run, 0), second(run, 1);
  first.join();
  second.join();
  return failures.load();
}

// The sample library is made the instance module before COM starts; ASSERT_EQ accepts only S_OK,
// so a thread where COM was already initialised fails here.
void BandFormTest::SetUp() {
  InstallShippedFiles(machine_);
  WorkOffline();
  HMODULE library = LoadSampleAsLibrary(machine_, "winapi_sample_resources.so");
  SetInstanceModuleForTesting(library);
  SetActCtxModuleForTesting(library);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  InstallDriverQuery();  // as the library's start-up does, for the host's scripts and the tests' locators
}

// The reverse of setting up: the shell host first, then the class object HostBand registered, the
// form and window MakeForm made, and COM last.
void BandFormTest::TearDown() {
  shell_.reset();
  if (cookie_) CoRevokeClassObject(cookie_);
  if (form_) form_->Free();
  if (host_) DestroyWindow(host_);
  CoUninitialize();
}

void BandFormTest::Ship(const std::string& xml) { WriteWholeFile(kFolder + "\\toolbar.xml", xml); }

// The definition is shipped before the library units initialise, so start-up reads it; EXPECT_NE
// lets a null module come back to the caller.
TTessalineDeskBandModule* BandFormTest::Start(const std::string& xml) {
  Ship(xml);
  InitializeLibraryUnits();
  Startup();
  TTessalineDeskBandModule* module = TessalineDeskBandModule();
  EXPECT_NE(module, nullptr);
  return module;
}

// Kept in the fixture so that TearDown frees the form and destroys its window.
TTessalineDeskBandForm* BandFormTest::MakeForm() {
  host_ = band_host::MakeHostWindow("BandFormTestHost");
  form_ = band_host::MakeBand(host_);
  return form_;
}

// Registers the library's own factory for kToolbarGUID under cookie_, which TearDown revokes, then
// starts the shell host writing to out_; null when there is no factory or the host offers no band.
TTessalineDeskBandForm* BandFormTest::HostBand(TShellHost::TMode mode) {
  TComObjectFactory* factory = ComClassManager()->GetFactoryFromClassID(kToolbarGUID);
  EXPECT_NE(factory, nullptr);
  if (!factory) return nullptr;
  CoRegisterClassObject(kToolbarGUID, static_cast<IClassFactory*>(factory), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                        &cookie_);
  shell_ = std::make_unique<TShellHost>(mode, out_);
  EXPECT_TRUE(shell_->Start(kToolbarGUID)) << out_.str();
  auto* band = static_cast<TDeskBand*>(shell_->Band());
  return band ? static_cast<TTessalineDeskBandForm*>(band->Form()) : nullptr;
}

// Needs the module that Start made.
std::string BandFormTest::LogText() const { return ReadWholeFile(TessalineDeskBandModule()->LogFileName()); }

// Dispatches only what is queued now and returns once the queue is empty; it waits for nothing.
void BandFormTest::Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace band_form_test
