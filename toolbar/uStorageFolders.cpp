/*
 * Keeps the process's three file storages in atomic pointers and builds their folders from the
 * module file, the local application-data folder and the temporary folder.
 * InitializeStorageFolders and FinalizeStorageFolders count their calls under a mutex: the first
 * initialisation creates the static storage, and the last finalisation frees it and the other two.
 * CreateStorages replaces the user and download storages. The accessors read the pointers without
 * that mutex. CurrentStorage falls back to the static storage whenever the user storage is missing
 * or reports itself invalid.
 */
#include "toolbar/uStorageFolders.h"

#include <atomic>
#include <mutex>

#include "platform/com/Guid.h"
#include "platform/com/OleError.h"
#include "platform/runtime/SysUtils.h"
#include "platform/winapi/Files.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/Module.h"
#include "platform/winapi/ShellFolders.h"
#include "toolbar/uInstance.h"

namespace {

std::atomic<TStaticFileStorage*> g_static{nullptr};
std::atomic<TDynamicFileStorage*> g_user{nullptr};
std::atomic<TDownloadFileStorage*> g_download{nullptr};

std::mutex g_unitLock;
int g_unitCount = 0;

template <class T>
void FreeStorage(std::atomic<T*>& storage) {
  // exchange empties the slot before Free runs, so a second call on the same slot finds null and
  // frees nothing.
  if (T* doomed = storage.exchange(nullptr)) doomed->Free();
}

}  // namespace

std::string AddTrailingBackslash(std::string_view path) {
  std::string result(path);
  if (result.empty() || result.back() != '\\') result += '\\';
  return result;
}

std::string GetModuleFolder() {
  char path[MAX_PATH + 1] = {};
  DWORD length = GetModuleFileNameA(InstanceModule(), path, sizeof path);
  // A result equal to the buffer size means the path was cut short, so it raises as a failure
  // does.
  if (length == 0 || length >= sizeof path) RaiseLastOSError();
  return ExtractFilePath(std::string(path, length));
}

std::string GetLocalAppDataFolder() {
  char path[MAX_PATH + 1] = {};
  OleCheck(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path));
  return AddTrailingBackslash(path);
}

std::string GetTempFolder() {
  char path[261] = {};
  DWORD length = GetTempPathA(sizeof path, path);
  if (length == 0) RaiseLastOSError();
  // GetTempPathA returns the size it needs when the buffer is too small, so any length of 261 or
  // more means nothing usable was written.
  if (length >= sizeof path) RaiseLastOSError(ERROR_INSUFFICIENT_BUFFER);
  return AddTrailingBackslash(std::string(path, length));
}

std::string GetDynamicStoragePath(REFCLSID clsid) {
  return GetLocalAppDataFolder() + "Tessaline\\" + GUIDToString(clsid);
}

std::string GetDownloadStoragePath(REFCLSID clsid) { return GetTempFolder() + "Tessaline\\" + GUIDToString(clsid); }

TStaticFileStorage* StaticStorage() { return g_static.load(); }
TDynamicFileStorage* UserStorage() { return g_user.load(); }
TDownloadFileStorage* DownloadStorage() { return g_download.load(); }

TFileStorage* CurrentStorage() {
  TDynamicFileStorage* user = g_user.load();
  if (user && user->IsValid()) return user;
  return g_static.load();
}

void CreateStorages(REFCLSID clsid) {
  // The old pair is freed first, so calling this twice leaks nothing.
  FreeStorages();
  TObjectPtr<TDynamicFileStorage> user(TDynamicFileStorage::Create(GetDynamicStoragePath(clsid)));
  TObjectPtr<TDownloadFileStorage> download(TDownloadFileStorage::Create(GetDownloadStoragePath(clsid)));
  // The slots are filled only after both Create calls have returned, so a raise from the second
  // leaves both slots empty, as FreeStorages left them.
  g_user.store(user.release());
  g_download.store(download.release());
}

void FreeStorages() {
  FreeStorage(g_download);
  FreeStorage(g_user);
}

void InitializeStorageFolders() {
  std::lock_guard<std::mutex> guard(g_unitLock);
  // Later initialisations only count, so the static storage is built once.
  if (g_unitCount > 0) {
    ++g_unitCount;
    return;
  }
  g_static.store(TStaticFileStorage::Create(GetModuleFolder()));
  g_unitCount = 1;
}

void FinalizeStorageFolders() {
  std::lock_guard<std::mutex> guard(g_unitLock);
  // A finalisation without a matching initialisation does nothing. With two initialisations, the
  // first finalisation takes the count from 2 to 1 and returns, and the second takes it to 0 and
  // frees everything.
  if (g_unitCount == 0 || --g_unitCount > 0) return;
  FreeStorage(g_static);
  FreeStorages();
}
