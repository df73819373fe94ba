// The editor's document model as COM objects: document, ranges, bookmarks, windows and the
// selection, with the formatting calls recorded on the document.

#include <sys/stat.h>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Engine.h"

#include <win/clipboard.h>

namespace mailclient {

namespace {

using namespace Word;

// Ranges, bookmarks and selections point back to the document while the document creates them, so
// their methods that need its members are defined after the class.
class CWordDocObj;

// A span of the document's text that follows edits: Attach registers m_pos with the item's model,
// and FinalRelease takes it out again. The setters keep nStart at or before nEnd and both inside
// the text, which get_Text and Copy rely on when they cut the span out.
class CRangeObj : public CObjectBase, public CNoDispatch<Word::Range> {
 public:
  JVX_BEGIN_COM_MAP(CRangeObj)
  JVX_COM_INTERFACE_ENTRY(Word::Range)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  void FinalRelease();
  CDocModel& Model();
  // Has to run before the other methods, because Model() goes through m_spDoc.
  // CWordDocObj::NewRange does both steps.
  void Attach(CWordDocObj* pDoc, int32_t s, int32_t e);

  STDMETHODIMP get_Text(BSTR* p) override;
  STDMETHODIMP put_Text(BSTR b) override;
  STDMETHODIMP get_Start(LONG* p) override {
    if (!p)
      return E_POINTER;
    *p = m_pos.nStart;
    return S_OK;
  }
  // Moving the start past the end drags the end along: 3-5 with a start of 8 becomes 8-8, given a
  // text at least that long.
  STDMETHODIMP put_Start(LONG n) override {
    m_pos.nStart = Model().Clamp(n);
    m_pos.nEnd = std::max(m_pos.nEnd, m_pos.nStart);
    return S_OK;
  }
  STDMETHODIMP get_End(LONG* p) override {
    if (!p)
      return E_POINTER;
    *p = m_pos.nEnd;
    return S_OK;
  }
  // The mirror case: 3-5 with an end of 1 collapses to 1-1.
  STDMETHODIMP put_End(LONG n) override {
    m_pos.nEnd = Model().Clamp(n);
    m_pos.nStart = std::min(m_pos.nStart, m_pos.nEnd);
    return S_OK;
  }
  // Reversed arguments are not swapped; the range collapses at the start, so SetRange(6, 2) gives
  // 6-6.
  STDMETHODIMP SetRange(LONG s, LONG e) override {
    m_pos.nStart = Model().Clamp(s);
    m_pos.nEnd = std::max(m_pos.nStart, Model().Clamp(e));
    return S_OK;
  }
  STDMETHODIMP InsertBefore(BSTR b) override;
  STDMETHODIMP InsertAfter(BSTR b) override;
  STDMETHODIMP InsertFile(BSTR FileName, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override;
  STDMETHODIMP Copy() override;
  STDMETHODIMP get_Bookmarks(Bookmarks** pp) override;
  STDMETHODIMP get_Font(_Font** pp) override;
  STDMETHODIMP put_Font(_Font* p) override;
  STDMETHODIMP get_ParagraphFormat(_ParagraphFormat** pp) override;
  STDMETHODIMP put_ParagraphFormat(_ParagraphFormat* p) override;
  STDMETHODIMP get_Style(VARIANT* p) override;
  STDMETHODIMP put_Style(VARIANT* p) override;
  STDMETHODIMP get_HighlightColorIndex(WdColorIndex* p) override;
  STDMETHODIMP put_HighlightColorIndex(WdColorIndex n) override;
  STDMETHODIMP get_ListFormat(ListFormat** pp) override;

  // A strong reference: while a range lives, so do the document, its item and the model that m_pos
  // is registered with.
  CComPtr<CComObject<CWordDocObj>> m_spDoc;
  RangePos m_pos;
  // Set once Attach has registered m_pos, so an object released before that has nothing to remove.
  bool m_bLive = false;
};

// A detached set of values. Changing it has no effect on the document until it is passed to a
// range's put_Font.
class CFontObj : public CObjectBase, public CNoDispatch<_Font> {
 public:
  JVX_BEGIN_COM_MAP(CFontObj)
  JVX_COM_INTERFACE_ENTRY(Word::_Font)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_Name(BSTR* p) override { return RetBstr(p, m_strName); }
  STDMETHODIMP put_Name(BSTR b) override {
    MC_TRY
    m_strName = Str(b);
    return S_OK;
    MC_CATCH
  }
  STDMETHODIMP get_Size(FLOAT* p) override {
    if (!p)
      return E_POINTER;
    *p = m_fSize;
    return S_OK;
  }
  STDMETHODIMP put_Size(FLOAT f) override {
    // Written as a negation so that NaN is turned away too, as every comparison with it is false.
    if (!(f > 0))
      return E_INVALIDARG;
    m_fSize = f;
    return S_OK;
  }
  std::u16string m_strName = u"Calibri";
  FLOAT m_fSize = 11;
};

class CParagraphFormatObj : public CObjectBase, public CNoDispatch<_ParagraphFormat> {
 public:
  JVX_BEGIN_COM_MAP(CParagraphFormatObj)
  JVX_COM_INTERFACE_ENTRY(Word::_ParagraphFormat)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_Alignment(LONG* p) override {
    if (!p)
      return E_POINTER;
    *p = m_nAlignment;
    return S_OK;
  }
  STDMETHODIMP put_Alignment(LONG n) override {
    m_nAlignment = n;
    return S_OK;
  }
  LONG m_nAlignment = 0;
};

// Carries a copy of the range's position taken when it was handed out. The copy is not registered
// with the model, so later edits do not shift it.
class CListFormatObj : public CObjectBase, public CNoDispatch<ListFormat> {
 public:
  JVX_BEGIN_COM_MAP(CListFormatObj)
  JVX_COM_INTERFACE_ENTRY(Word::ListFormat)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP RemoveNumbers(VARIANT*) override;
  CComPtr<CComObject<CWordDocObj>> m_spDoc;
  RangePos m_pos;
};

// Holds the bookmark's name rather than a pointer and looks it up on each call. After the bookmark
// is deleted the position methods answer E_FAIL, while get_Name still returns the name.
class CBookmarkObj : public CObjectBase, public CNoDispatch<Bookmark> {
 public:
  JVX_BEGIN_COM_MAP(CBookmarkObj)
  JVX_COM_INTERFACE_ENTRY(Word::Bookmark)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  BookmarkData* Data();
  STDMETHODIMP get_Name(BSTR* p) override { return RetBstr(p, m_strName); }
  STDMETHODIMP get_Start(LONG* p) override;
  STDMETHODIMP put_Start(LONG n) override;
  STDMETHODIMP get_End(LONG* p) override;
  STDMETHODIMP put_End(LONG n) override;
  STDMETHODIMP get_Range(Word::Range** pp) override;
  STDMETHODIMP Delete() override;
  CComPtr<CComObject<CWordDocObj>> m_spDoc;
  std::u16string m_strName;
};

// Keeps no list of its own: List asks the model on each call. A caller that deletes bookmarks
// while stepping through by index therefore sees the later ones move down.
class CBookmarksObj : public CObjectBase, public CNoDispatch<Bookmarks> {
 public:
  JVX_BEGIN_COM_MAP(CBookmarksObj)
  JVX_COM_INTERFACE_ENTRY(Word::Bookmarks)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  std::vector<BookmarkData> List();
  STDMETHODIMP get_Count(LONG* p) override;
  STDMETHODIMP Item(VARIANT* Index, Bookmark** pp) override;
  STDMETHODIMP Add(BSTR Name, VARIANT* Range, Bookmark** pp) override;
  STDMETHODIMP Exists(BSTR Name, VARIANT_BOOL* p) override;
  CComPtr<CComObject<CWordDocObj>> m_spDoc;
  bool m_bWhole = true;  // the document's collection, or a range's
  // Used only when m_bWhole is false; a copy from the moment the collection was made, which does
  // not follow edits.
  RangePos m_pos;
};

// The back pointer is raw because the document already holds windows, window and selection in a
// chain of strong references. A counted pointer here would close a cycle and none of them would be
// released.
class CSelectionObjW : public CObjectBase, public CNoDispatch<Word::Selection> {
 public:
  JVX_BEGIN_COM_MAP(CSelectionObjW)
  JVX_COM_INTERFACE_ENTRY(Word::Selection)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_Range(Word::Range** pp) override;
  STDMETHODIMP get_Start(LONG* p) override;
  STDMETHODIMP get_End(LONG* p) override;
  CWordDocObj* m_pDoc = nullptr;  // the document owns its window and selection; cleared with it
};

class CWindowObj : public CObjectBase, public CNoDispatch<Word::Window> {
 public:
  JVX_BEGIN_COM_MAP(CWindowObj)
  JVX_COM_INTERFACE_ENTRY(Word::Window)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_Selection(Word::Selection** pp) override {
    return RetItf(pp, static_cast<Word::Selection*>(m_spSelection.p));
  }
  CComPtr<CComObject<CSelectionObjW>> m_spSelection;
};

// Models at most one window, so Count is 0 or 1 and the only valid index is 1.
class CWindowsObj : public CObjectBase, public CNoDispatch<Windows> {
 public:
  JVX_BEGIN_COM_MAP(CWindowsObj)
  JVX_COM_INTERFACE_ENTRY(Word::Windows)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_Count(LONG* p) override {
    if (!p)
      return E_POINTER;
    *p = m_spWindow ? 1 : 0;
    return S_OK;
  }
  STDMETHODIMP Item(VARIANT* Index, Word::Window** pp) override {
    if (!pp)
      return E_POINTER;
    *pp = nullptr;
    if (!Index || IndexOf(*Index) != 1 || !m_spWindow) {
      return E_INVALIDARG;
    }
    return RetItf(pp, static_cast<Word::Window*>(m_spWindow.p));
  }
  // Null for a document made without a window; the collection itself still exists.
  CComPtr<CComObject<CWindowObj>> m_spWindow;
};

// Has no text of its own: Model() is the document of the mail item, which m_spItem keeps alive.
// What lives here is the editor's state, namely the selection, the protected span, one style, one
// highlight and the log of formatting calls. MakeWordDocument must set m_spItem before anything
// calls Model().
class CWordDocObj : public CObjectBase, public CNoDispatch<_Document> {
 public:
  JVX_BEGIN_COM_MAP(CWordDocObj)
  JVX_COM_INTERFACE_ENTRY(Word::_Document)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  void FinalRelease();
  CDocModel& Model() { return m_spItem->Doc(); }
  // Throws when memory runs out instead of returning null, so callers use the result unchecked but
  // need their MC_TRY block around it.
  CComPtr<CComObject<CRangeObj>> NewRange(int32_t s, int32_t e) {
    auto sp = Make<CRangeObj>();
    if (!sp) {
      throw std::bad_alloc();
    }
    sp->m_nGeneration = m_nGeneration;
    sp->Attach(static_cast<CComObject<CWordDocObj>*>(this), s, e);
    return sp;
  }
  STDMETHODIMP get_Content(Word::Range** pp) override {
    MC_TRY
    return RetItf(pp, static_cast<Word::Range*>(NewRange(0, Model().Length()).p));
    MC_CATCH
  }
  STDMETHODIMP get_Windows(Windows** pp) override {
    return RetItf(pp, static_cast<Windows*>(m_spWindows.p));
  }
  STDMETHODIMP get_Bookmarks(Bookmarks** pp) override {
    MC_TRY
    auto sp = Make<CBookmarksObj>();
    if (!sp) {
      return E_OUTOFMEMORY;
    }
    // m_bWhole keeps its default of true, which makes this the collection of the whole document.
    sp->m_spDoc = static_cast<CComObject<CWordDocObj>*>(this);
    return RetItf(pp, static_cast<Bookmarks*>(sp.p));
    MC_CATCH
  }
  STDMETHODIMP Range(VARIANT* Start, VARIANT* End, Word::Range** pp) override {
    MC_TRY
    auto given = [](VARIANT* v) { return v && v->vt != VT_EMPTY && v->vt != VT_ERROR; };
    const int32_t s = given(Start) ? IndexOf(*Start) : 0;
    const int32_t e = given(End) ? IndexOf(*End) : Model().Length();
    return RetItf(pp, static_cast<Word::Range*>(NewRange(s, e).p));
    MC_CATCH
  }

  // An entry reads like "paragraph 1 0-12". The offsets are those at the time of the call and are
  // not adjusted by later edits.
  void Record(const std::string& strWhat, const RangePos& pos) {
    m_vecFormatLog.push_back(strWhat + " " + std::to_string(pos.nStart) + "-" +
                             std::to_string(pos.nEnd));
  }

  CComPtr<CComObject<CAppointment>> m_spItem;
  CComPtr<CComObject<CWindowsObj>> m_spWindows;
  RangePos m_selection;  // the insertion point follows edits as a range does
  RangePos m_protected;  // a span no new text may touch; empty when there is none
  std::vector<std::string> m_vecFormatLog;
  CComPtr<CComObject<CFontObj>> m_spFont;
  CComPtr<CComObject<CParagraphFormatObj>> m_spParagraph;
  // One value for the whole document: a style put on any range is what every range then reports.
  CComVariant m_style;
  LONG m_nHighlight = 0;
};

// A caller may still hold the selection object, so its back pointer is cleared and its methods
// then answer E_UNEXPECTED. The model belongs to the item and can outlive this document, so both
// registered positions must leave it before their memory goes.
void CWordDocObj::FinalRelease() {
  if (m_spWindows && m_spWindows->m_spWindow && m_spWindows->m_spWindow->m_spSelection) {
    m_spWindows->m_spWindow->m_spSelection->m_pDoc = nullptr;
  }
  if (m_spItem) {
    m_spItem->Doc().RemoveLive(&m_selection);
    m_spItem->Doc().RemoveLive(&m_protected);
  }
}

// --- Range ----------------------------------------------------------------------------------

void CRangeObj::Attach(CWordDocObj* pDoc, int32_t s, int32_t e) {
  // Comes first, because Clamp below already reaches the model through it.
  m_spDoc = static_cast<CComObject<CWordDocObj>*>(pDoc);
  m_pos.nStart = Model().Clamp(s);
  // Clamped and never reversed: 9 and 4 in a text of length 6 give 6-6.
  m_pos.nEnd = std::max(m_pos.nStart, Model().Clamp(e));
  // From here the model holds the address of m_pos and moves it with edits, so it must be removed
  // before the object is destroyed.
  Model().AddLive(&m_pos);
  m_bLive = true;
}

void CRangeObj::FinalRelease() {
  if (m_bLive && m_spDoc) {
    Model().RemoveLive(&m_pos);
  }
}

CDocModel& CRangeObj::Model() {
  return m_spDoc->Model();
}

STDMETHODIMP CRangeObj::get_Text(BSTR* p) {
  MC_TRY
  const std::u16string& t = Model().Text();
  // The view avoids copying the whole text for a short span. substr throws when the start lies
  // past the end of the text, which the clamped, live position prevents.
  return RetBstr(p, std::u16string_view(t).substr(static_cast<size_t>(m_pos.nStart),
                                                  static_cast<size_t>(m_pos.nEnd - m_pos.nStart)));
  MC_CATCH
}

// Replaces the span's text and leaves the range around what was inserted.
STDMETHODIMP CRangeObj::put_Text(BSTR b) {
  MC_TRY
  // A locked part of a document: its text cannot be edited from within, though a range that
  // takes it whole may replace it.
  const RangePos& prot = m_spDoc->m_protected;
  // A non-empty range touches when it shares at least one character with the locked span, an
  // insertion point only when strictly inside. With 5-10 locked, 3-5 is free and 3-6 touches;
  // points 5 and 10 are free and 7 touches.
  const bool bTouches = m_pos.nStart < m_pos.nEnd
                            ? m_pos.nStart < prot.nEnd && prot.nStart < m_pos.nEnd
                            : prot.nStart < m_pos.nStart && m_pos.nStart < prot.nEnd;
  // With 5-10 locked, 5-10 and 4-12 cover it whole and may replace it.
  const bool bWhole = m_pos.nStart <= prot.nStart && prot.nEnd <= m_pos.nEnd;
  if (prot.nStart < prot.nEnd && bTouches && !bWhole) {
    return E_ACCESSDENIED;
  }
  // Copied because m_pos is live and may shift during Erase and Insert.
  const int32_t s = m_pos.nStart;
  Model().Erase(s, m_pos.nEnd);
  const int32_t n = Model().Insert(s, Str(b));
  // Set outright instead of trusting the live updates: 2-5 replaced by two characters ends as 2-4.
  m_pos = {s, s + n};
  m_spDoc->m_spItem->m_bDirty = true;
  return S_OK;
  MC_CATCH
}

// The range grows over the new text in front: 4-7 with three characters inserted becomes 4-10. The
// old position is kept aside because the insertion itself may move the live one.
STDMETHODIMP CRangeObj::InsertBefore(BSTR b) {
  MC_TRY
  const RangePos old = m_pos;
  const int32_t n = Model().Insert(old.nStart, Str(b));
  m_pos = {old.nStart, old.nEnd + n};
  m_spDoc->m_spItem->m_bDirty = true;
  return S_OK;
  MC_CATCH
}

// Also grows, here at the end: 4-7 plus three characters is 4-10, with the new text at 7-10.
STDMETHODIMP CRangeObj::InsertAfter(BSTR b) {
  MC_TRY
  const RangePos old = m_pos;
  const int32_t n = Model().Insert(old.nEnd, Str(b));
  m_pos = {old.nStart, old.nEnd + n};
  m_spDoc->m_spItem->m_bDirty = true;
  return S_OK;
  MC_CATCH
}

// Everything that can be refused is checked before Erase, so a missing or unreadable file leaves
// the document as it was.
STDMETHODIMP CRangeObj::InsertFile(BSTR FileName, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {
  MC_TRY
  const std::u16string name = Str(FileName);
  if (name.empty()) {
    return E_INVALIDARG;
  }
  const std::string path = jvxwin::NativePath(name);
  struct stat st {};
  // Only a regular file passes. A directory has no text to read, and opening a pipe could block
  // the client.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return E_FAIL;  // the file must be there when it is inserted
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  // A failed open shows up here as well. An empty file passes, and inserting it simply erases the
  // range.
  if (!in.good() && !in.eof()) {
    return E_FAIL;
  }
  std::u16string text = jvxwin::Utf8ToUtf16(ss.str());
  // Lowered so the extension test ignores ASCII case: "Note.HTM" is converted from HTML, while
  // other names go in as plain text.
  const std::u16string lower = LowerAscii(name);
  auto endsWith = [&](std::u16string_view suffix) {
    return lower.size() >= suffix.size() &&
           lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (endsWith(u".html") || endsWith(u".htm")) {
    text = CDocModel::HtmlToText(text);
  }
  const int32_t s = m_pos.nStart;
  Model().Erase(s, m_pos.nEnd);
  const int32_t n = Model().Insert(s, text);
  m_pos = {s, s + n};
  m_spDoc->m_spItem->m_bDirty = true;
  return S_OK;
  MC_CATCH
}

STDMETHODIMP CRangeObj::Copy() {
  MC_CORE_OR_FAIL();
  MC_TRY
  // The editor copies to the desktop's clipboard, where any program can paste it.
  const std::u16string text = Model().Text().substr(static_cast<size_t>(m_pos.nStart),
                                                    static_cast<size_t>(m_pos.nEnd - m_pos.nStart));
  if (!OpenClipboard(nullptr)) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  EmptyClipboard();
  // Counts the terminator that CF_UNICODETEXT needs: "abc" takes (3 + 1) * 2 = 8 bytes.
  const SIZE_T cb = (text.size() + 1) * sizeof(char16_t);
  // The clipboard takes only movable global memory, hence the lock and unlock around the copy.
  HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE, cb);
  bool bSet = false;
  if (void* pMem = hMem ? GlobalLock(hMem) : nullptr) {
    std::memcpy(pMem, text.c_str(), cb);
    GlobalUnlock(hMem);
    // On success the system owns the block and it must not be freed; it stays ours only when this
    // fails.
    bSet = SetClipboardData(CF_UNICODETEXT, hMem) != nullptr;
  }
  // Read before GlobalFree and CloseClipboard, either of which may replace the last error.
  const DWORD dwError = bSet ? 0 : GetLastError();
  if (!bSet && hMem) {
    GlobalFree(hMem);
  }
  CloseClipboard();
  // The fallback matters because HRESULT_FROM_WIN32(0) is S_OK, which would report a failed copy
  // as done.
  return bSet ? S_OK : HRESULT_FROM_WIN32(dwError ? dwError : ERROR_OUTOFMEMORY);
  MC_CATCH
}

STDMETHODIMP CRangeObj::get_Bookmarks(Bookmarks** pp) {
  MC_TRY
  auto sp = Make<CBookmarksObj>();
  if (!sp) {
    return E_OUTOFMEMORY;
  }
  // The span is copied, so the collection keeps looking at these offsets even if the range moves
  // afterwards.
  sp->m_spDoc = m_spDoc;
  sp->m_bWhole = false;
  sp->m_pos = m_pos;
  return RetItf(pp, static_cast<Bookmarks*>(sp.p));
  MC_CATCH
}

STDMETHODIMP CRangeObj::get_Font(_Font** pp) {
  MC_TRY
  if (!m_spDoc->m_spFont) {
    m_spDoc->m_spFont = Make<CFontObj>();
  }
  // A copy, as the word processor hands out: changing it changes nothing until it is put back.
  auto sp = Make<CFontObj>();
  // Tests the document's font too, since creating it just above may have failed.
  if (!sp || !m_spDoc->m_spFont) {
    return E_OUTOFMEMORY;
  }
  sp->m_strName = m_spDoc->m_spFont->m_strName;
  sp->m_fSize = m_spDoc->m_spFont->m_fSize;
  return RetItf(pp, static_cast<_Font*>(sp.p));
  MC_CATCH
}

// Works through the interface, so any _Font will do. The text itself carries no font; the call
// leaves an entry in the log.
STDMETHODIMP CRangeObj::put_Font(_Font* p) {
  if (!p) {
    return E_INVALIDARG;
  }
  MC_TRY
  CComBSTR name;
  FLOAT size = 0;
  p->get_Name(&name);
  p->get_Size(&size);
  m_spDoc->Record("font " + jvxwin::Utf16ToUtf8(Str(name)), m_pos);
  return S_OK;
  MC_CATCH
}

STDMETHODIMP CRangeObj::get_ParagraphFormat(_ParagraphFormat** pp) {
  MC_TRY
  auto sp = Make<CParagraphFormatObj>();
  if (!sp) {
    return E_OUTOFMEMORY;
  }
  return RetItf(pp, static_cast<_ParagraphFormat*>(sp.p));
  MC_CATCH
}

STDMETHODIMP CRangeObj::put_ParagraphFormat(_ParagraphFormat* p) {
  if (!p) {
    return E_INVALIDARG;
  }
  MC_TRY
  LONG n = 0;
  p->get_Alignment(&n);
  m_spDoc->Record("paragraph " + std::to_string(n), m_pos);
  return S_OK;
  MC_CATCH
}

STDMETHODIMP CRangeObj::get_Style(VARIANT* p) {
  if (!p) {
    return E_POINTER;
  }
  // The caller's VARIANT may hold garbage, and VariantCopy clears its target first, so it has to
  // be initialised before that.
  VariantInit(p);
  return VariantCopy(p, &m_spDoc->m_style);
}

STDMETHODIMP CRangeObj::put_Style(VARIANT* p) {
  if (!p) {
    return E_INVALIDARG;
  }
  MC_TRY
  CComVariant text;
  // The text form is needed for the log and to refuse values that have none. The value is stored
  // as given, so a style set by number is read back as a number.
  if (FAILED(VariantChangeType(&text, p, 0, VT_BSTR))) {
    return DISP_E_TYPEMISMATCH;
  }
  m_spDoc->m_style = *p;
  m_spDoc->Record("style " + jvxwin::Utf16ToUtf8(Str(text.bstrVal)), m_pos);
  return S_OK;
  MC_CATCH
}

STDMETHODIMP CRangeObj::get_HighlightColorIndex(WdColorIndex* p) {
  if (!p) {
    return E_POINTER;
  }
  *p = static_cast<WdColorIndex>(m_spDoc->m_nHighlight);
  return S_OK;
}

STDMETHODIMP CRangeObj::put_HighlightColorIndex(WdColorIndex n) {
  MC_TRY
  m_spDoc->m_nHighlight = n;
  m_spDoc->Record("highlight " + std::to_string(static_cast<LONG>(n)), m_pos);
  return S_OK;
  MC_CATCH
}

STDMETHODIMP CRangeObj::get_ListFormat(ListFormat** pp) {
  MC_TRY
  auto sp = Make<CListFormatObj>();
  if (!sp) {
    return E_OUTOFMEMORY;
  }
  sp->m_spDoc = m_spDoc;
  sp->m_pos = m_pos;
  return RetItf(pp, static_cast<ListFormat*>(sp.p));
  MC_CATCH
}

// Leaves the text alone and only records the call with the span it was made for.
STDMETHODIMP CListFormatObj::RemoveNumbers(VARIANT*) {
  MC_TRY
  m_spDoc->Record("removenumbers", m_pos);
  return S_OK;
  MC_CATCH
}

// --- Bookmarks ------------------------------------------------------------------------------

std::vector<BookmarkData> CBookmarksObj::List() {
  CDocModel& m = m_spDoc->Model();
  return m_bWhole ? m.BookmarksWithin(0, m.Length()) : m.BookmarksWithin(m_pos.nStart, m_pos.nEnd);
}

STDMETHODIMP CBookmarksObj::get_Count(LONG* p) {
  if (!p) {
    return E_POINTER;
  }
  MC_TRY
  *p = static_cast<LONG>(List().size());
  return S_OK;
  MC_CATCH
}

// Takes a name or an index counted from 1.
STDMETHODIMP CBookmarksObj::Item(VARIANT* Index, Bookmark** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  if (!Index) {
    return E_INVALIDARG;
  }
  MC_TRY
  const auto v = List();
  std::u16string name;
  if (Index->vt == VT_BSTR) {
    name = Str(Index->bstrVal);
    // Checked against this collection's list and not the whole document, so a range does not hand
    // out a bookmark outside its span.
    if (std::none_of(v.begin(), v.end(),
                     [&](const BookmarkData& b) { return b.strName == name; })) {
      return E_INVALIDARG;
    }
  } else {
    const LONG n = IndexOf(*Index);
    if (n < 1 || n > static_cast<LONG>(v.size())) {
      return E_INVALIDARG;  // "the requested member of the collection does not exist"
    }
    // Index 1 is element 0. The position is turned into a name at once, so the object returned
    // stays with its bookmark when others come and go.
    name = v[static_cast<size_t>(n - 1)].strName;
  }
  auto sp = Make<CBookmarkObj>();
  if (!sp) {
    return E_OUTOFMEMORY;
  }
  sp->m_spDoc = m_spDoc;
  sp->m_strName = name;
  return RetItf(pp, static_cast<Bookmark*>(sp.p));
  MC_CATCH
}

// pp may be null: the bookmark is then set without an object being returned.
STDMETHODIMP CBookmarksObj::Add(BSTR Name, VARIANT* Range, Bookmark** pp) {
  if (pp) {
    *pp = nullptr;
  }
  MC_TRY
  const std::u16string name = Str(Name);
  CDocModel& m = m_spDoc->Model();
  RangePos where = m_bWhole ? RangePos{0, m.Length()} : m_pos;
  // Without a dispatch object in Range the bookmark covers the collection's own span: the whole
  // document, or the range it came from.
  if (Range && Range->vt == VT_DISPATCH && Range->pdispVal) {
    CComQIPtr<Word::Range> spRange(Range->pdispVal);
    if (!spRange) {
      return E_INVALIDARG;
    }
    LONG s = 0, e = 0;
    // Asked through the interface, so the object need not be a CRangeObj.
    spRange->get_Start(&s);
    spRange->get_End(&e);
    where = {s, e};
  }
  if (!m.SetBookmark(name, where.nStart, where.nEnd)) {
    return E_INVALIDARG;
  }
  m_spDoc->m_spItem->m_bDirty = true;
  if (!pp) {
    return S_OK;
  }
  auto sp = Make<CBookmarkObj>();
  if (!sp) {
    return E_OUTOFMEMORY;
  }
  sp->m_spDoc = m_spDoc;
  sp->m_strName = name;
  return RetItf(pp, static_cast<Bookmark*>(sp.p));
  MC_CATCH
}

STDMETHODIMP CBookmarksObj::Exists(BSTR Name, VARIANT_BOOL* p) {
  if (!p) {
    return E_POINTER;
  }
  MC_TRY
  *p = m_spDoc->Model().FindBookmark(Str(Name)) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
  MC_CATCH
}

// Null once the bookmark is gone. The pointer leads into the model's own data, so use it at once
// and do not keep it across calls that add or delete bookmarks.
BookmarkData* CBookmarkObj::Data() {
  return m_spDoc->Model().FindBookmark(m_strName);
}

STDMETHODIMP CBookmarkObj::get_Start(LONG* p) {
  if (!p) {
    return E_POINTER;
  }
  BookmarkData* b = Data();
  if (!b) {
    return E_FAIL;
  }
  *p = b->nStart;
  return S_OK;
}

STDMETHODIMP CBookmarkObj::put_Start(LONG n) {
  BookmarkData* b = Data();
  if (!b) {
    return E_FAIL;
  }
  // Writes straight into the model's entry, so the change shows in every object of that name. The
  // end is pushed along as for a range: 3-5 with a start of 9 becomes 9-9.
  b->nStart = m_spDoc->Model().Clamp(n);
  b->nEnd = std::max(b->nEnd, b->nStart);
  m_spDoc->m_spItem->m_bDirty = true;
  return S_OK;
}

STDMETHODIMP CBookmarkObj::get_End(LONG* p) {
  if (!p) {
    return E_POINTER;
  }
  BookmarkData* b = Data();
  if (!b) {
    return E_FAIL;
  }
  *p = b->nEnd;
  return S_OK;
}

STDMETHODIMP CBookmarkObj::put_End(LONG n) {
  BookmarkData* b = Data();
  if (!b) {
    return E_FAIL;
  }
  b->nEnd = m_spDoc->Model().Clamp(n);
  // An end before the start pulls the start back, so the bookmark ends up empty and not reversed.
  b->nStart = std::min(b->nStart, b->nEnd);
  m_spDoc->m_spItem->m_bDirty = true;
  return S_OK;
}

// The range is separate from the bookmark: it follows edits by itself, and moving either does not
// move the other.
STDMETHODIMP CBookmarkObj::get_Range(Word::Range** pp) {
  BookmarkData* b = Data();
  if (!b) {
    if (pp) {
      *pp = nullptr;
    }
    return E_FAIL;
  }
  MC_TRY
  return RetItf(pp, static_cast<Word::Range*>(m_spDoc->NewRange(b->nStart, b->nEnd).p));
  MC_CATCH
}

// A second call fails with E_FAIL, as the name is no longer found.
STDMETHODIMP CBookmarkObj::Delete() {
  MC_TRY
  if (!m_spDoc->Model().DeleteBookmark(m_strName)) {
    return E_FAIL;
  }
  m_spDoc->m_spItem->m_bDirty = true;
  return S_OK;
  MC_CATCH
}

// --- Selection ------------------------------------------------------------------------------

STDMETHODIMP CSelectionObjW::get_Range(Word::Range** pp) {
  if (!m_pDoc) {
    return E_UNEXPECTED;
  }
  MC_TRY
  const RangePos& s = m_pDoc->m_selection;
  // A new range over the current selection; setting its start or end does not move the insertion
  // point.
  return RetItf(pp, static_cast<Word::Range*>(m_pDoc->NewRange(s.nStart, s.nEnd).p));
  MC_CATCH
}

STDMETHODIMP CSelectionObjW::get_Start(LONG* p) {
  if (!p) {
    return E_POINTER;
  }
  if (!m_pDoc) {
    return E_UNEXPECTED;
  }
  *p = m_pDoc->m_selection.nStart;
  return S_OK;
}

STDMETHODIMP CSelectionObjW::get_End(LONG* p) {
  if (!p) {
    return E_POINTER;
  }
  if (!m_pDoc) {
    return E_UNEXPECTED;
  }
  *p = m_pDoc->m_selection.nEnd;
  return S_OK;
}

}  // namespace

// Throws std::bad_alloc instead of returning null, so the caller has to be ready to catch it.
CComPtr<IDispatch> MakeWordDocument(CAppointment* pItem, bool bWindow) {
  auto sp = Make<CWordDocObj>();
  if (!sp) {
    throw std::bad_alloc();
  }
  sp->m_nGeneration = pItem->m_nGeneration;
  // Must precede the calls to Model() below, which reach the text through the item.
  sp->m_spItem = static_cast<CComObject<CAppointment>*>(pItem);
  // Makes the insertion point and the protected span follow edits. If a later allocation throws,
  // releasing sp runs FinalRelease, which takes both out again.
  sp->Model().AddLive(&sp->m_selection);
  sp->Model().AddLive(&sp->m_protected);
  sp->m_spWindows = Make<CWindowsObj>();
  if (!sp->m_spWindows) {
    throw std::bad_alloc();
  }
  if (bWindow) {
    auto w = Make<CWindowObj>();
    auto sel = Make<CSelectionObjW>();
    if (!w || !sel) {
      throw std::bad_alloc();
    }
    // A plain pointer without a reference; CWordDocObj::FinalRelease resets it.
    sel->m_pDoc = sp;
    w->m_spSelection = sel;
    sp->m_spWindows->m_spWindow = w;
  }
  return CComPtr<IDispatch>(static_cast<IDispatch*>(static_cast<_Document*>(sp.p)));
}

// The insertion point of an inspector's document (for the host's user actions).
bool SetDocumentSelection(IDispatch* pDoc, int32_t nStart, int32_t nEnd) {
  CComQIPtr<Word::_Document> sp(pDoc);
  if (!sp) {
    return false;
  }
  // The query proves only that the interface is there, not the class behind it, so pDoc must come
  // from MakeWordDocument.
  auto* p = static_cast<CWordDocObj*>(static_cast<Word::_Document*>(sp.p));
  p->m_selection.nStart = p->Model().Clamp(nStart);
  p->m_selection.nEnd = std::max(p->m_selection.nStart, p->Model().Clamp(nEnd));
  return true;
}

// An end at or before the start gives an empty span, which lifts the protection: (0, 0) clears it.
bool SetDocumentProtection(IDispatch* pDoc, int32_t nStart, int32_t nEnd) {
  CComQIPtr<Word::_Document> sp(pDoc);
  if (!sp) {
    return false;
  }
  auto* p = static_cast<CWordDocObj*>(static_cast<Word::_Document*>(sp.p));
  p->m_protected.nStart = p->Model().Clamp(nStart);
  // The position is registered with the model, so the locked part keeps its place when text in
  // front of it changes.
  p->m_protected.nEnd = std::max(p->m_protected.nStart, p->Model().Clamp(nEnd));
  return true;
}

// Returns a copy, in call order. An empty result can also mean that pDoc is not a document.
std::vector<std::string> DocumentFormatLog(IDispatch* pDoc) {
  CComQIPtr<Word::_Document> sp(pDoc);
  if (!sp) {
    return {};
  }
  return static_cast<CWordDocObj*>(static_cast<Word::_Document*>(sp.p))->m_vecFormatLog;
}

}  // namespace mailclient
