// The invitation segment in the body: segment ids, the word-processor editor on the mail
// client's document model, the plain-text editor, and the body entry that chooses between them.

#include <gtest/gtest.h>
#include <office/word.h>
#include <tinyxml2.h>
#include <win/clipboard.h>
#include <win/memory.h>
#include <win/utf.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

#include "ApptHost.h"
#include "CMeetingStore.h"
#include "CRequestHandler.h"
#include "CScenario.h"
#include "ClientText.h"
#include "ClipboardText.h"
#include "Engine.h"
#include "MailClient.h"
#include "appointment/AppointmentService.h"
#include "body/Body.h"
#include "body/NativeEditor.h"
#include "body/SegmentId.h"
#include "body/WordEditor.h"
#include "bridge/ToviSchedulerProxy.h"
#include "common/JsonText.h"
#include "common/PathApi.h"
#include "common/RegSettings.h"
#include "common/ResourceLoader.h"
#include "global/MeetingInfo.h"

using W = Jvx::CStringT<char16_t>;
using calbridge::CBody;
using calbridge::CNativeEditor;
using calbridge::CWordEditor;
using jvxwin::CComBSTR;
using jvxwin::CComPtr;
using jvxwin::CComQIPtr;

namespace calbridgetest {
namespace {

// A segment input; html is left out when null.
W Seg(const char* szTxt, const char* szHtml = nullptr) {
  Json::Value v(Json::objectValue);
  if (szTxt) {
    v["txt"] = szTxt;
  }
  if (szHtml) {
    v["html"] = szHtml;
  }
  return WriteCompactJsonW(v);
}

Json::Value Parse(const W& s) {
  Json::Value v;
  EXPECT_TRUE(ParseJsonTextW(s, v)) << U8(s);
  return v;
}

[[maybe_unused]] void PutClipboard(const std::u16string& s) {
  ASSERT_EQ(calbridge::CopyTextToClipboard(W(s), nullptr), 1);
}

constexpr const char* kPlain =
    "Join the meeting: https://acme.tovi.example/launch/edl?muid=42\nMeeting ID: 42 000 111\n"
    "Passcode: 9981";
constexpr const char* kPlain2 =
    "Join the meeting: https://acme.tovi.example/launch/edl?muid=43\nMeeting ID: 43 000 222\n"
    "Passcode: 1234";
constexpr const char* kHtml =
    "<html><body><p>Join the meeting: <a href=\"https://acme.tovi.example/launch/edl?muid=42\">"
    "https://acme.tovi.example/launch/edl?muid=42</a></p><p>Meeting ID: 42 000 111</p>"
    "</body></html>";
constexpr const char* kHtml2 =
    "<html><body><p>Join the renamed meeting: https://acme.tovi.example/launch/edl?muid=42</p>"
    "<p>Meeting ID: 42 000 111</p></body></html>";

class BodyTest : public ApptHostTest {
 protected:
  // A meeting whose inspector shows a document with the given body.
  int64_t Meeting(const std::u16string& strBody = u"") {
    const int64_t id = NewItem("meeting", "Body");
    if (!strBody.empty()) {
      EXPECT_EQ(Item(id)->put_Body(CComBSTR(strBody.c_str())), S_OK);
    }
    Run("open " + std::to_string(id));
    return id;
  }
  CComPtr<Word::_Document> Doc(int64_t id) {
    CComPtr<_Inspector> spInsp;
    EXPECT_EQ(Item(id)->GetInspector(&spInsp), S_OK);
    CComPtr<Word::_Document> sp;
    calbridge::GetWordDocument(spInsp, &sp);
    return sp;
  }
  CComPtr<_Inspector> Inspector(int64_t id) {
    CComPtr<_Inspector> spInsp;
    EXPECT_EQ(Item(id)->GetInspector(&spInsp), S_OK);
    return spInsp;
  }
  std::u16string DocText(int64_t id) {
    CComPtr<Word::Range> sp;
    EXPECT_EQ(Doc(id)->get_Content(&sp), S_OK);
    CComBSTR b;
    sp->get_Text(&b);
    return std::u16string(b ? static_cast<const char16_t*>(b) : u"", b.Length());
  }
  std::u16string Body(int64_t id) {
    CComBSTR b;
    EXPECT_EQ(Item(id)->get_Body(&b), S_OK);
    return std::u16string(b ? static_cast<const char16_t*>(b) : u"", b.Length());
  }
  std::string Bookmarks(int64_t id) {
    Run("editor " + std::to_string(id) + " bookmarks");
    return LastOutput();
  }
  // The text of the document between a named bookmark's start and end.
  std::u16string Marked(int64_t id, const std::u16string& strName) {
    CComPtr<Word::Bookmarks> spList;
    EXPECT_EQ(Doc(id)->get_Bookmarks(&spList), S_OK);
    jvxwin::CComVariant v(strName.c_str());
    CComPtr<Word::Bookmark> sp;
    if (FAILED(spList->Item(&v, &sp)) || !sp) {
      return u"<no bookmark>";
    }
    CComPtr<Word::Range> spRange;
    sp->get_Range(&spRange);
    CComBSTR b;
    spRange->get_Text(&b);
    return std::u16string(b ? static_cast<const char16_t*>(b) : u"", b.Length());
  }
  static std::u16string BookmarkOf(const W& strId) {
    return U16(Parse(strId)["bookmark"].asString());
  }
  void Caret(int64_t id, int a, int b) {
    Run("editor " + std::to_string(id) + " caret " + std::to_string(a) + " " + std::to_string(b));
  }
  std::string Escaped(int64_t id) {
    Run("editor " + std::to_string(id) + " text");
    std::string s = LastOutput();
    if (!s.empty() && s.back() == '\n') {
      s.pop_back();
    }
    return s;
  }
  std::vector<std::string> FormatLog(int64_t id) { return mailclient::DocumentFormatLog(Doc(id)); }
  // A file takes the plug-in folder's place, so that no file can be made in it; the folder goes
  // back with UnblockPluginFolder.
  void BlockPluginFolder() {
    char16_t buffer[MAX_PATH] = {};
    ASSERT_GT(GetPluginAppDataPath(u"", buffer), 0);
    m_strPluginFolder = buffer;
    while (m_strPluginFolder.GetCData().back() == u'\\') {
      m_strPluginFolder =
          W(m_strPluginFolder.GetCData().substr(0, m_strPluginFolder.GetLength() - 1));
    }
    m_blocked = std::filesystem::path(jvxwin::NativePath(std::u16string(buffer))).parent_path();
    std::filesystem::rename(m_blocked, m_blocked.string() + ".away");
    { std::ofstream(m_blocked.string()) << "not a folder"; }
    jvxwin::ClearMessageBoxHistory();
  }
  void UnblockPluginFolder() {
    std::filesystem::remove(m_blocked);
    std::filesystem::rename(m_blocked.string() + ".away", m_blocked);
  }
  // The one message of the formatted invitation that could not be written: the folder and why.
  void ExpectToldHtmlNotWritten() {
    const auto history = jvxwin::MessageBoxHistory();
    ASSERT_EQ(history.size(), 1u);
    const W text(history[0].strText.c_str());
    EXPECT_EQ(text, FormatResText(m_pGlobal->GetResourceLoader().GetString(5125), "ss",
                                  m_strPluginFolder.c_str(), u"Not a directory"));
    EXPECT_NE(text.GetCData().find(u"Not a directory"), std::u16string::npos) << U8(text);
    EXPECT_EQ(W(history[0].strCaption.c_str()), m_pGlobal->GetResourceLoader().GetString(5101));
  }
  W m_strPluginFolder;
  std::filesystem::path m_blocked;
  // The temporary HTML files left in the plug-in's folder.
  std::vector<std::string> TempHtmlFiles() {
    char16_t buffer[MAX_PATH] = {};
    std::vector<std::string> out;
    if (GetPluginAppDataPath(u"", buffer) <= 0) {
      return out;
    }
    const std::filesystem::path folder(jvxwin::NativePath(std::u16string(buffer)));
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("VerAvBookmark_", 0) == 0) {
        out.push_back(name);
      }
    }
    return out;
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Segment identity.

TEST(SegmentId, Md5OfUtf16TextMatchesTheRfcVectors) {
  const struct {
    const char* szText;
    const char* szDigest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890"
       "1234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(U8(CWordEditor::GetMD5(U16(c.szText))), c.szDigest) << c.szText;
  }
  // The UTF-8 form is digested: "ä" is the two bytes c3 a4.
  Quelt::MD5 md5;
  md5.Update("\xc3\xa4");
  EXPECT_EQ(U8(CWordEditor::GetMD5(W(u"\u00e4"))), md5.HexDigest());
}

TEST(SegmentId, Md5FinalizesOnceAndFeedsBytesInPieces) {
  Quelt::MD5 md5;
  md5.Update("message ");
  const unsigned char rest[] = {'d', 'i', 'g', 'e', 's', 't'};
  md5.UpdateBytes(rest, sizeof(rest));
  md5.Finalize();
  md5.Finalize();
  EXPECT_EQ(md5.HexDigest(), "f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_EQ(md5.HexDigest(), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(SegmentId, RandomNamesAreKAndFiveUpperCaseHexDigits) {
  const W a = CWordEditor::GetRandomString();
  const W b = CWordEditor::GetRandomString();
  for (const W& s : {a, b}) {
    ASSERT_EQ(s.GetLength(), 6u) << U8(s);
    EXPECT_EQ(s.GetAt(0), u'k');
    for (size_t i = 1; i < 6; ++i) {
      const char16_t ch = s.GetAt(i);
      EXPECT_TRUE((ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'F')) << U8(s);
    }
  }
  EXPECT_NE(a, b);
}

TEST(SegmentId, ChangeTestByDigestAndText) {
  const std::string md5 = U8(CWordEditor::GetMD5(W(u"<p>x</p>")));
  std::string upper = md5;
  for (char& c : upper) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  const std::string txtMd5 = U8(CWordEditor::GetMD5(W(u"Join")));
  const struct {
    const char* szInput;
    std::string strId;
    int nChanged;
  } cases[] = {
      {R"({"html":"<p>x</p>"})", R"({"htmlMd5":")" + md5 + R"("})", 0},
      {R"({"html":"<p>x</p>"})", R"({"htmlMd5":")" + upper + R"("})", 0},  // case-blind
      {R"({"html":"<p>y</p>"})", R"({"htmlMd5":")" + md5 + R"("})", 1},
      {R"({"html":"<p>x</p>"})", R"({"txt":"Join"})", 1},  // no htmlMd5: changed
      {R"({"html":"<p>x</p>","txt":"Join"})", R"({"txtMd5":")" + txtMd5 + R"("})", 1},
      {R"({})", R"({"txt":"Join"})", 1},  // no txt: changed
      {R"({"txt":"Join"})", R"({"txtMd5":")" + txtMd5 + R"("})", 0},
      {R"({"txt":"Join!"})", R"({"txtMd5":")" + txtMd5 + R"("})", 1},
      {R"({"txt":"JOIN"})", R"({"txt":"join"})", 0},  // the plain form: text, case-blind
      {R"({"txt":"Join"})", R"({"txt":"Leave"})", 1},
      {R"({"txt":"Join"})", R"([1,2])", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CWordEditor::IsSegmentChanged(Parse(U16(c.szInput)), Parse(U16(c.strId))), c.nChanged)
        << c.szInput << " against " << c.strId;
  }
}

TEST(SegmentId, TheWordFormFollowsThePresenceOfHtml) {
  const struct {
    const char16_t* szInput;
    const char* szId;
  } cases[] = {
      {u"{}",
       "{\"bookmark\":\"VerAvBookmark_kABCDE\",\"category\":\"plainText\",\"pattern\":[],"
       "\"txt\":null,\"txtMd5\":\"d41d8cd98f00b204e9800998ecf8427e\",\"type\":\"bookmark\"}\n"},
      {u"{\"txt\":\"abc\"}",
       "{\"bookmark\":\"VerAvBookmark_kABCDE\",\"category\":\"plainText\",\"pattern\":[],"
       "\"txt\":\"abc\",\"txtMd5\":\"900150983cd24fb0d6963f7d28e17f72\",\"type\":"
       "\"bookmark\"}\n"},
      // An empty "html" is written as text but named by its HTML.
      {u"{\"html\":\"\",\"txt\":\"abc\"}",
       "{\"bookmark\":\"VerAvBookmark_kABCDE\",\"category\":\"html\",\"html\":\"\","
       "\"htmlMd5\":\"d41d8cd98f00b204e9800998ecf8427e\",\"pattern\":[],\"type\":"
       "\"bookmark\"}\n"},
  };
  for (const auto& c : cases) {
    CWordEditor editor(nullptr);
    editor.IsInviteChanged(W(c.szInput));  // keeps the parsed input
    ASSERT_EQ(editor.GenerateID(W(u"VerAvBookmark_kABCDE")), 1);
    W id;
    ASSERT_EQ(editor.GetID(id), 1);
    EXPECT_EQ(U8(id), c.szId);
    EXPECT_EQ(editor.GetBookmarkName(), W(u"VerAvBookmark_kABCDE"));
  }
  // An id that does not parse keeps the one before; a plain-text id names no bookmark.
  CWordEditor editor(nullptr);
  EXPECT_EQ(editor.ParseID(W(u"{\"bookmark\":\"VerAvBookmark_k00001\"}")), 1);
  EXPECT_EQ(editor.ParseID(W(u"{broken")), 0);
  EXPECT_EQ(editor.GetBookmarkName(), W(u"VerAvBookmark_k00001"));
  EXPECT_EQ(editor.ParseID(W(u"{\"txt\":\"Join\"}")), 1);
  EXPECT_TRUE(editor.GetBookmarkName().IsEmpty());
  EXPECT_EQ(editor.Init(W(u"{\"txt\":\"Join\"}")), 0);
}

// An id that escapes half a surrogate pair (no text of ours holds one) does not parse, so the
// editor never hands out an id that reads back other than it came; whole pairs and text outside
// ASCII go round unchanged.
TEST(WordEditorId, HalfASurrogatePairDoesNotParseAndWholeTextGoesRound) {
  CWordEditor editor(nullptr);
  ASSERT_EQ(editor.ParseID(W(u"{\"bookmark\":\"VerAvBookmark_k00001\"}")), 1);
  for (const char16_t* szId : {u"{\"\\uDFAA\":0}", u"{\"bookmark\":\"a\\uDC00\"}"}) {
    EXPECT_EQ(editor.ParseID(W(szId)), 0) << U8(W(szId));
    EXPECT_EQ(editor.GetBookmarkName(), W(u"VerAvBookmark_k00001"));
  }
  ASSERT_EQ(editor.ParseID(W(u"{\"\\uD83D\\uDE00\":0,\"bookmark\":\"caf\u00e9\"}")), 1);
  W id;
  ASSERT_EQ(editor.GetID(id), 1);
  EXPECT_EQ(U8(id), "{\"bookmark\":\"caf\xC3\xA9\",\"\xF0\x9F\x98\x80\":0}\n");
  EXPECT_EQ(editor.GetBookmarkName(), W(u"caf\u00e9"));
}

TEST(SegmentId, PlainTextFormHoldsTheTextWithAFinalLineFeed) {
  CNativeEditor editor(nullptr);
  ASSERT_EQ(editor.GenerateID(W(u"Join\r\nBye")), 1);
  W id;
  ASSERT_EQ(editor.GetID(id), 1);
  EXPECT_EQ(U8(id), "{\"txt\":\"Join\\r\\nBye\"}\n");
  W text;
  ASSERT_EQ(CNativeEditor::ParseID(id, text), 1);
  EXPECT_EQ(text, W(u"Join\r\nBye"));
  EXPECT_EQ(CNativeEditor::ParseID(W(u"{not json"), text), 0);
  ASSERT_EQ(CNativeEditor::ParseID(W(u"{\"bookmark\":\"VerAvBookmark_k00000\"}"), text), 1);
  EXPECT_TRUE(text.IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// The word-processor editor.

using WordEditorTest = BodyTest;

// Where a write at the caret lands: at a line start, never inside a word, and never before the
// text (an empty body, a caret past its end).
TEST(WordEditorWritePoint, LandsOnALineStartOrEndAndStaysInsideTheText) {
  const struct {
    LONG nCaret;
    const char16_t* szContent;
    LONG nExpected;
  } kCases[] = {
      {0, u"Agenda", 0}, {1, u"Agenda", 0},     {5, u"", 0},        {11, u"Agenda: budget", 0},
      {3, u"ab\rcd", 3}, {4, u"ab\rcd\ref", 5}, {99, u"ab\rcd", 3}, {99, u"ab\rcd\r", 6},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.nExpected, CWordEditor::WritePoint(c.nCaret, W(c.szContent)))
        << c.nCaret << " in \"" << jvxwin::Utf16ToUtf8(c.szContent) << "\"";
  }
}

TEST_F(WordEditorTest, GeneratedIdsListTheirMembersInByteOrder) {
  const int64_t id = Meeting(u"Agenda");
  CWordEditor editor(Inspector(id));
  ASSERT_EQ(editor.Append(Seg(kPlain), 0), 1);
  W plain;
  ASSERT_EQ(editor.GetID(plain), 1);
  const std::string s = U8(plain);
  ASSERT_EQ(s.back(), '\n');
  size_t at = 0;
  for (const char* szKey :
       {"\"bookmark\":", "\"bookmarkedFromFirstLetter\":true", "\"category\":\"plainText\"",
        "\"pattern\":[]", "\"shownMd5\":", "\"txt\":", "\"txtMd5\":", "\"type\":\"bookmark\""}) {
    const size_t next = s.find(szKey, at);
    ASSERT_NE(next, std::string::npos) << szKey << " in " << s;
    at = next;
  }
  EXPECT_EQ(Parse(plain)["txtMd5"].asString(), U8(CWordEditor::GetMD5(U16(kPlain))));
  EXPECT_EQ(Parse(plain)["txt"].asString(), kPlain);
  EXPECT_EQ(BookmarkOf(plain).rfind(u"VerAvBookmark_k", 0), 0u);

  CWordEditor html(Inspector(id));
  ASSERT_EQ(html.Append(Seg(kPlain, kHtml), 0), 1);
  W htmlId;
  ASSERT_EQ(html.GetID(htmlId), 1);
  const std::string h = U8(htmlId);
  at = 0;
  for (const char* szKey : {"\"bookmark\":", "\"category\":\"html\"", "\"html\":", "\"htmlMd5\":",
                            "\"pattern\":[]", "\"shownMd5\":", "\"type\":\"bookmark\"}\n"}) {
    const size_t next = h.find(szKey, at);
    ASSERT_NE(next, std::string::npos) << szKey << " in " << h;
    at = next;
  }
  EXPECT_FALSE(Parse(htmlId).isMember("txt"));
  EXPECT_EQ(Parse(htmlId)["htmlMd5"].asString(), U8(CWordEditor::GetMD5(U16(kHtml))));
  // The digest of the text the document shows between the bookmarks, as written.
  EXPECT_EQ(Parse(htmlId)["shownMd5"].asString(),
            U8(CWordEditor::GetMD5(Marked(id, BookmarkOf(htmlId)))));
}

// The document after kHtml was written, the line breaks shown as \r.
#define HTML_TEXT \
  "Join the meeting: https://acme.tovi.example/launch/edl?muid=42\\rMeeting ID: 42 000 111"
constexpr const char* kHtmlAtCaret = "Agenda\\r" HTML_TEXT "\\rNotes";
constexpr const char* kHtmlAtTop = HTML_TEXT "\\rAgenda\\rNotes";
constexpr const char* kHtmlPlain = HTML_TEXT;
#undef HTML_TEXT

TEST_F(WordEditorTest, WritingPlacesAndBookmarksTheSegment) {
  struct Case {
    const char* szName;
    bool bNoWindow;
    int nCaret;  // -1: leave the insertion point where it is
    bool bHead;
    bool bHtml;
    const char* szText;       // the document afterwards
    const char* szBookmarks;  // the editor's bookmark listing, the random name as N
  } cases[] = {
      {"html at the insertion point", false, 6, false, true, kHtmlAtCaret,
       "N 7-92\nVerAvBookmarkEnd 92-92\n"},
      {"html at the top", false, 6, true, true, kHtmlAtTop, "N 0-85\nVerAvBookmarkEnd 85-85\n"},
      // Without a window the insertion point is the end, inside the last line: the invitation
      // goes above that line, which a removal then gives back as it was.
      {"html without windows", true, -1, false, true, kHtmlAtCaret,
       "N 7-92\nVerAvBookmarkEnd 92-92\n"},
      {"plain text at the very top, on a line of its own", false, 0, false, false,
       "Join the meeting: https://acme.tovi.example/launch/edl?muid=42\\rMeeting ID: 42 000 "
       "111\\rPasscode: 9981\\rAgenda\\rNotes",
       "N 0-100\nVerAvBookmarkEnd 100-100\n"},
      {"plain text after the insertion point", false, 6, false, false,
       "Agenda\\rJoin the meeting: https://acme.tovi.example/launch/edl?muid=42\\rMeeting ID: 42 "
       "000 111\\rPasscode: 9981\\rNotes",
       "N 7-107\nVerAvBookmarkEnd 107-107\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    m_pClient->Core().m_bNoEditorWindow = c.bNoWindow;
    const int64_t id = Meeting(u"Agenda\r\nNotes");
    if (c.nCaret >= 0) {
      Caret(id, c.nCaret, c.nCaret);
    }
    CWordEditor editor(Inspector(id));
    const W seg = c.bHtml ? Seg(kPlain, kHtml) : Seg(kPlain);
    ASSERT_EQ(c.bHead ? editor.AppendToHead(seg) : editor.Append(seg, 0), 1);
    W segId;
    ASSERT_EQ(editor.GetID(segId), 1);
    EXPECT_EQ(Escaped(id), c.szText);
    std::string marks = Bookmarks(id);
    const std::string name = U8(W(BookmarkOf(segId)));
    marks.replace(marks.find(name), name.size(), "N");
    EXPECT_EQ(marks, c.szBookmarks);
    // A fresh editor finds it again by the id.
    CWordEditor again(Inspector(id));
    EXPECT_EQ(again.Init(segId), 1);
  }
}

TEST_F(WordEditorTest, TheSegmentIsFoundAfterTheUserTypedAroundAndInsideIt) {
  for (bool bHtml : {true, false}) {
    struct Edit {
      const char* szWhere;
      int nPos;  // from the segment's start; -1 before it, 1000 after the end
    } edits[] = {{"before", -1}, {"inside", 10}, {"after", 1000}};
    for (const Edit& e : edits) {
      SCOPED_TRACE(std::string(bHtml ? "html " : "plain ") + e.szWhere);
      const int64_t id = Meeting(u"Agenda\r\nNotes");
      Caret(id, 6, 6);
      W segId;
      {
        CWordEditor editor(Inspector(id));
        ASSERT_EQ(editor.Append(bHtml ? Seg(kPlain, kHtml) : Seg(kPlain), 0), 1);
        editor.GetID(segId);
      }
      const std::u16string before = Marked(id, BookmarkOf(segId));
      const int nAt =
          e.nPos < 0 ? 2 : (e.nPos == 1000 ? static_cast<int>(DocText(id).size()) : 8 + e.nPos);
      Run("editor " + std::to_string(id) + " type " + std::to_string(nAt) + " \"TYPED\"");
      CWordEditor editor(Inspector(id));
      ASSERT_EQ(editor.Init(segId), 1);
      const std::u16string after = Marked(id, BookmarkOf(segId));
      if (e.nPos == 10) {
        EXPECT_NE(after.find(u"TYPED"), std::u16string::npos);
        EXPECT_EQ(after.size(), before.size() + 5);
      } else {
        EXPECT_EQ(after, before);
      }
    }
  }
}

// On the invitation's first line: text typed at its start stays the user's, text typed right
// after its first character is inside it. The invitation starts at 7, after "Agenda\r".
TEST_F(WordEditorTest, TextTypedOnTheFirstLineIsTheUsersAtItsStartAndInsideAfterItsFirstLetter) {
  const std::u16string kFirstLine =
      u"Join the meeting: https://acme.tovi.example/launch/edl?muid=42";
  struct Row {
    const char* szName;
    bool bHtml;
    int nAt;
    const char* szCopied;   // how the copied invitation starts
    const char* szRemoved;  // the document after the invitation's removal
  } rows[] = {
      {"html, at the line start", true, 7, "Join the meeting", "Agenda\\rTYPED\\rNotes"},
      {"html, after the first letter", true, 8, "JTYPEDoin the meeting", "Agenda\\rNotes"},
      {"plain, at the line start", false, 7, "Join the meeting", "Agenda\\rTYPED\\rNotes"},
      {"plain, after the first letter", false, 8, "JTYPEDoin the meeting", "Agenda\\rNotes"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.szName);
    const int64_t id = Meeting(u"Agenda\r\nNotes");
    Caret(id, 6, 6);
    const W seg = r.bHtml ? Seg(kPlain, kHtml) : Seg(kPlain);
    W segId;
    {
      CWordEditor editor(Inspector(id));
      ASSERT_EQ(editor.Append(seg, 0), 1);
      editor.GetID(segId);
    }
    ASSERT_EQ(DocText(id).substr(7, kFirstLine.size()), kFirstLine);
    Run("editor " + std::to_string(id) + " type " + std::to_string(r.nAt) + " \"TYPED\"");
    const bool bInside = r.nAt > 7;
    {
      CWordEditor editor(Inspector(id));
      ASSERT_EQ(editor.Init(segId), 1);
      EXPECT_EQ(editor.IsEditedByHand(), bInside ? 1 : 0);
      EXPECT_EQ(editor.IsInviteChanged(seg), 0);  // the same invitation replaces nothing
      ASSERT_EQ(editor.CopyToviSegmentToClipboard(segId), 1);
      EXPECT_EQ(U8(W(ClipboardText())).rfind(r.szCopied, 0), 0u) << U8(W(ClipboardText()));
    }
    CWordEditor editor(Inspector(id));
    ASSERT_EQ(editor.Init(segId), 1);
    ASSERT_EQ(editor.Remove(), 1);
    EXPECT_EQ(Escaped(id), r.szRemoved);
  }
}

// An id kept before its bookmark started at the first letter has none of its own members: its
// bookmark starts one after that letter, and the lookup takes that letter back.
TEST_F(WordEditorTest, AnEarlierPlainIdIsFoundWithItsFirstLetter) {
  const int64_t id = Meeting(u"Agenda\r\nNotes");
  Caret(id, 6, 6);
  W segId;
  {
    CWordEditor editor(Inspector(id));
    ASSERT_EQ(editor.Append(Seg(kPlain), 0), 1);
    editor.GetID(segId);
  }
  Json::Value old = Parse(segId);
  ASSERT_TRUE(old.isMember(CWordEditor::kFromFirstLetter));
  old.removeMember(CWordEditor::kFromFirstLetter);
  const W oldId(U16(Json::writeString(Json::StreamWriterBuilder(), old)));
  CComPtr<Word::Range> spContent;
  ASSERT_EQ(Doc(id)->get_Content(&spContent), S_OK);
  const LONG nEnd = 7 + static_cast<LONG>(U16(kPlain).size());
  {
    CWordEditor editor(Inspector(id));
    ASSERT_EQ(editor.AddBookmark(spContent, BookmarkOf(oldId).c_str(), 8, nEnd), 1);
  }
  ASSERT_EQ(Marked(id, BookmarkOf(oldId)).substr(0, 3), u"oin");
  CWordEditor editor(Inspector(id));
  ASSERT_EQ(editor.Init(oldId), 1);
  EXPECT_EQ(editor.IsInviteChanged(Seg(kPlain)), 0);
  ASSERT_EQ(editor.CopyToviSegmentToClipboard(oldId), 1);
  EXPECT_EQ(U8(W(ClipboardText())).rfind("Join the meeting", 0), 0u) << U8(W(ClipboardText()));
  ASSERT_EQ(editor.Remove(), 1);
  EXPECT_EQ(Escaped(id), "Agenda\\rNotes");
}

TEST_F(WordEditorTest, ASegmentCutDownToTwentyCharactersIsLost) {
  for (int nKeep : {20, 21}) {
    const int64_t id = Meeting();
    W segId;
    {
      CWordEditor editor(Inspector(id));
      ASSERT_EQ(editor.Append(Seg(kPlain, kHtml), 0), 1);
      editor.GetID(segId);
    }
    // The HTML segment starts at 0 in an empty body; keep its first nKeep characters.
    const int nEnd = static_cast<int>(Marked(id, BookmarkOf(segId)).size());
    Run("editor " + std::to_string(id) + " erase " + std::to_string(nKeep) + " " +
        std::to_string(nEnd));
    CWordEditor editor(Inspector(id));
    EXPECT_EQ(editor.Init(segId), nKeep == 21 ? 1 : 0) << nKeep;
  }
}

TEST_F(WordEditorTest, UpdatesKeepTheBookmarkAndSkipAnUnchangedInvitation) {
  const int64_t id = Meeting(u"Agenda");
  W segId;
  {
    CWordEditor editor(Inspector(id));
    ASSERT_EQ(editor.Append(Seg(kPlain, kHtml), 0), 1);
    editor.GetID(segId);
  }
  const std::string text = Escaped(id);
  {
    CWordEditor editor(Inspector(id));
    ASSERT_EQ(editor.Init(segId), 1);
    int nRewrite = 0;
    EXPECT_EQ(editor.Update(Seg(kPlain, kHtml), nRewrite), 0);  // the same digest
    EXPECT_EQ(nRewrite, 0);
    EXPECT_EQ(Escaped(id), text);
  }
  CWordEditor editor(Inspector(id));
  ASSERT_EQ(editor.Init(segId), 1);
  int nRewrite = 0;
  ASSERT_EQ(editor.Update(Seg(kPlain, kHtml2), nRewrite), 1);
  W newId;
  ASSERT_EQ(editor.GetID(newId), 1);
  Json::Value a = Parse(segId), b = Parse(newId);
  EXPECT_EQ(b["html"].asString(), kHtml2);
  EXPECT_EQ(b["htmlMd5"].asString(), U8(CWordEditor::GetMD5(U16(kHtml2))));
  for (const char* szMember : {"html", "htmlMd5", CWordEditor::kShownDigest}) {
    a.removeMember(szMember);
    b.removeMember(szMember);
  }
  EXPECT_EQ(a, b);  // the bookmark name among the rest
  const std::u16string shown =
      u"Join the renamed meeting: https://acme.tovi.example/launch/edl?muid=42\r"
      u"Meeting ID: 42 000 111";
  EXPECT_EQ(Marked(id, BookmarkOf(newId)), shown);
  EXPECT_EQ(Parse(newId)[CWordEditor::kShownDigest].asString(), U8(CWordEditor::GetMD5(shown)));
  EXPECT_NE(Escaped(id).find("Agenda"), std::string::npos);
}

TEST_F(WordEditorTest, PlainSegmentsKeepTrailingBreaksOutsideAndUpdateInPlace) {
  const int64_t id = Meeting(u"Agenda\r\nNotes");
  Caret(id, 6, 6);
  W segId;
  {
    CWordEditor editor(Inspector(id));
    ASSERT_EQ(editor.Append(Seg("\n\nJoin the meeting: https://x.example/j/1\nBye\n\n"), 0), 1);
    editor.GetID(segId);
  }
  // The bookmark starts at the first printable character and ends at the last one.
  EXPECT_EQ(Marked(id, BookmarkOf(segId)), u"Join the meeting: https://x.example/j/1\rBye");
  CWordEditor editor(Inspector(id));
  ASSERT_EQ(editor.Init(segId), 1);
  int nRewrite = 0;
  ASSERT_EQ(editor.Update(Seg("Join the meeting: https://x.example/j/2\nSee you"), nRewrite), 1);
  W newId;
  editor.GetID(newId);
  EXPECT_EQ(BookmarkOf(newId), BookmarkOf(segId));
  EXPECT_EQ(Escaped(id),
            "Agenda\\r\\r\\rJoin the meeting: https://x.example/j/2\\rSee you\\r\\r\\rNotes");
}

TEST_F(WordEditorTest, RemovalTakesTheSegmentAndOneLineBreakBesideIt) {
  for (bool bHtml : {true, false}) {
    SCOPED_TRACE(bHtml ? "html" : "plain");
    const int64_t id = Meeting(u"Agenda\r\nNotes");
    Caret(id, 6, 6);
    W segId;
    {
      CWordEditor editor(Inspector(id));
      ASSERT_EQ(editor.Append(bHtml ? Seg(kPlain, kHtml) : Seg(kPlain), 0), 1);
      editor.GetID(segId);
    }
    CWordEditor editor(Inspector(id));
    ASSERT_EQ(editor.Init(segId), 1);
    ASSERT_EQ(editor.Remove(), 1);
    // On lines of its own, the line break before it goes with it.
    EXPECT_EQ(Escaped(id), "Agenda\\rNotes");
    EXPECT_EQ(Bookmarks(id), "");
    EXPECT_EQ(editor.Init(segId), 0);
  }
}

TEST_F(WordEditorTest, RemoveBookmarkTakesTheSharedEndBookmarkAndEraseTakesAll) {
  const int64_t id = Meeting(u"Agenda\r\nNotes of the week");
  Run("editor " + std::to_string(id) + " caret 0 0");
  CComPtr<Word::Range> spContent;
  ASSERT_EQ(Doc(id)->get_Content(&spContent), S_OK);
  CWordEditor editor(Inspector(id));
  ASSERT_EQ(editor.AddBookmark(spContent, u"VerAvBookmark_kAAAAA", 0, 6), 1);
  ASSERT_EQ(editor.AddBookmark(spContent, u"VerAvBookmark_kBBBBB", 7, 12), 1);
  CComPtr<Word::Bookmarks> spList;
  Doc(id)->get_Bookmarks(&spList);
  CComPtr<Word::Bookmark> spOther;
  ASSERT_EQ(spList->Add(CComBSTR(u"OtherProgram"), nullptr, &spOther), S_OK);
  EXPECT_EQ(Bookmarks(id),
            "VerAvBookmark_kAAAAA 0-6\nOtherProgram 0-24\nVerAvBookmark_kBBBBB 7-12\n"
            "VerAvBookmarkEnd 12-12\n");
  ASSERT_EQ(editor.RemoveBookmark(W(u"VerAvBookmark_kAAAAA")), 1);
  EXPECT_EQ(Bookmarks(id), "OtherProgram 0-24\nVerAvBookmark_kBBBBB 7-12\n");
  editor.EraseAllContent();
  EXPECT_EQ(Bookmarks(id), "");
  EXPECT_EQ(Escaped(id), "");
}

TEST_F(WordEditorTest, APlainWriteAfterErasingTakesTheSavedFormat) {
  for (int nFlag : {0, 1}) {
    SCOPED_TRACE(nFlag);
    const int64_t id = Meeting(u"Agenda\r\nNotes");
    CWordEditor editor(Inspector(id));
    editor.EraseAllContent();
    ASSERT_EQ(editor.Append(Seg(kPlain), nFlag), 1);
    std::string log;
    for (const std::string& line : FormatLog(id)) {
      log += line + "\n";
    }
    const std::string expected = std::string(nFlag ? "style -1 0-100\n" : "") +
                                 "highlight 0 0-100\nfont "
                                 "Calibri 0-100\nparagraph 0 0-100\nremovenumbers 0-100\n";
    EXPECT_EQ(log, expected);
  }
}

TEST_F(WordEditorTest, TheTopInsertionBookmarksOnlyTheInsertedText) {
  const int64_t id = Meeting(u"Agenda\r\nNotes");
  Caret(id, 7, 12);  // "Notes" selected
  CWordEditor editor(Inspector(id));
  ASSERT_EQ(editor.AppendToHead(Seg(kPlain)), 1);
  W segId;
  editor.GetID(segId);
  // As every plain write, the bookmark starts at the first printable character.
  EXPECT_EQ(Marked(id, BookmarkOf(segId)),
            u"Join the meeting: https://acme.tovi.example/launch/edl?muid=42\rMeeting ID: 42 000 "
            u"111\rPasscode: 9981");
  // The user's text follows on a line of its own.
  EXPECT_EQ(DocText(id).substr(100), u"\rAgenda\rNotes");
}

TEST_F(WordEditorTest, CopiesReachTheClipboard) {
  const int64_t id = Meeting(u"Agenda");
  W segId;
  {
    CWordEditor editor(Inspector(id));
    ASSERT_EQ(editor.Append(Seg(kPlain), 0), 1);
    editor.GetID(segId);
  }
  CWordEditor editor(Inspector(id));
  ASSERT_EQ(editor.CopyToviSegmentToClipboard(segId), 1);
  EXPECT_EQ(ClipboardText(),
            u"Join the meeting: https://acme.tovi.example/launch/edl?muid=42\rMeeting ID: 42 000 "
            u"111\rPasscode: 9981");
  // Gone: the whole body instead.
  Run("editor " + std::to_string(id) + " erase 0 85");
  ASSERT_EQ(editor.CopyToviSegmentToClipboard(segId), 1);
  EXPECT_EQ(ClipboardText(), DocText(id));
  ASSERT_EQ(editor.CopyAllContentToClipboard(), 1);
  EXPECT_EQ(ClipboardText(), DocText(id));
}

TEST_F(WordEditorTest, TheTemporaryHtmlFileIsGoneOnEveryPath) {
  const int64_t id = Meeting(u"Agenda");
  {
    CWordEditor editor(Inspector(id));
    ASSERT_EQ(editor.Append(Seg(kPlain, kHtml), 0), 1);  // InsertFile found the file
  }
  EXPECT_TRUE(TempHtmlFiles().empty());
  // A plug-in folder that cannot be made: the invitation goes in as its text, and its id asks
  // the next update for the formatted one.
  const int64_t other = Meeting(u"Agenda");
  BlockPluginFolder();
  {
    CWordEditor editor(Inspector(other));
    EXPECT_EQ(editor.Append(Seg(kPlain, kHtml2), 0), 1);
    W segId;
    ASSERT_NE(editor.GetID(segId), 0);
    EXPECT_EQ(Parse(segId)["category"].asString(), "plainText");
  }
  UnblockPluginFolder();
  EXPECT_NE(DocText(other).find(u"Passcode: 9981"), std::u16string::npos) << U8(DocText(other));
  ExpectToldHtmlNotWritten();
  EXPECT_TRUE(TempHtmlFiles().empty());
}

// The plug-in folder's disk full: the invitation goes in as its text and the message names the
// folder and the full disk as the cause.
TEST_F(WordEditorTest, AFullDiskIsToldAsTheCauseOfThePlainInvitation) {
  const int64_t id = Meeting(u"Agenda");
  char16_t buffer[MAX_PATH] = {};
  ASSERT_GT(GetPluginAppDataPath(u"", buffer), 0);
  std::u16string strFolder = buffer;
  while (strFolder.size() > 1 && strFolder.back() == u'\\') {
    strFolder.pop_back();
  }
  struct CFullDisk {
    explicit CFullDisk(const std::string& strFolder) {
      setenv("JVX_FULL_DISK", strFolder.c_str(), 1);
    }
    ~CFullDisk() { unsetenv("JVX_FULL_DISK"); }
  };
  jvxwin::ClearMessageBoxHistory();
  {
    const CFullDisk full(jvxwin::NativePath(strFolder));
    CWordEditor editor(Inspector(id));
    EXPECT_EQ(editor.Append(Seg(kPlain, kHtml2), 0), 1);
  }
  EXPECT_NE(DocText(id).find(u"Passcode: 9981"), std::u16string::npos) << U8(DocText(id));
  const auto history = jvxwin::MessageBoxHistory();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(W(history[0].strText.c_str()),
            FormatResText(m_pGlobal->GetResourceLoader().GetString(5125), "ss", strFolder.c_str(),
                          u"No space left on device"));
  EXPECT_TRUE(TempHtmlFiles().empty());
}

// ---------------------------------------------------------------------------------------------
// Foreign segments: the web add-in's and the Mac plug-in's.

class ForeignSegmentTest : public BodyTest {
 protected:
  // "Intro", a line break, the foreign text framed by two bookmarks, then "\rTail".
  int64_t Framed(const char16_t* szBegin, const char16_t* szEnd) {
    const int64_t id = Meeting(u"Intro\r\nForeign invitation of the other tool\r\nTail");
    CComPtr<Word::Bookmarks> spList;
    EXPECT_EQ(Doc(id)->get_Bookmarks(&spList), S_OK);
    auto add = [&](const char16_t* szName, LONG a, LONG b) {
      CComPtr<Word::Bookmark> sp;
      ASSERT_EQ(spList->Add(CComBSTR(szName), nullptr, &sp), S_OK);
      sp->put_Start(a);
      sp->put_End(b);
    };
    add(szBegin, 6, 6);
    add(szEnd, 42, 42);  // the foreign text is 6..42
    return id;
  }
};

TEST_F(ForeignSegmentTest, WebAddInMarkersMatchAsWordsAndMacMarkersByName) {
  const struct {
    const char16_t* szBegin;
    const char16_t* szEnd;
    int nWeb;
    int nMac;
  } cases[] = {
      {u"kBegin", u"kEnd", 1, 0},
      {u"x_kBegin_1", u"AkEndB", 1, 0},
      {u"MacQvBookmarkBegin", u"MacQvBookmarkEnd", 1, 1},  // the Mac names hold the words too
      {u"MacQvBookmarkBeginX", u"MacQvBookmarkEnd", 1, 0},
      {u"kbegin", u"kend", 0, 0},  // case counts
      {u"kBegin", u"Other", 0, 0},
  };
  for (const auto& c : cases) {
    const int64_t id = Framed(c.szBegin, c.szEnd);
    CWordEditor editor(Inspector(id));
    EXPECT_EQ(editor.CanIdentifyWebAddinMacPluginBody(1), c.nWeb) << U8(W(c.szBegin));
    EXPECT_EQ(editor.CanIdentifyWebAddinMacPluginBody(0), c.nMac) << U8(W(c.szBegin));
  }
}

TEST_F(ForeignSegmentTest, ReplacementKeepsTheFollowingCharacterForHtmlOnly) {
  for (bool bHtml : {true, false}) {
    SCOPED_TRACE(bHtml ? "html" : "plain");
    const int64_t id = Framed(u"web_kBegin", u"web_kEnd");
    // The other tool's markers go too.
    CComPtr<Word::Bookmarks> spList;
    Doc(id)->get_Bookmarks(&spList);
    CComPtr<Word::Bookmark> sp;
    ASSERT_EQ(spList->Add(CComBSTR(u"MacQvBookmarkBegin"), nullptr, &sp), S_OK);
    sp->put_Start(6);  // also a web add-in begin by its name: at the same place
    sp->put_End(6);
    CWordEditor editor(Inspector(id));
    ASSERT_EQ(editor.UpdateAddInOrMacMeetingBody(bHtml ? Seg(kPlain, kHtml) : Seg(kPlain), 1), 1);
    W segId;
    ASSERT_EQ(editor.GetID(segId), 1);
    const std::string text = Escaped(id);
    if (bHtml) {
      // The "\r" after the foreign text stands right after the new segment.
      EXPECT_EQ(text, std::string("Intro\\r") + kHtmlPlain + "\\rTail");
    } else {
      // The plain text replaces the foreign text alone, whose following "\r" stays.
      EXPECT_EQ(text,
                "Intro\\rJoin the meeting: https://acme.tovi.example/launch/edl?muid=42\\r"
                "Meeting ID: 42 000 111\\rPasscode: 9981\\rTail");
    }
    const std::string marks = Bookmarks(id);
    EXPECT_EQ(marks.find("kBegin"), std::string::npos) << marks;
    EXPECT_EQ(marks.find("Mac"), std::string::npos) << marks;
    EXPECT_NE(marks.find(U8(W(BookmarkOf(segId)))), std::string::npos) << marks;
    CWordEditor again(Inspector(id));
    EXPECT_EQ(again.Init(segId), 1);
  }
}

TEST_F(ForeignSegmentTest, ReplacingTheMacSegmentDeletesTheWebAddInMarkersToo) {
  const int64_t id = Framed(u"MacQvBookmarkBegin", u"MacQvBookmarkEnd");
  CComPtr<Word::Bookmarks> spList;
  Doc(id)->get_Bookmarks(&spList);
  CComPtr<Word::Bookmark> sp;
  ASSERT_EQ(spList->Add(CComBSTR(u"old_kBegin"), nullptr, &sp), S_OK);
  CWordEditor editor(Inspector(id));
  ASSERT_EQ(editor.UpdateAddInOrMacMeetingBody(Seg(kPlain), 0), 1);
  const std::string marks = Bookmarks(id);
  EXPECT_EQ(marks.find("kBegin"), std::string::npos) << marks;
  EXPECT_EQ(marks.find("Mac"), std::string::npos) << marks;
  EXPECT_EQ(DocText(id).substr(0, 6), u"Intro\r");
}

TEST_F(ForeignSegmentTest, AForeignSegmentAtTheVeryEndKeepsItsLastCharacter) {
  const int64_t id = Meeting(u"Intro\r\nForeign invitation of the other tool.");
  CComPtr<Word::Bookmarks> spList;
  Doc(id)->get_Bookmarks(&spList);
  CComPtr<Word::Bookmark> spBegin, spEnd;
  ASSERT_EQ(spList->Add(CComBSTR(u"MacQvBookmarkBegin"), nullptr, &spBegin), S_OK);
  spBegin->put_Start(6);
  spBegin->put_End(6);
  ASSERT_EQ(spList->Add(CComBSTR(u"MacQvBookmarkEnd"), nullptr, &spEnd), S_OK);
  spEnd->put_Start(42);  // the "." after it is the body's last character
  spEnd->put_End(42);
  CWordEditor editor(Inspector(id));
  ASSERT_EQ(editor.UpdateAddInOrMacMeetingBody(Seg(kPlain, kHtml), 0), 1);
  EXPECT_EQ(Escaped(id), std::string("Intro\\r") + kHtmlPlain + ".");
}

TEST_F(ForeignSegmentTest, RemovalTakesTheSegmentAndPutsTheNextCharacterBack) {
  const int64_t id = Framed(u"MacQvBookmarkBegin", u"MacQvBookmarkEnd");
  CWordEditor editor(Inspector(id));
  editor.RemoveAddInMacPluginMeetingBody(0);
  EXPECT_EQ(Escaped(id), "Intro\\r\\rTail");
  EXPECT_EQ(Bookmarks(id), "");
}

TEST_F(ForeignSegmentTest, MissingMarkersMakeTheWholeBodyTheSegment) {
  {
    const int64_t id = Meeting(u"Intro\r\nSomething the user wrote");
    CWordEditor editor(Inspector(id));
    ASSERT_EQ(editor.UpdateAddInOrMacMeetingBody(Seg(kPlain), 1), 1);
    EXPECT_EQ(DocText(id),
              u"Join the meeting: https://acme.tovi.example/launch/edl?muid=42\rMeeting ID: 42 000 "
              u"111\rPasscode: 9981");
  }
  {
    const int64_t id = Meeting(u"Intro\r\nSomething the user wrote");
    CWordEditor editor(Inspector(id));
    ASSERT_EQ(editor.UpdateAddInOrMacMeetingBody(Seg(kPlain, kHtml), 0), 1);
    EXPECT_EQ(Escaped(id), kHtmlPlain);
  }
  {
    const int64_t id = Meeting(u"Intro\r\nSomething the user wrote");
    CWordEditor editor(Inspector(id));
    editor.RemoveAddInMacPluginMeetingBody(1);
    EXPECT_EQ(DocText(id), u"");
  }
}

// ---------------------------------------------------------------------------------------------
// The plain-text editor.

class NativeEditorTest : public BodyTest {
 protected:
  int64_t PlainItem(const std::u16string& strBody) {
    const int64_t id = NewItem("meeting", "Plain");
    EXPECT_EQ(Item(id)->put_Body(CComBSTR(strBody.c_str())), S_OK);
    return id;
  }
  W Append(int64_t id, const char* szText) {
    CNativeEditor editor(Item(id));
    EXPECT_EQ(editor.Append(Seg(szText), 0), 1);
    W segId;
    EXPECT_EQ(editor.GetID(segId), 1);
    return segId;
  }
};

TEST_F(NativeEditorTest, AppendsAtTheEndAndFindsTheSegmentByItsLines) {
  const int64_t id = PlainItem(u"Agenda\r\n");
  const W segId = Append(id, kPlain);
  // The text written, and how many of its lines stood alone outside it then: none.
  EXPECT_EQ(U8(segId), std::string("{\"linesStandingAlone\":0,\"txt\":\"") +
                           "Join the meeting: https://acme.tovi.example/launch/edl?muid=42\\n"
                           "Meeting ID: 42 000 111\\nPasscode: 9981\"}\n");
  EXPECT_EQ(Body(id),
            u"Agenda\r\nJoin the meeting: https://acme.tovi.example/launch/edl?muid=42\r\n"
            u"Meeting ID: 42 000 111\r\nPasscode: 9981");
  {
    CNativeEditor editor(Item(id));
    ASSERT_EQ(editor.AppendToHead(Seg("Second\nline")), 1);  // also at the end
    EXPECT_EQ(Body(id).substr(Body(id).size() - 12), u"Second\r\nline");
  }
  CNativeEditor editor(Item(id));
  size_t s = 0, e = 0;
  ASSERT_EQ(editor.IdentifySeg(segId, s, e), 1);
  EXPECT_EQ(s, 8u);
  EXPECT_EQ(Body(id).substr(s, e - s),
            u"Join the meeting: https://acme.tovi.example/launch/edl?muid=42\r\n"
            u"Meeting ID: 42 000 111\r\nPasscode: 9981");
}

TEST_F(NativeEditorTest, UpdatesReplaceOnlyTheSegment) {
  // Text added below a multi-line segment survives.
  {
    const int64_t id = PlainItem(u"Agenda\r\n");
    const W segId = Append(id, kPlain);
    Item(id)->put_Body(CComBSTR((Body(id) + u"\r\nNotes below").c_str()));
    CNativeEditor editor(Item(id));
    ASSERT_EQ(editor.Init(segId), 1);
    int nRewrite = 0;
    ASSERT_EQ(editor.Update(Seg(kPlain2), nRewrite), 1);
    EXPECT_EQ(Body(id),
              u"Agenda\r\nJoin the meeting: https://acme.tovi.example/launch/edl?muid=43\r\n"
              u"Meeting ID: 43 000 222\r\nPasscode: 1234\r\nNotes below");
    W newId;
    editor.GetID(newId);
    EXPECT_EQ(Parse(newId)["txt"].asString(), kPlain2);
  }
  // A single-line segment is never found again: nothing is written and the body stays.
  {
    const int64_t id = PlainItem(u"Agenda\r\n");
    const W segId = Append(id, "Join: https://x.example/j/1");
    CNativeEditor editor(Item(id));
    ASSERT_EQ(editor.Init(segId), 1);
    EXPECT_EQ(editor.HasSegment(), 0);
    int nRewrite = 0;
    EXPECT_EQ(editor.Update(Seg("Join: https://x.example/j/2"), nRewrite), 0);
    EXPECT_EQ(Body(id), u"Agenda\r\nJoin: https://x.example/j/1");
  }
  // A copy of the segment's text in the user's text stays: only the last run on lines of its
  // own is the segment; a run that begins or ends inside a note line is none.
  const struct {
    const char16_t* szBody;
    const char16_t* szAfter;  // null: not found, the body stays
  } copies[] = {
      {u"Join\r\nBye and again\r\nJoin\r\nBye", u"Join\r\nBye and again\r\nHello\r\nThere"},
      {u"Join\r\nBye and again Join\r\nBye", nullptr},
      {u"Join\r\nBye\r\nJoin\r\nBye, see you", u"Hello\r\nThere\r\nJoin\r\nBye, see you"},
  };
  for (const auto& c : copies) {
    const int64_t id = PlainItem(u"");
    const W segId = Append(id, "Join\nBye");
    Item(id)->put_Body(CComBSTR(c.szBody));
    CNativeEditor editor(Item(id));
    editor.Init(segId);
    int nRewrite = 0;
    EXPECT_EQ(editor.Update(Seg("Hello\nThere"), nRewrite), c.szAfter ? 1 : 0) << U8(W(c.szBody));
    EXPECT_EQ(Body(id), c.szAfter ? c.szAfter : c.szBody);
  }
  // The segment's first line earlier in the user's text does not start the segment.
  {
    const int64_t id = PlainItem(u"Old: Join the meeting: https://a.example/j/42\r\nMy notes\r\n");
    const W segId =
        Append(id, "Join the meeting: https://a.example/j/42\nMeeting ID: 42\nPasscode: 1");
    CNativeEditor editor(Item(id));
    editor.Init(segId);
    int nRewrite = 0;
    ASSERT_EQ(editor.Update(Seg(kPlain2), nRewrite), 1);
    EXPECT_EQ(Body(id),
              u"Old: Join the meeting: https://a.example/j/42\r\nMy notes\r\nJoin the meeting: "
              u"https://acme.tovi.example/launch/edl?muid=43\r\nMeeting ID: 43 000 222\r\n"
              u"Passcode: 1234");
  }
  // Unchanged but for blanks: nothing is written and the id stays.
  {
    const int64_t id = PlainItem(u"Agenda\r\n");
    const W segId = Append(id, kPlain);
    const std::u16string before = Body(id);
    CNativeEditor editor(Item(id));
    editor.Init(segId);
    int nRewrite = 0;
    ASSERT_EQ(
        editor.Update(Seg("Join the meeting:  https://acme.tovi.example/launch/edl?muid=42\n\n"
                          "Meeting ID:\t42 000 111\r\nPasscode: 9981 "),
                      nRewrite),
        1);
    EXPECT_EQ(Body(id), before);
    W same;
    editor.GetID(same);
    EXPECT_EQ(same, segId);
  }
}

TEST_F(NativeEditorTest, RemovalTakesOnlyTheSegmentOrNothing) {
  {
    const int64_t id = PlainItem(u"");
    const W segId = Append(id, "Join\nBye");
    Item(id)->put_Body(CComBSTR(u"Top\r\nJoin\r\nBye\r\nmiddle\r\nJoin\r\nBye\r\nEnd"));
    // Every run that holds the text on lines of its own is the segment: each goes with the line
    // break before it.
    CNativeEditor editor(Item(id));
    editor.Init(segId);
    ASSERT_EQ(editor.Remove(), 1);
    EXPECT_EQ(Body(id), u"Top\r\nmiddle\r\nEnd");
  }
  {
    const int64_t id = PlainItem(u"");
    CNativeEditor editor(Item(id));
    editor.Init(W(u"{\"txt\":\"Join\\nBye\"}"));
    // Two copies of the text that share a note line: neither is the add-in's.
    Item(id)->put_Body(CComBSTR(u"Join\r\nBye | Join\r\nBye"));
    EXPECT_EQ(editor.Remove(), 0);
    EXPECT_EQ(Body(id), u"Join\r\nBye | Join\r\nBye");
  }
  {
    const int64_t id = PlainItem(u"Agenda\r\n");
    const W segId = Append(id, "Only one line");
    CNativeEditor editor(Item(id));
    editor.Init(segId);
    EXPECT_EQ(editor.Remove(), 0);
    EXPECT_EQ(Body(id), u"Agenda\r\nOnly one line");
  }
}

// A note line below that begins with the invitation's last line is the user's: an update
// replaces the invitation alone and a removal takes it with its line, nothing else.
TEST_F(NativeEditorTest, ANoteLineThatBeginsWithTheLastLineStaysTheUsers) {
  constexpr const char16_t* kBelow =
      u"\r\nBring the slides\r\nPasscode: 9981 is also the phone code";
  const int64_t id = PlainItem(u"Notes above\r\n");
  const W segId = Append(id, kPlain);
  Item(id)->put_Body(CComBSTR((Body(id) + kBelow).c_str()));
  {
    CNativeEditor editor(Item(id));
    ASSERT_EQ(editor.Init(segId), 1);
    int nRewrite = 0;
    ASSERT_EQ(editor.Update(Seg(kPlain2), nRewrite), 1);
    EXPECT_EQ(Body(id), std::u16string(u"Notes above\r\nJoin the meeting: "
                                       u"https://acme.tovi.example/launch/edl?muid=43\r\n"
                                       u"Meeting ID: 43 000 222\r\nPasscode: 1234") +
                            kBelow);
  }
  {
    const int64_t other = PlainItem(u"Notes above\r\n");
    const W otherId = Append(other, kPlain);
    Item(other)->put_Body(CComBSTR((Body(other) + kBelow).c_str()));
    CNativeEditor editor(Item(other));
    ASSERT_EQ(editor.Init(otherId), 1);
    ASSERT_EQ(editor.Remove(), 1);
    EXPECT_EQ(Body(other),
              u"Notes above\r\nBring the slides\r\nPasscode: 9981 is also the phone code");
  }
}

// The change test asks whether the body still holds the text the add-in wrote, the id's; the
// new invitation does not enter into it.
TEST_F(NativeEditorTest, TheChangeTestIgnoresBlanksAndShortMailtoTags) {
  const struct {
    const char* szName;
    std::u16string strBody;
    const char* szNew;
    int nChanged;
  } cases[] = {
      {"the same", u"A\r\nJoin now\r\nBye", "Join now\nBye", 0},
      {"blanks", u"A\r\n  Join now\t\r\n\r\nBye", "Join now\nBye", 0},
      {"a new invitation", u"A\r\nJoin now\r\nBye", "Join later\nBye", 0},
      {"letter case", u"A\r\njoin now\r\nBye", "Join now\nBye", 1},
      {"typed inside", u"A\r\nJoin now, room 4\r\nBye", "Join now\nBye", 1},
      {"a 256-character mailto tag",
       u"Join a@b.example<mailto:" + std::u16string(247, u'x') + u">\r\nBye",
       "Join a@b.example\nBye", 0},
      {"a 257-character mailto tag",
       u"Join a@b.example<mailto:" + std::u16string(248, u'x') + u">\r\nBye",
       "Join a@b.example\nBye", 1},
      {"gone", u"nothing here", "Join now\nBye", 1},
  };
  for (const auto& c : cases) {
    const int64_t id = PlainItem(c.strBody);
    CNativeEditor editor(Item(id));
    const std::string old = std::string(c.szName).find("mailto") != std::string::npos
                                ? "Join a@b.example\nBye"
                                : "Join now\nBye";
    Json::Value v(Json::objectValue);
    v["txt"] = old;
    editor.Init(WriteCompactJsonW(v));
    EXPECT_EQ(editor.IsInviteChanged(Seg(c.szNew)), c.nChanged) << c.szName;
  }
}

TEST_F(NativeEditorTest, CopiesPutTheSegmentOrTheBodyOnTheClipboard) {
  const int64_t id = PlainItem(u"Agenda\r\n");
  const W segId = Append(id, "Join now\nBye");
  CNativeEditor editor(Item(id));
  ASSERT_EQ(editor.CopyToviSegmentToClipboard(segId), 1);
  EXPECT_EQ(ClipboardText(), u"Join now\r\nBye");
  ASSERT_EQ(editor.CopyToviSegmentToClipboard(W(u"{\"txt\":\"gone\\nlines\"}")), 1);
  EXPECT_EQ(ClipboardText(), Body(id));
  ASSERT_EQ(editor.CopyAllContentToClipboard(), 1);
  EXPECT_EQ(ClipboardText(), Body(id));
  // Held by another opener: the copy fails and says so.
  ASSERT_TRUE(OpenClipboard(nullptr));
  int nHeld = -1, nAllHeld = -1;
  std::thread other([&] {
    nHeld = editor.CopyToviSegmentToClipboard(segId);
    nAllHeld = editor.CopyAllContentToClipboard();
  });
  other.join();
  CloseClipboard();
  EXPECT_EQ(nHeld, 0);
  EXPECT_EQ(nAllHeld, 0);
  // An empty body empties the clipboard and that is a success.
  Item(id)->put_Body(CComBSTR(u""));
  ASSERT_EQ(editor.CopyAllContentToClipboard(), 1);
  EXPECT_EQ(ClipboardText(), u"<empty>");
}

TEST_F(NativeEditorTest, AttachmentsInTheAppendedSpanMoveToItsStart) {
  const struct {
    LONG nLower, nUpper;
    LONG nFirst, nSecond;
  } cases[] = {{10, 30, 5, 40}, {30, 60, 5, 30}, {4, 60, 4, 5}};
  for (const auto& c : cases) {
    const int64_t id = PlainItem(std::u16string(70, u'.'));
    CComPtr<Attachments> spList;
    ASSERT_EQ(Item(id)->get_Attachments(&spList), S_OK);
    for (int32_t nPos : {5, 40}) {
      CComPtr<Attachment> sp;
      ASSERT_EQ(spList->Add(jvxwin::CComVariant(u"/tmp/a.txt"), jvxwin::CComVariant(),
                            jvxwin::CComVariant(nPos), jvxwin::CComVariant(), &sp),
                S_OK);
    }
    calbridge::CBodyAttachments attachments;
    ASSERT_EQ(attachments.Init(Item(id), 0, 0), 1);
    std::vector<LONG> recorded;
    attachments.GetAttachmentPos(recorded);
    EXPECT_EQ(recorded, (std::vector<LONG>{5, 40}));
    LONG nLower = c.nLower;
    ASSERT_EQ(attachments.UpdateMineField(nLower, c.nUpper), 1);
    std::vector<LONG> now;
    for (int32_t i : {1, 2}) {
      CComPtr<Attachment> sp;
      ASSERT_EQ(spList->Item(jvxwin::CComVariant(i), &sp), S_OK);
      LONG n = 0;
      sp->get_Position(&n);
      now.push_back(n);
    }
    EXPECT_EQ(now, (std::vector<LONG>{c.nFirst, c.nSecond})) << c.nLower << "-" << c.nUpper;
  }
}

// ---------------------------------------------------------------------------------------------
// The body entry.

class BodyEntryTest : public BodyTest {
 protected:
  // The one message that the invitation was not found: the updated one added (5124), or for a
  // removal nothing removed (5167).
  void ExpectToldOnce(UINT nText = 5124) {
    const auto history = jvxwin::MessageBoxHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(W(history[0].strText.c_str()), m_pGlobal->GetResourceLoader().GetString(nText));
    EXPECT_FALSE(history[0].strText.empty());
    EXPECT_EQ(W(history[0].strCaption.c_str()), m_pGlobal->GetResourceLoader().GetString(5101));
  }
  W Write(int64_t id, const W& strSegment, int nFlag = 0) {
    CBody body(Item(id));
    W segId;
    EXPECT_NE(body.UpdateSegment(strSegment, segId, nFlag), 0);
    return segId;
  }
  // The segment's bookmark goes, as when the user deleted it.
  void LoseBookmark(int64_t id, const W& segId) {
    CComPtr<Word::Bookmarks> spList;
    ASSERT_EQ(Doc(id)->get_Bookmarks(&spList), S_OK);
    jvxwin::CComVariant v(BookmarkOf(segId).c_str());
    CComPtr<Word::Bookmark> sp;
    ASSERT_EQ(spList->Item(&v, &sp), S_OK);
    ASSERT_EQ(sp->Delete(), S_OK);
  }
};

TEST_F(BodyEntryTest, TheEditorFollowsTheSettingsAndTheInspector) {
  const int64_t id = Meeting(u"Agenda");
  {
    CBody body(Item(id));
    EXPECT_NE(dynamic_cast<CWordEditor*>(body.Editor()), nullptr);
  }
  ASSERT_TRUE(RegWriteDWORD(HKEY_LOCAL_MACHINE, PluginRegistryKey(), u"forcePlaintext", 1));
  {
    CBody body(Item(id));
    EXPECT_NE(dynamic_cast<CNativeEditor*>(body.Editor()), nullptr);
  }
  ASSERT_TRUE(RegWriteDWORD(HKEY_LOCAL_MACHINE, PluginRegistryKey(), u"forcePlaintext", 0));
  m_pClient->Core().m_bPlainEditor = true;
  const int64_t plain = Meeting(u"Agenda");
  {
    CBody body(Item(plain));
    EXPECT_NE(dynamic_cast<CNativeEditor*>(body.Editor()), nullptr);
  }
  // Not an appointment: nothing is done.
  CBody none(nullptr);
  EXPECT_EQ(none.Editor(), nullptr);
  W segId;
  EXPECT_EQ(none.UpdateSegment(Seg(kPlain), segId, 0), 0);
  EXPECT_EQ(none.RemoveSegment(segId), 0);
  EXPECT_EQ(none.CanIdentifySegment(W(u"{}")), 0);
  EXPECT_EQ(none.CopyAllContentToClipboard(), E_FAIL);
  EXPECT_EQ(none.CopyToviSegmentToClipboard(W(u"{}")), E_FAIL);
  EXPECT_EQ(none.CanIdentifyWebAddinMacPluginBody(1), 0);
}

TEST_F(BodyEntryTest, PutInvitationAtTheTopMovesOnlyTheWordSegment) {
  ASSERT_TRUE(RegWriteDWORD(HKEY_CURRENT_USER, PluginRegistryKey(), u"putInvitationAtTheTop", 1));
  const int64_t id = Meeting(u"Agenda");
  Caret(id, 6, 6);
  const W segId = Write(id, Seg(kPlain));
  EXPECT_EQ(DocText(id).substr(0, 4), u"Join");
  EXPECT_EQ(DocText(id).substr(DocText(id).size() - 6), u"Agenda");
  m_pClient->Core().m_bPlainEditor = true;
  const int64_t plain = Meeting(u"Agenda");
  Write(plain, Seg(kPlain));
  EXPECT_EQ(Body(plain).substr(0, 12), u"Agenda\r\nJoin");
}

TEST_F(BodyEntryTest, ALostSegmentIsWrittenAgainOnlyWhenTheInvitationChanged) {
  const int64_t id = Meeting(u"Agenda");
  Caret(id, 6, 6);
  const W segId = Write(id, Seg(kPlain));
  LoseBookmark(id, segId);
  const std::u16string before = DocText(id);
  {
    CBody body(Item(id));
    W same = segId;
    EXPECT_EQ(body.UpdateSegment(Seg(kPlain), same, 0), 0);
    EXPECT_EQ(same, segId);
    EXPECT_EQ(DocText(id), before);
    EXPECT_EQ(body.CanIdentifySegment(segId), 0);
  }
  CBody body(Item(id));
  W changed = segId;
  EXPECT_NE(body.UpdateSegment(Seg(kPlain2), changed, 0), 0);
  EXPECT_NE(changed, segId);
  EXPECT_EQ(DocText(id).substr(0, 65),
            u"Join the meeting: https://acme.tovi.example/launch/edl?muid=43\rMe");
  EXPECT_EQ(body.CanIdentifySegment(changed), 1);
}

TEST_F(BodyEntryTest, WithTheClientScheduleFlagALostSegmentGoesToTheTopAndTheBodyStays) {
  const int64_t id = Meeting(u"Agenda");
  Caret(id, 6, 6);
  const W segId = Write(id, Seg(kPlain));
  LoseBookmark(id, segId);
  const std::u16string before = DocText(id);
  jvxwin::ClearMessageBoxHistory();
  CBody body(Item(id));
  W newId = segId;
  EXPECT_NE(body.UpdateSegment(Seg(kPlain2), newId, 1), 0);
  EXPECT_EQ(DocText(id),
            u"Join the meeting: https://acme.tovi.example/launch/edl?muid=43\rMeeting ID: 43 000 "
            u"222\rPasscode: 1234\r" +
                before);
  EXPECT_EQ(body.CanIdentifySegment(newId), 1);
  ExpectToldOnce();
}

TEST_F(BodyEntryTest, ARefusedUpdateWritesTheNewInvitationAtTheTopAndKeepsTheBody) {
  const int64_t id = Meeting(u"Agenda\r\nNotes");
  Caret(id, 6, 6);
  const W segId = Write(id, Seg(kPlain));
  // A locked span from inside the segment to beyond its end.
  ASSERT_TRUE(
      mailclient::SetDocumentProtection(Doc(id), 50, static_cast<int32_t>(DocText(id).size())));
  const std::u16string before = DocText(id);
  jvxwin::ClearMessageBoxHistory();
  CBody body(Item(id));
  W newId = segId;
  EXPECT_NE(body.UpdateSegment(Seg(kPlain2), newId, 0), 0);
  EXPECT_NE(newId, segId);
  EXPECT_EQ(DocText(id),
            u"Join the meeting: https://acme.tovi.example/launch/edl?muid=43\rMeeting ID: 43 000 "
            u"222\rPasscode: 1234\r" +
                before);
  EXPECT_EQ(body.CanIdentifySegment(newId), 1);
  ExpectToldOnce();
}

TEST_F(BodyEntryTest, RemovingALostSegmentRemovesNothing) {
  {
    const int64_t id = Meeting(u"Agenda");
    W segId = Write(id, Seg(kPlain));
    LoseBookmark(id, segId);
    const std::u16string before = DocText(id);
    const W kept = segId;
    jvxwin::ClearMessageBoxHistory();
    CBody body(Item(id));
    EXPECT_EQ(body.RemoveSegment(segId), 0);
    EXPECT_EQ(segId, kept);
    EXPECT_EQ(DocText(id), before);
    ExpectToldOnce(5167);
  }
  {
    m_pClient->Core().m_bPlainEditor = true;
    const int64_t id = Meeting(u"Agenda");
    W segId = W(u"{\"txt\":\"Not\\nthere\"}");
    jvxwin::ClearMessageBoxHistory();
    CBody body(Item(id));
    EXPECT_EQ(body.CanIdentifySegment(segId),
              0);  // the plain editor accepts it, but it is not there
    EXPECT_EQ(body.RemoveSegment(segId), 0);
    EXPECT_EQ(segId, W(u"{\"txt\":\"Not\\nthere\"}"));
    EXPECT_EQ(Body(id), u"Agenda");
    ExpectToldOnce(5167);
  }
}

TEST_F(BodyEntryTest, IsInviteChangedAndTheClipboardCopiesGoThroughTheEditor) {
  const int64_t id = Meeting(u"Agenda");
  const W segId = Write(id, Seg(kPlain, kHtml));
  CBody body(Item(id));
  // The document holds what was written: no new invitation makes it changed.
  for (const W& seg : {Seg(kPlain, kHtml), Seg(kPlain, kHtml2), W(u"{broken")}) {
    EXPECT_EQ(body.IsInviteChanged(segId, seg), 0) << U8(seg);
  }
  ASSERT_EQ(body.CopyToviSegmentToClipboard(segId), S_OK);
  EXPECT_EQ(ClipboardText(), Marked(id, BookmarkOf(segId)));
  ASSERT_EQ(body.CopyAllContentToClipboard(), S_OK);
  EXPECT_EQ(ClipboardText(), DocText(id));
}

// An id without the shown text's digest was written by an earlier version: a text one holds the
// text it was written with, an HTML one the markup. The document's segment is judged by the text
// that holds or that markup shows, as the plain editor compares. A settings change without a hand
// edit says nothing and Cancel removes the invitation without a word and leaves the clipboard as
// it was; after a hand edit both are told and the copy goes to the clipboard, while an unchanged
// invitation replaces nothing, so it says nothing either.
TEST_F(BodyEntryTest, AnEarlierVersionsIdIsJudgedByTheTextItShows) {
  const struct {
    const char* szName;
    W strSeg;
    W strOther;
    std::u16string strMarkupWithEntities;  // the same invitation's markup in other words
  } rows[] = {
      {"text", Seg(kPlain), Seg(kPlain2), u""},
      {"html", Seg(kPlain, kHtml), Seg(kPlain, kHtml2),
       u"<html><head><title>Invitation</title><style>p {margin: 0}</style></head><body>"
       u"<!-- a comment --><p>Join the meeting:\n <a href=\"x\">https://acme.tovi.example/launch/"
       u"edl?muid=42</a></p><div>Meeting&nbsp;ID: 42&#32;000 111</div></body></html>"},
  };
  for (const auto& row : rows) {
    for (const bool bTyped : {false, true}) {
      SCOPED_TRACE(std::string(row.szName) + (bTyped ? ", typed inside" : ", untouched"));
      const int64_t id = Meeting(u"Agenda");
      const W segId = Write(id, row.strSeg);
      Json::Value old = Parse(segId);
      ASSERT_TRUE(old.isMember(CWordEditor::kShownDigest));
      old.removeMember(CWordEditor::kShownDigest);
      const W oldId = WriteCompactJsonW(old);
      const W marked(Marked(id, BookmarkOf(segId)));
      if (bTyped) {
        const size_t at = DocText(id).find(marked.GetCData());
        ASSERT_NE(at, std::u16string::npos);
        CComPtr<Word::Range> spContent;
        ASSERT_EQ(Doc(id)->get_Content(&spContent), S_OK);
        spContent->SetRange(static_cast<LONG>(at + 5), static_cast<LONG>(at + 5));
        spContent->InsertAfter(CComBSTR(u"Dial-in for Bea: +1 555 0199"));
      }
      {
        CBody body(Item(id));
        EXPECT_EQ(body.IsInviteChanged(oldId, row.strOther), bTyped ? 1 : 0);
        EXPECT_EQ(body.IsInviteChanged(oldId, row.strSeg), 0);
        EXPECT_EQ(body.IsInviteChanged(oldId, W(u"{broken")), 0);
      }
      if (!row.strMarkupWithEntities.empty()) {
        // The markup is read as a document shows it: no head, no comment, entities decoded.
        Json::Value other = old;
        other["html"] = U8(row.strMarkupWithEntities);
        CBody body(Item(id));
        EXPECT_EQ(body.IsInviteChanged(WriteCompactJsonW(other), row.strOther), bTyped ? 1 : 0);
      }
      PutClipboard(u"the user's own clipboard");
      jvxwin::ClearMessageBoxHistory();
      W removeId = oldId;
      CBody body(Item(id));
      EXPECT_EQ(body.RemoveSegment(removeId), 1);
      EXPECT_EQ(DocText(id), u"Agenda");
      const auto history = jvxwin::MessageBoxHistory();
      if (bTyped) {
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(W(history[0].strText.c_str()), m_pGlobal->GetResourceLoader().GetString(5133));
        EXPECT_NE(ClipboardText().find(u"Dial-in for Bea"), std::u16string::npos);
      } else {
        EXPECT_TRUE(history.empty());
        EXPECT_EQ(ClipboardText(), u"the user's own clipboard");
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The appointment service's body methods.

class ServiceBodyTest : public BodyTest {
 protected:
  void TearDown() override {
    for (auto& sp : m_vecServices) {
      sp->Uninit();
    }
    m_vecServices.clear();
    BodyTest::TearDown();
  }
  calbridge::CAppointmentService* Service(int64_t id, UINT nType = 0) {
    jvxwin::CComObject<calbridge::CAppointmentService>* p = nullptr;
    EXPECT_EQ(jvxwin::CComObject<calbridge::CAppointmentService>::CreateInstance(&p), S_OK);
    CComPtr<jvxwin::CComObject<calbridge::CAppointmentService>> sp(p);
    EXPECT_EQ(p->Init(Item(id)), S_OK);
    p->Put_MeetingSourceType(nType);
    m_vecServices.push_back(sp);
    return p;
  }
  // The commit's answer: "<none>" when it gave no id.
  std::string Commit(calbridge::CAppointmentService* p, const W& strSeg, const W& strOld) {
    BSTR out = nullptr;
    EXPECT_EQ(p->CommitCustMailSeg(CComBSTR(strSeg.c_str()), CComBSTR(strOld.c_str()), &out), S_OK);
    if (!out) {
      return "<none>";
    }
    std::string s = jvxwin::Utf16ToUtf8(out);
    SysFreeString(out);
    return s;
  }
  std::vector<CComPtr<jvxwin::CComObject<calbridge::CAppointmentService>>> m_vecServices;
};

TEST_F(ServiceBodyTest, CommitWritesReplacesAndRemovesTheOwnSegment) {
  const int64_t id = Meeting(u"Agenda");
  calbridge::CAppointmentService* p = Service(id);
  EXPECT_EQ(Commit(p, W(), W()), "<none>");  // nothing to write, nothing removed
  EXPECT_EQ(DocText(id), u"Agenda");
  const std::string first = Commit(p, Seg(kPlain, kHtml), W());
  ASSERT_NE(first, "<none>");
  VARIANT_BOOL b = VARIANT_FALSE;
  ASSERT_EQ(p->CanIdentifySegment(CComBSTR(U16(first).c_str()), &b), S_OK);
  EXPECT_EQ(b, VARIANT_TRUE);
  // A new invitation is no change by hand.
  ASSERT_EQ(
      p->IsInviteChanged(CComBSTR(U16(first).c_str()), CComBSTR(Seg(kPlain, kHtml2).c_str()), &b),
      S_OK);
  EXPECT_EQ(b, VARIANT_FALSE);
  const std::string second = Commit(p, Seg(kPlain, kHtml2), U16(first));
  ASSERT_NE(second, "<none>");
  EXPECT_EQ(Parse(U16(second))["bookmark"], Parse(U16(first))["bookmark"]);
  EXPECT_EQ(p->CopyToviSegmentToClipboard(CComBSTR(U16(second).c_str())), S_OK);
  EXPECT_EQ(ClipboardText().substr(0, 24), u"Join the renamed meeting");
  EXPECT_EQ(p->CopyAllContentToClipboard(), S_OK);
  EXPECT_EQ(Commit(p, W(), U16(second)), "<none>");
  EXPECT_EQ(Escaped(id), "Agenda");
  ASSERT_EQ(p->CanIdentifySegment(CComBSTR(U16(second).c_str()), &b), S_OK);
  EXPECT_EQ(b, VARIANT_FALSE);
}

// The scheduler bridge's writing of an invitation through the service, in a document whose
// invitation the user typed into, with the clipboard held by another program: the changed
// invitation cannot be copied, so an update writes the new invitation beside it and Cancel keeps
// it, each telling the user so in the same command; no notice says a copy was made. With the
// clipboard free the same commands copy it and say that instead.
TEST_F(ServiceBodyTest, AChangedInvitationThatCannotBeCopiedStaysAndIsTold) {
  constexpr const char16_t* kTyped = u"Dial-in for Bea: +1 555 0199";
  for (const bool bHeld : {true, false}) {
    for (const bool bCancel : {false, true}) {
      SCOPED_TRACE(std::string(bHeld ? "held" : "free") + (bCancel ? ", cancel" : ", update"));
      const int64_t id = Meeting(u"Agenda");
      calbridge::CAppointmentService* p = Service(id);
      const W oldId = U16(Commit(p, Seg(kPlain, kHtml), W()));
      const size_t at = DocText(id).find(u"Meeting ID");
      ASSERT_NE(at, std::u16string::npos);
      CComPtr<Word::Range> spContent;
      ASSERT_EQ(Doc(id)->get_Content(&spContent), S_OK);
      spContent->SetRange(static_cast<LONG>(at + 3), static_cast<LONG>(at + 3));
      spContent->InsertAfter(CComBSTR(kTyped));
      const std::u16string edited = DocText(id);
      PutClipboard(u"the user's own clipboard");
      jvxwin::ClearMessageBoxHistory();
      std::vector<UINT> warnings;
      W newId;
      {
        std::optional<CClipboardHeld> held;
        if (bHeld) {
          held.emplace();
          ASSERT_TRUE(held->Held());
        }
        const calbridge::CToviSchedulerProxy::SInvitationCommit commit{!bCancel, false, 0};
        EXPECT_EQ(calbridge::CToviSchedulerProxy::CommitInvitation(
                      p, bCancel ? W() : Seg(kPlain2, kHtml2), oldId, commit,
                      [&](UINT n) {
                        warnings.push_back(n);
                        return true;
                      },
                      newId),
                  S_OK);
      }
      const std::u16string text = DocText(id);
      const auto history = jvxwin::MessageBoxHistory();
      if (bHeld) {
        EXPECT_TRUE(warnings.empty());
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(W(history[0].strText.c_str()),
                  m_pGlobal->GetResourceLoader().GetString(bCancel ? 5154 : 5153));
        EXPECT_EQ(ClipboardText(), u"the user's own clipboard");
        // The changed invitation stands as the user left it, the user's line with it.
        EXPECT_NE(text.find(edited.substr(edited.find(u"Join"))), std::u16string::npos)
            << U8(W(text));
        if (!bCancel) {
          EXPECT_EQ(text.rfind(u"Join the renamed meeting", 0), 0u) << U8(W(text));
        }
      } else {
        EXPECT_EQ(warnings, bCancel ? std::vector<UINT>{} : std::vector<UINT>{5136});
        EXPECT_EQ(history.size(), bCancel ? 1u : 0u);
        EXPECT_NE(ClipboardText().find(kTyped), std::u16string::npos);
        EXPECT_EQ(text.find(kTyped), std::u16string::npos) << U8(W(text));
      }
    }
  }
}

TEST_F(ServiceBodyTest, CommitTakesOverForeignSegmentsBySourceType) {
  const struct {
    UINT nType;
    const char16_t* szBegin;
    const char16_t* szEnd;
  } cases[] = {{1, u"x_kBegin", u"x_kEnd"}, {2, u"MacQvBookmarkBegin", u"MacQvBookmarkEnd"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nType);
    for (bool bEmpty : {false, true}) {
      const int64_t id = Meeting(u"Intro\r\nForeign invitation of the other tool\r\nTail");
      CComPtr<Word::Bookmarks> spList;
      Doc(id)->get_Bookmarks(&spList);
      for (auto [szName, nAt] : {std::pair{c.szBegin, 6}, std::pair{c.szEnd, 42}}) {
        CComPtr<Word::Bookmark> sp;
        ASSERT_EQ(spList->Add(CComBSTR(szName), nullptr, &sp), S_OK);
        sp->put_Start(nAt);
        sp->put_End(nAt);
      }
      calbridge::CAppointmentService* p = Service(id, c.nType);
      VARIANT_BOOL b = VARIANT_FALSE;
      ASSERT_EQ(p->CanIdentifyWebAddinMacPluginBody(&b), S_OK);
      EXPECT_EQ(b, VARIANT_TRUE);
      EXPECT_EQ(p->CanIdentifyWebAddinMacPluginBody(nullptr), E_FAIL);
      const std::string out = Commit(p, bEmpty ? W() : Seg(kPlain), W(u"ignored"));
      if (bEmpty) {
        EXPECT_EQ(out, "<none>");
        EXPECT_EQ(Escaped(id), "Intro\\r\\rTail");
      } else {
        ASSERT_NE(out, "<none>");
        EXPECT_EQ(Parse(U16(out))["category"].asString(), "plainText");
        EXPECT_EQ(DocText(id).substr(0, 10), u"Intro\rJoin");
      }
      ASSERT_EQ(p->CanIdentifyWebAddinMacPluginBody(&b), S_OK);
      EXPECT_EQ(b, VARIANT_FALSE);
    }
  }
}

TEST_F(ServiceBodyTest, CommitInAPlainBody) {
  m_pClient->Core().m_bPlainEditor = true;
  const int64_t id = Meeting(u"Agenda\r\n");
  calbridge::CAppointmentService* p = Service(id);
  const std::string first = Commit(p, Seg(kPlain), W());
  ASSERT_NE(first, "<none>");
  Item(id)->put_Body(CComBSTR((Body(id) + u"\r\nMy notes").c_str()));
  const std::string second = Commit(p, Seg(kPlain2), U16(first));
  EXPECT_EQ(Parse(U16(second))["txt"].asString(), kPlain2);
  EXPECT_EQ(Body(id).substr(Body(id).size() - 8), u"My notes");
  EXPECT_EQ(Commit(p, W(), U16(second)), "<none>");
  EXPECT_EQ(Body(id), u"Agenda\r\nMy notes");
  // A foreign meeting in a plain body: its invitation cannot be found, so the body stays and
  // the add-in's invitation is added.
  calbridge::CAppointmentService* q = Service(id, 1);
  VARIANT_BOOL b = VARIANT_TRUE;
  ASSERT_EQ(q->CanIdentifyWebAddinMacPluginBody(&b), S_OK);
  EXPECT_EQ(b, VARIANT_FALSE);
  ASSERT_NE(Commit(q, Seg(kPlain), W()), "<none>");
  EXPECT_EQ(Body(id),
            u"Agenda\r\nMy notes\r\nJoin the meeting: https://acme.tovi.example/launch/edl?muid=42"
            u"\r\nMeeting ID: 42 000 111\r\nPasscode: 9981");
}

// The hand-edit question asks whether the invitation in the body is still the one the add-in
// wrote and another would replace it: a new invitation (a passcode added in the settings) is no
// hand edit, text typed inside the written one is, and the same invitation replaces nothing.
TEST_F(ServiceBodyTest, AnInvitationIsChangedByHandOnlyWhenTheBodyDiffersFromTheWrittenOne) {
  for (bool bPlainEditor : {false, true}) {
    for (bool bHtml : {true, false}) {
      SCOPED_TRACE(std::string(bPlainEditor ? "plain body" : "document") +
                   (bHtml ? " x html" : " x plain"));
      m_pClient->Core().m_bPlainEditor = bPlainEditor;
      const int64_t id = Meeting(u"Agenda");
      calbridge::CAppointmentService* p = Service(id);
      const W seg1 = bHtml ? Seg(kPlain, kHtml) : Seg(kPlain);
      const W seg2 = bHtml ? Seg(kPlain2, kHtml2) : Seg(kPlain2);
      const CComBSTR segId(U16(Commit(p, seg1, W())).c_str());
      VARIANT_BOOL b = VARIANT_TRUE;
      for (const W& seg : {seg1, seg2}) {
        ASSERT_EQ(p->IsInviteChanged(segId, CComBSTR(seg.c_str()), &b), S_OK);
        EXPECT_EQ(b, VARIANT_FALSE);
      }
      // The user types on the invitation's second line.
      const std::u16string text = bPlainEditor ? Body(id) : DocText(id);
      const size_t at = text.find(u"Meeting ID:");
      ASSERT_NE(at, std::u16string::npos);
      if (bPlainEditor) {
        std::u16string body = text;
        body.insert(at, u"Room 4, ");
        ASSERT_EQ(Item(id)->put_Body(CComBSTR(body.c_str())), S_OK);
      } else {
        CComPtr<Word::Range> spContent;
        ASSERT_EQ(Doc(id)->get_Content(&spContent), S_OK);
        spContent->SetRange(static_cast<LONG>(at), static_cast<LONG>(at));
        spContent->InsertAfter(CComBSTR(u"Room 4, "));
      }
      // In a document only another invitation would replace the edited one; a plain one typed
      // on is no longer found, and a lost invitation is answered by whether one is written.
      for (const W& seg : {seg1, seg2}) {
        ASSERT_EQ(p->IsInviteChanged(segId, CComBSTR(seg.c_str()), &b), S_OK);
        EXPECT_EQ(b, bPlainEditor || seg != seg1 ? VARIANT_TRUE : VARIANT_FALSE) << U8(seg);
      }
    }
  }
}

// Where no invitation can be found, no road through the commit takes or rewrites the user's
// text: a removal removes nothing, an update adds the new invitation, and the user is told once.
struct SLostRoad {
  const char* szName;
  bool bPlainEditor;
  UINT nSourceType;  // 0: the add-in's own segment, lost; 1: a web add-in meeting without markers
  bool bRemove;      // an empty input: cancel or delete
  bool bClientSchedule;
  const char* szSeg;  // the new invitation
  bool bWritten;      // a new invitation is in the body afterwards
  bool bTold;
  const char* szHtml = nullptr;  // the new invitation's HTML, when it has one
};

std::ostream& operator<<(std::ostream& os, const SLostRoad& r) {
  return os << r.szName;
}

class LostInvitationRoad : public ServiceBodyTest, public ::testing::WithParamInterface<SLostRoad> {
 protected:
  static constexpr const char16_t* kNotes = u"My own notes that matter\r\nSecond line";
};

TEST_P(LostInvitationRoad, TheUsersTextStaysWhole) {
  const SLostRoad& r = GetParam();
  m_pClient->Core().m_bPlainEditor = r.bPlainEditor;
  const int64_t id = Meeting(kNotes);
  W strOld;
  if (r.nSourceType == 0) {
    if (!r.bPlainEditor) {
      Caret(id, 24, 24);
    }
    calbridge::CAppointmentService* pFirst = Service(id);
    strOld = U16(Commit(pFirst, Seg(kPlain), W()));
    ASSERT_NE(U8(strOld), "<none>");
    // The user cuts into the invitation until it can no longer be found.
    if (r.bPlainEditor) {
      std::u16string body = Body(id);
      const size_t at = body.find(u"Join the meeting");
      ASSERT_NE(at, std::u16string::npos);
      body.replace(at, 16, u"Join my meeting");
      ASSERT_EQ(Item(id)->put_Body(CComBSTR(body.c_str())), S_OK);
    } else {
      Run("editor " + std::to_string(id) + " erase 45 125");
    }
  }
  calbridge::CAppointmentService* p = Service(id, r.nSourceType);
  if (r.nSourceType == 0 && !r.bPlainEditor) {
    VARIANT_BOOL bFind = VARIANT_TRUE;
    ASSERT_EQ(p->CanIdentifySegment(CComBSTR(strOld.c_str()), &bFind), S_OK);
    ASSERT_EQ(bFind, VARIANT_FALSE);
  }
  const std::u16string before = r.bPlainEditor ? Body(id) : DocText(id);
  if (r.bClientSchedule) {
    p->Put_IsClientSchedule(VARIANT_TRUE);
  }
  jvxwin::ClearMessageBoxHistory();
  const std::string out = Commit(p, r.bRemove ? W() : Seg(r.szSeg, r.szHtml), strOld);
  const std::u16string after = r.bPlainEditor ? Body(id) : DocText(id);
  // Every character that was there is still there, in one piece.
  EXPECT_NE(after.find(before), std::u16string::npos) << U8(W(after));
  if (r.bWritten) {
    ASSERT_NE(out, "<none>");
    if (!r.bPlainEditor) {
      EXPECT_NE(out, U8(strOld));  // a plain id is its text, which may be the same
    }
    VARIANT_BOOL bFind = VARIANT_FALSE;
    ASSERT_EQ(p->CanIdentifySegment(CComBSTR(U16(out).c_str()), &bFind), S_OK);
    EXPECT_EQ(bFind, VARIANT_TRUE);
    // Word: at the top; plain text: at the end.
    if (r.bPlainEditor) {
      EXPECT_EQ(after.substr(0, before.size()), before);
    } else {
      EXPECT_EQ(after.substr(after.size() - before.size()), before);
    }
    EXPECT_GT(after.size(), before.size() + 60);
  } else {
    EXPECT_EQ(after, before);
  }
  const auto history = jvxwin::MessageBoxHistory();
  if (r.bTold) {
    // A removal says that nothing was removed; an update that the new invitation was added.
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(W(history[0].strText.c_str()),
              m_pGlobal->GetResourceLoader().GetString(r.bRemove ? 5167 : 5124));
  } else {
    EXPECT_TRUE(history.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Roads,
    LostInvitationRoad,
    ::testing::Values(
        SLostRoad{"WordRemove", false, 0, true, false, kPlain, false, true},
        SLostRoad{"WordUpdate", false, 0, false, false, kPlain2, true, true},
        SLostRoad{"WordUpdateHtml", false, 0, false, false, kPlain2, true, true, kHtml2},
        SLostRoad{"WordUpdateUnchanged", false, 0, false, false, kPlain, false, false},
        SLostRoad{"WordUpdateCommand", false, 0, false, true, kPlain, true, true},
        SLostRoad{"WordForeignRemove", false, 1, true, false, kPlain, false, true},
        SLostRoad{"WordForeignUpdate", false, 1, false, false, kPlain2, true, false},
        SLostRoad{"PlainRemove", true, 0, true, false, kPlain, false, true},
        SLostRoad{"PlainUpdate", true, 0, false, false, kPlain2, true, true},
        SLostRoad{"PlainUpdateCommand", true, 0, false, true, kPlain, true, true},
        SLostRoad{"PlainForeignRemove", true, 1, true, false, kPlain, false, true},
        SLostRoad{"PlainForeignUpdate", true, 1, false, false, kPlain2, true, false}),
    [](const auto& info) { return std::string(info.param.szName); });

// The rule over every road through the commit: whatever the editor, the invitation's form,
// the notes and the caret, the user's notes stay as they were, every character in order with its
// line breaks, and one invitation stands on lines of its own. Expected values come from the notes
// and the invitation's known text alone.
namespace rule {

enum class Road { FirstAdd, Update, UpdateCommand, Lost, Top, Remove, Foreign1, Foreign2 };
constexpr const char* kRoadNames[] = {"first add", "update",   "update command",
                                      "lost",      "top",      "cancel or delete",
                                      "foreign 1", "foreign 2"};
constexpr Road kRoads[] = {Road::FirstAdd, Road::Update, Road::UpdateCommand, Road::Lost,
                           Road::Top,      Road::Remove, Road::Foreign1,      Road::Foreign2};

struct SNotes {
  const char* szName;
  const char16_t* szAbove;            // the body before scheduling, lines apart by "\n"
  const char16_t* szBelow;            // typed below the invitation once it stands
  const char16_t* szTyped = nullptr;  // typed on the invitation's first line once it stands
  bool bInside = false;               // there, inside it; else before it
};
constexpr SNotes kNotes[] = {
    {"empty body", u"", u""},
    {"lines above", u"Agenda\nBring the slides", u""},
    {"below", u"", u"Minutes follow"},
    {"both", u"Agenda", u"Minutes follow"},
    {"repeats the first line", u"Join the meeting: https://acme.tovi.example/launch/edl?muid=42",
     u""},
    {"begins with the last line", u"Agenda",
     u"Meeting ID: 42 000 111 also works by phone\nPasscode: 9981 is also the phone code"},
    {"before the invitation on its line", u"Agenda", u"", u"Note: ", false},
    {"typed inside", u"Agenda", u"", u" (typed inside)", true},
};

std::u16string WithoutBreaks(std::u16string s) {
  std::erase_if(s, [](char16_t c) { return c == u'\r' || c == u'\n'; });
  return s;
}

std::u16string WithBreaks(const std::u16string& s, const std::u16string& br) {
  std::u16string out;
  for (char16_t c : s) {
    if (c == u'\n') {
      out += br;
    } else {
      out += c;
    }
  }
  return out;
}

// The notes with the invitation and at most one line break on each side of it taken out: what
// stood beside it, glued back or kept on two lines.
bool NotesKept(const std::u16string& body,
               size_t k,
               size_t n,
               const std::u16string& br,
               const std::u16string& notes) {
  std::u16string left = body.substr(0, k);
  std::u16string right = body.substr(k + n);
  if (left.size() >= br.size() && left.compare(left.size() - br.size(), br.size(), br) == 0) {
    left.resize(left.size() - br.size());
  }
  if (right.compare(0, br.size(), br) == 0) {
    right.erase(0, br.size());
  }
  return notes == left + right || (!left.empty() && !right.empty() && notes == left + br + right);
}

size_t Count(const std::u16string& body, const std::u16string& what) {
  size_t n = 0;
  for (size_t at = body.find(what); at != std::u16string::npos; at = body.find(what, at + 1)) {
    ++n;
  }
  return n;
}

}  // namespace rule

// A plain body whose invitation the user typed into, with or without a whole copy of it pasted
// above: the changed invitation is the user's text, and the add-in no longer knows which copy is
// its own, so it is told the same way in both shapes: an update adds the new invitation and
// replaces nothing, Cancel removes nothing and says so (not that anything was added), each with
// its one message.
TEST_F(ServiceBodyTest, AChangedPlainInvitationIsToldAlsoBesideAWholeCopy) {
  for (const bool bCopy : {false, true}) {
    for (const bool bCancel : {false, true}) {
      SCOPED_TRACE(std::string(bCopy ? "with a copy" : "alone") +
                   (bCancel ? ", cancel" : ", update"));
      m_pClient->Core().m_bPlainEditor = true;
      const int64_t id = Meeting(u"Agenda");
      calbridge::CAppointmentService* p = Service(id);
      const W oldId = U16(Commit(p, Seg(kPlain), W()));
      std::u16string body = Body(id);
      const size_t at = body.find(u"Meeting ID");
      ASSERT_NE(at, std::u16string::npos);
      body.insert(at + 3, u"Dial-in for Bea: +1 555 0199");
      if (bCopy) {
        body = u"For reference:\r\n" + rule::WithBreaks(U16(kPlain), u"\r\n") + u"\r\n" + body;
      }
      ASSERT_EQ(Item(id)->put_Body(CComBSTR(body.c_str())), S_OK);
      jvxwin::ClearMessageBoxHistory();
      Commit(p, bCancel ? W() : Seg(kPlain2), oldId);
      const std::u16string after = Body(id);
      EXPECT_EQ(after.substr(0, body.size()), body) << U8(W(after));
      if (!bCancel) {
        EXPECT_NE(after.find(u"Passcode: 1234"), std::u16string::npos) << U8(W(after));
      } else {
        EXPECT_EQ(after, body);
      }
      const auto history = jvxwin::MessageBoxHistory();
      ASSERT_EQ(history.size(), 1u);
      const W text(history[0].strText.c_str());
      EXPECT_EQ(text, m_pGlobal->GetResourceLoader().GetString(bCancel ? 5167 : 5124));
      // A removal does not claim that an updated invitation was added.
      EXPECT_EQ(text.GetCData().find(u"added") == std::u16string::npos, bCancel) << U8(text);
    }
  }
}

TEST_F(ServiceBodyTest, EveryRoadKeepsTheNotesAndLeavesOneInvitationOnLinesOfItsOwn) {
  using namespace rule;
  size_t nCases = 0;
  for (bool bPlainEditor : {false, true}) {
    const std::u16string br = bPlainEditor ? u"\r\n" : u"\r";
    for (bool bHtml : {true, false}) {
      // The invitation as the body shows it.
      const std::u16string first =
          bHtml && !bPlainEditor
              ? u"Join the meeting: https://acme.tovi.example/launch/edl?muid=42\rMeeting ID: 42 "
                u"000 111"
              : WithBreaks(U16(kPlain), br);
      const std::u16string second =
          bHtml && !bPlainEditor
              ? u"Join the renamed meeting: https://acme.tovi.example/launch/edl?muid=42\r"
                u"Meeting ID: 42 000 111"
              : WithBreaks(U16(kPlain2), br);
      const W seg1 = bHtml ? Seg(kPlain, kHtml) : Seg(kPlain);
      const W seg2 = bHtml ? Seg(kPlain2, kHtml2) : Seg(kPlain2);
      for (const SNotes& notes : kNotes) {
        const std::u16string above = WithBreaks(notes.szAbove, br);
        const std::u16string below = WithBreaks(notes.szBelow, br);
        std::vector<int> carets{-1};
        if (!bPlainEditor) {
          const int len = static_cast<int>(above.size());
          const size_t nl = above.find(u'\r');
          const int lineStart = nl == std::u16string::npos ? 0 : static_cast<int>(nl) + 1;
          const int mid = (nl == std::u16string::npos ? len : static_cast<int>(nl)) / 2;
          carets = {0};
          for (int c : {1, lineStart, mid, len}) {
            if (c <= len && std::find(carets.begin(), carets.end(), c) == carets.end()) {
              carets.push_back(c);
            }
          }
        }
        for (int nCaret : carets) {
          for (Road road : kRoads) {
            if (notes.szTyped && road != Road::Update && road != Road::UpdateCommand &&
                road != Road::Remove) {
              continue;  // typing on it changes nothing for a road that does not write it again
            }
            ++nCases;
            const std::string where = std::string(bPlainEditor ? "plain body" : "document") +
                                      " x " + (bHtml ? "html" : "plain") + " x " + notes.szName +
                                      " x caret " + std::to_string(nCaret) + " x " +
                                      kRoadNames[static_cast<int>(road)];
            SCOPED_TRACE(where);
            m_pClient->Core().m_bPlainEditor = bPlainEditor;
            const bool bForeign = road == Road::Foreign1 || road == Road::Foreign2;
            const std::u16string foreign = u"Foreign invitation of the other tool";
            std::u16string start = above;
            if (bForeign) {
              start =
                  above + (above.empty() ? u"" : br) + foreign + (below.empty() ? u"" : br) + below;
            }
            const int64_t id = Meeting(start);
            auto text = [&]() { return bPlainEditor ? Body(id) : DocText(id); };
            if (nCaret >= 0) {
              Caret(id, nCaret, nCaret);
            }
            jvxwin::ClearMessageBoxHistory();
            std::u16string notesNow = above;
            std::u16string expectedInvitation = first;
            std::string out;
            bool bTypedAway = false;
            if (bForeign) {
              if (!bPlainEditor) {
                CComPtr<Word::Bookmarks> spList;
                ASSERT_EQ(Doc(id)->get_Bookmarks(&spList), S_OK);
                const LONG a = static_cast<LONG>(above.empty() ? 0 : above.size() + 1);
                const bool bWeb = road == Road::Foreign1;
                for (auto [szName, nAt] : {std::pair{bWeb ? u"x_kBegin" : u"MacQvBookmarkBegin", a},
                                           std::pair{bWeb ? u"x_kEnd" : u"MacQvBookmarkEnd",
                                                     a + static_cast<LONG>(foreign.size())}}) {
                  CComPtr<Word::Bookmark> sp;
                  ASSERT_EQ(spList->Add(CComBSTR(szName), nullptr, &sp), S_OK);
                  sp->put_Start(nAt);
                  sp->put_End(nAt);
                }
                notesNow = above + (above.empty() || below.empty() ? u"" : br) + below;
              } else {
                notesNow = text();  // no markers in a plain body: all of it is the user's
              }
              out = Commit(Service(id, road == Road::Foreign1 ? 1 : 2), seg1, W());
            } else {
              if (road == Road::Top) {
                ASSERT_TRUE(RegWriteDWORD(HKEY_CURRENT_USER, PluginRegistryKey(),
                                          u"putInvitationAtTheTop", 1));
              }
              out = Commit(Service(id), seg1, W());
              RegWriteDWORD(HKEY_CURRENT_USER, PluginRegistryKey(), u"putInvitationAtTheTop", 0);
              ASSERT_NE(out, "<none>");
              if (!below.empty()) {
                // The user types below the invitation.
                if (bPlainEditor) {
                  const std::u16string b = Body(id);
                  const bool bEnds = b.size() >= 2 && b.compare(b.size() - 2, 2, u"\r\n") == 0;
                  Item(id)->put_Body(CComBSTR((b + (bEnds ? u"" : br) + below).c_str()));
                } else {
                  const std::u16string b = DocText(id);
                  CComPtr<Word::Range> spContent;
                  ASSERT_EQ(Doc(id)->get_Content(&spContent), S_OK);
                  spContent->InsertAfter(
                      CComBSTR(((!b.empty() && b.back() == u'\r' ? u"" : u"\r") + below).c_str()));
                }
                notesNow = above + (above.empty() ? u"" : br) + below;
              }
              const W oldId = U16(out);
              if (notes.szTyped) {
                const std::u16string b = text();
                const size_t k = b.find(first);
                ASSERT_NE(k, std::u16string::npos);
                // Inside: on its second line, where either editor still finds it by its lines.
                const size_t at = notes.bInside ? b.find(br, k) + br.size() + 3 : k;
                if (bPlainEditor) {
                  Item(id)->put_Body(
                      CComBSTR((b.substr(0, at) + notes.szTyped + b.substr(at)).c_str()));
                } else {
                  CComPtr<Word::Range> spContent;
                  ASSERT_EQ(Doc(id)->get_Content(&spContent), S_OK);
                  spContent->SetRange(static_cast<LONG>(at), static_cast<LONG>(at));
                  spContent->InsertAfter(CComBSTR(notes.szTyped));
                }
                if (bPlainEditor) {
                  // Typed on its lines, the plain invitation is no longer the add-in's: all of
                  // the body is the user's now.
                  notesNow = text();
                  bTypedAway = true;
                } else if (!notes.bInside) {
                  // What was typed before it is a note now, on the invitation's first line.
                  std::u16string left = b.substr(0, k), right = b.substr(k + first.size());
                  if (right.compare(0, br.size(), br) == 0) {
                    right.erase(0, br.size());
                  }
                  notesNow = left + notes.szTyped + right;
                }
              }
              if (road == Road::Update || road == Road::UpdateCommand) {
                calbridge::CAppointmentService* p = Service(id);
                if (road == Road::UpdateCommand) {
                  p->Put_IsClientSchedule(VARIANT_TRUE);
                }
                out = Commit(p, seg2, oldId);
                expectedInvitation = second;
              } else if (road == Road::Lost) {
                // The user cuts into the invitation until it is no longer found; what is left of
                // it is the user's now.
                std::u16string b = text();
                const size_t k = b.find(first);
                ASSERT_NE(k, std::u16string::npos);
                if (bPlainEditor) {
                  // Its first and last lines both changed: no note line can stand for either.
                  b.replace(k, 16, u"Join my meeting");
                  const size_t l = b.find(u"Passcode: 9981", k);
                  ASSERT_NE(l, std::u16string::npos);
                  b.replace(l, 14, u"Code 9981");
                  Item(id)->put_Body(CComBSTR(b.c_str()));
                } else {
                  Run("editor " + std::to_string(id) + " erase " + std::to_string(k + 3) + " " +
                      std::to_string(k + first.size() - 3));
                }
                notesNow = text();
                out = Commit(Service(id), seg2, oldId);
                expectedInvitation = second;
              } else if (road == Road::Remove) {
                out = Commit(Service(id), W(), oldId);
                expectedInvitation.clear();
              }
            }
            const std::u16string body = text();
            if (bTypedAway) {
              // Lost: a removal leaves the body as it was, an update adds the new invitation
              // below it.
              EXPECT_EQ(body,
                        expectedInvitation.empty() ? notesNow : notesNow + br + expectedInvitation)
                  << "body: " << U8(W(body)) << "\nnotes: " << U8(W(notesNow));
              continue;
            }
            if (expectedInvitation.empty() && notes.szTyped) {
              // Typed beside it, the typed text stays and what was typed inside goes: every
              // character of the notes is left, in order.
              EXPECT_EQ(Count(body, first), 0u) << U8(W(body));
              EXPECT_EQ(WithoutBreaks(body), WithoutBreaks(notesNow))
                  << "body: " << U8(W(body)) << "\nnotes: " << U8(W(notesNow));
              continue;
            }
            if (expectedInvitation.empty()) {
              EXPECT_EQ(Count(body, first), 0u) << U8(W(body));
              // The notes, but for one break at the end.
              EXPECT_TRUE(body == notesNow || body == notesNow + br)
                  << "body: " << U8(W(body)) << "\nnotes: " << U8(W(notesNow));
              continue;
            }
            ASSERT_NE(out, "<none>");
            ASSERT_EQ(Count(body, expectedInvitation), 1u) << U8(W(body));
            if (expectedInvitation != first) {
              EXPECT_EQ(Count(body, first), 0u) << U8(W(body));
            }
            const size_t k = body.find(expectedInvitation);
            const size_t e = k + expectedInvitation.size();
            const bool bTypedBefore = notes.szTyped && !notes.bInside;
            EXPECT_TRUE(
                (k == 0 || bTypedBefore || body.compare(k - br.size(), br.size(), br) == 0) &&
                (e == body.size() || body.compare(e, br.size(), br) == 0))
                << "not on lines of its own: " << U8(W(body));
            if (bTypedBefore) {
              // The typed text stands right before the new invitation, on its first line.
              EXPECT_EQ(body.substr(0, k) + body.substr(e + std::min(br.size(), body.size() - e)),
                        notesNow)
                  << "body: " << U8(W(body));
            } else {
              EXPECT_TRUE(NotesKept(body, k, expectedInvitation.size(), br, notesNow))
                  << "body: " << U8(W(body)) << "\nnotes: " << U8(W(notesNow));
            }
          }
        }
      }
    }
  }
  RecordProperty("cases", static_cast<int>(nCases));
  std::cout << "[ rule cases ] " << nCases << "\n";
}

// Another invitation of the same organizer pasted into the notes repeats the own invitation's
// first line; a note line below may begin with its last line. When the user edits the own
// invitation's first or last line, no span from a note line to the invitation is the add-in's:
// the invitation is lost, a move adds the new one below the body kept whole, and a cancel
// removes nothing.
struct SEditedEdge {
  const char* szName;
  std::u16string strAbove;  // the notes before scheduling
  std::u16string strBelow;  // typed below the invitation
  const char16_t* szLine;   // the invitation's line the user edits
  const char16_t* szEdited;
  bool bRemove;
};

std::ostream& operator<<(std::ostream& os, const SEditedEdge& c) {
  return os << c.szName;
}

constexpr const char* kOwnInvitation =
    "alex.morgan@example.com is inviting you to a scheduled meeting.\nTopic: Weekly\n"
    "Meeting ID: 8150000001";
constexpr const char* kOwnMoved =
    "alex.morgan@example.com is inviting you to a scheduled meeting.\nTopic: Weekly, moved\n"
    "Meeting ID: 8150000001";
const std::u16string kOtherInvitation =
    u"For reference, the kickoff:\r\nalex.morgan@example.com is inviting you to a scheduled "
    u"meeting.\r\nTopic: Kickoff\r\nMeeting ID: 8150000777\r\nMy notes: bring the slides\r\n";
const std::u16string kAlsoByPhone = u"\r\nMeeting ID: 8150000001 also works by phone";

class EditedEdgeLine : public ServiceBodyTest, public ::testing::WithParamInterface<SEditedEdge> {};

TEST_P(EditedEdgeLine, TakesNoNoteLine) {
  const SEditedEdge& c = GetParam();
  m_pClient->Core().m_bPlainEditor = true;
  const int64_t id = Meeting(c.strAbove);
  const std::string first = Commit(Service(id), Seg(kOwnInvitation), W());
  ASSERT_NE(first, "<none>");
  std::u16string body = Body(id) + c.strBelow;
  const size_t at = body.rfind(c.szLine);
  ASSERT_NE(at, std::u16string::npos);
  body.replace(at, std::char_traits<char16_t>::length(c.szLine), c.szEdited);
  ASSERT_EQ(Item(id)->put_Body(CComBSTR(body.c_str())), S_OK);
  jvxwin::ClearMessageBoxHistory();
  const std::string out = Commit(Service(id), c.bRemove ? W() : Seg(kOwnMoved), U16(first));
  const std::u16string after = Body(id);
  if (c.bRemove) {
    EXPECT_EQ(out, "<none>");
    EXPECT_EQ(after, body);
  } else {
    ASSERT_NE(out, "<none>");
    EXPECT_EQ(after, body + u"\r\n" + rule::WithBreaks(U16(kOwnMoved), u"\r\n")) << U8(W(after));
  }
  const auto history = jvxwin::MessageBoxHistory();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(W(history[0].strText.c_str()),
            m_pGlobal->GetResourceLoader().GetString(c.bRemove ? 5167 : 5124));
}

INSTANTIATE_TEST_SUITE_P(
    Roads,
    EditedEdgeLine,
    ::testing::Values(
        SEditedEdge{"FirstLineMove", kOtherInvitation, u"",
                    u"alex.morgan@example.com is inviting you to a scheduled meeting.",
                    u"Alex Morgan is inviting you to a scheduled meeting.", false},
        SEditedEdge{"FirstLineCancel", kOtherInvitation, u"",
                    u"alex.morgan@example.com is inviting you to a scheduled meeting.",
                    u"Alex Morgan is inviting you to a scheduled meeting.", true},
        SEditedEdge{"LastLineMove", u"Agenda\r\n", kAlsoByPhone, u"Meeting ID: 8150000001\r\n",
                    u"Meeting ID: 815-000-0001\r\n", false},
        SEditedEdge{"LastLineCancel", u"Agenda\r\n", kAlsoByPhone, u"Meeting ID: 8150000001\r\n",
                    u"Meeting ID: 815-000-0001\r\n", true},
        SEditedEdge{"LastLineGone", u"Agenda\r\n", kAlsoByPhone, u"\r\nMeeting ID: 8150000001\r\n",
                    u"\r\n", false}),
    [](const auto& info) { return std::string(info.param.szName); });

// A plain body knows its invitation by its text alone: a thousand whole copies pasted above it,
// each with a note below it, are each one with it, the lookup still finds the last, and an update
// replaces every one. The lookup's time is measured in bench/calbridge.
TEST_F(NativeEditorTest, AThousandPastedCopiesAreEachReplacedWithTheInvitation) {
  auto notesWith = [](const char* szInvitation) {
    std::u16string notes;
    for (int i = 0; i < 1000; ++i) {
      notes += rule::WithBreaks(U16(szInvitation), u"\r\n") + u"\r\nCopy " +
               U16(std::to_string(i)) + u"\r\n";
    }
    return notes;
  };
  const std::u16string notes = notesWith(kPlain);
  const int64_t id = PlainItem(notes);
  const W segId = Append(id, kPlain);
  CNativeEditor editor(Item(id));
  size_t s = 0, e = 0;
  ASSERT_EQ(editor.IdentifySeg(segId, s, e), 1);
  EXPECT_EQ(s, notes.size());
  EXPECT_EQ(e, Body(id).size());
  ASSERT_EQ(editor.Init(segId), 1);
  int nRewrite = 0;
  ASSERT_EQ(editor.Update(Seg(kPlain2), nRewrite), 1);
  EXPECT_EQ(Body(id), notesWith(kPlain2) + rule::WithBreaks(U16(kPlain2), u"\r\n"));
}

// Thousands of pasted copies, some with the mail client's address tag in a line inside them, some
// typed into: the lookup finds each whole copy, the tag left out when it is short enough, and no
// edited one, from the last to the first, as the body was built.
TEST(NativeEditorLookup, ThousandsOfCopiesAreEachFoundWithTheAddressTagLeftOut) {
  constexpr const char16_t* kFirst = u"You are invited to a scheduled meeting.\r\nTopic: Kickoff";
  constexpr const char16_t* kHost = u"\r\nHost: alex.morgan@example.com";
  constexpr const char16_t* kJoin =
      u"\r\nJoin: https://acme.tovi.example/j/8150000777\r\nMeeting ID: 8150000777";
  const std::u16string shortTag = u"<mailto:alex.morgan@example.com>";
  const std::u16string longTag = u"<mailto:" + std::u16string(300, u'x') + u">";
  const struct {
    const char* szName;
    const std::u16string& strTag;
    bool bTaggedFound;
  } rows[] = {{"a short address tag", shortTag, true}, {"a tag too long", longTag, false}};
  const W text(std::u16string(kFirst) + kHost + kJoin);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.szName);
    std::u16string body = u"For reference:\r\n";
    std::vector<std::pair<size_t, size_t>> want;
    for (int i = 0; i < 3000; ++i) {
      std::u16string copy = kFirst;
      switch (i % 3) {
        case 0:
          copy += std::u16string(kHost) + kJoin;
          break;
        case 1:
          copy += kHost + row.strTag + kJoin;
          break;
        default:
          copy += std::u16string(kHost) + u", moved" + kJoin;
          break;
      }
      if (i % 3 == 0 || (i % 3 == 1 && row.bTaggedFound)) {
        want.emplace_back(body.size(), body.size() + copy.size());
      }
      body += copy + u"\r\nMy notes " + U16(std::to_string(i)) + u"\r\n";
    }
    std::reverse(want.begin(), want.end());
    EXPECT_EQ(CNativeEditor::FindSegments(text, W(body)), want);
  }
}

// Shrunk from the body's property test: lines typed at the very top of a document, above an
// invitation written at the top, are the user's: no hand-edit notice, and Cancel leaves them.
TEST_F(ServiceBodyTest, LinesTypedAboveAnInvitationAtTheTopAreNoHandEdit) {
  for (bool bHtml : {false, true}) {
    SCOPED_TRACE(bHtml ? "html" : "plain");
    const int64_t id = Meeting(u"");
    calbridge::CAppointmentService* p = Service(id);
    const W seg = bHtml ? Seg(kPlain, kHtml) : Seg(kPlain);
    ASSERT_TRUE(RegWriteDWORD(HKEY_CURRENT_USER, PluginRegistryKey(), u"putInvitationAtTheTop", 1));
    const CComBSTR segId(U16(Commit(p, seg, W())).c_str());
    RegWriteDWORD(HKEY_CURRENT_USER, PluginRegistryKey(), u"putInvitationAtTheTop", 0);
    const std::u16string written = DocText(id);
    CComPtr<Word::Range> spContent;
    ASSERT_EQ(Doc(id)->get_Content(&spContent), S_OK);
    spContent->SetRange(0, 0);
    // A copy of the invitation's lines, pasted.
    const std::u16string pasted = rule::WithBreaks(U16(kPlain), u"\r") + u"\r";
    spContent->InsertAfter(CComBSTR(pasted.c_str()));
    EXPECT_EQ(DocText(id), pasted + written);
    VARIANT_BOOL b = VARIANT_TRUE;
    ASSERT_EQ(p->IsInviteChanged(segId, CComBSTR(seg.c_str()), &b), S_OK);
    EXPECT_EQ(b, VARIANT_FALSE);
    EXPECT_EQ(Commit(p, W(), U16(std::string(jvxwin::Utf16ToUtf8(std::u16string(segId))))),
              "<none>");
    EXPECT_EQ(DocText(id), pasted);
  }
}

// Shrunk from the body's property test: Add, then Cancel, gives back the body as it was, byte for
// byte, also where the invitation went to the end of the body, to the line start at its end or to
// an empty line.
TEST_F(ServiceBodyTest, CancelGivesTheBodyBackByteForByte) {
  const struct {
    bool bPlainEditor;
    bool bHtml;
    const char16_t* szBody;
    int nCaret;  // -1: none
  } cases[] = {
      {true, false, u"Agenda", -1},
      {true, false, u"Agenda\r\n", -1},
      {true, false, u"", -1},
      {false, false, u"Agenda\r\n", 7},
      {false, true, u"Agenda\r\n", 7},
      {false, false, u"Agenda\r\nNotes", 12},
      // An empty line of the user's where the invitation is written is not its line break.
      {false, true, u"\r\nNotes", 0},
      {false, false, u"\r\nNotes", 0},
      {false, true, u"Agenda\r\n\r\nNotes", 7},
      {false, false, u"Agenda\r\n\r\nNotes", 7},
      // Written at the end of the caret's line, above the user's empty last line.
      {false, false, u"Agenda\r\n", 2},
      {false, true, u"Agenda\r\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(W(c.szBody)) + (c.bPlainEditor ? " plain body" : " document") +
                 (c.bHtml ? " html" : "") + " caret " + std::to_string(c.nCaret));
    m_pClient->Core().m_bPlainEditor = c.bPlainEditor;
    const int64_t id = Meeting(c.szBody);
    if (c.nCaret >= 0) {
      Caret(id, c.nCaret, c.nCaret);
    }
    auto text = [&] { return c.bPlainEditor ? Body(id) : DocText(id); };
    const std::u16string before = text();
    const std::string segId = Commit(Service(id), c.bHtml ? Seg(kPlain, kHtml) : Seg(kPlain), W());
    ASSERT_NE(segId, "<none>");
    EXPECT_EQ(Commit(Service(id), W(), U16(segId)), "<none>");
    EXPECT_EQ(text(), before);
  }
}

// Shrunk from the body's property test: another tool's plain invitation at the end of a document,
// below the user's line, is replaced by the add-in's, whose removal takes only what the add-in
// wrote: the line break before the other tool's markers stays.
TEST_F(ForeignSegmentTest, TheLineBreakBeforeAForeignSegmentAtTheEndStaysAfterItsRemoval) {
  for (UINT nType : {1u, 2u}) {
    for (bool bHtml : {false, true}) {
      SCOPED_TRACE(std::to_string(nType) + (bHtml ? " html" : " plain"));
      const int64_t id = Meeting(u"Intro\r\nForeign invitation of the other tool");
      CComPtr<Word::Bookmarks> spList;
      ASSERT_EQ(Doc(id)->get_Bookmarks(&spList), S_OK);
      const bool bWeb = nType == 1;
      for (auto [szName, nAt] : {std::pair{bWeb ? u"x_kBegin" : u"MacQvBookmarkBegin", 6},
                                 std::pair{bWeb ? u"x_kEnd" : u"MacQvBookmarkEnd", 6 + 36}}) {
        CComPtr<Word::Bookmark> sp;
        ASSERT_EQ(spList->Add(CComBSTR(szName), nullptr, &sp), S_OK);
        sp->put_Start(nAt);
        sp->put_End(nAt);
      }
      CWordEditor editor(Inspector(id));
      ASSERT_EQ(editor.UpdateAddInOrMacMeetingBody(bHtml ? Seg(kPlain, kHtml) : Seg(kPlain),
                                                   bWeb ? 1 : 0),
                1);
      W segId;
      ASSERT_EQ(editor.GetID(segId), 1);
      const std::u16string written = DocText(id);
      EXPECT_EQ(written.substr(0, 10), u"Intro\rJoin");
      EXPECT_EQ(written.find(u"Foreign"), std::u16string::npos);
      CBody body(Item(id));
      EXPECT_EQ(body.RemoveSegment(segId), 1);
      EXPECT_EQ(DocText(id), u"Intro\r");
    }
  }
}

// Lines the user types above an invitation that is all of the body end with the line break the
// user typed after them: it is the user's, and stays when the invitation goes.
TEST_F(ServiceBodyTest, LinesTypedAboveAnInvitationThatIsAllOfTheBodyKeepTheirLineBreak) {
  for (bool bPlainEditor : {false, true}) {
    for (bool bHtml : {false, true}) {
      SCOPED_TRACE(std::string(bPlainEditor ? "plain body" : "document") +
                   (bHtml ? " x html" : " x plain"));
      m_pClient->Core().m_bPlainEditor = bPlainEditor;
      const int64_t id = Meeting(u"");
      const W seg = bHtml ? Seg(kPlain, kHtml) : Seg(kPlain);
      const std::string segId = Commit(Service(id), seg, W());
      ASSERT_NE(segId, "<none>");
      const std::u16string typed =
          bPlainEditor ? u"Note\r\nSecond note\r\n" : u"Note\rSecond note\r";
      if (bPlainEditor) {
        ASSERT_EQ(Item(id)->put_Body(CComBSTR((typed + Body(id)).c_str())), S_OK);
      } else {
        CComPtr<Word::Range> spContent;
        ASSERT_EQ(Doc(id)->get_Content(&spContent), S_OK);
        spContent->SetRange(0, 0);
        spContent->InsertAfter(CComBSTR(typed.c_str()));
      }
      EXPECT_EQ(Commit(Service(id), W(), U16(segId)), "<none>");
      EXPECT_EQ(bPlainEditor ? Body(id) : DocText(id), typed);
    }
  }
}

// Shrunk from the body's property test: an invitation the user cut out of the body, or made the
// user's own by typing on its lines, is not identified, so the bridge gives no hand-edit notice
// and leaves the clipboard alone; text typed inside a document's invitation, whose bookmark still
// frames it, is.
TEST_F(ServiceBodyTest, OnlyAnInvitationStillInTheBodyIsIdentified) {
  const struct {
    const char* szName;
    bool bPlainEditor;
    bool bCut;  // else typed on its second line
    bool bFound;
  } cases[] = {
      {"plain body, cut", true, true, false},
      {"plain body, typed inside", true, false, false},
      {"document, cut", false, true, false},
      {"document, typed inside", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    m_pClient->Core().m_bPlainEditor = c.bPlainEditor;
    const int64_t id = Meeting(u"Agenda");
    const CComBSTR segId(U16(Commit(Service(id), Seg(kPlain), W())).c_str());
    const std::u16string text = c.bPlainEditor ? Body(id) : DocText(id);
    const size_t at = text.find(u"Join the meeting");
    ASSERT_NE(at, std::u16string::npos);
    const size_t nAt = c.bCut ? at : text.find(u"Meeting ID:") + 3;
    if (c.bPlainEditor) {
      std::u16string body = text;
      if (c.bCut) {
        body.erase(at - 2);  // with the line break before it
      } else {
        body.insert(nAt, u"Room 4, ");
      }
      ASSERT_EQ(Item(id)->put_Body(CComBSTR(body.c_str())), S_OK);
    } else if (c.bCut) {
      Run("editor " + std::to_string(id) + " erase " + std::to_string(at - 1) + " " +
          std::to_string(text.size()));
    } else {
      CComPtr<Word::Range> spContent;
      ASSERT_EQ(Doc(id)->get_Content(&spContent), S_OK);
      spContent->SetRange(static_cast<LONG>(nAt), static_cast<LONG>(nAt));
      spContent->InsertAfter(CComBSTR(u"Room 4, "));
    }
    VARIANT_BOOL b = VARIANT_FALSE;
    ASSERT_EQ(Service(id)->CanIdentifySegment(segId, &b), S_OK);
    EXPECT_EQ(b, c.bFound ? VARIANT_TRUE : VARIANT_FALSE);
  }
}

// A plain invitation written with the caret at the body's first character or at a line start
// takes no character of the user's text, neither when written nor when removed.
TEST_F(WordEditorTest, PlainWritesAtTheFirstCharacterAndAtALineStartKeepTheUsersText) {
  const struct {
    int nCaret;
    const char* szWritten;
    const char16_t* szRemoved;
  } cases[] = {
      {1,
       "Join the meeting: https://acme.tovi.example/launch/edl?muid=42\\rMeeting ID: 42 000 "
       "111\\rPasscode: 9981\\rAgenda\\rNotes",
       u"Agenda\rNotes"},
      {7,
       "Agenda\\rJoin the meeting: https://acme.tovi.example/launch/edl?muid=42\\rMeeting ID: 42 "
       "000 111\\rPasscode: 9981\\rNotes",
       u"Agenda\rNotes"},
      // Inside a line: below it when another line follows, else above it; no word is split.
      {3,
       "Agenda\\rJoin the meeting: https://acme.tovi.example/launch/edl?muid=42\\rMeeting ID: 42 "
       "000 111\\rPasscode: 9981\\rNotes",
       u"Agenda\rNotes"},
      {9,
       "Agenda\\rJoin the meeting: https://acme.tovi.example/launch/edl?muid=42\\rMeeting ID: 42 "
       "000 111\\rPasscode: 9981\\rNotes",
       u"Agenda\rNotes"},
      {12,
       "Agenda\\rJoin the meeting: https://acme.tovi.example/launch/edl?muid=42\\rMeeting ID: 42 "
       "000 111\\rPasscode: 9981\\rNotes",
       u"Agenda\rNotes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nCaret);
    const int64_t id = Meeting(u"Agenda\r\nNotes");
    Caret(id, c.nCaret, c.nCaret);
    W segId;
    {
      CWordEditor editor(Inspector(id));
      ASSERT_EQ(editor.Append(Seg(kPlain), 0), 1);
      ASSERT_EQ(editor.GetID(segId), 1);
    }
    EXPECT_EQ(Escaped(id), c.szWritten);
    CWordEditor editor(Inspector(id));
    ASSERT_EQ(editor.Init(segId), 1);
    ASSERT_EQ(editor.Remove(), 1);
    EXPECT_EQ(DocText(id), c.szRemoved);
  }
}

// After an HTML invitation took the place of the other tool's, the bookmark holds all of it, so
// the add-in's next update replaces it whole.
TEST_F(ForeignSegmentTest, AnOwnUpdateAfterAForeignHtmlReplacementLeavesNothingOfTheOld) {
  const int64_t id = Framed(u"x_kBegin", u"x_kEnd");
  W segId;
  {
    CWordEditor editor(Inspector(id));
    ASSERT_EQ(editor.UpdateAddInOrMacMeetingBody(Seg(kPlain, kHtml), 1), 1);
    ASSERT_EQ(editor.GetID(segId), 1);
  }
  EXPECT_EQ(Escaped(id), std::string("Intro\\r") + kHtmlPlain + "\\rTail");
  EXPECT_EQ(
      U8(W(Marked(id, BookmarkOf(segId)))),
      "Join the meeting: https://acme.tovi.example/launch/edl?muid=42\rMeeting ID: 42 000 111");
  CWordEditor editor(Inspector(id));
  ASSERT_EQ(editor.Init(segId), 1);
  int nRewrite = 0;
  ASSERT_EQ(editor.Update(Seg(kPlain, kHtml2), nRewrite), 1);
  EXPECT_EQ(Escaped(id),
            "Intro\\rJoin the renamed meeting: https://acme.tovi.example/launch/edl?muid=42\\r"
            "Meeting ID: 42 000 111\\rTail");
}

// An HTML invitation stands on lines of its own wherever the caret was, and its removal gives
// back the user's lines: no line is glued to it, no top write splits the user's line, and no
// empty line is left where it stood.
TEST_F(WordEditorTest, HtmlWritesStandOnLinesOfTheirOwnAndRemovalsGiveTheLinesBack) {
#define H "Join the meeting: https://acme.tovi.example/launch/edl?muid=42\\rMeeting ID: 42 000 111"
  const struct {
    const char16_t* szBody;
    int nCaret;
    bool bTop;
    const char* szWritten;
    const char* szRemoved;
  } cases[] = {
      {u"Agenda\r\nNotes", 7, false, "Agenda\\r" H "\\rNotes", "Agenda\\rNotes"},
      {u"Agenda\r\nNotes", 0, false, H "\\rAgenda\\rNotes", "Agenda\\rNotes"},
      {u"Agenda\r\nNotes", 6, false, "Agenda\\r" H "\\rNotes", "Agenda\\rNotes"},
      // A caret inside the last line writes above that line, one inside another line below it.
      {u"Agenda\r\nNotes", 9, false, "Agenda\\r" H "\\rNotes", "Agenda\\rNotes"},
      {u"Agenda\r\nNotes", 12, false, "Agenda\\r" H "\\rNotes", "Agenda\\rNotes"},
      {u"Agenda\r\nNotes", 3, false, "Agenda\\r" H "\\rNotes", "Agenda\\rNotes"},
      {u"Agenda: budget", 11, false, H "\\rAgenda: budget", "Agenda: budget"},
      {u"Agenda: budget", 1, false, H "\\rAgenda: budget", "Agenda: budget"},
      {u"Agenda\r\n", 7, false, "Agenda\\r" H "\\r", "Agenda\\r"},
      {u"My own notes that matter\r\nSecond line", 10, true,
       H "\\rMy own notes that matter\\rSecond line", "My own notes that matter\\rSecond line"},
      {u"My own notes that matter\r\nSecond line", 0, true,
       H "\\rMy own notes that matter\\rSecond line", "My own notes that matter\\rSecond line"},
      {u"", 0, true, H "\\r", ""},
  };
#undef H
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(W(c.szBody)) + " caret " + std::to_string(c.nCaret) + (c.bTop ? " top" : ""));
    const int64_t id = Meeting(c.szBody);
    Caret(id, c.nCaret, c.nCaret);
    W segId;
    {
      CWordEditor editor(Inspector(id));
      const W seg = Seg(kPlain, kHtml);
      ASSERT_EQ(c.bTop ? editor.AppendToHead(seg) : editor.Append(seg, 0), 1);
      ASSERT_EQ(editor.GetID(segId), 1);
    }
    EXPECT_EQ(Escaped(id), c.szWritten);
    EXPECT_EQ(U8(W(Marked(id, BookmarkOf(segId)))),
              "Join the meeting: https://acme.tovi.example/launch/edl?muid=42\rMeeting ID: 42 000 "
              "111");
    CWordEditor editor(Inspector(id));
    ASSERT_EQ(editor.Init(segId), 1);
    ASSERT_EQ(editor.Remove(), 1);
    EXPECT_EQ(Escaped(id), c.szRemoved);
  }
}

// Markers whose end lies before their begin frame no segment: they count as missing, so nothing
// of the body is taken for the other tool's invitation.
TEST_F(ForeignSegmentTest, AnEndMarkerBeforeItsBeginFramesNoSegment) {
  for (bool bWeb : {true, false}) {
    SCOPED_TRACE(bWeb ? "web add-in" : "Mac plug-in");
    const int64_t id = Meeting(u"Intro\r\nForeign invitation of the other tool\r\nTail");
    CComPtr<Word::Bookmarks> spList;
    ASSERT_EQ(Doc(id)->get_Bookmarks(&spList), S_OK);
    for (auto [szName, nAt] : {std::pair{bWeb ? u"x_kBegin" : u"MacQvBookmarkBegin", 42},
                               std::pair{bWeb ? u"x_kEnd" : u"MacQvBookmarkEnd", 6}}) {
      CComPtr<Word::Bookmark> sp;
      ASSERT_EQ(spList->Add(CComBSTR(szName), nullptr, &sp), S_OK);
      sp->put_Start(nAt);
      sp->put_End(nAt);
    }
    const std::u16string before = DocText(id);
    CWordEditor editor(Inspector(id));
    EXPECT_EQ(editor.CanIdentifyWebAddinMacPluginBody(bWeb ? 1 : 0), 0);
    CBody body(Item(id));
    jvxwin::ClearMessageBoxHistory();
    body.RemoveAddInMacPluginMeetingBody(bWeb ? 1 : 0);
    EXPECT_EQ(DocText(id), before);
    EXPECT_EQ(jvxwin::MessageBoxHistory().size(), 1u);
  }
}

// The add-in's own bookmarks above the other tool's invitation are not its markers: the
// foreign invitation alone is replaced or removed, and the own one stays as it is.
TEST_F(ForeignSegmentTest, AnOwnSegmentAboveTheForeignOneIsNotItsMarker) {
  constexpr const char* kOwn =
      "Join the meeting: https://acme.tovi.example/launch/edl?muid=42\\rMeeting ID: 42 000 "
      "111\\rPasscode: 9981\\r";
  for (bool bRemove : {false, true}) {
    SCOPED_TRACE(bRemove ? "remove" : "update");
    const int64_t id = Framed(u"x_kBegin", u"x_kEnd");
    Caret(id, 0, 0);
    {
      CWordEditor own(Inspector(id));
      ASSERT_EQ(own.Append(Seg(kPlain), 0), 1);
    }
    ASSERT_EQ(Escaped(id),
              std::string(kOwn) + "Intro\\rForeign invitation of the other tool\\rTail");
    calbridge::CAppointmentService* p = nullptr;
    jvxwin::CComObject<calbridge::CAppointmentService>* pObj = nullptr;
    ASSERT_EQ(jvxwin::CComObject<calbridge::CAppointmentService>::CreateInstance(&pObj), S_OK);
    CComPtr<jvxwin::CComObject<calbridge::CAppointmentService>> spKeep(pObj);
    p = pObj;
    ASSERT_EQ(p->Init(Item(id)), S_OK);
    p->Put_MeetingSourceType(1);
    const W seg = bRemove ? W() : Seg(kPlain2);
    BSTR out = nullptr;
    ASSERT_EQ(p->CommitCustMailSeg(CComBSTR(seg.c_str()), CComBSTR(u""), &out), S_OK);
    SysFreeString(out);
    p->Uninit();
    if (bRemove) {
      EXPECT_EQ(Escaped(id), std::string(kOwn) + "Intro\\r\\rTail");
    } else {
      EXPECT_EQ(Escaped(id), std::string(kOwn) +
                                 "Intro\\rJoin the meeting: "
                                 "https://acme.tovi.example/launch/edl?muid=43\\rMeeting ID: 43 "
                                 "000 222\\rPasscode: 1234\\rTail");
    }
    EXPECT_NE(Bookmarks(id).find("VerAvBookmarkEnd"), std::string::npos) << Bookmarks(id);
  }
}

// ---------------------------------------------------------------------------------------------
// The picture of the window with an HTML segment.

TEST_F(WordEditorTest, ThePictureOutlinesTheSegmentBetweenItsBookmarks) {
  const int64_t id = Meeting(u"Agenda");
  W segId;
  {
    CBody body(Item(id));
    ASSERT_NE(body.UpdateSegment(Seg(kPlain, kHtml), segId, 0), 0);
  }
  std::string path, error;
  ASSERT_TRUE(m_pClient->SaveInspectorPicture(std::to_string(id), "", &path, &error)) << error;
  EXPECT_EQ(std::filesystem::path(path).filename().string(),
            "inspector-" + std::to_string(id) + ".svg");
  EXPECT_NE(path.find("run/pictures"), std::string::npos);
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS);
  const tinyxml2::XMLElement* root = doc.RootElement();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->Name(), "svg");
  const std::string name = U8(W(BookmarkOf(segId)));
  const tinyxml2::XMLElement* seg = nullptr;
  const tinyxml2::XMLElement* end = nullptr;
  for (const tinyxml2::XMLElement* g = root->FirstChildElement("g"); g;
       g = g->NextSiblingElement("g")) {
    const char* szName = g->Attribute("data-name");
    if (szName && name == szName) {
      seg = g;
    } else if (szName && std::string(szName) == "VerAvBookmarkEnd") {
      end = g;
    }
  }
  ASSERT_NE(seg, nullptr) << name;
  ASSERT_NE(end, nullptr);
  EXPECT_NE(seg->FirstChildElement("rect"), nullptr);  // outlined
  EXPECT_EQ(seg->IntAttribute("data-end"), end->IntAttribute("data-start"));
  EXPECT_EQ(seg->IntAttribute("data-end") - seg->IntAttribute("data-start"), 85);
}

// ---------------------------------------------------------------------------------------------
// A meeting of the meeting-client simulator, fetched and read as the bridge reads it, written
// into a body with a document and into a plain body, found after an edit, updated when its
// topic changes, and removed.

class SimulatorMeetingTest : public ServiceBodyTest {
 protected:
  std::string Ask(uint32_t nAction, const std::string& strPayload) {
    toviclient::CMeetingStore store((prefix() / "meetings.json").string());
    EXPECT_TRUE(store.Load());
    toviclient::CRequestHandler handler(store, m_scenario);
    toviclient::CParsedRequest request;
    request.nAction = nAction;
    request.strPayload = strPayload;
    const auto answers = handler.Handle(request);
    return answers.empty() ? std::string() : answers[0].strText;
  }
  // The segment input the bridge makes of the fetched meeting.
  W Invitation(const std::string& strNumber) {
    const std::vector<std::string> fields =
        toviclient::SplitFields(Ask(4, "4;" + strNumber + ";msOutlook;0;;"));
    EXPECT_EQ(fields.size(), 15u);
    calbridge::CMeetingInfo info;
    EXPECT_TRUE(info.ParseFromPBString(U16(fields.size() > 14 ? fields[14] : "")));
    Json::Value v(Json::objectValue);
    v["txt"] = U8(info.m_strInvitationText);
    v["html"] = U8(info.m_strInvitationHtml);
    return WriteCompactJsonW(v);
  }
  toviclient::CScenario m_scenario;
};

TEST_F(SimulatorMeetingTest, TheFetchedInvitationIsWrittenFoundUpdatedAndRemoved) {
  const std::string created =
      Ask(1, "1;;0;1767603600000;45;Europe/Berlin;Rt7x;1;1;0;1;0;Design review;");
  const std::string number = toviclient::SplitFields(created)[0];
  ASSERT_NE(number, "0") << created;
  const W first = Invitation(number);
  const std::string link = "https://acme.tovi.com/launch/edl?muid=mu" + number + "&from=plugin";
  ASSERT_NE(U8(first).find(link), std::string::npos) << U8(first);

  for (bool bPlain : {false, true}) {
    SCOPED_TRACE(bPlain ? "plain body" : "document");
    m_pClient->Core().m_bPlainEditor = bPlain;
    const int64_t id = Meeting(u"My agenda");
    calbridge::CAppointmentService* p = Service(id);
    const std::string segId = Commit(p, first, W());
    ASSERT_NE(segId, "<none>");
    auto text = [&] { return bPlain ? Body(id) : DocText(id); };
    EXPECT_NE(jvxwin::Utf16ToUtf8(text()).find(link), std::string::npos);
    EXPECT_NE(text().find(u"Topic: Design review"), std::string::npos);

    // The user edits before the segment (document) or below it (plain body).
    if (bPlain) {
      Item(id)->put_Body(CComBSTR((Body(id) + u"\r\nNotes after").c_str()));
    } else {
      Run("editor " + std::to_string(id) + " type 0 \"Hello \"");
    }
    VARIANT_BOOL b = VARIANT_FALSE;
    ASSERT_EQ(p->CanIdentifySegment(CComBSTR(U16(segId).c_str()), &b), S_OK);
    EXPECT_EQ(b, VARIANT_TRUE);

    // A commit that changes the topic changes the invitation.
    const std::string updated =
        Ask(2,
            "2;;;;;;;;;;;;;{\"apptInfo\":{\"subject\":\"Design review II\",\"duration\":\"45\"},"
            "\"meetingKey\":\"" +
                number + "\",\"setting\":{\"meetingPassword\":\"Rt7x\"}}\n");
    ASSERT_EQ(toviclient::SplitFields(updated)[0], number);
    const W second = Invitation(number);
    // The body still holds what was written: no change by hand.
    ASSERT_EQ(p->IsInviteChanged(CComBSTR(U16(segId).c_str()), CComBSTR(second.c_str()), &b), S_OK);
    EXPECT_EQ(b, VARIANT_FALSE);
    const std::string newId = Commit(p, second, U16(segId));
    ASSERT_NE(newId, "<none>");
    EXPECT_NE(text().find(u"Topic: Design review II"), std::string::npos);
    EXPECT_EQ(text().find(u"Topic: Design review\r"), std::u16string::npos);
    EXPECT_NE(text().find(bPlain ? u"Notes after" : u"Hello "), std::u16string::npos);

    EXPECT_EQ(Commit(p, W(), U16(newId)), "<none>");
    EXPECT_EQ(text().find(u"Topic:"), std::u16string::npos);
    EXPECT_NE(text().find(u"My agenda"), std::u16string::npos);
    // Back to the first topic for the next round.
    Ask(2,
        "2;;;;;;;;;;;;;{\"apptInfo\":{\"subject\":\"Design review\",\"duration\":\"45\"},"
        "\"meetingKey\":\"" +
            number + "\",\"setting\":{\"meetingPassword\":\"Rt7x\"}}\n");
  }
}

// The schedule road and the settings road with a plug-in folder that takes no file (a file stands
// where the folder should be, as the tests run with every right a read-only folder would refuse):
// the formatted invitation goes in as its text, over the old invitation on the settings road, and
// the message names the folder and the cause; the next commit writes it formatted.
TEST_F(ServiceBodyTest, AFormattedInvitationThatCannotBeWrittenGoesInAsTextAndIsTold) {
  for (bool bSettings : {false, true}) {
    SCOPED_TRACE(bSettings ? "settings road" : "schedule road");
    const int64_t id = Meeting(u"Agenda");
    calbridge::CAppointmentService* p = Service(id);
    const W oldId = bSettings ? W(U16(Commit(p, Seg(kPlain, kHtml), W()))) : W();
    BlockPluginFolder();
    const W seg = Seg(kPlain2, kHtml2);
    const std::string newId = Commit(p, seg, oldId);
    UnblockPluginFolder();
    ASSERT_NE(newId, "<none>");
    EXPECT_EQ(Parse(U16(newId))["category"].asString(), "plainText");
    ExpectToldHtmlNotWritten();
    const std::u16string text = DocText(id);
    EXPECT_NE(text.find(u"Passcode: 1234"), std::u16string::npos) << U8(text);
    EXPECT_EQ(text.find(u"muid=42"), std::u16string::npos) << U8(text);  // the old one is gone
    EXPECT_NE(text.find(u"Agenda"), std::u16string::npos) << U8(text);
    const std::string formatted = Commit(p, seg, U16(newId));
    ASSERT_NE(formatted, "<none>");
    EXPECT_EQ(Parse(U16(formatted))["category"].asString(), "html");
    EXPECT_NE(DocText(id).find(u"Join the renamed meeting"), std::u16string::npos);
    EXPECT_EQ(DocText(id).find(u"Passcode: 1234"), std::u16string::npos);
  }
}

// A plug-in folder that is a link out of its parent folder is not used: the message names the
// folder and that cause, in the product's words, not the system's word for a link followed too
// far.
TEST_F(ServiceBodyTest, APluginFolderThatIsALinkOutOfItsParentIsToldAsNotTrusted) {
  const int64_t id = Meeting(u"Agenda");
  calbridge::CAppointmentService* p = Service(id);
  char16_t buffer[MAX_PATH] = {};
  ASSERT_GT(GetPluginAppDataPath(u"", buffer), 0);
  W folder(buffer);
  while (folder.GetCData().back() == u'\\') {
    folder = W(folder.GetCData().substr(0, folder.GetLength() - 1));
  }
  const std::filesystem::path native(jvxwin::NativePath(folder.GetCData()));
  const std::filesystem::path elsewhere = native.parent_path().parent_path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::rename(native, native.string() + ".away");
  std::filesystem::create_directory_symlink(elsewhere, native);
  jvxwin::ClearMessageBoxHistory();
  const std::string newId = Commit(p, Seg(kPlain2, kHtml2), W());
  std::filesystem::remove(native);
  std::filesystem::rename(native.string() + ".away", native);
  ASSERT_NE(newId, "<none>");
  EXPECT_EQ(Parse(U16(newId))["category"].asString(), "plainText");
  const auto history = jvxwin::MessageBoxHistory();
  ASSERT_EQ(history.size(), 1u);
  const W text(history[0].strText.c_str());
  const CResourceLoader& res = m_pGlobal->GetResourceLoader();
  EXPECT_EQ(text,
            FormatResText(res.GetString(5125), "ss", folder.c_str(), res.GetString(5134).c_str()));
  EXPECT_NE(text.GetCData().find(u"not trusted"), std::u16string::npos) << U8(text);
  EXPECT_EQ(text.GetCData().find(u"symbolic"), std::u16string::npos) << U8(text);
}

}  // namespace calbridgetest
