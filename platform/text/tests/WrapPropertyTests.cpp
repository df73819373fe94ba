// Wrapping as a property: the lines give the text back, and none is wider than its limit unless
// it is one cluster that alone is.

#include <text/TextEngine.h>

#include <gtest/gtest.h>
#include <rapidcheck.h>

#include <string>
#include <vector>

#include "jvxtest/Property.h"

namespace {

// Texts of words and blanks over letters of the scripts the product shows.
rc::Gen<std::u16string> GenText() {
  static const std::u16string kAlphabet =
      u"aeiltmwWOK.,-  \u0430\u0448\u05e9\u05dc\u0915\u093e\u4f1a\u8bae\n";
  return rc::gen::map(
      rc::gen::container<std::vector<size_t>>(rc::gen::inRange<size_t>(0, kAlphabet.size())),
      [](const std::vector<size_t>& picks) {
        std::u16string s;
        for (size_t p : picks) {
          s += kAlphabet[p];
        }
        return s;
      });
}

JVX_PROP(WrapProperty, LinesGiveTheTextBackWithinTheLimit, 150, ()) {
  const std::u16string text = *GenText();
  const int nLimit = *rc::gen::inRange(1, 120);
  const int nSize = *rc::gen::element(12, 15, 18);
  jvxtext::TTextFont font;
  font.nSize = nSize;
  jvxtext::CTextEngine& e = jvxtext::CTextEngine::Default();
  const std::vector<jvxtext::TLine> lines = e.Wrap(font, text, nLimit);
  RC_ASSERT(!lines.empty());
  size_t at = 0;
  for (const jvxtext::TLine& l : lines) {
    RC_ASSERT(l.nStart <= l.nEnd);
    RC_ASSERT(l.nStart >= at);
    // What lies between two lines is blanks and line breaks only.
    for (size_t i = at; i < l.nStart; ++i) {
      RC_ASSERT(text[i] == u' ' || text[i] == u'\n' || text[i] == u'\r');
    }
    const std::u16string line = text.substr(l.nStart, l.nEnd - l.nStart);
    RC_ASSERT(line.find(u'\n') == std::u16string::npos);
    if (e.Width(font, line) > nLimit) {
      // Only a line of one cluster may be wider.
      RC_ASSERT(e.FitPrefix(font, line, 1 << 30) == line.size());
      RC_ASSERT(e.FitPrefix(font, line, nLimit) == 0u);
      const std::vector<int> stops = e.CaretStops(font, line);
      for (size_t k = 1; k < line.size(); ++k) {
        RC_ASSERT(stops[k] == 0);
      }
    }
    at = l.nEnd;
  }
  for (size_t i = at; i < text.size(); ++i) {
    RC_ASSERT(text[i] == u' ' || text[i] == u'\n' || text[i] == u'\r');
  }
}

}  // namespace
