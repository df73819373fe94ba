// Registration of the COM test server's classes and activation through the registry.

#include <win/atl.h>
#include <win/comreg.h>
#include <win/registry.h>

#include <gtest/gtest.h>

#include <string>

#include "comlib/TestComInterfaces.h"
#include "jvxtest/TempDir.h"

using namespace jvxwin;

namespace {

// Drives the registration exports of a COM test DLL and the registration functions from the comreg
// header, then reads the registry back to see what was written and removed. One fixture loads the
// DLL and reaches its exports by name; the other calls the registration functions directly.
// Results pass through two small readers, Text for string values and KeyExists for bare keys, and
// both report a failed read as an ordinary value, so absence can be tested like presence. The
// tests pair registration with removal, checking the user's and the machine's hive separately
// because the merged classes root would hide which one was written.
typedef HRESULT(WINAPI* PFN_DLLINSTALL)(BOOL, LPCWSTR);
typedef HRESULT(WINAPI* PFN_DLLREGISTER)();

std::u16string Text(HKEY root, const std::u16string& key, LPCWSTR name) {
  char16_t buf[1024];
  // RegGetValueW counts bytes, not characters: 1024 UTF-16 units are 2048 bytes, terminator
  // included.
  DWORD cb = sizeof buf;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buf, &cb) != ERROR_SUCCESS) {
    return u"<none>";
  }
  return buf;
}

// Holds one reference on the server DLL for the length of a test, so entry points fetched from
// m_hModule stay callable until TearDown.
class ComRegistration : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    const std::string path = JVX_TEST_BINARY_DIR "/comtest/comTest64.dll";
    // The path is widened byte by byte, which is right for ASCII paths.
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
  // The scope word is given in upper case here and in lower case for the removal below; both must
  // select the user's hive.
  ASSERT_EQ(pfnInstall(TRUE, u"USER"), S_OK);

  EXPECT_EQ(Text(HKEY_CURRENT_USER, kClassKey, nullptr), u"Greeter Class");
  EXPECT_EQ(Text(HKEY_CURRENT_USER, kClassKey + u"\\InprocServer32", u"ThreadingModel"),
            u"Apartment");
  EXPECT_EQ(Text(HKEY_CURRENT_USER, kClassKey + u"\\ProgID", nullptr), u"comTest.Greeter.1");
  EXPECT_EQ(Text(HKEY_CURRENT_USER, kClassKey + u"\\TypeLib", nullptr),
            u"{6A0F3E21-7C55-4B8E-9D1A-2F4C8B6E0A10}");
  EXPECT_EQ(Text(HKEY_CURRENT_USER, u"Software\\Classes\\comTest.Greeter\\CurVer", nullptr),
            u"comTest.Greeter.1");
  // The user's install must leave the machine hive alone. Reading HKEY_CLASSES_ROOT could not show
  // this, since it merges both.
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kClassKey, nullptr), u"<none>");
  // Classes without a registration are not written.
  EXPECT_EQ(Text(HKEY_CURRENT_USER,
                 u"Software\\Classes\\CLSID\\{6A0F3E21-7C55-4B8E-9D1A-2F4C8B6E0A02}", nullptr),
            u"<none>");

  CLSID clsid{};
  // The name without a version leads to the class, while the reverse lookup below returns the
  // versioned name, comTest.Greeter.1.
  ASSERT_EQ(CLSIDFromProgID(u"comTest.Greeter", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_TestGreeter));
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_TestGreeter, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"comTest.Greeter.1");
  // ProgIDFromCLSID allocates the string with the COM allocator and the caller must free it.
  CoTaskMemFree(progId);

  {
    // The scope releases the object and its string before the module reference taken by the
    // activation is given back.
    CComPtr<ITestGreeter> spGreeter;
    ASSERT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestGreeter,
                               reinterpret_cast<void**>(&spGreeter)),
              S_OK);
    CComBSTR out;
    ASSERT_EQ(spGreeter->Greet(CComBSTR(u"registry"), VARIANT_FALSE, &out), S_OK);
    EXPECT_TRUE(out == u"Hello, registry");
  }
  // The reference from SetUp must remain, because pfnInstall is called again below and TearDown
  // frees the module once more.
  EXPECT_TRUE(FreeLibrary(m_hModule));  // the reference CoCreateInstance kept

  ASSERT_EQ(pfnInstall(FALSE, u"user"), S_OK);
  EXPECT_EQ(Text(HKEY_CURRENT_USER, kClassKey, nullptr), u"<none>");
  EXPECT_EQ(CLSIDFromProgID(u"comTest.Greeter", &clsid), CO_E_CLASSSTRING);
  // Starts as a non-null value so that the null check afterwards proves the failing call cleared
  // it.
  void* pv = reinterpret_cast<void*>(1);
  EXPECT_EQ(
      CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestGreeter, &pv),
      REGDB_E_CLASSNOTREG);
  EXPECT_EQ(pv, nullptr);
}

TEST_F(ComRegistration, MachineRegistrationAndACommandLineThatOnlyStartsWithUser) {
  auto pfnInstall = JvxProcAddress<PFN_DLLINSTALL>(m_hModule, "DllInstall");
  // "users" begins with "user" but is a different word, so the install must go to the machine
  // hive. A prefix comparison would wrongly choose the user's.
  ASSERT_EQ(pfnInstall(TRUE, u"users"), S_OK);
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kClassKey, nullptr), u"Greeter Class");
  EXPECT_EQ(Text(HKEY_CURRENT_USER, kClassKey, nullptr), u"<none>");
  // With no entry under the user, the merged view shows the machine's. Paths under this root leave
  // out Software\Classes.
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, u"CLSID\\{6A0F3E21-7C55-4B8E-9D1A-2F4C8B6E0A01}", nullptr),
            u"Greeter Class");

  auto pfnUnregister = JvxProcAddress<PFN_DLLREGISTER>(m_hModule, "DllUnregisterServer");
  ASSERT_EQ(pfnUnregister(), S_OK);
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kClassKey, nullptr), u"<none>");
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, u"Software\\Classes\\comTest.Greeter.1", nullptr), u"<none>");
}

// The application id, type library and interface keys a module writes besides its classes.
class ComRegistryKeys : public jvxtest::PrefixTest {};

// The three ids differ in their last byte alone: 0x20, 0x21 and 0x22.
constexpr GUID kAppId = {0x6A0F3E21,
                         0x7C55,
                         0x4B8E,
                         {0x9D, 0x1A, 0x2F, 0x4C, 0x8B, 0x6E, 0x0A, 0x20}};
constexpr GUID kLibId = {0x6A0F3E21,
                         0x7C55,
                         0x4B8E,
                         {0x9D, 0x1A, 0x2F, 0x4C, 0x8B, 0x6E, 0x0A, 0x21}};
constexpr GUID kIid = {0x6A0F3E21,
                       0x7C55,
                       0x4B8E,
                       {0x9D, 0x1A, 0x2F, 0x4C, 0x8B, 0x6E, 0x0A, 0x22}};
// The text forms are written by hand and must be changed together with the GUIDs above. The first
// two bytes of the final array form the fourth group, 9D1A, and the other six the last group.
const std::u16string kAppIdText = u"{6A0F3E21-7C55-4B8E-9D1A-2F4C8B6E0A20}";
const std::u16string kLibKey =
    u"Software\\Classes\\TypeLib\\{6A0F3E21-7C55-4B8E-9D1A-2F4C8B6E0A21}";
const std::u16string kIidKey =
    u"Software\\Classes\\Interface\\{6A0F3E21-7C55-4B8E-9D1A-2F4C8B6E0A22}";

bool KeyExists(HKEY root, const std::u16string& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(h);
  return true;
}

TEST_F(ComRegistryKeys, TheApplicationIdStaysWhenTheModuleEntryGoes) {
  for (const bool bPerUser : {true, false}) {
    SCOPED_TRACE(bPerUser ? "per user" : "machine");
    const HKEY root = bPerUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    ASSERT_EQ(RegisterAppId(kAppId, u"comTest", u"comTest.DLL", bPerUser), S_OK);
    EXPECT_EQ(Text(root, u"Software\\Classes\\AppID\\" + kAppIdText, nullptr), u"comTest");
    EXPECT_EQ(Text(root, u"Software\\Classes\\AppID\\comTest.DLL", u"AppID"), kAppIdText);

    // Removal is given the module name and not the id, so the key named after the id keeps its
    // text.
    ASSERT_EQ(UnregisterAppId(u"comTest.DLL", bPerUser), S_OK);
    EXPECT_FALSE(KeyExists(root, u"Software\\Classes\\AppID\\comTest.DLL"));
    EXPECT_EQ(Text(root, u"Software\\Classes\\AppID\\" + kAppIdText, nullptr), u"comTest");
    // Removing again finds nothing, which is no error.
    EXPECT_EQ(UnregisterAppId(u"comTest.DLL", bPerUser), S_OK);
  }
  // A missing module name is refused, whether it is null on registering or empty on removal.
  EXPECT_EQ(RegisterAppId(kAppId, u"comTest", nullptr, true), E_INVALIDARG);
  EXPECT_EQ(UnregisterAppId(u"", true), E_INVALIDARG);
}

TEST_F(ComRegistryKeys, ATypeLibraryVersionAndItsKeyGoOnceNoVersionIsLeft) {
  // The locale is passed as a number but its key is named in hexadecimal without a prefix: 1033 is
  // 0x409, hence the "409" key read below. Locale 0 gives "0".
  ASSERT_EQ(RegisterTypeLibrary(kLibId, 1, 0, 1033, u"comTest 1.0 Type Library",
                                u"/opt/comTest/comTest.DLL", 0, u"/opt/comTest", true),
            S_OK);
  ASSERT_EQ(RegisterTypeLibrary(kLibId, 2, 1, 0, u"comTest 2.1", u"/opt/comTest/comTest2.DLL", 4,
                                u"/opt/comTest", true),
            S_OK);
  EXPECT_EQ(Text(HKEY_CURRENT_USER, kLibKey + u"\\1.0", nullptr), u"comTest 1.0 Type Library");
  EXPECT_EQ(Text(HKEY_CURRENT_USER, kLibKey + u"\\1.0\\FLAGS", nullptr), u"0");
  EXPECT_EQ(Text(HKEY_CURRENT_USER, kLibKey + u"\\1.0\\HELPDIR", nullptr), u"/opt/comTest");
  EXPECT_EQ(Text(HKEY_CURRENT_USER, kLibKey + u"\\1.0\\409\\win64", nullptr),
            u"/opt/comTest/comTest.DLL");
  EXPECT_EQ(Text(HKEY_CURRENT_USER, kLibKey + u"\\2.1\\FLAGS", nullptr), u"4");
  EXPECT_EQ(Text(HKEY_CURRENT_USER, kLibKey + u"\\2.1\\0\\win64", nullptr),
            u"/opt/comTest/comTest2.DLL");
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kLibKey));

  // Removing 1.0 must not touch 2.1. The library's own key may go only with its last version,
  // which the next removal checks.
  ASSERT_EQ(UnregisterTypeLibrary(kLibId, 1, 0, true), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kLibKey + u"\\1.0"));
  EXPECT_EQ(Text(HKEY_CURRENT_USER, kLibKey + u"\\2.1", nullptr), u"comTest 2.1");
  ASSERT_EQ(UnregisterTypeLibrary(kLibId, 2, 1, true), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kLibKey));
  EXPECT_EQ(UnregisterTypeLibrary(kLibId, 2, 1, true), S_OK);
  // A null library path is refused before anything is written: the library key, gone since the
  // last removal, must not reappear.
  EXPECT_EQ(RegisterTypeLibrary(kLibId, 1, 0, 1033, u"x", nullptr, 0, nullptr, true), E_INVALIDARG);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kLibKey));
}

TEST_F(ComRegistryKeys, AnInterfaceNamesItsProxyStubAndLibrary) {
  // The application id serves here as the proxy/stub class id, so its text is expected under
  // ProxyStubClsid32. The final false selects the machine hive.
  ASSERT_EQ(RegisterInterface(kIid, u"ITestThing", kAppId, kLibId, u"1.0", false), S_OK);
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kIidKey, nullptr), u"ITestThing");
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kIidKey + u"\\ProxyStubClsid32", nullptr), kAppIdText);
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kIidKey + u"\\TypeLib", nullptr),
            u"{6A0F3E21-7C55-4B8E-9D1A-2F4C8B6E0A21}");
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kIidKey + u"\\TypeLib", u"Version"), u"1.0");
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, u"Interface\\{6A0F3E21-7C55-4B8E-9D1A-2F4C8B6E0A22}", nullptr),
            u"ITestThing");

  ASSERT_EQ(UnregisterInterface(kIid, false), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kIidKey));
  // Removing an interface that is already gone succeeds, as it does for application ids and type
  // libraries.
  EXPECT_EQ(UnregisterInterface(kIid, false), S_OK);
}

}  // namespace
