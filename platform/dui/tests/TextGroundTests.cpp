// The layout check judges each text against what is painted behind it: a fill, an image's own
// pixels, what shows through a clear image. Text in the high-contrast palette needs 4.5:1 (3:1
// when large), any other 3:1; a disabled control's text is not judged.

#include <UIlib.h>
#include <win/gdi.h>
#include <win/utf.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "TestWindow.h"
#include "jvxtest/DialogPackage.h"
#include "jvxtest/Dpi.h"

namespace duitest {
namespace {

// Checks that the layout check finds texts too faint for their ground, in library windows and in
// plain dialogs. One suite builds a window from a case's XML and judges fills and images behind
// its labels. The other opens a packaged dialog whose procedure picks the text colour and brush of
// its static control, and records a fill and perhaps an image in the dialog. Either way the keys
// of the findings must equal the case's list, and a picture is saved. Each case runs at 96 and at
// 144 dpi.
struct GroundCase {
  const char* szName;
  std::u16string strBody;  // the children of a white root
  // Sets the palette mode for the window and also decides whether a label named "lb_hc" gets its
  // palette colour.
  bool bHighContrast;
  // The complete list of keys in the order reported. An empty list means no finding of any kind,
  // so a body must be faultless apart from the contrast it tests.
  std::vector<std::string> vecFaults;
};
// The test framework prints a parameter through this operator when a case fails; without it the
// message would show the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const GroundCase& c) {
  return os << c.szName;
}

// Puts the body unescaped inside a white root, so it must be well-formed XML by itself. A label
// without a fill or image of its own is judged against that white. Fonts 1 and 2 exist for the
// cases of large text.
std::u16string GroundWindow(const std::u16string& strBody) {
  return uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,100">
  <Font id="0" name="Segoe UI" size="12" default="true"/>
  <Font id="1" name="Segoe UI" size="24"/>
  <Font id="2" name="Segoe UI" size="19" bold="true"/>
  <VerticalLayout name="root" bkcolor="#FFFFFFFF">)" +
         strBody + u"</VerticalLayout></Window>";
}

// "lb_hc" takes its text colour from the high-contrast palette in that mode, as the product's
// windows do. The contrasts, from the luminances of the colours: #999999 on white 2.85:1,
// #949494 3.03:1; white on #8A8A8A 3.45:1, on #767676 4.54:1.
const GroundCase kGroundCases[] = {
    {"FillUnderThreeToOne",
     uR"(<Label name="lb_grey" text="Grey hint" height="20" textcolor="#FF999999"/>)",
     false,
     {"colour lb_grey"}},
    {"FillOfThreeToOne",
     uR"(<Label name="lb_grey" text="Grey hint" height="20" textcolor="#FF949494"/>)",
     false,
     {}},
    {"WhiteTextOnAWhiteVectorImage",
     uR"(<HorizontalLayout height="30" bkcolor="#FF000000">
           <Label name="lb_on_image" text="Chosen" textcolor="#FFFFFFFF" textpadding="8,0,8,0"
                  bkimage="file='white.svg' corner='8,8,8,8'"/>
         </HorizontalLayout>)",
     false,
     {"colour lb_on_image"}},
    {"WhiteTextOnABlackImage",
     uR"(<HorizontalLayout height="30" bkcolor="#FFFFFFFF">
           <Label name="lb_on_image" text="Chosen" textcolor="#FFFFFFFF"
                  bkimage="file='black.png'"/>
         </HorizontalLayout>)",
     false,
     {}},
    // A clear image shows the fill under it.
    {"DarkTextOnAClearImageOverBlack",
     uR"(<HorizontalLayout height="30" bkcolor="#FF000000">
           <Label name="lb_on_image" text="Chosen" textcolor="#FF202020"
                  bkimage="file='clear.png'"/>
         </HorizontalLayout>)",
     false,
     {"colour lb_on_image"}},
    {"WhiteTextOnAClearImageOverBlack",
     uR"(<HorizontalLayout height="30" bkcolor="#FF000000">
           <Label name="lb_on_image" text="Chosen" textcolor="#FFFFFFFF"
                  bkimage="file='clear.png'"/>
         </HorizontalLayout>)",
     false,
     {}},
    {"PaletteTextUnderFourAndAHalf",
     uR"(<Label name="lb_hc" text="Region" height="24" textcolor="#FF333333" bkcolor="#FF8A8A8A"/>)",
     true,
     {"colour lb_hc"}},
    {"TheSameTextOutsideHighContrast",
     uR"(<Label name="lb_hc" text="Region" height="24" textcolor="#FFFFFFFF" bkcolor="#FF8A8A8A"/>)",
     false,
     {}},
    // A text in its skin's colour on its skin's ground is the skin's look, not the palette's.
    {"SkinTextInHighContrast",
     uR"(<Label name="lb_skin" text="Region" height="24" textcolor="#FFFFFFFF" bkcolor="#FF8A8A8A"/>)",
     true,
     {}},
    {"PaletteTextOfFourAndAHalf",
     uR"(<Label name="lb_hc" text="Region" height="24" textcolor="#FF333333" bkcolor="#FF767676"/>)",
     true,
     {}},
    // 24 pixels at 96 dpi are 18 points; 19 bold ones over 14.
    {"LargePaletteTextOfThreeToOne",
     uR"(<Label name="lb_hc" text="Region" height="40" font="1" textcolor="#FF333333"
                bkcolor="#FF8A8A8A"/>)",
     true,
     {}},
    {"LargeBoldPaletteTextOfThreeToOne",
     uR"(<Label name="lb_hc" text="Region" height="40" font="2" textcolor="#FF333333"
                bkcolor="#FF8A8A8A"/>)",
     true,
     {}},
    {"DisabledTextIsNotJudged",
     uR"(<Label name="lb_off" text="Grey hint" height="20" textcolor="#FF999999" enabled="false"/>)",
     false,
     {}},
};

class TextGround : public DuiTest,
                   public ::testing::WithParamInterface<std::tuple<GroundCase, int>> {
 protected:
  // Writes the images first and then points the resource path at their directory, so that the bare
  // file names in the layouts resolve there. The path is static and shared by all windows, so the
  // old one is kept for TearDown.
  void SetUp() override {
    DuiTest::SetUp();
    // The stream is a temporary: it is flushed and closed at the end of the statement, before a
    // window reads the file.
    std::ofstream(m_dir.str() + "/white.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="32" viewBox="0 0 64 32">)"
           R"(<rect x="0.5" y="0.5" width="63" height="31" rx="8" fill="#FFFFFF" stroke="#D3D3D9"/>)"
           R"(</svg>)";
    WritePng("black.png", 0xFF);
    WritePng("clear.png", 0x00);
    m_strOldPath = CPaintManagerUI::GetResourcePath();
    CPaintManagerUI::SetResourcePath(CDuiString(jvxwin::Utf8ToUtf16(m_dir.str())));
  }
  // Destroys the native window while its object still exists, then drops the object and puts the
  // shared path back. A test that stopped before making a window leaves a null handle, which
  // IsWindow rejects.
  void TearDown() override {
    if (IsWindow(m_hWnd)) {
      DestroyWindow(m_hWnd);
    }
    m_pWnd.reset();
    CPaintManagerUI::SetResourcePath(m_strOldPath);
    DuiTest::TearDown();
  }
  // A square of black pixels of the alpha.
  void WritePng(const std::string& strName, uint8_t nAlpha) {
    // 16 * 16 * 4 = 1024 bytes, all zero, which is clear black. The loop starts at byte 3 and
    // steps by 4, so it sets only the 256 alpha bytes: 0xFF gives solid black, 0x00 leaves the
    // image clear.
    std::vector<uint8_t> rgba(16 * 16 * 4, 0);
    for (size_t i = 3; i < rgba.size(); i += 4) {
      rgba[i] = nAlpha;
    }
    const jvxwin::ImagePng png = jvxwin::EncodePng(16, 16, rgba);
    ASSERT_TRUE(png);
    // Binary mode keeps the PNG's bytes as they are; in text mode Windows would write each 0x0A
    // byte as two.
    std::ofstream(m_dir.str() + "/" + strName, std::ios::binary) << *png;
  }

  jvxtest::TempDir m_dir{"duiground"};
  CDuiString m_strOldPath;
  // The window is given a pointer into this string, so the string is a member declared before
  // m_pWnd: members go in reverse order and the text outlives the window object.
  std::u16string m_strLayout;
  std::unique_ptr<CTestWindow> m_pWnd;
  HWND m_hWnd = nullptr;
};

// Builds the case's window, compares what the layout check finds with the expected keys and saves
// a picture of it.
TEST_P(TextGround, FindsTheTextsUnreadableOnWhatIsBehindThem) {
  const auto& [c, nDpi] = GetParam();
  // Dpi and contrast mode are set before the window is built, so that it is made under both. The
  // mode is set for false as well, so a case does not inherit it from the one before.
  jvxtest::DpiGuard dpi(nDpi);
  ASSERT_TRUE(dpi.IsSet());
  CPaintManagerUI::SetHighContrast(c.bHighContrast);
  m_strLayout = GroundWindow(c.strBody);
  m_pWnd = std::make_unique<CTestWindow>(u"JvxDuiGroundWnd", m_strLayout.c_str());
  m_hWnd = m_pWnd->CreatePopup();
  ASSERT_NE(m_hWnd, nullptr) << m_pWnd->m_strBuildError;
  // The layout's 200 by 100 are scaled by the window's own manager, so the size follows the dpi
  // under test.
  SetWindowPos(m_hWnd, nullptr, 0, 0, m_pWnd->m_pm.ScaleForDpi(200), m_pWnd->m_pm.ScaleForDpi(100),
               SWP_NOZORDER);
  // Replaces the colour in the XML with entry 0 of the palette. "lb_skin" is left alone and keeps
  // its white: on #8A8A8A both have 3.45:1, which is too little for the palette text and enough
  // for the skin's.
  if (CControlUI* p = m_pWnd->m_pm.FindControl(_T("lb_hc")); p && c.bHighContrast) {
    p->SetTextColor(CPaintManagerUI::GetHighContrastColor(0));
  }
  std::vector<std::string> vecKeys;
  for (const auto& f : Automation::CheckLayout(m_hWnd)) {
    vecKeys.push_back(f.strKey);
  }
  // The streamed part is evaluated only on a mismatch, so the second check costs nothing when the
  // case passes.
  EXPECT_EQ(vecKeys, c.vecFaults) << Automation::LayoutReport(Automation::CheckLayout(m_hWnd));
  ShowWindow(m_hWnd, SW_SHOW);
  // Case and dpi are both in the name, as in "ground-WhiteTextOnABlackImage-144", so no run
  // overwrites another's picture.
  ASSERT_TRUE(Automation::SavePicture(
      m_hWnd, std::string("ground-") + c.szName + "-" + std::to_string(nDpi)));
}

// Combine pairs each case with each dpi: 13 cases give 26 tests.
INSTANTIATE_TEST_SUITE_P(Cases,
                         TextGround,
                         ::testing::Combine(::testing::ValuesIn(kGroundCases),
                                            ::testing::Values(96, 144)),
                         [](const ::testing::TestParamInfo<std::tuple<GroundCase, int>>& info) {
                           // Test names may hold only letters, digits and underscores and must be
                           // unique, so a szName must have no blanks and must not occur twice.
                           return std::string(std::get<0>(info.param).szName) + "_Dpi" +
                                  std::to_string(std::get<1>(info.param));
                         });

// A dialog's static texts: on their brush's ground (the child window's), or with a hollow one on
// what the dialog drew behind them (the parent's), its fills and its images.
enum class StaticLook { kBlackBrush, kBlackBrushWhiteText, kHollow, kHollowWhiteText };

// A DLGPROC is a plain function pointer with no room for a case's data. The look is therefore a
// template argument, and each look is a function with its own address for the table.
template <StaticLook eLook>
INT_PTR CALLBACK StaticLookProc(HWND, UINT nMsg, WPARAM wParam, LPARAM) {
  if (nMsg != WM_CTLCOLORSTATIC) {
    return FALSE;
  }
  HDC hdc = reinterpret_cast<HDC>(wParam);
  // The other looks leave the device context's text colour as it came; the cases of black text
  // rely on that.
  if (eLook == StaticLook::kBlackBrushWhiteText || eLook == StaticLook::kHollowWhiteText) {
    SetTextColor(hdc, RGB(255, 255, 255));
  }
  // Otherwise the text would be drawn on a box in the context's background colour, which would
  // hide the ground under test.
  SetBkMode(hdc, TRANSPARENT);
  const bool bHollow = eLook == StaticLook::kHollow || eLook == StaticLook::kHollowWhiteText;
  // For this message the brush itself is the return value of the dialog procedure. A hollow brush
  // paints nothing, so the dialog's own drawing stays behind the text. Stock objects need no
  // deleting.
  return reinterpret_cast<INT_PTR>(GetStockObject(bHollow ? NULL_BRUSH : 4 /* BLACK_BRUSH */));
}

struct StaticGroundCase {
  const char* szName;
  DLGPROC proc;
  uint8_t nDrawn;  // the grey the dialog fills itself with (and an image of it, when bImage)
  bool bImage;
  // The key ends in the control's id, here 1, as a static control in a dialog has no name.
  std::vector<std::string> vecFaults;
};
std::ostream& operator<<(std::ostream& os, const StaticGroundCase& c) {
  return os << c.szName;
}

// The ground that must not count is chosen to give the opposite result. Black text on its black
// brush stands in a white dialog, where judging by the dialog's fill would pass it. The white
// image lies over a black fill, on which alone the white text is readable, as the last case shows.
const StaticGroundCase kStaticGroundCases[] = {
    {"BlackTextOnItsBlackBrush",
     &StaticLookProc<StaticLook::kBlackBrush>,
     0xFF,
     false,
     {"colour 1"}},
    {"WhiteTextOnItsBlackBrush",
     &StaticLookProc<StaticLook::kBlackBrushWhiteText>,
     0xFF,
     false,
     {}},
    {"BlackTextOnTheDialogsBlackFill",
     &StaticLookProc<StaticLook::kHollow>,
     0x00,
     false,
     {"colour 1"}},
    {"BlackTextOnTheDialogsWhiteFill", &StaticLookProc<StaticLook::kHollow>, 0xFF, false, {}},
    {"WhiteTextOnTheDialogsWhiteImage",
     &StaticLookProc<StaticLook::kHollowWhiteText>,
     0x00,
     true,
     {"colour 1"}},
    {"WhiteTextOnTheDialogsBlackFill",
     &StaticLookProc<StaticLook::kHollowWhiteText>,
     0x00,
     false,
     {}},
};

class StaticGround : public DuiTest,
                     public ::testing::WithParamInterface<std::tuple<StaticGroundCase, int>> {
 protected:
  // Declared before the dialog, so it is destroyed after it: the directory outlives the dialog
  // opened from the package in it.
  jvxtest::TempDir m_dir;
  jvxtest::PackagedDialog m_dialog;
};

// Opens the dialog, records its drawing on its device context and only then runs the check, which
// needs the records to know what lies behind a hollow static.
TEST_P(StaticGround, FindsTheStaticTextsUnreadableOnTheirGround) {
  const auto& [c, nDpi] = GetParam();
  jvxtest::DpiGuard dpi(nDpi);
  ASSERT_TRUE(dpi.IsSet());
  HWND hDlg = m_dialog.Open(m_dir.path() / "ground.dll",
                            "<dialog width=\"100\" height=\"40\" font=\"Segoe UI\" fontSize=\"9\">"
                            "<control id=\"1\" class=\"STATIC\" x=\"6\" y=\"4\" width=\"80\" "
                            "height=\"12\" text=\"Please wait\"/></dialog>",
                            c.proc);
  ASSERT_NE(nullptr, hDlg);
  RECT rc{};
  GetClientRect(hDlg, &rc);
  HDC hdc = GetDC(hDlg);
  ASSERT_NE(hdc, nullptr);
  jvxwin::DrawRecord fill;
  fill.strOp = "FillRectangle";
  fill.rc = rc;
  // Multiplying by 0x010101 repeats the grey in red, green and blue, and the top byte is full
  // alpha: 0xFF gives 0xFFFFFFFF, 0x00 gives 0xFF000000.
  fill.nColor = 0xFF000000u | (uint32_t{c.nDrawn} * 0x010101u);
  ASSERT_TRUE(jvxwin::RecordDrawing(hdc, fill));
  // Recorded after the fill, so the image lies on top of it and is the ground that counts.
  if (c.bImage) {
    // A white image over the whole client area, as an animation draws its frame.
    const std::vector<uint8_t> rgba(8 * 8 * 4, 0xFF);
    jvxwin::DrawRecord image;
    image.strOp = "DrawImage";
    image.rc = rc;
    // The whole 8 by 8 image is the source, stretched over the client area.
    image.rcSource = RECT{0, 0, 8, 8};
    image.strImage = u"white";
    image.pPng = jvxwin::EncodePng(8, 8, rgba);
    ASSERT_TRUE(image.pPng);
    ASSERT_TRUE(jvxwin::RecordDrawing(hdc, image));
  }
  ReleaseDC(hDlg, hdc);
  std::vector<std::string> vecKeys;
  for (const auto& f : Automation::CheckLayout(hDlg)) {
    vecKeys.push_back(f.strKey);
  }
  EXPECT_EQ(vecKeys, c.vecFaults) << Automation::LayoutReport(Automation::CheckLayout(hDlg));
  ASSERT_TRUE(Automation::SavePicture(
      hDlg, std::string("static-ground-") + c.szName + "-" + std::to_string(nDpi)));
}

// 6 cases at 2 dpi values give 12 tests, named by the same rule as the suite above.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    StaticGround,
    ::testing::Combine(::testing::ValuesIn(kStaticGroundCases), ::testing::Values(96, 144)),
    [](const ::testing::TestParamInfo<std::tuple<StaticGroundCase, int>>& info) {
      return std::string(std::get<0>(info.param).szName) + "_Dpi" +
             std::to_string(std::get<1>(info.param));
    });

}  // namespace
}  // namespace duitest
