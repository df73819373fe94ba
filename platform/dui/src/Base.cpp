// The library's string, delegates and event sources.

#include <dui/Base.h>
#include <win/utf.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace DuiLib {

namespace {

// Characters outside A to Z come back as they are, so the case functions don't depend on a locale
// and leave accented letters alone. Upper and lower case lie 32 apart in ASCII: 'A' (65) becomes
// 'a' (97).
char16_t AsciiLower(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}
char16_t AsciiUpper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

// printf over UTF-16 formats: texts are UTF-16, numbers go through snprintf one directive at a
// time, so nothing here depends on the C library's wide functions.
std::u16string FormatV(std::u16string_view fmt, va_list ap) {
  std::u16string out;
  size_t i = 0;
  while (i < fmt.size()) {
    const char16_t c = fmt[i];
    if (c != u'%') {
      out += c;
      ++i;
      continue;
    }
    // Tested before a directive is parsed, so "%%" yields one percent sign and takes no argument.
    if (i + 1 < fmt.size() && fmt[i + 1] == u'%') {
      out += u'%';
      i += 2;
      continue;
    }
    // %[flags][width][.precision][length]conv
    std::string strDirective = "%";
    // strDirective gathers flags and width in narrow form for snprintf, while precision and length
    // are kept as numbers because the conversions use them differently. "%-8.3ld" ends up as
    // "%-8", precision 3 and longs 1.
    size_t j = i + 1;
    while (j < fmt.size() && (fmt[j] == u'-' || fmt[j] == u'+' || fmt[j] == u' ' ||
                              fmt[j] == u'#' || fmt[j] == u'0')) {
      strDirective += static_cast<char>(fmt[j++]);
    }
    int width = -1;
    if (j < fmt.size() && fmt[j] == u'*') {
      // The star's argument is read here, ahead of the value, since va_arg has to take the
      // arguments in the order the caller passed them.
      width = va_arg(ap, int);
      ++j;
    }
    while (j < fmt.size() && fmt[j] >= u'0' && fmt[j] <= u'9') {
      strDirective += static_cast<char>(fmt[j++]);
    }
    if (width >= 0) {
      strDirective += std::to_string(width);
    }
    int precision = -1;
    if (j < fmt.size() && fmt[j] == u'.') {
      ++j;
      // A dot without digits means precision 0; -1 stands for no precision given.
      precision = 0;
      while (j < fmt.size() && fmt[j] >= u'0' && fmt[j] <= u'9') {
        precision = precision * 10 + (fmt[j++] - u'0');
      }
    }
    int longs = 0;
    while (j < fmt.size() &&
           (fmt[j] == u'l' || fmt[j] == u'h' || fmt[j] == u'z' || fmt[j] == u'I')) {
      if (fmt[j] == u'l' || fmt[j] == u'z') {
        ++longs;
      }
      // "I64" asks for a long long. j skips two characters here and the third at the end of the
      // loop body.
      if (fmt[j] == u'I' && j + 2 < fmt.size() && fmt[j + 1] == u'6' && fmt[j + 2] == u'4') {
        longs = 2;
        j += 2;
      }
      ++j;
    }
    if (j >= fmt.size()) {
      // The format ended inside a directive: the tail is copied from its percent sign on, and no
      // value is read for it.
      out.append(fmt.substr(i));
      break;
    }
    const char16_t conv = fmt[j];
    std::u16string piece;
    char buf[128];
    switch (conv) {
      case u's':
      case u'S': {
        // %s and %S both read null-terminated UTF-16 text, so a char* must not be passed for
        // either. Null prints as "(null)", which a precision shortens like other text.
        const char16_t* p = va_arg(ap, const char16_t*);
        std::u16string_view v = p ? std::u16string_view(p) : std::u16string_view(u"(null)");
        if (precision >= 0 && v.size() > static_cast<size_t>(precision)) {
          v = v.substr(0, static_cast<size_t>(precision));
        }
        piece.assign(v);
        // width and '-' on texts
        int w = 0;
        bool left = strDirective.find('-') != std::string::npos;
        // The width is read back from the digits of strDirective. For "%-10s" the '1' gives 1 and
        // the '0' then gives 10, while a zero in front of the width leaves w at 0.
        for (char ch : strDirective) {
          if (ch >= '0' && ch <= '9' && !(w == 0 && ch == '0')) {
            w = w * 10 + (ch - '0');
          } else if (ch >= '0' && ch <= '9') {
            w = w * 10;
          }
        }
        // The width counts UTF-16 units and only pads: "%5s" with "ab" gets three spaces in front,
        // "%-5s" gets them behind, and a longer text is not cut.
        if (w > static_cast<int>(piece.size())) {
          std::u16string pad(static_cast<size_t>(w) - piece.size(), u' ');
          piece = left ? piece + pad : pad + piece;
        }
        break;
      }
      case u'c': {
        // A char16_t passed through "..." is promoted to int, so int is the type to read.
        piece.assign(1, static_cast<char16_t>(va_arg(ap, int)));
        break;
      }
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        std::string s = strDirective;
        if (precision >= 0) {
          s += "." + std::to_string(precision);
        }
        const bool bSigned = conv == u'd' || conv == u'i';
        // The size of long differs between platforms, so the argument is read by its own type and
        // then widened, which lets one "ll" directive print both lengths. Reading a wrong type
        // would also upset the arguments that follow.
        if (longs >= 1) {
          s += "ll";
          s += static_cast<char>(conv);
          if (bSigned) {
            std::snprintf(
                buf, sizeof(buf), s.c_str(),
                longs >= 2 ? va_arg(ap, long long) : static_cast<long long>(va_arg(ap, long)));
          } else {
            std::snprintf(buf, sizeof(buf), s.c_str(),
                          longs >= 2 ? va_arg(ap, unsigned long long)
                                     : static_cast<unsigned long long>(va_arg(ap, unsigned long)));
          }
        } else {
          s += static_cast<char>(conv);
          if (bSigned) {
            std::snprintf(buf, sizeof(buf), s.c_str(), va_arg(ap, int));
          } else {
            std::snprintf(buf, sizeof(buf), s.c_str(), va_arg(ap, unsigned int));
          }
        }
        for (const char* p = buf; *p; ++p) {
          piece += static_cast<char16_t>(*p);
        }
        break;
      }
      case u'f':
      case u'g':
      case u'e': {
        std::string s = strDirective;
        if (precision >= 0) {
          s += "." + std::to_string(precision);
        }
        s += static_cast<char>(conv);
        std::snprintf(buf, sizeof(buf), s.c_str(), va_arg(ap, double));
        for (const char* p = buf; *p; ++p) {
          piece += static_cast<char16_t>(*p);
        }
        break;
      }
      default:
        // An unknown directive stays as written.
        piece.assign(fmt.substr(i, j - i + 1));
        break;
    }
    out += piece;
    i = j + 1;
  }
  return out;
}

}  // namespace

CDuiString::CDuiString(LPCTSTR psz, int nLength) {
  Assign(psz, nLength);
}

// Null empties the string. A negative nLength takes the whole text, and one beyond the end is cut
// to it. The view is built by looking for the terminator, so psz must be null-terminated even when
// a length is given.
void CDuiString::Assign(LPCTSTR psz, int nLength) {
  if (!psz) {
    m_str.clear();
    return;
  }
  std::u16string_view v(psz);
  if (nLength >= 0 && static_cast<size_t>(nLength) < v.size()) {
    v = v.substr(0, static_cast<size_t>(nLength));
  }
  m_str.assign(v);
}

void CDuiString::Append(LPCTSTR psz) {
  if (psz) {
    m_str.append(psz);
  }
}

CDuiString& CDuiString::operator=(LPCTSTR psz) {
  Assign(psz);
  return *this;
}

CDuiString& CDuiString::operator+=(const CDuiString& s) {
  m_str += s.m_str;
  return *this;
}

CDuiString& CDuiString::operator+=(LPCTSTR psz) {
  Append(psz);
  return *this;
}

CDuiString& CDuiString::operator+=(TCHAR ch) {
  m_str += ch;
  return *this;
}

CDuiString CDuiString::operator+(const CDuiString& s) const {
  return CDuiString(m_str + s.m_str);
}

CDuiString CDuiString::operator+(LPCTSTR psz) const {
  CDuiString r(*this);
  r.Append(psz);
  return r;
}

// Null counts as an empty string, as it does in Compare and CompareNoCase.
bool CDuiString::operator==(LPCTSTR psz) const {
  return m_str == (psz ? std::u16string_view(psz) : std::u16string_view());
}

// Orders by the values of the UTF-16 units, not by the rules of a language, and reduces the result
// to -1, 0 or 1.
int CDuiString::Compare(LPCTSTR psz) const {
  const std::u16string_view o = psz ? std::u16string_view(psz) : std::u16string_view();
  const int r = std::u16string_view(m_str).compare(o);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Compares the common length in ASCII lower case; if that is equal, the shorter string sorts
// first, so "AB" against "abc" gives -1.
int CDuiString::CompareNoCase(LPCTSTR psz) const {
  const std::u16string_view o = psz ? std::u16string_view(psz) : std::u16string_view();
  const size_t n = std::min(m_str.size(), o.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t a = AsciiLower(m_str[i]);
    const char16_t b = AsciiLower(o[i]);
    if (a != b) {
      return a < b ? -1 : 1;
    }
  }
  if (m_str.size() == o.size()) {
    return 0;
  }
  return m_str.size() < o.size() ? -1 : 1;
}

CDuiString& CDuiString::MakeUpper() {
  for (auto& c : m_str) {
    c = AsciiUpper(c);
  }
  return *this;
}

CDuiString& CDuiString::MakeLower() {
  for (auto& c : m_str) {
    c = AsciiLower(c);
  }
  return *this;
}

// A count out of range is clamped, not refused: Left(10) of "abc" is "abc" and Left(-1) is empty.
CDuiString CDuiString::Left(int n) const {
  n = std::clamp(n, 0, GetLength());
  return CDuiString(m_str.substr(0, static_cast<size_t>(n)));
}

// A negative or too large length means up to the end. Mid(4, 5) of "abcdef" would reach 9 of 6
// characters, so the length becomes 2 and the result is "ef".
CDuiString CDuiString::Mid(int nPos, int nLength) const {
  nPos = std::clamp(nPos, 0, GetLength());
  if (nLength < 0 || nPos + nLength > GetLength()) {
    nLength = GetLength() - nPos;
  }
  return CDuiString(m_str.substr(static_cast<size_t>(nPos), static_cast<size_t>(nLength)));
}

CDuiString CDuiString::Right(int n) const {
  n = std::clamp(n, 0, GetLength());
  return CDuiString(m_str.substr(m_str.size() - static_cast<size_t>(n)));
}

int CDuiString::Find(TCHAR ch, int nPos) const {
  if (nPos < 0 || nPos > GetLength()) {
    return -1;
  }
  const size_t r = m_str.find(ch, static_cast<size_t>(nPos));
  return r == std::u16string::npos ? -1 : static_cast<int>(r);
}

int CDuiString::Find(LPCTSTR psz, int nPos) const {
  if (!psz || nPos < 0 || nPos > GetLength()) {
    return -1;
  }
  const size_t r = m_str.find(psz, static_cast<size_t>(nPos));
  return r == std::u16string::npos ? -1 : static_cast<int>(r);
}

int CDuiString::ReverseFind(TCHAR ch) const {
  const size_t r = m_str.rfind(ch);
  return r == std::u16string::npos ? -1 : static_cast<int>(r);
}

// The search resumes behind the inserted text, so a replacement that contains pstrFrom is not
// replaced again: "a" to "aa" turns "aba" into "aabaa" and returns 2. Null for pstrTo deletes the
// matches. An empty pstrFrom is refused, as it would match at every position.
int CDuiString::Replace(LPCTSTR pstrFrom, LPCTSTR pstrTo) {
  if (!pstrFrom || !*pstrFrom) {
    return 0;
  }
  const std::u16string_view from(pstrFrom);
  const std::u16string_view to = pstrTo ? std::u16string_view(pstrTo) : std::u16string_view();
  int n = 0;
  size_t pos = 0;
  while ((pos = m_str.find(from, pos)) != std::u16string::npos) {
    m_str.replace(pos, from.size(), to);
    pos += to.size();
    ++n;
  }
  return n;
}

int CDuiString::Format(LPCTSTR pstrFormat, ...) {
  va_list ap;
  va_start(ap, pstrFormat);
  // The result is complete before it is assigned, so an argument may point into this string's own
  // text.
  m_str = FormatV(pstrFormat ? std::u16string_view(pstrFormat) : std::u16string_view(), ap);
  va_end(ap);
  return GetLength();
}

int CDuiString::SmallFormat(LPCTSTR pstrFormat, ...) {
  va_list ap;
  va_start(ap, pstrFormat);
  m_str = FormatV(pstrFormat ? std::u16string_view(pstrFormat) : std::u16string_view(), ap);
  va_end(ap);
  return GetLength();
}

std::string ToUtf8(std::u16string_view s) {
  return jvxwin::Utf16ToUtf8(s);
}

CDuiString FromUtf8(std::string_view s) {
  return CDuiString(jvxwin::Utf8ToUtf16(s));
}

// The source stores what Copy returns and owns it. A delegate equal to a stored one is ignored, so
// adding it twice still calls it once per raise.
void CEventSource::operator+=(const CDelegateBase& d) {
  for (const auto& p : m_vec) {
    if (p && p->Equals(d)) {
      return;
    }
  }
  m_vec.emplace_back(d.Copy());
}

// During a raise the delegate is moved to m_vecRemoved instead of being destroyed, because it may
// be the very one now running. The null it leaves keeps the indices of the running loop valid.
void CEventSource::operator-=(const CDelegateBase& d) {
  for (auto& p : m_vec) {
    if (p && p->Equals(d)) {
      // Left as a hole while the source is being raised; compacted afterwards.
      if (m_nRaising > 0) {
        m_vecRemoved.push_back(std::move(p));
      } else {
        p.reset();
      }
    }
  }
  if (m_nRaising == 0) {
    m_vec.erase(std::remove(m_vec.begin(), m_vec.end(), nullptr), m_vec.end());
  }
}

// Calls the delegates in the order they were added until one returns false, which is then the
// result. Walking by index matters: a delegate may add others, and that can move the vector's
// storage.
bool CEventSource::Raise(void* param, TNotifyUI* pMsg) {
  ++m_nRaising;
  bool bResult = true;
  // Delegates added while raising are not called this time.
  const size_t n = m_vec.size();
  for (size_t i = 0; i < n; ++i) {
    CDelegateBase* p = m_vec[i].get();
    if (!p) {
      continue;
    }
    if (!(*p)(param)) {
      bResult = false;
      break;
    }
    // A delegate can also end the delivery by clearing pSender in the message; the result then
    // stays true.
    if (pMsg && !pMsg->pSender) {
      break;
    }
  }
  // A delegate may raise the same source again, so the compacting waits for the outermost call.
  // Done in an inner call, it would shift entries under the outer loop.
  if (--m_nRaising == 0) {
    m_vec.erase(std::remove(m_vec.begin(), m_vec.end(), nullptr), m_vec.end());
    m_vecRemoved.clear();
  }
  return bResult;
}

bool CEventSource::operator()(void* param) {
  return Raise(param, nullptr);
}

bool CEventSource::operator()(TNotifyUI* pMsg) {
  return Raise(pMsg, pMsg);
}

}  // namespace DuiLib
