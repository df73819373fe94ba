// The default factories: each answers as a window that could not be created, the least that
// lets the scheduler run without the dialogs and the settings window.

#include "scheduler/CoreSeams.h"

#include "common/AutoFunTrace.h"
#include "common/JsonText.h"
#include "common/WLog.h"

using W = Jvx::CStringT<char16_t>;

namespace {

// DoModal answers 0 at once without waiting for a user, so code that expects a modal dialog simply
// runs on.
class CNoWarningDialog : public IWarningDialog {
 public:
  void SetMaxOccurrenceNum(int nMaxOccurrence) override { m_nMax = nMaxOccurrence; }
  int DoModal() override { return 0; }

 private:
  int m_nMax = 0;
};

class CNoAboutDialog : public IAboutDialog {
 public:
  int DoModal() override { return 0; }
};

// CenterWindow and ShowModal do not depend on Create having succeeded, so a caller may go through
// all three in turn and ends with 0.
class CNoInfoWindow : public IInfoWindow {
 public:
  HWND Create(HWND, const W&, DWORD, DWORD, int, int, int, int) override { return nullptr; }
  void CenterWindow() override {}
  UINT ShowModal() override { return 0; }
};

// An announcer whose announcement window could not be made: announcements are dropped.
class CNoAccNotifyCenter : public IAccNotifyCenter {
 public:
  void AccNotify(const W&, bool) override {}
  void AccUninitNotification() override {}
};

// Keeps just two things, the settings text and the invitation language, and hands them back
// unchanged. The passcode and tracking-field checks answer true, so they never hold up scheduling
// when there is no window in which to correct anything.
class CNoSettingWnd : public ISettingWnd {
 public:
  // An empty code is ignored, so the language set before it stays in force.
  void SetInvitationLanguage(const W& strCode) override {
    if (!strCode.IsEmpty()) {
      m_strLanguage = strCode;
    }
  }
  void SetReasonText(const W&) override {}
  void GetDataFromJson(const W& strJson, bool) override { m_strJson = strJson; }
  void LoadSavedSettings() override {}
  void LoadAlternateHosts(const W&) override {}
  void LoadApptInfo(const W&) override {}
  void ApplyWaitingRoomDefault() override {}
  // The name is cleared as well as false returned, so a caller that reuses its string does not see
  // an old template name.
  bool GetMeetingTemplateToCheck(W& strName) override {
    strName.clear();
    return false;
  }
  void ClearMeetingTemplate() override {}
  void SetOpenReason(int) override {}
  UINT ShowModal(HWND) override { return 0; }
  void GetNewMeetingIdOptionText(W& strText) override { strText.clear(); }
  void SaveDefaultSetting() override {}
  // Text given to GetDataFromJson comes back as it was. Before that the answer is "{}", so the
  // caller still gets a JSON object to parse.
  void SaveDataToJson(W& strJson) override { strJson = m_strJson.IsEmpty() ? W(u"{}") : m_strJson; }
  W GetInvitationLanguage() override { return m_strLanguage; }
  // The int is left untouched, so a caller that reads it must have set it beforehand.
  bool CheckPasscodeRequired(int&) override { return true; }
  bool AreRequiredTrackingFieldsSet() override { return true; }
  bool IsUsePMI() override { return false; }

 private:
  W m_strJson;
  W m_strLanguage;
};

// Compares parsed values, so spacing and member order do not count: {"a":1,"b":2} equals
// {"b":2,"a":1}. If either text does not parse, the answer is "changed", even for two identical
// texts.
bool DefaultSettingChanged(const W& strSaved, const W& strCurrent) {
  Json::Value saved;
  Json::Value current;
  if (ParseJsonTextW(strSaved, saved) && ParseJsonTextW(strCurrent, current)) {
    return !(saved == current);
  }
  return true;
}

// Each slot below is a static inside a function, built on first use, so a setter may run before
// this file's globals would have been ready. An empty slot means that the default is used.
WarningDialogFactory& WarningFactory() {
  static WarningDialogFactory factory;
  return factory;
}
WarningShouldShowFunc& ShouldShowFunc() {
  static WarningShouldShowFunc func;
  return func;
}
AboutDialogFactory& AboutFactory() {
  static AboutDialogFactory factory;
  return factory;
}
TemplateCheckWindowFactory& TemplateCheckFactory() {
  static TemplateCheckWindowFactory factory;
  return factory;
}
SettingWndFactory& SettingFactory() {
  static SettingWndFactory factory;
  return factory;
}
SettingChangedFunc& SettingChanged() {
  static SettingChangedFunc func;
  return func;
}

// The one slot behind all the default statics. The lambdas in DefaultAccStatics capture nothing
// and reach it through this function, so a second set built by SetAccNotifyCenterStatics still
// works on the same instance.
std::unique_ptr<IAccNotifyCenter>& DefaultAccInstance() {
  static std::unique_ptr<IAccNotifyCenter> pInstance;
  return pInstance;
}

// GetInstance creates on demand, while HasInstance only looks. The slot owns the object: a pointer
// from GetInstance dies with DestroyInstance, and the next GetInstance makes a new one.
AccNotifyCenterStatics DefaultAccStatics() {
  AccNotifyCenterStatics statics;
  statics.GetInstance = []() -> IAccNotifyCenter* {
    if (!DefaultAccInstance()) {
      DefaultAccInstance() = std::make_unique<CNoAccNotifyCenter>();
    }
    return DefaultAccInstance().get();
  };
  statics.HasInstance = []() { return DefaultAccInstance() != nullptr; };
  statics.DestroyInstance = []() { DefaultAccInstance().reset(); };
  return statics;
}

// Starts with the defaults, so its three functions can be called without a check;
// SetAccNotifyCenterStatics keeps it that way.
AccNotifyCenterStatics& AccStatics() {
  static AccNotifyCenterStatics statics = DefaultAccStatics();
  return statics;
}

// Puts next in the slot and hands back what was there, so a caller can restore it later. For the
// plain function slots, storing an empty function brings the default back.
template <class F>
F Exchange(F& slot, F next) {
  F old = std::move(slot);
  slot = std::move(next);
  return old;
}

}  // namespace

// What a registered factory returns is passed on as it is, null included; the default is used only
// when no factory is set.
std::unique_ptr<IWarningDialog> CreateWarningDialog(int nMessageId) {
  CAutoFunTrace trace(u"CreateWarningDialog");
  if (WarningFactory()) {
    return WarningFactory()(nMessageId);
  }
  return std::make_unique<CNoWarningDialog>();
}

WarningDialogFactory SetWarningDialogFactory(WarningDialogFactory factory) {
  CAutoFunTrace trace(u"SetWarningDialogFactory");
  return Exchange(WarningFactory(), std::move(factory));
}

bool WarningShouldShow(int nMessageId) {
  CAutoFunTrace trace(u"WarningShouldShow");
  // Without the dialogs nothing records a choice, and a missing choice means show.
  return ShouldShowFunc() ? ShouldShowFunc()(nMessageId) : true;
}

WarningShouldShowFunc SetWarningShouldShow(WarningShouldShowFunc func) {
  CAutoFunTrace trace(u"SetWarningShouldShow");
  return Exchange(ShouldShowFunc(), std::move(func));
}

std::unique_ptr<IAboutDialog> CreateAboutDialog() {
  CAutoFunTrace trace(u"CreateAboutDialog");
  if (AboutFactory()) {
    return AboutFactory()();
  }
  return std::make_unique<CNoAboutDialog>();
}

AboutDialogFactory SetAboutDialogFactory(AboutDialogFactory factory) {
  CAutoFunTrace trace(u"SetAboutDialogFactory");
  return Exchange(AboutFactory(), std::move(factory));
}

std::unique_ptr<IInfoWindow> CreateTemplateCheckWindow(const W& strName) {
  CAutoFunTrace trace(u"CreateTemplateCheckWindow");
  if (TemplateCheckFactory()) {
    return TemplateCheckFactory()(strName);
  }
  return std::make_unique<CNoInfoWindow>();
}

TemplateCheckWindowFactory SetTemplateCheckWindowFactory(TemplateCheckWindowFactory factory) {
  CAutoFunTrace trace(u"SetTemplateCheckWindowFactory");
  return Exchange(TemplateCheckFactory(), std::move(factory));
}

IAccNotifyCenter* AccNotifyCenterGetInstance() {
  CAutoFunTrace trace(u"AccNotifyCenterGetInstance");
  return AccStatics().GetInstance();
}

bool AccNotifyCenterHasInstance() {
  CAutoFunTrace trace(u"AccNotifyCenterHasInstance");
  return AccStatics().HasInstance();
}

void AccNotifyCenterDestroyInstance() {
  CAutoFunTrace trace(u"AccNotifyCenterDestroyInstance");
  AccStatics().DestroyInstance();
}

// Gaps are filled from the defaults, so an empty struct restores all of them and the returned old
// set is complete enough to be passed back later. The three belong together: a HasInstance filled
// in here looks only at the default slot, not at an instance that a custom GetInstance made.
AccNotifyCenterStatics SetAccNotifyCenterStatics(AccNotifyCenterStatics statics) {
  CAutoFunTrace trace(u"SetAccNotifyCenterStatics");
  const AccNotifyCenterStatics defaults = DefaultAccStatics();
  if (!statics.GetInstance) {
    statics.GetInstance = defaults.GetInstance;
  }
  if (!statics.HasInstance) {
    statics.HasInstance = defaults.HasInstance;
  }
  if (!statics.DestroyInstance) {
    statics.DestroyInstance = defaults.DestroyInstance;
  }
  return Exchange(AccStatics(), std::move(statics));
}

std::unique_ptr<ISettingWnd> CreateSettingWnd(const W& strOwnerEmails,
                                              const W& strMeetingKey,
                                              const HostInfo& host,
                                              int nOpenReason) {
  CAutoFunTrace trace(u"CreateSettingWnd");
  if (SettingFactory()) {
    return SettingFactory()(strOwnerEmails, strMeetingKey, host, nOpenReason);
  }
  return std::make_unique<CNoSettingWnd>();
}

SettingWndFactory SetSettingWndFactory(SettingWndFactory factory) {
  CAutoFunTrace trace(u"SetSettingWndFactory");
  return Exchange(SettingFactory(), std::move(factory));
}

// A registered function replaces the comparison entirely; the default is not asked as a second
// opinion.
bool IsSettingChanged(const W& strSaved, const W& strCurrent) {
  CAutoFunTrace trace(u"IsSettingChanged");
  return SettingChanged() ? SettingChanged()(strSaved, strCurrent)
                          : DefaultSettingChanged(strSaved, strCurrent);
}

SettingChangedFunc SetSettingChangedFunc(SettingChangedFunc func) {
  CAutoFunTrace trace(u"SetSettingChangedFunc");
  return Exchange(SettingChanged(), std::move(func));
}
