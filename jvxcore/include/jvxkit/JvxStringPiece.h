#pragma once
// Jvx::StringPiece: a non-owning view of 8-bit text (pointer, then length); printf-style
// formatting into standard strings and Jvx strings; flat JSON objects from and to string maps.

#include <cstddef>
#include <iterator>
#include <map>
#include <string>

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"

namespace Jvx {

class JVXCORE_API StringPiece {
 public:
  typedef size_t size_type;
  typedef const char* const_iterator;
  typedef std::reverse_iterator<const char*> const_reverse_iterator;
  static const size_type npos;

  StringPiece() : m_ptr(nullptr), m_length(0) {}
  StringPiece(const char* str);
  StringPiece(const std::string& str) : m_ptr(str.data()), m_length(str.size()) {}
  StringPiece(const char* offset, size_type len) : m_ptr(offset), m_length(len) {}

  const char* data() const { return m_ptr; }
  size_type size() const { return m_length; }
  size_type length() const { return m_length; }
  size_type max_size() const { return m_length; }
  size_type capacity() const { return m_length; }
  bool empty() const { return m_length == 0; }
  void clear() {
    m_ptr = nullptr;
    m_length = 0;
  }
  void set(const char* str);
  void set(const char* data, size_type len) {
    m_ptr = data;
    m_length = len;
  }
  void set(const void* data, size_type len) {
    m_ptr = static_cast<const char*>(data);
    m_length = len;
  }
  char operator[](size_type i) const { return m_ptr[i]; }
  void remove_prefix(size_type n) {
    m_ptr += n;
    m_length -= n;
  }
  void remove_suffix(size_type n) { m_length -= n; }

  int compare(const StringPiece& x) const;
  std::string as_string() const { return empty() ? std::string() : std::string(m_ptr, m_length); }
  void CopyToString(std::string* target) const;
  void AppendToString(std::string* target) const;
  bool starts_with(const StringPiece& x) const;
  bool ends_with(const StringPiece& x) const;

  const_iterator begin() const { return m_ptr; }
  const_iterator end() const { return m_ptr + m_length; }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(m_ptr + m_length); }
  const_reverse_iterator rend() const { return const_reverse_iterator(m_ptr); }

  size_type copy(char* buf, size_type n, size_type pos = 0) const;
  size_type find(const StringPiece& s, size_type pos = 0) const;
  size_type find(char c, size_type pos = 0) const;
  size_type rfind(const StringPiece& s, size_type pos = npos) const;
  size_type rfind(char c, size_type pos = npos) const;
  size_type find_first_of(const StringPiece& s, size_type pos = 0) const;
  size_type find_first_of(char c, size_type pos = 0) const { return find(c, pos); }
  size_type find_first_not_of(const StringPiece& s, size_type pos = 0) const;
  size_type find_first_not_of(char c, size_type pos = 0) const;
  size_type find_last_of(const StringPiece& s, size_type pos = npos) const;
  size_type find_last_of(char c, size_type pos = npos) const { return rfind(c, pos); }
  size_type find_last_not_of(const StringPiece& s, size_type pos = npos) const;
  size_type find_last_not_of(char c, size_type pos = npos) const;
  StringPiece substr(size_type pos, size_type n = npos) const;

  static int wordmemcmp(const char* p, const char* p2, size_type n);

 private:
  const char* m_ptr;
  size_type m_length;
};

JVXCORE_API bool operator==(const StringPiece& x, const StringPiece& y);
inline bool operator!=(const StringPiece& x, const StringPiece& y) {
  return !(x == y);
}

// printf-style formatting with the Windows conventions of the string class's Format. The
// standard-string forms append; the Jvx-string forms replace the content. A text whose length
// would pass 32 Mi units, or a bad format, leaves the target as it was.
JVXCORE_API std::string StringPrintf(const char* format, ...);
JVXCORE_API std::u16string StringPrintf(const char16_t* format, ...);
JVXCORE_API void StringAppendF(std::string* dst, const char* format, ...);
JVXCORE_API void StringAppendF(std::u16string* dst, const char16_t* format, ...);
JVXCORE_API void StringAppendF(CStringT<char>* dst, const char* format, ...);
JVXCORE_API void StringAppendF(CStringT<char16_t>* dst, const char16_t* format, ...);

typedef std::map<CStringT<char16_t>, CStringT<char16_t>> JsonStringMap;

// A flat JSON object of the entries whose key and value are both non-empty ("null" when there
// is none left; the empty text for an empty map).
JVXCORE_API CStringT<char16_t> GetJsonStringFromMap(const JsonStringMap& map);
// Adds the string members of a JSON object text to the map (existing keys stay); false for an
// empty or unparsable text, a root that is not an object, or an empty object.
JVXCORE_API bool GetMapFromJsonString(const CStringT<char16_t>& text, JsonStringMap& map);

}  // namespace Jvx
