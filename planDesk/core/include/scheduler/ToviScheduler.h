#pragma once
// The scheduler object: one appointment's meeting key and data between the add-in's calls, the
// fetch of its settings, the checks of the appointment, the settings window as the show type
// asks, the commit through the meeting client and the deletion.

#include <win/atl.h>

#include <cstdint>

#include "ToviService.h"
#include "jvxkit/JvxString.h"
#include "planDesk/planDesk.h"
#include "scheduler/ComGuard.h"
#include "scheduler/UserProfile.h"

class CTickCommitMeet;

class ISettingWnd;

class CToviScheduler : public jvxwin::CComObjectRoot,
                       public jvxwin::CComCoClass<CToviScheduler, &CLSID_ToviScheduler>,
                       public IToviScheduler {
 public:
  typedef Jvx::CStringT<char16_t> W;
  // A pass of the commit loop ends asking for the settings window again; never returned.
  static constexpr HRESULT kShowSettingAgain = 0x30202;

  JVX_DECLARE_NOT_AGGREGATABLE(CToviScheduler)
  JVX_DECLARE_REGISTRATION(u"planDesk.ToviScheduler.1",
                           u"planDesk.ToviScheduler",
                           u"ToviScheduler Class",
                           u"Apartment",
                           &LIBID_ToviSchedulerLib,
                           false)

  JVX_BEGIN_COM_MAP(CToviScheduler)
  JVX_COM_INTERFACE_ENTRY(IToviScheduler)
  JVX_END_COM_MAP()

  CToviScheduler();
  ~CToviScheduler();

  STDMETHODIMP SetMeetingInfo(BSTR toviInfo, BSTR apptInfo) override;
  STDMETHODIMP GetMeetingInfo(int64_t hWndParent, BSTR* lpbstrMeetingInfo) override;
  STDMETHODIMP ClearMeetingInfo() override;
  STDMETHODIMP GetMeetingHostId(BSTR* lpbstrHostId) override;
  STDMETHODIMP Commit(int64_t hWndParent, SETTING_DIALOG_SHOW_TYPE bDlgShowType) override;
  STDMETHODIMP Delete(int64_t hWndParent) override;
  STDMETHODIMP Advise(IUnknown* pSink) override;
  STDMETHODIMP UnAdvise() override;
  STDMETHODIMP GetActionError(BSTR* lpbstrError) override;
  STDMETHODIMP WarningAsNeeded(int32_t msgid) override;
  STDMETHODIMP GetInvitationLangeuage(BSTR* pInvitationLanguage) override;
  STDMETHODIMP SetInvitationLanguage(BSTR invitationLanguage) override;
  STDMETHODIMP IsPutInvitationAtTheTop(signed char* bIsPutInvitationAtTheTop) override;

  bool GetSetting(HWND hWndParent, const W& strKey);
  W GetScheduleForHostId(bool bFromSettingsOnly);
  void FindScheduleForUser(const W& strHostId, HostInfo& host);
  int ShowWarningOnce(int nMessageId, int nNumber);
  bool DeleteScheduledMeeting(HWND hWndParent);
  void ResetMeetingInfo();

  HRESULT UpdateSettingAndCommit(HWND hWndParent, int nShowType);
  HRESULT CommitToviMeeting(HWND hWndParent, int& nOpenReason);
  // Whether a commit's follow-up fetch brought a meeting record (the action ended with 6).
  static bool FetchGaveMeeting(const CTickCommitMeet& action, int nEnd);
  // The key of a meeting the client committed whose record is missing: kept, told to the sink.
  void KeepCommittedKey(const W& strKey);
  // A create answer that came after its wait ended: kept while the item has no meeting.
  void TakeLateCreateAnswer(const W& strReply);
  // An update went out and its answer never came: told to the sink, sent again next time.
  void MarkUpdateUnconfirmed();
  // After a create that may have ended on an earlier create's meeting: that meeting is updated
  // with the item's current data.
  void UpdateCommittedMeeting(HWND hWndParent);
  bool IsUpdateUnconfirmed() const { return m_bUpdateUnconfirmed; }
  // The message after a commit whose meeting record could not be read.
  enum : UINT { kFetchFailedString = 5106 };
  bool UpdateUserProfile(HWND hWndParent);
  bool IsSilentPMIMeeting();
  bool IsBasicUserDurationExceed();
  void RemoveFailedAlternateHosts(const W& strError);
  void PrintPluginAndClientVersion();

  // The appointment checks before the settings window (false) and after it (true).
  bool CheckComposeApptInfo(bool bCheckPMI);
  bool AnythingChanged();
  bool LogAppointmentChange(const W& strPrevious, const W& strCurrent);

  // What the tests read.
  const W& MeetingKey() const { return m_strMeetingKey; }
  const W& ApptInfo() const { return m_strApptInfo; }
  const W& Owner() const { return m_strOwner; }
  const W& Invitees() const { return m_strInvitees; }
  const W& JsonSetting() const { return m_strJsonSetting; }
  const W& MeetingPB() const { return m_strMeetingPB; }
  int64_t OriginalStartTime() const { return m_nOriginalStartTime; }
  void SetState(const W& strApptInfo,
                const W& strLastApptInfo,
                const W& strSetting,
                const W& strLastSetting) {
    m_strApptInfo = strApptInfo;
    m_strLastApptInfo = strLastApptInfo;
    m_strJsonSetting = strSetting;
    m_strLastSetting = strLastSetting;
  }

 private:
  HRESULT CommitPass(HWND hWndParent, int nShowType, int& nOpenReason, HRESULT hrResult);
  void NotifySink(SINK_TYPE nType, const W& strKey);
  void LoadIntoWindow(ISettingWnd& wnd, int nOpenReason);

  W m_strJsonSetting;
  W m_strMeetingKey;
  W m_strLastSetting;
  W m_strOwner;
  W m_strInvitees{u"[]"};
  bool m_bProfileRefreshed = false;
  W m_strApptInfo;
  W m_strLastApptInfo;
  W m_strActionError;
  CSinkHolder m_spSink;
  W m_strMeetingPB;
  bool m_bLongMeetingAccepted = false;
  W m_strInvitationLanguage;
  W m_strMeetingIdText;
  int64_t m_nOriginalStartTime = 0;
  bool m_bAccessibilityReady = false;
  bool m_bUpdateUnconfirmed = false;
  // The feedback object of a create whose wait ended before its answer.
  class CLateCreateAnswer : public IToviServiceCallback {
   public:
    explicit CLateCreateAnswer(CToviScheduler& owner) : m_owner(owner) {}
    ~CLateCreateAnswer();
    CLateCreateAnswer(const CLateCreateAnswer&) = delete;
    CLateCreateAnswer& operator=(const CLateCreateAnswer&) = delete;
    void ToviFeedback(int nAction, const char16_t* szText) override;

   private:
    CToviScheduler& m_owner;
  };
  CLateCreateAnswer m_lateCreate{*this};
};
