// FormatMessageW/A over message templates. Inserts read their arguments by number; every
// argument is one pointer-sized value, as the callers pass them (texts, pointers, integers).

#include <win/nls.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// The few system messages our own code asks for by number.
struct SystemMessage {
  DWORD dwId;
  const char* szText;
};
// The texts carry no line break, as FormatMessageT adds it. They then pass through Expand, so a
// percent sign in one would be read as an escape, and they are widened char by char, so they must
// stay ASCII.
constexpr SystemMessage kSystemMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_INVALID_FLAGS, "Invalid flags."},
    {ERROR_NO_UNICODE_TRANSLATION,
     "No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
};

// Where the insert values come from.
class CArgs {
 public:
  // FormatMessageT sets at most one of the two sources. With both null, a template that has no
  // inserts still expands.
  CArgs(va_list* pList, const DWORD_PTR* pArray) : m_pList(pList), m_pArray(pArray) {}
  bool Available() const { return m_pList || m_pArray; }
  // Argument number n (1-based) as a pointer-sized value.
  uintptr_t Get(int n) const {
    // Insert numbers start at 1 and array indexes at 0, so %1 reads element 0.
    if (m_pArray) {
      return m_pArray[n - 1];
    }
    va_list ap;
    // Walks a copy from the first argument every time, because inserts may come in any order or
    // repeat. For %3 the loop reads three values and keeps the last; the caller's list itself is
    // not advanced.
    va_copy(ap, *m_pList);
    uintptr_t v = 0;
    for (int i = 0; i < n; ++i) {
      v = va_arg(ap, uintptr_t);
    }
    va_end(ap);
    return v;
  }

 private:
  va_list* m_pList;
  const DWORD_PTR* m_pArray;
};

std::u16string Widen(const char* s, size_t n) {
  std::u16string out;
  // An empty text returns early because the conversion call treats a length of 0 as an error, not
  // as an empty result.
  if (n == 0) {
    return out;
  }
  // The first call only measures and the second fills. The length is explicit, so no NUL is
  // counted in the result. A text that cannot be converted comes back empty, without an error to
  // the caller.
  const int need = MultiByteToWideChar(CP_ACP, 0, s, static_cast<int>(n), nullptr, 0);
  if (need > 0) {
    out.resize(need);
    MultiByteToWideChar(CP_ACP, 0, s, static_cast<int>(n), out.data(), need);
  }
  return out;
}

// The reverse of Widen, with the same two calls and the same empty result on failure.
std::string Narrow(const char16_t* s, size_t n) {
  std::string out;
  if (n == 0) {
    return out;
  }
  const int need =
      WideCharToMultiByte(CP_ACP, 0, s, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  if (need > 0) {
    out.resize(need);
    WideCharToMultiByte(CP_ACP, 0, s, static_cast<int>(n), out.data(), need, nullptr, nullptr);
  }
  return out;
}

// Turns a pointer-sized argument into text of the function's own width, converting through the
// ANSI code page only when the argument's width differs from T. A null pointer becomes "(null)";
// any other value must point to a NUL-terminated string of the width bWide tells.
template <class T>
std::basic_string<T> TextArg(uintptr_t v, bool bWide) {
  if (v == 0) {
    const char* szNull = "(null)";
    return std::basic_string<T>(szNull, szNull + 6);
  }
  if (bWide) {
    const auto* s = reinterpret_cast<const char16_t*>(v);
    const size_t n = std::char_traits<char16_t>::length(s);
    if constexpr (sizeof(T) == 2) {
      return std::u16string(s, n);
    } else {
      return Narrow(s, n);
    }
  }
  const auto* s = reinterpret_cast<const char*>(v);
  const size_t n = std::strlen(s);
  if constexpr (sizeof(T) == 2) {
    return Widen(s, n);
  } else {
    return std::string(s, n);
  }
}

// One !printf format! applied to the insert; nullopt for a format we cannot honour.
template <class T>
std::optional<std::basic_string<T>> FormatInsert(const std::string& strSpec,
                                                 const CArgs& args,
                                                 int& n) {
  // Parses flags, width, precision, size and conversion in that order. With "-8.3s" the flag is
  // '-', the width 8 and the precision 3, so "abcdef" becomes "abc" followed by five spaces.
  size_t i = 0;
  std::string strFlags;
  while (i < strSpec.size() && std::strchr("-+ #0", strSpec[i])) {
    strFlags += strSpec[i++];
  }
  // Width and precision are numbers or '*', which take the following inserts.
  auto readNumber = [&](std::optional<int>& out) {
    if (i < strSpec.size() && strSpec[i] == '*') {
      // Advancing n here makes the order of reading matter: %1!*.*s! takes its width from argument
      // 1, its precision from 2 and its text from 3.
      out = static_cast<int>(args.Get(n++));
      ++i;
      return;
    }
    if (i < strSpec.size() && strSpec[i] >= '0' && strSpec[i] <= '9') {
      int v = 0;
      // The bound keeps v from overflowing. Digits left over after it stops fail the length check
      // below, so "1000000d" is refused.
      while (i < strSpec.size() && strSpec[i] >= '0' && strSpec[i] <= '9' && v < 100000) {
        v = v * 10 + (strSpec[i++] - '0');
      }
      out = v;
    }
  };
  std::optional<int> width, precision;
  readNumber(width);
  if (i < strSpec.size() && strSpec[i] == '.') {
    ++i;
    // A dot with no number after it means a precision of 0, which leaves a text insert empty.
    precision = 0;
    readNumber(precision);
  }
  bool bLong = false, bShort = false, b64 = false;
  for (;;) {
    // The longer prefixes are tried first. If 'l' came before "ll", a 64-bit number would be taken
    // for a long one and cut to 32 bits.
    if (strSpec.compare(i, 3, "I64") == 0) {
      b64 = true;
      i += 3;
    } else if (strSpec.compare(i, 3, "I32") == 0) {
      // I32 needs no flag, since integers are 32 bits wide unless b64 is set.
      i += 3;
    } else if (strSpec.compare(i, 2, "ll") == 0) {
      b64 = true;
      i += 2;
    } else if (i < strSpec.size() && (strSpec[i] == 'l' || strSpec[i] == 'w')) {
      bLong = true;
      ++i;
    } else if (i < strSpec.size() && strSpec[i] == 'h') {
      bShort = true;
      ++i;
    } else {
      break;
    }
  }
  // Exactly one character, the conversion, must be left. This refuses both a format without one,
  // such as "5", and one with text after it, such as "d items".
  if (i + 1 != strSpec.size()) {
    return std::nullopt;
  }
  const char conv = strSpec[i];
  const uintptr_t v = args.Get(n);
  ++n;

  constexpr bool bWideFn = sizeof(T) == 2;
  std::basic_string<T> text;
  switch (conv) {
    case 's':
    case 'S':
    case 'c':
    case 'C': {
      // s is the function's own width, S the other one; l/w and h force wide or narrow.
      bool bWide = (conv == 's' || conv == 'c') ? bWideFn : !bWideFn;
      // l or w wins over h if both are given. Neither changes the integer conversions below, where
      // "ld" prints 32 bits, the size of a Windows long.
      if (bLong) {
        bWide = true;
      } else if (bShort) {
        bWide = false;
      }
      if (conv == 'c' || conv == 'C') {
        if (bWide) {
          // The character is made into a one-unit string so that TextArg can convert it like any
          // other text. A zero character gives an empty text, not "(null)", because the pointer
          // passed on is not null.
          const char16_t ch[2] = {static_cast<char16_t>(v), 0};
          text = TextArg<T>(reinterpret_cast<uintptr_t>(ch), true);
        } else {
          const char ch[2] = {static_cast<char>(v), 0};
          text = TextArg<T>(reinterpret_cast<uintptr_t>(ch), false);
        }
      } else {
        text = TextArg<T>(v, bWide);
        // Precision is applied after conversion, so it counts units of the output, and it cuts
        // "(null)" as well. Characters are not cut by it.
        if (precision && size_t(*precision) < text.size()) {
          text.resize(*precision);
        }
      }
      if (width && size_t(*width) > text.size()) {
        const size_t pad = *width - text.size();
        // Only '-' matters for texts: the padding is made of spaces even when the 0 flag is given.
        if (strFlags.find('-') != std::string::npos) {
          text.append(pad, T(' '));
        } else {
          text.insert(0, pad, T(' '));
        }
      }
      return text;
    }
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
    case 'p': {
      // The format is rebuilt from the parsed parts, with the '*' values already filled in, so
      // that snprintf gets one conversion whose argument type matches it. "*d" with the arguments
      // 5 and 42 becomes "%5d" and prints three spaces and 42.
      std::string strFmt = "%" + strFlags;
      if (width) {
        strFmt += std::to_string(*width);
      }
      if (precision) {
        strFmt += "." + std::to_string(*precision);
      }
      char buf[128];
      if (conv == 'p') {
        strFmt += 'p';
        std::snprintf(buf, sizeof buf, strFmt.c_str(), reinterpret_cast<void*>(v));
      } else if (b64) {
        strFmt += "ll";
        strFmt += conv;
        if (conv == 'd' || conv == 'i') {
          std::snprintf(buf, sizeof buf, strFmt.c_str(), static_cast<long long>(v));
        } else {
          std::snprintf(buf, sizeof buf, strFmt.c_str(), static_cast<unsigned long long>(v));
        }
      } else {
        strFmt += conv;
        if (conv == 'd' || conv == 'i') {
          // Keeps the low 32 bits of the argument, so 0xFFFFFFFF prints as -1 with d and as
          // 4294967295 with u.
          std::snprintf(buf, sizeof buf, strFmt.c_str(), static_cast<int>(v));
        } else {
          std::snprintf(buf, sizeof buf, strFmt.c_str(), static_cast<unsigned int>(v));
        }
      }
      const size_t len = std::strlen(buf);
      return std::basic_string<T>(buf, buf + len);
    }
    default:
      return std::nullopt;
  }
}

// Expands a template; nullopt (ERROR_INVALID_PARAMETER) for a malformed one.
template <class T>
std::optional<std::basic_string<T>> Expand(const T* tmpl, bool bIgnoreInserts, const CArgs& args) {
  std::basic_string<T> out;
  for (size_t i = 0; tmpl[i] != 0;) {
    const T c = tmpl[i];
    if (c != T('%')) {
      out += c;
      ++i;
      continue;
    }
    const T next = tmpl[i + 1];
    // A lone percent sign at the end escapes nothing, so the template is malformed.
    if (next == 0) {
      return std::nullopt;
    }
    if (next == T('0')) {
      return out;  // end of message, no trailing line break
    }
    if (next >= T('1') && next <= T('9')) {
      size_t j = i + 1;
      int index = next - T('0');
      ++j;
      // At most two digits belong to the number: "%123" is insert 12 followed by the text "3".
      if (tmpl[j] >= T('0') && tmpl[j] <= T('9')) {
        index = index * 10 + (tmpl[j] - T('0'));
        ++j;
      }
      // An optional !format! follows the number.
      std::string strSpec = "s";
      // end is the first unit after the whole insert, and moves past the closing '!' when a format
      // is given.
      size_t end = j;
      if (tmpl[j] == T('!')) {
        size_t k = j + 1;
        while (tmpl[k] != 0 && tmpl[k] != T('!')) {
          ++k;
        }
        if (tmpl[k] == 0) {
          return std::nullopt;
        }
        strSpec.clear();
        for (size_t m = j + 1; m < k; ++m) {
          // Checked before the cast, which would drop a wide unit's high byte: U+0173 would
          // otherwise pass as 's' (0x73).
          if (tmpl[m] > 0x7E) {
            return std::nullopt;
          }
          strSpec += static_cast<char>(tmpl[m]);
        }
        if (strSpec.empty()) {
          return std::nullopt;
        }
        end = k + 1;
      }
      // The insert is copied as written, number and format included, for a later expansion. Its
      // format is not parsed here, though one that is empty or has no closing '!' has already
      // failed, and the other escapes are still replaced.
      if (bIgnoreInserts) {
        out.append(tmpl + i, tmpl + end);
      } else {
        if (!args.Available()) {
          return std::nullopt;
        }
        // FormatInsert advances this copy, so '*' arguments do not shift later inserts: a %2
        // further on still reads argument 2.
        int n = index;
        auto text = FormatInsert<T>(strSpec, args, n);
        if (!text) {
          return std::nullopt;
        }
        out += *text;
      }
      i = end;
      continue;
    }
    if (next == T('n')) {
      out += T('\r');
      out += T('\n');
    } else {
      out += next;  // %% %. %! "% " and any other escaped character
    }
    i += 2;
  }
  return out;
}

// Picks the template, expands it and stores the result. Returns the length in units without the
// NUL, or 0 with the last error set on failure. An empty result also returns 0, but sets no error
// here.
template <class T>
DWORD FormatMessageT(DWORD dwFlags,
                     LPCVOID lpSource,
                     DWORD dwMessageId,
                     T* lpBuffer,
                     DWORD nSize,
                     va_list* Arguments) {
  if (!lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Declared out here because tmpl may point into it until Expand has run.
  std::basic_string<T> strTemplate;
  const T* tmpl = nullptr;
  // The string source is tested first, so it wins when both source flags are set, and the message
  // id is then not looked at.
  if (dwFlags & FORMAT_MESSAGE_FROM_STRING) {
    tmpl = static_cast<const T*>(lpSource);
  } else if (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) {
    for (const SystemMessage& m : kSystemMessages) {
      if (m.dwId == dwMessageId) {
        const std::string strText = std::string(m.szText) + "\r\n";
        strTemplate.assign(strText.begin(), strText.end());
        tmpl = strTemplate.c_str();
        break;
      }
    }
    if (!tmpl) {
      SetLastError(ERROR_MR_MID_NOT_FOUND);
      return 0;
    }
  } else {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  if (!tmpl) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With the array flag, Arguments is really a pointer to the values, not to a va_list. If it is
  // null, both sources end up null and an insert that has to be expanded fails.
  const DWORD_PTR* pArray = (dwFlags & FORMAT_MESSAGE_ARGUMENT_ARRAY)
                                ? reinterpret_cast<const DWORD_PTR*>(Arguments)
                                : nullptr;
  const CArgs args(pArray ? nullptr : Arguments, pArray);
  auto text = Expand(tmpl, (dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0, args);
  if (!text) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t n = text->size();
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // lpBuffer is where the allocated buffer goes; nSize is its least size in units.
    const size_t units = (n + 1 > nSize ? n + 1 : nSize);
    // units has room for at least n + 1, and LPTR clears the memory, so the copy below needs no
    // terminator of its own. The caller frees the buffer with LocalFree.
    T* p = static_cast<T*>(LocalAlloc(LPTR, units * sizeof(T)));
    if (!p) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(p, text->data(), n * sizeof(T));
    *reinterpret_cast<T**>(lpBuffer) = p;
    return static_cast<DWORD>(n);
  }
  // nSize counts the NUL too: a text of 5 units needs an nSize of 6. Nothing is written when it
  // does not fit.
  if (n + 1 > nSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpBuffer, text->data(), n * sizeof(T));
  lpBuffer[n] = 0;
  return static_cast<DWORD>(n);
}

}  // namespace

extern "C" {

// The language id is ignored, since the system texts exist in one language only.
DWORD WINAPI FormatMessageW(DWORD dwFlags,
                            LPCVOID lpSource,
                            DWORD dwMessageId,
                            DWORD /*dwLanguageId*/,
                            LPWSTR lpBuffer,
                            DWORD nSize,
                            va_list* Arguments) {
  return FormatMessageT<char16_t>(dwFlags, lpSource, dwMessageId, lpBuffer, nSize, Arguments);
}

// Here nSize and the result count chars, and a plain s insert reads a narrow string while S reads
// a UTF-16 one.
DWORD WINAPI FormatMessageA(DWORD dwFlags,
                            LPCVOID lpSource,
                            DWORD dwMessageId,
                            DWORD /*dwLanguageId*/,
                            LPSTR lpBuffer,
                            DWORD nSize,
                            va_list* Arguments) {
  return FormatMessageT<char>(dwFlags, lpSource, dwMessageId, lpBuffer, nSize, Arguments);
}

}  // extern "C"
