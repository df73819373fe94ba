/*
 * Checks the Automation value types: length-prefixed strings, variants and their conversions,
 * dates stored as day numbers, and safe arrays. Much of it is about ownership, so tests free or
 * clear a source and then read the copy, or count the references on a stub object. Conversions and
 * dates run from tables; the builder functions fill a source variant and Render turns a result
 * into text with its type, so that one string comparison checks both. A value a test allocates or
 * receives has to be freed by that test.
 */
#include <win/com.h>
#include <win/nls.h>
#include <win/oleauto.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "jvxtest/Cases.h"
#include "jvxtest/TempDir.h"

namespace {

// An object that counts its references and answers DISPID_VALUE with a text.
class CCountedValue final : public IDispatch {
 public:
  // Starts at 1 for the test's own reference, so a count back at 1 means the variants have
  // released theirs.
  ULONG m_nRef = 1;
  std::u16string m_strValue = u"default value";

  // Follows the COM rule: success adds a reference that the caller must release, and failure sets
  // the pointer to null.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_nRef; }
  STDMETHODIMP_(ULONG) Release() override { return --m_nRef; }  // lives on the stack
  STDMETHODIMP GetTypeInfoCount(UINT* p) override {
    *p = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  // Answers just one request, a property get of DISPID_VALUE with somewhere to put the result. The
  // text is a fresh string that the caller must free. The result variant is overwritten without
  // being cleared, so it must not own anything on entry.
  STDMETHODIMP Invoke(DISPID id,
                      REFIID,
                      LCID,
                      WORD flags,
                      DISPPARAMS*,
                      VARIANT* pResult,
                      EXCEPINFO*,
                      UINT*) override {
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || !pResult) {
      return DISP_E_MEMBERNOTFOUND;
    }
    pResult->vt = VT_BSTR;
    pResult->bstrVal = SysAllocString(m_strValue.c_str());
    return S_OK;
  }
};

// Takes the length from the string's prefix and not from a terminator, so embedded NULs are kept.
// Null gives an empty text.
std::u16string Text(BSTR b) {
  return std::u16string(b ? b : u"", SysStringLen(b));
}

// Cuts each unit down to one char, so it suits plain ASCII only, which is what the expected texts
// use.
std::string Narrow(const std::u16string& s) {
  return std::string(s.begin(), s.end());
}

TEST(Bstr, LengthPrefixAndNullIsEmpty) {
  BSTR b = SysAllocString(u"abc");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 3u);
  // Three characters of two bytes; the terminator is there but is not counted.
  EXPECT_EQ(SysStringByteLen(b), 6u);
  EXPECT_EQ(b[3], u'\0');
  SysFreeString(b);

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  // Freeing null must be harmless, as callers free without checking.
  SysFreeString(nullptr);

  // Embedded NULs are part of the text; an uninitialised text is zeroed here.
  BSTR e = SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(Text(e), std::u16string(u"a\0b", 3));
  SysFreeString(e);
  BSTR z = SysAllocStringLen(nullptr, 2);
  EXPECT_EQ(Text(z), std::u16string(2, u'\0'));
  SysFreeString(z);

  BSTR odd = SysAllocStringByteLen("xyz", 3);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  // Three bytes hold one whole two-byte character; the odd byte is left out of this length but
  // kept in the byte length.
  EXPECT_EQ(SysStringLen(odd), 1u);
  // Compares the three data bytes and the two zero bytes of the terminator that follows them.
  EXPECT_EQ(std::memcmp(odd, "xyz\0\0", 5), 0);
  SysFreeString(odd);
}

TEST(Bstr, ReallocFromItsOwnText) {
  BSTR b = SysAllocString(u"hello world");
  // The source points into the string being replaced: b + 6 is "world" in "hello world". The text
  // has to be copied before the old block is freed or moved.
  ASSERT_TRUE(SysReAllocStringLen(&b, b + 6, 5));
  EXPECT_EQ(Text(b), u"world");
  ASSERT_TRUE(SysReAllocString(&b, b));
  EXPECT_EQ(Text(b), u"world");
  SysFreeString(b);
}

TEST(Variant, CopyOwnsItsValues) {
  VARIANT a, b;
  VariantInit(&a);
  VariantInit(&b);
  a.vt = VT_BSTR;
  a.bstrVal = SysAllocString(u"text");
  b.vt = VT_BSTR;
  b.bstrVal = SysAllocString(u"old value, freed by the copy");
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  // A different pointer with the same text shows that the string was duplicated, not shared.
  EXPECT_NE(b.bstrVal, a.bstrVal);
  EXPECT_EQ(Text(b.bstrVal), u"text");
  EXPECT_EQ(VariantClear(&a), S_OK);
  EXPECT_EQ(a.vt, VT_EMPTY);
  EXPECT_EQ(Text(b.bstrVal), u"text");
  // Clearing the destination first, as for any other copy, would destroy the source here.
  EXPECT_EQ(VariantCopy(&b, &b), S_OK);  // copy onto itself keeps the value
  EXPECT_EQ(Text(b.bstrVal), u"text");
  VariantClear(&b);

  CCountedValue obj;
  VARIANT d, e;
  VariantInit(&d);
  VariantInit(&e);
  d.vt = VT_DISPATCH;
  d.pdispVal = &obj;
  // Gives d a reference of its own, as VariantClear will release one.
  obj.AddRef();
  ASSERT_EQ(VariantCopy(&e, &d), S_OK);
  // One reference for the test, one for d and one for the copy in e. Clearing both variants brings
  // the count back to 1.
  EXPECT_EQ(obj.m_nRef, 3u);
  VariantClear(&d);
  VariantClear(&e);
  EXPECT_EQ(obj.m_nRef, 1u);
}

TEST(Variant, ByReferenceValuesAreNotOwned) {
  BSTR s = SysAllocString(u"owned by the caller");
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_BYREF | VT_BSTR;
  r.pbstrVal = &s;
  VARIANT copy;
  VariantInit(&copy);
  // A plain copy of a by-reference variant copies the pointer, so both refer to the same variable
  // s.
  ASSERT_EQ(VariantCopy(&copy, &r), S_OK);
  EXPECT_EQ(copy.pbstrVal, &s);
  VARIANT ind;
  VariantInit(&ind);
  // The indirect copy follows the reference and duplicates the string, so ind owns its value and
  // has to be cleared.
  ASSERT_EQ(VariantCopyInd(&ind, &r), S_OK);
  EXPECT_EQ(ind.vt, VT_BSTR);
  EXPECT_NE(ind.bstrVal, s);
  // Clearing a by-reference variant only resets the variant; s must still be readable below and is
  // freed there once.
  EXPECT_EQ(VariantClear(&r), S_OK);
  EXPECT_EQ(VariantClear(&copy), S_OK);
  VariantClear(&ind);
  EXPECT_EQ(Text(s), u"owned by the caller");
  SysFreeString(s);

  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 0x0FF0;
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
}

// One conversion: the source, the target type, and the result rendered as "TYPE:value".
struct ChangeCase {
  std::string name;
  // Fills a variant that has been initialised already. It may allocate, so the test clears the
  // variant afterwards.
  std::function<void(VARIANT&)> make;
  VARTYPE vt;
  USHORT flags;
  HRESULT hr;
  // Not looked at when hr is a failure, so those rows leave it empty.
  std::string expected;
};
// Lets gtest print the row's name in its messages instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const ChangeCase& c) {
  return os << c.name;
}

// Puts the type before the value, so that a right number in the wrong type still fails the
// comparison.
std::string Render(const VARIANT& v) {
  char buf[64];
  switch (v.vt) {
    case VT_EMPTY:
      return "EMPTY";
    case VT_I4:
      return "I4:" + std::to_string(v.lVal);
    case VT_UI1:
      return "UI1:" + std::to_string(v.bVal);
    case VT_I8:
      return "I8:" + std::to_string(v.llVal);
    case VT_BOOL:
      return "BOOL:" + std::to_string(v.boolVal);
    case VT_R8:
      // Seventeen significant digits tell any two doubles apart. The expected values in the table
      // are exactly representable, so they print short, such as 36526.75.
      std::snprintf(buf, sizeof buf, "R8:%.17g", v.dblVal);
      return buf;
    case VT_DATE:
      std::snprintf(buf, sizeof buf, "DATE:%.17g", v.date);
      return buf;
    case VT_BSTR:
      return "BSTR:" + Narrow(Text(v.bstrVal));
    default:
      return "vt" + std::to_string(v.vt);
  }
}

auto I4(LONG n) {
  return [n](VARIANT& v) {
    v.vt = VT_I4;
    v.lVal = n;
  };
}
auto R8(double d) {
  return [d](VARIANT& v) {
    v.vt = VT_R8;
    v.dblVal = d;
  };
}
auto Date(double d) {
  return [d](VARIANT& v) {
    v.vt = VT_DATE;
    v.date = d;
  };
}
auto Bool(bool b) {
  return [b](VARIANT& v) {
    v.vt = VT_BOOL;
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  };
}
// Keeps just the pointer, which is meant for string literals. The string is allocated when the
// builder runs, and belongs to the variant it fills.
auto Str(const char16_t* s) {
  return [s](VARIANT& v) {
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(s);
  };
}
// Sets the type alone, for kinds that carry no value, such as VT_EMPTY and VT_NULL.
auto Kind(VARTYPE vt) {
  return [vt](VARIANT& v) { v.vt = vt; };
}

class ChangeType : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeType, Converts) {
  const ChangeCase& c = GetParam();
  VARIANT src, dst;
  VariantInit(&src);
  VariantInit(&dst);
  c.make(src);
  // Converts into a separate variant first, which also leaves the source intact for the second
  // conversion in place.
  EXPECT_EQ(VariantChangeType(&dst, &src, c.flags, c.vt), c.hr);
  if (SUCCEEDED(c.hr)) {
    EXPECT_EQ(Render(dst), c.expected);
  } else {
    EXPECT_EQ(dst.vt, VT_EMPTY);  // a failed conversion leaves the destination alone
  }
  // In place: the source becomes the result (or stays as it was on failure).
  const std::string before = Render(src);
  // Source and destination are the same variant, so the old value may be released only after the
  // new one has been made; on failure it must still be there.
  EXPECT_EQ(VariantChangeType(&src, &src, c.flags, c.vt), c.hr);
  EXPECT_EQ(Render(src), SUCCEEDED(c.hr) ? c.expected : before);
  VariantClear(&src);
  VariantClear(&dst);
}

// VARIANT_TRUE is -1, which explains the -1 for a true value as text or number. &H1F is
// hexadecimal, 16 + 15 = 31. Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. A
// date counts days, with the time as a fraction: 36526 is 1 January 2000 and .75 is 18 of 24
// hours, 6 PM. Text leaves out a time of midnight, and leaves out the date when the day number is
// 0. Junk gives a type mismatch, while a number out of range gives an overflow.
INSTANTIATE_TEST_SUITE_P(
    Table,
    ChangeType,
    ::testing::Values(
        ChangeCase{"int_to_text", I4(42), VT_BSTR, 0, S_OK, "BSTR:42"},
        ChangeCase{"negative_int_to_text", I4(-7), VT_BSTR, 0, S_OK, "BSTR:-7"},
        ChangeCase{"bool_to_text", Bool(true), VT_BSTR, 0, S_OK, "BSTR:-1"},
        ChangeCase{"bool_to_word", Bool(false), VT_BSTR, VARIANT_ALPHABOOL, S_OK, "BSTR:False"},
        ChangeCase{"double_to_text", R8(3.5), VT_BSTR, 0, S_OK, "BSTR:3.5"},
        ChangeCase{"tenth_to_text", R8(0.1), VT_BSTR, 0, S_OK, "BSTR:0.1"},
        ChangeCase{"large_double_to_text", R8(1e20), VT_BSTR, 0, S_OK, "BSTR:1E+20"},
        ChangeCase{"empty_to_text", Kind(VT_EMPTY), VT_BSTR, 0, S_OK, "BSTR:"},
        ChangeCase{"empty_to_int", Kind(VT_EMPTY), VT_I4, 0, S_OK, "I4:0"},
        ChangeCase{"null_to_text", Kind(VT_NULL), VT_BSTR, 0, DISP_E_TYPEMISMATCH, ""},
        ChangeCase{"text_to_int", Str(u" 123 "), VT_I4, 0, S_OK, "I4:123"},
        ChangeCase{"hex_text_to_int", Str(u"&H1F"), VT_I4, 0, S_OK, "I4:31"},
        ChangeCase{"half_rounds_to_even_down", Str(u"2.5"), VT_I4, 0, S_OK, "I4:2"},
        ChangeCase{"half_rounds_to_even_up", R8(3.5), VT_I4, 0, S_OK, "I4:4"},
        ChangeCase{"junk_text_to_int", Str(u"12abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
        ChangeCase{"text_beyond_int", Str(u"3000000000"), VT_I4, 0, DISP_E_OVERFLOW, ""},
        ChangeCase{"text_to_long_long", Str(u"3000000000"), VT_I8, 0, S_OK, "I8:3000000000"},
        ChangeCase{"int_beyond_byte", I4(300), VT_UI1, 0, DISP_E_OVERFLOW, ""},
        ChangeCase{"negative_to_byte", I4(-1), VT_UI1, 0, DISP_E_OVERFLOW, ""},
        ChangeCase{"word_to_bool", Str(u"true"), VT_BOOL, 0, S_OK, "BOOL:-1"},
        ChangeCase{"zero_text_to_bool", Str(u"0"), VT_BOOL, 0, S_OK, "BOOL:0"},
        ChangeCase{"junk_to_bool", Str(u"maybe"), VT_BOOL, 0, DISP_E_TYPEMISMATCH, ""},
        ChangeCase{"int_to_bool", I4(5), VT_BOOL, 0, S_OK, "BOOL:-1"},
        ChangeCase{"bool_to_int", Bool(true), VT_I4, 0, S_OK, "I4:-1"},
        ChangeCase{"text_to_double", Str(u"-1.25e2"), VT_R8, 0, S_OK, "R8:-125"},
        ChangeCase{"date_and_time_to_text", Date(36526.75), VT_BSTR, 0, S_OK,
                   "BSTR:1/1/2000 6:00:00 PM"},
        ChangeCase{"date_only_to_text", Date(36526), VT_BSTR, 0, S_OK, "BSTR:1/1/2000"},
        ChangeCase{"time_only_to_text", Date(0.25), VT_BSTR, 0, S_OK, "BSTR:6:00:00 AM"},
        ChangeCase{"noon_and_midnight", Date(36526.5), VT_BSTR, 0, S_OK,
                   "BSTR:1/1/2000 12:00:00 PM"},
        ChangeCase{"text_to_date", Str(u"1/1/2000 6:00 PM"), VT_DATE, 0, S_OK, "DATE:36526.75"},
        ChangeCase{"iso_text_to_date", Str(u"2000-01-01 12:00:00"), VT_DATE, 0, S_OK,
                   "DATE:36526.5"},
        ChangeCase{"bad_date_text", Str(u"2/30/2000"), VT_DATE, 0, DISP_E_TYPEMISMATCH, ""},
        ChangeCase{"int_to_date", I4(2), VT_DATE, 0, S_OK, "DATE:2"},
        ChangeCase{"date_to_double", Date(1.5), VT_R8, 0, S_OK, "R8:1.5"},
        ChangeCase{"to_unknown_type", I4(1), 0x0FF0, 0, DISP_E_BADVARTYPE, ""}),
    jvxtest::CaseName());

TEST(Variant, ChangeTypeReadsThroughReferencesAndObjects) {
  VARIANT_BOOL flag = VARIANT_TRUE;
  VARIANT r, out;
  VariantInit(&r);
  VariantInit(&out);
  r.vt = VT_BYREF | VT_BOOL;
  r.pboolVal = &flag;
  // The conversion reads flag through the pointer, so the result is the -1 of VARIANT_TRUE.
  ASSERT_EQ(VariantChangeType(&out, &r, 0, VT_I4), S_OK);
  EXPECT_EQ(Render(out), "I4:-1");

  // An object converts through its default value; without it there is nothing to convert.
  CCountedValue obj;
  VARIANT d;
  VariantInit(&d);
  d.vt = VT_DISPATCH;
  // No reference is added, so d merely borrows the object and must not be cleared at the end.
  d.pdispVal = &obj;
  ASSERT_EQ(VariantChangeType(&out, &d, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Render(out), "BSTR:default value");
  // The flag forbids asking the object for its default value, so the same conversion that worked
  // above has to fail.
  EXPECT_EQ(VariantChangeType(&out, &d, VARIANT_NOVALUEPROP, VT_BSTR), DISP_E_TYPEMISMATCH);
  ASSERT_EQ(VariantChangeType(&out, &d, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(out.punkVal, static_cast<IUnknown*>(&obj));
  // One reference for the test and one held by out; d took none.
  EXPECT_EQ(obj.m_nRef, 2u);
  VariantClear(&out);
  EXPECT_EQ(obj.m_nRef, 1u);
}

struct DateCase {
  std::string name;
  // The fields run year, month, day of week, day, then the time. The weekday is left at 0 here,
  // and the expected one stands in dayOfWeek.
  SYSTEMTIME st;
  double date;
  // Counted from Sunday as 0, so 6 is a Saturday.
  WORD dayOfWeek;
};
std::ostream& operator<<(std::ostream& os, const DateCase& c) {
  return os << c.name;
}

class OleDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(OleDate, RoundTrips) {
  const DateCase& c = GetParam();
  SYSTEMTIME st = c.st;
  double d = 0;
  ASSERT_TRUE(SystemTimeToVariantTime(&st, &d));
  // Compared with a tolerance, since a time of day such as 18:30:15 is a fraction that a double
  // cannot hold exactly.
  EXPECT_NEAR(d, c.date, 1e-9);
  SYSTEMTIME back = {};
  ASSERT_TRUE(VariantTimeToSystemTime(d, &back));
  EXPECT_EQ(back.wYear, c.st.wYear);
  EXPECT_EQ(back.wMonth, c.st.wMonth);
  EXPECT_EQ(back.wDay, c.st.wDay);
  EXPECT_EQ(back.wHour, c.st.wHour);
  EXPECT_EQ(back.wMinute, c.st.wMinute);
  EXPECT_EQ(back.wSecond, c.st.wSecond);
  EXPECT_EQ(back.wMilliseconds, 0);
  EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek);
}

// Day 0 is 30 December 1899. Before it, the whole part counts back but the fraction still counts
// forward from midnight: -1.25 is 29 December at 6:00, not 28 December at 18:00. The last two rows
// are the ends of the range, the years 100 and 9999.
INSTANTIATE_TEST_SUITE_P(
    Table,
    OleDate,
    ::testing::Values(DateCase{"epoch", {1899, 12, 0, 30, 0, 0, 0, 0}, 0.0, 6},
                      DateCase{"before_epoch", {1899, 12, 0, 29, 6, 0, 0, 0}, -1.25, 5},
                      DateCase{"y2k", {2000, 1, 0, 1, 0, 0, 0, 0}, 36526.0, 6},
                      DateCase{"leap_day",
                               {2024, 2, 0, 29, 18, 30, 15, 0},
                               45351.0 + (18 * 3600 + 30 * 60 + 15) / 86400.0,
                               4},
                      DateCase{"first_year", {100, 1, 0, 1, 0, 0, 0, 0}, -657434.0, 5},
                      DateCase{"last_day", {9999, 12, 0, 31, 0, 0, 0, 0}, 2958465.0, 5}),
    jvxtest::CaseName());

TEST(OleDateLimits, RoundingAndInvalidValues) {
  SYSTEMTIME st = {};
  // The value is 23:59:59.6 on 1 January; rounding to whole seconds has to carry into the day as
  // well.
  ASSERT_TRUE(VariantTimeToSystemTime(36526.0 + 86399.6 / 86400.0, &st));
  EXPECT_EQ(st.wDay, 2);  // rounds to the next midnight
  EXPECT_EQ(st.wHour, 0);

  SYSTEMTIME bad = {2023, 2, 0, 29, 0, 0, 0, 0};
  // A marker value: the refused date, 29 February in a year that is no leap year, must leave the
  // output as it was.
  double d = 7;
  EXPECT_FALSE(SystemTimeToVariantTime(&bad, &d));
  EXPECT_EQ(d, 7);
  SYSTEMTIME withMs = {2000, 1, 0, 1, 0, 0, 1, 999};
  ASSERT_TRUE(SystemTimeToVariantTime(&withMs, &d));
  // The 999 ms are dropped, not rounded up to a second more.
  EXPECT_NEAR(d, 36526.0 + 1 / 86400.0, 1e-9);  // whole seconds only
  // Beyond the last valid day, 2958465, which is 31 December 9999.
  EXPECT_FALSE(VariantTimeToSystemTime(3e6, &st));
  EXPECT_FALSE(VariantTimeToSystemTime(std::nan(""), &st));
}

class BstrCompare : public jvxtest::PrefixTest {};

TEST_F(BstrCompare, LocaleAndOrdinal) {
  BSTR a = SysAllocString(u"abc");
  BSTR b = SysAllocString(u"ABC");
  BSTR big = SysAllocString(u"B");
  BSTR empty = SysAllocString(u"");
  const LCID user = GetUserDefaultLCID();
  EXPECT_EQ(VarBstrCmp(a, b, user, NORM_IGNORECASE), VARCMP_EQ);
  // With case counted the letters still match, and the lower-case text sorts first.
  EXPECT_EQ(VarBstrCmp(a, b, user, 0), VARCMP_LT);
  EXPECT_EQ(VarBstrCmp(a, big, user, 0), VARCMP_LT);  // linguistic: a before B
  // An LCID of 0 compares code values, where 'a' is 97 and 'B' is 66, so the order is the reverse
  // of the linguistic one.
  EXPECT_EQ(VarBstrCmp(a, big, 0, 0), VARCMP_GT);     // ordinal: 'a' after 'B'
  // Null and an empty string are equal, and both sort before any text.
  EXPECT_EQ(VarBstrCmp(nullptr, empty, user, 0), VARCMP_EQ);
  EXPECT_EQ(VarBstrCmp(nullptr, a, user, 0), VARCMP_LT);
  EXPECT_EQ(VarBstrCmp(a, nullptr, user, 0), VARCMP_GT);

  BSTR cat = nullptr;
  // A null operand adds nothing; the result is a new string that the caller frees.
  ASSERT_EQ(VarBstrCat(a, nullptr, &cat), S_OK);
  EXPECT_EQ(Text(cat), u"abc");
  SysFreeString(cat);
  for (BSTR s : {a, b, big, empty}) {
    SysFreeString(s);
  }
}

TEST(SafeArray, OwnsItsTexts) {
  // One dimension with a lower bound of 1 and two elements, so the valid indexes are 1 and 2.
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 1, 2);
  ASSERT_NE(psa, nullptr);
  BSTR s = SysAllocString(u"first");
  LONG i = 1;
  ASSERT_EQ(SafeArrayPutElement(psa, &i, s), S_OK);
  SysFreeString(s);  // the array keeps its own copy
  BSTR again = SysAllocString(u"again");
  ASSERT_EQ(SafeArrayPutElement(psa, &i, again), S_OK);  // replaces (and frees) the first
  SysFreeString(again);
  i = 3;
  EXPECT_EQ(SafeArrayPutElement(psa, &i, s), DISP_E_BADINDEX);
  LONG lo = 0, hi = 0;
  EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 2);

  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  // The original goes first, so the read below shows that the copy has its own strings.
  ASSERT_EQ(SafeArrayDestroy(psa), S_OK);
  BSTR got = nullptr;
  i = 1;
  // Hands out a duplicate of the element, which is why it is freed separately from the array.
  ASSERT_EQ(SafeArrayGetElement(copy, &i, &got), S_OK);
  EXPECT_EQ(Text(got), u"again");
  SysFreeString(got);

  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(copy, &data), S_OK);
  // Access to the data locks the array, so destroying it must fail and leave it usable until the
  // matching unaccess call.
  EXPECT_EQ(SafeArrayDestroy(copy), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(SafeArrayUnaccessData(copy), S_OK);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

}  // namespace
