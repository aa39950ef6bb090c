/*
 * Stages toolbar files into a test machine's program folder and loads the library from there, with
 * helpers for offline mode and whole-file I/O. InstallLibrary first runs InstallShippedFiles for
 * the default configuration files, then copies the built binaries, while LoadSampleAsLibrary
 * copies a test sample as Pellandra.so before loading. All copies overwrite existing files.
 */
#include "toolbar/tests/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/runtime/Streams.h"
#include "platform/winapi/DynamicLibrary.h"
#include "platform/winapi/Files.h"
#include "platform/winapi/Registry.h"
#include "toolbar/tests/BandHostWindow.h"

namespace library_test {

namespace fs = std::filesystem;

std::string HostFolder(const testing_support::TestMachine& machine) {
  return machine.DriveC() + "/Program Files/Vandrel/Pellandra";
}

void InstallShippedFiles(const testing_support::TestMachine& machine) {
  fs::create_directories(HostFolder(machine));
  // The default files come from the source tree; the binaries below come from the build tree.
  for (const char* name : {".files", "toolbar.xml", "buttons.bmp"})
    fs::copy_file(std::string(VANDREL_SOURCE_DIR) + "/toolbar/default/" + name, HostFolder(machine) + "/" + name,
                  fs::copy_options::overwrite_existing);
}

void InstallLibrary(const testing_support::TestMachine& machine) {
  InstallShippedFiles(machine);
  for (const char* name : {"Pellandra.so", "libvandrel.so"})
    fs::copy_file(std::string(VANDREL_BINARY_DIR) + "/bin/" + name, HostFolder(machine) + "/" + name,
                  fs::copy_options::overwrite_existing);
}

HMODULE LoadSampleAsLibrary(const testing_support::TestMachine& machine, const std::string& sample) {
  fs::create_directories(HostFolder(machine));
  fs::copy_file(std::string(VANDREL_BINARY_DIR) + "/tests/" + sample, HostFolder(machine) + "/Pellandra.so",
                fs::copy_options::overwrite_existing);
  // EXPECT_NE does not stop the test, so callers can still receive a null handle.
  HMODULE library = LoadLibraryA(kLibrary.c_str());
  EXPECT_NE(library, nullptr);
  return library;
}

// On failure ASSERT_EQ returns only from this helper, so the calling test keeps running.
void WorkOffline() { ASSERT_EQ(band_host::SetWorkOffline(), LONG(ERROR_SUCCESS)); }

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  TFileStream file(path, fmCreate);
  file.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

std::string ReadWholeFile(const std::string& path) {
  // A missing file reads as an empty string instead of failing.
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return "";
  TFileStream file(path, fmOpenRead | fmShareDenyNone);
  std::string bytes(size_t(file.Size()), '\0');
  file.ReadBuffer(bytes.data(), int64_t(bytes.size()));
  return bytes;
}

}  // namespace library_test
