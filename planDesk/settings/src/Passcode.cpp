// Generated passcodes that meet the host account's passcode rules. Every pick is an unbiased
// "number below n" of the CSPRNG; no passcode is ever logged.
#include <util/krand.h>

#include "common/AutoFunTrace.h"
#include "scheduler/GlobalInfo.h"
#include "settings/DuiSettingWnd.h"

namespace {

// Builds a meeting passcode from the host profile's minimum length and rule bits; without a
// profile there is none. GeneratePasscode chooses between plain digits, a digit-letter mix and the
// rule-driven form, which takes one character of each required kind first and then fills up from a
// joined pool. Character picks and shuffle positions go through Below. The alphabets leave out the
// letters I, O, l and o, so kLetters holds 48 characters.
const char16_t kDigits[] = u"0123456789";
const char16_t kLetters[] = u"ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz";
const char16_t kUpper[] = u"ABCDEFGHJKLMNPQRSTUVWXYZ";
const char16_t kLower[] = u"abcdefghijkmnpqrstuvwxyz";
const char16_t kSpecials[] = u"!@#$%^&*.?+=";
const char16_t kMixed[] = u"0123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz";

constexpr uint32_t kDigitsOnly = 0x01;
constexpr uint32_t kLetter = 0x04;
constexpr uint32_t kSpecial = 0x10;
constexpr uint32_t kUpperLower = 0x20;
constexpr uint32_t kNoRuns = 0x40;

}  // namespace

uint32_t CDuiSettingWnd::Below(uint32_t n) {
  const uint32_t nPick = m_fnRandomBelow ? m_fnRandomBelow(n) : k_rand_below(n);
  // A scripted source may answer out of range; the pick stays inside the alphabet.
  return n == 0 ? 0 : nPick % n;
}

bool CDuiSettingWnd::GeneratePasscode(W& passcode) {
  CAutoFunTrace trace(u"CDuiSettingWnd::GeneratePasscode");
  passcode.clear();
  CUserProfile* p = HostProfile();
  if (!p) {
    return false;
  }
  const int n = p->GetPasswordMinLength() > 6 ? p->GetPasswordMinLength() : 6;
  const uint32_t nRules = p->GetPasswordRulesOption();
  if (nRules == 0) {
    if (p->UserOption4Bit22()) {
      AppendRandomDigits(1, passcode);
      PickRandomChars(1, kLetters, passcode);
      AppendRandomChars(n - 2, passcode);
      passcode = ShufflePasscode(passcode);
    } else {
      AppendRandomDigits(n, passcode);
    }
    return true;
  }
  if (nRules & kDigitsOnly) {
    AppendRandomDigits(n, passcode);
    return true;
  }
  GenerateComplexPasscode(n, passcode);
  // Redraws at most five times, so at most six passcodes are built and the loop ends whatever the
  // test says. The clear() is needed because GenerateComplexPasscode appends to the text it is
  // given.
  if (nRules & kNoRuns) {
    for (int nRetry = 0; nRetry < 5 && CUserProfile::HasConsecutiveChars(
                                           passcode, p->GetPasswordConsecutiveLength(), true);
         ++nRetry) {
      passcode.clear();
      GenerateComplexPasscode(n, passcode);
    }
  }
  return true;
}

void CDuiSettingWnd::GenerateComplexPasscode(int length, W& passcode) {
  CAutoFunTrace trace(u"CDuiSettingWnd::GenerateComplexPasscode");
  CUserProfile* p = HostProfile();
  if (!p) {
    return;
  }
  const uint32_t nRules = p->GetPasswordRulesOption();
  // With kNoRuns as the one rule (0x40) no character kind is required, so the passcode is digits.
  if (!(nRules & (kLetter | kSpecial | kUpperLower))) {
    AppendRandomDigits(length, passcode);
    passcode = ShufflePasscode(passcode);
    return;
  }
  W strPool(kDigits);
  W strText;
  AppendRandomDigits(1, strText);
  if (nRules & kLetter) {
    PickRandomChars(1, kLetters, strText);
    strPool += kLetters;
  }
  if (nRules & kSpecial) {
    PickRandomChars(1, kSpecials, strText);
    strPool += kSpecials;
  }
  if (nRules & kUpperLower) {
    PickRandomChars(1, kUpper, strText);
    PickRandomChars(1, kLower, strText);
    // kLetter has already put the letters in the pool; a second copy would double their weight.
    if (!(nRules & kLetter)) {
      strPool += kLetters;
    }
  }
  // Rules 0x34 with length 8 force five characters: digit, letter, special, upper, lower. Three
  // more come from a pool of 10 + 48 + 12 = 70. The forced ones stand in front until the shuffle
  // below.
  PickRandomChars(length - static_cast<int>(strText.GetLength()), strPool.c_str(), strText);
  passcode += strText;
  passcode = ShufflePasscode(passcode);
}

void CDuiSettingWnd::AppendRandomDigits(int count, W& text) {
  PickRandomChars(count, kDigits, text);
}

void CDuiSettingWnd::AppendRandomChars(int count, W& text) {
  PickRandomChars(count, kMixed, text);
}

// Appends and never clears. A count of zero or less adds nothing, which covers a length already
// used up by the forced characters.
void CDuiSettingWnd::PickRandomChars(int count, const char16_t* alphabet, W& text) {
  if (count <= 0 || !alphabet) {
    return;
  }
  const W strAlphabet(alphabet);
  const uint32_t nSize = static_cast<uint32_t>(strAlphabet.GetLength());
  if (nSize == 0) {
    return;
  }
  for (int i = 0; i < count; ++i) {
    text += strAlphabet.GetAt(static_cast<int>(Below(nSize)));
  }
}

// Draws without replacement: each step moves one randomly chosen remaining character to the
// result. The argument is emptied on the way, so a caller must assign the returned text.
CDuiSettingWnd::W CDuiSettingWnd::ShufflePasscode(W& text) {
  std::u16string strIn(text.c_str(), text.GetLength());
  text.clear();
  W strOut;
  while (!strIn.empty()) {
    const size_t i = Below(static_cast<uint32_t>(strIn.size()));
    strOut += strIn[i];
    strIn.erase(i, 1);
  }
  return strOut;
}
