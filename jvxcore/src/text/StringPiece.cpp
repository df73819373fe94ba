/*
 * Implements a view made of a pointer and a length over characters it does not own: comparison,
 * copying out, searching in both directions and slicing. Comparison, equality, prefix and suffix
 * tests all go through BoundedCompare, while the searches use memcmp, memchr or a ByteSet. Search
 * results are offsets from the start of the view, with npos for no match. The viewed characters
 * must outlive the view and every slice taken from it.
 */
#include "jvxkit/JvxStringPiece.h"

#include <cstring>

#include "jvxkit/JvxMemory.h"

namespace Jvx {

const StringPiece::size_type StringPiece::npos = static_cast<size_type>(-1);

namespace {

// The bounded comparison refuses views over its limit; their bytes then count as equal.
int BoundedCompare(const char* a, const char* b, size_t n) {
  // Zero length returns before the pointers are used, so empty views holding null compare as
  // equal.
  if (n == 0) {
    return 0;
  }
  int result = 0;
  if (jvx_memcmp_s(a, n, b, n, &result) != JVX_MEM_OK) {
    return 0;
  }
  // The result is reduced to -1, 0 or 1, which lets compare() return it unchanged.
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// One flag per byte value, filled once per search, so testing a character is a single lookup
// however long the set is. Duplicates in the set merely set the same flag again.
struct ByteSet {
  bool in[256] = {};
  explicit ByteSet(const StringPiece& s) {
    for (size_t i = 0; i < s.size(); ++i) {
      // The cast keeps the index in 0..255. Where char is signed, byte 0xE9 would otherwise index
      // at -23 instead of 233.
      in[static_cast<unsigned char>(s[i])] = true;
    }
  }
  bool operator()(char c) const { return in[static_cast<unsigned char>(c)]; }
};

}  // namespace

// Null gives an empty view. The length stops at the first zero character, so text with embedded
// zeros needs an explicit length.
StringPiece::StringPiece(const char* str) : m_ptr(str), m_length(str ? std::strlen(str) : 0) {}

void StringPiece::set(const char* str) {
  m_ptr = str;
  m_length = str ? std::strlen(str) : 0;
}

int StringPiece::wordmemcmp(const char* p, const char* p2, size_type n) {
  return BoundedCompare(p, p2, n);
}

int StringPiece::compare(const StringPiece& x) const {
  // The shared prefix decides first and the length only breaks a tie: "abc" against "abcd"
  // compares three equal bytes, then 3 < 4 gives -1.
  const int r = BoundedCompare(m_ptr, x.m_ptr, m_length < x.m_length ? m_length : x.m_length);
  if (r != 0) {
    return r;
  }
  return m_length < x.m_length ? -1 : (m_length > x.m_length ? 1 : 0);
}

bool operator==(const StringPiece& x, const StringPiece& y) {
  // Sizes are checked first, so the comparison cannot read past the shorter view.
  return x.size() == y.size() && StringPiece::wordmemcmp(x.data(), y.data(), x.size()) == 0;
}

void StringPiece::CopyToString(std::string* target) const {
  if (target) {
    // An empty view may hold a null pointer, so "" stands in for it and the target is cleared.
    // AppendToString instead leaves its target untouched in that case.
    target->assign(empty() ? "" : m_ptr, m_length);
  }
}

void StringPiece::AppendToString(std::string* target) const {
  if (target && !empty()) {
    target->append(m_ptr, m_length);
  }
}

bool StringPiece::starts_with(const StringPiece& x) const {
  return m_length >= x.m_length && BoundedCompare(m_ptr, x.m_ptr, x.m_length) == 0;
}

bool StringPiece::ends_with(const StringPiece& x) const {
  // The length test must come first, since it keeps the subtraction from wrapping. For "name.txt"
  // and ".txt" the comparison starts at offset 8 - 4 = 4.
  return m_length >= x.m_length &&
         BoundedCompare(m_ptr + (m_length - x.m_length), x.m_ptr, x.m_length) == 0;
}

StringPiece::size_type StringPiece::copy(char* buf, size_type n, size_type pos) const {
  const size_type ret = n < m_length - pos ? n : m_length - pos;
  if (ret > 0) {
    std::memcpy(buf, m_ptr + pos, ret);
  }
  // No terminating zero is written, so the caller has to rely on the returned count.
  return ret;
}

StringPiece::size_type StringPiece::find(const StringPiece& s, size_type pos) const {
  if (pos > m_length) {
    return npos;
  }
  // An empty needle matches at pos itself, including the position just past the last character.
  if (s.m_length == 0) {
    return pos;
  }
  // The bound keeps memcmp inside the view: with length 5 and a needle of 2, the last start tried
  // is 3.
  for (size_type i = pos; i + s.m_length <= m_length; ++i) {
    if (std::memcmp(m_ptr + i, s.m_ptr, s.m_length) == 0) {
      return i;
    }
  }
  return npos;
}

StringPiece::size_type StringPiece::find(char c, size_type pos) const {
  if (pos >= m_length) {
    return npos;
  }
  const void* hit = std::memchr(m_ptr + pos, c, m_length - pos);
  // The offset is taken from the start of the view, not from pos.
  return hit ? static_cast<size_type>(static_cast<const char*>(hit) - m_ptr) : npos;
}

StringPiece::size_type StringPiece::rfind(const StringPiece& s, size_type pos) const {
  if (m_length < s.m_length) {
    return npos;
  }
  if (s.m_length == 0) {
    return pos < m_length ? pos : m_length;
  }
  // This is the last start at which s still fits. pos limits where a match may begin, not where it
  // ends: searching "abab" for "ab" starts at 2, but pos 1 starts at 1 and finds the match at 0.
  size_type i = m_length - s.m_length;
  if (pos < i) {
    i = pos;
  }
  while (true) {
    if (std::memcmp(m_ptr + i, s.m_ptr, s.m_length) == 0) {
      return i;
    }
    // Zero is tested before the decrement, so the index never steps below the first character.
    if (i == 0) {
      return npos;
    }
    --i;
  }
}

StringPiece::size_type StringPiece::rfind(char c, size_type pos) const {
  if (m_length == 0) {
    return npos;
  }
  // The empty check above makes m_length - 1 valid; a pos beyond the end starts at the last
  // character.
  for (size_type i = pos < m_length - 1 ? pos : m_length - 1;; --i) {
    if (m_ptr[i] == c) {
      return i;
    }
    if (i == 0) {
      return npos;
    }
  }
}

StringPiece::size_type StringPiece::find_first_of(const StringPiece& s, size_type pos) const {
  if (m_length == 0 || s.m_length == 0) {
    return npos;
  }
  // A single character needs no 256-entry table.
  if (s.m_length == 1) {
    return find(s.m_ptr[0], pos);
  }
  const ByteSet set(s);
  for (size_type i = pos; i < m_length; ++i) {
    if (set(m_ptr[i])) {
      return i;
    }
  }
  return npos;
}

StringPiece::size_type StringPiece::find_first_not_of(const StringPiece& s, size_type pos) const {
  if (m_length == 0) {
    return npos;
  }
  if (s.m_length == 0) {
    return 0;
  }
  const ByteSet set(s);
  for (size_type i = pos; i < m_length; ++i) {
    if (!set(m_ptr[i])) {
      return i;
    }
  }
  return npos;
}

StringPiece::size_type StringPiece::find_first_not_of(char c, size_type pos) const {
  if (m_length == 0) {
    return npos;
  }
  for (size_type i = pos; i < m_length; ++i) {
    if (m_ptr[i] != c) {
      return i;
    }
  }
  return npos;
}

StringPiece::size_type StringPiece::find_last_of(const StringPiece& s, size_type pos) const {
  if (m_length == 0 || s.m_length == 0) {
    return npos;
  }
  if (s.m_length == 1) {
    return rfind(s.m_ptr[0], pos);
  }
  const ByteSet set(s);
  for (size_type i = pos < m_length - 1 ? pos : m_length - 1;; --i) {
    if (set(m_ptr[i])) {
      return i;
    }
    if (i == 0) {
      return npos;
    }
  }
}

StringPiece::size_type StringPiece::find_last_not_of(const StringPiece& s, size_type pos) const {
  if (m_length == 0) {
    return npos;
  }
  size_type i = pos < m_length - 1 ? pos : m_length - 1;
  // An empty set excludes nothing, so the clamped start position is already the answer.
  if (s.m_length == 0) {
    return i;
  }
  const ByteSet set(s);
  for (;; --i) {
    if (!set(m_ptr[i])) {
      return i;
    }
    if (i == 0) {
      return npos;
    }
  }
}

StringPiece::size_type StringPiece::find_last_not_of(char c, size_type pos) const {
  if (m_length == 0) {
    return npos;
  }
  for (size_type i = pos < m_length - 1 ? pos : m_length - 1;; --i) {
    if (m_ptr[i] != c) {
      return i;
    }
    if (i == 0) {
      return npos;
    }
  }
}

StringPiece StringPiece::substr(size_type pos, size_type n) const {
  if (pos > m_length) {
    pos = m_length;
  }
  // Comparing with the remaining length avoids computing pos + n, which could overflow for a huge
  // n. With length 5, pos 3 and n 10, n becomes 2.
  if (n > m_length - pos) {
    n = m_length - pos;
  }
  return StringPiece(m_ptr + pos, n);
}

}  // namespace Jvx
