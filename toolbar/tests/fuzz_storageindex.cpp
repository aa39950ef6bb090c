// Any bytes as a storage's ".files" index, then, after a NUL NUL pair, as a key to store: copying the storage,
// storing the key, and clearing both storages keep every index line whole and never touch a file outside
// the two storage folders. The first byte chooses whether the source is the shipped storage, whose index
// may list files outside its folder under their own absolute keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/runtime/Streams.h"
#include "platform/testing/FuzzMachineFolder.h"
#include "toolbar/uFileStorage.h"

namespace {

namespace fs = std::filesystem;

// Files outside the storages that nothing may change, by host path under drive C:.
const std::map<std::string, std::string> kOutside = {
    {"victim.txt", "the user's"}, {"Scratch/victim.txt", "beside"}, {"Scratch/Target/sub/deep.txt", "nested"}};

struct FuzzMachine {
  testing_support::FuzzMachineFolder folder;
  const std::string driveC = folder.root + "/drive_c";
};

std::string HostRead(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void HostWrite(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// Every line of the target's index is whole: a plain local name and a key that fits on its line.
void CheckIndex(const std::string& hostIndex) {
  TFileStorageFileList index;
  index.SetText(HostRead(hostIndex));
  for (int i = 0; i < index.Count(); ++i)
    if (!IsPlainLocalName(index.LocalNames(i)) || !IsIndexableKey(index.Keys(i))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzMachine machine;
  if (size == 0) return 0;
  const bool shipped = data[0] & 1;
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t split = input.find(std::string(2, '\0'));
  std::string indexText = input.substr(0, split), key = split == std::string::npos ? "" : input.substr(split + 2);

  const fs::path driveC = machine.driveC;
  std::error_code ignored;
  fs::remove_all(driveC, ignored);
  for (const auto& [path, bytes] : kOutside) HostWrite(driveC / path, bytes);
  HostWrite(driveC / "Scratch/Source/.files", indexText);
  HostWrite(driveC / "Scratch/Source/ok.bmp", "BM");

  TFileStorage* source = shipped ? static_cast<TFileStorage*>(TStaticFileStorage::Create("C:\\Scratch\\Source"))
                                 : TDynamicFileStorage::Create("C:\\Scratch\\Source");
  TFileStorage* target = TDynamicFileStorage::Create("C:\\Scratch\\Target");
  try {
    target->CopyFrom(*source);
  } catch (const Exception&) {
  }
  CheckIndex((driveC / "Scratch/Target/.files").string());
  const std::string before = HostRead(driveC / "Scratch/Target/.files");
  TStringStream content("stored");
  try {
    target->SetBaseURL("http://host/tb/");
    target->StoreFile(key, content, 0, "");
    TFileStorageFileList index;
    index.SetText(HostRead(driveC / "Scratch/Target/.files"));
    // The key comes back whole, on a line of its own after the copied ones.
    if (!IsIndexableKey(key) || index.Count() == 0 || index.Keys(index.Count() - 1) != key) std::abort();
  } catch (const EStorage&) {
    if (IsIndexableKey(key) || HostRead(driveC / "Scratch/Target/.files") != before) std::abort();
  } catch (const Exception&) {
  }
  CheckIndex((driveC / "Scratch/Target/.files").string());
  for (TFileStorage* storage : {target, source}) {
    try {
      storage->Clear();
    } catch (const Exception&) {
    }
  }
  target->Free();
  source->Free();

  for (const auto& [path, bytes] : kOutside)
    if (HostRead(driveC / path) != bytes) std::abort();
  // Nothing new outside the storage folders.
  for (auto it = fs::recursive_directory_iterator(driveC); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = it->path().lexically_relative(driveC).generic_string();
    if (it->is_directory() || kOutside.count(relative)) continue;
    if (relative.rfind("Scratch/Source/", 0) != 0 && relative.rfind("Scratch/Target/", 0) != 0) std::abort();
    if (relative.find('/', std::string("Scratch/Target/").size()) != std::string::npos &&
        relative != "Scratch/Target/sub/deep.txt")
      std::abort();  // nothing in a folder below a storage
  }
  return 0;
}
