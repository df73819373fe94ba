/*
 * Checks how command lines are parsed, built, copied and merged, comparing the joined UTF-16 text
 * with the switches and arguments looked up from it. Objects start without a program and are
 * filled either by ParseFromString or by the Append calls. Parsing folds switch names to lower
 * case and lookups do the same, while appended names stay as spelled. The last test also sets and
 * clears the process-wide instance, which must be unset when that test begins.
 */
#include <gtest/gtest.h>

#include <string>

#include "jvxkit/JvxCommandLine.h"

using Jvx::CommandLine;

TEST(CommandLine, ParsesProgramSwitchesAndArguments) {
  CommandLine cl(CommandLine::NO_PROGRAM);
  // The prefixes --, - and / all start a switch. A bare -- ends the switches and is itself
  // dropped, so --z counts as an argument and the switch count stays at 3. Outer blanks are cut
  // from the stored text.
  cl.ParseFromString(u"  prog.exe --Foo=Bar -x /y=1 plain -- --z  ");
  EXPECT_EQ(cl.command_line_string(), u"prog.exe --Foo=Bar -x /y=1 plain -- --z");
  EXPECT_EQ(cl.GetProgram().value(), Jvx::CStringW(u"prog.exe"));
  EXPECT_EQ(cl.GetSwitchCount(), 3u);
  EXPECT_EQ(cl.GetSwitchValueNative("foo"), u"Bar");
  EXPECT_EQ(cl.GetSwitchValueNative("FOO"), u"Bar");
  EXPECT_TRUE(cl.HasSwitch("x"));
  EXPECT_EQ(cl.GetSwitchValueNative("x"), u"");
  EXPECT_EQ(cl.GetSwitchValueASCII("y"), "1");
  ASSERT_EQ(cl.args().size(), 2u);
  EXPECT_EQ(cl.args()[0], u"plain");
  EXPECT_EQ(cl.args()[1], u"--z");

  CommandLine quoted(CommandLine::NO_PROGRAM);
  quoted.ParseFromString(u"\"C:\\Program Files\\a.exe\" --k=\"v w\" --k=later \"x y\"");
  EXPECT_EQ(quoted.GetProgram().value(), Jvx::CStringW(u"C:\\Program Files\\a.exe"));
  EXPECT_EQ(quoted.GetSwitchValueNative("k"), u"later");  // the later duplicate wins
  ASSERT_EQ(quoted.args().size(), 1u);
  EXPECT_EQ(quoted.args()[0], u"x y");

  CommandLine blank(CommandLine::NO_PROGRAM);
  blank.ParseFromString(u"   ");
  EXPECT_TRUE(blank.command_line_string().empty());
  EXPECT_TRUE(blank.GetProgram().empty());
}

TEST(CommandLine, UrlHidesActionAndInitParam) {
  CommandLine withUrl(CommandLine::NO_PROGRAM);
  withUrl.ParseFromString(u"p --url=x --action=run --initparam=1");
  EXPECT_TRUE(withUrl.HasSwitch("action"));
  // Once a url switch is present, action and initparam read as empty although HasSwitch still
  // finds them.
  EXPECT_EQ(withUrl.GetSwitchValueNative("action"), u"");
  EXPECT_EQ(withUrl.GetSwitchValueNative("initparam"), u"");
  CommandLine copy(withUrl);  // the flag travels with copies
  EXPECT_EQ(copy.GetSwitchValueNative("action"), u"");
  CommandLine plain(CommandLine::NO_PROGRAM);
  plain.ParseFromString(u"p --action=run");
  EXPECT_EQ(plain.GetSwitchValueNative("action"), u"run");
}

TEST(CommandLine, BuildsWithWindowsQuoting) {
  CommandLine cl(CommandLine::NO_PROGRAM);
  cl.AppendSwitch("Foo");
  EXPECT_EQ(cl.command_line_string(), u" --Foo");
  EXPECT_FALSE(cl.HasSwitch("Foo"));  // looked up lower-cased; stored as spelled
  cl.AppendSwitchNative("k", u"a b");
  cl.AppendSwitchNative("e", u"");
  // The text starts with a blank because the program is empty, and an empty value is written
  // without an equals sign.
  EXPECT_EQ(cl.command_line_string(), u" --Foo --k=\"a b\" --e");
  EXPECT_EQ(cl.GetSwitchValueNative("k"), u"a b");

  // Only space, backslash and quote cause quoting: an empty or tab-holding argument is written
  // as it is (and does not read back as one argument).
  const struct {
    // Backslashes are doubled only in front of a quote, including the closing one: a trailing
    // backslash becomes two, while those inside a path stay single. A backslash followed by a
    // quote becomes three backslashes and the quote.
    std::u16string in, out;
    bool roundTrips;
  } args[] = {
      {u"plain", u"plain", true},
      {u"", u"", false},
      {u"a\tb", u"a\tb", false},
      {u"dir with space\\", u"\"dir with space\\\\\"", true},
      {u"D:\\dir\\file.txt", u"\"D:\\dir\\file.txt\"", true},
      {u"\"", u"\"\\\"\"", true},
      {u"a\\\"b", u"\"a\\\\\\\"b\"", true},
  };
  for (const auto& c : args) {
    CommandLine one(CommandLine::NO_PROGRAM);
    one.AppendArgNative(c.in);
    EXPECT_EQ(one.command_line_string(), u" " + c.out);
    if (c.roundTrips) {  // what we build, the platform's splitting reads back
      CommandLine back(CommandLine::NO_PROGRAM);
      // The extra word at the end shows that the quoting closes properly; a wrongly escaped quote
      // would swallow it and change the argument count.
      back.ParseFromString(u"prog" + one.command_line_string() + u" end");
      ASSERT_EQ(back.args().size(), 2u);
      EXPECT_EQ(back.args()[0], c.in);
    }
  }
  CommandLine utf8(CommandLine::NO_PROGRAM);
  utf8.AppendArg("\xc3\xa9");
  EXPECT_EQ(utf8.args()[0], u"\u00e9");
}

TEST(CommandLine, WrappersCopiesAndTheProcessInstance) {
  CommandLine cl(CommandLine::NO_PROGRAM);
  cl.ParseFromString(u"prog.exe x");
  // The first word of the wrapper becomes the program, and the old program moves behind it as an
  // argument.
  cl.PrependWrapper(u"gdb --args");
  EXPECT_EQ(cl.GetProgram().value(), Jvx::CStringW(u"gdb"));
  EXPECT_EQ(cl.command_line_string(), u"gdb --args prog.exe x");

  CommandLine src(CommandLine::NO_PROGRAM);
  src.ParseFromString(u"p --a=1 --b=2");
  CommandLine dst(CommandLine::NO_PROGRAM);
  // The lookup ignores case but the copy takes the spelling given here, hence --A. The name c is
  // absent from the source and is skipped.
  const char* const names[] = {"A", "c"};
  dst.CopySwitchesFrom(src, names, 2);
  EXPECT_EQ(dst.command_line_string(), u" --A=1");

  CommandLine merged(CommandLine::NO_PROGRAM);
  // The flag makes the program come along with the switches.
  merged.AppendArguments(src, true);
  EXPECT_EQ(merged.GetProgram().value(), Jvx::CStringW(u"p"));
  EXPECT_EQ(merged.GetSwitchValueNative("b"), u"2");
  EXPECT_TRUE(merged.args().empty());

  EXPECT_EQ(CommandLine::ForCurrentProcess(), nullptr);
  CommandLine::Init(u"me.exe --logdir=C:\\logs");
  ASSERT_NE(CommandLine::ForCurrentProcess(), nullptr);
  EXPECT_EQ(CommandLine::ForCurrentProcess()->GetSwitchValueNative("logdir"), u"C:\\logs");
  // Clears the global instance so that later tests find it unset again.
  CommandLine::Reset();
  EXPECT_EQ(CommandLine::ForCurrentProcess(), nullptr);
}
