// The small shared functions and the seams to the dialogs and the settings window.

#include <gtest/gtest.h>

#include <win/window.h>

#include <string>
#include <vector>

#include "common/ResourceLoader.h"
#include "scheduler/CoreSeams.h"
#include "scheduler/SharedFunctions.h"

using W = Jvx::CStringT<char16_t>;

// Numbers shorter than nine digits are padded on the left with zeros, so 12345 becomes
// 000-012-345. Up to nine digits the groups are 3-3-3, ten digits give 3-3-4, eleven 3-4-4 and
// twelve 3-4-5. An empty number stays empty instead of being padded, and the separator may be
// empty or longer than one character.
TEST(FormatMeetingNumber, Groups) {
  const struct {
    const char16_t* szNumber;
    const char16_t* szSeparator;
    const char16_t* szExpected;
  } kCases[] = {{u"", u"-", u""},
                {u"12345", u"-", u"000-012-345"},
                {u"123456789", u" ", u"123 456 789"},
                {u"1234567890", u"-", u"123-456-7890"},
                {u"12345678901", u"-", u"123-4567-8901"},
                {u"123456789012", u"-", u"123-4567-89012"},
                {u"123456789", u"", u"123456789"},
                {u"1", u"--", u"000--000--001"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(W(c.szExpected), FormatMeetingNumber(c.szNumber, c.szSeparator))
        << W(c.szNumber).GetLength();
  }
}

TEST(IsValidEmailAddress, Table) {
  const struct {
    const char16_t* szText;
    int nExpected;
  } kCases[] = {{u"a@b.c", 1},
                {u"a@bc", 0},
                {u"a@b.", 0},
                {u"abcd", 0},
                {u"ab.@c.d", 0},
                {u"ab@.cd", 0},
                {u"a@b@c.d", 0},
                {u".a@b.cd", 0},
                {u"_a@b.cd", 1},
                {u"@ab.cd", 0},
                {u"o'n+x-y/z@b.cd", 1},
                {u"a b@c.de", 0},
                {u"ab@cd.e.", 0},
                {u"abcde", 0},
                {u"\u00e9a@b.cd", 0},
                {u"a\u00e9@b.cd", 0},
                {u"first.last@ex.com", 1}};
  for (const auto& c : kCases) {
    EXPECT_EQ(c.nExpected, IsValidEmailAddress(c.szText)) << W(c.szText).GetLength();
  }
  EXPECT_EQ(W(u"defaultSetting.json"), GetDefaultSettingFileName());
}

namespace {

// Records the order of the calls and the arguments of Create, so a test can check both after
// ShowInfoWindow returns. ShowModal answers 7 so that its result cannot be mistaken for the 0 that
// stands for a failed creation.
struct CInfoWindowDouble : IInfoWindow {
  HWND Create(HWND hwndParent,
              const W& strCaption,
              DWORD dwStyle,
              DWORD dwExStyle,
              int x,
              int y,
              int cx,
              int cy) override {
    calls.push_back("Create");
    hwndOwner = hwndParent;
    caption = strCaption;
    style = dwStyle;
    exStyle = dwExStyle;
    rect = {x, y, cx, cy};
    // The handle only has to be non-null. It belongs to no real window, so it must not reach a
    // Windows call that uses it.
    return bCreate ? reinterpret_cast<HWND>(0x1234) : nullptr;
  }
  void CenterWindow() override { calls.push_back("CenterWindow"); }
  UINT ShowModal() override {
    calls.push_back("ShowModal");
    return 7;
  }
  bool bCreate = true;
  std::vector<std::string> calls;
  // Starts as a non-null dummy because GetActiveWindow can return null in a test process; a null
  // start would match even if Create had never stored the owner.
  HWND hwndOwner = reinterpret_cast<HWND>(1);
  W caption;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::vector<int> rect;
};

}  // namespace

TEST(ShowInfoWindow, CreatesCentresAndRunsModally) {
  CInfoWindowDouble window;
  EXPECT_EQ(7, ShowInfoWindow(window));
  EXPECT_EQ((std::vector<std::string>{"Create", "CenterWindow", "ShowModal"}), window.calls);
  // The active window is kept per thread, so this comparison relies on ShowInfoWindow running on
  // the test's own thread.
  EXPECT_EQ(GetActiveWindow(), window.hwndOwner);
  EXPECT_EQ(LoadResStringEx(608), window.caption);
  EXPECT_EQ(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, window.style);
  EXPECT_EQ(static_cast<DWORD>(WS_EX_APPWINDOW | WS_EX_TOOLWINDOW), window.exStyle);
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), window.rect);

  // When Create returns null the result is 0 and the window is neither centred nor run.
  CInfoWindowDouble failing;
  failing.bCreate = false;
  EXPECT_EQ(0, ShowInfoWindow(failing));
  EXPECT_EQ((std::vector<std::string>{"Create"}), failing.calls);

  // The default template check cannot be created.
  std::unique_ptr<IInfoWindow> pDefault = CreateTemplateCheckWindow(u"Team sync");
  EXPECT_EQ(0, ShowInfoWindow(*pDefault));
}

// Relies on the default factories being installed, so a test that replaces one has to put the
// default back before it ends.
TEST(CoreSeams, DefaultsAnswerAsWindowsThatCouldNotBeCreated) {
  std::unique_ptr<IWarningDialog> pWarning = CreateWarningDialog(5473);
  pWarning->SetMaxOccurrenceNum(50);
  EXPECT_EQ(0, pWarning->DoModal());
  EXPECT_TRUE(WarningShouldShow(5473));
  EXPECT_EQ(0, CreateAboutDialog()->DoModal());
  std::unique_ptr<IInfoWindow> pCheck = CreateTemplateCheckWindow(u"t");
  EXPECT_EQ(nullptr, pCheck->Create(nullptr, u"c", 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(0u, pCheck->ShowModal());

  AccNotifyCenterDestroyInstance();  // whatever an earlier test left
  EXPECT_FALSE(AccNotifyCenterHasInstance());
  IAccNotifyCenter* pCenter = AccNotifyCenterGetInstance();
  // An ASSERT, because the calls through pCenter below would otherwise go through a null pointer.
  ASSERT_NE(nullptr, pCenter);
  EXPECT_EQ(pCenter, AccNotifyCenterGetInstance());
  EXPECT_TRUE(AccNotifyCenterHasInstance());
  pCenter->AccNotify(u"dropped", true);
  pCenter->AccUninitNotification();
  // Ends the life of the instance that pCenter points to, so the pointer is not used after this
  // line.
  AccNotifyCenterDestroyInstance();
  EXPECT_FALSE(AccNotifyCenterHasInstance());

  std::unique_ptr<ISettingWnd> pWnd = CreateSettingWnd(u"[]", u"", HostInfo{}, 0);
  EXPECT_EQ(0u, pWnd->ShowModal(nullptr));
  W strJson(u"stale");
  pWnd->SaveDataToJson(strJson);
  EXPECT_EQ(W(u"{}"), strJson);
  // GetDataFromJson moves data into the window and SaveDataToJson writes it back out. Before any
  // load the result is {}, afterwards it is the loaded text.
  pWnd->GetDataFromJson(u"{\"a\":1}", false);
  pWnd->SaveDataToJson(strJson);
  EXPECT_EQ(W(u"{\"a\":1}"), strJson);
  pWnd->SetInvitationLanguage(u"de");
  // An empty language is ignored, so the earlier "de" stays in force.
  pWnd->SetInvitationLanguage(u"");
  EXPECT_EQ(W(u"de"), pWnd->GetInvitationLanguage());
  // Starts at 9 to show that a passing passcode check leaves the reason untouched.
  int nReason = 9;
  EXPECT_TRUE(pWnd->CheckPasscodeRequired(nReason));
  EXPECT_TRUE(pWnd->AreRequiredTrackingFieldsSet());
  EXPECT_EQ(9, nReason);
  EXPECT_FALSE(pWnd->IsUsePMI());
  W strName(u"stale");
  EXPECT_FALSE(pWnd->GetMeetingTemplateToCheck(strName));
  W strOption(u"stale");
  pWnd->GetNewMeetingIdOptionText(strOption);
  EXPECT_TRUE(strOption.IsEmpty());

  // The comparison works on parsed values, so key order and spacing make no difference.
  EXPECT_FALSE(IsSettingChanged(u"{\"a\":1, \"b\":[2]}", u"{\"b\":[2],\"a\":1}"));
  EXPECT_TRUE(IsSettingChanged(u"{\"a\":1}", u"{\"a\":2}"));
  // Text that does not parse counts as changed, even when both sides are identical.
  EXPECT_TRUE(IsSettingChanged(u"", u""));
  EXPECT_TRUE(IsSettingChanged(u"not json", u"not json"));
}

// Several installed lambdas capture locals by reference, so each must be removed before the test
// returns or later tests would call into dead variables. The checks are EXPECTs, which lets the
// resets run after a failure.
TEST(CoreSeams, SettersInstallAndGiveBack) {
  std::vector<std::string> calls;
  // Shares the test's vector by reference, so factory and dialog calls land in one sequence.
  struct CWarning : IWarningDialog {
    explicit CWarning(std::vector<std::string>& c) : calls(c) {}
    void SetMaxOccurrenceNum(int n) override { calls.push_back("max" + std::to_string(n)); }
    int DoModal() override { return 1; }
    std::vector<std::string>& calls;
  };
  WarningDialogFactory old = SetWarningDialogFactory([&](int nId) {
    calls.push_back("make" + std::to_string(nId));
    return std::make_unique<CWarning>(calls);
  });
  EXPECT_FALSE(old);  // the default was installed
  std::unique_ptr<IWarningDialog> p = CreateWarningDialog(5472);
  p->SetMaxOccurrenceNum(12);
  EXPECT_EQ(1, p->DoModal());
  EXPECT_EQ((std::vector<std::string>{"make5472", "max12"}), calls);
  // The saved value is empty, and installing an empty factory brings back the default, whose
  // DoModal answers 0.
  EXPECT_TRUE(SetWarningDialogFactory(old));  // gives back the double's factory
  EXPECT_EQ(0, CreateWarningDialog(5472)->DoModal());

  SetWarningShouldShow([](int nId) { return nId != 5474; });
  EXPECT_FALSE(WarningShouldShow(5474));
  EXPECT_TRUE(WarningShouldShow(5475));
  EXPECT_TRUE(SetWarningShouldShow(nullptr));
  EXPECT_TRUE(WarningShouldShow(5474));

  struct CAbout : IAboutDialog {
    int DoModal() override { return 3; }
  };
  SetAboutDialogFactory([] { return std::make_unique<CAbout>(); });
  EXPECT_EQ(3, CreateAboutDialog()->DoModal());
  SetAboutDialogFactory(nullptr);
  EXPECT_EQ(0, CreateAboutDialog()->DoModal());

  W strSeenName;
  SetTemplateCheckWindowFactory([&](const W& strName) {
    strSeenName = strName;
    return std::make_unique<CInfoWindowDouble>();
  });
  // The temporary window lives until the end of the full expression, long enough for
  // ShowInfoWindow to use the reference.
  EXPECT_EQ(7, ShowInfoWindow(*CreateTemplateCheckWindow(u"Team sync")));
  EXPECT_EQ(W(u"Team sync"), strSeenName);
  SetTemplateCheckWindowFactory(nullptr);

  HostInfo seenHost;
  int nSeenReason = -1;
  SetSettingWndFactory([&](const W&, const W& strKey, const HostInfo& host, int nReason) {
    seenHost = host;
    nSeenReason = nReason;
    EXPECT_EQ(W(u"k"), strKey);
    // A null result is handed on to the caller as it is, with no fallback to the default window.
    return std::unique_ptr<ISettingWnd>();
  });
  EXPECT_EQ(nullptr, CreateSettingWnd(u"[]", u"k", HostInfo{u"h", u"e", u"d", u"p"}, 5));
  EXPECT_EQ(W(u"h"), seenHost.hostId);
  EXPECT_EQ(5, nSeenReason);
  SetSettingWndFactory(nullptr);
  EXPECT_NE(nullptr, CreateSettingWnd(u"[]", u"k", HostInfo{}, 0));

  // The installed function replaces the whole comparison: 1 against 2 now reads as unchanged, and
  // as changed again after the reset.
  SetSettingChangedFunc([](const W&, const W&) { return false; });
  EXPECT_FALSE(IsSettingChanged(u"{\"a\":1}", u"{\"a\":2}"));
  SetSettingChangedFunc(nullptr);
  EXPECT_TRUE(IsSettingChanged(u"{\"a\":1}", u"{\"a\":2}"));
}
