// The band form's life, its locks, the definition it shows, its sizes, shortcut and default control, and
// the signal and first-start timers.
#include "toolbar/uBandForm.h"

#include <algorithm>
#include <mutex>

#include "deskband/vekUtils.h"
#include "platform/runtime/Format.h"
#include "platform/winapi/Sound.h"
#include "toolbar/uBandForm.dfm.h"
#include "toolbar/uBandModule.h"
#include "toolbar/uSignals.h"
#include "toolbar/uWatchThread.h"

namespace {

// Shared by every band form. It stays null until InitializeBandLock runs, and while it is null,
// acquiring and releasing it do nothing.
TCriticalSection* g_bandLock = nullptr;

// The four-iterator std::equal returns false when the lengths differ. Order counts, so the same
// buttons added in another order do not match.
bool SameButtons(const std::vector<TToolBarButtonInfo>& a, const std::vector<TToolBarButtonInfo>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const TToolBarButtonInfo& x, const TToolBarButtonInfo& y) {
                      return x.Caption == y.Caption && x.ImageList == y.ImageList && x.ImageIndex == y.ImageIndex &&
                             x.Href == y.Href && x.Target == y.Target;
                    });
}

// Holds a form's own lock for a scope (none before OnCreate made it).
class TFormLockGuard {
 public:
  // A null lock makes the guard do nothing. This covers guards taken before DeskBandFormCreate or
  // after DeskBandFormDestroy.
  explicit TFormLockGuard(TCriticalSection* lock) : lock_(lock) {
    if (lock_) lock_->Enter();
  }
  ~TFormLockGuard() {
    if (lock_) lock_->Leave();
  }
  TFormLockGuard(const TFormLockGuard&) = delete;
  TFormLockGuard& operator=(const TFormLockGuard&) = delete;

 private:
  TCriticalSection* lock_;
};

// A control's Tag holds an object pointer stored as an integer, and this casts it back.
TObject* TagObject(const TControl* control) { return reinterpret_cast<TObject*>(control->Tag()); }

}  // namespace

// A second call keeps the existing lock.
void InitializeBandLock() {
  if (!g_bandLock) g_bandLock = TCriticalSection::Create();
}

// FreeAndNil leaves the pointer null, so later Acquire and Release calls become no-ops instead of
// touching freed memory.
void FinalizeBandLock() { FreeAndNil(g_bandLock); }

void AcquireBandLock() {
  if (g_bandLock) g_bandLock->Enter();
}

void ReleaseBandLock() {
  if (g_bandLock) g_bandLock->Leave();
}

TCriticalSection* BandLock() { return g_bandLock; }

// std::call_once makes the resource registration and publishing happen once, even if several
// threads create forms.
void RegisterBandFormClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterFormResource(TTessalineDeskBandForm::StaticClass(), kuBandFormResource);
    TPublisher<TTessalineDeskBandForm> publisher;
    TTessalineDeskBandForm::Publish(publisher);
  });
}

void TTessalineDeskBandForm::Publish(TPublisher<TTessalineDeskBandForm>& p) {
  p.Field("CtrlPanel", &TTessalineDeskBandForm::CtrlPanel)
      .Field("XPManifest1", &TTessalineDeskBandForm::XPManifest1)
      .Field("SignalCheckTimer", &TTessalineDeskBandForm::SignalCheckTimer)
      .Field("FeedCheckTimer", &TTessalineDeskBandForm::FeedCheckTimer)
      .Field("FirstStartTimer", &TTessalineDeskBandForm::FirstStartTimer)
      .Method("DeskBandFormCreate", &TTessalineDeskBandForm::DeskBandFormCreate)
      .Method("DeskBandFormDestroy", &TTessalineDeskBandForm::DeskBandFormDestroy)
      .Method("DeskBandFormResize", &TTessalineDeskBandForm::DeskBandFormResize)
      .Method("DeskBandFormGetShortcutKey", &TTessalineDeskBandForm::DeskBandFormGetShortcutKey)
      .Method("DeskBandFormGetDefaultControl", &TTessalineDeskBandForm::DeskBandFormGetDefaultControl)
      .Method("DeskBandFormGetActualSize", &TTessalineDeskBandForm::DeskBandFormGetActualSize)
      .Method("DeskBandFormGetMinSize", &TTessalineDeskBandForm::DeskBandFormGetMinSize)
      .Method("DeskBandFormGetMaxSize", &TTessalineDeskBandForm::DeskBandFormGetMaxSize)
      .Method("DeskBandFormGetChevronMenu", &TTessalineDeskBandForm::DeskBandFormGetChevronMenu)
      .Method("CtrlPanelClick", &TTessalineDeskBandForm::CtrlPanelClick)
      .Method("CtrlPanelEnter", &TTessalineDeskBandForm::CtrlPanelEnter)
      .Method("SignalCheckTimerTimer", &TTessalineDeskBandForm::SignalCheckTimerTimer)
      .Method("FeedCheckTimerTimer", &TTessalineDeskBandForm::FeedCheckTimerTimer)
      .Method("FirstStartTimerTimer", &TTessalineDeskBandForm::FirstStartTimerTimer);
}

TTessalineDeskBandForm::TTessalineDeskBandForm(TComponent* owner) : TDeskBandForm(owner) {}

// DetachScriptObjects also runs in DeskBandFormDestroy, so on a normal teardown it is called twice
// and must tolerate being called again.
TTessalineDeskBandForm::~TTessalineDeskBandForm() { DetachScriptObjects(); }

// ---- life ----

void TTessalineDeskBandForm::BeforeCreate() {
  inherited::BeforeCreate();
  // The band lock is held from BeforeCreate until AfterCreate. The flag records that it was taken,
  // so AfterCreate releases only a lock this form holds.
  AcquireBandLock();
  bandLocked_ = true;
}

void TTessalineDeskBandForm::AfterCreate() {
  inherited::AfterCreate();
  // std::exchange clears the flag and returns its old value, so a repeated call does not release
  // the lock twice.
  if (std::exchange(bandLocked_, false)) ReleaseBandLock();
}

void TTessalineDeskBandForm::CreateWnd() {
  TEasyContextActivation* context = nullptr;
  // Both the normal path and the exception path end the activation context before the exception is
  // rethrown.
  BeginBandActCtx(context);
  try {
    inherited::CreateWnd();
  } catch (...) {
    EndBandActCtx(context);
    throw;
  }
  EndBandActCtx(context);
}

void TTessalineDeskBandForm::DeskBandFormCreate(TObject*) {
  // The form lock must exist before LoadDefinition, which guards with it. Until this line, every
  // TFormLockGuard on this form does nothing.
  formLock_ = TCriticalSection::Create();
  BandFormCreated();
  // counted_ pairs BandFormCreated with exactly one BandFormDestroyed in DeskBandFormDestroy.
  counted_ = true;
  CtrlPanel->SetDoubleBuffered(true);
  CtrlPanel->SetParentBackground(true);
  CreateSignalWindow();
  UseThreadMenuWindow();
  signalled_ = true;
  builtControls_ = TObjectList::Create(true);
  memoryHistories_ = NewObject<TStringList>();
  extraControls_ = NewObject<TToolbarControlList>();
  soundBuffer_ = NewObject<TMemoryStream>();
  // The lists above must exist before LoadDefinition, because it clears extraControls_ and fills
  // builtControls_. UpdateHeight comes afterwards because the sizes come from the loaded
  // definition.
  LoadDefinition(true);
  UpdateHeight();
}

void TTessalineDeskBandForm::DeskBandFormDestroy(TObject*) {
  DetachScriptObjects();
  FreeAndNil(builtControls_);
  FreeAndNil(currentDefinition_);
  if (memoryHistories_) {
    // Each stored object is detached from its slot before it is freed, and only then is the list
    // itself freed.
    for (int i = 0; i < memoryHistories_->Count(); ++i) {
      TObject* history = memoryHistories_->Objects(i);
      memoryHistories_->SetObjects(i, nullptr);
      if (history) history->Free();
    }
    FreeAndNil(memoryHistories_);
  }
  FreeAndNil(extraControls_);
  // A pop-up's sound plays from this buffer.
  if (soundBuffer_ && soundBuffer_->Size() > 0) sndPlaySound(nullptr, 0);
  // This runs after the stop call above, so no playing sound still reads the buffer.
  FreeAndNil(soundBuffer_);
  if (std::exchange(signalled_, false)) {
    LeaveThreadMenuWindow();
    DestroySignalWindow();
  }
  if (std::exchange(counted_, false)) BandFormDestroyed();
  // The form lock is freed last, after everything that might take it.
  FreeAndNil(formLock_);
}

// ---- the definition ----

void TTessalineDeskBandForm::LoadDefinition(bool rebuild) {
  // The band lock is taken before the form's own lock.
  TBandLockGuard bandGuard;
  TFormLockGuard formGuard(formLock_);
  TTessalineDeskBandModule* module = TessalineDeskBandModule();
  if (!module) throw ETessaline("No band module");
  // If the module's load throws, the current definition and its controls stay as they were. The
  // owning pointer frees the fresh definition if a later step throws before the release.
  TObjectPtr<TToolbarDefinition> fresh(module->LoadDefinition());
  // The controls' Tags and the script-added controls point into the old definition: they go first.
  FreeBuiltControls();
  if (extraControls_) extraControls_->Clear();
  FreeAndNil(currentDefinition_);
  currentDefinition_ = fresh.release();
  // With rebuild false, the controls stay freed until a later BuildControls.
  if (rebuild) BuildControls();
}

TToolbarVarControl* TTessalineDeskBandForm::FindVarControl(const std::string& id) const {
  TWinControl* control = FindVarWinControl(id);
  // The cast holds because FindVarWinControl returns only controls whose Tag is a
  // TToolbarVarControl.
  return control ? static_cast<TToolbarVarControl*>(TagObject(control)) : nullptr;
}

TWinControl* TTessalineDeskBandForm::FindVarWinControl(const std::string& id) const {
  // An empty id or a missing list gives null. Ids are matched case-insensitively, and the first
  // match wins. If that match is not windowed, the result is null and the search does not go on.
  if (id.empty() || !builtControls_) return nullptr;
  for (int i = 0; i < builtControls_->Count(); ++i) {
    auto* control = static_cast<TControl*>(builtControls_->Items(i));
    auto* variable = DynamicAs<TToolbarVarControl>(TagObject(control));
    if (variable && CompareText(variable->Id(), id) == 0) return DynamicAs<TWinControl>(control);
  }
  return nullptr;
}

// ---- sizes ----

void TTessalineDeskBandForm::UpdateHeight() {
  // p starts at zero, so any axis the query leaves alone reads 0.
  POINTL p{};
  GetMaxSize(p);
  SetHeight(p.y);
}

void TTessalineDeskBandForm::DeskBandFormResize(TObject*) { UpdateHeight(); }

void TTessalineDeskBandForm::DeskBandFormGetMinSize(TObject*, POINTL& p) {
  if (!currentDefinition_) return;
  // A zero limit in the definition means unset, and the caller's value is left as it is.
  if (currentDefinition_->MinHeight() != 0) p.y = currentDefinition_->MinHeight();
  if (currentDefinition_->MinWidth() != 0) p.x = currentDefinition_->MinWidth();
}

void TTessalineDeskBandForm::DeskBandFormGetMaxSize(TObject*, POINTL& p) {
  if (!currentDefinition_) return;
  if (currentDefinition_->MaxHeight() != 0) p.y = currentDefinition_->MaxHeight();
  if (currentDefinition_->MaxWidth() != 0) p.x = currentDefinition_->MaxWidth();
}

// y comes from the max height. x is the built width plus the module caption's text width plus 6.
// For example, builtWidth_ 200 and a caption 40 wide give 246.
void TTessalineDeskBandForm::DeskBandFormGetActualSize(TObject* sender, POINTL& p) {
  if (!currentDefinition_) return;
  DeskBandFormGetMaxSize(sender, p);
  p.x = builtWidth_;
  TTessalineDeskBandModule* module = TessalineDeskBandModule();
  if (module && !module->Caption().empty()) p.x += Canvas()->TextWidth(module->Caption()) + 6;
}

// ---- keyboard ----

void TTessalineDeskBandForm::DeskBandFormGetShortcutKey(TObject*, char& key) {
  // Only the first character of Shortcut is used. A shortcut of "Ctrl" yields 'C'.
  if (currentDefinition_ && !currentDefinition_->Shortcut().empty()) key = currentDefinition_->Shortcut()[0];
}

// The fallback search runs only when the definition names a default control that cannot be found.
// It picks the first windowed control whose Tag class is exactly one of the three input kinds, so
// subclasses do not count.
void TTessalineDeskBandForm::DeskBandFormGetDefaultControl(TObject*, TWinControl*& control) {
  if (!currentDefinition_ || currentDefinition_->DefaultControl().empty()) return;
  control = FindVarWinControl(currentDefinition_->DefaultControl());
  if (control || !builtControls_) return;
  for (int i = 0; i < builtControls_->Count(); ++i) {
    auto* windowed = DynamicAs<TWinControl>(static_cast<TObject*>(builtControls_->Items(i)));
    TObject* tag = windowed ? TagObject(windowed) : nullptr;
    if (!tag) continue;
    const TClassInfo* kind = tag->ClassType();
    if (kind == TToolbarTextInputControl::StaticClass() || kind == TToolbarComboControl::StaticClass() ||
        kind == TToolbarSelectControl::StaticClass()) {
      control = windowed;
      return;
    }
  }
}

void TTessalineDeskBandForm::CtrlPanelClick(TObject*) {
  TWinControl* control = nullptr;
  // The lookup goes through the event, so it honors whatever handler is attached, not just
  // DeskBandFormGetDefaultControl.
  if (OnGetDefaultControl) OnGetDefaultControl(this, control);
  if (control) SetActiveControl(control);
}

void TTessalineDeskBandForm::CtrlPanelEnter(TObject*) {}

// True when the window holding keyboard focus lies inside this form's window tree.
bool TTessalineDeskBandForm::IsBandFocused() const { return ContainsWindow(::GetFocus()); }

// ---- timers ----

void TTessalineDeskBandForm::SignalCheckTimerTimer(TObject*) {
  // A rebuild would free a menu whose loop runs this timer.
  if (!IsBandFocused() && !TMyPopupMenu::AnyOpen()) {
    if (IsDefChanged()) {
      ClearDefChanged();
      LoadDefinition(true);
    }
    bool pending = false;
    {
      // The flag is read and cleared under the form lock, while the build itself runs outside it.
      // A rebuild skipped while the band has focus stays pending until a tick where it is not
      // focused.
      TFormLockGuard guard(formLock_);
      pending = std::exchange(rebuildPending_, false);
    }
    if (pending) BuildControls();
  }
  // Feed checks do not wait while the user works in the band.
  if (IsFeedChanged()) {
    // Popups are checked before the flag is cleared.
    CheckFeedPopups();
    ClearFeedChanged();
  }
}

void TTessalineDeskBandForm::FirstStartTimerTimer(TObject*) {
  // The timer is disabled first, so its work runs once per form.
  FirstStartTimer->SetEnabled(false);
  TTessalineDeskBandModule* module = TessalineDeskBandModule();
  TTessalineConfiguration* configuration = module ? module->Configuration() : nullptr;
  // Without a configuration FirstStart keeps its default, 1.
  if (configuration && !configuration->GetFirstStart()) return;
  // Storing false makes later starts skip the expansion.
  if (configuration) configuration->SetFirstStart(false);
  if (Band()) ExpandBandInRebar(Band());
}

// ---- chevron menu ----

void TTessalineDeskBandForm::PopupChevronMenu(POINT point) {
  // The band lock is held for the whole popup call.
  TBandLockGuard guard;
  inherited::PopupChevronMenu(point);
}

void TTessalineDeskBandForm::FreeChevronMenu() {
  TBandLockGuard guard;
  inherited::FreeChevronMenu();
}

// ---- script-added buttons ----

int32_t TTessalineDeskBandForm::GetIdealBkColor() {
  const int32_t rgb = ColorToRGB(Color());  // 00BBGGRR
  // This swaps the red and blue bytes. For example, 0x00336699 becomes 0x00996633.
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

void TTessalineDeskBandForm::ClearExtraButtons() {
  TFormLockGuard guard(formLock_);
  // Clearing alone does not set rebuildPending_. Only a later AddExtraButton decides whether a
  // rebuild is needed.
  extraButtons_.clear();
}

void TTessalineDeskBandForm::AddExtraButton(const std::string& caption, const std::string& imageListId, int imageIndex,
                                            const std::string& href, const std::string& target) {
  TFormLockGuard guard(formLock_);
  // Past the limit, the call throws and leaves the list and rebuildPending_ unchanged.
  if (extraButtons_.size() >= kMaxExtraButtons)
    throw ETessaline(Format("No more than %d buttons can be added", {int(kMaxExtraButtons)}));
  extraButtons_.push_back(TToolBarButtonInfo{caption, imageListId, imageIndex, href, target});
  // A page that clears and adds the same buttons on every load (each build loads it anew) asks for no
  // rebuild: the toolbar already shows them.
  rebuildPending_ = !SameButtons(extraButtons_, builtExtraButtons_);
}

// A separator is a button with the reserved caption, so it counts toward kMaxExtraButtons.
void TTessalineDeskBandForm::AddExtraSeparator() { AddExtraButton(kExtraSeparatorCaption, "", 0, "", ""); }
