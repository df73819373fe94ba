// The installed font families of the prefix, as an information context enumerates them.

#include <win/gdi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jvxtest/TempDir.h"

namespace {

// Travels through lParam to the callback: it gathers the names in the order they arrive and holds
// the answer to give back, where 0 stops the enumeration.
struct CSeen {
  std::vector<std::u16string> vecFull;
  int nAnswer = 1;
};

int CALLBACK Collect(const LOGFONTW* plf, const TEXTMETRICW*, DWORD dwType, LPARAM lParam) {
  auto* pSeen = reinterpret_cast<CSeen*>(lParam);
  EXPECT_EQ(dwType, static_cast<DWORD>(TRUETYPE_FONTTYPE));
  // ENUMLOGFONTW begins with its LOGFONTW, so the pointer to that first member also reaches the
  // full name behind it.
  const auto* pElf = reinterpret_cast<const ENUMLOGFONTW*>(plf);
  pSeen->vecFull.push_back(pElf->elfFullName);
  EXPECT_EQ(std::u16string(pElf->elfFullName), std::u16string(plf->lfFaceName));
  return pSeen->nAnswer;
}

class FontEnum : public jvxtest::PrefixTest {};

TEST_F(FontEnum, DefaultListHasSegoeUIAndArial) {
  EXPECT_EQ(jvxwin::InstalledFontFamilies(), (std::vector<std::u16string>{u"Segoe UI", u"Arial"}));
  HDC hdc = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(hdc, nullptr);
  CSeen seen;
  EXPECT_EQ(EnumFontFamiliesW(hdc, nullptr, Collect, reinterpret_cast<LPARAM>(&seen)), 1);
  EXPECT_EQ(seen.vecFull, (std::vector<std::u16string>{u"Segoe UI", u"Arial"}));
  EXPECT_TRUE(DeleteDC(hdc));
  EXPECT_FALSE(DeleteDC(hdc));  // already gone
}

TEST_F(FontEnum, OneFamilyIgnoringCaseAndTheCallbackStops) {
  ASSERT_TRUE(jvxwin::SetInstalledFontFamilies({u"Arial", u"Segoe UI", u"Tahoma"}));
  HDC hdc = CreateICW(u"display", nullptr, nullptr, nullptr);
  ASSERT_NE(hdc, nullptr);
  CSeen seen;
  // The match ignores case, but the name reported is spelt as in the installed list.
  EXPECT_EQ(EnumFontFamiliesW(hdc, u"segoe ui", Collect, reinterpret_cast<LPARAM>(&seen)), 1);
  EXPECT_EQ(seen.vecFull, (std::vector<std::u16string>{u"Segoe UI"}));
  CSeen first;
  first.nAnswer = 0;
  // The 0 from the first call ends the walk at Arial, with two families still to come, and becomes
  // the result.
  EXPECT_EQ(EnumFontFamiliesW(hdc, nullptr, Collect, reinterpret_cast<LPARAM>(&first)), 0);
  EXPECT_EQ(first.vecFull, (std::vector<std::u16string>{u"Arial"}));
  DeleteDC(hdc);
}

TEST_F(FontEnum, MissingFamilyEmptyListAndUnknownDriver) {
  ASSERT_TRUE(jvxwin::SetInstalledFontFamilies({u"Arial"}));
  HDC hdc = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
  CSeen seen;
  // Without a match the callback never runs and the result is still 1, so only the empty list
  // shows that the family is missing.
  EXPECT_EQ(EnumFontFamiliesW(hdc, u"Segoe UI", Collect, reinterpret_cast<LPARAM>(&seen)), 1);
  EXPECT_TRUE(seen.vecFull.empty());
  ASSERT_TRUE(jvxwin::SetInstalledFontFamilies({}));
  EXPECT_TRUE(jvxwin::InstalledFontFamilies().empty());
  // The context was made while Arial was installed, yet it sees the emptied list: families are
  // looked up at each enumeration.
  EXPECT_EQ(EnumFontFamiliesW(hdc, nullptr, Collect, reinterpret_cast<LPARAM>(&seen)), 1);
  EXPECT_TRUE(seen.vecFull.empty());
  DeleteDC(hdc);
  EXPECT_EQ(CreateICW(u"WINSPOOL", nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(EnumFontFamiliesW(nullptr, nullptr, Collect, 0), 0);  // not a context
}

}  // namespace
