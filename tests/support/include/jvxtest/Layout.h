#pragma once
// Asserts the layout check of a window (DuiLib::Automation::CheckLayout): the faults it finds
// must be exactly the ones a test names as known. A new fault fails, and so does a known one that
// is gone, so the list shrinks as the layouts are mended. Header only: the tests that use it link
// the window library themselves.

#include <dui/Automation.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace jvxtest {

inline ::testing::AssertionResult LayoutFaultsAre(HWND hWnd,
                                                  std::vector<std::string> vecKnown = {}) {
  const std::vector<DuiLib::Automation::LayoutFault> found = DuiLib::Automation::CheckLayout(hWnd);
  std::vector<std::string> vecFound;
  for (const auto& f : found) {
    vecFound.push_back(f.strKey);
  }
  std::sort(vecFound.begin(), vecFound.end());
  std::sort(vecKnown.begin(), vecKnown.end());
  std::vector<std::string> vecNew, vecGone;
  std::set_difference(vecFound.begin(), vecFound.end(), vecKnown.begin(), vecKnown.end(),
                      std::back_inserter(vecNew));
  std::set_difference(vecKnown.begin(), vecKnown.end(), vecFound.begin(), vecFound.end(),
                      std::back_inserter(vecGone));
  if (vecNew.empty() && vecGone.empty()) {
    return ::testing::AssertionSuccess();
  }
  auto result = ::testing::AssertionFailure();
  for (const std::string& s : vecNew) {
    result << "new layout fault: \"" << s << "\"\n";
  }
  for (const std::string& s : vecGone) {
    result << "known layout fault no longer found (take it off the list): \"" << s << "\"\n";
  }
  return result << "the window's layout faults:\n" << DuiLib::Automation::LayoutReport(found);
}

// The layout check's report saved beside a window's picture (<name>.layout.txt): empty for a
// window without faults, "(no report)" when none was written.
inline std::string SavedLayoutReport(const std::filesystem::path& picture) {
  std::filesystem::path report = picture;
  report.replace_extension(".layout.txt");
  std::ifstream in(report);
  if (!in) {
    return "(no report)";
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace jvxtest

// EXPECT_LAYOUT(hWnd) for a window without faults; EXPECT_LAYOUT(hWnd, {"fit lb_title", ...})
// for one whose known faults are still to be mended.
#define EXPECT_LAYOUT(hWnd, ...) \
  EXPECT_TRUE(::jvxtest::LayoutFaultsAre(hWnd __VA_OPT__(, ) __VA_ARGS__))
