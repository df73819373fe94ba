// Status images of buttons, edits and combos; image names with vector-image modifiers and their
// pictures; list rows' accessibility proxies; focus indicators and border styles; the rich
// edit's own measure.

#include <UIlib.h>
#include <win/gdi.h>
#include <win/prefix.h>
#include <win/utf.h>
#include <win/window.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <algorithm>

#include "ReferenceText.h"
#include "TestWindow.h"
#include "jvxtest/Layout.h"
#include "jvxtest/TempDir.h"

namespace duitest {
namespace {

// One case: szImage is the attribute as a layout would give it, the other fields are what
// TDrawInfo::Parse must make of it. szModifier keeps its leading "?" or "|". A name without a size
// expects nSize 0, one without a readable scale expects fScale 1.0.
struct TModifierCase {
  const char16_t* szImage;
  const char16_t* szBase;
  const char16_t* szModifier;
  const char16_t* szState;
  int nSize;
  double fScale;
};
// The test framework prints a failing parameter through this operator, which it finds because it
// stands in the type's own namespace. The names are UTF-16, so they are converted before they go
// to a narrow stream.
std::ostream& operator<<(std::ostream& os, const TModifierCase& c) {
  return os << jvxwin::Utf16ToUtf8(c.szImage) << " at " << c.fScale;
}

class ImageModifiers : public ::testing::TestWithParam<TModifierCase> {};

TEST_P(ImageModifiers, TheResourceNameLeavesThemOutAndTheDescriptionKeepsThem) {
  const TModifierCase& c = GetParam();
  TDrawInfo info;
  ASSERT_TRUE(info.Parse(c.szImage));
  EXPECT_EQ(info.sImageName.str(), std::u16string(c.szBase));
  EXPECT_EQ(info.sModifier.str(), std::u16string(c.szModifier));
  EXPECT_EQ(info.sState.str(), std::u16string(c.szState));
  EXPECT_EQ(info.nStateSize, c.nSize);
  EXPECT_DOUBLE_EQ(info.fScale, c.fScale);
  // The description is kept as given, so for the second case the expected text includes the res,
  // restype and corner parts, not just the name and its modifier.
  EXPECT_EQ(info.sDrawString.str(), std::u16string(c.szImage));
}

// "g_combox.svg?error.24" divides into the name before the "?", the state "error" and the size 24.
// "|x0.75" sets a scale without any state, and "?hot.24|x2" carries all three, its modifier
// running from the "?" to the end.
INSTANTIATE_TEST_SUITE_P(
    Names,
    ImageModifiers,
    ::testing::Values(
        TModifierCase{u"input_box.svg?focus", u"input_box.svg", u"?focus", u"focus", 0, 1.0},
        TModifierCase{u"res='g_combox.svg?error.24' restype='KPIMGRES' corner='8,8,40,8'",
                      u"g_combox.svg", u"?error.24", u"error", 24, 1.0},
        TModifierCase{u"res = 'g_combox.svg|x0.75' restype = 'KPIMGRES'", u"g_combox.svg",
                      u"|x0.75", u"", 0, 0.75},
        TModifierCase{u"a.svg?hot.24|x2", u"a.svg", u"?hot.24|x2", u"hot", 24, 2.0},
        // An unreadable scale leaves the size as it is.
        TModifierCase{u"a.svg|xbig", u"a.svg", u"|xbig", u"", 0, 1.0},
        TModifierCase{u"file='plain.png'", u"plain.png", u"", u"", 0, 1.0}));

// The picture is 40 x 20 and its stroke turns from #888888 to #0E71EB when an ancestor has the
// class "focus". The text has to begin with "<svg xmlns", since a later test looks for the class
// put in just before xmlns.
const char kBoxSvg[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\" viewBox=\"0 0 40 20\">"
    "<style>#f{fill:#FFFFFF;stroke:#888888}.focus #f{stroke:#0E71EB}</style>"
    "<rect id=\"f\" x=\"0.5\" y=\"0.5\" width=\"39\" height=\"19\" rx=\"6\"/></svg>";

// Button, edit and combo carry the same four images, so one loop can test them alike. "framed" has
// no images of its own: it is the place to move the pointer to when it must leave the others, and
// it has the dotted border.
inline const char16_t* kStatusLayout =
    uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200">
  <Font id="0" name="Segoe UI" size="12" default="true"/>
  <VerticalLayout name="root">
    <Button name="btn" height="30" width="120" normalimage="file='box.svg?normal'"
            hotimage="file='box.svg?hot'" focusedimage="file='box.svg?focus' corner='6,6,6,6'"
            disabledimage="file='box.svg?disable'"/>
    <Edit name="edit" height="30" width="120" normalimage="file='box.svg?normal'"
          hotimage="file='box.svg?hot'" focusedimage="file='box.svg?focus' corner='6,6,6,6'"
          disabledimage="file='box.svg?disable'"/>
    <Combo name="combo" height="30" width="120" normalimage="file='box.svg?normal'"
           hotimage="file='box.svg?hot'" focusedimage="file='box.svg?focus' corner='6,6,6,6'"
           disabledimage="file='box.svg?disable'" itemtextcolor="#FF101010"
           itemselectedtextcolor="#FF202020">
      <ListLabelElement text="First"/>
      <ListLabelElement text="Second"/>
    </Combo>
    <Control name="framed" height="20" bordersize="1" bordercolor="#FF00FF00" borderstyle="2"/>
    <Control/>
  </VerticalLayout>
</Window>)";

// Collects 6 bits per character in v and writes a byte whenever 8 are there; n counts the bits not
// yet written. "TWE=" gives 19, 22 and 4: after the second character "M" is written and 4 bits
// stay, after the third "a" is written and 2 bits stay, which the "=" then drops.
std::string DecodeBase64(const std::string& s) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t v = 0;
  int n = 0;
  for (char c : s) {
    const size_t k = kAlphabet.find(c);
    if (k == std::string::npos) {
      break;  // the padding
    }
    // Bits already written are not cleared, they move up and fall off the top of v. That does no
    // harm: n is at most 12 after an addition, so only the low 12 bits are still read, and the
    // mask below cuts out one byte.
    v = (v << 6) | static_cast<uint32_t>(k);
    n += 6;
    if (n >= 8) {
      n -= 8;
      out.push_back(static_cast<char>((v >> n) & 0xFF));
    }
  }
  return out;
}

// Shows the layout with the three controls in a real popup whose images come from a temporary
// directory. Tests read what was drawn from the drawing log instead of from pixels.
class StatusImages : public DuiTest {
 protected:
  void SetUp() override {
    DuiTest::SetUp();
    {
      // The inner block ends the stream's life, so the file is flushed and closed before the
      // window can ask for the image.
      std::ofstream f(m_dir.str() + "/box.svg", std::ios::binary);
      f << kBoxSvg;
    }
    // The resource path is static, shared by all paint managers of the process. It is saved here
    // and put back in TearDown, or later tests would look for their images in a directory of this
    // test. It is set before the window is built, as the layout names its images by bare file
    // names.
    m_strOldPath = CPaintManagerUI::GetResourcePath();
    CPaintManagerUI::SetResourcePath(CDuiString(jvxwin::Utf8ToUtf16(m_dir.str())));
    m_hWnd = m_wnd.CreatePopup();
    ASSERT_NE(m_hWnd, nullptr) << m_wnd.m_strBuildError;
    // CreatePopup makes the window 0 x 0, so it needs a size before the layout is computed. The
    // update at the end gives the controls their rectangles, which ImageOver compares with the
    // log.
    SetWindowPos(m_hWnd, nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOMOVE);
    ShowWindow(m_hWnd, SW_SHOW);
    m_wnd.m_pm.UpdateLayout();
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when there may be no window.
    if (IsWindow(m_hWnd)) {
      DestroyWindow(m_hWnd);
    }
    CPaintManagerUI::SetResourcePath(m_strOldPath);
    DuiTest::TearDown();
  }
  // Returns the records of one paint only: the log is emptied first, and SendMessageW comes back
  // after the window has handled the message, so the log is complete when it is read.
  std::vector<jvxwin::DrawRecord> Paint() {
    jvxwin::ClearDrawingLog(m_hWnd);
    SendMessageW(m_hWnd, WM_PAINT, 0, 0);
    return jvxwin::DrawingLog(m_hWnd);
  }
  // The image drawn over a control's whole rectangle.
  std::u16string ImageOver(const char16_t* szName) {
    // The name must be one of the layout's, since the result of the lookup is used unchecked.
    const RECT rc = m_wnd.m_pm.FindControl(szName)->GetPos();
    std::u16string s;
    // The loop goes on after a match, so of several images over the same rectangle the last one
    // drawn, the one on top, is returned. Without a match the result is empty.
    for (const auto& r : Paint()) {
      if (r.strOp == "DrawImage" && r.rc.left == rc.left && r.rc.top == rc.top &&
          r.rc.right == rc.right && r.rc.bottom == rc.bottom) {
        s = r.strImage;
      }
    }
    return s;
  }

  // Declared before the window object and so destroyed after it, as members go in reverse order.
  jvxtest::TempDir m_dir{"duistatus"};
  CDuiString m_strOldPath;
  CTestWindow m_wnd{u"JvxDuiStatusWnd", kStatusLayout};
  HWND m_hWnd = nullptr;
};

TEST_F(StatusImages, EachStateDrawsItsImage) {
  for (const char* szName : {"btn", "edit", "combo"}) {
    SCOPED_TRACE(szName);
    const std::u16string name = jvxwin::Utf8ToUtf16(szName);
    CControlUI* p = m_wnd.m_pm.FindControl(name.c_str());
    ASSERT_NE(p, nullptr);
    // The setters' state and the attribute as given agree.
    auto* pImages = dynamic_cast<CStatusImages*>(p);
    // The cast asks the object itself at run time. Null means that the control's class does not
    // have CStatusImages among its bases.
    ASSERT_NE(pImages, nullptr);
    EXPECT_EQ(pImages->GetHotImage().str(), u"file='box.svg?hot'");
    EXPECT_EQ(p->GetAttribute(u"disabledimage").str(), u"file='box.svg?disable'");
    EXPECT_EQ(ImageOver(name.c_str()), u"box.svg?normal");
    Automation::CSession s(m_hWnd);
    ASSERT_TRUE(s.Hover(szName));
    EXPECT_EQ(ImageOver(name.c_str()), u"box.svg?hot");
    // Moving over another control takes the hover away, so the normal image is expected again.
    ASSERT_TRUE(s.Hover("framed"));
    EXPECT_EQ(ImageOver(name.c_str()), u"box.svg?normal");
    m_wnd.m_pm.SetFocus(p);
    EXPECT_EQ(ImageOver(name.c_str()), u"box.svg?focus");
    // The control was the last one given the focus and nothing has moved it since, yet the
    // disabled image is expected, not the focused one.
    p->SetEnabled(false);
    EXPECT_EQ(ImageOver(name.c_str()), u"box.svg?disable");
    // Enabled and without the focus again, so that only the hover can decide the image in the next
    // step.
    p->SetEnabled(true);
    m_wnd.m_pm.SetFocus(nullptr);
    // A state without an image draws the normal one.
    pImages->SetHotImage(u"");
    ASSERT_TRUE(s.Hover(szName));
    EXPECT_EQ(ImageOver(name.c_str()), u"box.svg?normal");
    // Takes the pointer off once more, leaving the window at rest before the next control is
    // checked for its normal image.
    ASSERT_TRUE(s.Hover("framed"));
  }
  // The cache holds the resource once, whatever the modifiers.
  const TImageInfo* pImage = m_wnd.m_pm.GetImage(u"box.svg");
  ASSERT_NE(pImage, nullptr);
  // The same pointer, not merely an equal image: the modifier takes no part in the cache's key.
  EXPECT_EQ(m_wnd.m_pm.GetImage(u"box.svg?focus"), pImage);
  EXPECT_EQ(pImage->nX, 40);
  EXPECT_EQ(pImage->nY, 20);
}

TEST_F(StatusImages, ThePictureShowsTheStateAndTheNineGrid) {
  m_wnd.m_pm.SetFocus(m_wnd.m_pm.FindControl(u"btn"));
  SendMessageW(m_hWnd, WM_PAINT, 0, 0);
  const std::string svg = Automation::DumpSvg(&m_wnd.m_pm);
  // One embedded copy per state drawn, its root carrying the state as its class.
  std::vector<std::string> vecCopies;
  const std::string kUri = "data:image/svg+xml;base64,";
  // Each data URI runs up to the next quotation mark. The search goes on one character past the
  // start of the last find, so no copy is counted twice.
  for (size_t i = svg.find(kUri); i != std::string::npos; i = svg.find(kUri, i + 1)) {
    const size_t b = i + kUri.size();
    vecCopies.push_back(DecodeBase64(svg.substr(b, svg.find('"', b) - b)));
  }
  ASSERT_EQ(vecCopies.size(), 2u) << svg;  // "focus" for the button, "normal" for the others
  // rfind with position 0 can match at the very start only, so it serves as a "begins with" test.
  // The button is drawn first, hence "focus" comes before "normal".
  EXPECT_EQ(vecCopies[0].rfind("<svg class=\"focus\" xmlns", 0), 0u) << vecCopies[0];
  EXPECT_EQ(vecCopies[1].rfind("<svg class=\"normal\" xmlns", 0), 0u) << vecCopies[1];
  // The focused button's frame: nine parts, corners 6 wide kept, the middle stretched.
  const size_t g = svg.find("<title>box.svg?focus</title>");
  ASSERT_NE(g, std::string::npos) << svg;
  // Cuts the text from the title to the end of its group, so that parts of other images are not
  // counted.
  const std::string group = svg.substr(g, svg.find("</g>", g) - g);
  size_t nParts = 0;
  for (size_t i = group.find("<use href"); i != std::string::npos;
       i = group.find("<use href", i + 1)) {
    ++nParts;
  }
  // Three columns by three rows, each drawn as one use of the embedded copy.
  EXPECT_EQ(nParts, 9u) << group;
  EXPECT_NE(group.find("<svg x=\"0\" y=\"0\" width=\"6\" height=\"6\" viewBox=\"0 0 6 6\""),
            std::string::npos)
      << group;
  // The button is 120 x 30 and the corners take 6 on each side, so the middle is 108 x 18 on the
  // screen. From the 40 x 20 picture the same corners leave 28 x 8, which is stretched to fill it.
  EXPECT_NE(group.find("<svg x=\"6\" y=\"6\" width=\"108\" height=\"18\" viewBox=\"6 6 28 8\""),
            std::string::npos)
      << group;
  ASSERT_TRUE(Automation::SavePicture(m_hWnd, "dui-status-images"));
  EXPECT_LAYOUT(m_hWnd);
}

TEST_F(StatusImages, ABorderKeepsItsStyle) {
  CControlUI* p = m_wnd.m_pm.FindControl(u"framed");
  // The layout's borderstyle="2" is the number of PS_DOT.
  EXPECT_EQ(p->GetBorderStyle(), PS_DOT);
  int nLines = 0;
  for (const auto& r : Paint()) {
    // Only the border has this green, so the colour keeps other lines out of the count.
    if (r.strOp == "DrawLine" && r.nColor == 0xFF00FF00u) {
      ++nLines;
      EXPECT_EQ(r.nFrame, static_cast<UINT>(PS_DOT));
    }
  }
  // One line for each side of the rectangle.
  EXPECT_EQ(nLines, 4);
  p->SetBorderStyle(PS_SOLID);
  for (const auto& r : Paint()) {
    if (r.strOp == "DrawLine" && r.nColor == 0xFF00FF00u) {
      EXPECT_EQ(r.nFrame, static_cast<UINT>(PS_SOLID));
    }
  }
}

TEST_F(StatusImages, TheClosedComboDrawsItsRowPlain) {
  auto* pCombo = static_cast<CComboUI*>(m_wnd.m_pm.FindControl(u"combo"));
  // Row 1 is "Second". The selection matters here: an unselected row would have the plain colour
  // anyway, and the test could not tell the two layout colours apart.
  ASSERT_TRUE(pCombo->SelectItem(1, false, false));
  bool bFound = false;
  for (const auto& r : Paint()) {
    if (r.strOp == "DrawText" && r.strText == u"Second") {
      bFound = true;
      // The list's text colour, not its selected colour.
      EXPECT_EQ(r.nColor, 0xFF101010u);
    }
  }
  EXPECT_TRUE(bFound);
}

TEST_F(StatusImages, FocusIndicatorsShowAfterTheFirstKey) {
  EXPECT_FALSE(m_wnd.m_pm.IsShowFocusIndicators());
  // Shift types nothing, so the key message alone is enough to turn the indicators on.
  SendMessageW(m_hWnd, WM_KEYDOWN, VK_SHIFT, 0);
  EXPECT_TRUE(m_wnd.m_pm.IsShowFocusIndicators());
  // By the prefix setting, at once.
  CPaintManagerUI other;
  // A manager of its own that has seen no key: what the window's manager learned is not shared.
  EXPECT_FALSE(other.IsShowFocusIndicators());
  ASSERT_TRUE(jvxwin::SetSettingBool("showFocusIndicators", true));
  // "other" was constructed before the setting was written, so the value has to be looked up at
  // the call and not kept from the construction.
  EXPECT_TRUE(other.IsShowFocusIndicators());
}

// Text, mode and the available width and height handed to GetNaturalSize, with the size expected
// back. 9999 stands for a limit too large to matter.
struct TNaturalCase {
  const char16_t* szText;
  bool bMultiLine;
  LONG width;
  LONG height;
  SIZE expected;
};
std::ostream& operator<<(std::ostream& os, const TNaturalCase& c) {
  return os << '"' << jvxwin::Utf16ToUtf8(c.szText) << '"' << (c.bMultiLine ? " multi-line" : "");
}

// Takes the parameter through WithParamInterface because DuiTest is already a test class.
// TestWithParam would bring in a second ::testing::Test base.
class RichEditMeasure : public DuiTest, public ::testing::WithParamInterface<TNaturalCase> {};

inline const char16_t* kMeasureLayout =
    uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,100">
  <Font id="0" name="Segoe UI" size="12" default="true"/>
  <VerticalLayout name="root">
    <RichEdit name="re" height="30"/>
  </VerticalLayout>
</Window>)";

TEST_P(RichEditMeasure, TheTextsExtentWithinTheLimits) {
  // Font 12: the text shaped, 17 a line.
  const TNaturalCase& c = GetParam();
  CTestWindow wnd{u"JvxDuiMeasureWnd", kMeasureLayout};
  HWND h = wnd.CreatePopup();
  ASSERT_NE(h, nullptr) << wnd.m_strBuildError;
  auto* pEdit = static_cast<CRichEditUI*>(wnd.m_pm.FindControl(u"re"));
  // The mode is set before the text and the measuring, as the same text may take one line or
  // several.
  pEdit->SetMultiLine(c.bMultiLine);
  pEdit->SetText(c.szText);
  const SIZE sz = pEdit->GetNaturalSize(c.width, c.height);
  // These are EXPECTs, so the window below is destroyed even when a size is wrong.
  EXPECT_EQ(sz.cx, c.expected.cx);
  EXPECT_EQ(sz.cy, c.expected.cy);
  // The window must go while wnd, which handles its messages, is still alive.
  DestroyWindow(h);
}

// A line is 17 high, so "ab cd" broken at a width of 18 needs 2 x 17 = 34 and is as wide as its
// wider word. A height limit of 10 cuts even a single line to 10. Empty text still has the height
// of one line, but a width limit of 0 gives 0 x 0.
INSTANTIATE_TEST_SUITE_P(
    Texts,
    RichEditMeasure,
    ::testing::Values(TNaturalCase{u"abcd", false, 9999, 9999, {jvxtextref::UiWidth(u"abcd"), 17}},
                      TNaturalCase{u"", false, 9999, 9999, {0, 17}},
                      // The limits cap each dimension.
                      TNaturalCase{u"abcdefghij", false, 30, 10, {30, 10}},
                      // Multi-line wraps at the width.
                      TNaturalCase{
                          u"ab cd",
                          true,
                          18,
                          9999,
                          {std::max(jvxtextref::UiWidth(u"ab"), jvxtextref::UiWidth(u"cd")), 34}},
                      TNaturalCase{u"abcd", false, 0, 9999, {0, 0}}));

// Without a paint manager the text, though set, has a natural size of 0 x 0 instead of failing.
TEST(RichEditMeasureAlone, AnEditWithoutAManagerMeasuresNothing) {
  CRichEditUI edit;
  edit.SetText(u"abcd");
  const SIZE sz = edit.GetNaturalSize(9999, 9999);
  EXPECT_EQ(sz.cx, 0);
  EXPECT_EQ(sz.cy, 0);
}

inline const char16_t* kAccRowsLayout =
    uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,100">
  <Font id="0" name="Segoe UI" size="12" default="true"/>
  <VerticalLayout name="root">
    <List name="list">
      <ListContainerElement name="r0" height="20"><Label text="Austria"/></ListContainerElement>
      <ListContainerElement name="r1" height="20"><Label text="Belgium"/></ListContainerElement>
    </List>
  </VerticalLayout>
</Window>)";

// Shows a list of two rows. Support for accessibility and the recorded events are static state of
// CAccessibility, so both are reset around each test, or one test's settings and events would show
// up in the next.
class RowAccessibility : public DuiTest {
 protected:
  void SetUp() override {
    DuiTest::SetUp();
    CAccessibility::ClearEvents();
    m_hWnd = m_wnd.CreatePopup();
    ASSERT_NE(m_hWnd, nullptr) << m_wnd.m_strBuildError;
    SetWindowPos(m_hWnd, nullptr, 0, 0, 200, 100, SWP_NOZORDER | SWP_NOMOVE);
    ShowWindow(m_hWnd, SW_SHOW);
    m_wnd.m_pm.UpdateLayout();
  }
  void TearDown() override {
    CAccessibility::ResetSupportedForTesting();
    CAccessibility::ClearEvents();
    if (IsWindow(m_hWnd)) {
      DestroyWindow(m_hWnd);
    }
    DuiTest::TearDown();
  }
  // The cast is unchecked: the name has to belong to a ListContainerElement, here "r0" or "r1".
  CListContainerElementUI* Row(const char16_t* sz) {
    return static_cast<CListContainerElementUI*>(m_wnd.m_pm.FindControl(sz));
  }

  CTestWindow m_wnd{u"JvxDuiAccRowsWnd", kAccRowsLayout};
  HWND m_hWnd = nullptr;
};

TEST_F(RowAccessibility, TheProxyReadsTheRowsNameAndState) {
  CAccessibility::SetSupportedForTesting(true);
  CListContainerElementUI* pRow = Row(u"r1");
  auto* pImpl =
      static_cast<IAccListItemContainerImpl*>(pRow->GetInterface(u"AccListItemContainer"));
  // GetInterface hands out an untyped pointer, and the cast back is right only if it was made from
  // this very base. Comparing with a direct cast of the row shows a pointer to another part of the
  // object.
  ASSERT_EQ(pImpl, static_cast<IAccListItemContainerImpl*>(pRow));
  // Asking whether there is a proxy must not make one; the next call does.
  EXPECT_FALSE(pRow->HasAccListItemProxy());
  CAccListItemContainerProxy* pProxy = pRow->GetAccListItemProxy();
  ASSERT_NE(pProxy, nullptr);
  EXPECT_EQ(pRow->GetAccListItemProxy(), pProxy);  // made once
  EXPECT_EQ(pProxy->GetState(), 0u);
  // The name is set after the proxy was made, so the proxy has to take it from the row at each
  // call.
  pRow->SetAccListItemName(u"Belgium");
  EXPECT_EQ(pProxy->GetName().str(), u"Belgium");
  auto* pList = static_cast<CListUI*>(m_wnd.m_pm.FindControl(u"list"));
  ASSERT_TRUE(pList->SelectItem(1, false, false));
  // Selecting a row sets both flags. States are compared whole, so an extra flag fails as well.
  EXPECT_EQ(pProxy->GetState(), static_cast<DWORD>(STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED));
  // Selecting the other row clears both flags of this one, so that the disabled state is seen
  // alone.
  ASSERT_TRUE(pList->SelectItem(0, false, false));
  pRow->SetEnabled(false);
  EXPECT_EQ(pProxy->GetState(), static_cast<DWORD>(STATE_SYSTEM_UNAVAILABLE));
  // Enabled again before it is hidden, for the same reason.
  pRow->SetEnabled(true);
  pRow->SetVisible(false);
  EXPECT_EQ(pProxy->GetState(), static_cast<DWORD>(STATE_SYSTEM_INVISIBLE));
  // A state change is heard with the proxy's name and state.
  pRow->GetAccObject()->NotifyAccStateChanged();
  const auto events = CAccessibility::GetEvents();
  // An assertion that stops the test, since back() on an empty list is undefined.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().dwFlags, static_cast<DWORD>(EVENT_OBJECT_STATECHANGE));
  EXPECT_EQ(events.back().sText.str(), u"Belgium");
  EXPECT_EQ(events.back().dwState, static_cast<DWORD>(STATE_SYSTEM_INVISIBLE));
}

TEST_F(RowAccessibility, NoProxyWithoutAccessibilitySupport) {
  CAccessibility::SetSupportedForTesting(false);
  EXPECT_EQ(Row(u"r0")->GetAccListItemProxy(), nullptr);
  CAccessibility::SetSupportedForTesting(true);
  // The null from before is not remembered: the same row makes its proxy once support is there.
  EXPECT_NE(Row(u"r0")->GetAccListItemProxy(), nullptr);
}

TEST_F(RowAccessibility, HighContrastGivesThePalettesColours) {
  CListContainerElementUI* pRow = Row(u"r0");
  CPaintManagerUI::SetHighContrast(false);
  EXPECT_FALSE(pRow->IsHighContrastState());
  // The colour passed in comes back untouched outside high contrast, whatever the flags, and the
  // background is 0. In high contrast that colour is ignored and the flags choose the palette
  // entry: both set give 7, both clear 3, only the second 0.
  EXPECT_EQ(pRow->GetHighContrastTextColor(0xFF123456u, true, true), 0xFF123456u);
  EXPECT_EQ(pRow->GetHighContrastBkColor(true), 0u);
  CPaintManagerUI::SetHighContrast(true);
  EXPECT_TRUE(pRow->IsHighContrastState());
  EXPECT_EQ(pRow->GetHighContrastTextColor(0xFF123456u, true, true),
            CPaintManagerUI::GetHighContrastColor(7));
  EXPECT_EQ(pRow->GetHighContrastTextColor(0xFF123456u, false, false),
            CPaintManagerUI::GetHighContrastColor(3));
  EXPECT_EQ(pRow->GetHighContrastTextColor(0xFF123456u, false, true),
            CPaintManagerUI::GetHighContrastColor(0));
  EXPECT_EQ(pRow->GetHighContrastBkColor(true), CPaintManagerUI::GetHighContrastColor(6));
}

}  // namespace
}  // namespace duitest
