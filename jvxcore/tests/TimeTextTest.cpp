/*
 * Checks the conversion of Time to and from ISO text, and the short text for durations. Each row
 * of the zone table becomes a test of its own that parses one string and compares internal
 * microsecond values.
 */
#include <gtest/gtest.h>

#include <string>

#include "jvxkit/JvxTime.h"
#include "jvxtest/Cases.h"

using Jvx::CStringT;
using Jvx::Time;
using Jvx::TimeDelta;

namespace {

// Copies by explicit length, so a stray zero character would show up in the comparison, and the
// result doesn't depend on a temporary argument.
std::u16string Text(const CStringT<char16_t>& s) {
  return std::u16string(s.c_str(), s.GetLength());
}

const Time kSample = Time::FromTimeT(1705307405);  // 2024-01-15T08:30:05Z
// One second before 1970, which is also what parsing yields when the text is long enough but its
// fields are refused.
const Time kBeforeEpoch = Time::FromTimeT(-1);

struct TextZoneCase {
  const char* name;
  const char16_t* text;
  Time expected;
};
// Lets a failing case print its name instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const TextZoneCase& c) {
  return os << c.name;
}

class TimeTextZoneTest : public ::testing::TestWithParam<TextZoneCase> {};

// An offset is taken off the written time: 08:30:05+08:00 is 00:30:05Z. It is applied to refused
// fields too, so month 13 with +01:00 gives -1 - 3600 = -3601. Fewer than 19 characters give the
// null time. The two constants must be defined above, because initialisation runs in order of
// definition.
const TextZoneCase kTextZoneCases[] = {
    {"Utc", u"2024-01-15T08:30:05Z", kSample},
    {"UtcWithMilliseconds", u"2024-01-15T08:30:05.123Z", kSample},
    {"NoSuffix", u"2024-01-15T08:30:05", kSample},
    {"EastWithColon", u"2024-01-15T08:30:05+08:00", kSample - TimeDelta::FromHours(8)},
    {"EastWithoutColon", u"2024-01-15T08:30:05+0800", kSample - TimeDelta::FromHours(8)},
    {"WestHalfHour", u"2024-01-15T08:30:05-05:30", kSample + TimeDelta::FromMinutes(330)},
    {"WestHalfHourWithoutColon", u"2024-01-15T08:30:05-0530",
     kSample + TimeDelta::FromMinutes(330)},
    {"ZeroOffset", u"2024-01-15T08:30:05+00:00", kSample},
    {"Year1969", u"1969-12-31T23:59:59Z", kBeforeEpoch},
    {"Month13", u"2024-13-01T00:00:00Z", kBeforeEpoch},
    {"Day0", u"2024-01-00T00:00:00Z", kBeforeEpoch},
    {"Month13East", u"2024-13-01T00:00:00+01:00", Time::FromTimeT(-3601)},
    {"TheEpochItselfIsNull", u"1970-01-01T00:00:00Z", Time()},
    {"EighteenCharacters", u"2024-01-15T08:30:0", Time()},
    {"Empty", u"", Time()},
    {"Garbage", u"not a time at all!!", kBeforeEpoch},
    {"WideCharacters", u"2024-01-15T08:30:05\u00e9", kSample},
    {"Past2038", u"2100-03-01T12:00:00Z", Time::FromTimeT(4107585600)},
};

}  // namespace

TEST_P(TimeTextZoneTest, ParsesTheZoneSuffix) {
  const TextZoneCase& c = GetParam();
  EXPECT_EQ(Time::FromStringT(CStringT<char16_t>(c.text)).ToInternalValue(),
            c.expected.ToInternalValue());
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         TimeTextZoneTest,
                         ::testing::ValuesIn(kTextZoneCases),
                         jvxtest::CaseName());

TEST(TimeTextTest, IsoTextOfTimes) {
  EXPECT_EQ(Text(Time::TimeToStr(Time(), 0)), u"1601-01-01T00:00:00Z");
  EXPECT_EQ(Text(Time::TimeToStr(Time(), 1)), u"1601-01-01T00:00:00.000Z");
  const Time withMs = kSample + TimeDelta::FromMilliseconds(123);
  EXPECT_EQ(Text(Time::TimeToStr(withMs, 1)), u"2024-01-15T08:30:05.123Z");
  EXPECT_EQ(Text(Time::TimeToStr(withMs, 0)), u"2024-01-15T08:30:05Z");
  // A value the calendar split refuses gives zeroed fields.
  EXPECT_EQ(Text(Time::TimeToStr(Time::FromInternalValue(-1), 0)), u"0000-00-00T00:00:00Z");
  // The text reads back.
  EXPECT_EQ(Time::FromStringT(Time::TimeToStr(kSample, 0)), kSample);
  Time untouched = kSample;
  EXPECT_TRUE(Time::FromString(u"2000-01-01T00:00:00Z", &untouched));
  EXPECT_EQ(untouched, kSample);
}

TEST(TimeTextTest, DurationText) {
  // Units above the largest non-zero one are left out, while hours and minutes below it stay even
  // when zero. Seconds are dropped when zero unless nothing else is left: 3600 gives "1h 0m",
  // 172859 gives "2d 0h 0m 59s" and 0 gives "0s".
  const struct {
    uint64_t seconds;
    const char16_t* text;
  } cases[] = {
      {0, u"0s"},
      {59, u"59s"},
      {60, u"1m"},
      {3600, u"1h 0m"},
      {3661, u"1h 1m 1s"},
      {86400, u"1d 0h 0m"},
      {90061, u"1d 1h 1m 1s"},
      {3599, u"59m 59s"},
      {172800 + 59, u"2d 0h 0m 59s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(Time::GetformatDuration(c.seconds)), c.text) << c.seconds;
  }
}
