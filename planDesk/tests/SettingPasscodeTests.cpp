// Generated passcodes: length, character classes and the retries of the run rule, with scripted
// picks, and one run on the real random source.
#include <set>

#include "SettingTestSupport.h"

using namespace settingtest;

namespace {

const std::string kDigits = "0123456789";
const std::string kSpecials = "!@#$%^&*.?+=";

bool HasAny(const std::string& s, const std::function<bool(char)>& pred) {
  for (char c : s) {
    if (pred(c)) {
      return true;
    }
  }
  return false;
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool IsSpecial(char c) {
  return kSpecials.find(c) != std::string::npos;
}

class SettingPasscodeTest : public SettingTest {
 protected:
  std::unique_ptr<CDuiSettingWnd> Window(uint32_t nRules,
                                         int nMinLength,
                                         bool bLetters = false,
                                         int nRunLength = 3) {
    HostProfileBuilder builder;
    builder.Key("passwordRulesOption", nRules)
        .Key("passwordMinLength", nMinLength)
        .Key("passwordConsecutiveLength", nRunLength)
        .Bit("UserOption4Bit22", bLetters);
    Load(builder);
    return NewWindow();
  }
  // Picks that walk through every position: step s, so each class shows its spread.
  static CDuiSettingWnd::RandomBelow Walk(uint32_t nStep, int* pCount = nullptr) {
    auto pState = std::make_shared<uint32_t>(0);
    return [pState, nStep, pCount](uint32_t n) {
      if (pCount) {
        ++*pCount;
      }
      *pState += nStep;
      return n == 0 ? 0 : *pState % n;
    };
  }
};

struct RuleCase {
  uint32_t nRules;
  bool bLetterOption;
  bool bDigits, bLetters, bSpecials, bUpperAndLower;  // classes that must be present
  bool bNoLetters, bNoSpecials;                       // classes that must be absent
};
std::ostream& operator<<(std::ostream& os, const RuleCase& c) {
  return os << "rules " << c.nRules << (c.bLetterOption ? " with the letter option" : "");
}

class SettingRuleTest : public SettingPasscodeTest,
                        public ::testing::WithParamInterface<std::tuple<RuleCase, int>> {};

TEST_P(SettingRuleTest, LengthAndClasses) {
  const auto& [c, nMin] = GetParam();
  for (uint32_t nStep : {1u, 7u, 13u}) {
    auto wnd = Window(c.nRules, nMin, c.bLetterOption);
    wnd->SetRandomSource(Walk(nStep));
    W strPass;
    ASSERT_TRUE(wnd->GeneratePasscode(strPass));
    const std::string s = U8(strPass);
    EXPECT_EQ(s.size(), static_cast<size_t>(nMin > 6 ? nMin : 6)) << s;
    EXPECT_EQ(s.find_first_of("IOlo"), std::string::npos) << s;
    if (c.bDigits) {
      EXPECT_TRUE(HasAny(s, IsDigit)) << s;
    }
    if (c.bLetters) {
      EXPECT_TRUE(HasAny(s, IsUpper) || HasAny(s, IsLower)) << s;
    }
    if (c.bSpecials) {
      EXPECT_TRUE(HasAny(s, IsSpecial)) << s;
    }
    if (c.bUpperAndLower) {
      EXPECT_TRUE(HasAny(s, IsUpper) && HasAny(s, IsLower)) << s;
    }
    if (c.bNoLetters) {
      EXPECT_FALSE(HasAny(s, IsUpper) || HasAny(s, IsLower)) << s;
    }
    if (c.bNoSpecials) {
      EXPECT_FALSE(HasAny(s, IsSpecial)) << s;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    RulesByLength,
    SettingRuleTest,
    ::testing::Combine(::testing::Values(
                           // Rules word 0: digits only, or digits and letters with the option.
                           RuleCase{0x00, false, true, false, false, false, true, true},
                           RuleCase{0x00, true, true, true, false, false, false, true},
                           // Digits only wins over every other bit.
                           RuleCase{0x35, false, true, false, false, false, true, true},
                           // A digit alone (0x08) asks for nothing more.
                           RuleCase{0x08, false, true, false, false, false, true, true},
                           RuleCase{0x04, false, true, true, false, false, false, true},
                           // Specials alone: the pool is digits and specials.
                           RuleCase{0x10, false, true, false, true, false, true, false},
                           RuleCase{0x20, false, true, true, false, true, false, true},
                           RuleCase{0x34, false, true, true, true, true, false, false},
                           RuleCase{0x74, false, true, true, true, true, false, false}),
                       ::testing::Values(0, 4, 6, 10)));

TEST_F(SettingPasscodeTest, EveryClassOfTheFullRuleAppearsOnceAtLeast) {
  auto wnd = Window(0x34, 6);
  wnd->SetRandomSource([](uint32_t) { return 0u; });
  W strPass;
  ASSERT_TRUE(wnd->GeneratePasscode(strPass));
  // All picks 0: the digit, letter, special, upper and lower first in their alphabets, one more
  // from the pool, and the shuffle keeps the order.
  EXPECT_EQ(U8(strPass), "0A!Aa0");
}

TEST_F(SettingPasscodeTest, RunRuleRetriesAtMostFiveMoreTimes) {
  // All picks 0 give "0A0000" each time: always a run.
  auto wnd = Window(0x44, 6);
  int nPicks = 0;
  wnd->SetRandomSource([&nPicks](uint32_t) {
    ++nPicks;
    return 0u;
  });
  W strPass;
  ASSERT_TRUE(wnd->GeneratePasscode(strPass));
  EXPECT_EQ(U8(strPass), "0A0000");
  // One generation of 6 makes 12 picks (2 classes, 4 of the pool, 6 for the shuffle).
  EXPECT_EQ(nPicks, 6 * 12);
}

TEST_F(SettingPasscodeTest, RunRuleStopsAtTheFirstPasscodeWithoutARun) {
  auto wnd = Window(0x44, 6);
  int nPicks = 0;
  auto walk = Walk(7);
  wnd->SetRandomSource([&nPicks, walk](uint32_t n) mutable {
    // The first generation runs, the second does not.
    return ++nPicks <= 12 ? 0u : walk(n);
  });
  W strPass;
  ASSERT_TRUE(wnd->GeneratePasscode(strPass));
  EXPECT_EQ(nPicks, 24);
  EXPECT_FALSE(CUserProfile::HasConsecutiveChars(strPass, 3, true)) << U8(strPass);
}

TEST_F(SettingPasscodeTest, NoHostProfileGivesNothing) {
  auto wnd = Window(0x34, 8);
  m_pGlobal.reset();
  W strPass = u"old";
  EXPECT_FALSE(wnd->GeneratePasscode(strPass));
  EXPECT_TRUE(strPass.IsEmpty());
  W strMore;
  wnd->GenerateComplexPasscode(8, strMore);
  EXPECT_TRUE(strMore.IsEmpty());
}

TEST_F(SettingPasscodeTest, PickersAppendNothingForNoCount) {
  auto wnd = Window(0, 6);
  W strText = u"ab";
  wnd->AppendRandomDigits(0, strText);
  wnd->AppendRandomChars(-3, strText);
  wnd->PickRandomChars(0, u"xyz", strText);
  EXPECT_EQ(strText, W(u"ab"));
  wnd->PickRandomChars(3, u"xyz", strText);
  EXPECT_EQ(strText.GetLength(), 5u);
}

TEST_F(SettingPasscodeTest, ShuffleConsumesItsInputAndKeepsTheCharacters) {
  auto wnd = Window(0, 6);
  wnd->SetRandomSource(Walk(5));
  W strText = u"abcdef";
  const W strOut = wnd->ShufflePasscode(strText);
  EXPECT_TRUE(strText.IsEmpty());
  std::string s = U8(strOut);
  std::sort(s.begin(), s.end());
  EXPECT_EQ(s, "abcdef");
  EXPECT_NE(U8(strOut), "abcdef");
}

TEST_F(SettingPasscodeTest, RealGeneratorMeetsTheRules) {
  for (uint32_t nRules : {0x00u, 0x01u, 0x04u, 0x10u, 0x34u, 0x7Eu}) {
    auto wnd = Window(nRules, 8, true);
    W strPass;
    ASSERT_TRUE(wnd->GeneratePasscode(strPass));
    int64_t llReasons = 0;
    CUserProfile* pHost = m_pGlobal->GetUserProfile(W());
    // A run can remain after the retries; every other rule holds.
    pHost->CheckPasswordRules(strPass, llReasons);
    EXPECT_EQ(llReasons & ~int64_t{0x40}, 0) << std::hex << nRules << " " << U8(strPass);
    EXPECT_EQ(strPass.GetLength(), 8u);
  }
}

}  // namespace
