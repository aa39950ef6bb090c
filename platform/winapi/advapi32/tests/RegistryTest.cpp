/*
 * Exercises the registry API against a TestMachine built fresh for each test. The tests cover
 * round trips of every value type through the two-call size protocol, name lookup in either case
 * that keeps the stored case, enumeration in insertion order, handle access rights, key creation
 * and deletion rules, the HKEY_CLASSES_ROOT alias, per-user current-user keys and the test hooks.
 * Small helpers wrap the A functions: Create and Open return a handle or null, Set and SetText
 * write bytes, Query reads a value back, and ValueNames and KeyNames enumerate. The cross-process
 * tests run winapi_helper as a child on the same registry and then check the user hive's SQLite
 * database.
 */
#include "platform/winapi/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/runtime/Cp1250.h"
#include "platform/testing/ChildProcess.h"
#include "platform/testing/PythonOracle.h"
#include "platform/testing/TestMachine.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/Machine.h"

namespace {

using testing_support::TestMachine;

// The helper program the cross-process tests run; it takes a command (set, get or write-values),
// then a key path and its arguments.
const std::string kHelper = std::string(VANDREL_BINARY_DIR) + "/tests/winapi_helper";

// A failed create is reported as a test failure, but the test goes on with a null handle.
HKEY Create(HKEY root, const std::string& path, REGSAM access = KEY_ALL_ACCESS) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, access, nullptr, &key, nullptr), ERROR_SUCCESS) << path;
  return key;
}

// Any error, not just a missing key, gives null; tests that need the code call RegOpenKeyExA
// themselves.
HKEY Open(HKEY root, const std::string& path, REGSAM access = KEY_READ) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExA(root, path.c_str(), 0, access, &key);
  return rc == ERROR_SUCCESS ? key : nullptr;
}

// Writes exactly data.size() bytes, so a string needs its NUL included by the caller.
LONG Set(HKEY key, const std::string& name, DWORD type, const std::string& data) {
  return RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size()));
}

LONG SetText(HKEY key, const std::string& name, const std::string& text) {
  // Adds the terminating NUL: SetText(key, "x", "ab") stores three bytes.
  return Set(key, name, REG_SZ, std::string(text.c_str(), text.size() + 1));
}

// The value's type and bytes through the two-call protocol, or the error.
struct Read {
  LONG rc;
  DWORD type;
  std::string data;
};
// The first call, with a null buffer, learns the size; the second fills a buffer of that size, and
// the result is cut to the size it reports. A failing first call gives type 0 and no data.
Read Query(HKEY key, const std::string& name) {
  DWORD type = 0, size = 0;
  LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
  if (rc) return {rc, 0, {}};
  std::string data(size, '\0');
  rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
  data.resize(size);
  return {rc, type, data};
}

std::vector<std::string> ValueNames(HKEY key) {
  std::vector<std::string> names;
  char name[256];
  for (DWORD i = 0;; ++i) {
    // Reset before each call, because the call overwrites length with the name's length.
    DWORD length = sizeof name;
    // Any nonzero result ends the list, whether ERROR_NO_MORE_ITEMS after the last name or another
    // error.
    if (RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr)) break;
    names.emplace_back(name, length);
  }
  return names;
}

std::vector<std::string> KeyNames(HKEY key) {
  std::vector<std::string> names;
  char name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof name;
    if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr)) break;
    names.emplace_back(name, length);
  }
  return names;
}

// Covers every predefined type, a type number with no name, zero-length data and the default value
// under the empty name.
TEST(Registry, ValuesOfEveryTypeReadBackWithTheSizeProtocol) {
  TestMachine machine;
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Próba"_cp);
  struct Case {
    std::string name;
    DWORD type;
    std::string data;
  } cases[] = {
      {"szöveg"_cp, REG_SZ, std::string("árvíz\0", 6)},
      {"kibontható"_cp, REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 9)},
      {"bináris"_cp, REG_BINARY, std::string("\x00\xFF\x10\x80", 4)},
      {"szám"_cp, REG_DWORD, std::string("\x2A\x00\x00\x80", 4)},
      {"lista", REG_MULTI_SZ, std::string("a\0bc\0\0", 6)},
      {"nagy", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
      {"saját típus"_cp, 0x12345, "valami"},
      {"üres"_cp, REG_BINARY, ""},
      {"", REG_SZ, std::string("alapérték\0"_cp.c_str(), 10)},
  };
  for (const auto& c : cases) ASSERT_EQ(Set(key, c.name, c.type, c.data), ERROR_SUCCESS) << c.name;
  for (const auto& c : cases) {
    Read r = Query(key, c.name);
    EXPECT_EQ(r.rc, ERROR_SUCCESS) << c.name;
    EXPECT_EQ(r.type, c.type) << c.name;
    EXPECT_EQ(r.data, c.data) << c.name;
  }
  // A 3-byte buffer for the 6-byte "árvíz" with its NUL gets ERROR_MORE_DATA, and size is set to
  // 6.
  char small[3];
  DWORD size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(key, "szöveg"_cp.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u) << "the size needed";
  EXPECT_EQ(RegQueryValueExA(key, "nincs", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Próba").rc, ERROR_FILE_NOT_FOUND) << "a path is no value name";
  RegCloseKey(key);
}

TEST(Registry, NamesCompareInEitherCaseKeepTheirCaseAndEnumerateInInsertionOrder) {
  TestMachine machine;
  HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vegyes\\Kis És Nagy"_cp);
  // Each value's data is its own name plus a NUL.
  for (auto name : {"Zöld"_cp, "alma"_cp, "ÉJJEL"_cp, "Bab"_cp}) SetText(key, name, name);
  // A name that differs only in case replaces "Zöld" rather than adding a fifth value.
  EXPECT_EQ(SetText(key, "ZÖLD"_cp, "újra"_cp), ERROR_SUCCESS);
  std::vector<std::string> expected = {"Zöld"_cp, "alma"_cp, "ÉJJEL"_cp, "Bab"_cp};
  EXPECT_EQ(ValueNames(key), expected) << "a value set again keeps its place and its name";
  EXPECT_EQ(Query(key, "zöld"_cp).data, std::string("újra\0"_cp.c_str(), 5));
  EXPECT_EQ(RegDeleteValueA(key, "éjjel"_cp.c_str()), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "éjjel"_cp.c_str()), ERROR_FILE_NOT_FOUND);
  for (auto name : {"Második", "első", "HARMADIK"}) RegCloseKey(Create(key, name));
  EXPECT_EQ(KeyNames(key), (std::vector<std::string>{"Második", "első", "HARMADIK"}));
  DWORD subKeys, maxSubKey, values, maxName, maxData;
  // After ÉJJEL is deleted: three subkeys, a longest subkey name of 8 (HARMADIK), a longest value
  // name of 4 (Zöld, alma) and largest data of 5 bytes ("újra" or "alma" with the NUL), so the
  // data size counts the terminating NUL.
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values, &maxName, &maxData,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 3u);
  EXPECT_EQ(maxSubKey, 8u);
  EXPECT_EQ(values, 3u);
  EXPECT_EQ(maxName, 4u);
  EXPECT_EQ(maxData, 5u);
  HKEY again = Open(HKEY_LOCAL_MACHINE, "software\\VEGYES\\kis és nagy"_cp);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(KeyNames(again).size(), 3u);
  // A 4-character buffer is too small for the first subkey name, Második; index 3 is one past the
  // three subkeys.
  char name[4];
  DWORD length = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(again, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  length = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(again, 3, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(again);
  RegCloseKey(key);
}

TEST(Registry, AccessRightsOfAHandleAreEnforced) {
  TestMachine machine;
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Jogok\\Van"));
  HKEY reader = Open(HKEY_CURRENT_USER, "Software\\Jogok", KEY_READ);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(SetText(reader, "x", "y"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueA(reader, "x"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(reader, "Van"), ERROR_ACCESS_DENIED);
  HKEY created = nullptr;
  EXPECT_EQ(RegCreateKeyExA(reader, "Uj", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
            ERROR_ACCESS_DENIED);
  // A KEY_READ parent still opens an existing child through RegCreateKeyExA; only making a new key
  // is refused.
  EXPECT_EQ(RegCreateKeyExA(reader, "Van", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr), ERROR_SUCCESS)
      << "an existing key opens";
  RegCloseKey(created);
  HKEY writer = Open(HKEY_CURRENT_USER, "Software\\Jogok", KEY_WRITE);
  EXPECT_EQ(SetText(writer, "x", "y"), ERROR_SUCCESS);
  // A KEY_WRITE handle cannot read back what it wrote, while the KEY_READ handle sees the value at
  // once.
  EXPECT_EQ(Query(writer, "x").rc, ERROR_ACCESS_DENIED);
  EXPECT_EQ(Query(reader, "x").rc, ERROR_SUCCESS);
  HKEY queryOnly = Open(HKEY_CURRENT_USER, "Software\\Jogok", KEY_QUERY_VALUE);
  char name[64];
  DWORD length = sizeof name;
  // KEY_QUERY_VALUE alone does not allow enumerating subkeys.
  EXPECT_EQ(RegEnumKeyExA(queryOnly, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  for (HKEY k : {reader, writer, queryOnly}) EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  // Once closed, the handle is invalid both for closing again and for use.
  EXPECT_EQ(RegCloseKey(reader), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SetText(reader, "x", "y"), ERROR_INVALID_HANDLE);
}

TEST(Registry, KeysAreCreatedOpenedAndDeleted) {
  TestMachine machine;
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\A\\B\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  HKEY same = nullptr;
  // A lowercase path with a trailing backslash reaches the same key, reported as
  // REG_OPENED_EXISTING_KEY.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "software\\a\\b\\c\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &same,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(same);
  // A leading or doubled backslash is a bad path; the empty path opens the root itself.
  struct Case {
    const char* path;
    LONG rc;
  } opens[] = {{"Software\\A\\B", ERROR_SUCCESS},
               {"Software\\A\\Nincs", ERROR_FILE_NOT_FOUND},
               {"\\Software\\A", ERROR_BAD_PATHNAME},
               {"Software\\\\A", ERROR_BAD_PATHNAME},
               {"", ERROR_SUCCESS}};
  for (const auto& c : opens) {
    HKEY opened = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, c.path, 0, KEY_READ, &opened), c.rc) << c.path;
    if (opened) RegCloseKey(opened);
  }
  HKEY a = Open(HKEY_CURRENT_USER, "Software\\A", KEY_ALL_ACCESS);
  // C has to be deleted before B can be.
  EXPECT_EQ(RegDeleteKeyA(a, "B"), ERROR_ACCESS_DENIED) << "a key with subkeys stays";
  EXPECT_EQ(RegDeleteKeyA(a, "B\\C"), ERROR_SUCCESS);
  // The handle opened at creation is still valid as a handle but now reports ERROR_KEY_DELETED.
  EXPECT_EQ(SetText(key, "x", "y"), ERROR_KEY_DELETED) << "a handle of a deleted key";
  EXPECT_EQ(RegDeleteKeyA(a, "B\\C"), ERROR_FILE_NOT_FOUND);
  // Subkey names given to RegDeleteKeyA also match in either case.
  EXPECT_EQ(RegDeleteKeyA(a, "b"), ERROR_SUCCESS);
  EXPECT_EQ(KeyNames(a), std::vector<std::string>{});
  RegCloseKey(key);
  RegCloseKey(a);
}

TEST(Registry, ClassesRootIsTheMachinesClassesKey) {
  TestMachine machine;
  // Written through HKEY_CLASSES_ROOT and read through HKEY_LOCAL_MACHINE\SOFTWARE\Classes, with
  // the GUID in lowercase.
  HKEY clsid = Create(HKEY_CLASSES_ROOT, "CLSID\\{11111111-2B8D-44AF-82FA-F86E57899FB8}");
  SetText(clsid, "", "Tessaline");
  RegCloseKey(clsid);
  HKEY same = Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\CLSID\\{11111111-2b8d-44af-82fa-f86e57899fb8}");
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(Query(same, "").data, std::string("Tessaline\0", 10));
  RegCloseKey(same);
}

TEST(Registry, EachUserHasItsOwnCurrentUserKey) {
  TestMachine machine;
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Saját"_cp);
  SetText(key, "kié"_cp, "első"_cp);
  RegCloseKey(key);
  // VANDREL_USER selects the current user, so HKEY_CURRENT_USER now shows another user's tree.
  // Unsetting it returns to the first user, whose value is then found by a name in capitals.
  setenv("VANDREL_USER", "Kovács Péter", 1);
  EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Saját"_cp), nullptr);
  HKEY international = Open(HKEY_CURRENT_USER, "Control Panel\\International");
  EXPECT_NE(international, nullptr) << "a new user starts with the default settings";
  RegCloseKey(international);
  unsetenv("VANDREL_USER");
  key = Open(HKEY_CURRENT_USER, "Software\\Saját"_cp);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(Query(key, "KIÉ"_cp).data, std::string("első\0"_cp.c_str(), 5));
  RegCloseKey(key);
}

TEST(Registry, TestHooksCountOpensAndFailChosenKeys) {
  TestMachine machine;
  namespace hooks = vandrel::registry_testing;
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Horog\\Ag"));
  // Counting starts here, so the Create above is not included.
  hooks::ResetOpenCount();
  HKEY a = Open(HKEY_CURRENT_USER, "Software\\Horog");
  HKEY b = Open(a, "Ag", KEY_ALL_ACCESS);
  EXPECT_EQ(hooks::OpenCount(), 2u);
  // The failing path is given in mixed case with the root's name, and it matches both the open
  // relative to a and the create through HKEY_CURRENT_USER.
  hooks::FailKey("hkey_current_user\\software\\HOROG\\ag", ERROR_ACCESS_DENIED);
  HKEY failed = nullptr;
  EXPECT_EQ(RegOpenKeyExA(a, "Ag", 0, KEY_READ, &failed), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Horog\\Ag", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &failed,
                            nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(failed, nullptr);
  EXPECT_EQ(SetText(b, "x", "y"), ERROR_SUCCESS) << "a handle opened before still works";
  hooks::ClearKeyFailures();
  EXPECT_EQ(RegOpenKeyExA(a, "Ag", 0, KEY_READ, &failed), ERROR_SUCCESS);
  // Failed attempts count too: the two opens before, the failed open, the failed create and this
  // open make 5.
  EXPECT_EQ(hooks::OpenCount(), 5u);
  for (HKEY k : {a, b, failed}) RegCloseKey(k);
}

TEST(RegistryAcrossProcesses, AWriteOfOneProcessIsReadByAnotherAtOnce) {
  TestMachine machine;
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Kozos"_cp);
  SetText(key, "Érték"_cp, "régi"_cp);
  EXPECT_EQ(Query(key, "Érték"_cp).data, std::string("régi\0"_cp.c_str(), 5));
  // A child process writes each value while this process keeps its handle open, and the value is
  // then read through that handle.
  for (std::string text : {"második", "harmadik ő"}) {
    EXPECT_EQ(testing_support::RunProgram(kHelper, {"set", "Software\\Kozos", "érték", text}), 0);
    EXPECT_EQ(Query(key, "Érték"_cp).data, cp1250::FromUtf8(text) + '\0') << "no value is cached";
  }
  SetText(key, "Érték"_cp, "negyedik"_cp);
  std::string output;
  // The child reads with the name in capitals and prints the data followed by a newline.
  EXPECT_EQ(testing_support::RunProgram(kHelper, {"get", "Software\\Kozos", "ÉRTÉK"}, &output), 0);
  EXPECT_EQ(output, "negyedik\n");
  RegCloseKey(key);
}

TEST(RegistryAcrossProcesses, EightWritersAtOnceLeaveEveryValueAndAnIntactDatabase) {
  TestMachine machine;
  constexpr int kWriters = 8, kValues = 200;
  {
    // Scoped so that all writers are waited for and their ChildProcess objects destroyed before
    // any value is read.
    std::vector<std::unique_ptr<testing_support::ChildProcess>> writers;
    // Writer i stores kValues REG_DWORD values named w<i>_<v>, each holding v; all eight run at
    // the same time.
    for (int i = 0; i < kWriters; ++i)
      writers.push_back(std::make_unique<testing_support::ChildProcess>(
          kHelper, std::vector<std::string>{"write-values", "Software\\Terheles", "w" + std::to_string(i) + "_",
                                            std::to_string(kValues)}));
    for (auto& writer : writers) EXPECT_EQ(writer->Wait(), 0);
  }
  HKEY key = Open(HKEY_CURRENT_USER, "Software\\Terheles");
  ASSERT_NE(key, nullptr);
  for (int i = 0; i < kWriters; ++i)
    for (int v = 0; v < kValues; ++v) {
      Read r = Query(key, "w" + std::to_string(i) + "_" + std::to_string(v));
      ASSERT_EQ(r.rc, ERROR_SUCCESS) << i << " " << v;
      EXPECT_EQ(r.type, REG_DWORD);
      // The expected bytes are v's own four bytes in this machine's byte order.
      EXPECT_EQ(r.data, std::string(reinterpret_cast<const char*>(&v), 4));
    }
  EXPECT_EQ(ValueNames(key).size(), size_t(kWriters * kValues));
  RegCloseKey(key);
  // Reads the user's hive database directly. SQLite's integrity check must print ok, and the vals
  // table must hold 1600 rows whose names begin with the byte of the letter w.
  EXPECT_EQ(testing_support::SqliteIntegrityAndCount(vandrel::UserHivePath(vandrel::CurrentUserName()),
                                                     "SELECT count(*) FROM vals WHERE hex(name) LIKE '77%'"),
            "ok\n" + std::to_string(kWriters * kValues) + "\n");
}

}  // namespace
