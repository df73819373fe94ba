/*
 * Keeps a plain-text body and the offsets into it in step through every edit. Text comes in
 * through Insert or Reset, is given one form of paragraph break by Normalize, and is written into
 * a string the model points to but does not own. Insert and Erase then apply the same follow rules
 * to each bookmark and each registered live range. HtmlToText stands apart: it turns markup into
 * text of the same form and touches no document.
 */
#include "DocModel.h"

#include <algorithm>

namespace mailclient {

namespace {

// Text put in before a range or at its start moves the range whole, text strictly inside makes it
// grow, and text at its end leaves it alone. With two characters inserted, [3,7] becomes [5,9] at
// 3, [3,9] at 5 and stays [3,7] at 7. An empty range at the insertion point stays in front of the
// new text.
void FollowInsert(int32_t& s, int32_t& e, int32_t p, int32_t n) {
  if (p < s || (p == s && s < e)) {
    s += n;
    e += n;
  } else if (p > s && p < e) {
    e += n;
  }
}

// Past the erased stretch an offset drops by its length; inside, it falls to a. Erasing 5 to 10
// takes 12 to 7 and 7 to 5, so a range swallowed whole ends up empty at a.
void FollowErase(int32_t& x, int32_t a, int32_t b) {
  if (x >= b) {
    x -= b - a;
  } else if (x > a) {
    x = a;
  }
}

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == 0xA0;
}

std::u16string Lower(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) {
    if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c - u'A' + u'a');
    }
  }
  return r;
}

void AppendCodePoint(std::u16string& out, uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    out += u'\xFFFD';
  } else if (cp >= 0x10000) {
    cp -= 0x10000;
    // The 20 bits left are split in two: 0x1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

}  // namespace

std::u16string CDocModel::Normalize(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'\r') {
      out += u'\r';
      if (i + 1 < s.size() && s[i + 1] == u'\n') {
        ++i;
      }
    } else if (s[i] == u'\n') {
      out += u'\r';
    } else {
      out += s[i];
    }
  }
  return out;
}

std::u16string CDocModel::HtmlToText(std::u16string_view html) {
  std::u16string out;
  bool bSpace = false;  // a blank is pending
  // The element whose content is being dropped. While it is set only its own end tag counts, so
  // the end of a title inside a head does not end the skipping.
  std::u16string strSkipTag;
  auto paragraph = [&]() {
    while (!out.empty() && out.back() == u' ') {
      out.pop_back();
    }
    out += u'\r';
    bSpace = false;
  };
  for (size_t i = 0; i < html.size();) {
    const char16_t c = html[i];
    if (c == u'<') {
      const size_t close = html.find(u'>', i);
      if (close == std::u16string_view::npos) {
        break;  // an unterminated tag ends the text
      }
      std::u16string tag = Lower(html.substr(i + 1, close - i - 1));
      i = close + 1;
      const bool bEnd = !tag.empty() && tag[0] == u'/';
      std::u16string name;
      for (size_t k = bEnd ? 1 : 0; k < tag.size() && !IsSpace(tag[k]) && tag[k] != u'/'; ++k) {
        name += tag[k];
      }
      if (!strSkipTag.empty()) {
        if (bEnd && name == strSkipTag) {
          strSkipTag.clear();
        }
        continue;
      }
      if (!bEnd && (name == u"head" || name == u"style" || name == u"script" || name == u"title")) {
        strSkipTag = name;
        continue;
      }
      // Paragraph elements break at their end tag only, so two p elements holding a and b give a,
      // one break and b; the last break is trimmed at the end.
      if (name == u"br" ||
          (bEnd && (name == u"p" || name == u"div" || name == u"li" || name == u"tr" ||
                    (name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6')))) {
        paragraph();
      }
      continue;
    }
    if (!strSkipTag.empty()) {
      ++i;
      continue;
    }
    if (IsSpace(c)) {
      bSpace = true;
      ++i;
      continue;
    }
    // A run of blanks becomes one, written only when more text follows, and none at the start of
    // the text or of a paragraph.
    if (bSpace && !out.empty() && out.back() != u'\r') {
      out += u' ';
    }
    bSpace = false;
    if (c == u'&') {
      const size_t semi = html.find(u';', i);
      // The short reach keeps a bare ampersand from pairing with a semicolon far down the text.
      if (semi != std::u16string_view::npos && semi - i <= 10) {
        const std::u16string ent = Lower(html.substr(i + 1, semi - i - 1));
        bool bKnown = true;
        if (ent == u"amp") {
          out += u'&';
        } else if (ent == u"lt") {
          out += u'<';
        } else if (ent == u"gt") {
          out += u'>';
        } else if (ent == u"quot") {
          out += u'"';
        } else if (ent == u"apos" || ent == u"#39") {
          out += u'\'';
        } else if (ent == u"nbsp") {
          out += u' ';
        } else if (ent.size() > 1 && ent[0] == u'#') {
          uint32_t cp = 0;
          const bool bHex = ent[1] == u'x';
          bool bOk = ent.size() > (bHex ? 2u : 1u);
          for (size_t k = bHex ? 2 : 1; k < ent.size() && bOk; ++k) {
            const char16_t d = ent[k];
            uint32_t v;
            if (d >= u'0' && d <= u'9') {
              v = d - u'0';
            } else if (bHex && d >= u'a' && d <= u'f') {
              v = d - u'a' + 10;
            } else {
              bOk = false;
              break;
            }
            cp = cp * (bHex ? 16 : 10) + v;
            // Tested after every digit, so cp cannot overflow however many digits follow.
            if (cp > 0x10FFFF) {
              bOk = false;
            }
          }
          if (bOk) {
            AppendCodePoint(out, cp);
          } else {
            bKnown = false;
          }
        } else {
          bKnown = false;
        }
        if (bKnown) {
          i = semi + 1;
          continue;
        }
      }
    }
    // An ampersand that starts no known entity also lands here and is kept as it is; the
    // characters after it are read as ordinary text.
    out += c;
    ++i;
  }
  while (!out.empty() && (out.back() == u'\r' || out.back() == u' ')) {
    out.pop_back();
  }
  return out;
}

// The result can be shorter than the argument, as "\r\n" counts once. Normalize copies first, so
// the argument may be a view into this very document.
int32_t CDocModel::Insert(int32_t nPos, std::u16string_view text) {
  const std::u16string t = Normalize(text);
  const int32_t p = Clamp(nPos);
  const int32_t n = static_cast<int32_t>(t.size());
  if (n == 0) {
    return 0;
  }
  m_pText->insert(static_cast<size_t>(p), t);
  for (auto& b : *m_pBookmarks) {
    FollowInsert(b.nStart, b.nEnd, p, n);
  }
  for (RangePos* r : m_vecLive) {
    FollowInsert(r->nStart, r->nEnd, p, n);
  }
  return n;
}

void CDocModel::Erase(int32_t nStart, int32_t nEnd) {
  const int32_t a = Clamp(std::min(nStart, nEnd));
  const int32_t b = Clamp(std::max(nStart, nEnd));
  if (a == b) {
    return;
  }
  m_pText->erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
  for (auto& bm : *m_pBookmarks) {
    FollowErase(bm.nStart, a, b);
    FollowErase(bm.nEnd, a, b);
  }
  for (RangePos* r : m_vecLive) {
    FollowErase(r->nStart, a, b);
    FollowErase(r->nEnd, a, b);
  }
}

void CDocModel::Reset(std::u16string_view text) {
  *m_pText = Normalize(text);
  m_pBookmarks->clear();
  // Live ranges stay registered and collapse to the start, as their old offsets mean nothing in
  // the new text.
  for (RangePos* r : m_vecLive) {
    r->nStart = 0;
    r->nEnd = 0;
  }
}

// The list holds bare pointers that every edit writes through, so a range must be taken off before
// it is destroyed.
void CDocModel::RemoveLive(RangePos* p) {
  m_vecLive.erase(std::remove(m_vecLive.begin(), m_vecLive.end(), p), m_vecLive.end());
}

bool CDocModel::IsValidBookmarkName(std::u16string_view name) {
  if (name.empty() || name.size() > 40) {
    return false;
  }
  auto letter = [](char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c > 0x7F;
  };
  if (!letter(name[0])) {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [&](char16_t c) {
    return letter(c) || (c >= u'0' && c <= u'9') || c == u'_';
  });
}

// Names match with their case. The pointer leads into the vector and is good only until a bookmark
// is added or removed.
BookmarkData* CDocModel::FindBookmark(std::u16string_view name) {
  for (auto& b : *m_pBookmarks) {
    if (b.strName == name) {
      return &b;
    }
  }
  return nullptr;
}

bool CDocModel::SetBookmark(std::u16string_view name, int32_t nStart, int32_t nEnd) {
  if (!IsValidBookmarkName(name)) {
    return false;
  }
  const int32_t s = Clamp(nStart);
  // A reversed pair collapses at its start: 8 and 3 give an empty bookmark at 8.
  const int32_t e = std::max(s, Clamp(nEnd));
  if (BookmarkData* b = FindBookmark(name)) {
    b->nStart = s;
    b->nEnd = e;
  } else {
    m_pBookmarks->push_back({std::u16string(name), s, e});
  }
  return true;
}

bool CDocModel::DeleteBookmark(std::u16string_view name) {
  auto it = std::find_if(m_pBookmarks->begin(), m_pBookmarks->end(),
                         [&](const BookmarkData& b) { return b.strName == name; });
  if (it == m_pBookmarks->end()) {
    return false;
  }
  m_pBookmarks->erase(it);
  return true;
}

std::vector<BookmarkData> CDocModel::BookmarksWithin(int32_t nStart, int32_t nEnd) const {
  std::vector<BookmarkData> v;
  for (const auto& b : *m_pBookmarks) {
    if (b.nStart >= nStart && b.nEnd <= nEnd) {
      v.push_back(b);
    }
  }
  std::sort(v.begin(), v.end(), [](const BookmarkData& a, const BookmarkData& b) {
    if (a.nStart != b.nStart)
      return a.nStart < b.nStart;
    if (a.nEnd != b.nEnd)
      return a.nEnd < b.nEnd;
    return a.strName < b.strName;
  });
  return v;
}

}  // namespace mailclient
