#pragma once
// Small helpers for writing COM objects and their clients, header-only and compiled into each
// module, so that every module has its own object and lock counts:
//
//   smart pointers and values  CComPtr, CComQIPtr, CComBSTR, CComVariant
//   object base                CComObjectRoot + JVX_BEGIN_COM_MAP / JVX_COM_INTERFACE_ENTRY
//   created objects            CComObject<T> (alone), CComAggObject<T> (inside an outer object)
//   creatable classes          CComCoClass<T, &CLSID> + JVX_OBJECT_ENTRY_AUTO, CComClassFactory
//   module object              CComModule: lock count, class table, DllGetClassObject
//   dual interfaces            IDispatchImpl<T, I> + JVX_BEGIN_DISPATCH_MAP (dispatch by name)
//   event sinks                CDispEventSink<N, T, &DIID> + JVX_BEGIN_SINK_MAP
//   event sources              CConnectionPointContainerImpl<T>, CConnectionPoint
//   calls by name              DispatchInvoke, DispatchGetProperty, DispatchPutProperty
//
// No COM entry point of these helpers lets an exception out.

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <win/com.h>
#include <win/comreg.h>
#include <win/module.h>
#include <win/nls.h>
#include <win/oleauto.h>

// Per-module state of the helpers must never be shared between modules.
#define JVX_ATL_LOCAL __attribute__((visibility("hidden")))

namespace jvxwin {

// Raised by the value classes when memory runs out; COM entry points turn it into an HRESULT.
struct CAtlException {
  HRESULT m_hr;
};

// ---------------------------------------------------------------------------------------------
// Counted interface pointers.

template <class T>
class CComPtr {
 public:
  CComPtr() noexcept = default;
  CComPtr(std::nullptr_t) noexcept {}
  CComPtr(T* p) noexcept : p(p) {
    if (p) {
      p->AddRef();
    }
  }
  CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
  CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
  ~CComPtr() { Release(); }

  CComPtr& operator=(T* q) noexcept {
    if (q) {
      q->AddRef();
    }
    T* old = p;
    p = q;
    if (old) {
      old->Release();
    }
    return *this;
  }
  CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
  CComPtr& operator=(CComPtr&& other) noexcept {
    if (this != std::addressof(other)) {
      Release();
      p = other.p;
      other.p = nullptr;
    }
    return *this;
  }
  CComPtr& operator=(std::nullptr_t) noexcept {
    Release();
    return *this;
  }

  void Release() noexcept {
    T* old = p;
    p = nullptr;
    if (old) {
      old->Release();
    }
  }
  operator T*() const noexcept { return p; }
  T* operator->() const noexcept { return p; }
  T& operator*() const noexcept { return *p; }
  bool operator!() const noexcept { return p == nullptr; }
  // The address for an out parameter; a held pointer is released first, so it never leaks.
  T** operator&() noexcept {
    Release();
    return &p;
  }

  void Attach(T* q) noexcept {
    Release();
    p = q;
  }
  T* Detach() noexcept {
    T* q = p;
    p = nullptr;
    return q;
  }
  HRESULT CopyTo(T** pp) const noexcept {
    if (!pp) {
      return E_POINTER;
    }
    *pp = p;
    if (p) {
      p->AddRef();
    }
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** pp) const noexcept {
    if (!pp) {
      return E_POINTER;
    }
    *pp = nullptr;
    if (!p) {
      return E_POINTER;
    }
    return p->QueryInterface(JVX_UUIDOF(Q), reinterpret_cast<void**>(pp));
  }
  // Both point at the same object (compared by their IUnknown identities).
  bool IsEqualObject(IUnknown* other) const noexcept {
    if (!p || !other) {
      return !p && !other;
    }
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    const bool bSame = a && a == b;
    if (a) {
      a->Release();
    }
    if (b) {
      b->Release();
    }
    return bSame;
  }

  T* p = nullptr;
};

// A pointer that queries what it is given for its interface.
template <class T>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() noexcept = default;
  CComQIPtr(std::nullptr_t) noexcept {}
  CComQIPtr(T* q) noexcept : CComPtr<T>(q) {}
  CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
  template <class U, class = std::enable_if_t<!std::is_same_v<U, T>>>
  CComQIPtr(U* unk) noexcept {
    Query(unk);
  }
  template <class U, class = std::enable_if_t<!std::is_same_v<U, T>>>
  CComQIPtr(const CComPtr<U>& other) noexcept {
    Query(other.p);
  }
  CComQIPtr& operator=(T* q) noexcept {
    CComPtr<T>::operator=(q);
    return *this;
  }
  CComQIPtr& operator=(const CComQIPtr& other) noexcept {
    CComPtr<T>::operator=(other.p);
    return *this;
  }
  template <class U, class = std::enable_if_t<!std::is_same_v<U, T>>>
  CComQIPtr& operator=(U* unk) noexcept {
    this->Release();
    Query(unk);
    return *this;
  }

 private:
  template <class U>
  void Query(U* unk) noexcept {
    if (unk) {
      unk->QueryInterface(JVX_UUIDOF(T), reinterpret_cast<void**>(&this->p));
    }
  }
};

// ---------------------------------------------------------------------------------------------
// BSTR and VARIANT owners.

class CComBSTR {
 public:
  CComBSTR() noexcept = default;
  CComBSTR(std::nullptr_t) noexcept {}
  CComBSTR(LPCOLESTR psz) : m_str(psz ? Alloc(psz, Length(psz)) : nullptr) {}
  CComBSTR(UINT nLength, LPCOLESTR psz) : m_str(Alloc(psz, nLength)) {}
  CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {
    if (other.m_str && !m_str) {
      throw CAtlException{E_OUTOFMEMORY};
    }
  }
  CComBSTR(CComBSTR&& other) noexcept : m_str(other.m_str) { other.m_str = nullptr; }
  ~CComBSTR() { SysFreeString(m_str); }

  CComBSTR& operator=(const CComBSTR& other) {
    if (this != std::addressof(other)) {
      BSTR b = other.Copy();
      if (other.m_str && !b) {
        throw CAtlException{E_OUTOFMEMORY};
      }
      SysFreeString(m_str);
      m_str = b;
    }
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& other) noexcept {
    if (this != std::addressof(other)) {
      SysFreeString(m_str);
      m_str = other.m_str;
      other.m_str = nullptr;
    }
    return *this;
  }
  CComBSTR& operator=(LPCOLESTR psz) {
    BSTR b = psz ? Alloc(psz, Length(psz)) : nullptr;
    SysFreeString(m_str);
    m_str = b;
    return *this;
  }

  operator BSTR() const noexcept { return m_str; }
  // The address for an out parameter; a held text is freed first.
  BSTR* operator&() noexcept {
    Empty();
    return &m_str;
  }
  UINT Length() const noexcept { return SysStringLen(m_str); }
  bool operator!() const noexcept { return m_str == nullptr; }
  void Empty() noexcept {
    SysFreeString(m_str);
    m_str = nullptr;
  }
  void Attach(BSTR b) noexcept {
    if (b != m_str) {
      SysFreeString(m_str);
      m_str = b;
    }
  }
  BSTR Detach() noexcept {
    BSTR b = m_str;
    m_str = nullptr;
    return b;
  }
  // A new BSTR with the same units (null stays null).
  BSTR Copy() const noexcept {
    return m_str ? SysAllocStringLen(m_str, SysStringLen(m_str)) : nullptr;
  }
  HRESULT CopyTo(BSTR* pbstr) const noexcept {
    if (!pbstr) {
      return E_POINTER;
    }
    *pbstr = Copy();
    return (*pbstr || !m_str) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT Append(LPCOLESTR psz, UINT n) noexcept {
    const UINT old = Length();
    BSTR b = SysAllocStringLen(nullptr, old + n);
    if (!b) {
      return E_OUTOFMEMORY;
    }
    if (old) {
      std::memcpy(b, m_str, old * sizeof(OLECHAR));
    }
    if (n) {
      std::memcpy(b + old, psz, n * sizeof(OLECHAR));
    }
    SysFreeString(m_str);
    m_str = b;
    return S_OK;
  }
  HRESULT Append(LPCOLESTR psz) noexcept { return psz ? Append(psz, Length(psz)) : S_OK; }
  HRESULT Append(const CComBSTR& other) noexcept { return Append(other.m_str, other.Length()); }
  CComBSTR& operator+=(LPCOLESTR psz) {
    if (FAILED(Append(psz))) {
      throw CAtlException{E_OUTOFMEMORY};
    }
    return *this;
  }
  // Equal units; null equals the empty text.
  bool operator==(LPCOLESTR psz) const noexcept {
    const UINT n = Length();
    const UINT m = psz ? Length(psz) : 0;
    return n == m && (n == 0 || std::memcmp(m_str, psz, n * sizeof(OLECHAR)) == 0);
  }
  bool operator==(const CComBSTR& other) const noexcept {
    const UINT n = Length();
    return n == other.Length() &&
           (n == 0 || std::memcmp(m_str, other.m_str, n * sizeof(OLECHAR)) == 0);
  }
  bool operator!=(LPCOLESTR psz) const noexcept { return !(*this == psz); }

  BSTR m_str = nullptr;

 private:
  static UINT Length(LPCOLESTR psz) noexcept {
    UINT n = 0;
    while (psz[n]) {
      ++n;
    }
    return n;
  }
  static BSTR Alloc(LPCOLESTR psz, UINT n) {
    BSTR b = SysAllocStringLen(psz, n);
    if (!b) {
      throw CAtlException{E_OUTOFMEMORY};
    }
    return b;
  }
};

class CComVariant : public VARIANT {
 public:
  CComVariant() noexcept { VariantInit(this); }
  ~CComVariant() { VariantClear(this); }
  CComVariant(const VARIANT& other) {
    VariantInit(this);
    Assign(other);
  }
  CComVariant(const CComVariant& other) : CComVariant(static_cast<const VARIANT&>(other)) {}
  CComVariant(CComVariant&& other) noexcept {
    *static_cast<VARIANT*>(this) = other;
    VariantInit(&other);
  }
  CComVariant(bool b) noexcept {
    VariantInit(this);
    vt = VT_BOOL;
    boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  }
  CComVariant(int n) noexcept {
    VariantInit(this);
    vt = VT_I4;
    lVal = n;
  }
  CComVariant(unsigned int n) noexcept {
    VariantInit(this);
    vt = VT_UI4;
    ulVal = n;
  }
  CComVariant(short n) noexcept {
    VariantInit(this);
    vt = VT_I2;
    iVal = n;
  }
  CComVariant(LONGLONG n) noexcept {
    VariantInit(this);
    vt = VT_I8;
    llVal = n;
  }
  // VT_R8, or VT_DATE when asked.
  CComVariant(double d, VARTYPE vtSrc = VT_R8) noexcept {
    VariantInit(this);
    vt = vtSrc == VT_DATE ? VT_DATE : VT_R8;
    dblVal = d;
  }
  CComVariant(LPCOLESTR psz) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = psz ? SysAllocString(psz) : nullptr;
    if (psz && !bstrVal) {
      throw CAtlException{E_OUTOFMEMORY};
    }
  }
  CComVariant(const CComBSTR& b) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = b.Copy();
    if (b.m_str && !bstrVal) {
      throw CAtlException{E_OUTOFMEMORY};
    }
  }
  CComVariant(IDispatch* p) noexcept {
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = p;
    if (p) {
      p->AddRef();
    }
  }
  CComVariant(IUnknown* p) noexcept {
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = p;
    if (p) {
      p->AddRef();
    }
  }

  CComVariant& operator=(const CComVariant& other) {
    if (this != std::addressof(other)) {
      Assign(other);
    }
    return *this;
  }
  CComVariant& operator=(CComVariant&& other) noexcept {
    if (this != std::addressof(other)) {
      VariantClear(this);
      *static_cast<VARIANT*>(this) = other;
      VariantInit(&other);
    }
    return *this;
  }
  CComVariant& operator=(const VARIANT& other) {
    Assign(other);
    return *this;
  }
  template <class V, class = std::enable_if_t<!std::is_base_of_v<VARIANT, std::decay_t<V>>>>
  CComVariant& operator=(V&& value) {
    return *this = CComVariant(std::forward<V>(value));
  }

  HRESULT Clear() noexcept { return VariantClear(this); }
  HRESULT Copy(const VARIANT* pSrc) noexcept { return pSrc ? VariantCopy(this, pSrc) : E_POINTER; }
  HRESULT CopyTo(VARIANT* pDest) const noexcept {
    if (!pDest) {
      return E_POINTER;
    }
    VariantInit(pDest);
    return VariantCopy(pDest, this);
  }
  // Converts in place, or takes the conversion of another value.
  HRESULT ChangeType(VARTYPE vtNew, const VARIANT* pSrc = nullptr) noexcept {
    return VariantChangeType(this, pSrc ? pSrc : this, 0, vtNew);
  }
  HRESULT Attach(VARIANT* pSrc) noexcept {
    if (!pSrc) {
      return E_INVALIDARG;
    }
    const HRESULT hr = VariantClear(this);
    if (FAILED(hr)) {
      return hr;
    }
    *static_cast<VARIANT*>(this) = *pSrc;
    pSrc->vt = VT_EMPTY;
    return S_OK;
  }
  HRESULT Detach(VARIANT* pDest) noexcept {
    if (!pDest) {
      return E_POINTER;
    }
    const HRESULT hr = VariantClear(pDest);
    if (FAILED(hr)) {
      return hr;
    }
    *pDest = *static_cast<VARIANT*>(this);
    vt = VT_EMPTY;
    return S_OK;
  }

 private:
  void Assign(const VARIANT& other) {
    const HRESULT hr = VariantCopy(this, &other);
    if (FAILED(hr)) {
      VariantInit(this);
      vt = VT_ERROR;
      scode = hr;
    }
  }
};

// ---------------------------------------------------------------------------------------------
// The module object: one per module, with the object and lock count behind DllCanUnloadNow and
// the table of the module's creatable classes.

// What registration writes for a class (RegisterComClass in win/comreg.h).
struct ClassRegistration {
  LPCOLESTR szProgId;                    // "planDesk.ToviScheduler.1", or null
  LPCOLESTR szVersionIndependentProgId;  // "planDesk.ToviScheduler", or null
  LPCOLESTR szDescription;               // "ToviScheduler Class"
  LPCOLESTR szThreadingModel;            // "Apartment", or null for none
  const GUID* pTypeLib;                  // the class's type library, or null
  bool bProgrammable;                    // an empty "Programmable" key
};

struct ClassEntry {
  const CLSID* pClsid;
  HRESULT (*pfnCreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppv);
  const ClassRegistration* pRegistration;  // null: the class is never registered
};

class CComModule;

namespace detail {
JVX_ATL_LOCAL inline CComModule*& ModulePointer() {
  static CComModule* g_pModule = nullptr;
  return g_pModule;
}
JVX_ATL_LOCAL inline std::vector<ClassEntry>& ClassTable() {
  static std::vector<ClassEntry> g_vecClasses;
  return g_vecClasses;
}
JVX_ATL_LOCAL inline std::atomic<LONG>& LockCount() {
  static std::atomic<LONG> g_nLocks{0};
  return g_nLocks;
}
}  // namespace detail

class CComModule {
 public:
  CComModule() noexcept { detail::ModulePointer() = this; }
  virtual ~CComModule() {
    if (detail::ModulePointer() == this) {
      detail::ModulePointer() = nullptr;
    }
  }
  CComModule(const CComModule&) = delete;
  CComModule& operator=(const CComModule&) = delete;

  LONG Lock() noexcept { return ++detail::LockCount(); }
  LONG Unlock() noexcept { return --detail::LockCount(); }
  LONG GetLockCount() const noexcept { return detail::LockCount().load(); }

  HRESULT DllCanUnloadNow() const noexcept { return GetLockCount() == 0 ? S_OK : S_FALSE; }
  HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) const noexcept;

  // The module's own handle, found from an address inside it.
  HINSTANCE GetModuleInstance() noexcept {
    if (!m_hInstance) {
      HMODULE h = nullptr;
      GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&detail::ModulePointer), &h);
      m_hInstance = h;
    }
    return m_hInstance;
  }
  void SetModuleInstance(HINSTANCE h) noexcept { m_hInstance = h; }
  // Where the module's resources come from (the resource package once it is loaded).
  HINSTANCE GetResourceInstance() const noexcept { return m_hInstResource.load(); }
  HINSTANCE SetResourceInstance(HINSTANCE h) noexcept { return m_hInstResource.exchange(h); }

  // Per-user registration: classes go to the current user's classes instead of the machine's.
  bool m_bPerUserRegistration = false;

  // Registers every class of the table that declares its registration, with this module as
  // its server; stops at the first failure.
  HRESULT RegisterServer() noexcept;
  HRESULT UnregisterServer() noexcept;

  static const std::vector<ClassEntry>& Classes() noexcept { return detail::ClassTable(); }

 private:
  HINSTANCE m_hInstance = nullptr;
  std::atomic<HINSTANCE> m_hInstResource{nullptr};
};

// The lock count of the module in which the calling code is compiled.
JVX_ATL_LOCAL inline void ModuleLock() noexcept {
  ++detail::LockCount();
}
JVX_ATL_LOCAL inline void ModuleUnlock() noexcept {
  --detail::LockCount();
}

// Adds a class to the module's table at load time (see JVX_OBJECT_ENTRY_AUTO).
struct CClassEntryRegistrar {
  explicit CClassEntryRegistrar(const ClassEntry& entry) { detail::ClassTable().push_back(entry); }
};

// ---------------------------------------------------------------------------------------------
// Objects: reference count, interface table, construction hooks.

struct ComMapEntry {
  const IID* pIid;
  void* (*pfnQuery)(void* pThis);        // the interface, with a reference added
  IUnknown* (*pfnUnknown)(void* pThis);  // the interface seen as IUnknown (the identity)
};

template <class C, class I>
void* ComQuery(void* pThis) {
  I* p = static_cast<I*>(static_cast<C*>(pThis));
  p->AddRef();
  return p;
}
template <class C, class I>
IUnknown* ComUnknown(void* pThis) {
  return static_cast<I*>(static_cast<C*>(pThis));
}
template <class C, class I, class Via>
void* ComQueryVia(void* pThis) {
  I* p = static_cast<I*>(static_cast<Via*>(static_cast<C*>(pThis)));
  p->AddRef();
  return p;
}
template <class C, class I, class Via>
IUnknown* ComUnknownVia(void* pThis) {
  return static_cast<I*>(static_cast<Via*>(static_cast<C*>(pThis)));
}

// QueryInterface over an interface table: IUnknown gives the first entry (the identity).
inline HRESULT QueryFromMap(void* pThis, const ComMapEntry* pEntries, REFIID riid, void** ppv) {
  if (!ppv) {
    return E_POINTER;
  }
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown)) {
    IUnknown* p = pEntries[0].pfnUnknown(pThis);
    p->AddRef();
    *ppv = p;
    return S_OK;
  }
  for (const ComMapEntry* e = pEntries; e->pIid; ++e) {
    if (IsEqualIID(riid, *e->pIid)) {
      *ppv = e->pfnQuery(pThis);
      return S_OK;
    }
  }
  return E_NOINTERFACE;
}

enum class Aggregation { kAllowed, kNever, kOnly };

// The base of every object. The interfaces come from the class; IUnknown's three methods come
// from the wrapper that creates it (CComObject or CComAggObject).
class CComObjectRoot {
 public:
  static constexpr Aggregation kJvxAggregation = Aggregation::kAllowed;

  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}

  ULONG InternalAddRef() noexcept { return static_cast<ULONG>(++m_nRef); }
  ULONG InternalRelease() noexcept { return static_cast<ULONG>(--m_nRef); }
  // The outer object when aggregated, null otherwise.
  IUnknown* GetOuterUnknown() const noexcept { return m_pOuterUnknown; }

 protected:
  std::atomic<LONG> m_nRef{0};
  IUnknown* m_pOuterUnknown = nullptr;
};

}  // namespace jvxwin

// The interface table of a class; the first entry is the object's identity.
#define JVX_BEGIN_COM_MAP(cls)                                  \
  using JvxComMapClass = cls;                                   \
  static const ::jvxwin::ComMapEntry* JvxGetComMap() noexcept { \
    static const ::jvxwin::ComMapEntry kEntries[] = {
#define JVX_COM_INTERFACE_ENTRY(itf)                           \
  {&JVX_UUIDOF(itf), &::jvxwin::ComQuery<JvxComMapClass, itf>, \
   &::jvxwin::ComUnknown<JvxComMapClass, itf>},
#define JVX_COM_INTERFACE_ENTRY_IID(iid, itf) \
  {&(iid), &::jvxwin::ComQuery<JvxComMapClass, itf>, &::jvxwin::ComUnknown<JvxComMapClass, itf>},
// An interface that the class inherits more than once (IDispatch of several duals), through one.
#define JVX_COM_INTERFACE_ENTRY2(itf, via)                             \
  {&JVX_UUIDOF(itf), &::jvxwin::ComQueryVia<JvxComMapClass, itf, via>, \
   &::jvxwin::ComUnknownVia<JvxComMapClass, itf, via>},
#define JVX_END_COM_MAP()                                           \
  { nullptr, nullptr, nullptr }                                     \
  }                                                                 \
  ;                                                                 \
  return kEntries;                                                  \
  }                                                                 \
  HRESULT JvxQueryInterface(REFIID riid, void** ppv) noexcept {     \
    return ::jvxwin::QueryFromMap(this, JvxGetComMap(), riid, ppv); \
  }                                                                 \
  IUnknown* JvxIdentity() noexcept {                                \
    return JvxGetComMap()[0].pfnUnknown(this);                      \
  }

#define JVX_DECLARE_AGGREGATABLE(cls) \
  static constexpr ::jvxwin::Aggregation kJvxAggregation = ::jvxwin::Aggregation::kAllowed;
#define JVX_DECLARE_NOT_AGGREGATABLE(cls) \
  static constexpr ::jvxwin::Aggregation kJvxAggregation = ::jvxwin::Aggregation::kNever;
#define JVX_DECLARE_ONLY_AGGREGATABLE(cls) \
  static constexpr ::jvxwin::Aggregation kJvxAggregation = ::jvxwin::Aggregation::kOnly;

namespace jvxwin {

// An object on its own: counts itself in the module, deletes itself with its last reference.
template <class Base>
class CComObject final : public Base {
 public:
  CComObject() { ModuleLock(); }
  ~CComObject() {
    this->m_nRef = 1;  // a reference taken and dropped in FinalRelease must not delete again
    this->FinalRelease();
    ModuleUnlock();
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return this->JvxQueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return this->InternalAddRef(); }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG n = this->InternalRelease();
    if (n == 0) {
      delete this;
    }
    return n;
  }

  // A new object with no reference yet held (FinalConstruct has run): the caller queries it.
  static HRESULT CreateInstance(CComObject** pp) noexcept {
    if (!pp) {
      return E_POINTER;
    }
    *pp = nullptr;
    auto* p = new (std::nothrow) CComObject();
    if (!p) {
      return E_OUTOFMEMORY;
    }
    p->InternalAddRef();
    HRESULT hr;
    try {
      hr = p->FinalConstruct();
    } catch (...) {
      hr = E_FAIL;
    }
    p->InternalRelease();
    if (FAILED(hr)) {
      delete p;
      return hr;
    }
    *pp = p;
    return S_OK;
  }

  // A new object queried for riid; the object goes again when the query fails.
  static HRESULT CreateAndQuery(REFIID riid, void** ppv) noexcept {
    if (!ppv) {
      return E_POINTER;
    }
    *ppv = nullptr;
    CComObject* p = nullptr;
    HRESULT hr = CreateInstance(&p);
    if (FAILED(hr)) {
      return hr;
    }
    p->AddRef();
    hr = p->QueryInterface(riid, ppv);
    p->Release();
    return hr;
  }
};

// An object inside an outer object (aggregation). Its interfaces count references on the outer
// object; the outer object holds the inner IUnknown, which alone controls the inner's life.
template <class Base>
class CComAggObject final : public IUnknown {
 public:
  explicit CComAggObject(IUnknown* pOuter) : m_contained(pOuter) { ModuleLock(); }
  ~CComAggObject() {
    m_nRef = 1;
    m_contained.FinalRelease();
    ModuleUnlock();
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) {
      return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown)) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return m_contained.JvxQueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_nRef); }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG n = static_cast<ULONG>(--m_nRef);
    if (n == 0) {
      delete this;
    }
    return n;
  }

  // The inner IUnknown of a new aggregated object, with one reference for the outer object.
  static HRESULT CreateInstance(IUnknown* pOuter, void** ppv) noexcept {
    if (!ppv) {
      return E_POINTER;
    }
    *ppv = nullptr;
    if (!pOuter) {
      return E_INVALIDARG;
    }
    auto* p = new (std::nothrow) CComAggObject(pOuter);
    if (!p) {
      return E_OUTOFMEMORY;
    }
    p->AddRef();
    HRESULT hr;
    try {
      hr = p->m_contained.FinalConstruct();
    } catch (...) {
      hr = E_FAIL;
    }
    if (FAILED(hr)) {
      p->Release();
      return hr;
    }
    *ppv = static_cast<IUnknown*>(p);
    return S_OK;
  }

  Base* Contained() noexcept { return &m_contained; }

 private:
  class CContained final : public Base {
   public:
    explicit CContained(IUnknown* pOuter) { this->m_pOuterUnknown = pOuter; }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      return this->m_pOuterUnknown->QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return this->m_pOuterUnknown->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return this->m_pOuterUnknown->Release(); }
  };

  std::atomic<LONG> m_nRef{0};
  CContained m_contained;
};

// A creatable class: its CreateInstance follows the aggregation rule the class declares.
template <class T, const CLSID* pclsid>
class CComCoClass {
 public:
  static const CLSID& GetObjectCLSID() noexcept { return *pclsid; }
  // Not registered unless the class declares JVX_DECLARE_REGISTRATION.
  static const ClassRegistration* JvxRegistration() noexcept { return nullptr; }

  static HRESULT JvxCreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) noexcept {
    if (!ppv) {
      return E_POINTER;
    }
    *ppv = nullptr;
    if (pUnkOuter) {
      // An aggregated object can only be asked for its inner IUnknown.
      if (T::kJvxAggregation == Aggregation::kNever || !IsEqualIID(riid, IID_IUnknown)) {
        return CLASS_E_NOAGGREGATION;
      }
      return CComAggObject<T>::CreateInstance(pUnkOuter, ppv);
    }
    if (T::kJvxAggregation == Aggregation::kOnly) {
      return CLASS_E_NOAGGREGATION;
    }
    return CComObject<T>::CreateAndQuery(riid, ppv);
  }

  // For code of the same module: a new object queried for Q.
  template <class Q>
  static HRESULT CreateInstance(Q** pp) noexcept {
    return JvxCreateInstance(nullptr, JVX_UUIDOF(Q), reinterpret_cast<void**>(pp));
  }
};

// The class factory of one table entry. It does not count in the module's lock count (as
// DllCanUnloadNow expects); LockServer does.
class CComClassFactory final : public IClassFactory {
 public:
  using Creator = HRESULT (*)(IUnknown*, REFIID, void**);
  explicit CComClassFactory(Creator pfn) noexcept : m_pfnCreate(pfn) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) {
      return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_nRef); }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG n = static_cast<ULONG>(--m_nRef);
    if (n == 0) {
      delete this;
    }
    return n;
  }
  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
    if (!ppv) {
      return E_POINTER;
    }
    *ppv = nullptr;
    try {
      return m_pfnCreate(pUnkOuter, riid, ppv);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }
  STDMETHODIMP LockServer(BOOL fLock) override {
    if (fLock) {
      ModuleLock();
    } else {
      ModuleUnlock();
    }
    return S_OK;
  }

 private:
  ~CComClassFactory() = default;
  std::atomic<LONG> m_nRef{0};
  Creator m_pfnCreate;
};

inline HRESULT CComModule::DllGetClassObject(REFCLSID rclsid,
                                             REFIID riid,
                                             LPVOID* ppv) const noexcept {
  if (!ppv) {
    return E_POINTER;
  }
  *ppv = nullptr;
  for (const ClassEntry& e : Classes()) {
    if (IsEqualCLSID(*e.pClsid, rclsid)) {
      auto* pFactory = new (std::nothrow) CComClassFactory(e.pfnCreateInstance);
      if (!pFactory) {
        return E_OUTOFMEMORY;
      }
      pFactory->AddRef();
      const HRESULT hr = pFactory->QueryInterface(riid, ppv);
      pFactory->Release();
      return hr;
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

inline HRESULT CComModule::RegisterServer() noexcept {
  char16_t path[4096];
  const DWORD n = GetModuleFileNameW(GetModuleInstance(), path, 4096);
  if (n == 0 || n >= 4096) {
    return E_FAIL;
  }
  for (const ClassEntry& e : Classes()) {
    if (const ClassRegistration* r = e.pRegistration) {
      const HRESULT hr = RegisterComClass(*e.pClsid, r->szProgId, r->szVersionIndependentProgId,
                                          r->szDescription, r->szThreadingModel, r->pTypeLib,
                                          r->bProgrammable, path, m_bPerUserRegistration);
      if (FAILED(hr)) {
        return hr;
      }
    }
  }
  return S_OK;
}

inline HRESULT CComModule::UnregisterServer() noexcept {
  for (const ClassEntry& e : Classes()) {
    if (const ClassRegistration* r = e.pRegistration) {
      const HRESULT hr = UnregisterComClass(*e.pClsid, r->szProgId, r->szVersionIndependentProgId,
                                            m_bPerUserRegistration);
      if (FAILED(hr)) {
        return hr;
      }
    }
  }
  return S_OK;
}

}  // namespace jvxwin

// Puts a creatable class into the module's class table (at namespace scope, once per class).
#define JVX_OBJECT_ENTRY_AUTO(clsid, cls)                            \
  static const ::jvxwin::CClassEntryRegistrar g_jvxClassEntry_##cls( \
      ::jvxwin::ClassEntry{&(clsid), &cls::JvxCreateInstance, cls::JvxRegistration()})

// What registration writes for a class; without it the class is in the table but unregistered.
#define JVX_DECLARE_REGISTRATION(progId, versionIndependentProgId, description, threading, \
                                 pTypeLib, programmable)                                   \
  static const ::jvxwin::ClassRegistration* JvxRegistration() noexcept {                   \
    static const ::jvxwin::ClassRegistration kRegistration = {                             \
        progId, versionIndependentProgId, description, threading, pTypeLib, programmable}; \
    return &kRegistration;                                                                 \
  }
#define JVX_NO_REGISTRATION()                                            \
  static const ::jvxwin::ClassRegistration* JvxRegistration() noexcept { \
    return nullptr;                                                      \
  }

// ---------------------------------------------------------------------------------------------
// Calls with DISPPARAMS: how each parameter type of a method is taken from the arguments.

namespace jvxwin {
namespace detail {

inline VARIANT* Unwrap(VARIANT* pv) {
  return pv->vt == (VT_BYREF | VT_VARIANT) && pv->pvarVal ? pv->pvarVal : pv;
}

// An input value of a scalar or interface type, converted as VariantChangeType does.
template <class V, VARTYPE VT, V VARIANT::*Field>
struct InArg {
  static constexpr bool kOut = false;
  CComVariant m_converted;
  V m_value{};
  HRESULT FromArg(VARIANT* pv) {
    VARIANT* src = Unwrap(pv);
    if (src->vt == VT) {
      m_value = src->*Field;
      return S_OK;
    }
    if ((VT == VT_DISPATCH || VT == VT_UNKNOWN) && (src->vt == VT_EMPTY || src->vt == VT_NULL)) {
      return S_OK;  // no object
    }
    if (FAILED(VariantChangeType(&m_converted, src, 0, VT))) {
      return DISP_E_TYPEMISMATCH;
    }
    m_value = m_converted.*Field;
    return S_OK;
  }
  HRESULT FromResult(VARIANT*) { return DISP_E_BADPARAMCOUNT; }
  V Get() { return m_value; }
  void Finish(HRESULT) {}
};

// An output value: a typed by-reference argument, a by-reference VARIANT, or the call's result.
template <class V, VARTYPE VT, V VARIANT::*Field>
struct OutArg {
  static constexpr bool kOut = true;
  V m_value{};
  V* m_pTarget = nullptr;
  VARIANT* m_pVariant = nullptr;
  HRESULT FromArg(VARIANT* pv) {
    if (pv->vt == (VT_BYREF | VT)) {
      m_pTarget = reinterpret_cast<V*>(pv->byref);
      return m_pTarget ? S_OK : E_POINTER;
    }
    if (pv->vt == (VT_BYREF | VT_VARIANT) && pv->pvarVal) {
      m_pVariant = pv->pvarVal;
      return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
  }
  HRESULT FromResult(VARIANT* pResult) {
    m_pVariant = pResult;  // may be null: the caller does not want the value
    return S_OK;
  }
  V* Get() { return m_pTarget ? m_pTarget : &m_value; }
  void Finish(HRESULT hr) {
    if (m_pTarget) {
      return;
    }
    if (SUCCEEDED(hr) && m_pVariant) {
      VariantClear(m_pVariant);
      m_pVariant->vt = VT;
      m_pVariant->*Field = m_value;
      return;
    }
    // Nobody takes the value: free what it owns.
    VARIANT drop;
    VariantInit(&drop);
    drop.vt = VT;
    drop.*Field = m_value;
    VariantClear(&drop);
  }
};

template <class P>
struct Arg;
template <>
struct Arg<BSTR> : InArg<BSTR, VT_BSTR, &VARIANT::bstrVal> {};
template <>
struct Arg<LONG> : InArg<LONG, VT_I4, &VARIANT::lVal> {};
template <>
struct Arg<ULONG> : InArg<ULONG, VT_UI4, &VARIANT::ulVal> {};
template <>
struct Arg<LONGLONG> : InArg<LONGLONG, VT_I8, &VARIANT::llVal> {};
template <>
struct Arg<VARIANT_BOOL> : InArg<VARIANT_BOOL, VT_BOOL, &VARIANT::boolVal> {};
template <>
struct Arg<DOUBLE> : InArg<DOUBLE, VT_R8, &VARIANT::dblVal> {};
template <>
struct Arg<IDispatch*> : InArg<IDispatch*, VT_DISPATCH, &VARIANT::pdispVal> {};
template <>
struct Arg<IUnknown*> : InArg<IUnknown*, VT_UNKNOWN, &VARIANT::punkVal> {};
template <>
struct Arg<BSTR*> : OutArg<BSTR, VT_BSTR, &VARIANT::bstrVal> {};
template <>
struct Arg<LONG*> : OutArg<LONG, VT_I4, &VARIANT::lVal> {};
template <>
struct Arg<LONGLONG*> : OutArg<LONGLONG, VT_I8, &VARIANT::llVal> {};
template <>
struct Arg<VARIANT_BOOL*> : OutArg<VARIANT_BOOL, VT_BOOL, &VARIANT::boolVal> {};
template <>
struct Arg<DOUBLE*> : OutArg<DOUBLE, VT_R8, &VARIANT::dblVal> {};
template <>
struct Arg<IDispatch**> : OutArg<IDispatch*, VT_DISPATCH, &VARIANT::pdispVal> {};
template <>
struct Arg<IUnknown**> : OutArg<IUnknown*, VT_UNKNOWN, &VARIANT::punkVal> {};
// A VARIANT by value: the argument as it is (the callee does not own it).
template <>
struct Arg<VARIANT> {
  static constexpr bool kOut = false;
  VARIANT m_value{};
  HRESULT FromArg(VARIANT* pv) {
    m_value = *Unwrap(pv);
    return S_OK;
  }
  HRESULT FromResult(VARIANT*) { return DISP_E_BADPARAMCOUNT; }
  VARIANT Get() { return m_value; }
  void Finish(HRESULT) {}
};
// A VARIANT pointer: the argument itself, or the call's result.
template <>
struct Arg<VARIANT*> {
  static constexpr bool kOut = true;
  VARIANT* m_p = nullptr;
  CComVariant m_discard;
  HRESULT FromArg(VARIANT* pv) {
    m_p = Unwrap(pv);
    return S_OK;
  }
  HRESULT FromResult(VARIANT* pResult) {
    m_p = pResult ? pResult : &m_discard;
    return S_OK;
  }
  VARIANT* Get() { return m_p; }
  void Finish(HRESULT) {}
};

template <class M>
struct MethodTraits;
template <class R, class C, class... A>
struct MethodTraits<R (C::*)(A...)> {
  using Class = C;
  using Result = R;
  using Args = std::tuple<A...>;
  static constexpr size_t kCount = sizeof...(A);
};

template <class T, auto M, class... A, size_t... K>
HRESULT InvokeWith(void* pThis,
                   DISPPARAMS* pParams,
                   VARIANT* pResult,
                   UINT* puArgErr,
                   std::tuple<A...>*,
                   std::index_sequence<K...>) {
  using Traits = MethodTraits<decltype(M)>;
  constexpr size_t n = sizeof...(A);
  const UINT cArgs = pParams ? pParams->cArgs : 0;
  std::tuple<Arg<std::remove_cv_t<A>>...> args;
  // The last out parameter may be the call's result ([out, retval]).
  bool bRetval = false;
  if constexpr (n > 0) {
    using Last = std::tuple_element_t<n - 1, std::tuple<Arg<std::remove_cv_t<A>>...>>;
    bRetval = Last::kOut && cArgs + 1 == n;
  }
  if (!bRetval && cArgs != n) {
    return DISP_E_BADPARAMCOUNT;
  }
  HRESULT hr = S_OK;
  auto bind = [&](auto& arg, size_t k) {
    if (FAILED(hr)) {
      return;
    }
    if (bRetval && k == n - 1) {
      hr = arg.FromResult(pResult);
      return;
    }
    // COM passes the arguments last first.
    const UINT index = cArgs - 1 - static_cast<UINT>(k);
    hr = arg.FromArg(&pParams->rgvarg[index]);
    if (FAILED(hr) && puArgErr) {
      *puArgErr = index;
    }
  };
  (bind(std::get<K>(args), K), ...);
  (void)bind;  // a method without arguments never calls it
  if (FAILED(hr)) {
    return hr;
  }
  auto* pTarget = static_cast<typename Traits::Class*>(static_cast<T*>(pThis));
  if constexpr (std::is_void_v<typename Traits::Result>) {
    (pTarget->*M)(std::get<K>(args).Get()...);
    hr = S_OK;
  } else {
    hr = (pTarget->*M)(std::get<K>(args).Get()...);
  }
  (std::get<K>(args).Finish(hr), ...);
  return hr;
}

// Calls member M of the object at pThis (a T) with the arguments of a dispatch call.
template <class T, auto M>
HRESULT InvokeMember(void* pThis, DISPPARAMS* pParams, VARIANT* pResult, UINT* puArgErr) {
  using Traits = MethodTraits<decltype(M)>;
  try {
    return InvokeWith<T, M>(pThis, pParams, pResult, puArgErr,
                            static_cast<typename Traits::Args*>(nullptr),
                            std::make_index_sequence<Traits::kCount>{});
  } catch (const CAtlException& e) {
    return e.m_hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return DISP_E_EXCEPTION;
  }
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Dual interfaces: IDispatch of interface I answered from the class's dispatch map by name and
// DISPID. Type information is not provided.

struct DispatchEntry {
  const IID* pIid;
  DISPID dispid;
  LPCOLESTR szName;
  WORD wKind;  // DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT
  HRESULT (*pfnInvoke)(void* pThis, DISPPARAMS*, VARIANT*, UINT*);
};

template <class T, class I>
class IDispatchImpl : public I {
 public:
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
  STDMETHODIMP GetIDsOfNames(REFIID riid,
                             LPOLESTR* rgszNames,
                             UINT cNames,
                             LCID,
                             DISPID* rgDispId) override {
    if (!IsEqualIID(riid, IID_NULL)) {
      return DISP_E_UNKNOWNINTERFACE;
    }
    if (!rgszNames || !rgDispId || cNames == 0) {
      return E_INVALIDARG;
    }
    // Member names only: parameter names are not known.
    HRESULT hr = S_OK;
    for (UINT i = 0; i < cNames; ++i) {
      rgDispId[i] = DISPID_UNKNOWN;
    }
    for (const DispatchEntry* e = T::JvxGetDispatchMap(); e->szName; ++e) {
      if (IsEqualIID(*e->pIid, JVX_UUIDOF(I)) && rgszNames[0] &&
          CompareStringOrdinal(rgszNames[0], -1, e->szName, -1, TRUE) == CSTR_EQUAL) {
        rgDispId[0] = e->dispid;
        break;
      }
    }
    if (rgDispId[0] == DISPID_UNKNOWN || cNames > 1) {
      hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  STDMETHODIMP Invoke(DISPID dispIdMember,
                      REFIID riid,
                      LCID,
                      WORD wFlags,
                      DISPPARAMS* pDispParams,
                      VARIANT* pVarResult,
                      EXCEPINFO*,
                      UINT* puArgErr) override {
    if (!IsEqualIID(riid, IID_NULL)) {
      return DISP_E_UNKNOWNINTERFACE;
    }
    if (!pDispParams) {
      return E_INVALIDARG;
    }
    const bool bPut = (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (bPut) {
      if (pDispParams->cNamedArgs != 1 || !pDispParams->rgdispidNamedArgs ||
          pDispParams->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
        return DISP_E_PARAMNOTOPTIONAL;
      }
    } else if (pDispParams->cNamedArgs != 0) {
      return DISP_E_NONAMEDARGS;
    }
    for (const DispatchEntry* e = T::JvxGetDispatchMap(); e->szName; ++e) {
      if (e->dispid != dispIdMember || !IsEqualIID(*e->pIid, JVX_UUIDOF(I))) {
        continue;
      }
      // Methods and property gets answer any call that is not a put (automation clients
      // often ask with both flags).
      const bool bMatch =
          bPut ? e->wKind == DISPATCH_PROPERTYPUT : e->wKind != DISPATCH_PROPERTYPUT;
      if (bMatch) {
        return e->pfnInvoke(static_cast<T*>(this), pDispParams, pVarResult, puArgErr);
      }
    }
    return DISP_E_MEMBERNOTFOUND;
  }
};

}  // namespace jvxwin

// The dispatch map of a class, for all its dual interfaces:
//   JVX_BEGIN_DISPATCH_MAP(CConnector)
//     JVX_DISPATCH_METHOD(IOutlookConnector, 1, OnGetVisible)
//     JVX_DISPATCH_PROPGET(IThing, 2, Name, get_Name)
//   JVX_END_DISPATCH_MAP()
#define JVX_BEGIN_DISPATCH_MAP(cls)                                    \
  using JvxDispatchClass = cls;                                        \
  static const ::jvxwin::DispatchEntry* JvxGetDispatchMap() noexcept { \
    static const ::jvxwin::DispatchEntry kEntries[] = {
#define JVX_DISPATCH_ENTRY(itf, id, name, kind, method) \
  {&JVX_UUIDOF(itf), (id), u"" name, (kind),            \
   &::jvxwin::detail::InvokeMember<JvxDispatchClass, &itf::method>},
#define JVX_DISPATCH_METHOD(itf, id, method) \
  JVX_DISPATCH_ENTRY(itf, id, #method, DISPATCH_METHOD, method)
#define JVX_DISPATCH_PROPGET(itf, id, name, method) \
  JVX_DISPATCH_ENTRY(itf, id, #name, DISPATCH_PROPERTYGET, method)
#define JVX_DISPATCH_PROPPUT(itf, id, name, method) \
  JVX_DISPATCH_ENTRY(itf, id, #name, DISPATCH_PROPERTYPUT, method)
#define JVX_END_DISPATCH_MAP()        \
  { nullptr, 0, nullptr, 0, nullptr } \
  }                                   \
  ;                                   \
  return kEntries;                    \
  }

// ---------------------------------------------------------------------------------------------
// Event sinks: an object receives the events of a dispatch event interface (DIID) of a source
// through the source's connection point. The sink map binds (sink number, DIID, DISPID) to a
// member function whose parameters are taken from the event's arguments in their order.

namespace jvxwin {

struct SinkEntry {
  UINT nSinkId;
  const IID* pDiid;
  DISPID dispid;
  HRESULT (*pfnInvoke)(void* pThis, DISPPARAMS*, VARIANT*, UINT*);
};

// The cookie of a sink that is not advised.
inline constexpr DWORD kSinkNotAdvised = 0xFEFEFEFE;

template <UINT nId, class T, const IID* pDiid>
class CDispEventSink {
 public:
  CDispEventSink() noexcept : m_sink(this) {}
  ~CDispEventSink() { DispEventUnadvise(); }
  CDispEventSink(const CDispEventSink&) = delete;
  CDispEventSink& operator=(const CDispEventSink&) = delete;

  // Connects to the source's connection point for the DIID; an advised sink cannot be advised
  // again (E_FAIL) until it is unadvised.
  HRESULT DispEventAdvise(IUnknown* pSource) noexcept {
    if (m_dwEventCookie != kSinkNotAdvised) {
      return E_FAIL;
    }
    if (!pSource) {
      return E_POINTER;
    }
    CComQIPtr<IConnectionPointContainer> spContainer(pSource);
    if (!spContainer) {
      return E_NOINTERFACE;
    }
    CComPtr<IConnectionPoint> spPoint;
    HRESULT hr = spContainer->FindConnectionPoint(*pDiid, &spPoint);
    if (FAILED(hr)) {
      return hr;
    }
    DWORD dwCookie = 0;
    hr = spPoint->Advise(static_cast<IDispatch*>(&m_sink), &dwCookie);
    if (FAILED(hr)) {
      return hr;
    }
    m_spPoint = spPoint;
    m_dwEventCookie = dwCookie;
    return S_OK;
  }
  HRESULT DispEventUnadvise(IUnknown* /*pSource*/ = nullptr) noexcept {
    if (m_dwEventCookie == kSinkNotAdvised || !m_spPoint) {
      return CONNECT_E_NOCONNECTION;
    }
    const HRESULT hr = m_spPoint->Unadvise(m_dwEventCookie);
    m_spPoint.Release();
    m_dwEventCookie = kSinkNotAdvised;
    return hr;
  }
  bool IsAdvised() const noexcept { return m_dwEventCookie != kSinkNotAdvised; }
  // The sink object itself, as the source sees it.
  IDispatch* GetSinkDispatch() noexcept { return &m_sink; }

  DWORD m_dwEventCookie = kSinkNotAdvised;

 private:
  // The sink the source calls; it lives inside its owner and counts no references of its own.
  class CSink final : public IDispatch {
   public:
    explicit CSink(CDispEventSink* pOwner) noexcept : m_pOwner(pOwner) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      if (!ppv) {
        return E_POINTER;
      }
      if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
          IsEqualIID(riid, *pDiid)) {
        *ppv = static_cast<IDispatch*>(this);
        return S_OK;
      }
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override {
      if (!pctinfo) {
        return E_POINTER;
      }
      *pctinfo = 0;
      return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** pp) override {
      if (pp) {
        *pp = nullptr;
      }
      return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
      return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID dispid,
                        REFIID,
                        LCID,
                        WORD,
                        DISPPARAMS* pParams,
                        VARIANT* pResult,
                        EXCEPINFO*,
                        UINT* puArgErr) override {
      T* pObject = static_cast<T*>(m_pOwner);
      for (const SinkEntry* e = T::JvxGetSinkMap(); e->pDiid; ++e) {
        if (e->nSinkId == nId && e->dispid == dispid && IsEqualIID(*e->pDiid, *pDiid)) {
          DISPPARAMS none = {nullptr, nullptr, 0, 0};
          return e->pfnInvoke(pObject, pParams ? pParams : &none, pResult, puArgErr);
        }
      }
      return S_OK;  // events the sink map does not name are ignored
    }

   private:
    CDispEventSink* m_pOwner;
  };

  CSink m_sink;
  CComPtr<IConnectionPoint> m_spPoint;
};

}  // namespace jvxwin

#define JVX_BEGIN_SINK_MAP(cls)                                \
  using JvxSinkClass = cls;                                    \
  static const ::jvxwin::SinkEntry* JvxGetSinkMap() noexcept { \
    static const ::jvxwin::SinkEntry kEntries[] = {
#define JVX_SINK_ENTRY(id, diid, dispid, handler) \
  {(id), &(diid), (dispid), &::jvxwin::detail::InvokeMember<JvxSinkClass, handler>},
#define JVX_END_SINK_MAP()   \
  { 0, nullptr, 0, nullptr } \
  }                          \
  ;                          \
  return kEntries;           \
  }

// ---------------------------------------------------------------------------------------------
// Event sources.

namespace jvxwin {

// One outgoing interface of an object. Its references are those of the object that owns it.
class CConnectionPoint final : public IConnectionPoint {
 public:
  CConnectionPoint(IUnknown* pOwner, IConnectionPointContainer* pContainer, REFIID iid) noexcept
      : m_pOwner(pOwner), m_pContainer(pContainer), m_iid(iid) {}
  ~CConnectionPoint() = default;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) {
      return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
      *ppv = static_cast<IConnectionPoint*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_pOwner->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_pOwner->Release(); }

  STDMETHODIMP GetConnectionInterface(IID* pIID) override {
    if (!pIID) {
      return E_POINTER;
    }
    *pIID = m_iid;
    return S_OK;
  }
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override {
    if (!ppCPC) {
      return E_POINTER;
    }
    *ppCPC = m_pContainer;
    m_pContainer->AddRef();
    return S_OK;
  }
  // The sink must answer the outgoing interface; cookies start at 1 and are never reused.
  STDMETHODIMP Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override {
    if (!pdwCookie) {
      return E_POINTER;
    }
    *pdwCookie = 0;
    if (!pUnkSink) {
      return E_POINTER;
    }
    IUnknown* pSink = nullptr;
    if (FAILED(pUnkSink->QueryInterface(m_iid, reinterpret_cast<void**>(&pSink))) || !pSink) {
      return CONNECT_E_CANNOTCONNECT;
    }
    try {
      m_vecSinks.push_back({++m_dwLastCookie, CComPtr<IUnknown>()});
    } catch (...) {
      pSink->Release();
      return E_OUTOFMEMORY;
    }
    m_vecSinks.back().second.Attach(pSink);
    *pdwCookie = m_dwLastCookie;
    return S_OK;
  }
  STDMETHODIMP Unadvise(DWORD dwCookie) override {
    for (auto it = m_vecSinks.begin(); it != m_vecSinks.end(); ++it) {
      if (it->first == dwCookie) {
        CComPtr<IUnknown> sp = std::move(it->second);  // released after the erase
        m_vecSinks.erase(it);
        return S_OK;
      }
    }
    return CONNECT_E_NOCONNECTION;
  }
  STDMETHODIMP EnumConnections(IEnumConnections** ppEnum) override {
    if (ppEnum) {
      *ppEnum = nullptr;
    }
    return E_NOTIMPL;
  }

  REFIID GetIID() const noexcept { return m_iid; }
  // The advised sinks now, each queried for the outgoing interface (a copy: firing may advise or
  // unadvise).
  std::vector<CComPtr<IUnknown>> Sinks() const {
    std::vector<CComPtr<IUnknown>> v;
    for (const auto& s : m_vecSinks) {
      v.push_back(s.second);
    }
    return v;
  }

  // Calls DISPID on every advised dispatch sink with the arguments in their natural order.
  template <class... A>
  HRESULT FireDispatch(DISPID dispid, A&&... args) {
    CComVariant natural[sizeof...(A) + 1] = {CComVariant(std::forward<A>(args))...};
    // COM passes them last first.
    std::vector<CComVariant> reversed;
    for (size_t i = sizeof...(A); i > 0; --i) {
      reversed.push_back(natural[i - 1]);
    }
    HRESULT hrLast = S_OK;
    for (const CComPtr<IUnknown>& sp : Sinks()) {
      CComQIPtr<IDispatch> spDisp(sp.p);
      if (!spDisp) {
        continue;
      }
      DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                           static_cast<UINT>(reversed.size()), 0};
      CComVariant result;
      const HRESULT hr = spDisp->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                        &params, &result, nullptr, nullptr);
      if (FAILED(hr)) {
        hrLast = hr;
      }
    }
    return hrLast;
  }

 private:
  IUnknown* m_pOwner;
  IConnectionPointContainer* m_pContainer;
  IID m_iid;
  DWORD m_dwLastCookie = 0;
  std::vector<std::pair<DWORD, CComPtr<IUnknown>>> m_vecSinks;
};

// IConnectionPointContainer for an object T (list IConnectionPointContainer in its COM map and
// add its outgoing interfaces with AddConnectionPoint, e.g. in FinalConstruct).
template <class T>
class CConnectionPointContainerImpl : public IConnectionPointContainer {
 public:
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
    if (ppEnum) {
      *ppEnum = nullptr;
    }
    return E_NOTIMPL;
  }
  STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
    if (!ppCP) {
      return E_POINTER;
    }
    *ppCP = nullptr;
    CConnectionPoint* p = GetConnectionPoint(riid);
    if (!p) {
      return CONNECT_E_NOCONNECTION;
    }
    p->AddRef();
    *ppCP = p;
    return S_OK;
  }

  // Under the owner's identity; an IID already there is not added twice.
  CConnectionPoint* AddConnectionPoint(REFIID riid) {
    if (CConnectionPoint* p = GetConnectionPoint(riid)) {
      return p;
    }
    m_vecPoints.push_back(std::make_unique<CConnectionPoint>(
        static_cast<T*>(this)->JvxIdentity(), static_cast<IConnectionPointContainer*>(this), riid));
    return m_vecPoints.back().get();
  }
  CConnectionPoint* GetConnectionPoint(REFIID riid) noexcept {
    for (auto& p : m_vecPoints) {
      if (IsEqualIID(p->GetIID(), riid)) {
        return p.get();
      }
    }
    return nullptr;
  }

 private:
  std::vector<std::unique_ptr<CConnectionPoint>> m_vecPoints;
};

// ---------------------------------------------------------------------------------------------
// Calls by name on any IDispatch. Arguments are given in their natural order.

inline HRESULT DispatchIdOfName(IDispatch* pDisp, LPCOLESTR szName, DISPID* pId) noexcept {
  if (!pDisp || !szName || !pId) {
    return E_POINTER;
  }
  LPOLESTR name = const_cast<LPOLESTR>(szName);
  return pDisp->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, pId);
}

template <class... A>
HRESULT DispatchInvokeId(IDispatch* pDisp,
                         DISPID id,
                         WORD wFlags,
                         VARIANT* pResult,
                         A&&... args) noexcept {
  if (!pDisp) {
    return E_POINTER;
  }
  try {
    CComVariant natural[sizeof...(A) + 1] = {CComVariant(std::forward<A>(args))...};
    std::vector<CComVariant> reversed;
    for (size_t i = sizeof...(A); i > 0; --i) {
      reversed.push_back(natural[i - 1]);
    }
    DISPID put = DISPID_PROPERTYPUT;
    const bool bPut = (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), bPut ? &put : nullptr,
                         static_cast<UINT>(reversed.size()), bPut ? 1u : 0u};
    if (pResult) {
      VariantClear(pResult);
    }
    return pDisp->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, wFlags, &params, pResult, nullptr,
                         nullptr);
  } catch (const CAtlException& e) {
    return e.m_hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

template <class... A>
HRESULT DispatchInvoke(IDispatch* pDisp,
                       LPCOLESTR szName,
                       WORD wFlags,
                       VARIANT* pResult,
                       A&&... args) noexcept {
  DISPID id = DISPID_UNKNOWN;
  const HRESULT hr = DispatchIdOfName(pDisp, szName, &id);
  if (FAILED(hr)) {
    return hr;
  }
  return DispatchInvokeId(pDisp, id, wFlags, pResult, std::forward<A>(args)...);
}

inline HRESULT DispatchGetProperty(IDispatch* pDisp, LPCOLESTR szName, VARIANT* pResult) noexcept {
  return DispatchInvoke(pDisp, szName, DISPATCH_PROPERTYGET, pResult);
}

template <class V>
HRESULT DispatchPutProperty(IDispatch* pDisp, LPCOLESTR szName, V&& value) noexcept {
  return DispatchInvoke(pDisp, szName, DISPATCH_PROPERTYPUT, nullptr, std::forward<V>(value));
}

}  // namespace jvxwin
