// VARIANT ownership and the conversions of VariantChangeType. Texts are formatted and parsed as
// an English (United States) user would see them: '.' decimals, M/D/YYYY h:mm:ss AM dates.

#include <win/com.h>
#include <win/nls.h>
#include <win/oleauto.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace {

// Manages what a VARIANT owns and converts values between variant types. A conversion first reads
// a by-reference source through a shallow view, then builds a fresh owned result, and clears the
// destination only once that result exists, which lets source and destination be the same variant.
// Most numeric targets share one path: the source becomes a double or an exact 64-bit integer, and
// that is range-checked into the target. Objects are replaced by their default value before
// conversion, and texts go through the number and date parsers. Plain copying, clearing and BSTR
// comparison and joining are here too.
bool IsKnownScalar(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

// A by-reference variant read as the value it points at (a shallow view, owning nothing).
bool Deref(const VARIANT& in, VARIANT& out) {
  // The view shares pointers with the source. It must not be passed to VariantClear, which would
  // free what the source still owns.
  if (!(in.vt & VT_BYREF)) {
    out = in;
    return true;
  }
  const VARTYPE vt = in.vt & ~VT_BYREF;
  if (!in.byref) {
    return false;
  }
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      // The cases are grouped by width, not meaning: the union members share storage, so copying
      // the bits through one member of the right size also carries the others. A float, for
      // instance, travels through lVal.
      v.bVal = *in.pbVal;
      break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      v.iVal = *in.piVal;
      break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_R4:
      v.lVal = *in.plVal;
      break;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
    case VT_CY:
      v.llVal = *in.pllVal;
      break;
    case VT_BSTR:
      v.bstrVal = *in.pbstrVal;
      break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      v.punkVal = *in.ppunkVal;
      break;
    case VT_VARIANT:
      // The inner variant may not be by reference itself, so the recursion ends after one step.
      return !(in.pvarVal->vt & VT_BYREF) && Deref(*in.pvarVal, out);
    default:
      // An array type is a flag combined with the element type, so it can't be a case label of its
      // own.
      if (vt & VT_ARRAY) {
        v.parray = *in.pparray;
        break;
      }
      return false;
  }
  out = v;
  return true;
}

// Round half to even, as automation does when a fraction becomes an integer.
double RoundEven(double d) {
  // With the default rounding mode, 2.5 becomes 2 and 3.5 becomes 4.
  return std::nearbyint(d);
}

std::string Ascii(BSTR b) {
  std::string s;
  const UINT n = SysStringLen(b);
  for (UINT i = 0; i < n; ++i) {
    // Units outside ASCII become a character that none of the parsers accept, so such a text fails
    // to match instead of being read as something else. One character per unit keeps the length.
    s += b[i] < 0x80 ? static_cast<char>(b[i]) : '\x7f';
  }
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = 0, e = s.size();
  while (a < e && (s[a] == ' ' || s[a] == '\t')) {
    ++a;
  }
  while (e > a && (s[e - 1] == ' ' || s[e - 1] == '\t')) {
    --e;
  }
  return s.substr(a, e - a);
}

// Only the first argument is folded, so b must be given in lower case.
bool EqualsNoCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != b[i]) {
      return false;
    }
  }
  return true;
}

// A number written in a text: decimal with optional sign, fraction and exponent, or &H / &O.
HRESULT ParseNumber(BSTR b, double& out) {
  const std::string s = Trim(Ascii(b));
  if (s.empty()) {
    return DISP_E_TYPEMISMATCH;
  }
  if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
    const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(s.c_str() + 2, &end, base);
    // strtoull accepts a sign of its own and would wrap "&H-1" to a huge value, so signs are
    // refused here. "&HFF" gives 255 and "&O17" gives 15.
    if (*end != '\0' || s[2] == '-' || s[2] == '+') {
      return DISP_E_TYPEMISMATCH;
    }
    if (errno == ERANGE) {
      return DISP_E_OVERFLOW;
    }
    out = static_cast<double>(v);
    return S_OK;
  }
  // strtod would also take "inf", "nan" and "0x" forms; this filter keeps them out. A thousands
  // separator or currency sign is a mismatch as well.
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
      return DISP_E_TYPEMISMATCH;
    }
  }
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || *end != '\0') {
    return DISP_E_TYPEMISMATCH;
  }
  // ERANGE is also reported for results too small to represent. Those pass with the value strtod
  // returned, and only infinity counts as overflow.
  if (errno == ERANGE && std::isinf(v)) {
    return DISP_E_OVERFLOW;
  }
  out = v;
  return S_OK;
}

// Declared ahead of its definition.
HRESULT ParseDate(BSTR b, double& out);

// The default value of an object (its DISPID_VALUE property).
HRESULT DefaultValue(const VARIANT& v, USHORT wFlags, VARIANT& out) {
  if (wFlags & VARIANT_NOVALUEPROP) {
    return DISP_E_TYPEMISMATCH;
  }
  IDispatch* pDisp = nullptr;
  if (v.vt == VT_DISPATCH) {
    pDisp = v.pdispVal;
    if (pDisp) {
      // QueryInterface hands back a reference of its own, so the direct path takes one too, and a
      // single Release below serves both.
      pDisp->AddRef();
    }
  } else if (v.punkVal) {
    v.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pDisp));
  }
  if (!pDisp) {
    return DISP_E_TYPEMISMATCH;
  }
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VariantInit(&out);
  const HRESULT hr =
      pDisp->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &out, nullptr, nullptr);
  pDisp->Release();
  // Whatever error the object reports, the caller sees a type mismatch.
  if (FAILED(hr)) {
    VariantClear(&out);
    return DISP_E_TYPEMISMATCH;
  }
  // An object whose default value is another object is refused. Convert calls itself on this
  // result, and this keeps it from following a chain of objects.
  if (out.vt == VT_DISPATCH || out.vt == VT_UNKNOWN) {
    VariantClear(&out);
    return DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

// The numeric value of a scalar; integers come exactly through nInt when bIsInt.
HRESULT NumericValue(const VARIANT& v, double& d, LONGLONG& nInt, bool& bIsInt) {
  // On success d is set, while nInt is meaningful only if bIsInt is still true. Callers should
  // prefer nInt then, since a double can't hold every integer above 2^53.
  bIsInt = true;
  switch (v.vt) {
    case VT_EMPTY:
      nInt = 0;
      break;
    case VT_I1:
      nInt = v.cVal;
      break;
    case VT_UI1:
      nInt = v.bVal;
      break;
    case VT_I2:
      nInt = v.iVal;
      break;
    case VT_UI2:
      nInt = v.uiVal;
      break;
    case VT_BOOL:
      // True is -1 as a number, whichever nonzero value boolVal holds.
      nInt = v.boolVal ? -1 : 0;
      break;
    case VT_I4:
    case VT_INT:
      nInt = v.lVal;
      break;
    case VT_UI4:
    case VT_UINT:
      nInt = v.ulVal;
      break;
    case VT_I8:
      nInt = v.llVal;
      break;
    case VT_UI8:
      // Values above the signed maximum don't fit nInt, so they come back as a double and may be
      // rounded. Callers needing the exact value handle VT_UI8 before calling.
      if (v.ullVal > static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max())) {
        bIsInt = false;
        d = static_cast<double>(v.ullVal);
        return S_OK;
      }
      nInt = static_cast<LONGLONG>(v.ullVal);
      break;
    case VT_R4:
      bIsInt = false;
      d = v.fltVal;
      return S_OK;
    case VT_R8:
    case VT_DATE:
      bIsInt = false;
      d = v.dblVal;
      return S_OK;
    case VT_CY:
      bIsInt = false;
      // A currency value is an integer count of ten-thousandths: 12345 stands for 1.2345.
      d = static_cast<double>(v.cyVal.int64) / 10000.0;
      return S_OK;
    case VT_BSTR: {
      bIsInt = false;
      return ParseNumber(v.bstrVal, d);
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
  d = static_cast<double>(nInt);
  return S_OK;
}

// The exclusive upper bound of an integer type as a double (exact for every width).
template <class T>
constexpr double UpperBound() {
  // The largest 64-bit integer has no exact double and would round up to the power of two.
  // Comparing with "less than" against that power avoids letting an unrepresentable value through
  // to the cast.
  if constexpr (sizeof(T) == 8) {
    return std::is_unsigned_v<T> ? 18446744073709551616.0 : 9223372036854775808.0;
  } else {
    return static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
  }
}

template <class T>
HRESULT ToInteger(double d, LONGLONG nInt, bool bIsInt, T& out) {
  if (!bIsInt) {
    // Rounding comes before the range check, so 127.5 becomes 128 and overflows a signed byte,
    // while 126.5 becomes 126 and fits.
    d = RoundEven(d);
    if (!(d >= static_cast<double>(std::numeric_limits<T>::min()) && d < UpperBound<T>())) {
      return DISP_E_OVERFLOW;  // NaN included
    }
    // A value from 2^63 upward would not fit the LONGLONG used below, so the unsigned 64-bit type
    // is cast directly.
    if constexpr (std::is_same_v<T, ULONGLONG>) {
      out = static_cast<T>(d);
      return S_OK;
    }
    nInt = static_cast<LONGLONG>(d);
  }
  if constexpr (std::is_unsigned_v<T>) {
    // The sign is tested first; otherwise the cast to unsigned would turn a negative number into a
    // large positive one.
    if (nInt < 0 || static_cast<ULONGLONG>(nInt) > std::numeric_limits<T>::max()) {
      return DISP_E_OVERFLOW;
    }
  } else {
    if (nInt < std::numeric_limits<T>::min() || nInt > std::numeric_limits<T>::max()) {
      return DISP_E_OVERFLOW;
    }
  }
  out = static_cast<T>(nInt);
  return S_OK;
}

BSTR Bstr(const std::string& s) {
  // Widens one char to one unit, which is right only for ASCII. The texts formatted in this code
  // meet that.
  std::u16string w(s.begin(), s.end());
  return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

std::string FormatDouble(double d, int nDigits) {
  char buf[64];
  // The G format drops trailing zeros and switches to an exponent when the number needs more than
  // nDigits digits before the point: with 15 digits, 0.5 gives "0.5" and 1e15 gives "1E+15".
  std::snprintf(buf, sizeof buf, "%.*G", nDigits, d);
  return buf;
}

HRESULT FormatDate(double date, std::string& out) {
  SYSTEMTIME st;
  if (!VariantTimeToSystemTime(date, &st)) {
    return DISP_E_OVERFLOW;
  }
  char buf[64];
  // Day zero, 1899-12-30, means that only a time was given. The calendar fields are tested as well
  // because rounding can move a value to another day: 0.999999 comes back as 1899-12-31 at
  // midnight.
  const bool bHasDate =
      std::fabs(date) >= 1.0 || st.wYear != 1899 || st.wMonth != 12 || st.wDay != 30;
  const bool bHasTime = st.wHour || st.wMinute || st.wSecond;
  std::string s;
  // A value with neither part still prints its date, so 0 gives "12/30/1899", 0.25 gives "6:00:00
  // AM" and 1.5 gives "12/31/1899 12:00:00 PM".
  if (bHasDate || !bHasTime) {
    std::snprintf(buf, sizeof buf, "%u/%u/%u", st.wMonth, st.wDay, st.wYear);
    s = buf;
  }
  if (bHasTime) {
    // Hours 0 and 12 both show as 12, told apart by AM and PM.
    const unsigned h12 = st.wHour % 12 == 0 ? 12 : st.wHour % 12;
    std::snprintf(buf, sizeof buf, "%u:%02u:%02u %s", h12, st.wMinute, st.wSecond,
                  st.wHour < 12 ? "AM" : "PM");
    if (!s.empty()) {
      s += ' ';
    }
    s += buf;
  }
  out = s;
  return S_OK;
}

// "M/D/YYYY", "YYYY-MM-DD", either with an optional time "h:mm[:ss] [AM|PM]"; or a time alone.
HRESULT ParseDate(BSTR b, double& out) {
  const std::string s = Trim(Ascii(b));
  // These defaults are day zero of OLE dates, so a time without a date yields just the fraction of
  // a day.
  unsigned y = 1899, mo = 12, d = 30, h = 0, mi = 0, se = 0;
  size_t pos = 0;
  // Reads up to maxDigits digits at pos and moves pos past them, failing if there is none. The
  // digit limit also keeps the sum from overflowing.
  auto number = [&](unsigned& v, size_t maxDigits) {
    size_t n = 0;
    v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && n < maxDigits) {
      v = v * 10 + static_cast<unsigned>(s[pos++] - '0');
      ++n;
    }
    return n > 0;
  };
  auto skipSpaces = [&]() {
    while (pos < s.size() && s[pos] == ' ') {
      ++pos;
    }
  };
  unsigned a = 0, bb = 0, c = 0;
  const size_t start = pos;
  bool bDate = false;
  // A leading number is taken for a date only when a separator follows it. In "6:30 pm" the colon
  // rules that out, and pos goes back to the start so the hour is read again.
  if (number(a, 4) && pos < s.size() && (s[pos] == '/' || s[pos] == '-')) {
    const char sep = s[pos++];
    // The second separator must equal the first, so "3/4-2024" is a mismatch.
    if (!number(bb, 2) || pos >= s.size() || s[pos] != sep) {
      return DISP_E_TYPEMISMATCH;
    }
    ++pos;
    if (!number(c, 4)) {
      return DISP_E_TYPEMISMATCH;
    }
    // The separator decides the field order: "2024-03-04" and "3/4/2024" both give March 4.
    if (sep == '-') {
      y = a, mo = bb, d = c;
    } else {
      mo = a, d = bb, y = c;
    }
    bDate = true;
    skipSpaces();
    if (pos < s.size() && s[pos] == 'T') {
      ++pos;
    }
  } else {
    pos = start;
  }
  // Text left after a date must be a time. Without a date a time is required, so an empty text
  // fails.
  if (pos < s.size()) {
    if (!number(h, 2) || pos >= s.size() || s[pos] != ':') {
      return DISP_E_TYPEMISMATCH;
    }
    ++pos;
    if (!number(mi, 2)) {
      return DISP_E_TYPEMISMATCH;
    }
    if (pos < s.size() && s[pos] == ':') {
      ++pos;
      if (!number(se, 2)) {
        return DISP_E_TYPEMISMATCH;
      }
    }
    skipSpaces();
    const std::string rest = s.substr(pos);
    if (EqualsNoCase(rest, "am") || EqualsNoCase(rest, "pm")) {
      if (h < 1 || h > 12) {
        return DISP_E_TYPEMISMATCH;
      }
      // The remainder maps 12 to 0 before the half day is added: 12 AM is 0, 12 PM is 12 and 6 PM
      // is 18.
      h = h % 12 + (EqualsNoCase(rest, "pm") ? 12 : 0);
    } else if (!rest.empty()) {
      return DISP_E_TYPEMISMATCH;
    }
  } else if (!bDate) {
    return DISP_E_TYPEMISMATCH;
  }
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(se);
  // Ranges such as month, day of month and minute are checked only here. Years below 100 are
  // refused too, so "3/4/24" is a mismatch and no century is assumed.
  return SystemTimeToVariantTime(&st, &out) ? S_OK : DISP_E_TYPEMISMATCH;
}

HRESULT ToBstr(const VARIANT& v, USHORT wFlags, BSTR& out) {
  std::string s;
  switch (v.vt) {
    case VT_EMPTY:
      out = SysAllocString(u"");
      return out ? S_OK : E_OUTOFMEMORY;
    case VT_BSTR:
      out = SysAllocStringLen(v.bstrVal, SysStringLen(v.bstrVal));
      // A null result counts as an allocation failure only if there was a source string.
      return out || !v.bstrVal ? S_OK : E_OUTOFMEMORY;
    case VT_BOOL:
      if (wFlags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) {
        s = v.boolVal ? "True" : "False";
      } else {
        s = v.boolVal ? "-1" : "0";
      }
      break;
    case VT_R4:
      // Seven digits for a float and fifteen for a double hide binary noise: a float 0.1 prints as
      // "0.1", not "0.100000001490116".
      s = FormatDouble(v.fltVal, 7);
      break;
    case VT_R8:
      s = FormatDouble(v.dblVal, 15);
      break;
    case VT_CY:
      s = FormatDouble(static_cast<double>(v.cyVal.int64) / 10000.0, 19);
      break;
    case VT_DATE: {
      const HRESULT hr = FormatDate(v.date, s);
      if (FAILED(hr)) {
        return hr;
      }
      break;
    }
    // Handled apart from the default case because NumericValue gives no integer for values above
    // the signed 64-bit maximum.
    case VT_UI8:
      s = std::to_string(v.ullVal);
      break;
    // The types that succeed here are integers, so n is filled in; others end in the type mismatch
    // from NumericValue.
    default: {
      double d;
      LONGLONG n = 0;
      bool bIsInt;
      const HRESULT hr = NumericValue(v, d, n, bIsInt);
      if (FAILED(hr)) {
        return hr;
      }
      s = std::to_string(n);
      break;
    }
  }
  out = Bstr(s);
  return out ? S_OK : E_OUTOFMEMORY;
}

HRESULT Convert(const VARIANT& src, USHORT wFlags, VARTYPE vt, VARIANT& r) {
  // From here on r is a valid empty variant. The type is stored only on success, so a failed
  // conversion leaves nothing for the caller to free.
  VariantInit(&r);
  if (src.vt == VT_NULL) {
    if (vt == VT_NULL || vt == VT_EMPTY) {
      r.vt = vt;
      return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
  }
  if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) {
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
      // A null pointer can't be queried. It keeps its null value when the type is unchanged, and
      // otherwise fails like a missing interface.
      if (!src.punkVal) {
        r.vt = vt;
        r.punkVal = nullptr;
        return vt == src.vt ? S_OK : E_NOINTERFACE;
      }
      // Going through QueryInterface gives r a reference of its own, independent of the source.
      const HRESULT hr = src.punkVal->QueryInterface(
          vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, reinterpret_cast<void**>(&r.punkVal));
      if (FAILED(hr)) {
        return hr;
      }
      r.vt = vt;
      return S_OK;
    }
    if (vt == VT_EMPTY) {
      return S_OK;
    }
    VARIANT value;
    HRESULT hr = DefaultValue(src, wFlags, value);
    if (FAILED(hr)) {
      return hr;
    }
    // The default value is an owned temporary. Convert never keeps a pointer into it, so it can be
    // cleared whether or not the conversion worked.
    hr = Convert(value, wFlags, vt, r);
    VariantClear(&value);
    return hr;
  }
  if (src.vt == VT_ERROR && vt != VT_ERROR && vt != VT_EMPTY) {
    return DISP_E_TYPEMISMATCH;
  }

  double d = 0;
  LONGLONG n = 0;
  bool bIsInt = true;
  // Fetches the source as a number into n or d, with bIsInt telling which one counts. Texts going
  // to Boolean or date get their special readings here, because the target type is known.
  auto numeric = [&]() -> HRESULT {
    if (src.vt == VT_BSTR && vt == VT_BOOL) {
      const std::string s = Trim(Ascii(src.bstrVal));
      if (EqualsNoCase(s, "true") || EqualsNoCase(s, "#true#")) {
        n = -1;
        bIsInt = true;
        return S_OK;
      }
      if (EqualsNoCase(s, "false") || EqualsNoCase(s, "#false#")) {
        n = 0;
        bIsInt = true;
        return S_OK;
      }
    }
    if (src.vt == VT_BSTR && vt == VT_DATE) {
      bIsInt = false;
      // A number is tried first, so "2.5" is read as a day count. "2024-01-02" passes the
      // character filter but strtod stops at the first hyphen, so it goes on to ParseDate.
      if (SUCCEEDED(ParseNumber(src.bstrVal, d))) {
        return S_OK;
      }
      return ParseDate(src.bstrVal, d);
    }
    return NumericValue(src, d, n, bIsInt);
  };

  HRESULT hr = S_OK;
  switch (vt) {
    case VT_EMPTY:
      return S_OK;
    case VT_BSTR:
      hr = ToBstr(src, wFlags, r.bstrVal);
      break;
    case VT_BOOL:
      hr = numeric();
      if (SUCCEEDED(hr)) {
        // Fractions aren't rounded first: 0.3 is true.
        r.boolVal = (bIsInt ? n != 0 : d != 0) ? VARIANT_TRUE : VARIANT_FALSE;
      }
      break;
    case VT_I1:
      hr = numeric();
      if (SUCCEEDED(hr)) {
        // int8_t fixes the range at -128 to 127 whether or not plain char is signed on the
        // platform.
        int8_t x = 0;
        hr = ToInteger(d, n, bIsInt, x);
        r.cVal = static_cast<CHAR>(x);
      }
      break;
    case VT_UI1:
      if (SUCCEEDED(hr = numeric())) {
        hr = ToInteger(d, n, bIsInt, r.bVal);
      }
      break;
    case VT_I2:
      if (SUCCEEDED(hr = numeric())) {
        hr = ToInteger(d, n, bIsInt, r.iVal);
      }
      break;
    case VT_UI2:
      if (SUCCEEDED(hr = numeric())) {
        hr = ToInteger(d, n, bIsInt, r.uiVal);
      }
      break;
    case VT_I4:
    case VT_INT:
      if (SUCCEEDED(hr = numeric())) {
        hr = ToInteger(d, n, bIsInt, r.lVal);
      }
      break;
    case VT_UI4:
    case VT_UINT:
      if (SUCCEEDED(hr = numeric())) {
        hr = ToInteger(d, n, bIsInt, r.ulVal);
      }
      break;
    case VT_I8:
      if (SUCCEEDED(hr = numeric())) {
        hr = ToInteger(d, n, bIsInt, r.llVal);
      }
      break;
    case VT_UI8:
      // Reached when an object's default value already has this type; copying it directly avoids a
      // detour through double.
      if (src.vt == VT_UI8) {
        r.ullVal = src.ullVal;
      } else if (SUCCEEDED(hr = numeric())) {
        hr = ToInteger(d, n, bIsInt, r.ullVal);
      }
      break;
    case VT_R4:
      if (SUCCEEDED(hr = numeric())) {
        const double x = bIsInt ? static_cast<double>(n) : d;
        // Finite values too large for a float are an overflow, but an infinity is passed on as
        // one.
        if (std::fabs(x) > std::numeric_limits<float>::max() && !std::isinf(x)) {
          hr = DISP_E_OVERFLOW;
        }
        r.fltVal = static_cast<float>(x);
      }
      break;
    case VT_R8:
      if (SUCCEEDED(hr = numeric())) {
        r.dblVal = bIsInt ? static_cast<double>(n) : d;
      }
      break;
    case VT_DATE:
      if (SUCCEEDED(hr = numeric())) {
        r.date = bIsInt ? static_cast<double>(n) : d;
        SYSTEMTIME st;
        // Serves purely as a range check; the broken-down time is thrown away.
        if (!VariantTimeToSystemTime(r.date, &st)) {
          hr = DISP_E_OVERFLOW;
        }
      }
      break;
    case VT_CY:
      if (SUCCEEDED(hr = numeric())) {
        const double x = (bIsInt ? static_cast<double>(n) : d) * 10000.0;
        // The bound is 2^63, so the cast below always fits, and NaN fails the comparison. As an
        // example of the scaling, 1.23456 becomes 12345.6 and is stored as 12346, that is 1.2346.
        if (!(std::fabs(x) < 9.2233720368547758e18)) {
          hr = DISP_E_OVERFLOW;
        } else {
          r.cyVal.int64 = static_cast<LONGLONG>(RoundEven(x));
        }
      }
      break;
    case VT_ERROR:
      if (src.vt == VT_ERROR) {
        r.scode = src.scode;
      } else if (SUCCEEDED(hr = numeric())) {
        hr = ToInteger(d, n, bIsInt, r.scode);
      }
      break;
    // Numbers and texts can't become objects or Null. Sources for which these targets work have
    // returned above.
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_NULL:
      return DISP_E_TYPEMISMATCH;
    default:
      return DISP_E_BADVARTYPE;
  }
  if (FAILED(hr)) {
    VariantInit(&r);
    return hr;
  }
  r.vt = vt;
  return S_OK;
}

}  // namespace

extern "C" {

void WINAPI VariantInit(VARIANTARG* pvarg) {
  if (pvarg) {
    // All zero bytes mean VT_EMPTY with null pointers. The old content isn't released, so use this
    // on raw memory and VariantClear on a live value.
    std::memset(pvarg, 0, sizeof *pvarg);
  }
}

HRESULT WINAPI VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) {
    return E_INVALIDARG;
  }
  const VARTYPE vt = pvarg->vt;
  if (vt & VT_BYREF) {
    // The referenced value belongs to someone else.
  } else if (vt & VT_ARRAY) {
    const HRESULT hr = SafeArrayDestroy(pvarg->parray);
    // A locked array can't be destroyed; the variant then keeps it and stays valid.
    if (FAILED(hr)) {
      return hr;
    }
  } else if (!IsKnownScalar(vt)) {
    // An unknown type is left untouched, since there is no telling what it owns.
    return DISP_E_BADVARTYPE;
  } else if (vt == VT_BSTR) {
    SysFreeString(pvarg->bstrVal);
  } else if ((vt == VT_DISPATCH || vt == VT_UNKNOWN) && pvarg->punkVal) {
    pvarg->punkVal->Release();
  }
  VariantInit(pvarg);
  return S_OK;
}

HRESULT WINAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) {
    return E_INVALIDARG;
  }
  if (pvargDest == pvargSrc) {
    return S_OK;
  }
  const VARTYPE vt = pvargSrc->vt;
  if (!(vt & VT_BYREF) && !(vt & VT_ARRAY) && !IsKnownScalar(vt)) {
    return DISP_E_BADVARTYPE;
  }
  // This starts as a bitwise copy, and the branches below replace shared pointers with owned ones.
  // By-reference values keep the pointer, so the copy refers to the same storage and must not
  // outlive it.
  VARIANT copy = *pvargSrc;
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      copy.parray = nullptr;
      if (pvargSrc->parray) {
        const HRESULT hr = SafeArrayCopy(pvargSrc->parray, &copy.parray);
        if (FAILED(hr)) {
          return hr;
        }
      }
    } else if (vt == VT_BSTR && pvargSrc->bstrVal) {
      // Copies by bytes, so binary data with embedded NULs or an odd length survives.
      copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal),
                                           SysStringByteLen(pvargSrc->bstrVal));
      if (!copy.bstrVal) {
        return E_OUTOFMEMORY;
      }
    } else if ((vt == VT_DISPATCH || vt == VT_UNKNOWN) && copy.punkVal) {
      copy.punkVal->AddRef();
    }
  }
  // The destination is cleared only after the copy succeeded, so running out of memory leaves its
  // old value in place.
  const HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    // The destination couldn't let go of its value, for example a locked array, so the new copy
    // has to be released here.
    VariantClear(&copy);
    return hr;
  }
  *pvargDest = copy;
  return S_OK;
}

HRESULT WINAPI VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) {
    return E_INVALIDARG;
  }
  VARIANT value;
  if (!Deref(*pvargSrc, value)) {
    return E_INVALIDARG;
  }
  if (pvarDest == pvargSrc) {
    VARIANT copy;
    VariantInit(&copy);
    HRESULT hr = VariantCopy(&copy, &value);
    if (FAILED(hr)) {
      return hr;
    }
    *pvarDest = copy;  // the source was by reference: nothing of its own to free
    return S_OK;
  }
  // The view is never cleared, because VariantCopy duplicates what it points at.
  return VariantCopy(pvarDest, &value);
}

HRESULT WINAPI VariantChangeTypeEx(VARIANTARG* pvargDest,
                                   const VARIANTARG* pvarSrc,
                                   LCID /*lcid*/,
                                   USHORT wFlags,
                                   VARTYPE vt) {
  if (!pvargDest || !pvarSrc) {
    return E_INVALIDARG;
  }
  VARIANT src;
  if (!Deref(*pvarSrc, src)) {
    return DISP_E_BADVARTYPE;
  }
  // Arrays are copied only to their own exact type, with no conversion of elements. The view's
  // type has lost its by-reference flag, so a by-reference target never matches and is refused.
  if ((src.vt & VT_ARRAY) || (vt & (VT_BYREF | VT_ARRAY))) {
    if (src.vt == vt) {
      return VariantCopy(pvargDest, &src);
    }
    return DISP_E_TYPEMISMATCH;
  }
  if (!IsKnownScalar(src.vt)) {
    return DISP_E_BADVARTYPE;
  }
  VARIANT r;
  HRESULT hr;
  if (src.vt == vt) {
    VariantInit(&r);
    // The same type needs a copy and no conversion, which also preserves the bytes of a BSTR
    // exactly.
    hr = VariantCopy(&r, &src);
  } else {
    hr = Convert(src, wFlags, vt, r);
  }
  if (FAILED(hr)) {
    return hr;
  }
  // Only now is the old value dropped (the destination may be the source).
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&r);
    return hr;
  }
  *pvargDest = r;
  return S_OK;
}

HRESULT WINAPI VariantChangeType(VARIANTARG* pvargDest,
                                 const VARIANTARG* pvarSrc,
                                 USHORT wFlags,
                                 VARTYPE vt) {
  // The locale has no effect on the result, as the callee leaves that parameter unused.
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}

HRESULT WINAPI VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags) {
  const UINT nl = SysStringLen(bstrLeft);
  const UINT nr = SysStringLen(bstrRight);
  if (nl == 0 || nr == 0) {
    // A null BSTR is the empty text.
    return nl == nr ? VARCMP_EQ : (nl == 0 ? VARCMP_LT : VARCMP_GT);
  }
  // With no locale and no flags the raw code units are compared, with case significant.
  if (lcid == 0 && dwFlags == 0) {
    const int r = CompareStringOrdinal(bstrLeft, static_cast<int>(nl), bstrRight,
                                       static_cast<int>(nr), FALSE);
    // The comparison functions return 1, 2 or 3 for less, equal and greater, and the VARCMP codes
    // are 0, 1 and 2.
    return r - 1;
  }
  const int r = CompareStringW(lcid, dwFlags, bstrLeft, static_cast<int>(nl), bstrRight,
                               static_cast<int>(nr));
  // Zero means the comparison failed, for example because of bad flags; subtracting one would give
  // a value that is no VARCMP code.
  if (r == 0) {
    return E_INVALIDARG;
  }
  return r - 1;
}

HRESULT WINAPI VarBstrCat(BSTR bstrLeft, BSTR bstrRight, LPBSTR pbstrResult) {
  if (!pbstrResult) {
    return E_INVALIDARG;
  }
  const UINT nl = SysStringLen(bstrLeft);
  const UINT nr = SysStringLen(bstrRight);
  // The null source gives a zero-filled string of the joint length with its terminator in place.
  // Two null inputs therefore give an empty string, not null.
  BSTR r = SysAllocStringLen(nullptr, nl + nr);
  if (!r) {
    return E_OUTOFMEMORY;
  }
  // A null BSTR has length zero, and memcpy must not be given a null pointer even for zero bytes.
  if (nl) {
    std::memcpy(r, bstrLeft, nl * sizeof(OLECHAR));
  }
  if (nr) {
    std::memcpy(r + nl, bstrRight, nr * sizeof(OLECHAR));
  }
  *pbstrResult = r;
  return S_OK;
}

}  // extern "C"
