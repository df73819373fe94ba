#pragma once
// Property tests with RapidCheck, as the test programs run them: a fixed seed and a bounded
// number of cases, so a run is the same every time and fits the test's time; RC_PARAMS (for
// example "seed=7 max_success=2000") asks for others locally. A failure prints the shrunk case.

#include <gtest/gtest.h>
#include <rapidcheck.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

namespace jvxtest {

inline constexpr uint64_t kPropertySeed = 20261224;

// The desktop dpis a window is checked at.
inline rc::Gen<int> GenDpi() {
  return rc::gen::element(96, 120, 144, 192);
}

// nSeedOffset lets the properties of one table (a case each) search apart from each other;
// nMaxSize, when set, bounds the size of what the generators make (a state machine's commands).
template <class Testable>
void CheckProperty(Testable&& testable, int nCases, uint64_t nSeedOffset = 0, int nMaxSize = 0) {
  const ::testing::TestInfo* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
  rc::detail::TestMetadata metadata;
  metadata.id = std::string(pInfo->test_suite_name()) + "/" + pInfo->name();
  metadata.description = pInfo->name();
  rc::detail::TestParams params;
  const char* szParams = std::getenv("RC_PARAMS");
  if (szParams && *szParams) {
    params = rc::detail::configuration().testParams;
  } else {
    params.seed = kPropertySeed + nSeedOffset;
    params.maxSuccess = nCases;
    if (nMaxSize > 0) {
      params.maxSize = nMaxSize;
    }
  }
  const rc::detail::TestResult result =
      rc::detail::checkTestable(std::forward<Testable>(testable), metadata, params);
  if (rc::detail::SuccessResult success; result.match(success) && !success.distribution.empty()) {
    // What the cases were, by the tags the property gave them.
    rc::detail::printResultMessage(result, std::cout);
    std::cout << std::endl;
  }
  if (!result.template is<rc::detail::SuccessResult>()) {
    std::ostringstream ss;
    rc::detail::printResultMessage(result, ss);
    FAIL() << ss.str();
  }
}

}  // namespace jvxtest

// A property as a test: JVX_PROP(Suite, Name, cases, (const int& n) { RC_ASSERT(...); }).
#define JVX_PROP(Suite, Name, nCases, ArgList)                   \
  void jvxProp_##Suite##_##Name ArgList;                         \
  TEST(Suite, Name) {                                            \
    ::jvxtest::CheckProperty(&jvxProp_##Suite##_##Name, nCases); \
  }                                                              \
  void jvxProp_##Suite##_##Name ArgList
