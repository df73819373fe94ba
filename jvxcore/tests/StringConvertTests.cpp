/*
 * Checks jvx_str_convert, and the converters and string classes used with it, against fixed texts
 * and, for UTF-8, against the Windows conversion calls. A call passes the code page, the
 * destination with its room in units, and the source with its count; what comes back is the number
 * of units written, without an ending NUL. The expected ANSI bytes depend on the code page in
 * force, so they are 1252 values except where a test sets 932 first. The later tests cover writing
 * at a position, which keeps the text before it, and AssignOther, which replaces everything.
 */
#include <windows.h>

#include <jvxtest/TempDir.h>

#include <cstring>
#include <string>

#include "jvxkit/JvxStringConvert.h"

namespace {

// As a source count, this means that the text runs up to its NUL.
constexpr size_t kNpos = static_cast<size_t>(-1);

// Every test runs on a desktop of its own (ANSI code page 1252 unless a test sets another).
class StringConvert : public jvxtest::PrefixTest {};

// Converts straight into the string's own storage, then cuts it to the returned count, which drops
// the unused filler and any NUL written after the text. Too little room gives a shortened text,
// not an error.
std::string ToUtf8(const std::u16string& w, size_t room) {
  std::string out(room, '\x7f');
  out.resize(jvx_str_convert(CP_UTF8, out.data(), room, w.data(), w.size()));
  return out;
}

std::u16string ToWide(const std::string& s, size_t room) {
  std::u16string out(room, u'\x7f');
  out.resize(jvx_str_convert(CP_UTF8, out.data(), room, s.data(), s.size()));
  return out;
}

}  // namespace

TEST_F(StringConvert, ZeroSizeWritesNothingAndNposLeavesTheNulUncounted) {
  char dst[4] = {'x', 'x', 'x', 'x'};
  // Zero room is not a question about the size needed, as it is with the Windows calls: the result
  // is 0 and the destination stays untouched.
  EXPECT_EQ(jvx_str_convert(CP_UTF8, dst, 0, u"abc", kNpos), 0u);
  EXPECT_EQ(dst[0], 'x');
  char16_t wdst[8];
  EXPECT_EQ(jvx_str_convert(CP_UTF8, wdst, 0, "abc", kNpos), 0u);
  // Four bytes hold the three letters and the NUL, yet 3 is returned.
  EXPECT_EQ(jvx_str_convert(CP_UTF8, dst, 4, u"abc", kNpos), 3u);
  EXPECT_STREQ(dst, "abc");
  EXPECT_EQ(jvx_str_convert(CP_UTF8, wdst, 8, "h\xC3\xA9", kNpos), 2u);
  EXPECT_EQ(std::u16string(wdst), u"h\u00e9");
  EXPECT_EQ(jvx_str_convert(CP_ACP, wdst, 8, "caf\xE9", kNpos), 4u);
  EXPECT_EQ(std::u16string(wdst), u"caf\u00e9");
}

TEST_F(StringConvert, AnsiNeverUsesBestFit) {
  // U+0100 and U+221E have look-alikes in 1252 ('A', '8'); without best fit they become '?'.
  char dst[16] = {};
  const std::u16string text = u"\u0100\u221E\u00e9";
  EXPECT_EQ(jvx_str_convert(CP_ACP, dst, sizeof dst, text.data(), text.size()), 3u);
  EXPECT_EQ(std::string(dst, 3), "??\xE9");
  // UTF-8 can hold all three characters, in 2, 3 and 2 bytes, so nothing is replaced.
  EXPECT_EQ(ToUtf8(text, 16), "\xC4\x80\xE2\x88\x9E\xC3\xA9");
  Jvx::CStringA narrow;
  narrow.AssignOther(text.c_str());
  EXPECT_EQ(narrow.GetCData(), "??\xE9");
}

TEST_F(StringConvert, EmojiTwoUnitsFourBytes) {
  const std::u16string emoji = u"a\U0001F600b";
  ASSERT_EQ(emoji.size(), 4u);
  // The literal is split because a hex escape takes every hex digit that follows, and 'b' would be
  // read as part of the last byte.
  EXPECT_EQ(ToUtf8(emoji, 16),
            "a\xF0\x9F\x98\x80"
            "b");
  EXPECT_EQ(ToWide("a\xF0\x9F\x98\x80"
                   "b",
                   16),
            emoji);
  Jvx::A2BT<65001, char16_t, char> utf8(emoji.c_str());
  EXPECT_EQ(utf8.GetLength(), 6u);
  Jvx::A2BT<65001, char, char16_t> back(utf8);
  EXPECT_EQ(back.GetCData(), emoji);
}

TEST_F(StringConvert, TooSmallDestinationGetsWholeCharactersAndANul) {
  // "abc" and the euro sign: 6 bytes; into 5 only "abc" fits whole, and the NUL after it.
  char dst[5];
  std::memset(dst, 'x', sizeof dst);
  EXPECT_EQ(jvx_str_convert(CP_UTF8, dst, 5, u"abc\u20AC", 4), 3u);
  EXPECT_STREQ(dst, "abc");
  char16_t wdst[3];
  // Two letters leave one unit of room, but the emoji needs two. It is dropped whole and the free
  // unit gets the NUL.
  EXPECT_EQ(jvx_str_convert(CP_UTF8, wdst, 3, "ab\xF0\x9F\x98\x80", 6), 2u);  // no half pair
  EXPECT_EQ(wdst[2], u'\0');
  char exact[3];
  EXPECT_EQ(jvx_str_convert(CP_UTF8, exact, 3, u"abcd", 4), 3u);  // full: no room for a NUL
  // The string is built from the count because a full destination has no NUL to stop at. Callers
  // must use the returned count in the same way.
  EXPECT_EQ(std::string(exact, 3), "abc");
}

// The fast path must give what the system gives, including around ill-formed input.
TEST_F(StringConvert, SameUnitsAsTheSystem) {
  // Besides well-formed text, these hold a stray byte, sequences cut short before the end, an
  // encoded surrogate and an overlong form.
  const std::string utf8[] = {"plain ascii text that is long enough for the 8-byte steps",
                              "ab\xFF"
                              "cd",
                              "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87",
                              "x\xE4\xB8",
                              "\xED\xA0\x80 surrogate",
                              "\xF0\x9F\x98\x80\xC0\xAF",
                              "tail \xE2\x82"};
  for (const auto& s : utf8) {
    std::u16string sys(64, u'\0');
    // With flags 0 the system replaces ill-formed bytes instead of failing. The counted source has
    // no NUL, so n is the text length alone.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), sys.data(), 64);
    ASSERT_GT(n, 0);
    sys.resize(n);
    EXPECT_EQ(ToWide(s, 64), sys) << s;
  }
  // The lone surrogates stand in the middle, at the start and at the end of a text, where no
  // partner follows or precedes them.
  const std::u16string wide[] = {u"plain",
                                 std::u16string(u"a\xD800"
                                                u"b"),
                                 std::u16string(u"\xDC00x\U0001F600"), u"\u00e9\u4e2d\u00e9\u4e2d",
                                 std::u16string(u"end\xD83D")};
  for (const auto& w : wide) {
    std::string sys(64, '\0');
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), sys.data(),
                                      64, nullptr, nullptr);
    ASSERT_GT(n, 0);
    sys.resize(n);
    EXPECT_EQ(ToUtf8(w, 64), sys);
  }
}

TEST_F(StringConvert, MultiByteToMultiByte) {
  char dst[16] = {};
  // Eight bytes hold three characters. In 1252 the first is E9 and the euro sign is 80; the third
  // has no place there and becomes '?'.
  EXPECT_EQ(
      jvx_str_convert(CP_ACP, dst, sizeof dst, CP_UTF8, "\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD", 8), 3u);
  EXPECT_EQ(std::string(dst, 3), "\xE9\x80?");
  // An open count takes the text up to its NUL instead of sizing a temporary to it.
  std::memset(dst, 0, sizeof dst);
  EXPECT_EQ(jvx_str_convert(CP_UTF8, dst, sizeof dst, CP_ACP, "caf\xE9", kNpos), 5u);
  EXPECT_STREQ(dst, "caf\xC3\xA9");
  // The template arguments are the source and target code pages; 0 is CP_ACP.
  Jvx::A2Jvx<65001, 0> ansi(std::string("\xC3\xA9t\xC3\xA9"));
  EXPECT_EQ(ansi.GetCData(), "\xE9t\xE9");
}

TEST_F(StringConvert, ConvertersFromNullEmptyAndCountedText) {
  const char* none = nullptr;
  const char16_t* wnone = nullptr;
  EXPECT_TRUE(Jvx::CUtf8ToWide(none).IsEmpty());
  EXPECT_TRUE(Jvx::CWideToUtf8(wnone).IsEmpty());
  EXPECT_TRUE(Jvx::CUtf8ToWide(Jvx::CStringA()).IsEmpty());
  EXPECT_TRUE(Jvx::CWideToUtf8(std::u16string()).IsEmpty());
  const char16_t text[] = u"hello world";
  Jvx::A2BT<65001, char16_t, char> part(text, 5);
  EXPECT_EQ(part.GetCData(), "hello");
  Jvx::CStringT<char16_t>* base = new Jvx::A2BT<65001, char, char16_t>("via base");
  EXPECT_EQ(base->GetCData(), u"via base");
  // Deleting through the base pointer relies on CStringT having a virtual destructor.
  delete base;
}

TEST_F(StringConvert, SetAtPositionPadsAndKeepsThePrefix) {
  Jvx::CStringW w(u"ab");
  // Position 3 lies past the two units present, so the gap is filled with a NUL. The expected text
  // needs its length of 5 spelled out, or it would end at that NUL.
  Jvx::_cstring_set(w, 3, "x\xE9", kNpos);
  EXPECT_EQ(w.GetCData(), std::u16string(u"ab\0x\u00e9", 5));
  Jvx::CStringW keep(u"keep");
  // An empty or null source changes nothing, even at position 0, so this call cannot be used to
  // clear a string.
  Jvx::_cstring_set(keep, 0, "", kNpos);
  Jvx::_cstring_set(keep, 0, static_cast<const char*>(nullptr), 4);
  EXPECT_EQ(keep.GetCData(), u"keep");
  Jvx::CStringW longer(u"0123456789");
  // The text ends where the written part ends: two units kept and two written make 4, and the old
  // tail is gone.
  Jvx::_cstring_set(longer, 2, "ab", 2);
  EXPECT_EQ(longer.GetCData(), u"01ab");
  Jvx::CStringA n("prefix:");
  Jvx::_cstring_set(n, 7, u"\u00e9", kNpos);
  EXPECT_EQ(n.GetCData(), "prefix:\xE9");
}

TEST_F(StringConvert, SameWidthCopiesDoubleByteTextUnchanged) {
  // Set before any conversion, since the last check needs 932 to read each byte pair as one
  // character.
  ASSERT_TRUE(jvxwin::SetSettingInt("ansiCodePage", 932));
  const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea";  // three double-byte characters
  Jvx::CStringA a;
  Jvx::_cstring_set(a, 0, sjis.data(), sjis.size());
  EXPECT_EQ(a.GetCData(), sjis);
  Jvx::CStringA self("abcdef");
  // The source is the target's own text, which the write at 2 would overlap. All six old bytes
  // must arrive intact after the kept "ab", which makes eight.
  Jvx::_cstring_set(self, 2, self.c_str(), kNpos);  // a source inside the target
  EXPECT_EQ(self.GetCData(), "ababcdef");
  Jvx::CStringW w;
  w.AssignOther(sjis.c_str());
  EXPECT_EQ(w.GetCData(), u"\u65e5\u672c\u8a9e");
}

TEST_F(StringConvert, AssignOtherReplacesTheWholeText) {
  // The old text is longer than the new one, so a tail left behind would show.
  Jvx::CStringA a("old text that is longer");
  a.AssignOther(Jvx::CStringW(u"new"));
  EXPECT_EQ(a.GetCData(), "new");
  a.AssignOther(std::u16string());
  EXPECT_TRUE(a.IsEmpty());
  Jvx::CStringW w(u"old");
  w.AssignOther(std::string("\xE9"));
  EXPECT_EQ(w.GetCData(), u"\u00e9");
  // Null empties the string here, whereas _cstring_set leaves its target as it was.
  w.AssignOther(static_cast<const char*>(nullptr));
  EXPECT_TRUE(w.IsEmpty());
}

TEST_F(StringConvert, BestFitPassThrough) {
  char dst[4] = {};
  // The character exists in 1252, so it maps exactly to E9. The count of 1 covers no NUL, so 1 is
  // returned.
  const int n = WideCharToMultiByteBestFit(CP_ACP, u"\u00e9", 1, dst, 4, nullptr, nullptr);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(dst[0], '\xE9');
}
