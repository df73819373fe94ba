// Streams on global memory. Clones share the block and keep positions of their own; the block
// is freed with the last stream when the creator asked for it.

#include <win/com.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// The memory and its size, held by shared_ptr from each stream and its clones.
struct SharedBlock {
  // Guards the handle and the size, and also the positions of the streams on this block.
  std::mutex mutex;
  HGLOBAL hGlobal = nullptr;
  // The stream's length, which may be less than the size of the memory block.
  ULONGLONG cbSize = 0;
  bool bDeleteOnRelease = false;

  // Runs when the last stream lets go. Without the flag the memory stays with whoever supplied it.
  ~SharedBlock() {
    if (bDeleteOnRelease && hGlobal) {
      GlobalFree(hGlobal);
    }
  }
};

class CMemoryStream final : public IStream {
 public:
  explicit CMemoryStream(std::shared_ptr<SharedBlock> block) : m_block(std::move(block)) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) {
      return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
      *ppv = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_nRef; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local, since the member is gone after delete.
    const ULONG n = --m_nRef;
    if (n == 0) {
      delete this;
    }
    return n;
  }

  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (!pv && cb) {
      return STG_E_INVALIDPOINTER;
    }
    std::lock_guard<std::mutex> lock(m_block->mutex);
    ULONG n = 0;
    if (m_pos < m_block->cbSize) {
      // Reads stop at the end: with size 10 and position 7, asking for 5 gives 3 bytes and
      // S_FALSE. At or past the end n stays 0.
      n = static_cast<ULONG>(std::min<ULONGLONG>(cb, m_block->cbSize - m_pos));
    }
    if (n) {
      auto* p = static_cast<const char*>(GlobalLock(m_block->hGlobal));
      if (!p) {
        return E_UNEXPECTED;
      }
      std::memcpy(pv, p + m_pos, n);
      GlobalUnlock(m_block->hGlobal);
      m_pos += n;
    }
    if (pcbRead) {
      *pcbRead = n;
    }
    return n < cb ? S_FALSE : S_OK;
  }

  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    // Cleared first, so that every failure below reports zero bytes written.
    if (pcbWritten) {
      *pcbWritten = 0;
    }
    if (!pv && cb) {
      return STG_E_INVALIDPOINTER;
    }
    std::lock_guard<std::mutex> lock(m_block->mutex);
    // An empty write must not grow the stream, even when the position lies past the end.
    if (cb == 0) {
      return S_OK;
    }
    const ULONGLONG end = m_pos + cb;
    // The block grows before a byte is copied, so when it can't, neither the data nor the position
    // changes.
    if (end > m_block->cbSize && FAILED(Resize(end))) {
      return STG_E_MEDIUMFULL;
    }
    auto* p = static_cast<char*>(GlobalLock(m_block->hGlobal));
    if (!p) {
      return E_UNEXPECTED;
    }
    std::memcpy(p + m_pos, pv, cb);
    GlobalUnlock(m_block->hGlobal);
    m_pos = end;
    if (pcbWritten) {
      *pcbWritten = cb;
    }
    return S_OK;
  }

  // A position past the end is accepted: reading there gives nothing, and writing there grows the
  // stream. Going 4 back from the end of 10 bytes gives 6. A refused seek leaves the position as
  // it was.
  STDMETHODIMP Seek(LARGE_INTEGER dlibMove,
                    DWORD dwOrigin,
                    ULARGE_INTEGER* plibNewPosition) override {
    std::lock_guard<std::mutex> lock(m_block->mutex);
    LONGLONG base;
    switch (dwOrigin) {
      case STREAM_SEEK_SET:
        base = 0;
        break;
      case STREAM_SEEK_CUR:
        base = static_cast<LONGLONG>(m_pos);
        break;
      case STREAM_SEEK_END:
        base = static_cast<LONGLONG>(m_block->cbSize);
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    const LONGLONG pos = base + dlibMove.QuadPart;
    if (pos < 0 || (dlibMove.QuadPart > 0 && pos < base)) {
      return STG_E_INVALIDFUNCTION;
    }
    m_pos = static_cast<ULONGLONG>(pos);
    if (plibNewPosition) {
      plibNewPosition->QuadPart = m_pos;
    }
    return S_OK;
  }

  STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override {
    std::lock_guard<std::mutex> lock(m_block->mutex);
    return Resize(libNewSize.QuadPart);
  }

  STDMETHODIMP CopyTo(IStream* pstm,
                      ULARGE_INTEGER cb,
                      ULARGE_INTEGER* pcbRead,
                      ULARGE_INTEGER* pcbWritten) override {
    if (!pstm) {
      return STG_E_INVALIDPOINTER;
    }
    ULONGLONG nRead = 0, nWritten = 0;
    char buf[8192];
    HRESULT hr = S_OK;
    // Copies in pieces of up to 8192 bytes: 10000 are moved as 8192 and 1808. The lock is not held
    // across the loop, because Read and Write each take it themselves; with a clone as the target,
    // holding it here would deadlock.
    while (nRead < cb.QuadPart) {
      ULONG got = 0;
      const ULONG want = static_cast<ULONG>(std::min<ULONGLONG>(sizeof buf, cb.QuadPart - nRead));
      hr = Read(buf, want, &got);
      // Running out of data is no failure: Read then returns S_FALSE with no bytes, and the call
      // ends with S_OK and the counts reached.
      if (FAILED(hr) || got == 0) {
        break;
      }
      nRead += got;
      ULONG put = 0;
      // The source has already moved on by the piece just read, so after a failed write nRead can
      // be larger than nWritten.
      hr = pstm->Write(buf, got, &put);
      nWritten += put;
      if (FAILED(hr)) {
        break;
      }
    }
    if (pcbRead) {
      pcbRead->QuadPart = nRead;
    }
    if (pcbWritten) {
      pcbWritten->QuadPart = nWritten;
    }
    return FAILED(hr) ? hr : S_OK;
  }

  // Writes go straight to the memory, so there is nothing to commit or to roll back.
  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }

  STDMETHODIMP Stat(STATSTG* pstatstg, DWORD) override {
    if (!pstatstg) {
      return STG_E_INVALIDPOINTER;
    }
    std::lock_guard<std::mutex> lock(m_block->mutex);
    // The zeroed structure leaves the name null, so the caller has no string to free, whatever
    // flags it passed.
    std::memset(pstatstg, 0, sizeof *pstatstg);
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = m_block->cbSize;
    pstatstg->grfMode = STGM_READWRITE;
    return S_OK;
  }

  STDMETHODIMP Clone(IStream** ppstm) override {
    if (!ppstm) {
      return STG_E_INVALIDPOINTER;
    }
    // The clone shares the block but starts with its own reference, which goes to the caller.
    auto* p = new (std::nothrow) CMemoryStream(m_block);
    if (!p) {
      return E_OUTOFMEMORY;
    }
    {
      // The position is read under the lock because another thread may be moving it with Read,
      // Write or Seek.
      std::lock_guard<std::mutex> lock(m_block->mutex);
      p->m_pos = m_pos;
    }
    *ppstm = p;
    return S_OK;
  }

  HGLOBAL Handle() const { return m_block->hGlobal; }

 private:
  // Private, so that a stream ends only through Release and can't be placed on the stack.
  ~CMemoryStream() = default;

  // Under the block's lock.
  HRESULT Resize(ULONGLONG cb) {
    // Keeps the stream below 2 GB; a larger size is refused before the memory is touched.
    if (cb > 0x7FFFFFFFull) {
      return STG_E_MEDIUMFULL;
    }
    // The memory only ever grows. Shrinking just lowers cbSize, so a later growth within the block
    // needs no new allocation.
    if (cb > GlobalSize(m_block->hGlobal)) {
      HGLOBAL h =
          GlobalReAlloc(m_block->hGlobal, static_cast<SIZE_T>(cb), GMEM_MOVEABLE | GMEM_ZEROINIT);
      if (!h) {
        return E_OUTOFMEMORY;
      }
      // The handle may have changed; storing it in the shared block lets the clones find the
      // memory.
      m_block->hGlobal = h;
    }
    m_block->cbSize = cb;
    return S_OK;
  }

  // Starts at 1, so the creator holds a reference without calling AddRef.
  std::atomic<ULONG> m_nRef{1};
  std::shared_ptr<SharedBlock> m_block;
  ULONGLONG m_pos = 0;
};

}  // namespace

extern "C" {

HRESULT WINAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
  if (!ppstm) {
    return E_INVALIDARG;
  }
  *ppstm = nullptr;
  auto block = std::make_shared<SharedBlock>();
  if (hGlobal) {
    // Cleared first, so that an empty block can be told from a bad handle, as both give size 0.
    SetLastError(NO_ERROR);
    block->cbSize = GlobalSize(hGlobal);
    if (block->cbSize == 0 && GetLastError() == static_cast<DWORD>(ERROR_INVALID_HANDLE)) {
      return E_INVALIDARG;
    }
    // The handle is stored only once it proved valid, and the delete flag comes later still, so a
    // call that returns an error leaves the caller's block to the caller.
    block->hGlobal = hGlobal;
  } else {
    block->hGlobal = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!block->hGlobal) {
      return E_OUTOFMEMORY;
    }
  }
  block->bDeleteOnRelease = fDeleteOnRelease != FALSE;
  *ppstm = new CMemoryStream(std::move(block));
  return S_OK;
}

HRESULT WINAPI GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
  if (!pstm || !phglobal) {
    return E_INVALIDARG;
  }
  // Only our own streams have a block; the query makes sure the object is one.
  IStream* p = nullptr;
  if (FAILED(pstm->QueryInterface(IID_IStream, reinterpret_cast<void**>(&p)))) {
    return E_INVALIDARG;
  }
  auto* mine = dynamic_cast<CMemoryStream*>(p);
  *phglobal = mine ? mine->Handle() : nullptr;
  // The query added a reference, which is given back here, after the handle was read.
  p->Release();
  return mine ? S_OK : E_INVALIDARG;
}

IStream* WINAPI SHCreateMemStream(const BYTE* pInit, UINT cbInit) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, cbInit);
  if (!h) {
    return nullptr;
  }
  if (pInit && cbInit) {
    std::memcpy(GlobalLock(h), pInit, cbInit);
    GlobalUnlock(h);
  }
  IStream* p = nullptr;
  if (FAILED(CreateStreamOnHGlobal(h, TRUE, &p))) {
    // The stream did not take over the block, so it is freed here.
    GlobalFree(h);
    return nullptr;
  }
  return p;
}

}  // extern "C"
