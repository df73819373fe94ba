// BSTRs: a 4-byte length in bytes, the UTF-16 units, then a NUL unit (two NUL bytes after
// odd byte lengths too). The block is one malloc; the BSTR points just past the length.

#include <win/oleauto.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT kMaxBytes = 0x7FFFFFF0u;

BSTR AllocBytes(const void* pData, UINT cb) {
  if (cb > kMaxBytes) {
    return nullptr;
  }
  // Length, the bytes, and a NUL unit; rounded so that the terminator is a whole unit.
  const size_t total = sizeof(uint32_t) + cb + 2 + (cb & 1);
  auto* block = static_cast<unsigned char*>(std::malloc(total));
  if (!block) {
    return nullptr;
  }
  const uint32_t len = cb;
  std::memcpy(block, &len, sizeof len);
  if (pData) {
    std::memcpy(block + sizeof len, pData, cb);
  } else {
    std::memset(block + sizeof len, 0, cb);
  }
  std::memset(block + sizeof len + cb, 0, 2 + (cb & 1));
  return reinterpret_cast<BSTR>(block + sizeof len);
}

unsigned char* BlockOf(BSTR bstr) {
  return reinterpret_cast<unsigned char*>(bstr) - sizeof(uint32_t);
}

UINT UnitLength(const OLECHAR* psz) {
  UINT n = 0;
  while (psz[n] != 0) {
    ++n;
  }
  return n;
}

}  // namespace

extern "C" {

BSTR WINAPI SysAllocString(const OLECHAR* psz) {
  if (!psz) {
    return nullptr;
  }
  return AllocBytes(psz, UnitLength(psz) * 2);
}

BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  if (ui > kMaxBytes / 2) {
    return nullptr;
  }
  return AllocBytes(strIn, ui * 2);
}

BSTR WINAPI SysAllocStringByteLen(LPCSTR psz, UINT len) {
  return AllocBytes(psz, len);
}

INT WINAPI SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) {
    return FALSE;
  }
  return SysReAllocStringLen(pbstr, psz, psz ? UnitLength(psz) : 0);
}

INT WINAPI SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (!pbstr) {
    return FALSE;
  }
  // The source may be the old string itself: copy before freeing.
  BSTR fresh = SysAllocStringLen(psz, len);
  if (!fresh) {
    return FALSE;
  }
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

void WINAPI SysFreeString(BSTR bstrString) {
  if (bstrString) {
    std::free(BlockOf(bstrString));
  }
}

UINT WINAPI SysStringByteLen(BSTR bstr) {
  if (!bstr) {
    return 0;
  }
  uint32_t len;
  std::memcpy(&len, BlockOf(bstr), sizeof len);
  return len;
}

UINT WINAPI SysStringLen(BSTR pbstr) {
  return SysStringByteLen(pbstr) / 2;
}

}  // extern "C"
