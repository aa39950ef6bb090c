// "InternetExplorer.Application" on the default machine: each new instance is a new browser window that the
// process keeps after its creator lets go of it, answers the automation members by name, and closes with
// the windows it opened when the host closes them all.
#include <gtest/gtest.h>

#include "platform/browser/ExplorerWindows.h"
#include "platform/com/ClassTable.h"
#include "platform/com/LateBinding.h"
#include "platform/com/OleError.h"
#include "platform/testing/TestMachine.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/Registry.h"

namespace {

using browser::CloseExplorerWindows;
using browser::ExplorerWindows;

class ExplorerApplication : public ::testing::Test {
 protected:
  void SetUp() override { CoInitialize(nullptr); }
  void TearDown() override {
    CloseExplorerWindows();
    CoUninitialize();
  }
  testing_support::TestMachine machine_;
};

TEST_F(ExplorerApplication, EachInstanceIsANewWindowThatOutlivesItsCreatorUntilTheHostClosesIt) {
  {
    ComPtr<IDispatch> first = CreateOleObject("InternetExplorer.Application");
    EXPECT_FALSE(GetDispatchProperty(first.Get(), "Visible").AsBool()) << "hidden until asked";
    SetDispatchProperty(first.Get(), "Visible", OleVariant(true));
    EXPECT_TRUE(GetDispatchProperty(first.Get(), "Visible").AsBool());
    CallDispatchMethod(first.Get(), "Navigate", {OleVariant(std::string("about:blank"))});
    ComPtr<IDispatch> second = CreateOleObject("InternetExplorer.Application");
    EXPECT_NE(first.Get(), second.Get());
    // Flags 1: the instance opens the address in a window of its own.
    CallDispatchMethod(second.Get(), "Navigate", {OleVariant(std::string("about:blank#uj")), OleVariant(int32_t(1))});
    ComPtr<IDispatch> third = CreateOleObject("InternetExplorer.Application");
    CallDispatchMethod(third.Get(), "Quit");
  }
  ASSERT_EQ(ExplorerWindows().size(), 2u) << "the creators let go; the windows stay, but the one that quit";
  ExplorerWindows()[0]->RunPending();
  EXPECT_EQ(ExplorerWindows()[0]->Location(), "about:blank");
  auto addresses = CloseExplorerWindows();
  EXPECT_EQ(addresses, (std::vector<std::vector<std::string>>{{"about:blank"}, {"about:blank#uj"}}));
  EXPECT_TRUE(ExplorerWindows().empty());
  EXPECT_TRUE(CloseExplorerWindows().empty());
}

TEST_F(ExplorerApplication, AMachineWithoutTheClassNamesNoObject) {
  ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "InternetExplorer.Application\\CLSID"), ERROR_SUCCESS);
  try {
    CreateOleObject("InternetExplorer.Application");
    ADD_FAILURE() << "created";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.Message(), "Invalid class string");
  }
  EXPECT_TRUE(ExplorerWindows().empty());
}

}  // namespace
