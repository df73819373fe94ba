#pragma once
// Jvx::CStringT: the string type at every interface of the system. Two instantiations exist and
// are exported by jvxcore: CStringT<char> (8-bit units: ANSI or UTF-8 text, or bytes) and
// CStringT<char16_t> (UTF-16 units; a surrogate pair is two units). Every member is an exported
// function of the library; the class holds nothing but one standard string.
//
// Two families of members live side by side:
//  - the capitalised members (Compare, Find, Left, Trim, ...) treat the text as NUL-terminated,
//    accept a null text pointer as the empty text where documented and report a failed search
//    as -1, a null pointer or the empty range;
//  - the lowercase standard-like members (assign, find, substr, ...) behave as the standard
//    string's members of the same name, over the full length, and raise std::out_of_range
//    ("invalid string position") for a bad position.

#include <cstdarg>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include <win/types.h>

#include "jvxcore_export.h"

struct VARIANT;

namespace Jvx {

// A non-owning run of units [begin, end) inside a string that outlives it. P is a pointer to
// const units (CRangeT<const char*>, CRangeT<const char16_t*>). The empty range is {null, null}.
template <typename P>
struct CRangeT {
  P begin = nullptr;
  P end = nullptr;
};

template <typename T>
class JVXCORE_API CStringT {
 public:
  typedef T value_type;
  typedef std::basic_string<T> StdString;
  typedef typename StdString::size_type size_type;
  typedef typename StdString::iterator iterator;
  typedef typename StdString::const_iterator const_iterator;
  typedef typename StdString::reverse_iterator reverse_iterator;
  typedef typename StdString::const_reverse_iterator const_reverse_iterator;
  typedef CRangeT<const T*> Range;
  // The unit type of the other width: char16_t for the narrow string, char for the wide one.
  typedef std::conditional_t<std::is_same_v<T, char>, char16_t, char> OtherT;

  static constexpr size_type npos = StdString::npos;

  // Tags that select a Find overload by their type; the value is never read.
  enum type_nocase { nocase };
  enum type_reverse { reverse };
  enum type_reverse_nocase { reverse_nocase };

  // Construction. A null text pointer gives the empty string.
  constexpr CStringT() noexcept {}  // constant: the exported empty strings need no start-up code
  CStringT(const CStringT& s);
  CStringT(CStringT&& s) noexcept;
  CStringT(const StdString& s);
  CStringT(StdString&& s) noexcept;
  CStringT(const T* s);
  CStringT(const T* s, size_type n);         // exactly n units, NULs included
  CStringT(const CStringT& s, size_type n);  // the first n units of s (n clamped to its length)
  CStringT(const Range& r);
  virtual ~CStringT();

  // Assignment: replaces the whole text.
  CStringT& operator=(const CStringT& s);
  CStringT& operator=(CStringT&& s) noexcept;
  CStringT& operator=(const StdString& s);
  CStringT& operator=(StdString&& s) noexcept;
  CStringT& operator=(const T* s);  // null empties the string and keeps its buffer
  CStringT& operator=(T ch);
  CStringT& operator=(const Range& r);
  void Assign(const CStringT& s);
  void Assign(const StdString& s);
  void Assign(StdString&& s) noexcept;
  void Assign(const T* s);
  void Assign(const T* s, size_type n);
  void Assign(T ch);
  void Assign(const Range& r);
  // The value of a VARIANT as text: VT_BSTR directly; other types converted with
  // VariantChangeType when convert is nonzero, else the empty string.
  void Assign(const VARIANT& v, int convert);

  // Text of the other width, converted through the ANSI code page (no best-fit characters when
  // narrowing). A null or empty source leaves the text as it was.
  CStringT& AssignOther(const CStringT<OtherT>& s);
  CStringT& AssignOther(const std::basic_string<OtherT>& s);
  CStringT& AssignOther(const OtherT* s);

  // Standard-like assignment and appending; pointers must not be null.
  StdString& assign(const StdString& s);
  StdString& assign(const StdString& s, size_type pos, size_type n);
  StdString& assign(const T* s);
  StdString& assign(const T* s, size_type n);
  StdString& assign(size_type n, T ch);
  StdString& append(const CStringT& s);
  StdString& append(const StdString& s);
  StdString& append(const StdString& s, size_type pos, size_type n);
  StdString& append(const T* s);
  StdString& append(const T* s, size_type n);
  StdString& append(size_type n, T ch);

  // Concatenation. A null or empty text pointer appends nothing.
  CStringT& operator+=(const CStringT& s);
  CStringT& operator+=(const StdString& s);
  CStringT& operator+=(const T* s);
  CStringT& operator+=(T ch);
  CStringT& operator+=(const Range& r);
  CStringT operator+(const CStringT& s) const;
  CStringT operator+(const T* s) const;
  CStringT operator+(T ch) const;
  CStringT operator+(const Range& r) const;
  void push_back(T ch);

  // Access and capacity.
  size_type GetLength() const;
  size_type length() const;
  size_type size() const;
  int IsEmpty() const;
  bool empty() const;
  const T* c_str() const;               // never null
  const T* c_str(size_type pos) const;  // no bounds test; pos <= length
  const T* data() const;
  T GetAt(size_type i) const;  // no bounds test; i == length gives the NUL
  T operator[](size_type i) const;
  T& at(size_type i);  // i >= length raises "invalid string position"
  const T& at(size_type i) const;
  void SetAt(size_type i, T ch);
  T* GetBuffer();             // null when empty
  T* GetBuffer(size_type n);  // length becomes n (new units NUL); null when n is 0
  T* GetBufferSetLength(size_type n);
  void ReleaseBuffer();  // length becomes that of the NUL-terminated text in the buffer
  void SetLength(size_type n);
  void resize(size_type n);
  void resize(size_type n, T ch);
  void reserve(size_type n);
  size_type capacity() const;
  void clear();
  StdString& GetData();
  const StdString& GetCData() const;
  operator const StdString&() const;
  void Swap(StdString& s);
  void swap(StdString& s);
  iterator begin();
  iterator end();
  const_iterator begin() const;
  const_iterator end() const;
  const_iterator cbegin() const;
  const_iterator cend() const;
  reverse_iterator rbegin();
  reverse_iterator rend();
  const_reverse_iterator rbegin() const;
  const_reverse_iterator rend() const;
  const_reverse_iterator crbegin() const;
  const_reverse_iterator crend() const;

  // Comparison. Compare is ordinal over unsigned units of the NUL-terminated texts (-1, 0, 1);
  // CompareNoCase is the user's locale ignoring case (-1, 0, 1; -2 when the locale call fails).
  // A null pointer is the empty text.
  int Compare(const CStringT& s) const;
  int Compare(const T* s) const;
  int CompareNoCase(const CStringT& s) const;
  int CompareNoCase(const T* s) const;
  bool operator==(const CStringT& s) const;  // lengths and all units, inner NULs included
  bool operator==(const StdString& s) const;
  bool operator==(const T* s) const;  // Compare(s) == 0
  bool operator!=(const CStringT& s) const;
  bool operator!=(const StdString& s) const;
  bool operator!=(const T* s) const;
  bool operator<(const CStringT& s) const;
  bool operator>(const CStringT& s) const;
  int compare(const CStringT& s) const;
  int compare(const StdString& s) const;
  int compare(const T* s) const;
  int compare(size_type pos, size_type n, const CStringT& s) const;
  int compare(size_type pos, size_type n, const StdString& s) const;
  int compare(size_type pos, size_type n, const T* s) const;
  int compare(size_type pos, size_type n, const CStringT& s, size_type pos2, size_type n2) const;
  int compare(size_type pos, size_type n, const StdString& s, size_type pos2, size_type n2) const;
  int compare(size_type pos, size_type n, const T* s, size_type n2) const;

  // Search with pointer results: null when nothing is found or the string is empty.
  const T* Find(T ch, size_type start = 0) const;
  const T* Find(T ch, type_reverse, size_type start = 0) const;
  const T* Find(T ch, type_nocase, size_type start = 0) const;
  const T* Find(const T* pattern, size_type start = 0) const;
  const T* Find(const T* pattern, type_nocase, size_type start = 0) const;
  const T* Find(const T* pattern, type_reverse_nocase, size_type start = 0) const;
  // Search with index results: -1 when nothing is found.
  int FindOneOf(const T* set, size_type start = 0) const;
  int Pos(const CStringT& pattern) const;
  int Pos(const T* pattern) const;
  size_type find(const CStringT& s, size_type pos = 0) const;
  size_type find(const StdString& s, size_type pos = 0) const;
  size_type find(T ch, size_type pos = 0) const;
  size_type find(const T* s, size_type pos, size_type n) const;
  size_type find(const T* s, size_type pos = 0) const;
  size_type rfind(const CStringT& s, size_type pos = npos) const;
  size_type rfind(const StdString& s, size_type pos = npos) const;
  size_type rfind(T ch, size_type pos = npos) const;
  size_type rfind(const T* s, size_type pos, size_type n) const;
  size_type rfind(const T* s, size_type pos = npos) const;
  size_type find_first_of(const CStringT& s, size_type pos = 0) const;
  size_type find_first_of(const StdString& s, size_type pos = 0) const;
  size_type find_first_of(T ch, size_type pos = 0) const;
  size_type find_first_of(const T* s, size_type pos, size_type n) const;
  size_type find_first_of(const T* s, size_type pos = 0) const;
  size_type find_last_of(const CStringT& s, size_type pos = npos) const;
  size_type find_last_of(const StdString& s, size_type pos = npos) const;
  size_type find_last_of(T ch, size_type pos = npos) const;
  size_type find_last_of(const T* s, size_type pos, size_type n) const;
  size_type find_last_of(const T* s, size_type pos = npos) const;
  size_type find_first_not_of(const CStringT& s, size_type pos = 0) const;
  size_type find_first_not_of(const StdString& s, size_type pos = 0) const;
  size_type find_first_not_of(T ch, size_type pos = 0) const;
  size_type find_first_not_of(const T* s, size_type pos, size_type n) const;
  size_type find_first_not_of(const T* s, size_type pos = 0) const;
  size_type find_last_not_of(const CStringT& s, size_type pos = npos) const;
  size_type find_last_not_of(const StdString& s, size_type pos = npos) const;
  size_type find_last_not_of(T ch, size_type pos = npos) const;
  size_type find_last_not_of(const T* s, size_type pos = npos) const;

  // Wildcard match of the whole string against patterns separated by sep (* and ?);
  // caseSensitive 0 ignores ASCII case. 0 for an empty string or a null/empty pattern.
  int Match(const T* pattern, T sep, int caseSensitive) const;
  bool MatchWith(const CStringT& pattern, bool exact, bool fromStart) const;
  bool StartsWith(const CStringT& pattern, bool exact = true) const;
  bool EndsWith(const CStringT& pattern, bool exact = true) const;

  // Substrings as ranges into this string; the empty range when there is nothing.
  Range Left(size_type n) const;
  Range Mid(size_type pos, size_type n) const;
  Range Mid(size_type pos) const;
  Range Right(size_type n) const;
  Range SpanIncluding(const T* set) const;
  Range SpanExcluding(const T* set) const;
  StdString substr(size_type pos = 0, size_type n = npos) const;

  // Editing. The blank set is space, tab, line feed and carriage return.
  CStringT& Trim();
  CStringT& Trim(const T* set);
  CStringT& TrimLeft();
  CStringT& TrimLeft(const T* set);
  CStringT& TrimRight();
  CStringT& TrimRight(const T* set);
  CStringT& MakeLower();  // ASCII letters only
  CStringT& MakeUpper();
  int MakeLowerUnicode();  // full case mapping through the locale services; 0 on failure
  int MakeUpperUnicode();
  CStringT& MakeReverse();
  void Replace(T a, T b);
  void Replace(const T* oldText, const T* newText);  // null new deletes the occurrences
  void Replace(const CStringT& oldText, const CStringT& newText);
  StdString& replace(const_iterator first, const_iterator last, const StdString& s);
  StdString& replace(const_iterator first, const_iterator last, const T* s);
  StdString& replace(const_iterator first, const_iterator last, const T* s, size_type n);
  StdString& replace(const_iterator first, const_iterator last, size_type n, T ch);
  StdString& replace(size_type pos, size_type count, size_type n, T ch);
  StdString& replace(size_type pos, size_type count, const StdString& s);
  StdString& replace(size_type pos, size_type count, const T* s, size_type n);
  StdString& replace(size_type pos, size_type count, const T* s);
  int Remove(T ch);
  int RemoveBlanks();
  iterator insert(iterator it, T ch);
  iterator insert(const_iterator it, T ch);
  StdString& insert(size_type pos, const StdString& s);
  StdString& insert(size_type pos, const T* s);
  iterator erase(iterator first, iterator last);
  iterator erase(iterator it);
  iterator erase(const_iterator first, const_iterator last);
  iterator erase(const_iterator it);
  StdString& erase(size_type pos = 0, size_type count = npos);
  // Removes count units at pos; returns minus the number removed, 0 when pos is not inside.
  int Delete(size_type pos, size_type count = 1);
  // Pieces between separators: the whole separator text (anyUnit 0) or any of its units.
  std::vector<CStringT> SplitString(const CStringT& sep, int anyUnit) const;
  CStringT& XMLEncode();
  CStringT& XMLDecode();

  // Formatting with the Windows printf rules: in a wide format %s is a wide text and %S a narrow
  // one (the other way round in a narrow format), %hs/%ls force the width; %ld is 32-bit,
  // %I64d/%lld 64-bit, %Id/%zd pointer-wide. An invalid format leaves the string empty.
  void Format(const T* format, ...);
  void FormatV(const T* format, va_list args);
  // A message template with %1, %2 ... inserts; the units produced, 0 on failure (unchanged).
  size_type FormatMessageW(const T* source, ...);
  // The string resource id of a module; the empty string when there is none.
  void LoadStringW(HINSTANCE module, UINT id);
  static int _LoadString(HINSTANCE module, int id, char* buffer, int size);
  static int _LoadString(HINSTANCE module, int id, char16_t* buffer, int size);

  // Numbers at the start of the text (ToLong, ToDouble) or as the whole text (ToUInt);
  // any failure gives the default.
  LONG ToLong(LONG def = 0, int base = 10) const;
  UINT ToUInt(UINT def = 0, int base = 10) const;
  double ToDouble(double def = 0.0) const;

 private:
  T* _data();
  const T* _data() const;
  static size_type DoSpan(const T* s, const T* set);
  static size_type DoCSpan(const T* s, const T* set);

  StdString m_str;
};

template <typename T>
CStringT<T> operator+(const T* lhs, const CStringT<T>& rhs) {
  CStringT<T> out(lhs);
  out += rhs;
  return out;
}

extern template class CStringT<char>;
extern template class CStringT<char16_t>;

typedef CStringT<char> CStringA;
typedef CStringT<char16_t> CStringW;

// The two exported empty strings.
JVXCORE_API extern const CStringT<char> EMPTY_CASTR;
JVXCORE_API extern const CStringT<char16_t> EMPTY_CSTR;

// Ordinal ordering of string keys, also against text pointers (null is the empty text).
struct CStringTransparentLess {
  typedef void is_transparent;
  bool operator()(const CStringT<char>& a, const CStringT<char>& b) const {
    return a.Compare(b) < 0;
  }
  bool operator()(const CStringT<char>& a, const char* b) const { return a.Compare(b) < 0; }
  bool operator()(const char* a, const CStringT<char>& b) const { return b.Compare(a) > 0; }
  bool operator()(const CStringT<char16_t>& a, const CStringT<char16_t>& b) const {
    return a.Compare(b) < 0;
  }
  bool operator()(const CStringT<char16_t>& a, const char16_t* b) const { return a.Compare(b) < 0; }
  bool operator()(const char16_t* a, const CStringT<char16_t>& b) const { return b.Compare(a) > 0; }
};

// The formatting engine behind Format and FormatV.
JVXCORE_API void _cstring_vfmt(CStringT<char>& target, const char* format, va_list args);
JVXCORE_API void _cstring_vfmt(CStringT<char16_t>& target, const char16_t* format, va_list args);

// Replaces target's text from pos on with the converted n source units (n npos: up to the
// source's NUL); the units before pos stay, a shorter target is padded with NULs. Other widths
// convert through the ANSI code page; the same width copies. A null or empty source does nothing.
JVXCORE_API void _cstring_set(CStringT<char>& target, size_t pos, const char* src, size_t n);
JVXCORE_API void _cstring_set(CStringT<char>& target, size_t pos, const char16_t* src, size_t n);
JVXCORE_API void _cstring_set(CStringT<char16_t>& target, size_t pos, const char* src, size_t n);
JVXCORE_API void _cstring_set(CStringT<char16_t>& target,
                              size_t pos,
                              const char16_t* src,
                              size_t n);

// A VARIANT's value as text (the narrow target through the ANSI code page).
JVXCORE_API void _cstring_assign(CStringT<char>& target, const VARIANT& v, int convert);
JVXCORE_API void _cstring_assign(CStringT<char16_t>& target, const VARIANT& v, int convert);

}  // namespace Jvx
