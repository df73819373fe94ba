/*
 * Compares a test's output with a golden file byte for byte, or rewrites that file when the
 * environment asks for it. A mismatch is explained by the first line that differs, and the result
 * goes back as an AssertionResult for the caller to assert.
 */
#include "jvxtest/Golden.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace jvxtest {

std::string SanitizeCaseName(const std::string& name) {
  std::string out;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Different names can end up the same: "a/b" and "a.b" both become "a_b".
    out += ok ? c : '_';
  }
  return out;
}

::testing::AssertionResult MatchesGolden(const std::filesystem::path& golden, const std::string& actual) {
  const char* update = std::getenv("JVX_UPDATE_GOLDEN");
  // Only the exact value "1" updates. The old contents are then replaced without being compared,
  // so such a run passes whenever the write succeeds.
  if (update && std::strcmp(update, "1") == 0) {
    std::filesystem::create_directories(golden.parent_path());
    std::ofstream out(golden, std::ios::binary | std::ios::trunc);
    out << actual;
    if (!out) {
      return ::testing::AssertionFailure() << "cannot write golden file " << golden;
    }
    return ::testing::AssertionSuccess();
  }
  std::ifstream in(golden, std::ios::binary);
  if (!in) {
    return ::testing::AssertionFailure()
           << "golden file " << golden << " is missing (JVX_UPDATE_GOLDEN=1 writes it)";
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string expected = ss.str();
  if (expected == actual) {
    return ::testing::AssertionSuccess();
  }
  // Point at the first differing line so a long golden file stays readable.
  std::istringstream e(expected), a(actual);
  std::string le, la;
  int line = 1;
  while (true) {
    const bool he = static_cast<bool>(std::getline(e, le));
    const bool ha = static_cast<bool>(std::getline(a, la));
    if (!he && !ha) {
      break;
    }
    if (!he || !ha || le != la) {
      return ::testing::AssertionFailure()
             << golden << " differs at line " << line << "\n  expected: " << (he ? le : "<end>")
             << "\n  actual:   " << (ha ? la : "<end>");
    }
    ++line;
  }
  // Reached when the bytes differ but the lines read do not: "a\n" and "a" both give the one line
  // "a".
  return ::testing::AssertionFailure() << golden << " differs (line endings or final newline)";
}

}  // namespace jvxtest
