/*
 * Keeps files in a folder under local names, listed in an index file of "localName=key" lines,
 * with a marker file recording whether the contents are valid. Keys are combined with a base URL
 * and resolved to local names through the index; StoreFile writes the content, sets its date and
 * appends an index line, and the read methods go through GetLocalName. A TIndexSnapshot lets one
 * thread reuse a loaded index of a storage across nested lookups until that thread saves the index
 * again. TDownloadFileStorage downloads a key that its index lacks, stores it, and then resolves
 * it.
 */
#include "toolbar/uFileStorage.h"

#include <memory>
#include <mutex>
#include <random>

#include "deskband/vekWinInet.h"
#include "platform/runtime/Collation.h"
#include "platform/runtime/Cp1250.h"
#include "platform/runtime/Format.h"
#include "platform/runtime/Streams.h"
#include "platform/winapi/Files.h"
#include "platform/winapi/Handles.h"
#include "platform/winapi/LastError.h"
#include "toolbar/uDownload.h"

namespace {

// The index file in the root folder, one localName=key line per file.
const char kIndexName[] = ".files";
// Only the presence of this file counts: Validate creates it empty, Invalidate deletes it.
const char kValidName[] = ".valid";

bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A missing path and a folder both give false.
bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates a folder with all missing parents; a failure raises the last-error exception, also when a file
// stands where a folder should be.
void ForceDirectories(std::string folder) {
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  if (folder.empty() || DirectoryExists(folder)) return;
  size_t slash = folder.find_last_of('\\');
  // The slash > 2 test stops the recursion at a drive root: for "C:\a\b" it recurses to "C:\a",
  // whose slash at position 2 ends it.
  if (slash != std::string::npos && slash > 2) ForceDirectories(folder.substr(0, slash));
  if (CreateDirectoryA(folder.c_str(), nullptr)) return;
  DWORD error = GetLastError();
  // Another process may have made it meanwhile.
  if (error != ERROR_ALREADY_EXISTS || !DirectoryExists(folder)) RaiseLastOSError(error);
}

// The index snapshots that this thread holds, innermost first.
thread_local TFileStorage::TIndexSnapshot* t_snapshots = nullptr;

// Deletes treat both codes as the file being already gone.
bool IsMissingFileError(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Names that open a device in any folder, with or without an extension.
bool IsDeviceName(std::string_view name) {
  // Only the part before the first dot counts, with trailing blanks dropped, so "con .txt" and
  // "Com3.log" both match.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (SameText(stem, device)) return true;
  // COM1 to COM9 and LPT1 to LPT9 match; COM0 and COM10 do not.
  return stem.size() == 4 && (SameText(stem.substr(0, 3), "COM") || SameText(stem.substr(0, 3), "LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

// A key as a log line may show it: control characters as "#" and their code.
std::string ShownKey(std::string_view key) {
  std::string shown;
  // Example: a key "a", tab, "b" is shown as "a#9b".
  for (unsigned char c : key) shown += c < 0x20 ? "#" + std::to_string(c) : std::string(1, char(c));
  return shown;
}

void CheckIndexableKey(std::string_view key) {
  if (!IsIndexableKey(key))
    throw EStorage(Format("Can't store %s: a file storage key may not hold a line break or NUL", {ShownKey(key)}));
}

// The random numbers of local names, seeded once by the storage unit.
std::mutex g_randomLock;
// Seeded once at static initialisation; g_randomLock guards it because storages on several threads
// draw from it.
std::mt19937 g_random{std::random_device{}()};

int RandomBelow(int limit) {
  std::lock_guard<std::mutex> guard(g_randomLock);
  // The range is 0 to limit - 1, so 9999999 gives at most 9999998.
  return std::uniform_int_distribution<int>(0, limit - 1)(g_random);
}

// File dates: local time in the packed form of the file system (two-second precision).
TDateTime DosToDateTime(WORD date, WORD time) {
  TDateTime value = 0;
  // The date holds years since 1980 in bits 9 to 15, month in 5 to 8, day in 0 to 4; the time
  // holds hours, minutes and two-second units. A value that is no valid date gives 0.
  if (!TryEncodeDateTime((date >> 9) + 1980, (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2,
                         0, value))
    return 0;
  return value;
}

void SetFileDate(const std::string& path, TDateTime date) {
  uint16_t y, m, d, h, n, s, ms;
  DecodeDateTime(date, y, m, d, h, n, s, ms);
  // Seconds are halved when packed, so 17 seconds are stored as 16.
  WORD dosDate = WORD(((y - 1980) << 9) | (m << 5) | d), dosTime = WORD((h << 11) | (n << 5) | (s / 2));
  FILETIME local, utc;
  // Years outside 1980 to 2107 do not fit the seven-bit year field and raise as an invalid
  // parameter.
  if (y < 1980 || y > 2107 || !DosDateTimeToFileTime(dosDate, dosTime, &local) ||
      !LocalFileTimeToFileTime(&local, &utc)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    RaiseLastOSError();
  }
  // The sharing flags let other readers and writers keep the file open while its write time is
  // set.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) RaiseLastOSError();
  BOOL ok = SetFileTime(file, nullptr, nullptr, &utc);
  // The error is read before CloseHandle, which may overwrite it.
  DWORD error = GetLastError();
  CloseHandle(file);
  if (!ok) RaiseLastOSError(error);
}

}  // namespace

void TFileStorageFileList::AddFile(const std::string& localName, const std::string& key) {
  // Example: local name "a.gif" and key "img/a.gif" give the line "a.gif=img/a.gif".
  Add(Format("%s=%s", {localName, key}));
}

int TFileStorageFileList::IndexOfKey(std::string_view key) const {
  // The comparison ignores case and the first match wins, so a key stored twice resolves to its
  // earliest line.
  for (int i = 0; i < Count(); ++i)
    if (SameText(Keys(i), key)) return i;
  return -1;
}

// Such keys are used as full paths and are their own local names.
bool IsAbsoluteLocalKey(std::string_view key) { return key.find(":\\") != std::string_view::npos; }
bool IsURLKey(std::string_view key) { return key.find("://") != std::string_view::npos; }

bool IsIndexableKey(std::string_view key) {
  // CR, LF or NUL in a key would split or cut its index line.
  return key.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool IsPlainLocalName(std::string_view name) {
  // A name that ends in a dot or blank loses them when opened, which may leave the folder itself.
  if (name.empty() || name.back() == '.' || name.back() == ' ' || name.find("..") != std::string_view::npos)
    return false;
  // Slashes and colons could leave the folder, and '=' would end the local name early in the index
  // line.
  for (unsigned char c : name)
    if (c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '=') return false;
  // The storage's own index and marker files and device names are refused.
  return !SameText(name, kIndexName) && !SameText(name, kValidName) && !IsDeviceName(name);
}

// The dot and up to kMaxLocalExtension characters of the last path segment's extension, with query
// and fragment dropped: "dir/pic.PNG?v=2" gives ".PNG". A URL with no slash after its host, or an
// extension with a non-alphanumeric character, gives "".
std::string LocalNameExtension(std::string_view key) {
  std::string_view path = key.substr(0, key.find_first_of("?#"));
  // A URL's path starts after its authority: a host name is no path segment.
  if (size_t scheme = path.find("://"); scheme != std::string_view::npos) {
    size_t slash = path.find('/', scheme + 3);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  size_t segment = path.find_last_of("/\\:");
  std::string_view last = segment == std::string_view::npos ? path : path.substr(segment + 1);
  size_t dot = last.find_last_of('.');
  if (dot == std::string_view::npos || dot + 1 == last.size()) return "";
  for (size_t i = dot + 1; i < last.size(); ++i)
    if (!IsAsciiAlnum(static_cast<unsigned char>(last[i]))) return "";
  return std::string(last.substr(dot, 1 + kMaxLocalExtension));
}

// root_ always ends in a backslash; an empty folder gives a lone backslash.
TFileStorage::TFileStorage(const std::string& folder)
    : root_(folder.empty() || folder.back() != '\\' ? folder + "\\" : folder) {}

// The folder is created once construction is complete and raises if it cannot be made.
void TFileStorage::AfterConstruction() { ForceDirectories(root_); }

std::string TFileStorage::FullPath(const std::string& localName) const {
  // Absolute keys are used as paths as they stand.
  return IsAbsoluteLocalKey(localName) ? localName : root_ + localName;
}

bool TFileStorage::HasIndex() const { return FileExists(root_ + kIndexName); }

// An absolute path is accepted only when the storage lists outside files and the line names the
// file by its own key.
bool TFileStorage::AcceptsLine(const std::string& localName, const std::string& key) const {
  if (!IsIndexableKey(key)) return false;
  if (IsPlainLocalName(localName)) return true;
  return ListsOutsideFiles() && IsAbsoluteLocalKey(key) && localName == key;
}

bool TFileStorage::LoadIndex(TFileStorageFileList& index) const {
  index.Clear();
  // With no index file the list is left empty and false tells the caller so.
  if (!HasIndex()) return false;
  index.LoadFromFile(root_ + kIndexName);
  KeepAcceptedLines(index);
  return true;
}

void TFileStorage::KeepAcceptedLines(TFileStorageFileList& index) const {
  TFileStorageFileList kept;
  for (int i = 0; i < index.Count(); ++i)
    if (AcceptsLine(index.LocalNames(i), index.Keys(i))) kept.Add(index.Strings(i));
  // A list whose lines are all accepted is left untouched.
  if (kept.Count() == index.Count()) return;
  index.Clear();
  index.AddStrings(kept);
}

void TFileStorage::SaveIndex(const TFileStorageFileList& index) const {
  // Every snapshot this thread holds of this storage is marked unread, so its next lookup reloads
  // the saved index.
  for (TIndexSnapshot* s = t_snapshots; s; s = s->outer_)
    if (&s->storage_ == this) s->read_ = false;
  index.SaveToFile(root_ + kIndexName);
}

// Snapshots chain through outer_; they must end in reverse order of creation on the same thread,
// because the destructor resets t_snapshots to outer_.
TFileStorage::TIndexSnapshot::TIndexSnapshot(TFileStorage& storage) : storage_(storage), outer_(t_snapshots) {
  t_snapshots = this;
}

TFileStorage::TIndexSnapshot::~TIndexSnapshot() { t_snapshots = outer_; }

// With a snapshot of this storage the index is loaded into it at most once until the next
// SaveIndex; without one it is loaded into fresh on each call. Null means there is no index file.
const TFileStorageFileList* TFileStorage::IndexForLookup(TFileStorageFileList& fresh) const {
  TIndexSnapshot* snapshot = nullptr;
  for (TIndexSnapshot* s = t_snapshots; s; s = s->outer_)
    if (&s->storage_ == this) snapshot = s;  // the outermost, which lives longest
  TFileStorageFileList& index = snapshot ? snapshot->index_ : fresh;
  if (snapshot && snapshot->read_) return snapshot->exists_ ? &index : nullptr;
  bool exists = LoadIndex(index);
  if (snapshot) {
    snapshot->read_ = true;
    snapshot->exists_ = exists;
  }
  return exists ? &index : nullptr;
}

std::string TFileStorage::CombineURL(const std::string& name) { return ::CombineURL(baseURL_, name); }

std::string TFileStorage::GetLocalName(const std::string& key) {
  if (IsAbsoluteLocalKey(key)) return key;
  TFileStorageFileList fresh;
  const TFileStorageFileList* index = IndexForLookup(fresh);
  // Without an index a non-URL key becomes a name by replacing ':', '\' and '/' with '_' and ".."
  // with "__": "img/a..b.gif" gives "img_a__b.gif".
  if (!IsURLKey(key) && !index) {
    std::string name = key;
    for (char& c : name)
      if (c == ':' || c == '\\' || c == '/') c = '_';
    for (size_t at = 0; (at = name.find("..", at)) != std::string::npos; at += 2) name.replace(at, 2, "__");
    return name;
  }
  std::string combined = CombineURL(key);
  int line = index ? index->IndexOfKey(combined) : -1;
  // With an index, the combined key must be listed, else EStorageFileNotFound, which
  // TDownloadFileStorage catches.
  if (line < 0) throw EStorageFileNotFound(Format("Can't find %s in filestorage", {combined}));
  return index->LocalNames(line);
}

std::string TFileStorage::MakeLocalName(const std::string& key) {
  // Non-alphanumerics become '_', trailing ones are dropped, a leading "http___" goes, and 50
  // characters are kept before the extension: "img/a.gif" gives "img_a_gif.gif".
  std::string base = CombineURL(key);
  for (char& c : base)
    if (!IsAsciiAlnum(static_cast<unsigned char>(c))) c = '_';
  while (!base.empty() && base.back() == '_') base.pop_back();
  if (base.compare(0, 7, "http___") == 0) base.erase(0, 7);
  base = base.substr(0, 50);
  const std::string extension = LocalNameExtension(key);
  // The bare name is tried first, then names with a random "-N" before the extension, until one is
  // plain and no file has it.
  for (int attempt = 1;; ++attempt) {
    std::string candidate = base;
    if (attempt > 1) candidate += "-" + std::to_string(RandomBelow(9999999));
    candidate += extension;
    if (IsPlainLocalName(candidate) && !FileExists(FullPath(candidate))) return candidate;
  }
}

void TFileStorage::StoreFile(const std::string& key, TStream& stream, TDateTime date, std::string localName) {
  CheckIndexableKey(key);
  // An empty local name is made from the key; a given one must be a plain name inside the folder.
  if (localName.empty()) localName = MakeLocalName(CombineURL(key));
  if (!IsPlainLocalName(localName))
    throw EStorage(
        Format("Can't store %s as \"%s\": not a file name of the storage", {ShownKey(key), ShownKey(localName)}));
  const std::string path = FullPath(localName);
  {
    TFileStream file(path, fmCreate);
    // A count of 0 copies the whole stream from its start; an empty stream leaves an empty file.
    if (stream.Size() > 0) file.CopyFrom(stream, 0);
  }
  // A date of 0 keeps the file's write time.
  if (date != 0) SetFileDate(path, date);
  TFileStorageFileList index;
  LoadIndex(index);
  // An existing line for the same key stays, and lookups find the first of them.
  index.AddFile(localName, key);
  SaveIndex(index);
}

void TFileStorage::ReadLocalFile(const std::string& localName, TStream& stream) const {
  // Shared for reading and writing so that reading blocks no writer.
  TFileStream file(FullPath(localName), fmOpenRead | fmShareDenyNone);
  if (file.Size() > 0) stream.CopyFrom(file, 0);
}

void TFileStorage::ReadStream(const std::string& key, TStream& stream) { ReadLocalFile(GetLocalName(key), stream); }

std::string TFileStorage::ReadString(const std::string& key) {
  TFileStream file(FullPath(GetLocalName(key)), fmOpenRead | fmShareDenyNone);
  // The bytes are returned raw, without decoding; an empty file gives "".
  std::string content(size_t(file.Size()), '\0');
  if (!content.empty()) file.ReadBuffer(content.data(), int64_t(content.size()));
  return content;
}

void TFileStorage::WriteFile(const std::string& key, TStream& stream) {
  // lock_ serialises writes through this storage.
  TCriticalSectionGuard guard(lock_);
  const std::string localName = GetLocalName(key);
  // Absolute keys and other names outside the folder are refused.
  if (!IsPlainLocalName(localName))
    throw EStorage(Format("Can't write %s: it is outside the file storage", {ShownKey(key)}));
  TFileStream file(FullPath(localName), fmCreate);
  // Unlike StoreFile, only the bytes from the stream's current position to its end are copied.
  int64_t rest = stream.Size() - stream.Position();
  if (rest > 0) file.CopyFrom(stream, rest);
}

// A key missing from the index raises from GetLocalName; a listed but missing file gives 0.
TDateTime TFileStorage::GetFileDate(const std::string& key) { return LocalFileDate(GetLocalName(key)); }

TDateTime TFileStorage::LocalFileDate(const std::string& localName) const {
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(FullPath(localName).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  FILETIME local;
  WORD dosDate = 0, dosTime = 0;
  // The write time is turned into local time and packed to two seconds, matching what SetFileDate
  // stores, so dates compare alike.
  if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToDosDateTime(&local, &dosDate, &dosTime))
    return 0;
  return DosToDateTime(dosDate, dosTime);
}

std::string TFileStorage::GetRootURL() {
  TFileStorageFileList index;
  LoadIndex(index);
  // The root key is the first index line; a missing or empty index raises.
  if (index.Count() == 0) throw EStorage("File storage empty. Unable to get root url.");
  return index.Keys(0);
}

void TFileStorage::Clear() {
  // The marker is removed and the index emptied before any file is deleted, so a failed delete
  // leaves an invalid, empty storage.
  Invalidate();
  TFileStorageFileList index;
  LoadIndex(index);
  SaveIndex(TFileStorageFileList());
  for (int i = 0; i < index.Count(); ++i) {
    const std::string name = index.LocalNames(i);
    // Files listed under absolute keys or with names outside the folder are left alone.
    if (IsAbsoluteLocalKey(index.Keys(i)) || !IsPlainLocalName(name)) continue;
    const std::string path = FullPath(name);
    // Files already gone are skipped; any other failure raises with the path.
    if (!DeleteFileA(path.c_str()) && !IsMissingFileError(GetLastError()))
      throw Exception(Format("Nem tudom törölni a(z) \"%s\" fájlt"_cp, {path}));
  }
}

void TFileStorage::CopyFrom(TFileStorage& source) {
  // Copying onto itself does nothing, which also keeps Clear from emptying the source.
  if (&source == this) return;
  Invalidate();
  Clear();
  TFileStorageFileList index;
  source.LoadIndex(index);
  KeepAcceptedLines(index);
  for (int i = 0; i < index.Count(); ++i) {
    const std::string name = index.LocalNames(i);
    // Each plain file is stored under its key with the source's date and local name.
    if (!IsPlainLocalName(name)) continue;  // a shipped file outside the folder, listed by its own key
    TMemoryStream content;
    source.ReadLocalFile(name, content);
    StoreFile(index.Keys(i), content, source.LocalFileDate(name), name);
  }
  // The filtered source index replaces the lines StoreFile appended, so the source's order, root
  // key first, and its outside-file lines carry over.
  SaveIndex(index);
  // Validity carries over only after every file has been copied.
  if (source.IsValid()) Validate();
}

bool TFileStorage::IsValid() const { return FileExists(root_ + kValidName); }

void TFileStorage::Invalidate() {
  if (!DeleteFileA((root_ + kValidName).c_str()) && !IsMissingFileError(GetLastError())) RaiseLastOSError();
}

// The stream is created and closed at once, leaving an empty marker file.
void TFileStorage::Validate() { TFileStream marker(root_ + kValidName, fmCreate); }

std::string TDownloadFileStorage::GetLocalName(const std::string& key) {
  const std::string combined = CombineURL(key);
  // Only a key missing from the index triggers a download; other errors pass through, and a second
  // miss after downloading raises.
  try {
    return TFileStorage::GetLocalName(combined);
  } catch (const EStorageFileNotFound&) {
  }
  Download(combined);
  return TFileStorage::GetLocalName(combined);
}

void TDownloadFileStorage::Download(const std::string& key) {
  CheckIndexableKey(key);
  TMemoryStream content;
  LoadUrlToStream(CombineURL(key), content, 1);
  // Date 0 keeps the download time as the file date, and an empty local name has one made.
  StoreFile(key, content, 0, "");
}

void TDownloadFileStorage::Refresh(const std::string& key) {
  // With no base URL, the first index key becomes it when it is a URL, so relative keys resolve
  // against the root document.
  if (GetBaseURL().empty()) {
    TFileStorageFileList index;
    LoadIndex(index);
    if (index.Count() > 0 && IsURLKey(index.Keys(0))) SetBaseURL(index.Keys(0));
  }
  const std::string combined = CombineURL(key);
  TMemoryStream content;
  // URL keys are downloaded again, other keys are read from the storage, and the content then
  // overwrites the stored file.
  if (IsURLKey(combined))
    LoadUrlToStream(combined, content, 1);
  else
    ReadStream(combined, content);
  // Rewound because WriteFile copies from the current position onwards.
  content.SetPosition(0);
  WriteFile(combined, content);
}
