#pragma once
// The windows the scheduler core uses but does not build: the dialogs and the settings window.
// Each is an interface made by one factory; the real classes implement the interfaces
// themselves, and the module entry installs their factories. Every setter installs another
// factory (an empty one means the default) and gives back the one it replaces. The defaults
// answer as windows that could not be created.

#include <win/types.h>

#include <functional>
#include <memory>

#include "jvxkit/JvxString.h"
#include "scheduler/UserProfile.h"

// ---- The warning dialog with do-not-show-again, for one message id ----
class IWarningDialog {
 public:
  virtual ~IWarningDialog() = default;
  // The number message 5473 is formatted with.
  virtual void SetMaxOccurrenceNum(int nMaxOccurrence) = 0;
  // 1 the user goes on, 2 the user goes back; anything else declines.
  virtual int DoModal() = 0;
};
typedef std::function<std::unique_ptr<IWarningDialog>(int nMessageId)> WarningDialogFactory;
typedef std::function<bool(int nMessageId)> WarningShouldShowFunc;

std::unique_ptr<IWarningDialog> CreateWarningDialog(int nMessageId);
WarningDialogFactory SetWarningDialogFactory(WarningDialogFactory factory);
// False when the user asked not to see the message again.
bool WarningShouldShow(int nMessageId);
WarningShouldShowFunc SetWarningShouldShow(WarningShouldShowFunc func);

// ---- The about window ----
class IAboutDialog {
 public:
  virtual ~IAboutDialog() = default;
  virtual int DoModal() = 0;
};
typedef std::function<std::unique_ptr<IAboutDialog>()> AboutDialogFactory;

std::unique_ptr<IAboutDialog> CreateAboutDialog();
AboutDialogFactory SetAboutDialogFactory(AboutDialogFactory factory);

// ---- A window of the dialogs' base class, as ShowInfoWindow runs it ----
class IInfoWindow {
 public:
  virtual ~IInfoWindow() = default;
  // The window handle, null when it could not be created.
  virtual HWND Create(HWND hwndParent,
                      const Jvx::CStringT<char16_t>& strCaption,
                      DWORD dwStyle,
                      DWORD dwExStyle,
                      int x,
                      int y,
                      int cx,
                      int cy) = 0;
  virtual void CenterWindow() = 0;
  virtual UINT ShowModal() = 0;
};
// The meeting-template check for a template name: ends with 1 "change" or 7 "clear".
typedef std::function<std::unique_ptr<IInfoWindow>(const Jvx::CStringT<char16_t>& strTemplateName)>
    TemplateCheckWindowFactory;

std::unique_ptr<IInfoWindow> CreateTemplateCheckWindow(const Jvx::CStringT<char16_t>& strName);
TemplateCheckWindowFactory SetTemplateCheckWindowFactory(TemplateCheckWindowFactory factory);

// ---- The accessibility announcer, one per process ----
class IAccNotifyCenter {
 public:
  virtual ~IAccNotifyCenter() = default;
  virtual void AccNotify(const Jvx::CStringT<char16_t>& strText, bool bTopmost) = 0;
  virtual void AccUninitNotification() = 0;
};
// The class's process-wide side: the instance made on first use, whether one exists, and its
// release.
struct AccNotifyCenterStatics {
  std::function<IAccNotifyCenter*()> GetInstance;
  std::function<bool()> HasInstance;
  std::function<void()> DestroyInstance;
};

IAccNotifyCenter* AccNotifyCenterGetInstance();
bool AccNotifyCenterHasInstance();
void AccNotifyCenterDestroyInstance();
// Members left empty take the default's.
AccNotifyCenterStatics SetAccNotifyCenterStatics(AccNotifyCenterStatics statics);

// ---- The meeting settings window ----
class ISettingWnd {
 public:
  virtual ~ISettingWnd() = default;
  virtual void SetInvitationLanguage(const Jvx::CStringT<char16_t>& strCode) = 0;
  virtual void SetReasonText(const Jvx::CStringT<char16_t>& strText) = 0;
  virtual void GetDataFromJson(const Jvx::CStringT<char16_t>& strJson,
                               bool bPersonalMeetingJson) = 0;
  virtual void LoadSavedSettings() = 0;
  virtual void LoadAlternateHosts(const Jvx::CStringT<char16_t>& strJson) = 0;
  virtual void LoadApptInfo(const Jvx::CStringT<char16_t>& strApptInfo) = 0;
  virtual void ApplyWaitingRoomDefault() = 0;
  virtual bool GetMeetingTemplateToCheck(Jvx::CStringT<char16_t>& strName) = 0;
  virtual void ClearMeetingTemplate() = 0;
  virtual void SetOpenReason(int nReason) = 0;
  // 1 OK, 2 closed or cancelled, 0 the window could not be created; the core reads any end
  // but 1 as the user's cancel.
  virtual UINT ShowModal(HWND hwndParent) = 0;
  virtual void GetNewMeetingIdOptionText(Jvx::CStringT<char16_t>& strText) = 0;
  virtual void SaveDefaultSetting() = 0;
  virtual void SaveDataToJson(Jvx::CStringT<char16_t>& strJson) = 0;
  virtual Jvx::CStringT<char16_t> GetInvitationLanguage() = 0;
  virtual bool CheckPasscodeRequired(int& nReason) = 0;
  // False when a required tracking field has no value: the window opens again with reason 0.
  virtual bool AreRequiredTrackingFieldsSet() = 0;
  virtual bool IsUsePMI() = 0;
};
// (the appointment owner's e-mail addresses, meeting key, host, open reason).
typedef std::function<std::unique_ptr<ISettingWnd>(const Jvx::CStringT<char16_t>& strOwnerEmails,
                                                   const Jvx::CStringT<char16_t>& strMeetingKey,
                                                   const HostInfo& host,
                                                   int nOpenReason)>
    SettingWndFactory;
// The class's static comparison of a saved and a current setting text.
typedef std::function<bool(const Jvx::CStringT<char16_t>& strSaved,
                           const Jvx::CStringT<char16_t>& strCurrent)>
    SettingChangedFunc;

std::unique_ptr<ISettingWnd> CreateSettingWnd(const Jvx::CStringT<char16_t>& strOwnerEmails,
                                              const Jvx::CStringT<char16_t>& strMeetingKey,
                                              const HostInfo& host,
                                              int nOpenReason);
SettingWndFactory SetSettingWndFactory(SettingWndFactory factory);
bool IsSettingChanged(const Jvx::CStringT<char16_t>& strSaved,
                      const Jvx::CStringT<char16_t>& strCurrent);
SettingChangedFunc SetSettingChangedFunc(SettingChangedFunc func);

// ---- The member names the profile's readers look up ----
// While set, called with every name a reader of a profile (or another JSON text read through the
// same lookup) asks for; what the cached profile must keep is tested against it.
typedef std::function<void(const char* szName)> ProfileLookupRecorder;
ProfileLookupRecorder SetProfileLookupRecorder(ProfileLookupRecorder recorder);
