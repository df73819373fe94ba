#pragma once
// The add-in's one user-profile object of the scheduling server, held from start-up to shutdown:
// through it the global state starts a silent profile refresh and reads the user's profile,
// audio-conference accounts and boss setting as texts.

#include <planDesk/planDesk.h>
#include <win/atl.h>

#include "jvxkit/JvxString.h"

JVX_DEFINE_GUID(CLSID_ToviUserProfileProxy, "6B0D7C52-3E9A-4F1B-9C2E-8D41A7F05B63");
JVX_DECLARE_IID(IToviUserProfileProxy, "C3F28E15-7A64-4D0B-B1E9-52A6D8F3C740");

struct IToviUserProfileProxy : IUnknown {
 protected:
  ~IToviUserProfileProxy() = default;
};

namespace calbridge {

// A BSTR result copied into a wide string and freed.
Jvx::CStringT<char16_t> TakeBstr(BSTR bstr);

// Creates an object of the scheduling server through the module the add-in loaded: its
// DllGetClassObject, then the class factory without an outer object. E_FAIL without the module
// or a factory, E_NOTIMPL without the export.
HRESULT CreatePlanDeskObject(HMODULE hPlanDesk, REFCLSID rclsid, REFIID riid, void** ppv);

// The custom information handed to the profile object: {"customer":"outlook","version":...},
// the version only while a global state exists.
Jvx::CStringT<char16_t> ComposeCustomInfo();

class CToviUserProfileProxy
    : public jvxwin::CComObjectRoot,
      public jvxwin::CComCoClass<CToviUserProfileProxy, &CLSID_ToviUserProfileProxy>,
      public IToviUserProfileProxy,
      public IToviSchedulerSink {
 public:
  JVX_DECLARE_NOT_AGGREGATABLE(CToviUserProfileProxy)
  JVX_BEGIN_COM_MAP(CToviUserProfileProxy)
  JVX_COM_INTERFACE_ENTRY(IToviUserProfileProxy)
  JVX_COM_INTERFACE_ENTRY(IToviSchedulerSink)
  JVX_END_COM_MAP()

  CToviUserProfileProxy() = default;
  virtual ~CToviUserProfileProxy() = default;

  STDMETHODIMP Notify(SINK_TYPE sinkType, BSTR more) override;

  void Init();
  void Uninit();
  bool StartGet(bool bShow);
  Jvx::CStringT<char16_t> GetUserConfig();
  Jvx::CStringT<char16_t> GetBossSetting();
  bool HasProfileObject() const { return m_spUserProfile != nullptr; }

 private:
  HRESULT CreateUserProfile();

  jvxwin::CComPtr<IToviUserProfile> m_spUserProfile;
};

}  // namespace calbridge
