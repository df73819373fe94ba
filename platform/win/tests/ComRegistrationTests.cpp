// Registration of the COM test server's classes and activation through the registry.

#include <win/atl.h>
#include <win/registry.h>

#include <gtest/gtest.h>

#include <string>

#include "comlib/TestComInterfaces.h"
#include "jvxtest/TempDir.h"

using namespace jvxwin;

namespace {

typedef HRESULT(WINAPI* PFN_DLLINSTALL)(BOOL, LPCWSTR);
typedef HRESULT(WINAPI* PFN_DLLREGISTER)();

std::u16string Text(HKEY root, const std::u16string& key, LPCWSTR name) {
  char16_t buf[1024];
  DWORD cb = sizeof buf;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buf, &cb) != ERROR_SUCCESS) {
    return u"<none>";
  }
  return buf;
}

class ComRegistration : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    const std::string path = JVX_TEST_BINARY_DIR "/comtest/comTest64.dll";
    m_hModule = LoadLibraryW(std::u16string(path.begin(), path.end()).c_str());
    ASSERT_NE(m_hModule, nullptr);
  }
  void TearDown() override { FreeLibrary(m_hModule); }
  HMODULE m_hModule = nullptr;
};

const std::u16string kClassKey =
    u"Software\\Classes\\CLSID\\{6A0F3E21-7C55-4B8E-9D1A-2F4C8B6E0A01}";

TEST_F(ComRegistration, PerUserInstallWritesTheUsersClassesAndActivates) {
  auto pfnInstall = JvxProcAddress<PFN_DLLINSTALL>(m_hModule, "DllInstall");
  ASSERT_NE(pfnInstall, nullptr);
  ASSERT_EQ(pfnInstall(TRUE, u"USER"), S_OK);

  EXPECT_EQ(Text(HKEY_CURRENT_USER, kClassKey, nullptr), u"Greeter Class");
  EXPECT_EQ(Text(HKEY_CURRENT_USER, kClassKey + u"\\InprocServer32", u"ThreadingModel"),
            u"Apartment");
  EXPECT_EQ(Text(HKEY_CURRENT_USER, kClassKey + u"\\ProgID", nullptr), u"comTest.Greeter.1");
  EXPECT_EQ(Text(HKEY_CURRENT_USER, kClassKey + u"\\TypeLib", nullptr),
            u"{6A0F3E21-7C55-4B8E-9D1A-2F4C8B6E0A10}");
  EXPECT_EQ(Text(HKEY_CURRENT_USER, u"Software\\Classes\\comTest.Greeter\\CurVer", nullptr),
            u"comTest.Greeter.1");
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kClassKey, nullptr), u"<none>");
  // Classes without a registration are not written.
  EXPECT_EQ(Text(HKEY_CURRENT_USER,
                 u"Software\\Classes\\CLSID\\{6A0F3E21-7C55-4B8E-9D1A-2F4C8B6E0A02}", nullptr),
            u"<none>");

  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"comTest.Greeter", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_TestGreeter));
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_TestGreeter, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"comTest.Greeter.1");
  CoTaskMemFree(progId);

  {
    CComPtr<ITestGreeter> spGreeter;
    ASSERT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestGreeter,
                               reinterpret_cast<void**>(&spGreeter)),
              S_OK);
    CComBSTR out;
    ASSERT_EQ(spGreeter->Greet(CComBSTR(u"registry"), VARIANT_FALSE, &out), S_OK);
    EXPECT_TRUE(out == u"Hello, registry");
  }
  EXPECT_TRUE(FreeLibrary(m_hModule));  // the reference CoCreateInstance kept

  ASSERT_EQ(pfnInstall(FALSE, u"user"), S_OK);
  EXPECT_EQ(Text(HKEY_CURRENT_USER, kClassKey, nullptr), u"<none>");
  EXPECT_EQ(CLSIDFromProgID(u"comTest.Greeter", &clsid), CO_E_CLASSSTRING);
  void* pv = reinterpret_cast<void*>(1);
  EXPECT_EQ(
      CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestGreeter, &pv),
      REGDB_E_CLASSNOTREG);
  EXPECT_EQ(pv, nullptr);
}

TEST_F(ComRegistration, MachineRegistrationAndACommandLineThatOnlyStartsWithUser) {
  auto pfnInstall = JvxProcAddress<PFN_DLLINSTALL>(m_hModule, "DllInstall");
  ASSERT_EQ(pfnInstall(TRUE, u"users"), S_OK);
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kClassKey, nullptr), u"Greeter Class");
  EXPECT_EQ(Text(HKEY_CURRENT_USER, kClassKey, nullptr), u"<none>");
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, u"CLSID\\{6A0F3E21-7C55-4B8E-9D1A-2F4C8B6E0A01}", nullptr),
            u"Greeter Class");

  auto pfnUnregister = JvxProcAddress<PFN_DLLREGISTER>(m_hModule, "DllUnregisterServer");
  ASSERT_EQ(pfnUnregister(), S_OK);
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kClassKey, nullptr), u"<none>");
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, u"Software\\Classes\\comTest.Greeter.1", nullptr), u"<none>");
}

}  // namespace
