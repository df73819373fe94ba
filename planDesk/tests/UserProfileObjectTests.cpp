// The user-profile object over the core, without the module: what Init takes from the caller's
// custom information (host kind, host version) and when it starts GDI+.

#include <common/HostInfo.h>
#include <gtest/gtest.h>
#include <win/atl.h>
#include <win/gdiplus.h>

#include <string>

#include "ActionTestSupport.h"
#include "ToviObjects.h"

namespace actiontest {
namespace {

struct CustomInfoRow {
  const char* name;
  const char16_t* szCustomInfo;  // null: a null BSTR
  int nHostKind;                 // after Init; the host kind is 0 before it
  const char* szVersion;         // after Init; "14.2" before it
  int nGdiplusStarted;
};
std::ostream& operator<<(std::ostream& os, const CustomInfoRow& r) {
  return os << r.name;
}

// The host kind and version text are the process's: each case starts from the same ones and
// the test gives the version back.
class UserProfileObject : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    m_strOldVersion = GetHostVersionText();
    SetPluginProductType(0);
    SetHostVersionText(W(u"14.2"));
  }
  void TearDown() override {
    SetHostVersionText(m_strOldVersion);
    ActionTest::TearDown();
  }
  W m_strOldVersion;
};

class UserProfileInit : public UserProfileObject,
                        public ::testing::WithParamInterface<CustomInfoRow> {};

TEST_P(UserProfileInit, TakesTheHostAndStartsGdiplusOnlyForVersions12And14) {
  const CustomInfoRow& r = GetParam();
  const int nOpenBefore = jvxwin::GdiplusOpenCount();
  {
    jvxwin::CComPtr<jvxwin::CComObject<CToviUserProfile>> pProfile;
    ASSERT_EQ(S_OK, jvxwin::CComObject<CToviUserProfile>::CreateInstance(&pProfile.p));
    pProfile->AddRef();
    ASSERT_NE(nullptr, g_pToviService);  // the first user-profile object makes the service
    jvxwin::CComBSTR info(r.szCustomInfo);
    EXPECT_EQ(S_OK, pProfile->Init(r.szCustomInfo ? info.m_str : nullptr));
    EXPECT_EQ(r.nHostKind, GetPluginProductType());
    EXPECT_EQ(r.szVersion, U8(GetHostVersionText()));
    EXPECT_EQ(nOpenBefore + r.nGdiplusStarted, jvxwin::GdiplusOpenCount());
    // A second Init gives the first token back before it keeps another.
    EXPECT_EQ(S_OK, pProfile->Init(r.szCustomInfo ? info.m_str : nullptr));
    EXPECT_EQ(nOpenBefore + r.nGdiplusStarted, jvxwin::GdiplusOpenCount());
  }
  // Its release shuts down what it started and ends the service.
  EXPECT_EQ(nOpenBefore, jvxwin::GdiplusOpenCount());
  EXPECT_EQ(nullptr, g_pToviService);
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    UserProfileInit,
    ::testing::Values(
        CustomInfoRow{"outlook14", u"{\"customer\":\"outlook\",\"version\":\"14.0.7015\"}", 0,
                      "14.0.7015", 1},
        CustomInfoRow{"outlook12InOtherCapitals",
                      u"{\"customer\":\"OutLook\",\"version\":\"12.0\"}", 0, "12.0", 1},
        CustomInfoRow{"outlook16", u"{\"customer\":\"outlook\",\"version\":\"16.0.1\"}", 0,
                      "16.0.1", 0},
        CustomInfoRow{"versionWithoutADot", u"{\"customer\":\"outlook\",\"version\":\"14\"}", 0,
                      "14", 0},
        CustomInfoRow{"notesInCapitals", u"{\"customer\":\"NOTES\",\"version\":\"14.0\"}", 1,
                      "14.0", 0},
        CustomInfoRow{"anotherCustomerIsTheMailClient",
                      u"{\"customer\":\"desk\",\"version\":\"12.1\"}", 0, "12.1", 1},
        // Nothing of these changes the host: the kept version still decides GDI+.
        CustomInfoRow{"customerWithoutVersion", u"{\"customer\":\"outlook\"}", 0, "14.2", 1},
        CustomInfoRow{"noCustomer", u"{\"version\":\"16.0\"}", 0, "14.2", 1},
        CustomInfoRow{"notJson", u"not json", 0, "14.2", 1},
        CustomInfoRow{"nullText", nullptr, 0, "14.2", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The notes host kind, once taken, is kept by a text without a customer; GDI+ is not started.
TEST_F(UserProfileObject, ANotesHostKeepsItsKindAndStartsNoGdiplus) {
  SetPluginProductType(1);
  const int nOpenBefore = jvxwin::GdiplusOpenCount();
  jvxwin::CComPtr<jvxwin::CComObject<CToviUserProfile>> pProfile;
  ASSERT_EQ(S_OK, jvxwin::CComObject<CToviUserProfile>::CreateInstance(&pProfile.p));
  pProfile->AddRef();
  EXPECT_EQ(S_OK, pProfile->Init(jvxwin::CComBSTR(u"{\"version\":\"14.0\"}")));
  EXPECT_EQ(1, GetPluginProductType());
  EXPECT_EQ("14.2", U8(GetHostVersionText()));
  EXPECT_EQ(nOpenBefore, jvxwin::GdiplusOpenCount());
}

}  // namespace
}  // namespace actiontest
