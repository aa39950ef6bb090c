/*
 * Implements the headless browser's COM side. Create puts each top-level browser in a process-wide
 * list that FromWindow searches under a lock, and the destructor takes it out again. Navigate and
 * Navigate2 record every call as it came and then pass to Go, which starts the navigation at once
 * on the owner thread or posts it to the top browser's own queue. Frames reach that queue through
 * top_, and Notice climbs parent_ to the first browser that has a handler. Close drops the frames,
 * the document and the queue, and the automation table binds names and DISPIDs to these same
 * members.
 */
#include "platform/browser/Browser.h"

#include <algorithm>
#include <mutex>

#include "platform/browser/Document.h"
#include "platform/browser/NavigationQueue.h"
#include "platform/com/OleError.h"
#include "platform/winapi/Input.h"
#include "platform/winapi/MessageQueue.h"

namespace browser {
namespace {

// A null flags variant, or one that does not convert to a 4-byte integer, counts as 0, so bad
// flags navigate as plain flags and do not fail.
LONG FlagsOf(const VARIANT* flags) {
  if (!flags) return 0;
  OleVariant value;
  if (FAILED(VariantChangeType(value.Get(), flags, 0, VT_I4))) return 0;
  return value.Get()->lVal;
}

// An optional argument left out: no variant, an empty one or the "parameter not found" error.
bool IsMissing(const VARIANT* v) {
  return !v || v->vt == VT_EMPTY || (v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND);
}

// A null or unconvertible variant gives "", which Go rejects as a missing address with
// E_INVALIDARG.
std::string TextOf(const VARIANT* v) {
  if (!v) return "";
  OleVariant value;
  if (FAILED(VariantChangeType(value.Get(), v, 0, VT_BSTR))) return "";
  return value.AsString();
}

// The top-level browsers of the process, for FromWindow.
std::mutex g_browsersLock;
// The list is allocated once and never freed, so destructors that run late at exit still find it.
std::vector<TBrowser*>& Browsers() {
  static auto* browsers = new std::vector<TBrowser*>;
  return *browsers;
}

}  // namespace

// A frame shares its parent's top_, and a top-level browser is its own, so RunPending, Busy and
// get_HWND always act for the top browser.
TBrowser::TBrowser(TBrowser* parent, TNavigationQueue* queue, std::string frameName, TNotice notice)
    : parent_(parent),
      top_(parent ? parent->top_ : this),
      ownerThread_(GetCurrentThreadId()),
      queue_(queue),
      frameName_(std::move(frameName)),
      notice_(std::move(notice)),
      events_(MakeComObject<TConnectionPoint>(static_cast<IConnectionPointContainer*>(this), DIID_DWebBrowserEvents2)) {
}

// The queue is made before the browser because the constructor takes its raw pointer, and
// ownQueue_ then takes ownership. Only browsers made here hold ownQueue_ and are listed.
ComPtr<TBrowser> TBrowser::Create(HWND window, TNotice notice) {
  auto queue = std::make_unique<TNavigationQueue>();
  ComPtr<TBrowser> browser(new TBrowser(nullptr, queue.get(), "", std::move(notice)));
  browser->ownQueue_ = std::move(queue);
  browser->queue_->Join(browser.Get());
  browser->window_ = window;
  std::lock_guard<std::mutex> guard(g_browsersLock);
  Browsers().push_back(browser.Get());
  return browser;
}

// Only browsers with ownQueue_, those made by Create, are in the list, so only they are removed.
// Close runs after the removal, so FromWindow cannot find the browser while it is closing.
TBrowser::~TBrowser() {
  if (ownQueue_) {
    std::lock_guard<std::mutex> guard(g_browsersLock);
    auto& all = Browsers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
  }
  Close();
}

// Closed browsers are skipped, so a window whose browser was closed finds nothing even while the
// object still lives.
ComPtr<TBrowser> TBrowser::FromWindow(HWND window) {
  if (!window) return nullptr;
  std::lock_guard<std::mutex> guard(g_browsersLock);
  for (TBrowser* b : Browsers())
    if (b->window_ == window && !b->closed_) return ComPtr<TBrowser>(b);
  return nullptr;
}

// closed_ is set first so that a second call, including one coming back through a frame, returns
// at once. The frames are moved out before each is closed. Once top_ is this and queue_ is null,
// RunPending does nothing and Busy answers false.
void TBrowser::Close() {
  if (closed_) return;
  closed_ = true;
  if (queue_) queue_->Leave(this);
  queue_ = nullptr;
  std::vector<ComPtr<TBrowser>> frames = std::move(frames_);
  for (auto& frame : frames) frame->Close();
  if (document_) document_->Close();
  document_ = nullptr;
  parent_ = nullptr;
  top_ = this;
  // New windows belong to whoever holds them; they no longer belong to this browser.
  newWindows_.clear();
}

// Release returns the count after its decrement, so the pair reports the count as it stood. For
// example, 3 goes to 4 and Release answers 3.
ULONG TBrowser::References() {
  AddRef();
  return Release();
}

TWindow* TBrowser::Window() const { return document_ ? document_->Window() : nullptr; }

std::vector<std::string> TBrowser::ScriptErrors() const {
  TWindow* window = Window();
  return window ? window->ScriptErrors() : std::vector<std::string>();
}

// The first browser on the way up that has a handler takes the line, and a line no browser handles
// is dropped. After Close, parent_ is null, so only the browser's own handler is tried.
void TBrowser::Notice(const std::string& line) {
  for (TBrowser* b = this; b; b = b->parent_) {
    if (b->notice_) {
      b->notice_(line);
      return;
    }
  }
}

// The call is recorded before anything is checked, so rejected calls appear too. The high bit of
// GetKeyState means the key is down at the time of the call.
void TBrowser::RecordCall(const char* method, const std::string& url, VARIANT* flags, VARIANT* targetFrameName,
                          VARIANT* postData, VARIANT* headers) {
  TNavigateCall call{method, url, FlagsOf(flags),
                     IsMissing(flags) && IsMissing(targetFrameName) && IsMissing(postData) && IsMissing(headers),
                     (GetKeyState(VK_SHIFT) & 0x8000) != 0};
  std::lock_guard<std::mutex> guard(callsLock_);
  calls_.push_back(std::move(call));
}

std::vector<TBrowser::TNavigateCall> TBrowser::NavigateCalls() const {
  std::lock_guard<std::mutex> guard(callsLock_);
  return calls_;
}

// A null BSTR becomes an empty address, because SysStringLen gives 0 for null. The call is still
// recorded, and then Go rejects it.
HRESULT TBrowser::Navigate(BSTR url, VARIANT* flags, VARIANT* targetFrameName, VARIANT* postData, VARIANT* headers) {
  OleVariant target(WideString(std::u16string_view(url ? url : u"", SysStringLen(url))));
  RecordCall("Navigate", target.AsString(), flags, targetFrameName, postData, headers);
  return Go(target.Get(), flags, targetFrameName);
}

HRESULT TBrowser::Navigate2(VARIANT* url, VARIANT* flags, VARIANT* targetFrameName, VARIANT* postData,
                            VARIANT* headers) {
  RecordCall("Navigate2", TextOf(url), flags, targetFrameName, postData, headers);
  return Go(url, flags, targetFrameName);
}

// From a foreign thread, only a top-level browser posts the navigation, while a frame answers
// RPC_E_WRONG_THREAD. The lambda copies the address, the flags and the target because the caller's
// variants need not outlive the call. Such a call answers S_OK before it runs, so a later failure
// of Start never reaches that caller.
HRESULT TBrowser::Go(VARIANT* url, VARIANT* flags, VARIANT* targetFrameName) {
  if (!url) return E_INVALIDARG;
  std::string address = TextOf(url);
  if (address.empty()) return E_INVALIDARG;
  LONG flagBits = FlagsOf(flags);
  std::string target = TextOf(targetFrameName);
  if (GetCurrentThreadId() != ownerThread_) {
    // From another thread: the owner thread starts it.
    if (!ownQueue_) return RPC_E_WRONG_THREAD;
    ownQueue_->Post(this, [=](TBrowser& self) { self.Start(address, flagBits, target); });
    return S_OK;
  }
  return Start(address, flagBits, target);
}

// A frame runs the top browser's whole queue, not only its own requests.
void TBrowser::RunPending() {
  if (TNavigationQueue* queue = top_->queue_) queue->RunPending();
}

bool TBrowser::Busy() {
  TNavigationQueue* queue = top_->queue_;
  return queue && !queue->Empty();
}

// Pending navigations run only when Start succeeded, so a rejected address leaves the queue
// untouched.
void TBrowser::NavigateTo(const std::string& url) {
  if (SUCCEEDED(Start(url, 0, ""))) RunPending();
}

// With no page yet this still succeeds, giving a null document. A document that is returned
// carries a reference the caller must release.
HRESULT TBrowser::get_Document(IDispatch** document) {
  if (!document) return E_POINTER;
  *document = document_ ? static_cast<IDispatch*>(static_cast<IHTMLDocument2*>(document_.Get())) : nullptr;
  if (*document) (*document)->AddRef();
  return S_OK;
}

HRESULT TBrowser::get_LocationURL(BSTR* url) {
  if (!url) return E_POINTER;
  *url = StringToOleStr(location_);
  return S_OK;
}

HRESULT TBrowser::get_HWND(LONG_PTR* window) {
  if (!window) return E_POINTER;
  *window = reinterpret_cast<LONG_PTR>(top_->window_);
  return S_OK;
}

// Enumeration is not offered. Sinks find DWebBrowserEvents2 only through FindConnectionPoint, and
// any other IID gets CONNECT_E_NOCONNECTION.
HRESULT TBrowser::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points) *points = nullptr;
  return E_NOTIMPL;
}

HRESULT TBrowser::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (iid != DIID_DWebBrowserEvents2) return CONNECT_E_NOCONNECTION;
  return events_->QueryInterface(IConnectionPoint::Iid, reinterpret_cast<void**>(point));
}

const TDispatchTable& TBrowser::DispatchTable() {
  // The table is built once, on first use, and shared by every browser.
  static const TDispatchTable table = [] {
    using B = TBrowser;
    // Makes a getter and setter pair for one bool member. The setter reads argument 0 as a
    // boolean.
    auto flag = [](bool B::*field) {
      return std::pair{Bind<B>([field](B& self, const TDispatchArgs&) { return OleVariant(self.*field); }),
                       Bind<B>([field](B& self, const TDispatchArgs& args) {
                         self.*field = args.Boolean(0);
                         return OleVariant();
                       })};
    };
    // With size false, the setter moves the low edge and keeps the extent. With size true, it sets
    // the high edge from the low one. For example, with left 10 and right 110, Left=50 gives left
    // 50 and right 150, and Width=30 gives right 40.
    auto edge = [](LONG RECT::*low, LONG RECT::*high, bool size) {
      return std::pair{Bind<B>([=](B& self, const TDispatchArgs&) {
                         return OleVariant(int32_t(size ? self.bounds_.*high - self.bounds_.*low : self.bounds_.*low));
                       }),
                       Bind<B>([=](B& self, const TDispatchArgs& args) {
                         LONG extent = self.bounds_.*high - self.bounds_.*low;
                         if (size) {
                           self.bounds_.*high = self.bounds_.*low + args.Integer(0);
                         } else {
                           self.bounds_.*low = args.Integer(0);
                           self.bounds_.*high = args.Integer(0) + extent;
                         }
                         return OleVariant();
                       })};
    };
    TDispatchTable t("Vandrel.WebBrowser");
    // Arguments 0 to 4 are the address and the four optional ones. Navigate reads bstrVal directly
    // because its first parameter is declared VT_BSTR. A failing HRESULT is thrown as EOleSysError
    // for the dispatch layer.
    auto navigate = [](B& self, const TDispatchArgs& a, bool two) {
      OleVariant url = a[0], flags = a[1], frame = a[2], post = a[3], headers = a[4];
      HRESULT hr = two ? self.Navigate2(url.Get(), flags.Get(), frame.Get(), post.Get(), headers.Get())
                       : self.Navigate(url.Get()->bstrVal, flags.Get(), frame.Get(), post.Get(), headers.Get());
      if (FAILED(hr)) throw EOleSysError(hr);
      return OleVariant();
    };
    std::vector<TDispatchParam> optional(4, Optional(VT_VARIANT, OleVariant()));
    std::vector<TDispatchParam> one{Required(VT_BSTR)}, two{Required(VT_VARIANT)};
    one.insert(one.end(), optional.begin(), optional.end());
    two.insert(two.end(), optional.begin(), optional.end());
    t.Method("Navigate", 104, one,
             Bind<B>([navigate](B& self, const TDispatchArgs& a) { return navigate(self, a, false); }));
    t.Method("Navigate2", 500, two,
             Bind<B>([navigate](B& self, const TDispatchArgs& a) { return navigate(self, a, true); }));
    t.Property("Document", 203, VT_DISPATCH, Bind<B>([](B& self, const TDispatchArgs&) {
                 ComPtr<IDispatch> document;
                 self.get_Document(document.Put());
                 return OleVariant(document.Get());
               }));
    t.Property("LocationURL", 211, VT_BSTR,
               Bind<B>([](B& self, const TDispatchArgs&) { return OleVariant(self.location_); }));
    t.Property("Busy", 212, VT_BOOL, Bind<B>([](B& self, const TDispatchArgs&) { return OleVariant(self.Busy()); }));
    auto [left, setLeft] = edge(&RECT::left, &RECT::right, false);
    auto [top, setTop] = edge(&RECT::top, &RECT::bottom, false);
    auto [width, setWidth] = edge(&RECT::left, &RECT::right, true);
    auto [height, setHeight] = edge(&RECT::top, &RECT::bottom, true);
    t.Property("Left", 206, VT_I4, left, setLeft);
    t.Property("Top", 207, VT_I4, top, setTop);
    t.Property("Width", 208, VT_I4, width, setWidth);
    t.Property("Height", 209, VT_I4, height, setHeight);
    auto [silent, setSilent] = flag(&B::silent_);
    auto [resizable, setResizable] = flag(&B::resizable_);
    t.Property("Silent", 551, VT_BOOL, silent, setSilent);
    t.Property("Resizable", 556, VT_BOOL, resizable, setResizable);
    auto [visible, setVisible] = flag(&B::visible_);
    t.Property("Visible", 402, VT_BOOL, visible, setVisible);
    // Quit only closes the browser. The object stays alive while references to it remain, and
    // FromWindow stops finding it.
    t.Method("Quit", 300, {}, Bind<B>([](B& self, const TDispatchArgs&) {
               self.Close();
               return OleVariant();
             }));
    return t;
  }();
  return table;
}

}  // namespace browser
