#pragma once
// Texts as outside content brings them into a window: words of every script the product may show
// (Latin with diacritics, Cyrillic, Greek, Arabic, Hebrew, Devanagari, Thai, CJK, Hangul, emoji
// with joiners and modifiers, combining marks, bidi controls, very wide ligatures), words without
// a place to break them, words parted by blanks, line breaks (CR LF, LF, U+2028) or tabs, and any
// length up to the bound the content has. UTF-8, so that a failure prints it.

#include <rapidcheck.h>

#include <string>
#include <vector>

namespace jvxtest {

inline const std::vector<std::string>& WorldWords() {
  static const std::vector<std::string> vec = {
      "R\u00e9union", "\u00c5ngstr\u00f6m", "Stra\u00dfe", "\u0141\u00f3d\u017a",
      "\u041f\u043b\u0430\u043d\u0451\u0440\u043a\u0430",
      "\u0421\u043e\u0432\u0435\u0449\u0430"
      "\u043d\u0438\u0435",
      "\u03a3\u03cd\u03bd\u03bf\u03b4\u03bf\u03c2", "\u0627\u062c\u062a\u0645\u0627\u0639",
      "\u05e4\u05d2\u05d9\u05e9\u05d4", "\u092c\u0948\u0920\u0915",
      "\u0e01\u0e32\u0e23\u0e1b\u0e23\u0e30\u0e0a\u0e38\u0e21", "\u4f1a\u8b70",
      "\u9031\u6b21\u5b9a\u4f8b\u4f1a", "\u5b9a\u4f8b\u4f1a\u8b70", "\ud68c\uc758",
      "\ud68c\uc758\uc2e4",
      // A family joined by zero-width joiners, a skin-tone modifier, a flag.
      "\U0001f468\u200d\U0001f469\u200d\U0001f467", "\U0001f44d\U0001f3fd", "\U0001f1ef\U0001f1f5",
      // Combining marks stacked on a base letter.
      "e\u0301\u0302\u0323", "Zal\u0335\u0336go",
      // Bidi controls: an override left open, an embedding, an isolate.
      "\u202eevil", "\u202bembed\u202c", "\u2067iso\u2069", "\u200f", "Board", "1:1", "Q3",
      // Ligatures each many times as wide as a letter.
      "\ufdfd\ufdfd", "\ufdfa"};
  return vec;
}

// A text of 1 to nMax code points (nMax from the bound of the content it stands for): words of
// every script joined by blanks, or one word repeated without a break.
inline rc::Gen<std::string> GenWorldText(int nMax) {
  return rc::gen::exec([nMax] {
    const int nLength = *rc::gen::resize(100, rc::gen::inRange(1, nMax + 1));
    const bool bUnbroken = *rc::gen::arbitrary<bool>();
    std::string str;
    int nPoints = 0;
    while (nPoints < nLength) {
      const std::string& strWord = *rc::gen::elementOf(WorldWords());
      for (size_t i = 0; i < strWord.size() && nPoints < nLength;) {
        size_t n = 1;
        const unsigned char c = static_cast<unsigned char>(strWord[i]);
        n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        str.append(strWord, i, n);
        i += n;
        ++nPoints;
      }
      if (!bUnbroken && nPoints < nLength) {
        // Mostly a blank; now and then a line break or a tab, as pasted text brings them.
        std::string strGap = *rc::gen::weightedElement<std::string>(
            {{12, " "}, {1, "\r\n"}, {1, "\n"}, {1, "\u2028"}, {1, "\t"}});
        if (strGap == "\r\n" && nPoints + 2 > nLength) {
          strGap = "\n";  // the pair would pass the bound
        }
        str += strGap;
        nPoints += strGap == "\r\n" ? 2 : 1;
      }
    }
    return str;
  });
}

// Whether a shown text ends with a direction still open over something drawn: an embedding or
// override (closed by U+202C) or an isolate (closed by U+2069, which closes what it holds too).
// An outside text inserted into a sentence that leaves one open mirrors the product's own words
// after it.
inline bool LeavesDirectionOpen(const std::u16string& str) {
  std::vector<char16_t> vecOpen;
  bool bDrawnInside = false;
  for (const char16_t c : str) {
    if ((c >= 0x202A && c <= 0x202E && c != 0x202C) || (c >= 0x2066 && c <= 0x2068)) {
      vecOpen.push_back(c);
    } else if (c == 0x202C) {
      if (!vecOpen.empty() && vecOpen.back() < 0x2066) {
        vecOpen.pop_back();
      }
    } else if (c == 0x2069) {
      while (!vecOpen.empty() && vecOpen.back() < 0x2066) {
        vecOpen.pop_back();
      }
      if (!vecOpen.empty()) {
        vecOpen.pop_back();
      }
    } else if (!vecOpen.empty() && c != u' ' && c != 0x200E && c != 0x200F) {
      bDrawnInside = true;
    }
  }
  return !vecOpen.empty() && bDrawnInside;
}

}  // namespace jvxtest
