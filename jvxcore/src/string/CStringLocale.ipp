// Members of CStringT that use the locale services or convert between widths (included by
// CStringT.cpp).

namespace Jvx {

namespace {

inline int LocaleCompare(const char* a, const char* b) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, -1, b, -1);
}
inline int LocaleCompare(const char16_t* a, const char16_t* b) {
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, -1, b, -1);
}

}  // namespace

template <typename T>
int CStringT<T>::CompareNoCase(const CStringT& s) const {
  return CompareNoCase(s.c_str());
}

template <typename T>
int CStringT<T>::CompareNoCase(const T* s) const {
  if (m_str.empty() || m_str[0] == T(0)) {
    return (!s || *s == T(0)) ? 0 : -1;
  }
  if (!s) {
    return 1;
  }
  // CSTR_LESS_THAN, CSTR_EQUAL, CSTR_GREATER_THAN become -1, 0, 1; a failed call (0) gives -2.
  return LocaleCompare(m_str.c_str(), s) - 2;
}

template <typename T>
bool CStringT<T>::MatchWith(const CStringT& pattern, bool exact, bool fromStart) const {
  const size_type n = pattern.m_str.size();
  if (n == 0) {
    return true;
  }
  if (m_str.size() < n) {
    return false;
  }
  const CStringT piece(m_str.substr(fromStart ? 0 : m_str.size() - n, n));
  return exact ? piece.Compare(pattern) == 0 : pattern.CompareNoCase(piece) == 0;
}

template <typename T>
bool CStringT<T>::StartsWith(const CStringT& pattern, bool exact) const {
  return MatchWith(pattern, exact, true);
}

template <typename T>
bool CStringT<T>::EndsWith(const CStringT& pattern, bool exact) const {
  return MatchWith(pattern, exact, false);
}

template <typename T>
const T* CStringT<T>::Find(const T* pattern, type_reverse_nocase, size_type start) const {
  if (m_str.empty() || !pattern || start > m_str.size()) {
    return nullptr;
  }
  if constexpr (std::is_same_v<T, char>) {
    return jvx_astr_rstri(m_str.c_str() + start, nullptr, pattern);
  } else {
    return jvx_wstr_rstri(m_str.c_str() + start, nullptr, pattern);
  }
}

template <typename T>
int CStringT<T>::MakeLowerUnicode() {
  if constexpr (std::is_same_v<T, char16_t>) {
    if (!m_str.empty()) {
      jvx_wstr_lwr_unicode(m_str.data(), nullptr);
    }
    return 1;
  } else {
    if (m_str.empty()) {
      return 1;
    }
    CStringT<char> mapped;
    if (!jvx_astr_lower_unicode(*this, mapped)) {
      return 0;
    }
    m_str = std::move(mapped.GetData());
    return 1;
  }
}

template <typename T>
int CStringT<T>::MakeUpperUnicode() {
  if constexpr (std::is_same_v<T, char16_t>) {
    if (!m_str.empty()) {
      jvx_wstr_upr_unicode(m_str.data(), nullptr);
    }
    return 1;
  } else {
    if (m_str.empty()) {
      return 1;
    }
    CStringT<char> mapped;
    if (!jvx_astr_upper_unicode(*this, mapped)) {
      return 0;
    }
    m_str = std::move(mapped.GetData());
    return 1;
  }
}

// An assignment replaces the whole text: an empty source gives the empty string.
template <typename T>
CStringT<T>& CStringT<T>::AssignOther(const CStringT<OtherT>& s) {
  m_str.clear();
  _cstring_set(*this, 0, s.c_str(), s.GetLength());
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::AssignOther(const std::basic_string<OtherT>& s) {
  m_str.clear();
  _cstring_set(*this, 0, s.data(), s.size());
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::AssignOther(const OtherT* s) {
  m_str.clear();
  _cstring_set(*this, 0, s, npos);
  return *this;
}

}  // namespace Jvx
