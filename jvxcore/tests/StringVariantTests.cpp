/*
 * Checks that Assign replaces a string with the text of a VARIANT, in both widths, and that a
 * non-string value is converted only when the second argument is 1.
 */
#include <windows.h>

#include <jvxtest/TempDir.h>

#include "jvxkit/JvxString.h"

namespace {
class StringVariant : public jvxtest::PrefixTest {};
}  // namespace

TEST_F(StringVariant, TextOfAVariant) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"caf\u00e9");
  Jvx::CStringW w(u"old");
  w.Assign(v, 0);
  EXPECT_EQ(w.GetCData(), u"caf\u00e9");
  Jvx::CStringA a("old");
  a.Assign(v, 0);
  EXPECT_EQ(a.GetCData(), "caf\xE9");  // ANSI code page
  VariantClear(&v);

  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"");
  w.Assign(v, 0);
  EXPECT_TRUE(w.IsEmpty());
  VariantClear(&v);
  // VariantClear reset the type, so it is set again; a null BSTR counts as empty text.
  v.vt = VT_BSTR;
  v.bstrVal = nullptr;
  w = u"old";
  w.Assign(v, 1);
  EXPECT_TRUE(w.IsEmpty());

  VARIANT n;
  VariantInit(&n);
  n.vt = VT_I4;
  n.lVal = 42;
  w = u"old";
  w.Assign(n, 0);
  EXPECT_TRUE(w.IsEmpty());
  w.Assign(n, 1);
  EXPECT_EQ(w.GetCData(), u"42");
  a.Assign(n, 1);
  EXPECT_EQ(a.GetCData(), "42");
  EXPECT_EQ(n.vt, VT_I4);  // the source is left as it was
}
