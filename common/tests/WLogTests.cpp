/*
 * Checks how a log line is put together, from its head and time text up to the finished line that
 * a log statement hands to its sink. The head and time functions are called directly with fixed
 * inputs, while the statement tests swap in a sink that stores lines in memory. Those stored lines
 * and the reporting level outlive a single test, so the fixture resets both. The last test covers
 * the function trace's hold on its name.
 */
#include "common/WLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/AutoFunTrace.h"
#include "jvxtest/Cases.h"

namespace {

// Every character from 0x80 up becomes '?', so two texts that differ only in such characters
// compare equal here.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return out;
}

struct HeadCase {
  std::string name;
  int nLevel;
  std::u16string strHead;
};
std::ostream& operator<<(std::ostream& os, const HeadCase& c) {
  return os << c.name;
}

class LogLineHeadTest : public ::testing::TestWithParam<HeadCase> {};

TEST_P(LogLineHeadTest, NameAndIndent) {
  EXPECT_EQ(Narrow(LogLineHead(GetParam().nLevel, u"14:03:07.042")), Narrow(GetParam().strHead));
}

// Levels 0 to 3 have no indent; above that the head ends in level minus 3 tabs, so level 5 gives
// two.
INSTANTIATE_TEST_SUITE_P(Levels,
                         LogLineHeadTest,
                         ::testing::Values(HeadCase{"error", 0, u"- 14:03:07.042 ERROR: "},
                                           HeadCase{"warning", 1, u"- 14:03:07.042 WARNING: "},
                                           HeadCase{"info", 2, u"- 14:03:07.042 INFO: "},
                                           HeadCase{"debug", 3, u"- 14:03:07.042 DEBUG: "},
                                           HeadCase{"debug1", 4, u"- 14:03:07.042 DEBUG1: \t"},
                                           HeadCase{"debug2", 5, u"- 14:03:07.042 DEBUG2: \t\t"},
                                           HeadCase{"debug3", 6, u"- 14:03:07.042 DEBUG3: \t\t\t"},
                                           HeadCase{"debug4", 7,
                                                    u"- 14:03:07.042 DEBUG4: \t\t\t\t"}),
                         jvxtest::CaseName());

struct TimeCase {
  std::string name;
  DWORD dwFirst;
  DWORD dwNow;
  std::string strTime;
};
std::ostream& operator<<(std::ostream& os, const TimeCase& c) {
  return os << c.name;
}

class LogTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(LogTimeTest, ElapsedMillisecondsModuloThousand) {
  SYSTEMTIME st{};
  st.wHour = 14;
  st.wMinute = 3;
  st.wSecond = 7;
  st.wMilliseconds = 999;  // the clock's own milliseconds are not shown
  EXPECT_EQ(Narrow(FormatLogTime(st, GetParam().dwFirst, GetParam().dwNow)), GetParam().strTime);
}

// The milliseconds are the tick difference, read as signed, modulo 1000: 6042 - 5000 = 1042 gives
// 042. Across the counter's wrap, 0x10 - 0xFFFFFFF0 is 0x20, hence 032. 0x80000000 reads as
// -2147483648 and leaves -648; 0xFFFFFFFB reads as -5, and its sign takes one of the three places.
INSTANTIATE_TEST_SUITE_P(
    Ticks,
    LogTimeTest,
    ::testing::Values(TimeCase{"first_stamp", 5000, 5000, "14:03:07.000"},
                      TimeCase{"some_ms", 5000, 5042, "14:03:07.042"},
                      TimeCase{"past_a_second", 5000, 6042, "14:03:07.042"},
                      TimeCase{"counter_wrapped", 0xFFFFFFF0u, 0x00000010u, "14:03:07.032"},
                      // Past 2^31 ms the difference reads as negative.
                      TimeCase{"negative_after_24_days", 0, 0x80000000u, "14:03:07.-648"},
                      TimeCase{"negative_small", 0, 0xFFFFFFFBu, "14:03:07.-05"}),
    jvxtest::CaseName());

// Hour 25 is out of range, and the caller gets a fixed text in place of a time.
TEST(LogTime, UnformattableTimeGivesErrorText) {
  SYSTEMTIME st{};
  st.wHour = 25;
  EXPECT_EQ(Narrow(FormatLogTime(st, 0, 0)), "Error in NowTime()");
}

TEST(LogTime, NowTimeHasClockShape) {
  const std::string s = Narrow(NowTime());
  ASSERT_GE(s.size(), 12u) << s;
  EXPECT_EQ(s[2], ':');
  EXPECT_EQ(s[5], ':');
  EXPECT_EQ(s[8], '.');
}

// A static inside the function, because the sink's Output is static and has no object to keep the
// lines in.
std::vector<std::u16string>& Captured() {
  static std::vector<std::u16string> s_lines;
  return s_lines;
}

struct CaptureSink {
  static void Output(const std::u16string& line) { Captured().push_back(line); }
};

class CaptureLog : public WLog<CaptureSink> {};

#define CAPTURE_LOG(level) JVX_LOG_WITH(CaptureLog, level)

class LogStatementTest : public ::testing::Test {
 protected:
  void SetUp() override { Captured().clear(); }
  // The level is shared by the whole process: left at 2 by one test, it would silence higher
  // levels in the next.
  void TearDown() override { SetLogReportingLevel(7); }
};

TEST_F(LogStatementTest, LineCarriesPiecesAndOneNewline) {
  const char16_t* szNull = nullptr;
  // The null string adds nothing, so "3" is followed directly by " wide", and the narrow byte E9
  // arrives as the single character U+00E9.
  CAPTURE_LOG(0) << u"CPathApi::RemoveFileSpec " << "narrow\xE9 " << 42 << ' ' << -7L << ' ' << 3u
                 << szNull << Jvx::CStringW(u" wide") << std::string(" std");
  ASSERT_EQ(Captured().size(), 1u);
  const std::u16string& line = Captured()[0];
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.substr(0, 2), u"- ");
  EXPECT_NE(line.find(u" ERROR: CPathApi::RemoveFileSpec narrow\u00E9 42 -7 3 wide std\n"),
            std::u16string::npos)
      << Narrow(line);
  EXPECT_EQ(line.back(), u'\n');
  // The first newline found is also the last character, so there is exactly one.
  EXPECT_EQ(line.find(u'\n'), line.size() - 1);
}

TEST_F(LogStatementTest, EveryLevelBuildsAtDefaultReportingLevel) {
  EXPECT_EQ(CONSOLELog::ReportingLevel(), 7);
  for (int level = 0; level <= 7; ++level) {
    CAPTURE_LOG(level) << u"x";
  }
  ASSERT_EQ(Captured().size(), 8u);
  EXPECT_NE(Captured()[5].find(u"DEBUG2: \t\tx\n"), std::u16string::npos);
}

// Pieces of a suppressed statement are not even evaluated: only the level 2 statement calls
// piece(), so code must not rely on side effects inside a log statement.
TEST_F(LogStatementTest, LevelAboveReportingLevelBuildsNothing) {
  SetLogReportingLevel(2);
  int nEvaluated = 0;
  auto piece = [&] {
    ++nEvaluated;
    return u"x";
  };
  CAPTURE_LOG(3) << piece();
  CAPTURE_LOG(2) << piece();
  EXPECT_EQ(nEvaluated, 1);
  EXPECT_EQ(Captured().size(), 1u);
}

// The branches stay without braces on purpose. Were the macro to end in an open if, this else
// would bind to it and nothing would be logged.
TEST_F(LogStatementTest, StatementNestsUnderIfElse) {
  bool bBranch = false;
  if (bBranch)
    CAPTURE_LOG(0) << u"then";
  else
    CAPTURE_LOG(0) << u"else";
  ASSERT_EQ(Captured().size(), 1u);
  EXPECT_NE(Captured()[0].find(u"else"), std::u16string::npos);
}

TEST(AutoFunTrace, KeepsItsOwnCopyOfTheName) {
  std::u16string name = u"CToviService::Send";
  CAutoFunTrace trace(name.c_str());
  // Overwrites the buffer the trace was built from; a trace that kept only the pointer would not
  // show the old name.
  name.assign(u"changed");
  EXPECT_EQ(trace.Function(), u"CToviService::Send");
  CAutoFunTrace none(nullptr);
  EXPECT_TRUE(none.Function().empty());
}

}  // namespace
