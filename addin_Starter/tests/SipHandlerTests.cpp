// The "sip:" handler in-process: registration in Lync's place and back, Lync's folder, and what
// a link must look like before anything is started for it.

#include <gtest/gtest.h>

#include <win/module.h>
#include <windows.h>

#include "LauncherFixture.h"
#include "OutlookPluginSetup.h"
#include "SipHandler.h"
#include "common/RegSettings.h"

namespace launchertest {
namespace {

// Exercises the per-user registration of the launcher as "sip:" handler and the parsing of the
// links it is then started with. Registering moves Lync's command into the lyncbak value, puts the
// launcher's in its place and sets a value under both Office versions' Lync keys; unregistering
// reverses this. The same backup later tells where Lync is installed. The link tests need no
// registry: they parse a command line and then look for a meeting number in the result.
constexpr char16_t kCommandKey[] = u"SOFTWARE\\Classes\\sip\\shell\\open\\command";
constexpr char16_t kIconKey[] = u"SOFTWARE\\Classes\\sip\\DefaultIcon";
constexpr const char16_t* kLyncKeys[] = {u"Software\\Microsoft\\Office\\16.0\\Lync",
                                         u"Software\\Microsoft\\Office\\15.0\\Lync"};
constexpr char16_t kLyncCommand[] =
    u"\"C:\\Program Files\\Microsoft Office\\Root\\Office16\\lync.exe\" \"%1\"";

class SipRegistration : public LauncherPrefixTest {
 protected:
  static WString Read(const char16_t* szKey, const char16_t* szValue) {
    WString s;
    return RegReadString(HKEY_CURRENT_USER, szKey, szValue, s) ? s : WString(u"<none>");
  }
  // False both when the value is absent and when it holds another number.
  static bool HasDisabledValue(const char16_t* szKey, DWORD dwWant) {
    DWORD dw = 0;
    return RegReadDWORD(HKEY_CURRENT_USER, szKey, u"DisabledProtocolHandlerRegistrations", &dw) &&
           dw == dwWant;
  }
  // The file name is appended directly, so the folder must come with its trailing separator.
  static WString LauncherCommand() {
    WString strFolder;
    EXPECT_TRUE(GetLauncherFolder(strFolder));
    return WString(u"\"") + strFolder + u"addin_starter.exe\" \"%1\"";
  }
};

TEST_F(SipRegistration, TakesOverFromLyncKeepingItsCommand) {
  // The empty value name addresses the key's default value, where Windows looks for the command to
  // run.
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kCommandKey, u"", kLyncCommand));
  EXPECT_TRUE(IsLyncDefaultSipHandler());
  EXPECT_EQ(0, RegisterSipHandler());
  EXPECT_EQ(LauncherCommand(), Read(kCommandKey, u""));
  EXPECT_EQ(WString(kLyncCommand), Read(kCommandKey, u"lyncbak"));
  for (const char16_t* szKey : kLyncKeys) {
    EXPECT_TRUE(HasDisabledValue(szKey, 4));
  }
  // Twice: the launcher, not Lync, is the handler now; the backup keeps Lync's command.
  EXPECT_FALSE(IsLyncDefaultSipHandler());
  // Registration is refused with -1 because Lync is no longer the handler. If it ran again, the
  // launcher's own command would replace Lync's in lyncbak and the undo would have nothing to
  // restore.
  EXPECT_EQ(-1, RegisterSipHandler());
  EXPECT_EQ(WString(kLyncCommand), Read(kCommandKey, u"lyncbak"));
  EXPECT_EQ(LauncherCommand(), Read(kCommandKey, u""));
  // Undone: Lync's command again, the backup and both values gone.
  EXPECT_EQ(0, UnregisterSipHandler());
  EXPECT_EQ(WString(kLyncCommand), Read(kCommandKey, u""));
  EXPECT_EQ(WString(u"<none>"), Read(kCommandKey, u"lyncbak"));
  for (const char16_t* szKey : kLyncKeys) {
    EXPECT_FALSE(HasDisabledValue(szKey, 4));
  }
}

// Only Lync is replaced: with no handler, or with another program's, registration returns -1 and
// writes neither a backup nor the Lync values.
TEST_F(SipRegistration, WithoutLyncNothingChanges) {
  EXPECT_EQ(-1, RegisterSipHandler());  // no handler at all
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kCommandKey, u"", u"\"C:\\Other\\phone.exe\" %1"));
  EXPECT_EQ(-1, RegisterSipHandler());
  EXPECT_EQ(WString(u"<none>"), Read(kCommandKey, u"lyncbak"));
  for (const char16_t* szKey : kLyncKeys) {
    EXPECT_FALSE(HasDisabledValue(szKey, 4));
  }
}

TEST_F(SipRegistration, UndoingWithoutABackupKeepsTheCommandAndDeletesBothValues) {
  const WString strMine = LauncherCommand();
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kCommandKey, u"", strMine.c_str()));
  for (const char16_t* szKey : kLyncKeys) {
    ASSERT_TRUE(
        RegWriteDWORD(HKEY_CURRENT_USER, szKey, u"DisabledProtocolHandlerRegistrations", 4));
  }
  EXPECT_EQ(0, UnregisterSipHandler());
  EXPECT_EQ(strMine, Read(kCommandKey, u""));
  for (const char16_t* szKey : kLyncKeys) {
    DWORD dw = 0;
    // Reads the value directly, since HasDisabledValue would also answer false for a value that is
    // still there with another number.
    EXPECT_FALSE(
        RegReadDWORD(HKEY_CURRENT_USER, szKey, u"DisabledProtocolHandlerRegistrations", &dw));
  }
}

TEST_F(SipRegistration, LyncsFolderFromTheBackupElseFromTheIcon) {
  EXPECT_EQ(WString(), GetLyncExePath());
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kIconKey, u"", u"\"C:\\Office15\\LYNC.EXE\",1"));
  EXPECT_EQ(WString(u"C:\\Office15\\"), GetLyncExePath());
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kCommandKey, u"lyncbak", kLyncCommand));
  EXPECT_EQ(WString(u"C:\\Program Files\\Microsoft Office\\Root\\Office16\\"), GetLyncExePath());
  // A backup that names no Lync gives nothing, and the icon is not asked then.
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kCommandKey, u"lyncbak", u"phone.exe %1"));
  EXPECT_EQ(WString(), GetLyncExePath());
}

// One command line with the link expected from it and the meeting number expected from that link.
struct LinkCase {
  const char* name;
  const char16_t* line;
  const char16_t* link;    // null: dropped
  const char16_t* number;  // the gateway's meeting number, or empty
};
std::ostream& operator<<(std::ostream& os, const LinkCase& c) {
  return os << c.name;
}

const LinkCase kLinks[] = {
    {"GatewayQuoted", u"\"sip:123456789@lync.tovi.com\"", u"sip:123456789@lync.tovi.com",
     u"123456789"},
    {"GatewayBare", u"sip:42@lync.tovi.com", u"sip:42@lync.tovi.com", u"42"},
    {"SchemeInCapitals", u"\"SIP:42@lync.tovi.com\"", u"SIP:42@lync.tovi.com", u"42"},
    {"Contact", u"\"sip:alice@example.com\"", u"sip:alice@example.com", u""},
    {"GatewayHostInOtherCase", u"\"sip:42@LYNC.tovi.com\"", u"sip:42@LYNC.tovi.com", u""},
    {"NonDigitNumber", u"\"sip:42x@lync.tovi.com\"", u"sip:42x@lync.tovi.com", u""},
    {"EmptyNumber", u"\"sip:@lync.tovi.com\"", u"sip:@lync.tovi.com", u""},
    {"NumberWithBlank", u"\"sip:4 2@lync.tovi.com\"", u"sip:4 2@lync.tovi.com", u""},
    {"GatewayLaterInTheLink", u"\"sip:bob@example.com;x=@lync.tovi.com\"",
     u"sip:bob@example.com;x=@lync.tovi.com", u""},
    {"GatewayWithParameters", u"\"sip:42@lync.tovi.com;transport=tls\"",
     u"sip:42@lync.tovi.com;transport=tls", u"42"},
    {"GatewayHostAsPrefixOfAnother", u"\"sip:8150000001@lync.tovi.com.evil.example\"",
     u"sip:8150000001@lync.tovi.com.evil.example", u""},
    {"GatewayHostAsSuffixOfAnother", u"\"sip:42@evil-lync.tovi.com\"", u"sip:42@evil-lync.tovi.com",
     u""},
    {"GatewayHostWithPort", u"\"sip:42@lync.tovi.com:5061\"", u"sip:42@lync.tovi.com:5061", u"42"},
    {"EmbeddedQuote", u"\"sip:42@lync.tovi.com\\\" --evil\"", nullptr, nullptr},
    {"ExtraArgument", u"\"sip:42@lync.tovi.com\" /Invite", nullptr, nullptr},
    {"TwoLinks", u"sip:a@example.com sip:b@example.com", nullptr, nullptr},
    {"NotSip", u"\"https://example.com\"", nullptr, nullptr},
    {"ControlCharacter", u"\"sip:42@lync.tovi.com\t\x01\"", nullptr, nullptr},
    {"Empty", u"", nullptr, nullptr},
    {"SchemeOnly", u"\"sip\"", nullptr, nullptr},
};

class SipLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(SipLink, IsOneCleanArgumentOrDropped) {
  const LinkCase& c = GetParam();
  // Filled beforehand to prove that a dropped line also clears the output.
  WString strLink(u"left over");
  const bool bOk = ParseSipCommandLine(WString(c.line), strLink);
  EXPECT_EQ(c.link != nullptr, bOk);
  if (c.link) {
    EXPECT_EQ(WString(c.link), strLink);
    // The number is taken from the parsed link, not from the raw line, so the quotes are already
    // gone.
    EXPECT_EQ(WString(c.number), GatewayMeetingNumber(strLink));
  } else {
    EXPECT_TRUE(strLink.IsEmpty());
  }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, SipLink, ::testing::ValuesIn(kLinks), [](const auto& info) {
  return std::string(info.param.name);
});

}  // namespace
}  // namespace launchertest
