/*
 * Keeps one account's settings as plain fields, ten 64-bit option words and shared containers, and
 * answers questions about them. Text enters through the parse methods; the getters then hand out
 * copies or test single bits of the option words through one private helper. The bulky parts sit
 * in copy-on-write holders, so taking one profile over into another costs little until either side
 * writes. The parsed message is shared in the same way by pointer, while the template profile is
 * left behind. The holders decide by reference count whether they may write in place, so filling a
 * profile must be finished before it is copied.
 */
#pragma once
// The parsed profile of one account: the signed-in user's, or that of a user the signed-in user
// schedules for. It is filled only by its parsers; everything else reads it through the getters.

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "jvxkit/JvxString.h"

namespace com::vandrel::webapp::proto {
// Only the name is needed here, because the profile holds the message through a shared pointer.
// Code that calls reset on that pointer must include the generated header, since the deleter is
// created there and needs the complete type.
class UserProfile;
}

typedef Jvx::CStringT<char16_t> CProfileText;

// A profile that never received these settings still returns this struct with its defaults: both
// flags false and both lists empty.
struct DialinCountrySetting {
  CProfileText hash;
  bool includedTollfree = false;
  std::vector<CProfileText> selectedCountries;
  std::vector<CProfileText> allCountries;
  bool enableIncludeTollFree = false;
};

struct DcCountries {
  CProfileText dcName;
  std::vector<CProfileText> dcCountries;
};

struct MaximumDialinCountrySetting {
  std::vector<CProfileText> maximumDialinCountries;
  // A list keeps the order in which entries were added and may hold the same name twice, so
  // finding one entry means walking it.
  std::vector<DcCountries> pstnDcWithCountries;
  // A map, in contrast, has one entry for each key. Its value is a list of text lists, and the
  // rows under one key may differ in length.
  std::map<CProfileText, std::vector<std::vector<CProfileText>>> pstnCountryWithDCs;
};

struct RegionPolicySetting {
  CProfileText totalRegionCodesHash;
  CProfileText defaultRegionCode;
  std::vector<CProfileText> totalRegions;
  // Starts at 1 and not at 0, so a profile that received no region policy reports type 1.
  int32_t regionType = 1;
  std::vector<CProfileText> selectedRegions;
};

struct MeetingAuthOption {
  CProfileText authId;
  CProfileText authName;
  // Holds -1 until it is filled in, which keeps an unset type distinct from type 0.
  int32_t authType = -1;
  bool defaultAuth = false;
  CProfileText authDomain;
};

struct MeetingTemplateInfo {
  CProfileText templateId;
  int32_t templateType = 0;
  CProfileText templateName;
  int64_t templateOption = 0;
  int64_t templateOption2 = 0;
  int64_t templateOption3 = 0;
  int64_t templateOption4 = 0;
  int64_t templateOption5 = 0;
};

struct SummaryPrivilegeSetting {
  int32_t attributeId = 0;
  CProfileText description;
  bool checked = false;
};

struct QueryPrivilegeSetting {
  int32_t attributeId = 0;
  CProfileText description;
  CProfileText tips;
  CProfileText AIHMMgrNotice;
  CProfileText participantsNotice;
  int32_t askQueryPrivilege = 0;
  bool checked = false;
};

struct WaitingRoomOptionItem {
  CProfileText id;
  CProfileText label;
  CProfileText ext;
  bool isDefault = false;
};

struct TrackingField {
  CProfileText id;
  CProfileText trackField;
  CProfileText trackValue;
  CProfileText mtValue;
  bool required = false;
};

struct UpgradeInfo {
  int32_t isShowUpgradeLink = 0;
  CProfileText upgradeLink;
  CProfileText contactName;
  CProfileText contactEmail;
};

// Serves the data centre lists as well as the key-value options, so what first and second mean
// depends on the getter that returned the pair.
typedef std::pair<CProfileText, CProfileText> StringPair;

// One user the signed-in user may schedule for, and the user a meeting is scheduled for.
struct HostInfo {
  CProfileText hostId;
  CProfileText email;
  CProfileText displayName;
  CProfileText pmi;
};

void ClearScheduleForUser(HostInfo& host);

// An owned pointer that a copy of its holder shares (bShare) or leaves empty. A shared object is
// only written by the holder that made it, before any copy is taken (reset, then fill), and is
// read only afterwards.
template <class T, bool bShare>
class CProfilePtr {
 public:
  CProfilePtr() = default;
  // Goes through Share, so with bShare false the new holder starts empty even when the other one
  // owns an object.
  CProfilePtr(const CProfilePtr& other) : m_p(Share(other.m_p)) {}
  // Assignment replaces what this holder had in both modes. With bShare false that means it lets
  // go of its own object and ends up empty. The self test matters for that mode: without it,
  // assigning a holder to itself would lose the object.
  CProfilePtr& operator=(const CProfilePtr& other) {
    if (this != &other) {
      m_p = Share(other.m_p);
    }
    return *this;
  }
  // A const holder still gives out a writable pointer, as the constness covers the pointer and not
  // the object. Keeping a shared object unchanged is therefore up to the callers; the compiler
  // does not enforce it.
  T* get() const { return m_p.get(); }
  T* operator->() const { return m_p.get(); }
  T& operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // Takes ownership of a plain pointer and starts a new reference count for it. Pass only a
  // freshly created object: a pointer that another holder already owns would be deleted twice.
  // Holders sharing the previous object keep it.
  void reset(T* p = nullptr) { m_p.reset(p); }
  // Exchanges the pointers directly without Share, so both objects survive even with bShare false.
  // This is the way to hand an unshared object from one holder to another.
  void swap(CProfilePtr& other) noexcept { m_p.swap(other.m_p); }

 private:
  // The branch is chosen at compile time for each instantiation. Returning the pointer raises the
  // reference count; returning null makes the receiving holder empty.
  static std::shared_ptr<T> Share(const std::shared_ptr<T>& p) {
    if constexpr (bShare) {
      return p;
    } else {
      return nullptr;
    }
  }
  std::shared_ptr<T> m_p;
};

// A member that copies of its holder share until one of them writes it. Reads go through the
// const accessors; every write goes through Write (the value is copied first when it is shared),
// Fresh (a new default value, nothing copied) or Set. No holder ever writes a value another sees.
// A profile is never copied while it is written, so a count of one means nobody else holds it.
template <class T>
class CProfileShared {
 public:
  // Reading never allocates: a holder without a value refers to the common default object. Do not
  // keep the reference across a later Write, Fresh, Set or Clear on this holder, because the value
  // may be replaced or released.
  const T& operator*() const { return m_p ? *m_p : Empty(); }
  // The inner star picks the stored or the default value and the ampersand takes its address, so
  // the arrow never yields null.
  const T* operator->() const { return &**this; }
  // Gives a value that this holder alone owns. An empty holder gets a new default value, a shared
  // one gets its own copy, and an unshared one is used as it is. With two holders on one value the
  // count is 2: the writer moves to a copy, and both counts are then 1.
  T& Write() {
    if (!m_p) {
      m_p = std::make_shared<T>();
    } else if (m_p.use_count() > 1) {
      m_p = std::make_shared<T>(*m_p);
    }
    return *m_p;
  }
  // Unlike Write, this drops the old content, so a shared list is not copied just to be emptied. A
  // sole owner reuses its allocation; otherwise a new object is made and the other holders keep
  // the old one.
  T& Fresh() {
    if (m_p && m_p.use_count() == 1) {
      *m_p = T();
    } else {
      m_p = std::make_shared<T>();
    }
    return *m_p;
  }
  // The value must come from outside this holder. Fresh runs before the assignment, so a reference
  // to the holder's own unshared value would already be blank when it is copied.
  void Set(const T& value) { Fresh() = value; }
  // The default value again, leaving what other holders see as it is.
  void Clear() { m_p.reset(); }

 private:
  // One constant object for each type T serves all empty holders. It is created on first use, and
  // the language makes that creation thread-safe.
  static const T& Empty() {
    static const T kEmpty;
    return kEmpty;
  }
  // Null stands for the default value, which is why Clear only has to drop the pointer.
  std::shared_ptr<T> m_p;
};

class CUserProfile {
 public:
  CUserProfile();
  virtual ~CUserProfile();
  // With copy construction deleted and assignment private, other code has to pass profiles by
  // reference or pointer.
  CUserProfile(const CUserProfile&) = delete;

  void Reset();

  // Parsing: the JSON keys first, then the message under "proto".
  bool Parse(const CProfileText& strProfile);
  bool ParseProfileText(const CProfileText& strProfile) { return Parse(strProfile); }
  bool ParseSettingJson(const CProfileText& strProfile);
  bool ParserCommonProfile(const Json::Value& root);
  bool ParseMaxOccurrenceLimit(const Json::Value& root);
  CProfileText GetProtoText(const CProfileText& strProfile) const;
  void ParseDataCenterFromWeb(const CProfileText& strReply);

  bool ParsePB(const CProfileText& strBase64);
  // This step and the ones after it take no argument, so what they work on must already be held by
  // the profile when they run.
  void ParseTrackingFieldsPB();
  void ParseUncheckedCustomDCPB();
  void ParseWaitingRoomUserOptionsPB();
  void ParseSummaryPrivilegeSettingsPB();
  void ParseQueryPrivilegeSettingsPB();
  void ParseKeyVals();

  // Schedule-for users.
  void ParseProfileJson(const Json::Value& user);
  // The same with the client's format taken once for a whole reply: asking the installed client
  // costs more than parsing one user.
  void ParseProfileJson(const Json::Value& user, bool bCurrentFormat);
  // Whether the meeting client writes schedule-for users in the current format.
  static bool IsCurrentScheduleForFormat();
  // The state a parse of the signed-in user's profile text gives, taken from that parsed profile.
  void SeedFrom(const CUserProfile& own);
  bool ParserBossProfile(const Json::Value& user);
  bool ParserBossProfileforOldClient(const Json::Value& user);
  // Const: the result goes into the caller's vector and the profile stays as it was.
  bool ParseUserList(std::vector<HostInfo>& vecUsers) const;
  bool LookupUsersByEmail(const CProfileText& strAddresses, HostInfo& host) const;

  // Plain getters.
  CProfileText GetHostId() const { return m_strHostId; }
  CProfileText GetEmail() const { return m_strEmail; }
  CProfileText GetDisplayName() const { return m_strDisplayName; }
  CProfileText GetPmi() const { return m_strPmi; }
  CProfileText GetVanityUrl() const { return m_strVanityUrl; }
  // The star reads through the shared holder, so a profile whose text was never stored returns a
  // default text and no null pointer is touched.
  CProfileText GetProfileText() const { return *m_strProfileText; }
  CProfileText GetBossesText() const { return *m_strBossesText; }
  CProfileText GetThirdPartyAudio() const { return m_strThirdPartyAudio; }
  CProfileText GetTspServiceProvider() const { return m_strTspServiceProvider; }
  CProfileText GetAuthBlockList() const { return m_strAuthBlockList; }
  CProfileText GetProfileSettingURL() const { return m_strProfileSettingURL; }
  CProfileText GetTrashCanLink() const { return m_strTrashCanLink; }
  CProfileText GetPublicEventListUrl() const { return m_strPubliceventlisturl; }
  CProfileText GetTemplateLinkWithoutId() const { return m_strTemplateLinkWithoutId; }
  int32_t GetDefaultAudioType() const;
  int32_t GetDefaultJbhTime() const { return m_nDefaultJbhTime; }
  // The longest passcode the settings window's edit takes.
  static constexpr int32_t kMaxPasscodeLength = 10;
  int32_t GetPasswordMinLength() const { return m_nPasswordMinLength; }
  int32_t GetPasswordConsecutiveLength() const { return m_nPasswordConsecutiveLength; }
  // Keeps the low 32 bits of the stored 64-bit word. A stored 0x100000005, for example, comes back
  // as 5.
  uint32_t GetPasswordRulesOption() const { return static_cast<uint32_t>(m_llPasswordRulesOption); }
  int64_t GetTspAccountCount() const { return m_llTspAccountCount; }
  bool IsEnableThirdPartyAudio() const { return m_bEnableThirdPartyAudio; }
  bool IsUseRandomPasswordByDefault() const { return m_bUseRandomPasswordByDefault; }
  bool IsTspSupportHybirdAudio() const { return m_bTspSupportHybirdAudio; }
  bool IsEnablePSTN() const { return m_bEnablePSTN; }
  bool IsTaiWanZH() const { return m_bIsTaiWanZH; }
  bool IsPaidUser() const { return m_bPaidUser; }
  bool IsPBAccountType4() const { return m_bAccountTypeIs4; }
  bool GetPBFlagA() const { return m_bShowUpgradeLinkPB; }
  // The stored number starts at 0, so this is false until a parse changes it. Values 0 and 2 give
  // false; 1, 3 or a negative number give true.
  bool IsPBValueNot0Or2() const { return m_llPbValue11 != 0 && m_llPbValue11 != 2; }
  bool HasTspAccount() const { return m_llTspAccountCount > 0; }
  // Returns the whole struct by value, lists included. Callers that need several parts should
  // fetch it once and keep the result; changing that copy does not affect the profile.
  DialinCountrySetting GetAvailableDialinCountry() const { return *m_availableDialinCountry; }
  MaximumDialinCountrySetting GetMaximumDialinCountry() const { return *m_maximumDialinCountry; }
  RegionPolicySetting GetRegionPolicy() const { return *m_regionPolicy; }
  UpgradeInfo GetUpgradeInfo() const { return m_upgradeInfo; }
  std::vector<MeetingAuthOption> GetMeetingAuths() const { return *m_vecMeetingAuths; }
  std::vector<MeetingTemplateInfo> GetMeetingTemplates() const { return *m_vecMeetingTemplates; }
  std::vector<QueryPrivilegeSetting> GetMeetingQueryPrivilegeSettings() const {
    return *m_vecMeetingQueryPrivilegeSettings;
  }
  std::vector<SummaryPrivilegeSetting> GetMeetingSummaryPrivilegeSettings() const {
    return *m_vecMeetingSummaryPrivilegeSettings;
  }
  bool GetTrackingFields(std::vector<TrackingField>& vecFields) const;
  std::vector<StringPair> GetDataCenterFromWeb() const { return *m_vecDataCenterFromWeb; }
  std::vector<StringPair> GetUncheckedCustomDC() const { return *m_vecUncheckedCustomDC; }
  // The key-value options in key order.
  std::vector<StringPair> GetKeyValOptions() const;
  const com::vandrel::webapp::proto::UserProfile* GetPBUserProfile() const {
    // The pointer is borrowed and must not be deleted. It is null while no message is held, so
    // test it first, and do not keep it beyond the life of the profile.
    return m_pbProfile.get();
  }
  int32_t GetMaxDaily() const { return m_nMaxDaily; }
  int32_t GetMaxWeekly() const { return m_nMaxWeekly; }
  int32_t GetMaxMonthly() const { return m_nMaxMonthly; }

  CUserProfile* GetTemplateProfile(const CProfileText& strTemplateId);

  // Option-word getters: userOption.
  bool UserOption1Bit5() const { return Bit(0, 5); }
  bool UserOption1Bit22() const { return Bit(0, 22); }
  bool UserOption1Bit25() const { return Bit(0, 25); }
  // Bit 39 of userOption2 overrides the answer: while it is set the result is false, whatever bit
  // 28 says.
  bool UserOption1Bit28Gated() const { return !Bit(1, 39) && Bit(0, 28); }
  bool UserOption1Bit30() const { return Bit(0, 30); }
  bool UserOption1Bit35() const { return Bit(0, 35); }
  bool IsHostVideoOnByDefault() const { return Bit(0, 36); }
  bool IsParticipantsVideoOnByDefault() const { return Bit(0, 37); }
  bool IsJoinBeforeHostOnByDefault() const { return Bit(0, 38); }
  // True only when both bits are clear. With all words still at zero this answers true, whereas
  // the other gated getter above answers false.
  bool NotUserOption1Bit51Gated() const { return !Bit(1, 39) && !Bit(0, 51); }
  // userOption2.
  bool NotUserOption2Bit31() const { return !Bit(1, 31); }
  // Inverted, so a clear bit means yes and a profile with zeroed words answers true.
  bool NotUserOption2Bit32() const { return !Bit(1, 32); }
  bool UserOption2Bit45() const { return Bit(1, 45); }
  bool UserOption2Bit54() const { return Bit(1, 54); }
  // userOption3.
  bool UserOption3Bit3() const { return Bit(2, 3); }
  bool UserOption3Bit5() const { return Bit(2, 5); }
  bool UserOption3Bit6() const { return Bit(2, 6); }
  bool UserOption3Bit7() const { return Bit(2, 7); }
  bool UserOption3Bit8() const { return Bit(2, 8); }
  bool IsWaitingRoomOnByDefault() const { return Bit(2, 9); }
  bool NotUserOption3Bit14() const { return !Bit(2, 14); }
  bool IsPasswordOnByDefault() const { return Bit(2, 16); }
  // Passcodes for PMI meetings have a default and a lock of their own: bit 17 here and bit 15 of
  // userOption4, against bits 16 and 13 for the general passcode.
  bool IsPMIPasswordOnByDefault() const { return Bit(2, 17); }
  bool UserOption3Bit25() const { return Bit(2, 25); }
  bool UserOption3Bit27() const { return Bit(2, 27); }
  bool UserOption3Bit28() const { return Bit(2, 28); }
  bool UserOption3Bit37() const { return Bit(2, 37); }
  bool UserOption3Bit38() const { return Bit(2, 38); }
  bool UserOption3Bit39() const { return Bit(2, 39); }
  bool UserOption3Bit41() const { return Bit(2, 41); }
  bool UserOption3Bit46() const { return Bit(2, 46); }
  bool UserOption3Bit47() const { return Bit(2, 47); }
  bool UserOption3Bit49() const { return Bit(2, 49); }
  bool UserOption3Bit51() const { return Bit(2, 51); }
  bool IsE2eeOnByDefault() const { return Bit(2, 53); }
  bool UserOption3Bit57() const { return Bit(2, 57); }
  bool UserOption3Bit60() const { return Bit(2, 60); }
  bool IsAllowDenyRegionOnByDefault() const { return Bit(2, 62); }
  // userOption4: locks.
  bool IsHostVideoLocked() const { return Bit(3, 1); }
  // A lock is independent of the default it belongs to. For participants' video the default is bit
  // 37 of userOption and the lock is this bit, so a setting can be locked on or locked off.
  bool IsParticipantsVideoLocked() const { return Bit(3, 2); }
  bool IsAudioOptionLocked() const { return Bit(3, 3); }
  bool IsJoinBeforeHostLocked() const { return Bit(3, 4); }
  bool IsMuteOnEntryLocked() const { return Bit(3, 5); }
  bool IsWatermarkLocked() const { return Bit(3, 8); }
  // The same bit as IsWatermarkLocked, given as 1 or 0 for callers that work with a number.
  int UserOption4Bit8() const { return Bit(3, 8) ? 1 : 0; }
  bool IsAutoRecordingLocked() const { return Bit(3, 9); }
  bool IsMeetingToPublicEventLocked() const { return Bit(3, 11); }
  bool IsAudioWatermarkLocked() const { return Bit(3, 12); }
  bool IsPasswordLocked() const { return Bit(3, 13); }
  bool IsPMIPasswordLocked() const { return Bit(3, 15); }
  bool IsUsePMILocked() const { return Bit(3, 16); }
  bool IsWaitingRoomLocked() const { return Bit(3, 17); }
  bool UserOption4Bit18() const { return Bit(3, 18); }
  bool UserOption4Bit20() const { return Bit(3, 20); }
  bool UserOption4Bit22() const { return Bit(3, 22); }
  bool IsE2eeLocked() const { return Bit(3, 26); }
  bool IsAllowDenyRegionLocked() const { return Bit(3, 30); }
  bool UserOption4Bit33() const { return Bit(3, 33); }
  bool IsAltHostLaunchPollLocked() const { return Bit(3, 39); }
  // userOption5.
  bool UserOption5Bit0() const { return Bit(4, 0); }
  bool UserOption5Bit2() const { return Bit(4, 2); }
  bool UserOption5Bit17() const { return Bit(4, 17); }
  bool UserOption5Bit19() const { return Bit(4, 19); }
  bool UserOption5Bit20() const { return Bit(4, 20); }
  bool UserOption5Bit22() const { return Bit(4, 22); }
  bool UserOption5Bit24() const { return Bit(4, 24); }
  // The matching lock is in a different word, bit 39 of userOption4.
  bool IsAltHostLaunchPollOnByDefault() const { return Bit(4, 33); }
  bool UserOption5Bit55() const { return Bit(4, 55); }
  // userOption6.
  bool UserOption6Bit6() const { return Bit(5, 6); }
  bool UserOption6Bit7() const { return Bit(5, 7); }
  bool IsMeetingQAOnByDefault() const { return Bit(5, 8); }
  // Here the lock sits directly beside its default in userOption6 and not among the locks of
  // userOption4.
  bool IsMeetingQALocked() const { return Bit(5, 9); }
  bool UserOption6Bit23() const { return Bit(5, 23); }
  bool UserOption6Bit27() const { return Bit(5, 27); }
  bool UserOption6Bit42() const { return Bit(5, 42); }
  bool UserOption6Bit43() const { return Bit(5, 43); }
  // userOption7.
  bool UserOption7Bit14() const { return Bit(6, 14); }
  bool UserOption7Bit15() const { return Bit(6, 15); }
  bool UserOption7Bit16() const { return Bit(6, 16); }
  bool UserOption7Bit17() const { return Bit(6, 17); }
  bool UserOption7Bit18() const { return Bit(6, 18); }
  bool UserOption7Bit24() const { return Bit(6, 24); }
  // userOption8.
  bool UserOption8Bit27() const { return Bit(7, 27); }
  // Another lock kept outside userOption4, so a search for locks has to cover this word too.
  bool IsModerateUnmuteLocked() const { return Bit(7, 32); }
  bool UserOption8Bit34() const { return Bit(7, 34); }
  bool UserOption8Bit37() const { return Bit(7, 37); }
  bool UserOption8Bit40() const { return Bit(7, 40); }
  bool UserOption8Bit53() const { return Bit(7, 53); }
  bool UserOption8Bit54() const { return Bit(7, 54); }
  bool UserOption8Bit55() const { return Bit(7, 55); }
  // userOption9.
  bool UserOption9Bit14() const { return Bit(8, 14); }
  // The bit switches the default off. A profile with zeroed words therefore reports it as on.
  bool IsMeetingCMCOnByDefault() const { return !Bit(8, 19); }
  bool UserOption9Bit30() const { return Bit(8, 30); }
  bool UserOption9Bit53() const { return Bit(8, 53); }
  // userOption10.
  bool UserOption10Bit5() const { return Bit(9, 5); }
  bool UserOption10Bit6() const { return Bit(9, 6); }
  // supportFeatureOptions.
  bool SupportFeatureOptionBit0() const { return (m_llSupportFeatureOptions >> 0) & 1; }
  // The word is signed, but the mask keeps a single low bit, so copies of the sign shifted in from
  // the top cannot change the result.
  bool SupportFeatureOptionBit2() const { return (m_llSupportFeatureOptions >> 2) & 1; }
  bool SupportFeatureOptionBit3() const { return (m_llSupportFeatureOptions >> 3) & 1; }
  // An explicit value of the profile JSON wins over the bit.
  bool IsSupportMeetingSummaryTemplate() const;
  bool IsLockMeetingSummaryTemplate() const;
  bool IsSupportAutoMeetingSummary() const;
  bool IsSupportPMIWithCMC() const;
  bool IsSupportJBHPMIWithCMC() const;
  bool IsOps1Bit13Set() const;
  // Bit 38 counts only when the Ops1 condition holds; otherwise the answer is false even with the
  // bit set.
  bool UserOption7Bit38IfOps1() const { return IsOps1Bit13Set() && Bit(6, 38); }

  // Passcodes, limits, links.
  bool CheckPasswordRules(const CProfileText& strPassword, int64_t& llReasons) const;
  // The text is taken by value, so the function can alter its own copy without changing the
  // caller's passcode.
  static bool HasConsecutiveChars(CProfileText strPassword, int nLength, bool bFoldCase);
  static bool IsSimplePassword(const CProfileText& strText);
  int32_t GetMaxOccurrenceNum(const CProfileText& strRuleType) const;
  int32_t GetCMCFeatureUserType() const;
  CProfileText GetDefaultMeetingSummaryTemplateId() const;
  CProfileText GetMeetingSummarySettingLink() const;
  static bool GetWebHost(const CProfileText& strLink, CProfileText& strHost);
  static bool IsAllowedWebLink(const CProfileText& strLink);
  CProfileText GetLocalizedWebLink() const;
  // Not const, unlike the link getters before it, so it cannot be called through a const profile.
  CProfileText GetCmrSettingLink();

  // Read directly by the settings window.
  std::vector<WaitingRoomOptionItem> m_vecWaitingRoomOptions;
  // The waiting room members are plain values, not shared holders, so assigning a profile copies
  // them outright.
  bool m_bIsSupportNewWaitingRoomJoinFlow = false;
  bool m_bIsLockNewWaitingRoom = false;
  bool m_bIsLockNewWRSubOptions = false;
  bool m_bIsEnableNewWaitingRoom = false;
  int32_t m_nNewWaitingRoomType = 0;
  int32_t m_nWrEveryoneAdmitTime = 0;
  int32_t m_nWrExtManuAdmitTime = 0;
  int32_t m_nWrExtManuDomainAdmitTime = 0;

 private:
  // Only SeedFrom copies a profile.
  CUserProfile& operator=(const CUserProfile&) = default;
  // nWord 0 is userOption, 9 is userOption10.
  bool Bit(int nWord, int nBit) const {
    // The cast to unsigned keeps the shift free of sign handling when bit 63 is set. For the word
    // 0x1000000001, bit 36 shifts down to 1 and gives true, while bit 35 leaves 2, whose lowest
    // bit is 0, and gives false. Nothing is range-checked: nWord must be 0 to 9 and nBit 0 to 63.
    return (static_cast<uint64_t>(m_llUserOption[nWord]) >> nBit) & 1u;
  }
  void SetBit(int nWord, int nBit, bool bOn);
  void CopyBit(int nWord, int nBit, int64_t llFrom);
  void ReadDialinCountry(const Json::Value& value);
  void ReadRegionPolicy(const Json::Value& value);
  void ReadMeetingAuths(const Json::Value& root);
  void ReadMeetingTemplates(const Json::Value& root);
  void ReadMaximumDialinCountry(const Json::Value& root, bool bWithCountryDCs);
  void ReadUncheckedDCInfos(const Json::Value& user);

  // Identity.
  CProfileText m_strHostId;
  CProfileText m_strEmail;
  CProfileText m_strDisplayName;
  CProfileText m_strVanityUrl;
  CProfileText m_strPmi;
  CProfileShared<CProfileText> m_strProfileText;
  // Long texts are kept in shared holders, so taking over a profile copies a pointer and not the
  // characters.
  CProfileShared<CProfileText> m_strBossesText;
  // Option words and feature flags.
  int64_t m_llUserOption[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  int64_t m_llSupportFeatureOptions = 0;
  CProfileShared<std::map<std::string, int32_t>> m_mapFeaturesControlOptions;
  // An ordered map, which is where the key order of GetKeyValOptions comes from; an unordered one
  // would break that promise.
  CProfileShared<std::map<CProfileText, CProfileText>> m_mapKeyValOptions;
  int32_t m_nCMCSupportUserType = 0;
  bool m_bIsSupportPMIWithCMC = false;
  bool m_bIsSupportJBHPMIWithCMC = false;
  // One flag could not tell an explicit false from a missing value, so this and the next two
  // settings each use a pair.
  std::pair<bool, bool> m_isSupportMeetingSummaryTemplate{false, false};
  std::pair<bool, bool> m_isLockMeetingSummaryTemplate{false, false};
  std::pair<bool, bool> m_isSupportAutoMeetingSummary{false, false};
  // Starts true, so an account counts as paid until parsing says otherwise.
  bool m_bPaidUser = true;
  bool m_bAccountTypeIs4 = false;
  bool m_bShowUpgradeLinkPB = false;
  int64_t m_llPbValue11 = 0;
  // Audio.
  bool m_bEnableThirdPartyAudio = false;
  bool m_bUse3rdPartyAsDefaultAudio = false;
  // The starting value is 2, not 0, so a profile without audio settings still carries a definite
  // type.
  int32_t m_nDefaultAudioType = 2;
  CProfileText m_strThirdPartyAudio;
  int64_t m_llTspAccountCount = 0;
  CProfileText m_strTspServiceProvider;
  bool m_bTspSupportHybirdAudio = false;
  bool m_bEnablePSTN = false;
  CProfileShared<DialinCountrySetting> m_availableDialinCountry;
  CProfileShared<MaximumDialinCountrySetting> m_maximumDialinCountry;
  // Passcode, join before host, occurrence limits.
  bool m_bUseRandomPasswordByDefault = false;
  int64_t m_llPasswordRulesOption = 0;
  int32_t m_nPasswordMinLength = 0;
  int32_t m_nPasswordConsecutiveLength = 0;
  int32_t m_nDefaultJbhTime = 5;
  // The three occurrence limits start at 50 each, and that is what their getters return while no
  // other limit has been read.
  int32_t m_nMaxDaily = 50;
  int32_t m_nMaxWeekly = 50;
  int32_t m_nMaxMonthly = 50;
  // Regions, authentication, templates.
  CProfileShared<RegionPolicySetting> m_regionPolicy;
  CProfileShared<std::vector<MeetingAuthOption>> m_vecMeetingAuths;
  CProfileText m_strAuthBlockList;
  CProfileShared<std::vector<MeetingTemplateInfo>> m_vecMeetingTemplates;
  CProfileText m_strTemplateLinkWithoutId;
  CProfileShared<std::vector<TrackingField>> m_vecTrackingFields;
  // Meeting summary and query.
  CProfileText m_strDefaultMeetingSummaryTemplateId;
  CProfileText m_strDefaultSummaryTemplateURL;
  CProfileShared<std::vector<SummaryPrivilegeSetting>> m_vecMeetingSummaryPrivilegeSettings;
  CProfileShared<std::vector<QueryPrivilegeSetting>> m_vecMeetingQueryPrivilegeSettings;
  // Web links and data centres.
  CProfileText m_strToviDomain;
  CProfileText m_strProfileSettingURL;
  CProfileText m_strTrashCanLink;
  CProfileText m_strPubliceventlisturl;
  CProfileText m_strCmrSettingLink;
  // Starts true, so IsTaiWanZH answers true for a profile that has not been parsed.
  bool m_bIsTaiWanZH = true;
  UpgradeInfo m_upgradeInfo;
  CProfileShared<std::vector<StringPair>> m_vecDataCenterFromWeb;
  CProfileShared<std::vector<StringPair>> m_vecUncheckedCustomDC;
  // Owned objects.
  CProfilePtr<com::vandrel::webapp::proto::UserProfile, true> m_pbProfile;
  // Assigning a profile leaves this empty, so a template profile belongs to one profile only and
  // is not carried into another. Holding it by pointer is also what lets the class contain an
  // object of its own type.
  CProfilePtr<CUserProfile, false> m_pTemplateProfile;
};
