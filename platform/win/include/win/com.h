#pragma once
// COM: the base interfaces, GUID text and generation, task memory, streams on memory and the
// per-interface IID trait that stands in for the compiler's interface-id operator.
//
//   JVX_DECLARE_IID(IFoo, "6f1d5b3e-0000-4000-8000-000000000001");   // global scope
//   struct IFoo : IUnknown { ... };
//   p->QueryInterface(JVX_UUIDOF(IFoo), ...);   or   p->QueryInterface(IID_PPV_ARGS(&pFoo));

#include <type_traits>

#include <win/memory.h>
#include <win/oleauto.h>
#include <win/types.h>

#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define STDAPI extern "C" HRESULT STDMETHODCALLTYPE
#define STDAPI_(type) extern "C" type STDMETHODCALLTYPE
#define PURE = 0

#define NOERROR S_OK
#define CO_E_NOTINITIALIZED JVX_HR(0x800401F0u)
#define CO_E_CLASSSTRING JVX_HR(0x800401F3u)
#define CO_E_DLLNOTFOUND JVX_HR(0x800401F8u)
#define CO_E_ERRORINDLL JVX_HR(0x800401F9u)
#define RPC_E_CHANGED_MODE JVX_HR(0x80010106u)
#define REGDB_E_READREGDB JVX_HR(0x80040150u)
#define REGDB_E_WRITEREGDB JVX_HR(0x80040151u)
#define REGDB_E_IIDNOTREG JVX_HR(0x80040155u)
#define SELFREG_E_CLASS JVX_HR(0x80040201u)
#define STG_E_INVALIDFUNCTION JVX_HR(0x80030001u)
#define STG_E_INVALIDPOINTER JVX_HR(0x80030009u)
#define STG_E_INVALIDPARAMETER JVX_HR(0x80030057u)
#define STG_E_MEDIUMFULL JVX_HR(0x80030070u)

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)

namespace jvxwin {

// "8-4-4-4-12" hexadecimal text, with or without braces, as a GUID at compile time. A malformed
// text does not compile (where used in a constant expression).
consteval GUID GuidFromText(const char* s) {
  auto hex = [](char c) -> uint32_t {
    if (c >= '0' && c <= '9') {
      return static_cast<uint32_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
      return static_cast<uint32_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
      return static_cast<uint32_t>(c - 'A' + 10);
    }
    throw "not a hexadecimal digit";
  };
  if (*s == '{') {
    ++s;
  }
  auto take = [&](int nDigits) -> uint32_t {
    uint32_t v = 0;
    for (int i = 0; i < nDigits; ++i) {
      v = (v << 4) | hex(*s++);
    }
    return v;
  };
  auto dash = [&]() {
    if (*s++ != '-') {
      throw "a hyphen is missing";
    }
  };
  GUID g{};
  g.Data1 = take(8);
  dash();
  g.Data2 = static_cast<uint16_t>(take(4));
  dash();
  g.Data3 = static_cast<uint16_t>(take(4));
  dash();
  g.Data4[0] = static_cast<uint8_t>(take(2));
  g.Data4[1] = static_cast<uint8_t>(take(2));
  dash();
  for (int i = 2; i < 8; ++i) {
    g.Data4[i] = static_cast<uint8_t>(take(2));
  }
  if (*s == '}') {
    ++s;
  }
  if (*s != '\0') {
    throw "text after the GUID";
  }
  return g;
}

// The IID of an interface type; specialised for every interface with JVX_DECLARE_IID or
// JVX_IID_TRAIT. Using an interface without one fails to compile.
template <class I>
struct IidOf;

}  // namespace jvxwin

// A named GUID constant (CLSID_..., LIBID_..., or any other).
#define JVX_DEFINE_GUID(name, text) inline constexpr GUID name = ::jvxwin::GuidFromText(text)

// The IID trait of an interface type declared elsewhere (qualified names allowed) from an IID
// constant. Use at global scope.
#define JVX_IID_TRAIT(type, iid)               \
  template <>                                  \
  struct jvxwin::IidOf<type> {                 \
    static constexpr const IID& value = (iid); \
  }

// An interface at global scope: forward-declares it, defines IID_<name> and its trait.
#define JVX_DECLARE_IID(itf, text)  \
  struct itf;                       \
  JVX_DEFINE_GUID(IID_##itf, text); \
  JVX_IID_TRAIT(itf, IID_##itf)

#define JVX_UUIDOF(type) (::jvxwin::IidOf<std::remove_cv_t<type>>::value)

namespace jvxwin {
template <class I>
void** IidPpvArgsHelper(I** pp) {
  static_assert(sizeof(IidOf<I>::value) == sizeof(IID));
  return reinterpret_cast<void**>(pp);
}
}  // namespace jvxwin
#define IID_PPV_ARGS(pp)                                                  \
  JVX_UUIDOF(std::remove_pointer_t<std::remove_pointer_t<decltype(pp)>>), \
      ::jvxwin::IidPpvArgsHelper(pp)

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

JVX_DECLARE_IID(IUnknown, "00000000-0000-0000-C000-000000000046");
JVX_DECLARE_IID(IClassFactory, "00000001-0000-0000-C000-000000000046");
JVX_DECLARE_IID(IDispatch, "00020400-0000-0000-C000-000000000046");
JVX_DECLARE_IID(ITypeInfo, "00020401-0000-0000-C000-000000000046");
JVX_DECLARE_IID(IConnectionPointContainer, "B196B284-BAB4-101A-B69C-00AA00341D07");
JVX_DECLARE_IID(IEnumConnectionPoints, "B196B285-BAB4-101A-B69C-00AA00341D07");
JVX_DECLARE_IID(IConnectionPoint, "B196B286-BAB4-101A-B69C-00AA00341D07");
JVX_DECLARE_IID(IEnumConnections, "B196B287-BAB4-101A-B69C-00AA00341D07");
JVX_DECLARE_IID(ISequentialStream, "0C733A30-2A1C-11CE-ADE5-00AA0044773D");
JVX_DECLARE_IID(IStream, "0000000C-0000-0000-C000-000000000046");

struct IUnknown {
  STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) PURE;
  STDMETHOD_(ULONG, AddRef)() PURE;
  STDMETHOD_(ULONG, Release)() PURE;

  // Typed form: p->QueryInterface(&pOther).
  template <class Q>
  HRESULT QueryInterface(Q** pp) {
    return QueryInterface(JVX_UUIDOF(Q), reinterpret_cast<void**>(pp));
  }

 protected:
  ~IUnknown() = default;  // released, never deleted through the interface
};
typedef IUnknown* LPUNKNOWN;

struct ITypeInfo;  // type information is not provided: GetTypeInfo answers E_NOTIMPL

struct IDispatch : IUnknown {
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) PURE;
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) PURE;
  STDMETHOD(GetIDsOfNames)
  (REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) PURE;
  STDMETHOD(Invoke)
  (DISPID dispIdMember,
   REFIID riid,
   LCID lcid,
   WORD wFlags,
   DISPPARAMS* pDispParams,
   VARIANT* pVarResult,
   EXCEPINFO* pExcepInfo,
   UINT* puArgErr) PURE;

 protected:
  ~IDispatch() = default;
};
typedef IDispatch* LPDISPATCH;

struct IClassFactory : IUnknown {
  STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) PURE;
  STDMETHOD(LockServer)(BOOL fLock) PURE;

 protected:
  ~IClassFactory() = default;
};

struct CONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
  STDMETHOD(Next)(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) PURE;
  STDMETHOD(Skip)(ULONG cConnections) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumConnections** ppEnum) PURE;

 protected:
  ~IEnumConnections() = default;
};

struct IConnectionPointContainer;

struct IConnectionPoint : IUnknown {
  STDMETHOD(GetConnectionInterface)(IID* pIID) PURE;
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** ppCPC) PURE;
  STDMETHOD(Advise)(IUnknown* pUnkSink, DWORD* pdwCookie) PURE;
  STDMETHOD(Unadvise)(DWORD dwCookie) PURE;
  STDMETHOD(EnumConnections)(IEnumConnections** ppEnum) PURE;

 protected:
  ~IConnectionPoint() = default;
};

struct IEnumConnectionPoints : IUnknown {
  STDMETHOD(Next)(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) PURE;
  STDMETHOD(Skip)(ULONG cConnections) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumConnectionPoints** ppEnum) PURE;

 protected:
  ~IEnumConnectionPoints() = default;
};

struct IConnectionPointContainer : IUnknown {
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** ppEnum) PURE;
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** ppCP) PURE;

 protected:
  ~IConnectionPointContainer() = default;
};

#define CONNECT_E_OVERRIDDEN JVX_HR(0x80040203u)

// Streams.
#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2
#define STGTY_STREAM 2
#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1
#define STGM_READ 0x00000000
#define STGM_WRITE 0x00000001
#define STGM_READWRITE 0x00000002

struct STATSTG {
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

struct ISequentialStream : IUnknown {
  STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) PURE;
  STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) PURE;

 protected:
  ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
  STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) PURE;
  STDMETHOD(SetSize)(ULARGE_INTEGER libNewSize) PURE;
  STDMETHOD(CopyTo)
  (IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) PURE;
  STDMETHOD(Commit)(DWORD grfCommitFlags) PURE;
  STDMETHOD(Revert)() PURE;
  STDMETHOD(LockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
  STDMETHOD(UnlockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
  STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) PURE;
  STDMETHOD(Clone)(IStream** ppstm) PURE;

 protected:
  ~IStream() = default;
};
typedef IStream* LPSTREAM;

extern "C" {

// Apartments are not modelled: initialisation is counted per thread and always succeeds.
JVXWIN_API HRESULT WINAPI CoInitialize(LPVOID pvReserved);
JVXWIN_API HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
JVXWIN_API void WINAPI CoUninitialize();

JVXWIN_API LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb);
JVXWIN_API LPVOID WINAPI CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
JVXWIN_API void WINAPI CoTaskMemFree(LPVOID pv);

// Random (version 4) GUIDs from OpenSSL's generator.
JVXWIN_API HRESULT WINAPI CoCreateGuid(GUID* pguid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case; the text is task memory.
JVXWIN_API HRESULT WINAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
JVXWIN_API HRESULT WINAPI StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
// The characters written, terminator included (39), or 0 when cchMax is too small.
JVXWIN_API int WINAPI StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// Parses the braced form (either case); CO_E_CLASSSTRING for anything else.
JVXWIN_API HRESULT WINAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
JVXWIN_API HRESULT WINAPI IIDFromString(LPCOLESTR lpsz, LPGUID lpiid);

// Streams on global memory: the stream grows the block as it is written.
JVXWIN_API HRESULT WINAPI CreateStreamOnHGlobal(HGLOBAL hGlobal,
                                                BOOL fDeleteOnRelease,
                                                LPSTREAM* ppstm);
JVXWIN_API HRESULT WINAPI GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal);
// A stream over a private copy of the bytes.
JVXWIN_API IStream* WINAPI SHCreateMemStream(const BYTE* pInit, UINT cbInit);

}  // extern "C"
