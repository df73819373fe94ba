/*
 * Supplies the ribbon XML and the button pictures from the resource library that g_Global loads.
 * GetCustomUI picks the XML by ribbon id. OnLoadImage takes the number at the start of the image
 * name, and GetPictureObject turns the bitmap resource of that number into a picture by rebuilding
 * a bitmap file in memory. CAppService owns the application object from Init to Uninit and hands
 * it out as a dispatch object.
 */
#include "ribbon/ToviApp.h"

#include <win/memory.h>
#include <win/nls.h>
#include <win/picture.h>
#include <win/resource.h>

#include <cstring>

#include "common/AutoFunTrace.h"
#include "common/WLog.h"
#include "global/GlobalInfo.h"

namespace calbridge {

namespace {

constexpr int kExplorerRibbonRes = 603;
constexpr int kAppointmentRibbonRes = 604;
constexpr DWORD kFileHeaderSize = 14;

bool SameText(BSTR bstr, const char16_t* sz) {
  return bstr && CompareStringOrdinal(bstr, -1, sz, -1, TRUE) == CSTR_EQUAL;
}

// The leading decimal digits of an image name, 0 without any; a number past the int range
// stays at its largest value.
UINT LeadingNumber(const char16_t* sz) {
  constexpr UINT kMax = 0x7FFFFFFF;
  UINT n = 0;
  for (; sz && *sz >= u'0' && *sz <= u'9'; ++sz) {
    const UINT digit = static_cast<UINT>(*sz - u'0');
    // The limit is tested before multiplying, so nothing overflows: after 214748364 a 7 still fits
    // and gives 2147483647, while an 8 goes to kMax.
    n = n > (kMax - digit) / 10 ? kMax : n * 10 + digit;
  }
  return n;
}

// Writes the low byte first, as bitmap files need: 0x4D42 in two bytes becomes 42 4D, the letters
// "BM".
void PutLE(BYTE* p, uint32_t v, int nBytes) {
  for (int i = 0; i < nBytes; ++i) {
    p[i] = static_cast<BYTE>(v >> (8 * i));
  }
}

}  // namespace

// File header, 40 bytes of info header and four bytes per palette colour. With 8 bits and
// biClrUsed 0 that is 14 + 40 + 1024 = 1078, with 16 colours used 118, and with 24 bits and no
// palette 54.
DWORD BitmapPixelOffset(const BITMAPINFOHEADER& header) {
  DWORD dwColours = 0;
  if (header.biPlanes == 1 && header.biClrUsed != 0) {
    dwColours = header.biClrUsed * 4;
  } else if (header.biPlanes == 1 && header.biBitCount <= 8) {
    dwColours = 4u << header.biBitCount;
  }
  return kFileHeaderSize + 40 + dwColours;
}

STDMETHODIMP CToviApp::GetCustomUI(BSTR bstrRibbonId, BSTR* pbstrXml) {
  CAutoFunTrace trace(u"CToviApp::GetCustomUI");
  // Stays 0 for an unknown ribbon id, which then gets an empty string and no message about the
  // installation.
  int nRes = 0;
  if (SameText(bstrRibbonId, u"Microsoft.Outlook.Explorer")) {
    nRes = kExplorerRibbonRes;
  } else if (SameText(bstrRibbonId, u"Microsoft.Outlook.Appointment")) {
    nRes = kAppointmentRibbonRes;
  }
  Jvx::CStringT<char16_t> strXml;
  // The resource library is loaded on its first use.
  if (nRes != 0 && g_Global && g_Global->GetResDll()) {
    strXml = g_Global->GetResourceLoader().GetResourceText(nRes, "XML");
  }
  // Without its ribbon the add-in has no button at all: the user learns why.
  if (nRes != 0 && strXml.IsEmpty() && g_Global) {
    CONSOLE_LOG(0) << u"CToviApp::GetCustomUI no ribbon " << nRes << u" in the resource library";
    g_Global->TellDamagedInstallationOnce();
  }
  if (pbstrXml) {
    *pbstrXml = SysAllocString(strXml.c_str());
    // An empty string still yields a valid BSTR, so null here means that memory ran out.
    if (!*pbstrXml) {
      return E_OUTOFMEMORY;
    }
  }
  return S_OK;
}

STDMETHODIMP CToviApp::OnLoadImage(BSTR bstrImage, IDispatch** ppPicture) {
  CAutoFunTrace trace(u"CToviApp::OnLoadImage");
  GetPictureObject(LeadingNumber(bstrImage), ppPicture);
  return S_OK;
}

HRESULT CToviApp::GetPictureObject(UINT nResId, IDispatch** ppPicture) {
  CAutoFunTrace trace(u"CToviApp::GetPictureObject");
  HMODULE hRes = g_Global ? g_Global->GetResDll() : nullptr;
  // Resource ids have 16 bits, so only the low half counts. Zero also covers an image name without
  // a leading number.
  if (!hRes || (nResId & 0xFFFF) == 0) {
    return S_OK;
  }
  HRSRC hInfo = FindResourceW(hRes, MAKEINTRESOURCEW(nResId & 0xFFFF), RT_BITMAP);
  if (!hInfo) {
    return S_OK;
  }
  HGLOBAL hData = LoadResource(hRes, hInfo);
  const BYTE* pData = hData ? static_cast<const BYTE*>(LockResource(hData)) : nullptr;
  const DWORD n = SizeofResource(hRes, hInfo);
  if (!pData || n < sizeof(BITMAPINFOHEADER)) {
    if (hData) {
      FreeResource(hData);
    }
    return S_OK;
  }
  BITMAPINFOHEADER header;
  std::memcpy(&header, pData, sizeof(header));
  // The stream needs movable memory, and the zero fill leaves the reserved header bytes 6 to 9
  // correct without writing them.
  HGLOBAL hMem = GlobalAlloc(GHND, n + kFileHeaderSize);
  BYTE* p = hMem ? static_cast<BYTE*>(GlobalLock(hMem)) : nullptr;
  if (!p) {
    if (hMem) {
      GlobalFree(hMem);
    }
    FreeResource(hData);
    return S_OK;
  }
  PutLE(p, 0x4D42, 2);
  PutLE(p + 2, n + kFileHeaderSize, 4);
  PutLE(p + 10, BitmapPixelOffset(header), 4);
  std::memcpy(p + kFileHeaderSize, pData, n);
  GlobalUnlock(hMem);
  jvxwin::CComPtr<IStream> spStream;
  // TRUE hands the memory to the stream, which frees it on its last release. Only when no stream
  // was made is it freed here.
  if (SUCCEEDED(CreateStreamOnHGlobal(hMem, TRUE, &spStream)) && spStream) {
    if (ppPicture) {
      // The caller takes the picture as a dispatch object: its dispatch face is asked for.
      OleLoadPicture(spStream, static_cast<LONG>(n + kFileHeaderSize), FALSE, IID_IPictureDisp,
                     reinterpret_cast<void**>(ppPicture));
    }
  } else {
    GlobalFree(hMem);
  }
  FreeResource(hData);
  return S_OK;
}

HRESULT CAppService::Init() {
  CAutoFunTrace trace(u"CAppService::Init");
  // CreateInstance writes straight into the raw pointer, so an earlier object must be released
  // first or its reference would be lost.
  m_spCustApp.Release();
  if (FAILED(CToviApp::CreateInstance(&m_spCustApp.p)) || !m_spCustApp) {
    CONSOLE_LOG(0) << u"Create Tovi application object failed.";
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CAppService::Uninit() {
  CAutoFunTrace trace(u"CAppService::Uninit");
  m_spCustApp.Release();
  return S_OK;
}

HRESULT CAppService::GetCustObj(IDispatch** ppDisp) {
  CAutoFunTrace trace(u"CAppService::GetCustObj");
  if (!ppDisp) {
    return E_POINTER;
  }
  *ppDisp = nullptr;
  // Without an application object the result is S_OK with a null pointer, so callers must test the
  // pointer. Otherwise the caller owns the reference it receives.
  if (m_spCustApp) {
    m_spCustApp->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppDisp));
  }
  return S_OK;
}

}  // namespace calbridge
