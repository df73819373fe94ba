// The invitation segment in the body: segment ids, the word-processor editor on the mail
// client's document model, the plain-text editor, and the body entry that chooses between them.

#include <gtest/gtest.h>
#include <office/word.h>
#include <win/clipboard.h>
#include <win/memory.h>
#include <win/utf.h>

#include <filesystem>
#include <thread>

#include "ApptHost.h"
#include "Engine.h"
#include "body/Body.h"
#include "body/NativeEditor.h"
#include "body/SegmentId.h"
#include "body/WordEditor.h"
#include "common/JsonText.h"
#include "common/PathApi.h"
#include "common/RegSettings.h"

using W = Jvx::CStringT<char16_t>;
using calbridge::CBody;
using calbridge::CNativeEditor;
using calbridge::CWordEditor;
using jvxwin::CComBSTR;
using jvxwin::CComPtr;
using jvxwin::CComQIPtr;

namespace calbridgetest {
namespace {

std::string U8(const W& s) {
  return jvxwin::Utf16ToUtf8(s.GetCData());
}

W U16(const std::string& s) {
  return W(jvxwin::Utf8ToUtf16(s));
}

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

[[maybe_unused]] std::u16string ClipboardText() {
  if (!OpenClipboard(nullptr)) {
    return u"<not opened>";
  }
  std::u16string out = u"<empty>";
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const char16_t*>(GlobalLock(h))) {
      out = p;
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return out;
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
    return U16(Parse(strId)["bookmark"].asString()).GetCData();
  }
  void Caret(int64_t id, int a, int b) {
    Run("editor " + std::to_string(id) + " caret " + std::to_string(a) + " " + std::to_string(b));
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

TEST_F(WordEditorTest, GeneratedIdsListTheirMembersInByteOrder) {
  const int64_t id = Meeting(u"Agenda");
  CWordEditor editor(Inspector(id));
  ASSERT_EQ(editor.Append(Seg(kPlain), 0), 1);
  W plain;
  ASSERT_EQ(editor.GetID(plain), 1);
  const std::string s = U8(plain);
  ASSERT_EQ(s.back(), '\n');
  size_t at = 0;
  for (const char* szKey : {"\"bookmark\":", "\"category\":\"plainText\"", "\"pattern\":[]",
                            "\"txt\":", "\"txtMd5\":", "\"type\":\"bookmark\""}) {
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
                            "\"pattern\":[]", "\"type\":\"bookmark\"}\n"}) {
    const size_t next = h.find(szKey, at);
    ASSERT_NE(next, std::string::npos) << szKey << " in " << h;
    at = next;
  }
  EXPECT_FALSE(Parse(htmlId).isMember("txt"));
  EXPECT_EQ(Parse(htmlId)["htmlMd5"].asString(), U8(CWordEditor::GetMD5(U16(kHtml))));
}

}  // namespace calbridgetest
