/*
 * Implements the COM side of a server. TComObject gives objects a reference count, IUnknown and
 * ISupportErrorInfo lookup, and a mapping from exceptions to HRESULTs. TComObjectFactory serves
 * IClassFactory for one class and writes or removes that class's HKEY_CLASSES_ROOT entries.
 * TComClassManager keeps the list of live factories: a factory adds itself after construction and
 * removes itself before destruction, so lookups by class ID or class info only find factories that
 * are still alive. A factory's objects are counted with its server from initialization until
 * destruction, and the server also keeps the factory's own reference count.
 */
#include "platform/components/comserver/ComObj.h"

#include <algorithm>
#include <new>

#include "platform/com/OleError.h"
#include "platform/components/ModuleTeardown.h"
#include "platform/components/RegistryObject.h"
#include "platform/runtime/Exceptions.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/Registry.h"

// ---- TComObject ----

TComObject::~TComObject() {
  // Undoes the count taken in CountWithServer; an object that was never counted leaves the server
  // alone.
  if (countedBy_) countedBy_->CountObject(false);
}

void TComObject::InitializeFromFactory(TComObjectFactory* factory) {
  factory_ = factory;
  // Counting happens before Initialize, so an object whose Initialize throws is still uncounted by
  // its destructor when CreateComObject frees it.
  if (factory) CountWithServer(factory->ComServer());
  Initialize();
}

void TComObject::CountWithServer(TComServerObject* server) {
  // countedBy_ stops the same object from being counted twice if this is called again.
  if (!server || countedBy_) return;
  server->CountObject(true);
  countedBy_ = server;
}

HRESULT TComObject::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  HRESULT hr = ObjQueryInterface(riid, ppv);
  // An implementation may write the out pointer before it fails; clearing it here means callers
  // always see null after a failure.
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

// Returns the count after the increment, e.g. 0 becomes 1 for the first reference.
ULONG TComObject::AddRef() { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG TComObject::Release() {
  // fetch_sub returns the old value, so subtracting one gives the count left after this release;
  // acq_rel makes earlier writes by other holders visible to the thread that frees the object.
  ULONG left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    // References taken and dropped while the object is destroyed do not free it again.
    refCount_.store(1);
    Free();
  }
  return left;
}

// Reports rich error info as available for every interface ID.
HRESULT TComObject::InterfaceSupportsErrorInfo(REFIID) { return S_OK; }

HRESULT TComObject::ObjQueryInterface(REFIID riid, void** ppv) {
  // IUnknown resolves to Identity(), so every query for it yields the same pointer.
  if (riid == IID_IUnknown)
    *ppv = Identity();
  else if (riid == ISupportErrorInfo::Iid)
    *ppv = static_cast<ISupportErrorInfo*>(this);
  else
    return E_NOINTERFACE;
  // A successful lookup hands out a new reference, which the caller must release.
  AddRef();
  return S_OK;
}

HRESULT TComObject::SafeCallException() {
  try {
    // Rethrows the exception in flight, so this must be called from inside a catch handler.
    throw;
  } catch (const EOleSysError& e) {
    // An OLE error that carries a success code still becomes E_UNEXPECTED, so a failure is never
    // reported as success.
    return FAILED(e.ErrorCode()) ? e.ErrorCode() : E_UNEXPECTED;
  } catch (const EOutOfMemory&) {
    return E_OUTOFMEMORY;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// ---- TComObjectFactory ----

TComObjectFactory::TComObjectFactory(TComServerObject* server, TComClass comClass, REFCLSID classId,
                                     std::string className, std::string description, TClassInstancing instancing,
                                     TThreadingModel threadingModel)
    : server_(server),
      comClass_(comClass),
      classId_(classId),
      className_(std::move(className)),
      description_(std::move(description)),
      instancing_(instancing),
      threadingModel_(threadingModel) {}

void TComObjectFactory::AfterConstruction() {
  inherited::AfterConstruction();
  ComClassManager()->Add(this);
}

void TComObjectFactory::BeforeDestruction() {
  ComClassManager()->Remove(this);
  inherited::BeforeDestruction();
}

HRESULT TComObjectFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Only IUnknown and IClassFactory are served, and both resolve to the same pointer.
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  *ppv = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

// The factory's count lives in the server; with no server the factory reports a fixed 1, and
// Release does not free it.
ULONG TComObjectFactory::AddRef() { return server_ ? ULONG(server_->CountFactory(true)) : 1; }

ULONG TComObjectFactory::Release() { return server_ ? ULONG(server_->CountFactory(false)) : 1; }

HRESULT TComObjectFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Aggregation is not supported.
  if (outer) return CLASS_E_NOAGGREGATION;
  TComObject* object;
  try {
    object = CreateComObject();
  } catch (const EOleSysError& e) {
    return FAILED(e.ErrorCode()) ? e.ErrorCode() : E_UNEXPECTED;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
  // A new object starts with no references; a successful query raises its count to 1 and gives
  // that reference to the caller.
  HRESULT hr = object->QueryInterface(riid, ppv);
  // A failed query leaves the count at zero, so nobody owns the object and it is freed here.
  if (object->RefCount() == 0) object->Free();
  return hr;
}

HRESULT TComObjectFactory::LockServer(BOOL lock) {
  // Locking the server counts as one extra live object until the matching unlock.
  if (server_) server_->CountObject(lock != FALSE);
  return S_OK;
}

TComObject* TComObjectFactory::CreateComObject() {
  TComObject* object = comClass_.Create();
  try {
    object->InitializeFromFactory(this);
  } catch (...) {
    // An object that fails to initialize is freed before the exception reaches CreateInstance.
    object->Free();
    throw;
  }
  return object;
}

std::string TComObjectFactory::ProgID() const {
  // A class without a name has no ProgID, and UpdateRegistry then skips the ProgID keys.
  if (className_.empty()) return "";
  // E.g. a server named "Demo" and a class named "Widget" give "Demo.Widget".
  return (server_ ? server_->ServerName() : std::string()) + "." + className_;
}

void TComObjectFactory::UpdateRegistry(bool doRegister) {
  // Internal classes are never written to the registry or removed from it.
  if (instancing_ == ciInternal) return;
  std::string clsid = GUIDToString(classId_);
  std::string progId = ProgID();
  // Without a server, the class is registered as in-process.
  std::string serverKey = server_ ? server_->ServerKey() : "InprocServer32";
  if (doRegister) {
    CreateRegKey("CLSID\\" + clsid, "", description_);
    CreateRegKey("CLSID\\" + clsid + "\\" + serverKey, "", server_ ? server_->ServerFileName() : "");
    // Indexed by the threading model; tmSingle writes no value, so its slot is empty.
    static const char* const kModels[] = {"", "Apartment", "Free", "Both", "Neutral"};
    if (threadingModel_ != tmSingle)
      CreateRegKey("CLSID\\" + clsid + "\\" + serverKey, "ThreadingModel", kModels[threadingModel_]);
    if (!progId.empty()) {
      CreateRegKey(progId, "", description_);
      CreateRegKey(progId + "\\Clsid", "", clsid);
      CreateRegKey("CLSID\\" + clsid + "\\ProgID", "", progId);
    }
  } else {
    // Keys are removed in the reverse order of creation, each subkey before the key that holds it.
    if (!progId.empty()) {
      DeleteRegKey("CLSID\\" + clsid + "\\ProgID");
      DeleteRegKey(progId + "\\Clsid");
      DeleteRegKey(progId);
    }
    DeleteRegKey("CLSID\\" + clsid + "\\" + serverKey);
    DeleteRegKey("CLSID\\" + clsid);
  }
}

// ---- TComClassManager ----

void TComClassManager::Add(TComObjectFactory* factory) { factories_.push_back(factory); }

void TComClassManager::Remove(TComObjectFactory* factory) { std::erase(factories_, factory); }

TComObjectFactory* TComClassManager::GetFactoryFromClassID(REFCLSID clsid) const {
  for (TComObjectFactory* f : factories_)
    if (f->ClassID() == clsid) return f;
  return nullptr;
}

TComObjectFactory* TComClassManager::GetFactoryFromClass(const TClassInfo* cls) const {
  for (TComObjectFactory* f : factories_)
    if (f->ComClass().Info == cls) return f;
  return nullptr;
}

TComClassManager* ComClassManager() {
  // Built on first use; the unload hook frees the registered factories and then the manager.
  static TComClassManager* manager = [] {
    auto* m = new TComClassManager;
    AtModuleUnload(TUnloadStage::Objects, [m] {
      for (TComObjectFactory* f : m->Factories()) f->Free();
      delete m;
    });
    return m;
  }();
  return manager;
}

// ---- registry helpers ----

void CreateRegKey(const std::string& key, const std::string& valueName, const std::string& value) {
  HKEY h = nullptr;
  LONG status = RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
  if (status == ERROR_SUCCESS) {
    // The size includes the terminating null, which REG_SZ data must contain.
    status = RegSetValueExA(h, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            DWORD(value.size() + 1));
    RegCloseKey(h);
  }
  // A failed create and a failed write both raise, and the key handle has already been closed by
  // then.
  if (status != ERROR_SUCCESS) throw EOleRegistrationError("Error creating system registry entry");
}

void DeleteRegKey(const std::string& key) {
  TRegistry* registry = TRegistry::Create();
  try {
    registry->SetRootKey(HKEY_CLASSES_ROOT);
    registry->DeleteKey(key);
  } catch (...) {
    // A key that is missing or cannot be deleted is passed over: unregistering goes on.
  }
  // The catch swallows every error from the try, so this line is reached and the registry object
  // is freed.
  registry->Free();
}
