/*
 * Drives ShellExecuteExW against associations written to the registry and checks which handler
 * starts and what arguments reach it. SetUp registers the extensions and URL schemes and creates
 * the target files; a helper program acts as the handler and writes what it received to the file
 * named by Out(). The table-driven test waits for that process, reads the file back and compares
 * it with the case, then looks at the shell log for targets that had no handler. A second fixture
 * reuses the same registrations to check the raw command line, quotes included.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "jvxtest/Cases.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"
#include "win/process.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/utf.h"

namespace fs = std::filesystem;

namespace {

// The byte count covers the terminating null and two bytes per UTF-16 unit, so "view" is stored as
// (4 + 1) * 2 = 10 bytes. A failed assertion returns from this helper alone; the calling SetUp
// goes on.
void SetString(HKEY root,
               const std::u16string& key,
               LPCWSTR name,
               const std::u16string& value,
               DWORD type = REG_SZ) {
  ASSERT_EQ(RegSetKeyValueW(root, key.c_str(), name, type, value.c_str(),
                            static_cast<DWORD>((value.size() + 1) * 2)),
            ERROR_SUCCESS);
}

// One row of the table: what is asked of the shell and what must come of it. An empty verb is
// passed as a null pointer, and "<target>" inside args stands for the full path or URL, which is
// known only at run time.
struct SAssocCase {
  std::string name;
  std::u16string verb;
  std::string target;  // a file name in the prefix, or a URL
  std::u16string params;
  // Values above 32 count as success, so the same number also decides the expected return value of
  // the call: 42 means TRUE, SE_ERR_NOASSOC (31) means FALSE.
  INT_PTR result;                 // SE_ERR_* or 42 for success
  std::vector<std::string> args;  // what the handler got ("" for the target); empty: no handler
  bool recorded;
};
std::ostream& operator<<(std::ostream& os, const SAssocCase& c) {
  return os << c.name;
}

class ShellAssociation : public jvxtest::PrefixTest,
                         public ::testing::WithParamInterface<SAssocCase> {
 protected:
  void SetUp() override {
    // The start that most of the registered commands share: quoted helper, quoted output file and
    // a 0. Whatever a template adds after it is what the handler reports back, so the word "view",
    // "open" or "url" tells which command was chosen.
    const std::u16string handler =
        u"\"" + jvxwin::Utf8ToUtf16(JVXWIN_PROC_HELPER) + u"\" \"" + Out() + u"\" 0";
    // Documents: extension -> ProgID (per user) -> verbs; the default verb is "view".
    const std::u16string cls = u"Software\\Classes\\";
    // The extension lives in the per-user hive while its ProgID lives in the machine hive, so a
    // lookup that reads one hive alone cannot get from .tdoc to a command.
    SetString(HKEY_CURRENT_USER, cls + u".tdoc", nullptr, u"Jvx.TestDoc.1");
    SetString(HKEY_LOCAL_MACHINE, cls + u"Jvx.TestDoc.1\\shell", nullptr, u"view");
    SetString(HKEY_LOCAL_MACHINE, cls + u"Jvx.TestDoc.1\\shell\\view\\command", nullptr,
              handler + u" view \"%1\"");
    // Here %1 is the target and %* takes all parameters: one "two three" arrives as the two
    // arguments one and two three.
    SetString(HKEY_LOCAL_MACHINE, cls + u"Jvx.TestDoc.1\\shell\\open\\command", nullptr,
              handler + u" open %1 %*");
    // An extension with its own command and no ProgID, written with an environment name.
    setenv("JVX_TEST_HANDLER", JVXWIN_PROC_HELPER, 1);
    // REG_EXPAND_SZ asks for the environment name to be expanded before the command runs. %2 is
    // the first parameter, so p1 p2 gives --file=<target> and p1, and p2 is dropped because no
    // placeholder takes it.
    SetString(HKEY_CURRENT_USER, cls + u".tlog\\shell\\open\\command", nullptr,
              u"\"%JVX_TEST_HANDLER%\" \"" + Out() + u"\" 0 --file=%1 %2", REG_EXPAND_SZ);
    // A URL scheme with a handler, and one that is not marked as a URL protocol.
    SetString(HKEY_CURRENT_USER, cls + u"jvxmeet", u"URL Protocol", u"");
    // This scheme has the "URL Protocol" value beside its command. jvxplain below has a command
    // but lacks that value, and its case expects the target to be recorded and no handler to run.
    SetString(HKEY_CURRENT_USER, cls + u"jvxmeet\\shell\\open\\command", nullptr,
              handler + u" url \"%1\"");
    SetString(HKEY_CURRENT_USER, cls + u"jvxplain\\shell\\open\\command", nullptr, handler);
    // The targets must exist as files. c.none has an extension with no key at all, which keeps "no
    // association" apart from "no such file".
    for (const char* name : {"a.tdoc", "b.tlog", "c.none"}) {
      jvxtest::WriteFileBytes(prefix() / name, "x");
    }
  }
  // The helper's output file. The registered commands and the code that reads the result both take
  // the path from here, so they cannot drift apart.
  std::u16string Out() const { return jvxwin::Utf8ToUtf16((prefix() / "handler.out").string()); }
};

// Runs one row: launch, collect the handler's arguments, put the real target into the expected
// ones, compare, then check the log.
TEST_P(ShellAssociation, OpensWithTheRegisteredHandler) {
  const SAssocCase& c = GetParam();
  // A colon marks a URL, which is passed unchanged; the table's file names have none and are
  // placed under the prefix. The test must look at the name before joining it.
  const bool isUrl = c.target.find(':') != std::string::npos;
  const std::string target = isUrl ? c.target : (prefix() / c.target).string();
  const std::u16string file = jvxwin::Utf8ToUtf16(target);
  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof sei;
  // Without this flag no process handle comes back, and the test could neither wait for the
  // handler nor tell that one was started.
  sei.fMask = SEE_MASK_NOCLOSEPROCESS;
  // A null verb asks for the class's default, which SetUp sets to view although an open command
  // exists too.
  sei.lpVerb = c.verb.empty() ? nullptr : c.verb.c_str();
  sei.lpFile = file.c_str();
  sei.lpParameters = c.params.c_str();
  EXPECT_EQ(ShellExecuteExW(&sei), c.result > 32 ? TRUE : FALSE);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(sei.hInstApp), c.result);

  std::vector<std::string> args;
  // With no process the list stays empty, which is what the unhandled rows expect. The wait has to
  // come before the read, or the output file could be missing or half written.
  if (sei.hProcess) {
    EXPECT_EQ(WaitForSingleObject(sei.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(sei.hProcess);
    std::istringstream in(jvxtest::ReadFileBytes(jvxwin::Utf16ToUtf8(Out())));
    for (std::string line; std::getline(in, line);) {
      // The helper's arguments are the lines in brackets: "[two three]" gives two three and "[]"
      // gives an empty argument. Other lines are skipped.
      if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        args.push_back(line.substr(1, line.size() - 2));
      }
    }
  }
  std::vector<std::string> want = c.args;
  for (std::string& a : want) {
    // 8 is the length of "<target>". The search restarts from the front after each replacement, so
    // the loop ends only as long as the target does not itself contain the marker.
    for (size_t at; (at = a.find("<target>")) != std::string::npos;) {
      a.replace(at, 8, target);
    }
  }
  EXPECT_EQ(args, want);
  EXPECT_EQ(jvxwin::ShellLog().size(), c.recorded ? 1u : 0u);
}

// The rows pair near misses. An unknown verb fails with SE_ERR_NOASSOC both with and without an
// association, while open on an unassociated file reports success and is recorded. The URL row
// holds quotes and an extra option and must still arrive as one argument. The last row's verb
// contains backslashes and must not be followed as a registry path.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    ShellAssociation,
    ::testing::Values(
        SAssocCase{"DefaultVerbOfTheProgId", u"", "a.tdoc", u"", 42, {"view", "<target>"}, false},
        SAssocCase{"OpenWithParameters",
                   u"open",
                   "a.tdoc",
                   u"one \"two three\"",
                   42,
                   {"open", "<target>", "one", "two three"},
                   false},
        SAssocCase{"ExtensionOwnCommandExpanded",
                   u"open",
                   "b.tlog",
                   u"p1 p2",
                   42,
                   {"--file=<target>", "p1"},
                   false},
        SAssocCase{"UrlIsOneArgumentWhateverItHolds",
                   u"open",
                   "jvxmeet:join?id=1\" --evil \"x",
                   u"",
                   42,
                   {"url", "<target>"},
                   false},
        SAssocCase{"UnknownVerbOfAKnownClass", u"print", "a.tdoc", u"", SE_ERR_NOASSOC, {}, false},
        SAssocCase{"NoAssociationIsRecorded", u"open", "c.none", u"", 42, {}, true},
        SAssocCase{"UnmarkedSchemeIsRecorded", u"open", "jvxplain:x", u"", 42, {}, true},
        SAssocCase{"UnknownVerbWithoutAssociation",
                   u"edit",
                   "c.none",
                   u"",
                   SE_ERR_NOASSOC,
                   {},
                   false},
        SAssocCase{"VerbCannotReachOtherKeys",
                   u"open\\command\\..",
                   "a.tdoc",
                   u"",
                   SE_ERR_NOASSOC,
                   {},
                   false}),
    jvxtest::CaseName());

// The handler's command line is its template filled in: an argument the template quotes keeps its
// quotes (a "sip:" handler reads them), unless the value needs the quoting rules itself.
class ShellHandlerLine : public ShellAssociation {};

// Uses TEST_F on a fixture that also has a parameter interface; this works because the body never
// calls GetParam.
TEST_F(ShellHandlerLine, KeepsTheTemplatesQuotesAroundAFilledArgument) {
  // The first URL needs no escaping and keeps the template's plain quotes. The second contains a
  // quote, so a"b must appear as a\"b inside them.
  struct {
    const char* szUrl;
    const char* szTail;  // the end of the handler's command line
  } const cases[] = {
      {"jvxmeet:join?id=1", " 0 url \"jvxmeet:join?id=1\""},
      {"jvxmeet:a\"b", " 0 url \"jvxmeet:a\\\"b\""},
  };
  for (const auto& c : cases) {
    const std::u16string file = jvxwin::Utf8ToUtf16(c.szUrl);
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof sei;
    sei.fMask = SEE_MASK_NOCLOSEPROCESS;
    sei.lpFile = file.c_str();
    ASSERT_TRUE(ShellExecuteExW(&sei)) << c.szUrl;
    ASSERT_NE(sei.hProcess, nullptr);
    EXPECT_EQ(WaitForSingleObject(sei.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(sei.hProcess);
    // The helper also leaves its unparsed command line beside the output file. Both rounds use the
    // same file, so the wait above must finish before it is read.
    const std::string line = jvxtest::ReadFileBytes(jvxwin::Utf16ToUtf8(Out()) + ".line");
    const std::string tail = c.szTail;
    // Guards the subtraction below: with a line shorter than the tail the unsigned difference
    // would wrap.
    ASSERT_GE(line.size(), tail.size()) << line;
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    // rfind with position 0 tests for a prefix: the line must begin with the quoted helper
    // followed by the opening quote of the output path.
    EXPECT_EQ(line.rfind("\"" JVXWIN_PROC_HELPER "\" \"", 0), 0u) << line;
  }
}

}  // namespace
