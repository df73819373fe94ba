/*
 * Walks a text token by token without copying: a call sets range to the token at nPos and returns
 * the position for the next call. For u"a;b" cut at ';', position 0 gives "a" and returns 2,
 * position 2 gives "b" and returns 3, and position 3 returns 0, which ends the walk and leaves
 * range untouched.
 */
#include "common/NextToken.h"

size_t StdTokenSearch(const Jvx::CStringT<char16_t>& strText,
                      const char16_t* szPattern,
                      size_t nStart) {
  return strText.find(szPattern, nStart);
}

size_t NextToken(NextTokenSearch pfnSearch,
                 const Jvx::CStringT<char16_t>& strText,
                 size_t nPos,
                 const char16_t* szDelimiter,
                 Jvx::CRangeT<const char16_t*>& range) {
  const size_t nLength = strText.GetLength();
  // An empty delimiter would match at nPos forever and the caller's walk would never end.
  if (nLength == 0 || nPos >= nLength || !szDelimiter || !*szDelimiter) {
    return 0;
  }
  if (!pfnSearch) {
    pfnSearch = StdTokenSearch;
  }
  const size_t nFound = pfnSearch(strText, szDelimiter, nPos);
  const char16_t* pText = strText.c_str();
  size_t nEnd = nLength;
  size_t nNext = nLength;
  // A search result before nPos or past the text counts as no match, so the rest of the text
  // becomes the last token.
  if (nFound != Jvx::CStringT<char16_t>::npos && nFound >= nPos && nFound < nLength) {
    nEnd = nFound;
    nNext = nFound + std::char_traits<char16_t>::length(szDelimiter);
  }
  // Both pointers lead into strText's own buffer, so the range is valid only while that text lives
  // unchanged.
  range.begin = pText + nPos;
  range.end = pText + nEnd;
  return nNext;
}

size_t FindNextToken(const Jvx::CStringT<char16_t>& strText,
                     size_t nPos,
                     char16_t chDelimiter,
                     Jvx::CRangeT<const char16_t*>& range) {
  const char16_t szDelimiter[2] = {chDelimiter, u'\0'};
  return NextToken(StdTokenSearch, strText, nPos, szDelimiter, range);
}
