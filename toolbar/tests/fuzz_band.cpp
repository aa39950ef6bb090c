// Takes a toolbar definition with its files as the shipped storage, lets the started library read it as the
// band does, builds the band form, opens every drop-down menu and the chevron menu, and shows a pop-up for
// each feed.
//
// Input: the definition, then any number of files, each after a line "--- NAME" (NAME of letters, digits,
// ".", "-" and "_"). A file "ID.rss" is the stored content of the feed ID; a feed without one gets a small
// feed of one item.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "deskband/vekRSS.h"
#include "deskband/vekUtils.h"
#include "platform/com/ClassTable.h"
#include "platform/components/Menus.h"
#include "platform/runtime/Clock.h"
#include "platform/testing/FuzzMachineFolder.h"
#include "platform/winapi/DynamicLibrary.h"
#include "platform/winapi/Files.h"
#include "platform/winapi/MenuLoop.h"
#include "platform/winapi/MessageQueue.h"
#include "platform/winapi/Module.h"
#include "platform/winapi/Registry.h"
#include "platform/winapi/Windows.h"
#include "toolbar/tests/BandHostWindow.h"
#include "toolbar/uBandForm.h"
#include "toolbar/uBandModule.h"
#include "toolbar/uConfiguration.h"
#include "toolbar/uInstance.h"
#include "toolbar/uLibrary.h"
#include "toolbar/uStorageFolders.h"
#include "toolbar/uTessalinePopupForm.h"

namespace {

namespace fs = std::filesystem;

constexpr char kBase[] = "http://fuzz.test/pellandra/";
constexpr char kDefaultFeed[] =
    "<rss version=\"2.0\"><channel><title>t</title><item><title>A</title><link>http://fuzz.test/a</link>"
    "<description>d</description></item></channel></rss>";

struct TFile {
  std::string name, bytes;
};

bool IsFileName(const std::string& name) {
  if (name.empty() || name.size() > 40 || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '.' && c != '-' && c != '_') return false;
  return true;
}

// The definition, then the files that follow it.
std::vector<TFile> Split(const std::string& input) {
  std::vector<TFile> files{{"toolbar.xml", ""}};
  size_t at = 0;
  for (;;) {
    size_t mark = input.find("\n--- ", at);
    files.back().bytes = input.substr(at, mark == std::string::npos ? std::string::npos : mark - at);
    if (mark == std::string::npos) break;
    size_t end = input.find('\n', mark + 5);
    std::string name = input.substr(mark + 5, end == std::string::npos ? std::string::npos : end - mark - 5);
    if (!name.empty() && name.back() == '\r') name.pop_back();
    files.push_back({IsFileName(name) ? name : "", ""});
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return files;
}

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// The library started as the shell starts it, over a machine of its own that works offline, with a host
// window for the band form. The library's own file is a stand-in module of the system folder, where the
// shipped storage therefore lies.
struct TBandMachine {
  testing_support::FuzzMachineFolder folder;
  std::string storage;  // host path of the shipped storage's folder
  HWND host = nullptr;

  TBandMachine() {
    SetClockMode(TClockMode::Virtual);
    vandrel::RegisterStandInExports("pellandra.dll", {});
    HMODULE module = GetModuleHandleA("pellandra.dll");
    if (!module) std::abort();
    SetInstanceModuleForTesting(module);
    SetActCtxModuleForTesting(module);
    band_host::SetWorkOffline();
    storage = HostPath(GetModuleFolder());
    fs::create_directories(storage);
    Write({{"toolbar.xml", "<TOOLBAR/>"}});
    CoInitialize(nullptr);
    InitializeLibraryUnits();
    Startup();
    host = band_host::MakeHostWindow("FuzzBandHost");
  }

  static std::string HostPath(const std::string& windowsPath) {
    vandrel::HostPath mapped = vandrel::MapWindowsPath(windowsPath);
    if (mapped.error) std::abort();
    return mapped.path;
  }

  // The files as the shipped storage: the definition first in its index.
  void Write(const std::vector<TFile>& files) {
    for (const auto& entry : fs::directory_iterator(storage)) fs::remove_all(entry.path());
    std::string index;
    for (const TFile& file : files) {
      if (file.name.empty() || file.name == ".files") continue;
      std::ofstream(storage + "/" + file.name, std::ios::binary) << file.bytes;
      index += file.name + "=" + kBase + file.name + "\r\n";
    }
    std::ofstream(storage + "/.files", std::ios::binary) << index;
  }
};

void OpenMenus(TTessalineDeskBandForm* form) {
  ScriptMenuChoice({});
  for (int i = 0; i < form->BuiltControls()->Count(); ++i)
    if (auto* bar = DynamicAs<TToolBar>(static_cast<TObject*>(form->BuiltControls()->Items(i))))
      for (int b = 0; b < bar->ButtonCount(); ++b)
        if (TPopupMenu* menu = bar->Buttons(b)->DropdownMenu()) menu->Popup(0, 0);
  TPopupMenu* chevron = nullptr;
  form->OnGetChevronMenu(form, RECT{0, 0, 1, 22}, chevron);
  if (chevron) {
    chevron->Popup(0, 0);
    chevron->Free();
  }
  Pump();
}

void ShowPopups(TTessalineDeskBandForm* form, const std::vector<TFile>& files) {
  TToolbarFeedList* feeds = form->CurrentDefinition()->Feeds();
  for (int i = 0; i < feeds->Count(); ++i) {
    TToolbarFeed* feed = feeds->Items(i);
    std::string content = kDefaultFeed;
    for (const TFile& file : files)
      if (file.name == feed->Id() + ".rss") content = file.bytes;
    try {
      TObjectPtr<TRSSFeed> parsed(TRSSFeed::Create(content));
      if (parsed->Items().Count() == 0) continue;
      form->ShowFeedPopup(*feed, *parsed->Items().Items(parsed->Items().Count() - 1));
    } catch (const Exception&) {
    }
  }
  // Each pop-up closes by itself after its time.
  for (int round = 0; round < 8; ++round) {
    bool open = false;
    for (int c = 0; c < form->ComponentCount(); ++c)
      if (auto* popup = DynamicAs<TTessalinePopupForm>(form->Components(c))) {
        open = true;
        popup->AutoCloseTimerTimer(popup->AutoCloseTimer);
      }
    Pump();
    if (!open) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TBandMachine machine;
  const std::vector<TFile> files = Split(std::string(reinterpret_cast<const char*>(data), size));
  machine.Write(files);
  TTessalineDeskBandForm* form = nullptr;
  try {
    form = band_host::MakeBand(machine.host);
  } catch (const Exception&) {
    return 0;
  }
  form->SignalCheckTimer->SetEnabled(false);
  form->FeedCheckTimer->SetEnabled(false);
  form->FirstStartTimer->SetEnabled(false);
  try {
    if (form->CurrentDefinition()) {
      OpenMenus(form);
      ShowPopups(form, files);
      (void)form->BuiltWidth();
    }
  } catch (const Exception&) {
  }
  form->Free();
  Pump();
  return 0;
}
