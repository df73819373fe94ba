#pragma once
// What the scheduler object's tests share: a scripted settings window that records its calls,
// and the fixture that puts it in place of the real one.

#include <win/atl.h>
#include <win/prefix.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ActionTestSupport.h"
#include "common/JsonText.h"
#include "scheduler/CoreSeams.h"
#include "scheduler/ToviScheduler.h"

namespace actiontest {

using jvxwin::CComBSTR;

using jvxwin::CComBSTR;

// The settings window the flow makes: what it was made with, every call in order, and the
// answers the test chose.
struct CWindowScript {
  std::deque<UINT> endCodes;  // ShowModal, 2 when none is left
  std::string strModel = "{\"meetingPassword\":\"8642\"}\n";
  std::vector<std::string> calls;
  std::vector<int> reasons;
  std::vector<std::string> keys;
  int nMade = 0;
  std::function<void()> onShow;
  // The checks after an OK, one answer per pass: the passcode check fails with the reason given
  // (-1: it passes), the tracking check with false; they pass once none is left.
  std::deque<int> passcodeReasons;
  std::deque<bool> trackingSet;
  // The template the window asks to confirm before a commit without it; empty: none.
  std::string strTemplate;
  bool bUsePmi = false;
  std::vector<std::string> loaded;  // the settings JSON of every GetDataFromJson
};

class CSettingWndDouble : public ISettingWnd {
 public:
  explicit CSettingWndDouble(CWindowScript& s) : m_s(s) {}
  void SetInvitationLanguage(const W&) override { Call("SetInvitationLanguage"); }
  void SetReasonText(const W& t) override { Call("SetReasonText:" + U8(t)); }
  void GetDataFromJson(const W& strJson, bool) override {
    Call("GetDataFromJson");
    m_s.loaded.push_back(U8(strJson));
  }
  void LoadSavedSettings() override { Call("LoadSavedSettings"); }
  void LoadAlternateHosts(const W&) override { Call("LoadAlternateHosts"); }
  void LoadApptInfo(const W&) override { Call("LoadApptInfo"); }
  void ApplyWaitingRoomDefault() override { Call("ApplyWaitingRoomDefault"); }
  bool GetMeetingTemplateToCheck(W& strName) override {
    Call("GetMeetingTemplateToCheck");
    strName = Wide(m_s.strTemplate);
    return !m_s.strTemplate.empty();
  }
  void ClearMeetingTemplate() override { Call("ClearMeetingTemplate"); }
  void SetOpenReason(int n) override { Call("SetOpenReason:" + std::to_string(n)); }
  UINT ShowModal(HWND) override {
    Call("ShowModal");
    if (m_s.onShow) {
      m_s.onShow();
    }
    if (m_s.endCodes.empty()) {
      return 2;
    }
    const UINT n = m_s.endCodes.front();
    m_s.endCodes.pop_front();
    return n;
  }
  void GetNewMeetingIdOptionText(W&) override { Call("GetNewMeetingIdOptionText"); }
  void SaveDefaultSetting() override { Call("SaveDefaultSetting"); }
  void SaveDataToJson(W& strJson) override {
    Call("SaveDataToJson");
    strJson = Wide(m_s.strModel);
  }
  W GetInvitationLanguage() override { return u"en"; }
  bool CheckPasscodeRequired(int& nReason) override {
    const int n = Next(m_s.passcodeReasons, -1);
    if (n < 0) {
      return true;
    }
    nReason = n;
    return false;
  }
  bool AreRequiredTrackingFieldsSet() override { return Next(m_s.trackingSet, true); }
  bool IsUsePMI() override { return m_s.bUsePmi; }

 private:
  void Call(const std::string& s) { m_s.calls.push_back(s); }
  template <class T>
  static T Next(std::deque<T>& answers, T whenNone) {
    if (answers.empty()) {
      return whenNone;
    }
    const T v = answers.front();
    answers.pop_front();
    return v;
  }
  CWindowScript& m_s;
};

// Gives a replaced seam back however the test ends.
struct CSeamRestore {
  std::function<void()> fnRestore;
  ~CSeamRestore() { fnRestore(); }
};

class SchedulerTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    m_oldFactory =
        SetSettingWndFactory([this](const W&, const W& strKey, const HostInfo&, int nReason) {
          ++m_window.nMade;
          m_window.reasons.push_back(nReason);
          m_window.keys.push_back(U8(strKey));
          return std::make_unique<CSettingWndDouble>(m_window);
        });
    ASSERT_EQ(S_OK, jvxwin::CComObject<CToviScheduler>::CreateInstance(&m_pScheduler));
    m_pScheduler->AddRef();
  }
  void TearDown() override {
    if (m_pScheduler) {
      m_pScheduler->Release();
    }
    SetSettingWndFactory(m_oldFactory);
    ActionTest::TearDown();
  }
  static std::vector<std::string> CommitsReceived() {
    std::vector<std::string> out;
    for (const auto& [n, strText] : Received()) {
      if (strText.rfind("1;", 0) == 0 || strText.rfind("2;", 0) == 0 ||
          strText.rfind("3;", 0) == 0) {
        out.push_back(strText);
      }
    }
    return out;
  }

  // A scheduler object of its own for one case of a loop.
  static jvxwin::CComPtr<jvxwin::CComObject<CToviScheduler>> NewScheduler() {
    jvxwin::CComPtr<jvxwin::CComObject<CToviScheduler>> p;
    EXPECT_EQ(S_OK, jvxwin::CComObject<CToviScheduler>::CreateInstance(&p.p));
    if (p) {
      p->AddRef();
    }
    return p;
  }
  long ShowModalCount() const {
    return std::count(m_window.calls.begin(), m_window.calls.end(), "ShowModal");
  }

  CWindowScript m_window;
  SettingWndFactory m_oldFactory;
  jvxwin::CComObject<CToviScheduler>* m_pScheduler = nullptr;
};

// A sink that keeps what the scheduler tells it.
class CKeptKeySink : public IToviSchedulerSink {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IToviSchedulerSink)) {
      *ppv = static_cast<IToviSchedulerSink*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_nRef; }
  STDMETHODIMP_(ULONG) Release() override { return --m_nRef; }
  STDMETHODIMP Notify(SINK_TYPE sinkType, BSTR more) override {
    m_got.emplace_back(static_cast<int>(sinkType), U8(W(more ? more : u"")));
    return S_OK;
  }
  ULONG m_nRef = 0;
  std::vector<std::pair<int, std::string>> m_got;
};

// The create answers the client made and held back, in the order of their requests.
inline std::vector<std::string> WithheldCreateAnswers() {
  std::vector<std::string> out;
  for (const Json::Value& line : TranscriptLines("note")) {
    if (line["action"].asUInt() == 1 && line["note"].asString() == "withheld") {
      out.push_back(line["text"].asString());
    }
  }
  return out;
}

// The meetings the client keeps, by number.
inline Json::Value ClientMeetings() {
  std::string text;
  jvxwin::ReadRegularFile(jvxwin::PrefixPath("meetingclient") + "/meetings.json", 1u << 20, text);
  Json::Value root;
  if (!ParseJsonText(text, root) || !root.isObject()) {
    return Json::Value(Json::objectValue);
  }
  return root["meetings"];
}

}  // namespace actiontest
