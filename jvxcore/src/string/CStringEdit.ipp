// In-place editing of CStringT (included by CStringT.cpp).

namespace Jvx {

using detail::IsBlank;
using detail::TextLength;
using detail::ThrowBadPosition;

template <typename T>
CStringT<T>& CStringT<T>::Trim() {
  TrimLeft();
  return TrimRight();
}

template <typename T>
CStringT<T>& CStringT<T>::Trim(const T* set) {
  TrimLeft(set);
  return TrimRight(set);
}

template <typename T>
CStringT<T>& CStringT<T>::TrimLeft() {
  size_type k = 0;
  while (k < m_str.size() && IsBlank(m_str[k])) {
    ++k;
  }
  m_str.erase(0, k);
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::TrimLeft(const T* set) {
  if (!set || *set == T(0)) {
    return *this;
  }
  const size_type k = m_str.find_first_not_of(set, 0);
  if (k == npos) {
    m_str.clear();
  } else if (k > 0) {
    m_str.erase(0, k);
  }
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::TrimRight() {
  size_type n = m_str.size();
  while (n > 0 && IsBlank(m_str[n - 1])) {
    --n;
  }
  m_str.resize(n);
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::TrimRight(const T* set) {
  if (!set || *set == T(0)) {
    return *this;
  }
  const size_type k = m_str.find_last_not_of(set, npos);
  m_str.resize(k == npos ? 0 : k + 1);
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::MakeLower() {
  for (T* p = m_str.data(); *p != T(0); ++p) {
    *p = detail::AsciiLower(*p);
  }
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::MakeUpper() {
  for (T* p = m_str.data(); *p != T(0); ++p) {
    *p = detail::AsciiUpper(*p);
  }
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::MakeReverse() {
  std::reverse(m_str.begin(), m_str.end());
  return *this;
}

template <typename T>
void CStringT<T>::Replace(T a, T b) {
  std::replace(m_str.begin(), m_str.end(), a, b);
}

template <typename T>
void CStringT<T>::Replace(const T* oldText, const T* newText) {
  const size_type oldLen = TextLength(oldText);
  if (oldLen == 0) {
    return;
  }
  const size_type newLen = TextLength(newText);
  // A pattern inside this string's own buffer would move under the edits: work on copies.
  const StdString oldCopy(oldText, oldLen);
  const StdString newCopy = newText ? StdString(newText, newLen) : StdString();
  size_type p = m_str.find(oldCopy.data(), 0, oldLen);
  while (p != npos) {
    m_str.replace(p, oldLen, newCopy);
    p = m_str.find(oldCopy.data(), p + newLen, oldLen);
  }
}

template <typename T>
void CStringT<T>::Replace(const CStringT& oldText, const CStringT& newText) {
  Replace(oldText.c_str(), newText.c_str());
}

template <typename T>
typename CStringT<T>::StdString& CStringT<T>::replace(const_iterator first,
                                                      const_iterator last,
                                                      const StdString& s) {
  return m_str.replace(first, last, s);
}
template <typename T>
typename CStringT<T>::StdString& CStringT<T>::replace(const_iterator first,
                                                      const_iterator last,
                                                      const T* s) {
  return m_str.replace(first, last, s);
}
template <typename T>
typename CStringT<T>::StdString& CStringT<T>::replace(const_iterator first,
                                                      const_iterator last,
                                                      const T* s,
                                                      size_type n) {
  return m_str.replace(first, last, s, n);
}
template <typename T>
typename CStringT<T>::StdString& CStringT<T>::replace(const_iterator first,
                                                      const_iterator last,
                                                      size_type n,
                                                      T ch) {
  return m_str.replace(first, last, n, ch);
}
template <typename T>
typename CStringT<T>::StdString& CStringT<T>::replace(size_type pos,
                                                      size_type count,
                                                      size_type n,
                                                      T ch) {
  if (pos > m_str.size()) {
    ThrowBadPosition();
  }
  return m_str.replace(pos, count, n, ch);
}
template <typename T>
typename CStringT<T>::StdString& CStringT<T>::replace(size_type pos,
                                                      size_type count,
                                                      const StdString& s) {
  if (pos > m_str.size()) {
    ThrowBadPosition();
  }
  return m_str.replace(pos, count, s);
}
template <typename T>
typename CStringT<T>::StdString& CStringT<T>::replace(size_type pos,
                                                      size_type count,
                                                      const T* s,
                                                      size_type n) {
  if (pos > m_str.size()) {
    ThrowBadPosition();
  }
  return m_str.replace(pos, count, s, n);
}
template <typename T>
typename CStringT<T>::StdString& CStringT<T>::replace(size_type pos, size_type count, const T* s) {
  if (pos > m_str.size()) {
    ThrowBadPosition();
  }
  return m_str.replace(pos, count, s);
}

template <typename T>
int CStringT<T>::Remove(T ch) {
  const size_type before = m_str.size();
  m_str.erase(std::remove(m_str.begin(), m_str.end(), ch), m_str.end());
  return static_cast<int>(before - m_str.size());
}

template <typename T>
int CStringT<T>::RemoveBlanks() {
  const size_type before = m_str.size();
  m_str.erase(std::remove_if(m_str.begin(), m_str.end(), [](T c) { return IsBlank(c); }),
              m_str.end());
  return static_cast<int>(before - m_str.size());
}

template <typename T>
typename CStringT<T>::iterator CStringT<T>::insert(iterator it, T ch) {
  return m_str.insert(it, ch);
}
template <typename T>
typename CStringT<T>::iterator CStringT<T>::insert(const_iterator it, T ch) {
  return m_str.insert(it, ch);
}
template <typename T>
typename CStringT<T>::StdString& CStringT<T>::insert(size_type pos, const StdString& s) {
  if (pos > m_str.size()) {
    ThrowBadPosition();
  }
  return m_str.insert(pos, s);
}
template <typename T>
typename CStringT<T>::StdString& CStringT<T>::insert(size_type pos, const T* s) {
  if (pos > m_str.size()) {
    ThrowBadPosition();
  }
  return m_str.insert(pos, s);
}

template <typename T>
typename CStringT<T>::iterator CStringT<T>::erase(iterator first, iterator last) {
  return m_str.erase(first, last);
}
template <typename T>
typename CStringT<T>::iterator CStringT<T>::erase(iterator it) {
  return it == m_str.end() ? it : m_str.erase(it);
}
template <typename T>
typename CStringT<T>::iterator CStringT<T>::erase(const_iterator first, const_iterator last) {
  return m_str.erase(first, last);
}
template <typename T>
typename CStringT<T>::iterator CStringT<T>::erase(const_iterator it) {
  return it == m_str.cend() ? m_str.begin() + (it - m_str.cbegin()) : m_str.erase(it);
}
template <typename T>
typename CStringT<T>::StdString& CStringT<T>::erase(size_type pos, size_type count) {
  if (pos > m_str.size()) {
    ThrowBadPosition();
  }
  return m_str.erase(pos, count);
}

template <typename T>
int CStringT<T>::Delete(size_type pos, size_type count) {
  if (pos >= m_str.size()) {
    return 0;
  }
  const size_type before = m_str.size();
  m_str.erase(pos, count);
  return -static_cast<int>(before - m_str.size());
}

template <typename T>
std::vector<CStringT<T>> CStringT<T>::SplitString(const CStringT& sep, int anyUnit) const {
  std::vector<CStringT> pieces;
  // A whole-text separator that is empty would be found at every position without advancing.
  if (sep.m_str.empty()) {
    pieces.emplace_back(*this);
    return pieces;
  }
  const size_type step = anyUnit ? 1 : sep.m_str.size();
  size_type pos = 0;
  while (true) {
    const size_type p = anyUnit ? m_str.find_first_of(sep.m_str, pos) : m_str.find(sep.m_str, pos);
    if (p == npos) {
      pieces.emplace_back(m_str.substr(pos));
      return pieces;
    }
    pieces.emplace_back(m_str.substr(pos, p - pos));
    pos = p + step;
  }
}

namespace {
template <typename T>
void ReplaceAll(CStringT<T>& s, const char* from, const char* to) {
  // The entity texts are ASCII; widen them unit by unit.
  T f[16];
  T t[16];
  size_t i = 0;
  for (; from[i]; ++i) {
    f[i] = static_cast<T>(from[i]);
  }
  f[i] = T(0);
  for (i = 0; to[i]; ++i) {
    t[i] = static_cast<T>(to[i]);
  }
  t[i] = T(0);
  s.Replace(f, t);
}

inline void ReplaceUnit(CStringT<char16_t>& s, char16_t from, const char16_t* to) {
  const char16_t f[2] = {from, 0};
  s.Replace(f, to);
}
inline void ReplaceEntity(CStringT<char16_t>& s, const char16_t* from, char16_t to) {
  const char16_t t[2] = {to, 0};
  s.Replace(from, t);
}
}  // namespace

template <typename T>
CStringT<T>& CStringT<T>::XMLEncode() {
  ReplaceAll(*this, "&", "&amp;");  // first, so that later entities stay as written
  ReplaceAll(*this, "\"", "&quot;");
  ReplaceAll(*this, "'", "&apos;");
  ReplaceAll(*this, "<", "&lt;");
  ReplaceAll(*this, ">", "&gt;");
  if constexpr (std::is_same_v<T, char16_t>) {
    ReplaceUnit(*this, u'\u2329', u"&#x2329;");
    ReplaceUnit(*this, u'\u232A', u"&#x232a;");
    ReplaceUnit(*this, u'\u300A', u"&#x300a;");
    ReplaceUnit(*this, u'\u300B', u"&#x300b;");
  }
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::XMLDecode() {
  ReplaceAll(*this, "&lt;", "<");
  ReplaceAll(*this, "&gt;", ">");
  ReplaceAll(*this, "&quot;", "\"");
  ReplaceAll(*this, "&apos;", "'");
  if constexpr (std::is_same_v<T, char16_t>) {
    // Before the ampersand pass: "&amp;#x2329;" is the encoded text "&#x2329;", not the bracket.
    ReplaceEntity(*this, u"&#x2329;", u'\u2329');
    ReplaceEntity(*this, u"&#x232a;", u'\u232A');
    ReplaceEntity(*this, u"&#x300a;", u'\u300A');
    ReplaceEntity(*this, u"&#x300b;", u'\u300B');
  }
  ReplaceAll(*this, "&amp;", "&");  // last: one level of decoding only
  return *this;
}

}  // namespace Jvx
