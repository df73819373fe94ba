#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <win/utf.h>

#include "LauncherRun.h"
#include "jvxtest/Cases.h"

namespace {

// Which job ran, and the line it was given.
std::string g_strJob;
std::u16string g_strLine;

int Job(const char* szName, int nResult) {
  g_strJob = szName;
  return nResult;
}

// The lambdas capture nothing and leave their traces in the globals. Their results are chosen to
// show what Run does with them: 2, 1 and -1 are expected back as exit codes, while the 7 of the
// invite and the 5 of the sip job are not.
CLauncherJobs RecordingJobs() {
  CLauncherJobs j;
  j.pfnCheckForUpdate = [](const Jvx::CStringT<char16_t>& s) {
    g_strLine = s.c_str();
    return Job("check", 2);
  };
  j.pfnLyncCheckForUpdate = [] { return Job("lyncCheck", 1); };
  j.pfnLyncInvite = [](const Jvx::CStringT<char16_t>& s) {
    g_strLine = s.c_str();
    // The cases expect 0 for an invite, so a Run that handed this 7 on would fail them.
    return Job("invite", 7);
  };
  j.pfnInstall = [] { return Job("install", 0); };
  j.pfnUninstall = [] { return Job("uninstall", 0); };
  j.pfnRegisterSipHandler = [] { return Job("registerSip", -1); };
  j.pfnUnregisterSipHandler = [] { return Job("unregisterSip", 0); };
  j.pfnHandleSipUrl = [](const Jvx::CStringT<char16_t>& s) {
    g_strLine = s.c_str();
    return Job("sip", 5);
  };
  return j;
}

// One command line with the job and exit code expected of it. The stream operator lets gtest print
// a failing case by its name instead of its bytes.
struct DispatchCase {
  const char* name;
  const char16_t* szLine;
  const char* szJob;  // "" when nothing runs
  int nExit;
  friend std::ostream& operator<<(std::ostream& os, const DispatchCase& c) { return os << c.name; }
};

class RunDispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(RunDispatch, TheFirstVerbFoundDecides) {
  const DispatchCase& c = GetParam();
  // Without this, a case in which nothing should run would still see the job of the case before
  // it.
  g_strJob.clear();
  g_strLine.clear();
  EXPECT_EQ(c.nExit, ::Run(Jvx::CStringT<char16_t>(c.szLine), RecordingJobs()));
  EXPECT_EQ(std::string(c.szJob), g_strJob);
  // Only these three jobs are given the line; for the others g_strLine stays empty.
  if (g_strJob == "check" || g_strJob == "invite" || g_strJob == "sip") {
    EXPECT_EQ(std::u16string(c.szLine), g_strLine);  // the whole line, letter case unchanged
  }
}

// "invite_and_check" shows that the order of the search decides, not the place in the line:
// /Invite stands first, yet the check runs. Verbs must match in letter case, so "/checkforupdate"
// runs nothing, whereas "sip:" is accepted in capitals too but needs the quote before it. A line
// that starts no job ends with 0.
INSTANTIATE_TEST_SUITE_P(
    Verbs,
    RunDispatch,
    ::testing::Values(
        DispatchCase{"check", u"/CheckForUpdate", "check", 2},
        DispatchCase{"forced_check", u"/CheckForceUpdate", "check", 2},
        DispatchCase{"check_with_prompt", u"/CheckForUpdate /PromptUpToDate", "check", 2},
        DispatchCase{"check_small_letters", u"/checkforupdate /PromptUpToDate", "", 0},
        DispatchCase{"verb_inside_a_word", u"x/CheckForUpdatey", "", 0},
        DispatchCase{"lync_check", u"/LyncPluginCheckForUpdate", "lyncCheck", 1},
        DispatchCase{"invite_ends_with_0", u"/Invite conv=1", "invite", 0},
        DispatchCase{"invite_and_check", u"/Invite /CheckForUpdate", "check", 2},
        DispatchCase{"install", u"/OutlookPluginInstall", "install", 0},
        DispatchCase{"uninstall", u"OutlookPluginUninstall", "uninstall", 0},
        DispatchCase{"uninstall_with_slash", u"/OutlookPluginUninstall", "uninstall", 0},
        DispatchCase{"register_sip", u"RegisterSipHandler", "registerSip", -1},
        DispatchCase{"unregister_sip", u"UnregisterSipHandler", "unregisterSip", 0},
        DispatchCase{"sip_link", u"\"sip:someone@example.test\"", "sip", 0},
        DispatchCase{"sip_link_in_capitals", u"\"SIP:Someone@Example.test\"", "sip", 0},
        DispatchCase{"sip_without_quote", u"sip:someone@example.test", "", 0},
        DispatchCase{"empty", u"", "", 0},
        DispatchCase{"unknown", u"/Whatever", "", 0}),
    jvxtest::CaseName());

// Lines a web page or a mail can make Windows pass: nothing but the sip: road may run, or nothing.
INSTANTIATE_TEST_SUITE_P(
    HostileLines,
    RunDispatch,
    ::testing::Values(
        DispatchCase{"uninstall_inside_a_link", u"\"sip:OutlookPluginUninstall@example.com\"",
                     "sip", 0},
        DispatchCase{"unregister_inside_a_link", u"\"sip:UnregisterSipHandler@example.com\"", "sip",
                     0},
        DispatchCase{"register_inside_a_link", u"\"SIP:RegisterSipHandler@example.com\"", "sip", 0},
        DispatchCase{"check_after_the_link", u"\"sip:bob@example.com\" /CheckForUpdate \"x\"",
                     "sip", 0},
        DispatchCase{"invite_inside_a_link", u"\"sip:a@b.c /Invite Host=x Contacts=y\"", "sip", 0},
        DispatchCase{"install_inside_a_link", u"\"sip:/OutlookPluginInstall\"", "sip", 0},
        DispatchCase{"link_behind_a_blank", u" \"sip:OutlookPluginUninstall@example.com\"", "", 0},
        DispatchCase{"unquoted_link_with_a_verb", u"sip:x@y.z/OutlookPluginUninstall", "", 0},
        DispatchCase{"verb_in_a_quoted_value", u"\"/Whatever OutlookPluginUninstall\"", "", 0},
        DispatchCase{"verb_glued_to_a_value", u"Host=RegisterSipHandler", "", 0},
        DispatchCase{"verb_with_a_tail", u"/CheckForUpdate=1", "", 0},
        DispatchCase{"invite_value_names_a_verb", u"/Invite Host=a Contacts=/CheckForUpdate",
                     "invite", 0},
        DispatchCase{"verb_as_its_own_quoted_argument", u"\"/OutlookPluginInstall\"", "install", 0},
        DispatchCase{"register_with_slash", u"/RegisterSipHandler", "registerSip", -1},
        DispatchCase{"unregister_with_slash", u"/UnregisterSipHandler", "unregisterSip", 0},
        DispatchCase{"verb_after_another_word", u"x /OutlookPluginInstall", "install", 0}),
    jvxtest::CaseName());

TEST(RunDispatch, AJobThisBuildLacksEndsWith0AndStopsTheSearch) {
  CLauncherJobs jobs = RecordingJobs();
  // A null entry stands for a job that is not there. The line below also holds
  // OutlookPluginUninstall as a word of its own, which starts the uninstall job when alone; that
  // g_strJob stays empty proves the search ended at /Invite instead of going on to the next verb.
  jobs.pfnLyncInvite = nullptr;
  g_strJob.clear();
  EXPECT_EQ(0, ::Run(Jvx::CStringT<char16_t>(u"/Invite OutlookPluginUninstall"), jobs));
  EXPECT_EQ("", g_strJob);
}

// A quoted program path may contain blanks, and the blanks after it are skipped, two of them in
// the second case. Quotes around the arguments are kept, which the sip: road relies on. An
// unclosed quote makes the whole line the program's name, so nothing is left.
TEST(CommandLineAfterProgram, FollowsTheWindowsRules) {
  struct {
    const char16_t* szLine;
    const char16_t* szExpected;
  } const cases[] = {
      {u"addin_Starter.exe /CheckForUpdate", u"/CheckForUpdate"},
      {u"\"C:\\Program Files\\Tovi\\addin_Starter.exe\"  /CheckForUpdate /PromptUpToDate",
       u"/CheckForUpdate /PromptUpToDate"},
      {u"\"C:\\a b\\addin_Starter.exe\" \"sip:x@y\"", u"\"sip:x@y\""},
      {u"addin_Starter.exe", u""},
      {u"\"unterminated", u""},
      {u"", u""},
  };
  for (const auto& c : cases) {
    // The expected text is wrapped in a std::u16string so that the characters are compared, not
    // two pointers. The input line is added to a failure message as UTF-8, since the cases of this
    // loop have no names.
    EXPECT_EQ(std::u16string(c.szExpected), CommandLineAfterProgram(c.szLine).c_str())
        << jvxwin::Utf16ToUtf8(c.szLine);
  }
}

}  // namespace
