// The add-in's module as the mail client loads it.

#include <gtest/gtest.h>
#include <win/module.h>

#include "TestSupport.h"

namespace calbridgetest {
namespace {

TEST(AddInModule, LoadsWithItsStateAndUnloads) {
  jvxtest::TempPrefix prefix;
  const std::u16string strPath = Wide(JVX_OUT_DIR "/x64/calBridge64.dll");
  HMODULE h = LoadLibraryW(strPath.c_str());
  ASSERT_NE(h, nullptr);
  using PFN = HRESULT(WINAPI*)();
  const PFN pfnCanUnload = JvxProcAddress<PFN>(h, "DllCanUnloadNow");
  ASSERT_NE(pfnCanUnload, nullptr);
  EXPECT_EQ(pfnCanUnload(), S_OK);
  // Its own global state, not this program's.
  EXPECT_EQ(calbridge::g_Global, nullptr);
  EXPECT_TRUE(FreeLibrary(h));
}

}  // namespace
}  // namespace calbridgetest
