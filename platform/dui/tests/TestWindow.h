/*
 * Gives the tests a window built from a layout string and a fixture that puts shared state in
 * order around each test. Creating the window runs the dialog builder inside WM_CREATE; the window
 * serves as the builder's callback for unknown tags and as the paint manager's notifier. Other
 * messages go to a test's timer hook if it applies, then to the manager, then to the base class.
 * Notifications are stored as short strings that tests compare. A fixture that overrides SetUp or
 * TearDown calls the DuiTest version too, so that the clock and the drivers are handled.
 */
#pragma once
// A small skin window for the tests: builds its layout on WM_CREATE, records every notification
// it receives, closes with 1 on "btn_ok" and with 2 on "btn_cancel".

#include <UIlib.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "jvxtest/HighContrast.h"
#include "jvxtest/TempDir.h"

namespace duitest {

using namespace DuiLib;

// A custom control the layouts name "ChipBox".
class CChipBoxUI : public CHorizontalLayoutUI {
 public:
  LPCTSTR GetClass() const override { return _T("ChipBoxUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override {
    // Wrapped in a string object so that the characters are compared, not the pointers. Other
    // names go to the base class, which keeps the layout's interfaces reachable.
    if (CDuiString(pstrName) == _T("ChipBox")) {
      return this;
    }
    return CHorizontalLayoutUI::GetInterface(pstrName);
  }
};

// The layout of the tests: a dozen controls of the common kinds and one custom tag.
inline const char16_t* kFixtureLayout =
    uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="400,300" caption="0,0,0,30">
  <Font id="0" name="Segoe UI" size="12" default="true"/>
  <Font id="1" name="Segoe UI" size="14" bold="true"/>
  <Default name="Button" value="height=&quot;24&quot; textcolor=&quot;#FF333333&quot;"/>
  <VerticalLayout name="root" inset="10,10,10,10" childpadding="4" bkcolor="#FFFFFFFF">
    <Label name="title" text="Meeting options" height="20" font="1"/>
    <HorizontalLayout name="row_name" height="24" childpadding="6">
      <Label name="lb_name" text="Topic" width="60"/>
      <Edit name="edit_name" prompttext="Type a topic" maxchar="12" bordersize="1"
            bordercolor="#FF808080"/>
    </HorizontalLayout>
    <CheckBox name="chk_password" text="Passcode" height="20" padding="20,2,0,2"/>
    <HorizontalLayout name="row_video" height="20">
      <Option name="opt_video_on" group="video" text="On" width="60" selected="true"/>
      <Option name="opt_video_off" group="video" text="Off" width="60"/>
    </HorizontalLayout>
    <Combo name="combo_lang" height="24" width="160" bordersize="1" bordercolor="#FF808080">
      <ListLabelElement text="English"/>
      <ListLabelElement text="Deutsch"/>
      <ListLabelElement text="Fran&#231;ais" enabled="false"/>
    </Combo>
    <Text name="txt_link" text="See {a https://example.test/help}help{/a} or {a}faq{/a}" height="20"/>
    <ChipBox name="chips" height="30" bkimage="res='chip.png' restype='KPIMGRES' corner='4,4,4,4'"/>
    <Control name="spacer"/>
    <HorizontalLayout name="row_buttons" height="24" childpadding="8">
      <Control/>
      <Button name="btn_ok" text="OK" width="80" default="true"/>
      <Button name="btn_cancel" text="Cancel" width="80"/>
      <Button name="btn_float" text="x" float="true" pos="0,0,10,10" visible="false"/>
    </HorizontalLayout>
  </VerticalLayout>
</Window>)";

class CTestWindow : public CWindowWnd, public INotifyUI, public IDialogBuilderCallback {
 public:
  explicit CTestWindow(std::u16string strClass = u"JvxDuiTestWnd",
                       const char16_t* pszLayout = kFixtureLayout)
      : m_strClass(std::move(strClass)), m_pszLayout(pszLayout) {}

  LPCTSTR GetWindowClassName() const override { return m_strClass.c_str(); }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }

  // The window starts at 0 x 0, so a test that depends on positions has to size it. WM_CREATE is
  // handled during this call, so the layout and any build error are there when it returns.
  HWND CreatePopup(HWND hOwner = nullptr) {
    return Create(hOwner, u"Test window", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_WINDOWEDGE, 0,
                  0, 0, 0);
  }

  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == WM_CREATE) {
      // The manager gets its window before the builder runs, because the builder is handed the
      // manager.
      m_pm.Init(m_hWnd);
      CDialogBuilder builder;
      CControlUI* root = builder.Create(m_pszLayout, static_cast<LPCTSTR>(nullptr), this, &m_pm);
      // Stored whether or not a root came back, so a test can show the reason. With a failed build
      // the window still exists, only without controls.
      m_strBuildError = ToUtf8(builder.GetLastErrorMessage().str());
      if (root) {
        m_pm.AttachDialog(root);
        m_pm.AddNotifier(this);
      }
      return 0;
    }
    // While a hook is set it takes all timer messages and the manager sees none; without one they
    // go the usual way.
    if (uMsg == WM_TIMER && m_onTimer) {
      m_onTimer(static_cast<UINT>(wParam));
      return 0;
    }
    LRESULT lRes = 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) {
      return lRes;
    }
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  }

  void Notify(TNotifyUI& msg) override {
    // The form is type, colon, sender's name, as in "click:btn_ok", with "-" for a missing sender.
    // A selection adds both parameters, as in "(1,0)", and a link only the first.
    std::string rec = ToUtf8(msg.sType.str()) + ":" +
                      (msg.pSender ? ToUtf8(msg.pSender->GetName().str()) : std::string("-"));
    if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
      rec += "(" + std::to_string(static_cast<int>(msg.wParam)) + "," +
             std::to_string(static_cast<int>(msg.lParam)) + ")";
    }
    if (msg.sType == DUI_MSGTYPE_LINK) {
      rec += "(" + std::to_string(static_cast<int>(msg.wParam)) + ")";
    }
    // Recorded before a button closes the window, so the closing click is in the list too.
    m_vecNotes.push_back(rec);
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) {
      if (msg.pSender->GetName() == _T("btn_ok")) {
        Close(1);
      } else if (msg.pSender->GetName() == _T("btn_cancel")) {
        Close(2);
      }
    }
  }

  // The builder asks here for tags it does not know itself. The name is recorded before it is
  // looked at, so m_vecCustom also lists the tags answered with null.
  CControlUI* CreateControl(LPCTSTR pstrClass) override {
    m_vecCustom.push_back(ToUtf8(CDuiString(pstrClass).str()));
    if (CDuiString(pstrClass) == _T("ChipBox")) {
      return new CChipBoxUI;
    }
    return nullptr;
  }

  // Notifications of the kinds the tests look at (not windowinit, focus bookkeeping aside).
  std::vector<std::string> Notes(bool bWithInit = false) const {
    std::vector<std::string> v;
    for (const auto& n : m_vecNotes) {
      // rfind with position 0 matches at the start only, so this drops records that begin with
      // "windowinit" and no others.
      if (bWithInit || n.rfind("windowinit", 0) != 0) {
        v.push_back(n);
      }
    }
    return v;
  }
  void ClearNotes() { m_vecNotes.clear(); }

  CPaintManagerUI m_pm;
  std::vector<std::string> m_vecNotes;
  std::vector<std::string> m_vecCustom;
  std::string m_strBuildError;
  std::function<void(UINT)> m_onTimer;

 private:
  std::u16string m_strClass;
  // Only the pointer is kept, and it is read when the window is created, so the text must live
  // until then. The layouts here are string literals.
  const char16_t* m_pszLayout;
};

// Every test runs on its own prefix, with the virtual clock and no drivers left over.
class DuiTest : public jvxtest::PrefixTest {
 protected:
  jvxtest::HighContrastGuard m_highContrast;
  // Drivers are cleared before and after a test: one left registered would answer the dialogs of
  // the next.
  void SetUp() override {
    jvxwin::UseVirtualClock(true);
    Automation::ClearDrivers();
  }
  void TearDown() override {
    Automation::ClearDrivers();
    // The message box hook is shared as well, so a hook set by a test, which may refer to that
    // test's variables, must not outlive it.
    jvxwin::SetMessageBoxHook(nullptr);
    jvxwin::UseVirtualClock(false);
  }
  // Runs the thread's pending messages.
  static void Pump() { jvxwin::Advance(0); }
};

}  // namespace duitest
