// Dialogs from the resource package's templates (the wait dialog, 300): their controls, the
// driver, and a dialog left to itself.

#include <win/utf.h>

#include "ReferenceText.h"
#include "TestWindow.h"

namespace duitest {
namespace {

using namespace DuiLib::Automation;
using Strings = std::vector<std::string>;

// What the wait dialog's procedure does: texts on start, a 10 ms tick, the buttons end it.
struct CWaitDialog {
  // Raised before it is compared, so the count begins at 1 and never equals the default of -1.
  int nTicks = 0;
  int nEndAfterTicks = -1;  // -1: only a button ends it
  Strings log;

  // One static procedure serves all the dialogs; the object behind a dialog travels in the
  // parameter of WM_INITDIALOG and is then kept in the dialog's DWLP_USER slot.
  static INT_PTR CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_INITDIALOG) {
      SetWindowLongPtrW(h, DWLP_USER, l);
    }
    auto* self = reinterpret_cast<CWaitDialog*>(GetWindowLongPtrW(h, DWLP_USER));
    // Messages that come before WM_INITDIALOG, such as WM_SETFONT, find the slot still 0. FALSE
    // leaves them to the default handling.
    if (!self) {
      return FALSE;
    }
    switch (msg) {
      case WM_INITDIALOG:
        SetWindowTextW(GetDlgItem(h, 301), u"Please wait");
        SetWindowTextW(GetDlgItem(h, 2), u"Cancel");
        SetTimer(h, 101, 10, nullptr);
        self->log.push_back("init");
        return TRUE;
      case WM_TIMER:
        // With nEndAfterTicks at 30 the 30th tick ends the dialog. Further ticks are only counted.
        if (++self->nTicks == self->nEndAfterTicks) {
          EndDialog(h, IDYES);
        }
        return TRUE;
      case WM_COMMAND:
        self->log.push_back("command " + std::to_string(LOWORD(w)));
        // The id of the control becomes the dialog's result, so a click on button 2 returns
        // IDCANCEL, which is 2.
        EndDialog(h, LOWORD(w));
        return TRUE;
      default:
        return FALSE;
    }
  }
};

class TemplateDialogTest : public DuiTest {
 protected:
  void SetUp() override {
    DuiTest::SetUp();
    const std::u16string path = jvxwin::Utf8ToUtf16(KOPRC_PACKAGE);
    // Loaded as data only: the templates can be read, but no code of the package runs.
    m_hRes = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, m_hRes);
  }
  void TearDown() override {
    // TearDown runs even when the load failed in SetUp, and then there is nothing to free.
    if (m_hRes) {
      FreeLibrary(m_hRes);
    }
    DuiTest::TearDown();
  }
  // Modal: the call returns only after the dialog has ended, so the address of the caller's object
  // stays valid for the procedure. For the same reason a driver has to be registered before this
  // is called.
  INT_PTR Run(CWaitDialog& d, HWND hOwner = nullptr) {
    return DialogBoxParamW(m_hRes, MAKEINTRESOURCEW(300), hOwner, &CWaitDialog::Proc,
                           reinterpret_cast<LPARAM>(&d));
  }
  HMODULE m_hRes = nullptr;
};

TEST_F(TemplateDialogTest, WaitDialogIsBuiltFromItsTemplateAndPlayedByTheDriver) {
  CTestWindow owner(u"JvxDuiOwnerWnd");
  ASSERT_NE(nullptr, owner.CreatePopup());
  ControlState text;
  RECT rcImage{};
  RECT rcDialog{};
  bool bOwnerDisabled = false;
  // The key is the window class of dialogs followed by the template's number. The steps fill
  // variables declared outside, because by the time of the checks the dialog and its controls are
  // gone.
  RegisterDriver("#32770/300", Script({
                                   [&](CSession& s) {
                                     text = s.Query("301");
                                     GetWindowRect(GetDlgItem(s.GetHWND(), 302), &rcImage);
                                     GetWindowRect(s.GetHWND(), &rcDialog);
                                     bOwnerDisabled = !IsWindowEnabled(owner.GetHWND());
                                   },
                                   [](CSession& s) { s.Wait(35); },
                                   [](CSession& s) { s.Click("2"); },
                               }));
  CWaitDialog d;
  EXPECT_EQ(IDCANCEL, Run(d, owner.GetHWND()));
  EXPECT_EQ((Strings{"init", "command 2"}), d.log);
  EXPECT_TRUE(text.bExists);
  EXPECT_EQ("Please wait", text.strText);
  EXPECT_EQ("STATIC", text.strClass);
  // 227 x 80 dialog units of 1.5 x 2.125 pixels; 302 at 87,21 of 27 units wide.
  EXPECT_EQ(341, rcDialog.right - rcDialog.left);
  EXPECT_EQ(170, rcDialog.bottom - rcDialog.top);
  // Half pixels round up: 87 x 1.5 = 130.5 gives 131 and 27 x 1.5 = 40.5 gives 41, while 21 x
  // 2.125 = 44.625 gives 45.
  EXPECT_EQ(131, rcImage.left - rcDialog.left);
  EXPECT_EQ(45, rcImage.top - rcDialog.top);
  EXPECT_EQ(41, rcImage.right - rcImage.left);
  EXPECT_TRUE(bOwnerDisabled);
  // Disabled while the dialog was open, the owner must take input again once it has ended.
  EXPECT_TRUE(IsWindowEnabled(owner.GetHWND()));
  EXPECT_EQ(3, d.nTicks);  // 35 ms of 10 ms ticks
  DestroyWindow(owner.GetHWND());
}

// Keys of the layout check's faults of a window.
Strings LayoutKeys(HWND h) {
  Strings v;
  for (const LayoutFault& f : CheckLayout(h)) {
    v.push_back(f.strKey);
  }
  return v;
}

TEST_F(TemplateDialogTest, TheLayoutCheckReadsTheChildWindowsByTheirIds) {
  // One entry per stage of the driver's first step, compared as a whole after the dialog has
  // closed.
  std::vector<Strings> vecSeen;
  std::string strReport;
  std::string strOneLine;
  RegisterDriver(
      "#32770/300",
      Script({
          [&](CSession& s) {
            vecSeen.push_back(LayoutKeys(s.GetHWND()));
            // Three lines of 17 pixels do not fit the 42 of the text; the button's text
            // is one line.
            HWND hText = GetDlgItem(s.GetHWND(), 301);
            SetWindowTextW(hText,
                           u"Please wait while the meeting is scheduled, the invitation is "
                           u"written for you and the calendar of every attendee is brought up "
                           u"to date");
            SetWindowTextW(GetDlgItem(s.GetHWND(), 2), u"Cancel the whole thing");
            vecSeen.push_back(LayoutKeys(s.GetHWND()));
            strReport = LayoutReport(CheckLayout(s.GetHWND()));
            // Kept to one line, the text is too wide; as a frame it shows no text.
            const LONG_PTR nStyle = GetWindowLongPtrW(hText, GWL_STYLE);
            // The type of a static control is a number in the bits of SS_TYPEMASK, not a set of
            // flags. The old type has to be cleared first, or the two would mix into a third.
            SetWindowLongPtrW(hText, GWL_STYLE,
                              (nStyle & ~LONG_PTR{SS_TYPEMASK}) | SS_LEFTNOWORDWRAP);
            SetWindowTextW(GetDlgItem(s.GetHWND(), 2), u"Cancel");
            vecSeen.push_back(LayoutKeys(s.GetHWND()));
            strOneLine = LayoutReport(CheckLayout(s.GetHWND()));
            SetWindowLongPtrW(hText, GWL_STYLE, (nStyle & ~LONG_PTR{SS_TYPEMASK}) | SS_BLACKFRAME);
            vecSeen.push_back(LayoutKeys(s.GetHWND()));
            // Style and texts go back to the start, so the last stage shows the faults of the
            // positions only.
            SetWindowLongPtrW(hText, GWL_STYLE, nStyle);
            SetWindowTextW(hText, u"Please wait");
            SetWindowTextW(GetDlgItem(s.GetHWND(), 2), u"Cancel");
            // The image's place over the text, the button past the bottom.
            SetWindowPos(GetDlgItem(s.GetHWND(), 302), nullptr, 130, 80, 40, 40, SWP_NOZORDER);
            // The lower edge is at 160 + 24 = 184, past the dialog's height of 170, while the
            // right edge at 248 + 80 = 328 stays within its 341. The image's place, 130 to 170
            // across and 80 to 120 down, meets the text that begins at 20,89.
            SetWindowPos(GetDlgItem(s.GetHWND(), 2), nullptr, 248, 160, 80, 24, SWP_NOZORDER);
            vecSeen.push_back(LayoutKeys(s.GetHWND()));
          },
          [](CSession& s) { s.Click("2"); },
      }));
  CWaitDialog d;
  EXPECT_EQ(IDCANCEL, Run(d));
  // Nothing paints on the image's place here: it shows nothing.
  EXPECT_EQ(vecSeen, (std::vector<Strings>{{"blank 302"},
                                           {"fit 301", "blank 302", "fit 2"},
                                           {"fit 301", "blank 302"},
                                           {"blank 302"},
                                           {"blank 302", "outside 2", "overlap 301 302"}}));
  EXPECT_NE(strReport.find("fit: STATIC \"301\" (20,89 300x43) \"Please wait while"),
            std::string::npos)
      << strReport;
  // Three lines of 17 make 51.
  EXPECT_NE(strReport.find("needs 3 lines (51 high), its text has 43"), std::string::npos)
      << strReport;
  // The whole text on one line, shaped in the dialog's font of 12.
  const int nOneLine = jvxtextref::UiWidth(
      u"Please wait while the meeting is scheduled, the invitation is written for you and the "
      u"calendar of every attendee is brought up to date");
  EXPECT_NE(strOneLine.find("needs " + std::to_string(nOneLine) + " wide, its text has 300"),
            std::string::npos)
      << strOneLine;
}

TEST_F(TemplateDialogTest, EnterPressesTheTemplatesDefaultButton) {
  // Registered under the class alone, without a template number, the driver still gets dialog 300.
  RegisterDriver("#32770", Script({[](CSession& s) { s.Key(VK_RETURN); }}));
  CWaitDialog d;
  EXPECT_EQ(IDCANCEL, Run(d));  // control 2 is the default of template 300
}

TEST_F(TemplateDialogTest, UndrivenDialogEndsByItselfWhenItsWorkIsDone) {
  CWaitDialog d;
  // 30 ticks of 10 ms are 300 ms on the virtual clock. The empty error output shows that the
  // dialog ended by its own work and was not answered for.
  d.nEndAfterTicks = 30;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(IDYES, Run(d));
  EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
  EXPECT_EQ(30, d.nTicks);
}

TEST_F(TemplateDialogTest, UndrivenDialogTakesItsDefaultButtonAfterThePatienceTime) {
  CWaitDialog d;
  // nEndAfterTicks stays at -1, so the timer runs on without ending the dialog, and a running
  // timer does not count as an answer.
  const uint64_t start = jvxwin::ClockMs();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(IDCANCEL, Run(d));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("dialog 300: nobody answers: takes its default button (2)"))
      << err;
  // An exact comparison is possible because DuiTest has switched to the virtual clock.
  EXPECT_EQ(jvxwin::kDialogPatienceMs, jvxwin::ClockMs() - start);
}

TEST_F(TemplateDialogTest, MissingTemplateMakesNoDialog) {
  CWaitDialog d;
  EXPECT_EQ(-1, DialogBoxParamW(m_hRes, MAKEINTRESOURCEW(399), nullptr, &CWaitDialog::Proc,
                                reinterpret_cast<LPARAM>(&d)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError());
  // The procedure was never called for a start, so no dialog existed even for a moment.
  EXPECT_TRUE(d.log.empty());
}

}  // namespace
}  // namespace duitest
