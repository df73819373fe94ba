// The wait dialog: its start (texts, fonts, caption, timer, centring), painting, the animation
// thread, and actions built on it against the meeting client.

#include <dui/Automation.h>
#include <dui/PaintManager.h>
#include <win/prefix.h>
#include <zip.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "ServiceTestSupport.h"
#include "TickDlg.h"
#include "jvxtest/Cases.h"
#include "jvxtest/Dpi.h"
#include "jvxtest/Layout.h"
#include "jvxtest/Property.h"
#include "jvxtest/Svg.h"

namespace servicetest {
namespace {

using W = Jvx::CStringT<char16_t>;
using namespace DuiLib::Automation;
using namespace toviclient::testing;
namespace fs = std::filesystem;

// A dialog that queues nothing: the tests look at it and press Cancel.
class CLookDlg : public CTickDlg {
 public:
  // With nothing requested, no answer can end this dialog. Its tests end it by pressing Cancel,
  // and ShowModal then hands IDCANCEL back to them.
  int Action(HWND hWndParent) override { return ShowModal(hWndParent); }
  void ToviFeedback(int, const char16_t*) override {}
  // Counting is all this override does, so the start test can tell the timer's period from the
  // number of calls in a known time.
  void OnTimer() override { ++m_nTicks; }
  int m_nTicks = 0;
};

// A request action: the pac accounts, ended by their answer.
class CPacAction : public CTickDlg {
 public:
  int Action(HWND hWndParent) override {
    // The request goes out before the modal loop starts, with this object named as the receiver.
    // ShowModal then keeps the caller here until ToviFeedback or Cancel ends the dialog.
    g_pToviService->SendRequest(kToviRequestPac, W(u""), this);
    return ShowModal(hWndParent);
  }
  void ToviFeedback(int nAction, const char16_t* szText) override {
    // A null text is kept as an empty one. The thread id lets a test check that the answer came in
    // on the thread that runs the dialog.
    m_got.push_back({nAction, szText ? szText : u"", std::this_thread::get_id()});
    // The result code tells the tests which answer arrived: action 9 gives IDYES, any other gives
    // IDNO, and a press of Cancel gives IDCANCEL.
    EndDialog(nAction == 9 ? IDYES : IDNO);
  }
  std::vector<CFeedback> m_got;
};

// One call of the frame-wait hook: the frame active at that moment and the wait the animation
// asked for.
struct CFrameSeen {
  UINT nFrame;
  uint32_t nWaitMs;
};

// Shared ground for the tests here. It puts the module on the real resources, and undoes the
// drivers and the frame hook afterwards.
class TickDlg : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    m_module.SetResourceInstance(m_hRes);
  }
  void TearDown() override {
    // Drivers and frame hooks capture locals of the test by reference. Both are dropped here, so a
    // later test's dialog can't call into a finished test's stack.
    ClearDrivers();
    ImageEx::SetFrameWaitForTesting(nullptr);
    ServiceTest::TearDown();
  }
  // The owner covers x 200 to 1000 and y 100 to 700, so its centre is 600,400, which the centring
  // check relies on. The caller destroys the window.
  HWND MakeOwner() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"JvxTickOwner";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, u"owner", WS_POPUP | WS_VISIBLE, 200, 100, 800, 600,
                           nullptr, nullptr, nullptr, nullptr);
  }
  // A package of the wait dialog's template (with or without 302) and a GIF.
  HMODULE MakePackage(bool bWithImage, const std::string& strGif) {
    // The file name is fixed, so only one such package can exist in the test's folder at a time. A
    // caller that wants a second one frees and removes the first.
    const fs::path path = m_dir.path() / "koprc.dll";
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    // Ids 300, 301, 302 and 2 are the ones the dialog and the tests look up. Leaving out 302 takes
    // away the place the animation is put at, while the rest of the layout stays the same.
    const std::string strTemplate =
        std::string("<dialog width=\"227\" height=\"80\" font=\"Segoe UI\" fontSize=\"9\">") +
        "<control id=\"301\" class=\"STATIC\" x=\"13\" y=\"42\" width=\"200\" height=\"20\" "
        "style=\"SS_CENTER\"/>" +
        (bWithImage ? "<control id=\"302\" class=\"STATIC\" x=\"87\" y=\"21\" width=\"27\" "
                      "height=\"19\"/>"
                    : "") +
        "<control id=\"2\" class=\"BUTTON\" x=\"165\" y=\"66\" width=\"53\" height=\"11\" "
        "default=\"true\"/></dialog>";
    for (const auto& [name, bytes] :
         {std::pair<std::string, std::string>{"DIALOG/300", strTemplate},
          {"KPIMGRES/WAITING2.GIF", strGif}}) {
      zip_fileinfo info{};
      // Method and level 0 store the entry uncompressed. Its name is the resource type, a slash
      // and the resource name, the same pair FindResourceW takes for the GIF further down.
      zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
      zipWriteInFileInZip(zf, bytes.data(), static_cast<unsigned>(bytes.size()));
      zipCloseFileInZip(zf);
    }
    // zipClose writes the archive's central directory, so the package can be loaded only after it.
    zipClose(zf, nullptr);
    return LoadLibraryExW(jvxwin::Utf8ToUtf16(path.string()).c_str(), nullptr,
                          LOAD_LIBRARY_AS_DATAFILE);
  }

  // The dialog's resources are looked up through this module. A test that points it at a package
  // of its own sets it back to m_hRes before freeing that package.
  jvxwin::CComModule m_module;
  jvxtest::TempDir m_dir;
};

// Gives one entry per matching record, all with the same text, so the size of the result is what
// callers use.
std::vector<std::string> Ops(const std::vector<jvxwin::DrawRecord>& log, const char* szOp) {
  std::vector<std::string> out;
  for (const auto& r : log) {
    if (r.strOp == szOp) {
      out.push_back(r.strOp);
    }
  }
  return out;
}

TEST_F(TickDlg, StartsWithItsTextsFontsCaptionTimerAndCentredOnItsParent) {
  // On the virtual clock the 100 ms wait below yields an exact number of timer calls, whatever the
  // load of the machine.
  jvxwin::UseVirtualClock(true);
  HWND hOwner = MakeOwner();
  CLookDlg dlg;
  std::u16string strCaption;
  std::u16string strText;
  std::u16string strCancel;
  LOGFONTW textFont{};
  LOGFONTW buttonFont{};
  RECT rcDlg{};
  int nTicksAfter100 = 0;
  LRESULT brush = 0;
  // The driver is registered before Action, which blocks until the dialog ends. Its key is the
  // window class of Windows dialogs, #32770, and the template's id, 300.
  RegisterDriver("#32770/300",
                 Script({
                     [&](CSession& s) {
                       // Texts, fonts and the rectangle are copied out in this step because the
                       // window no longer exists once Action has returned.
                       HWND h = s.GetHWND();
                       strCaption = jvxwin::CWindow(h).GetWindowText();
                       strText = jvxwin::CWindow(GetDlgItem(h, 301)).GetWindowText();
                       strCancel = jvxwin::CWindow(GetDlgItem(h, 2)).GetWindowText();
                       jvxwin::FontOf(jvxwin::CWindow(GetDlgItem(h, 301)).GetFont(), &textFont);
                       jvxwin::FontOf(jvxwin::CWindow(GetDlgItem(h, 2)).GetFont(), &buttonFont);
                       GetWindowRect(h, &rcDlg);
                       HDC dc = GetDC(h);
                       // Sends the message a static control sends its parent before it draws. The
                       // answer is the brush for its background, and a null brush leaves the
                       // dialog's own surface visible behind the text.
                       brush = SendMessageW(h, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                            reinterpret_cast<LPARAM>(GetDlgItem(h, 301)));
                       ReleaseDC(h, dc);
                       s.Wait(100);
                       nTicksAfter100 = dlg.m_nTicks;
                     },
                     [](CSession& s) { s.Click("2"); },
                 }));
  // The Cancel button's id is 2, the value of IDCANCEL, so a click on it makes Action return that
  // code.
  EXPECT_EQ(IDCANCEL, dlg.Action(hOwner));
  EXPECT_EQ(LoadResStringEx(5101).c_str(), strCaption);
  EXPECT_EQ(LoadResStringEx(5131).c_str(), strText);
  EXPECT_EQ(LoadResStringEx(5132).c_str(), strCancel);
  EXPECT_EQ(std::u16string(u"Segoe UI"), std::u16string(textFont.lfFaceName));
  // A negative lfHeight asks for a character height in pixels without the internal leading. The
  // sign therefore matters as much as the number.
  EXPECT_EQ(-15, textFont.lfHeight);
  EXPECT_EQ(FW_NORMAL, textFont.lfWeight);
  EXPECT_EQ(std::u16string(u"Segoe UI"), std::u16string(buttonFont.lfFaceName));
  EXPECT_EQ(-12, buttonFont.lfHeight);
  EXPECT_EQ(FW_BOLD, buttonFont.lfWeight);
  EXPECT_EQ(10, nTicksAfter100);  // timer 101 every 10 ms
  EXPECT_EQ(reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH)), brush);
  // Both sides are the middle of a span: (200 + 1000) / 2 is 600 for the owner, and the dialog's
  // left and right edges have to average to the same pixel.
  EXPECT_EQ((200 + 1000) / 2, (rcDlg.left + rcDlg.right) / 2);
  EXPECT_EQ((100 + 700) / 2, (rcDlg.top + rcDlg.bottom) / 2);
  DestroyWindow(hOwner);
}

// The template's units at each dpi, worked out by hand: its 9-point font is 12, 15, 18 and 24
// pixels, whose average width and line height (6 x 17, 8 x 21, 9 x 25, 12 x 33) make a dialog
// unit a quarter across and an eighth down. The dialog is 227 x 80 units, 301 is at 13,42 and
// 200 x 20, Cancel at 165,66 and 53 x 11. The dialog's own fonts are 15 and 12 pixels at 100 %.
// The grey band is 36 pixels at 96 dpi, 45, 54 and 72 above. 302 (87,21 and 27 x 19 units) is
// at 131,45 at 96 dpi, 174,55 at 120, 196,66 at 144 and 261,87 at 192; the animation keeps its
// 96-dpi place (130, 45) beside it, one pixel left, scaled: one pixel at 120 and 144, two at 192.
struct TickDpiCase {
  std::string name;
  int dpi;
  // The scaled height loses its fraction instead of being rounded: 15 pixels at 120 dpi come to
  // 18.75 and the expected value is 18, and 22.5 at 144 dpi becomes 22.
  LONG nTextFont;
  LONG nButtonFont;
  SIZE client;
  RECT rcText;
  // Position and size are rounded separately, halves upwards. At 96 dpi Cancel starts at 165 x 1.5
  // = 247.5, so 248, and is 53 x 1.5 = 79.5, so 80 wide, which puts its right edge at 328.
  // Rounding the edge itself, 218 x 1.5, would give 327.
  RECT rcCancel;
  LONG nBand;
  RECT rcImage;
  POINT ptAnimation;
  // The dpi as a percentage of 96, for example 120 x 100 / 96 = 125.
  int nImageScale;
};
// GoogleTest prints a failing case through this operator, so the report shows its name and not the
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const TickDpiCase& c) {
  return os << c.name;
}

class TickDlgDpi : public TickDlg, public ::testing::WithParamInterface<TickDpiCase> {};

// The position of a child comes in screen coordinates. Both corners are converted, which makes the
// result comparable with the expected rectangles whatever place the dialog has on the screen.
RECT ClientRectOfChild(HWND hDlg, int nId) {
  RECT rc{};
  HWND h = GetDlgItem(hDlg, nId);
  GetWindowRect(h, &rc);
  POINT pt{rc.left, rc.top};
  POINT br{rc.right, rc.bottom};
  ScreenToClient(hDlg, &pt);
  ScreenToClient(hDlg, &br);
  return RECT{pt.x, pt.y, br.x, br.y};
}

TEST_P(TickDlgDpi, FontsAndLayoutAreScaledForTheDpi) {
  const TickDpiCase& c = GetParam();
  jvxwin::UseVirtualClock(true);
  // The dpi has to be in force before the dialog is created, since fonts and layout are worked out
  // at its start. The guard stays in scope until the test ends.
  jvxtest::DpiGuard dpi(c.dpi);
  ASSERT_TRUE(dpi.IsSet());
  CLookDlg dlg;
  RECT rcClient{};
  RECT rcText{};
  RECT rcCancel{};
  RECT rcImage{};
  std::vector<jvxwin::DrawRecord> log;
  RegisterDriver("#32770/300", Script({[&](CSession& s) {
                   // The drawing log and the child rectangles belong to the live window and are
                   // taken before Cancel is clicked.
                   log = jvxwin::DrawingLog(s.GetHWND());
                   GetClientRect(s.GetHWND(), &rcClient);
                   rcText = ClientRectOfChild(s.GetHWND(), 301);
                   rcCancel = ClientRectOfChild(s.GetHWND(), 2);
                   rcImage = ClientRectOfChild(s.GetHWND(), 302);
                   SavePicture(s.GetHWND(), "wait-dialog-" + c.name);
                   EXPECT_LAYOUT(s.GetHWND());
                   s.Click("2");
                 }}));
  EXPECT_EQ(IDCANCEL, dlg.Action(nullptr));
  LOGFONTW text{};
  LOGFONTW button{};
  // Fonts and image are read from the dialog object after its window has gone, so CTickDlg must
  // keep both beyond the end of Action.
  ASSERT_TRUE(jvxwin::FontOf(dlg.GetTextFont(), &text));
  ASSERT_TRUE(jvxwin::FontOf(dlg.GetButtonFont(), &button));
  EXPECT_EQ(c.nTextFont, text.lfHeight);
  EXPECT_EQ(c.nButtonFont, button.lfHeight);
  EXPECT_EQ(c.client.cx, rcClient.right - rcClient.left);
  EXPECT_EQ(c.client.cy, rcClient.bottom - rcClient.top);
  auto same = [](const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  EXPECT_TRUE(same(c.rcText, rcText))
      << rcText.left << "," << rcText.top << " " << rcText.right << "," << rcText.bottom;
  EXPECT_TRUE(same(c.rcCancel, rcCancel))
      << rcCancel.left << "," << rcCancel.top << " " << rcCancel.right << "," << rcCancel.bottom;
  // The band and its line, and Cancel inside the band.
  std::vector<const jvxwin::DrawRecord*> drawn;
  // Keeps only the fills and the line, in drawing order: the whole area first, then the band, then
  // the line on the band's upper edge. The indexes below depend on that order.
  for (const auto& r : log) {
    if (r.strOp == "FillRectangle" || r.strOp == "DrawLine") {
      drawn.push_back(&r);
    }
  }
  // An ASSERT, because the lines below index the list. A fourth entry would also mean that the
  // dialog painted more than once or filled something else.
  ASSERT_EQ(3u, drawn.size());
  EXPECT_EQ(c.client.cy - c.nBand, drawn[1]->rc.top);
  EXPECT_EQ(c.client.cy, drawn[1]->rc.bottom);
  EXPECT_EQ(c.client.cy - c.nBand, drawn[2]->rc.top);
  // At 96 dpi the band starts at 170 - 36 = 134, and Cancel lies from 140 to 163, inside it.
  EXPECT_GT(rcCancel.top, c.client.cy - c.nBand);
  EXPECT_LE(rcCancel.bottom, c.client.cy);
  EXPECT_TRUE(same(c.rcImage, rcImage))
      << rcImage.left << "," << rcImage.top << " " << rcImage.right << "," << rcImage.bottom;
  ASSERT_NE(nullptr, dlg.GetImage());
  EXPECT_EQ(c.ptAnimation.x, dlg.GetImage()->GetPosition().x);
  EXPECT_EQ(c.ptAnimation.y, dlg.GetImage()->GetPosition().y);
  EXPECT_EQ(c.nImageScale, dlg.GetImage()->GetScalePercent());
}

INSTANTIATE_TEST_SUITE_P(
    Dpi,
    TickDlgDpi,
    ::testing::Values(
        // 1.5 x 2.125 pixels a unit: the pixels the dialog always had, within one.
        TickDpiCase{"dpi96", 96, -15, -12, SIZE{341, 170}, RECT{20, 89, 320, 132},
                    RECT{248, 140, 328, 163}, 36, RECT{131, 45, 172, 85}, POINT{130, 45}, 100},
        // 2 x 2.625
        TickDpiCase{"dpi120", 120, -18, -15, SIZE{454, 210}, RECT{26, 110, 426, 163},
                    RECT{330, 173, 436, 202}, 45, RECT{174, 55, 228, 105}, POINT{173, 55}, 125},
        // 2.25 x 3.125
        TickDpiCase{"dpi144", 144, -22, -18, SIZE{511, 250}, RECT{29, 131, 479, 194},
                    RECT{371, 206, 490, 240}, 54, RECT{196, 66, 257, 125}, POINT{195, 66}, 150},
        // 3 x 4.125
        TickDpiCase{"dpi192", 192, -30, -24, SIZE{681, 330}, RECT{39, 173, 639, 256},
                    RECT{495, 272, 654, 317}, 72, RECT{261, 87, 342, 165}, POINT{259, 87}, 200}),
    jvxtest::CaseName());

// One row for each colour mode. The name becomes the last part of the test's name, so it may hold
// only letters, digits and underscores.
struct PaintRow {
  const char* name;
  bool bHighContrast;
};
std::ostream& operator<<(std::ostream& os, const PaintRow& r) {
  return os << r.name;
}

class TickPaint : public TickDlg, public ::testing::WithParamInterface<PaintRow> {};

TEST_P(TickPaint, FillsTheAreaAndTheBandAndDrawsItsLine) {
  jvxwin::UseVirtualClock(true);
  // Set before the dialog exists, so that its very first paint, the one read from the log, already
  // uses the mode's colours.
  DuiLib::CPaintManagerUI::SetHighContrast(GetParam().bHighContrast);
  CLookDlg dlg;
  std::vector<jvxwin::DrawRecord> log;
  RECT rc{};
  RegisterDriver("#32770/300", Script({[&](CSession& s) {
                   log = jvxwin::DrawingLog(s.GetHWND());
                   GetClientRect(s.GetHWND(), &rc);
                   s.Click("2");
                 }}));
  dlg.Action(nullptr);
  // A COLORREF holds blue in its high byte and red in its low one, while the log holds opaque
  // ARGB. 0x00332211 therefore becomes 0xFF112233.
  auto argb = [](COLORREF c) {
    return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) |
           GetBValue(c);
  };
  // The normal colours are fixed values. In high contrast they come from the paint manager's
  // palette, so the test follows that palette instead of repeating it.
  const uint32_t area = GetParam().bHighContrast
                            ? argb(DuiLib::CPaintManagerUI::GetHighContrastColor(2))
                            : 0xFFFFFFFFu;
  // In high contrast the band takes the colour of the area, and only the line still separates the
  // two.
  const uint32_t band = GetParam().bHighContrast ? area : 0xFFF2F2F2u;
  const uint32_t line = GetParam().bHighContrast
                            ? argb(DuiLib::CPaintManagerUI::GetHighContrastColor(0))
                            : 0xFFD3D3D3u;
  std::vector<const jvxwin::DrawRecord*> drawn;
  for (const auto& r : log) {
    if (r.strOp == "FillRectangle" || r.strOp == "DrawLine") {
      drawn.push_back(&r);
    }
  }
  ASSERT_EQ(3u, drawn.size());
  // The first fill must reach the client area's right and bottom edges, otherwise a strip of the
  // dialog would stay unpainted.
  EXPECT_EQ(area, drawn[0]->nColor);
  EXPECT_EQ(rc.right, drawn[0]->rc.right);
  EXPECT_EQ(rc.bottom, drawn[0]->rc.bottom);
  EXPECT_EQ(band, drawn[1]->nColor);
  // This test sets no dpi of its own, so the band has its height for 96 dpi, 36 pixels.
  EXPECT_EQ(rc.bottom - 36, drawn[1]->rc.top);
  EXPECT_EQ(rc.bottom, drawn[1]->rc.bottom);
  EXPECT_EQ("DrawLine", drawn[2]->strOp);
  EXPECT_EQ(line, drawn[2]->nColor);
  // Equal top and bottom make the line horizontal. It lies on the first pixel row of the band and
  // runs to the right edge.
  EXPECT_EQ(rc.bottom - 36, drawn[2]->rc.top);
  EXPECT_EQ(rc.bottom - 36, drawn[2]->rc.bottom);
  EXPECT_EQ(rc.right, drawn[2]->rc.right);
  // One pair means that a single paint message was handled before the log was read, and that it
  // was closed properly.
  EXPECT_EQ(1u, Ops(log, "BeginPaint").size());
  EXPECT_EQ(1u, Ops(log, "EndPaint").size());
}

INSTANTIATE_TEST_SUITE_P(Modes,
                         TickPaint,
                         ::testing::Values(PaintRow{"normal", false},
                                           PaintRow{"highContrast", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TickDlg, TheAnimationDrawsSuccessiveFramesWithTheGifsDelaysAndIsJoined) {
  std::mutex lock;
  std::vector<CFrameSeen> seen;
  // The animation thread calls this hook after each drawing in place of its timed wait. False
  // sends it on to the next frame, and the result of WaitForExit tells it whether to stop.
  ImageEx::SetFrameWaitForTesting([&](ImageEx& image, uint32_t nMs) {
    {
      // The lock covers only the list. It has to be released before the endless wait below, or the
      // driver's step could never read the size and press Cancel.
      std::lock_guard<std::mutex> lk(lock);
      seen.push_back({image.ActiveFrame(), nMs});
      if (seen.size() < 12) {
        return false;  // on to the next frame at once
      }
    }
    // From the twelfth drawing on, the thread rests here until the dialog tells it to exit, so the
    // list and the log stop growing.
    return image.WaitForExit(0xFFFFFFFFu);
  });
  CLookDlg dlg;
  // The dialog's drawing log goes with its window: it is read while the thread waits after its
  // twelfth drawing.
  std::vector<jvxwin::DrawRecord> log;
  RegisterDriver("#32770/300", Script({[&](CSession& s) {
                   // The drawings come from another thread, so the step polls the list under the
                   // lock and doesn't assume any timing.
                   ASSERT_TRUE(WaitUntil([&] {
                     std::lock_guard<std::mutex> lk(lock);
                     return seen.size() >= 12;
                   }));
                   log = jvxwin::DrawingLog(s.GetHWND());
                   s.Click("2");
                 }}));
  EXPECT_EQ(IDCANCEL, dlg.Action(nullptr));
  ASSERT_NE(nullptr, dlg.GetImage());
  // With the thread gone, nothing else touches the list any more, and the checks below read it
  // without the lock.
  EXPECT_FALSE(dlg.GetImage()->HasThread());  // joined when the window went
  EXPECT_EQ(8u, dlg.GetImage()->GetFrameCountOfTime());
  ASSERT_GE(seen.size(), 12u);
  // The frame selected after each drawing goes round the eight frames; each wait is the next
  // frame's 100 ms.
  for (size_t i = 0; i < 12; ++i) {
    // Twelve drawings over eight frames run past the end once: 0 to 7, then 0 to 3. That proves
    // the wrap back to the first frame.
    EXPECT_EQ(i % 8, seen[i].nFrame) << i;
    EXPECT_EQ(100u, seen[i].nWaitMs) << i;
  }
  // The thread's drawings, each on a context of its own (GetDC to ReleaseDC); the dialog's own
  // paint shows the current frame as well.
  std::vector<UINT> frames;
  bool bOnOwnDc = false;
  for (const auto& r : log) {
    // The log mixes records of both threads' work. A DrawImage counts as the animation's only
    // between a GetDC and its ReleaseDC, since the dialog paints between BeginPaint and EndPaint.
    if (r.strOp == "GetDC" || r.strOp == "ReleaseDC") {
      bOnOwnDc = r.strOp == "GetDC";
    }
    if (r.strOp == "DrawImage") {
      // Every drawing of the GIF, whoever made it, must cover the same 40 x 40 pixels. A shifted
      // one would leave traces of the frame before.
      EXPECT_EQ(130, r.rc.left);
      EXPECT_EQ(45, r.rc.top);
      EXPECT_EQ(170, r.rc.right);
      EXPECT_EQ(85, r.rc.bottom);
      EXPECT_EQ(u"WAITING2.GIF", r.strImage);
      if (bOnOwnDc) {
        frames.push_back(r.nFrame);
      }
    }
  }
  ASSERT_GE(frames.size(), 12u);
  for (size_t i = 1; i < 12; ++i) {
    // Drawing i shows what was selected after drawing i - 1, for example drawing 9 shows frame (9
    // - 1) % 8 = 0. Drawing 0 has no drawing before it, which is why the loop starts at 1.
    EXPECT_EQ((i - 1) % 8, frames[i]) << i;  // each drawing shows the frame selected before it
  }
}

TEST_F(TickDlg, ItsPictureShowsTheFrameTheAnimationDrawsAfterThePaint) {
  // The thread draws its first frame, then waits until the dialog has painted over it; let go,
  // it draws the next frame while the picture is taken.
  std::mutex lock;
  // Serves both directions: the hook announces its wait, and letGo announces the release. Each
  // waiter has its own predicate, so a wake-up meant for the other does no harm.
  std::condition_variable changed;
  int nWaits = 0;
  bool bGo = false;
  ImageEx::SetFrameWaitForTesting([&](ImageEx& image, uint32_t) {
    {
      std::unique_lock<std::mutex> lk(lock);
      ++nWaits;
      changed.notify_all();
      // Only the first wait is held for the driver. Returning false then leads to the second
      // drawing, after which the thread goes to the endless wait and no third one follows.
      if (nWaits == 1) {
        // The wait gives up the lock while it sleeps, so the driver can read nWaits and later set
        // bGo.
        changed.wait(lk, [&] { return bGo; });
        return false;
      }
    }
    return image.WaitForExit(0xFFFFFFFFu);
  });
  const auto letGo = [&] {
    std::lock_guard<std::mutex> lk(lock);
    bGo = true;
    changed.notify_all();
  };
  CLookDlg dlg;
  bool bSaved = false;
  RegisterDriver("#32770/300", Script({[&](CSession& s) {
                   bool bFirstFrame = false;
                   {
                     std::unique_lock<std::mutex> lk(lock);
                     // The limit of 30 seconds turns an animation that never starts into a failed
                     // check and not a test that hangs.
                     bFirstFrame = changed.wait_for(lk, std::chrono::seconds(30),
                                                    [&] { return nWaits >= 1; });
                   }
                   EXPECT_TRUE(bFirstFrame);
                   InvalidateRect(s.GetHWND(), nullptr, FALSE);
                   // UpdateWindow has the paint done before it returns. The thread is let go only
                   // after that, which fixes the order: first frame, paint, second frame.
                   UpdateWindow(s.GetHWND());
                   letGo();
                   bSaved = SavePicture(s.GetHWND(), "wait-dialog-animated");
                   s.Click("2");
                 }}));
  EXPECT_EQ(IDCANCEL, dlg.Action(nullptr));
  letGo();
  ASSERT_TRUE(bSaved);
  const std::string strPicture = jvxwin::PrefixPath("run/pictures") + "/wait-dialog-animated.svg";
  // With JVX_KEEP_PICTURES set, the picture is also copied to that folder. This comes before the
  // checks on its content, so it is there to look at when they fail, and a failed copy is ignored
  // through the error code.
  if (const char* szKeep = std::getenv("JVX_KEEP_PICTURES")) {
    std::error_code ec;
    fs::copy_file(strPicture, fs::path(szKeep) / "wait-dialog-animated.svg",
                  fs::copy_options::overwrite_existing, ec);
  }
  EXPECT_EQ("", jvxtest::SavedLayoutReport(strPicture));
  const jvxtest::SvgPicture picture = jvxtest::ReadSvg(strPicture);
  ASSERT_TRUE(picture.bParsed) << picture.strError;
  // The frame, at (130, 45) of the client area below the title bar.
  const auto frames = picture.All("svg", "image");
  // The first drawing, the paint and the second drawing all hit the same place, yet the picture
  // must hold a single image and not one for each.
  ASSERT_EQ(1u, frames.size());
  EXPECT_TRUE(frames[0]->InClass("client"));
  EXPECT_EQ(130, frames[0]->Number("x"));
  EXPECT_EQ(45, frames[0]->Number("y"));
  const auto titles = picture.All("title", "image");
  ASSERT_EQ(1u, titles.size());
  // Frame 0 is right whichever comes first, the picture or the second drawing: it is the frame
  // selected after the first drawing, and both the paint and the next drawing show it.
  EXPECT_EQ("WAITING2.GIF frame 0", titles[0]->strText);
}

TEST_F(TickDlg, APaintBeforeTheNextFrameShowsTheCurrentFrameAndTheCheckFindsNoBlank) {
  // The thread draws its first frame and then waits for good: the paint that follows covers
  // that drawing, so the dialog's own paint has to show the frame.
  std::mutex lock;
  std::condition_variable changed;
  int nWaits = 0;
  ImageEx::SetFrameWaitForTesting([&](ImageEx& image, uint32_t) {
    {
      std::lock_guard<std::mutex> lk(lock);
      ++nWaits;
      changed.notify_all();
    }
    // No second drawing can follow, so a frame found in the picture can only come from the
    // dialog's own paint.
    return image.WaitForExit(0xFFFFFFFFu);
  });
  CLookDlg dlg;
  // The starting text isn't empty, so the comparison at the end also fails when the step never got
  // as far as the layout check.
  std::string strReport = "not checked";
  size_t nFrames = 0;
  RegisterDriver(
      "#32770/300", Script({[&](CSession& s) {
        {
          std::unique_lock<std::mutex> lk(lock);
          EXPECT_TRUE(changed.wait_for(lk, std::chrono::seconds(30), [&] { return nWaits >= 1; }));
        }
        // TRUE asks for the background to be erased as well, which wipes out what the thread drew
        // on its own context.
        InvalidateRect(s.GetHWND(), nullptr, TRUE);
        UpdateWindow(s.GetHWND());
        strReport = DuiLib::Automation::LayoutReport(DuiLib::Automation::CheckLayout(s.GetHWND()));
        // An ASSERT in a driver's step leaves only that step. The frame count then stays 0, and
        // the check after Action fails too.
        ASSERT_TRUE(SavePicture(s.GetHWND(), "wait-dialog-painted-over"));
        const jvxtest::SvgPicture picture =
            jvxtest::ReadSvg(jvxwin::PrefixPath("run/pictures") + "/wait-dialog-painted-over.svg");
        ASSERT_TRUE(picture.bParsed) << picture.strError;
        nFrames = picture.All("svg", "image").size();
        s.Click("2");
      }}));
  EXPECT_EQ(IDCANCEL, dlg.Action(nullptr));
  EXPECT_EQ(strReport, "");
  EXPECT_EQ(nFrames, 1u);
}

// The animation draws its first frame, then waits until the dialog ends: a driver's step waits for
// that frame. The hook goes with it.
class CFirstFrameOnly {
 public:
  // The hook holds a pointer to this object, so the object must outlive the dialog's thread. Tests
  // declare it before the dialog and use a new one for each dialog, because the drawn flag is
  // never reset.
  CFirstFrameOnly() {
    ImageEx::SetFrameWaitForTesting([this](ImageEx& image, uint32_t) {
      {
        std::lock_guard<std::mutex> lk(m_lock);
        m_bDrawn = true;
        m_changed.notify_all();
      }
      return image.WaitForExit(0xFFFFFFFFu);
    });
  }
  ~CFirstFrameOnly() { ImageEx::SetFrameWaitForTesting(nullptr); }
  // A copy would leave the hook pointing at the first object, and either destructor would remove
  // the hook for both.
  CFirstFrameOnly(const CFirstFrameOnly&) = delete;
  CFirstFrameOnly& operator=(const CFirstFrameOnly&) = delete;
  void Wait() {
    std::unique_lock<std::mutex> lk(m_lock);
    // The flag stays set, so a call made after the drawing returns at once. After 30 seconds
    // without one the step simply goes on, and the checks that follow have to notice.
    m_changed.wait_for(lk, std::chrono::seconds(30), [&] { return m_bDrawn; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_bDrawn = false;
};

// In high contrast the text is read on the dark surface, and the spinner's frame lets the surface
// show around its dots instead of a white tile.
class TickHighContrast : public TickDlg, public ::testing::WithParamInterface<int> {};

TEST_P(TickHighContrast, TheTextAndTheSpinnerLieOnTheDarkSurface) {
  jvxtest::DpiGuard dpi(GetParam());
  ASSERT_TRUE(dpi.IsSet());
  DuiLib::CPaintManagerUI::SetHighContrast(true);
  // Declared before the dialog and so destroyed after it: the hook is still in place while the
  // dialog and its thread finish.
  CFirstFrameOnly firstFrame;
  CLookDlg dlg;
  std::string strReport = "not checked";
  std::vector<jvxwin::DrawRecord> log;
  RegisterDriver("#32770/300", Script({[&](CSession& s) {
                   firstFrame.Wait();
                   // Read once the first frame is drawn and the thread is resting, so no drawing
                   // is added to the log during the copy.
                   log = jvxwin::DrawingLog(s.GetHWND());
                   strReport = LayoutReport(CheckLayout(s.GetHWND()));
                   SavePicture(s.GetHWND(),
                               "wait-dialog-high-contrast-" + std::to_string(GetParam()));
                   s.Click("2");
                 }}));
  EXPECT_EQ(IDCANCEL, dlg.Action(nullptr));
  EXPECT_EQ("", strReport);
  const jvxwin::DrawRecord* frame = nullptr;
  for (const jvxwin::DrawRecord& r : log) {
    // Keeps the last drawing that carries its pixels. Without one the pointer stays null, and the
    // ASSERT after the loop stops the test before it is used.
    if (r.strOp == "DrawImage" && r.pPng) {
      frame = &r;
    }
  }
  ASSERT_NE(nullptr, frame);
  int cx = 0;
  int cy = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(jvxwin::DecodePng(*frame->pPng, &cx, &cy, &rgba));
  ASSERT_GT(cx, 0);
  // Its corners and its middle lie off the ring of dots: clear; a dot is not.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{cx - 1, 0}, std::pair{0, cy - 1},
                             std::pair{cx - 1, cy - 1}, std::pair{cx / 2, cy / 2}}) {
    // Four bytes to a pixel, row after row, with alpha as the last of them. In a picture 40 pixels
    // wide, the pixel 20,20 has its alpha at (20 x 40 + 20) x 4 + 3 = 3283.
    EXPECT_EQ(0, rgba[(static_cast<size_t>(y) * cx + x) * 4 + 3]) << x << "," << y;
  }
  size_t nOpaque = 0;
  for (size_t i = 3; i < rgba.size(); i += 4) {
    // Starts at the first alpha byte and goes from pixel to pixel. Without this count a completely
    // clear frame would pass the checks above.
    nOpaque += rgba[i] == 0xFF ? 1 : 0;
  }
  EXPECT_GT(nOpaque, 0u);
}

INSTANTIATE_TEST_SUITE_P(Dpi, TickHighContrast, ::testing::Values(96, 144), jvxtest::DpiName());

TEST_F(TickDlg, PropertyInEveryLanguageAndDpiItsPictureIsWholeWithTheAnimationShown) {
  jvxtest::CheckProperty(
      [] {
        // Everything a case changes or creates lives inside this function, so each generated case
        // starts with its own dpi guard, frame hook and dialog.
        const int nDpi = *jvxtest::GenDpi();
        // Windows language ids: US English, Japanese, Russian and French. Their texts differ in
        // length and script, which puts the layout under different strain.
        const int nLanguage = *rc::gen::element(0x0409, 0x0411, 0x0419, 0x040C);
        jvxtest::DpiGuard dpi(nDpi);
        RC_ASSERT(dpi.IsSet());
        // The language is stored before the dialog is made, because the texts are loaded when it
        // starts.
        RC_ASSERT(jvxwin::SetSettingInt("uiLanguage", nLanguage));
        const bool bHighContrast = *rc::gen::arbitrary<bool>();
        DuiLib::CPaintManagerUI::SetHighContrast(bHighContrast);
        // RapidCheck reports how the cases were spread over these tags, which shows whether both
        // modes were really reached.
        RC_TAG(bHighContrast ? "high contrast" : "normal");
        CFirstFrameOnly firstFrame;
        CLookDlg dlg;
        std::string strReport = "not checked";
        RegisterDriver("#32770/300", Script({[&](CSession& s) {
                         firstFrame.Wait();
                         // A paint between two frames.
                         InvalidateRect(s.GetHWND(), nullptr, TRUE);
                         UpdateWindow(s.GetHWND());
                         strReport = DuiLib::Automation::LayoutReport(
                             DuiLib::Automation::CheckLayout(s.GetHWND()));
                         s.Click("2");
                       }}));
        const int nResult = dlg.Action(nullptr);
        // The driver captures this case's locals by reference, so it is removed before they go and
        // before the next case registers its own.
        ClearDrivers();
        RC_LOG() << strReport;
        // RapidCheck's assertions throw. They come after the dialog has ended and the driver is
        // gone, so no exception has to pass through the modal loop.
        RC_ASSERT(nResult == IDCANCEL);
        RC_ASSERT(strReport.empty());
      },
      12);
}

TEST_F(TickDlg, NoPlaceholderOrAOneFrameGifStartNoThread) {
  jvxwin::UseVirtualClock(true);
  // A GIF89a of one 1x1 frame on a 40x40 screen.
  const std::string strOneFrame = std::string("GIF89a\x28\x00\x28\x00\x80\x00\x00", 13) +
                                  std::string("\x00\x00\x00\xFF\xFF\xFF", 6) +
                                  std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10) +
                                  std::string("\x02\x02\x44\x01\x00;", 6);
  // The first round has no control 302 and expects no image object at all. The second has one and
  // expects a loaded image that isn't animated and has no thread.
  for (const bool bWithImage : {false, true}) {
    HMODULE hRes = MakePackage(bWithImage, strOneFrame);
    ASSERT_NE(nullptr, hRes);
    m_module.SetResourceInstance(hRes);
    CLookDlg dlg;
    RegisterDriver("#32770/300", Script({[](CSession& s) { s.Click("2"); }}));
    EXPECT_EQ(IDCANCEL, dlg.Action(nullptr));
    if (bWithImage) {
      ASSERT_NE(nullptr, dlg.GetImage());
      EXPECT_TRUE(dlg.GetImage()->IsLoaded());
      EXPECT_FALSE(dlg.GetImage()->IsAnimatedGIF());
      EXPECT_FALSE(dlg.GetImage()->HasThread());
    } else {
      EXPECT_EQ(nullptr, dlg.GetImage());
    }
    // The module goes back to the real resources before the package is freed, or it would be left
    // with a handle to an unloaded library.
    m_module.SetResourceInstance(m_hRes);
    FreeLibrary(hRes);
    // Both rounds write to the same path, so the package is removed once it has been freed and the
    // next round creates it anew.
    fs::remove(m_dir.path() / "koprc.dll");
  }
}

// ---------------------------------------------------------------------------------------------
// Actions against the meeting client.

class TickAction : public TickDlg {
 protected:
  // Brings up the client and the service and returns once they are connected. The delay applies to
  // the client's answer to action 9, which gives a test time to act while the dialog waits.
  void StartClient(uint32_t nDelayMs) {
    SetPluginProductType(2);
    Install();
    Json::Value scenario(Json::objectValue);
    scenario["faults"]["9"]["delayMs"] = nDelayMs;
    // The scenario is on disk before the client is started, so the delay can't miss the first
    // request.
    WriteScenario(scenario);
    ASSERT_TRUE(m_client.Start(m_install.strProgram));
    StartService();
    // Both tests send their request right after this, so the channel has to be up by then.
    ASSERT_TRUE(WaitUntil([] { return GetWinMsgChannel()->GetChannelType() == 1; }));
  }
};

TEST_F(TickAction, TheAnswerEndsTheDialogWithTheActionsCodeAndItsPictureIsSaved) {
  // The answer is held back 600 ms and the picture is taken after about 300, while the dialog is
  // still open. The two long waits then only keep the script busy until the answer ends the
  // dialog.
  StartClient(600);
  CPacAction action;
  bool bSaved = false;
  RegisterDriver("#32770/300", Script({
                                   [](CSession& s) { s.Wait(300); },
                                   [&](CSession& s) {
                                     bSaved = SavePicture(s.GetHWND(), "wait-dialog");
                                     EXPECT_LAYOUT(s.GetHWND());
                                     s.MarkActed();
                                   },
                                   [](CSession& s) { s.Wait(4000); },
                                   [](CSession& s) { s.Wait(4000); },
                               }));
  EXPECT_EQ(IDYES, action.Action(nullptr));
  ASSERT_EQ(1u, action.m_got.size());
  EXPECT_EQ(9, action.m_got[0].nAction);
  // The answer has to arrive on the thread that runs the dialog, since ToviFeedback ends the
  // dialog and fills the list without a lock.
  EXPECT_EQ(std::this_thread::get_id(), action.m_got[0].thread);
  ASSERT_TRUE(bSaved);
  std::ifstream f(jvxwin::PrefixPath("run/pictures") + "/wait-dialog.svg");
  const std::string svg((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const std::string strText = jvxwin::Utf16ToUtf8(LoadResStringEx(5131).c_str());
  const std::string strCancel = jvxwin::Utf16ToUtf8(LoadResStringEx(5132).c_str());
  // The same three colours the paint test expects in normal mode: area, band and line.
  EXPECT_NE(std::string::npos, svg.find("fill=\"#FFFFFF\""));
  EXPECT_NE(std::string::npos, svg.find("fill=\"#F2F2F2\""));
  EXPECT_NE(std::string::npos, svg.find("stroke=\"#D3D3D3\""));
  EXPECT_NE(std::string::npos, svg.find(">" + strCancel + "<"));
  // The waiting text wraps at words inside its control, every word of it shown there.
  const size_t nText = svg.find("<g class=\"control\" id=\"c301\">");
  ASSERT_NE(std::string::npos, nText) << svg;
  // Cuts out the group of control 301 up to its closing tag, so words found elsewhere in the
  // picture don't count.
  const std::string strTextPart = svg.substr(nText, svg.find("</g>", nText) - nText);
  const auto count = [](const std::string& s, const std::string& what) {
    size_t n = 0;
    // Moves on by one character after each hit, so overlapping matches would count as well. The
    // tags searched for here can't overlap themselves.
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) {
      ++n;
    }
    return n;
  };
  // Each line of wrapped text is an element of its own, so two or more of them prove that the text
  // was broken.
  EXPECT_GE(count(strTextPart, "<text "), 2u) << strTextPart;
  for (size_t at = 0; at < strText.size();) {
    // The words are looked up one by one because a line break may fall between any two. With "ab
    // cd" the ends are 2 and 5: the last word finds no space, and the minimum puts its end at the
    // end of the text.
    const size_t end = std::min(strText.find(' ', at), strText.size());
    EXPECT_NE(std::string::npos, strTextPart.find(strText.substr(at, end - at)))
        << strText.substr(at, end - at) << " in " << strTextPart;
    at = end + 1;
  }
  // The animation shows its frame itself at (130, 45), in the GIF's own size (its logical
  // screen, after "GIF89a"); the placeholder control draws no box.
  HRSRC hGif = FindResourceW(m_hRes, u"WAITING2.GIF", u"KPIMGRES");
  ASSERT_NE(nullptr, hGif);
  const auto* pGif = static_cast<const unsigned char*>(LockResource(LoadResource(m_hRes, hGif)));
  // Bytes 6 to 9 are read next, so the resource needs at least ten.
  ASSERT_GE(SizeofResource(m_hRes, hGif), 10u);
  // Width and height are 16-bit values with the low byte first: 28 00 in hex is 40.
  const int nGifWidth = pGif[6] | (pGif[7] << 8);
  const int nGifHeight = pGif[8] | (pGif[9] << 8);
  EXPECT_NE(
      std::string::npos,
      svg.find("<svg class=\"image\" x=\"130\" y=\"45\" width=\"" + std::to_string(nGifWidth) +
               "\" height=\"" + std::to_string(nGifHeight) + "\" viewBox=\"0 0 " +
               std::to_string(nGifWidth) + " " + std::to_string(nGifHeight) + "\""))
      << svg;
  // The embedded picture appears once, although the paint and the animation thread both drew it.
  EXPECT_EQ(1u, count(svg, "data:image/png;base64,")) << svg;
  EXPECT_EQ(std::string::npos, svg.find("<rect x=\"130\" y=\"45\" width=\"40\" height=\"40\""));
}

TEST_F(TickAction, CancelEndsWithTwoRemovesTheRequestAndTheLateAnswerReachesNobody) {
  StartClient(300);
  CPacAction action;
  // Cancel once the client holds the request, so that its answer comes after the cancel; the
  // wait lets the service's timer pass send it meanwhile.
  RegisterDriver("#32770/300", Script({[](CSession& s) {
                   const auto received = [] {
                     // Looks through what the client has logged as received. The request must be
                     // there before Cancel, otherwise it could be dropped unsent and no late
                     // answer would ever come.
                     for (const Json::Value& line : TranscriptLines("in")) {
                       if (line["action"].asUInt() == 9) {
                         return true;
                       }
                     }
                     return false;
                   };
                   // At most 3000 waits of 20 ms, about a minute. An EXPECT follows, not an
                   // ASSERT, so Cancel is still clicked and the dialog ends even if the request
                   // never arrived.
                   for (int i = 0; i < 3000 && !received(); ++i) {
                     s.Wait(20);
                   }
                   EXPECT_TRUE(received());
                   s.Click("2");
                 }}));
  EXPECT_EQ(IDCANCEL, action.Action(nullptr));
  // Checked right after Action: the cancel itself has to withdraw the request, before the delayed
  // answer can look for its receiver.
  EXPECT_TRUE(g_pToviService->Requests().empty());
  // The client answers late; the answer reaches the service and nobody else.
  ASSERT_TRUE(WaitUntil([] {
    // This time the client's outgoing lines are read, which proves that the answer really was sent
    // and not merely held back.
    for (const Json::Value& line : TranscriptLines("out")) {
      if (line["action"].asUInt() == 9) {
        return true;
      }
    }
    return false;
  }));
  // The condition is never true, so this just passes 100 ms and its result is of no interest. It
  // gives the answer time to get from the client to the service before the check.
  WaitUntil([] { return false; }, std::chrono::milliseconds(100));
  // The action object is still alive here, so an answer delivered to it by mistake would show up
  // in its list.
  EXPECT_TRUE(action.m_got.empty());
}

}  // namespace
}  // namespace servicetest
