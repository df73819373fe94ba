/*
 * Checks message formatting from template strings and from the system's own table, in wide and
 * narrow form. Two variadic helpers pass their arguments on as a va_list, let the call allocate
 * the result, copy it out and free it, so most tests only compare text and length. The others call
 * the function directly to cover a caller's buffer, an argument array and system messages.
 */
#include <win/nls.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace {

// With the allocate flag the buffer argument is really the address of a pointer that receives the
// new buffer, hence the casts of &p; that buffer has to go back through LocalFree.
constexpr DWORD kFromString = FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER;

// As a caller with its own variadic arguments passes them.
DWORD FormatW(std::u16string& out, const char16_t* tmpl, ...) {
  va_list ap;
  va_start(ap, tmpl);
  LPWSTR p = nullptr;
  const DWORD n = FormatMessageW(kFromString, tmpl, 0, 0, reinterpret_cast<LPWSTR>(&p), 0, &ap);
  va_end(ap);
  // out is written only on success, which lets the malformed cases check that their "kept"
  // survives.
  if (n) {
    out.assign(p, n);
    EXPECT_EQ(p[n], u'\0');
  }
  // LocalFree returns null on success and for a null pointer too, so this line also serves a
  // failed call that left p null.
  EXPECT_EQ(LocalFree(p), nullptr);
  return n;
}

DWORD FormatA(std::string& out, const char* tmpl, ...) {
  va_list ap;
  va_start(ap, tmpl);
  LPSTR p = nullptr;
  const DWORD n = FormatMessageA(kFromString, tmpl, 0, 0, reinterpret_cast<LPSTR>(&p), 0, &ap);
  va_end(ap);
  if (n) {
    out.assign(p, n);
  }
  LocalFree(p);
  return n;
}

TEST(FormatMessage, InsertsTakeArgumentsByNumber) {
  std::u16string out;
  EXPECT_EQ(FormatW(out, u"%1 and %2", u"one", u"two"), 11u);
  EXPECT_EQ(out, u"one and two");
  FormatW(out, u"%2 before %1", u"one", u"two");
  EXPECT_EQ(out, u"two before one");
  // Arguments are picked by number, so the first one can be used twice with different formats: 42
  // and then +42.
  FormatW(out, u"%1!d! items, %2!04x!, %1!+d!", 42, 255);
  EXPECT_EQ(out, u"42 items, 00ff, +42");
  // In a wide template S takes a narrow string; -5 pads on the right and 5 on the left.
  FormatW(out, u"[%1!-5s!|%2!5S!]", u"ab", "cd");
  EXPECT_EQ(out, u"[ab   |   cd]");
  FormatW(out, u"%1!.2s!", u"abcdef");
  EXPECT_EQ(out, u"ab");
  FormatW(out, u"%1", static_cast<const char16_t*>(nullptr));
  EXPECT_EQ(out, u"(null)");
}

TEST(FormatMessage, Escapes) {
  std::u16string out;
  // %n gives CR LF, %. and %! give the bare character, and %0 ends the message, dropping what
  // follows.
  FormatW(out, u"100%% sure%n%.%!% end%0ignored");
  EXPECT_EQ(out, u"100% sure\r\n.! end");
}

TEST(FormatMessage, MalformedTemplatesFail) {
  // In order: a lone percent sign at the end, a format that is not closed, an empty format and an
  // unknown conversion.
  for (const char16_t* tmpl : {u"50%", u"%1!d", u"%1!!", u"%1!q!"}) {
    std::u16string out = u"kept";
    SetLastError(0);
    EXPECT_EQ(FormatW(out, tmpl, 1), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(out, u"kept");
  }
}

TEST(FormatMessage, NarrowFormAndArgumentArray) {
  std::string out;
  EXPECT_EQ(FormatA(out, "%1=%2!u!", "key", 7u), 5u);
  EXPECT_EQ(out, "key=7");

  // Each element is one pointer-sized slot holding either a pointer or a number; the array flag
  // makes the call read it in place of a va_list.
  const DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(u"x"), 3};
  char16_t buf[16];
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, u"%1:%2!d!",
                           0, 0, buf, 16, reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args))),
            3u);
  EXPECT_EQ(std::u16string(buf), u"x:3");
}

TEST(FormatMessage, CallerBufferAndIgnoredInserts) {
  char16_t buf[8];
  SetLastError(0);
  // Four characters need five units with the NUL, so a size of 4 is too small.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, u"abcd", 0,
                           0, buf, 4, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, u"<%1>", 0,
                           0, buf, 8, nullptr),
            4u);
  EXPECT_EQ(std::u16string(buf), u"<%1>");
}

TEST(FormatMessage, SystemMessages) {
  LPWSTR p = nullptr;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                     ERROR_FILE_NOT_FOUND, 0, reinterpret_cast<LPWSTR>(&p), 0, nullptr);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::u16string(p, n), u"The system cannot find the file specified.\r\n");
  LocalFree(p);
  SetLastError(0);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                           0x7FFF, 0, reinterpret_cast<LPWSTR>(&p), 0, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
}

}  // namespace
