#pragma once
// The stand-in desktop's dpi for a test: the prefix setting "dpi" while the guard lives, set back
// as it was when it goes; and the dpi values the tests of scaling run at.

#include <win/prefix.h>
#include <win/window.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace jvxtest {

class DpiGuard {
 public:
  explicit DpiGuard(int nDpi)
      : m_nOld(jvxwin::SettingInt("dpi", USER_DEFAULT_SCREEN_DPI)),
        m_bSet(jvxwin::SetSettingInt("dpi", nDpi)) {}
  ~DpiGuard() { jvxwin::SetSettingInt("dpi", m_nOld); }
  DpiGuard(const DpiGuard&) = delete;
  DpiGuard& operator=(const DpiGuard&) = delete;
  // Whether the setting was written.
  bool IsSet() const { return m_bSet; }

 private:
  int64_t m_nOld;
  bool m_bSet;
};

// 100 %, 125 %, 150 % and 200 %.
inline auto DpiValues() {
  return ::testing::Values(96, 120, 144, 192);
}

// "Dpi144" for a test parameter that is a dpi.
struct DpiName {
  std::string operator()(const ::testing::TestParamInfo<int>& info) const {
    return "Dpi" + std::to_string(info.param);
  }
};

}  // namespace jvxtest
