#pragma once
// The bridge between one appointment and one scheduler object of the scheduling server: it
// turns the appointment into a meeting, updates the meeting when the appointment is saved or
// sent, shows the meeting's settings again and deletes it, and writes the results (invitation,
// location, stored values) into the appointment through its service.

#include <json/value.h>
#include <planDesk/planDesk.h>
#include <win/atl.h>

#include <functional>
#include <vector>

#include "appointment/CalBridgeInterfaces.h"
#include "jvxkit/JvxString.h"
#include "ribbon/CustInterfaces.h"

JVX_DEFINE_GUID(CLSID_ToviSchedulerProxy, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a20");
JVX_DECLARE_IID(IToviSchedulerProxy, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a21");

struct IToviSchedulerProxy : IUnknown {
 protected:
  ~IToviSchedulerProxy() = default;
};

namespace calbridge {

class CMeetingInfo;

// The invitation language code of a web add-in language name; empty for a name not in the table.
Jvx::CStringT<char16_t> WebAddInLanguageCode(const Jvx::CStringT<char16_t>& strName);

// The meeting data of a web add-in property value (its "kwopInfo" text parsed); false when the
// value or its "kwopInfo" is no JSON object.
bool ParseWebAddInMeeting(const Jvx::CStringT<char16_t>& strValue, Json::Value& meeting);

// "UCCapabilities" after a change of the SIP address; false when the current value stays.
bool ComposeUCCapabilities(const std::string& strCurrent,
                           const std::string& strSipUrl,
                           std::string& strOut);

class CToviSchedulerProxy
    : public jvxwin::CComObjectRoot,
      public jvxwin::CComCoClass<CToviSchedulerProxy, &CLSID_ToviSchedulerProxy>,
      public IToviSchedulerProxy,
      public IToviSchedulerSink,
      public IInternalToviScheduler {
 public:
  JVX_DECLARE_NOT_AGGREGATABLE(CToviSchedulerProxy)
  JVX_BEGIN_COM_MAP(CToviSchedulerProxy)
  JVX_COM_INTERFACE_ENTRY(IToviSchedulerProxy)
  JVX_COM_INTERFACE_ENTRY(IToviSchedulerSink)
  JVX_END_COM_MAP()

  CToviSchedulerProxy();
  virtual ~CToviSchedulerProxy();

  // IToviSchedulerSink
  STDMETHODIMP Notify(SINK_TYPE sinkType, BSTR more) override;

  // IInternalToviScheduler
  void Init(IAppointmentService* pService) override;
  void Uninit() override;
  HRESULT OnAttach(int32_t nIndex) override;
  HRESULT OnDetach() override;
  HRESULT OnChangeSetting() override;
  HRESULT OnCommit() override;
  HRESULT ExecutePreCommand(const Jvx::CStringT<char16_t>& strCommand) override;

  bool HasMeetingKey() const { return !m_strMeetingKey.IsEmpty(); }
  bool IsIgnoreCase();

  // The commit sequence and the stored values.
  HRESULT UpdateSettingAndCommit(SETTING_DIALOG_SHOW_TYPE nShowType, BOOL bCheckInvitation);
  Jvx::CStringT<char16_t> ComposeToviInfo() const;
  Jvx::CStringT<char16_t> ComposeApptInfo();
  static Jvx::CStringT<char16_t> ComposeMailSegment(const CMeetingInfo& info);
  // How a commit's invitation goes into the body: whether an invitation changed by hand is looked
  // for first, whether the ribbon's update command asked for the commit, and the meeting's source.
  struct SInvitationCommit {
    bool bCheckEdited = false;
    bool bClientSchedule = false;
    UINT nSourceType = 0;
  };
  // The notices and clipboard copies before the segment is written, then the service's commit of
  // it (an empty segment removes the invitation, with no warning before); fnWarn shows a warning
  // and answers whether the item is still there (E_FAIL when not). strNewId gets the id the
  // service returned, if any.
  static HRESULT CommitInvitation(IAppointmentService* pService,
                                  const Jvx::CStringT<char16_t>& strSegment,
                                  const Jvx::CStringT<char16_t>& strOldId,
                                  const SInvitationCommit& commit,
                                  const std::function<bool(UINT)>& fnWarn,
                                  Jvx::CStringT<char16_t>& strNewId);
  bool ShouldUpdateInvitation(const CMeetingInfo& info);
  bool IsOnlyMeetingTimeOrNothingChanged();
  void FillSubjectIfEmpty(const Jvx::CStringT<char16_t>& strTopic);
  Jvx::CStringT<char16_t> InitToviInfoFromMapi();
  bool HasOwnMeetingKey();
  Jvx::CStringT<char16_t> GetToviInfoValue(const char* szName) const;
  void SetToviInfoValue(const char* szName, const Jvx::CStringT<char16_t>& strValue);
  void SetToviInvitationInfo(const Jvx::CStringT<char16_t>& strSegId);
  void SaveToviInfo();
  void SaveMeetingValues(const CMeetingInfo& info, const Jvx::CStringT<char16_t>& strNewId);
  bool SaveRecurringType(int nType);
  void UpdateUCCapabilities(const Jvx::CStringT<char16_t>& strSipUrl);
  void ClearMeetingSourceMarks();
  HRESULT DeleteScheduledMeeting();
  bool IsBasicUserDurationExceed();

  // The location.
  void UpdateLocation(const CMeetingInfo* pInfo, const Jvx::CStringT<char16_t>& strRooms);
  static Jvx::CStringT<char16_t> ComposeLocation(const Jvx::CStringT<char16_t>& strCurrent,
                                                 const Jvx::CStringT<char16_t>& strOldLink,
                                                 const Jvx::CStringT<char16_t>& strLink,
                                                 const std::vector<Jvx::CStringT<char16_t>>& names);
  static std::vector<Jvx::CStringT<char16_t>> GetRoomNames(const Jvx::CStringT<char16_t>& strRooms);
  Jvx::CStringT<char16_t> GetSavedMeetingLink();
  void FixLocationIfNeeded();

  // Change detection.
  bool AnythingChanged();
  bool IsApptInfoChanged(const Jvx::CStringT<char16_t>& strOld,
                         const Jvx::CStringT<char16_t>& strNew);

  // Occurrences and exceptions.
  bool IsRecurringFixedTimeMeeting();
  bool IsNeedIgnoreOccurrenceOrException(bool bSupport);
  bool IsParentOnlineMeeting();
  bool CheckOccurrenceExceptionMeetingKey();
  bool CheckOccurrenceAndException(const Jvx::CStringT<char16_t>& strApptInfo);
  static bool GetOccurrenceInfo(const Jvx::CStringT<char16_t>& strApptInfo,
                                Jvx::CStringT<char16_t>& strTopic,
                                Jvx::CStringT<char16_t>& strTimeZone);
  bool GetRecurrenceToviInfo(Jvx::CStringT<char16_t>& strInfo);

  // Foreign meetings.
  void InitO365AddOnMeeting();
  Jvx::CStringT<char16_t> GetO365AddInRecurringInfo();
  void InitMacPluginMeeting();

  // State, for the ribbon object and the tests.
  const Jvx::CStringT<char16_t>& GetMeetingKey() const { return m_strMeetingKey; }
  const Jvx::CStringT<char16_t>& GetPreCommand() const { return m_strPreCommand; }
  int32_t GetMeetingSourceType() const { return m_nMeetingSourceType; }
  const Jvx::CStringT<char16_t>& GetLastLocation() const { return m_strLocation; }
  bool HasScheduler() const { return m_spScheduler != nullptr; }
  bool IsLastCommitNewMeeting() const { return m_bLastCommitNewMeeting != FALSE; }

 private:
  HRESULT CreateScheduler();
  // The service's text answers, "" when a call fails.
  Jvx::CStringT<char16_t> StoreValue(const char16_t* szName);
  bool ParentStoreValue(const char16_t* szName, Jvx::CStringT<char16_t>& strValue);
  HRESULT Store(const char16_t* szName, const Jvx::CStringT<char16_t>& strValue);
  Jvx::CStringT<char16_t> ServiceApptInfo();
  Jvx::CStringT<char16_t> ServiceRooms();
  Jvx::CStringT<char16_t> ServiceLocation();
  Jvx::CStringT<char16_t> MeetingHostId();
  // True while the bridge still serves its item after a call that may have run modal windows.
  bool StillAttached() const { return m_spApptService != nullptr && m_spScheduler != nullptr; }
  void ClearForeignData();

  jvxwin::CComPtr<IAppointmentService> m_spApptService;
  jvxwin::CComPtr<IToviScheduler> m_spScheduler;
  Jvx::CStringT<char16_t> m_strMeetingKey;
  Jvx::CStringT<char16_t> m_strUnifyId;
  Jvx::CStringT<char16_t> m_strApptInfo;
  Jvx::CStringT<char16_t> m_strRooms;
  Jvx::CStringT<char16_t> m_strOwner;
  Jvx::CStringT<char16_t> m_strPreCommand;
  bool m_bIsOccurrenceOrException = false;
  bool m_bUpdateRequested = false;
  Json::Value m_jsonToviInfo;
  int32_t m_nMeetingSourceType = MEETING_SOURCE_ADDIN;
  Jvx::CStringT<char16_t> m_strLocation;
  Jvx::CStringT<char16_t> m_strAddInRecurringType;
  BOOL m_bOccurrence = FALSE;
  BOOL m_bHasParentMeetingKey = FALSE;
  BOOL m_bNewMeeting = FALSE;
  BOOL m_bLastCommitNewMeeting = FALSE;
  // The client has the meeting of the kept key but the item lacks its record and invitation:
  // the next save commits (and so fetches) again.
  bool m_bMeetingRecordMissing = false;
};

}  // namespace calbridge
