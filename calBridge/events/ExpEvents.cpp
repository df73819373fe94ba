/*
 * Follows Outlook's explorer windows with one CExpEvents sink each and turns their events into
 * work for the appointment manager. Opening a window resumes the session, and closing the last one
 * ends it unless an appointment window is open. A folder switch posts a detach, and a deleted
 * appointment gets the delete command. The selections gathered here tell the detach which items to
 * spare. Closed sinks are parked in m_vecClosed and released later.
 */
#include "events/ExpEvents.h"

#include <algorithm>

#include "common/AutoFunTrace.h"
#include "common/WLog.h"
#include "events/ApptEventsMan.h"
#include "global/GlobalInfo.h"
#include "ribbon/EventDispatcher.h"

namespace calbridge {

CExpEventsMan* g_pExpEventsMan = nullptr;

CExpEventsMan::~CExpEventsMan() {
  // Sinks in the closed list went through Uninit when their window closed and need only the
  // Release; the live ones below need both.
  ReleaseClosed();
  for (CExpEvents* p : m_vecExpEvents) {
    p->Uninit();
    p->Release();
  }
  m_vecExpEvents.clear();
}

void CExpEventsMan::ReleaseClosed() {
  std::vector<CExpEvents*> vecClosed;
  // The list is swapped into a local first, so a call that comes back in during a Release finds it
  // empty and cannot release the same sink twice.
  vecClosed.swap(m_vecClosed);
  for (CExpEvents* p : vecClosed) {
    p->Release();
  }
}

HRESULT CExpEventsMan::Init(_Application* pApp) {
  CAutoFunTrace trace(u"CExpEventsMan::Init");
  if (!pApp) {
    CONSOLE_LOG(0) << u"Explore event manager init failed, caused by pApplication is NULL";
    return E_FAIL;
  }
  HRESULT hr = S_OK;
  jvxwin::CComPtr<_Explorers> spExplorers;
  pApp->get_Explorers(&spExplorers);
  if (spExplorers) {
    // Reports later windows only, which is why the window already open is passed to OnNewExplorer
    // by hand below. The result of this advise is what Init returns; without an explorers
    // collection it stays S_OK.
    hr = DispEventAdvise(spExplorers);
  }
  jvxwin::CComPtr<_Explorer> spActive;
  pApp->ActiveExplorer(&spActive);
  if (spActive) {
    OnNewExplorer(spActive);
  }
  return hr;
}

HRESULT CExpEventsMan::OnNewExplorer(IDispatch* pExplorer) {
  CAutoFunTrace trace(u"CExpEventsMan::OnNewExplorer");
  ReleaseClosed();
  if (g_Global) {
    g_Global->ResumeSession();
  }
  jvxwin::CComQIPtr<_Explorer> spExplorer(pExplorer);
  jvxwin::CComObject<CExpEvents>* p = nullptr;
  if (FAILED(jvxwin::CComObject<CExpEvents>::CreateInstance(&p)) || !p) {
    return E_FAIL;
  }
  // A new object starts with a count of zero; this reference belongs to the list and moves with
  // the sink to m_vecClosed when the window closes.
  p->AddRef();
  m_vecExpEvents.push_back(p);
  p->Init(spExplorer);
  return S_OK;
}

HRESULT CExpEventsMan::OnExplorerClose(CExpEvents* pEvents) {
  CAutoFunTrace trace(u"CExpEventsMan::OnExplorerClose");
  // Frees sinks from earlier closes only; the one closing now is added further down.
  ReleaseClosed();
  auto it = std::find(m_vecExpEvents.begin(), m_vecExpEvents.end(), pEvents);
  if (it != m_vecExpEvents.end()) {
    m_vecExpEvents.erase(it);
    pEvents->Uninit();
    // The sink is still inside its own OnExplorerClose, which made this call, so releasing it here
    // could destroy it under the running method. It waits for the next explorer to open or close,
    // or for the destructor.
    m_vecClosed.push_back(pEvents);
  }
  // An appointment window still open keeps the state for its commands and saves; the client's
  // quit ends it then.
  if (m_vecExpEvents.empty() && g_Global &&
      !(g_pApptEventsMan && g_pApptEventsMan->HasOpenWindow())) {
    g_Global->EndSession();
  }
  return S_OK;
}

// Appends without removing duplicates. An item selected in two windows appears twice with two
// references, so the caller must release each entry once.
void CExpEventsMan::CollectSelectedAppts(std::vector<_AppointmentItem*>& vecAppts) {
  for (CExpEvents* p : m_vecExpEvents) {
    std::vector<_AppointmentItem*> vecOne;
    p->GetSelectedAppts(vecOne);
    vecAppts.insert(vecAppts.end(), vecOne.begin(), vecOne.end());
  }
}

HRESULT CExpEvents::Init(_Explorer* pExplorer) {
  CAutoFunTrace trace(u"CExpEvents::Init");
  m_spExplorer = pExplorer;
  if (!pExplorer) {
    return E_FAIL;
  }
  ExplorerSink::DispEventAdvise(pExplorer);
  if (g_pEventDispatcher) {
    g_pEventDispatcher->OnNewExplorer(pExplorer);
  }
  jvxwin::CComPtr<_Application> spApp;
  jvxwin::CComPtr<_NameSpace> spSession;
  jvxwin::CComPtr<MAPIFolder> spFolder;
  jvxwin::CComPtr<IDispatch> spItems;
  pExplorer->get_Application(&spApp);
  if (spApp) {
    spApp->get_Session(&spSession);
  }
  if (spSession) {
    spSession->GetDefaultFolder(olFolderDeletedItems, &spFolder);
  }
  if (spFolder) {
    spFolder->get_Items(&spItems);
  }
  if (spItems) {
    if (ItemsSink::IsAdvised()) {
      ItemsSink::DispEventUnadvise();
    }
    // Outlook stops raising events for an Items collection once it is released, so the member
    // keeps it alive for as long as the sink is connected.
    m_spDeletedItems = spItems;
    ItemsSink::DispEventAdvise(spItems);
  }
  return S_OK;
}

// Can be called again without effect: the cleared explorer pointer and the IsAdvised tests skip
// what is already done. The dispatcher is told before the pointer is released, as it is given that
// pointer.
HRESULT CExpEvents::Uninit() {
  CAutoFunTrace trace(u"CExpEvents::Uninit");
  if (m_spExplorer) {
    if (ExplorerSink::IsAdvised()) {
      ExplorerSink::DispEventUnadvise();
    }
    if (g_pEventDispatcher) {
      g_pEventDispatcher->OnCloseExplorer(m_spExplorer);
    }
    m_spExplorer.Release();
  }
  if (ItemsSink::IsAdvised()) {
    ItemsSink::DispEventUnadvise();
  }
  m_spDeletedItems.Release();
  return S_OK;
}

HRESULT CExpEvents::OnExplorerClose() {
  CAutoFunTrace trace(u"CExpEvents::OnExplorerClose");
  if (g_pExpEventsMan) {
    g_pExpEventsMan->OnExplorerClose(this);
  }
  return S_OK;
}

HRESULT CExpEvents::OnBeforeFolderSwitch(IDispatch* pNewFolder, VARIANT_BOOL*) {
  CAutoFunTrace trace(u"CExpEvents::OnBeforeFolderSwitch");
  jvxwin::CComQIPtr<MAPIFolder> spFolder(pNewFolder);
  if (m_spExplorer && spFolder && g_pApptEventsMan) {
    // Posted, not run here: the folder has not changed yet at this event. By the time the timer
    // fires, 1000 ms later, the selection read by DetachClosedAppts is normally that of the new
    // folder.
    g_pApptEventsMan->PostDetachClosedAppts();
  }
  return S_OK;
}

HRESULT CExpEvents::OnItemDeleted(IDispatch* pItem) {
  CAutoFunTrace trace(u"CExpEvents::OnItemDeleted");
  jvxwin::CComQIPtr<_AppointmentItem> spAppt(pItem);
  if (!spAppt) {
    CONSOLE_LOG(2) << u"Not appointment item";
    return S_OK;
  }
  // If the status cannot be read, the preset lets the item through as an ordinary appointment.
  OlMeetingStatus status = olNonMeeting;
  spAppt->get_MeetingStatus(&status);
  if (status == olMeetingReceived) {
    CONSOLE_LOG(2) << u"Is received item";
    return S_OK;
  }
  if (!g_pApptEventsMan) {
    CONSOLE_LOG(0) << u"g_pApptEventsMan is null";
    return S_OK;
  }
  // The delete command reaches attached items only, so an item deleted from the list without ever
  // being opened is attached first.
  if (!g_pApptEventsMan->IsApptAttached(spAppt)) {
    g_pApptEventsMan->OnAttachAppt(spAppt);
  }
  g_pApptEventsMan->DispatchDeleteEventToAppointment(spAppt);
  return S_OK;
}

// Adds the selected appointments up to the first entry that is something else or a received
// meeting; what was gathered before it is kept.
HRESULT CExpEvents::GetSelectedAppts(std::vector<_AppointmentItem*>& vecAppts) {
  CAutoFunTrace trace(u"CExpEvents::GetSelectedAppts");
  jvxwin::CComPtr<Selection> spSelection;
  if (m_spExplorer) {
    m_spExplorer->get_Selection(&spSelection);
  }
  if (!spSelection) {
    CONSOLE_LOG(2) << u"None selection";
    return S_OK;
  }
  LONG nCount = 0;
  spSelection->get_Count(&nCount);
  // Outlook collections count from 1, so a selection of two items is read with indexes 1 and 2.
  for (LONG i = 1; i <= nCount; ++i) {
    VARIANT vIndex;
    VariantInit(&vIndex);
    vIndex.vt = VT_I4;
    vIndex.lVal = i;
    jvxwin::CComPtr<IDispatch> spItem;
    spSelection->Item(vIndex, &spItem);
    jvxwin::CComQIPtr<_AppointmentItem> spAppt(spItem.p);
    if (!spAppt) {
      break;
    }
    OlMeetingStatus status = olNonMeeting;
    spAppt->get_MeetingStatus(&status);
    if (status == olMeetingReceived || status == olMeetingReceivedAndCanceled) {
      break;
    }
    // Detach hands the reference over to the vector; DetachClosedAppts releases it when its pass
    // is done.
    vecAppts.push_back(spAppt.Detach());
  }
  return S_OK;
}

}  // namespace calbridge
