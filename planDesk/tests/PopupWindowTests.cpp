// The bubble pop-up: its place beside the anchor, its bubble bitmap and painting, and the
// transparent container that paints the bubble behind the content.

#include <win/debug.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "DialogTestSupport.h"
#include "dialogs/PopupWindow.h"

namespace dialogtest {
namespace {

// A pop-up whose content is the change reminder's one-line layout, of a size the test gives.
class CTestPopup : public CPopupWindow {
 public:
  // The overrides replace what a real pop-up would decide: the frame layout, the content's text
  // and its size. The members are public so that a test can change them before the window is
  // created or placed.
  explicit CTestPopup(bool bArrow = true, UINT nContent = 410) : CPopupWindow(bArrow, nContent) {}
  LPCTSTR GetWindowClassName() const override { return u"JvxTestPopup"; }
  UINT GetSkinResourceId() const override { return m_nFrame; }
  void PrepareContent() override {
    // The count goes up before the lookup, so a call is counted even when the layout has no such
    // control.
    ++m_nPrepared;
    if (DuiLib::CControlUI* p = m_pPaintManager->FindControl(u"text_change_reminder")) {
      p->SetText(u"At least 8 characters, a letter and a digit");
    }
  }
  SIZE GetContentSize(int) override { return m_szContent; }

  SIZE m_szContent{200, 60};
  UINT m_nFrame = kFrameLayoutId;
  int m_nPrepared = 0;
};

// The bubble's recorded slices of the last paint.
std::vector<jvxwin::DrawRecord> Slices(HWND hWnd) {
  std::vector<jvxwin::DrawRecord> vec;
  for (const auto& rec : jvxwin::DrawingLog(hWnd)) {
    // The log can hold several paints. Starting again at BeginPaint leaves the slices of the last
    // one, and none if that paint drew no bubble.
    if (rec.strOp == "BeginPaint") {
      vec.clear();
    } else if (rec.strOp == "DrawImage" && rec.strImage.rfind(u"popup.png", 0) == 0) {
      vec.push_back(rec);
    }
  }
  return vec;
}

std::vector<jvxwin::DrawRecord> PaintAndSlices(HWND hWnd) {
  // SendMessageW returns after the paint has been handled, so the log is complete when it is read.
  SendMessageW(hWnd, WM_PAINT, 0, 0);
  return Slices(hWnd);
}

RECT WindowRect(HWND hWnd) {
  RECT rc{};
  ::GetWindowRect(hWnd, &rc);
  return rc;
}

class PopupWindow : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The high contrast flag is static and outlives a test that turns it on. It changes the gap
    // and the painting, so every test here starts with it off.
    DuiLib::CPaintManagerUI::SetHighContrast(false);
    m_hOwner = MakeWindow(u"JvxPopupOwner", RECT{600, 300, 1300, 800});
  }
  void TearDown() override {
    // Some tests never create the window, hence the check. The pop-up goes before its owner,
    // because Windows destroys owned windows together with the owner.
    if (m_popup.IsWindow()) {
      m_popup.DestroyWindow();
    }
    ::DestroyWindow(m_hOwner);
    DialogTest::TearDown();
  }
  HWND Create() { return m_popup.CreatePopup(m_hOwner, u"bubble", static_cast<UINT>(-1)); }

  HWND m_hOwner = nullptr;
  CTestPopup m_popup;
};

TEST_F(PopupWindow, CreatesAToolWindowWithTheContentInsideAll) {
  HWND h = Create();
  ASSERT_NE(h, nullptr);
  const auto dwStyle = static_cast<DWORD>(::GetWindowLongPtrW(h, GWL_STYLE));
  const auto dwExStyle = static_cast<DWORD>(::GetWindowLongPtrW(h, GWL_EXSTYLE));
  // Masking and comparing with the same value requires every bit of it and leaves the other style
  // bits open. In the extended style, 0x80 is WS_EX_TOOLWINDOW.
  EXPECT_EQ(dwStyle & 0x86000000u, 0x86000000u);
  EXPECT_EQ(dwExStyle & 0x180u, 0x180u);
  EXPECT_EQ(::GetWindow(h, GW_OWNER), m_hOwner);
  ASSERT_NE(m_popup.GetContent(), nullptr);
  EXPECT_NE(m_popup.GetContent()->GetInterface(u"TransparentContainer"), nullptr);
  EXPECT_NE(m_popup.GetUiPaintManager()->FindControl(u"text_change_reminder"), nullptr);
  EXPECT_EQ(m_popup.GetContent()->GetInset().left, 20);
  EXPECT_EQ(m_popup.GetContent()->GetInset().bottom, 25);
  EXPECT_EQ(m_popup.m_nPrepared, 1);
  // Other class names go to the library's own controls.
  std::unique_ptr<DuiLib::CControlUI> pLabel(m_popup.CreateControl(u"Label"));
  EXPECT_NE(pLabel, nullptr);
  EXPECT_EQ(m_popup.CreateControl(u"NoSuchControl"), nullptr);
}

TEST_F(PopupWindow, AFrameWithoutAllStillPreparesTheContent) {
  std::string strDebug;
  auto old = jvxwin::SetDebugOutputSink([&](std::string_view s) { strDebug += s; });
  m_popup.m_nFrame = 410;  // a layout without "all"
  ASSERT_NE(Create(), nullptr);
  jvxwin::SetDebugOutputSink(old);
  // The window is still created when the frame has no place for the content. Callers therefore
  // have to expect null from GetContent even after a successful creation.
  EXPECT_EQ(m_popup.GetContent(), nullptr);
  EXPECT_EQ(m_popup.m_nPrepared, 1);
  EXPECT_NE(strDebug.find("Attach UI fails. Check XML please!!!"), std::string::npos);
}

TEST_F(PopupWindow, RatioIsStoredClamped) {
  // Without a window nothing is placed: what was given is what is kept.
  struct Case {
    float fGiven;
    float fStored;
  };
  for (const Case& c :
       {Case{-0.5f, 0.0f}, Case{1.7f, 1.0f}, Case{0.25f, 0.25f}, Case{std::nanf(""), 0.0f}}) {
    // The call reports false because there is no window, but ratio and gap are stored all the
    // same. NaN needs its own case: it compares false with both 0 and 1, so a plain range check
    // would let it through.
    EXPECT_FALSE(m_popup.ShowAtRect(RECT{10, 10, 50, 30}, 1, c.fGiven, 3, false));
    EXPECT_EQ(m_popup.GetRatio(), c.fStored);
    EXPECT_EQ(m_popup.GetGap(), 3);
  }
  EXPECT_FALSE(m_popup.Hide());
  EXPECT_FALSE(m_popup.UpdatePosition());
}

TEST_F(PopupWindow, AnEmptyAnchorGivesTheBareSizeAtTheOriginThenShowForOwnerCentres) {
  HWND h = Create();
  ASSERT_NE(h, nullptr);
  // Content 200 x 60 and margins 20, 15, 20, 25.
  ASSERT_TRUE(m_popup.ShowAtRect(RECT{0, 0, 0, 0}, 1, 0.3f, 0, true));
  EXPECT_EQ(m_popup.GetPlacement(), 1);
  RECT rc = WindowRect(h);
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.top, 0);
  EXPECT_EQ(rc.right, 240);
  EXPECT_EQ(rc.bottom, 100);
  EXPECT_FALSE(::IsWindowVisible(h));

  // ShowForOwner replaces the side and ratio left by the call before, and false as its last
  // argument shows the window.
  ASSERT_TRUE(m_popup.ShowForOwner(m_hOwner, false));
  EXPECT_EQ(m_popup.GetPlacement(), CPopupWindow::kAbove);
  EXPECT_EQ(m_popup.GetRatio(), 0.5f);
  rc = WindowRect(h);
  // The work area is 0,0 - 1920,1040.
  EXPECT_EQ(rc.left, (1920 - 240) / 2);
  EXPECT_EQ(rc.top, (1040 - 100) / 2);
  EXPECT_EQ(rc.right - rc.left, 240);
  EXPECT_TRUE(::IsWindowVisible(h));
  EXPECT_TRUE(m_popup.Hide());
  EXPECT_FALSE(::IsWindowVisible(h));
}

// The anchor, nPlacement and fRatio are what the test asks for; the members after them are what it
// expects. The sides are 0 right, 1 below, 2 left and 3 above.
struct SideCase {
  const char* szName;
  RECT rcAnchor;
  int nPlacement;
  float fRatio;
  int nSide;  // the side used
  RECT rcWindow;
  float fRatioAfter;
};
// GoogleTest prints a parameter through this operator, so a failure shows the case name instead of
// raw bytes.
std::ostream& operator<<(std::ostream& os, const SideCase& c) {
  return os << c.szName;
}

class PopupSides : public PopupWindow, public ::testing::WithParamInterface<SideCase> {};

TEST_P(PopupSides, PlacesAndMovesTheArrow) {
  const SideCase& c = GetParam();
  HWND h = Create();
  ASSERT_NE(h, nullptr);
  // The ratio spreads the arrow band over the edge less its 25 pixels. For "below" that is 0.3 x
  // (240 - 25) = 64.5, and 12 more reach the arrow: the anchor's centre 850 less 76 gives the left
  // edge 774. On a side edge it is 0.3 x 75 + 12 = 34.5, so 415 - 34 = 381.
  ASSERT_TRUE(m_popup.ShowAtRect(c.rcAnchor, c.nPlacement, c.fRatio, 0, false));
  EXPECT_EQ(m_popup.GetPlacement(), c.nSide);
  EXPECT_TRUE(m_popup.IsArrowShown());
  const RECT rc = WindowRect(h);
  EXPECT_EQ(rc.left, c.rcWindow.left);
  EXPECT_EQ(rc.top, c.rcWindow.top);
  EXPECT_EQ(rc.right, c.rcWindow.right);
  EXPECT_EQ(rc.bottom, c.rcWindow.bottom);
  // A change of side sets the ratio to 0.5, while a shift along the same side recalculates it. For
  // "near_right" the centre is 1865 and the window is pushed back to 1680, so the arrow lies at
  // 185 and the ratio is (185 - 12) / 215.
  EXPECT_NEAR(m_popup.GetRatio(), c.fRatioAfter, 0.001f);

  // The bubble is the image turned for the side; its three slices put the arrow band where
  // the arrow points at the anchor's centre.
  const bool bAcross = c.nSide == CPopupWindow::kBelow || c.nSide == CPopupWindow::kAbove;
  // The table is indexed by side. The unturned image serves the pop-up above its anchor, and the
  // quarter turns for right and left swap the bubble's 275 x 80.
  const char16_t* const szTurn[] = {u"popup.png rotate 90", u"popup.png rotate 180",
                                    u"popup.png rotate 270", u"popup.png"};
  EXPECT_EQ(jvxwin::BitmapOrigin(m_popup.GetBubbleBitmap()), szTurn[c.nSide]);
  const SIZE szBubble = m_popup.GetBubbleSize();
  EXPECT_EQ(szBubble.cx, bAcross ? 275 : 80);
  EXPECT_EQ(szBubble.cy, bAcross ? 80 : 275);
  // The content sits inside the margins turned to the side.
  const RECT& p = m_popup.GetPlacementMargins();
  const RECT inset = m_popup.GetContent()->GetInset();
  EXPECT_EQ(inset.left, p.left);
  EXPECT_EQ(inset.bottom, p.bottom);
  // The margins 15 and 25 turn with the arrow and add up to 40, as do the two of 20. The pop-up
  // therefore stays 240 x 100 on all four sides.
  EXPECT_EQ(bAcross ? p.top + p.bottom : p.left + p.right, 40);

  const auto vecSlices = PaintAndSlices(h);
  ASSERT_EQ(vecSlices.size(), 3u);
  const int nMid =
      bAcross ? (c.rcAnchor.left + c.rcAnchor.right) / 2 : (c.rcAnchor.top + c.rcAnchor.bottom) / 2;
  const int nOffset = nMid - (bAcross ? rc.left : rc.top);
  const RECT& band = vecSlices[1].rc;
  const RECT& src = vecSlices[1].rcSource;
  // The band is the middle of the 275-pixel edge, 125 + 25 + 125. It keeps its 25 pixels in the
  // window, so the arrow is not stretched.
  EXPECT_EQ(bAcross ? src.left : src.top, 125);
  EXPECT_EQ(bAcross ? src.right : src.bottom, 150);
  EXPECT_EQ(bAcross ? band.right - band.left : band.bottom - band.top, 25);
  // 12 is half of the band rounded down; the tolerance of 1 covers the half pixels lost in
  // rounding.
  EXPECT_NEAR((bAcross ? band.left : band.top) + 12, nOffset, 1);
  // The outer slices take the rest of the edge.
  EXPECT_EQ(bAcross ? vecSlices[0].rc.left : vecSlices[0].rc.top, 0);
  EXPECT_EQ(bAcross ? vecSlices[2].rc.right : vecSlices[2].rc.bottom,
            bAcross ? rc.right - rc.left : rc.bottom - rc.top);
  EXPECT_EQ(bAcross ? vecSlices[2].rcSource.right : vecSlices[2].rcSource.bottom, 275);
}

// Content 200 x 60: the pop-up is 240 x 100; the work area 0,0 - 1920,1040.
INSTANTIATE_TEST_SUITE_P(
    Sides,
    PopupSides,
    ::testing::Values(
        SideCase{"below", {800, 400, 900, 430}, 1, 0.3f, 1, {774, 430, 1014, 530}, 0.3f},
        SideCase{"right", {800, 400, 900, 430}, 0, 0.3f, 0, {900, 381, 1140, 481}, 0.3f},
        SideCase{"left", {800, 400, 900, 430}, 2, 0.3f, 2, {560, 381, 800, 481}, 0.3f},
        SideCase{"above", {800, 400, 900, 430}, 3, 0.3f, 3, {774, 300, 1014, 400}, 0.3f},
        // Near the bottom neither below nor beside fits: above, the ratio back at 0.5.
        SideCase{"near_bottom", {800, 1010, 900, 1035}, 1, 0.3f, 3, {731, 910, 971, 1010}, 0.5f},
        // No room below but room beside: still above, across the anchor from below.
        SideCase{"no_room_below", {800, 960, 900, 990}, 1, 0.3f, 3, {731, 860, 971, 960}, 0.5f},
        SideCase{"no_room_right", {1700, 400, 1800, 430}, 0, 0.3f, 2, {1460, 366, 1700, 466}, 0.5f},
        // Near the right edge the arrow moves towards the end, the ratio with it.
        SideCase{"near_right",
                 {1850, 400, 1880, 430},
                 1,
                 0.3f,
                 1,
                 {1680, 430, 1920, 530},
                 (185.0f - 12.0f) / 215.0f},
        SideCase{"near_left",
                 {30, 400, 60, 430},
                 1,
                 0.3f,
                 1,
                 {0, 430, 240, 530},
                 (45.0f - 12.0f) / 215.0f}),
    [](const ::testing::TestParamInfo<SideCase>& info) { return std::string(info.param.szName); });

TEST_F(PopupWindow, WhenNoSideFitsThereIsNoArrowAndTwoOuterSlices) {
  // One small monitor: the pop-up fits on no side of the anchor.
  ASSERT_TRUE(jvxwin::SetSettingString("monitors", "0,0,300,200,0,0,300,200"));
  HWND h = Create();
  ASSERT_NE(h, nullptr);
  // The pop-up needs 240 x 100. Right would end at 440 and below at 220 on a 300 x 200 screen,
  // while left would start at -140 and above at -20.
  ASSERT_TRUE(m_popup.ShowAtRect(RECT{100, 80, 200, 120}, 1, 0.3f, 0, false));
  EXPECT_FALSE(m_popup.IsArrowShown());
  const RECT rc = WindowRect(h);
  // At the anchor's corner, moved back onto the screen.
  EXPECT_EQ(rc.left, 60);
  EXPECT_EQ(rc.top, 80);
  EXPECT_EQ(rc.right, 300);
  EXPECT_EQ(rc.bottom, 180);
  EXPECT_EQ(m_popup.GetContent()->GetInset().bottom, 25);
  const auto vecSlices = PaintAndSlices(h);
  // Without an arrow the source band from 125 to 150 is skipped, and each 125-pixel end is fitted
  // to half of the 240-pixel window.
  ASSERT_EQ(vecSlices.size(), 2u);
  EXPECT_EQ(vecSlices[0].rcSource.right, 125);
  EXPECT_EQ(vecSlices[0].rc.right, 120);
  EXPECT_EQ(vecSlices[1].rcSource.left, 150);
  EXPECT_EQ(vecSlices[1].rcSource.right, 275);
  EXPECT_EQ(vecSlices[1].rc.left, 120);
  EXPECT_EQ(vecSlices[1].rc.right, 240);
}

TEST_F(PopupWindow, WithoutAMonitorNoSideFits) {
  ASSERT_TRUE(jvxwin::SetSettingString("monitors", ""));
  HWND h = Create();
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(m_popup.ShowAtRect(RECT{100, 80, 200, 120}, 1, 0.3f, 0, true));
  EXPECT_FALSE(m_popup.IsArrowShown());
  // The same anchor as on the small screen, but here the window stays at the corner 100, 80 and is
  // not moved to 60.
  EXPECT_EQ(WindowRect(h).left, 100);
  EXPECT_EQ(WindowRect(h).top, 80);
}

TEST_F(PopupWindow, TheGapGrowsByFourInHighContrast) {
  HWND h = Create();
  ASSERT_NE(h, nullptr);
  const RECT rcAnchor{800, 400, 900, 430};
  ASSERT_TRUE(m_popup.ShowAtRect(rcAnchor, 1, 0.5f, 5, true));
  EXPECT_EQ(m_popup.GetAnchorGap(), 5);
  EXPECT_EQ(WindowRect(h).top, 435);
  DuiLib::CPaintManagerUI::SetHighContrast(true);
  EXPECT_EQ(m_popup.GetAnchorGap(), 9);
  // The gap follows the flag at once, but the window has to be placed again to move.
  // UpdatePosition uses the stored anchor: 430 + 5 + 4 = 439.
  ASSERT_TRUE(m_popup.UpdatePosition());
  EXPECT_EQ(WindowRect(h).top, 439);
  // Above, the gap is kept the same way.
  ASSERT_TRUE(m_popup.ShowAtRect(rcAnchor, 3, 0.5f, -2, true));
  EXPECT_EQ(WindowRect(h).bottom, 400 - (-2 + 4));
}

TEST_F(PopupWindow, TheModeImageReplacesTheBubble) {
  HWND h = Create();
  ASSERT_NE(h, nullptr);
  m_popup.SetText(u"no_such_bubble.png");
  // In mode 1 the text set above names the image to load. Placement still succeeds when that
  // fails, so its result does not tell whether there is a bubble. Mode 0 goes back to the built-in
  // one, although the text is still set.
  m_popup.SetMode(1);
  ASSERT_TRUE(m_popup.ShowAtRect(RECT{800, 400, 900, 430}, 1, 0.5f, 0, true));
  // An image that cannot be loaded leaves no bitmap, and nothing is painted behind the content.
  EXPECT_EQ(m_popup.GetBubbleBitmap(), nullptr);
  EXPECT_TRUE(PaintAndSlices(h).empty());
  m_popup.SetMode(0);
  ASSERT_TRUE(m_popup.UpdatePosition());
  EXPECT_NE(m_popup.GetBubbleBitmap(), nullptr);
  EXPECT_EQ(PaintAndSlices(h).size(), 3u);
}

TEST_F(PopupWindow, ThePopupOwnsOneBubbleBitmapAtATime) {
  const size_t nBefore = jvxwin::LiveBitmapCount();
  {
    // A local pop-up is used so that its destructor has run before the last count is taken.
    CTestPopup popup;
    ASSERT_NE(popup.CreatePopup(m_hOwner, u"bubble", 0), nullptr);
    for (int nSide = 0; nSide < 4; ++nSide) {
      ASSERT_TRUE(popup.ShowAtRect(RECT{800, 400, 900, 430}, nSide, 0.5f, 0, true));
    }
    // Each side needs the image turned differently, so four bitmaps were made. One more than
    // before means that the earlier three have been released.
    EXPECT_EQ(jvxwin::LiveBitmapCount(), nBefore + 1);
    popup.DestroyWindow();
    Pump();
  }
  EXPECT_EQ(jvxwin::LiveBitmapCount(), nBefore);
}

TEST_F(PopupWindow, HighContrastPaintsTheContainerAsTheLibraryDoes) {
  HWND h = Create();
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(m_popup.ShowAtRect(RECT{800, 400, 900, 430}, 1, 0.5f, 0, true));
  EXPECT_EQ(PaintAndSlices(h).size(), 3u);
  // The flag is read while painting, so the next paint changes without the pop-up being placed
  // again.
  DuiLib::CPaintManagerUI::SetHighContrast(true);
  EXPECT_TRUE(PaintAndSlices(h).empty());
}

TEST_F(PopupWindow, TheContainerPaintsItsFocusFrameUnderOutlineFocus) {
  HWND h = Create();
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(m_popup.ShowAtRect(RECT{800, 400, 900, 430}, 1, 0.5f, 0, true));
  auto Frames = [&] {
    SendMessageW(h, WM_PAINT, 0, 0);
    int n = 0;
    for (const auto& rec : jvxwin::DrawingLog(h)) {
      // The dotted frame is four dotted lines.
      n = rec.strOp == "BeginPaint" ? 0 : n + (rec.strOp == "DrawLine" && rec.nFrame == PS_DOT);
    }
    return n;
  };
  DuiLib::CContainerUI* pAll = m_popup.GetContent();
  // The frame needs three things together: outline focus turned on, the focus itself and an
  // enabled container. The steps below add or remove them one at a time.
  pAll->SetOutlineFocus(true);
  EXPECT_EQ(Frames(), 0);
  pAll->SetFocus();
  ASSERT_TRUE(pAll->IsFocused());
  EXPECT_EQ(Frames(), 4);
  pAll->SetEnabled(false);
  EXPECT_EQ(Frames(), 0);
}

TEST_F(PopupWindow, TheContainerKeepsItsChildrenOutOfAVisibleScrollBar) {
  HWND h = Create();
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(m_popup.ShowAtRect(RECT{800, 400, 900, 430}, 1, 0.5f, 0, true));
  SendMessageW(h, WM_PAINT, 0, 0);  // laid out
  DuiLib::CContainerUI* pAll = m_popup.GetContent();
  const RECT rcAll = pAll->GetPos();
  const RECT inset = pAll->GetInset();
  pAll->EnableScrollBar(true, false);
  DuiLib::CScrollBarUI* pBar = pAll->GetVerticalScrollBar();
  ASSERT_NE(pBar, nullptr);
  // The bar takes the last 10 pixels inside the inset. The child reaches from 8 to 1 pixels before
  // that edge, so it lies wholly under the bar.
  pBar->SetFixedWidth(10);
  pBar->SetVisible(true);  // as a range would show it
  // A child that lies only where the bar is, inside the inset.
  auto* pChild = new DuiLib::CControlUI;
  pChild->SetBkColor(0xFF123456u);
  // The container takes over the child once it is added, so the test does not delete it.
  ASSERT_TRUE(pAll->Add(pChild));
  const LONG right = rcAll.right - inset.right;
  pChild->SetPos(RECT{right - 8, rcAll.top + inset.top, right - 1, rcAll.top + inset.top + 20},
                 false);
  auto Painted = [&] {
    HDC hdc = GetDC(h);
    // The log is cleared so that it holds this DoPaint alone, and the child is recognised by its
    // fill colour.
    jvxwin::ClearDrawingLog(h);
    pAll->DoPaint(hdc, rcAll);
    ReleaseDC(h, hdc);
    bool b = false;
    for (const auto& rec : jvxwin::DrawingLog(h)) {
      b |= rec.strOp == "FillRectangle" && rec.nColor == 0xFF123456u;
    }
    return b;
  };
  EXPECT_FALSE(Painted());
  pBar->SetVisible(false);
  EXPECT_TRUE(Painted());
  // A floating child is kept only to the container's whole position.
  pBar->SetVisible(true);
  // With the bar visible again, the floating flag is the one difference from the first check,
  // which found the child unpainted.
  pChild->SetFloat(true);
  pChild->SetPos(RECT{right - 8, rcAll.top + inset.top, right - 1, rcAll.top + inset.top + 20},
                 false);
  EXPECT_TRUE(Painted());
}

TEST_F(PopupWindow, PictureOfTheBubbleAboveAnEdit) {
  HWND h = Create();
  ASSERT_NE(h, nullptr);
  // The edit of the owner at 700,600 - 900,630 in screen pixels.
  ASSERT_TRUE(m_popup.ShowAtRect(RECT{700, 600, 900, 630}, 3, 0.3f, 0, false));
  EXPECT_EQ(m_popup.GetPlacement(), CPopupWindow::kAbove);
  SendMessageW(h, WM_PAINT, 0, 0);
  EXPECT_TRUE(Picture(h, "popup-above-edit"));
  EXPECT_LAYOUT(h);
  std::ifstream in(jvxwin::PrefixPath("run/pictures/popup-above-edit.svg"));
  // The extra parentheses around the first iterator keep the line from being read as a function
  // declaration. The search below then shows that the drawing has a PNG embedded in it.
  const std::string strSvg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(strSvg.find("data:image/png;base64,"), std::string::npos);
}

}  // namespace
}  // namespace dialogtest
