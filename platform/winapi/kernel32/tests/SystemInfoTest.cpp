/*
 * Checks the computer name, the user name, the Windows version and the user's format settings
 * against a TestMachine. Each test makes its own machine, whose registry starts from the default
 * machine text and changes when REGEDIT4 text is imported through Import. The buffer cases check
 * how each call counts the terminator in the sizes it reports.
 */
#include "platform/winapi/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/runtime/Cp1250.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Locale.h"
#include "platform/testing/TestMachine.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/Machine.h"
#include "platform/winapi/Registry.h"

namespace {

using testing_support::TestMachine;

// Fails the test with the importer's message when the text is refused.
void Import(const std::string& text) {
  std::string error;
  ASSERT_TRUE(vandrel::ImportRegistryText(text, error)) << error;
}

TEST(SystemInfo, ComputerNameComesFromTheRegistry) {
  TestMachine machine;
  char name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = sizeof name;
  ASSERT_TRUE(GetComputerNameA(name, &size));
  EXPECT_STREQ(name, "VANDREL-PC");
  // On success the size is the 10 characters of "VANDREL-PC" without the terminator. On overflow
  // it is 11, the size needed with the terminator.
  EXPECT_EQ(size, 10u);
  size = 5;
  EXPECT_FALSE(GetComputerNameA(name, &size));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(size, 11u);
  Import(
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName]\n"
      "\"ComputerName\"=\"IRODA-GÉP\"\n"_cp);
  size = sizeof name;
  ASSERT_TRUE(GetComputerNameA(name, &size));
  // The imported name comes back in CP1250, so the name is read from the registry at each call.
  EXPECT_EQ(std::string(name), "IRODA-GÉP"_cp);
}

TEST(SystemInfo, TheUserIsTheMachinesOrTheOneNamed) {
  TestMachine machine;
  char name[64];
  DWORD length = sizeof name;
  ASSERT_EQ(WNetGetUserA(nullptr, name, &length), ERROR_SUCCESS);
  EXPECT_EQ(std::string(name), "Felhasználó"_cp);
  length = 3;
  EXPECT_EQ(WNetGetUserA(nullptr, name, &length), ERROR_MORE_DATA);
  // "Felhasználó" is 11 CP1250 bytes, so the length asked for is 12 with the terminator.
  EXPECT_EQ(length, 12u);
  length = sizeof name;
  EXPECT_EQ(WNetGetUserA("X:", name, &length), ERROR_NOT_CONNECTED);
  // The variable overrides the registry for GetUserNameA. Its UTF-8 value comes back in CP1250, 12
  // bytes plus the terminator. It is unset afterwards so the rest of the test, and later tests,
  // see the registry again.
  setenv("VANDREL_USER", "Kovács Péter", 1);
  DWORD size = sizeof name;
  ASSERT_TRUE(GetUserNameA(name, &size));
  EXPECT_EQ(std::string(name), "Kovács Péter"_cp);
  EXPECT_EQ(size, 13u) << "with the terminator";
  unsetenv("VANDREL_USER");
  Import(
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon]\n"
      "\"DefaultUserName\"=\"Nagy Anna\"\n");
  length = sizeof name;
  ASSERT_EQ(WNetGetUserA(nullptr, name, &length), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Nagy Anna");
}

// The cases run in order on one machine, each import building on the last. An empty script leaves
// the XP defaults, "=-" deletes a value so the service pack reads empty, and deleting the Windows
// NT key switches to the 9x family.
TEST(SystemInfo, WindowsVersionOfEitherFamily) {
  TestMachine machine;
  struct Case {
    std::string script;
    DWORD platform, major, minor, build;
    std::string csd;
  } cases[] = {
      {"", VER_PLATFORM_WIN32_NT, 5, 1, 2600, "Service Pack 2"},
      {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\n\"CurrentVersion\"=\"5.0\"\n"
       "\"CurrentBuildNumber\"=\"2195\"\n\"CSDVersion\"=-\n",
       VER_PLATFORM_WIN32_NT, 5, 0, 2195, ""},
      {"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT]\n"
       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n\"VersionNumber\"=\"4.10.2222\"\n"
       "\"SubVersionNumber\"=\" A \"\n",
       VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040A08AE, " A "},
      {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n\"VersionNumber\"=\"4.90.3000\"\n"
       "\"SubVersionNumber\"=-\n",
       VER_PLATFORM_WIN32_WINDOWS, 4, 90, 0x045A0BB8, ""},
  };
  // A 9x build packs major, minor and build: 4.10.2222 gives 0x04<<24 | 0x0A<<16 | 0x08AE =
  // 0x040A08AE, and 4.90.3000 gives 0x045A0BB8. SubVersionNumber keeps its blanks.
  for (const auto& c : cases) {
    Import("REGEDIT4\n" + c.script);
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, c.platform) << c.script;
    EXPECT_EQ(info.dwMajorVersion, c.major) << c.script;
    EXPECT_EQ(info.dwMinorVersion, c.minor) << c.script;
    EXPECT_EQ(info.dwBuildNumber, c.build) << c.script;
    EXPECT_EQ(std::string(info.szCSDVersion), c.csd) << c.script;
  }
  OSVERSIONINFOA small{};
  // 20 is smaller than the structure, so the call refuses with ERROR_INSUFFICIENT_BUFFER.
  small.dwOSVersionInfoSize = 20;
  EXPECT_FALSE(GetVersionExA(&small));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

}  // namespace

namespace {

TEST(UserLocale, TheUsersInternationalSettingsOverrideTheDefaults) {
  testing_support::TestMachine machine;
  // The built-in defaults are taken as the Hungarian baseline. Starting the default machine then
  // applies its user's International settings, which must equal them.
  ResetFormatSettings();
  TFormatSettings hungarian = FormatSettings();
  vandrel::StartMachine();
  EXPECT_EQ(FormatSettings().ShortDateFormat, hungarian.ShortDateFormat) << "the default machine is Hungarian";
  EXPECT_EQ(FormatSettings().LongTimeFormat, hungarian.LongTimeFormat);
  EXPECT_EQ(FormatSettings().ShortTimeFormat, hungarian.ShortTimeFormat);
  EXPECT_EQ(FormatSettings().ThousandSeparator, hungarian.ThousandSeparator);
  std::string error;
  ASSERT_TRUE(
      vandrel::ImportRegistryText("REGEDIT4\n[HKEY_CURRENT_USER\\Control Panel\\International]\n"
                                  "\"sShortDate\"=\"dd/MM/yyyy\"\n\"sTimeFormat\"=\"HH.mm.ss\"\n"
                                  "\"sDate\"=\"/\"\n\"sTime\"=\".\"\n\"sDecimal\"=\".\"\n\"sThousand\"=\",\"\n",
                                  error));
  // The short time format is derived from sTimeFormat by dropping the seconds, so "HH.mm.ss" gives
  // "HH.mm".
  vandrel::ApplyUserLocale();
  EXPECT_EQ(FormatSettings().ShortDateFormat, "dd/MM/yyyy");
  EXPECT_EQ(FormatSettings().LongTimeFormat, "HH.mm.ss");
  EXPECT_EQ(FormatSettings().ShortTimeFormat, "HH.mm");
  EXPECT_EQ(FormatSettings().DateSeparator, '/');
  EXPECT_EQ(FormatSettings().TimeSeparator, '.');
  EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
  EXPECT_EQ(FormatSettings().ThousandSeparator, ',');
  // 7 March 2005, 14:30:15, formatted with the new day-first date and the dot time separator.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2005, 3, 7) + EncodeTime(14, 30, 15, 0)), "07/03/2005 14.30.15");
  ResetFormatSettings();
}

}  // namespace
