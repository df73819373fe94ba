// The registry helper on a prefix of its own, the user-configuration values and the choice of
// the machine address among adapters.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <jvxtest/Cases.h>
#include <jvxtest/TempDir.h>
#include <win/registry.h>

#include "jvxkit/JvxFileName.h"
#include "jvxkit/RegistryHelper.h"
#include "registry/MachineInternal.h"

namespace {

using Jvx::CStringW;

// The path is relative to a root key, and the tests use it below both the current user and the
// local machine.
constexpr const char16_t* kHelperKey = u"Software\\JvxTest\\Helper";

// The file location policy is shared by the whole process. It is set to its defaults before and
// after each test, because a test that changes it would otherwise steer the registry lookups of
// later ones.
class RegistryHelperTest : public jvxtest::PrefixTest {
 protected:
  RegistryHelperTest() { Jvx::SetFileLocationPolicy(Jvx::FileLocationPolicy()); }
  ~RegistryHelperTest() override { Jvx::SetFileLocationPolicy(Jvx::FileLocationPolicy()); }

  // The stored type and byte count as they are, without the read helpers' additions.
  static DWORD TypeOf(HKEY root, const char16_t* key, const char16_t* name, DWORD* size) {
    HKEY opened = nullptr;
    // Both failures, a key that does not open and a value that is missing, give the same all-ones
    // result, which is no registry type. The caller's size is then left as it was.
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) {
      return 0xFFFFFFFFu;
    }
    DWORD type = REG_NONE;
    DWORD cb = 0;
    // With no data buffer the call reports only the type and the byte count.
    const LSTATUS status = RegQueryValueExW(opened, name, nullptr, &type, nullptr, &cb);
    // Closed before the status is looked at, so the handle is released on both ways out.
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS) {
      return 0xFFFFFFFFu;
    }
    *size = cb;
    return type;
  }
};

TEST_F(RegistryHelperTest, WritesAndReadsNumbersAndTexts) {
  // The helper answers 1 for success and 0 for failure, not a Windows status. The key does not
  // exist yet, so the write has to create it as well.
  ASSERT_EQ(CRegistryHelper::WriteReg(HKEY_CURRENT_USER, kHelperKey, u"n", DWORD{42}, 0), 1);
  ASSERT_EQ(CRegistryHelper::WriteReg(HKEY_CURRENT_USER, kHelperKey, u"t", CStringW(u"hello"), 0),
            1);
  DWORD n = 0;
  EXPECT_EQ(CRegistryHelper::ReadReg(HKEY_CURRENT_USER, kHelperKey, u"n", &n, 0), 1);
  EXPECT_EQ(n, 42u);
  // Starts with other text, so the check below proves that the read replaced it.
  CStringW text(u"old");
  EXPECT_EQ(CRegistryHelper::ReadReg(HKEY_CURRENT_USER, kHelperKey, u"t", text, 0), 1);
  EXPECT_EQ(text.GetCData(), u"hello");

  // Type mismatches fail: a text is no number and a number is no text.
  n = 7;
  EXPECT_EQ(CRegistryHelper::ReadReg(HKEY_CURRENT_USER, kHelperKey, u"t", &n, 0), 0);
  // A failed read leaves the caller's number alone, so a default put there beforehand survives.
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(CRegistryHelper::ReadReg(HKEY_CURRENT_USER, kHelperKey, u"n", text, 0), 0);
  EXPECT_EQ(CRegistryHelper::ReadReg(HKEY_CURRENT_USER, kHelperKey, u"missing", text, 0), 0);
  // A missing key gives the same 0 as a missing value.
  EXPECT_EQ(CRegistryHelper::ReadReg(HKEY_CURRENT_USER, u"Software\\NoSuchKey", u"n", &n, 0), 0);
}

TEST_F(RegistryHelperTest, OnlyPlainTextCountsAsText) {
  // The size passed below includes the terminator: seven units, 14 bytes.
  const char16_t expand[] = u"%TEMP%";
  ASSERT_EQ(
      RegSetKeyValueW(HKEY_CURRENT_USER, kHelperKey, u"x", REG_EXPAND_SZ, expand, sizeof(expand)),
      ERROR_SUCCESS);
  // The literal's own terminator follows the written one, which gives the double zero that ends a
  // REG_MULTI_SZ list: a, 0, b, 0, 0.
  const char16_t multi[] = u"a\0b\0";
  ASSERT_EQ(
      RegSetKeyValueW(HKEY_CURRENT_USER, kHelperKey, u"m", REG_MULTI_SZ, multi, sizeof(multi)),
      ERROR_SUCCESS);
  CStringW text;
  // The value exists and holds characters, yet it is refused by its type; nothing is expanded and
  // no first entry of a list is taken.
  EXPECT_EQ(CRegistryHelper::ReadReg(HKEY_CURRENT_USER, kHelperKey, u"x", text, 0), 0);
  EXPECT_EQ(CRegistryHelper::ReadReg(HKEY_CURRENT_USER, kHelperKey, u"m", text, 0), 0);
}

TEST_F(RegistryHelperTest, EmptyTextIsStoredWithoutData) {
  ASSERT_EQ(CRegistryHelper::WriteReg(HKEY_CURRENT_USER, kHelperKey, u"e", CStringW(), 0), 1);
  // A value other than zero, so that the zero checked below must come from the registry.
  DWORD size = 99;
  EXPECT_EQ(TypeOf(HKEY_CURRENT_USER, kHelperKey, u"e", &size), DWORD{REG_SZ});
  // Not even a terminator is stored, so code that reads the raw value must not count on finding
  // one.
  EXPECT_EQ(size, 0u);
  CStringW text(u"old");
  // The read succeeds and clears the old text. An empty value can thus be told from a missing one,
  // which gives 0.
  EXPECT_EQ(CRegistryHelper::ReadReg(HKEY_CURRENT_USER, kHelperKey, u"e", text, 0), 1);
  EXPECT_TRUE(text.IsEmpty());
}

TEST_F(RegistryHelperTest, BufferReadZeroesAndMayFillWithoutTerminator) {
  ASSERT_EQ(CRegistryHelper::WriteReg(HKEY_CURRENT_USER, kHelperKey, u"t", CStringW(u"abcd"), 0),
            1);
  char16_t buffer[8];
  // Fills the buffer with a non-zero pattern, so that any zero found later was put there by the
  // call.
  std::memset(buffer, 0x55, sizeof(buffer));
  ASSERT_EQ(CRegistryHelper::ReadReg(HKEY_CURRENT_USER, kHelperKey, u"t", buffer, 8, 0), 1);
  EXPECT_EQ(std::u16string(buffer), u"abcd");
  // The text and its terminator take units 0 to 4; the zero in the last unit shows that the rest
  // of the buffer was cleared too.
  EXPECT_EQ(buffer[7], 0);
  std::memset(buffer, 0x55, sizeof(buffer));
  // Unlike the number read, a failed buffer read does change the output: the old contents are
  // gone, so a default cannot be kept in the buffer.
  EXPECT_EQ(CRegistryHelper::ReadReg(HKEY_CURRENT_USER, kHelperKey, u"missing", buffer, 8, 0), 0);
  EXPECT_EQ(buffer[0], 0) << "zeroed before the read";
}

TEST_F(RegistryHelperTest, NullArgumentsFailAtOnce) {
  DWORD n = 0;
  CStringW text;
  char16_t buffer[4];
  EXPECT_EQ(CRegistryHelper::ReadReg(nullptr, kHelperKey, u"n", &n, 0), 0);
  EXPECT_EQ(CRegistryHelper::ReadReg(HKEY_CURRENT_USER, nullptr, u"n", &n, 0), 0);
  EXPECT_EQ(CRegistryHelper::ReadReg(HKEY_CURRENT_USER, kHelperKey, nullptr, text, 0), 0);
  // The cast selects the overload that reads a number.
  EXPECT_EQ(CRegistryHelper::ReadReg(HKEY_CURRENT_USER, kHelperKey, u"n",
                                     static_cast<DWORD*>(nullptr), 0),
            0);
  // The extra count argument selects the buffer overload, so this passes a null buffer.
  EXPECT_EQ(CRegistryHelper::ReadReg32And64(HKEY_LOCAL_MACHINE, kHelperKey, u"n", nullptr, 4, 0),
            0);
  EXPECT_EQ(CRegistryHelper::ReadReg32And64(HKEY_LOCAL_MACHINE, kHelperKey, nullptr, buffer, 4, 0),
            0);
  EXPECT_EQ(CRegistryHelper::WriteReg(HKEY_CURRENT_USER, nullptr, u"n", DWORD{1}, 0), 0);
  EXPECT_EQ(CRegistryHelper::DeleteValue(HKEY_CURRENT_USER, kHelperKey, nullptr, 0), 0);
  // This call returns a key handle, so its failure is a null handle and not 0 as with the others.
  EXPECT_EQ(CRegistryHelper::CreateKey(HKEY_CURRENT_USER, nullptr, 0), nullptr);
}

TEST_F(RegistryHelperTest, ViewsOfTheLocalMachine) {
  // On 64-bit Windows the machine's Software branch has a 32-bit and a 64-bit view, so one path
  // can name two separate keys. One value is written to each view, and a read that names the other
  // view must miss it.
  ASSERT_EQ(CRegistryHelper::WriteReg(HKEY_LOCAL_MACHINE, kHelperKey, u"only32",
                                      CStringW(u"thirty-two"), KEY_WOW64_32KEY),
            1);
  ASSERT_EQ(CRegistryHelper::WriteReg(HKEY_LOCAL_MACHINE, kHelperKey, u"v", CStringW(u"sixty-four"),
                                      KEY_WOW64_64KEY),
            1);
  CStringW text;
  EXPECT_EQ(
      CRegistryHelper::ReadReg(HKEY_LOCAL_MACHINE, kHelperKey, u"only32", text, KEY_WOW64_64KEY),
      0);
  EXPECT_EQ(
      CRegistryHelper::ReadReg(HKEY_LOCAL_MACHINE, kHelperKey, u"only32", text, KEY_WOW64_32KEY),
      1);
  EXPECT_EQ(text.GetCData(), u"thirty-two");
  EXPECT_EQ(CRegistryHelper::ReadReg(HKEY_LOCAL_MACHINE, kHelperKey, u"v", text, KEY_WOW64_32KEY),
            0);

  // The 64-bit view's key opens, so the value is looked for there only.
  EXPECT_EQ(CRegistryHelper::ReadReg32And64(HKEY_LOCAL_MACHINE, kHelperKey, u"v", text, 0), 1);
  EXPECT_EQ(text.GetCData(), u"sixty-four");
  // What counts is whether the key opens, not whether the value is there. The 64-bit key exists
  // because "v" was written to it, so the search ends there and misses "only32", although the
  // 32-bit key holds it.
  EXPECT_EQ(CRegistryHelper::ReadReg32And64(HKEY_LOCAL_MACHINE, kHelperKey, u"only32", text, 0), 0);

  // A key that exists only in the 32-bit view is found there.
  const char16_t* key32 = u"Software\\JvxTest\\Only32";
  ASSERT_EQ(CRegistryHelper::WriteReg(HKEY_LOCAL_MACHINE, key32, u"v", CStringW(u"found"),
                                      KEY_WOW64_32KEY),
            1);
  // Here the 64-bit key does not open, so the 32-bit view gets its turn.
  EXPECT_EQ(CRegistryHelper::ReadReg32And64(HKEY_LOCAL_MACHINE, key32, u"v", text, 0), 1);
  EXPECT_EQ(text.GetCData(), u"found");
}

TEST_F(RegistryHelperTest, KeysAreCreatedAndValuesDeleted) {
  const char16_t* key = u"Software\\JvxTest\\A\\B";
  HKEY probe = nullptr;
  // Shows that the key is absent at first, so the later open can succeed only if CheckCreateKey
  // made it, along with its missing parents.
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &probe), ERROR_SUCCESS);
  EXPECT_EQ(CRegistryHelper::CheckCreateKey(HKEY_CURRENT_USER, key, 0), 1);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &probe), ERROR_SUCCESS);
  RegCloseKey(probe);

  // The returned handle is open and belongs to the caller, who must close it.
  HKEY created = CRegistryHelper::CreateKey(HKEY_CURRENT_USER, u"Software\\JvxTest\\C", 0);
  ASSERT_NE(created, nullptr);
  // The four bytes are the number 1 in little-endian order; the size of 4 leaves out the literal's
  // terminator.
  EXPECT_EQ(
      RegSetValueExW(created, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\1\0\0\0"), 4),
      ERROR_SUCCESS);
  RegCloseKey(created);

  HKEY root = HKEY_CURRENT_USER;
  HKEY opened = nullptr;
  // This one returns a Windows status, where success is zero, and hands over the key through its
  // last argument.
  EXPECT_EQ(CRegistryHelper::OpenRegKey(root, u"Software\\JvxTest\\C", 0, KEY_READ, &opened),
            ERROR_SUCCESS);
  RegCloseKey(opened);

  EXPECT_EQ(CRegistryHelper::DeleteValue(HKEY_CURRENT_USER, u"Software\\JvxTest\\C", u"v", 0), 1);
  DWORD n = 0;
  EXPECT_EQ(CRegistryHelper::ReadReg(HKEY_CURRENT_USER, u"Software\\JvxTest\\C", u"v", &n, 0), 0);
  // The value is already gone, and deleting a missing value counts as a failure.
  EXPECT_EQ(CRegistryHelper::DeleteValue(HKEY_CURRENT_USER, u"Software\\JvxTest\\C", u"v", 0), 0);
}

TEST_F(RegistryHelperTest, UserConfigurationValues) {
  // With the default policy the lookup goes to this key of the local machine. The second argument
  // of the lookup, when given, names a key below it, as with "Sub".
  ASSERT_EQ(CRegistryHelper::WriteReg(HKEY_LOCAL_MACHINE, u"Software\\ToviUMX\\PerInstall",
                                      u"uniquedatadir", CStringW(u"yes"), 0),
            1);
  ASSERT_EQ(CRegistryHelper::WriteReg(HKEY_LOCAL_MACHINE, u"Software\\ToviUMX\\PerInstall\\Sub",
                                      u"k", CStringW(u"deeper"), 0),
            1);
  EXPECT_EQ(Jvx::GetUserConfigFromRegistryInner(CStringW(u"uniquedatadir"), CStringW()).GetCData(),
            u"yes");
  EXPECT_EQ(Jvx::GetUserConfigFromRegistryInner(CStringW(u"k"), CStringW(u"Sub")).GetCData(),
            u"deeper");
  EXPECT_TRUE(Jvx::GetUserConfigFromRegistryInner(CStringW(u"nothing"), CStringW()).IsEmpty());

  Jvx::FileLocationPolicy policy;
  // An empty install key turns the lookup off: the value written above is still in the registry,
  // yet the result is empty.
  policy.configInstallKey.clear();
  Jvx::SetFileLocationPolicy(policy);
  EXPECT_TRUE(
      Jvx::GetUserConfigFromRegistryInner(CStringW(u"uniquedatadir"), CStringW()).IsEmpty());

  // Starts again from the defaults, since the object still has its install key cleared.
  policy = Jvx::FileLocationPolicy();
  // The two names are the middle and last part of the path, so the lookup moves to
  // Software\Other\Install.
  policy.configVendorKey = "Other";
  policy.configInstallKey = "Install";
  Jvx::SetFileLocationPolicy(policy);
  ASSERT_EQ(CRegistryHelper::WriteReg(HKEY_LOCAL_MACHINE, u"Software\\Other\\Install", u"v",
                                      CStringW(u"o"), 0),
            1);
  EXPECT_EQ(Jvx::GetUserConfigFromRegistryInner(CStringW(u"v"), CStringW()).GetCData(), u"o");
}

// One list of adapters with the address expected in each of the two forms. An empty expectation
// means that the output must keep its marker text.
struct AdapterCase {
  std::string name;
  std::vector<Jvx::AdapterInfo_s> adapters;
  std::u16string shortForm;  // empty: none chosen
  std::u16string dashed;
};
// Lets GoogleTest show a failing case by its name; without it the parameter would be printed as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const AdapterCase& c) {
  return os << c.name;
}

class AdapterChoiceTest : public ::testing::TestWithParam<AdapterCase> {};

TEST_P(AdapterChoiceTest, PicksThePhysicalAdapter) {
  const AdapterCase& c = GetParam();
  CStringW result(u"untouched");
  // The flag selects the form: false groups the digits by four, true separates each byte.
  Jvx::PickAdapterAddress(c.adapters, false, result);
  EXPECT_EQ(result.GetCData(), c.shortForm.empty() ? u"untouched" : c.shortForm);
  // The first call may have overwritten the marker, so it is put back before the second.
  result = u"untouched";
  Jvx::PickAdapterAddress(c.adapters, true, result);
  EXPECT_EQ(result.GetCData(), c.dashed.empty() ? u"untouched" : c.dashed);
}

const std::vector<uint8_t> kPhysical = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const std::vector<uint8_t> kVirtual = {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
// Differs from kVirtual, so a list with both shows which of the two was taken.
const std::vector<uint8_t> kVirtual2 = {0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f};
const std::vector<uint8_t> kZero = {0, 0, 0, 0, 0, 0};

// The first adapter with six bytes, not all zero, and no virtual-looking description wins,
// wherever it stands in the list. If there is none, the first virtual one is taken. The words in
// the description match in either letter case, as "vmware" and "VIRTUAL" show. Bytes 00 11 22 33
// 44 55 give "0011-2233-4455" or "00-11-22-33-44-55".
INSTANTIATE_TEST_SUITE_P(
    MachineAddress,
    AdapterChoiceTest,
    ::testing::Values(
        AdapterCase{"virtual_first",
                    {{"Hyper-V Virtual Ethernet", kVirtual}, {"Intel Ethernet", kPhysical}},
                    u"0011-2233-4455",
                    u"00-11-22-33-44-55"},
        AdapterCase{"physical_first",
                    {{"Intel Ethernet", kPhysical}, {"VMware Network Adapter", kVirtual}},
                    u"0011-2233-4455",
                    u"00-11-22-33-44-55"},
        AdapterCase{"only_virtual",
                    {{"vmware one", kVirtual}, {"VIRTUAL two", kVirtual2}},
                    u"0a0b-0c0d-0e0f",
                    u"0a-0b-0c-0d-0e-0f"},
        AdapterCase{"zero_never",
                    {{"loopback", kZero}, {"eth Virtual", kVirtual}},
                    u"0a0b-0c0d-0e0f",
                    u"0a-0b-0c-0d-0e-0f"},
        AdapterCase{"not_six_bytes",
                    {{"tunnel", {1, 2, 3, 4}}, {"firewire", {1, 2, 3, 4, 5, 6, 7, 8}}},
                    u"",
                    u""},
        AdapterCase{"none", {}, u"", u""}),
    jvxtest::CaseName());

// Counts how often the adapter list is asked for. This is how the tests tell a cached answer from
// a fresh one, so each source below must raise it.
int g_nListed = 0;
bool CountingSource(std::vector<Jvx::AdapterInfo_s>& adapters) {
  ++g_nListed;
  adapters.push_back({"eth0", kPhysical});
  return true;
}
// The list is read but holds nothing, which differs from the failed read of BrokenSource.
bool EmptySource(std::vector<Jvx::AdapterInfo_s>&) {
  ++g_nListed;
  return true;
}
bool BrokenSource(std::vector<Jvx::AdapterInfo_s>&) {
  ++g_nListed;
  return false;
}

// The counter, the adapter source and the policy outlive a single test. The destructor takes the
// test's source out again, so a test that sets none works with the machine's own list.
class MachineAddressTest : public ::testing::Test {
 protected:
  MachineAddressTest() {
    g_nListed = 0;
    Jvx::SetFileLocationPolicy(Jvx::FileLocationPolicy());
  }
  ~MachineAddressTest() override {
    Jvx::SetAdapterListSource(nullptr);
    Jvx::SetFileLocationPolicy(Jvx::FileLocationPolicy());
  }
};

TEST_F(MachineAddressTest, FormsAreCachedSeparately) {
  Jvx::SetAdapterListSource(&CountingSource);
  CStringW a;
  ASSERT_EQ(Jvx::GetMachineMacAddressInner(a), 1);
  EXPECT_EQ(a.GetCData(), u"0011-2233-4455");
  ASSERT_EQ(Jvx::GetMachineMacAddressInner(a), 1);
  // The second query was answered without asking the list.
  EXPECT_EQ(g_nListed, 1);
  CStringW b;
  ASSERT_EQ(Jvx::GetMachineMacAddressInnerEx(b), 1);
  EXPECT_EQ(b.GetCData(), u"00-11-22-33-44-55");
  ASSERT_EQ(Jvx::GetMachineMacAddressInnerEx(b), 1);
  // The other form asks once more although an address is already known, and then keeps its own
  // result: one listing for each form, two in all.
  EXPECT_EQ(g_nListed, 2);
}

TEST_F(MachineAddressTest, NoAddressIsAFailureAndIsAskedAgain) {
  Jvx::SetAdapterListSource(&EmptySource);
  CStringW a(u"stale text");
  EXPECT_EQ(Jvx::GetMachineMacAddressInner(a), 0);
  // Without an address the caller's text stays, so only the return value tells that it is stale.
  EXPECT_EQ(a.GetCData(), u"stale text");
  EXPECT_EQ(g_nListed, 1);
  EXPECT_EQ(Jvx::GetMachineMacAddressInner(a), 0);
  // A failure is not remembered; an adapter that appears later can still be found.
  EXPECT_EQ(g_nListed, 2);

  // With the unique data folder on, the short form asks the list a second time.
  Jvx::FileLocationPolicy policy;
  policy.uniqueDataFolder = true;
  Jvx::SetFileLocationPolicy(policy);
  EXPECT_EQ(Jvx::GetMachineMacAddressInner(a), 0);
  // The count goes from 2 to 4 with a single query. The other form below still asks just once,
  // which makes 5.
  EXPECT_EQ(g_nListed, 4);
  EXPECT_EQ(Jvx::GetMachineMacAddressInnerEx(a), 0);
  EXPECT_EQ(g_nListed, 5);

  Jvx::SetAdapterListSource(&BrokenSource);
  // The caller cannot tell a list that failed to read from one without a usable adapter; both give
  // 0.
  EXPECT_EQ(Jvx::GetMachineMacAddressInnerEx(a), 0);
}

TEST_F(MachineAddressTest, AdapterListOnlyAnswersWhetherTheListWasRead) {
  Jvx::FileLocationPolicy policy;
  // With this flag the result says whether the list could be read, not whether an address was
  // found, so callers must check the text as well.
  policy.macAddressFlag = true;
  Jvx::SetFileLocationPolicy(policy);
  Jvx::SetAdapterListSource(&EmptySource);
  CStringW a;
  EXPECT_EQ(Jvx::GetMachineMacAddressInner(a), 1);
  EXPECT_TRUE(a.IsEmpty());
  Jvx::SetAdapterListSource(&BrokenSource);
  EXPECT_EQ(Jvx::GetMachineMacAddressInner(a), 0);
  Jvx::SetAdapterListSource(&CountingSource);
  EXPECT_EQ(Jvx::GetMachineMacAddressInner(a), 1);
  EXPECT_EQ(a.GetCData(), u"0011-2233-4455");
  EXPECT_EQ(Jvx::GetMachineMacAddressInner(a), 1);
  // The four queries above made four listings; the last one asked again although the one before it
  // had found an address.
  EXPECT_EQ(g_nListed, 4) << "nothing is cached on this path";
}

TEST_F(MachineAddressTest, MachineOwnListGivesAWellFormedAddressOrNone) {
  CStringW a;
  // No source is set here, so the answer depends on the machine. Either outcome is accepted and
  // only the form of the address is checked.
  if (Jvx::GetMachineMacAddressInnerEx(a) == 1) {
    // Six bytes of two digits and five dashes make 17 characters.
    ASSERT_EQ(a.GetLength(), 17u);
    for (size_t i = 0; i < a.GetLength(); ++i) {
      const char16_t c = a[i];
      // The dashes stand at 2, 5, 8, 11 and 14, the positions that leave 2 when divided by 3.
      if (i % 3 == 2) {
        EXPECT_EQ(c, u'-');
      } else {
        EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')) << i;
      }
    }
    EXPECT_NE(a.GetCData(), u"00-00-00-00-00-00");
  } else {
    EXPECT_TRUE(a.IsEmpty());
  }
}

}  // namespace
