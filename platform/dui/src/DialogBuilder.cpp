// Control trees from XML layouts.

#include <dui/Controls.h>
#include <dui/DialogBuilder.h>
#include <tinyxml2.h>
#include <win/utf.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "Internal.h"

namespace DuiLib {

namespace detail {

// Maps an XML class name to a new control, or returns null when the name is not in the table, so
// the caller can try other sources. The control comes from plain new and belongs to whoever
// receives it.
CControlUI* CreateBuiltinControl(LPCTSTR pstrClass) {
  const CDuiString c(pstrClass);
  struct Entry {
    const char16_t* name;
    CControlUI* (*make)();
  };
  // Each lambda casts its result so that they all return CControlUI*; without the cast the return
  // type would be the derived pointer and the lambda would not convert to the make pointer.
  static const Entry kEntries[] = {
      {u"Control", [] { return static_cast<CControlUI*>(new CControlUI); }},
      {u"Container", [] { return static_cast<CControlUI*>(new CContainerUI); }},
      {u"VerticalLayout", [] { return static_cast<CControlUI*>(new CVerticalLayoutUI); }},
      {u"HorizontalLayout", [] { return static_cast<CControlUI*>(new CHorizontalLayoutUI); }},
      {u"TileLayout", [] { return static_cast<CControlUI*>(new CTileLayoutUI); }},
      {u"TabLayout", [] { return static_cast<CControlUI*>(new CTabLayoutUI); }},
      {u"Label", [] { return static_cast<CControlUI*>(new CLabelUI); }},
      {u"Text", [] { return static_cast<CControlUI*>(new CTextUI); }},
      {u"Button", [] { return static_cast<CControlUI*>(new CButtonUI); }},
      {u"RoundButton", [] { return static_cast<CControlUI*>(new CRoundButtonUI); }},
      {u"Option", [] { return static_cast<CControlUI*>(new COptionUI); }},
      {u"CheckBox", [] { return static_cast<CControlUI*>(new CCheckBoxUI); }},
      {u"Edit", [] { return static_cast<CControlUI*>(new CEditUI); }},
      {u"RichEdit", [] { return static_cast<CControlUI*>(new CRichEditUI); }},
      {u"Combo", [] { return static_cast<CControlUI*>(new CComboUI); }},
      {u"List", [] { return static_cast<CControlUI*>(new CListUI); }},
      {u"ListContainerElement",
       [] { return static_cast<CControlUI*>(new CListContainerElementUI); }},
      {u"ListLabelElement", [] { return static_cast<CControlUI*>(new CListLabelElementUI); }},
      {u"ScrollBar", [] { return static_cast<CControlUI*>(new CScrollBarUI); }},
  };
  for (const Entry& e : kEntries) {
    // Case is ignored, so "button" and "Button" both make a CButtonUI.
    if (c.CompareNoCase(e.name) == 0) {
      return e.make();
    }
  }
  return nullptr;
}

}  // namespace detail

namespace {

std::string Utf16BytesToUtf8(const std::string& bytes, bool bBigEndian) {
  std::u16string s;
  // Stopping at i + 1 drops an odd last byte: five bytes give two code units.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Going through uint8_t matters where char is signed, since a byte such as 0xFF would
    // otherwise widen to a negative number and overwrite the other half. Little-endian bytes 3C 00
    // combine to 0x003C, which is '<'.
    const auto a = static_cast<uint8_t>(bytes[i]);
    const auto b = static_cast<uint8_t>(bytes[i + 1]);
    s += static_cast<char16_t>(bBigEndian ? (a << 8) | b : (b << 8) | a);
  }
  return jvxwin::Utf16ToUtf8(s);
}

// Picks the decoding from the byte order mark and strips the mark. Bytes without one pass through
// unchanged and are later parsed as UTF-8.
std::string TextOfBytes(const std::string& bytes) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    return bytes.substr(3);
  }
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    return Utf16BytesToUtf8(bytes.substr(2), false);
  }
  if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
    return Utf16BytesToUtf8(bytes.substr(2), true);
  }
  return bytes;
}

// Accepts null because tinyxml2 returns null for an absent attribute; the result is then an empty
// string.
CDuiString U16(const char* s) {
  return FromUtf8(s ? s : "");
}

}  // namespace

CDialogBuilder::CDialogBuilder() = default;
CDialogBuilder::~CDialogBuilder() = default;

// Returns the resource as UTF-8 text. An empty string stands for every failure: no module, no such
// resource, or one without data.
std::string CDialogBuilder::LoadResourceText(HINSTANCE hInstance,
                                             LPCTSTR pstrId,
                                             LPCTSTR pstrType) {
  if (!hInstance) {
    return std::string();
  }
  HRSRC r = FindResourceW(hInstance, pstrId, pstrType);
  // Only a string type can be retried, because an integer type is not a pointer to characters.
  // "Xml" is looked up as given, then as "XML", then as "xml".
  if (!r && pstrType && !IS_INTRESOURCE(pstrType)) {
    // The type is compared without regard to case.
    CDuiString upper(pstrType);
    upper.MakeUpper();
    r = FindResourceW(hInstance, pstrId, upper);
    if (!r) {
      CDuiString lower(pstrType);
      lower.MakeLower();
      r = FindResourceW(hInstance, pstrId, lower);
    }
  }
  if (!r) {
    return std::string();
  }
  const void* p = LockResource(LoadResource(hInstance, r));
  const DWORD n = SizeofResource(hInstance, r);
  if (!p || n == 0) {
    return std::string();
  }
  // The size is passed explicitly because resource data need not end in a zero.
  return TextOfBytes(std::string(static_cast<const char*>(p), n));
}

// Finds the layout text in one of four ways, then hands it to Build: an integer resource id,
// literal XML, a named resource when a type is given, or else a file. The text stays in m_strXml
// so that the other overload can build it again.
CControlUI* CDialogBuilder::Create(STRINGorID xml,
                                   STRINGorID type,
                                   IDialogBuilderCallback* pCallback,
                                   CPaintManagerUI* pManager,
                                   CControlUI* pParent,
                                   HINSTANCE hInstance) {
  // Clearing the text as well as the messages keeps a failed load from leaving an older layout for
  // the other overload to build.
  m_sError.Empty();
  m_sLocation.Empty();
  m_strXml.clear();
  if (!xml.m_lpstr) {
    m_sError = _T("no layout");
    return nullptr;
  }
  HINSTANCE hRes = hInstance ? hInstance : CPaintManagerUI::GetResourceDll();
  // This test must come before any read through the pointer, since an integer id is only a small
  // number stored in it. Id 101 gives the location "resource 101".
  if (IS_INTRESOURCE(xml.m_lpstr)) {
    const LPCTSTR t = type.m_lpstr ? type.m_lpstr : _T("xml");
    m_strXml = LoadResourceText(hRes, xml.m_lpstr, t);
    m_sLocation.Format(_T("resource %d"),
                       static_cast<int>(reinterpret_cast<ULONG_PTR>(xml.m_lpstr)));
    if (m_strXml.empty()) {
      m_sError = _T("layout resource not found: ") + m_sLocation;
      return nullptr;
    }
  } else {
    const std::u16string_view s(xml.m_lpstr);
    // Leading blanks and a byte order mark are skipped before looking for '<', and are left out of
    // the stored text. For "\r\n <Window>" first is 3.
    const size_t first = s.find_first_not_of(u" \t\r\n\xFEFF");
    if (first != std::u16string_view::npos && s[first] == u'<') {
      m_strXml = jvxwin::Utf16ToUtf8(s.substr(first));
      m_sLocation = _T("text");
    } else if (type.m_lpstr) {
      CDuiString name(xml.m_lpstr);
      name.MakeUpper();
      m_strXml = LoadResourceText(hRes, name, type.m_lpstr);
      // The lookup uses the upper-cased name, while the location keeps the caller's spelling.
      m_sLocation = _T("resource ") + CDuiString(xml.m_lpstr);
      if (m_strXml.empty()) {
        m_sError = _T("layout resource not found: ") + m_sLocation;
        return nullptr;
      }
    } else {
      // A file of the resource folder; the name may not leave it.
      if (s.find(u"..") != std::u16string_view::npos || s.empty() || s[0] == u'/' ||
          s[0] == u'\\' || s.find(u':') != std::u16string_view::npos) {
        m_sError = _T("layout file name refused: ") + CDuiString(xml.m_lpstr);
        return nullptr;
      }
      const std::string path =
          jvxwin::NativePath((CPaintManagerUI::GetResourcePath() + CDuiString(xml.m_lpstr)).str());
      // Binary mode keeps line-end translation from altering the bytes, which would break UTF-16
      // pairs.
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        m_sError = _T("layout file not found: ") + CDuiString(xml.m_lpstr);
        return nullptr;
      }
      std::ostringstream ss;
      ss << in.rdbuf();
      m_strXml = TextOfBytes(ss.str());
      m_sLocation = CDuiString(xml.m_lpstr);
    }
  }
  return Build(pCallback, pManager, pParent);
}

// Builds a further tree from the text kept by the last load; m_sLocation still describes that
// load.
CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* pCallback,
                                   CPaintManagerUI* pManager,
                                   CControlUI* pParent) {
  m_sError.Empty();
  if (m_strXml.empty()) {
    m_sError = _T("no layout was read");
    return nullptr;
  }
  return Build(pCallback, pManager, pParent);
}

void CDialogBuilder::GetLastErrorMessage(LPTSTR pstrMessage, SIZE_T cchMax) const {
  if (!pstrMessage || cchMax == 0) {
    return;
  }
  // cchMax includes the terminator, so a 12-character message in a buffer of 8 is cut to 7
  // characters and a zero.
  const size_t n = std::min<size_t>(cchMax - 1, static_cast<size_t>(m_sError.GetLength()));
  std::copy_n(m_sError.GetData(), n, pstrMessage);
  pstrMessage[n] = 0;
}

void CDialogBuilder::GetLastErrorLocation(LPTSTR pstrSource, SIZE_T cchMax) const {
  if (!pstrSource || cchMax == 0) {
    return;
  }
  const size_t n = std::min<size_t>(cchMax - 1, static_cast<size_t>(m_sLocation.GetLength()));
  std::copy_n(m_sLocation.GetData(), n, pstrSource);
  pstrSource[n] = 0;
}

namespace {

// Working state for one Build call. sError refers to the builder's m_sError, so notes outlive this
// object, and the field order must match the braced initialiser in Build.
struct CBuild {
  IDialogBuilderCallback* pCallback;
  CPaintManagerUI* pManager;
  CDuiString& sError;
  int nDepth = 0;

  void Note(const CDuiString& s) {
    if (!sError.IsEmpty()) {
      sError += _T("; ");
    }
    sError += s;
  }

  // Built-in classes win, so the callback is asked only about names the table lacks, and
  // CPaintManagerUI comes last.
  CControlUI* Make(const CDuiString& cls) {
    if (CControlUI* p = detail::CreateBuiltinControl(cls)) {
      return p;
    }
    if (pCallback) {
      if (CControlUI* p = pCallback->CreateControlEx(cls, pManager)) {
        return p;
      }
    }
    return CPaintManagerUI::CreateControl(cls);
  }

  // Builds an element and its subtree recursively. A child that fails is noted and left out while
  // its siblings are still built, so a returned tree may be incomplete.
  CControlUI* Parse(const tinyxml2::XMLElement* e) {
    // Bounds the recursion: level 256 is built, level 257 is refused. Every exit undoes the
    // increment, so siblings start from the same depth.
    if (++nDepth > 256) {
      --nDepth;
      Note(_T("layout nested too deep"));
      return nullptr;
    }
    const CDuiString cls = U16(e->Name());
    CControlUI* p = Make(cls);
    if (!p) {
      Note(_T("unknown control class ") + cls);
      --nDepth;
      return nullptr;
    }
    // Defaults go first so that the element's own attributes, set afterwards, can replace them.
    if (pManager) {
      const CDuiString defaults = pManager->GetDefaultAttributeList(cls);
      if (!defaults.IsEmpty()) {
        p->ApplyAttributeList(defaults);
      }
    }
    for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
      p->SetAttribute(U16(a->Name()), U16(a->Value()));
    }
    auto* container = static_cast<IContainerUI*>(p->GetInterface(_T("IContainer")));
    for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
      CControlUI* child = Parse(c);
      if (!child) {
        continue;
      }
      // A child that was not added has no owner, so it is deleted here with everything below it.
      if (!container || !container->Add(child)) {
        Note(_T("control ") + cls + _T(" cannot hold ") + U16(c->Name()));
        delete child;
      }
    }
    --nDepth;
    return p;
  }
};

}  // namespace

// Parses m_strXml and returns the root control, or null on failure. A non-null result can still
// come with notes in m_sError, so the message alone does not mean failure.
CControlUI* CDialogBuilder::Build(IDialogBuilderCallback* pCallback,
                                  CPaintManagerUI* pManager,
                                  CControlUI* pParent) {
  tinyxml2::XMLDocument doc;
  if (doc.Parse(m_strXml.data(), m_strXml.size()) != tinyxml2::XML_SUCCESS) {
    m_sError = _T("layout is not well-formed XML: ") + U16(doc.ErrorStr());
    return nullptr;
  }
  const tinyxml2::XMLElement* root = doc.RootElement();
  if (!root) {
    m_sError = _T("layout has no element");
    return nullptr;
  }
  CBuild b{pCallback, pManager, m_sError};
  const tinyxml2::XMLElement* controlElement = root;
  // A Window root is not a control itself: its attributes go to the manager and its children are
  // scanned for the control. Any other root is built directly.
  if (CDuiString(U16(root->Name())).CompareNoCase(_T("Window")) == 0) {
    controlElement = nullptr;
    if (pManager) {
      for (const tinyxml2::XMLAttribute* a = root->FirstAttribute(); a; a = a->Next()) {
        pManager->SetWindowAttribute(U16(a->Name()), U16(a->Value()));
      }
    }
    // The whole scan ends before Parse runs, so a Default written after the control element still
    // applies to it.
    for (const tinyxml2::XMLElement* c = root->FirstChildElement(); c;
         c = c->NextSiblingElement()) {
      const CDuiString name = U16(c->Name());
      if (name.CompareNoCase(_T("Font")) == 0) {
        if (pManager) {
          // A missing or unreadable number falls back to the second argument: id -1, size 12.
          const int id = c->IntAttribute("id", -1);
          const CDuiString face = U16(c->Attribute("name"));
          const int size = c->IntAttribute("size", 12);
          const bool bold = c->BoolAttribute("bold", false);
          const bool underline = c->BoolAttribute("underline", false);
          const bool italic = c->BoolAttribute("italic", false);
          pManager->AddFont(id, face, size, bold, underline, italic);
          if (c->BoolAttribute("default", false)) {
            pManager->SetDefaultFont(face, size, bold, underline, italic);
          }
        }
      } else if (name.CompareNoCase(_T("Default")) == 0) {
        if (pManager && c->Attribute("name") && c->Attribute("value")) {
          pManager->AddDefaultAttributeList(U16(c->Attribute("name")), U16(c->Attribute("value")));
        }
      } else if (name.CompareNoCase(_T("Image")) == 0) {
        if (pManager && c->Attribute("name")) {
          pManager->AddImage(U16(c->Attribute("name")), U16(c->Attribute("restype")));
        }
      } else if (!controlElement) {
        controlElement = c;
      } else {
        b.Note(_T("a window has one root control; ") + name + _T(" ignored"));
      }
    }
    if (!controlElement) {
      b.Note(_T("layout has no control"));
      return nullptr;
    }
  }
  CControlUI* p = b.Parse(controlElement);
  if (!p) {
    return nullptr;
  }
  if (pParent) {
    auto* container = static_cast<IContainerUI*>(pParent->GetInterface(_T("IContainer")));
    // If the parent refuses the root, the finished tree is deleted and null returned, so the
    // caller has nothing to free.
    if (!container || !container->Add(p)) {
      b.Note(_T("the parent cannot hold the layout's root"));
      delete p;
      return nullptr;
    }
  } else if (pManager) {
    // Known to the window, initialised when it is attached or added.
    p->SetManager(pManager, nullptr, false);
  }
  return p;
}

}  // namespace DuiLib
