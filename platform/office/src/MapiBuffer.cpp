// MAPI buffers: a root block carries the list of the blocks linked to it, so that one
// MAPIFreeBuffer frees them all. Every block starts with a header that points at its root.

#include <office/mapi.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Callers get the address of aData, so the header lies at a fixed distance before every pointer
// handed out. The alignment lets a block hold any ordinary type, as memory from malloc would.
struct BlockHeader {
  BlockHeader* pRoot;           // itself for a root block
  std::vector<void*>* pLinked;  // root only: the linked blocks (their headers)
  uint64_t nMagic;
  alignas(std::max_align_t) unsigned char aData[1];
};

constexpr uint64_t kMagicRoot = 0x4d41504942554652ull;  // "MAPIBUFR"
constexpr uint64_t kMagicMore = 0x4d41504942554d4full;  // "MAPIBUMO"
constexpr uint64_t kMagicFreed = 0;

// One lock for the pLinked lists of all roots: MAPIAllocateMore appends under it and
// MAPIFreeBuffer detaches under it.
std::mutex g_mutex;

// Works only for a pointer to the start of a block's data; one into the middle would lead to bytes
// that are no header.
BlockHeader* HeaderOf(void* p) {
  return reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(p) -
                                        offsetof(BlockHeader, aData));
}

// The memory is zeroed, and a size of 0 still gets one data byte. The caller must fill in the
// header.
BlockHeader* NewBlock(ULONG cbSize) {
  void* raw = std::calloc(1, offsetof(BlockHeader, aData) + (cbSize ? cbSize : 1));
  return static_cast<BlockHeader*>(raw);
}

}  // namespace

extern "C" {

SCODE WINAPI MAPIAllocateBuffer(ULONG cbSize, LPVOID* lppBuffer) {
  if (!lppBuffer) {
    return MAPI_E_INVALID_PARAMETER;
  }
  *lppBuffer = nullptr;
  BlockHeader* h = NewBlock(cbSize);
  if (!h) {
    return MAPI_E_NOT_ENOUGH_MEMORY;
  }
  h->pRoot = h;
  // The block comes from calloc, which runs no constructor, so the vector is a separate object
  // that MAPIFreeBuffer deletes.
  h->pLinked = new (std::nothrow) std::vector<void*>();
  if (!h->pLinked) {
    std::free(h);
    return MAPI_E_NOT_ENOUGH_MEMORY;
  }
  h->nMagic = kMagicRoot;
  *lppBuffer = h->aData;
  return S_OK;
}

SCODE WINAPI MAPIAllocateMore(ULONG cbSize, LPVOID lpObject, LPVOID* lppBuffer) {
  if (!lppBuffer) {
    return MAPI_E_INVALID_PARAMETER;
  }
  *lppBuffer = nullptr;
  if (!lpObject) {
    return MAPI_E_INVALID_PARAMETER;
  }
  BlockHeader* owner = HeaderOf(lpObject);
  if (owner->nMagic != kMagicRoot && owner->nMagic != kMagicMore) {
    return MAPI_E_INVALID_PARAMETER;
  }
  // pRoot of a linked block is already the root, so the lists stay flat: with B linked to A and C
  // linked to B, C goes into A's list.
  BlockHeader* root = owner->pRoot;
  BlockHeader* h = NewBlock(cbSize);
  if (!h) {
    return MAPI_E_NOT_ENOUGH_MEMORY;
  }
  h->pRoot = root;
  h->pLinked = nullptr;
  h->nMagic = kMagicMore;
  // push_back can throw, and no exception may reach the C callers. The block is in no list at that
  // point, so it is freed here.
  try {
    std::lock_guard<std::mutex> lock(g_mutex);
    root->pLinked->push_back(h);
  } catch (...) {
    std::free(h);
    return MAPI_E_NOT_ENOUGH_MEMORY;
  }
  *lppBuffer = h->aData;
  return S_OK;
}

ULONG WINAPI MAPIFreeBuffer(LPVOID lpBuffer) {
  if (!lpBuffer) {
    return S_OK;
  }
  BlockHeader* h = HeaderOf(lpBuffer);
  // Only a root frees anything; a linked block goes with its root.
  if (h->nMagic != kMagicRoot) {
    return static_cast<ULONG>(h->nMagic == kMagicMore ? S_OK : MAPI_E_INVALID_PARAMETER);
  }
  std::vector<void*>* pLinked = nullptr;
  {
    // The list is detached under the lock and its blocks are freed after it, which keeps the lock
    // short.
    std::lock_guard<std::mutex> lock(g_mutex);
    pLinked = h->pLinked;
    h->pLinked = nullptr;
  }
  if (pLinked) {
    for (void* p : *pLinked) {
      static_cast<BlockHeader*>(p)->nMagic = kMagicFreed;
      std::free(p);
    }
    delete pLinked;
  }
  h->nMagic = kMagicFreed;
  std::free(h);
  return S_OK;
}

HRESULT WINAPI HrGetOneProp(IMAPIProp* lpMapiProp, ULONG ulPropTag, LPSPropValue* lppProp) {
  if (!lppProp) {
    return MAPI_E_INVALID_PARAMETER;
  }
  *lppProp = nullptr;
  if (!lpMapiProp) {
    return MAPI_E_INVALID_PARAMETER;
  }
  SPropTagArray tags = {1, {ulPropTag}};
  ULONG cValues = 0;
  LPSPropValue pValues = nullptr;
  HRESULT hr = lpMapiProp->GetProps(&tags, MAPI_UNICODE, &cValues, &pValues);
  if (FAILED(hr)) {
    return hr;
  }
  // Freeing a null pValues is harmless, so both conditions share this path.
  if (!pValues || cValues != 1) {
    MAPIFreeBuffer(pValues);
    return MAPI_E_NOT_FOUND;
  }
  // GetProps can succeed with a warning while the property itself failed; the error then stands in
  // the value. It is read before the buffer goes, and a code that is no failure becomes
  // MAPI_E_NOT_FOUND, so success never comes with a null result.
  if (PROP_TYPE(pValues[0].ulPropTag) == PT_ERROR) {
    hr = pValues[0].Value.err;
    MAPIFreeBuffer(pValues);
    return FAILED(hr) ? hr : MAPI_E_NOT_FOUND;
  }
  *lppProp = pValues;
  return S_OK;
}

HRESULT WINAPI HrSetOneProp(IMAPIProp* lpMapiProp, LPSPropValue lpProp) {
  if (!lpMapiProp || !lpProp) {
    return MAPI_E_INVALID_PARAMETER;
  }
  LPSPropProblemArray pProblems = nullptr;
  HRESULT hr = lpMapiProp->SetProps(1, lpProp, &pProblems);
  // SetProps can succeed as a call and still refuse the property; the first problem then becomes
  // the result.
  if (SUCCEEDED(hr) && pProblems && pProblems->cProblem > 0) {
    hr = pProblems->aProblem[0].scode;
  }
  MAPIFreeBuffer(pProblems);
  return hr;
}

void WINAPI FreeProws(LPSRowSet lpRows) {
  if (!lpRows) {
    return;
  }
  // Each row's properties are a buffer of their own, not linked to the row set, and must go first
  // because the set holds the pointers to them.
  for (ULONG i = 0; i < lpRows->cRows; ++i) {
    MAPIFreeBuffer(lpRows->aRow[i].lpProps);
  }
  MAPIFreeBuffer(lpRows);
}

void WINAPI FreePadrlist(LPADRLIST lpAdrList) {
  if (!lpAdrList) {
    return;
  }
  // As in FreeProws: the entries' properties go before the list that points at them.
  for (ULONG i = 0; i < lpAdrList->cEntries; ++i) {
    MAPIFreeBuffer(lpAdrList->aEntries[i].rgPropVals);
  }
  MAPIFreeBuffer(lpAdrList);
}

}  // extern "C"
