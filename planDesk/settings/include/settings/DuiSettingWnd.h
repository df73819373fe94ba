#pragma once
// The meeting settings window. The scheduler core makes one for each commit attempt, loads the
// meeting's values and the host account's rules into its setting model, runs its checks (and,
// when asked, the window) and reads the setting JSON back. Until the window is built (and after
// it is destroyed) every control pointer is null, and each step that needs a control takes its
// "control missing" branch.

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <UIlib.h>
#include <common/MyTimer.h>

#include "ToviService.h"
#include "dialogs/EditDomainsWnd.h"
#include "dialogs/EditRegionWnd.h"
#include "dialogs/PMIChangeReminder.h"
#include "dialogs/SchedulerPwdTip.h"
#include "dialogs/SelectBox.h"
#include "dialogs/SelectCountries.h"
#include "dialogs/TrackingFieldItem.h"
#include "jvxkit/JvxString.h"
#include "scheduler/CoreSeams.h"
#include "scheduler/UserProfile.h"
#include "settings/SummaryTemplates.h"

class CUserProfile;
namespace DuiLib {
class CCheckBoxUI;
class COptionUI;
class CComboUI;
class CButtonUI;
class CLabelUI;
class CPaintManagerUI;
class CVerticalLayoutUI;
}  // namespace DuiLib
class CMeetingSummaryTemplateComboItem;

// Raised while the window's code changes controls (building, refreshing), so that the handlers
// of user changes can tell code from the user.
extern int g_nCreatingSettingWnd;

typedef MaximumDialinCountrySetting CountryCatalog;

class CDuiSettingWnd : public DuiLib::CWindowWnd,
                       public DuiLib::INotifyUI,
                       public DuiLib::IDialogBuilderCallback,
                       public CMyTimer<CDuiSettingWnd>,
                       public IToviServiceCallback,
                       public ISettingWnd,
                       public ICountrySelectionDoneSink,
                       public IDomainsEditDoneSink,
                       public IRegionsEditDoneSink {
 public:
  typedef Jvx::CStringT<char16_t> W;
  // The random source of the passcode generator: a number below n (0 for n 0 or 1).
  typedef std::function<uint32_t(uint32_t n)> RandomBelow;

  CDuiSettingWnd(const W& ownerEmails, const W& meetingKey, HostInfo host, int openReason);
  ~CDuiSettingWnd() override;

  // CWindowWnd.
  LPCTSTR GetWindowClassName() const override { return u"DUIMainFrame"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  DuiLib::CPaintManagerUI* GetUiPaintManager() override { return m_pPM; }
  // INotifyUI, IDialogBuilderCallback, CMyTimer, IToviServiceCallback.
  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  void OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void ToviFeedback(int nAction, const char16_t* szText) override;

  // ISettingWnd: what the scheduler core calls.
  void SetInvitationLanguage(const W& code) override;
  W GetInvitationLanguage() override { return m_strLanguage; }
  void SetReasonText(const W& text) override;
  void GetDataFromJson(const W& text, bool personalMeetingJson) override;
  void LoadSavedSettings() override;
  void LoadAlternateHosts(const W& text) override;
  void LoadApptInfo(const W& text) override;
  void ApplyWaitingRoomDefault() override;
  bool GetMeetingTemplateToCheck(W& name) override;
  void ClearMeetingTemplate() override;
  void SetOpenReason(int reason) override;
  UINT ShowModal(HWND hwndParent) override;
  void GetNewMeetingIdOptionText(W& out) override;
  void SaveDefaultSetting() override;
  void SaveDataToJson(W& out) override;
  bool CheckPasscodeRequired(int& reason) override;
  bool AreRequiredTrackingFieldsSet() override;
  bool IsUsePMI() override { return m_bUsePMI; }

  static bool IsSettingChanged(const W& saved, const W& current);

  // The model's JSON forms.
  void FormatSettings2JsonStr(W& out);
  void LoadTrackingValues(const Json::Value& array);
  void GetCommonDataFromSavedJson(const W& text);
  void GetScheduleDataFromSavedJson(const W& text);
  static void ExtractDefaultSettingJson(const W& text, W& out);
  bool IsWarningSuppressed(int kind);
  void SuppressWarning(int kind);
  void UpdateOccurrenceLock();
  W GetAlternateHostDisplayName(const W& email) const;
  void GetAutoRecordingSupport(bool& first, bool& second);

  // Host profile defaults.
  void InitDataWithProfile(bool keepPmiChoice);
  void InitDefaultSettings(bool keepPmiChoice);
  void InitLanguageList();
  void BuildCountryNameMaps();

  // Passcodes.
  bool GeneratePasscode(W& passcode);
  void GenerateComplexPasscode(int length, W& passcode);
  void AppendRandomDigits(int count, W& text);
  void AppendRandomChars(int count, W& text);
  void PickRandomChars(int count, const char16_t* alphabet, W& text);
  W ShufflePasscode(W& text);
  // Tests script the picks; an empty source means the CSPRNG.
  void SetRandomSource(RandomBelow source) { m_fnRandomBelow = std::move(source); }

  // Capability and option predicates.
  bool ClientSupportsMuteOnEntry();
  bool ClientSupportsAlternateHosts();
  bool IsAlternateHostSupported();
  bool IsDialinCountrySupported();
  bool IsPublicEventSupported();
  bool IsAudioWatermarkSupported();
  bool ClientSupportsCapability18();
  bool ClientSupportsInvitationLanguage();
  bool ClientSupportsCapability20();
  bool IsJbhTimeSupported();
  bool IsSignedInUsersSupported();
  bool ClientSupportsCapability24();
  bool IsAdditionalDCRegionsSupported();
  bool IsUnmuteAllSupported();
  bool IsE2eeSupported();
  bool ClientSupportsCapability28();
  bool ClientSupportsCapability29();
  bool ClientSupportsCapability31();
  bool ClientSupportsCapability32();
  bool ClientSupportsCapability33();
  bool ClientSupportsCapability34();
  bool IsNewWaitingRoomJoinFlowSupported();
  bool IsMeetingQASupported();
  bool IsWatermarkSupported();
  bool IsModerateUnmuteSupported();
  bool IsAutoMeetingSummarySupported();
  bool IsAutoMeetingQuerySupported();
  bool IsMeetingCMCSupported();
  bool IsCapability43OptionSupported();
  bool IsCapability45OptionSupported();
  bool ClientSupportsCapability47();
  bool IsMeetingQueryAllowedInPrivateMode();
  bool IsMeetingSummaryAllowedInPrivateMode();
  bool ClientSupportsCapability48();
  // Further model predicates.
  static bool IsUsePMIRegistryOn();
  bool IsHostIdEmpty() const { return m_hostInfo.hostId.IsEmpty(); }
  bool IsOwnerAScheduleForUser();
  bool IsJbhTimeEnable();
  bool IsJbhChecked();
  bool IsMeetingCMCAllowedWithPMIAndJBH();
  bool IsMeetingCMCAllowedWithPMI();
  bool HostUserOption1Bit30();
  bool HostUserOption1Bit5();
  bool IsPrivateModeRestricted();
  bool IsStoredAuthOptionReplaced();

  // Read by the tests and by the display half of the window.
  const Json::Value& GetWorkingDocument() const { return m_jsonRoot; }
  const std::vector<std::pair<W, W>>& GetLanguageList() const { return m_vecLanguages; }
  W GetDefaultLanguage() const { return m_strDefaultLanguage; }

  // ---- Opening context ----
  W m_strMeetingKey;
  bool m_bChangingSetting = false;
  W m_strOwnerEmails;
  HostInfo m_hostInfo;
  std::vector<HostInfo> m_vecScheduleForUsers;
  bool m_bHasScheduleForUsers = false;
  int m_nOpenReason = 0;
  W m_strReasonText;
  W m_strNewMeetingIdOptionText;
  // ---- Warning flags ----
  bool m_bShowDurationWarning = true;
  bool m_bWarning5280Closed = false;
  bool m_bShowUsingWebSettingWarning = true;
  bool m_bShowSettingOff = false;

  // ---- Setting model ----
  bool m_bEnableHostVideo = false;
  bool m_bEnableParticipantsVideo = false;
  int m_nAudioOption = 2;
  int m_nTspAudioOption = 1;
  bool m_bEnableTSP = false;
  int m_nTspAccountCount = 0;
  W m_strThirdPartyAudio;
  bool m_bTelephonySupported = true;
  bool m_bThirdPartyAudioEnabled = false;
  bool m_bEnablePassword = false;
  W m_strMeetingPassword;
  bool m_bEnableJBH = false;
  int m_nJbhPriorTime = 5;
  bool m_bMuteOnEntry = false;
  bool m_bEnableWaitingRoom = false;
  bool m_bSupportNewWaitingRoomJoinFlow = false;
  int m_nWaitingRoomScheduleType = 1;
  bool m_bUseDefaultWaitingRoomOption = true;
  W m_strWaitingRoomUserOptionId;
  WaitingRoomOptionItem m_waitingRoomUserOption;
  bool m_bUsePMI = false;
  bool m_bSignedInUsersOnly = false;
  MeetingAuthOption m_meetingAuth;
  bool m_bEnableAudioWatermark = false;
  bool m_bEnableWatermark = false;
  bool m_bAutoRecordingLocal = false;
  bool m_bAutoRecordingCloud = false;
  bool m_bPublicEventSupported = false;
  bool m_bEnableMeetingToPublicEvent = false;
  bool m_bEnableUnmuteAll = false;
  bool m_bEnableModerateUnmute = false;
  bool m_bAutoMeetingSummarySupported = false;
  bool m_bAutoMeetingSummaryLocked = false;
  bool m_bEnableAutoMeetingSummary = false;
  bool m_bMeetingSummaryPrivilegeLocked = false;
  int m_nMeetingSummaryPrivilegeId = -1;
  bool m_bMeetingSummaryTemplateSupported = false;
  W m_strMeetingSummaryTemplateId;
  W m_strMeetingSummaryTemplateName;
  bool m_bAutoMeetingQuerySupported = false;
  bool m_bAutoMeetingQueryLocked = false;
  bool m_bEnableAutoMeetingQuery = false;
  bool m_bMeetingQueryPrivilegeLocked = false;
  int m_nMeetingQueryPrivilegeId = -1;
  bool m_bEnableAltHostLaunchPoll = false;
  bool m_bEnableFocusMode = false;
  bool m_bHostDisableParticipantsVideoSupported = false;
  bool m_bEnableHostDisableParticipantsVideo = false;
  bool m_bHostReduceAudioBitRateSupported = false;
  bool m_bEnableHostReduceAudioBitRate = false;
  bool m_bSupportMeetingCMC = false;
  bool m_bEnableMeetingCMC = false;
  bool m_bMeetingCMCLocked = false;
  int m_nCMCSupportUserType = 0;
  bool m_bEnableE2ee = false;
  bool m_bEnablePrivateMode = false;
  bool m_bPrivateModeForced = false;
  bool m_bEnableRegionCustomization = false;
  std::vector<W> m_vecAdditionalDCRegions;
  bool m_bEnableAllowDenyJoinMeetingRegion = false;
  RegionPolicySetting m_regionPolicy;
  RegionPolicySetting m_savedRegionPolicy;
  DialinCountrySetting m_dialinCountry;
  std::vector<W> m_vecAlternateHosts;
  std::vector<TrackingField> m_vecTrackingFields;
  W m_strLanguage;
  bool m_bAddJoinUrlToLocation = false;
  W m_strTemplateId;
  W m_strTemplateName;
  int m_nTemplateType = 0;
  int m_nTemplateComboIndex = -1;
  bool m_bEnableMeetingQA = false;
  W m_strMeetingMasterEventId;

  // ---- Host and context ----
  W m_strHostPmiShown;
  bool m_bPmiDisabled = false;
  bool m_bUsePMILockedValue = false;
  bool m_bSignedInUsersLocked = false;
  std::vector<StringPair> m_vecAlternateHostCandidates;
  int m_nDuration = 0;
  bool m_bRecurrence = false;
  int m_nRecurrenceType = 0;
  bool m_bOccurrence = false;
  bool m_bLockOccurrenceOrException = false;
  std::map<W, W> m_mapCountryCodeToName;
  std::map<W, W> m_mapCountryNameToCode;
  Json::Value m_jsonRoot;

  // ---- Taken from the host profile ----
  bool m_bPasswordLocked = false;
  bool m_bAudioWatermarkSupported = false;
  bool m_bWatermarkSupported = false;
  bool m_bPrivateModeSupported = false;
  bool m_bPstnEnabled = false;
  bool m_bRegionCustomizationSupported = false;
  bool m_bChatSameOrgInviteesOffered = false;
  bool m_bChatSameOrgUsersOffered = false;
  bool m_bChatAllUsersOffered = false;
  bool m_bMeetingChatChannelLocked = false;
  bool m_bMeetingSummaryTemplateLocked = false;
  W m_strProfileDefaultTemplateId;
  W m_strSummarySettingLink;
  W m_strDefaultTemplateName;
  bool m_bSummaryTemplatesLoaded = false;
  bool m_bSummaryTemplatesRequested = false;
  uint32_t m_nIconBatchId = 0;
  std::vector<SummaryTemplateInfo> m_vecSummaryTemplates;
  std::vector<MeetingTemplateInfo> m_vecMeetingTemplates;
  bool m_bMeetingTemplatesSupported = false;
  bool m_bTemplateOption4Bit33 = false;
  W m_strTemplateLink;
  bool m_bAllowDenyRegionLocked = false;
  std::vector<W> m_vecOfferedJoinRegions;
  std::vector<MeetingAuthOption> m_vecMeetingAuths;
  std::vector<StringPair> m_vecKeyValOptions;
  std::vector<StringPair> m_vecDataCenterFromWeb;
  CountryCatalog m_maximumDialinCountry;
  W m_strTspServiceProvider;
  bool m_bTspSupportHybirdAudio = false;
  std::vector<SummaryPrivilegeSetting> m_vecSummaryPrivileges;
  std::vector<QueryPrivilegeSetting> m_vecQueryPrivileges;
  std::vector<WaitingRoomOptionItem> m_vecWaitingRoomOptions;
  // Private-mode block memory of the display half.
  bool m_bSummaryBlocked = false, m_bQueryBlocked = false;
  bool m_bSummarySaved = false, m_bQuerySaved = false;
  bool m_bSavedSummary = false, m_bSavedQuery = false;
  bool m_bMeetingChatBlocked = false, m_bMeetingChatSaved = false, m_bSavedMeetingChat = false;
  bool m_bQABlocked = false, m_bQASaved = false, m_bSavedQA = false;
  bool m_bPrivateModeStateFlag = true;

  // ---- Controls (bound by the window; null until it is built) ----
  DuiLib::CCheckBoxUI* m_pChkPassword = nullptr;
  DuiLib::CCheckBoxUI* m_pChkJoinBeforeHost = nullptr;
  DuiLib::CComboUI* m_pComboJbhTime = nullptr;
  DuiLib::COptionUI* m_pPersonalMeetingId = nullptr;
  DuiLib::CComboUI* m_pComboAuthList = nullptr;
  DuiLib::CCheckBoxUI* m_pChkSignedInUser = nullptr;
  DuiLib::CComboUI* m_pComboTsp = nullptr;
  // The authentication id kept from the meeting (the display half sets it).
  W m_strStoredAuthId;

  // ---- Meeting-summary templates ----
  // The template-list request (type 6) and its answer (action 16).
  void EnsureMeetingSummaryTemplateListLoaded(bool bForce);
  void PopulateMeetingSummaryTemplateCombo();
  CMeetingSummaryTemplateComboItem* CreateTemplateComboItem(const SummaryTemplateInfo& info,
                                                            unsigned nPosition);
  void UpdateMeetingSummaryTemplateVisibility();
  void ApplyCachedTemplateIcons();
  void StartMeetingSummaryTemplateIconDownload();
  // The work of WM_TEMPLATE_ICONS_DOWNLOADED once its batch id is the current one.
  void OnTemplateIconsDownloaded();
  void OnChangeDefaultSummaryTemplate();
  void OnMeetingSummaryTemplateChosen();
  // Finds the row's controls (and the end-to-end encryption option it reads) by name.
  void BindSummaryTemplateControls(DuiLib::CPaintManagerUI* pManager);
  // Raises the icon batch id, so that a running batch stops and late results are ignored.
  void RaiseIconBatch();
  const std::shared_ptr<CTemplateIconDownloader>& IconDownloader() const {
    return m_pIconDownloader;
  }
  DuiLib::CVerticalLayoutUI* m_pVlSummaryTemplate = nullptr;
  DuiLib::CLabelUI* m_pLbSummaryTemplate = nullptr;
  DuiLib::CComboUI* m_pComboSummaryTemplate = nullptr;
  DuiLib::CButtonUI* m_pBtnChangeDefaultSummaryTemplate = nullptr;
  DuiLib::COptionUI* m_pOptEndToEndEncryption = nullptr;

  // ---- Dial-in countries and join regions ----
  bool ComputeDialInConflicts(const W& strHostId,
                              const std::vector<W>& vecCheckedDataCenters,
                              const std::vector<W>& vecRegionCodes,
                              int nRegionType,
                              DialinCountrySetting& dialin,
                              std::vector<W>& vecConflicts);
  void UpdateDialInCountrySelector(bool bShow);
  void ShowJoinRegionSummary(const RegionPolicySetting& choice);
  void ShowJoinRegionPolicy(const RegionPolicySetting& choice);
  W FormatDialInCountryDigest();
  // The prefix of the rule and the region names; with bCutLongList "..." after ten names.
  W FormatJoinRegionText(const RegionPolicySetting& choice, bool bCutLongList);
  // Kind 1 waiting room, 2 passcode, 3 waiting room turned on by the window.
  void ShowSecurityWarning(int nKind);
  // The paint manager whose controls the option groups find by name (set by the binding).
  DuiLib::CPaintManagerUI* m_pOptionGroupManager = nullptr;

  // ---- The window: building, display and layout ----
  enum : UINT { kRelayoutTimerId = 2124, kRelayoutDelayMs = 20, kTemplateIconsMessage = 0xB046 };
  enum : UINT { kSkinId = 601, kIconId = 125 };
  // False when the window's layout cannot be built from the resource library (a damaged
  // installation): the window is then not made.
  bool OnCreate();
  bool m_bLayoutDamaged = false;
  void InitWindow();
  void OnDestroy();
  void SetWindowIcons();
  void DestroyWindowIcons();
  void SplitJoinBeforeHostText();
  void SetOpenSourceLink();
  void CollectAlternateHostCandidates(std::vector<StringPair>& out);
  void RemoveHostFromCandidates();
  void ResetForPersonalMeeting();
  void RefreshAfterPersonalMeeting();
  void UpdateAccessibleNames();
  void StartRelayoutTimer();
  void OnTimer(UINT nId);
  void RelayoutRootPanel();
  void RelayoutNow();
  void ApplyLanguageLayout();
  void FocusVisibleOptionGroups();
  void ShowSecurityOptions(bool bShow);
  void UpdateJbhLockedText();
  void UpdatePublicEventText();
  void ShowMoreOptions(bool bShow);
  void ShowMoreOptionsAndFocus(bool bShow);
  void UpdateOptionGroupHeight();
  void FitContainerHeight(DuiLib::CContainerUI* pContainer);
  void RelayoutAudioOptions();
  void FitManualAdmitLabel();
  // Fillers.
  void FillInvitationLanguageCombo();
  void FillJbhTimeCombo();
  void FillWaitTimeCombos();
  void FillTspAudioOptions();
  void FillScheduleForCombo();
  void FillAuthList();
  // The label of chk_signedinuser naming the account's one authentication option.
  void SetSingleAuthOptionLabel(const W& strName);
  void ClearScheduleForCombo();
  void ClearAuthList();
  void ClearMeetingTemplateCombo();
  void ClearDataCenterRegionList();
  // Fillers of the template combo, the region boxes and summary, and the tracking rows.
  void InitDataCenterRegionNames();
  // Rows from (code, name) pairs, limited to the host's offered regions when it has some.
  void BuildDataCenterRegionRows(const std::vector<StringPair>& vecRegions);
  void FillDataCenterRegions();
  // The region rows again, for a new meeting only (an existing one keeps what it was made with).
  void RebuildRegionRowsForNewMeeting();
  void FillAllowDenyRegionSummary();
  void FillMeetingTemplateCombo();
  // Selects the model's template, adding an item for one the host no longer has.
  void SelectModelMeetingTemplate();
  void CreateTrackingFieldRows(const std::vector<TrackingField>& vecFields);
  void ClearTrackingFieldRows();
  void FillTrackingFieldRows();
  // The tracking rows and the change reminder follow the folding; required rows stay.
  void ShowTrackingRowsAndReminder(bool bShow);
  // Data-centre region code to display name, filled once per window.
  std::map<W, W> m_regionNames;
  // Display. The option groups' own rules also run among the set-up steps of OnCreate and in the
  // refresh after the personal meeting's values arrived.
  void SetUpOptionGroupsOnCreate();
  void RefreshOptionGroupsForPersonalMeeting();
  void UpdateDataToUI();
  void TSPComboSelect();
  void ShowComputerAudioOnly();
  // Move the audio choices between the one-row and the two-column layout of the audio group.
  void MoveAudioChoicesToOneRow();
  void MoveAudioChoicesToTwoColumns();
  bool HasAudioArrangementControls() const;
  // The width the audio choices' row has (the window's when it is not laid out yet).
  int AudioRowWidth() const;
  // The width a note row has in the options panel, beside its scroll bar.
  int NoteRowWidth() const;
  void UpdateUsingWebSettingWarning();
  void ShowHostPersonalMeetingId();
  void LoadPMIMeetingSettings();
  bool CheckLockForOccurrenceOrException();
  void RemovePMIChangeReminder();
  // Selection readers.
  // The records of the selected entries; null when nothing is selected.
  const MeetingAuthOption* GetSelectedAuthOptionData();
  const MeetingTemplateInfo* GetSelectedMeetingTemplateData();
  W GetSelectedScheduleForEmail();
  W GetSelectedScheduleForUser();
  bool SelectScheduleForByEmail(const W& email);
  int GetWaitingRoomAdmitMinutes(DuiLib::CComboUI* pCombo, bool bManual);
  void CollectAlternateHostEmails(std::vector<W>& out);

  DuiLib::CPaintManagerUI* m_pPM = nullptr;
  HICON m_hSmallIcon = nullptr;
  HICON m_hBigIcon = nullptr;
  bool m_bWindowInitialized = false;
  bool m_bMoreOptionsShown = false;
  bool m_bWindowDestroyed = false;
  bool m_bRegionConflict = false;
  bool m_bDataCenterConflict = false;
  W m_strPmiTextFormat;
  W m_strJbhTextBefore;
  W m_strJbhTextAfter;
  W m_strTemporaryAuthId;
  std::vector<StringPair> m_vecAltHostCandidatesFiltered;
  DuiLib::CControlUI* m_pTrackingSpacer = nullptr;
  // The audio arrangement TSPComboSelect leaves.
  DuiLib::COptionUI* m_pSelectedAudioOption = nullptr;
  int m_nVisibleAudioOptions = 0;
  // The rows were expanded from btn_more: the next relayout scrolls to them.
  bool m_bScrollToMoreOptions = false;
  bool m_bTspBothSupported = false;
  // Bound controls (null when the layout lacks them).
  DuiLib::CContainerUI* m_pPanelMeetingpasswordChangeReminder = nullptr;
  DuiLib::CContainerUI* m_pPanelVideoChangeReminder = nullptr;
  DuiLib::CContainerUI* m_pPanelAudioChangeReminder = nullptr;
  DuiLib::CContainerUI* m_pPanelJoinbeforehostReminder = nullptr;
  DuiLib::CContainerUI* m_pPanelMuteuponentryReminder = nullptr;
  DuiLib::CContainerUI* m_pPanelSignedinuserReminder = nullptr;
  DuiLib::CContainerUI* m_pPanelAudiowatermarkReminder = nullptr;
  DuiLib::CContainerUI* m_pPanelWatermarkReminder = nullptr;
  DuiLib::CContainerUI* m_pPanelAutoRecordReminder = nullptr;
  DuiLib::CContainerUI* m_pPanelAlternatehostReminder = nullptr;
  DuiLib::CContainerUI* m_pPanelChkFocusModeReminder = nullptr;
  DuiLib::CHorizontalLayoutUI* m_pPanelUnmuteallReminder = nullptr;
  DuiLib::CHorizontalLayoutUI* m_pPanelEncryptionReminder = nullptr;
  DuiLib::CHorizontalLayoutUI* m_pPanelAllowdenyRegionReminder = nullptr;
  DuiLib::CHorizontalLayoutUI* m_pPanelDcReminder = nullptr;
  DuiLib::CHorizontalLayoutUI* m_pPanelQaReminder = nullptr;
  DuiLib::CContainerUI* m_durationWarnLayout = nullptr;
  DuiLib::CTextUI* m_linkNeedUpgrade = nullptr;
  DuiLib::CCheckBoxUI* m_chkWarningNotShow = nullptr;
  DuiLib::CLabelUI* m_pScheduleEpidemicTip = nullptr;
  DuiLib::CContainerUI* m_pPublcEventLayout = nullptr;
  DuiLib::CCheckBoxUI* m_pChkPublicEvent = nullptr;
  DuiLib::CTextUI* m_pTxtPublicEvent = nullptr;
  DuiLib::CContainerUI* m_pPanelInviteLanguage = nullptr;
  DuiLib::CVerticalLayoutUI* m_pRootOptionPanel = nullptr;
  DuiLib::CContainerUI* m_pPanelSchedulefor = nullptr;
  DuiLib::CLabelUI* m_pLbScheduleforname = nullptr;
  DuiLib::CLabelUI* m_pGroupSchedulefor = nullptr;
  DuiLib::CComboUI* m_pComboSchedulefor = nullptr;
  DuiLib::CVerticalLayoutUI* m_pPanelMeetingtemplate = nullptr;
  DuiLib::CVerticalLayoutUI* m_pPanelViewtemplate = nullptr;
  DuiLib::CLabelUI* m_pLbMeetingtemplate = nullptr;
  DuiLib::CComboUI* m_pComboMeetingtemplate = nullptr;
  DuiLib::CTextUI* m_pLinkViewtemplate = nullptr;
  DuiLib::CLabelUI* m_pLbTemplateError = nullptr;
  DuiLib::CLabelUI* m_pGroupMeetingidOption = nullptr;
  DuiLib::COptionUI* m_pNewMeetingid = nullptr;
  DuiLib::CContainerUI* m_pPanelMeetingid = nullptr;
  DuiLib::CContainerUI* m_pPanelDisablepmiWarning = nullptr;
  DuiLib::CControlUI* m_pIconDisablepmiWarningClose = nullptr;
  DuiLib::CLabelUI* m_pLbDisablepmiWarning = nullptr;
  DuiLib::CControlUI* m_pCtlDisablepmiBlank = nullptr;
  DuiLib::CLabelUI* m_pGroupMeetingPasswordOption = nullptr;
  DuiLib::CEditUI* m_pEditPwd = nullptr;
  DuiLib::CLabelUI* m_pLbPasswordhelp = nullptr;
  DuiLib::CLabelUI* m_pLbPasscodeEmbeddedHelp = nullptr;
  DuiLib::CLabelUI* m_pLbPwdEmbedded = nullptr;
  DuiLib::CLabelUI* m_pLbPwderrInfo = nullptr;
  DuiLib::CLabelUI* m_pLbSecurityInfo = nullptr;
  DuiLib::CHorizontalLayoutUI* m_pPanelPasscode = nullptr;
  DuiLib::CHorizontalLayoutUI* m_pPanelSecurityWarning = nullptr;
  DuiLib::CTextUI* m_pLbSecurityWarning = nullptr;
  DuiLib::CButtonUI* m_pBtnSecurityWarningClose = nullptr;
  DuiLib::CControlUI* m_pCtlSecurityLine = nullptr;
  DuiLib::CLabelUI* m_pGroupVideoOption = nullptr;
  DuiLib::CLabelUI* m_pLbVideooptionhosttitle = nullptr;
  DuiLib::CLabelUI* m_pLbVideooptionattendeetitle = nullptr;
  DuiLib::COptionUI* m_pRadiobtnHostvideoon = nullptr;
  DuiLib::COptionUI* m_pRadiobtnHostvideooff = nullptr;
  DuiLib::COptionUI* m_pRadiobtnAttendeevideoon = nullptr;
  DuiLib::COptionUI* m_pRadiobtnAttendeevideooff = nullptr;
  DuiLib::CCheckBoxUI* m_pChkDisableParticipantVideo = nullptr;
  DuiLib::CContainerUI* m_pGroupAudioOption = nullptr;
  DuiLib::CControlUI* m_pAudioLine = nullptr;
  DuiLib::COptionUI* m_pRadiobtnAudioTelephony = nullptr;
  DuiLib::COptionUI* m_pRadiobtnAudioVoip = nullptr;
  DuiLib::COptionUI* m_pRadiobtnAudioBoth = nullptr;
  DuiLib::COptionUI* m_pRadiobtnAudio3rd = nullptr;
  DuiLib::COptionUI* m_pRadiotspAudioTelephony = nullptr;
  DuiLib::CRichEditUI* m_pEdit3rdPartyAudio = nullptr;
  DuiLib::CTileLayoutUI* m_pAudioLayout = nullptr;
  DuiLib::CContainerUI* m_pAudioSimpleLayout = nullptr;
  DuiLib::CCheckBoxUI* m_pChkReduceBitRateForAudio = nullptr;
  DuiLib::CControlUI* m_pCtlAudioTeleBlank = nullptr;
  DuiLib::CContainerUI* m_pGroupMeetingOption = nullptr;
  DuiLib::CButtonUI* m_pBtnMore = nullptr;
  DuiLib::CButtonUI* m_pBtnLess = nullptr;
  DuiLib::CCheckBoxUI* m_pChkWaitingroom = nullptr;
  DuiLib::CVerticalLayoutUI* m_pPanelWrUserOptions = nullptr;
  DuiLib::COptionUI* m_pFollowDefalutWrOptions = nullptr;
  DuiLib::COptionUI* m_pSelectWrUserOptions = nullptr;
  DuiLib::CComboUI* m_pComboWrUserOptions = nullptr;
  DuiLib::CLabelUI* m_pLbWrUserOptionExt = nullptr;
  DuiLib::CLabelUI* m_pLbWrEmbedded = nullptr;
  DuiLib::CContainerUI* m_pLayoutChkboxWaitingroom = nullptr;
  DuiLib::CButtonUI* m_pBtnWaitingroomHelp = nullptr;
  DuiLib::CVerticalLayoutUI* m_pPanelWaitingroomSuboptions = nullptr;
  DuiLib::COptionUI* m_pRadiobtnWrAutoAdmit = nullptr;
  DuiLib::COptionUI* m_pRadiobtnWrManualAdmit = nullptr;
  DuiLib::CComboUI* m_pComboWrAutoTime = nullptr;
  DuiLib::CComboUI* m_pComboWrManaulTime = nullptr;
  DuiLib::CVerticalLayoutUI* m_pPanelWarningNoJbh = nullptr;
  DuiLib::CTextUI* m_pLbWarningNoJbh = nullptr;
  DuiLib::CControlUI* m_pIconNojbhWarningClose = nullptr;
  DuiLib::CVerticalLayoutUI* m_pPanelSecurityerrInfo = nullptr;
  DuiLib::CContainerUI* m_pPanelJbh = nullptr;
  DuiLib::CLabelUI* m_pLbJhbbeforestart = nullptr;
  DuiLib::CCheckBoxUI* m_pChkApproveOrBlock = nullptr;
  DuiLib::CContainerUI* m_pPanelRegionEditor = nullptr;
  DuiLib::CLabelUI* m_pLbApproveOrBlock = nullptr;
  DuiLib::CTextUI* m_pLinkAbCountryEdit = nullptr;
  DuiLib::CContainerUI* m_pPanelAllowdenyConflictWarning = nullptr;
  DuiLib::CTextUI* m_pLbAllowdenyConflictWarning = nullptr;
  DuiLib::CContainerUI* m_pPanelDcConflictWarning = nullptr;
  DuiLib::CTextUI* m_pLbDcConflictWarning = nullptr;
  DuiLib::CCheckBoxUI* m_pChkMuteuponentry = nullptr;
  DuiLib::CCheckBoxUI* m_pChkUnmuteAll = nullptr;
  DuiLib::CCheckBoxUI* m_pChkModeratedUnmute = nullptr;
  DuiLib::CCheckBoxUI* m_pChkFocusMode = nullptr;
  DuiLib::CCheckBoxUI* m_pChkQa = nullptr;
  DuiLib::CContainerUI* m_pPanelDomainEditor = nullptr;
  DuiLib::CLabelUI* m_pDomainDigest = nullptr;
  DuiLib::CTextUI* m_pLinkDomainEdit = nullptr;
  DuiLib::CContainerUI* m_pPanelAuthDeletedError = nullptr;
  DuiLib::CTextUI* m_pTextAuthDeletedError = nullptr;
  DuiLib::CCheckBoxUI* m_pChkAudiowatermark = nullptr;
  DuiLib::CCheckBoxUI* m_pChkWatermark = nullptr;
  DuiLib::CVerticalLayoutUI* m_pVlAihm = nullptr;
  DuiLib::CLabelUI* m_pLbMeetingAihm = nullptr;
  DuiLib::CCheckBoxUI* m_pChkAutoMeetingAihm = nullptr;
  DuiLib::CButtonUI* m_pBtnChkAutoMeetingAihmHelp = nullptr;
  DuiLib::CCheckBoxUI* m_pChkAutoMeetingSummary = nullptr;
  DuiLib::CButtonUI* m_pLbMeetingSummaryPrivilege = nullptr;
  DuiLib::CComboUI* m_pComboMeetingSummaryPrivilege = nullptr;
  DuiLib::CVerticalLayoutUI* m_pVlMeetingSummaryTemplate = nullptr;
  DuiLib::CLabelUI* m_pLbMeetingSummaryTemplate = nullptr;
  DuiLib::CComboUI* m_pComboMeetingSummaryTemplate = nullptr;
  DuiLib::CCheckBoxUI* m_pChkAutoMeetingQuery = nullptr;
  DuiLib::CButtonUI* m_pLbMeetingQueryPrivilege = nullptr;
  DuiLib::CComboUI* m_pComboMeetingQueryPrivilege = nullptr;
  DuiLib::CContainerUI* m_pPanelAutoRecord = nullptr;
  DuiLib::CCheckBoxUI* m_pChkAutoRecord = nullptr;
  DuiLib::COptionUI* m_pRadiobtnLocalRecord = nullptr;
  DuiLib::COptionUI* m_pRadiobtnCloudRecord = nullptr;
  DuiLib::CVerticalLayoutUI* m_pPanelWarningCmrOverused = nullptr;
  DuiLib::CTextUI* m_pLbWarningCmrOverused = nullptr;
  DuiLib::CContainerUI* m_pPanelTracking = nullptr;
  DuiLib::CButtonUI* m_pBtnContinue = nullptr;
  DuiLib::CButtonUI* m_pBtnCancel = nullptr;
  DuiLib::CCheckBoxUI* m_pChkSaveandnotshowagain = nullptr;
  DuiLib::CContainerUI* m_pPanelAlternatehost = nullptr;
  DuiLib::CLabelUI* m_pLbAlternatehost = nullptr;
  DuiLib::CContainerUI* m_pSelectedboxAlternatehost = nullptr;
  DuiLib::CCheckBoxUI* m_pChkCohostLaunchPoll = nullptr;
  DuiLib::CCheckBoxUI* m_pChkUrlInLocation = nullptr;
  DuiLib::CCheckBoxUI* m_pChkInvitationTop = nullptr;
  DuiLib::CLabelUI* m_pLbInviteLanguage = nullptr;
  DuiLib::CComboUI* m_pComboInviteLanguage = nullptr;
  DuiLib::CContainerUI* m_pPanelCountrySelector = nullptr;
  DuiLib::CLabelUI* m_pCountryDigest = nullptr;
  DuiLib::CTextUI* m_pLinkCountrySelect = nullptr;
  DuiLib::CVerticalLayoutUI* m_pVlMeetingChat = nullptr;
  DuiLib::CLabelUI* m_pLbMeetingChat = nullptr;
  DuiLib::CCheckBoxUI* m_pChkInvitees = nullptr;
  DuiLib::COptionUI* m_pChkAutoAddAllUsers = nullptr;
  DuiLib::COptionUI* m_pChkAutoAddSameOrgUsers = nullptr;
  DuiLib::COptionUI* m_pChkAutoAddSameOrgInvitees = nullptr;
  DuiLib::CButtonUI* m_pBtnInviteesHelp = nullptr;
  DuiLib::CContainerUI* m_pPanelDataCenterRegion = nullptr;
  DuiLib::CCheckBoxUI* m_pChkAdditionalDcRegions = nullptr;
  DuiLib::CContainerUI* m_pPanelUncheckedDcList = nullptr;
  DuiLib::CContainerUI* m_pPanelDcListLeft = nullptr;
  DuiLib::CContainerUI* m_pPanelDcListRight = nullptr;
  DuiLib::CLabelUI* m_pLbCheckDcNote = nullptr;
  DuiLib::CVerticalLayoutUI* m_pVlPrivateMode = nullptr;
  DuiLib::CLabelUI* m_pLbPrivateMode = nullptr;
  DuiLib::CCheckBoxUI* m_pChkPrivateMode = nullptr;
  DuiLib::CHorizontalLayoutUI* m_pPanelPrivateModeNote = nullptr;
  DuiLib::CControlUI* m_pIconPrivateModeNote = nullptr;
  DuiLib::CTextUI* m_pTextPrivateModeNote = nullptr;
  DuiLib::CButtonUI* m_pBtnPrivateModeNoteClose = nullptr;
  DuiLib::CLabelUI* m_pGroupEncryptionOption = nullptr;
  DuiLib::CHorizontalLayoutUI* m_pPanelEnhancedEncryption = nullptr;
  DuiLib::CHorizontalLayoutUI* m_pPanelEndToEndEncryption = nullptr;
  DuiLib::CHorizontalLayoutUI* m_pPanelEncryptionNote = nullptr;
  DuiLib::COptionUI* m_pEnhancedEncryption = nullptr;
  DuiLib::COptionUI* m_pEndToEndEncryption = nullptr;
  DuiLib::CControlUI* m_pTooltipEnhancedEncryption = nullptr;
  DuiLib::CControlUI* m_pTooltipEndToEndEncryption = nullptr;
  DuiLib::CTextUI* m_pTextEncryptionNote = nullptr;
  DuiLib::CButtonUI* m_pBtnEncryptionNoteClose = nullptr;
  DuiLib::CHorizontalLayoutUI* m_pPanelUsingwebsettingWarning = nullptr;
  DuiLib::CLabelUI* m_pLbUsingWebSettingWarning = nullptr;
  DuiLib::CButtonUI* m_pIconUsingWebSettingWarningClose = nullptr;
  DuiLib::CControlUI* m_pCtlUsingWebSettingBlank = nullptr;
  DuiLib::CTextUI* m_pLbChangeSettingLink = nullptr;
  DuiLib::CHorizontalLayoutUI* m_pPanelOpensource = nullptr;
  DuiLib::CTextUI* m_pTxtOpensource = nullptr;
  DuiLib::CLabelUI* m_pLbOpensourcelink = nullptr;

  // ---- Security group ----
  // The item of an admit-time combo for a time: type 1 automatic, 2 manual admission.
  static int WaitTimeToComboIndex(int nMinutes, int nType);
  bool ValidatePasscode();
  void UpdatePasscodeHelp();
  void ApplyPasscodeDefaultForMeetingId();
  void ResetSecurityDefaults();
  void RefreshSecurityOptions();
  void ApplySecurityRequirement();
  void UpdateSecurityError();
  void UpdateContinueButton();
  // A new meeting in the new waiting-room flow that has no security option gets the waiting
  // room with manual admission.
  void EnsureSecurityOption();
  void ShowWaitingRoomSchedule();
  // The waiting-room rows of the account's flow and the user-option combo.
  void InitWaitingRoomOptions();
  void UpdateWaitingRoomUserOptions();
  void SetJoinBeforeHostText(bool bWithTime);
  void FitJbhTimeCombo();
  void ReadWaitingRoom();
  void UpdateJoinBeforeHostPanel();
  void ReadJoinBeforeHost();
  void UpdateJoinBeforeHostAccessibility();
  // The saved authentication choice selected in combo_authlist, or added to it.
  void ApplySavedAuthOption();
  void UpdateAuthDomainRows();
  void ShowAuthDomainDigest(const W& strDomains);
  void RemoveTemporaryAuthOption();

  // The meeting-id row and its warning when the account does not allow the personal id.
  void UpdatePersonalMeetingIdRow();

  // ---- Feature options, dial-in conflicts and the passcode tip ----
  // Encryption group from the model and the account's lock.
  void ShowEncryptionGroup();
  // pSourcePanel: where the change reminder goes; pSource: the control the user changed.
  void ApplyEncryptionChoice(DuiLib::CControlUI* pSourcePanel, DuiLib::CControlUI* pSource);
  void ApplyEncryptionToRecording(bool bE2ee);
  void ShowAutoRecording();
  void UpdateAutoRecordingVisibility();
  void UpdateCloudRecordingWarning();
  void UpdateMeetingChatOptions(DuiLib::CControlUI* pSource);
  void UpdateAssistantOptionVisibility();
  void UpdateAssistantOptionStates(DuiLib::CControlUI* pSource);
  void UpdatePrivateModeNote(DuiLib::CControlUI* pSource);
  void UpdateQAOption();
  void UpdateCoHostLaunchPoll();
  void UpdateCoHostLaunchPollEnabled();
  void UpdateCoHostLaunchPollVisibility();
  void UpdateHostMediaOptions();
  void UpdateFocusModeVisibility();
  void UpdateWatermarkVisibility();
  void SetViewTemplateLink(const W& strTemplateId);
  bool IsEndToEndEncryptionChosen() const;
  // The state suffix of an option's accessible name, announced as a name change.
  void SetOptionAccessibleState(DuiLib::CControlUI* pOption);
  // pSource: chk_approve_or_block, chk_additional_dc_regions or null.
  void CheckDialInConflicts(DuiLib::CControlUI* pSource);
  void UpdateConflictWarnings();
  void ResetJoinRegionPolicy();
  void UpdateJoinRegionVisibility();
  // The passcode tip under edit_pwd; the window hears through the forwarder when the error
  // line changed.
  struct CPwdValidateForwarder : public ISchedulePwdValidateSink {
    CDuiSettingWnd* pOwner = nullptr;
    void OnPwdValidate() override {
      if (pOwner) {
        pOwner->OnPwdValidate();
      }
    }
  };
  void AttachPasscodeTip();
  bool m_bPrivateModeNoteShown = false;
  CPwdValidateForwarder m_pwdValidateForwarder;
  std::unique_ptr<CSchedulerPwdTipHelper> m_pPwdTipHelper;

  // ---- Locks of the host account on the controls ----
  void ApplyProfileLocks();
  bool m_bAudioWatermarkLocked = false;
  bool m_bWatermarkLocked = false;
  // The summary and query privilege combos, refilled from the model's lists.
  void FillPrivilegeCombos();
  void ClearPrivilegeCombos();

  // ---- Events and confirming ----
  // btn_continue: checks, stores the user's preferences, reads the controls back and closes
  // with 1; a failed check leaves the window open with nothing changed. btn_cancel closes with 2.
  void OnOK();
  void OnCancel();
  void SaveUIToData();
  // Reads of the option groups the confirmation relies on.
  void ReadAutoRecording();
  bool CheckDataCenterSelection();
  bool CheckMeetingTemplateError();
  // The one change reminder under the first option changed while the personal meeting is edited.
  void ShowPMIChangeReminder(DuiLib::CControlUI* pPanel, DuiLib::CControlUI* pControl);
  void ShowPasscodeChangeReminder(DuiLib::CControlUI* pPanel, DuiLib::CControlUI* pControl);
  void OnChangeReminderLink();
  // Addresses typed into the alternate-host input become chips once they end with ";" (or, with
  // bFinal, the last one too).
  void ParseAlternateHostInput(bool bFinal);
  void RememberAlternateHosts(const std::vector<W>& vecEmails);
  // Opens the first link of a text control; a profile link only when the profile rule allows it.
  void OpenControlLink(DuiLib::CControlUI* pControl, const char16_t* szEmptyLog);
  void OnPwdValidate();
  // The editors, made on first use and kept; their results come back through the sinks.
  void ShowEditDomainsWnd(bool bErrorMode);
  void ShowSelectCountriesWnd();
  void OnCountrySelectionDone(const std::vector<W>& vecCodes, bool bTollFree) override;
  void OnDomainsEditDone(const W& strDomains) override;
  // The region editor: opened with the saved rule; with bUncheck chk_approve_or_block stays
  // unchecked until the user saves a list there.
  void ShowAllowDenyCountryWnd(bool bUncheck);
  void OnRegionsEditDone(const RegionsEditResult& result) override;
  void OnApproveOrBlockChanged();
  // The security group's reactions to the user.
  void OnPasscodeChanged();
  // pChanged is null when code set the audio choice.
  void OnAudioOptionChanged(DuiLib::COptionUI* pChanged);
  void OnSignedInUsersChanged();
  void OnAuthListClosed();
  // On the personal meeting a passcode is forced while nothing else keeps strangers out.
  void ApplyPmiPasscodeRule();
  void OnWaitingRoomChanged();
  void OnWaitingRoomAdmitChanged();
  void OnWaitingRoomUserOptionChosen();
  // Their windows go with the settings window's.
  void DestroyEditors();
  std::unique_ptr<CSelectCountries> m_pSelectCountriesWnd;
  std::unique_ptr<CEditDomainsWnd> m_pEditDomainsWnd;
  std::unique_ptr<CEditRegionWnd> m_pEditRegionWnd;
  // Once set (the rule is on while the account locks it), the region editor only shows.
  bool m_bRegionEditorReadOnly = false;
  CountryCatalogue m_countryCatalogue;
  // The alternate-host input (the chip box's edit) and the chips it made.
  DuiLib::CEditUI* m_pAltHostInput = nullptr;
  CPMIChangeReminder* m_pChangeReminder = nullptr;
  // The data-centre region rows: code, name and the row's check box, in row order.
  struct DataCenterRegionRow {
    W strCode;
    W strName;
    DuiLib::CCheckBoxUI* pCheck = nullptr;
  };
  std::vector<DataCenterRegionRow> m_vecDataCenterRows;
  // The tracking-field rows, in row order.
  std::vector<std::unique_ptr<CTrackingFieldItem>> m_vecTrackingRows;
  // ---- Reactions to the meeting id, recording, assistant and private-mode boxes, the meeting
  // template, the tracking rows, the schedule-for choice and the alternate-host chip box ----
  void OnMeetingIdChoiceChanged();
  void OnAutoRecordChanged();
  void OnMeetingTemplateChosen();
  // The on-by-default options of the template (or, with no id, of the host profile for a new
  // meeting) on the options the host profile leaves unlocked.
  void ApplyTemplateDefaults(const W& strTemplateId);
  // The row whose combo (or its edit) is the control; null for another control.
  CTrackingFieldItem* FindTrackingRow(DuiLib::CControlUI* pControl) const;
  void OnTrackingFieldTextChanged(CTrackingFieldItem& row, DuiLib::CControlUI* pEdit);
  void OnTrackingFieldComboClosed(CTrackingFieldItem& row);
  void OnScheduleForChosen();
  void OnScheduleForChanged(bool bChosenByUser);
  void LoadScheduleForProfile(bool bChosenByUser);
  void RefreshScheduleForLists();
  // Fetches the settings of the user scheduled for; true at once for an empty id.
  bool LoadScheduleForSetting(const W& strHostId);
  void ApplyScheduleForByEmail(const W& strEmail);
  void SetUpAlternateHostBox();
  void AddAlternateHostChip(const W& strEmail);
  // Empties the chip box and its input, then one chip for each of m_vecAlternateHosts.
  void ShowAlternateHostChips();
  bool OnAlternateHostBoxEvent(void* pParam);
  CBuddySelectBoxUI* AlternateHostBox() const;
  std::unique_ptr<CBuddySelectHandler> m_pBuddyHandler;
  bool m_bRegeneratePasscode = false;
  // The meeting-chat values kept while the personal meeting that does not allow the chat is
  // shown, for the new meeting id.
  bool m_bPmiChatSaved = false;
  bool m_bPmiSavedSupportMeetingCMC = false;
  bool m_bPmiSavedEnableMeetingCMC = false;
  friend struct CSettingWndEvents;

 private:
  bool AreContinueInputsValid();
  std::shared_ptr<CTemplateIconDownloader> m_pIconDownloader =
      std::make_shared<CTemplateIconDownloader>();
  // The host profile for m_hostInfo's host id; null without the global state.
  CUserProfile* HostProfile() const;
  static CUserProfile* SignedInProfile();
  uint64_t Capabilities();
  bool CapBit(int nBit) { return (Capabilities() >> nBit) & 1u; }
  uint32_t Below(uint32_t n);
  // Writes the model's keys into the working document; bFormatOnly for FormatSettings2JsonStr.
  bool WriteModel(bool bFormatOnly);
  void ResetControlPointers();
  // A parse of UTF-16 text into the working document, logged on failure.
  bool ParseIntoDocument(const W& text, const char16_t* szWho);

  std::vector<std::pair<W, W>> m_vecLanguages;
  W m_strDefaultLanguage;
  RandomBelow m_fnRandomBelow;
};

// The saved defaults file's text, "{}" when it does not exist.
void ReadDefaultSetting(Jvx::CStringT<char16_t>& text);

// The factory and comparison the module entry installs in the core's seams.
std::unique_ptr<ISettingWnd> CreateDuiSettingWnd(const Jvx::CStringT<char16_t>& ownerEmails,
                                                 const Jvx::CStringT<char16_t>& meetingKey,
                                                 const HostInfo& host,
                                                 int openReason);
void InstallDuiSettingWnd();
