// Storage, construction, assignment, access and concatenation of CStringT (included by
// CStringT.cpp, which instantiates the class for both widths).

namespace Jvx {

using detail::CheckGrowth;
using detail::CheckLength;
using detail::TextLength;
using detail::ThrowBadPosition;

namespace {
template <typename T>
inline size_t RangeLength(const CRangeT<const T*>& r) {
  return (r.begin && r.end > r.begin) ? static_cast<size_t>(r.end - r.begin) : 0;
}
}  // namespace

template <typename T>
CStringT<T>::CStringT(const CStringT& s) : m_str(s.m_str) {}

template <typename T>
CStringT<T>::CStringT(CStringT&& s) noexcept : m_str(std::move(s.m_str)) {
  s.m_str.clear();
}

template <typename T>
CStringT<T>::CStringT(const StdString& s) : m_str(s) {}

template <typename T>
CStringT<T>::CStringT(StdString&& s) noexcept : m_str(std::move(s)) {
  s.clear();
}

template <typename T>
CStringT<T>::CStringT(const T* s) {
  if (s) {
    m_str.assign(s);
  }
}

template <typename T>
CStringT<T>::CStringT(const T* s, size_type n) : m_str(s, n) {}

template <typename T>
CStringT<T>::CStringT(const CStringT& s, size_type n) : m_str(s.m_str, 0, n) {}

template <typename T>
CStringT<T>::CStringT(const Range& r) {
  if (size_t n = RangeLength(r)) {
    m_str.assign(r.begin, n);
  }
}

template <typename T>
CStringT<T>::~CStringT() = default;

template <typename T>
CStringT<T>& CStringT<T>::operator=(const CStringT& s) {
  if (this != &s) {
    m_str = s.m_str;
  }
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator=(CStringT&& s) noexcept {
  if (this != &s) {
    m_str = std::move(s.m_str);
    s.m_str.clear();
  }
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator=(const StdString& s) {
  if (&s != &m_str) {
    m_str = s;
  }
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator=(StdString&& s) noexcept {
  if (&s != &m_str) {
    m_str = std::move(s);
    s.clear();
  }
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator=(const T* s) {
  Assign(s);
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator=(T ch) {
  m_str.assign(1, ch);
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator=(const Range& r) {
  Assign(r);
  return *this;
}

template <typename T>
void CStringT<T>::Assign(const CStringT& s) {
  *this = s;
}

template <typename T>
void CStringT<T>::Assign(const StdString& s) {
  *this = s;
}

template <typename T>
void CStringT<T>::Assign(StdString&& s) noexcept {
  *this = std::move(s);
}

template <typename T>
void CStringT<T>::Assign(const T* s) {
  if (s) {
    m_str.assign(s);  // the standard string copes with s pointing into its own buffer
  } else {
    m_str.clear();
  }
}

template <typename T>
void CStringT<T>::Assign(const T* s, size_type n) {
  m_str.assign(s, n);
}

template <typename T>
void CStringT<T>::Assign(T ch) {
  m_str.assign(1, ch);
}

template <typename T>
void CStringT<T>::Assign(const Range& r) {
  if (size_t n = RangeLength(r)) {
    m_str.assign(r.begin, n);
  } else {
    m_str.clear();
  }
}

template <typename T>
typename CStringT<T>::StdString& CStringT<T>::assign(const StdString& s) {
  if (&s != &m_str) {
    m_str.assign(s);
  }
  return m_str;
}

template <typename T>
typename CStringT<T>::StdString& CStringT<T>::assign(const StdString& s,
                                                     size_type pos,
                                                     size_type n) {
  if (pos > s.size()) {
    ThrowBadPosition();
  }
  return m_str.assign(s, pos, n);
}

template <typename T>
typename CStringT<T>::StdString& CStringT<T>::assign(const T* s) {
  return m_str.assign(s);
}

template <typename T>
typename CStringT<T>::StdString& CStringT<T>::assign(const T* s, size_type n) {
  return m_str.assign(s, n);
}

template <typename T>
typename CStringT<T>::StdString& CStringT<T>::assign(size_type n, T ch) {
  CheckLength(m_str, n);
  return m_str.assign(n, ch);
}

template <typename T>
typename CStringT<T>::StdString& CStringT<T>::append(const CStringT& s) {
  return m_str.append(s.m_str);
}

template <typename T>
typename CStringT<T>::StdString& CStringT<T>::append(const StdString& s) {
  return m_str.append(s);
}

template <typename T>
typename CStringT<T>::StdString& CStringT<T>::append(const StdString& s,
                                                     size_type pos,
                                                     size_type n) {
  if (pos > s.size()) {
    ThrowBadPosition();
  }
  return m_str.append(s, pos, n);
}

template <typename T>
typename CStringT<T>::StdString& CStringT<T>::append(const T* s) {
  return m_str.append(s);
}

template <typename T>
typename CStringT<T>::StdString& CStringT<T>::append(const T* s, size_type n) {
  CheckGrowth(m_str, n);
  return m_str.append(s, n);
}

template <typename T>
typename CStringT<T>::StdString& CStringT<T>::append(size_type n, T ch) {
  CheckGrowth(m_str, n);
  return m_str.append(n, ch);
}

template <typename T>
CStringT<T>& CStringT<T>::operator+=(const CStringT& s) {
  m_str.append(s.m_str);
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator+=(const StdString& s) {
  m_str.append(s);
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator+=(const T* s) {
  if (s && *s) {
    m_str.append(s);
  }
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator+=(T ch) {
  m_str.push_back(ch);
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator+=(const Range& r) {
  if (size_t n = RangeLength(r)) {
    m_str.append(r.begin, n);
  }
  return *this;
}

template <typename T>
CStringT<T> CStringT<T>::operator+(const CStringT& s) const {
  CStringT out(*this);
  out += s;
  return out;
}

template <typename T>
CStringT<T> CStringT<T>::operator+(const T* s) const {
  CStringT out(*this);
  out += s;
  return out;
}

template <typename T>
CStringT<T> CStringT<T>::operator+(T ch) const {
  CStringT out(*this);
  out += ch;
  return out;
}

template <typename T>
CStringT<T> CStringT<T>::operator+(const Range& r) const {
  CStringT out(*this);
  out += r;
  return out;
}

template <typename T>
void CStringT<T>::push_back(T ch) {
  m_str.push_back(ch);
}

template <typename T>
typename CStringT<T>::size_type CStringT<T>::GetLength() const {
  return m_str.size();
}

template <typename T>
typename CStringT<T>::size_type CStringT<T>::length() const {
  return m_str.size();
}

template <typename T>
typename CStringT<T>::size_type CStringT<T>::size() const {
  return m_str.size();
}

template <typename T>
int CStringT<T>::IsEmpty() const {
  return m_str.empty() ? 1 : 0;
}

template <typename T>
bool CStringT<T>::empty() const {
  return m_str.empty();
}

template <typename T>
const T* CStringT<T>::c_str() const {
  return m_str.c_str();
}

template <typename T>
const T* CStringT<T>::c_str(size_type pos) const {
  return m_str.c_str() + pos;
}

template <typename T>
const T* CStringT<T>::data() const {
  return m_str.c_str();
}

template <typename T>
T CStringT<T>::GetAt(size_type i) const {
  return m_str.c_str()[i];
}

template <typename T>
T CStringT<T>::operator[](size_type i) const {
  return m_str.c_str()[i];
}

template <typename T>
T& CStringT<T>::at(size_type i) {
  if (i >= m_str.size()) {
    ThrowBadPosition();
  }
  return m_str[i];
}

template <typename T>
const T& CStringT<T>::at(size_type i) const {
  if (i >= m_str.size()) {
    ThrowBadPosition();
  }
  return m_str[i];
}

template <typename T>
void CStringT<T>::SetAt(size_type i, T ch) {
  at(i) = ch;
}

template <typename T>
T* CStringT<T>::GetBuffer() {
  return m_str.empty() ? nullptr : m_str.data();
}

template <typename T>
T* CStringT<T>::GetBuffer(size_type n) {
  CheckLength(m_str, n);
  m_str.resize(n);
  return n ? m_str.data() : nullptr;
}

template <typename T>
T* CStringT<T>::GetBufferSetLength(size_type n) {
  return GetBuffer(n);
}

template <typename T>
void CStringT<T>::ReleaseBuffer() {
  m_str.resize(std::char_traits<T>::length(m_str.c_str()));
}

template <typename T>
void CStringT<T>::SetLength(size_type n) {
  CheckLength(m_str, n);
  m_str.resize(n);
}

template <typename T>
void CStringT<T>::resize(size_type n) {
  CheckLength(m_str, n);
  m_str.resize(n);
}

template <typename T>
void CStringT<T>::resize(size_type n, T ch) {
  CheckLength(m_str, n);
  m_str.resize(n, ch);
}

template <typename T>
void CStringT<T>::reserve(size_type n) {
  CheckLength(m_str, n);
  if (n > m_str.capacity()) {
    m_str.reserve(n);
  }
}

template <typename T>
typename CStringT<T>::size_type CStringT<T>::capacity() const {
  return m_str.capacity();
}

template <typename T>
void CStringT<T>::clear() {
  m_str.clear();
}

template <typename T>
typename CStringT<T>::StdString& CStringT<T>::GetData() {
  return m_str;
}

template <typename T>
const typename CStringT<T>::StdString& CStringT<T>::GetCData() const {
  return m_str;
}

template <typename T>
CStringT<T>::operator const StdString&() const {
  return m_str;
}

template <typename T>
void CStringT<T>::Swap(StdString& s) {
  m_str.swap(s);
}

template <typename T>
void CStringT<T>::swap(StdString& s) {
  m_str.swap(s);
}

template <typename T>
typename CStringT<T>::iterator CStringT<T>::begin() {
  return m_str.begin();
}
template <typename T>
typename CStringT<T>::iterator CStringT<T>::end() {
  return m_str.end();
}
template <typename T>
typename CStringT<T>::const_iterator CStringT<T>::begin() const {
  return m_str.begin();
}
template <typename T>
typename CStringT<T>::const_iterator CStringT<T>::end() const {
  return m_str.end();
}
template <typename T>
typename CStringT<T>::const_iterator CStringT<T>::cbegin() const {
  return m_str.cbegin();
}
template <typename T>
typename CStringT<T>::const_iterator CStringT<T>::cend() const {
  return m_str.cend();
}
template <typename T>
typename CStringT<T>::reverse_iterator CStringT<T>::rbegin() {
  return m_str.rbegin();
}
template <typename T>
typename CStringT<T>::reverse_iterator CStringT<T>::rend() {
  return m_str.rend();
}
template <typename T>
typename CStringT<T>::const_reverse_iterator CStringT<T>::rbegin() const {
  return m_str.rbegin();
}
template <typename T>
typename CStringT<T>::const_reverse_iterator CStringT<T>::rend() const {
  return m_str.rend();
}
template <typename T>
typename CStringT<T>::const_reverse_iterator CStringT<T>::crbegin() const {
  return m_str.crbegin();
}
template <typename T>
typename CStringT<T>::const_reverse_iterator CStringT<T>::crend() const {
  return m_str.crend();
}

template <typename T>
T* CStringT<T>::_data() {
  return m_str.data();
}

template <typename T>
const T* CStringT<T>::_data() const {
  return m_str.data();
}

}  // namespace Jvx
