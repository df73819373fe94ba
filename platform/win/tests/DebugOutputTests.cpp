/*
 * Checks where debug strings go: as UTF-8 to an installed sink, one call each, or as lines on
 * standard error when there is none.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jvxtest/TempDir.h"
#include "win/debug.h"

namespace {

class DebugOutput : public jvxtest::PrefixTest {
 protected:
  // The sink captures a test's local vector by reference, so it must be gone even when the test
  // ends early.
  void TearDown() override { jvxwin::SetDebugOutputSink({}); }
};

}  // namespace

TEST_F(DebugOutput, SinkGetsEachCallAsUtf8) {
  std::vector<std::string> seen;
  EXPECT_FALSE(jvxwin::SetDebugOutputSink([&](std::string_view s) { seen.emplace_back(s); }));
  OutputDebugStringA("DeleteFilePath failed for file:");
  OutputDebugStringA("C:\\Users\\caf\xE9.log");  // ANSI code page 1252
  OutputDebugStringW(u"K\u00f6ln \u20ac\n");
  OutputDebugStringA(nullptr);
  OutputDebugStringW(nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "DeleteFilePath failed for file:", "C:\\Users\\caf\xC3\xA9.log",
                      "K\xC3\xB6ln \xE2\x82\xAC\n"}));
  // The setter returns whether a sink was installed before: false on the first call, true here.
  EXPECT_TRUE(jvxwin::SetDebugOutputSink({}));
}

TEST_F(DebugOutput, WithoutSinkEachCallIsALineOnStandardError) {
  ::testing::internal::CaptureStderr();
  OutputDebugStringA("first");
  OutputDebugStringW(u"second\n");
  OutputDebugStringA("");
  // A line break is added only where the text lacks one, and empty text still gives a line.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "first\nsecond\n\n");
}
