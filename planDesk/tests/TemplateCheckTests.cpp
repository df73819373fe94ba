// The meeting-template check and its drop shadow.

#include <ostream>
#include <string>

#include "DialogTestSupport.h"
#include "dialogs/DialogFactories.h"
#include "dialogs/MeetingTemplateCheckWnd.h"
#include "jvxtest/Cases.h"
#include "scheduler/SharedFunctions.h"

namespace dialogtest {
namespace {

// Runs the template dialog from creation to answer and checks its result codes, text, hit testing,
// drop shadow and layout. Each test hands Run a list of steps; Run registers them as the driver
// for this window class, then creates and shows the dialog. The steps act on the live window and
// end by clicking a button or closing it, which lets ShowInfoWindow return the code. The dialog
// object stays in m_pWnd, so a test can still read it once its window is gone.
const char kClass[] = "PluginTemplate_Check_Wnd";

// Counts the recorded UpdateLayeredWindow calls of one window. Callers take a count first and
// compare later ones with it, so paints from before the step do not matter.
size_t LayeredUpdates(HWND hWnd) {
  size_t n = 0;
  for (const auto& rec : jvxwin::DrawingLog(hWnd)) {
    n += rec.strOp == "UpdateLayeredWindow";
  }
  return n;
}

// Control rectangles are in client coordinates while WM_NCHITTEST carries a screen point, so the
// point is converted before it is packed.
LPARAM ScreenPoint(HWND hWnd, POINT pt) {
  ::ClientToScreen(hWnd, &pt);
  // Each coordinate is cut to its low 16 bits, so a negative one keeps to its own half: x = -8
  // goes in as 0xFFF8, which GET_X_LPARAM reads back as -8.
  return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
}

class TemplateCheck : public DialogTest {
 protected:
  // Runs the check the way the core does, through its factory and ShowInfoWindow.
  int Run(const char16_t* szName, std::vector<DriverFn> vecSteps) {
    InstallDialogFactories();
    // The steps must be registered before the show, because Run regains control only when the
    // dialog has been answered.
    RegisterDriver(kClass, Script(std::move(vecSteps)));
    // Assigning here destroys the dialog of an earlier Run, so a pointer taken from Wnd() must not
    // be kept across calls.
    m_pWnd = CreateTemplateCheckWindow(W(szName));
    return ShowInfoWindow(*m_pWnd);
  }
  // Gives null before the first Run, or if the factory made some other type of window.
  CMeetingTemplateCheckWnd* Wnd() const {
    return dynamic_cast<CMeetingTemplateCheckWnd*>(m_pWnd.get());
  }
  std::unique_ptr<IInfoWindow> m_pWnd;
};

TEST_F(TemplateCheck, AnswersByButton) {
  struct Case {
    const char* szButton;  // null: the close box
    int nCode;
  };
  for (const Case& c : {Case{"btn_change", 1}, Case{"btn_clear", 7}, Case{nullptr, 0}}) {
    SCOPED_TRACE(c.szButton ? c.szButton : "close");
    ControlState text;
    ControlState change;
    // The control states are copied out while the dialog is up and compared after Run has
    // returned, when there is no window left to query.
    const int nCode = Run(u"Board meeting", {[&](CSession& s) {
                            text = s.Query("lb_warning");
                            change = s.Query("btn_change");
                            if (c.szButton) {
                              EXPECT_TRUE(s.Click(c.szButton));
                            } else {
                              EXPECT_TRUE(s.Close(0));
                            }
                          }});
    ASSERT_NE(Wnd(), nullptr);
    EXPECT_EQ(nCode, c.nCode);
    // The expected sentence is built from the same string resource with the name filled in, so the
    // check does not hang on the wording.
    EXPECT_EQ(text.strText, U8(FormatResString(5442, "s", u"Board meeting")));
    EXPECT_EQ(change.strClass, "RoundButtonUI");
    EXPECT_EQ(change.strText, U8(Res(5443)));
  }
}

TEST_F(TemplateCheck, AnEmptyNameKeepsTheSkinText) {
  ControlState text;
  Run(u"", {[&](CSession& s) {
        text = s.Query("lb_warning");
        s.Click("btn_clear");
      }});
  // Without a name the label is blank, rather than showing the sentence with a gap in it.
  EXPECT_TRUE(text.strText.empty());
}

TEST_F(TemplateCheck, DraggedByItsEmptyAreaOnly) {
  Run(u"Weekly", {[&](CSession& s) {
        const HWND h = s.GetHWND();
        for (const char* szName : {"lb_warning", "btn_change", "btn_clear"}) {
          const RECT rc = s.Query(szName).rcPos;
          const POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
          // HTCLIENT at the centre of the label and of each button means that a press there goes
          // to the control and does not start a move of the window.
          EXPECT_EQ(::SendMessageW(h, WM_NCHITTEST, 0, ScreenPoint(h, pt)), HTCLIENT) << szName;
        }
        // HTCAPTION lets the system drag the window from this point, near the top left corner of
        // the client area.
        EXPECT_EQ(::SendMessageW(h, WM_NCHITTEST, 0, ScreenPoint(h, POINT{5, 5})), HTCAPTION);
        const RECT rcClear = s.Query("btn_clear").rcPos;
        EXPECT_EQ(::SendMessageW(h, WM_NCHITTEST, 0,
                                 ScreenPoint(h, POINT{rcClear.left - 3, rcClear.top + 2})),
                  HTCAPTION);  // between the buttons
        EXPECT_TRUE(Picture(h, "template-check"));
        EXPECT_LAYOUT(h);
        s.Click("btn_clear");
      }});
}

TEST_F(TemplateCheck, TheShadowFollowsShowsAndHidesWithTheDialog) {
  Run(u"Weekly", {[&](CSession& s) {
        const HWND h = s.GetHWND();
        CShadowFrame* pShadow = Wnd()->GetShadowFrame();
        ASSERT_NE(pShadow, nullptr);
        const HWND hShadow = pShadow->m_hWnd;
        ASSERT_TRUE(::IsWindow(hShadow));
        // Being owned by the dialog, the shadow window is destroyed with it by the system.
        EXPECT_EQ(::GetWindow(hShadow, GW_OWNER), h);
        EXPECT_EQ(::FindWindowW(u"ToviShadowFrameClass", u"ToviRXUIShadow"), hShadow);
        const DWORD dwEx = static_cast<DWORD>(::GetWindowLongPtrW(hShadow, GWL_EXSTYLE));
        // The mask is WS_EX_NOACTIVATE, WS_EX_LAYERED, WS_EX_TOOLWINDOW and WS_EX_TRANSPARENT. All
        // four bits must be set; any further style bits are ignored.
        EXPECT_EQ(dwEx & 0x080800A0u, 0x080800A0u);
        EXPECT_TRUE(::IsWindowVisible(hShadow));
        EXPECT_EQ(::GetActiveWindow(), h);  // the shadow never takes the activation
        RECT rcDlg{};
        RECT rcShadow{};
        ::GetWindowRect(h, &rcDlg);
        ::GetWindowRect(hShadow, &rcShadow);
        // The shadow reaches 11 pixels past the dialog on the left, 14 above, 12 on the right and
        // 14 below, so a dialog whose left edge is at 100 has its shadow start at 89.
        EXPECT_EQ(rcShadow.left, rcDlg.left - 11);
        EXPECT_EQ(rcShadow.top, rcDlg.top - 14);
        EXPECT_EQ(rcShadow.right, rcDlg.right + 12);
        EXPECT_EQ(rcShadow.bottom, rcDlg.bottom + 14);

        ::ShowWindow(h, SW_HIDE);
        EXPECT_FALSE(::IsWindowVisible(hShadow));
        ::ShowWindow(h, SW_SHOW);
        EXPECT_TRUE(::IsWindowVisible(hShadow));
        EXPECT_NE(::GetActiveWindow(), hShadow);

        // WM_CLOSE leaves it.
        EXPECT_EQ(::SendMessageW(hShadow, WM_CLOSE, 0, 0), 0);
        // DefWindowProc would destroy a window on WM_CLOSE, so the handle still being valid shows
        // that the shadow handles the message itself.
        EXPECT_TRUE(::IsWindow(hShadow));
        s.Click("btn_change");
      }});
  EXPECT_EQ(Wnd()->GetShadowFrame()->m_hWnd, nullptr);  // gone with the dialog
}

TEST_F(TemplateCheck, OnlyASizeChangePaintsTheShadowAgain) {
  Run(u"Weekly", {[&](CSession& s) {
        const HWND h = s.GetHWND();
        CShadowFrame* pShadow = Wnd()->GetShadowFrame();
        const HWND hShadow = pShadow->m_hWnd;
        // Baseline for the rest of the test: a move must leave this count alone, and each repaint
        // must add exactly one.
        const size_t nStart = LayeredUpdates(hShadow);
        const size_t nBitmaps = jvxwin::LiveBitmapCount();  // the cached picture's
        EXPECT_GE(nStart, 1u);                              // painted once the dialog had its size
        RECT rcDlg{};
        ::GetWindowRect(h, &rcDlg);

        ::SetWindowPos(h, nullptr, rcDlg.left + 40, rcDlg.top + 30, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT rcShadow{};
        ::GetWindowRect(hShadow, &rcShadow);
        EXPECT_EQ(rcShadow.left, rcDlg.left + 40 - 11);
        EXPECT_EQ(rcShadow.top, rcDlg.top + 30 - 14);
        EXPECT_EQ(LayeredUpdates(hShadow), nStart);  // moved, not painted

        ::SetWindowPos(h, nullptr, 0, 0, 500, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::GetWindowRect(hShadow, &rcShadow);
        // The extra 23 is the left and right margins together, 11 + 12, which makes the shadow 523
        // wide.
        EXPECT_EQ(rcShadow.right - rcShadow.left, 500 + 23);
        EXPECT_EQ(LayeredUpdates(hShadow), nStart + 1);
        jvxwin::DrawRecord last;
        // Each match overwrites the one before, so the record left at the end is that of the
        // latest update.
        for (const auto& rec : jvxwin::DrawingLog(hShadow)) {
          if (rec.strOp == "UpdateLayeredWindow") {
            last = rec;
          }
        }
        EXPECT_EQ(last.rc.right - last.rc.left, 523);
        EXPECT_EQ(last.rc.left, rcShadow.left);
        EXPECT_EQ(last.nValue, 255);
        // Its picture: the frame's eight parts around the dialog, blended from the image.
        ASSERT_NE(pShadow->GetPicture(), nullptr);
        size_t nParts = 0;
        bool bAfter = false;
        // The count starts again at each update, so it ends as the number of blends logged after
        // the last one. With two updates followed by eight blends each, the result is 8, not 16.
        for (const auto& rec : jvxwin::DrawingLog(hShadow)) {
          if (rec.strOp == "UpdateLayeredWindow") {
            bAfter = true;
            nParts = 0;
          } else if (bAfter && rec.strOp == "AlphaBlend") {
            EXPECT_EQ(rec.strImage, u"chat_userwnd_bk.png");
            ++nParts;
          }
        }
        EXPECT_EQ(nParts, 8u);

        // A new size that arrives with SWP_NOSIZE moves the frame and leaves the picture.
        pShadow->Init(pShadow->GetImage(), pShadow->GetNineGrid(), RECT{20, 20, 20, 20});
        EXPECT_TRUE(pShadow->UpdatePosition(SWP_NOSIZE));
        ::GetWindowRect(hShadow, &rcShadow);
        // Margins of 20 on both sides of the 500 wide dialog give 540, while the update count
        // below stays where it was.
        EXPECT_EQ(rcShadow.right - rcShadow.left, 540);
        EXPECT_EQ(LayeredUpdates(hShadow), nStart + 1);
        pShadow->Init(pShadow->GetImage(), pShadow->GetNineGrid(), RECT{11, 14, 12, 14});
        // With the usual margins back and no SWP_NOSIZE flag, the size change does repaint, which
        // brings the count to two above the baseline.
        EXPECT_TRUE(pShadow->UpdatePosition(0));
        EXPECT_EQ(LayeredUpdates(hShadow), nStart + 2);
        EXPECT_EQ(jvxwin::LiveBitmapCount(), nBitmaps);  // each update's bitmap released
        s.Click("btn_clear");
      }});
}

// The dialog's layout is clean and both buttons show whole below the text, inside the window.
void ExpectWholeWithButtonsInside(CSession& s) {
  EXPECT_LAYOUT(s.GetHWND());
  RECT rcClient{};
  GetClientRect(s.GetHWND(), &rcClient);
  // The bottom of the text is the upper limit for both buttons, so a label that grows over them
  // fails the check.
  const RECT rcText = s.Query("lb_warning").rcPos;
  for (const char* szButton : {"btn_change", "btn_clear"}) {
    const RECT rc = s.Query(szButton).rcPos;
    EXPECT_TRUE(s.Query(szButton).bVisible) << szButton;
    EXPECT_TRUE(rc.top >= rcText.bottom && rc.bottom <= rcClient.bottom && rc.right > rc.left &&
                rc.bottom > rc.top)
        << szButton;
  }
}

// Found by the property: a name of one long word pushed the buttons out of the dialog.
TEST_F(TemplateCheck, ALongNameLeavesTheButtonsInside) {
  struct Case {
    int nDpi;
    int nLanguage;
    size_t nLength;
  };
  // Past 100 characters the name ends with an ellipsis: the profile's names have no bound, so
  // up to one of 4096 (and beyond the 230 at which the buttons once went).
  for (const Case& c :
       {Case{192, 0x0409, 41}, Case{96, 0x0409, 100}, Case{144, 0x0419, 100},
        Case{120, 0x040C, 100}, Case{96, 0x0411, 100}, Case{96, 0x0409, 240},
        Case{120, 0x0409, 1000}, Case{144, 0x0411, 4096}, Case{192, 0x0419, 4096}}) {
    SCOPED_TRACE(c.nDpi);
    SCOPED_TRACE(c.nLanguage);
    jvxtest::DpiGuard dpi(c.nDpi);
    ASSERT_TRUE(dpi.IsSet());
    // The language is set before Run, so the dialog is created with it.
    ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", c.nLanguage));
    const std::u16string strName(c.nLength, u'W');
    // Shows that the step really ran; otherwise the checks inside it could be skipped without the
    // test failing.
    bool bLooked = false;
    EXPECT_EQ(Run(strName.c_str(), {[&](CSession& s) {
                    ExpectWholeWithButtonsInside(s);
                    if (c.nLength > 100) {
                      // These bytes are the ellipsis U+2026 in UTF-8. The names of exactly 100
                      // characters are not checked for it.
                      EXPECT_NE(s.Query("lb_warning").strText.find("\xE2\x80\xA6"),
                                std::string::npos);
                    }
                    if (c.nLength > 100) {
                      EXPECT_TRUE(DuiLib::Automation::SavePicture(
                          s.GetHWND(), "template-check-name-" + std::to_string(c.nLength) + "-" +
                                           std::to_string(c.nDpi)));
                    }
                    bLooked = true;
                    s.Click("btn_clear");
                  }}),
              7);
    EXPECT_TRUE(bLooked);
  }
}

// A name's room is measured, not counted: one of many lines or of very wide ligatures, under 100
// characters, leaves the buttons whole inside at every dpi, in high contrast too, and its lines
// are shown as blanks in the sentence.
struct ShapedName {
  const char* name;
  std::u16string (*fnMake)();
};

// Joins nTimes copies of the piece; zero gives an empty string.
std::u16string Repeated(const std::u16string& strPiece, int nTimes) {
  std::u16string str;
  for (int i = 0; i < nTimes; ++i) {
    str += strPiece;
  }
  return str;
}

// The lengths are 96, 80, 80, 95 and 99 characters, all short of the 100 past which a name is cut,
// so the layout has to cope with the whole name.
const ShapedName kShapedNames[] = {
    {"SixteenCrLfLines", [] { return Repeated(u"line\r\n", 16); }},
    {"SixteenLineFeeds", [] { return Repeated(u"line\n", 16); }},
    {"SixteenLineSeparators", [] { return Repeated(u"line\u2028", 16); }},
    {"TabsBetweenWords", [] { return Repeated(u"word\t", 19); }},
    {"NinetyNineWideLigatures", [] { return Repeated(u"\ufdfd", 99); }},
};

// GoogleTest prints a parameter through this operator, so a failure shows the case's name instead
// of its raw bytes.
std::ostream& operator<<(std::ostream& os, const ShapedName& c) {
  return os << c.name;
}

class TemplateCheckShapedName : public TemplateCheck,
                                public ::testing::WithParamInterface<ShapedName> {};

TEST_P(TemplateCheckShapedName, LeavesTheButtonsInsideAtEveryDpi) {
  const std::u16string strName = GetParam().fnMake();
  // Every name goes through eight dialogs, four dpis without high contrast and four with it.
  for (const bool bHighContrast : {false, true}) {
    DuiLib::CPaintManagerUI::SetHighContrast(bHighContrast);
    for (const int nDpi : {96, 120, 144, 192}) {
      SCOPED_TRACE(nDpi);
      SCOPED_TRACE(bHighContrast);
      jvxtest::DpiGuard dpi(nDpi);
      ASSERT_TRUE(dpi.IsSet());
      bool bLooked = false;
      EXPECT_EQ(Run(strName.c_str(), {[&](CSession& s) {
                      ExpectWholeWithButtonsInside(s);
                      const std::string strShown = s.Query("lb_warning").strText;
                      EXPECT_EQ(strShown.find_first_of("\r\n\t"), std::string::npos) << strShown;
                      // The bytes are U+2028, the line separator, in UTF-8. It needs a search of
                      // its own, since find_first_of matches single bytes and would also hit parts
                      // of other characters.
                      EXPECT_EQ(strShown.find("\xE2\x80\xA8"), std::string::npos) << strShown;
                      // Pictures are kept for two of the eight passes only; the checks above run
                      // in all of them.
                      if (bHighContrast && (nDpi == 96 || nDpi == 144)) {
                        EXPECT_TRUE(DuiLib::Automation::SavePicture(
                            s.GetHWND(), std::string("template-check-") + GetParam().name +
                                             "-high-contrast-" + std::to_string(nDpi)));
                      }
                      bLooked = true;
                      s.Click("btn_clear");
                    }}),
                7);
      EXPECT_TRUE(bLooked);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Names,
                         TemplateCheckShapedName,
                         ::testing::ValuesIn(kShapedNames),
                         jvxtest::CaseName());

// Pictures at each dpi, with a short and a long template name.
const std::vector<KnownLayoutFault> kTemplateCheckPictureFaults = {};

class TemplateCheckDpi : public TemplateCheck, public ::testing::WithParamInterface<ShapeAtDpi> {};

TEST_P(TemplateCheckDpi, ThePictureIsClean) {
  const ShapeAtDpi& c = GetParam();
  jvxtest::DpiGuard dpi(c.nDpi);
  ASSERT_TRUE(dpi.IsSet());
  // Any shape other than "long" gets the short name.
  const char16_t* szName = std::string(c.szShape) == "long"
                               ? u"Quarterly planning review of every regional sales office"
                               : u"Weekly";
  bool bLooked = false;
  Run(szName, {[&](CSession& s) {
        ExpectPictureAtDpi(s.GetHWND(), "template-check", c, SIZE{}, kTemplateCheckPictureFaults,
                           false);
        bLooked = true;
        s.Click("btn_clear");
      }});
  EXPECT_TRUE(bLooked);
}

// Makes one test for each pairing of the two shapes with a dpi.
INSTANTIATE_TEST_SUITE_P(Pictures,
                         TemplateCheckDpi,
                         ::testing::ValuesIn(ShapesAtDpis({"short", "long"})),
                         ShapeAtDpiName());

}  // namespace
}  // namespace dialogtest
