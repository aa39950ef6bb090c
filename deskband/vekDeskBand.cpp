// The band module, its registration and the class factory with the band's shell entries.
#include "deskband/vekDeskBand.h"

#include <memory>
#include <mutex>

#include "platform/components/FormResource.h"
#include "platform/components/ModuleTeardown.h"
#include "platform/components/RegistryObject.h"
#include "platform/components/comserver/ComServ.h"
#include "platform/runtime/Format.h"
#include "platform/runtime/SysUtils.h"

namespace {

// GetBandTypeCLSID returns these same strings, so RegisterBand and UnregisterBand can compare a
// category by its text.
constexpr const char* kDeskBandCategory = "{00021492-0000-0000-C000-000000000046}";
constexpr const char* kVerticalBandCategory = "{00021493-0000-0000-C000-000000000046}";
constexpr const char* kHorizontalBandCategory = "{00021494-0000-0000-C000-000000000046}";
constexpr const char* kExplorerBarCaches =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Discardable\\PostSetup\\Component Categories\\";

// The registered class and the current module, set by RegisterDeskBandModuleClass and
// CreateDeskBandModule.
TDeskBandModuleClass g_moduleClass;
TCustomDeskBandModule* g_module = nullptr;

void DefineModuleProperties() {
  static std::once_flag once;
  // call_once registers the streamed properties of TDeskBandModule a single time, however many
  // modules are constructed and from however many threads.
  std::call_once(once, [] {
    RegisterStandardClasses();
    TProps<TDeskBandModule>()
        .Str("Caption", [](TDeskBandModule* m, const std::string& v) { m->SetCaption(v); })
        .Str("MenuCaption", [](TDeskBandModule* m, const std::string& v) { m->SetMenuCaption(v); })
        .Str("CLSID", [](TDeskBandModule* m, const std::string& v) { m->SetCLSID(v); })
        .Enum<TDeskBandType>("BandType", [](TDeskBandModule* m, TDeskBandType v) { m->SetBandType(v); },
                             {{"dbtDeskBand", dbtDeskBand},
                              {"dbtVerticalBand", dbtVerticalBand},
                              {"dbtHorizontalBand", dbtHorizontalBand}})
        .Bool("ToolBand", [](TDeskBandModule* m, bool v) { m->SetToolBand(v); })
        .Bool("FixedHeight", [](TDeskBandModule* m, bool v) { m->SetFixedHeight(v); })
        .Bool("Debossed", [](TDeskBandModule* m, bool v) { m->SetDebossed(v); })
        .Bool("UseChevron", [](TDeskBandModule* m, bool v) { m->SetUseChevron(v); })
        .Event<void(TObject*, TDeskBandFormClass&)>("OnGetBandFormClass", &TDeskBandModule::OnGetBandFormClass);
  });
}

using RegistryPtr = TObjectPtr<TRegistry>;

// Deletes a key with everything below it; a key that is missing or cannot be deleted is passed over.
void DeleteKeyQuietly(TRegistry& registry, const std::string& key) {
  try {
    registry.DeleteKey(key);
  } catch (const Exception&) {
  }
}

}  // namespace

std::string GetBandTypeCLSID(TDeskBandType bandType) {
  switch (bandType) {
    case dbtDeskBand: return kDeskBandCategory;
    case dbtVerticalBand: return kVerticalBandCategory;
    case dbtHorizontalBand: return kHorizontalBandCategory;
  }
  // Reached only for a value outside the three enumerators.
  throw Exception("Unhandled band type in GetBandTypeCLSID()");
}

// ---- module classes ----

TCustomDeskBandModule::TCustomDeskBandModule(TComponent* owner) : TDataModule(owner) {}

void TCustomDeskBandModule::SetCaption(const std::string& caption) { caption_ = Trim(caption); }

std::string TCustomDeskBandModule::CLSID() const { return GUIDToString(clsid_); }

void TCustomDeskBandModule::SetCLSID(const std::string& text) { clsid_ = StringToGUID(text); }

// Each new module starts with a fresh random CLSID; a CLSID property streamed in later replaces it
// through SetCLSID.
TDeskBandModule::TDeskBandModule(TComponent* owner) : TCustomDeskBandModule(owner) {
  GUID fresh;
  CoCreateGuid(&fresh);
  SetCLSID(GUIDToString(fresh));
}

void TDeskBandModule::Construct() {
  DefineModuleProperties();
  // The base class itself, or a module made without resources, loads nothing; a derived class must
  // find its resource or EResNotFound is raised, and DoCreate runs here only under the old create
  // order.
  if (CreatedWithoutResources() || ClassType() == TDeskBandModule::StaticClass()) return;
  if (!InitInheritedComponent(TDeskBandModule::StaticClass()))
    throw EResNotFound(Format("Resource \"%s\" not found", {ClassName()}));
  if (OldCreateOrder()) DoCreate();
}

TDeskBandFormClass TDeskBandModule::GetBandFormClass() {
  TDeskBandFormClass formClass;
  // The handler must set formClass; if it is left empty, this raises.
  if (OnGetBandFormClass) OnGetBandFormClass(this, formClass);
  if (!formClass) throw Exception("No bandform available");
  return formClass;
}

// ---- the one module ----

void RegisterDeskBandModuleClass(const TDeskBandModuleClass& moduleClass) {
  // A second registration raises; the first also creates the module at once.
  if (g_moduleClass) throw Exception("Filter module class already registered");
  g_moduleClass = moduleClass;
  CreateDeskBandModule();
}

void CreateDeskBandModule() {
  if (!g_moduleClass) throw Exception("No filter module class registered");
  // Each call makes a new module current while any earlier one lives on until unload. The unload
  // handler clears g_module only if it still points at this module, so freeing an older one never
  // drops a newer one.
  TCustomDeskBandModule* module = g_moduleClass.Create(nullptr);
  g_module = module;
  // Lives as long as the library: freed when it is unloaded.
  AtModuleUnload(TUnloadStage::Objects, [module] {
    if (g_module == module) g_module = nullptr;
    module->Free();
  });
}

void CheckDeskBandModule() {
  // Creates a module only when none is current; with no class registered, CreateDeskBandModule
  // raises.
  if (!g_module) CreateDeskBandModule();
}

TCustomDeskBandModule* DeskBandModule() { return g_module; }

// ---- factory and registration ----

void CreateDeskBandFactory() {
  CheckDeskBandModule();
  TCustomDeskBandModule* module = DeskBandModule();
  // The factory takes the module's ClassID and Caption, with multiple instances and the single
  // threading model.
  NewObject<TDeskBandFactory>(ComServer(), TComClass::Of<TDeskBand>(), module->ClassID(), std::string(),
                              module->Caption(), ciMultiInstance, tmSingle);
}

void TDeskBandFactory::UpdateRegistry(bool doRegister) {
  // The inherited entries are written or removed first, then the band's own.
  inherited::UpdateRegistry(doRegister);
  if (doRegister)
    RegisterBand();
  else
    UnregisterBand();
}

void RegisterBand() {
  CheckDeskBandModule();
  TCustomDeskBandModule* module = DeskBandModule();
  std::string clsid = module->CLSID();
  std::string catid = GetBandTypeCLSID(module->BandType());
  RegistryPtr registry(TRegistry::Create());
  // Only vertical and horizontal bands clear the per-user caches, and they clear the Enum keys of
  // both categories whatever the band's own type.
  if (catid != kDeskBandCategory) {
    // The shell's cached lists of explorer bars.
    registry->SetRootKey(HKEY_CURRENT_USER);
    DeleteKeyQuietly(*registry, std::string(kExplorerBarCaches) + kVerticalBandCategory + "\\Enum");
    DeleteKeyQuietly(*registry, std::string(kExplorerBarCaches) + kHorizontalBandCategory + "\\Enum");
  }
  registry->SetRootKey(HKEY_CLASSES_ROOT);
  if (registry->OpenKey("CLSID\\" + clsid, true)) {
    // The CLSID key's default value is the menu caption, or the caption when the menu caption is
    // empty.
    registry->WriteString("", module->MenuCaption().empty() ? module->Caption() : module->MenuCaption());
    registry->CloseKey();
  }
  if (registry->OpenKey("CLSID\\" + clsid + "\\InProcServer32", true)) {
    registry->WriteString("ThreadingModel", "Apartment");
    registry->CloseKey();
  }
  // The category key carries no value; opening it with create set only makes it exist.
  if (registry->OpenKey("CLSID\\" + clsid + "\\Implemented Categories\\" + catid, true)) registry->CloseKey();
  if (module->ToolBand()) {
    registry->SetRootKey(HKEY_LOCAL_MACHINE);
    if (registry->OpenKey("SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar", true)) {
      // For tool bands, a value named by the CLSID, with empty data, is added under the toolbar
      // key.
      registry->WriteString(clsid, "");
      registry->CloseKey();
    }
  }
  // AfterRegister runs once every entry is written.
  module->AfterRegister();
}

void UnregisterBand() {
  CheckDeskBandModule();
  TCustomDeskBandModule* module = DeskBandModule();
  // BeforeUnregister runs while the entries still exist.
  module->BeforeUnregister();
  std::string catid = GetBandTypeCLSID(module->BandType());
  std::string clsid = module->CLSID();
  RegistryPtr registry(TRegistry::Create());
  registry->SetRootKey(HKEY_CLASSES_ROOT);
  // The shell's cached list of desk bands.
  if (catid == kDeskBandCategory)
    DeleteKeyQuietly(*registry, std::string("Component Categories\\") + kDeskBandCategory + "\\Enum");
  // Keys are removed from the deepest up to the CLSID key itself, and each one that is missing is
  // passed over.
  DeleteKeyQuietly(*registry, "CLSID\\" + clsid + "\\Implemented Categories\\" + catid);
  DeleteKeyQuietly(*registry, "CLSID\\" + clsid + "\\InProcServer32");
  DeleteKeyQuietly(*registry, "CLSID\\" + clsid);
  if (module->ToolBand()) {
    registry->SetRootKey(HKEY_LOCAL_MACHINE);
    // Opened without create, so unregistering never makes the toolbar key; registry paths ignore
    // case, so this finds the key RegisterBand wrote as SOFTWARE. A failed DeleteValue is ignored.
    if (registry->OpenKey("Software\\Microsoft\\Internet Explorer\\Toolbar", false)) {
      try {
        registry->DeleteValue(clsid);
      } catch (const Exception&) {
      }
      registry->CloseKey();
    }
  }
}
