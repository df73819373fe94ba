/*
 * Declares the data layouts and C entry points through which values cross a dispatch interface. A
 * VARIANT pairs a type tag with a union, and text, arrays and interface pointers hang off it as
 * pointers that somebody must release. A value usually goes through VariantInit, then a fill or
 * VariantCopy, then VariantClear; strings made by the Sys functions end in SysFreeString and
 * arrays in SafeArrayDestroy. A dispatch call bundles such values in DISPPARAMS and reports a
 * failure through EXCEPINFO.
 */
#pragma once
// OLE automation: BSTR, VARIANT and their conversions, OLE dates, safe arrays (one dimension)
// and the dispatch call structures.

#include <win/types.h>

// Only pointers to these two are used below, so forward declarations do and the COM header need
// not be included.
struct IUnknown;
struct IDispatch;

typedef float FLOAT;
typedef double DOUBLE;
typedef LONG SCODE;
typedef LONG DISPID;
typedef DISPID MEMBERID;
typedef unsigned short VARTYPE;
typedef short VARIANT_BOOL;
typedef double DATE;
// All 16 bits are set, so a comparison with TRUE (1) fails; test against VARIANT_FALSE instead.
#define VARIANT_TRUE (static_cast<VARIANT_BOOL>(-1))
#define VARIANT_FALSE (static_cast<VARIANT_BOOL>(0))

// A BSTR points at UTF-16 text preceded by its length in bytes (4 bytes) and followed by a NUL.
// A null BSTR is the empty text.
typedef OLECHAR* BSTR;
typedef BSTR* LPBSTR;

// Both views share the same 8 bytes, and Lo must come first to match a little-endian int64: Hi 1
// with Lo 2 reads as 0x100000002. The integer counts ten-thousandths, so 1.5 is held as 15000.
union CY {
  struct {
    ULONG Lo;
    LONG Hi;
  } s;
  LONGLONG int64;
};

// The low bits name one type, and VT_ARRAY and VT_BYREF are flags added to it. VT_BYREF | VT_BSTR
// is 0x4008, and masking it with VT_TYPEMASK gives back 8, so compare the whole tag unless the
// flags have been handled.
enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct SAFEARRAYBOUND {
  // The upper bound is lLbound + cElements - 1: 5 elements from 0 end at 4, and an empty array
  // from 0 ends at -1.
  ULONG cElements;
  LONG lLbound;
};

// One-dimensional arrays are all the product passes; more dimensions are refused.
struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  PVOID pvData;
  SAFEARRAYBOUND rgsabound[1];
};
typedef SAFEARRAY* LPSAFEARRAY;

// The tag and the three reserved words fill 8 bytes, so the union starts at offset 8. Only the
// member that matches vt is meaningful; the union itself checks nothing.
struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    // Writes 2 bytes of the union and leaves the rest as they were, so do not read the result
    // through lVal.
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    PVOID byref;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    CHAR* pcVal;
    USHORT* puiVal;
    ULONG* pulVal;
    ULONGLONG* pullVal;
    INT* pintVal;
    UINT* puintVal;
  };
};
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;
typedef VARIANT* LPVARIANTARG;

// These expand to plain member accesses on a pointer and can be assigned to. None looks at vt, so
// set or check the tag separately.
#define V_VT(v) ((v)->vt)
#define V_BSTR(v) ((v)->bstrVal)
#define V_I4(v) ((v)->lVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_UNKNOWN(v) ((v)->punkVal)

// Dispatch calls. Arguments sit in rgvarg in reverse order: the last argument first.
struct DISPPARAMS {
  // For f(a, b, c) rgvarg[0] is c and rgvarg[2] is a; positional argument i sits at cArgs - 1 - i.
  VARIANTARG* rgvarg;
  // Named arguments occupy the first cNamedArgs entries of rgvarg, in the order of these ids. A
  // property put names its new value DISPID_PROPERTYPUT, which places it in rgvarg[0].
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

// The caller that receives this frees the three strings. When pfnDeferredFillIn is set, it has to
// be called before the texts are read.
struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};
typedef EXCEPINFO* LPEXCEPINFO;

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

// VariantChangeType flags.
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_LOCALBOOL 0x10

// VarBstrCmp results.
#define VARCMP_LT 0
// These come back as success codes, so SUCCEEDED holds for unequal strings too; compare with
// VARCMP_EQ. Subtracting 1 from the first three gives the usual -1, 0, 1.
#define VARCMP_EQ 1
#define VARCMP_GT 2
#define VARCMP_NULL 3

#define DISP_E_NONAMEDARGS JVX_HR(0x80020007u)
#define DISP_E_ARRAYISLOCKED JVX_HR(0x8002000Du)
#define TYPE_E_ELEMENTNOTFOUND JVX_HR(0x8002802Bu)

extern "C" {

JVXWIN_API BSTR WINAPI SysAllocString(const OLECHAR* psz);
// ui counts characters, not bytes, and the text may contain NULs, since the length comes from the
// prefix.
JVXWIN_API BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui);
JVXWIN_API BSTR WINAPI SysAllocStringByteLen(LPCSTR psz, UINT len);
JVXWIN_API INT WINAPI SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
// Replaces the string in *pbstr, so other copies of the old pointer must not be used afterwards.
JVXWIN_API INT WINAPI SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
JVXWIN_API void WINAPI SysFreeString(BSTR bstrString);
JVXWIN_API UINT WINAPI SysStringLen(BSTR pbstr);
// Counts bytes where SysStringLen counts characters: "abc" gives 6 here and 3 there.
JVXWIN_API UINT WINAPI SysStringByteLen(BSTR bstr);

// For raw memory: it marks the variant empty without releasing anything. VariantClear needs an
// initialised variant, because it acts on whatever vt says.
JVXWIN_API void WINAPI VariantInit(VARIANTARG* pvarg);
JVXWIN_API HRESULT WINAPI VariantClear(VARIANTARG* pvarg);
JVXWIN_API HRESULT WINAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
// Unlike VariantCopy, follows a VT_BYREF source and stores the value itself, so the copy does not
// depend on the referenced variable.
JVXWIN_API HRESULT WINAPI VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
JVXWIN_API HRESULT WINAPI VariantChangeType(VARIANTARG* pvargDest,
                                            const VARIANTARG* pvarSrc,
                                            USHORT wFlags,
                                            VARTYPE vt);
JVXWIN_API HRESULT WINAPI VariantChangeTypeEx(VARIANTARG* pvargDest,
                                              const VARIANTARG* pvarSrc,
                                              LCID lcid,
                                              USHORT wFlags,
                                              VARTYPE vt);

// OLE dates: days since 1899-12-30, the fraction the time of day (for negative dates the
// fraction still counts forward from midnight).
JVXWIN_API INT WINAPI SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE* pvtime);
// Returns nonzero on success, not an HRESULT. 1.5 is 1899-12-31 12:00, while -1.25 is 1899-12-29
// 06:00: the whole part picks the day and the fraction is added without its sign.
JVXWIN_API INT WINAPI VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime);

JVXWIN_API HRESULT WINAPI VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags);
JVXWIN_API HRESULT WINAPI VarBstrCat(BSTR bstrLeft, BSTR bstrRight, LPBSTR pbstrResult);

JVXWIN_API SAFEARRAY* WINAPI SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
JVXWIN_API HRESULT WINAPI SafeArrayDestroy(SAFEARRAY* psa);
JVXWIN_API UINT WINAPI SafeArrayGetDim(SAFEARRAY* psa);
JVXWIN_API HRESULT WINAPI SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
JVXWIN_API HRESULT WINAPI SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
// nDim counts from 1, so the sole dimension is 1.
JVXWIN_API HRESULT WINAPI SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
// Locks the array until SafeArrayUnaccessData; pair the two on every path, since a locked array
// cannot be destroyed.
JVXWIN_API HRESULT WINAPI SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
JVXWIN_API HRESULT WINAPI SafeArrayUnaccessData(SAFEARRAY* psa);
// For a BSTR or interface element pv is the pointer itself, not its address, and the array keeps
// its own copy. SafeArrayGetElement takes an address and hands out a copy that the caller
// releases.
JVXWIN_API HRESULT WINAPI SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
JVXWIN_API HRESULT WINAPI SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
JVXWIN_API HRESULT WINAPI SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);

}  // extern "C"
