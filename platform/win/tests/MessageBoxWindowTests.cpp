// Message boxes laid out as the system lays them out, for their pictures: icon, wrapped text,
// buttons in order with the default one marked, caption.

#include <win/dialog.h>
#include <win/gdi.h>
#include <win/utf.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReferenceText.h"
#include "jvxtest/Cases.h"
#include "jvxtest/Svg.h"
#include "jvxtest/TempDir.h"

namespace {

// The message font is 12 pixels (lines of 17); the message area has 24 pixels around its icon
// (32) and text, 12 between them; the text wraps within 480; the band is 48 high, its buttons
// 88 x 26 (wider for a longer text), 8 apart, 11 from its edges; the box is as wide as its text,
// its buttons or its caption (and the close box) need, 160 at the least.
struct BoxCase {
  const char* name;
  UINT uType;
  const char16_t* szCaption;
  std::u16string strText;
  const char* szIcon;  // the system icon's name; empty for none
  std::vector<int> vecButtons;
  int nDefault;
};
std::ostream& operator<<(std::ostream& os, const BoxCase& c) {
  return os << c.name;
}

// Where the box puts things, worked out from the widths of its texts shaped directly.
struct BoxLayout {
  SIZE client;
  RECT rcText;
  std::vector<RECT> vecButtonRects;
};

BoxLayout ExpectedLayout(const BoxCase& c) {
  const LONG nTextLeft = *c.szIcon ? 24 + 32 + 12 : 24;
  const std::vector<std::u16string> lines = jvxtextref::WrapWords(c.strText, 480);
  LONG nText = 0;
  for (const std::u16string& line : lines) {
    nText = std::max<LONG>(nText, jvxtextref::UiWidth(line));
  }
  const LONG nTextHeight = 17 * static_cast<LONG>(lines.size());
  const LONG nButtons = static_cast<LONG>(c.vecButtons.size()) * (88 + 8) - 8;
  const LONG nWidth = std::max({nTextLeft + nText + 24, nButtons + 22,
                                jvxtextref::UiWidth(c.szCaption) + 16 + 46, LONG{160}});
  const LONG nIcon = *c.szIcon ? 32 : 0;
  const LONG nArea = std::max(nIcon, nTextHeight) + 48;
  BoxLayout l;
  l.client = SIZE{nWidth, nArea + 48};
  const LONG nTextTop = 24 + std::max<LONG>(0, (nIcon - nTextHeight) / 2);
  l.rcText = RECT{nTextLeft, nTextTop, nTextLeft + nText, nTextTop + nTextHeight};
  for (size_t i = 0; i < c.vecButtons.size(); ++i) {
    const LONG x = nWidth - 11 - nButtons + static_cast<LONG>(i) * (88 + 8);
    l.vecButtonRects.push_back(RECT{x, nArea + 11, x + 88, nArea + 11 + 26});
  }
  return l;
}

std::u16string Words(int n) {
  std::u16string s;
  for (int i = 0; i < n; ++i) {
    s += i > 0 ? u" word" : u"word";
  }
  return s;
}

const BoxCase kBoxes[] = {
    // A line beside the icon's middle; the box as wide as its text.
    {"warning",
     MB_OK | MB_ICONWARNING,
     u"Update",
     u"The update is not signed.",
     "#32515",
     {IDOK},
     IDOK},
    // The buttons make the box wider than its text; the second is the default.
    {"question",
     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
     u"Tovi",
     u"Load the module?",
     "#32514",
     {IDYES, IDNO},
     IDNO},
    {"error",
     MB_ABORTRETRYIGNORE | MB_ICONERROR,
     u"Tovi Meetings for Outlook",
     u"Failed.",
     "#32513",
     {IDABORT, IDRETRY, IDIGNORE},
     IDABORT},
    // No icon: the text starts at the margin, the area is as high as the text.
    {"no icon", MB_RETRYCANCEL, u"Tovi", u"Try again?", "", {IDRETRY, IDCANCEL}, IDRETRY},
    // 80 words wrap within 480 pixels.
    {"long text",
     MB_OKCANCEL | MB_ICONINFORMATION,
     u"Tovi",
     Words(80),
     "#32516",
     {IDOK, IDCANCEL},
     IDOK},
};

class MessageBoxWindow : public ::testing::TestWithParam<BoxCase> {
 protected:
  void TearDown() override {
    if (m_hBox && IsWindow(m_hBox)) {
      DestroyWindow(m_hBox);
    }
  }
  RECT ChildRect(HWND c) const {
    RECT rc{};
    GetWindowRect(c, &rc);
    POINT tl{rc.left, rc.top};
    ScreenToClient(m_hBox, &tl);
    return RECT{tl.x, tl.y, tl.x + rc.right - rc.left, tl.y + rc.bottom - rc.top};
  }

  jvxtest::TempPrefix m_prefix;
  HWND m_hBox = nullptr;
};

std::u16string TextOf(HWND h) {
  char16_t buf[1024];
  const int n = GetWindowTextW(h, buf, 1024);
  return std::u16string(buf, static_cast<size_t>(n > 0 ? n : 0));
}

void ExpectRect(const RECT& expected, const RECT& got, const std::string& what) {
  EXPECT_EQ(expected.left, got.left) << what;
  EXPECT_EQ(expected.top, got.top) << what;
  EXPECT_EQ(expected.right, got.right) << what;
  EXPECT_EQ(expected.bottom, got.bottom) << what;
}

TEST_P(MessageBoxWindow, IsLaidOutWithItsIconTextAndButtonsAndPicturedSo) {
  const BoxCase& c = GetParam();
  jvxwin::MessageBoxRecord rec;
  rec.strCaption = c.szCaption;
  rec.strText = c.strText;
  rec.uType = c.uType;
  rec.vecButtons = c.vecButtons;
  rec.nDefault = c.nDefault;
  m_hBox = jvxwin::CreateMessageBoxWindow(rec);
  ASSERT_NE(nullptr, m_hBox);
  EXPECT_TRUE(IsWindowVisible(m_hBox));
  const BoxLayout want = ExpectedLayout(c);
  RECT rcClient{};
  GetClientRect(m_hBox, &rcClient);
  EXPECT_EQ(want.client.cx, rcClient.right);
  EXPECT_EQ(want.client.cy, rcClient.bottom);
  // Centred on the work area (1920 x 1040).
  RECT rcWindow{};
  GetWindowRect(m_hBox, &rcWindow);
  EXPECT_EQ((1920 - want.client.cx) / 2, rcWindow.left);
  EXPECT_EQ((1040 - want.client.cy) / 2, rcWindow.top);
  HWND hIcon = GetDlgItem(m_hBox, 20);
  if (*c.szIcon) {
    ASSERT_NE(nullptr, hIcon);
    EXPECT_EQ(jvxwin::Utf8ToUtf16(c.szIcon), TextOf(hIcon));
    EXPECT_EQ(static_cast<LONG_PTR>(SS_ICON), GetWindowLongPtrW(hIcon, GWL_STYLE) & SS_TYPEMASK);
    ExpectRect(RECT{24, 24, 56, 56}, ChildRect(hIcon), "icon");
  } else {
    EXPECT_EQ(nullptr, hIcon);
  }
  HWND hText = GetDlgItem(m_hBox, 0xFFFF);
  ASSERT_NE(nullptr, hText);
  EXPECT_EQ(c.strText, TextOf(hText));
  EXPECT_NE(0, GetWindowLongPtrW(hText, GWL_STYLE) & SS_NOPREFIX);
  ExpectRect(want.rcText, ChildRect(hText), "text");
  for (size_t i = 0; i < c.vecButtons.size(); ++i) {
    HWND hButton = GetDlgItem(m_hBox, c.vecButtons[i]);
    ASSERT_NE(nullptr, hButton) << i;
    ExpectRect(want.vecButtonRects[i], ChildRect(hButton), "button " + std::to_string(i));
    EXPECT_EQ(c.vecButtons[i] == c.nDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON,
              GetWindowLongPtrW(hButton, GWL_STYLE) & 0x0F)
        << i;
  }
  // The picture: the caption in its title bar, the icon drawn, every line of the text, the
  // default button framed in blue.
  const std::string svg = jvxwin::DialogSvg(m_hBox);
  const jvxtest::SvgPicture picture = jvxtest::ParseSvg(svg);
  ASSERT_TRUE(picture.bParsed) << picture.strError;
  EXPECT_EQ(jvxwin::Utf16ToUtf8(c.szCaption), picture.strTitle);
  ASSERT_EQ(1u, picture.All("text", "titlebar").size()) << svg;
  EXPECT_EQ(jvxwin::Utf16ToUtf8(c.szCaption), picture.All("text", "titlebar")[0]->strText);
  const auto icons = picture.All("title", "icon");
  ASSERT_EQ(*c.szIcon ? 1u : 0u, icons.size()) << svg;
  if (*c.szIcon) {
    EXPECT_EQ(c.szIcon, icons[0]->strText);
  }
  std::string strShown;
  for (const jvxtest::SvgElement* t : picture.All("text")) {
    if (!t->InClass("titlebar") && !t->InClass("icon") && t->strText.find("word") == 0) {
      strShown += (strShown.empty() ? "" : " ") + t->strText;
    }
  }
  if (c.strText.find(u"word") == 0) {
    EXPECT_EQ(jvxwin::Utf16ToUtf8(c.strText), strShown);  // every word on a line of its own
  }
  size_t nDefaultFrames = 0;
  for (const jvxtest::SvgElement* r : picture.All("rect")) {
    nDefaultFrames += r->Attr("stroke") == "#0078D7" ? 1 : 0;
  }
  EXPECT_EQ(1u, nDefaultFrames) << svg;
  const auto fills = picture.All("rect", "client");
  bool bBand = false;
  for (const jvxtest::SvgElement* r : fills) {
    bBand = bBand || (r->Attr("fill") == "#F0F0F0" && r->Number("y") == want.client.cy - 48 &&
                      r->Number("height") == 48);
  }
  EXPECT_TRUE(bBand) << svg;
}

INSTANTIATE_TEST_SUITE_P(Boxes, MessageBoxWindow, ::testing::ValuesIn(kBoxes), jvxtest::CaseName());

TEST(MessageBoxWindowOwner, ABoxIsCentredOnItsOwnerAndKeptInTheWorkArea) {
  jvxtest::TempPrefix prefix;
  jvxwin::DialogLayout layout;
  layout.strTitle = u"owner";
  layout.dwStyle = WS_POPUP | WS_VISIBLE;
  for (const RECT& rcOwner : {RECT{100, 100, 700, 500}, RECT{1800, 950, 1920, 1040}}) {
    layout.rc = rcOwner;
    HWND hOwner = jvxwin::CreateDialogWindow(
        nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0, layout);
    ASSERT_NE(nullptr, hOwner);
    jvxwin::MessageBoxRecord rec;
    rec.hOwner = hOwner;
    rec.strCaption = u"Tovi";
    rec.strText = u"Saved.";
    rec.vecButtons = {IDOK};
    HWND hBox = jvxwin::CreateMessageBoxWindow(rec);
    ASSERT_NE(nullptr, hBox);
    RECT rc{};
    GetWindowRect(hBox, &rc);
    EXPECT_EQ(hOwner, GetWindow(hBox, GW_OWNER));
    if (rcOwner.left == 100) {
      // A box of 160 x 113 ("Saved." and OK) in the middle of the owner's 600 x 400.
      EXPECT_EQ(100 + (600 - 160) / 2, rc.left);
      EXPECT_EQ(100 + (400 - 113) / 2, rc.top);
    } else {
      EXPECT_EQ(1920, rc.right);  // pushed back into the work area
      EXPECT_EQ(1040, rc.bottom);
    }
    DestroyWindow(hBox);
    DestroyWindow(hOwner);
  }
}

}  // namespace
