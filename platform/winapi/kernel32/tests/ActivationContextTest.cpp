/*
 * Tests CreateActCtxA, which builds a context either from a manifest resource of a loaded module
 * or from a manifest file, and the per-thread stack that ActivateActCtx and DeactivateActCtx push
 * and pop with cookies. ActCtxDependencyVersion serves as the probe: it returns the version of a
 * named dependency, or an empty string once the handle no longer resolves. Each test starts its
 * own TestMachine and reaches the sample libraries through their Z: form.
 */
#include "platform/winapi/ActivationContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/TestMachine.h"
#include "platform/winapi/DynamicLibrary.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/Module.h"

namespace {

using testing_support::TestMachine;

// Turns a host path into the Windows form these tests load from drive Z:, e.g. "/b/tests/x.so"
// becomes "Z:\b\tests\x.so".
std::string ZForm(std::string hostPath) {
  std::replace(hostPath.begin(), hostPath.end(), '/', '\\');
  return "Z:" + hostPath;
}

const std::string kTests = std::string(VANDREL_BINARY_DIR) + "/tests";
const char* const kCommonControls = "Microsoft.Windows.Common-Controls";

// Both flags are needed so that hModule and lpResourceName are read. lpSource points into `path`,
// so the string must outlive the record.
ACTCTXA FromResource(HMODULE module, const std::string& path, WORD id = 1) {
  ACTCTXA record{};
  record.cbSize = sizeof record;
  record.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
  record.lpSource = path.c_str();
  record.lpResourceName = MAKEINTRESOURCEA(id);
  record.hModule = module;
  return record;
}

// With no flags set, lpSource is read as the path of a manifest file.
ACTCTXA FromFile(const char* path) {
  ACTCTXA record{};
  record.cbSize = sizeof record;
  record.lpSource = path;
  return record;
}

TEST(ActivationContext, AManifestResourceMakesAContextThatDependsOnCommonControls) {
  TestMachine machine;
  std::string path = ZForm(kTests + "/winapi_sample_resources.so");
  HMODULE library = LoadLibraryA(path.c_str());
  ASSERT_NE(library, nullptr);
  ACTCTXA record = FromResource(library, path);
  HANDLE context = CreateActCtxA(&record);
  ASSERT_NE(context, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_EQ(vandrel::ActCtxDependencyVersion(context, kCommonControls), "6.0.0.0");
  // A dependency that the manifest does not name gives an empty string rather than an error.
  EXPECT_EQ(vandrel::ActCtxDependencyVersion(context, "Other.Assembly"), "");
  ReleaseActCtx(context);
  EXPECT_EQ(vandrel::ActCtxDependencyVersion(context, kCommonControls), "") << "released";
  // The library has a manifest resource with id 1 but none with id 2, hence a name error and not a
  // type error.
  record = FromResource(library, path, 2);
  EXPECT_EQ(CreateActCtxA(&record), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  FreeLibrary(library);
}

TEST(ActivationContext, MissingAndMalformedManifestsMakeNoContext) {
  TestMachine machine;
  std::string plain = ZForm(kTests + "/winapi_sample_plain.so");
  HMODULE library = LoadLibraryA(plain.c_str());
  // One file is cut off mid-element and one is XML but not an assembly; both must fail with
  // ERROR_SXS_CANT_GEN_ACTCTX, unlike the missing file.
  std::ofstream(machine.DriveC() + "/rossz.manifest") << "<assembly><dependency>";
  std::ofstream(machine.DriveC() + "/mas.manifest") << "<?xml version=\"1.0\"?><configuration/>";
  std::filesystem::copy_file(std::string(VANDREL_SOURCE_DIR) + "/platform/winapi/testing/sample/Sample.manifest",
                             machine.DriveC() + "/jo.manifest");
  struct Case {
    ACTCTXA record;
    DWORD error;
  } cases[] = {
      {FromResource(library, plain), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {FromFile("C:\\nincs.manifest"), ERROR_FILE_NOT_FOUND},
      {FromFile("C:\\rossz.manifest"), ERROR_SXS_CANT_GEN_ACTCTX},
      {FromFile("C:\\mas.manifest"), ERROR_SXS_CANT_GEN_ACTCTX},
      {FromFile("C:\\jo.manifest"), ERROR_SUCCESS},
  };
  for (auto& c : cases) {
    // Clears the last error so that the success case proves CreateActCtxA leaves ERROR_SUCCESS,
    // not a value left by an earlier case.
    SetLastError(0);
    HANDLE context = CreateActCtxA(&c.record);
    EXPECT_EQ(context != INVALID_HANDLE_VALUE, c.error == ERROR_SUCCESS) << c.record.lpSource;
    EXPECT_EQ(GetLastError(), c.error) << c.record.lpSource;
    if (context != INVALID_HANDLE_VALUE) {
      EXPECT_EQ(vandrel::ActCtxDependencyVersion(context, kCommonControls), "6.0.0.0");
      ReleaseActCtx(context);
    }
  }
  FreeLibrary(library);
}

TEST(ActivationContext, ActivationsStackPerThread) {
  TestMachine machine;
  std::string path = ZForm(kTests + "/winapi_sample_resources.so");
  HMODULE library = LoadLibraryA(path.c_str());
  ACTCTXA record = FromResource(library, path);
  HANDLE first = CreateActCtxA(&record), second = CreateActCtxA(&record);
  ULONG_PTR a = 0, b = 0, c = 0;
  ASSERT_TRUE(ActivateActCtx(first, &a));
  ASSERT_TRUE(ActivateActCtx(second, &b));
  // Released while active: the activation keeps the context alive.
  ReleaseActCtx(second);
  HANDLE current = nullptr;
  ASSERT_TRUE(GetCurrentActCtx(&current));
  EXPECT_EQ(current, second) << "an active context outlives its release";
  EXPECT_EQ(vandrel::ActCtxDependencyVersion(current, kCommonControls), "6.0.0.0");
  ReleaseActCtx(current);
  // Cookie a lies below b on the stack, so popping it without the force flag is refused.
  EXPECT_FALSE(DeactivateActCtx(0, a));
  EXPECT_EQ(GetLastError(), ERROR_SXS_EARLY_DEACTIVATION);
  // The stack now holds first (a), second (b) and first (c); forcing b off pops c above it too,
  // leaving first.
  ASSERT_TRUE(ActivateActCtx(first, &c));
  EXPECT_TRUE(DeactivateActCtx(DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION, b)) << "pops the newer one too";
  GetCurrentActCtx(&current);
  EXPECT_EQ(current, first);
  ReleaseActCtx(current);
  // The activation held the last reference to second, so popping it frees the context.
  EXPECT_EQ(vandrel::ActCtxDependencyVersion(second, kCommonControls), "") << "gone once deactivated";
  // Cookie c was already popped along with b.
  EXPECT_FALSE(DeactivateActCtx(0, c));
  EXPECT_EQ(GetLastError(), ERROR_SXS_INVALID_DEACTIVATION);
  EXPECT_TRUE(DeactivateActCtx(0, a));
  GetCurrentActCtx(&current);
  EXPECT_EQ(current, nullptr);
  ReleaseActCtx(first);
  FreeLibrary(library);
}

}  // namespace
