// The sign-in domain matcher against the regular expression it stands in for, on texts of up to
// 64 UTF-16 units (two input bytes per unit); the list check runs on the same text.
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "dialogs/DomainCheck.h"

namespace {

const std::wregex& Reference() {
  static const std::wregex* g_pRegex = [] {
    const std::wstring strWide = L"[\u00A0-\uD7FF\uF900-\uFDCF\uFDF0-\uFFEF]";
    const std::wstring strEdge = L"([a-z]|\\d|" + strWide + L")";
    const std::wstring strInner = L"([a-z]|\\d|-|\\.|_|~|" + strWide + L")";
    const std::wstring strLetter = L"([a-z]|" + strWide + L")";
    return new std::wregex(L"^((" + strEdge + L"|(" + strEdge + strInner + L"*" + strEdge +
                               L"))\\.)+(" + strLetter + L"|(" + strLetter + strInner + L"*" +
                               strLetter + L"))$",
                           std::regex::ECMAScript);
  }();
  return *g_pRegex;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string s;
  std::wstring w;
  for (size_t i = 0; i + 1 < size && s.size() < 64; i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    s.push_back(c);
    w.push_back(static_cast<wchar_t>(c));
  }
  if (MatchesDomainSyntax(s.data(), s.size()) != std::regex_match(w, Reference())) {
    std::abort();
  }
  const Jvx::CStringT<char16_t> strText(s);
  CheckDomainList(strText, strText);
  return 0;
}
