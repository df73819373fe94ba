// MultiByteToWideChar / WideCharToMultiByte. UTF-8 and Windows-1252 are done here by hand, as
// Windows does them (1252's five unassigned bytes map to the C1 controls of the same value, so
// every byte round-trips); every other code page goes through an ICU converter.

#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <win/nls.h>
#include <win/prefix.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Converts text between byte code pages and UTF-16. Both directions have the same shape: the entry
// point validates its arguments, ResolveCodePage turns a symbolic page into a real number, and
// DecodeBytes or EncodeText converts the whole input into a growable buffer. Only then is the
// result measured and either counted, copied, or cut at a character boundary. No converter is
// cached: each lookup opens its own ICU converter and closes it through ConverterPtr, so calls
// share no state here apart from the last-error value and the configured ANSI page.
constexpr UINT kOemCodePage = 437;

// Windows-1252 0x80..0x9F; the rest of the page is Latin-1.
constexpr char16_t k1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Inverse of the table: returns the byte for cp, or -1. ASCII and 0xA0..0xFF map to themselves;
// anything else must appear in the 32 entries. For example 0x20AC sits at index 0 and gives 0x80,
// and 0x2122 sits at index 25 and gives 0x99.
int From1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
    return static_cast<int>(cp);
  }
  for (int i = 0; i < 32; ++i) {
    if (k1252High[i] == cp) {
      return 0x80 + i;
    }
  }
  return -1;
}

struct UConverterCloser {
  void operator()(UConverter* p) const { ucnv_close(p); }
};
using ConverterPtr = std::unique_ptr<UConverter, UConverterCloser>;

// An ICU converter for a Windows code page number, or null when ICU has none.
ConverterPtr OpenConverter(UINT cp) {
  // Tried in order, and the first name ICU accepts wins, so a Windows variant is preferred where
  // ICU also knows the number under another name. Page 437 is tried as windows-437, then cp437,
  // then ibm-437.
  const char* patterns[] = {"windows-%u", "cp%u", "ibm-%u"};
  for (const char* pattern : patterns) {
    char name[32];
    std::snprintf(name, sizeof name, pattern, cp);
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(name, &err);
    if (U_SUCCESS(err) && cnv) {
      return ConverterPtr(cnv);
    }
    if (cnv) {
      ucnv_close(cnv);
    }
  }
  return nullptr;
}

// Replaces the symbolic page values with real numbers, so that later comparisons with CP_UTF8 and
// 1252 see the actual page. Other numbers pass through unchecked; callers must still test them.
UINT ResolveCodePage(UINT cp) {
  switch (cp) {
    case CP_ACP:
    case CP_THREAD_ACP:
      return GetACP();
    case CP_OEMCP:
      return GetOEMCP();
    case CP_MACCP:
      return 10000;
    default:
      return cp;
  }
}

// The two built-in pages answer at once. Any other page costs a full ICU open, and that converter
// is closed again before returning.
bool IsKnownCodePage(UINT cp) {
  return cp == CP_UTF8 || cp == 1252 || OpenConverter(cp) != nullptr;
}

// Text in UTF-16 together with where each character ends, so that a too-small destination
// receives whole characters only.
struct WideOut {
  std::u16string text;
};

// Encoded bytes with their cut points. Whatever appends to bytes must also push the new size to
// ends, which keeps ends ascending and its last entry equal to bytes.size(). Truncation in
// WideCharToMultiByte relies on both.
struct NarrowOut {
  std::string bytes;
  std::vector<size_t> ends;  // byte offset after each character
  bool bUsedDefault = false;
};

// One UTF-8 sequence starting at s[i]; returns its length and the code point, or the length of
// the maximal ill-formed subpart with cp = -1 (each such subpart becomes one U+FFFD).
size_t DecodeUtf8(const unsigned char* s, size_t n, size_t i, int32_t& cp) {
  const unsigned char b = s[i];
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  size_t len;
  // Permitted range of the second byte only; later bytes use 0x80..0xBF. Narrowing it rejects bad
  // sequences early: E0 needs at least A0 and F0 at least 90 to exclude overlong forms, ED stops
  // at 9F to exclude surrogates, and F4 stops at 8F to stay within U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0F;
    if (b == 0xE0) {
      lo = 0xA0;
    } else if (b == 0xED) {
      hi = 0x9F;
    }
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07;
    if (b == 0xF0) {
      lo = 0x90;
    } else if (b == 0xF4) {
      hi = 0x8F;
    }
  } else {
    // Continuation bytes without a lead, C0, C1 and F5..FF can't start a sequence, so exactly one
    // byte is consumed.
    cp = -1;
    return 1;
  }
  for (size_t k = 1; k < len; ++k) {
    if (i + k >= n) {
      cp = -1;
      return k;
    }
    const unsigned char c = s[i + k];
    const unsigned char l = k == 1 ? lo : 0x80;
    const unsigned char h = k == 1 ? hi : 0xBF;
    // The offending byte isn't consumed, because it may start the next character: E2 82 41 returns
    // 2 with cp = -1, and 41 is then decoded as "A". Since k starts at 1, the caller's loop is
    // sure to advance.
    if (c < l || c > h) {
      cp = -1;
      return k;
    }
    // Each continuation byte adds six bits. For E2 82 AC, cp goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (c & 0x3F);
  }
  return len;
}

void AppendUnit(std::u16string& out, int32_t cp) {
  if (cp >= 0x10000) {
    out += static_cast<char16_t>(U16_LEAD(cp));
    out += static_cast<char16_t>(U16_TRAIL(cp));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

// Expects a valid code point, since surrogates aren't checked here; EncodeText substitutes U+FFFD
// for lone ones first. Records one end per code point, however many bytes it takes.
void AppendUtf8(NarrowOut& out, int32_t cp) {
  std::string& s = out.bytes;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  out.ends.push_back(s.size());
}

// Decodes; false (ERROR_NO_UNICODE_TRANSLATION) on an invalid sequence when bStrict.
bool DecodeBytes(UINT cp, const char* src, size_t n, bool bStrict, WideOut& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  if (cp == CP_UTF8) {
    size_t i = 0;
    while (i < n) {
      int32_t c;
      i += DecodeUtf8(s, n, i, c);
      if (c < 0) {
        if (bStrict) {
          return false;
        }
        c = 0xFFFD;
      }
      AppendUnit(out.text, c);
    }
    return true;
  }
  if (cp == 1252) {
    for (size_t i = 0; i < n; ++i) {
      out.text += s[i] >= 0x80 && s[i] < 0xA0 ? k1252High[s[i] - 0x80] : char16_t(s[i]);
    }
    return true;
  }
  ConverterPtr cnv = OpenConverter(cp);
  if (!cnv) {
    return false;
  }
  UErrorCode err = U_ZERO_ERROR;
  if (bStrict) {
    // With the stop callback, ICU reports a bad sequence as an error. Without it, ICU's default
    // callback substitutes and carries on.
    ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  }
  std::u16string buf(n * 2 + 4, u'\0');
  const char* in = src;
  UChar* target = buf.data();
  // The flush argument is true because src is the entire input, so an incomplete character at the
  // end is handled now and not held back for a later call. ICU advances target, which then marks
  // the end of the text written.
  ucnv_toUnicode(cnv.get(), &target, buf.data() + buf.size(), &in, src + n, nullptr, true, &err);
  if (U_FAILURE(err)) {
    return false;
  }
  out.text.assign(buf.data(), target);
  return true;
}

// The code page's image of one code point, or -1 when it has none (best fit when allowed).
int SbcsFrom1252(char32_t cp, bool bBestFit) {
  int b = From1252(cp);
  if (b >= 0 || !bBestFit) {
    return b;
  }
  // Best fit: a letter with marks becomes the bare letter, a compatibility form its plain one.
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfkd = unorm2_getNFKDInstance(&err);
  UChar decomposed[32];
  UChar in[2];
  int32_t nIn = 0;
  // Unsafe append writes one or two units without checks, which fits the two-unit array because cp
  // is a code point from EncodeText.
  U16_APPEND_UNSAFE(in, nIn, cp);
  const int32_t n = unorm2_normalize(nfkd, in, nIn, decomposed, 32, &err);
  if (U_FAILURE(err) || n < 1) {
    return -1;
  }
  int32_t i = 0;
  UChar32 base;
  U16_NEXT(decomposed, i, n, base);
  // Nothing was decomposed, and From1252 has already failed for this code point.
  if (base == static_cast<UChar32>(cp)) {
    return -1;
  }
  while (i < n) {
    UChar32 mark;
    U16_NEXT(decomposed, i, n, mark);
    // Combining class 0 means another full character follows, not a mark, so one byte can't stand
    // for the whole. U+0101 decomposes to "a" plus U+0304 and becomes "a", while the ligature
    // U+FB01 decomposes to "f" and "i" and is refused.
    if (u_getCombiningClass(mark) == 0) {
      return -1;
    }
  }
  return From1252(static_cast<char32_t>(base));
}

bool EncodeText(UINT cp,
                DWORD dwFlags,
                std::u16string_view text,
                const char* szDefault,
                NarrowOut& out) {
  const bool bStrict = (dwFlags & WC_ERR_INVALID_CHARS) != 0;
  const bool bBestFit = (dwFlags & WC_NO_BEST_FIT_CHARS) == 0;
  // Declared at function scope because text may be redirected to view it, and the loop below reads
  // through that view.
  std::u16string composed;
  if ((dwFlags & WC_COMPOSITECHECK) && cp != CP_UTF8) {
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
    composed.resize(text.size() + 1);
    const int32_t n =
        unorm2_normalize(nfc, text.data(), static_cast<int32_t>(text.size()), composed.data(),
                         static_cast<int32_t>(composed.size()), &err);
    // If normalization fails, including for lack of room, text still views the caller's original
    // and encoding proceeds with that.
    if (U_SUCCESS(err)) {
      composed.resize(n);
      text = composed;
    }
  }

  // Only the first byte of the caller's default is used; a null or empty string selects "?".
  const std::string strDefault = szDefault && *szDefault ? std::string(szDefault, 1) : "?";
  ConverterPtr cnv;
  if (cp != CP_UTF8 && cp != 1252) {
    cnv = OpenConverter(cp);
    if (!cnv) {
      return false;
    }
    UErrorCode err = U_ZERO_ERROR;
    // Stopping on an unmappable character makes ICU return an error and not its own substitute, so
    // the default character and bUsedDefault are handled here for every non-UTF-8 page.
    ucnv_setFromUCallBack(cnv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFallback(cnv.get(), bBestFit);
  }

  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const size_t start = i;
    char32_t c = text[i++];
    bool bLone = false;
    // Joins a valid pair into one code point. A surrogate without its partner is marked lone:
    // UTF-8 turns it into U+FFFD or fails when strict, and other pages give it the default
    // character.
    if (U16_IS_LEAD(c) && i < n && U16_IS_TRAIL(text[i])) {
      c = U16_GET_SUPPLEMENTARY(c, text[i]);
      ++i;
    } else if (U16_IS_SURROGATE(c)) {
      bLone = true;
    }

    if (cp == CP_UTF8) {
      if (bLone && bStrict) {
        return false;
      }
      AppendUtf8(out, bLone ? 0xFFFD : static_cast<int32_t>(c));
      continue;
    }

    // A code point the page lacks takes one default character per UTF-16 unit.
    bool bMapped = false;
    if (!bLone) {
      if (cp == 1252) {
        const int b = SbcsFrom1252(c, bBestFit);
        if (b >= 0) {
          out.bytes += static_cast<char>(b);
          bMapped = true;
        }
      } else {
        char buf[16];
        UErrorCode err = U_ZERO_ERROR;
        // Each character is converted separately from the initial state, so its bytes stand alone
        // and the end recorded after it is a real cut point.
        ucnv_resetFromUnicode(cnv.get());
        const int32_t nb = ucnv_fromUChars(cnv.get(), buf, sizeof buf, text.data() + start,
                                           static_cast<int32_t>(i - start), &err);
        if (U_SUCCESS(err) && nb > 0) {
          out.bytes.append(buf, nb);
          bMapped = true;
        }
      }
    }
    if (bMapped) {
      out.ends.push_back(out.bytes.size());
      continue;
    }
    for (size_t k = start; k < i; ++k) {
      out.bytes += strDefault;
      out.ends.push_back(out.bytes.size());
    }
    out.bUsedDefault = true;
  }
  return true;
}

}  // namespace

extern "C" {

UINT WINAPI GetACP() {
  const int64_t cp = jvxwin::SettingInt("ansiCodePage", 1252);
  // The symbolic values are refused because ResolveCodePage returns this result as a real page.
  // The upper bound is tested before the cast to UINT, and an unknown page falls back to 1252.
  if (cp <= CP_THREAD_ACP || cp > 0xFFFF || !IsKnownCodePage(static_cast<UINT>(cp))) {
    return 1252;
  }
  return static_cast<UINT>(cp);
}

UINT WINAPI GetOEMCP() {
  return kOemCodePage;
}

// Symbolic values such as CP_ACP are not valid pages here, although the conversion functions
// accept them.
BOOL WINAPI IsValidCodePage(UINT CodePage) {
  return CodePage > CP_THREAD_ACP && IsKnownCodePage(CodePage) ? TRUE : FALSE;
}

BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
  const UINT cp = ResolveCodePage(CodePage);
  if (cp == CP_UTF8 || cp == 1252 || TestChar < 0x80) {
    return FALSE;
  }
  ConverterPtr cnv = OpenConverter(cp);
  if (!cnv) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A page whose characters are all one byte long has no lead bytes, so the trial conversion is
  // skipped.
  if (ucnv_getMaxCharSize(cnv.get()) < 2) {
    return FALSE;
  }
  // A lead byte alone is a truncated character.
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  UChar buf[4];
  const char ch = static_cast<char>(TestChar);
  // The byte is converted as if it were the whole input. In page 932, 0x81 needs a second byte and
  // gives the truncation error, while a complete single-byte character converts normally and
  // yields FALSE.
  ucnv_toUChars(cnv.get(), buf, 4, &ch, 1, &err);
  return err == U_TRUNCATED_CHAR_FOUND ? TRUE : FALSE;
}

BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) {
  return IsDBCSLeadByteEx(CP_ACP, TestChar);
}

int WINAPI MultiByteToWideChar(UINT CodePage,
                               DWORD dwFlags,
                               LPCSTR lpMultiByteStr,
                               int cbMultiByte,
                               LPWSTR lpWideCharStr,
                               int cchWideChar) {
  // A length of -1 means null-terminated; zero and other negatives are errors. The output pointer
  // matters only when cchWideChar is positive, because zero asks for the required size.
  if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr) ||
      (cchWideChar > 0 && static_cast<const void*>(lpMultiByteStr) == lpWideCharStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const UINT cp = ResolveCodePage(CodePage);
  if (cp == CP_UTF8) {
    if (dwFlags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
  } else if ((dwFlags & ~static_cast<DWORD>(MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS |
                                            MB_ERR_INVALID_CHARS)) ||
             ((dwFlags & MB_PRECOMPOSED) && (dwFlags & MB_COMPOSITE))) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (cp != CP_UTF8 && cp != 1252 && !IsKnownCodePage(cp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }

  // With -1 the terminator counts as input, so it is converted and included in the returned
  // length. An explicit length is taken as given, and no terminator is added.
  const size_t n = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : size_t(cbMultiByte);
  WideOut out;
  if (!DecodeBytes(cp, lpMultiByteStr, n, (dwFlags & MB_ERR_INVALID_CHARS) != 0, out)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // Decomposing comes before measuring because it changes the length: U+00E9 becomes "e" plus
  // U+0301, two units for one. If it fails, the precomposed text is kept.
  if (dwFlags & MB_COMPOSITE) {
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
    std::u16string decomposed(out.text.size() * 4 + 4, u'\0');
    const int32_t nd =
        unorm2_normalize(nfd, out.text.data(), static_cast<int32_t>(out.text.size()),
                         decomposed.data(), static_cast<int32_t>(decomposed.size()), &err);
    if (U_SUCCESS(err)) {
      decomposed.resize(nd);
      out.text = std::move(decomposed);
    }
  }

  const size_t need = out.text.size();
  if (need > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (cchWideChar == 0) {
    return static_cast<int>(need);
  }
  if (need > size_t(cchWideChar)) {
    // As much as fits, never half a surrogate pair.
    size_t fit = size_t(cchWideChar);
    // Reading out.text[fit] is in range because fit is less than need here. With room for one unit
    // and U+1F600 to write, fit drops from 1 to 0.
    if (fit > 0 && U16_IS_LEAD(out.text[fit - 1]) && U16_IS_TRAIL(out.text[fit])) {
      --fit;
    }
    std::memcpy(lpWideCharStr, out.text.data(), fit * sizeof(char16_t));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpWideCharStr, out.text.data(), need * sizeof(char16_t));
  return static_cast<int>(need);
}

int WINAPI WideCharToMultiByte(UINT CodePage,
                               DWORD dwFlags,
                               LPCWSTR lpWideCharStr,
                               int cchWideChar,
                               LPSTR lpMultiByteStr,
                               int cbMultiByte,
                               LPCSTR lpDefaultChar,
                               LPBOOL lpUsedDefaultChar) {
  if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr) ||
      (cbMultiByte > 0 && static_cast<const void*>(lpWideCharStr) == lpMultiByteStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const UINT cp = ResolveCodePage(CodePage);
  if (cp == CP_UTF8) {
    if (dwFlags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // UTF-8 represents everything: a default character makes no sense there.
    if (lpDefaultChar || lpUsedDefaultChar) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  } else if (dwFlags & ~static_cast<DWORD>(WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS |
                                           WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // Checked ahead of encoding so that an unknown page reports ERROR_INVALID_PARAMETER; a failure
  // from EncodeText is reported as an untranslatable character.
  if (cp != CP_UTF8 && cp != 1252 && !IsKnownCodePage(cp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }

  size_t n = 0;
  if (cchWideChar == -1) {
    while (lpWideCharStr[n] != 0) {
      ++n;
    }
    ++n;
  } else {
    n = size_t(cchWideChar);
  }
  NarrowOut out;
  if (!EncodeText(cp, dwFlags, std::u16string_view(lpWideCharStr, n), lpDefaultChar, out)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // Set before the size checks, so the caller also learns this from a size query or a call whose
  // buffer is too small.
  if (lpUsedDefaultChar) {
    *lpUsedDefaultChar = out.bUsedDefault ? TRUE : FALSE;
  }
  const size_t need = out.bytes.size();
  if (need > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (cbMultiByte == 0) {
    return static_cast<int>(need);
  }
  if (need > size_t(cbMultiByte)) {
    // Whole characters only, as many as fit.
    size_t fit = 0;
    // Ends ascend, so the last one within the limit is the longest whole prefix. For "a" followed
    // by U+20AC in UTF-8 the ends are 1 and 4, and a 3-byte buffer receives only "a".
    for (size_t end : out.ends) {
      if (end > size_t(cbMultiByte)) {
        break;
      }
      fit = end;
    }
    std::memcpy(lpMultiByteStr, out.bytes.data(), fit);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpMultiByteStr, out.bytes.data(), need);
  return static_cast<int>(need);
}

}  // extern "C"
