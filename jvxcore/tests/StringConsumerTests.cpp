// The string family as the plug-in deliverables use it: only the public headers and the
// library's exported symbols, the way planDesk, calBridge and the launcher link it.

#include <windows.h>

#include <jvxtest/TempDir.h>

#include <map>
#include <string>

#include "jvxkit/JvxNumberText.h"
#include "jvxkit/JvxString.h"
#include "jvxkit/JvxStringConvert.h"

using Jvx::CStringA;
using Jvx::CStringW;

namespace {
class StringConsumer : public jvxtest::PrefixTest {};

CStringW MakeByValue(const char16_t* s) {
  CStringW out(s);
  return out;  // returned by value through the move constructor
}
}  // namespace

// Common services: reading answers of the meeting client and building its requests.
TEST_F(StringConsumer, CommonServices) {
  // The null is held in a typed variable so that construction, CompareNoCase and assignment are
  // handed a null text pointer. Construction and assignment from it give an empty string, and
  // comparing a text with it gives 1.
  const char16_t* none = nullptr;
  CStringW empty(none);
  EXPECT_TRUE(empty.IsEmpty());
  // Twelve units go in: two spaces, eight of name, then CR and LF. Trim counts the line end as
  // white space, so 8 remain.
  CStringW moved = MakeByValue(u"  Tovi.exe\r\n");
  moved.Trim();
  EXPECT_EQ(moved.GetLength(), 8u);
  EXPECT_EQ(moved.length(), 8u);
  EXPECT_EQ(moved.Compare(u"Tovi.exe"), 0);
  EXPECT_EQ(moved.CompareNoCase(u"TOVI.EXE"), 0);
  EXPECT_EQ(moved.CompareNoCase(none), 1);
  EXPECT_EQ(moved.GetAt(0), u'T');
  EXPECT_EQ(moved.find(u".exe", 0), 4u);
  EXPECT_EQ(moved.find_first_of(u'.', 0), 4u);
  const CStringW base(moved.Left(4));
  EXPECT_EQ(base.Compare(u"Tovi"), 0);
  CStringW ext;
  ext = moved.Mid(4);
  EXPECT_EQ(ext.Compare(u".exe"), 0);
  // TrimRight takes a set of characters, not a suffix, so both trailing backslashes go. Putting
  // one back leaves exactly one separator before the file name, however many the folder came with.
  CStringW path(u"C:\\Program Files\\Tovi\\\\");
  path.TrimRight(u"\\/");
  path += u"\\";
  path += moved;
  path.append(u"!");
  EXPECT_EQ(path.Compare(u"C:\\Program Files\\Tovi\\Tovi.exe!"), 0);
  CStringW copy(path);
  copy = std::u16string(u"std");
  EXPECT_EQ(copy.Compare(u"std"), 0);
  copy = none;
  EXPECT_TRUE(copy.IsEmpty());

  CStringW formatted;
  formatted.Format(u"%s:%d", u"port", 8080);
  EXPECT_EQ(formatted.Compare(u"port:8080"), 0);

  CStringW buffer;
  char16_t* p = buffer.GetBuffer(MAX_PATH);
  // Five bytes become four units, since the last two bytes are one character. Writing through the
  // pointer does not tell the string its new length, so SetLength takes the returned count.
  const size_t n = jvx_str_convert(CP_UTF8, p, MAX_PATH, "caf\xC3\xA9", 5);
  buffer.SetLength(n);
  EXPECT_EQ(buffer.Compare(u"caf\u00e9"), 0);
  // Here no count is passed on: ReleaseBuffer finds the length from the NUL, so p[1] must be
  // written before it.
  p = buffer.GetBuffer(16);
  p[0] = u'x';
  p[1] = 0;
  buffer.ReleaseBuffer();
  EXPECT_EQ(buffer.Compare(u"x"), 0);
  // Without a size, an empty string has no buffer to give, so a caller must ask for room before
  // writing.
  EXPECT_EQ(CStringW().GetBuffer(), nullptr);

  CStringW wide;
  wide.AssignOther(std::string("Caf\xE9"));  // ANSI code page
  EXPECT_EQ(wide.Compare(u"Caf\u00e9"), 0);
  CStringA narrow;
  // In code page 1252 the accented letter is one byte, hence 4; UTF-8 would give 5.
  narrow.AssignOther(wide);
  EXPECT_EQ(narrow.GetLength(), 4u);
  narrow.AssignOther(std::u16string(u"\u0100"));
  EXPECT_EQ(narrow.GetCData(), "?");  // no best fit
  // A count of all ones means up to the NUL. Written at position 0, the new text replaces all four
  // old units and leaves no tail.
  Jvx::_cstring_set(wide, 0, "abc", static_cast<size_t>(-1));
  EXPECT_EQ(wide.Compare(u"abc"), 0);
  Jvx::_cstring_set(narrow, 0, u"xyz", static_cast<size_t>(-1));
  EXPECT_EQ(narrow.GetCData(), "xyz");

  const CStringA bytes("key=value");
  EXPECT_EQ(bytes.c_str()[3], '=');
  EXPECT_FALSE(bytes.IsEmpty());
  EXPECT_EQ(bytes.GetAt(0), 'k');
  EXPECT_EQ(bytes.find("=", 0), 3u);
  EXPECT_EQ(bytes.substr(4, 5), "value");
  EXPECT_EQ(CStringA(bytes.Left(3)).GetCData(), "key");
  EXPECT_EQ(CStringA(bytes.Mid(4)).GetCData(), "value");
  CStringA assigned;
  assigned = bytes.Mid(4);
  assigned = bytes;
  assigned = "text";
  EXPECT_EQ(assigned.GetCData(), "text");

  Jvx::A2BT<65001, char, char16_t> fromUtf8("\xE4\xB8\xAD");
  EXPECT_EQ(fromUtf8.GetLength(), 1u);
  Jvx::A2BT<65001, char, char16_t> fromString(CStringA("ok"));
  EXPECT_EQ(fromString.Compare(u"ok"), 0);
  // The emoji is a surrogate pair, so a count of 2 takes just that character and leaves the rest
  // of the text out. The two units become four bytes.
  const char16_t text[] = u"\U0001F600 and more";
  Jvx::A2BT<65001, char16_t, char> toUtf8(text, 2);
  EXPECT_EQ(toUtf8.GetCData(), "\xF0\x9F\x98\x80");
  EXPECT_GE(toUtf8.capacity(), 8u);  // four bytes per unit were reserved
}

// The scheduling server and the add-in: meeting texts, JSON values and commit payloads.
TEST_F(StringConsumer, SchedulingServerAndAddIn) {
  CStringW topic(u"Weekly Sync");
  CStringW subject = topic + u" - " + CStringW(u"Room 4");
  EXPECT_EQ(subject.Compare(CStringW(u"Weekly Sync - Room 4")), 0);
  EXPECT_EQ(subject.CompareNoCase(CStringW(u"weekly sync - ROOM 4")), 0);
  EXPECT_TRUE(CStringW(u"a") < CStringW(u"b"));
  EXPECT_TRUE(subject == CStringW(u"Weekly Sync - Room 4"));
  EXPECT_TRUE(subject != topic);
  EXPECT_TRUE(subject.StartsWith(u"weekly", false));
  // Find gives a pointer into the text, while find gives an index. In this subject "Sync" starts
  // at 7, the dash is at 12, "Room" starts at 14 and the last space is at 18.
  EXPECT_EQ(subject.Find(u"Room", 0), subject.c_str() + 14);
  EXPECT_EQ(subject.find(CStringW(u"Sync")), 7u);
  EXPECT_EQ(subject.rfind(u" "), 18u);
  EXPECT_EQ(subject.find_first_of(u"-"), 12u);
  EXPECT_EQ(subject.find_last_of(CStringW(u"o")), 16u);
  EXPECT_EQ(CStringW(subject.Right(1)).Compare(u"4"), 0);
  EXPECT_EQ(CStringW(subject.Mid(7, 4)).Compare(u"Sync"), 0);
  EXPECT_EQ(subject.substr(0, 6), u"Weekly");
  // Reading at the length itself, one past the last character, is allowed and gives the ending
  // NUL.
  EXPECT_EQ(subject.GetAt(subject.GetLength()), u'\0');
  // Deleting seven units removes "Weekly " with its space. The first replacement then grows the
  // text, four units becoming six, while the second keeps its length.
  subject.Delete(0, 7);
  subject.Replace(u"Sync", u"Review");
  subject.Replace(CStringW(u"Room"), CStringW(u"Hall"));
  EXPECT_EQ(subject.Compare(u"Review - Hall 4"), 0);
  CStringW padded(u"xx[id]yy");
  padded.TrimLeft(u"x");
  padded.TrimRight(u"y");
  EXPECT_EQ(padded.Compare(u"[id]"), 0);
  CStringW blanks(u" a ");
  blanks.TrimLeft();
  blanks.TrimRight();
  EXPECT_EQ(blanks.Compare(u"a"), 0);
  CStringW lower(u"MAILTO:Ann@Example.COM");
  lower.MakeLower();
  EXPECT_EQ(lower.Compare(u"mailto:ann@example.com"), 0);
  lower.clear();
  EXPECT_TRUE(lower.IsEmpty());

  CStringW id;
  // The value does not fit in 32 bits, and a variable argument list does not convert it, so %I64d
  // must be matched by a real 64-bit argument.
  id.Format(u"%d-%I64d", 7, int64_t(81234567890));
  EXPECT_EQ(id.Compare(u"7-81234567890"), 0);

  // Each accented letter takes two bytes, so nine units become eleven bytes. Converting back must
  // give the same nine units.
  const Jvx::A2BT<65001, char16_t, char> json(CStringW(u"\u00e9v\u00e9nement"));
  EXPECT_EQ(json.GetCData(), "\xC3\xA9v\xC3\xA9nement");
  const Jvx::A2BT<65001, char, char16_t> back(json);
  EXPECT_EQ(back.Compare(u"\u00e9v\u00e9nement"), 0);

  CStringW number;
  Jvx::IntToString(-15, number);
  EXPECT_EQ(number.Compare(u"-15"), 0);
  CStringA big;
  EXPECT_EQ(Jvx::Int64ToString(int64_t(-81234567890), big), 1);
  EXPECT_EQ(big.GetCData(), "-81234567890");
  int32_t parsed = 0;
  // The result tells success from failure, and the number comes back through the second argument.
  // A parsed zero therefore still returns 1, while text that is no number returns 0.
  EXPECT_EQ(Jvx::StringToInt(CStringW(u"0"), parsed), 1);
  EXPECT_EQ(Jvx::StringToInt(CStringW(u"x"), parsed), 0);
  CStringW key(u"prefix:");
  // Position 7 is the length of "prefix:", so the narrow text is widened and appended; a smaller
  // position would overwrite part of the prefix.
  Jvx::_cstring_set(key, 7, "value", static_cast<size_t>(-1));
  EXPECT_EQ(key.Compare(u"prefix:value"), 0);
}

// Dialogs and the launcher: window texts, resource formats and the update check.
TEST_F(StringConsumer, DialogsAndLauncher) {
  CStringW title(u"Settings");
  EXPECT_EQ(title[0], u'S');
  CStringW label = title + u'!';
  label += u'?';
  EXPECT_EQ(label.Compare(u"Settings!?"), 0);
  CStringW upper = title;
  upper.MakeUpper();
  EXPECT_EQ(upper.Compare(u"SETTINGS"), 0);
  const CStringW tmpl(u"%s of %d");  // a resource text used as the format
  CStringW line;
  line.Format(tmpl.c_str(), u"Page", 3);
  EXPECT_EQ(line.Compare(u"Page of 3"), 0);
  CStringW range;
  range = line.Left(4);
  EXPECT_EQ(range.Compare(u"Page"), 0);
  // "Page of " takes positions 0 to 7, so the number begins at 8 and substr without a count runs
  // to the end.
  EXPECT_EQ(line.substr(8), u"3");

  CStringA version("1.2.3");
  // This is text order, not version order: the third byte decides, '1' before '2', so 1.10 sorts
  // ahead of 1.2.3. Do not use it to tell which release is newer.
  EXPECT_TRUE(CStringA("1.10") < version);  // unsigned bytes up to the NUL
  EXPECT_TRUE(CStringA() < version);
  CStringA ansi;
  ansi.AssignOther(CStringW(u"Caf\u00e9"));
  EXPECT_EQ(ansi.GetCData(), "Caf\xE9");
  int64_t size = 5;
  // Empty text counts as a failed parse, not as zero. Only the result is checked here; the value
  // is checked after the successful call.
  EXPECT_EQ(Jvx::StringToInt64(CStringA(""), size), 0);
  EXPECT_EQ(Jvx::StringToInt64(CStringA("1048576"), size), 1);
  EXPECT_EQ(size, 1048576);

  // The lookup passes a bare literal. With a comparer that declares is_transparent, std::map
  // compares it with the keys directly instead of building a CStringW first.
  std::map<CStringW, int, Jvx::CStringTransparentLess> byName{{u"b", 2}, {u"a", 1}};
  EXPECT_EQ(byName.find(u"a")->second, 1);
  EXPECT_TRUE(Jvx::EMPTY_CSTR.IsEmpty() && Jvx::EMPTY_CASTR.IsEmpty());
}
