// Ordinal comparison, search and substrings of CStringT (included by CStringT.cpp).

namespace Jvx {

using detail::ThrowBadPosition;
using detail::Unit;

namespace {

// Ordinal comparison of two NUL-terminated texts; null is the empty text.
template <typename T>
int OrdinalCompare(const T* a, const T* b) {
  if (!a || *a == T(0)) {
    return (!b || *b == T(0)) ? 0 : -1;
  }
  if (!b) {
    return 1;
  }
  for (;; ++a, ++b) {
    const unsigned ua = Unit(*a);
    const unsigned ub = Unit(*b);
    if (ua != ub) {
      return ua < ub ? -1 : 1;
    }
    if (ua == 0) {
      return 0;
    }
  }
}

template <typename T>
const T* FindText(const T* s, const T* pattern) {
  if constexpr (std::is_same_v<T, char>) {
    return std::strstr(s, pattern);
  } else {
    if (*pattern == T(0)) {
      return s;
    }
    for (; *s != T(0); ++s) {
      size_t k = 0;
      while (pattern[k] != T(0) && s[k] == pattern[k]) {
        ++k;
      }
      if (pattern[k] == T(0)) {
        return s;
      }
    }
    return nullptr;
  }
}

template <typename T>
inline bool InSet(const T* set, T ch) {
  for (; *set != T(0); ++set) {
    if (*set == ch) {
      return true;
    }
  }
  return false;
}

}  // namespace

template <typename T>
int CStringT<T>::Compare(const CStringT& s) const {
  return OrdinalCompare(m_str.c_str(), s.m_str.c_str());
}

template <typename T>
int CStringT<T>::Compare(const T* s) const {
  return OrdinalCompare(m_str.c_str(), s);
}

template <typename T>
bool CStringT<T>::operator==(const CStringT& s) const {
  return m_str == s.m_str;
}
template <typename T>
bool CStringT<T>::operator==(const StdString& s) const {
  return m_str == s;
}
template <typename T>
bool CStringT<T>::operator==(const T* s) const {
  return Compare(s) == 0;
}
template <typename T>
bool CStringT<T>::operator!=(const CStringT& s) const {
  return m_str != s.m_str;
}
template <typename T>
bool CStringT<T>::operator!=(const StdString& s) const {
  return m_str != s;
}
template <typename T>
bool CStringT<T>::operator!=(const T* s) const {
  return Compare(s) != 0;
}
template <typename T>
bool CStringT<T>::operator<(const CStringT& s) const {
  return Compare(s) < 0;
}
template <typename T>
bool CStringT<T>::operator>(const CStringT& s) const {
  return s.Compare(*this) < 0;
}

template <typename T>
int CStringT<T>::compare(const CStringT& s) const {
  return m_str.compare(s.m_str);
}
template <typename T>
int CStringT<T>::compare(const StdString& s) const {
  return m_str.compare(s);
}
template <typename T>
int CStringT<T>::compare(const T* s) const {
  return m_str.compare(s);
}
template <typename T>
int CStringT<T>::compare(size_type pos, size_type n, const CStringT& s) const {
  return compare(pos, n, s.m_str);
}
template <typename T>
int CStringT<T>::compare(size_type pos, size_type n, const StdString& s) const {
  if (pos > m_str.size()) {
    ThrowBadPosition();
  }
  return m_str.compare(pos, n, s);
}
template <typename T>
int CStringT<T>::compare(size_type pos, size_type n, const T* s) const {
  if (pos > m_str.size()) {
    ThrowBadPosition();
  }
  return m_str.compare(pos, n, s);
}
template <typename T>
int CStringT<T>::compare(size_type pos,
                         size_type n,
                         const CStringT& s,
                         size_type pos2,
                         size_type n2) const {
  return compare(pos, n, s.m_str, pos2, n2);
}
template <typename T>
int CStringT<T>::compare(size_type pos,
                         size_type n,
                         const StdString& s,
                         size_type pos2,
                         size_type n2) const {
  if (pos > m_str.size() || pos2 > s.size()) {
    ThrowBadPosition();
  }
  return m_str.compare(pos, n, s, pos2, n2);
}
template <typename T>
int CStringT<T>::compare(size_type pos, size_type n, const T* s, size_type n2) const {
  if (pos > m_str.size()) {
    ThrowBadPosition();
  }
  return m_str.compare(pos, n, s, n2);
}

// The pointer searches read the NUL-terminated text from start; a start beyond the length is
// outside the string and finds nothing.
template <typename T>
const T* CStringT<T>::Find(T ch, size_type start) const {
  if (m_str.empty() || start > m_str.size()) {
    return nullptr;
  }
  for (const T* p = m_str.c_str() + start;; ++p) {
    if (*p == ch) {
      return p;
    }
    if (*p == T(0)) {
      return nullptr;
    }
  }
}

template <typename T>
const T* CStringT<T>::Find(T ch, type_reverse, size_type start) const {
  if (m_str.empty() || start > m_str.size()) {
    return nullptr;
  }
  const T* found = nullptr;
  const T* p = m_str.c_str() + start;
  for (; *p != T(0); ++p) {
    if (*p == ch) {
      found = p;
    }
  }
  return ch == T(0) ? p : found;
}

template <typename T>
const T* CStringT<T>::Find(T ch, type_nocase, size_type start) const {
  if (m_str.empty() || start > m_str.size()) {
    return nullptr;
  }
  const T lc = detail::AsciiLower(ch);
  for (const T* p = m_str.c_str() + start; *p != T(0); ++p) {
    if (detail::AsciiLower(*p) == lc) {
      return p;
    }
  }
  return nullptr;
}

template <typename T>
const T* CStringT<T>::Find(const T* pattern, size_type start) const {
  if (m_str.empty() || !pattern || start > m_str.size()) {
    return nullptr;
  }
  return FindText(m_str.c_str() + start, pattern);
}

template <typename T>
int CStringT<T>::FindOneOf(const T* set, size_type start) const {
  if (!set || *set == T(0) || start >= m_str.size()) {
    return -1;
  }
  for (const T* p = m_str.c_str() + start; *p != T(0); ++p) {
    if (InSet(set, *p)) {
      return static_cast<int>(p - m_str.c_str());
    }
  }
  return -1;
}

template <typename T>
int CStringT<T>::Pos(const CStringT& pattern) const {
  return Pos(pattern.c_str());
}

template <typename T>
int CStringT<T>::Pos(const T* pattern) const {
  if (m_str.empty()) {
    return -1;
  }
  if (!pattern || *pattern == T(0)) {
    return 0;
  }
  const T* p = FindText(m_str.c_str(), pattern);
  return p ? static_cast<int>(p - m_str.c_str()) : -1;
}

#define JVX_FORWARD_FIND(name)                                                                 \
  template <typename T>                                                                        \
  typename CStringT<T>::size_type CStringT<T>::name(const CStringT& s, size_type pos) const {  \
    return m_str.name(s.m_str, pos);                                                           \
  }                                                                                            \
  template <typename T>                                                                        \
  typename CStringT<T>::size_type CStringT<T>::name(const StdString& s, size_type pos) const { \
    return m_str.name(s, pos);                                                                 \
  }                                                                                            \
  template <typename T>                                                                        \
  typename CStringT<T>::size_type CStringT<T>::name(T ch, size_type pos) const {               \
    return m_str.name(ch, pos);                                                                \
  }                                                                                            \
  template <typename T>                                                                        \
  typename CStringT<T>::size_type CStringT<T>::name(const T* s, size_type pos) const {         \
    return m_str.name(s, pos);                                                                 \
  }

#define JVX_FORWARD_FIND_N(name)                                                            \
  template <typename T>                                                                     \
  typename CStringT<T>::size_type CStringT<T>::name(const T* s, size_type pos, size_type n) \
      const {                                                                               \
    return m_str.name(s, pos, n);                                                           \
  }

JVX_FORWARD_FIND(find)
JVX_FORWARD_FIND(rfind)
JVX_FORWARD_FIND(find_first_of)
JVX_FORWARD_FIND(find_last_of)
JVX_FORWARD_FIND(find_first_not_of)
JVX_FORWARD_FIND(find_last_not_of)
JVX_FORWARD_FIND_N(find)
JVX_FORWARD_FIND_N(rfind)
JVX_FORWARD_FIND_N(find_first_of)
JVX_FORWARD_FIND_N(find_last_of)
JVX_FORWARD_FIND_N(find_first_not_of)
#undef JVX_FORWARD_FIND
#undef JVX_FORWARD_FIND_N

template <typename T>
int CStringT<T>::Match(const T* pattern, T sep, int caseSensitive) const {
  if (m_str.empty() || !pattern || *pattern == T(0)) {
    return 0;
  }
  if constexpr (std::is_same_v<T, char>) {
    return jvx_astr_match(m_str.c_str(), pattern, sep, caseSensitive);
  } else {
    return jvx_wstr_match(m_str.c_str(), pattern, sep, caseSensitive);
  }
}

template <typename T>
typename CStringT<T>::Range CStringT<T>::Left(size_type n) const {
  if (m_str.empty() || n == 0) {
    return Range();
  }
  const T* b = m_str.data();
  return Range{b, b + std::min(n, m_str.size())};
}

template <typename T>
typename CStringT<T>::Range CStringT<T>::Mid(size_type pos, size_type n) const {
  if (pos >= m_str.size() || n == 0) {
    return Range();
  }
  const T* b = m_str.data() + pos;
  return Range{b, b + std::min(n, m_str.size() - pos)};
}

template <typename T>
typename CStringT<T>::Range CStringT<T>::Mid(size_type pos) const {
  if (pos >= m_str.size()) {
    return Range();
  }
  return Range{m_str.data() + pos, m_str.data() + m_str.size()};
}

template <typename T>
typename CStringT<T>::Range CStringT<T>::Right(size_type n) const {
  if (m_str.empty() || n == 0) {
    return Range();
  }
  const size_type start = n >= m_str.size() ? 0 : m_str.size() - n;
  return Range{m_str.data() + start, m_str.data() + m_str.size()};
}

template <typename T>
typename CStringT<T>::size_type CStringT<T>::DoSpan(const T* s, const T* set) {
  size_type n = 0;
  while (s[n] != T(0) && InSet(set, s[n])) {
    ++n;
  }
  return n;
}

template <typename T>
typename CStringT<T>::size_type CStringT<T>::DoCSpan(const T* s, const T* set) {
  size_type n = 0;
  while (s[n] != T(0) && !InSet(set, s[n])) {
    ++n;
  }
  return n;
}

template <typename T>
typename CStringT<T>::Range CStringT<T>::SpanIncluding(const T* set) const {
  const size_type n = (m_str.empty() || !set) ? 0 : DoSpan(m_str.c_str(), set);
  return n ? Range{m_str.data(), m_str.data() + n} : Range();
}

template <typename T>
typename CStringT<T>::Range CStringT<T>::SpanExcluding(const T* set) const {
  const T kNone[1] = {T(0)};
  const size_type n = m_str.empty() ? 0 : DoCSpan(m_str.c_str(), set ? set : kNone);
  return n ? Range{m_str.data(), m_str.data() + n} : Range();
}

template <typename T>
typename CStringT<T>::StdString CStringT<T>::substr(size_type pos, size_type n) const {
  if (pos > m_str.size()) {
    ThrowBadPosition();
  }
  return m_str.substr(pos, n);
}

}  // namespace Jvx

namespace Jvx {

template <typename T>
const T* CStringT<T>::Find(const T* pattern, type_nocase, size_type start) const {
  if (m_str.empty() || !pattern || start > m_str.size()) {
    return nullptr;
  }
  if constexpr (std::is_same_v<T, char>) {
    return jvx_astr_stri(m_str.c_str() + start, nullptr, pattern);
  } else {
    return jvx_wstr_stri(m_str.c_str() + start, nullptr, pattern);
  }
}

}  // namespace Jvx
