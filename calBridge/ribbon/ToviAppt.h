#pragma once
// The object behind the add-in's ribbon group in one appointment window and the owner of the
// appointment's two schedulers: it answers the ribbon's clicks and visibility queries, runs the
// pre-commands the event manager hands it and keeps the table of which buttons show.

#include <json/value.h>
#include <win/atl.h>

#include "appointment/CalBridgeInterfaces.h"
#include "ribbon/CustInterfaces.h"
#include "ribbon/PACMeetingScheduler.h"

JVX_DEFINE_GUID(CLSID_ToviAppt, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a30");
JVX_DECLARE_IID(IToviAppt, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a31");

struct IToviAppt : IDispatch {
 protected:
  ~IToviAppt() = default;
};

namespace calbridge {

class CToviSchedulerProxy;

class CToviAppt : public jvxwin::CComObjectRoot,
                  public jvxwin::CComCoClass<CToviAppt, &CLSID_ToviAppt>,
                  public jvxwin::IDispatchImpl<CToviAppt, IToviAppt>,
                  public jvxwin::IDispatchImpl<CToviAppt, ICustAdviser>,
                  public jvxwin::IDispatchImpl<CToviAppt, ICustCtrl>,
                  public jvxwin::IDispatchImpl<CToviAppt, ICustAppt> {
 public:
  JVX_DECLARE_NOT_AGGREGATABLE(CToviAppt)
  JVX_BEGIN_COM_MAP(CToviAppt)
  JVX_COM_INTERFACE_ENTRY(IToviAppt)
  JVX_COM_INTERFACE_ENTRY(ICustAdviser)
  JVX_COM_INTERFACE_ENTRY(ICustCtrl)
  JVX_COM_INTERFACE_ENTRY(ICustAppt)
  JVX_COM_INTERFACE_ENTRY2(IDispatch, IToviAppt)
  JVX_END_COM_MAP()

  JVX_BEGIN_DISPATCH_MAP(CToviAppt)
  JVX_DISPATCH_METHOD(ICustAdviser, 1, UnAdvise)
  JVX_DISPATCH_METHOD(ICustAdviser, 2, Advise)
  JVX_DISPATCH_METHOD(ICustCtrl, 1, OnDefaultAction)
  JVX_DISPATCH_METHOD(ICustCtrl, 2, OnGetVisible)
  JVX_DISPATCH_METHOD(ICustAppt, 1, OnCommit)
  JVX_DISPATCH_METHOD(ICustAppt, 2, OnDelete)
  JVX_DISPATCH_METHOD(ICustAppt, 3, ExecutePreCommand)
  JVX_END_DISPATCH_MAP()

  CToviAppt();
  virtual ~CToviAppt();

  // ICustAdviser
  STDMETHODIMP UnAdvise() override;
  STDMETHODIMP Advise(IDispatch* pService) override;
  // ICustCtrl
  STDMETHODIMP OnDefaultAction(BSTR bstrControlId) override;
  STDMETHODIMP OnGetVisible(BSTR bstrControlId, VARIANT_BOOL* pbVisible) override;
  // ICustAppt
  STDMETHODIMP OnCommit() override;
  STDMETHODIMP OnDelete() override;
  STDMETHODIMP ExecutePreCommand(BSTR bstrCommand) override;

  void UpdateStatus(int32_t nStatus);
  // The audio-conference entries of the table from the accounts known now.
  void WritePacStates();
  static void FocusAfxChildWindow();
  bool IsOwnerScheduleForHost();
  static Jvx::CStringT<char16_t> GetControlId(const Jvx::CStringT<char16_t>& strId);

  int32_t GetStatus() const { return m_nStatus; }
  const Json::Value& GetControlStates() const { return m_jsonCtrlState; }
  CToviSchedulerProxy* GetScheduler() const { return m_pScheduler; }
  CPACMeetingScheduler& GetPACScheduler() { return m_PACScheduler; }

 private:
  CToviSchedulerProxy* m_pScheduler = nullptr;
  CPACMeetingScheduler m_PACScheduler;
  bool m_bOwnerIsScheduleForHost = false;
  int32_t m_nStatus = 1;
  Json::Value m_jsonCtrlState;
  jvxwin::CComPtr<IAppointmentService> m_spApptService;
};

}  // namespace calbridge
