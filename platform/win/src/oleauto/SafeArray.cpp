// One-dimensional safe arrays. The element type is kept in a header in front of the
// descriptor, so every function can release BSTRs, interfaces and variants it owns.

#include <win/com.h>
#include <win/oleauto.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Implements one-dimensional safe arrays as two heap blocks, a header with the descriptor inside
// it and a separate zeroed element buffer. Callers hold only the descriptor pointer, and the code
// steps back from it to find the element type. That type drives two shared helpers, one releasing
// what a slot owns and one making an owned copy, and creation, destruction, get, put and copy are
// built on them. Lock counts are raised by access and lowered by unaccess, and an array with a
// nonzero count can't be destroyed.
struct ArrayBlock {
  VARTYPE vt;
  SAFEARRAY sa;
};

// Valid only for descriptors made by SafeArrayCreateVector. A SAFEARRAY built elsewhere has no
// header in front of it, so the type read here would be stray memory.
ArrayBlock* BlockOf(SAFEARRAY* psa) {
  return reinterpret_cast<ArrayBlock*>(reinterpret_cast<char*>(psa) - offsetof(ArrayBlock, sa));
}

// Zero means the type can't be stored, and SafeArrayCreateVector turns that into a null result. A
// type added here that owns something also needs cases in ReleaseElement and CopyElement.
ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
    case VT_CY:
      return 8;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return sizeof(void*);
    case VT_VARIANT:
      return sizeof(VARIANT);
    default:
      return 0;
  }
}

// The index is zero-based and unchecked; callers go through Index or loop below cElements.
// Widening before the multiplication keeps the offset from wrapping at 32 bits.
void* ElementAt(SAFEARRAY* psa, ULONG i) {
  return static_cast<char*>(psa->pvData) + static_cast<size_t>(i) * psa->cbElements;
}

// Drops what the slot owns. Types without a case here own nothing, so their bytes stay as they
// are.
void ReleaseElement(VARTYPE vt, void* p) {
  switch (vt) {
    case VT_BSTR:
      SysFreeString(*static_cast<BSTR*>(p));
      *static_cast<BSTR*>(p) = nullptr;
      break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      if (IUnknown* pUnk = *static_cast<IUnknown**>(p)) {
        pUnk->Release();
      }
      *static_cast<IUnknown**>(p) = nullptr;
      break;
    case VT_VARIANT:
      VariantClear(static_cast<VARIANT*>(p));
      break;
    default:
      break;
  }
}

// Copies one element from pSrc (an element slot) into the slot pDst, owning what it holds.
HRESULT CopyElement(VARTYPE vt, void* pDst, const void* pSrc, ULONG cb) {
  // The old content of pDst is overwritten without being released, so the slot must be raw memory
  // or hold nothing owned.
  switch (vt) {
    case VT_BSTR: {
      BSTR b = *static_cast<BSTR const*>(pSrc);
      BSTR c = nullptr;
      if (b) {
        // Copying by byte length keeps embedded NULs and an odd last byte. A null BSTR stays null
        // instead of becoming an empty string.
        c = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(b), SysStringByteLen(b));
        if (!c) {
          return E_OUTOFMEMORY;
        }
      }
      *static_cast<BSTR*>(pDst) = c;
      return S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      IUnknown* p = *static_cast<IUnknown* const*>(pSrc);
      if (p) {
        p->AddRef();
      }
      *static_cast<IUnknown**>(pDst) = p;
      return S_OK;
    }
    case VT_VARIANT:
      // VariantCopy clears its destination first, so raw bytes there would be taken for an owned
      // value.
      VariantInit(static_cast<VARIANT*>(pDst));
      return VariantCopy(static_cast<VARIANT*>(pDst), static_cast<const VARIANT*>(pSrc));
    default:
      std::memcpy(pDst, pSrc, cb);
      return S_OK;
  }
}

HRESULT Index(SAFEARRAY* psa, LONG* rgIndices, ULONG& i) {
  if (!psa || !rgIndices) {
    return E_INVALIDARG;
  }
  // Turns a caller's index into a zero-based one: with lower bound 1 and 3 elements, indices 1 to
  // 3 become 0 to 2, and 0 gives -1 and is refused. The subtraction is 64-bit because the
  // difference of two LONGs may not fit in one.
  const LONGLONG k = static_cast<LONGLONG>(rgIndices[0]) - psa->rgsabound[0].lLbound;
  if (k < 0 || k >= psa->rgsabound[0].cElements) {
    return DISP_E_BADINDEX;
  }
  i = static_cast<ULONG>(k);
  return S_OK;
}

}  // namespace

extern "C" {

SAFEARRAY* WINAPI SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  const ULONG cb = ElementSize(vt);
  // Caps the buffer at 0x7FFFFFFF bytes; dividing avoids overflowing the product. Elements of 8
  // bytes are limited to 268435455.
  if (cb == 0 || cElements > 0x7FFFFFFFu / cb) {
    return nullptr;
  }
  auto* block = static_cast<ArrayBlock*>(std::calloc(1, sizeof(ArrayBlock)));
  if (!block) {
    return nullptr;
  }
  block->vt = vt;
  SAFEARRAY* psa = &block->sa;
  psa->cDims = 1;
  psa->cbElements = cb;
  psa->rgsabound[0].cElements = cElements;
  psa->rgsabound[0].lLbound = lLbound;
  // Zeroed slots read as null BSTRs, null interfaces and VT_EMPTY variants, so the array can be
  // destroyed before anything is stored. At least one element is requested because calloc may
  // return null for a size of zero, which would look like a failure.
  psa->pvData = std::calloc(cElements ? cElements : 1, cb);
  if (!psa->pvData) {
    std::free(block);
    return nullptr;
  }
  return psa;
}

HRESULT WINAPI SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) {
    return S_OK;
  }
  // Tested before anything is released, so a refused call leaves the array whole.
  if (psa->cLocks) {
    return DISP_E_ARRAYISLOCKED;
  }
  ArrayBlock* block = BlockOf(psa);
  for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i) {
    ReleaseElement(block->vt, ElementAt(psa, i));
  }
  // The descriptor lives inside the block, so pvData has to be read and freed first.
  std::free(psa->pvData);
  std::free(block);
  return S_OK;
}

UINT WINAPI SafeArrayGetDim(SAFEARRAY* psa) {
  return psa ? psa->cDims : 0;
}

HRESULT WINAPI SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) {
    return E_INVALIDARG;
  }
  *pvt = BlockOf(psa)->vt;
  return S_OK;
}

HRESULT WINAPI SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) {
    return E_INVALIDARG;
  }
  if (nDim != 1) {
    return DISP_E_BADINDEX;
  }
  *plLbound = psa->rgsabound[0].lLbound;
  return S_OK;
}

// The bound is inclusive. An empty array reports one less than its lower bound, for example -1 for
// a lower bound of 0.
HRESULT WINAPI SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) {
    return E_INVALIDARG;
  }
  if (nDim != 1) {
    return DISP_E_BADINDEX;
  }
  *plUbound = static_cast<LONG>(psa->rgsabound[0].lLbound +
                                static_cast<LONGLONG>(psa->rgsabound[0].cElements) - 1);
  return S_OK;
}

HRESULT WINAPI SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) {
    return E_INVALIDARG;
  }
  // A successful call must be paired with SafeArrayUnaccessData, or SafeArrayDestroy keeps
  // refusing the array.
  ++psa->cLocks;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT WINAPI SafeArrayUnaccessData(SAFEARRAY* psa) {
  if (!psa) {
    return E_INVALIDARG;
  }
  if (psa->cLocks == 0) {
    return E_UNEXPECTED;
  }
  --psa->cLocks;
  return S_OK;
}

HRESULT WINAPI SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  ULONG i;
  HRESULT hr = Index(psa, rgIndices, i);
  if (FAILED(hr)) {
    return hr;
  }
  const VARTYPE vt = BlockOf(psa)->vt;
  // BSTRs and interfaces are passed as themselves, everything else by address.
  void* pSlotValue = pv;
  if (vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    // CopyElement expects the address of a slot holding the pointer, and the local parameter
    // serves as that slot. A null pointer is therefore a legal value for these three types.
    pSlotValue = &pv;
  } else if (!pv) {
    return E_INVALIDARG;
  }
  alignas(VARIANT) unsigned char fresh[sizeof(VARIANT)];
  // The new value is complete before the old one goes. A failed copy leaves the element unchanged,
  // and storing the interface already held can't drop its last reference in between.
  hr = CopyElement(vt, fresh, pSlotValue, psa->cbElements);
  if (FAILED(hr)) {
    return hr;
  }
  ReleaseElement(vt, ElementAt(psa, i));
  // Ownership moves with the bytes, so the temporary must not be released afterwards.
  std::memcpy(ElementAt(psa, i), fresh, psa->cbElements);
  return S_OK;
}

HRESULT WINAPI SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  ULONG i;
  const HRESULT hr = Index(psa, rgIndices, i);
  if (FAILED(hr)) {
    return hr;
  }
  if (!pv) {
    return E_INVALIDARG;
  }
  // The caller receives its own copy or reference and must release it. Whatever pv held before is
  // overwritten, not freed.
  return CopyElement(BlockOf(psa)->vt, pv, ElementAt(psa, i), psa->cbElements);
}

HRESULT WINAPI SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) {
    return E_INVALIDARG;
  }
  *ppsaOut = nullptr;
  if (!psa) {
    return S_OK;
  }
  const VARTYPE vt = BlockOf(psa)->vt;
  SAFEARRAY* copy =
      SafeArrayCreateVector(vt, psa->rgsabound[0].lLbound, psa->rgsabound[0].cElements);
  if (!copy) {
    return E_OUTOFMEMORY;
  }
  for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i) {
    const HRESULT hr = CopyElement(vt, ElementAt(copy, i), ElementAt(psa, i), psa->cbElements);
    if (FAILED(hr)) {
      // The slots not yet reached are still zero, so destroying the partial copy releases only
      // what was copied.
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *ppsaOut = copy;
  return S_OK;
}

}  // extern "C"
