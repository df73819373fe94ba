#pragma once
// Test support for the settings window: a host-profile builder that sets option bits by getter
// name and fills the profile's lists, loaded into the global state through the profile's own
// parser, and a fixture that gives each test a fresh prefix, a global state and a capability
// word of its own.

#include <gtest/gtest.h>
#include <json/json.h>

#include <schema/SchemaSamples.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ClientRequests.h"
#include "common/JsonText.h"
#include "jvxkit/JvxStringConvert.h"
#include "jvxtest/HighContrast.h"
#include "jvxtest/MessageQueue.h"
#include "jvxtest/TempDir.h"
#include "scheduler/GlobalInfo.h"
#include "settings/DuiSettingWnd.h"

namespace settingtest {

namespace pb = ::com::vandrel::webapp::proto;
typedef Jvx::CStringT<char16_t> W;

// The plug-in's own registry key, where the window's flags and warnings live.
inline constexpr char16_t kKey[] = u"SOFTWARE\\Tovi\\OutlookPlugin";

inline W Wd(const std::string& s) {
  return Jvx::A2BT<65001, char, char16_t>(s);
}
inline std::string U8(const W& s) {
  return Jvx::A2BT<65001, char16_t, char>(s);
}

// (word 1..10, bit) of the named locks and defaults of the profile.
inline std::pair<int, int> NamedBit(const std::string& strName) {
  static const std::map<std::string, std::pair<int, int>> kNames = {
      {"IsHostVideoLocked", {4, 1}},
      {"IsParticipantsVideoLocked", {4, 2}},
      {"IsAudioOptionLocked", {4, 3}},
      {"IsJoinBeforeHostLocked", {4, 4}},
      {"IsMuteOnEntryLocked", {4, 5}},
      {"IsWatermarkLocked", {4, 8}},
      {"IsAutoRecordingLocked", {4, 9}},
      {"IsMeetingToPublicEventLocked", {4, 11}},
      {"IsAudioWatermarkLocked", {4, 12}},
      {"IsPasswordLocked", {4, 13}},
      {"IsPMIPasswordLocked", {4, 15}},
      {"IsUsePMILocked", {4, 16}},
      {"IsWaitingRoomLocked", {4, 17}},
      {"IsE2eeLocked", {4, 26}},
      {"IsAllowDenyRegionLocked", {4, 30}},
      {"IsAltHostLaunchPollLocked", {4, 39}},
      {"IsMeetingQALocked", {6, 9}},
      {"IsModerateUnmuteLocked", {8, 32}},
      {"IsHostVideoOnByDefault", {1, 36}},
      {"IsParticipantsVideoOnByDefault", {1, 37}},
      {"IsJoinBeforeHostOnByDefault", {1, 38}},
      {"IsWaitingRoomOnByDefault", {3, 9}},
      {"IsPasswordOnByDefault", {3, 16}},
      {"IsPMIPasswordOnByDefault", {3, 17}},
      {"IsE2eeOnByDefault", {3, 53}},
      {"IsAllowDenyRegionOnByDefault", {3, 62}},
      {"IsAltHostLaunchPollOnByDefault", {5, 33}},
      {"IsMeetingQAOnByDefault", {6, 8}},
  };
  const auto it = kNames.find(strName);
  if (it != kNames.end()) {
    return it->second;
  }
  // UserOption<N>Bit<M>, also with a Not prefix or a Gated suffix (the raw bit either way).
  static const std::regex kPattern("^(?:Not)?UserOption([0-9]+)Bit([0-9]+)(?:Gated)?$");
  std::smatch m;
  if (std::regex_match(strName, m, kPattern)) {
    return {std::stoi(m[1]), std::stoi(m[2])};
  }
  throw std::invalid_argument("no option bit is named " + strName);
}

class HostProfileBuilder {
 public:
  HostProfileBuilder() : m_root(Json::objectValue) {
    // The identity reaches the profile through the protobuf message only; the personal
    // meeting id is the JSON's "roomMeetingId".
    m_root["hostId"] = "host-1";
    m_root["email"] = "host@example.com";
    m_root["roomMeetingId"] = "1234567890";
  }

  // Sets (or clears) the bit behind a getter name: "UserOption3Bit47", "IsPasswordLocked".
  HostProfileBuilder& Bit(const std::string& strName, bool bOn = true) {
    const auto [nWord, nBit] = NamedBit(strName);
    const uint64_t nMask = uint64_t{1} << nBit;
    m_words[nWord - 1] = bOn ? (m_words[nWord - 1] | nMask) : (m_words[nWord - 1] & ~nMask);
    return *this;
  }
  // A whole option word (1..10) at once.
  HostProfileBuilder& Word(int nWord, uint64_t nBits) {
    m_words[nWord - 1] = nBits;
    return *this;
  }
  HostProfileBuilder& Bits(const std::vector<const char*>& vecNames) {
    for (const char* szName : vecNames) {
      Bit(szName);
    }
    return *this;
  }
  // A member of the profile JSON ("passwordRulesOption", "defaultJbhTime", ...).
  HostProfileBuilder& Key(const std::string& strKey, const Json::Value& value) {
    m_root[strKey] = value;
    return *this;
  }
  // The profile also carries the protobuf message (issue-14 sample at its base).
  HostProfileBuilder& Proto(bool bOn = true) {
    m_bProto = bOn;
    return *this;
  }
  // The signed-in-users feature of the protobuf profile.
  HostProfileBuilder& SignedInUsersFeature(bool bOn = true) {
    m_nValue11 = bOn ? 1 : 2;
    return *this;
  }
  // The account offers public telephone audio (through the protobuf profile).
  HostProfileBuilder& Pstn(bool bOn = true) {
    m_bPstn = bOn;
    return Proto();
  }
  HostProfileBuilder& TspAccounts(int nCount) {
    Json::Value accounts(Json::arrayValue);
    for (int i = 0; i < nCount; ++i) {
      accounts.append(i + 1);
    }
    m_root["tspAccounts"] = accounts;
    return *this;
  }
  HostProfileBuilder& Template(const std::string& strId, const std::string& strName, int nType) {
    Json::Value t(Json::objectValue);
    t["templateId"] = strId;
    t["templateName"] = strName;
    t["templateType"] = nType;
    m_root["meetingTemplates"].append(t);
    return *this;
  }
  HostProfileBuilder& Auth(const std::string& strId,
                           const std::string& strName,
                           int nType,
                           bool bDefault,
                           const std::string& strDomain = "") {
    Json::Value a(Json::objectValue);
    a["authId"] = strId;
    a["authName"] = strName;
    a["authType"] = nType;
    a["defaultAuth"] = bDefault;
    a["authDomain"] = strDomain;
    m_root["meetingAuths"].append(a);
    return *this;
  }
  // Lists that only the protobuf profile carries.
  HostProfileBuilder& TrackingField(const std::string& strId,
                                    const std::string& strName,
                                    const std::string& strOptions,
                                    bool bRequired,
                                    const std::string& strValue = "") {
    pb::TrackingField* p = m_extra.add_trackingfields();
    p->set_id(strId);
    p->set_trackfield(strName);
    p->set_trackvalue(strOptions);
    p->set_mtvalue(strValue);
    p->set_required(bRequired);
    return Proto();
  }
  HostProfileBuilder& SummaryPrivilege(int nId, bool bDefault) {
    pb::MeetingSummaryPrivilegeSettingItem* p = m_extra.add_meetingsummaryprivilegesettings();
    p->set_value1(nId);
    p->set_words("privilege " + std::to_string(nId));
    p->set_flag3(bDefault);
    return Proto();
  }
  HostProfileBuilder& QueryPrivilege(int nId, bool bDefault) {
    pb::MeetingQueryPrivilegeSettingItem* p = m_extra.add_meetingqueryprivilegesettings();
    p->set_value1(nId);
    p->set_words("query " + std::to_string(nId));
    p->set_flag7(bDefault);
    return Proto();
  }
  HostProfileBuilder& WaitingRoomOption(const std::string& strId, bool bDefault) {
    pb::WaitingRoomUserOption* p = m_extra.add_waitingroomuseroption();
    p->set_id(strId);
    p->set_label("label " + strId);
    p->set_flag4(bDefault);
    return Proto();
  }
  // A key-value option of the protobuf profile (its data-centre keys, for one).
  HostProfileBuilder& KeyVal(const std::string& strKey, const std::string& strValue) {
    pb::KeyValOption* p = m_extra.add_keyvaloption67();
    p->set_key(strKey);
    p->set_val(strValue);
    return Proto();
  }
  HostProfileBuilder& ScheduleFor(const std::string& strHostId,
                                  const std::string& strEmail,
                                  const std::string& strPmi = "") {
    Json::Value b(Json::objectValue);
    b["hostId"] = strHostId;
    b["email"] = strEmail;
    b["displayName"] = strEmail;
    b["pmi"] = strPmi;
    m_root["bosses"].append(b);
    return *this;
  }

  W Text() const {
    Json::Value root = m_root;
    static const char* const kWords[] = {"userOption",  "userOption2", "userOption3", "userOption4",
                                         "userOption5", "userOption6", "userOption7", "userOption8",
                                         "userOption9", "userOption10"};
    for (int i = 0; i < 10; ++i) {
      root[kWords[i]] = static_cast<Json::Int64>(m_words[i]);
    }
    if (m_bProto) {
      pb::UserProfile message = jvxtest::schema::SampleProfile();
      message.clear_trackingfields();
      message.clear_waitingroomuseroption();
      message.clear_meetingsummaryprivilegesettings();
      message.clear_meetingqueryprivilegesettings();
      message.MergeFrom(m_extra);
      // The message's own identity and words would override the JSON's.
      message.set_id(root["hostId"].asString());
      message.set_email(root["email"].asString());
      message.set_useroption7(static_cast<int64_t>(m_words[6]));
      message.set_useroption8(static_cast<int64_t>(m_words[7]));
      message.set_useroption9(static_cast<int64_t>(m_words[8]));
      message.set_useroption10(static_cast<int64_t>(m_words[9]));
      message.set_value11(m_nValue11);
      message.clear_value30();
      if (m_bPstn) {
        message.set_value30(0);
      }
      root["proto"] = jvxtest::schema::ToBase64(message);
    }
    return Wd(WriteCompactJson(root));
  }

  void LoadInto(CGlobalInfo& global) const { global.UpdateProfile(Text()); }

 private:
  Json::Value m_root;
  uint64_t m_words[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  bool m_bProto = false;
  bool m_bPstn = false;
  int32_t m_nValue11 = 2;
  pb::UserProfile m_extra;
};

// Every test: a fresh prefix, the global state, and a capability word (all bits unless set).
class SettingTest : public jvxtest::PrefixTest {
 protected:
  // Tests force the window library's high-contrast mode; each test's forcing ends with it.
  jvxtest::HighContrastGuard m_highContrast;
  // A dialog ended outside its loop leaves its wake-up in the thread's queue.
  jvxtest::ThreadQueueGuard m_queue;
  void SetUp() override {
    m_pGlobal = std::make_unique<CGlobalInfo>();
    SetCaps(~uint64_t{0});
  }
  void TearDown() override {
    SetClientCapabilitiesOverride(nullptr);
    m_pGlobal.reset();
  }
  void SetCaps(uint64_t nCaps) {
    m_nCaps = nCaps;
    SetClientCapabilitiesOverride(&m_nCaps);
  }
  void Load(const HostProfileBuilder& builder) { builder.LoadInto(*m_pGlobal); }
  // The profile of a user the signed-in user schedules for.
  void AddBoss(const W& strHostId, const HostProfileBuilder& builder) {
    auto* pBoss = new CUserProfile;
    pBoss->Parse(builder.Text());
    m_pGlobal->SetBossProfile(strHostId, pBoss);
  }
  std::unique_ptr<CDuiSettingWnd> NewWindow(const W& strMeetingKey = W(), int nReason = 0) {
    return std::make_unique<CDuiSettingWnd>(W(), strMeetingKey, HostInfo(), nReason);
  }
  static Json::Value Parse(const W& strText) {
    Json::Value root;
    EXPECT_TRUE(ParseJsonTextW(strText, root)) << U8(strText);
    return root;
  }

  std::unique_ptr<CGlobalInfo> m_pGlobal;
  uint64_t m_nCaps = 0;
};

}  // namespace settingtest
