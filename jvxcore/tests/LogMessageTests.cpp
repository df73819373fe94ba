/*
 * Sends log statements through the logging code and checks the finished line, the sinks it reaches
 * and the switches that hold it back. A line is emitted when the temporary LogMessage dies at the
 * end of its statement, so a test can look at the result in the next statement. The fixture
 * installs Capture, which stores lines in g_captured and lets g_bConsume decide whether they
 * travel on to the other sinks. The settings belong to the whole process: the fixture sets the
 * common ones before each of its tests, but a test that changes the log config has to put it back
 * itself.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <win/debug.h>
#include <win/types.h>

#include "DefaultLogGuard.h"
#include "jvxkit/JvxLogFile.h"
#include "jvxkit/JvxLogging.h"
#include "jvxkit/JvxTime.h"
#include "jvxtest/Cases.h"
#include "jvxtest/TempDir.h"

namespace {

// One call of the message handler. The start field is the offset in text where the message begins
// behind its prefix, so text.substr(start) gives "abc\n" for a line that logged "abc".
struct Captured {
  int severity;
  std::string file;
  int line;
  size_t start;
  std::string text;
};

std::vector<Captured> g_captured;
// Returned by Capture: true ends the line's way at the handler, false lets it go on to the report
// handler and the pending lines.
bool g_bConsume = true;

// The file name may arrive as a null pointer, from which a std::string must not be built, so a
// marker text takes its place.
bool Capture(int severity, const char* file, int line, size_t start, const std::string& text) {
  g_captured.push_back({severity, file ? file : "(null)", line, start, text});
  return g_bConsume;
}

std::vector<std::string> g_reports;
void Report(const std::string& text) {
  g_reports.push_back(text);
}

// SetUp clears the recorded lines as well as the settings, because the vectors are globals that
// outlive a test. TearDown does not touch the log config or the minimum level.
class LogMessageTest : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    g_captured.clear();
    g_reports.clear();
    g_bConsume = true;
    logging::SetLogItems(true, true, true, false);
    logging::SetMinLogLevel(0);
    logging::SetLogDestination(logging::LOG_NONE);
    logging::SetLogMessageHandler(&Capture);
    logging::SetLogReportHandler(nullptr);
    logging::SetShowErrorDialogs(false);
  }
  void TearDown() override {
    logging::SetLogMessageHandler(nullptr);
    logging::SetLogItems(true, true, true, false);
  }

  logtest::DefaultLogGuard m_defaultLog;
};

// Puts a backslash before each regex metacharacter so that fixed text matches only itself:
// "util.cc(522)]" becomes "util\.cc\(522\)\]". In the replacement, $& stands for the matched
// character and the backslash before it is literal.
std::string Escaped(const std::string& s) {
  return std::regex_replace(s, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The four flags stand in the order of the SetLogItems arguments, which is also the order of the
// items in the line.
struct ItemsCase {
  std::string name;
  bool pid, tid, time, tick;
};
// GoogleTest prints a parameter through this operator; without it a failure would show the struct
// as raw bytes.
std::ostream& operator<<(std::ostream& os, const ItemsCase& c) {
  return os << c.name;
}

class LogLineItemsTest : public LogMessageTest, public ::testing::WithParamInterface<ItemsCase> {};

TEST_P(LogLineItemsTest, PrefixHoldsExactlyTheItemsThatAreOn) {
  const ItemsCase& c = GetParam();
  logging::SetLogItems(c.pid, c.tid, c.time, c.tick);
  logging::LogMessage("src\\util.cc", 522).stream() << "abc";
  ASSERT_EQ(g_captured.size(), 1u);

  // The pattern grows in the order of the items, each followed by a colon. With only the pid on
  // and a pid of 42, it matches "[42:INFO:util.cc(522)] abc\n". As regex_match needs the whole
  // line to fit, an item that should be off fails the test just like a missing one.
  std::string pattern = Escaped("[");
  if (c.pid) {
    pattern += std::to_string(getpid()) + ":";
  }
  if (c.tid) {
    pattern += std::to_string(logging::CurrentThreadId()) + ":";
  }
  if (c.time) {
    // Month, day, hour, minute and second have two digits and the milliseconds three, as in
    // "03-07/14:05:09.123:".
    pattern += R"(\d\d-\d\d/\d\d:\d\d:\d\d\.\d\d\d:)";
  }
  if (c.tick) {
    pattern += R"(\d+:)";
  }
  pattern += Escaped("INFO:util.cc(522)] abc\n");
  const Captured& got = g_captured[0];
  EXPECT_TRUE(std::regex_match(got.text, std::regex(pattern))) << got.text << " vs " << pattern;
  EXPECT_EQ(got.text.substr(got.start), "abc\n");
  // The constructor without a severity argument logs at info level.
  EXPECT_EQ(got.severity, logging::LOG_INFO);
  EXPECT_EQ(got.line, 522);
}

INSTANTIATE_TEST_SUITE_P(Items,
                         LogLineItemsTest,
                         ::testing::Values(ItemsCase{"all_off", false, false, false, false},
                                           ItemsCase{"defaults", true, true, true, false},
                                           ItemsCase{"all_on", true, true, true, true},
                                           ItemsCase{"tick_only", false, false, false, true},
                                           ItemsCase{"pid_only", true, false, false, false},
                                           ItemsCase{"tid_time", false, true, true, false}),
                         jvxtest::CaseName());

TEST_F(LogMessageTest, AllItemsOffGivesTheExactLine) {
  // With the items off nothing in the line depends on the process, thread or time, so it can be
  // compared as a whole.
  logging::SetLogItems(false, false, false, false);
  logging::LogMessage("a/b/util.cc", 7, logging::LOG_WARNING).stream()
      << "n=" << 1234567 << " " << true;
  ASSERT_EQ(g_captured.size(), 1u);
  // No digit grouping, booleans as words.
  EXPECT_EQ(g_captured[0].text, "[WARNING:util.cc(7)] n=1234567 true\n");
}

TEST_F(LogMessageTest, TimeItemIsTheLocalTimeOfTheLine) {
  logging::SetLogItems(false, false, true, false);
  Jvx::Time::Exploded before{};
  // The time is taken before the line is written, so the line can be later than it but not
  // earlier.
  Jvx::Time::NowFromSystemTime().LocalExplode(&before);
  logging::LogMessage("f.cc", 1).stream() << "x";
  ASSERT_EQ(g_captured.size(), 1u);
  char szDay[16];
  // For the 7th of March this gives "[03-07/", which is seven characters, the length cut from the
  // line below.
  std::snprintf(szDay, sizeof(szDay), "[%02d-%02d/", before.month, before.day_of_month);
  // A line written across midnight may carry the next day; that is not worth a flaky test.
  if (before.hour != 23 || before.minute != 59) {
    EXPECT_EQ(g_captured[0].text.substr(0, 7), szDay);
  }
}

struct SeverityCase {
  std::string name;
  int severity;
  std::string word;
};
std::ostream& operator<<(std::ostream& os, const SeverityCase& c) {
  return os << c.name;
}

class LogSeverityTest : public LogMessageTest,
                        public ::testing::WithParamInterface<SeverityCase> {};

TEST_P(LogSeverityTest, WordInTheLine) {
  logging::SetLogItems(false, false, false, false);
  logging::LogMessage("f.cc", 3, GetParam().severity).stream() << "t";
  ASSERT_EQ(g_captured.size(), 1u);
  EXPECT_EQ(g_captured[0].text, "[" + GetParam().word + ":f.cc(3)] t\n");
}

// Severities 0 to 6 have words of their own. Outside that range the word is VERBOSE followed by
// the negated number, so 7 gives VERBOSE-7 and -2 gives VERBOSE2.
INSTANTIATE_TEST_SUITE_P(Severities,
                         LogSeverityTest,
                         ::testing::Values(SeverityCase{"func", 0, "FUNC"},
                                           SeverityCase{"debug", 1, "DEBUG"},
                                           SeverityCase{"info", 2, "INFO"},
                                           SeverityCase{"warning", 3, "WARNING"},
                                           SeverityCase{"error", 4, "ERROR"},
                                           SeverityCase{"error_report", 5, "ERROR_REPORT"},
                                           SeverityCase{"fatal", 6, "FATAL"},
                                           SeverityCase{"above", 7, "VERBOSE-7"},
                                           SeverityCase{"minus1", -1, "VERBOSE1"},
                                           SeverityCase{"minus2", -2, "VERBOSE2"}),
                         jvxtest::CaseName());

struct BaseNameCase {
  std::string name;
  const char* file;
  std::string shown;
};
std::ostream& operator<<(std::ostream& os, const BaseNameCase& c) {
  return os << c.name;
}

class LogBaseNameTest : public LogMessageTest,
                        public ::testing::WithParamInterface<BaseNameCase> {};

TEST_P(LogBaseNameTest, SourceFileAsShown) {
  logging::SetLogItems(false, false, false, false);
  logging::LogMessage(GetParam().file, 9).stream() << "";
  ASSERT_EQ(g_captured.size(), 1u);
  EXPECT_EQ(g_captured[0].text, "[INFO:" + GetParam().shown + "(9)] \n");
}

// The mixed path shows that a backslash takes precedence over a slash: "x\y/util.cc" is cut behind
// the backslash and keeps "y/util.cc", although the slash comes later. Only a path without a
// backslash is cut at its last slash. A null pointer is allowed and gets a fixed name.
INSTANTIATE_TEST_SUITE_P(
    Files,
    LogBaseNameTest,
    ::testing::Values(BaseNameCase{"null", nullptr, "UNKNOWN-FILE"},
                      BaseNameCase{"bare", "util.cc", "util.cc"},
                      BaseNameCase{"slashes", "a/b/util.cc", "util.cc"},
                      BaseNameCase{"backslash_then_slash", "x\\y/util.cc", "y/util.cc"},
                      BaseNameCase{"backslashes", "c:\\src\\util.cc", "util.cc"}),
    jvxtest::CaseName());

TEST_F(LogMessageTest, FailedCheckCarriesTheComparisonAndIsFatal) {
  logging::SetLogItems(false, false, false, false);
  const uint32_t slot = 0xFFFFFFFFu;
  // Both sides are equal, so != fails and the line is written. The operands appear as they are
  // spelled in the source, then their values in decimal, and what is streamed behind the macro
  // follows. Although the severity is fatal, the statement returns and the test goes on.
  JVX_CHECK_OP(!=, slot, 0xFFFFFFFFu) << " more";
  // This check holds, so it must not produce a line; the count of one below depends on that.
  JVX_CHECK_OP(==, 1, 1) << "never";
  ASSERT_EQ(g_captured.size(), 1u);
  EXPECT_EQ(g_captured[0].severity, logging::LOG_FATAL);
  EXPECT_EQ(g_captured[0].text.substr(g_captured[0].start),
            "Check failed: slot != 0xFFFFFFFFu (4294967295 vs. 4294967295) more\n");
}

TEST_F(LogMessageTest, CheckTextWritesBooleansAsDigits) {
  // MakeCheckOpString returns a string that the caller owns, hence the unique_ptr. Here true and
  // false become 1 and 0, unlike in a log line's stream, which writes them as words.
  std::unique_ptr<std::string> text(logging::MakeCheckOpString(true, false, "a == b"));
  EXPECT_EQ(*text, "a == b (1 vs. 0)");
  // The operands may differ in width: 1 << 40 is 1099511627776, which a 32-bit conversion would
  // turn into 0.
  std::unique_ptr<std::string> wide(
      logging::MakeCheckOpString(uint64_t{1} << 40, uint32_t{5}, "x < y"));
  EXPECT_EQ(*wide, "x < y (1099511627776 vs. 5)");
}

// JVX_LOG has two gates, the trace capability in the config and the minimum level, and a line
// needs both. JVX_CHECK_OP passes without the trace capability.
TEST_F(LogMessageTest, StatementsFollowTheTraceSwitchAndTheLevelChecksDoNot) {
  logging::SetLogConfig(nullptr);
  JVX_LOG(logging::LOG_ERROR) << "off";
  EXPECT_TRUE(g_captured.empty());

  logging::LogInitConfig config;
  config.Enable(logging::LOG_CAP_TRACE);
  logging::SetLogConfig(&config);
  // Level 3 is that of LOG_WARNING, so info (2) is dropped and a warning (3) just gets through.
  logging::SetMinLogLevel(3);
  JVX_LOG(logging::LOG_INFO) << "below the level";
  JVX_LOG(logging::LOG_WARNING) << "at the level";
  ASSERT_EQ(g_captured.size(), 1u);
  EXPECT_NE(g_captured[0].text.find("at the level"), std::string::npos);

  config.Disable(logging::LOG_CAP_TRACE);
  logging::SetLogConfig(&config);
  g_captured.clear();
  // Even fatal severity does not open the trace gate, so the single line captured here comes from
  // the failed check.
  JVX_LOG(logging::LOG_FATAL) << "off again";
  JVX_CHECK_OP(==, 1, 2);
  ASSERT_EQ(g_captured.size(), 1u);
  EXPECT_EQ(g_captured[0].severity, logging::LOG_FATAL);
  logging::SetLogConfig(nullptr);
}

// Overwrites the last error in the middle of the emission and returns false, so that the later
// sinks run as well. The statement has to save the value before calling the handler and restore it
// at the end.
bool ChangeErrorAndPass(int, const char*, int, size_t, const std::string&) {
  SetLastError(5);
  return false;
}

TEST_F(LogMessageTest, LastErrorIsTheSameAfterTheStatement) {
  logging::SetLogMessageHandler(&ChangeErrorAndPass);
  SetLastError(1234);
  logging::LogMessage("f.cc", 1, logging::LOG_ERROR_REPORT).stream() << "x";
  EXPECT_EQ(GetLastError(), 1234u);
  SetLastError(77);
  JVX_CHECK_OP(==, 1, 2);
  EXPECT_EQ(GetLastError(), 77u);
}

TEST_F(LogMessageTest, HandlerThatConsumesStopsEveryOtherSink) {
  logging::SetLogReportHandler(&Report);
  // Taken as a copy, since the comparison below needs the old text even if the record grows. The
  // default record is shared by the process and may already hold lines.
  const std::string before = logging::DefaultLogProps().pending_lines;
  logging::LogMessage("f.cc", 1, logging::LOG_ERROR_REPORT).stream() << "eaten";
  EXPECT_EQ(g_captured.size(), 1u);
  EXPECT_TRUE(g_reports.empty());
  EXPECT_EQ(logging::DefaultLogProps().pending_lines, before);

  // The destination is still LOG_NONE, yet a line that the handler passes on reaches the report
  // handler and is added to the pending lines.
  g_bConsume = false;
  logging::LogMessage("f.cc", 2, logging::LOG_ERROR_REPORT).stream() << "passed on";
  EXPECT_EQ(g_captured.size(), 2u);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0], g_captured[1].text);
  const std::string& pending = logging::DefaultLogProps().pending_lines;
  // Only the tail is compared, because earlier lines may stand before it.
  EXPECT_EQ(pending.substr(pending.size() - g_captured[1].text.size()), g_captured[1].text);
}

TEST(LogPendingLines, TakesAtMost1024LinesOverTheRecordsLife) {
  logging::klog_props_s props;
  for (int i = 0; i < 1024; ++i) {
    ASSERT_TRUE(props.AppendPendingLine("line " + std::to_string(i) + "\n")) << i;
  }
  EXPECT_FALSE(props.AppendPendingLine("1025th\n"));
  const std::string taken = props.TakePendingLines();
  // Exactly 1024 line ends show that the refused line left nothing in the buffer.
  EXPECT_EQ(std::count(taken.begin(), taken.end(), '\n'), 1024);
  EXPECT_EQ(taken.substr(0, 7), "line 0\n");
  EXPECT_TRUE(props.pending_lines.empty());
  // Writing the buffer out does not give the count back.
  EXPECT_FALSE(props.AppendPendingLine("after\n"));
  EXPECT_TRUE(props.TakePendingLines().empty());
}

TEST(LogSettings, LevelsVerbosityAndProductType) {
  logging::SetMinLogLevel(9);
  // Levels above 5 are cut to 5, so 9 is not kept.
  EXPECT_EQ(logging::GetMinLogLevel(), 5);
  // In these cases the verbosity is 2 minus the level, but not below -1: level 0 gives 2, level 3
  // gives -1, and level 5 gives -1 too instead of -3.
  const struct { int level, verbosity; } kCases[] = {{0, 2}, {2, 0}, {3, -1}, {5, -1}};
  for (const auto& c : kCases) {
    logging::SetMinLogLevel(c.level);
    EXPECT_EQ(logging::GetVlogVerbosity(), c.verbosity) << c.level;
    EXPECT_EQ(logging::GetVlogLevelHelper("x", 1), c.verbosity) << c.level;
  }
  // There is no fixture here to reset the level, and a high one would silence statements in later
  // tests.
  logging::SetMinLogLevel(0);

  const struct {
    int type;
    const char* suffix;
    bool kr, vdi, sdk;
  } kTypes[] = {{0, "_CLINET", false, false, false},
                {1, "_KR", true, false, false},
                {2, "_VDI", false, true, false},
                {3, "_SDK", false, false, true},
                {7, "_CLINET", false, false, false}};
  // Type 7 has no entry of its own and behaves like type 0: same suffix, all three mode checks
  // false.
  for (const auto& t : kTypes) {
    logging::LogInitConfig config;
    config.product_type = t.type;
    logging::SetLogConfig(&config);
    EXPECT_STREQ(logging::GetLogProductTypeSuffix(), t.suffix) << t.type;
    EXPECT_EQ(logging::IsKrLogMode(), t.kr) << t.type;
    EXPECT_EQ(logging::IsVdiLogModeEnabled(), t.vdi) << t.type;
    EXPECT_EQ(logging::IsSdkLogMode(), t.sdk) << t.type;
  }
  logging::SetLogConfig(nullptr);
  EXPECT_FALSE(logging::IsTraceLogEnabled());
}

// IsEnabled reads the enable bit alone, while the process-wide checks such as IsTraceLogEnabled
// also want the override bit. Trace has only the first here, so the config calls it enabled and
// the global check does not.
TEST(LogSettings, CapabilitiesNeedTheOverrideBit) {
  logging::LogInitConfig config;
  config.enable_mask = logging::LOG_CAP_CLIENT | logging::LOG_CAP_TRACE;  // no override
  config.override_mask = logging::LOG_CAP_CLIENT;
  EXPECT_TRUE(config.IsEnabled(logging::LOG_CAP_TRACE));
  EXPECT_FALSE(config.HasOverride(logging::LOG_CAP_TRACE));
  logging::SetLogConfig(&config);
  EXPECT_TRUE(logging::IsClientLogEnabled());
  EXPECT_FALSE(logging::IsTraceLogEnabled());
  EXPECT_FALSE(logging::IsClientDbgLogEnabled());
  // Enable sets both bits, so the capability counts without touching override_mask by hand.
  config.Enable(logging::LOG_CAP_CLIENT_DBG);
  config.Disable(logging::LOG_CAP_CLIENT);
  logging::SetLogConfig(&config);
  EXPECT_FALSE(logging::IsClientLogEnabled());
  EXPECT_TRUE(logging::IsClientDbgLogEnabled());
  logging::SetLogConfig(nullptr);
}

TEST(LogSettings, RunLogThreadRunsTheFunctionAndIgnoresNull) {
  // Static, so that the function still finds its counter alive if it runs after the test has given
  // up.
  static std::atomic<int> s_runs{0};
  s_runs.store(0);  // a repeated run finds the last run's count
  logging::RunLogThread(nullptr);
  logging::RunLogThread([] { s_runs.fetch_add(1); });
  // The call gives up waiting after a second; the function still runs once, on the writer.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  // Polls instead of checking at once, and ends after a minute so that a function that never runs
  // fails the test rather than hanging it.
  while (s_runs.load() == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(s_runs.load(), 1);
}

TEST_F(LogMessageTest, FunctionLoggerWritesEntryAndExitWhenTracingAllows) {
  logging::SetLogItems(false, false, false, false);
  logging::LogInitConfig config;
  config.Enable(logging::LOG_CAP_TRACE);
  logging::SetLogConfig(&config);
  logging::SetMinLogLevel(2);
  {
    JvxFunctionLogger scope("CFoo::Bar");
    JvxFunctionLogger copy(scope);
    EXPECT_EQ(copy.name(), "CFoo::Bar");
  }
  { JvxFunctionLogger empty(""); }
  // The lines carry the place inside the header, not that of the scope being traced, so the
  // function name is what tells one scope from another.
  const std::string kEntry =
      "[INFO:jvxkit/JvxLogging.h(1479)] Function CFoo::Bar started ================>>> \n";
  const std::string kExit =
      "[INFO:jvxkit/JvxLogging.h(1483)] <<<==================Function CFoo::Bar Ended. \n";
  // Copying a logger writes no entry line, but each object writes an exit line when it dies. The
  // first block gives one entry and two exits, and the logger with the empty name adds an entry
  // and an exit, five in all.
  ASSERT_EQ(g_captured.size(), 5u);
  EXPECT_EQ(g_captured[0].text, kEntry);
  EXPECT_EQ(g_captured[1].text, kExit);  // the copy's own exit line
  EXPECT_EQ(g_captured[2].text, kExit);
  EXPECT_EQ(g_captured[3].text.substr(g_captured[3].start),
            "Function  started ================>>> \n");

  g_captured.clear();
  // The entry and exit lines have info severity, so level 3 silences them; further down, the
  // missing config does the same at level 0.
  logging::SetMinLogLevel(3);
  { JvxFunctionLogger quiet("q"); }
  logging::SetMinLogLevel(0);
  logging::SetLogConfig(nullptr);
  { JvxFunctionLogger off("q"); }
  EXPECT_TRUE(g_captured.empty());
}

struct ServiceRecorder : logging::ILogServiceClient {
  std::vector<std::pair<std::string, bool>> lines;
  void SendLogLine(const std::string& line, bool is_service) override {
    lines.emplace_back(line, is_service);
  }
};

TEST_F(LogMessageTest, LogServiceTakesTheLineInsteadOfTheFile) {
  // The capturing handler would consume the line before the service could get it.
  logging::SetLogMessageHandler(nullptr);
  logging::SetLogItems(false, false, false, false);
  ServiceRecorder service;
  logging::SetLogServiceClient(&service);
  logging::SetUseLogService(true);
  logging::SetIsLogServiceProcess(true);
  logging::SetLogDestination(logging::LOG_TO_FILE);
  logging::LogMessage("s.cc", 1).stream() << "to the service";
  // The service is a local object, so its pointer is withdrawn before the assertion, which may
  // leave the function early.
  logging::SetUseLogService(false);
  logging::SetLogServiceClient(nullptr);
  logging::SetLogDestination(logging::LOG_NONE);
  ASSERT_EQ(service.lines.size(), 1u);
  EXPECT_EQ(service.lines[0].first, "[INFO:s.cc(1)] to the service\n");
  // The flag handed to the client is the one set with SetIsLogServiceProcess.
  EXPECT_TRUE(service.lines[0].second);
}

TEST_F(LogMessageTest, MainThreadIsTheProcesssFirstThread) {
  // Starts as true so that the expectation fails unless the thread really stores false; join makes
  // the write visible here.
  bool bOther = true;
  std::thread([&] { bOther = Jvx::JvxIsMainThread(); }).join();
  EXPECT_FALSE(bOther);
  EXPECT_TRUE(Jvx::JvxIsMainThread());
  EXPECT_EQ(Jvx::JvxGetMainThreadId(), Jvx::JvxCurrentThreadId());
}

}  // namespace

TEST_F(LogMessageTest, DebuggerOutputKeepsNonAsciiText) {
  std::vector<std::string> seen;
  // The sink refers to a local vector, so the previous sink is put back before the first assertion
  // can return.
  auto previous = jvxwin::SetDebugOutputSink([&](std::string_view s) { seen.emplace_back(s); });
  logging::SetLogMessageHandler(nullptr);
  logging::SetLogDestination(logging::LOG_TO_SYSTEM_DEBUG_LOG);
  // The UTF-8 bytes are written as escapes, two for the first special letter and three for each of
  // the others, so the test does not depend on the encoding of the source file.
  logging::LogMessage("a.cc", 1).stream() << "K\xC3\xB6ln \xE6\x9D\xB1\xE4\xBA\xAC";
  logging::SetLogDestination(logging::LOG_NONE);
  jvxwin::SetDebugOutputSink(previous);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("K\xC3\xB6ln \xE6\x9D\xB1\xE4\xBA\xAC"), std::string::npos) << seen[0];
}
