// The band COM object and the operations on the host's rebar.
#include <algorithm>
#include <cstring>

#include "deskband/vekDeskBand.h"
#include "platform/com/OleError.h"
#include "platform/winapi/CommonControls.h"
#include "platform/winapi/Input.h"
#include "platform/winapi/MessageQueue.h"

// The form is detached before it is freed, so nothing reaches form_ while it is being destroyed.
void TDeskBand::BeforeDestruction() {
  if (TDeskBandForm* form = std::exchange(form_, nullptr)) {
    try {
      form->Free();
    } catch (...) {
      // Destruction never throws; a band window that fails to close is gone from the band all the same.
    }
  }
  inherited::BeforeDestruction();
}

HRESULT TDeskBand::ObjQueryInterface(REFIID riid, void** ppv) {
  // Each supported interface is cast to its own base. IPersist is reached through
  // IPersistStreamInit because the class inherits it along more than one path. Unknown IDs go to
  // TComObject.
  if (riid == IInputObject::Iid)
    *ppv = static_cast<IInputObject*>(this);
  else if (riid == IContextMenu::Iid)
    *ppv = static_cast<IContextMenu*>(this);
  else if (riid == IObjectWithSite::Iid)
    *ppv = static_cast<IObjectWithSite*>(this);
  else if (riid == IPersistStreamInit::Iid)
    *ppv = static_cast<IPersistStreamInit*>(this);
  else if (riid == IPersistStream::Iid)
    *ppv = static_cast<IPersistStream*>(this);
  else if (riid == IPersist::Iid)
    *ppv = static_cast<IPersist*>(static_cast<IPersistStreamInit*>(this));
  else if (riid == IDeskBand::Iid)
    *ppv = static_cast<IDeskBand*>(this);
  else
    return TComObject::ObjQueryInterface(riid, ppv);
  // COM requires a reference to be added for each pointer handed out.
  AddRef();
  return S_OK;
}

// ---- band window ----

TDeskBandForm* TDeskBand::GetBandForm() {
  // The form is created lazily on first use, as a child of siteWindow_, which is why SetSite must
  // have stored the site window before the first call.
  if (!form_) {
    CheckDeskBandModule();
    TDeskBandFormClass formClass = DeskBandModule()->GetBandFormClass();
    form_ = TDeskBandForm::CreateBand(formClass, this, siteWindow_);
    form_->SetTop(0);
    form_->SetLeft(0);
  }
  return form_;
}

void TDeskBand::SetHasFocus(bool value) {
  // The site is notified only when the value actually changes.
  if (value == hasFocus_) return;
  hasFocus_ = value;
  if (site_) site_->OnFocusChangeIS(static_cast<IInputObject*>(this), value);
}

void TDeskBand::BandWindowProc(TMessage& m) {
  // A click on any child control reaches the form as WM_PARENTNOTIFY, so clicks as well as direct
  // focus mark the band as focused before the form's own window procedure runs.
  if ((m.Msg == WM_PARENTNOTIFY && (LOWORD(m.WParam) == WM_LBUTTONDOWN || LOWORD(m.WParam) == WM_RBUTTONDOWN)) ||
      m.Msg == WM_SETFOCUS)
    SetHasFocus(true);
  if (savedFormWindowProc_) savedFormWindowProc_(m);
}

// ---- IObjectWithSite ----

HRESULT TDeskBand::SetSite(IUnknown* site) {
  return SafeCall([&]() -> HRESULT {
    // A null site means the host is letting go of the band: the form drops its hooks and events,
    // but it stays alive until CloseDW.
    if (!site) {
      if (form_) form_->DeInit();
      return S_OK;
    }
    ComPtr<IInputObjectSite> inputSite;
    ComPtr<IOleWindow> oleWindow;
    ComPtr<IOleCommandTarget> commandTarget;
    ComPtr<IServiceProvider> services;
    // All four interfaces are required, with the service provider obtained through the command
    // target; a missing one rejects the site before any field changes.
    if (FAILED(site->QueryInterface(IInputObjectSite::Iid, inputSite.PutVoid())) || !inputSite ||
        FAILED(site->QueryInterface(IOleWindow::Iid, oleWindow.PutVoid())) || !oleWindow ||
        FAILED(site->QueryInterface(IOleCommandTarget::Iid, commandTarget.PutVoid())) || !commandTarget ||
        FAILED(commandTarget.As(&services)) || !services)
      return E_NOINTERFACE;
    HWND window = nullptr;
    HRESULT hr = oleWindow->GetWindow(&window);
    if (FAILED(hr)) return hr;
    site_ = inputSite;
    siteWindow_ = window;
    commandTarget_ = commandTarget;
    // The host browser is optional; it is reset first so a new site without one does not keep the
    // previous browser.
    hostBrowser_ = nullptr;
    ComPtr<IWebBrowser2> browser;
    if (SUCCEEDED(services->QueryService(SID_SWebBrowserApp, IWebBrowser2::Iid, browser.PutVoid())))
      hostBrowser_ = browser;
    // The form is created here if needed and then connects events and installs hooks for the new
    // site.
    GetBandForm()->Init();
    return S_OK;
  });
}

HRESULT TDeskBand::GetSite(REFIID riid, void** site) {
  if (!site) return E_POINTER;
  *site = nullptr;
  if (!site_) return E_FAIL;
  return site_->QueryInterface(riid, site);
}

// ---- IOleWindow, IDockingWindow, IDeskBand ----

HRESULT TDeskBand::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = nullptr;
  return SafeCall([&]() -> HRESULT {
    TDeskBandForm* form = GetBandForm();
    // A position read by Load is applied, while the height stays the form's own.
    if (positionLoaded_) form->SetBounds(savedLeft_, savedTop_, savedWidth_, form->Height());
    *window = form->Handle();
    // The form's window procedure is wrapped only once per form; wrapped_ is cleared in CloseDW so
    // a later form is wrapped again.
    if (!wrapped_) {
      savedFormWindowProc_ = form->WindowProc;
      form->WindowProc = [this](TMessage& m) { BandWindowProc(m); };
      wrapped_ = true;
    }
    form->SetVisible(true);
    return S_OK;
  });
}

HRESULT TDeskBand::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

HRESULT TDeskBand::ShowDW(BOOL show) {
  return SafeCall([&]() -> HRESULT {
    // Showing the band counts as gaining focus and hiding it as losing focus, and the site is told
    // either way.
    hasFocus_ = show != FALSE;
    if (site_) site_->OnFocusChangeIS(static_cast<IInputObject*>(this), show);
    return S_OK;
  });
}

HRESULT TDeskBand::CloseDW(DWORD) {
  // The saved procedure belongs to the form being freed, so it is cleared together with the form.
  if (TDeskBandForm* form = std::exchange(form_, nullptr)) {
    wrapped_ = false;
    savedFormWindowProc_ = nullptr;
    try {
      form->Free();
    } catch (...) {
      // Closing always succeeds for the shell; a failure to destroy the window is not its concern.
    }
  }
  return S_OK;
}

HRESULT TDeskBand::ResizeBorderDW(const RECT*, IUnknown*, BOOL) { return E_NOTIMPL; }

HRESULT TDeskBand::GetBandInfo(DWORD bandId, DWORD, DESKBANDINFO* info) {
  if (!info) return E_POINTER;
  return SafeCall([&]() -> HRESULT {
    // The band ID the host passes here is the one later used to find the band in the rebar.
    bandId_ = bandId;
    CheckDeskBandModule();
    TCustomDeskBandModule* module = DeskBandModule();
    bool vertical = module->BandType() == dbtVerticalBand;
    struct Size {
      DWORD bit;
      POINTL* point;
      void (TDeskBandForm::*ask)(POINTL&);
    } sizes[] = {{DBIM_MINSIZE, &info->ptMinSize, &TDeskBandForm::GetMinSize},
                 {DBIM_MAXSIZE, &info->ptMaxSize, &TDeskBandForm::GetMaxSize},
                 {DBIM_INTEGRAL, &info->ptIntegral, &TDeskBandForm::GetIntegralUnits},
                 {DBIM_ACTUAL, &info->ptActual, &TDeskBandForm::GetActualSize}};
    // Only the sizes the host asks for are filled. Without a form, the host's own values stay but
    // are still swapped for a vertical band. Example: a minimum of {200, 22} becomes {22, 200}.
    for (const Size& s : sizes) {
      if (!(info->dwMask & s.bit)) continue;
      if (form_) (form_->*s.ask)(*s.point);
      if (vertical) std::swap(s.point->x, s.point->y);
    }
    // Clearing the bit makes the host use its own background colour.
    info->dwMask &= ~DBIM_BKCOLOR;
    if (info->dwMask & DBIM_MODEFLAGS) {
      info->dwModeFlags = 0;
      if (!module->FixedHeight()) info->dwModeFlags |= DBIMF_VARIABLEHEIGHT;
      if (module->Debossed()) info->dwModeFlags |= DBIMF_DEBOSSED;
      if (module->UseChevron()) info->dwModeFlags |= DBIMF_USECHEVRON;
    }
    if (info->dwMask & DBIM_TITLE) {
      // The title field holds 255 characters and the terminator: a longer caption is cut.
      std::u16string title = WideString::FromString(module->Caption()).ToU16();
      size_t n = std::min<size_t>(title.size(), std::size(info->wszTitle) - 1);
      std::memcpy(info->wszTitle, title.data(), n * sizeof(OLECHAR));
      info->wszTitle[n] = 0;
    }
    return S_OK;
  });
}

// ---- IInputObject ----

HRESULT TDeskBand::UIActivateIO(BOOL activate, MSG*) {
  return SafeCall([&]() -> HRESULT {
    hasFocus_ = activate != FALSE;
    // Deactivation only clears the flag; activation also focuses the form and tells the site.
    if (activate) {
      if (form_) form_->SetFocus();
      if (site_) site_->OnFocusChangeIS(static_cast<IInputObject*>(this), TRUE);
    }
    return S_OK;
  });
}

HRESULT TDeskBand::HasFocusIO() { return hasFocus_ ? S_OK : S_FALSE; }

HRESULT TDeskBand::TranslateAcceleratorIO(MSG* msg) {
  if (!msg) return E_POINTER;
  return SafeCall([&]() -> HRESULT {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) {
      bool forward = !(GetKeyState(VK_SHIFT) & 0x8000);
      // S_FALSE when focus wrapped past the band's first or last control lets the host move focus
      // out; otherwise S_OK marks the Tab as handled.
      return GetBandForm()->SelectNextTab(forward) ? S_FALSE : S_OK;
    }
    // Everything else, Backspace included, reaches the band's controls as the thread's loop would hand it.
    MSG copy = *msg;
    TranslateMessage(&copy);
    DispatchMessageA(&copy);
    return S_OK;
  });
}

// ---- IContextMenu ----

HRESULT TDeskBand::QueryContextMenu(HMENU, UINT, UINT, UINT, UINT) {
  commandCount_ = 0;
  // The return code carries the number of menu items added, here zero.
  return MAKE_HRESULT(0, 0, UINT(commandCount_));
}

HRESULT TDeskBand::InvokeCommand(CMINVOKECOMMANDINFO* info) {
  if (!info) return E_INVALIDARG;
  uintptr_t verb = reinterpret_cast<uintptr_t>(info->lpVerb);
  // A nonzero high word means lpVerb points to a verb string rather than holding a command offset;
  // such verbs and offsets at or beyond commandCount_ are refused.
  if (verb >> 16) return E_FAIL;
  if (int(LOWORD(verb)) >= commandCount_) return E_FAIL;
  return S_OK;
}

HRESULT TDeskBand::GetCommandString(UINT_PTR, UINT, UINT*, LPSTR, UINT) { return S_OK; }

// ---- IPersistStreamInit, IPersistStream ----

HRESULT TDeskBand::GetClassID(CLSID* classId) {
  if (!classId) return E_POINTER;
  return SafeCall([&]() -> HRESULT {
    CheckDeskBandModule();
    *classId = StringToGUID(GetBandTypeCLSID(DeskBandModule()->BandType()));
    return S_OK;
  });
}

// S_OK reports the band as always changed, so the host always saves it.
HRESULT TDeskBand::IsDirty() { return S_OK; }

HRESULT TDeskBand::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  return SafeCall([&]() -> HRESULT {
    // Reads the three 32-bit values in the order Save writes them: left, top, width. A short read
    // fails with STG_E_READFAULT and leaves the saved position unchanged.
    int32_t values[3];
    for (int32_t& v : values) {
      ULONG read = 0;
      OleCheck(stream->Read(&v, sizeof v, &read));
      if (read != sizeof v) OleError(STG_E_READFAULT);
    }
    savedLeft_ = values[0];
    savedTop_ = values[1];
    savedWidth_ = values[2];
    positionLoaded_ = true;
    return S_OK;
  });
}

HRESULT TDeskBand::Save(IStream* stream, BOOL) {
  if (!stream) return E_POINTER;
  return SafeCall([&]() -> HRESULT {
    if (!form_) return E_UNEXPECTED;  // nothing to save before the band window exists
    // Twelve bytes in all, well under the 1024 reported by GetSizeMax.
    int32_t values[3] = {form_->Left(), form_->Top(), form_->Width()};
    for (int32_t v : values) {
      ULONG written = 0;
      OleCheck(stream->Write(&v, sizeof v, &written));
      if (written != sizeof v) OleError(STG_E_WRITEFAULT);
    }
    return S_OK;
  });
}

HRESULT TDeskBand::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  size->QuadPart = 1024;
  return S_OK;
}

HRESULT TDeskBand::InitNew() { return E_NOTIMPL; }

// ---- rebar operations ----

int GetRebarBandIndex(TDeskBand* band) {
  // RB_IDTOINDEX returns -1 when the band's ID is not found in the site rebar.
  return int(SendMessageA(band->SiteWindow(), RB_IDTOINDEX, band->BandID(), 0));
}

RECT GetBandScreenRect(TDeskBand* band) {
  RECT r{};
  // The rebar gives the band rectangle in its client coordinates; both corners are converted to
  // screen coordinates.
  SendMessageA(band->SiteWindow(), RB_GETRECT, WPARAM(GetRebarBandIndex(band)), reinterpret_cast<LPARAM>(&r));
  POINT topLeft{r.left, r.top}, bottomRight{r.right, r.bottom};
  ClientToScreen(band->SiteWindow(), &topLeft);
  ClientToScreen(band->SiteWindow(), &bottomRight);
  return RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void ExpandBandInRebar(TDeskBand* band) {
  HWND rebar = band->SiteWindow();
  RECT r{};
  GetWindowRect(rebar, &r);
  // The rebar's rectangle is grown downward by the form height plus 4 pixels: a bottom of 30 with
  // a 22-pixel form becomes 56.
  r.bottom += (band->Form() ? band->Form()->Height() : 0) + 4;
  SendMessageA(rebar, RB_SIZETORECT, 0, reinterpret_cast<LPARAM>(&r));
  MaximizeRebarBand(band);
  // The parent of the rebar receives an RBN_LAYOUTCHANGED notification, carrying the form's
  // RebarID() as idFrom or 0 when there is no form.
  NMHDR header{rebar, UINT_PTR(band->Form() ? band->Form()->RebarID() : 0), RBN_LAYOUTCHANGED};
  SendMessageA(GetParent(rebar), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
}

void MaximizeRebarBand(TDeskBand* band) {
  // The lParam of 1 asks the rebar to size the band to its ideal width rather than the largest
  // possible.
  SendMessageA(band->SiteWindow(), RB_MAXIMIZEBAND, WPARAM(GetRebarBandIndex(band)), 1);
}
