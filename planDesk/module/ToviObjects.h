/*
 * Declares two COM classes that the module's class table lists under their CLSIDs, so clients
 * create them through DllGetClassObject. Both register with the Apartment threading model, so an
 * instance created in a single-threaded apartment gets its calls on that one thread. Callers pass
 * a sink to Advise before they can expect callbacks, and UnAdvise ends that link.
 */
#pragma once
// The two small objects of the server: the signed-in user's profile (which also owns the life of
// the process-wide request service) and the instant meeting with the about window.

#include <win/atl.h>

#include "planDesk/planDesk.h"
#include "scheduler/ComGuard.h"

// The COM map has no IDispatch entry, so late-bound script callers cannot use this class, unlike
// the meeting class below.
class CToviUserProfile : public jvxwin::CComObjectRoot,
                         public jvxwin::CComCoClass<CToviUserProfile, &CLSID_ToviUserProfile>,
                         public IToviUserProfile {
 public:
  JVX_DECLARE_NOT_AGGREGATABLE(CToviUserProfile)
  JVX_DECLARE_REGISTRATION(u"planDesk.ToviUserProfile.1",
                           u"planDesk.ToviUserProfile",
                           u"ToviUserProfile Class",
                           u"Apartment",
                           &LIBID_ToviSchedulerLib,
                           false)

  JVX_BEGIN_COM_MAP(CToviUserProfile)
  JVX_COM_INTERFACE_ENTRY(IToviUserProfile)
  JVX_END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  // The window handle travels as a 64-bit integer, so the signature is the same for callers of
  // either bitness. VARIANT_TRUE is -1, so bSilent must be compared with VARIANT_FALSE, not with
  // 1.
  STDMETHODIMP StartGet(int64_t hWndParent, VARIANT_BOOL bSilent) override;
  // By COM rule the returned string is allocated with SysAllocString and the caller frees it with
  // SysFreeString.
  STDMETHODIMP GetUserConfig(BSTR* lpbstrUserProfile) override;
  STDMETHODIMP GetBossSetting(BSTR* lpbstrUserProfile) override;
  STDMETHODIMP Advise(IUnknown* pSink) override;
  // Takes no cookie, so a caller cannot say which sink to drop.
  STDMETHODIMP UnAdvise() override;
  STDMETHODIMP Init(BSTR customInfo) override;

 private:
  CSinkHolder m_sink;
  // GdiplusShutdown needs the token that GdiplusStartup gave; neither may be called from DllMain.
  ULONG_PTR m_nGdiplusToken = 0;
};

// Early-bound callers use the vtable, late-bound ones the dispatch map, so a new method needs its
// own DISPID line there to be reachable through Invoke.
class CToviInstantMeeting
    : public jvxwin::CComObjectRoot,
      public jvxwin::CComCoClass<CToviInstantMeeting, &CLSID_ToviInstantMeeting>,
      public jvxwin::IDispatchImpl<CToviInstantMeeting, IToviInstantMeeting> {
 public:
  JVX_DECLARE_AGGREGATABLE(CToviInstantMeeting)
  JVX_DECLARE_REGISTRATION(u"planDesk.ToviInstantMeeting.1",
                           u"planDesk.ToviInstantMeeting",
                           u"ToviInstantMeeting Class",
                           u"Apartment",
                           &LIBID_ToviSchedulerLib,
                           true)

  JVX_BEGIN_COM_MAP(CToviInstantMeeting)
  JVX_COM_INTERFACE_ENTRY(IToviInstantMeeting)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()

  JVX_BEGIN_DISPATCH_MAP(CToviInstantMeeting)
  JVX_DISPATCH_METHOD(IToviInstantMeeting, DISPID_ToviInstantMeeting_Advise, Advise)
  JVX_DISPATCH_METHOD(IToviInstantMeeting, DISPID_ToviInstantMeeting_UnAdvise, UnAdvise)
  JVX_DISPATCH_METHOD(IToviInstantMeeting,
                      DISPID_ToviInstantMeeting_StartInstantMeeting,
                      StartInstantMeeting)
  JVX_DISPATCH_METHOD(IToviInstantMeeting, DISPID_ToviInstantMeeting_AboutPlugin, AboutPlugin)
  JVX_END_DISPATCH_MAP()

  STDMETHODIMP Advise(IUnknown* pSink) override;
  STDMETHODIMP UnAdvise() override;
  STDMETHODIMP StartInstantMeeting(int64_t hWndParent, int32_t toviCallType) override;
  STDMETHODIMP AboutPlugin(int64_t hWndParent) override;

 private:
  // Separate from the profile's holder: advising one object does not connect the other.
  CSinkHolder m_sink;
};
