// Script commands that play the user without dates or timing of their own: times relative to
// today, answers to message boxes and windows, waits that end once a state holds.

#include <win/dialog.h>
#include <win/prefix.h>
#include <win/utf.h>
#include <win/window.h>

#include <png.h>
#include <tinyxml2.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Fixture.h"
#include "TestWindow.h"
#include "jvxtest/Layout.h"
#include "jvxtest/Svg.h"

namespace mailclient::test {
namespace {

using ScriptCommands = MailClientTest;

struct RelativeTimeCase {
  const char* szText;
  bool bOk;
  int nDays;  // from today, in the desktop's zone (UTC here)
  int nMinutes;
};

std::ostream& operator<<(std::ostream& os, const RelativeTimeCase& c) {
  return os << "\"" << c.szText << "\"";
}

TEST_F(ScriptCommands, TodayAndTomorrowTakeTheDesktopsDate) {
  StartClient(false);
  const RelativeTimeCase kCases[] = {{"today 09:30", true, 0, 9 * 60 + 30},
                                     {"tomorrow 00:00", true, 1, 0},
                                     {"tomorrow 23:59", true, 1, 23 * 60 + 59},
                                     {"today 24:00", false, 0, 0},
                                     {"tomorrow", false, 0, 0},
                                     {"today 10:00x", false, 0, 0},
                                     {"yesterday 10:00", false, 0, 0}};
  for (const RelativeTimeCase& c : kCases) {
    CComObject<CAppointment>* p = NewMeeting("relative");
    const int64_t nId = p->m_data.nId;
    const int64_t nBefore = std::time(nullptr) / 86400;
    const bool bOk = Run("set " + std::to_string(nId) + " start \"" + c.szText + "\"");
    const int64_t nAfter = std::time(nullptr) / 86400;
    EXPECT_EQ(bOk, c.bOk) << c << m_out.str();
    if (!bOk || !c.bOk) {
      continue;
    }
    // A run across midnight may take either day.
    const int64_t nStart = p->m_data.nStartUtc;
    EXPECT_TRUE(nStart == (nBefore + c.nDays) * 86400 + c.nMinutes * 60 ||
                nStart == (nAfter + c.nDays) * 86400 + c.nMinutes * 60)
        << c << " gave " << nStart;
  }
}

TEST_F(ScriptCommands, MessageBoxesTakeTheAnswersInOrderThenTheirDefault) {
  StartClient(false);
  ASSERT_TRUE(Run("answer message no yes"));
  EXPECT_EQ(IDNO, MessageBoxW(nullptr, u"Keep it?", u"Question", MB_YESNO));
  // The next answer is no button of this box: it takes its default.
  EXPECT_EQ(IDCANCEL, MessageBoxW(nullptr, u"Go on?", u"Question", MB_OKCANCEL | MB_DEFBUTTON2));
  EXPECT_EQ(IDOK, MessageBoxW(nullptr, u"Done", u"Note", MB_OK));
  const std::string strOut = m_out.str();
  EXPECT_NE(strOut.find("event message \"Question\": Keep it? -> no\n"), std::string::npos)
      << strOut;
  EXPECT_NE(strOut.find("event message \"Question\": Go on? -> (default)\n"), std::string::npos)
      << strOut;
  EXPECT_EQ(strOut.find("Done"), std::string::npos) << "a box past the answers is not scripted";
  // Every box is pictured, each under a name of its own, its line after the box's.
  const std::string strPictures = jvxwin::PrefixPath("run/pictures");
  const char* const kCaptions[] = {"Question", "Question", "Note"};
  size_t nAfter = strOut.find("event message \"Question\": Keep it?");
  for (int i = 0; i < 3; ++i) {
    const std::string strPath = strPictures + "/messagebox-" + std::to_string(i + 1) + ".svg";
    const size_t at = strOut.find("picture " + strPath + "\n");
    ASSERT_NE(at, std::string::npos) << strOut;
    EXPECT_GT(at, nAfter) << strOut;
    nAfter = at;
    const jvxtest::SvgPicture picture = jvxtest::ReadSvg(strPath);
    EXPECT_TRUE(picture.bParsed) << picture.strError;
    EXPECT_EQ(kCaptions[i], picture.strTitle);
    EXPECT_EQ("", jvxtest::SavedLayoutReport(strPath));
  }
  const std::vector<jvxwin::MessageBoxRecord> history = jvxwin::MessageBoxHistory();
  ASSERT_GE(history.size(), 3u);
  EXPECT_TRUE(history[history.size() - 3].bByHook);
  EXPECT_FALSE(history.back().bByHook);

  EXPECT_FALSE(Run("answer message maybe"));
  EXPECT_FALSE(Run("answer window"));
}

TEST_F(ScriptCommands, WaitUntilEndsOnceTheStateHoldsAndFailsWhenItNeverDoes) {
  StartClient(false);
  const std::string strId = std::to_string(NewMeeting("waited for")->m_data.nId);
  ASSERT_TRUE(Run("open " + strId));
  EXPECT_TRUE(Run("wait 60000 until open " + strId));
  EXPECT_FALSE(Run("wait 30 until closed " + strId));
  EXPECT_NE(m_out.str().find("the condition never held"), std::string::npos) << m_out.str();
  EXPECT_FALSE(Run("wait 30 until has toviMeetingKey " + strId));
  ASSERT_TRUE(Run("userprop " + strId + " toviMeetingKey 123456789"));
  EXPECT_TRUE(Run("wait 60000 until has toviMeetingKey " + strId));
  EXPECT_FALSE(Run("wait 30 until location " + strId));
  ASSERT_TRUE(Run("set " + strId + " location \"Room 4\""));
  EXPECT_TRUE(Run("wait 60000 until location " + strId));
  ASSERT_TRUE(Run("close " + strId + " discard"));
  EXPECT_TRUE(Run("wait 60000 until closed " + strId));
  EXPECT_FALSE(Run("wait 10 until gone " + strId));
  EXPECT_FALSE(Run("wait 10 until open 999"));
}

TEST_F(ScriptCommands, AWindowOpensInTheGivenSizeAndActiveNamesTheLastOpened) {
  StartClient(false);
  CComObject<CAppointment>* pFirst = NewMeeting("first");
  CComObject<CAppointment>* pSecond = NewMeeting("second");
  const std::string strFirst = std::to_string(pFirst->m_data.nId);
  const std::string strSecond = std::to_string(pSecond->m_data.nId);
  EXPECT_FALSE(Run("show active")) << "no window opened yet";
  for (const char* szBad : {"0x450", "800x", "800x450px", "wide"}) {
    EXPECT_FALSE(Run("open " + strFirst + " " + szBad)) << szBad;
  }
  ASSERT_TRUE(Run("open " + strFirst + " 390x700"));
  CComObject<CInspector>* pInsp = Core().InspectorFor(pFirst, false);
  ASSERT_NE(pInsp, nullptr);
  EXPECT_EQ(pInsp->m_nWidth, 390);
  EXPECT_EQ(pInsp->m_nHeight, 700);
  ASSERT_TRUE(Run("open " + strSecond));
  ASSERT_TRUE(Run("set active subject renamed"));
  EXPECT_EQ(pSecond->m_data.strSubject, u"renamed");
  // Closed, the last opened stays the active item.
  ASSERT_TRUE(Run("close " + strSecond + " save"));
  m_out.str("");
  ASSERT_TRUE(Run("show active"));
  EXPECT_NE(m_out.str().find("subject: renamed"), std::string::npos) << m_out.str();
}

// The RGBA pixels of a picture's embedded PNG (base64), read with libpng.
std::vector<uint8_t> PicturePngPixels(const std::string& strBase64) {
  std::string bytes;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : strBase64) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* at = c ? std::strchr(kAlphabet, c) : nullptr;
    if (!at) {
      break;
    }
    acc = (acc << 6) | static_cast<uint32_t>(at - kAlphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    return {};
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  return out;
}

std::string ReadPicture(const std::filesystem::path& file) {
  tinyxml2::XMLDocument doc;
  EXPECT_EQ(doc.LoadFile(file.c_str()), tinyxml2::XML_SUCCESS) << file;
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_F(ScriptCommands, TheExplorersPictureShowsItsControlsSlotAndItems) {
  StartClient();
  ASSERT_TRUE(Run("slot \"2030-03-05 10:00\" \"2030-03-05 11:00\""));
  ASSERT_TRUE(Run("new appointment \"Stand-up & review\""));
  const std::string strId = std::to_string(Core().m_mapItems.rbegin()->first);
  ASSERT_TRUE(Run("set " + strId + " start \"2030-03-05 09:00\""));
  ASSERT_TRUE(Run("set " + strId + " end \"2030-03-05 09:15\""));
  ASSERT_TRUE(Run("save " + strId));
  ASSERT_TRUE(Run("picture explorer"));
  const std::string svg = ReadPicture(prefix() / "run" / "pictures" / "explorer.svg");
  EXPECT_NE(svg.find("Selected: 2030-03-05 10:00 - 2030-03-05 11:00"), std::string::npos) << svg;
  EXPECT_NE(svg.find("2030-03-05 09:00 - 2030-03-05 09:15  Stand-up &amp; review"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("data-id=\"TestBtn_ScheduleMeeting\" data-visible=\"1\""), std::string::npos)
      << svg;
  EXPECT_NE(svg.find("data-id=\"TestBtn_Hidden\" data-visible=\"0\""), std::string::npos);
  // A control shows its own label; one without a label shows none, never its id.
  EXPECT_NE(svg.find(">Schedule</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">Test</text>"), std::string::npos) << svg;
  for (const char* szId :
       {"TestGrp", "TestBtn_ScheduleMeeting", "TestBtn_Hidden", "TestBtn_Refresh"}) {
    EXPECT_EQ(svg.find(std::string(">") + szId + "</text>"), std::string::npos) << szId;
  }
  // The button's image is the add-in's bitmap itself (red above blue), embedded once.
  const std::string kData = "data:image/png;base64,";
  const size_t nData = svg.find(kData);
  ASSERT_NE(nData, std::string::npos) << svg;
  EXPECT_EQ(svg.find(kData, nData + 1), std::string::npos) << svg;
  const size_t nStart = nData + kData.size();
  const std::vector<uint8_t> pixels =
      PicturePngPixels(svg.substr(nStart, svg.find('"', nStart) - nStart));
  ASSERT_EQ(pixels.size(), 16u);
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4),
            (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}));  // top left
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 8, pixels.begin() + 12),
            (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF}));  // bottom left
  EXPECT_NE(svg.find("width=\"16\" height=\"16\" viewBox=\"0 0 2 2\" preserveAspectRatio=\"none\">"
                     "<use href=\"#ribbon-image1\"/>"),
            std::string::npos)
      << svg;

  // The active item's window by its number.
  ASSERT_TRUE(Run("open " + strId));
  ASSERT_TRUE(Run("picture inspector active"));
  EXPECT_NE(ReadPicture(prefix() / "run" / "pictures" / ("inspector-" + strId + ".svg"))
                .find("Stand-up &amp; review"),
            std::string::npos);
}

TEST_F(ScriptCommands, AWindowTakesItsStepsInOrderAndIsPictured) {
  StartClient(false);
  EXPECT_FALSE(Run("answer window JvxDuiTestWnd click"));
  EXPECT_FALSE(Run("answer window JvxDuiTestWnd press btn_ok"));
  ASSERT_TRUE(Run("answer window JvxDuiTestWnd check chk_password click btn_missing click btn_ok"));
  {
    duitest::CTestWindow w;
    ASSERT_NE(nullptr, w.CreatePopup());
    EXPECT_EQ(1u, w.ShowModal());
  }
  const std::string strOut = m_out.str();
  const size_t nWindow = strOut.find("event window JvxDuiTestWnd\n");
  const size_t nCheck = strOut.find("event step check chk_password ok\n");
  const size_t nMissing = strOut.find("event step click btn_missing failed\n");
  const size_t nOk = strOut.find("event step click btn_ok ok\n");
  ASSERT_NE(nOk, std::string::npos) << strOut;
  EXPECT_LT(nWindow, nCheck) << strOut;
  EXPECT_LT(nCheck, nMissing) << strOut;
  EXPECT_LT(nMissing, nOk) << strOut;
  EXPECT_EQ(strOut.find("event window JvxDuiTestWnd", nWindow + 1), std::string::npos)
      << "one window, one event";
  ReadPicture(prefix() / "run" / "pictures" / "window-JvxDuiTestWnd.svg");
  // The layout check's report lies beside the picture.
  EXPECT_EQ("",
            jvxtest::SavedLayoutReport(prefix() / "run" / "pictures" / "window-JvxDuiTestWnd.svg"));

  // Past its steps a window of the class takes its default action.
  m_out.str("");
  duitest::CTestWindow second;
  ASSERT_NE(nullptr, second.CreatePopup());
  EXPECT_EQ(1u, second.ShowModal());
  EXPECT_NE(m_out.str().find("event window JvxDuiTestWnd\n"), std::string::npos) << m_out.str();
  EXPECT_EQ(m_out.str().find("event step"), std::string::npos) << m_out.str();
  ReadPicture(prefix() / "run" / "pictures" / "window-JvxDuiTestWnd-2.svg");
  EXPECT_EQ(
      "", jvxtest::SavedLayoutReport(prefix() / "run" / "pictures" / "window-JvxDuiTestWnd-2.svg"));
}

// A window whose OK refuses with a message box and stays open, as a check that fails does.
class CBoxOnOkWindow : public duitest::CTestWindow {
 public:
  void Notify(DuiLib::TNotifyUI& msg) override {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"btn_ok") {
      MessageBoxW(GetHWND(), u"Refused", u"Question", MB_OK);
      return;
    }
    duitest::CTestWindow::Notify(msg);
  }
};

// A step's line comes before what it caused; "picture NAME" pictures the window as the steps
// before it left it, and prints where.
TEST_F(ScriptCommands, AStepIsToldBeforeWhatItCausedAndAPictureStepSavesTheWindowThen) {
  StartClient(false);
  EXPECT_FALSE(Run("answer window JvxDuiTestWnd picture ../out"));
  ASSERT_TRUE(Run("answer message ok"));
  ASSERT_TRUE(
      Run("answer window JvxDuiTestWnd check chk_password picture checked click btn_ok "
          "click btn_cancel"));
  {
    CBoxOnOkWindow w;
    ASSERT_NE(nullptr, w.CreatePopup());
    EXPECT_EQ(2u, w.ShowModal());
  }
  const std::filesystem::path checked = prefix() / "run" / "pictures" / "checked.svg";
  const std::vector<std::string> vecOrder = {
      "event window JvxDuiTestWnd\n", "event step check chk_password ok\n",
      "event step picture checked ok\npicture " + checked.string() + "\n",
      "event step click btn_ok ok\nevent message \"Question\": Refused -> ok\n",
      "event step click btn_cancel ok\n"};
  const std::string strOut = m_out.str();
  size_t nAt = 0;
  for (const std::string& strWant : vecOrder) {
    const size_t nFound = strOut.find(strWant, nAt);
    ASSERT_NE(nFound, std::string::npos) << strWant << "\nin\n" << strOut;
    nAt = nFound + strWant.size();
  }
  ReadPicture(checked);
  EXPECT_EQ("", jvxtest::SavedLayoutReport(checked));
  // The refusal's box is pictured too.
  const std::filesystem::path box = prefix() / "run" / "pictures" / "messagebox-1.svg";
  EXPECT_NE(strOut.find("picture " + box.string() + "\n"), std::string::npos) << strOut;
  EXPECT_EQ("", jvxtest::SavedLayoutReport(box));
}

// Every window of a class has a picture of its own, whichever "answer window" answered it.
TEST_F(ScriptCommands, ASecondAnswerOfAClassDoesNotOverwriteTheFirstWindowsPicture) {
  StartClient(false);
  const std::filesystem::path pictures = prefix() / "run" / "pictures";
  for (const char* szFile : {"window-JvxDuiTestWnd.svg", "window-JvxDuiTestWnd-2.svg"}) {
    ASSERT_TRUE(Run("answer window JvxDuiTestWnd click btn_ok"));
    duitest::CTestWindow w;
    ASSERT_NE(nullptr, w.CreatePopup());
    EXPECT_EQ(1u, w.ShowModal());
    EXPECT_NE(m_out.str().find("picture " + (pictures / szFile).string() + "\n"), std::string::npos)
        << m_out.str();
    ReadPicture(pictures / szFile);
    EXPECT_EQ("", jvxtest::SavedLayoutReport(pictures / szFile));
  }
}

// A hidden ribbon command is not drawn: it takes no room and shows no greyed face, and the
// picture still says it is there and hidden.
TEST_F(ScriptCommands, AHiddenCommandIsNotDrawn) {
  StartClient();
  ASSERT_TRUE(Run("picture explorer"));
  const std::string svg = ReadPicture(prefix() / "run" / "pictures" / "explorer.svg");
  EXPECT_NE(svg.find("<g class=\"control\" data-id=\"TestBtn_Hidden\" data-visible=\"0\"/>"),
            std::string::npos)
      << svg;
  for (const char* szGrey : {"#f4f4f4", "#a0a0a0"}) {
    EXPECT_EQ(svg.find(szGrey), std::string::npos) << szGrey << "\n" << svg;
  }
}

// The request's window shows its attendees, and a bookmark over several rows is outlined once.
TEST_F(ScriptCommands, TheRequestsPictureShowsItsAttendeesAndEachBookmarkOnce) {
  StartClient(false);
  CComObject<CAppointment>* p = NewMeeting("pictured");
  const std::string strId = std::to_string(p->m_data.nId);
  ASSERT_TRUE(Run("open " + strId));
  ASSERT_TRUE(Run("directory add \"Bea Lindqvist\" bea.lindqvist@example.com"));
  ASSERT_TRUE(Run("recipient " + strId + " \"Bea Lindqvist\" required"));
  ASSERT_TRUE(Run("editor " + strId + " type 0 \"" + std::string(300, 'x') + "\""));
  ASSERT_TRUE(p->Doc().SetBookmark(u"Segment_1", 10, 290));
  ASSERT_TRUE(Run("picture inspector " + strId));
  const std::string svg =
      ReadPicture(prefix() / "run" / "pictures" / ("inspector-" + strId + ".svg"));
  EXPECT_NE(svg.find(">Attendees</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("Bea Lindqvist &lt;bea.lindqvist@example.com&gt;"), std::string::npos) << svg;
  const size_t nMark = svg.find("<g class=\"bookmark\" data-name=\"Segment_1\"");
  ASSERT_NE(nMark, std::string::npos) << svg;
  const std::string strMark = svg.substr(nMark, svg.find("</g>", nMark) - nMark);
  size_t nRects = 0;
  for (size_t at = strMark.find("<rect"); at != std::string::npos;
       at = strMark.find("<rect", at + 1)) {
    ++nRects;
  }
  EXPECT_EQ(1u, nRects) << strMark;
}

// A bookmark's name stands inside the top of the line where it starts, touching neither its
// outline's edges, nor that line's text, nor a collapsed bookmark's bar; the outline's edges
// are clear of the line above and of the span's first character. With the fonts' measures: a 9 px
// name's capitals reach about 7 px above its baseline and its descenders about 2.5 px below it, the
// 12 px body text's about 9.5 px above and 3 px below; a stroke of width w takes w/2 on each side
// of its line.
TEST_F(ScriptCommands, ABookmarksNameTouchesNeitherItsOutlineNorItsBarNorTheTextBelowIt) {
  StartClient(false);
  CComObject<CAppointment>* p = NewMeeting("named");
  const std::string strId = std::to_string(p->m_data.nId);
  ASSERT_TRUE(Run("open " + strId));
  // Two rows of 118 and 12 characters, descenders in the first: the span starts the second, the
  // bar ends it.
  ASSERT_TRUE(Run("editor " + strId + " type 0 \"" + std::string(130, 'g') + "\""));
  ASSERT_TRUE(p->Doc().SetBookmark(u"VerAvBookmark_1", 118, 125));
  ASSERT_TRUE(p->Doc().SetBookmark(u"VerAvBookmarkEnd", 125, 125));
  ASSERT_TRUE(Run("picture inspector " + strId));
  const std::string svg =
      ReadPicture(prefix() / "run" / "pictures" / ("inspector-" + strId + ".svg"));
  // The number of the attribute NAME in the element that starts at AT.
  auto attr = [&](size_t at, const std::string& name) {
    const size_t end = svg.find('>', at);
    const size_t a = svg.find(" " + name + "=\"", at);
    return a == std::string::npos || a > end ? -1000.0 : std::stod(svg.substr(a + name.size() + 3));
  };
  std::vector<double> vecBaselines;  // the body's rows
  double dTextLeft = 0;              // where they start
  for (size_t at = svg.find("<text class=\"body\""); at != std::string::npos;
       at = svg.find("<text class=\"body\"", at + 1)) {
    vecBaselines.push_back(attr(at, "y"));
    dTextLeft = attr(at, "x");
  }
  ASSERT_EQ(vecBaselines.size(), 2u) << svg;
  const size_t nSpan = svg.find("<g class=\"bookmark\" data-name=\"VerAvBookmark_1\"");
  const size_t nEnd = svg.find("<g class=\"bookmark\" data-name=\"VerAvBookmarkEnd\"");
  ASSERT_NE(nSpan, std::string::npos) << svg;
  ASSERT_NE(nEnd, std::string::npos) << svg;
  const size_t nOutline = svg.find("<rect", nSpan);
  const size_t nSpanName = svg.find("<text", nSpan);
  const size_t nBar = svg.find("<line", nEnd);
  const size_t nEndName = svg.find("<text", nEnd);
  ASSERT_LT(nOutline, nSpanName) << svg;
  ASSERT_LT(nBar, nEndName) << svg;
  const double dTop = attr(nOutline, "y");
  for (const size_t nName : {nSpanName, nEndName}) {
    const double dName = attr(nName, "y");
    EXPECT_GE((dName - 7.0) - (dTop + 0.5), 1.0) << "the outline's top edge\n" << svg;
    EXPECT_GE((vecBaselines[1] - 9.5) - (dName + 2.5), 1.0) << "the text below\n" << svg;
  }
  EXPECT_GE((dTop - 0.5) - (vecBaselines[0] + 3.0), 1.0) << "the line above\n" << svg;
  const double dLeft = attr(nOutline, "x");
  EXPECT_GE(dTextLeft - (dLeft + 0.5), 1.0) << "the span's first character\n" << svg;
  EXPECT_GE(attr(nSpanName, "x") - (dLeft + 0.5), 1.0) << "the outline's left edge\n" << svg;
  EXPECT_GE(attr(nEndName, "x") - (attr(nBar, "x1") + 1.0), 1.0) << "the bar\n" << svg;
  EXPECT_GE(attr(nEndName, "x") - (dLeft + attr(nOutline, "width") + 0.5), 1.0)
      << "the right edge of the outline that ends at the bar\n"
      << svg;
}

// Without an id a wait is on the active item: the one whose window opened last.
TEST_F(ScriptCommands, AWaitWithoutAnIdIsOnTheActiveItem) {
  StartClient(false);
  CComObject<CAppointment>* p = NewMeeting("waited on");
  const std::string strId = std::to_string(p->m_data.nId);
  ASSERT_TRUE(Run("open " + strId));
  EXPECT_TRUE(Run("wait 100 until open"));
  EXPECT_FALSE(Run("wait 30 until has toviMeetingKey"));
  ASSERT_TRUE(Run("userprop " + strId + " toviMeetingKey 123456789"));
  EXPECT_TRUE(Run("wait 100 until has toviMeetingKey"));
  ASSERT_TRUE(Run("close " + strId + " discard"));
  EXPECT_TRUE(Run("wait 100 until closed"));
  EXPECT_FALSE(Run("wait 100 until"));
  EXPECT_FALSE(Run("wait 100 until has"));
}

// A bookmark's text as the editor holds it; a name the document does not have fails.
TEST_F(ScriptCommands, EditorBookmarkShowsTheTextInsideIt) {
  StartClient(false);
  CComObject<CAppointment>* p = NewMeeting("marked");
  const std::string strId = std::to_string(p->m_data.nId);
  ASSERT_TRUE(Run("open " + strId));
  ASSERT_TRUE(Run("editor " + strId + " type 0 \"Before. Inside the mark. After.\""));
  ASSERT_TRUE(p->Doc().SetBookmark(u"Segment_1", 8, 23));
  ASSERT_TRUE(p->Doc().SetBookmark(u"Empty", 8, 8));
  m_out.str("");
  ASSERT_TRUE(Run("editor " + strId + " bookmark Segment_1"));
  ASSERT_TRUE(Run("editor active bookmark Empty"));
  EXPECT_EQ("Inside the mark\n\n", m_out.str());
  EXPECT_FALSE(Run("editor " + strId + " bookmark Missing"));
  EXPECT_FALSE(Run("editor " + strId + " bookmark"));
}

// A class answered without steps is only looked at: its window is reported and pictured, and it
// takes its default action as a window nobody drives.
TEST_F(ScriptCommands, AWindowAnsweredWithoutStepsIsOnlyLookedAt) {
  StartClient(false);
  ASSERT_TRUE(Run("answer window JvxDuiTestWnd"));
  duitest::CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  EXPECT_EQ(1u, w.ShowModal());
  const std::string strOut = m_out.str();
  EXPECT_NE(strOut.find("event window JvxDuiTestWnd\n"), std::string::npos) << strOut;
  EXPECT_EQ(strOut.find("event step"), std::string::npos) << strOut;
  ReadPicture(prefix() / "run" / "pictures" / "window-JvxDuiTestWnd.svg");
  EXPECT_EQ("",
            jvxtest::SavedLayoutReport(prefix() / "run" / "pictures" / "window-JvxDuiTestWnd.svg"));
}

// The message clock of one test: virtual while it runs, real again after it.
struct VirtualClockGuard {
  VirtualClockGuard() { jvxwin::UseVirtualClock(true); }
  ~VirtualClockGuard() { jvxwin::UseVirtualClock(false); }
};

// A wait dialog as a request's: its 10 ms tick ends it with IDYES once its work is done, which
// here takes twice as long as a dialog nobody answers is left to itself.
struct SlowWaitDialog {
  int nTicks = 0;
  static constexpr int kEndAfterTicks = static_cast<int>(2 * jvxwin::kDialogPatienceMs / 10);

  static INT_PTR CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_INITDIALOG) {
      SetWindowLongPtrW(h, DWLP_USER, l);
      SetTimer(h, 101, 10, nullptr);
      return TRUE;
    }
    auto* self = reinterpret_cast<SlowWaitDialog*>(GetWindowLongPtrW(h, DWLP_USER));
    if (!self) {
      return FALSE;
    }
    if (msg == WM_TIMER && ++self->nTicks == kEndAfterTicks) {
      EndDialog(h, IDYES);
      return TRUE;
    }
    if (msg == WM_COMMAND) {
      EndDialog(h, LOWORD(w));
      return TRUE;
    }
    return FALSE;
  }
};

struct WaitDialogAnswerCase {
  const char* szAnswer;
  INT_PTR nEnd;          // how the dialog ended
  bool bTakenByDefault;  // it took its default button (Cancel) for the user
};

std::ostream& operator<<(std::ostream& os, const WaitDialogAnswerCase& c) {
  return os << c.szAnswer;
}

// A user who waits ("wait" last) lets a slow wait dialog run until it ends itself; one who only
// looks leaves it to itself, and it takes its Cancel before its work is done.
TEST_F(ScriptCommands, AWaitDialogAnsweredWithWaitRunsUntilItEndsItself) {
  StartClient(false);
  const VirtualClockGuard clock;
  const std::u16string strPackage = jvxwin::Utf8ToUtf16(KOPRC_PACKAGE);
  HMODULE hRes = LoadLibraryExW(strPackage.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(nullptr, hRes);
  const WaitDialogAnswerCase kCases[] = {
      {"answer window \"#32770/300\" wait", IDYES, false},
      {"answer window \"#32770/300\"", IDCANCEL, true},
  };
  for (const WaitDialogAnswerCase& c : kCases) {
    ASSERT_TRUE(Run(c.szAnswer)) << c;
    m_out.str("");
    SlowWaitDialog d;
    ::testing::internal::CaptureStderr();
    const INT_PTR nEnd = DialogBoxParamW(hRes, MAKEINTRESOURCEW(300), nullptr,
                                         &SlowWaitDialog::Proc, reinterpret_cast<LPARAM>(&d));
    const std::string strErr = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.nEnd, nEnd) << c;
    EXPECT_EQ(c.bTakenByDefault, strErr.find("nobody answers") != std::string::npos)
        << c << ": " << strErr;
    if (c.bTakenByDefault) {
      EXPECT_LT(d.nTicks, SlowWaitDialog::kEndAfterTicks) << c;
    } else {
      EXPECT_EQ(SlowWaitDialog::kEndAfterTicks, d.nTicks) << c;
    }
    EXPECT_NE(m_out.str().find("event window #32770/300\n"), std::string::npos)
        << c << ": " << m_out.str();
  }
  FreeLibrary(hRes);
  // "wait" before a control is an action, and a control named "wait" stays one.
  EXPECT_FALSE(Run("answer window \"#32770/300\" wait click"));
  EXPECT_TRUE(Run("answer window \"#32770/300\" click wait"));
}

}  // namespace
}  // namespace mailclient::test
