/*
 * Keeps one events object and one service for each attached appointment item, and passes ribbon
 * and Outlook events on to the item's ribbon object. Commands find the service by item, ask it for
 * the ribbon object and call that; for an item that is not attached they do nothing and return
 * S_OK. Detaching normally runs from a timer and spares items that are open, selected or busy. The
 * posted pre-command is a single slot shared by all items, and m_vecBusy protects items whose
 * pre-command is still running.
 */
#include "events/ApptEventsMan.h"

#include <algorithm>

#include "appointment/AppointmentService.h"
#include "common/AutoFunTrace.h"
#include "common/NextToken.h"
#include "common/WLog.h"
#include "events/ExpEvents.h"
#include "events/MyApptEvents.h"

namespace calbridge {

namespace {

typedef Jvx::CStringT<char16_t> W;

// Null matches nothing, not even another null, so an occurrence whose parent could not be read
// does not match a null master.
bool SameObject(IUnknown* a, IUnknown* b) {
  return a != nullptr && a == b;
}

}  // namespace

CApptEventsMan* g_pApptEventsMan = nullptr;

// Each entry carries the one reference taken in OnAttachAppt. Uninit comes before Release because
// others may still hold the object, which would then live on while attached to its item.
CApptEventsMan::~CApptEventsMan() {
  for (CAppointmentService* p : m_vecApptServices) {
    p->Uninit();
    static_cast<IAppointmentService*>(p)->Release();
  }
  for (CMyApptEvents* p : m_vecApptEvents) {
    p->Uninit();
    p->Release();
  }
}

void CApptEventsMan::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL&) {
  if (wParam == kDetachTimer) {
    // Window timers repeat until killed, so each one is stopped before its work to make it fire
    // once per post.
    KillTimer(kDetachTimer);
    DetachClosedAppts();
  } else if (wParam == kPreCommandTimer) {
    KillTimer(kPreCommandTimer);
    jvxwin::CComPtr<_AppointmentItem> spItem;
    // The slot is emptied before the command runs, moving the reference into the local pointer. A
    // command posted during the call therefore lands in a free slot and is not wiped afterwards.
    spItem.Attach(m_spPreCommandItem.Detach());
    const W strCommand = m_strPreCommand;
    m_strPreCommand.clear();
    if (spItem) {
      DispatchPreCommandToAppointment(spItem, strCommand.c_str());
    }
  }
}

HRESULT CApptEventsMan::OnAttachAppt(_AppointmentItem* pAppt) {
  CAutoFunTrace trace(u"CApptEventsMan::OnAttachAppt");
  // Keeps each item in the lists once: attaching it again succeeds without creating anything.
  if (!pAppt || IsApptAttached(pAppt)) {
    return S_OK;
  }
  jvxwin::CComObject<CMyApptEvents>* pEvents = nullptr;
  if (FAILED(jvxwin::CComObject<CMyApptEvents>::CreateInstance(&pEvents)) || !pEvents) {
    return E_FAIL;
  }
  // CreateInstance hands back an object with a reference count of zero; this AddRef is the list's
  // own reference, given back in DetachAt or the destructor.
  pEvents->AddRef();
  pEvents->Init(pAppt);
  m_vecApptEvents.push_back(pEvents);
  jvxwin::CComObject<CAppointmentService>* pService = nullptr;
  if (FAILED(jvxwin::CComObject<CAppointmentService>::CreateInstance(&pService)) || !pService) {
    return E_FAIL;
  }
  pService->AddRef();
  pService->Init(pAppt);
  m_vecApptServices.push_back(pService);
  CONSOLE_LOG(2) << u"Attached [" << static_cast<int64_t>(m_vecApptServices.size())
                 << u"] appointment items";
  return S_OK;
}

// The pointer returned is borrowed. A caller that runs outside code with it must hold its own
// reference, as RunPreCommand does, because a detach can release the service meanwhile.
CAppointmentService* CApptEventsMan::FindApptService(IUnknown* pItem) const {
  for (CAppointmentService* p : m_vecApptServices) {
    if (p && p->IsSameItem(pItem)) {
      return p;
    }
  }
  return nullptr;
}

// False for an empty list. CExpEventsMan::OnExplorerClose relies on this to decide whether the
// session may end.
bool CApptEventsMan::HasOpenWindow() const {
  return std::any_of(m_vecApptEvents.begin(), m_vecApptEvents.end(),
                     [](const CMyApptEvents* p) { return p->IsOpened(); });
}

void CApptEventsMan::DropPostedPreCommand(IUnknown* pItem) {
  // Both items are matched through the same service instead of by comparing pointers. A command
  // posted for another item keeps its slot and its timer.
  CAppointmentService* pService = m_spPreCommandItem ? FindApptService(pItem) : nullptr;
  if (!pService || !pService->IsSameItem(m_spPreCommandItem)) {
    return;
  }
  KillTimer(kPreCommandTimer);
  m_spPreCommandItem.Release();
  m_strPreCommand.clear();
}

bool CApptEventsMan::IsBusy(IUnknown* pItem) const {
  return std::find(m_vecBusy.begin(), m_vecBusy.end(), pItem) != m_vecBusy.end();
}

// nEvents must be a valid index into m_vecApptEvents and pItem the item of that entry. The service
// is searched by item, so the two lists need not run in step.
void CApptEventsMan::DetachAt(size_t nEvents, IUnknown* pItem) {
  for (size_t i = 0; i < m_vecApptServices.size(); ++i) {
    if (m_vecApptServices[i]->IsSameItem(pItem)) {
      CAppointmentService* p = m_vecApptServices[i];
      // Taken out of the list before Uninit, so that a call coming back in during the teardown
      // cannot find a service that is half taken down.
      m_vecApptServices.erase(m_vecApptServices.begin() + static_cast<ptrdiff_t>(i));
      p->Uninit();
      static_cast<IAppointmentService*>(p)->Release();
      break;
    }
  }
  CMyApptEvents* pEvents = m_vecApptEvents[nEvents];
  m_vecApptEvents.erase(m_vecApptEvents.begin() + static_cast<ptrdiff_t>(nEvents));
  pEvents->Uninit();
  pEvents->Release();
}

void CApptEventsMan::DetachClosedAppts() {
  CAutoFunTrace trace(u"CApptEventsMan::DetachClosedAppts");
  if (m_vecApptEvents.empty()) {
    return;
  }
  // Each pointer collected here carries a reference that this method must release, which the loop
  // near the end does.
  std::vector<_AppointmentItem*> vecSelected;
  if (g_pExpEventsMan) {
    g_pExpEventsMan->CollectSelectedAppts(vecSelected);
  }
  const auto isSelected = [&](IUnknown* p) {
    return std::any_of(vecSelected.begin(), vecSelected.end(),
                       [p](_AppointmentItem* q) { return SameObject(q, p); });
  };
  bool bLooked = false;
  bool bBusySkipped = false;
  // Runs backwards because DetachAt erases entries. With three entries, removing index 1 moves the
  // old index 2 down to 1, which has already been visited; a forward loop would step over it.
  for (size_t i = m_vecApptEvents.size(); i-- > 0;) {
    CMyApptEvents* pEvents = m_vecApptEvents[i];
    if (pEvents->IsOpened()) {
      continue;
    }
    bLooked = true;
    IUnknown* pItem = pEvents->GetItem();
    if (IsBusy(pItem)) {
      bBusySkipped = true;
      continue;
    }
    if (FindApptService(pItem) && !isSelected(pItem)) {
      DetachAt(i, pItem);
    }
  }
  if (bLooked) {
    CONSOLE_LOG(2) << u"After detach, still have ["
                   << static_cast<int64_t>(m_vecApptServices.size())
                   << u"] appointment items attached";
  }
  for (_AppointmentItem* p : vecSelected) {
    p->Release();
  }
  if (bBusySkipped) {
    // Busy items are left attached and tried again after kDetachDelay, 1000 ms, for as long as
    // their pre-command runs.
    PostDetachClosedAppts();
  }
}

// Detaches the closed items that belong to one recurring series. Unlike DetachClosedAppts it
// ignores the explorer selection, so a selected occurrence goes as well.
void CApptEventsMan::DetachAllOccurences(_AppointmentItem* pMaster) {
  CAutoFunTrace trace(u"CApptEventsMan::DetachAllOccurences");
  if (m_vecApptEvents.empty()) {
    return;
  }
  bool bLooked = false;
  bool bBusySkipped = false;
  for (size_t i = m_vecApptEvents.size(); i-- > 0;) {
    CMyApptEvents* pEvents = m_vecApptEvents[i];
    if (pEvents->IsOpened()) {
      continue;
    }
    bLooked = true;
    _AppointmentItem* pItem = pEvents->GetItem();
    if (!pItem) {
      continue;
    }
    // The preset value matters if the read fails: the item then counts as not recurring and stays
    // attached.
    OlRecurrenceState state = olApptNotRecurring;
    pItem->get_RecurrenceState(&state);
    if (state != olApptOccurrence && state != olApptException) {
      continue;
    }
    // In Outlook the parent of an occurrence or exception is the series' master appointment, while
    // other items have a folder there, for which the query below yields null.
    jvxwin::CComPtr<IDispatch> spParent;
    pItem->get_Parent(&spParent);
    jvxwin::CComQIPtr<_AppointmentItem> spParentAppt(spParent.p);
    if (!SameObject(spParentAppt, pMaster)) {
      continue;
    }
    if (IsBusy(pItem)) {
      bBusySkipped = true;
      continue;
    }
    CONSOLE_LOG(2) << u"should detach the occurrence/exception";
    DetachAt(i, pItem);
  }
  if (bLooked) {
    CONSOLE_LOG(2) << u"After detach, still have ["
                   << static_cast<int64_t>(m_vecApptServices.size())
                   << u"] appointment items attached";
  }
  if (bBusySkipped) {
    // The retry goes through DetachClosedAppts, so it follows that method's rules: it looks at all
    // closed items, not just this series, and spares selected ones.
    PostDetachClosedAppts();
  }
}

// Setting a window timer again under the same id restarts it, so a burst of posts ends in one
// detach run, 1000 ms after the last.
void CApptEventsMan::PostDetachClosedAppts() {
  SetTimer(kDetachTimer, kDetachDelay);
}

void CApptEventsMan::PostDispatchPreCommandToAppointment(_AppointmentItem* pAppt,
                                                         const char16_t* szCommand) {
  CAutoFunTrace trace(u"CApptEventsMan::PostDispatchPreCommandToAppointment");
  // There is one slot only: a second post within the 10 ms replaces both the item and the command
  // of the first, even for a different item. The delay lets the caller return before the command
  // runs from the timer.
  m_spPreCommandItem = pAppt;
  m_strPreCommand = szCommand ? szCommand : u"";
  SetTimer(kPreCommandTimer, kPreCommandDelay);
}

template <class I>
jvxwin::CComPtr<I> CApptEventsMan::RibbonObjectOf(IUnknown* pItem) const {
  CAppointmentService* pService = FindApptService(pItem);
  if (!pService) {
    return jvxwin::CComPtr<I>();
  }
  jvxwin::CComPtr<IDispatch> spObj;
  pService->GetToviAppt(&spObj);
  // Null also when the service has no ribbon object or that object lacks the interface, so callers
  // test the result and not just the attachment.
  jvxwin::CComQIPtr<I> spItf(spObj.p);
  return jvxwin::CComPtr<I>(spItf.p);
}

HRESULT CApptEventsMan::DispatchDefaultActionToAppointment(IUnknown* pItem, BSTR bstrId) {
  CAutoFunTrace trace(u"CApptEventsMan::DispatchDefaultActionToAppointment");
  // The user's click comes first: the posted pre-command would commit again from inside the
  // click's wait dialog.
  DropPostedPreCommand(pItem);
  if (jvxwin::CComPtr<ICustCtrl> spCtrl = RibbonObjectOf<ICustCtrl>(pItem)) {
    spCtrl->OnDefaultAction(bstrId);
  }
  return S_OK;
}

HRESULT CApptEventsMan::DispatchGetVisibleToAppointment(IUnknown* pItem,
                                                        BSTR bstrId,
                                                        VARIANT_BOOL* pbVisible) {
  // Without a ribbon object *pbVisible is left untouched, so the caller's initial value decides.
  if (jvxwin::CComPtr<ICustCtrl> spCtrl = RibbonObjectOf<ICustCtrl>(pItem)) {
    spCtrl->OnGetVisible(bstrId, pbVisible);
  }
  return S_OK;
}

HRESULT CApptEventsMan::RunPreCommand(IUnknown* pItem, const char16_t* szCommand) {
  CAppointmentService* pService = FindApptService(pItem);
  if (!pService) {
    return S_OK;
  }
  // Held and marked busy for the call: the scheduler's modal windows run inside it, and a
  // detach that fires meanwhile must not release them.
  jvxwin::CComPtr<IAppointmentService> spServiceHold(pService);
  jvxwin::CComPtr<IUnknown> spItemHold(pItem);
  jvxwin::CComPtr<ICustAppt> spAppt = RibbonObjectOf<ICustAppt>(pItem);
  if (!spAppt) {
    return S_OK;
  }
  // Nested calls for the same item add it twice and each removes one entry: [A, A] becomes [A],
  // then empty. The item thus stays busy until the outermost call returns.
  m_vecBusy.push_back(pItem);
  jvxwin::CComBSTR bstrCommand(szCommand);
  const HRESULT hr = spAppt->ExecutePreCommand(bstrCommand);
  m_vecBusy.erase(std::find(m_vecBusy.begin(), m_vecBusy.end(), pItem));
  return hr;
}

HRESULT CApptEventsMan::DispatchItemEvent(IUnknown* pItem, const char16_t* szCommand) {
  // The command stands as the posted one during the call: a pre-command still waiting is
  // dropped, as its timer finds the text empty afterwards.
  m_strPreCommand = szCommand;
  const HRESULT hr = RunPreCommand(pItem, szCommand);
  m_strPreCommand.clear();
  return hr;
}

HRESULT CApptEventsMan::DispatchCommitEventToAppointment(IUnknown* pItem) {
  CAutoFunTrace trace(u"CApptEventsMan::DispatchCommitEventToAppointment");
  return DispatchItemEvent(pItem, u"OutlookSavingOrSending");
}

HRESULT CApptEventsMan::DispatchDeleteEventToAppointment(IUnknown* pItem) {
  CAutoFunTrace trace(u"CApptEventsMan::DispatchDeleteEventToAppointment");
  return DispatchItemEvent(pItem, u"OutlookCancellation");
}

// Leaves m_strPreCommand alone, unlike DispatchItemEvent. OnTimer has already cleared the slot, so
// anything posted during this call remains pending.
HRESULT CApptEventsMan::DispatchPreCommandToAppointment(IUnknown* pItem,
                                                        const char16_t* szCommand) {
  CAutoFunTrace trace(u"CApptEventsMan::DispatchPreCommandToAppointment");
  return RunPreCommand(pItem, szCommand);
}

HRESULT CApptEventsMan::DispatchCloseEventToAppointment(IUnknown* pItem) {
  CAutoFunTrace trace(u"CApptEventsMan::DispatchCloseEventToAppointment");
  CAppointmentService* pService = pItem ? FindApptService(pItem) : nullptr;
  if (!pService) {
    return S_OK;
  }
  // Keeps the service alive through the calls below even if the item is detached meanwhile.
  jvxwin::CComPtr<IAppointmentService> spHold(pService);
  jvxwin::CComBSTR bstrLocation;
  jvxwin::CComBSTR bstrLink;
  pService->get_Location(&bstrLocation);
  // The spelling is part of the key; changing it would ask for a different entry.
  jvxwin::CComBSTR bstrName(u"toviMeeingLink");
  pService->GetStoreData(bstrName, &bstrLink);
  const W strLocation = bstrLocation ? W(bstrLocation.m_str) : W();
  const W strLink = bstrLink ? W(bstrLink.m_str) : W();
  // Without a stored link there is nothing to repair.
  if (strLink.IsEmpty()) {
    return S_OK;
  }
  size_t nPos = 0;
  Jvx::CRangeT<const char16_t*> range;
  // Looks for the stored link among the parts separated by semicolons; a return of 0 ends the
  // search. With link "abc" and location "Room 5; ABC", the second part is trimmed to "ABC" and
  // matches regardless of case, so nothing is written.
  while ((nPos = FindNextToken(strLocation, nPos, u';', range)) != 0) {
    W strPart;
    strPart += range;
    strPart.Trim();
    if (!strPart.IsEmpty() && strPart.CompareNoCase(strLink) == 0) {
      return S_OK;
    }
  }
  CONSOLE_LOG(2) << u"DispatchCloseEventToAppointment location " << strLocation << u" mapi link "
                 << strLink;
  // Reached only when no part equals the link. The location goes back through the service exactly
  // as read and the item is saved; the returned code is that of put_Location, not of the save.
  const HRESULT hr = pService->put_Location(bstrLocation);
  pService->SaveAppintment();
  return hr;
}

}  // namespace calbridge
