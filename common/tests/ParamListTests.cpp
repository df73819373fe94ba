// The launch parameter list: field limits, replacing in place, lookups and the bounded copy.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/PluginImpHelper.h"
#include "jvxtest/Cases.h"

namespace {

const std::string kLongestName(CParamList::kNameField - 1, 'n');
const std::string kLongestValue(CParamList::kValueField - 1, 'v');
const std::string kTooLongName(CParamList::kNameField, 'n');

// One Set on a list that holds "action"="start" and "sid"="s1".
struct SetCase {
  const char* name;
  const char* szName;
  std::optional<std::string> value;  // nullopt: a null value
  bool bResult;
  std::optional<std::string> stored;  // what Get gives afterwards; nullopt: null
  size_t nCount;
};

std::ostream& operator<<(std::ostream& os, const SetCase& c) {
  return os << c.name;
}

class ParamListSet : public ::testing::TestWithParam<SetCase> {};

TEST_P(ParamListSet, ResultAndWhatIsLeft) {
  const SetCase& c = GetParam();
  CParamList list;
  ASSERT_TRUE(list.Set("action", "start"));
  ASSERT_TRUE(list.Set("sid", "s1"));
  EXPECT_EQ(list.Set(c.szName, c.value ? c.value->c_str() : nullptr), c.bResult);
  const char* szGot = list.Get(c.szName);
  if (c.stored) {
    ASSERT_NE(szGot, nullptr);
    EXPECT_EQ(std::string(szGot), *c.stored);
  } else {
    EXPECT_EQ(szGot, nullptr);
  }
  EXPECT_EQ(list.Count(), c.nCount);
  EXPECT_STREQ(list.Get("action"), c.szName != nullptr && std::string(c.szName) == "action"
                                       ? (c.stored ? c.stored->c_str() : nullptr)
                                       : "start");
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    ParamListSet,
    ::testing::Values(
        SetCase{"ReplacesInPlace", "sid", "s2", true, "s2", 2},
        SetCase{"NullValueEmptiesAnExistingItem", "action", std::nullopt, true, "", 2},
        SetCase{"TooLongValueLeavesAnExistingItemEmpty", "action", kLongestValue + "v", false, "",
                2},
        SetCase{"LongestValueFits", "action", kLongestValue, true, kLongestValue, 2},
        SetCase{"NewNameIsAdded", "uname", "6;;", true, "6;;", 3},
        SetCase{"NewNameWithNullValueIsNotAdded", "uname", std::nullopt, false, std::nullopt, 2},
        SetCase{"NewNameWithTooLongValueIsNotAdded", "uname", kLongestValue + "v", false,
                std::nullopt, 2},
        SetCase{"LongestNameFits", kLongestName.c_str(), "x", true, "x", 3},
        SetCase{"TooLongNameIsNotAdded", kTooLongName.c_str(), "x", false, std::nullopt, 2},
        SetCase{"AnEmptyNameIsAName", "", "x", true, "x", 3},
        SetCase{"NamesCompareByteForByte", "Action", "join", true, "join", 3}),
    jvxtest::CaseName());

TEST(ParamList, NullNamesAndTheLimitsOfAdd) {
  CParamList list;
  EXPECT_FALSE(list.Set(nullptr, "x"));
  EXPECT_FALSE(list.Add(nullptr, "x"));
  EXPECT_FALSE(list.Add("a", nullptr));
  EXPECT_FALSE(list.Add(kTooLongName.c_str(), "x"));
  EXPECT_FALSE(list.Add("a", (kLongestValue + "v").c_str()));
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.Get(nullptr), nullptr);
  // Add does not look for an existing name: a second item of it is appended.
  EXPECT_TRUE(list.Add("a", "1"));
  EXPECT_TRUE(list.Add("a", "2"));
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_STREQ(list.Get("a"), "1");
}

TEST(ParamList, FindIndexAndGetAt) {
  CParamList list;
  EXPECT_EQ(list.FindIndex("action"), 0);  // the count of an empty list
  ASSERT_TRUE(list.Set("action", "start"));
  ASSERT_TRUE(list.Set("sid", "fakedsid"));
  ASSERT_TRUE(list.Set("from", ""));
  struct {
    const char* szName;
    int nIndex;
  } cases[] = {{"action", 0}, {"sid", 1}, {"from", 2}, {"SID", 3}, {"si", 3}, {nullptr, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(list.FindIndex(c.szName), c.nIndex) << (c.szName ? c.szName : "null");
  }
  const char* szName = nullptr;
  const char* szValue = nullptr;
  ASSERT_TRUE(list.GetAt(1, &szName, &szValue));
  EXPECT_STREQ(szName, "sid");
  EXPECT_STREQ(szValue, "fakedsid");
  EXPECT_TRUE(list.GetAt(2, nullptr, &szValue));
  EXPECT_STREQ(szValue, "");
  szName = szValue = nullptr;
  EXPECT_FALSE(list.GetAt(3, &szName, &szValue));
  EXPECT_FALSE(list.GetAt(-1, &szName, &szValue));
  EXPECT_EQ(szName, nullptr);
  EXPECT_EQ(szValue, nullptr);
  std::string strName, strValue;
  EXPECT_TRUE(list.GetAt(size_t{0}, strName, strValue));
  EXPECT_EQ(strName + "=" + strValue, "action=start");
  EXPECT_FALSE(list.GetAt(size_t{3}, strName, strValue));
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.Get("action"), nullptr);
  EXPECT_TRUE(list.Set("action", "join"));  // the list stays usable
  EXPECT_EQ(list.FindIndex("action"), 0);
}

struct CopyCase {
  const char* name;
  bool bDest;
  int nSize;
  std::optional<std::string> text;
  bool bResult;
  std::string left;  // the destination afterwards
};

std::ostream& operator<<(std::ostream& os, const CopyCase& c) {
  return os << c.name;
}

class ParamListCopyText : public ::testing::TestWithParam<CopyCase> {};

TEST_P(ParamListCopyText, CopiesWholeOrEmpties) {
  const CopyCase& c = GetParam();
  const size_t nBuffer = c.nSize > 0 ? static_cast<size_t>(c.nSize) : 1;
  std::string buffer(nBuffer + 1, '#');  // one guard byte past the size
  char* szDest = c.bDest ? buffer.data() : nullptr;
  EXPECT_EQ(CParamList::CopyText(szDest, c.nSize, c.text ? c.text->c_str() : nullptr), c.bResult);
  if (c.bDest && c.nSize > 0) {
    EXPECT_EQ(std::string(buffer.c_str()), c.left);
  }
  EXPECT_EQ(buffer.back(), '#');
  if (c.nSize <= 0) {
    EXPECT_EQ(buffer.front(), '#');  // nothing written to a buffer of no size
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    ParamListCopyText,
    ::testing::Values(
        CopyCase{"FitsWithItsNul", true, 4, "abc", true, "abc"},
        CopyCase{"OneByteShortEmpties", true, 3, "abc", false, ""},
        CopyCase{"EmptyText", true, 1, "", true, ""},
        CopyCase{"NullTextEmpties", true, 8, std::nullopt, false, ""},
        CopyCase{"NullDestination", false, 8, "abc", false, ""},
        CopyCase{"SizeZero", true, 0, "abc", false, ""},
        CopyCase{"NegativeSize", true, -5, "abc", false, ""},
        CopyCase{"LongestMeasured", true, static_cast<int>(CParamList::kMaxMeasured) + 1,
                 std::string(CParamList::kMaxMeasured, 'x'), true,
                 std::string(CParamList::kMaxMeasured, 'x')},
        // Longer than is measured: refused whole rather than copied cut at the measure.
        CopyCase{"BeyondTheMeasureIsRefused", true, static_cast<int>(CParamList::kMaxMeasured) + 16,
                 std::string(CParamList::kMaxMeasured + 1, 'x'), false, ""}),
    jvxtest::CaseName());

}  // namespace
