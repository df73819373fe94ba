/*
 * Opens a new meeting window for one explorer and ties that explorer to its ribbon object. Init
 * creates the ribbon object and hands it this service through Advise, and Uninit takes the link
 * down again. A command then comes back as NewMeetingWindow, which either types the client's own
 * shortcut or builds the appointment through the object model. Both ways leave the schedule type
 * with g_pApptEventsMan, where the appointment's open handler picks it up.
 */
#include "events/ExplorerService.h"

#include <win/input.h>
#include <win/window.h>

#include "addin/OutlookConnector.h"
#include "common/AutoFunTrace.h"
#include "common/WLog.h"
#include "events/ApptEventsMan.h"
#include "ribbon/ToviExp.h"

namespace calbridge {

namespace {

constexpr int kHotKeyId = 100;
constexpr UINT kKeyQ = 0x51;

void KeyEvent(INPUT& in, WORD wVk, WORD wScan, bool bUp) {
  in = INPUT{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = wVk;
  in.ki.wScan = wScan;
  in.ki.dwFlags = bUp ? KEYEVENTF_KEYUP : 0;
}

// The client's own new-meeting shortcut, Ctrl+Shift+Q, pressed and released.
void SendNewMeetingShortcut() {
  // The modifiers go down first and come up last, in reverse order, so Q is pressed and released
  // while both are held and no key stays down afterwards.
  INPUT keys[6];
  KeyEvent(keys[0], 0x11, 0x9D, false);
  KeyEvent(keys[1], 0xA0, 0x9E, false);
  KeyEvent(keys[2], 0x51, 0x9F, false);
  KeyEvent(keys[3], 0x51, 0x9F, true);
  KeyEvent(keys[4], 0xA0, 0x9E, true);
  KeyEvent(keys[5], 0x11, 0x9D, true);
  SendInput(6, keys, sizeof(INPUT));
}

}  // namespace

// Compares whole ids, not the primary language part: 0x040C matches, while 0, which
// NewMeetingWindow uses for an unreadable language, does not.
bool IsFrenchLanguageId(int nLanguageId) {
  static const int kFrench[] = {0x040C, 0x080C, 0x0C0C, 0x100C, 0x140C, 0x180C, 0x1C0C,
                                0x240C, 0x280C, 0x2C0C, 0x300C, 0x340C, 0x380C};
  for (int n : kFrench) {
    if (n == nLanguageId) {
      return true;
    }
  }
  return false;
}

HRESULT CExplorerService::Init(_Explorer* pExplorer) {
  CAutoFunTrace trace(u"CExplorerService::Init");
  m_spExplorer = pExplorer;
  jvxwin::CComObject<CToviExp>* p = nullptr;
  if (FAILED(jvxwin::CComObject<CToviExp>::CreateInstance(&p)) || !p) {
    return E_FAIL;
  }
  // Holds a reference before the object is passed on, so that it lives through Advise.
  jvxwin::CComPtr<ICustExp> spHold(p);
  m_spCustAdviser = static_cast<ICustAdviser*>(p);
  m_spCustAdviser->Advise(static_cast<IExplorerService*>(this));
  m_spCustExp = spHold;
  return S_OK;
}

HRESULT CExplorerService::Uninit() {
  CAutoFunTrace trace(u"CExplorerService::Uninit");
  if (m_spCustAdviser) {
    m_spCustAdviser->UnAdvise();
  }
  m_spCustAdviser.Release();
  m_spExplorer.Release();
  m_spCustExp.Release();
  return S_OK;
}

// Returns S_OK even with no ribbon object, so the caller must test *ppDisp. A pointer that is set
// carries a reference the caller releases.
HRESULT CExplorerService::GetCustObj(IDispatch** ppDisp) {
  if (!ppDisp) {
    return E_POINTER;
  }
  *ppDisp = nullptr;
  if (m_spCustExp) {
    m_spCustExp->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppDisp));
  }
  return S_OK;
}

STDMETHODIMP CExplorerService::NewMeetingWindow(LONG asmType) {
  CAutoFunTrace trace(u"CExplorerService::NewMeetingWindow");
  jvxwin::CComPtr<_Application> spApp;
  if (m_spExplorer) {
    m_spExplorer->get_Application(&spApp);
  }
  jvxwin::CComPtr<LanguageSettings> spLanguage;
  // The language is fetched only when the manager exists, which is why the shortcut branch below
  // uses g_pApptEventsMan without a test.
  if (spApp && g_pApptEventsMan) {
    spApp->get_LanguageSettings(&spLanguage);
  }
  if (spLanguage) {
    int nLanguageId = 0;
    if (FAILED(spLanguage->get_LanguageID(msoLanguageIDUI, &nLanguageId))) {
      nLanguageId = 0;
    }
    HWND hWnd = GetActiveWindow();
    // A hot key that can be registered belongs to no other program: the client gets it.
    if (!IsFrenchLanguageId(nLanguageId) &&
        RegisterHotKey(hWnd, kHotKeyId, MOD_CONTROL | MOD_SHIFT, kKeyQ)) {
      // The registration was just a probe. Left in place, it would turn the keys sent next into a
      // WM_HOTKEY message instead of the client's shortcut.
      UnregisterHotKey(hWnd, kHotKeyId);
      // Set before the window opens, because OnItemOpen reads it.
      g_pApptEventsMan->SetPendingScheduleType(asmType);
      SendNewMeetingShortcut();
      return S_OK;
    }
  }
  if (!spApp) {
    return S_OK;
  }
  jvxwin::CComPtr<IDispatch> spItem;
  spApp->CreateItem(olAppointmentItem, &spItem);
  jvxwin::CComQIPtr<_AppointmentItem> spAppt(spItem.p);
  if (!spAppt) {
    return S_OK;
  }
  spAppt->put_MeetingStatus(olMeeting);
  SetSelectedTimeSlot(spAppt);
  if (g_pApptEventsMan) {
    g_pApptEventsMan->SetPendingScheduleType(asmType);
  }
  // VT_ERROR with DISP_E_PARAMNOTFOUND is how Automation marks an optional argument as omitted.
  VARIANT vtMissing;
  VariantInit(&vtMissing);
  vtMissing.vt = VT_ERROR;
  vtMissing.scode = DISP_E_PARAMNOTFOUND;
  spAppt->Display(vtMissing);
  return S_OK;
}

HRESULT CExplorerService::SetSelectedTimeSlot(_AppointmentItem* pAppt) {
  CAutoFunTrace trace(u"CExplorerService::SetSelectedTimeSlot");
  if (!m_spExplorer || !pAppt) {
    return S_OK;
  }
  jvxwin::CComPtr<MAPIFolder> spFolder;
  m_spExplorer->get_CurrentFolder(&spFolder);
  jvxwin::CComPtr<IDispatch> spView;
  m_spExplorer->get_CurrentView(&spView);
  jvxwin::CComQIPtr<_CalendarView> spCalendar(spView.p);
  if (!spCalendar) {
    return S_OK;
  }
  DATE dtStart = 0;
  DATE dtEnd = 0;
  // Both times must be readable before either is written, so the item never gets a start without
  // its matching end.
  if (SUCCEEDED(spCalendar->get_SelectedStartTime(&dtStart)) &&
      SUCCEEDED(spCalendar->get_SelectedEndTime(&dtEnd))) {
    pAppt->put_Start(dtStart);
    pAppt->put_End(dtEnd);
  }
  return S_OK;
}

STDMETHODIMP CExplorerService::Refresh() {
  if (g_pOutlookConnector) {
    g_pOutlookConnector->UpdateUI();
  }
  return S_OK;
}

}  // namespace calbridge
