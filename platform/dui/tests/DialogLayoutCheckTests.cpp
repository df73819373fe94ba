// Template dialogs and message boxes through the layout check at every dpi: their units, fonts
// and margins scale with it, so a clean one stays clean and a fault stays found.

#include <win/dialog.h>
#include <win/gdi.h>
#include <win/utf.h>
#include <win/window.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "TestWindow.h"
#include "jvxtest/DialogPackage.h"
#include "jvxtest/Dpi.h"
#include "jvxtest/Layout.h"

namespace duitest {
namespace {

// A template dialog of 100 x 40 units of the 9-point font (1.5 x 2.125 pixels a unit at 96 dpi,
// 12-pixel text: 6 a character, 17 a line) around its controls.
std::string DialogOf(const std::string& strControls) {
  // Width and height are in dialog units: by the factors above, 100 x 40 becomes 150 x 85 pixels
  // at 96 dpi.
  return "<dialog width=\"100\" height=\"40\" font=\"Segoe UI\" fontSize=\"9\">" + strControls +
         "</dialog>";
}

std::string StaticOf(int id,
                     const std::string& strPlace,
                     const std::string& strText,
                     const std::string& strStyle = "") {
  // strPlace goes in as it stands and has to be complete attributes; strText is not escaped, so it
  // must hold no quotes or markup. With an empty strStyle the attribute is left out altogether.
  return "<control id=\"" + std::to_string(id) + "\" class=\"STATIC\" " + strPlace + " text=\"" +
         strText + "\"" + (strStyle.empty() ? "" : " style=\"" + strStyle + "\"") + "/>";
}

// One template with the exact list of fault keys, an empty list meaning a clean dialog. A key is
// the kind of fault and the ids concerned, as in "fit 1" or "overlap 1 3".
struct DialogCheckCase {
  const char* name;
  std::string strTemplate;
  std::vector<std::string> vecFaults;
};
std::ostream& operator<<(std::ostream& os, const DialogCheckCase& c) {
  return os << c.name;
}

// Each fault beside its clean neighbour. The widths hold at every dpi's rounding: "alpha beta"
// is 10 characters, one line of 40 units at each.
const DialogCheckCase kDialogCases[] = {
    {"WrappedTextTooLow",
     DialogOf(StaticOf(1, R"(x="6" y="4" width="40" height="16")", "alpha beta gamma delta")),
     {"fit 1"}},
    {"WrappedTextInItsLines",
     DialogOf(StaticOf(1, R"(x="6" y="4" width="40" height="34")", "alpha beta gamma delta")),
     {}},
    {"OneLineTooWide",
     DialogOf(StaticOf(1,
                       R"(x="6" y="4" width="40" height="9")",
                       "alpha beta gamma delta",
                       "SS_LEFTNOWORDWRAP")),
     {"fit 1"}},
    {"OneLineThatFits",
     DialogOf(StaticOf(1,
                       R"(x="0" y="4" width="100" height="9")",
                       "alpha beta gamma delta",
                       "SS_LEFTNOWORDWRAP")),
     {}},
    {"ButtonTextTooWide",
     DialogOf(R"(<control id="2" class="BUTTON" x="6" y="20" width="30" height="11" )"
              R"(text="Cancel the meeting"/>)"),
     {"fit 2"}},
    {"ButtonTextThatFits",
     DialogOf(R"(<control id="2" class="BUTTON" x="6" y="20" width="80" height="11" )"
              R"(text="Cancel the meeting"/>)"),
     {}},
    {"ControlsOverlap",
     DialogOf(StaticOf(1, R"(x="6" y="4" width="40" height="12")", "a") +
              StaticOf(3, R"(x="30" y="10" width="40" height="12")", "b")),
     {"overlap 1 3"}},
    {"ControlsSideBySide",
     DialogOf(StaticOf(1, R"(x="6" y="4" width="40" height="12")", "a") +
              StaticOf(3, R"(x="50" y="4" width="40" height="12")", "b")),
     {}},
    {"ControlPastTheClientArea",
     DialogOf(StaticOf(1, R"(x="80" y="4" width="40" height="12")", "a")),
     {"outside 1"}},
    {"ControlInsideTheClientArea",
     DialogOf(StaticOf(1, R"(x="50" y="4" width="40" height="12")", "a")),
     {}},
    // A place kept for a picture that nothing paints on.
    {"TextlessStaticNothingPaintsOn",
     DialogOf(StaticOf(1, R"(x="6" y="4" width="40" height="12")", "")),
     {"blank 1"}},
    {"TextlessFrameStatic",
     DialogOf(StaticOf(1, R"(x="6" y="4" width="40" height="12")", "", "SS_BLACKFRAME")),
     {}},
};

// FALSE for each message leaves the handling to the dialog manager, so the dialog stays as the
// template describes it.
INT_PTR CALLBACK QuietProc(HWND, UINT, WPARAM, LPARAM) {
  return FALSE;
}

// Reduces each fault to its key, so that one expected list can serve every dpi.
std::vector<std::string> FaultKeys(HWND h) {
  std::vector<std::string> v;
  for (const auto& f : Automation::CheckLayout(h)) {
    v.push_back(f.strKey);
  }
  return v;
}

// Serves the parameterised test, with a template and a dpi, and also a plain TEST_F, which has no
// parameter and must not call GetParam.
class DialogLayoutCheck : public DuiTest,
                          public ::testing::WithParamInterface<std::tuple<DialogCheckCase, int>> {
 protected:
  // The dialog of a template in a package of its own, modeless.
  void Open(const std::string& strTemplate) {
    m_hDlg = m_dialog.Open(m_dir.path() / "check.dll", strTemplate, &QuietProc);
    ASSERT_NE(nullptr, m_hDlg);
  }

  jvxtest::TempDir m_dir;
  // Declared after m_dir and so destroyed before it: the dialog goes while the folder of its
  // package is still there.
  jvxtest::PackagedDialog m_dialog;
  HWND m_hDlg = nullptr;
};

// Worked at 96 dpi: 40 units are 60 pixels, or 10 characters, so "alpha beta gamma delta" wraps to
// "alpha beta", "gamma" and "delta". Three lines need 51 pixels; a height of 16 units gives 34,
// too low, and 34 units give about 72, enough. On one line the 22 characters take 132 pixels, too
// many for 60 but not for the 150 of 100 units.
TEST_P(DialogLayoutCheck, FindsExactlyTheFaultsOfTheDialogAtEachDpi) {
  const auto& [c, nDpi] = GetParam();
  // Set before the dialog is opened, because its units and font are worked out on creation, and
  // held until the check and the picture are done.
  jvxtest::DpiGuard dpi(nDpi);
  ASSERT_TRUE(dpi.IsSet());
  // A failed ASSERT inside Open leaves only Open; this wrapper ends the test too, so no null
  // handle is checked.
  ASSERT_NO_FATAL_FAILURE(Open(c.strTemplate));
  EXPECT_EQ(FaultKeys(m_hDlg), c.vecFaults)
      << Automation::LayoutReport(Automation::CheckLayout(m_hDlg));
  // Case and dpi are both in the name, so no run overwrites the picture of another.
  ASSERT_TRUE(Automation::SavePicture(
      m_hDlg, std::string("dialog-check-") + c.name + "-" + std::to_string(nDpi)));
}

TEST_F(DialogLayoutCheck, ATextlessStaticWithAnImageDrawnOnItLastIsNoBlank) {
  ASSERT_NO_FATAL_FAILURE(Open(DialogOf(StaticOf(1, R"(x="6" y="4" width="40" height="12")", ""))));
  RECT rc{};
  ASSERT_TRUE(GetWindowRect(GetDlgItem(m_hDlg, 1), &rc));
  // GetWindowRect gives screen coordinates, while the records are placed in the dialog's client
  // area, so the corner has to be converted.
  POINT pt{rc.left, rc.top};
  ASSERT_TRUE(ScreenToClient(m_hDlg, &pt));
  // Ten pixels square in the static's upper left corner. The static is about 60 x 25 pixels at 96
  // dpi, so an image over part of it is enough.
  const RECT rcOn{pt.x, pt.y, pt.x + 10, pt.y + 10};
  jvxwin::DrawRecord image;
  image.strOp = "DrawImage";
  image.rc = rcOn;
  jvxwin::DrawRecord fill;
  fill.strOp = "FillRectangle";
  // Larger than the client area of 150 x 85 pixels at 96 dpi, so it covers the static and the
  // image completely.
  fill.rc = RECT{0, 0, 400, 200};
  HDC hdc = GetDC(m_hDlg);
  ASSERT_NE(hdc, nullptr);
  ASSERT_TRUE(jvxwin::RecordDrawing(hdc, image));
  EXPECT_TRUE(FaultKeys(m_hDlg).empty())
      << Automation::LayoutReport(Automation::CheckLayout(m_hDlg));
  // A fill over it afterwards covers the image.
  ASSERT_TRUE(jvxwin::RecordDrawing(hdc, fill));
  EXPECT_EQ(FaultKeys(m_hDlg), std::vector<std::string>{"blank 1"});
  ReleaseDC(m_hDlg, hdc);
}

INSTANTIATE_TEST_SUITE_P(
    Templates,
    DialogLayoutCheck,
    ::testing::Combine(::testing::ValuesIn(kDialogCases), jvxtest::DpiValues()),
    [](const ::testing::TestParamInfo<std::tuple<DialogCheckCase, int>>& info) {
      // Test names have to be unique and free of hyphens and spaces. The case alone would repeat
      // for each dpi, so the dpi is added: ControlsOverlap_Dpi96 at 96.
      return std::string(std::get<0>(info.param).name) + "_Dpi" +
             std::to_string(std::get<1>(info.param));
    });

// Message boxes of each kind, laid out by the system at the dpi: icon, wrapped text and buttons
// inside the box, none over another.
struct BoxCheckCase {
  const char* name;
  UINT uType;
  std::u16string strText;
  // Written by hand to match the button flags in uType; nothing here derives one from the other,
  // so a new row has to keep them in step.
  std::vector<int> vecButtons;
  // Has to agree with uType as well: MB_DEFBUTTON2 on a Yes and No box makes it IDNO.
  int nDefault;
};
std::ostream& operator<<(std::ostream& os, const BoxCheckCase& c) {
  return os << c.name;
}

// The rows differ in what shapes the box: one to three buttons, with or without an icon, a text
// long enough to wrap, and a text with line breaks of its own, one of them leaving an empty line.
const BoxCheckCase kBoxCases[] = {
    {"Warning", MB_OK | MB_ICONWARNING, u"The update is not signed.", {IDOK}, IDOK},
    {"Question",
     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
     u"Load the module?",
     {IDYES, IDNO},
     IDNO},
    {"Error",
     MB_ABORTRETRYIGNORE | MB_ICONERROR,
     u"Failed.",
     {IDABORT, IDRETRY, IDIGNORE},
     IDABORT},
    {"NoIcon", MB_RETRYCANCEL, u"Try again?", {IDRETRY, IDCANCEL}, IDRETRY},
    {"LongText",
     MB_OKCANCEL | MB_ICONINFORMATION,
     u"The update package is not signed by the publisher, so it is not installed. The "
     u"version you have stays in use until a signed package is there; ask your administrator "
     u"for one, or try again once it is published on the update server.",
     {IDOK, IDCANCEL},
     IDOK},
    {"LinesOfTheirOwn", MB_OK, u"First line\nSecond line\n\nAfter an empty one", {IDOK}, IDOK},
};

class MessageBoxLayoutCheck : public DuiTest,
                              public ::testing::WithParamInterface<std::tuple<BoxCheckCase, int>> {
};

TEST_P(MessageBoxLayoutCheck, IsCleanAtEachDpi) {
  const auto& [c, nDpi] = GetParam();
  jvxtest::DpiGuard dpi(nDpi);
  ASSERT_TRUE(dpi.IsSet());
  jvxwin::MessageBoxRecord rec;
  rec.strCaption = u"Meeting add-in";
  rec.strText = c.strText;
  rec.uType = c.uType;
  rec.vecButtons = c.vecButtons;
  rec.nDefault = c.nDefault;
  // Creates the box as a window and returns, without waiting for an answer, so the test can
  // examine it and has to destroy it itself.
  HWND hBox = jvxwin::CreateMessageBoxWindow(rec);
  ASSERT_NE(nullptr, hBox);
  // Checked without an ASSERT, so that after a fault the picture is still saved and the box still
  // destroyed.
  EXPECT_LAYOUT(hBox);
  EXPECT_TRUE(Automation::SavePicture(
      hBox, std::string("messagebox-check-") + c.name + "-" + std::to_string(nDpi)));
  DestroyWindow(hBox);
}

INSTANTIATE_TEST_SUITE_P(Boxes,
                         MessageBoxLayoutCheck,
                         ::testing::Combine(::testing::ValuesIn(kBoxCases), jvxtest::DpiValues()),
                         [](const ::testing::TestParamInfo<std::tuple<BoxCheckCase, int>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_Dpi" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace duitest
