#pragma once
// The add-in's application object behind the ribbon XML of each window kind and the ribbon's
// images, and the service that holds it.

#include <win/atl.h>
#include <win/gdi.h>

#include "addin/CalBridgeIds.h"

namespace calbridge {

class CToviApp : public jvxwin::CComObjectRoot,
                 public jvxwin::CComCoClass<CToviApp, &CLSID_ToviApp>,
                 public jvxwin::IDispatchImpl<CToviApp, IToviApp>,
                 public jvxwin::IDispatchImpl<CToviApp, ICustApp>,
                 public jvxwin::IDispatchImpl<CToviApp, ICustAdviser> {
 public:
  JVX_DECLARE_NOT_AGGREGATABLE(CToviApp)

  JVX_BEGIN_COM_MAP(CToviApp)
  JVX_COM_INTERFACE_ENTRY(IToviApp)
  JVX_COM_INTERFACE_ENTRY(ICustApp)
  JVX_COM_INTERFACE_ENTRY(ICustAdviser)
  JVX_COM_INTERFACE_ENTRY2(IDispatch, IToviApp)
  JVX_END_COM_MAP()

  JVX_BEGIN_DISPATCH_MAP(CToviApp)
  JVX_END_DISPATCH_MAP()

  virtual ~CToviApp() = default;

  // ICustApp
  STDMETHODIMP GetCustomUI(BSTR bstrRibbonId, BSTR* pbstrXml) override;
  STDMETHODIMP OnLoadImage(BSTR bstrImage, IDispatch** ppPicture) override;
  // ICustAdviser
  STDMETHODIMP UnAdvise() override { return E_NOTIMPL; }
  STDMETHODIMP Advise(IDispatch*) override { return E_NOTIMPL; }

  // A device-independent bitmap resource of the resource library as a picture object.
  HRESULT GetPictureObject(UINT nResId, IDispatch** ppPicture);
};

// Where the pixels of a bitmap start in its file: the two headers and the colour table.
DWORD BitmapPixelOffset(const BITMAPINFOHEADER& header);

class CAppService : public jvxwin::CComObjectRoot,
                    public jvxwin::CComCoClass<CAppService, &CLSID_AppService>,
                    public jvxwin::IDispatchImpl<CAppService, IAppService> {
 public:
  JVX_DECLARE_NOT_AGGREGATABLE(CAppService)

  JVX_BEGIN_COM_MAP(CAppService)
  JVX_COM_INTERFACE_ENTRY(IAppService)
  JVX_COM_INTERFACE_ENTRY2(IDispatch, IAppService)
  JVX_END_COM_MAP()

  JVX_BEGIN_DISPATCH_MAP(CAppService)
  JVX_END_DISPATCH_MAP()

  virtual ~CAppService() = default;
  virtual HRESULT Reserved() { return S_OK; }

  HRESULT Init();
  HRESULT Uninit();
  HRESULT GetCustObj(IDispatch** ppDisp);
  ICustApp* GetCustApp() const { return m_spCustApp; }

 private:
  jvxwin::CComPtr<ICustApp> m_spCustApp;
};

}  // namespace calbridge
