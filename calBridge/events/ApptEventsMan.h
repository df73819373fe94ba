#pragma once
// The owner of everything attached to single appointments: each item's event sink and service,
// the pending schedule type of the next appointment window, the pre-command posted at its open,
// and the release of items whose windows have closed.

#include <office/outlook.h>
#include <win/atl.h>

#include <vector>

#include "addin/CalBridgeIds.h"
#include "common/MyTimer.h"
#include "jvxkit/JvxString.h"

namespace calbridge {

class CAppointmentService;
class CMyApptEvents;

class CApptEventsMan : public CMyTimer<CApptEventsMan> {
 public:
  static constexpr UINT_PTR kDetachTimer = 200;
  static constexpr UINT kDetachDelay = 1000;
  static constexpr UINT_PTR kPreCommandTimer = 202;
  static constexpr UINT kPreCommandDelay = 10;

  CApptEventsMan() = default;
  ~CApptEventsMan() override;

  void OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  static int& ReentryFlag() {
    static int s_nBusy = 0;
    return s_nBusy;
  }

  HRESULT OnAttachAppt(_AppointmentItem* pAppt);
  CAppointmentService* FindApptService(IUnknown* pItem) const;
  bool IsApptAttached(IUnknown* pItem) const { return FindApptService(pItem) != nullptr; }
  void DetachClosedAppts();
  void DetachAllOccurences(_AppointmentItem* pMaster);
  void PostDetachClosedAppts();
  void PostDispatchPreCommandToAppointment(_AppointmentItem* pAppt, const char16_t* szCommand);
  int32_t GetPendingScheduleType() const { return m_nPendingScheduleType; }
  void SetPendingScheduleType(int32_t nType) { m_nPendingScheduleType = nType; }

  HRESULT DispatchDefaultActionToAppointment(IUnknown* pItem, BSTR bstrId);
  HRESULT DispatchGetVisibleToAppointment(IUnknown* pItem, BSTR bstrId, VARIANT_BOOL* pbVisible);
  HRESULT DispatchCommitEventToAppointment(IUnknown* pItem);
  HRESULT DispatchDeleteEventToAppointment(IUnknown* pItem);
  HRESULT DispatchPreCommandToAppointment(IUnknown* pItem, const char16_t* szCommand);
  HRESULT DispatchCloseEventToAppointment(IUnknown* pItem);

  size_t AttachedCount() const { return m_vecApptServices.size(); }
  // Whether an attached item's window is open.
  bool HasOpenWindow() const;
  const Jvx::CStringT<char16_t>& PostedPreCommand() const { return m_strPreCommand; }

 private:
  // An item's ribbon object, asked for one of its interfaces; null when not attached.
  template <class I>
  jvxwin::CComPtr<I> RibbonObjectOf(IUnknown* pItem) const;
  // Runs the ribbon object's pre-command with the item marked busy, so that no detach releases
  // it while the scheduler's windows run inside the call.
  HRESULT RunPreCommand(IUnknown* pItem, const char16_t* szCommand);
  HRESULT DispatchItemEvent(IUnknown* pItem, const char16_t* szCommand);
  bool IsBusy(IUnknown* pItem) const;
  // Drops the pre-command posted for this item, so that it cannot run inside a command of the
  // item's own window.
  void DropPostedPreCommand(IUnknown* pItem);
  void DetachAt(size_t nEvents, IUnknown* pItem);

  std::vector<CMyApptEvents*> m_vecApptEvents;
  std::vector<CAppointmentService*> m_vecApptServices;
  jvxwin::CComPtr<_AppointmentItem> m_spPreCommandItem;
  Jvx::CStringT<char16_t> m_strPreCommand;
  int32_t m_nPendingScheduleType = AUTO_SCHEDULE_NONE;
  std::vector<IUnknown*> m_vecBusy;
};

extern CApptEventsMan* g_pApptEventsMan;

}  // namespace calbridge
