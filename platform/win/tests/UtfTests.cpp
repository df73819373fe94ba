/*
 * Checks the conversions between UTF-8 and UTF-16 and from Windows paths to native ones, including
 * malformed text.
 */
#include <win/utf.h>

#include <gtest/gtest.h>

using jvxwin::NativePath;
using jvxwin::Utf16ToUtf8;
using jvxwin::Utf8ToUtf16;

TEST(InternalUtf, RoundTripsAndReplacesBadInput) {
  // One character each of one, two, three and four UTF-8 bytes; the last needs a surrogate pair.
  const std::u16string text = u"a\u00e9\u4e2d\U0001F600";
  EXPECT_EQ(Utf16ToUtf8(text), "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80");
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xef\xbf\xbd");  // lone surrogate
  // Each bad byte becomes its own replacement character.
  EXPECT_EQ(Utf8ToUtf16("\xc0\xaf"), u"\uFFFD\uFFFD");                   // overlong '/'
  EXPECT_EQ(Utf8ToUtf16("\xed\xa0\x80"), u"\uFFFD\uFFFD\uFFFD");         // encoded surrogate
  EXPECT_EQ(Utf8ToUtf16("ab\xe4\xb8"), u"ab\uFFFD\uFFFD");               // cut short
}

TEST(InternalUtf, NativePathTakesBackslashAsSeparator) {
  EXPECT_EQ(NativePath(u"C:\\x64\\planDesk64.dll"), "C:/x64/planDesk64.dll");
  EXPECT_EQ(NativePath(u"/tmp/a\\b"), "/tmp/a/b");
}
