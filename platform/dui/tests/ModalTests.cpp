// Modal runs played by drivers: end codes, the disabled owner, nesting, and the default action of
// a window without a driver.

#include "TestWindow.h"

namespace duitest {
namespace {

using namespace DuiLib::Automation;
using ModalTest = DuiTest;
using Strings = std::vector<std::string>;

// Runs modal windows to their end without a user and checks the code that ShowModal returns. A
// script of steps is registered under a window class name before the run starts; during the run
// its steps act on the window through a CSession. Without a script, the run falls back to a
// default action and reports it on stderr, which the tests capture. The last tests answer message
// boxes and query controls with no modal run at all.
TEST_F(ModalTest, ShowModalReturnsTheCodeOfAScriptedClose) {
  RegisterDriver("JvxDuiTestWnd", Script({[](CSession& s) { s.Close(7); }}));
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  EXPECT_EQ(7u, w.ShowModal());
  EXPECT_FALSE(IsWindow(w.GetHWND()));
}

struct EndCase {
  const char* name;
  std::vector<DriverFn> steps;
  UINT code;
};
// GoogleTest prints a parameter with this operator; without it, a failing case would be shown as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const EndCase& c) {
  return os << c.name;
}

class EndTest : public DuiTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndTest, EndsWithTheCodeOfWhatTheUserDid) {
  RegisterDriver("JvxDuiTestWnd", Script(GetParam().steps));
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  EXPECT_EQ(GetParam().code, w.ShowModal());
}

const EndCase kEnds[] = {
    {"OkButton", {[](CSession& s) { s.Click("btn_ok"); }}, 1},
    {"CancelButton", {[](CSession& s) { s.Click("btn_cancel"); }}, 2},
    {"CloseBox", {[](CSession& s) { s.Close(); }}, 0},
    {"EnterAfterTyping",
     {[](CSession& s) { s.SetText("edit_name", "Review"); },
      [](CSession& s) { s.Focus("combo_lang"); }, [](CSession& s) { s.Key(VK_RETURN); }},
     1},
    // A script that ends without closing hands over to the default action: Enter (OK here).
    {"ScriptRunsOut", {[](CSession& s) { s.Check("chk_password"); }}, 1},
};
// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Runs, EndTest, ::testing::ValuesIn(kEnds), [](const auto& info) {
  return std::string(info.param.name);
});

TEST_F(ModalTest, OwnerIsDisabledWhileTheRunLasts) {
  CTestWindow owner(u"JvxDuiOwnerWnd");
  ASSERT_NE(nullptr, owner.CreatePopup());
  ShowWindow(owner.GetHWND(), SW_SHOW);
  ASSERT_TRUE(IsWindowEnabled(owner.GetHWND()));
  bool bSeenDisabled = false;
  // The owner's state has to be sampled by a step inside the run, since the owner is enabled again
  // by the time ShowModal returns. The flag and the owner are captured by reference and outlive
  // the run.
  RegisterDriver("JvxDuiTestWnd",
                 Script({
                     [&](CSession&) { bSeenDisabled = !IsWindowEnabled(owner.GetHWND()); },
                     [](CSession& s) { s.Close(4); },
                 }));
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup(owner.GetHWND()));
  EXPECT_EQ(4u, w.ShowModal());
  EXPECT_TRUE(bSeenDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner.GetHWND()));
  // The owner had no modal run of its own to close it, so the test destroys it.
  DestroyWindow(owner.GetHWND());
}

TEST_F(ModalTest, ModalOpenedFromATimerInsideAnotherEndsFirst) {
  Strings order;
  CTestWindow outer(u"JvxDuiOuterWnd");
  ASSERT_NE(nullptr, outer.CreatePopup());
  outer.m_onTimer = [&](UINT id) {
    // A timer set with SetTimer keeps firing until it is killed. The inner run handles messages
    // too, so leaving the timer alive could open another inner window every 100 ms.
    KillTimer(outer.GetHWND(), id);
    CTestWindow inner(u"JvxDuiInnerWnd");
    inner.CreatePopup(outer.GetHWND());
    // ShowModal returns only when the inner window has ended, so this entry comes after the one
    // its script adds.
    order.push_back("inner ended " + std::to_string(inner.ShowModal()));
  };
  RegisterDriver("JvxDuiInnerWnd",
                 Script({
                     [&](CSession&) {
                       order.push_back("inner runs, outer enabled=" +
                                       std::to_string(IsWindowEnabled(outer.GetHWND())));
                     },
                     [](CSession& s) { s.Close(3); },
                 }));
  // The timer fires at about 100 ms, inside the 250 ms wait, so the inner window opens and ends
  // with 3 before the outer script reaches Close(5). A wait shorter than the timer would let the
  // outer window close first.
  RegisterDriver("JvxDuiOuterWnd",
                 Script({
                     [&](CSession&) { SetTimer(outer.GetHWND(), 9, 100, nullptr); },
                     [](CSession& s) { s.Wait(250); },
                     [](CSession& s) { s.Close(5); },
                 }));
  order.push_back("outer ended " + std::to_string(outer.ShowModal()));
  EXPECT_EQ((Strings{"inner runs, outer enabled=0", "inner ended 3", "outer ended 5"}), order);
}

TEST_F(ModalTest, WithoutADriverTheDefaultButtonEndsTheRun) {
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  ::testing::internal::CaptureStderr();
  const UINT code = w.ShowModal();
  // Reading the text also ends the capture, so it comes before the checks and their messages reach
  // the real stderr.
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The same code as a click on btn_ok gives.
  EXPECT_EQ(1u, code);
  EXPECT_NE(std::string::npos, err.find("JvxDuiTestWnd: no driver: takes the default action"))
      << err;
}

const char16_t kNoDefaultLayout[] =
    uR"(<Window size="120,60">
  <HorizontalLayout><Label name="msg" text="Nothing to press"/></HorizontalLayout>
</Window>)";

TEST_F(ModalTest, WithoutADriverOrDefaultTheWindowIsClosedAndSaysSo) {
  CTestWindow w(u"JvxDuiPlainWnd", kNoDefaultLayout);
  ASSERT_NE(nullptr, w.CreatePopup());
  ::testing::internal::CaptureStderr();
  const UINT code = w.ShowModal();
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Enter is tried first and leaves its note, but no button here ends the run, so the window is
  // closed and the code is 0.
  EXPECT_EQ(0u, code);
  EXPECT_NE(std::string::npos, err.find("takes the default action (Enter)")) << err;
  EXPECT_NE(std::string::npos, err.find("closed with code 0")) << err;
  EXPECT_EQ((Strings{"dialogidok:"}), w.Notes());  // the root has no name
}

// A window that refuses to close (it hides instead) still ends a non-interactive run.
class CStubbornWindow : public CTestWindow {
 public:
  CStubbornWindow() : CTestWindow(u"JvxDuiStubbornWnd", kNoDefaultLayout) {}
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    // Returning here keeps WM_CLOSE from the base handler, so a close request leaves the window
    // standing and the run has to destroy it.
    if (uMsg == WM_CLOSE) {
      return 0;
    }
    return CTestWindow::HandleMessage(uMsg, wParam, lParam);
  }
};

TEST_F(ModalTest, WindowThatNeverClosesIsDestroyedInTheEnd) {
  CStubbornWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  ::testing::internal::CaptureStderr();
  w.ShowModal();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(IsWindow(w.GetHWND()));
  EXPECT_NE(std::string::npos, err.find("does not close: destroyed")) << err;
}

TEST_F(ModalTest, MessageBoxesAreAnsweredInOrder) {
  // Answers are used up one per box, in the order given. The third box finds none left and gets
  // its default button, which is OK because MB_OKCANCEL names no other.
  AnswerMessageBoxes({IDNO, IDYES});
  EXPECT_EQ(IDNO, MessageBoxW(nullptr, u"First?", u"Q", MB_YESNO));
  EXPECT_EQ(IDYES, MessageBoxW(nullptr, u"Second?", u"Q", MB_YESNO));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(IDOK, MessageBoxW(nullptr, u"Third", u"Q", MB_OKCANCEL));  // the default button
  ::testing::internal::GetCapturedStderr();
}

TEST_F(ModalTest, QueryReadsTheStateOfControls) {
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  // The session is attached straight to the window's handle, so the controls can be driven and
  // read without a driver or ShowModal. The window therefore stays open until DestroyWindow below.
  CSession s(w.GetHWND());
  ASSERT_TRUE(s.Check("chk_password"));
  ASSERT_TRUE(s.ChooseComboItem("combo_lang", 1));
  w.m_pm.FindControl(u"btn_cancel")->SetEnabled(false);
  const auto chk = s.Query("chk_password");
  EXPECT_TRUE(chk.bExists);
  EXPECT_TRUE(chk.bChecked);
  EXPECT_EQ("Passcode", chk.strText);
  const auto combo = s.Query("combo_lang");
  EXPECT_EQ(1, combo.nSelected);
  EXPECT_EQ("Deutsch", combo.strText);
  EXPECT_FALSE(s.Query("btn_cancel").bEnabled);
  EXPECT_TRUE(s.Query("btn_ok").bVisible);
  EXPECT_FALSE(s.Query("btn_float").bVisible);
  // An unknown name is reported through bExists.
  EXPECT_FALSE(s.Query("nothing").bExists);
  EXPECT_EQ("See help or faq", s.Query("txt_link").strPlain);
  DestroyWindow(w.GetHWND());
}

}  // namespace
}  // namespace duitest
