#pragma once
// The tokenizer that splits the meeting client's replies and option lists.

#include <cstddef>

#include "jvxkit/JvxString.h"

// The substring search NextToken uses: index of pattern in text at or after start, or npos.
typedef size_t (*NextTokenSearch)(const Jvx::CStringT<char16_t>& strText,
                                  const char16_t* szPattern,
                                  size_t nStart);
// The standard wide-string substring search.
size_t StdTokenSearch(const Jvx::CStringT<char16_t>& strText,
                      const char16_t* szPattern,
                      size_t nStart);

// One token from nPos: the units up to the next delimiter (possibly none) or to the end. Returns
// the position after that delimiter, the text's length for the last token, or 0 when there is no
// token (empty text, nPos at or past the end, or an empty delimiter), the range then untouched.
// Walk a text from 0, calling again with the result until it gives 0: empty tokens between
// delimiters come back, a trailing delimiter gives no empty last token.
size_t NextToken(NextTokenSearch pfnSearch,
                 const Jvx::CStringT<char16_t>& strText,
                 size_t nPos,
                 const char16_t* szDelimiter,
                 Jvx::CRangeT<const char16_t*>& range);
// The same with a one-unit delimiter.
size_t FindNextToken(const Jvx::CStringT<char16_t>& strText,
                     size_t nPos,
                     char16_t chDelimiter,
                     Jvx::CRangeT<const char16_t*>& range);
