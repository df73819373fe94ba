/*
 * Declares a COM object that turns ribbon ids into commands, holding a window service and an
 * instant-meeting object between Advise and UnAdvise.
 */
#pragma once
// The ribbon object of one explorer window: its commands and their visibility.

#include <planDesk/planDesk.h>
#include <win/atl.h>

#include "addin/CalBridgeIds.h"
#include "jvxkit/JvxString.h"

namespace calbridge {

class CToviExp : public jvxwin::CComObjectRoot,
                 public jvxwin::CComCoClass<CToviExp, &CLSID_ToviExp>,
                 public jvxwin::IDispatchImpl<CToviExp, IToviExp>,
                 public jvxwin::IDispatchImpl<CToviExp, ICustAdviser>,
                 public jvxwin::IDispatchImpl<CToviExp, ICustCtrl>,
                 public jvxwin::IDispatchImpl<CToviExp, ICustExp> {
 public:
  JVX_DECLARE_NOT_AGGREGATABLE(CToviExp)

  JVX_BEGIN_COM_MAP(CToviExp)
  JVX_COM_INTERFACE_ENTRY(IToviExp)
  JVX_COM_INTERFACE_ENTRY(ICustAdviser)
  JVX_COM_INTERFACE_ENTRY(ICustCtrl)
  JVX_COM_INTERFACE_ENTRY(ICustExp)
  JVX_COM_INTERFACE_ENTRY2(IDispatch, IToviExp)
  JVX_END_COM_MAP()

  JVX_BEGIN_DISPATCH_MAP(CToviExp)
  JVX_END_DISPATCH_MAP()

  virtual ~CToviExp() = default;

  // ICustAdviser
  STDMETHODIMP UnAdvise() override;
  // A repeated call replaces both held pointers.
  STDMETHODIMP Advise(IDispatch* pService) override;
  // ICustCtrl
  STDMETHODIMP OnDefaultAction(BSTR bstrControlId) override;
  // A null pbVisible is tolerated and gives S_OK.
  STDMETHODIMP OnGetVisible(BSTR bstrControlId, VARIANT_BOOL* pbVisible) override;

  static Jvx::CStringT<char16_t> GetControlId(const Jvx::CStringT<char16_t>& strId);
  // Borrowed pointer without an added reference. It is null if creation failed, and UnAdvise or
  // another Advise drops the object behind it.
  IToviInstantMeeting* GetInstantMeeting() const { return m_spInstantMeeting; }

 private:
  // Called from Advise; needs planDesk64.dll to be in the process already.
  HRESULT CreateInstantMeeting();
  // Expects the name without its prefix.
  bool IsVisible(const Jvx::CStringT<char16_t>& strCommand) const;
  void OpenLogFolder();

  // Null outside Advise and UnAdvise, or if the service lacks the interface.
  jvxwin::CComPtr<IExplorerService> m_spExplorerService;
  jvxwin::CComPtr<IToviInstantMeeting> m_spInstantMeeting;
};

// "disableInstantMeeting" set in the machine's or the user's hive.
bool IsInstantMeetingDisabled();

}  // namespace calbridge
