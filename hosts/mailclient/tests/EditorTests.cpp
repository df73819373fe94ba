// The inspector's document through its COM objects: content, selection, bookmarks and inserting
// a file, and the bookmarks kept with the item.

#include <jvxtest/Files.h>
#include <win/clipboard.h>
#include <win/input.h>
#include <win/message.h>

#include <tinyxml2.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "Fixture.h"

namespace mailclient::test {
namespace {

using Editor = MailClientTest;

// Opens the item's window and asks its editor for the Word document. CComQIPtr gives null when the
// IDispatch is null or has no Word::_Document, so each caller asserts the result before using it.
// The inspector must be there after the open, because m_pInspector is dereferenced at once.
CComPtr<Word::_Document> DocumentOf(CCore& core, CAppointment* p) {
  EXPECT_EQ(core.OpenInspector(p), S_OK);
  CComPtr<IDispatch> spDisp;
  EXPECT_EQ(p->m_pInspector->get_WordEditor(&spDisp), S_OK);
  return CComQIPtr<Word::_Document>(spDisp);
}

// Get_Text hands over a new BSTR, which the CComBSTR frees on return; the caller gets a string of
// its own that can be compared with a literal.
std::u16string TextOf(Word::Range* p) {
  CComBSTR b;
  p->get_Text(&b);
  return Str(b);
}

TEST_F(Editor, RangesAndBookmarksThroughTheObjectModel) {
  StartClient(false);
  CComObject<CAppointment>* p = NewMeeting("Doc");
  ASSERT_EQ(p->put_Body(CComBSTR(u"Hello\r\nWorld")), S_OK);
  CComPtr<Word::_Document> spDoc = DocumentOf(Core(), p);
  ASSERT_TRUE(spDoc);
  CComPtr<Word::Range> spContent;
  ASSERT_EQ(spDoc->get_Content(&spContent), S_OK);
  EXPECT_EQ(TextOf(spContent), u"Hello\rWorld");  // one mark per paragraph
  LONG n = 0;
  spContent->get_End(&n);
  // Five letters, one mark and five letters: 5 + 1 + 5 = 11, while the body string with its \r\n
  // has 12 units.
  EXPECT_EQ(n, 11);

  // The selection: window 1's insertion point, at the top of a newly opened item.
  CComPtr<Word::Windows> spWindows;
  ASSERT_EQ(spDoc->get_Windows(&spWindows), S_OK);
  spWindows->get_Count(&n);
  ASSERT_EQ(n, 1);
  // Collections count from 1 and take the index as a VARIANT by pointer; the same variant picks
  // the first bookmark further down.
  CComVariant one(1);
  CComPtr<Word::Window> spWindow;
  ASSERT_EQ(spWindows->Item(&one, &spWindow), S_OK);
  CComPtr<Word::Selection> spSel;
  ASSERT_EQ(spWindow->get_Selection(&spSel), S_OK);
  CComPtr<Word::Range> spAt;
  ASSERT_EQ(spSel->get_Range(&spAt), S_OK);
  spAt->get_End(&n);
  EXPECT_EQ(n, 0);

  // InsertAfter grows the range; a bookmark set inside keeps following the text.
  ASSERT_EQ(spContent->SetRange(5, 5), S_OK);
  ASSERT_EQ(spContent->InsertAfter(CComBSTR(u", dear")), S_OK);
  EXPECT_EQ(TextOf(spContent), u", dear");
  CComPtr<Word::Bookmarks> spMarks;
  ASSERT_EQ(spDoc->get_Bookmarks(&spMarks), S_OK);
  CComPtr<Word::Bookmark> spMark;
  CComVariant noRange;
  // VT_ERROR is how COM automation marks an optional argument as left out. The bookmark is
  // therefore added without a range and gets its place from put_Start and put_End.
  noRange.vt = VT_ERROR;
  ASSERT_EQ(spMarks->Add(CComBSTR(u"VerAvBookmark_kAB12C"), &noRange, &spMark), S_OK);
  ASSERT_EQ(spMark->put_Start(5), S_OK);
  ASSERT_EQ(spMark->put_End(11), S_OK);
  // The space makes the name invalid. The count of 1 checked below shows that the refused call
  // left no bookmark behind.
  EXPECT_EQ(spMarks->Add(CComBSTR(u"bad name"), &noRange, nullptr), E_INVALIDARG);
  CComPtr<Word::Range> spTop;
  CComVariant zero(0);
  // An empty range at the very top: the three characters of ">> " go in before the bookmark, so
  // both its ends move by 3, from 5-11 to 8-14.
  ASSERT_EQ(spDoc->Range(&zero, &zero, &spTop), S_OK);
  ASSERT_EQ(spTop->InsertBefore(CComBSTR(u">> ")), S_OK);
  LONG s = 0, e = 0;
  spMark->get_Start(&s);
  spMark->get_End(&e);
  EXPECT_EQ(s, 8);
  EXPECT_EQ(e, 14);
  // By index from the end, as the add-in walks them; index 0 is no bookmark.
  spMarks->get_Count(&n);
  EXPECT_EQ(n, 1);
  CComPtr<Word::Bookmark> spByIndex;
  CComVariant index0(0);
  EXPECT_EQ(spMarks->Item(&index0, &spByIndex), E_INVALIDARG);
  ASSERT_EQ(spMarks->Item(&one, &spByIndex), S_OK);
  CComBSTR name;
  spByIndex->get_Name(&name);
  EXPECT_EQ(Str(name), u"VerAvBookmark_kAB12C");

  // The bookmarks are kept with the item.
  ASSERT_EQ(p->Save(), S_OK);
  // Copied out before the client is started again. From here on only the id is used, not p, so
  // what is found must come from what Save kept.
  const int64_t nId = p->m_data.nId;
  StartClient(false);
  CComObject<CAppointment>* q = Core().ItemFor(nId);
  ASSERT_NE(q, nullptr);
  const BookmarkData* b = q->Doc().FindBookmark(u"VerAvBookmark_kAB12C");
  ASSERT_NE(b, nullptr);
  // The ends as the insertion moved them, not the 5 and 11 that were set by hand.
  EXPECT_EQ(b->nStart, 8);
  EXPECT_EQ(b->nEnd, 14);
}

TEST_F(Editor, InsertFileNeedsTheFileAndBringsItsText) {
  StartClient(false);
  CComObject<CAppointment>* p = NewMeeting("Invite");
  CComPtr<Word::_Document> spDoc = DocumentOf(Core(), p);
  ASSERT_TRUE(spDoc);
  CComPtr<Word::Range> spRange;
  ASSERT_EQ(spDoc->get_Content(&spRange), S_OK);
  const std::string path = (prefix() / "VerAvBookmark_kXYZ12.html").string();
  // Nothing has been written to this path yet, so the insert fails. The same range is used again
  // below, so a failed insert must leave it usable.
  EXPECT_EQ(spRange->InsertFile(CComBSTR(jvxwin::Utf8ToUtf16(path).c_str()), nullptr, nullptr,
                                nullptr, nullptr),
            E_FAIL);
  jvxtest::WriteFileBytes(
      path, "<html><body><p>Join: <a href=\"x\">link</a></p><p>ID 42</p></body></html>");
  ASSERT_EQ(spRange->InsertFile(CComBSTR(jvxwin::Utf8ToUtf16(path).c_str()), nullptr, nullptr,
                                nullptr, nullptr),
            S_OK);
  // The tags go and the link keeps only its text. The two paragraphs are parted by a single mark,
  // and the range now covers all that was inserted.
  EXPECT_EQ(TextOf(spRange), u"Join: link\rID 42");
  CComBSTR body;
  ASSERT_EQ(p->get_Body(&body), S_OK);
  // The item's body turns the document's single \r back into \r\n, the reverse of what putting a
  // body does.
  EXPECT_EQ(Str(body), u"Join: link\r\nID 42");
}

// Asks the inspector directly instead of going through DocumentOf, which would give the same null
// for an editor that merely lacks Word::_Document.
TEST_F(Editor, ThePlainEditorSettingGivesNoDocument) {
  StartClient(false);
  Core().m_bPlainEditor = true;
  CComObject<CAppointment>* p = NewMeeting("Plain");
  ASSERT_EQ(Core().OpenInspector(p), S_OK);
  CComPtr<IDispatch> spDisp;
  // The call succeeds and still hands back null, so a caller has to test the pointer and not just
  // the HRESULT.
  ASSERT_EQ(p->m_pInspector->get_WordEditor(&spDisp), S_OK);
  EXPECT_FALSE(spDisp);
}

// The document itself is still there; it is the window collection that is empty. Code on its way
// to the selection has to stop at the count.
TEST_F(Editor, ADocumentWithoutWindowsHasNoSelection) {
  StartClient(false);
  Core().m_bNoEditorWindow = true;
  CComObject<CAppointment>* p = NewMeeting("No window");
  CComPtr<Word::_Document> spDoc = DocumentOf(Core(), p);
  ASSERT_TRUE(spDoc);
  CComPtr<Word::Windows> spWindows;
  ASSERT_EQ(spDoc->get_Windows(&spWindows), S_OK);
  // Starts at -1 so that the 0 below can only have come from get_Count.
  LONG n = -1;
  ASSERT_EQ(spWindows->get_Count(&n), S_OK);
  EXPECT_EQ(n, 0);
  CComVariant one(1);
  CComPtr<Word::Window> spWindow;
  EXPECT_EQ(spWindows->Item(&one, &spWindow), E_INVALIDARG);
}

// Works through one document in stages: edits around a fixed span, a span moved by earlier text, a
// lifted span and one replaced whole. The stages build on each other's text and positions, so
// their order matters.
TEST_F(Editor, AProtectedSpanRefusesNewTextAndFollowsEdits) {
  StartClient(false);
  CComObject<CAppointment>* p = NewMeeting("Protected");
  ASSERT_EQ(p->put_Body(CComBSTR(u"Hello locked world")), S_OK);
  CComPtr<Word::_Document> spDoc = DocumentOf(Core(), p);
  ASSERT_TRUE(spDoc);
  // "Hello " takes 0-6, so "locked" lies at 6-12 with the end not included.
  ASSERT_TRUE(SetDocumentProtection(spDoc, 6, 12));  // "locked"
  // Touching the span is allowed, overlapping it is not: 0-6 ends where it starts and 12-18 starts
  // where it ends, while 0-7 takes in one locked character. An empty range strictly inside, 9-9,
  // is refused too, since text put there would split the span.
  struct Case {
    LONG nStart, nEnd;
    bool bRefused;
  } cases[] = {{0, 5, false}, {0, 6, false},  {0, 7, true},   {8, 9, true},
               {9, 9, true},  {11, 14, true}, {12, 18, false}};
  for (const Case& c : cases) {
    CComPtr<Word::Range> spRange;
    CComVariant from(c.nStart), to(c.nEnd);
    ASSERT_EQ(spDoc->Range(&from, &to, &spRange), S_OK);
    CComBSTR before;
    spRange->get_Text(&before);
    const HRESULT hr = spRange->put_Text(before);  // the same text: the body stays as it is
    EXPECT_EQ(hr, c.bRefused ? E_ACCESSDENIED : S_OK) << c.nStart << "-" << c.nEnd;
  }
  // Text typed before the span moves it; the old place is free again.
  p->Doc().Insert(0, u"Oh ");
  CComPtr<Word::Range> spFree, spLocked;
  // Three characters in front move the span from 6-12 to 9-15. 6-8 is now the "lo" of "Hello", and
  // 9-10 is the "l" of "locked".
  CComVariant a(6), b(8), c(9), d(10);
  ASSERT_EQ(spDoc->Range(&a, &b, &spFree), S_OK);
  EXPECT_EQ(spFree->put_Text(CComBSTR(u"lo")), S_OK);
  ASSERT_EQ(spDoc->Range(&c, &d, &spLocked), S_OK);
  EXPECT_EQ(spLocked->put_Text(CComBSTR(u"X")), E_ACCESSDENIED);
  // An empty span lifts the protection.
  ASSERT_TRUE(SetDocumentProtection(spDoc, 0, 0));
  // One character replaces one, so the word still fills 9-15 when it is protected again below.
  EXPECT_EQ(spLocked->put_Text(CComBSTR(u"X")), S_OK);
  // A range that takes the span whole replaces it, and the span goes with its text.
  ASSERT_TRUE(SetDocumentProtection(spDoc, 9, 15));
  CComPtr<Word::Range> spAll;
  ASSERT_EQ(spDoc->get_Content(&spAll), S_OK);
  EXPECT_EQ(spAll->put_Text(CComBSTR(u"New")), S_OK);
  // Written again to show that nothing left over from the span refuses the new text.
  EXPECT_EQ(spAll->put_Text(CComBSTR(u"Newer")), S_OK);
}

TEST_F(Editor, ThePictureOfAWindowShowsFieldsBodyAndBookmarks) {
  StartClient(false);
  CComObject<CAppointment>* p = NewMeeting("Review <draft> & more");
  ASSERT_EQ(p->put_Body(CComBSTR(u"Hello\r\nWorld of meetings")), S_OK);
  CComPtr<Word::_Document> spDoc = DocumentOf(Core(), p);
  ASSERT_TRUE(spDoc);
  CComPtr<Word::Bookmarks> spList;
  ASSERT_EQ(spDoc->get_Bookmarks(&spList), S_OK);
  CComPtr<Word::Bookmark> spMark;
  // A null range is accepted like a left-out one. The bookmark is then set on "World": "Hello"
  // takes 0-5, its mark 5-6 and "World" 6-11.
  ASSERT_EQ(spList->Add(CComBSTR(u"Mark"), nullptr, &spMark), S_OK);
  spMark->put_Start(6);
  spMark->put_End(11);
  const std::string file = (prefix() / "picture.svg").string();
  std::string path, error;
  int64_t id = -1;
  // The picture is asked for by item id. This meeting is not saved here, so its id is found as the
  // map key that belongs to the same object; -1 would mean that the map does not hold it.
  for (const auto& [nId, sp] : Core().m_mapItems) {
    if (sp.p == p) {
      id = nId;
    }
  }
  ASSERT_GE(id, 0);
  ASSERT_TRUE(m_pClient->SaveInspectorPicture(std::to_string(id), file, &path, &error)) << error;
  EXPECT_EQ(path, file);
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.LoadFile(file.c_str()), tinyxml2::XML_SUCCESS);
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string svg = ss.str();
  EXPECT_NE(svg.find("Review &lt;draft&gt; &amp; more"), std::string::npos);
  EXPECT_NE(svg.find("data-name=\"Mark\" data-start=\"6\" data-end=\"11\""), std::string::npos);
  EXPECT_NE(svg.find(">World of meetings<"), std::string::npos);
  std::string bad;
  // Text that is no item id gives false and a reason.
  EXPECT_FALSE(m_pClient->SaveInspectorPicture("../x", "", &path, &bad));
  EXPECT_FALSE(bad.empty());
}

TEST_F(Editor, CopyPutsTheRangeOnTheDesktopClipboard) {
  StartClient(false);
  CComObject<CAppointment>* p = NewMeeting("Copy");
  ASSERT_EQ(p->put_Body(CComBSTR(u"Join: https://x.example/j/1\r\nBye")), S_OK);
  CComPtr<Word::_Document> spDoc = DocumentOf(Core(), p);
  ASSERT_TRUE(spDoc);
  CComPtr<Word::Range> spRange;
  // "Join: " takes 0-6 and the address is 21 characters long, so 6-27 stops just before the
  // paragraph mark.
  CComVariant from(6), to(27);
  ASSERT_EQ(spDoc->Range(&from, &to, &spRange), S_OK);
  ASSERT_EQ(spRange->Copy(), S_OK);

  ASSERT_TRUE(OpenClipboard(nullptr));
  // The handle belongs to the clipboard: it is locked for reading and unlocked, but not freed, and
  // is read before CloseClipboard.
  HANDLE h = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(h, nullptr);
  const auto* text = static_cast<const char16_t*>(GlobalLock(h));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"https://x.example/j/1");
  GlobalUnlock(h);
  CloseClipboard();

  // A clipboard held by someone else: the copy fails and says so.
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The clipboard is held by this thread, so the copy has to come from another one. Joining before
  // CloseClipboard keeps it held for the whole attempt.
  std::thread other([&] { EXPECT_NE(spRange->Copy(), S_OK); });
  other.join();
  CloseClipboard();
}

TEST_F(Editor, CtrlShiftQFromSyntheticInputOpensANewMeeting) {
  StartClient(false);
  // The events are handled from the message loop, once the sender's call has returned.
  auto press = [](std::initializer_list<WORD> keys) {
    for (WORD vk : keys) {
      keybd_event(static_cast<BYTE>(vk), 0, 0, 0);
    }
    for (WORD vk : keys) {
      keybd_event(static_cast<BYTE>(vk), 0, KEYEVENTF_KEYUP, 0);
    }
    jvxwin::Advance(0);
  };
  // Counts over all the output since the start, so the expected numbers add up from press to
  // press.
  auto meetings = [&] {
    const std::string out = m_out.str();
    size_t n = 0;
    for (size_t at = out.find("new meeting request"); at != std::string::npos;
         at = out.find("new meeting request", at + 1)) {
      ++n;
    }
    return n;
  };
  press({VK_CONTROL, 'Q'});
  press({VK_SHIFT, 'Q'});
  EXPECT_EQ(meetings(), 0u);
  press({VK_CONTROL, VK_SHIFT, 'Q'});
  EXPECT_EQ(meetings(), 1u);
  // The left and right variants count as the plain modifier keys do.
  press({VK_LCONTROL, VK_RSHIFT, 'Q'});
  EXPECT_EQ(meetings(), 2u);
  // Keys let go are forgotten: Q alone does nothing afterwards.
  press({'Q'});
  EXPECT_EQ(meetings(), 2u);
  EXPECT_NE(m_out.str().find("shortcut Ctrl+Shift+Q"), std::string::npos);
}

// The window the shortcut opens comes after the sending call has returned: while it runs the
// events wait in the queue; the message loop (or the end of a ribbon click) handles them.
TEST_F(Editor, SyntheticKeysWaitInTheQueueUntilTheSenderReturns) {
  StartClient(false);
  INPUT keys[6] = {};
  const WORD kVks[] = {VK_CONTROL, VK_LSHIFT, 'Q'};
  // Fills the array from both ends: slots 0-2 press Ctrl, Shift and Q, and slots 5-3 mirror them
  // with the key-up flag. The keys are thus released in the order Q, Shift, Ctrl, and none stays
  // down for the second round.
  for (int i = 0; i < 3; ++i) {
    keys[i].type = keys[5 - i].type = INPUT_KEYBOARD;
    keys[i].ki.wVk = keys[5 - i].ki.wVk = kVks[i];
    keys[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
  }
  ASSERT_EQ(6u, SendInput(6, keys, sizeof(INPUT)));
  EXPECT_EQ(m_out.str().find("new meeting request"), std::string::npos) << m_out.str();
  jvxwin::Advance(0);
  EXPECT_NE(m_out.str().find("new meeting request"), std::string::npos) << m_out.str();
  // The same from a script's wait.
  m_out.str("");
  ASSERT_EQ(6u, SendInput(6, keys, sizeof(INPUT)));
  EXPECT_EQ(m_out.str().find("new meeting request"), std::string::npos) << m_out.str();
  ASSERT_TRUE(Run("wait 10"));
  EXPECT_NE(m_out.str().find("new meeting request"), std::string::npos) << m_out.str();
}

}  // namespace
}  // namespace mailclient::test
