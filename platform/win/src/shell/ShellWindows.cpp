// Proxies of the desktop shell's automation objects. Each object only remembers the shell's
// window; the work is done by the shell program in its own process, as the shell's user, so
// nothing opened this way gets the rights of the process that asked.

#include <win/shellobj.h>

#include <atomic>
#include <string>
#include <vector>

#include <win/message.h>
#include <win/shell.h>
#include <win/window.h>

#include "shell/DesktopShell.h"

namespace jvxwin::detail {
namespace {

// A request that is answered as ShellExecute is.
HRESULT AskToOpen(HWND hShell, ULONG_PTR code, const std::vector<std::u16string>& texts) {
  LRESULT answer = 0;
  // A failure here means the request never got an answer; what the shell itself decided is judged
  // only after this check.
  const HRESULT hr = AskDesktopShell(hShell, code, texts, answer);
  if (FAILED(hr)) {
    return hr;
  }
  if (answer == 0) {
    return E_UNEXPECTED;  // nothing behind the window serves the request
  }
  // ShellExecute reports success as a value above 32, so an answer of 42 gives S_OK and an answer
  // of 2 gives E_FAIL.
  return answer > 32 ? S_OK : E_FAIL;
}

// A text argument: a text, or nothing for an empty or missing one.
HRESULT TextOf(const VARIANT& v, std::u16string& out) {
  out.clear();
  // Automation callers pass VT_ERROR for an optional argument they left out, so it counts as
  // missing, not as a failure.
  if (v.vt == VT_EMPTY || v.vt == VT_ERROR) {
    return S_OK;
  }
  VARIANT text;
  VariantInit(&text);
  // The conversion goes into a local variant, which leaves the caller's argument as it was.
  const HRESULT hr = VariantChangeType(&text, &v, 0, VT_BSTR);
  if (FAILED(hr)) {
    return hr;
  }
  // A null BSTR is a legal empty string; out is already empty then.
  if (text.bstrVal) {
    // The length comes from the BSTR itself, so a zero character inside the text does not cut it
    // short.
    out.assign(text.bstrVal, SysStringLen(text.bstrVal));
  }
  // The converted variant owns its own BSTR, which has to be freed once the text is copied.
  VariantClear(&text);
  return S_OK;
}

// Follows the same rules for missing arguments as TextOf, with nDefault in place of the empty
// text. A failed conversion also leaves nDefault in out.
HRESULT NumberOf(const VARIANT& v, int nDefault, int& out) {
  out = nDefault;
  if (v.vt == VT_EMPTY || v.vt == VT_ERROR) {
    return S_OK;
  }
  VARIANT n;
  VariantInit(&n);
  // A VT_I4 variant owns no memory, so this one needs no VariantClear.
  const HRESULT hr = VariantChangeType(&n, &v, 0, VT_I4);
  if (SUCCEEDED(hr)) {
    out = n.lVal;
  }
  return hr;
}

// QueryInterface of a proxy: IUnknown gives the identity (the first interface), the others
// themselves.
template <class Identity, class... Itfs, class T>
HRESULT QueryProxy(T* self, REFIID riid, void** ppv) {
  if (!ppv) {
    return E_POINTER;
  }
  *ppv = nullptr;
  // COM compares objects by their IUnknown pointer, so each query for it must give the same
  // address. A class with two interface bases has two candidates; casting through Identity settles
  // on one.
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, JVX_UUIDOF(Identity))) {
    *ppv = static_cast<Identity*>(self);
  }
  ((*ppv == nullptr && IsEqualGUID(riid, JVX_UUIDOF(Itfs)) ? void(*ppv = static_cast<Itfs*>(self))
                                                           : void()),
   ...);
  if (!*ppv) {
    return E_NOINTERFACE;
  }
  // The reference taken here belongs to the caller and comes on top of the one the object was
  // created with.
  self->AddRef();
  return S_OK;
}

// Reference counting and an IDispatch without type information, for the proxies below.
template <class Base>
class CProxy : public Base {
 public:
  explicit CProxy(HWND hShell) : m_hShell(hShell) {}
  virtual ~CProxy() = default;

  STDMETHODIMP_(ULONG) AddRef() override { return ++m_nRefs; }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local because the member is gone after the delete.
    const ULONG n = --m_nRefs;
    if (n == 0) {
      delete this;
    }
    return n;
  }

 protected:
  // Only a handle: the proxy neither owns the window nor destroys it, and passes it on to the
  // proxies it creates.
  HWND m_hShell;

 private:
  // A new proxy starts with one reference, held by whoever called new, who must hand it on or
  // release it.
  std::atomic<ULONG> m_nRefs{1};
};

// Late binding is refused throughout: no type information, no names, no members. Callers have to
// use the interfaces' own methods.
template <class Base>
class CDispatchProxy : public CProxy<Base> {
 public:
  using CProxy<Base>::CProxy;
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) {
      return E_POINTER;
    }
    *pctinfo = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
    if (ppTInfo) {
      *ppTInfo = nullptr;
    }
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
      override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

class CShellDispatchProxy : public CDispatchProxy<IShellDispatch2> {
 public:
  using CDispatchProxy::CDispatchProxy;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return QueryProxy<IDispatch, IShellDispatch, IShellDispatch2>(this, riid, ppv);
  }
  STDMETHODIMP Explore(VARIANT vDir) override {
    std::u16string strDir;
    // The type is tested before TextOf, which would otherwise try to turn a folder number into
    // text and take it for a path.
    if (vDir.vt != VT_BSTR || FAILED(TextOf(vDir, strDir)) || strDir.empty()) {
      return E_INVALIDARG;  // special-folder numbers are not offered
    }
    return AskToOpen(m_hShell, kShellExplore, {strDir});
  }
  STDMETHODIMP ShellExecute(BSTR File,
                            VARIANT vArgs,
                            VARIANT vDir,
                            VARIANT vOperation,
                            VARIANT vShow) override {
    std::u16string strArgs;
    std::u16string strDir;
    std::u16string strVerb;
    int nShow = SW_SHOWNORMAL;
    // Only the file is required. The other arguments may be missing and then stay empty, or
    // SW_SHOWNORMAL for the show command; one that cannot be converted rejects the whole call.
    if (!File || !SysStringLen(File) || FAILED(TextOf(vArgs, strArgs)) ||
        FAILED(TextOf(vDir, strDir)) || FAILED(TextOf(vOperation, strVerb)) ||
        FAILED(NumberOf(vShow, SW_SHOWNORMAL, nShow))) {
      return E_INVALIDARG;
    }
    const std::u16string strFile(File, SysStringLen(File));
    // The texts go in a fixed order: file, arguments, folder, verb, show command. A request
    // carries nothing but texts, so the number travels as decimal digits; SW_SHOWNORMAL is sent as
    // "1".
    return AskToOpen(m_hShell, kShellExecute,
                     {strFile, strArgs, strDir, strVerb, Utf8ToUtf16(std::to_string(nShow))});
  }
};

class CFolderViewProxy : public CDispatchProxy<IShellFolderViewDual> {
 public:
  using CDispatchProxy::CDispatchProxy;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return QueryProxy<IDispatch, IShellFolderViewDual>(this, riid, ppv);
  }
  STDMETHODIMP get_Application(IDispatch** ppid) override {
    // The new object's first reference passes straight to the caller, so there is no AddRef or
    // Release here.
    if (!ppid) {
      return E_POINTER;
    }
    *ppid = new CShellDispatchProxy(m_hShell);
    return S_OK;
  }
};

class CShellViewProxy : public CProxy<IShellView> {
 public:
  using CProxy::CProxy;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return QueryProxy<IShellView>(this, riid, ppv);
  }
  STDMETHODIMP GetItemObject(UINT uItem, REFIID riid, void** ppv) override {
    if (!ppv) {
      return E_POINTER;
    }
    *ppv = nullptr;
    if (uItem != SVGIO_BACKGROUND) {
      return E_NOTIMPL;  // the desktop view has no items to hand out
    }
    // The proxy is born with one reference, a successful query makes it two, and Release leaves
    // the caller's one. If the query fails, the same Release drops the count to zero and deletes
    // the proxy.
    auto* view = new CFolderViewProxy(m_hShell);
    const HRESULT hr = view->QueryInterface(riid, ppv);
    view->Release();
    return hr;
  }
};

class CShellBrowserProxy : public CProxy<IShellBrowser> {
 public:
  using CProxy::CProxy;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return QueryProxy<IShellBrowser>(this, riid, ppv);
  }
  STDMETHODIMP QueryActiveShellView(IShellView** ppshv) override {
    if (!ppshv) {
      return E_POINTER;
    }
    *ppshv = new CShellViewProxy(m_hShell);
    return S_OK;
  }
};

// The desktop window's object: it offers the desktop's browser as a service.
class CDesktopProxy : public CDispatchProxy<IDispatch>, public IServiceProvider {
 public:
  using CDispatchProxy::CDispatchProxy;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return QueryProxy<IDispatch, IServiceProvider>(this, riid, ppv);
  }
  // Both bases declare AddRef and Release. These overrides serve both and lead to the single count
  // in CProxy, whichever interface the caller holds.
  STDMETHODIMP_(ULONG) AddRef() override { return CDispatchProxy::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return CDispatchProxy::Release(); }
  STDMETHODIMP QueryService(REFGUID guidService, REFIID riid, void** ppv) override {
    if (!ppv) {
      return E_POINTER;
    }
    *ppv = nullptr;
    // The desktop's browser is the only service offered; from it a caller goes on to the view, the
    // folder view and then the application object.
    if (!IsEqualGUID(guidService, SID_STopLevelBrowser)) {
      return E_NOINTERFACE;
    }
    auto* browser = new CShellBrowserProxy(m_hShell);
    const HRESULT hr = browser->QueryInterface(riid, ppv);
    browser->Release();
    return hr;
  }
};

class CShellWindowsProxy : public CDispatchProxy<IShellWindows> {
 public:
  using CDispatchProxy::CDispatchProxy;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return QueryProxy<IDispatch, IShellWindows>(this, riid, ppv);
  }
  STDMETHODIMP FindWindowSW(VARIANT* pvarLoc,
                            VARIANT* pvarLocRoot,
                            int swClass,
                            LONG* phwnd,
                            int swfwOptions,
                            IDispatch** ppdispOut) override {
    (void)pvarLocRoot;
    // Cleared before any check, so a caller that passed the pointer finds null after every early
    // return.
    if (ppdispOut) {
      *ppdispOut = nullptr;
    }
    // The dispatch pointer is required only when the options ask for an object.
    if (!pvarLoc || !phwnd || ((swfwOptions & SWFO_NEEDDISPATCH) && !ppdispOut)) {
      return E_POINTER;
    }
    *phwnd = 0;
    // Only the desktop is a shell window here: the stand-in shows no folder windows.
    if (swClass != SWC_DESKTOP) {
      // S_FALSE passes a SUCCEEDED test, so callers must also look at the handle, which is zero
      // here.
      return S_FALSE;
    }
    LRESULT answer = 0;
    // The window is asked each time whether it serves a desktop. No answer and a different answer
    // both count as no desktop found.
    if (FAILED(AskDesktopShell(m_hShell, kShellHello, {}, answer)) || answer != kShellWithDesktop) {
      return S_FALSE;
    }
    *phwnd = static_cast<LONG>(reinterpret_cast<uintptr_t>(m_hShell));
    if (swfwOptions & SWFO_NEEDDISPATCH) {
      *ppdispOut = static_cast<IDispatch*>(new CDesktopProxy(m_hShell));
    }
    return S_OK;
  }
};

}  // namespace

// Sends one request and waits for the reply. S_OK only says that the message was processed; the
// meaning of answer is left to the caller.
HRESULT AskDesktopShell(HWND hShell,
                        ULONG_PTR code,
                        const std::vector<std::u16string>& texts,
                        LRESULT& answer) {
  answer = 0;
  std::string data;
  if (!EncodeShellRequest(texts, data)) {
    return E_INVALIDARG;
  }
  // The structure points into data, which must stay alive until the send returns. An empty request
  // is sent as a null pointer with size zero.
  COPYDATASTRUCT cds{code, static_cast<DWORD>(data.size()), data.empty() ? nullptr : data.data()};
  DWORD_PTR result = 0;
  // The wait is bounded, so a shell that hangs cannot block the caller for good. Zero means
  // failure or timeout, while the shell's own reply comes back in result.
  if (!SendMessageTimeoutW(hShell, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG,
                           kShellTimeoutMs, &result)) {
    // HRESULT_FROM_WIN32(0) would be S_OK, so a failure that set no error code gets one here.
    return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_INVALID_WINDOW_HANDLE);
  }
  answer = static_cast<LRESULT>(result);
  return S_OK;
}

HRESULT CreateShellWindows(REFIID riid, void** ppv) {
  if (!ppv) {
    return E_POINTER;
  }
  *ppv = nullptr;
  // The class is served by the desktop shell, so it exists while the shell's window does.
  HWND hShell = FindWindowW(kTrayWindowClass, nullptr);
  if (!hShell) {
    return REGDB_E_CLASSNOTREG;
  }
  // The same handover as in the proxies: the query takes the caller's reference, and Release drops
  // the creator's or deletes the object if riid is not supported.
  auto* windows = new CShellWindowsProxy(hShell);
  const HRESULT hr = windows->QueryInterface(riid, ppv);
  windows->Release();
  return hr;
}

}  // namespace jvxwin::detail
