#pragma once
// OLE pictures: a bitmap loaded from a stream holding a bitmap file (OleLoadPicture), seen as
// IPicture and as IPictureDisp. Nothing is drawn here; a picture carries its size, its type and
// its bytes (SaveAsFile writes them back).

#include <win/com.h>

typedef UINT OLE_HANDLE;
typedef LONG OLE_XPOS_HIMETRIC;
typedef LONG OLE_YPOS_HIMETRIC;
typedef LONG OLE_XSIZE_HIMETRIC;
typedef LONG OLE_YSIZE_HIMETRIC;

#define PICTYPE_UNINITIALIZED (-1)
#define PICTYPE_NONE 0
#define PICTYPE_BITMAP 1

#define CTL_E_INVALIDPICTURE JVX_HR(0x800A01E1u)

JVX_DECLARE_IID(IPicture, "7BF80980-BF32-101A-8BBB-00AA00300CAB");
JVX_DECLARE_IID(IPictureDisp, "7BF80981-BF32-101A-8BBB-00AA00300CAB");

struct IPicture : IUnknown {
  STDMETHOD(get_Handle)(OLE_HANDLE* pHandle) PURE;
  STDMETHOD(get_Type)(SHORT* pType) PURE;
  STDMETHOD(get_Width)(OLE_XSIZE_HIMETRIC* pWidth) PURE;
  STDMETHOD(get_Height)(OLE_YSIZE_HIMETRIC* pHeight) PURE;
  STDMETHOD(get_Attributes)(DWORD* pAttributes) PURE;
  // The bitmap file as it was loaded; pcbSize receives its size.
  STDMETHOD(SaveAsFile)(LPSTREAM pStream, BOOL fSaveMemCopy, LONG* pcbSize) PURE;

 protected:
  ~IPicture() = default;
};

struct IPictureDisp : IDispatch {
 protected:
  ~IPictureDisp() = default;
};

extern "C" {

// Reads lSize bytes of the stream (all that is left when lSize is 0): a bitmap file ("BM",
// a header of at least 40 bytes, 1/4/8/16/24/32 bits per pixel, the pixel rows inside the file).
// CTL_E_INVALIDPICTURE for anything else; E_NOINTERFACE for an interface other than IPicture,
// IPictureDisp, IDispatch and IUnknown.
JVXWIN_API HRESULT WINAPI
OleLoadPicture(LPSTREAM lpstream, LONG lSize, BOOL fRunmode, REFIID riid, LPVOID* lplpvObj);

}  // extern "C"
