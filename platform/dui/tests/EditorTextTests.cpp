// Texts as the library paints them: single lines placed, clipped and shortened; edits' prompts;
// multi-line rich edits wrapped and scrolled; keys past the pre-message filters.

#include <UIlib.h>
#include <win/gdi.h>
#include <win/resource.h>
#include <win/utf.h>
#include <win/window.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ReferenceText.h"
#include "TestWindow.h"

namespace duitest {
namespace {

// Keeps the records in the order they were painted, so index 0 is the first text drawn. The tests
// on wrapped lines rely on that order.
std::vector<jvxwin::DrawRecord> TextsOf(const std::vector<jvxwin::DrawRecord>& log) {
  std::vector<jvxwin::DrawRecord> v;
  for (const auto& r : log) {
    if (r.strOp == "DrawText") {
      v.push_back(r);
    }
  }
  return v;
}

// RECT has no equality operator, so rectangles are compared as text, which also makes a failure
// readable.
std::string RectOf(const RECT& rc) {
  return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) +
         "," + std::to_string(rc.bottom);
}

// A test calls Open with the controls it needs and then either paints the window through
// PaintedTexts or draws straight to its device context. Both ways end in the window's drawing log,
// which is what the checks read.
class EditorTextTest : public DuiTest {
 protected:
  // Wraps the body in a window whose default font is 12 pixels high, the size that the widths and
  // the line height of 17 in these tests assume. A test may call it again, once it has destroyed
  // the window of the call before.
  void Open(const std::u16string& strBody, SIZE sz = SIZE{200, 120}) {
    m_strLayout =
        uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,120">
  <Font id="0" name="Segoe UI" size="12" default="true"/>
  <VerticalLayout name="root" bkcolor="#FFFFFFFF">)" +
        strBody + u"</VerticalLayout></Window>";
    // The window is given a pointer into m_strLayout, so the string is a member and is not changed
    // while the window is in use.
    m_pWnd = std::make_unique<CTestWindow>(u"JvxDuiEditorTextWnd", m_strLayout.c_str());
    m_hWnd = m_pWnd->CreatePopup();
    ASSERT_NE(m_hWnd, nullptr) << m_pWnd->m_strBuildError;
    // Gives the window the size asked for in place of the layout's 200 by 120. The layout is then
    // brought up to date at once, so tests can read positions right after Open.
    SetWindowPos(m_hWnd, nullptr, 0, 0, sz.cx, sz.cy, SWP_NOZORDER | SWP_NOMOVE);
    m_pWnd->m_pm.UpdateLayout();
  }
  void TearDown() override {
    // The handle may be stale, because a test may destroy its window itself, or null, when
    // creation failed. The object is released after its window and before the base class cleans
    // up.
    if (m_hWnd && IsWindow(m_hWnd)) {
      DestroyWindow(m_hWnd);
    }
    m_pWnd.reset();
    DuiTest::TearDown();
  }
  // Paints the window afresh on each call and returns the texts of that paint only. A test can
  // therefore change a control and call it again without older records getting in.
  std::vector<jvxwin::DrawRecord> PaintedTexts() {
    jvxwin::ClearDrawingLog(m_hWnd);
    SendMessageW(m_hWnd, WM_PAINT, 0, 0);
    return TextsOf(jvxwin::DrawingLog(m_hWnd));
  }
  // The cast is unchecked: T must be a class the named control really has. A name that isn't found
  // gives null, which most callers assert on.
  template <class T>
  T* Find(const char16_t* szName) {
    return static_cast<T*>(m_pWnd->m_pm.FindControl(szName));
  }

  std::u16string m_strLayout;
  std::unique_ptr<CTestWindow> m_pWnd;
  HWND m_hWnd = nullptr;
};

// Single lines --------------------------------------------------------------------------------

struct SingleLineCase {
  const char* szName;
  // May hold line breaks, which a single line draws as nothing.
  std::u16string strText;
  RECT rc;
  UINT uStyle;
  std::u16string strDrawn;  // empty: nothing drawn
};

// GoogleTest finds this by its name and argument type and prints the case's name in messages in
// place of its bytes.
void PrintTo(const SingleLineCase& c, std::ostream* os) {
  *os << c.szName;
}

// The default font (12: a line of 17); the rectangle is 60x20 at 10,10.
constexpr RECT kLineBox{10, 10, 70, 30};
// Stands before the table because both are initialised at run time in the order they are written,
// and the table copies this string.
const std::u16string kLong = u"A heading far too long";
// With the ellipsis the text is shortened to what fits together with the "…"; without it the
// drawing keeps the letters that fit and drops the rest from the end that overflows. Centred text
// loses letters at both ends, right-aligned text at its start.
const SingleLineCase kSingleLines[] = {
    {"LeftTop", u"Hello", kLineBox, DT_SINGLELINE, u"Hello"},
    {"Centred", u"Hello", kLineBox, DT_SINGLELINE | DT_CENTER | DT_VCENTER, u"Hello"},
    {"RightBottom", u"Hello", kLineBox, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, u"Hello"},
    {"LineBreaksDrawnAsNothing", u"Hel\r\nlo", kLineBox, DT_SINGLELINE, u"Hello"},
    {"ClippedAtTheRight", kLong, kLineBox, DT_SINGLELINE | DT_VCENTER, u"A heading"},
    {"CentredClippedAtBothEnds", kLong, kLineBox, DT_SINGLELINE | DT_CENTER, u"ing far to"},
    {"RightClippedAtTheLeft", kLong, kLineBox, DT_SINGLELINE | DT_RIGHT, u"r too long"},
    {"EndEllipsis", kLong, kLineBox, DT_SINGLELINE | DT_END_ELLIPSIS, u"A headi\u2026"},
    {"EndEllipsisOfAFittingLine", u"Hello", kLineBox, DT_SINGLELINE | DT_END_ELLIPSIS, u"Hello"},
    {"NoClip", kLong, kLineBox, DT_SINGLELINE | DT_NOCLIP, kLong},
    {"LowerThanALineClippedInHeight", u"Hello", RECT{10, 10, 70, 20}, DT_SINGLELINE | DT_VCENTER,
     u"Hello"},
    {"NarrowerThanACharacter", u"Hello", RECT{10, 10, 14, 30}, DT_SINGLELINE, u""},
};

// Where DrawText puts a single line, worked out from widths shaped directly: the line (its line
// breaks drawn as nothing) aligned in rc, and of it the part drawn, which starts at its place in
// the line; the part is clipped to rc in height.
RECT ExpectedLineRect(const SingleLineCase& c) {
  // The breaks are taken out first because they have no width in the drawn line. "Hel\r\nlo" is
  // measured as "Hello".
  std::u16string line;
  for (char16_t ch : c.strText) {
    if (ch != u'\r' && ch != u'\n') {
      line += ch;
    }
  }
  const bool bEllipsis = c.strDrawn.find(u'\u2026') != std::u16string::npos;
  // What gets aligned is the shortened text when there is an ellipsis, but the full line when it
  // is only cut, even though less of it is drawn.
  const std::u16string& whole = bEllipsis ? c.strDrawn : line;
  const LONG nRoom = c.rc.right - c.rc.left;
  const LONG nWhole = jvxtextref::UiWidth(whole);
  const LONG x = c.rc.left + ((c.uStyle & DT_CENTER)  ? (nRoom - nWhole) / 2
                              : (c.uStyle & DT_RIGHT) ? nRoom - nWhole
                                                      : 0);
  // The drawn part keeps its place in the line. "ing far to" begins at the seventh letter of "A
  // heading far too long", so its left edge is the line's start plus the width of "A head". The
  // search finds the first occurrence, so a drawn part should occur once in its text.
  const size_t nFirst = whole.find(c.strDrawn);
  const LONG nLeft = x + jvxtextref::UiWidth(whole.substr(0, nFirst));
  // In the box of 20 a line of 17 leaves 3 pixels: centred it starts 1 below the top, at the
  // bottom 3 below. In the box of 10 this is -7, half of which is -3, so the line would run from 7
  // to 24.
  const LONG nFree = (c.rc.bottom - c.rc.top) - jvxtextref::LineHeight();
  const LONG y = c.rc.top + ((c.uStyle & DT_VCENTER)  ? nFree / 2
                             : (c.uStyle & DT_BOTTOM) ? nFree
                                                      : 0);
  // Only the height is cut here, since the width already comes from the drawn part. The line from
  // 7 to 24 in the box from 10 to 20 becomes 10 to 20.
  return RECT{nLeft, std::max(y, c.rc.top), nLeft + jvxtextref::UiWidth(c.strDrawn),
              std::min<LONG>(y + jvxtextref::LineHeight(), c.rc.bottom)};
}

class SingleLineText : public EditorTextTest,
                       public ::testing::WithParamInterface<SingleLineCase> {};

TEST_P(SingleLineText, IsPlacedClippedAndShortenedAsDrawTextDoes) {
  // No controls are needed. The window only supplies the device context, the fonts and the log.
  Open(u"");
  const SingleLineCase& c = GetParam();
  HDC hdc = GetDC(m_hWnd);
  ASSERT_NE(hdc, nullptr);
  // Nothing is painted through WM_PAINT here, so after this the log holds the one direct call
  // below.
  jvxwin::ClearDrawingLog(m_hWnd);
  // The engine works on a copy, and the case's rectangle stays as it was for the checks that
  // follow.
  RECT rc = c.rc;
  CRenderEngine::DrawText(hdc, &m_pWnd->m_pm, rc, c.strText.c_str(), 0xFF000000u, -1, c.uStyle);
  const auto texts = TextsOf(jvxwin::DrawingLog(m_hWnd));
  ReleaseDC(m_hWnd, hdc);
  // A box 4 pixels wide has no room for a first letter. No record at all is expected then, not one
  // with an empty text.
  if (c.strDrawn.empty()) {
    EXPECT_TRUE(texts.empty());
    return;
  }
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(jvxwin::Utf16ToUtf8(texts[0].strText), jvxwin::Utf16ToUtf8(c.strDrawn));
  // Kerning pairs may make a part one pixel off its place in the whole line shaped at once.
  const RECT rcWant = ExpectedLineRect(c);
  EXPECT_NEAR(texts[0].rc.left, rcWant.left, 1);
  EXPECT_NEAR(texts[0].rc.right, rcWant.right, 1);
  EXPECT_EQ(texts[0].rc.top, rcWant.top);
  EXPECT_EQ(texts[0].rc.bottom, rcWant.bottom);
  // With DT_NOCLIP the long text runs past the right edge on purpose, so the limits hold only for
  // the other cases.
  if (!(c.uStyle & DT_NOCLIP)) {
    EXPECT_GE(texts[0].rc.left, c.rc.left);
    EXPECT_LE(texts[0].rc.right, c.rc.right);
  }
  // The record's rectangle is the text's own extent, kept to in a picture.
  EXPECT_NE(static_cast<UINT>(texts[0].nValue) & DT_NOCLIP, 0u);
  // The alignment is still in the record although its rectangle has already been placed. Code that
  // reads the record must not align the text a second time.
  EXPECT_EQ(static_cast<UINT>(texts[0].nValue) & (DT_CENTER | DT_RIGHT),
            c.uStyle & (DT_CENTER | DT_RIGHT));
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         SingleLineText,
                         ::testing::ValuesIn(kSingleLines),
                         [](const ::testing::TestParamInfo<SingleLineCase>& info) {
                           return std::string(info.param.szName);
                         });

TEST_F(EditorTextTest, ALabelThatEndsWithAnEllipsisPaintsItsShortenedText) {
  Open(
      uR"(<Label name="lb_long" text="A heading far too long" width="60" height="20"
                  endellipsis="true"/>)");
  const auto texts = PaintedTexts();
  // One record means that the shortened text replaces the full one and is not drawn on top of it.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].strText, u"A headi\u2026");
  // The label starts at the window's left edge, so its right edge is at 60. Together with the
  // check on one more letter this shows that the text was cut at the last letter that fits, not
  // merely somewhere before the edge.
  EXPECT_LE(texts[0].rc.right, 60);
  // One more letter and the "…" would not fit.
  EXPECT_GT(jvxtextref::UiWidth(u"A headin\u2026"), 60);
}

// Prompts -------------------------------------------------------------------------------------

struct PromptCase {
  const char* szName;
  std::u16string strBody;  // one edit "edit_x"
  // What the first paint shows: the prompt, or the edit's own text if it has one.
  std::u16string strDrawn;
  uint32_t nColor;
};

void PrintTo(const PromptCase& c, std::ostream* os) {
  *os << c.szName;
}

// The first case sets a black text colour as well and still expects grey, so the prompt does not
// take the colour of the text. The third expects the text's colour, as the text is what is painted
// there.
const PromptCase kPrompts[] = {
    {"EmptyEditShowsItsPromptInGrey",
     uR"(<Edit name="edit_x" prompttext="Search" height="24" textcolor="#FF000000"/>)", u"Search",
     CEditUI::kPromptGrey},
    {"SkinsPromptColour",
     uR"(<Edit name="edit_x" prompttext="Search" promptcolor="#FF336699" height="24"/>)", u"Search",
     0xFF336699u},
    {"TextHidesThePrompt",
     uR"(<Edit name="edit_x" prompttext="Search" text="Chile" height="24" textcolor="#FF000000"/>)",
     u"Chile", 0xFF000000u},
    {"RichEditPrompt", uR"(<RichEdit name="edit_x" prompttext="Add people" height="24"/>)",
     u"Add people", CEditUI::kPromptGrey},
    {"MultiLineRichEditPrompt",
     uR"(<RichEdit name="edit_x" prompttext="Add people" multiline="true" height="40"/>)",
     u"Add people", CEditUI::kPromptGrey},
};

// The same checks run for plain and rich edits. The fixture's Find casts both to CEditUI.
class EditPrompt : public EditorTextTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(EditPrompt, IsPaintedWhileTheEditIsEmpty) {
  Open(GetParam().strBody);
  const auto texts = PaintedTexts();
  // Exactly one text: the prompt and the edit's text are never painted together.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].strText, GetParam().strDrawn);
  EXPECT_EQ(texts[0].nColor, GetParam().nColor);
  // Typing into it replaces the prompt; emptied, the prompt is back.
  auto* pEdit = Find<CEditUI>(u"edit_x");
  ASSERT_NE(pEdit, nullptr);
  // Set in code and not typed. The edit is not painted until PaintedTexts asks for it, so the
  // prompt must go by the text held at that moment.
  pEdit->SetText(u"x");
  ASSERT_EQ(PaintedTexts().size(), 1u);
  EXPECT_EQ(PaintedTexts()[0].strText, u"x");
  pEdit->SetText(u"");
  ASSERT_EQ(PaintedTexts().size(), 1u);
  // Compared with the edit's own prompt and not with strDrawn, because the case that starts with a
  // text has "Chile" there while its prompt is "Search".
  EXPECT_EQ(PaintedTexts()[0].strText, pEdit->GetPromptText().str());
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         EditPrompt,
                         ::testing::ValuesIn(kPrompts),
                         [](const ::testing::TestParamInfo<PromptCase>& info) {
                           return std::string(info.param.szName);
                         });

// Multi-line rich edits -----------------------------------------------------------------------

// The 72 region names of the region view, in their order.
std::vector<std::u16string> RegionNames() {
  // An empty list stands for any failure: the package did not load, the resource was not found or
  // its JSON is not an array. Callers assert on 72 names, which catches all of these.
  std::vector<std::u16string> v;
  // As a data file the library is only mapped for its resources; none of its code runs.
  HMODULE hRes =
      LoadLibraryExW(jvxwin::Utf8ToUtf16(KOPRC_PACKAGE).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!hRes) {
    return v;
  }
  HRSRC hInfo = FindResourceW(hRes, MAKEINTRESOURCEW(607), u"JSON");
  const char* p =
      hInfo ? static_cast<const char*>(LockResource(LoadResource(hRes, hInfo))) : nullptr;
  // The bytes are copied because p points into the mapped library and is no longer valid after
  // FreeLibrary. The size is asked for only when the resource was found.
  std::string s = p ? std::string(p, SizeofResource(hRes, hInfo)) : std::string();
  FreeLibrary(hRes);
  // A UTF-8 byte order mark is not part of the JSON text, so its three bytes are taken off before
  // parsing.
  if (s.rfind("\xEF\xBB\xBF", 0) == 0) {
    s.erase(0, 3);
  }
  Json::Value root;
  Json::CharReaderBuilder b;
  std::string strError;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  if (!reader->parse(s.data(), s.data() + s.size(), &root, &strError) || !root.isArray()) {
    return v;
  }
  // The array keeps the order of the names. An entry is an object, and its members' values, not
  // their keys, are the names.
  for (const Json::Value& entry : root) {
    for (const std::string& key : entry.getMemberNames()) {
      v.push_back(jvxwin::Utf8ToUtf16(entry[key].asString()));
    }
  }
  return v;
}

std::u16string Joined(const std::vector<std::u16string>& v, const std::u16string& sep) {
  std::u16string s;
  for (size_t i = 0; i < v.size(); ++i) {
    // The separator goes before each item but the first, so none trails at the end and an empty
    // list gives an empty text.
    s += (i ? sep : u"") + v[i];
  }
  return s;
}

TEST_F(EditorTextTest, AMultiLineRichEditWrapsAtWordsAndLineBreaksInItsTextRectangle) {
  Open(
      uR"(<RichEdit name="edit_x" multiline="true" width="100" height="100"
                     textpadding="4,2,4,2"
                     text="one two three four five six&#10;seven eight"/>)");
  const auto texts = PaintedTexts();
  // 92 pixels of text: 15 characters a line.
  std::vector<std::u16string> lines;
  // The edit starts at 0 and is 100 wide. With a padding of 4 on either side its text must stay
  // between 4 and 96.
  for (const auto& r : texts) {
    lines.push_back(r.strText);
    EXPECT_GE(r.rc.left, 4);
    EXPECT_LE(r.rc.right, 96);
  }
  // The first break is made by wrapping and the second by the line feed in the text. The blank at
  // which a line wraps is not part of the drawn text.
  EXPECT_EQ(lines,
            (std::vector<std::u16string>{u"one two three", u"four five six", u"seven eight"}));
  for (size_t i = 0; i < texts.size(); ++i) {
    // Lines follow each other without a gap from the top padding of 2: they start at 2, 19 and 36.
    EXPECT_EQ(texts[i].rc.top, 2 + 17 * static_cast<LONG>(i));
  }
  // Without "multiline" it stays one line, cut at its edge.
  auto* pEdit = Find<CRichEditUI>(u"edit_x");
  // The switch has to take effect on the next paint, with no layout update in between.
  pEdit->SetMultiLine(false);
  const auto one = PaintedTexts();
  ASSERT_EQ(one.size(), 1u);
  EXPECT_LE(one[0].rc.right, 96);
}

TEST_F(EditorTextTest, ARichEditsInsetHoldsItsTextAndScrollBarAndItsLastLineShowsInPart) {
  // Inside a 200x60 edit with an inset of 8,6,8,6: 48 pixels of text, two whole lines of 17 and
  // the top 14 of a third.
  const char16_t* kSixLines = u"one\ntwo\nthree\nfour\nfive\nsix";
  // Both ways of filling the edit must bring the scroll bar and the text rectangle up to date by
  // themselves, as the test asks for no layout or paint before reading them.
  for (const bool bTyped : {false, true}) {
    SCOPED_TRACE(bTyped ? "typed" : "set");
    Open(
        uR"(<RichEdit name="edit_x" multiline="true" vscrollbar="true" height="60"
                       inset="8,6,8,6"/>)");
    auto* pEdit = Find<CRichEditUI>(u"edit_x");
    ASSERT_NE(pEdit, nullptr);
    if (bTyped) {
      pEdit->TypeText(kSixLines);  // as the automation's SetText does, with no key after it
    } else {
      pEdit->SetText(kSixLines);
    }
    CScrollBarUI* pBar = pEdit->GetVerticalScrollBar();
    ASSERT_NE(pBar, nullptr);
    EXPECT_TRUE(pBar->IsVisible());
    const RECT rcItem = pEdit->GetPos();
    const RECT rcBar = pBar->GetPos();
    // The bar lies inside the inset and not at the edit's outer edge: its right side is 8 from the
    // edge, and it is as high as the text.
    EXPECT_EQ(RectOf(rcBar), RectOf(RECT{rcItem.right - 8 - pBar->GetThickness(), rcItem.top + 6,
                                         rcItem.right - 8, rcItem.bottom - 6}));
    const RECT rcText = pEdit->GetTextRect();
    // The text gives up the bar's thickness and ends exactly where the bar begins.
    EXPECT_EQ(RectOf(rcText),
              RectOf(RECT{rcItem.left + 8, rcItem.top + 6, rcBar.left, rcItem.bottom - 6}));
    std::vector<std::u16string> vecShown;
    for (const auto& r : PaintedTexts()) {
      vecShown.push_back(r.strText);
    }
    EXPECT_EQ(vecShown, (std::vector<std::u16string>{u"one", u"two", u"three"}));
    // Six lines are 102 pixels high and 48 show, so the end is at 54. The fourth line spans 51 to
    // 68 and now shows its lower 14 pixels, with the last two lines whole below it.
    pEdit->SetScrollPos(pBar->GetScrollRange());
    vecShown.clear();
    for (const auto& r : PaintedTexts()) {
      vecShown.push_back(r.strText);
    }
    EXPECT_EQ(vecShown, (std::vector<std::u16string>{u"four", u"five", u"six"}));
    // The loop opens a second window, so this one is destroyed first. After the last round
    // TearDown finds the handle no longer valid and leaves it alone.
    DestroyWindow(m_hWnd);
  }
}

TEST_F(EditorTextTest, AScrollingRichEditReachesItsLastLineByWheelKeysAndCaret) {
  const std::vector<std::u16string> names = RegionNames();
  // Also shows that the package was read; an empty list would make the scrolling checks below
  // meaningless.
  ASSERT_EQ(names.size(), 72u);
  Open(
      uR"(<RichEdit name="edit_regions" multiline="true" vscrollbar="true" readonly="true"
                     height="68"/>)");
  auto* pEdit = Find<CRichEditUI>(u"edit_regions");
  ASSERT_NE(pEdit, nullptr);
  pEdit->SetText(Joined(names, u", ").c_str());
  // The bar's visibility and the wrapped lines are read next, so the layout is brought up to date
  // with the new text first.
  m_pWnd->m_pm.UpdateLayout();
  CScrollBarUI* pBar = pEdit->GetVerticalScrollBar();
  ASSERT_NE(pBar, nullptr);
  ASSERT_TRUE(pBar->IsVisible());
  const RECT rcText = pEdit->GetTextRect();
  // No inset or padding is set here, so only the bar's thickness separates the text from the
  // edit's right edge.
  EXPECT_EQ(rcText.right, pEdit->GetPos().right - pBar->GetThickness());
  const int nLines = static_cast<int>(pEdit->GetLineStarts().size());
  // The range is what does not fit: the height of all wrapped lines less the 68 pixels that show.
  // With 10 lines it would be 170 - 68 = 102.
  EXPECT_EQ(pBar->GetScrollRange(), nLines * 17 - 68);
  // Four lines show; each painted line lies inside the text rectangle.
  auto shown = [&] {
    // Each line is closed with a bar, so counting the bars counts the painted lines. The position
    // checks run on each call, at whatever scroll position the test has reached.
    std::u16string s;
    for (const auto& r : PaintedTexts()) {
      EXPECT_GE(r.rc.top, rcText.top);
      EXPECT_LE(r.rc.bottom, rcText.bottom);
      EXPECT_LE(r.rc.right, rcText.right);
      s += r.strText + u"|";
    }
    return s;
  };
  const std::u16string strFirst = shown();
  // 68 pixels hold exactly four lines of 17, so at the top no line shows in part.
  EXPECT_EQ(std::count(strFirst.begin(), strFirst.end(), u'|'), 4);
  EXPECT_EQ(strFirst.find(names.back()), std::u16string::npos);
  // The wheel moves three lines a notch, and stops at the end.
  TEventUI e;
  e.Type = UIEVENT_SCROLLWHEEL;
  e.wParam = 1;  // SB_LINEDOWN
  pEdit->Event(e);
  EXPECT_EQ(pEdit->GetScrollPos(), 3 * 17);
  // As many notches as there are lines, at three lines a notch, go far past the end. The position
  // must stop at the range and not overshoot.
  for (int i = 0; i < nLines; ++i) {
    pEdit->Event(e);
  }
  EXPECT_EQ(pEdit->GetScrollPos(), pBar->GetScrollRange());
  EXPECT_NE(shown().find(names.back()), std::u16string::npos);
  e.wParam = 0;  // SB_LINEUP
  // The same surplus upwards must stop at 0 and not go negative.
  for (int i = 0; i < nLines; ++i) {
    pEdit->Event(e);
  }
  EXPECT_EQ(pEdit->GetScrollPos(), 0);
  // The caret's line is kept in view: Down past the fourth line scrolls one line; End of the
  // text, then Page Up and Down, and Down at the end.
  pEdit->SetSel(0, 0);
  TEventUI k;
  k.Type = UIEVENT_KEYDOWN;
  k.chKey = VK_DOWN;
  // Four presses take the caret from the first line to the fifth. Four lines show, so the view
  // moves down by a single line, just enough to include it.
  for (int i = 0; i < 4; ++i) {
    pEdit->Event(k);
  }
  EXPECT_EQ(pEdit->GetScrollPos(), 17);
  k.chKey = VK_END;
  pEdit->Event(k);
  EXPECT_EQ(pEdit->GetScrollPos(), pBar->GetScrollRange());
  EXPECT_NE(shown().find(names.back()), std::u16string::npos);
  k.chKey = VK_PRIOR;
  pEdit->Event(k);
  // A page is the four visible lines. From the last line the caret moves to the one just above the
  // view, which then scrolls up by one line and not by a whole page.
  EXPECT_EQ(pEdit->GetScrollPos(), pBar->GetScrollRange() - 17);
  k.chKey = VK_NEXT;
  // The first press returns the caret to the last line. The second has nowhere to go and must
  // leave the position at the end.
  pEdit->Event(k);
  pEdit->Event(k);
  EXPECT_EQ(pEdit->GetScrollPos(), pBar->GetScrollRange());
  k.chKey = VK_HOME;
  pEdit->Event(k);
  EXPECT_EQ(pEdit->GetScrollPos(), 0);
}

TEST_F(EditorTextTest, AnAutoHeightTextInAScrollingLayoutReachesItsLastLine) {
  const std::vector<std::u16string> names = RegionNames();
  ASSERT_EQ(names.size(), 72u);
  // Here the text itself does not scroll. It grows to its full height, and the layout around it,
  // 100 pixels high, moves it.
  Open(
      uR"(<VerticalLayout name="panel" vscrollbar="true" height="100">
             <Text name="txt_regions" autocalcheight="true"/>
           </VerticalLayout>)");
  auto* pText = Find<CTextUI>(u"txt_regions");
  ASSERT_NE(pText, nullptr);
  // The "{n}" between the names is drawn as a line break, which gives one line to a name.
  pText->SetText(Joined(names, u"{n}").c_str());
  m_pWnd->m_pm.UpdateLayout();
  // 72 lines of 17 make 1224 pixels. The height must not be held to the 100 of the panel.
  EXPECT_EQ(pText->GetPos().bottom - pText->GetPos().top, 72 * 17);
  auto* pPanel = Find<CVerticalLayoutUI>(u"panel");
  // The position has to be set before the layout is updated again, because scrolling the panel
  // moves the text control inside it.
  pPanel->SetScrollPos(SIZE{0, pPanel->GetScrollRange().cy});
  m_pWnd->m_pm.UpdateLayout();
  const RECT rcPanel = pPanel->GetPos();
  bool bLast = false;
  // The last name must lie wholly inside the panel. Merely being painted would not do, as it could
  // be cut at the bottom edge.
  for (const auto& r : PaintedTexts()) {
    if (r.strText == names.back()) {
      bLast = true;
      EXPECT_GE(r.rc.top, rcPanel.top);
      EXPECT_LE(r.rc.bottom, rcPanel.bottom);
    }
  }
  EXPECT_TRUE(bLast) << jvxwin::Utf16ToUtf8(names.back());
}

// The region view, the search box's prompt and a shortened heading as a picture shows them: clean
// by the layout check (a copy kept where JVX_KEEP_PICTURES names a folder).
TEST_F(EditorTextTest, ThePictureOfWrappedScrolledAndShortenedTextsIsClean) {
  const std::vector<std::u16string> names = RegionNames();
  ASSERT_EQ(names.size(), 72u);
  Open(
      uR"(<Label name="lb_title" text="Regions where the meeting may be dialled in" height="20"
                  endellipsis="true"/>
           <Edit name="edit_search" prompttext="Search" height="24" bordersize="1"
                 bordercolor="#FF808080"/>
           <RichEdit name="edit_regions" multiline="true" vscrollbar="true" readonly="true"
                     bordersize="1" bordercolor="#FF808080" textpadding="4,2,4,2"/>)",
      SIZE{200, 160});
  Find<CRichEditUI>(u"edit_regions")->SetText(Joined(names, u", ").c_str());
  m_pWnd->m_pm.UpdateLayout();
  // One notch puts the rich edit in the middle of its text, with lines hidden both above and
  // below, so the picture covers text left out at either end.
  TEventUI e;
  e.Type = UIEVENT_SCROLLWHEEL;
  e.wParam = 1;
  Find<CRichEditUI>(u"edit_regions")->Event(e);
  ShowWindow(m_hWnd, SW_SHOW);
  // The check returns the problems it found, so an empty result passes. It runs again for the
  // message only when it fails.
  EXPECT_TRUE(Automation::CheckLayout(m_hWnd).empty())
      << Automation::LayoutReport(Automation::CheckLayout(m_hWnd));
  ASSERT_TRUE(Automation::SavePicture(m_hWnd, "dui-editor-texts"));
  // The copy is made only when the variable is set, and after SavePicture has written the file.
  // The folder must already exist, since copy_file creates none and throws on failure; an older
  // copy is replaced.
  if (const char* szKeep = std::getenv("JVX_KEEP_PICTURES")) {
    std::filesystem::copy_file(prefix() / "run/pictures/dui-editor-texts.svg",
                               std::filesystem::path(szKeep) / "dui-editor-texts.svg",
                               std::filesystem::copy_options::overwrite_existing);
  }
}

// Keys past the pre-message filters ----------------------------------------------------------

struct FilterCase {
  const char* szName;
  std::vector<WPARAM> vecConsumed;  // the keys a filter keeps to itself
  int nExpectedRow;                 // of the focused list after one Down from row 1
};

// Prints the case by its name in GoogleTest's messages.
void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.szName;
}

// Stands in front of the focused control and keeps the listed keys to itself. It counts key
// presses whether it keeps them or not, so a test can tell a key that was offered once from one
// offered twice.
class CKeyFilter : public IMessageFilterUI {
 public:
  explicit CKeyFilter(std::vector<WPARAM> vecConsumed) : m_vecConsumed(std::move(vecConsumed)) {}
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) override {
    // Other messages pass uncounted and with bHandled as it came in.
    if (uMsg == WM_KEYDOWN) {
      ++m_nSeen;
      // Set for both outcomes: true ends the key's way here, false lets it go on to the focused
      // control.
      bHandled =
          std::find(m_vecConsumed.begin(), m_vecConsumed.end(), wParam) != m_vecConsumed.end();
    }
    return 0;
  }
  int m_nSeen = 0;

 private:
  std::vector<WPARAM> m_vecConsumed;
};

// The second case holds back a different key, to show that a filter stops the keys it names and
// not all keys while it is installed.
const FilterCase kFilters[] = {
    {"LeftKeyReachesTheFocusOnce", {}, 2},
    {"OtherKeyConsumed", {VK_UP}, 2},
    {"ConsumedKeyNeverReachesTheFocus", {VK_DOWN}, 1},
};

class PreMessageFilter : public EditorTextTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(PreMessageFilter, AKeyItLeavesReachesTheFocusOnceAConsumedOneNever) {
  Open(
      uR"(<List name="list_countries" height="100">
             <ListLabelElement text="Chile"/>
             <ListLabelElement text="China"/>
             <ListLabelElement text="Colombia"/>
             <ListLabelElement text="Costa Rica"/>
           </List>)");
  auto* pList = Find<CListUI>(u"list_countries");
  ASSERT_NE(pList, nullptr);
  // Starting from row 1 of four keeps the outcomes apart: a Down that is lost leaves 1, one
  // delivered once gives 2, and one delivered twice would give 3.
  ASSERT_TRUE(pList->SelectItem(1));
  m_pWnd->m_pm.SetFocus(pList);
  CKeyFilter filter(GetParam().vecConsumed);
  ASSERT_TRUE(m_pWnd->m_pm.AddPreMessageFilter(&filter));
  // Key is expected to succeed in all the cases, also when the filter keeps the key.
  EXPECT_TRUE(Automation::CSession(m_hWnd).Key(VK_DOWN));
  // The filter is asked once per press, even when it lets the key through to the list.
  EXPECT_EQ(filter.m_nSeen, 1);
  EXPECT_EQ(pList->GetCurSel(), GetParam().nExpectedRow);
  // The manager was given the address of a local object, so the filter is taken out before it goes
  // out of scope.
  m_pWnd->m_pm.RemovePreMessageFilter(&filter);
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         PreMessageFilter,
                         ::testing::ValuesIn(kFilters),
                         [](const ::testing::TestParamInfo<FilterCase>& info) {
                           return std::string(info.param.szName);
                         });

}  // namespace
}  // namespace duitest
