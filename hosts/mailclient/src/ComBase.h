#pragma once
// Small pieces every object of the mail client shares: dispatch interfaces answered by vtable
// only, object creation, BSTR and VARIANT helpers, and firing dispatch events with by-reference
// arguments.

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <win/atl.h>
#include <win/utf.h>

namespace mailclient {

using jvxwin::CComBSTR;
using jvxwin::CComObject;
using jvxwin::CComPtr;
using jvxwin::CComQIPtr;
using jvxwin::CComVariant;
using jvxwin::CConnectionPoint;

// The client's objects are called through their vtables; late-bound calls by name are not
// offered (GetIDsOfNames answers DISP_E_UNKNOWNNAME).
template <class I>
class CNoDispatch : public I {
 public:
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
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* rgDispId) override {
    if (rgDispId) {
      *rgDispId = DISPID_UNKNOWN;
    }
    return DISP_E_UNKNOWNNAME;
  }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
      override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

// A new object with one reference held by the returned pointer; null when memory ran out.
template <class T>
CComPtr<CComObject<T>> Make() {
  CComObject<T>* p = nullptr;
  if (FAILED(CComObject<T>::CreateInstance(&p))) {
    return nullptr;
  }
  return CComPtr<CComObject<T>>(p);
}

inline HRESULT RetBstr(BSTR* p, std::u16string_view s) {
  if (!p) {
    return E_POINTER;
  }
  *p = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  return *p ? S_OK : E_OUTOFMEMORY;
}

inline std::u16string Str(BSTR b) {
  return b ? std::u16string(b, SysStringLen(b)) : std::u16string();
}

template <class I, class T>
HRESULT RetItf(I** pp, T* p) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = p ? static_cast<I*>(p) : nullptr;
  if (*pp) {
    (*pp)->AddRef();
  }
  return S_OK;
}

// An index VARIANT as a 1-based integer; -1 when it holds none.
inline LONG IndexOf(const VARIANT& v) {
  CComVariant c;
  if (FAILED(VariantChangeType(&c, &v, 0, VT_I4))) {
    return -1;
  }
  return c.lVal;
}

// A by-value argument for an event (not owned by the event).
inline VARIANT ArgDispatch(IDispatch* p) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = p;
  return v;
}
inline VARIANT ArgBstr(BSTR b) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = b;
  return v;
}
inline VARIANT ArgBoolRef(VARIANT_BOOL* p) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_BOOL;
  v.pboolVal = p;
  return v;
}

// Calls the event on every advised sink, arguments in their natural order. The sinks are taken
// before the first call, so a handler may advise or unadvise.
inline void FireEvent(CConnectionPoint* pPoint, DISPID id, std::vector<VARIANT> args = {}) {
  if (!pPoint) {
    return;
  }
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  for (const CComPtr<IUnknown>& sp : pPoint->Sinks()) {
    CComQIPtr<IDispatch> spDisp(sp.p);
    if (!spDisp) {
      continue;
    }
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                         static_cast<UINT>(reversed.size()), 0};
    CComVariant result;
    spDisp->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                   nullptr);
  }
}

#define MC_TRY try {
#define MC_CATCH                           \
  }                                        \
  catch (const std::bad_alloc&) {          \
    return E_OUTOFMEMORY;                  \
  }                                        \
  catch (const jvxwin::CAtlException& e) { \
    return e.m_hr;                         \
  }                                        \
  catch (...) {                            \
    return E_FAIL;                         \
  }

}  // namespace mailclient
