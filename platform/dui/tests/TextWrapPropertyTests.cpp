// The word wrap of the window library for any text and width: the lines give the text back, each
// fits its width unless it is a single letter wider than it.

#include <dui/Render.h>
#include <win/utf.h>

#include <rapidcheck.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "jvxtest/Property.h"

namespace {

using DuiLib::CRenderEngine;

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Words as the product's windows bring them: their own texts, long addresses and names, runs
// without a break (UTF-8, so that a failure prints them readably).
rc::Gen<std::string> Word() {
  return rc::gen::oneOf(
      rc::gen::element<std::string>("Meeting", "passcode", "Waiting", "room", "web.", "Some",
                                    "settings", "controlled", "\u00d6sterreich",
                                    "\u65e5\u672c\u8a9e", "alternate.host.number@co.example"),
      rc::gen::map(rc::gen::inRange(1, 90),
                   [](int n) { return std::string(static_cast<size_t>(n), 'w'); }));
}

rc::Gen<std::string> Text() {
  return rc::gen::map(rc::gen::container<std::vector<std::pair<std::string, int>>>(
                          rc::gen::pair(Word(), rc::gen::inRange(0, 8))),
                      [](const std::vector<std::pair<std::string, int>>& vecWords) {
                        std::string s;
                        for (const auto& [strWord, nGap] : vecWords) {
                          s += strWord;
                          s += nGap == 0 ? "\n" : nGap == 1 ? "  " : " ";
                        }
                        return s;
                      });
}

JVX_PROP(TextWrapProperty,
         LinesGiveTheTextBackAndFitUnlessOneLetterIsWider,
         300,
         (const bool& bBold)) {
  DuiLib::TFontInfo font;
  font.sFontName = u"Segoe UI";
  font.iSize = *rc::gen::inRange(9, 25);
  font.bBold = bBold;
  const std::string strUtf8 = *Text();
  const std::u16string strText = jvxwin::Utf8ToUtf16(strUtf8);
  const int nWidth = *rc::gen::inRange(1, 500);
  const auto lines = CRenderEngine::WrapLines(font, strText.c_str(), nWidth);
  size_t nAt = 0;
  for (const auto& line : lines) {
    RC_ASSERT(line.nStart >= nAt);
    RC_ASSERT(line.nEnd >= line.nStart);
    RC_ASSERT(line.nEnd <= strText.size());
    // What lies between two lines is the blanks of the break.
    for (size_t i = nAt; i < line.nStart; ++i) {
      RC_ASSERT(IsBlank(strText[i]));
    }
    const std::u16string strLine = strText.substr(line.nStart, line.nEnd - line.nStart);
    const SIZE sz =
        CRenderEngine::MeasureText(font, RECT{0, 0, 99999, 9999}, strLine.c_str(), DT_SINGLELINE);
    RC_LOG() << "line [" << line.nStart << "," << line.nEnd << ") " << sz.cx << " wide\n";
    // A word wider than the width is broken: only a single letter may stand out (the words
    // here are all of letters without marks).
    RC_ASSERT(sz.cx <= nWidth || strLine.size() == 1);
    nAt = line.nEnd;
  }
  for (size_t i = nAt; i < strText.size(); ++i) {
    RC_ASSERT(IsBlank(strText[i]));
  }
}

}  // namespace
