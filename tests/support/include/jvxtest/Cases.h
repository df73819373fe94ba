#pragma once

#include <gtest/gtest.h>

#include <string>

namespace jvxtest {

// Test names from a case table: TEST_P's name generator for parameters with a `name` member.
// Characters gtest does not accept in names become '_'.
std::string SanitizeCaseName(const std::string& name);

struct CaseName {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    std::string s = SanitizeCaseName(info.param.name);
    return s.empty() ? "case" + std::to_string(info.index) : s;
  }
};

}  // namespace jvxtest
