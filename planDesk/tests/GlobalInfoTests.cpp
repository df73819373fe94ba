// The global state on a prefix of its own: profile and pac texts, the cache files, the client
// version questions and the registry preferences.

#include <gtest/gtest.h>

#include <schema/SchemaSamples.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <win/gdiplus.h>
#include <win/utf.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "common/AtomicFile.h"
#include "common/HostInfo.h"
#include "common/JsonText.h"
#include "common/PacAccountList.h"
#include "common/PathApi.h"
#include "common/RegSettings.h"
#include "jvxkit/JvxStringConvert.h"
#include "jvxtest/TempDir.h"
#include "meetingclient/TestClient.h"
#include "scheduler/CoreSeams.h"
#include "scheduler/GlobalInfo.h"
#include "scheduler/SharedFunctions.h"

namespace pb = ::com::vandrel::webapp::proto;
using W = Jvx::CStringT<char16_t>;
namespace fs = std::filesystem;

namespace {

// 65001 is the UTF-8 code page, so the narrow literals of the tests, \xC3\xA9 among them, are read
// as UTF-8.
W Wide(const std::string& s) {
  return Jvx::A2BT<65001, char, char16_t>(s);
}

// The result is built from a C string and so ends at the first zero character.
std::string Narrow(const W& s) {
  return std::string(Jvx::A2BT<65001, char16_t, char>(s).c_str());
}

// Asks for the path on each call, so the result belongs to the prefix in force at that moment. The
// path comes back in Windows form and has to pass through NativePath before std::filesystem can
// use it.
fs::path DataFile(const char16_t* szName) {
  char16_t szPath[MAX_PATH] = {0};
  EXPECT_NE(0, GetPluginAppDataPath(szName, szPath));
  return fs::path(jvxwin::NativePath(szPath));
}

// A file that cannot be opened reads as an empty string, without a failure. A test that looks for
// the absence of a text therefore has to assert first that the file was written.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Binary mode keeps the bytes as given, marks and line ends included. The stream closes on return,
// so the file is complete before the code under test opens it.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

W PacText() {
  return Wide(jvxtest::schema::SamplePacResponseText());
}

class GlobalInfoTest : public jvxtest::PrefixTest {
 protected:
  void SetUp() override { m_pGlobal = std::make_unique<CGlobalInfo>(); }
  // The object is destroyed while the product type chosen by the test still holds, because its
  // destructor acts on that type. Only then does the type go back to 0, so the next test does not
  // inherit it.
  void TearDown() override {
    m_pGlobal.reset();
    SetPluginProductType(0);
  }
  // A failed ASSERT in a helper leaves the helper only. The test itself goes on, and its later
  // failures then follow from the missing client.
  void InstallClient(const char* szVersion) {
    toviclient::CInstallOptions options;
    options.strClientVersion = szVersion;
    ASSERT_TRUE(toviclient::testing::InstallSignedClient(options).bOk) << szVersion;
  }
  std::unique_ptr<CGlobalInfo> m_pGlobal;
};

}  // namespace

// The pac belongs to the account of the profile, so a changed profile text must drop both the text
// and the parsed accounts. The comparison is exact: "tovi.com" and "Tovi.com" differ. A first
// profile, arriving when none was there, is no change and keeps the pac.
TEST_F(GlobalInfoTest, ChangedProfileTextClearsThePac) {
  m_pGlobal->UpdatePacInfo(PacText());
  ASSERT_FALSE(m_pGlobal->GetPacInfo().IsEmpty());
  ASSERT_NE(nullptr, m_pGlobal->GetPacAccounts());

  m_pGlobal->UpdateProfile(u"{\"toviDomain\":\"https://tovi.com\"}");  // first text: kept
  EXPECT_FALSE(m_pGlobal->GetPacInfo().IsEmpty());
  m_pGlobal->UpdateProfile(u"{\"toviDomain\":\"https://tovi.com\"}");  // same text: kept
  EXPECT_FALSE(m_pGlobal->GetPacInfo().IsEmpty());
  EXPECT_NE(nullptr, m_pGlobal->GetPacAccounts());
  m_pGlobal->UpdateProfile(u"{\"toviDomain\":\"https://Tovi.com\"}");  // one letter differs
  EXPECT_TRUE(m_pGlobal->GetPacInfo().IsEmpty());
  EXPECT_EQ(nullptr, m_pGlobal->GetPacAccounts());
  EXPECT_EQ(W(u"{\"toviDomain\":\"https://Tovi.com\"}"), m_pGlobal->GetProfileText());
}

// A text that cannot be read does not leave the earlier accounts in place: the good pac taken
// first is gone after the second call, in both its forms.
TEST_F(GlobalInfoTest, FailedPacTextLeavesNoAccounts) {
  m_pGlobal->UpdatePacInfo(PacText());
  m_pGlobal->UpdatePacInfo(u"bm90IGEgcmVwbHk=");
  EXPECT_TRUE(m_pGlobal->GetPacInfo().IsEmpty());
  EXPECT_EQ(nullptr, m_pGlobal->GetPacAccounts());
}

// An empty id, the own id and an unknown id all lead to the own profile, so callers need no null
// check but also get no sign that a host is unknown. Ids are compared with their case: "BOSS" does
// not find "boss" and falls back to the own profile.
TEST_F(GlobalInfoTest, UserProfileIsNeverNull) {
  const pb::UserProfile message = jvxtest::schema::SampleProfile();
  Json::Value root(Json::objectValue);
  root["proto"] = jvxtest::schema::ToBase64(message);
  m_pGlobal->UpdateProfile(Wide(WriteCompactJson(root)));
  CUserProfile* pOwn = m_pGlobal->GetUserProfile(W());
  ASSERT_NE(nullptr, pOwn);
  EXPECT_EQ(pOwn, m_pGlobal->GetUserProfile(Wide(message.id())));
  EXPECT_EQ(pOwn, m_pGlobal->GetUserProfile(u"unknown"));
  // SetBossProfile takes ownership of the raw pointer, so the test must not delete it.
  auto* pBoss = new CUserProfile;
  m_pGlobal->SetBossProfile(u"boss", pBoss);
  EXPECT_EQ(pBoss, m_pGlobal->GetUserProfile(u"boss"));
  EXPECT_EQ(pOwn, m_pGlobal->GetUserProfile(u"BOSS"));
  m_pGlobal->SetBossProfile(u"boss", pBoss);             // the same object again is kept, not freed
  m_pGlobal->SetBossProfile(u"boss", new CUserProfile);  // a replaced one is freed (ASan sees)
  // pBoss has been freed by the replacement above and may not be read any more, hence the
  // comparison with pOwn.
  EXPECT_NE(pOwn, m_pGlobal->GetUserProfile(u"boss"));
}

// ---- alternateHosts.json ----

TEST_F(GlobalInfoTest, SaveAlternateHosts) {
  const fs::path file = DataFile(u"alternateHosts.json");
  EXPECT_FALSE(m_pGlobal->SaveAlternateHosts());  // nothing kept
  EXPECT_FALSE(fs::exists(file));

  m_pGlobal->SetAlternateHosts({{u"Ann", u"ann@example.com"},
                                {u"Ann again", u"ANN@example.com"},
                                {u"B\u00e9a", u"bea@example.com"}});
  EXPECT_TRUE(m_pGlobal->SaveAlternateHosts());  // missing file: "[]"
  // Of the two spellings of Ann's address the first is written, with its own name, so three hosts
  // give two entries. The literal is split after \xA9 because the "a" that follows would otherwise
  // be read as a further hex digit.
  EXPECT_EQ(
      "[{\"displayName\":\"Ann\",\"email\":\"ann@example.com\"},"
      "{\"displayName\":\"B\xC3\xA9"
      "a\",\"email\":\"bea@example.com\"}]\n",
      ReadBytes(file));

  // Known hosts, one differing only in case: no rewrite, still true.
  WriteBytes(file, "[ {\"email\": \"Ann@Example.com\"}, {\"email\": \"bea@example.com\"}, 5 ]");
  // The time stamp would show a rewrite even if it produced the same bytes. The spaces and the
  // stray 5 in the list serve the same end, as a rewritten list would hardly keep them.
  const auto stamp = fs::last_write_time(file);
  m_pGlobal->SetAlternateHosts({{u"Ann", u"ann@example.com"}});
  EXPECT_TRUE(m_pGlobal->SaveAlternateHosts());
  EXPECT_EQ("[ {\"email\": \"Ann@Example.com\"}, {\"email\": \"bea@example.com\"}, 5 ]",
            ReadBytes(file));
  EXPECT_EQ(stamp, fs::last_write_time(file));

  // A file that exists but holds no list is left byte for byte as it was, and the save reports
  // false. The empty file counts among these, unlike a missing one, which stands for an empty
  // list.
  for (const char* szNotAList : {"{}", "not json", ""}) {
    WriteBytes(file, szNotAList);
    m_pGlobal->SetAlternateHosts({{u"Cy", u"cy@example.com"}});
    EXPECT_FALSE(m_pGlobal->SaveAlternateHosts()) << szNotAList;
    EXPECT_EQ(szNotAList, ReadBytes(file));
  }
}

// What happens to the caller's vector depends on the file: a missing one empties it, a list
// replaces its content, and an object in place of a list leaves it alone, so the two hosts read
// before are still there at the end.
TEST_F(GlobalInfoTest, LoadAlternateHostsFromFile) {
  const fs::path file = DataFile(u"alternateHosts.json");
  std::vector<AlternateHost> hosts = {{u"old", u"old@example.com"}};
  LoadAlternateHostsFromFile(hosts);  // missing: "[]", the list emptied
  EXPECT_TRUE(hosts.empty());
  WriteBytes(file, "[{\"displayName\":\"A\",\"email\":\"a@x.y\"},\"skip\",{\"email\":\"b@x.y\"}]");
  LoadAlternateHostsFromFile(hosts);
  ASSERT_EQ(2u, hosts.size());
  EXPECT_EQ(W(u"A"), hosts[0].first);
  // The entry without a displayName is kept with an empty name, whereas the plain string "skip"
  // gives no entry at all.
  EXPECT_EQ(W(), hosts[1].first);
  EXPECT_EQ(W(u"b@x.y"), hosts[1].second);
  WriteBytes(file, "{\"not\":\"a list\"}");
  LoadAlternateHostsFromFile(hosts);
  EXPECT_EQ(2u, hosts.size());
}

// ---- userSetting.json ----

TEST_F(GlobalInfoTest, UserSettingFileRoundTrip) {
  const fs::path file = DataFile(u"userSetting.json");
  m_pGlobal->UpdateProfile(u"{\"toviDomain\":\"https://tovi.com\",\"trashCanLink\":\"\u00e9\"}");
  m_pGlobal->UpdatePacInfo(PacText());
  ASSERT_TRUE(m_pGlobal->SaveUserSettingFile());
  const std::string strBytes = ReadBytes(file);
  // The pac text is sealed (a fresh nonce each time), so the members are compared one by one.
  Json::Value written;
  ASSERT_TRUE(ParseJsonTextW(Wide(strBytes), written));
  // jsoncpp returns member names in sorted order, so the list can be compared directly. "pac"
  // stays in the file as an empty string and the sealed text has a member of its own.
  EXPECT_EQ((std::vector<std::string>{"pac", "pacProtected", "profile"}), written.getMemberNames());
  EXPECT_EQ("", written["pac"].asString());
  EXPECT_EQ("{\"toviDomain\":\"https://tovi.com\",\"trashCanLink\":\"\xC3\xA9\"}",
            written["profile"].asString());
  EXPECT_NE('\xEF', strBytes[0]);  // no byte-order mark
  EXPECT_EQ(0u, strBytes.find("{\"pac\":\""));

  // The old object is gone before the new one is built. A plain assignment from make_unique would
  // construct the new one first and have both alive for a moment.
  CGlobalInfo* pFirst = m_pGlobal.release();
  delete pFirst;
  m_pGlobal = std::make_unique<CGlobalInfo>();
  m_pGlobal->LoadUserSettingFile();
  // The sealed text opens again to exactly the text that went in.
  EXPECT_EQ(PacText(), m_pGlobal->GetPacInfo());
  EXPECT_EQ(W(u"{\"toviDomain\":\"https://tovi.com\",\"trashCanLink\":\"\u00e9\"}"),
            m_pGlobal->GetProfileText());
  EXPECT_NE(nullptr, m_pGlobal->GetPacAccounts());
}

// A member whose name holds a credential word, in any letter case and at any depth, is left out
// of the kept profile; the password rules the profile is read for stay, as do other members
// read back, inside kept objects and arrays too.
TEST_F(GlobalInfoTest, TheKeptProfileLeavesOutEveryMemberNamedLikeACredential) {
  const char* const kWords[] = {"token", "key", "secret", "password", "credential"};
  std::vector<std::string> vecDropped;
  // Each word gives four names; for "token" they are token, sessionToken, api_TOKEN and Tokens.
  // This covers the bare word, the word at the end, another letter case and a suffix, twenty names
  // in all.
  for (const char* szWord : kWords) {
    std::string strUpper = szWord;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : strUpper) {
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string strCapital = szWord;
    strCapital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(strCapital[0])));
    vecDropped.push_back(szWord);
    vecDropped.push_back("session" + strCapital);
    vecDropped.push_back("api_" + strUpper);
    vecDropped.push_back(strCapital + "s");
  }
  // Four of these names contain "password" and would fall to the word rule, yet the profile is
  // read for them. They must stay exempt when the rule is changed.
  const std::vector<std::string> vecKept = {
      "passwordRulesOption",        "passwordMinLength", "passwordConsecutiveLength",
      "useRandomPasswordByDefault", "userOption3",       "email"};
  Json::Value profile(Json::objectValue);
  Json::Value nested(Json::objectValue);
  for (const std::string& strName : vecDropped) {
    // The two prefixes tell in the report whether a value got through at the top or from inside a
    // kept member.
    profile[strName] = "SECRET-" + strName;
    nested[strName] = "NESTED-" + strName;
  }
  for (const std::string& strName : vecKept) {
    profile[strName] = 7;
  }
  nested["upgradeLink"] = "kept";
  profile["upgradeInfo"] = nested;
  // The nested object is used twice, each time with a harmless member that is read from that
  // place: upgradeLink in upgradeInfo, email in an entry of bosses. Its survival shows that the
  // container was cleaned and not dropped as a whole.
  nested.removeMember("upgradeLink");
  nested["email"] = "kept";
  profile["bosses"].append(nested);
  m_pGlobal->UpdateProfile(Wide(WriteCompactJson(profile)));
  ASSERT_TRUE(m_pGlobal->SaveUserSettingFile());
  const std::string strBytes = ReadBytes(DataFile(u"userSetting.json"));
  for (const std::string& strName : vecDropped) {
    EXPECT_EQ(std::string::npos, strBytes.find("SECRET-" + strName)) << strName;
    EXPECT_EQ(std::string::npos, strBytes.find("NESTED-" + strName)) << strName;
  }
  Json::Value kept;
  // Read from the object that did the saving, so this also checks the text held in memory.
  ASSERT_TRUE(ParseJsonTextW(m_pGlobal->GetProfileText(), kept));
  for (const std::string& strName : vecKept) {
    EXPECT_EQ(7, kept[strName].asInt()) << strName;
  }
  EXPECT_EQ("kept", kept["upgradeInfo"]["upgradeLink"].asString());
  EXPECT_EQ("kept", kept["bosses"][0]["email"].asString());
}

// Only the members the profile's readers look up are kept: a credential under any other name,
// at the top or inside a kept member, reaches no file; what is read back stays, the count of
// the accounts included.
TEST_F(GlobalInfoTest, TheKeptProfileHoldsOnlyTheMembersReadBackFromIt) {
  // None of these names contains one of the five words of the test above, so a rule that looks for
  // words would let them through. They are left out because no reader asks for them.
  const std::vector<std::pair<std::string, std::string>> vecCredentials = {
      {"passwd", "PASSWD-1"},
      {"pwd", "PWD-2"},
      {"authorization", "Bearer AUTH-3"},
      {"sessionId", "SESS-4"},
      {"jwt", "JWT-5"},
      {"cookie", "COOKIE-6"},
      {"pin", "PIN-7"},
      {"Authorization", "Bearer AUTH-8"}};
  Json::Value profile(Json::objectValue);
  for (const auto& [strName, strValue] : vecCredentials) {
    profile[strName] = strValue;
  }
  profile["userOption3"] = 512;
  profile["passwordMinLength"] = 6;
  profile["upgradeInfo"]["upgradeLink"] = "https://tovi.com/upgrade";
  profile["upgradeInfo"]["jwt"] = "NESTED-JWT-9";
  Json::Value account(Json::objectValue);
  account["pin"] = "NESTED-PIN-10";
  account["cookie"] = "NESTED-COOKIE-11";
  profile["tspAccounts"].append(account);
  // The same account twice: its members may not reach the file, but the number of entries has to,
  // since GetTspAccountCount must still give 2 after loading.
  profile["tspAccounts"].append(account);
  profile["login"]["name"] = "NESTED-UNREAD-12";
  m_pGlobal->UpdateProfile(Wide(WriteCompactJson(profile)));
  ASSERT_TRUE(m_pGlobal->SaveUserSettingFile());

  const std::string strBytes = ReadBytes(DataFile(u"userSetting.json"));
  for (const auto& [strName, strValue] : vecCredentials) {
    EXPECT_EQ(std::string::npos, strBytes.find(strValue)) << strName;
  }
  // The profile is a string inside the outer JSON, so its quotes are escaped in the file. The name
  // login is therefore searched for with a backslash before each quote; without them the search
  // could not match.
  for (const char* szNested :
       {"NESTED-JWT-9", "NESTED-PIN-10", "NESTED-COOKIE-11", "NESTED-UNREAD-12", "\\\"login\\\""}) {
    EXPECT_EQ(std::string::npos, strBytes.find(szNested)) << szNested << "\n" << strBytes;
  }

  // A new object is loaded from the file, so the checks below see what was written and not what
  // the first object still held.
  m_pGlobal = std::make_unique<CGlobalInfo>();
  m_pGlobal->LoadUserSettingFile();
  Json::Value kept;
  ASSERT_TRUE(ParseJsonTextW(m_pGlobal->GetProfileText(), kept));
  EXPECT_EQ(512, kept["userOption3"].asInt());
  EXPECT_EQ(6, kept["passwordMinLength"].asInt());
  EXPECT_EQ("https://tovi.com/upgrade", kept["upgradeInfo"]["upgradeLink"].asString());
  EXPECT_EQ(2u, kept["tspAccounts"].size());
  EXPECT_EQ(2, m_pGlobal->GetUserProfile(W())->GetTspAccountCount());
}

// The names the profile's readers look up while the global state takes a profile and its users
// are read from it.
std::set<std::string> NamesLookedUp(CGlobalInfo& global, const Json::Value& profile) {
  std::set<std::string> names;
  // Installed before UpdateProfile, so that names looked up while the profile is being taken are
  // recorded too. The recorder holds a reference to the local set and must be replaced by the old
  // one before this function returns.
  const ProfileLookupRecorder old =
      SetProfileLookupRecorder([&](const char* szName) { names.insert(szName); });
  global.UpdateProfile(Wide(WriteCompactJson(profile)));
  if (CUserProfile* pProfile = global.GetUserProfile(W())) {
    std::vector<HostInfo> vecUsers;
    // These calls reach readers that UpdateProfile alone may not: the list of users, the search by
    // address, and the profile of each user found. A new reader of the profile has to be called
    // here as well for its names to be covered.
    pProfile->ParseUserList(vecUsers);
    HostInfo host;
    pProfile->LookupUsersByEmail(u"boss@example.com", host);
    for (const HostInfo& user : vecUsers) {
      global.GetUserProfile(user.hostId);
    }
  }
  SetProfileLookupRecorder(old);
  return names;
}

// Every member a reader of the profile looks up is kept when the profile is cached and read
// back: a reader that comes to look up another member fails here until the member is kept.
// The profile offered holds every name looked up so far, as a list of one entry and as an
// object that hold every name in turn, until no reader looks up a new one.
TEST_F(GlobalInfoTest, EveryMemberTheReadersLookUpIsKeptAcrossSaveAndLoad) {
  std::set<std::string> names = NamesLookedUp(*m_pGlobal, Json::Value(Json::objectValue));
  // Repeats until a whole round adds no name. An empty profile reveals the names asked for at the
  // top; once those hold entries, readers go into them and ask for further names, which are
  // offered in the next round.
  for (size_t nBefore = 0; nBefore != names.size();) {
    nBefore = names.size();
    // Each name is offered both as a list and as an object, since a reader that expects one form
    // does not go into the other, and its nested lookups would stay unseen.
    for (const bool bList : {true, false}) {
      Json::Value entry(Json::objectValue);
      for (const std::string& strName : names) {
        entry[strName] = "1";
      }
      // These two replace the "1" filled in above. The address has to be the one NamesLookedUp
      // searches for, otherwise the search would find nobody and the readers behind it would not
      // run.
      entry["hostId"] = "h-boss";
      entry["email"] = "boss@example.com";
      Json::Value profile(Json::objectValue);
      for (const std::string& strName : names) {
        if (bList) {
          profile[strName].append(entry);
        } else {
          profile[strName] = entry;
        }
      }
      // A list or an object is no encoded message, so "proto" is taken out here and excused in the
      // last check. The tests on the kept message cover it.
      profile.removeMember("proto");
      const std::set<std::string> more = NamesLookedUp(*m_pGlobal, profile);
      names.insert(more.begin(), more.end());
    }
  }
  // Guards against a recorder that is no longer called: the set would then be empty and the final
  // loop would pass without checking anything.
  ASSERT_GT(names.size(), 20u);

  Json::Value profile(Json::objectValue);
  for (const std::string& strName : names) {
    profile[strName] = "kept";
  }
  profile.removeMember("proto");
  m_pGlobal->UpdateProfile(Wide(WriteCompactJson(profile)));
  ASSERT_TRUE(m_pGlobal->SaveUserSettingFile());
  m_pGlobal = std::make_unique<CGlobalInfo>();
  m_pGlobal->LoadUserSettingFile();
  Json::Value kept;
  ASSERT_TRUE(ParseJsonTextW(m_pGlobal->GetProfileText(), kept));
  for (const std::string& strName : names) {
    // Only the presence of the member is asked for. The plain string offered here need not suit
    // each reader, so its value is not compared.
    EXPECT_TRUE(strName == "proto" || kept.isMember(strName)) << strName;
  }
}

// The cached profile keeps what is read back from it and no credential, in a file only the
// user can read.
TEST_F(GlobalInfoTest, UserSettingFileKeepsNoCredentialAndIsPrivate) {
  const fs::path file = DataFile(u"userSetting.json");
  pb::UserProfile message;
  message.set_email("alex.morgan@example.com");
  // The credentials are put in twice, as fields of the message and as members of the JSON around
  // it, because the two are cleaned separately: members by name, fields within the decoded
  // message.
  message.set_userhostkey("HOSTKEY-913377");
  message.set_roompassword("ROOMPWD-5521");
  message.set_ewsaccesstoken("EWSTOKEN-4410");
  Json::Value profile(Json::objectValue);
  profile["userOption3"] = 512;
  profile["userHostKey"] = "HOSTKEY-913377";
  profile["accessToken"] = "ACCESSTOKEN-77";
  profile["proto"] = jvxtest::schema::ToBase64(message);
  const W strProfile = Wide(WriteCompactJson(profile));
  m_pGlobal->UpdateProfile(strProfile);
  m_pGlobal->UpdatePacInfo(PacText());
  ASSERT_TRUE(m_pGlobal->SaveUserSettingFile());

  const std::string strBytes = ReadBytes(file);
  // This search sees plain text only. A value left inside the base64 of "proto" would not be found
  // here, so the message is decoded further down and its fields are asked for one by one.
  for (const char* szSecret : {"HOSTKEY-913377", "ROOMPWD-5521", "EWSTOKEN-4410", "ACCESSTOKEN-77",
                               "userHostKey", "accessToken"}) {
    EXPECT_EQ(std::string::npos, strBytes.find(szSecret)) << szSecret;
  }
  // Exactly read and write for the owner: masking with perms::all and comparing for equality also
  // fails if the group or others have any right.
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
            fs::status(file).permissions() & fs::perms::all);
  // The audio-conference text (dial-in and access codes) is kept sealed, not in the clear.
  EXPECT_EQ(std::string::npos, strBytes.find(Narrow(PacText()))) << strBytes;
  Json::Value written;
  ASSERT_TRUE(ParseJsonTextW(Wide(strBytes), written));
  EXPECT_EQ("", written["pac"].asString());
  EXPECT_FALSE(written["pacProtected"].asString().empty());

  // Read back: the settings and the message's other fields are there.
  m_pGlobal = std::make_unique<CGlobalInfo>();
  m_pGlobal->LoadUserSettingFile();
  // The value 512 in userOption3 is what turns this on, so the setting has survived the save and
  // the load.
  EXPECT_TRUE(m_pGlobal->GetUserProfile(W())->IsWaitingRoomOnByDefault());
  EXPECT_EQ(PacText(), m_pGlobal->GetPacInfo());
  Json::Value cached;
  ASSERT_TRUE(ParseJsonTextW(m_pGlobal->GetProfileText(), cached));
  EXPECT_EQ(512, cached["userOption3"].asInt());
  pb::UserProfile kept;
  // If "proto" were missing or not base64, the empty string put in its place would still parse as
  // an empty message. The check of the address below is what catches that.
  ASSERT_TRUE(kept.ParseFromString(
      jvxtest::schema::Base64Decode(cached["proto"].asString()).value_or(std::string())));
  EXPECT_EQ("alex.morgan@example.com", kept.email());
  EXPECT_FALSE(kept.has_userhostkey());
  EXPECT_FALSE(kept.has_roompassword());
  EXPECT_FALSE(kept.has_ewsaccesstoken());

  // The same profile from the client again is the same account: its accounts stay.
  m_pGlobal->UpdateProfile(strProfile);
  EXPECT_EQ(PacText(), m_pGlobal->GetPacInfo());
}

// A field number the schema does not know may hold anything, a credential too: the kept message
// drops it, and keeps the fields it knows.
TEST_F(GlobalInfoTest, TheKeptProfileMessageDropsFieldsTheSchemaDoesNotKnow) {
  constexpr char kSecret[] = "CREDENTIAL-IN-FIELD-9999";
  pb::UserProfile message;
  message.set_email("alex.morgan@example.com");
  // Field 9999, length-delimited: tag (9999 << 3 | 2) as a varint, the length, the bytes.
  std::string strBytes = message.SerializeAsString();
  uint32_t nTag = (9999u << 3) | 2u;
  // A varint carries seven bits a byte, lowest first, with the top bit set on all but the last.
  // The tag is 79994, which gives 0xFA, 0xF0 and then 0x04 after the loop.
  while (nTag >= 0x80) {
    strBytes.push_back(static_cast<char>((nTag & 0x7F) | 0x80));
    nTag >>= 7;
  }
  strBytes.push_back(static_cast<char>(nTag));
  // The secret has 24 characters without its closing zero. That is below 128, so the length fits
  // in a single varint byte; a secret of 128 or more would need the loop above.
  strBytes.push_back(static_cast<char>(sizeof(kSecret) - 1));
  strBytes += kSecret;
  pb::UserProfile sent;
  ASSERT_TRUE(sent.ParseFromString(strBytes));
  // protobuf keeps unknown fields when it parses and writes them out again. This confirms that the
  // input really carries the secret, without which the checks below would prove nothing.
  ASSERT_NE(std::string::npos, sent.SerializeAsString().find(kSecret));  // the message carries it
  Json::Value profile(Json::objectValue);
  profile["userOption3"] = 512;
  profile["proto"] = jvxtest::schema::ToBase64(sent);
  m_pGlobal->UpdateProfile(Wide(WriteCompactJson(profile)));
  ASSERT_TRUE(m_pGlobal->SaveUserSettingFile());

  Json::Value written;
  ASSERT_TRUE(ParseJsonTextW(Wide(ReadBytes(DataFile(u"userSetting.json"))), written));
  Json::Value cached;
  ASSERT_TRUE(ParseJsonTextW(Wide(written["profile"].asString()), cached));
  // The kept message is checked as raw bytes and then again after parsing and writing, so the
  // secret is looked for in the unknown fields too.
  const std::string strKept =
      jvxtest::schema::Base64Decode(cached["proto"].asString()).value_or(std::string());
  EXPECT_EQ(std::string::npos, strKept.find(kSecret));
  pb::UserProfile kept;
  ASSERT_TRUE(kept.ParseFromString(strKept));
  EXPECT_EQ("alex.morgan@example.com", kept.email());
  EXPECT_EQ(std::string::npos, kept.SerializeAsString().find(kSecret));
  // And in memory, where the next write takes it from.
  Json::Value inMemory;
  ASSERT_TRUE(ParseJsonTextW(m_pGlobal->GetProfileText(), inMemory));
  EXPECT_EQ(cached["proto"], inMemory["proto"]);
}

// One object goes through all the forms in turn, so each later step also shows what a load leaves
// standing from the one before.
TEST_F(GlobalInfoTest, UserSettingFileForms) {
  const fs::path file = DataFile(u"userSetting.json");
  // UTF-16 with its mark.
  const std::u16string strText = u"{\"profile\":\"{\\\"userOption3\\\":512}\",\"pac\":\"x\u00e9\"}";
  std::string strBytes = "\xFF\xFE";
  // The mark FF FE announces little-endian UTF-16, so the low byte of each unit is written first.
  for (char16_t ch : strText) {
    strBytes += static_cast<char>(ch & 0xFF);
    strBytes += static_cast<char>(ch >> 8);
  }
  WriteBytes(file, strBytes);
  m_pGlobal->LoadUserSettingFile();
  EXPECT_EQ(W(u"{\"userOption3\":512}"), m_pGlobal->GetProfileText());
  EXPECT_TRUE(m_pGlobal->GetUserProfile(W())->IsWaitingRoomOnByDefault());
  EXPECT_TRUE(m_pGlobal->GetPacInfo().IsEmpty());  // "x\u00e9" is no pac text
  ASSERT_TRUE(m_pGlobal->SaveUserSettingFile());
  // The file comes back as UTF-8 without a mark. With no pac to seal there is no pacProtected
  // member, only the empty "pac".
  EXPECT_EQ("{\"pac\":\"\",\"profile\":\"{\\\"userOption3\\\":512}\"}\n", ReadBytes(file));

  // Members of another kind are ignored one by one; a text that does not parse as a whole.
  WriteBytes(file, "{\"profile\":{\"a\":1},\"pac\":\"" + Narrow(PacText()) + "\"}");
  m_pGlobal->LoadUserSettingFile();
  EXPECT_EQ(W(u"{\"userOption3\":512}"), m_pGlobal->GetProfileText());
  EXPECT_EQ(PacText(), m_pGlobal->GetPacInfo());
  // The first member is well formed, but the text breaks off after it. Nothing is taken from such
  // a file, so the profile does not become "{}".
  WriteBytes(file, "{\"profile\":\"{}\", broken");
  m_pGlobal->LoadUserSettingFile();
  EXPECT_EQ(W(u"{\"userOption3\":512}"), m_pGlobal->GetProfileText());
}

// A cache file of the older form, with the pac text in the clear, is read; the next write seals
// it. A sealed text that does not open (another user's, or changed) loses nothing else.
TEST_F(GlobalInfoTest, ClearPacOfAnOlderCacheIsSealedOnTheNextWrite) {
  const fs::path file = DataFile(u"userSetting.json");
  // The older form has just the two members and no pacProtected. The load must take the pac from
  // "pac" in that case.
  WriteBytes(file,
             "{\"pac\":\"" + Narrow(PacText()) + "\",\"profile\":\"{\\\"userOption3\\\":512}\"}");
  m_pGlobal->LoadUserSettingFile();
  ASSERT_EQ(PacText(), m_pGlobal->GetPacInfo());
  ASSERT_TRUE(m_pGlobal->SaveUserSettingFile());
  const std::string strBytes = ReadBytes(file);
  EXPECT_EQ(std::string::npos, strBytes.find(Narrow(PacText())));

  // The second load has the sealed text alone to go by, as the clear one was shown to be gone from
  // the file.
  m_pGlobal = std::make_unique<CGlobalInfo>();
  m_pGlobal->LoadUserSettingFile();
  EXPECT_EQ(PacText(), m_pGlobal->GetPacInfo());
  EXPECT_NE(nullptr, m_pGlobal->GetPacAccounts());

  Json::Value root;
  ASSERT_TRUE(ParseJsonTextW(Wide(strBytes), root));
  std::string strSealed = root["pacProtected"].asString();
  ASSERT_GT(strSealed.size(), 8u);
  // Changes one character in the middle. The choice between A and B makes sure that the new
  // character differs from the old one whatever stood there.
  strSealed[strSealed.size() / 2] = strSealed[strSealed.size() / 2] == 'A' ? 'B' : 'A';
  root["pacProtected"] = strSealed;
  WriteBytes(file, WriteCompactJson(root));
  m_pGlobal = std::make_unique<CGlobalInfo>();
  m_pGlobal->LoadUserSettingFile();
  // The pac is lost, both the text and the accounts, but the profile from the same file is still
  // taken.
  EXPECT_TRUE(m_pGlobal->GetPacInfo().IsEmpty());
  EXPECT_EQ(nullptr, m_pGlobal->GetPacAccounts());
  EXPECT_EQ(W(u"{\"userOption3\":512}"), m_pGlobal->GetProfileText());
}

// Accounts that cannot be sealed (an unusable key) are left out; the profile is written all the
// same, never an older one left in place.
TEST_F(GlobalInfoTest, AccountsThatCannotBeSealedLeaveTheNewProfileWithoutThem) {
  const fs::path file = DataFile(u"userSetting.json");
  m_pGlobal->UpdateProfile(u"{\"toviDomain\":\"first\"}");
  ASSERT_TRUE(m_pGlobal->SaveUserSettingFile());
  // The key lies in a folder beside the one that holds the data file, both under the same parent.
  // Five bytes written in its place make it unusable, and sealing then fails.
  const fs::path keyFolder = file.parent_path().parent_path() / "DataProtection";
  fs::create_directories(keyFolder);
  WriteBytes(keyFolder / "userKey", "12345");
  m_pGlobal->UpdateProfile(u"{\"toviDomain\":\"second\"}");
  m_pGlobal->UpdatePacInfo(PacText());
  EXPECT_FALSE(m_pGlobal->SaveUserSettingFile());  // the accounts are not kept
  Json::Value written;
  ASSERT_TRUE(ParseJsonTextW(Wide(ReadBytes(file)), written));
  // No pacProtected member appears, not even an empty one, and "pac" is empty: the accounts must
  // not fall back to clear text when sealing fails.
  EXPECT_EQ((std::vector<std::string>{"pac", "profile"}), written.getMemberNames());
  EXPECT_EQ("", written["pac"].asString());
  EXPECT_EQ("{\"toviDomain\":\"second\"}", written["profile"].asString());
  EXPECT_EQ(std::string::npos, ReadBytes(file).find(Narrow(PacText())));
}

TEST_F(GlobalInfoTest, KilledWriterLeavesTheOldOrTheNewFile) {
  const fs::path file = DataFile(u"userSetting.json");
  const std::string strOld = "{\"pac\":\"\",\"profile\":\"old\"}\n";
  WriteBytes(file, strOld);
  // 8 MiB of one letter: large enough that a write takes a while and the kill can fall into the
  // middle of it, and easy to tell from the old text.
  const std::string strNew(8 << 20, 'n');
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child writes in an endless loop and does not get back into the test framework, so it
  // cannot run or report tests a second time. It ends by the signal below.
  if (pid == 0) {
    const std::u16string strPath = Wide(file.string()).c_str();
    for (;;) {
      WriteFileReplacing(strPath.c_str(), strNew);
    }
  }
  // Kill it while a temporary file of it exists (bounded wait).
  bool bSeen = false;
  // At most 2000 looks with a millisecond of sleep after each one that finds nothing, so a writer
  // that makes no temporary file fails the test after some seconds and does not hang it.
  for (int i = 0; i < 2000 && !bSeen; ++i) {
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
      // rfind with position 0 asks whether the name starts with this text; what follows "tmp" does
      // not matter.
      if (entry.path().filename().string().rfind("userSetting.json.tmp", 0) == 0) {
        bSeen = true;
      }
    }
    if (!bSeen) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // SIGKILL cannot be caught, so the child has no chance to finish or clean up, which is the state
  // the test is about.
  kill(pid, SIGKILL);
  int nStatus = 0;
  // Waits until the child is really gone. Without this the file could still change while it is
  // read below, and a zombie process would remain.
  waitpid(pid, &nStatus, 0);
  EXPECT_TRUE(bSeen);
  const std::string strNow = ReadBytes(file);
  // Either text is right, depending on whether a replacement was completed before the kill; a
  // mixture or a shortened text is not. The size is printed because the content may be 8 MiB long.
  EXPECT_TRUE(strNow == strOld || strNow == strNew) << strNow.size();
}

// ---- the meeting client's version ----

TEST_F(GlobalInfoTest, ProtocolVersionByClient) {
  EXPECT_EQ(0, m_pGlobal->GetProtocolVersion());
  InstallClient("3.4.0.0");
  EXPECT_EQ(1, m_pGlobal->GetProtocolVersion());
  InstallClient("7.2.0.100");
  EXPECT_EQ(2, m_pGlobal->GetProtocolVersion());
}

TEST_F(GlobalInfoTest, ClientAndProfileQuestions) {
  const struct {
    const char* szVersion;
    const char* szProfile;
    bool bRecurrence;
    bool bOption37;
    bool bScheduleFor;
  } kCases[] = {
      {nullptr, R"({"userOption6":8388608,"userOption3":137438953472,"bosses":[{}]})", false, false,
       true},
      {"5.6.1.0", R"({"userOption6":8388608,"userOption3":137438953472,"bosses":[{}]})", false,
       true, true},
      {"5.6.0.0", R"({"userOption3":0,"bosses":[]})", false, false, false},
      {"5.10.0.0", R"({"userOption6":8388608,"bosses":[{"hostId":"b"}]})", true, false, false},
      {"5.10.0.0", R"({"userOption6":0})", false, false, false},
      {"7.2.0.0", R"({"userOption6":8388608,"userOption3":137438953472})", true, true, false},
  };
  for (const auto& c : kCases) {
    // A prefix for each row, so that a client installed for one row is not found by the next.
    jvxtest::TempPrefix prefix;
    CGlobalInfo* pOld = m_pGlobal.release();
    delete pOld;
    m_pGlobal = std::make_unique<CGlobalInfo>();
    if (c.szVersion) {
      InstallClient(c.szVersion);
    }
    m_pGlobal->UpdateProfile(Wide(c.szProfile));
    const std::string strName = std::string(c.szVersion ? c.szVersion : "none") + " " + c.szProfile;
    EXPECT_EQ(c.bRecurrence, m_pGlobal->IsSupportToviRecurrence()) << strName;
    EXPECT_EQ(c.bOption37, m_pGlobal->IsOption37Enabled()) << strName;
    EXPECT_EQ(c.bScheduleFor, m_pGlobal->CanScheduleForOthers()) << strName;
    if (c.bOption37) {
      // Disabling wins over the profile: the bit and the client version are unchanged, and the
      // answer still turns to false.
      m_pGlobal->DisableOption37();
      EXPECT_FALSE(m_pGlobal->IsOption37Enabled()) << strName;
    }
    if (c.bScheduleFor) {
      // Once a host's profile has been set the answer becomes false, though the bosses list in the
      // profile is the same as before.
      m_pGlobal->SetBossProfile(u"b", new CUserProfile);
      EXPECT_FALSE(m_pGlobal->CanScheduleForOthers()) << strName;
    }
    // Destroyed while the row's own prefix still exists; the prefix goes at the end of the loop
    // body. The object built after the loop belongs to the fixture's prefix again.
    m_pGlobal.reset();
  }
  m_pGlobal = std::make_unique<CGlobalInfo>();
}

// ---- registry preferences ----

TEST_F(GlobalInfoTest, PutInvitationAtTheTopAndShowSetting) {
  const char16_t* const kOutlook = u"SOFTWARE\\Tovi\\OutlookPlugin";
  const char16_t* const kNotes = u"SOFTWARE\\Tovi\\NotesPlugin";
  for (int nProduct : {0, 1}) {
    jvxtest::TempPrefix prefix;
    SetPluginProductType(nProduct);
    EXPECT_FALSE(GetPutInvitationAtTheTop());
    EXPECT_TRUE(GetShowSettingFlag());  // missing means on
    SetPutInvitationAtTheTop(true);
    // Starts at 7 so that the comparison with 1 cannot pass on a value that was not read.
    DWORD dwValue = 7;
    ASSERT_TRUE(RegReadDWORD(HKEY_CURRENT_USER, kOutlook, u"putInvitationAtTheTop", &dwValue));
    EXPECT_EQ(1u, dwValue);
    EXPECT_TRUE(GetPutInvitationAtTheTop());
    // Any value but zero counts as on here. For showSetting below it is otherwise: 2 means off,
    // just as 0 does.
    RegWriteDWORD(HKEY_CURRENT_USER, kOutlook, u"putInvitationAtTheTop", 2);
    EXPECT_TRUE(GetPutInvitationAtTheTop());
    SetPutInvitationAtTheTop(false);
    EXPECT_FALSE(GetPutInvitationAtTheTop());

    const char16_t* szKey = nProduct == 0 ? kOutlook : kNotes;
    const char16_t* szOther = nProduct == 0 ? kNotes : kOutlook;
    for (DWORD dw : {0u, 2u}) {
      RegWriteDWORD(HKEY_CURRENT_USER, szKey, u"showSetting", dw);
      EXPECT_FALSE(GetShowSettingFlag()) << nProduct << " " << dw;
    }
    SetShowSettingFlag(true);
    ASSERT_TRUE(RegReadDWORD(HKEY_CURRENT_USER, szKey, u"showSetting", &dwValue));
    EXPECT_EQ(1u, dwValue);
    EXPECT_TRUE(GetShowSettingFlag());
    // The setting of one product must not show up under the key of the other.
    EXPECT_FALSE(RegReadDWORD(HKEY_CURRENT_USER, szOther, u"showSetting", &dwValue));
  }
  jvxtest::TempPrefix prefix;
  // Product type 2 is neither of the two with a key of its own: switching the setting off is not
  // stored under the Outlook key, and reading it still gives the default, on.
  SetPluginProductType(2);
  SetShowSettingFlag(false);
  DWORD dwValue = 0;
  EXPECT_FALSE(RegReadDWORD(HKEY_CURRENT_USER, kOutlook, u"showSetting", &dwValue));
  EXPECT_TRUE(GetShowSettingFlag());
}

// ---- life cycle ----

TEST_F(GlobalInfoTest, GdiplusStartedAndShutDownExceptForTheNotesHost) {
  const int nOpen = jvxwin::GdiplusOpenCount();
  m_pGlobal.reset();
  EXPECT_EQ(nOpen - 1, jvxwin::GdiplusOpenCount());
  m_pGlobal = std::make_unique<CGlobalInfo>();
  EXPECT_EQ(nOpen, jvxwin::GdiplusOpenCount());
  // The product type is looked at when the object is destroyed, so changing it after construction
  // is enough to leave GDI+ started.
  SetPluginProductType(1);
  m_pGlobal.reset();
  EXPECT_EQ(nOpen, jvxwin::GdiplusOpenCount());  // left started for the notes host
  SetPluginProductType(0);
  m_pGlobal = std::make_unique<CGlobalInfo>();
  // Constructing the object also makes it the one that g_pGlobalInfo points to.
  EXPECT_EQ(g_pGlobalInfo, m_pGlobal.get());
}

// The announcer is replaced by one that records its calls, so their order can be compared: it is
// fetched, told to stop, and then destroyed. Stopping it after its destruction would be a call on
// a dead object.
TEST_F(GlobalInfoTest, UninitWritesTheFileAndReleasesTheAnnouncer) {
  struct CRecorder : IAccNotifyCenter {
    explicit CRecorder(std::vector<std::string>& calls) : m_calls(calls) {}
    void AccNotify(const W&, bool) override { m_calls.push_back("AccNotify"); }
    void AccUninitNotification() override { m_calls.push_back("AccUninitNotification"); }
    std::vector<std::string>& m_calls;
  };
  std::vector<std::string> calls;
  CRecorder recorder(calls);
  AccNotifyCenterStatics statics;
  statics.GetInstance = [&]() -> IAccNotifyCenter* {
    calls.push_back("GetInstance");
    return &recorder;
  };
  statics.DestroyInstance = [&]() { calls.push_back("DestroyInstance"); };
  const AccNotifyCenterStatics old = SetAccNotifyCenterStatics(statics);

  m_pGlobal->UpdatePacInfo(PacText());
  m_pGlobal->Uninit();
  // Put back before the first check. The replacements refer to locals of this test, and a failed
  // ASSERT would otherwise leave them installed after those locals are gone.
  SetAccNotifyCenterStatics(old);
  EXPECT_EQ((std::vector<std::string>{"GetInstance", "AccUninitNotification", "DestroyInstance"}),
            calls);
  // Uninit frees the accounts, but the pac has to be written first, which the sealed member in the
  // file and the load into a new object confirm.
  EXPECT_EQ(nullptr, m_pGlobal->GetPacAccounts());
  Json::Value written;
  ASSERT_TRUE(ParseJsonTextW(Wide(ReadBytes(DataFile(u"userSetting.json"))), written));
  EXPECT_FALSE(written["pacProtected"].asString().empty());
  m_pGlobal = std::make_unique<CGlobalInfo>();
  m_pGlobal->LoadUserSettingFile();
  EXPECT_EQ(PacText(), m_pGlobal->GetPacInfo());
}
