// Local and global memory. Every block is registered, so a handle that is not ours (or already
// freed) is refused with ERROR_INVALID_HANDLE instead of corrupting the heap.

#include <win/memory.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

struct Block {
  void* pData;
  // The size asked for, which stays 0 for an empty block although one byte is allocated.
  size_t cb;
  // Counted for movable blocks; it stays 0 for fixed ones.
  LONG nLocks;
  bool bMovable;
};

// Movable blocks are reached through a small handle object of their own.
struct MovableHandle {
  // Not read; the address of the object is what serves as the handle.
  int unused;
};

class CBlocks {
 public:
  HGLOBAL Alloc(UINT uFlags, size_t cb) {
    // At least one byte is requested, so a null result can only mean that memory ran out.
    void* p = (uFlags & GMEM_ZEROINIT) ? std::calloc(1, cb ? cb : 1) : std::malloc(cb ? cb : 1);
    if (!p) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    const bool bMovable = (uFlags & GMEM_MOVEABLE) != 0;
    // A fixed block's handle is its data pointer, while a movable one keeps its handle when the
    // data moves.
    HGLOBAL h = bMovable ? static_cast<HGLOBAL>(new MovableHandle{}) : p;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mapBlocks[h] = Block{p, cb, 0, bMovable};
    return h;
  }

  HGLOBAL ReAlloc(HGLOBAL h, size_t cb, UINT uFlags) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_mapBlocks.find(h);
    if (it == m_mapBlocks.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    Block& b = it->second;
    // A fixed block may move only when the caller allows it; a locked movable one never.
    if ((!b.bMovable && !(uFlags & GMEM_MOVEABLE)) || (b.bMovable && b.nLocks > 0)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    // If realloc fails, the old data stays valid and the table entry is still right.
    void* p = std::realloc(b.pData, cb ? cb : 1);
    if (!p) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    // Clears just the added part: growing from 10 to 16 bytes zeroes bytes 10 to 15.
    if ((uFlags & GMEM_ZEROINIT) && cb > b.cb) {
      std::memset(static_cast<char*>(p) + b.cb, 0, cb - b.cb);
    }
    // Built before the erase below, which ends the entry that b refers to.
    Block nb{p, cb, b.nLocks, b.bMovable};
    if (b.bMovable) {
      b = nb;
      return h;
    }
    // A fixed block is keyed by its data address, so its entry must follow the pointer. The caller
    // has to use the returned handle from here on.
    m_mapBlocks.erase(it);
    m_mapBlocks[p] = nb;
    return p;
  }

  LPVOID Lock(HGLOBAL h) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_mapBlocks.find(h);
    if (it == m_mapBlocks.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    if (it->second.bMovable) {
      ++it->second.nLocks;
    }
    return it->second.pData;
  }

  // FALSE has two meanings, told apart by the last error. After two locks, the first unlock gives
  // TRUE, the second FALSE with NO_ERROR, and a third FALSE with ERROR_NOT_LOCKED.
  BOOL Unlock(HGLOBAL h) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_mapBlocks.find(h);
    if (it == m_mapBlocks.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (!it->second.bMovable || it->second.nLocks == 0) {
      SetLastError(ERROR_NOT_LOCKED);
      return FALSE;
    }
    --it->second.nLocks;
    if (it->second.nLocks == 0) {
      SetLastError(NO_ERROR);
      return FALSE;
    }
    return TRUE;
  }

  SIZE_T Size(HGLOBAL h) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_mapBlocks.find(h);
    if (it == m_mapBlocks.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    return it->second.cb;
  }

  // Returns null on success and the handle itself on failure. The entry leaves the table under the
  // mutex before the memory is freed, so a second thread freeing the same handle finds nothing.
  // The lock count is not consulted.
  HGLOBAL Free(HGLOBAL h) {
    if (!h) {
      return nullptr;
    }
    Block b;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto it = m_mapBlocks.find(h);
      if (it == m_mapBlocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return h;
      }
      b = it->second;
      m_mapBlocks.erase(it);
    }
    std::free(b.pData);
    if (b.bMovable) {
      delete static_cast<MovableHandle*>(h);
    }
    return nullptr;
  }

 private:
  std::mutex m_mutex;
  std::unordered_map<HGLOBAL, Block> m_mapBlocks;
};

CBlocks& Blocks() {
  static CBlocks* g_pBlocks = new CBlocks();  // outlives every static destructor that frees
  return *g_pBlocks;
}

}  // namespace

extern "C" {

// Local and global calls share one table, so their handles are interchangeable.
HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  return Blocks().Alloc(uFlags, uBytes);
}

HLOCAL WINAPI LocalFree(HLOCAL hMem) {
  return Blocks().Free(hMem);
}

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  return Blocks().Alloc(uFlags, dwBytes);
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  return Blocks().ReAlloc(hMem, dwBytes, uFlags);
}

LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
  return Blocks().Lock(hMem);
}

BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
  return Blocks().Unlock(hMem);
}

SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
  return Blocks().Size(hMem);
}

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
  return Blocks().Free(hMem);
}

}  // extern "C"
