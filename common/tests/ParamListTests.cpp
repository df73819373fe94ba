// The launch parameter list: field limits, replacing in place, lookups and the bounded copy.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/PluginImpHelper.h"
#include "jvxtest/Cases.h"

namespace {

// The field size counts the terminating NUL, so the longest name is one letter shorter than the
// field. Both names are globals because the table keeps only pointers to their text.
const std::string kLongestName(CParamList::kNameField - 1, 'n');
const std::string kTooLongName(CParamList::kNameField, 'n');

// A text of the tables: given, none (null), or so many of one letter. The long ones are made
// by the case that uses them, not for every case each time the program starts.
struct CaseText {
  const char* sz = nullptr;
  size_t nRepeat = 0;
  // Zero marks "no text" when sz is null too, so a text of repeated NULs cannot be described.
  char ch = 0;
  // A given text wins, then the repeated letter, then none. Text("") is therefore an empty string
  // and not the same as kNoText, a difference the table relies on.
  std::optional<std::string> Get() const {
    if (sz != nullptr) {
      return std::string(sz);
    }
    if (ch != 0) {
      return std::string(nRepeat, ch);
    }
    return std::nullopt;
  }
};
CaseText Text(const char* sz) {
  return CaseText{sz};
}
CaseText Repeat(size_t nRepeat, char ch) {
  return CaseText{nullptr, nRepeat, ch};
}
const CaseText kNoText{};
const CaseText kLongestValue = Repeat(CParamList::kValueField - 1, 'v');
const CaseText kTooLongValue = Repeat(CParamList::kValueField, 'v');

// One Set on a list that holds "action"="start" and "sid"="s1".
struct SetCase {
  const char* name;
  const char* szName;
  CaseText value;  // none: a null value
  bool bResult;
  CaseText stored;  // what Get gives afterwards; none: null
  // The list starts with two items, so 2 means replaced or refused and 3 means appended.
  size_t nCount;
};

// Googletest prints a failing parameter with this operator; without it the report would show the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const SetCase& c) {
  return os << c.name;
}

class ParamListSet : public ::testing::TestWithParam<SetCase> {};

// Each case calls Set once on a fresh list, then checks four things: the result, what Get gives
// for that name, the count, and that "action" is unharmed.
TEST_P(ParamListSet, ResultAndWhatIsLeft) {
  const SetCase& c = GetParam();
  // The texts are held in locals so that the pointers passed to the list stay valid through the
  // call.
  const std::optional<std::string> value = c.value.Get();
  const std::optional<std::string> stored = c.stored.Get();
  CParamList list;
  ASSERT_TRUE(list.Set("action", "start"));
  ASSERT_TRUE(list.Set("sid", "s1"));
  EXPECT_EQ(list.Set(c.szName, value ? value->c_str() : nullptr), c.bResult);
  const char* szGot = list.Get(c.szName);
  if (stored) {
    ASSERT_NE(szGot, nullptr);
    EXPECT_EQ(std::string(szGot), *stored);
  } else {
    EXPECT_EQ(szGot, nullptr);
  }
  EXPECT_EQ(list.Count(), c.nCount);
  // "action" must still be "start" unless the case itself set it. The null test comes first
  // because a std::string cannot be built from a null pointer.
  EXPECT_STREQ(list.Get("action"), c.szName != nullptr && std::string(c.szName) == "action"
                                       ? (stored ? stored->c_str() : nullptr)
                                       : "start");
}

// A refused value acts differently on old and new names. Too long for "action", it returns false
// but leaves the item there and empty, with the count at 2; too long for "uname", nothing is added
// and Get gives null. A null value empties an existing item and counts as success, yet adds no new
// one.
INSTANTIATE_TEST_SUITE_P(
    Table,
    ParamListSet,
    ::testing::Values(
        SetCase{"ReplacesInPlace", "sid", Text("s2"), true, Text("s2"), 2},
        SetCase{"NullValueEmptiesAnExistingItem", "action", kNoText, true, Text(""), 2},
        SetCase{"TooLongValueLeavesAnExistingItemEmpty", "action", kTooLongValue, false, Text(""),
                2},
        SetCase{"LongestValueFits", "action", kLongestValue, true, kLongestValue, 2},
        SetCase{"NewNameIsAdded", "uname", Text("6;;"), true, Text("6;;"), 3},
        SetCase{"NewNameWithNullValueIsNotAdded", "uname", kNoText, false, kNoText, 2},
        SetCase{"NewNameWithTooLongValueIsNotAdded", "uname", kTooLongValue, false, kNoText, 2},
        SetCase{"LongestNameFits", kLongestName.c_str(), Text("x"), true, Text("x"), 3},
        SetCase{"TooLongNameIsNotAdded", kTooLongName.c_str(), Text("x"), false, kNoText, 2},
        SetCase{"AnEmptyNameIsAName", "", Text("x"), true, Text("x"), 3},
        SetCase{"NamesCompareByteForByte", "Action", Text("join"), true, Text("join"), 3}),
    jvxtest::CaseName());

TEST(ParamList, NullNamesAndTheLimitsOfAdd) {
  CParamList list;
  EXPECT_FALSE(list.Set(nullptr, "x"));
  EXPECT_FALSE(list.Add(nullptr, "x"));
  EXPECT_FALSE(list.Add("a", nullptr));
  EXPECT_FALSE(list.Add(kTooLongName.c_str(), "x"));
  // The temporary string lives until the end of the whole statement, so the pointer is good during
  // the call.
  EXPECT_FALSE(list.Add("a", kTooLongValue.Get()->c_str()));
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.Get(nullptr), nullptr);
  // Add does not look for an existing name: a second item of it is appended.
  EXPECT_TRUE(list.Add("a", "1"));
  EXPECT_TRUE(list.Add("a", "2"));
  EXPECT_EQ(list.Count(), 2u);
  // A lookup stops at the first item of that name, so the second value is hidden behind it.
  EXPECT_STREQ(list.Get("a"), "1");
}

// FindIndex reports a name it does not find as the count, not as -1, which is kept for a null
// name. Callers must compare with Count() before using the index.
TEST(ParamList, FindIndexAndGetAt) {
  CParamList list;
  EXPECT_EQ(list.FindIndex("action"), 0);  // the count of an empty list
  ASSERT_TRUE(list.Set("action", "start"));
  ASSERT_TRUE(list.Set("sid", "fakedsid"));
  ASSERT_TRUE(list.Set("from", ""));
  // With three items, 3 means not found: "SID" differs in case and "si" is only the beginning of a
  // name.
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
  // Either output may be left out by passing null.
  EXPECT_TRUE(list.GetAt(2, nullptr, &szValue));
  EXPECT_STREQ(szValue, "");
  // Cleared first, so the checks below show that a refused index writes to neither pointer.
  szName = szValue = nullptr;
  EXPECT_FALSE(list.GetAt(3, &szName, &szValue));
  EXPECT_FALSE(list.GetAt(-1, &szName, &szValue));
  EXPECT_EQ(szName, nullptr);
  EXPECT_EQ(szValue, nullptr);
  std::string strName, strValue;
  // This form fills strings instead of handing out pointers, and refuses an index equal to the
  // count in the same way.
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
  // The size of the destination in bytes, with room for the NUL; it is signed, so zero and
  // negative sizes can be passed and must be refused.
  int nSize;
  CaseText text;
  bool bResult;
  CaseText left;  // the destination afterwards
};

std::ostream& operator<<(std::ostream& os, const CopyCase& c) {
  return os << c.name;
}

class ParamListCopyText : public ::testing::TestWithParam<CopyCase> {};

TEST_P(ParamListCopyText, CopiesWholeOrEmpties) {
  const CopyCase& c = GetParam();
  // A size of zero or less still gets one real byte, so that a stray write to the front would be
  // seen.
  const size_t nBuffer = c.nSize > 0 ? static_cast<size_t>(c.nSize) : 1;
  // For size 4 the buffer is "#####": the copy may use indexes 0 to 3, and index 4 must still be
  // '#' afterwards.
  std::string buffer(nBuffer + 1, '#');  // one guard byte past the size
  char* szDest = c.bDest ? buffer.data() : nullptr;
  const std::optional<std::string> text = c.text.Get();
  EXPECT_EQ(CParamList::CopyText(szDest, c.nSize, text ? text->c_str() : nullptr), c.bResult);
  // Only a real destination with some room has a result to read; there, a refused copy must leave
  // an empty string and not a cut one.
  if (c.bDest && c.nSize > 0) {
    EXPECT_EQ(std::string(buffer.c_str()), c.left.Get().value_or(""));
  }
  EXPECT_EQ(buffer.back(), '#');
  if (c.nSize <= 0) {
    EXPECT_EQ(buffer.front(), '#');  // nothing written to a buffer of no size
  }
}

// "abc" needs four bytes: size 4 succeeds, while size 3 returns false and empties the buffer. In
// the last case the buffer would hold the text with room to spare, so the refusal comes from the
// measuring bound and not from the size.
INSTANTIATE_TEST_SUITE_P(
    Table,
    ParamListCopyText,
    ::testing::Values(
        CopyCase{"FitsWithItsNul", true, 4, Text("abc"), true, Text("abc")},
        CopyCase{"OneByteShortEmpties", true, 3, Text("abc"), false, Text("")},
        CopyCase{"EmptyText", true, 1, Text(""), true, Text("")},
        CopyCase{"NullTextEmpties", true, 8, kNoText, false, Text("")},
        CopyCase{"NullDestination", false, 8, Text("abc"), false, Text("")},
        CopyCase{"SizeZero", true, 0, Text("abc"), false, Text("")},
        CopyCase{"NegativeSize", true, -5, Text("abc"), false, Text("")},
        CopyCase{"LongestMeasured", true, static_cast<int>(CParamList::kMaxMeasured) + 1,
                 Repeat(CParamList::kMaxMeasured, 'x'), true,
                 Repeat(CParamList::kMaxMeasured, 'x')},
        // Longer than is measured: refused whole rather than copied cut at the measure.
        CopyCase{"BeyondTheMeasureIsRefused", true, static_cast<int>(CParamList::kMaxMeasured) + 16,
                 Repeat(CParamList::kMaxMeasured + 1, 'x'), false, Text("")}),
    jvxtest::CaseName());

}  // namespace
