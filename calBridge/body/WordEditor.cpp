#include "body/WordEditor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>
#include <win/prefix.h>
#include <win/utf.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include "body/BodyMessage.h"
#include "body/NativeEditor.h"
#include "common/AutoFunTrace.h"
#include "common/JsonText.h"
#include "common/PathApi.h"
#include "common/ResourceLoader.h"
#include "common/WLog.h"
#include "global/JsonRead.h"

using W = Jvx::CStringT<char16_t>;
using jvxwin::CComBSTR;
using jvxwin::CComPtr;
using jvxwin::CComQIPtr;
using jvxwin::CComVariant;

namespace calbridge {
namespace {

constexpr const char16_t* kBookmarkPrefix = u"VerAvBookmark_";
constexpr const char16_t* kBookmarkEnd = u"VerAvBookmarkEnd";
constexpr const char16_t* kOwnBookmarkStem = u"VerAvBookmark";
constexpr const char16_t* kLineBreak = u"\r\n";
constexpr const char16_t* kAddinBegin = u"kBegin";
constexpr const char16_t* kAddinEnd = u"kEnd";
constexpr const char16_t* kMacBegin = u"MacQvBookmarkBegin";
constexpr const char16_t* kMacEnd = u"MacQvBookmarkEnd";
// A range of this many characters or fewer is not taken for a segment.
constexpr size_t kMinSegmentLength = 20;
constexpr int kTempNameTries = 8;

W TextOf(Word::Range* p) {
  CComBSTR b;
  if (!p || FAILED(p->get_Text(&b)) || !b) {
    return W();
  }
  return W(static_cast<const char16_t*>(b), b.Length());
}

LONG StartOf(Word::Range* p) {
  LONG n = 0;
  p->get_Start(&n);
  return n;
}

LONG EndOf(Word::Range* p) {
  LONG n = 0;
  p->get_End(&n);
  return n;
}

W NameOf(Word::Bookmark* p) {
  CComBSTR b;
  if (!p || FAILED(p->get_Name(&b)) || !b) {
    return W();
  }
  return W(static_cast<const char16_t*>(b), b.Length());
}

bool Contains(const W& s, const char16_t* sz) {
  return s.GetCData().find(sz) != std::u16string::npos;
}

// The web add-in's markers are known by a word in their names; the add-in's own bookmarks
// ("VerAvBookmarkEnd" holds "kEnd") are never another tool's.
bool IsWebAddinMarker(const W& name, const char16_t* szWord) {
  return name.GetCData().rfind(kOwnBookmarkStem, 0) != 0 && Contains(name, szWord);
}

void InsertLineBreaks(Word::Range* p, int nCount) {
  for (int i = 0; i < nCount; ++i) {
    p->InsertAfter(CComBSTR(kLineBreak));
  }
}

// The bookmarks of a document's content, by 1-based index.
CComPtr<Word::Bookmark> BookmarkAt(Word::Bookmarks* pList, LONG i) {
  CComVariant index(static_cast<int32_t>(i));
  CComPtr<Word::Bookmark> sp;
  pList->Item(&index, &sp);
  return sp;
}

LONG CountOf(Word::Bookmarks* pList) {
  LONG n = 0;
  pList->get_Count(&n);
  return n;
}

bool IsPrintable(char16_t ch) {
  return u_isprint(static_cast<UChar32>(ch)) != 0;
}

// The characters of a text that are not white space (a no-break space is white space too).
std::u16string VisibleCharacters(const std::u16string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (char16_t ch : s) {
    if (!u_isUWhiteSpace(static_cast<UChar32>(ch)) && ch != u'\u00A0') {
      out += ch;
    }
  }
  return out;
}

// The text a document shows for HTML: tags, comments and what stands in the head, a style or a
// script are not shown; character references are decoded. Blanks are kept as they are: the
// caller compares without them.
std::u16string TextTheMarkupShows(const std::u16string& html) {
  static const std::u16string kHidden[] = {u"head", u"style", u"script", u"title"};
  std::u16string out;
  std::u16string hiddenUntil;  // the end tag that ends hidden content
  size_t i = 0;
  while (i < html.size()) {
    if (html.compare(i, 4, u"<!--") == 0) {
      const size_t e = html.find(u"-->", i + 4);
      i = e == std::u16string::npos ? html.size() : e + 3;
      continue;
    }
    if (html[i] == u'<') {
      const size_t e = html.find(u'>', i);
      if (e == std::u16string::npos) {
        break;
      }
      std::u16string name;
      for (size_t k = i + 1;
           k < e && !u_isUWhiteSpace(html[k]) && html[k] != u'>' && (html[k] != u'/' || k == i + 1);
           ++k) {
        name += static_cast<char16_t>(u_tolower(html[k]));
      }
      i = e + 1;
      if (!hiddenUntil.empty()) {
        if (name == hiddenUntil) {
          hiddenUntil.clear();
        }
      } else if (std::find(std::begin(kHidden), std::end(kHidden), name) != std::end(kHidden)) {
        hiddenUntil = u"/" + name;
      }
      continue;
    }
    if (!hiddenUntil.empty()) {
      ++i;
      continue;
    }
    if (html[i] == u'&') {
      const size_t e = html.find(u';', i);
      if (e != std::u16string::npos && e - i <= 10) {
        const std::u16string ref = html.substr(i + 1, e - i - 1);
        UChar32 ch = -1;
        if (ref.size() > 1 && ref[0] == u'#') {
          const bool bHex = ref[1] == u'x' || ref[1] == u'X';
          const std::string digits(ref.begin() + (bHex ? 2 : 1), ref.end());
          char* pEnd = nullptr;
          const long n = std::strtol(digits.c_str(), &pEnd, bHex ? 16 : 10);
          if (!digits.empty() && pEnd && *pEnd == 0 && n > 0 && n <= 0x10FFFF) {
            ch = static_cast<UChar32>(n);
          }
        } else {
          static const std::pair<const char16_t*, UChar32> kNamed[] = {
              {u"amp", u'&'},  {u"lt", u'<'},    {u"gt", u'>'},
              {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", 0xA0}};
          for (const auto& [szName, c] : kNamed) {
            ch = ref == szName ? c : ch;
          }
        }
        if (ch >= 0) {
          if (ch > 0xFFFF) {
            out += static_cast<char16_t>(0xD800 + ((ch - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((ch - 0x10000) & 0x3FF));
          } else {
            out += static_cast<char16_t>(ch);
          }
          i = e + 1;
          continue;
        }
      }
    }
    out += html[i++];
  }
  return out;
}

// The message that the formatted invitation could not be written and went in as text.
constexpr UINT kHtmlNotWrittenText = 5125;

// The system's words for why a file could not be made or written.
W CauseOf(int nError) {
  return json::Wide(std::strerror(nError));
}

// Why the plug-in folder gave no path: a folder it does not trust is named as such (the folder
// is a link out of its parent, or another user's), any other cause in the system's words.
W PluginFolderCauseOf(int nError) {
  constexpr UINT kLinkOut = 5134;
  constexpr UINT kOtherUsers = 5145;
  if (nError == ELOOP || nError == EPERM) {
    const W text = BodyText(nError == ELOOP ? kLinkOut : kOtherUsers);
    if (!text.IsEmpty()) {
      return text;
    }
  }
  return CauseOf(nError);
}

// A new file only we may read, in the plug-in's folder, holding the HTML as UTF-8. When it cannot
// be made, strFolder and strCause say where and why.
W WriteTempHtml(const W& strHtml, W& strFolder, W& strCause) {
  char16_t buffer[MAX_PATH] = {};
  if (GetPluginAppDataPath(u"", buffer) <= 0) {
    const int nError = GetPluginAppDataPathError(strFolder);
    CONSOLE_LOG(0) << u"cannot get the plug-in folder " << strFolder;
    strCause = PluginFolderCauseOf(nError != 0 ? nError : ENOENT);
    return W();
  }
  const W folder(buffer);
  strFolder = folder;
  while (strFolder.GetLength() > 1 &&
         (strFolder.GetCData().back() == u'\\' || strFolder.GetCData().back() == u'/')) {
    strFolder = W(strFolder.GetCData().substr(0, strFolder.GetLength() - 1));
  }
  const std::string bytes = json::Utf8(strHtml);
  for (int i = 0; i < kTempNameTries; ++i) {
    const W path = PathJoin(folder, W(kBookmarkPrefix) + CWordEditor::GetRandomString() + u".html");
    const std::string native = jvxwin::NativePath(path.GetCData());
    const int fd = jvxwin::CreateNewFile(native, S_IRUSR | S_IWUSR);
    if (fd < 0) {
      if (errno == EEXIST) {
        continue;  // another name
      }
      strCause = CauseOf(errno);
      CONSOLE_LOG(0) << u"cannot create the temporary HTML file: " << strCause;
      return W();
    }
    size_t done = 0;
    int nError = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        nError = n < 0 ? errno : ENOSPC;
        break;
      }
      done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0 && nError == 0) {
      nError = errno;
    }
    if (done != bytes.size() || nError != 0) {
      ::unlink(native.c_str());
      strCause = CauseOf(nError ? nError : EIO);
      CONSOLE_LOG(0) << u"cannot write the temporary HTML file: " << strCause;
      return W();
    }
    return path;
  }
  strCause = CauseOf(EEXIST);
  CONSOLE_LOG(0) << u"no free name for the temporary HTML file";
  return W();
}

}  // namespace

// The HTML file that the document inserts: made before the body is touched, so that a file that
// cannot be made changes nothing, and deleted on every path.
class CTempHtmlFile {
 public:
  explicit CTempHtmlFile(const W& strHtml)
      : m_strPath(WriteTempHtml(strHtml, m_strFolder, m_strCause)) {}
  ~CTempHtmlFile() { Remove(); }
  CTempHtmlFile(const CTempHtmlFile&) = delete;
  CTempHtmlFile& operator=(const CTempHtmlFile&) = delete;
  bool IsMade() const { return !m_strPath.IsEmpty(); }
  const W& Path() const { return m_strPath; }
  void Remove() {
    if (!m_strPath.IsEmpty()) {
      ::unlink(jvxwin::NativePath(m_strPath.GetCData()).c_str());
      m_strPath.clear();
    }
  }
  // Tells the user that the file could not be made: the folder and the cause.
  void TellNotMade() const {
    ShowBodyMessage(FormatResText(BodyText(kHtmlNotWrittenText), "ss", m_strFolder.c_str(),
                                  m_strCause.c_str()));
  }

 private:
  W m_strFolder;
  W m_strCause;
  W m_strPath;
};

// ---------------------------------------------------------------------------------------------
// The document.

int GetWordDocument(IUnknown* pInspector, Word::_Document** ppDocument) {
  CAutoFunTrace trace(u"GetWordDocument");
  if (ppDocument) {
    *ppDocument = nullptr;
  }
  CComQIPtr<_Inspector> spInspector(pInspector);
  if (!spInspector) {
    CONSOLE_LOG(2) << u"spInspector == NULL";
    return 0;
  }
  CComPtr<IDispatch> spDispWordEditor;
  if (FAILED(spInspector->get_WordEditor(&spDispWordEditor)) || !spDispWordEditor) {
    CONSOLE_LOG(2) << u"spDispWordEditor == NULL";
    return 0;
  }
  CComQIPtr<Word::_Document> spWord(spDispWordEditor);
  if (!spWord) {
    CONSOLE_LOG(2) << u"spWord == NULL";
    return 0;
  }
  if (ppDocument) {
    *ppDocument = spWord.Detach();
  }
  return 1;
}

int HasWordDocument(IUnknown* pInspector) {
  CComPtr<Word::_Document> sp;
  return GetWordDocument(pInspector, &sp);
}

CWordEditor::CWordEditor(IUnknown* pInspector) {
  CAutoFunTrace trace(u"CWordEditor::CWordEditor");
  if (GetWordDocument(pInspector, &m_spWord)) {
    CONSOLE_LOG(2) << u"Get the Word Editor";
  }
}

CWordEditor::~CWordEditor() {
  m_spFont.Release();
  m_spParagraph.Release();
  m_spWord.Release();
}

CComPtr<Word::Range> CWordEditor::Content() {
  CComPtr<Word::Range> sp;
  if (m_spWord) {
    m_spWord->get_Content(&sp);
  }
  return sp;
}

CComPtr<Word::Bookmarks> CWordEditor::ContentBookmarks() {
  CComPtr<Word::Bookmarks> spBookmarks;
  CComPtr<Word::Range> spRange = Content();
  if (!spRange) {
    CONSOLE_LOG(0) << u"spRange == NULL";
  } else if (FAILED(spRange->get_Bookmarks(&spBookmarks)) || !spBookmarks) {
    CONSOLE_LOG(0) << u"spBookmarks == NULL";
  }
  return spBookmarks;
}

int CWordEditor::GetSelectionRange(Word::Range** ppRange) {
  *ppRange = nullptr;
  if (!m_spWord) {
    return 0;
  }
  CComPtr<Word::Windows> spWindows;
  if (FAILED(m_spWord->get_Windows(&spWindows)) || !spWindows) {
    return 0;
  }
  LONG n = 0;
  spWindows->get_Count(&n);
  if (n <= 0) {
    return 0;
  }
  CComVariant one(1);
  CComPtr<Word::Window> spWindow;
  CComPtr<Word::Selection> spSelection;
  if (FAILED(spWindows->Item(&one, &spWindow)) || !spWindow ||
      FAILED(spWindow->get_Selection(&spSelection)) || !spSelection) {
    return 0;
  }
  return SUCCEEDED(spSelection->get_Range(ppRange)) && *ppRange ? 1 : 0;
}

CComPtr<Word::Range> CWordEditor::InsertionRange() {
  CComPtr<Word::Range> sp;
  if (!GetSelectionRange(&sp)) {
    sp = Content();
  }
  if (!sp) {
    CONSOLE_LOG(0) << u"spRange == NULL";
  }
  return sp;
}

// ---------------------------------------------------------------------------------------------
// The segment input.

int CWordEditor::ParseInput(const W& strSegment) {
  Json::Value input;
  if (!ParseJsonTextW(strSegment, input) || !input.isObject()) {
    CONSOLE_LOG(0) << u"cannot parse segment input";
    return 0;
  }
  m_input = input;
  return 1;
}

bool CWordEditor::InputHas(const char* szName) const {
  return json::Member(m_input, szName) != nullptr;
}

W CWordEditor::InputMember(const char* szName) const {
  W s;
  json::ReadText(m_input, szName, s);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Bookmarks and lookup.

int CWordEditor::AddBookmark(IUnknown* pRange, const char16_t* szName, LONG nStart, LONG nEnd) {
  CAutoFunTrace trace(u"CWordEditor::AddBookmark");
  CComQIPtr<Word::Range> spRange(pRange);
  if (!spRange) {
    CONSOLE_LOG(0) << u"spRange == NULL";
    return 0;
  }
  CComPtr<Word::Bookmarks> spBookmarks;
  if (FAILED(spRange->get_Bookmarks(&spBookmarks)) || !spBookmarks) {
    CONSOLE_LOG(0) << u"spBookmarks == NULL";
    return 0;
  }
  if (!szName || !*szName) {
    CONSOLE_LOG(0) << u"lpszName == NULL";
    return 0;
  }
  CComPtr<Word::Bookmark> spNewBookmark;
  if (FAILED(spBookmarks->Add(CComBSTR(szName), nullptr, &spNewBookmark)) || !spNewBookmark) {
    CONSOLE_LOG(0) << u"spNewBookmark == NULL";
    return 0;
  }
  spNewBookmark->put_Start(nStart);
  spNewBookmark->put_End(nEnd);
  CComPtr<Word::Bookmark> spBookmarkEnd;
  if (FAILED(spBookmarks->Add(CComBSTR(kBookmarkEnd), nullptr, &spBookmarkEnd)) || !spBookmarkEnd) {
    CONSOLE_LOG(0) << u"spBookmarkEnd == NULL";
    return 0;
  }
  spBookmarkEnd->put_Start(nEnd);
  spBookmarkEnd->put_End(nEnd);
  return 1;
}

int CWordEditor::GetSegmentBookmark(LONG& nStart, LONG& nEnd) {
  CAutoFunTrace trace(u"CWordEditor::GetSegmentBookmark");
  const W strName = GetBookmarkName();
  if (strName.IsEmpty()) {
    CONSOLE_LOG(0) << u"bookmark name is empty";
    return 0;
  }
  if (!m_spWord) {
    CONSOLE_LOG(0) << u"m_spWord == FALSE";
    return 0;
  }
  CComPtr<Word::Bookmarks> spBookmarks = ContentBookmarks();
  if (!spBookmarks) {
    return 0;
  }
  for (LONG i = CountOf(spBookmarks); i > 0; --i) {
    CComPtr<Word::Bookmark> sp = BookmarkAt(spBookmarks, i);
    const W name = NameOf(sp);
    CONSOLE_LOG(2) << name;
    if (sp && name == strName) {
      sp->get_Start(&nStart);
      sp->get_End(&nEnd);
      CONSOLE_LOG(2) << u"Find the Bookmark";
      return 1;
    }
  }
  CONSOLE_LOG(0) << u"spBookmark == NULL";
  return 0;
}

int CWordEditor::IdentifySeg(Word::Range** ppRange) {
  return json::Member(m_id, "htmlMd5") ? IdentifySeg_Html(ppRange) : IdentifySeg_PlainText(ppRange);
}

int CWordEditor::IdentifySeg_Html(Word::Range** ppRange) {
  return SegmentRange(false, ppRange);
}

int CWordEditor::IdentifySeg_PlainText(Word::Range** ppRange) {
  return SegmentRange(true, ppRange);
}

// The bookmark's range. A plain id kept before its bookmark started at the text's first
// printable character has its bookmark one after it: its range takes one character more on the
// left.
int CWordEditor::SegmentRange(bool bPlain, Word::Range** ppRange) {
  LONG s = 0, e = 0;
  if (!GetSegmentBookmark(s, e)) {
    return 0;
  }
  CComPtr<Word::Range> spRange = Content();
  if (!spRange) {
    CONSOLE_LOG(0) << u"spRange == NULL";
    return 0;
  }
  bool bFromFirst = false;
  json::ReadBool(m_id, kFromFirstLetter, bFromFirst);
  spRange->SetRange(bPlain && !bFromFirst && s > 0 ? s - 1 : s, e);
  if (TextOf(spRange).GetLength() <= kMinSegmentLength) {
    CONSOLE_LOG(0) << u"bstrRangeContent.Length() <= 20";
    return 0;
  }
  if (!ppRange) {
    CONSOLE_LOG(0) << u"ppRange == NULL";
    return 0;
  }
  *ppRange = spRange.Detach();
  return 1;
}

int CWordEditor::HasSegment() {
  CComPtr<Word::Range> sp;
  return IdentifySeg(&sp);
}

int CWordEditor::Init(const W& strSegId) {
  CAutoFunTrace trace(u"CWordEditor::Init");
  ParseID(strSegId);
  const int n = HasSegment();
  if (n) {
    CONSOLE_LOG(2) << u"IdentifySeg return TRUE";
  } else {
    CONSOLE_LOG(0) << u"IdentifySeg return FALSE";
  }
  return n;
}

// Whether the new invitation would replace one the user changed by hand. For a segment no longer
// in the document, whether the new invitation is another than the id's: the caller then decides
// whether a lost invitation is written again.
int CWordEditor::IsInviteChanged(const W& strSegment) {
  CAutoFunTrace trace(u"CWordEditor::IsInviteChanged");
  const bool bInput = ParseInput(strSegment) != 0;
  if (!HasSegment()) {
    return bInput ? IsSegmentChanged(m_input, m_id) : 1;
  }
  // Found: only an invitation that would be written replaces anything.
  return bInput && IsSegmentChanged(m_input, m_id) && IsEditedByHand() ? 1 : 0;
}

// The segment as the document shows it against what it showed once written. An id made before
// that digest was kept holds the text it was written with, or its markup: the segment is compared
// with that text, or with the characters the markup shows, white space aside.
int CWordEditor::IsEditedByHand() {
  CAutoFunTrace trace(u"CWordEditor::IsEditedByHand");
  CComPtr<Word::Range> spRange;
  if (!IdentifySeg(&spRange)) {
    return 0;
  }
  const W shown = TextOf(spRange);
  if (json::Member(m_id, kShownDigest)) {
    return GetMD5(shown) == json::Wide(m_id[kShownDigest].asString()) ? 0 : 1;
  }
  W written;
  if (json::Member(m_id, "htmlMd5")) {
    json::ReadText(m_id, "html", written);
    written = W(TextTheMarkupShows(written.GetCData()));
  } else {
    json::ReadText(m_id, "txt", written);
  }
  return VisibleCharacters(written.GetCData()) == VisibleCharacters(shown.GetCData()) ? 0 : 1;
}

void CWordEditor::KeepShownDigest() {
  CComPtr<Word::Range> spRange;
  if (m_id.isObject() && IdentifySeg(&spRange)) {
    m_id[kShownDigest] = json::Utf8(GetMD5(TextOf(spRange)));
  }
}

int CWordEditor::RemoveBookmark(const W& strName) {
  CAutoFunTrace trace(u"CWordEditor::RemoveBookmark");
  return DeleteBookmarks([&](const W& name) { return name == strName || name == kBookmarkEnd; },
                         nullptr);
}

int CWordEditor::RemoveAllBookmarks() {
  CAutoFunTrace trace(u"CWordEditor::RemoveAllBookmarks");
  return DeleteBookmarks([](const W&) { return true; }, u"Delete Bookmark");
}

int CWordEditor::DeleteBookmarks(const std::function<bool(const W&)>& fnWhich,
                                 const char16_t* szLog) {
  CComPtr<Word::Bookmarks> spBookmarks = ContentBookmarks();
  if (!spBookmarks) {
    return 0;
  }
  int nDeleted = 0;
  for (LONG i = CountOf(spBookmarks); i > 0; --i) {
    CComPtr<Word::Bookmark> sp = BookmarkAt(spBookmarks, i);
    const W name = NameOf(sp);
    if (sp && fnWhich(name) && SUCCEEDED(sp->Delete())) {
      if (szLog) {
        CONSOLE_LOG(2) << szLog << name;
      }
      nDeleted = 1;
    }
  }
  return nDeleted;
}

int CWordEditor::Remove() {
  CAutoFunTrace trace(u"CWordEditor::Remove");
  return json::Member(m_id, "htmlMd5") ? Remove_Html() : Remove_Plaintext();
}

int CWordEditor::Remove_Html() {
  return RemoveSegmentRange();
}

int CWordEditor::Remove_Plaintext() {
  return RemoveSegmentRange();
}

// A span that stands on lines of its own takes one line break with it, the one before it, or
// at the body's start the one after it, so no empty line is left; one that ends the body or
// shares a line with the user's text takes nothing of it.
void CWordEditor::TakeSpanWithItsLine(Word::Range* pRange) {
  CComPtr<Word::Range> spContent = Content();
  const W text = spContent ? TextOf(spContent) : W();
  const LONG n = static_cast<LONG>(text.GetLength());
  const LONG s = StartOf(pRange);
  const LONG e = EndOf(pRange);
  auto isBreak = [&](LONG i) {
    return i >= 0 && i < n && text.GetAt(static_cast<size_t>(i)) == u'\r';
  };
  if ((s == 0 || isBreak(s - 1)) && isBreak(e)) {
    pRange->SetRange(s == 0 ? s : s - 1, s == 0 ? e + 1 : e);
  }
  pRange->put_Text(CComBSTR(u""));
}

int CWordEditor::RemoveSegmentRange() {
  CComPtr<Word::Range> spRange;
  if (!IdentifySeg(&spRange)) {
    CONSOLE_LOG(0) << u"IdentifySeg == FALSE";
    return 0;
  }
  RemoveBookmark(GetBookmarkName());
  TakeSpanWithItsLine(spRange);
  m_input = Json::Value();
  return 1;
}

void CWordEditor::EraseAllContent() {
  CAutoFunTrace trace(u"CWordEditor::EraseAllContent");
  if (!m_spWord) {
    CONSOLE_LOG(0) << u"m_spWord == NULL";
    return;
  }
  CComPtr<Word::Range> spRange = Content();
  if (!spRange) {
    CONSOLE_LOG(0) << u"spRange == NULL";
    return;
  }
  m_spFont.Release();
  m_spParagraph.Release();
  spRange->get_Font(&m_spFont);
  spRange->get_ParagraphFormat(&m_spParagraph);
  spRange->put_Text(CComBSTR(u""));
  RemoveAllBookmarks();
}

int CWordEditor::CopyAllContentToClipboard() {
  CAutoFunTrace trace(u"CWordEditor::CopyAllContentToClipboard");
  CComPtr<Word::Range> spRange = Content();
  return spRange && SUCCEEDED(spRange->Copy()) ? 1 : 0;
}

int CWordEditor::CopyToviSegmentToClipboard(const W& strSegId) {
  CAutoFunTrace trace(u"CWordEditor::CopyToviSegmentToClipboard");
  ParseID(strSegId);
  CComPtr<Word::Range> spRange;
  if (IdentifySeg(&spRange)) {
    return SUCCEEDED(spRange->Copy()) ? 1 : 0;
  }
  return CopyAllContentToClipboard();
}

// ---------------------------------------------------------------------------------------------
// Writing.

LONG CWordEditor::GetHeadOffset(const W& strText) {
  const LONG n = static_cast<LONG>(strText.GetLength());
  if (n <= 1) {
    return 0;
  }
  LONG i = 0;
  while (i < n - 1 && !IsPrintable(strText.GetAt(static_cast<size_t>(i)))) {
    ++i;
  }
  return i;
}

LONG CWordEditor::GetTailOffset(const W& strText) {
  LONG nTail = 0;
  for (LONG i = static_cast<LONG>(strText.GetLength()) - 1;
       i >= 1 && !IsPrintable(strText.GetAt(static_cast<size_t>(i))); --i) {
    ++nTail;
  }
  return nTail;
}

void CWordEditor::ResetRangeFont(IUnknown* pRange) {
  CAutoFunTrace trace(u"CWordEditor::ResetRangeFont");
  CComQIPtr<Word::Range> spRange(pRange);
  if (!spRange) {
    CONSOLE_LOG(0) << u"spRange == NULL";
    return;
  }
  if (m_nClientSchedule) {
    CComVariant style(static_cast<int32_t>(Word::wdStyleNormal));
    spRange->put_Style(&style);
  }
  spRange->put_HighlightColorIndex(Word::wdNoHighlight);
  if (m_spFont) {
    spRange->put_Font(m_spFont);
  }
  if (m_spParagraph) {
    spRange->put_ParagraphFormat(m_spParagraph);
  }
  const LONG s = StartOf(spRange);
  if (s > 3) {
    spRange->put_Start(s - 3);
  }
  CComPtr<Word::ListFormat> spList;
  if (SUCCEEDED(spRange->get_ListFormat(&spList)) && spList) {
    spList->RemoveNumbers(nullptr);
  }
}

bool CWordEditor::InsertHtml(Word::Range* pRange, CTempHtmlFile& file, LONG& nGrowth) {
  nGrowth = 0;
  CComPtr<Word::Range> spContent = Content();
  if (!spContent || !file.IsMade()) {
    return false;
  }
  const LONG nOldEnd = EndOf(spContent);
  const HRESULT hr =
      pRange->InsertFile(CComBSTR(file.Path().c_str()), nullptr, nullptr, nullptr, nullptr);
  file.Remove();
  if (FAILED(hr)) {
    CONSOLE_LOG(0) << u"InsertFile failed";
    return false;
  }
  spContent = Content();
  nGrowth = spContent ? EndOf(spContent) - nOldEnd : 0;
  return true;
}

int CWordEditor::Append(const W& strSegment, int nClientSchedule) {
  CAutoFunTrace trace(u"CWordEditor::Append");
  m_nClientSchedule = nClientSchedule;
  if (!m_spWord) {
    CONSOLE_LOG(0) << u"m_spWord == NULL";
    return 0;
  }
  return Initialize(strSegment);
}

int CWordEditor::Initialize(const W& strSegment) {
  if (!ParseInput(strSegment)) {
    return 0;
  }
  const W html = InputMember("html");
  return html.IsEmpty() ? Initialize_PlainText(InputMember("txt")) : Initialize_Html(html);
}

int CWordEditor::AppendToHead(const W& strSegment) {
  CAutoFunTrace trace(u"CWordEditor::AppendToHead");
  if (!m_spWord) {
    CONSOLE_LOG(0) << u"m_spWord == NULL";
    return 0;
  }
  if (!ParseInput(strSegment)) {
    return 0;
  }
  const W html = InputMember("html");
  return html.IsEmpty() ? AppendHead_PlainText(InputMember("txt")) : AppendHead_Html(html);
}

int CWordEditor::Initialize_Html(const W& strHtml) {
  return WriteHtmlSegment(strHtml, false);
}

int CWordEditor::AppendHead_Html(const W& strHtml) {
  return WriteHtmlSegment(strHtml, true);
}

// The HTML goes in on lines of its own: at the insertion point after a line break (none at a
// line start), or at the very top; a line break follows it unless the one written before it moved
// the line's own break after it. Inserted HTML brings no paragraph mark of its own, and the user's
// line is never split by a top write; an empty line of the user's at a line start stays its own.
int CWordEditor::WriteHtmlSegment(const W& strHtml, bool bTop) {
  CTempHtmlFile file(strHtml);
  if (!file.IsMade()) {
    // The attendees still get the way to join: the text form goes in, and its id asks the next
    // update for the formatted one.
    file.TellNotMade();
    m_input.removeMember("html");
    const W text = InputMember("txt");
    return bTop ? AppendHead_PlainText(text) : Initialize_PlainText(text);
  }
  CComPtr<Word::Range> spRange = InsertionRange();
  CComPtr<Word::Range> spContent = Content();
  if (!spRange || !spContent) {
    return 0;
  }
  LONG p = 0;
  bool bBreakBefore = false;
  if (!bTop) {
    const W before = TextOf(spContent);
    p = WritePoint(EndOf(spRange), before);
    if (p > 0 && before.GetAt(static_cast<size_t>(p - 1)) != u'\r') {
      spRange->SetRange(p, p);
      InsertLineBreaks(spRange, 1);
      p = EndOf(spRange);
      bBreakBefore = true;
    }
  }
  spRange->SetRange(p, p);
  LONG nGrowth = 0;
  if (!InsertHtml(spRange, file, nGrowth)) {
    return 0;
  }
  const W name = W(kBookmarkPrefix) + GetRandomString();
  if (!AddBookmark(spRange, name.c_str(), p, p + nGrowth)) {
    CONSOLE_LOG(0) << u"Add Bookmark fail";
    return 0;
  }
  const LONG nAfter = p + nGrowth;
  spContent = Content();
  const W after = spContent ? TextOf(spContent) : W();
  if (!bBreakBefore || nAfter >= static_cast<LONG>(after.GetLength()) ||
      after.GetAt(static_cast<size_t>(nAfter)) != u'\r') {
    spRange->SetRange(nAfter, nAfter);
    InsertLineBreaks(spRange, 1);
  }
  return GenerateID(name);
}

int CWordEditor::Initialize_PlainText(const W& strText) {
  CComPtr<Word::Range> spRange = InsertionRange();
  CComPtr<Word::Range> spContent = Content();
  if (!spRange || !spContent) {
    return 0;
  }
  const W content = TextOf(spContent);
  const LONG p = WritePoint(EndOf(spRange), content);
  W text = strText;
  if (p > 0 && content.GetAt(static_cast<size_t>(p - 1)) != u'\r') {
    // At the end of the user's line: the invitation starts the next one.
    text = W(kLineBreak) + text;
  } else if (p < static_cast<LONG>(content.GetLength())) {
    // At a line start: the user's line goes on below the invitation.
    text += kLineBreak;
  }
  spRange->SetRange(p, p);
  spRange->put_Text(CComBSTR(text.c_str()));
  return BookmarkWrittenText(spRange, W(kBookmarkPrefix) + GetRandomString(), p,
                             u"Add Bookmark fail");
}

// Where a write at the caret goes so that it splits no line of the user's and its removal gives
// back exactly what stood there: a line start stays; inside a line, the end of that line when
// another line follows it, else the start of the line. The body's first two places are its start.
LONG CWordEditor::WritePoint(LONG nCaret, const W& strContent) {
  const std::u16string& s = strContent.GetCData();
  const LONG n = static_cast<LONG>(s.size());
  if (nCaret < 2 || n == 0) {
    return 0;
  }
  const size_t at = static_cast<size_t>(std::min(nCaret, n));
  if (s[at - 1] == u'\r') {
    return static_cast<LONG>(at);
  }
  const size_t lineEnd = s.find(u'\r', at);
  if (lineEnd != std::u16string::npos) {
    return static_cast<LONG>(lineEnd);
  }
  const size_t lineStart = s.rfind(u'\r', at - 1);
  return lineStart == std::u16string::npos ? 0 : static_cast<LONG>(lineStart + 1);
}

// Plain text just written into the range, from nStart: the bookmark runs from its first printable
// character to the end of its last one, so that text typed at the start of its line stays outside
// and text typed after its first letter is inside; the format is reset over that span.
int CWordEditor::BookmarkWrittenText(Word::Range* pRange,
                                     const W& strName,
                                     LONG nStart,
                                     const char16_t* szFailLog) {
  const W t = TextOf(pRange);
  const LONG e = EndOf(pRange) - GetTailOffset(t);
  const LONG s = nStart + GetHeadOffset(t);
  if (!AddBookmark(pRange, strName.c_str(), s, e)) {
    CONSOLE_LOG(0) << szFailLog;
    return 0;
  }
  pRange->SetRange(s, e);
  ResetRangeFont(pRange);
  return GenerateID(strName, true);
}

int CWordEditor::AppendHead_PlainText(const W& strText) {
  CComPtr<Word::Range> spRange = InsertionRange();
  CComPtr<Word::Range> spContent = Content();
  if (!spRange || !spContent) {
    return 0;
  }
  const LONG nOldLength = EndOf(spContent);
  spRange->put_Start(0);
  spRange->InsertBefore(CComBSTR(strText.c_str()));
  // The segment is the inserted text alone: a selection the range also covered stays the user's.
  spContent = Content();
  const LONG e = spContent ? EndOf(spContent) - nOldLength : 0;
  // A body that has text keeps it on lines of its own, below the invitation.
  if (nOldLength > 0 && spContent) {
    spContent->SetRange(e, e);
    spContent->InsertBefore(CComBSTR(kLineBreak));
  }
  // Bookmarked as every plain write is, from its first printable character, so that the lookup's
  // range is the written text also once the user typed above it.
  spRange->SetRange(0, e);
  return BookmarkWrittenText(spRange, W(kBookmarkPrefix) + GetRandomString(), 0,
                             u"Add Bookmark fail");
}

int CWordEditor::Update(const W& strSegment, int& nRewrite) {
  CAutoFunTrace trace(u"CWordEditor::Update");
  if (!ParseInput(strSegment)) {
    return 0;
  }
  if (IsSegmentChanged(m_input, m_id) || !HasSegment()) {
    if (InputHas("html")) {
      return Update_Html(InputMember("html"));
    }
    return Update_PlainText(InputMember("txt"), nRewrite);
  }
  return 0;
}

int CWordEditor::Update_Html(const W& strHtml) {
  CTempHtmlFile file(strHtml);
  if (!file.IsMade()) {
    // The old invitation does not stay with what no longer holds: the text form replaces it.
    file.TellNotMade();
    m_input.removeMember("html");
    int nRewrite = 0;
    return Update_PlainText(InputMember("txt"), nRewrite);
  }
  CComPtr<Word::Range> spRange;
  if (!IdentifySeg(&spRange)) {
    CONSOLE_LOG(0) << u"IdentifySeg == FALSE";
    return 0;
  }
  const W name = GetBookmarkName();
  RemoveBookmark(name);
  const LONG s = StartOf(spRange);
  const LONG e = EndOf(spRange);
  if (!Content()) {
    CONSOLE_LOG(0) << u"spRange == NULL";
    return 0;
  }
  LONG nGrowth = 0;
  if (!InsertHtml(spRange, file, nGrowth)) {
    return 0;
  }
  if (!AddBookmark(spRange, name.c_str(), s, e + nGrowth)) {
    CONSOLE_LOG(0) << u"AddBookmark == FALSE";
    return 0;
  }
  return GenerateID(name);
}

int CWordEditor::Update_PlainText(const W& strText, int& nRewrite) {
  CComPtr<Word::Range> spRange;
  if (!IdentifySeg(&spRange)) {
    CONSOLE_LOG(0) << u"IdentifySeg == FALSE";
    return 0;
  }
  const W name = GetBookmarkName();
  RemoveBookmark(name);
  if (FAILED(spRange->put_Text(CComBSTR(strText.c_str())))) {
    nRewrite = 1;
    CONSOLE_LOG(0) << u"CWordEditor::Update_PlainTexT UpdateErrorCode::PutEmailBodyToSpRangeError";
    return 0;
  }
  return BookmarkWrittenText(spRange, name, StartOf(spRange), u"AddBookmark == FALSE");
}

// ---------------------------------------------------------------------------------------------
// The segments of the web add-in and the Mac plug-in.

int CWordEditor::GetBookmarkForAddin(const char16_t* szBegin,
                                     const char16_t* szEnd,
                                     LONG& nStart,
                                     LONG& nEnd) {
  CAutoFunTrace trace(u"CWordEditor::GetBookmarkForAddin");
  return FindMarkers(true, szBegin, szEnd, nStart, nEnd);
}

int CWordEditor::GetBookmarkForMacPlugin(const char16_t* szBegin,
                                         const char16_t* szEnd,
                                         LONG& nStart,
                                         LONG& nEnd) {
  CAutoFunTrace trace(u"CWordEditor::GetBookmarkForMacPlugin");
  return FindMarkers(false, szBegin, szEnd, nStart, nEnd);
}

// The web add-in's markers are known by a word in their names, the Mac plug-in's by their whole
// names. The walk goes from the last bookmark to the first, so the first ones win.
int CWordEditor::FindMarkers(bool bWebAddin,
                             const char16_t* szBegin,
                             const char16_t* szEnd,
                             LONG& nStart,
                             LONG& nEnd) {
  CComPtr<Word::Bookmarks> spBookmarks = ContentBookmarks();
  if (!spBookmarks) {
    return 0;
  }
  const char16_t* szWho = bWebAddin ? u"GetBookmarkForAddin" : u"GetBookmarkForMacPlugin";
  auto matches = [bWebAddin](const W& name, const char16_t* szMarker) {
    return bWebAddin ? IsWebAddinMarker(name, szMarker) : name == szMarker;
  };
  bool bBegin = false, bEnd = false;
  for (LONG i = CountOf(spBookmarks); i > 0; --i) {
    CComPtr<Word::Bookmark> sp = BookmarkAt(spBookmarks, i);
    if (!sp) {
      continue;
    }
    const W name = NameOf(sp);
    if (matches(name, szBegin)) {
      sp->get_Start(&nStart);
      bBegin = true;
      CONSOLE_LOG(2) << szWho << u" Find the start Bookmark";
    } else if (matches(name, szEnd)) {
      sp->get_End(&nEnd);
      bEnd = true;
      CONSOLE_LOG(2) << szWho << u" Find the End Bookmark";
    }
  }
  if (bBegin && bEnd && nEnd < nStart) {
    // Not one segment: its markers are as good as missing.
    CONSOLE_LOG(0) << szWho << u" the end lies before the start";
    return 0;
  }
  return bBegin && bEnd ? 1 : 0;
}

int CWordEditor::ForeignMarkers(int bWebAddin, LONG& nStart, LONG& nEnd) {
  nStart = nEnd = 0;
  return bWebAddin ? GetBookmarkForAddin(kAddinBegin, kAddinEnd, nStart, nEnd)
                   : GetBookmarkForMacPlugin(kMacBegin, kMacEnd, nStart, nEnd);
}

int CWordEditor::CanIdentifyWebAddinMacPluginBody(int bWebAddin) {
  CAutoFunTrace trace(u"CWordEditor::CanIdentifyWebAddinMacPluginBody");
  LONG s = 0, e = 0;
  const int n = ForeignMarkers(bWebAddin, s, e);
  if (!n) {
    CONSOLE_LOG(2) << u"RemoveAddInMacPluginMeetingBody failed to find book mark";
  }
  return n;
}

void CWordEditor::RemoveAddInMacPluginMeetingBody(int bWebAddin) {
  CAutoFunTrace trace(u"CWordEditor::RemoveAddInMacPluginMeetingBody");
  LONG s = 0, e = 0;
  const int bFound = ForeignMarkers(bWebAddin, s, e);
  if (!bFound) {
    CONSOLE_LOG(2) << u"RemoveAddInMacPluginMeetingBody failed to find book mark";
  }
  CComPtr<Word::Range> spRange = Content();
  if (!spRange) {
    CONSOLE_LOG(0) << u"spRange == NULL";
    return;
  }
  if (bFound) {
    CComPtr<Word::Range> spNext = Content();
    spNext->SetRange(e, e + 1);
    const W next = TextOf(spNext);
    spRange->SetRange(s, e + 1);
    spRange->put_Text(CComBSTR(u""));
    CComPtr<Word::Range> spRest = Content();
    if (spRest) {
      spRest->put_Start(s);
      spRest->InsertBefore(CComBSTR(next.c_str()));
    }
  } else {
    spRange->put_Text(CComBSTR(u""));
  }
  RemoveBookmarksForAddonOrMacPlugin();
}

int CWordEditor::UpdateAddInOrMacMeetingBody(W strSegment, int bWebAddin) {
  CAutoFunTrace trace(u"CWordEditor::UpdateAddInOrMacMeetingBody");
  if (!ParseInput(strSegment)) {
    return 0;
  }
  if (InputHas("html")) {
    return Update_HtmlBetweenBookmarks(InputMember("html"), bWebAddin);
  }
  return Update_PlainTextBetweenBookmarks(InputMember("txt"), bWebAddin);
}

int CWordEditor::Update_HtmlBetweenBookmarks(const W& strHtml, int bWebAddin) {
  CTempHtmlFile file(strHtml);
  if (!file.IsMade()) {
    file.TellNotMade();
    m_input.removeMember("html");
    return Update_PlainTextBetweenBookmarks(InputMember("txt"), bWebAddin);
  }
  LONG s = 0, e = 0;
  const int bFound = ForeignMarkers(bWebAddin, s, e);
  if (!bFound) {
    CONSOLE_LOG(2) << u"Update_HtmlBetweenBookmarks failed to find book mark";
  }
  CComPtr<Word::Range> spRange = Content();
  if (!spRange) {
    CONSOLE_LOG(0) << u"cannot get range";
    return 0;
  }
  W next;
  if (bFound) {
    CComPtr<Word::Range> spNext = Content();
    spNext->SetRange(e, e + 1);
    next = TextOf(spNext);
    spRange->SetRange(s, e + 1);
  } else {
    s = 0;
  }
  RemoveBookmarksForAddonOrMacPlugin();
  const W name = W(kBookmarkPrefix) + GetRandomString();
  LONG nGrowth = 0;
  if (!InsertHtml(spRange, file, nGrowth)) {
    return 0;
  }
  CComPtr<Word::Range> spContent = Content();
  const LONG nContentEnd = spContent ? EndOf(spContent) : 0;
  // The inserted HTML brings no paragraph mark of its own: it took the place of the foreign text
  // and of the character after it, so it ends one past the end marker plus the growth.
  const LONG nNewEnd = bFound ? e + 1 + nGrowth : nContentEnd;
  // The character that followed the foreign segment went out with it: it goes back right after
  // the new segment, also when nothing else follows.
  if (!next.IsEmpty() && spContent) {
    spContent->SetRange(nNewEnd, nContentEnd);
    spContent->InsertBefore(CComBSTR(next.c_str()));
  }
  if (!AddBookmark(spRange, name.c_str(), s, nNewEnd)) {
    CONSOLE_LOG(0) << u"AddBookmark == FALSE";
    return 0;
  }
  return GenerateID(name);
}

int CWordEditor::Update_PlainTextBetweenBookmarks(const W& strText, int bWebAddin) {
  LONG s = 0, e = 0;
  const int bFound = ForeignMarkers(bWebAddin, s, e);
  if (!bFound) {
    CONSOLE_LOG(2) << u"Update_PlainTextBetweenBookmarks failed to find book mark";
    s = 0;
  }
  CComPtr<Word::Range> spRange = Content();
  if (!spRange) {
    CONSOLE_LOG(0) << u"spRange == NULL";
    return 0;
  }
  if (bFound) {
    spRange->SetRange(s, e);
  }
  spRange->put_Text(CComBSTR(strText.c_str()));
  RemoveBookmarksForAddonOrMacPlugin();
  return BookmarkWrittenText(spRange, W(kBookmarkPrefix) + GetRandomString(), s,
                             u"AddBookmark == FALSE");
}

int CWordEditor::RemoveBookmarksForAddonOrMacPlugin() {
  CAutoFunTrace trace(u"CWordEditor::RemoveBookmarksForAddonOrMacPlugin");
  return DeleteBookmarks(
      [](const W& name) {
        return IsWebAddinMarker(name, kAddinBegin) || IsWebAddinMarker(name, kAddinEnd) ||
               name == kMacBegin || name == kMacEnd;
      },
      u"Delete Bookmark ");
}

}  // namespace calbridge
