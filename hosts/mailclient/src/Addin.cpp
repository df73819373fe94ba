/*
 * Hosts Outlook-style COM add-ins and drives their ribbons without drawing anything. LoadAll picks
 * the registered add-ins and hands each to Load, which makes the object from its module and
 * connects it. EnsureRibbon then fetches and parses the add-in's ribbon XML once per kind of
 * window. Show and Click work only from what EnsureRibbon has stored, so it must run before them,
 * and both call back into the add-in by the names found in that XML. Shutdown disconnects the
 * add-ins and drops them.
 */
#include "Addin.h"

#include <tinyxml2.h>

#include <win/comreg.h>
#include <win/module.h>
#include <win/picture.h>
#include <win/registry.h>

namespace mailclient {

namespace {

constexpr const char16_t* kAddinsKey = u"Software\\Microsoft\\Office\\Outlook\\Addins";

// The control that a ribbon callback receives as its argument: it tells the add-in which control
// is meant and, through the context, for which window. It holds its own reference to the window,
// so the pair stays usable if the add-in keeps the object after the call.
class CRibbonControlObj : public CObjectBase, public CNoDispatch<IRibbonControl> {
 public:
  JVX_BEGIN_COM_MAP(CRibbonControlObj)
  JVX_COM_INTERFACE_ENTRY(IRibbonControl)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_Id(BSTR* p) override { return RetBstr(p, m_strId); }
  STDMETHODIMP get_Context(IDispatch** pp) override {
    if (!pp) {
      return E_POINTER;
    }
    return m_spContext.CopyTo(pp);
  }
  STDMETHODIMP get_Tag(BSTR* p) override { return RetBstr(p, u""); }
  std::u16string m_strId;
  CComPtr<IDispatch> m_spContext;
};

// What the add-in gets in its onLoad callback. Nothing is cached that an invalidation would have
// to refresh, since Show asks the callbacks again each time; a call is therefore only counted and
// logged.
class CRibbonUIObj : public CObjectBase, public CNoDispatch<IRibbonUI> {
 public:
  JVX_BEGIN_COM_MAP(CRibbonUIObj)
  JVX_COM_INTERFACE_ENTRY(IRibbonUI)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP Invalidate() override {
    // The add-in may hold its reference beyond Shutdown, which nulls this pointer; a late call
    // then skips the count and still succeeds.
    if (m_pCounter) {
      ++*m_pCounter;
    }
    if (CCore* pCore = Core()) {
      pCore->Log("ribbon invalidated");
    }
    return S_OK;
  }
  // The control's id is ignored: a single control counts the same as the whole ribbon.
  STDMETHODIMP InvalidateControl(BSTR) override { return Invalidate(); }
  int* m_pCounter = nullptr;  // the add-in's count; cleared when the add-in goes
};

// A missing attribute and an empty one both give an empty string, which the callers take as "not
// given".
std::u16string Attr(const tinyxml2::XMLElement* e, const char* szName) {
  const char* v = e->Attribute(szName);
  return v ? jvxwin::Utf8ToUtf16(v) : std::u16string();
}

// Walks the XML depth first and lists each known control that has an id, always before the
// controls inside it; HiddenInChain relies on that order. strParent is the id of the nearest
// listed control around the element, empty at the top.
void Collect(const tinyxml2::XMLElement* e,
             const std::u16string& strParent,
             RibbonDefinition* pDef) {
  for (const auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
    const std::string tag = c->Name();
    const bool bControl = tag == "button" || tag == "toggleButton" || tag == "splitButton" ||
                          tag == "menu" || tag == "gallery" || tag == "group";
    if (bControl && c->Attribute("id")) {
      RibbonControl rc;
      rc.strId = Attr(c, "id");
      rc.strLabel = Attr(c, "label");
      rc.strGetVisible = Attr(c, "getVisible");
      rc.strOnAction = Attr(c, "onAction");
      rc.strImage = Attr(c, "image");
      // The two-argument Attribute returns null unless the value matches, so only the exact text
      // "false" hides the control; a missing attribute leaves it visible.
      rc.bVisible = !c->Attribute("visible", "false");
      rc.strKind = tag;
      rc.strParent = strParent;
      pDef->vecControls.push_back(rc);
      // rc is a local copy, so its id stays valid while the recursion grows vecControls; a
      // reference into the vector could dangle.
      Collect(c, rc.strId, pDef);
    } else {
      // An element that is not listed passes its own parent on. For a group "g" holding a box
      // holding a button "b", the parent of "b" is "g".
      Collect(c, strParent, pDef);
    }
  }
}

// On failure pError gets the reason and bParsed is not set, which makes Show pass over the ribbon.
// Controls are collected only after the root has been checked, so a refused text adds none.
bool ParseRibbon(RibbonDefinition* pDef, std::string* pError) {
  tinyxml2::XMLDocument doc;
  const std::string xml = jvxwin::Utf16ToUtf8(pDef->strXml);
  if (doc.Parse(xml.c_str(), xml.size()) != tinyxml2::XML_SUCCESS) {
    *pError = doc.ErrorStr();
    return false;
  }
  const tinyxml2::XMLElement* root = doc.RootElement();
  if (!root || std::string(root->Name()) != "customUI") {
    *pError = "the root element is not customUI";
    return false;
  }
  pDef->strOnLoad = Attr(root, "onLoad");
  pDef->strLoadImage = Attr(root, "loadImage");
  Collect(root, std::u16string(), pDef);
  pDef->bParsed = true;
  return true;
}

// The pixels of a picture that a ribbon callback gave: the bitmap it holds, as the ribbon shows
// it; null for anything else.
jvxwin::ImagePng PicturePixels(IUnknown* pUnknown) {
  CComQIPtr<IPicture> spPicture(pUnknown);
  CComPtr<IStream> spStream;
  if (!spPicture || FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &spStream))) {
    return nullptr;
  }
  LONG nSize = 0;
  if (FAILED(spPicture->SaveAsFile(spStream, TRUE, &nSize)) || nSize <= 0) {
    return nullptr;
  }
  LARGE_INTEGER zero{};
  // Saving leaves the stream's position behind the written bytes, so without going back to the
  // start the read below would find nothing.
  if (FAILED(spStream->Seek(zero, STREAM_SEEK_SET, nullptr))) {
    return nullptr;
  }
  std::string bytes(static_cast<size_t>(nSize), '\0');
  ULONG nRead = 0;
  if (FAILED(spStream->Read(bytes.data(), static_cast<ULONG>(nSize), &nRead)) ||
      nRead != static_cast<ULONG>(nSize)) {
    return nullptr;
  }
  return jvxwin::BitmapFilePng(bytes);
}

// Eight hex digits with the prefix and the NUL take 11 of the 16 characters; E_FAIL gives
// "0x80004005".
std::string Hr(HRESULT hr) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

}  // namespace

CAddinHost::~CAddinHost() {
  Shutdown();
}

void CAddinHost::LoadAll(std::ostream* pOut) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kAddinsKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
    return;  // no add-ins registered
  }
  // The names are gathered before anything is loaded, because enumeration goes by index and an
  // add-in that changes this key while loading could shift the entries.
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    // The call takes the room in characters and returns the name's length in the same variable, so
    // it must be set afresh for each name.
    DWORD cch = 256;
    if (RegEnumKeyExW(hKey, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    names.emplace_back(name, cch);
  }
  for (const auto& progId : names) {
    DWORD behavior = 0;
    DWORD cb = sizeof behavior;
    DWORD type = 0;
    HKEY hAddin = nullptr;
    if (RegOpenKeyExW(hKey, progId.c_str(), 0, KEY_READ, &hAddin) != ERROR_SUCCESS) {
      continue;
    }
    const LSTATUS st = RegQueryValueExW(hAddin, u"LoadBehavior", nullptr, &type,
                                        reinterpret_cast<BYTE*>(&behavior), &cb);
    RegCloseKey(hAddin);
    // The query does not convert types, so the type is checked before the number is trusted. Bit 0
    // decides: 3 & 1 is 1 and loads, 2 & 1 is 0 and is skipped.
    if (st != ERROR_SUCCESS || type != REG_DWORD || !(behavior & 1)) {
      continue;  // not loaded at start
    }
    Load(progId, pOut);
  }
  RegCloseKey(hKey);
}

// Goes from ProgID to class id to module path to class factory to object, and stops at the first
// step that fails, reporting it to pOut if there is one. True means that OnConnection succeeded
// and the add-in is in the list.
bool CAddinHost::Load(const std::u16string& strProgId, std::ostream* pOut) {
  auto report = [&](const std::string& s) {
    if (pOut) {
      *pOut << "add-in " << jvxwin::Utf16ToUtf8(strProgId) << ": " << s << "\n";
    }
  };
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(strProgId.c_str(), &clsid);
  if (FAILED(hr)) {
    report("no class for the ProgID (" + Hr(hr) + ")");
    return false;
  }
  char16_t szClsid[40];
  StringFromGUID2(clsid, szClsid, 40);
  const std::u16string key = u"CLSID\\" + std::u16string(szClsid) + u"\\InprocServer32";
  char16_t path[4096];
  // The size is in bytes, 8192 for the 4096 characters, not in characters.
  DWORD cb = sizeof path;
  DWORD type = 0;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, &type, path, &cb) !=
      ERROR_SUCCESS) {
    report("the class has no in-process server");
    return false;
  }
  HMODULE hModule = LoadLibraryW(path);
  if (!hModule) {
    report("cannot load " + jvxwin::Utf16ToUtf8(jvxwin::View(path)));
    return false;
  }
  using GetClassObjectFn = HRESULT(STDMETHODCALLTYPE*)(REFCLSID, REFIID, LPVOID*);
  auto pfn = JvxProcAddress<GetClassObjectFn>(hModule, "DllGetClassObject");
  if (!pfn) {
    report("the module has no DllGetClassObject");
    FreeLibrary(hModule);
    return false;
  }
  auto addin = std::make_unique<LoadedAddin>();
  addin->strProgId = strProgId;
  addin->hModule = hModule;
  {
    // The inner block releases the factory before the add-in is connected.
    CComPtr<IClassFactory> spFactory;
    hr = pfn(clsid, IID_IClassFactory, reinterpret_cast<void**>(&spFactory));
    if (FAILED(hr) || !spFactory) {
      report("no class factory (" + Hr(hr) + ")");
      return false;  // the module stays loaded: it may have made objects of its own already
    }
    hr = spFactory->CreateInstance(nullptr, IID_IUnknown,
                                   reinterpret_cast<void**>(&addin->spObject));
    if (FAILED(hr) || !addin->spObject) {
      report("the add-in object cannot be made (" + Hr(hr) + ")");
      return false;
    }
  }
  // The results are not checked here because an unsupported interface leaves its pointer null.
  // Only the extensibility interface is required; without the ribbon one EnsureRibbon skips the
  // add-in, and without dispatch no callback can be called by name.
  addin->spObject->QueryInterface(&addin->spExtensibility);
  addin->spObject->QueryInterface(&addin->spRibbon);
  addin->spObject->QueryInterface(&addin->spDispatch);
  if (!addin->spExtensibility) {
    report("the object is no add-in (no _IDTExtensibility2)");
    return false;
  }
  SAFEARRAY* custom = nullptr;
  m_pCore->Log("add-in OnConnection");
  hr = addin->spExtensibility->OnConnection(static_cast<_Application*>(m_pCore->m_spApp.p),
                                            ext_cm_Startup, nullptr, &custom);
  if (FAILED(hr)) {
    report("OnConnection failed (" + Hr(hr) + ")");
    return false;
  }
  report("connected");
  // Added only after a successful connection, so Shutdown never disconnects an add-in that was not
  // connected. The list holds pointers, so the add-in keeps its address when the list grows, which
  // the counter pointer in its ribbon object needs.
  m_vecAddins.push_back(std::move(addin));
  // The windows open already get their ribbons.
  if (!m_pCore->m_vecExplorers.empty()) {
    // This goes through the whole list, but add-ins already asked for this ribbon are passed over,
    // so in effect only the new one is asked.
    EnsureRibbon(kRibbonIdExplorer);
  }
  return true;
}

void CAddinHost::StartupComplete() {
  for (auto& a : m_vecAddins) {
    SAFEARRAY* custom = nullptr;
    a->spExtensibility->OnStartupComplete(&custom);
  }
}

// Safe to repeat: the list is empty after the first run, so the destructor's call then does
// nothing.
void CAddinHost::Shutdown() {
  for (auto& a : m_vecAddins) {
    SAFEARRAY* custom = nullptr;
    if (a->spExtensibility) {
      a->spExtensibility->OnBeginShutdown(&custom);
      a->spExtensibility->OnDisconnection(ext_dm_HostShutdown, &custom);
    }
    if (a->spRibbonUI) {
      CComQIPtr<IRibbonUI> sp(a->spRibbonUI);
      // The cast down to the class holds because EnsureRibbon stores a CRibbonUIObj here. It comes
      // after OnDisconnection, so invalidations made during that call still count, and before the
      // list is cleared, which frees the counter.
      static_cast<CRibbonUIObj*>(static_cast<IRibbonUI*>(sp.p))->m_pCounter = nullptr;
    }
  }
  m_vecAddins.clear();  // modules stay loaded, as the client keeps them until it exits
}

void CAddinHost::EnsureRibbon(const char16_t* szRibbonId) {
  const std::u16string id(szRibbonId);
  for (auto& a : m_vecAddins) {
    if (a->mapRibbons.count(id) || !a->spRibbon) {
      continue;
    }
    // The entry is made before the add-in is asked, so an error, an empty answer or invalid XML is
    // remembered too and the add-in is not asked again for this id.
    RibbonDefinition& def = a->mapRibbons[id];
    CComBSTR bstrId(szRibbonId);
    CComBSTR xml;
    m_pCore->Log("add-in GetCustomUI " + jvxwin::Utf16ToUtf8(id));
    const HRESULT hr = a->spRibbon->GetCustomUI(bstrId, &xml);
    if (FAILED(hr) || xml.Length() == 0) {
      continue;  // no ribbon for this kind of window
    }
    def.strXml = Str(xml);
    std::string error;
    if (!ParseRibbon(&def, &error)) {
      m_pCore->Log("add-in ribbon XML for " + jvxwin::Utf16ToUtf8(id) + " is not valid: " + error);
      continue;
    }
    if (!def.strOnLoad.empty() && a->spDispatch) {
      // One object serves all ribbons of an add-in, so nInvalidations is a total over its kinds of
      // window.
      if (!a->spRibbonUI) {
        auto ui = m_pCore->New<CRibbonUIObj>();
        if (!ui) {
          continue;
        }
        ui->m_pCounter = &a->nInvalidations;
        a->spRibbonUI = static_cast<IDispatch*>(static_cast<IRibbonUI*>(ui.p));
      }
      CComVariant result;
      // The result is not looked at: a failing onLoad leaves the parsed ribbon in use.
      jvxwin::DispatchInvoke(a->spDispatch, def.strOnLoad.c_str(), DISPATCH_METHOD, &result,
                             static_cast<IDispatch*>(a->spRibbonUI.p));
    }
  }
}

// Gives the state of each control as the add-in answers now, hidden ones included. bVisible speaks
// for the control alone: a visible button in a hidden group is still reported visible, unlike in
// Click, which checks the parents.
std::vector<RibbonState> CAddinHost::Show(IDispatch* pWindow, const char16_t* szRibbonId) {
  std::vector<RibbonState> out;
  const std::u16string id(szRibbonId);
  for (auto& a : m_vecAddins) {
    auto it = a->mapRibbons.find(id);
    if (it == a->mapRibbons.end() || !it->second.bParsed) {
      continue;
    }
    for (const RibbonControl& c : it->second.vecControls) {
      RibbonState s;
      s.strAddin = a->strProgId;
      s.control = c;
      if (!AskVisible(*a, c, pWindow, &s.bVisible, &s.hrVisible)) {
        continue;
      }
      if (!c.strImage.empty() && !it->second.strLoadImage.empty() && a->spDispatch) {
        CComVariant result;
        CComBSTR image(c.strImage.c_str());
        const HRESULT hr = jvxwin::DispatchInvoke(a->spDispatch, it->second.strLoadImage.c_str(),
                                                  DISPATCH_METHOD, &result, image);
        // A dispatch pointer can be read through punkVal because the two share storage in the
        // variant and IDispatch derives from IUnknown. bImage says that an object came back;
        // pImage can still be null if it holds no readable picture.
        s.bImage = SUCCEEDED(hr) && (result.vt == VT_DISPATCH || result.vt == VT_UNKNOWN) &&
                   result.punkVal != nullptr;
        if (s.bImage) {
          s.pImage = PicturePixels(result.punkVal);
        }
      }
      out.push_back(s);
    }
  }
  return out;
}

// Starts from the XML's value and lets getVisible override it only when the call succeeds with a
// boolean; otherwise the XML's value stands and phr carries any error. Returns false only when the
// control object could not be made, so there is no answer to use.
bool CAddinHost::AskVisible(LoadedAddin& a,
                            const RibbonControl& c,
                            IDispatch* pWindow,
                            bool* pbVisible,
                            HRESULT* phr) {
  *pbVisible = c.bVisible;
  *phr = S_OK;
  if (c.strGetVisible.empty() || !a.spDispatch) {
    return true;
  }
  CComVariant result;
  bool bMade = true;
  *phr = CallControl(a, c.strGetVisible, c, pWindow, &result, &bMade);
  if (SUCCEEDED(*phr) && result.vt == VT_BOOL) {
    *pbVisible = result.boolVal != VARIANT_FALSE;
  }
  return bMade;
}

// pbMade separates a failure to make the control object from an E_OUTOFMEMORY that the callback
// itself returns.
HRESULT CAddinHost::CallControl(LoadedAddin& a,
                                const std::u16string& strCallback,
                                const RibbonControl& c,
                                IDispatch* pWindow,
                                CComVariant* pResult,
                                bool* pbMade) {
  auto ctl = m_pCore->New<CRibbonControlObj>();
  *pbMade = ctl != nullptr;
  if (!ctl) {
    return E_OUTOFMEMORY;
  }
  ctl->m_strId = c.strId;
  ctl->m_spContext = pWindow;
  return jvxwin::DispatchInvoke(a.spDispatch, strCallback.c_str(), DISPATCH_METHOD, pResult,
                                static_cast<IDispatch*>(static_cast<IRibbonControl*>(ctl.p)));
}

// Returns the innermost hidden control, beginning with c itself, or null if c and all its listed
// parents are visible. A control whose state cannot be asked counts as hidden.
const RibbonControl* CAddinHost::HiddenInChain(LoadedAddin& a,
                                               const RibbonDefinition& def,
                                               const RibbonControl& c,
                                               IDispatch* pWindow) {
  for (const RibbonControl* p = &c; p;) {
    bool bVisible = true;
    HRESULT hr = S_OK;
    if (!AskVisible(a, *p, pWindow, &bVisible, &hr) || !bVisible) {
      return p;
    }
    const RibbonControl* pParent = nullptr;
    for (const RibbonControl& q : def.vecControls) {
      // The first match always stands earlier in the list than p, because Collect lists parents
      // first; the walk therefore ends even if an id occurs twice.
      if (!p->strParent.empty() && q.strId == p->strParent) {
        pParent = &q;
        break;
      }
    }
    p = pParent;
  }
  return nullptr;
}

// The first add-in that has the id on this ribbon decides. Gives S_FALSE for a control without an
// action, even a hidden one, E_ACCESSDENIED if it or a parent is hidden, E_INVALIDARG if no add-in
// knows the id, and otherwise the result of the callback.
HRESULT CAddinHost::Click(IDispatch* pWindow,
                          const char16_t* szRibbonId,
                          const std::u16string& strId) {
  const std::u16string id(szRibbonId);
  for (auto& a : m_vecAddins) {
    auto it = a->mapRibbons.find(id);
    if (it == a->mapRibbons.end()) {
      continue;
    }
    for (const RibbonControl& c : it->second.vecControls) {
      if (c.strId != strId) {
        continue;
      }
      if (c.strOnAction.empty() || !a->spDispatch) {
        return S_FALSE;  // a control without an action
      }
      // The user cannot click what the ribbon does not show.
      if (const RibbonControl* pHidden = HiddenInChain(*a, it->second, c, pWindow)) {
        m_pCore->Log("ribbon click " + jvxwin::Utf16ToUtf8(strId) +
                     " refused: " + jvxwin::Utf16ToUtf8(pHidden->strId) + " is hidden");
        return E_ACCESSDENIED;
      }
      CComVariant result;
      bool bMade = true;
      m_pCore->Log("ribbon click " + jvxwin::Utf16ToUtf8(strId));
      return CallControl(*a, c.strOnAction, c, pWindow, &result, &bMade);
    }
  }
  return E_INVALIDARG;
}

}  // namespace mailclient
