/*
 * Loads a bitmap file from a stream into a COM picture object. OleLoadPicture gathers the bytes,
 * CheckBitmap vets the headers and yields the size in pixels, and the object is filled before its
 * interface goes to the caller. No pixels are decoded: the object keeps the file's bytes, and
 * saving writes those same bytes back.
 */
#include <win/atl.h>
#include <win/picture.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

// Does no bounds check, so the caller has to know that at + 3 lies within the string. Each byte
// goes through unsigned char first, as a signed 0x80 would widen to 0xFFFFFF80 and flood the upper
// bytes.
uint32_t Read32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}
uint16_t Read16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               (static_cast<unsigned char>(b[at + 1]) << 8));
}

// The size of a bitmap file, checked: false for anything that is not a whole bitmap.
bool CheckBitmap(const std::string& b, int32_t* pWidth, int32_t* pHeight) {
  // 54 is the 14-byte file header plus the smallest info header taken, 40 bytes. The
  // fixed-position reads below end at byte 33, so this one test covers them.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
    return false;
  }
  const uint32_t offset = Read32(b, 10);
  const uint32_t header = Read32(b, 14);
  // The 14ull makes the sums 64-bit, so a header length near 2^32 cannot wrap to a small number.
  // Holding offset to the file's size also keeps the later subtraction from going below zero.
  if (header < 40 || 14ull + header > b.size() || offset < 14ull + header || offset > b.size()) {
    return false;
  }
  const int32_t w = static_cast<int32_t>(Read32(b, 18));
  const int32_t h = static_cast<int32_t>(Read32(b, 22));
  const uint16_t planes = Read16(b, 26);
  const uint16_t bits = Read16(b, 28);
  const uint32_t compression = Read32(b, 30);
  // A negative height is allowed and means rows stored top-down. INT32_MIN is refused because its
  // magnitude does not fit the int32_t handed back.
  if (w <= 0 || h == 0 || h == INT32_MIN || planes != 1) {
    return false;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return false;
  }
  const uint64_t rows = static_cast<uint64_t>(h < 0 ? -static_cast<int64_t>(h) : h);
  if (compression == 0) {  // uncompressed rows must all be there
    // Rows are padded to four bytes: 3 pixels of 24 bits give (72 + 31) / 32 = 3 words, so 12
    // bytes. Even the largest width and height keep the product below 2^64.
    const uint64_t stride = ((static_cast<uint64_t>(w) * bits + 31) / 32) * 4;
    if (stride * rows > b.size() - offset) {
      return false;
    }
  } else if (compression != 3) {  // bit fields keep the plain row layout; others are refused
    return false;
  }
  *pWidth = w;
  *pHeight = static_cast<int32_t>(rows);
  return true;
}

std::atomic<uint32_t> g_nNextHandle{0x1000};

// The fields are set by OleLoadPicture right after creation, and the methods only read them.
class CPicture : public jvxwin::CComObjectRoot, public IPicture, public IPictureDisp {
 public:
  JVX_BEGIN_COM_MAP(CPicture)
  JVX_COM_INTERFACE_ENTRY(IPicture)
  JVX_COM_INTERFACE_ENTRY(IPictureDisp)
  JVX_COM_INTERFACE_ENTRY2(IDispatch, IPictureDisp)
  JVX_END_COM_MAP()

  STDMETHODIMP get_Handle(OLE_HANDLE* p) override {
    if (!p) {
      return E_POINTER;
    }
    *p = m_nHandle;
    return S_OK;
  }
  STDMETHODIMP get_Type(SHORT* p) override {
    if (!p) {
      return E_POINTER;
    }
    *p = PICTYPE_BITMAP;
    return S_OK;
  }
  // HIMETRIC: hundredths of a millimetre at 96 pixels per inch.
  STDMETHODIMP get_Width(OLE_XSIZE_HIMETRIC* p) override {
    // Adding 48, half the divisor, rounds to the nearest unit: 96 pixels give 2540, and 100 give
    // 2646 rather than 2645. The product is 64-bit because it would pass 32 bits from 845,466
    // pixels on.
    if (!p) {
      return E_POINTER;
    }
    *p = static_cast<LONG>((static_cast<int64_t>(m_nWidth) * 2540 + 48) / 96);
    return S_OK;
  }
  STDMETHODIMP get_Height(OLE_YSIZE_HIMETRIC* p) override {
    if (!p) {
      return E_POINTER;
    }
    *p = static_cast<LONG>((static_cast<int64_t>(m_nHeight) * 2540 + 48) / 96);
    return S_OK;
  }
  STDMETHODIMP get_Attributes(DWORD* p) override {
    if (!p) {
      return E_POINTER;
    }
    *p = 0;
    return S_OK;
  }
  STDMETHODIMP SaveAsFile(LPSTREAM pStream, BOOL, LONG* pcbSize) override {
    if (!pStream) {
      return E_POINTER;
    }
    ULONG written = 0;
    const HRESULT hr =
        pStream->Write(m_strBytes.data(), static_cast<ULONG>(m_strBytes.size()), &written);
    // The count is optional and is stored even when the write failed, so the caller sees how far
    // it got.
    if (pcbSize) {
      *pcbSize = static_cast<LONG>(written);
    }
    return hr;
  }
  // IDispatch of IPictureDisp: the properties are not offered by name.
  STDMETHODIMP GetTypeInfoCount(UINT* p) override {
    if (!p) {
      return E_POINTER;
    }
    *p = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** pp) override {
    if (pp) {
      *pp = nullptr;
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

  std::string m_strBytes;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  OLE_HANDLE m_nHandle = 0;
};

}  // namespace

extern "C" {

// An lSize of 0 reads until the stream ends; a positive one demands exactly that many bytes.
HRESULT WINAPI OleLoadPicture(LPSTREAM lpstream, LONG lSize, BOOL, REFIID riid, LPVOID* lplpvObj) {
  if (!lplpvObj) {
    return E_POINTER;
  }
  *lplpvObj = nullptr;
  if (!lpstream || lSize < 0) {
    return E_INVALIDARG;
  }
  try {
    std::string bytes;
    char buf[4096];
    for (;;) {
      ULONG want = sizeof buf;
      if (lSize > 0) {
        // With lSize 5000 the requests are 4096 and then 904 bytes, after which nothing is left,
        // so data behind the picture stays in the stream.
        const size_t left = static_cast<size_t>(lSize) - bytes.size();
        if (left == 0) {
          break;
        }
        want = static_cast<ULONG>(std::min<size_t>(left, sizeof buf));
      }
      ULONG got = 0;
      const HRESULT hr = lpstream->Read(buf, want, &got);
      if (FAILED(hr)) {
        return hr;
      }
      if (got == 0) {
        break;
      }
      bytes.append(buf, got);
    }
    int32_t w = 0;
    int32_t h = 0;
    if ((lSize > 0 && bytes.size() != static_cast<size_t>(lSize)) || !CheckBitmap(bytes, &w, &h)) {
      return CTL_E_INVALIDPICTURE;
    }
    jvxwin::CComObject<CPicture>* p = nullptr;
    HRESULT hr = jvxwin::CComObject<CPicture>::CreateInstance(&p);
    if (FAILED(hr)) {
      return hr;
    }
    p->m_strBytes = std::move(bytes);
    p->m_nWidth = w;
    p->m_nHeight = h;
    p->m_nHandle = ++g_nNextHandle;
    // This reference keeps the object alive across QueryInterface. If the interface is refused,
    // Release drops the last reference and frees the object; otherwise the caller's own remains.
    p->AddRef();
    hr = p->QueryInterface(riid, lplpvObj);
    p->Release();
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // extern "C"
