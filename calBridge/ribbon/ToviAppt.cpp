/*
 * Runs the ribbon group of one appointment window from a single status number: 0 hides the group,
 * 1 offers Add, 2 offers Setting and Cancel. Advise hands the appointment service to both
 * schedulers and picks the first status. Clicks, pre-commands and deletion then go to a scheduler,
 * and the successful ones that change the meeting's state call UpdateStatus, which rewrites the
 * button table and refreshes the ribbon. OnGetVisible answers from that table. Clicks,
 * pre-commands, commit and delete need the service, so they do nothing before Advise and after
 * UnAdvise.
 */
#include "ribbon/ToviAppt.h"

#include <win/oleauto.h>
#include <win/window.h>

#include "bridge/ToviSchedulerProxy.h"
#include "common/AutoFunTrace.h"
#include "common/WLog.h"
#include "global/GlobalInfo.h"
#include "global/JsonRead.h"

using W = Jvx::CStringT<char16_t>;
using jvxwin::CComObject;
using jvxwin::CComPtr;
using jvxwin::CComQIPtr;

namespace calbridge {
namespace {

// Length of the prefix that GetControlId cuts from a ribbon id.
constexpr size_t kControlPrefix = 8;

bool Is(const W& strText, const char16_t* szName) {
  return strText.CompareNoCase(szName) == 0;
}

// EnumChildWindows callback that puts the focus on the first child of the wanted class. If the
// class name can't be read, n is 0 and the empty name matches nothing. Returning FALSE ends the
// enumeration, so later matches don't take the focus away again.
BOOL CALLBACK FocusAfxChild(HWND hWnd, LPARAM lParam) {
  char16_t szClass[260] = {};
  const int n = GetClassNameW(hWnd, szClass, 260);
  W strClass(szClass, n > 0 ? static_cast<size_t>(n) : 0);
  W strWanted(u"AfxWndA");
  strClass.MakeLower();
  strWanted.MakeLower();
  if (strClass == strWanted) {
    SetFocus(hWnd);
    *reinterpret_cast<bool*>(lParam) = true;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

CToviAppt::CToviAppt() = default;

CToviAppt::~CToviAppt() {
  // The raw pointer owns the one reference taken in Advise. The cast names the interface that
  // AddRef went through.
  if (m_pScheduler) {
    static_cast<IToviSchedulerProxy*>(m_pScheduler)->Release();
    m_pScheduler = nullptr;
  }
}

// An id of nine or more characters loses its first eight, so "12345678Add" gives "Add". A shorter
// id, or one of exactly eight, comes back whole, so a bare "Add" works too.
W CToviAppt::GetControlId(const W& strId) {
  return strId.GetLength() > kControlPrefix ? W(strId.substr(kControlPrefix)) : strId;
}

// May run again on the same object: the scheduler is created once and then initialised anew with
// each service. A null service, or one without the interface, leaves m_spApptService null and
// still returns S_OK.
STDMETHODIMP CToviAppt::Advise(IDispatch* pService) {
  CAutoFunTrace trace(u"CToviAppt::Advise");
  CComPtr<IAppointmentService> spService;
  if (pService) {
    pService->QueryInterface(JVX_UUIDOF(IAppointmentService), reinterpret_cast<void**>(&spService));
  }
  m_spApptService = spService;
  if (!m_pScheduler) {
    CComObject<CToviSchedulerProxy>* p = nullptr;
    if (SUCCEEDED(CComObject<CToviSchedulerProxy>::CreateInstance(&p)) && p) {
      static_cast<IToviSchedulerProxy*>(p)->AddRef();
      m_pScheduler = p;
    }
  }
  if (m_pScheduler) {
    m_pScheduler->Init(m_spApptService);
  }
  m_PACScheduler.Init(m_spApptService);
  // Must precede UpdateStatus, because WritePacStates reads this flag in status 1.
  m_bOwnerIsScheduleForHost = IsOwnerScheduleForHost();
  // Status 1 also covers a scheduler that could not be created. The ignore test comes first, so an
  // ignored appointment gets status 0 even if it has a meeting key.
  int32_t nStatus = 1;
  if (m_pScheduler && m_pScheduler->IsIgnoreCase()) {
    nStatus = 0;
  } else if (m_pScheduler && m_pScheduler->HasMeetingKey()) {
    nStatus = 2;
  }
  UpdateStatus(nStatus);
  return S_OK;
}

// Both schedulers are uninitialised before the service is released. The scheduler object itself
// stays for a later Advise and goes in the destructor.
STDMETHODIMP CToviAppt::UnAdvise() {
  CAutoFunTrace trace(u"CToviAppt::UnAdvise");
  if (m_pScheduler) {
    m_pScheduler->Uninit();
  }
  m_PACScheduler.Uninit();
  m_spApptService.Release();
  return S_OK;
}

bool CToviAppt::IsOwnerScheduleForHost() {
  CAutoFunTrace trace(u"CToviAppt::IsOwnerScheduleForHost");
  if (!m_spApptService) {
    return false;
  }
  BSTR bstr = nullptr;
  m_spApptService->get_Owner(&bstr);
  const W strOwner(bstr ? bstr : u"");
  // The string from get_Owner belongs to the caller. strOwner already holds a copy, and
  // SysFreeString accepts null.
  SysFreeString(bstr);
  if (strOwner.IsEmpty() || !g_Global) {
    return false;
  }
  CUserProfile* pProfile = g_Global->GetUserProfile(W());
  SBossRecord record;
  return pProfile && pProfile->FindBossByAddresses(strOwner, record);
}

// The one place where the status changes; table and ribbon follow in the same call. An unknown
// number is stored but leaves the fixed entries as they were.
void CToviAppt::UpdateStatus(int32_t nStatus) {
  CAutoFunTrace trace(u"CToviAppt::UpdateStatus");
  m_nStatus = nStatus;
  if (!m_jsonCtrlState.isObject()) {
    m_jsonCtrlState = Json::Value(Json::objectValue);
  }
  Json::Value& s = m_jsonCtrlState;
  switch (nStatus) {
    case 0:
      s["Group"] = false;
      s["Add"] = false;
      s["Setting"] = false;
      s["Cancel"] = false;
      break;
    case 1:
      s["Group"] = true;
      s["Add"] = true;
      s["Setting"] = false;
      s["Cancel"] = false;
      break;
    case 2:
      s["Group"] = true;
      s["Add"] = false;
      s["Setting"] = true;
      s["Cancel"] = true;
      s["PAC"] = false;
      break;
    default:
      break;
  }
  // Must come after m_nStatus is set and before the refresh, so that the ribbon finds the finished
  // table.
  WritePacStates();
  CComQIPtr<IRibbonCtrlService> spRibbon(m_spApptService);
  if (spRibbon) {
    spRibbon->Refresh();
  }
}

void CToviAppt::WritePacStates() {
  // Statuses 0 and 1 follow the accounts; status 2 keeps what it wrote.
  if ((m_nStatus != 0 && m_nStatus != 1) || !g_Global || !m_jsonCtrlState.isObject()) {
    return;
  }
  const bool bA1 = g_Global->HasPacAccount(0);
  const bool bA2 = g_Global->HasPacAccount(1);
  // In status 1 an owner found among the user's boss records hides the audio entries. With only
  // account 0 known, pac1 and PAC become false for such an owner and true for another; pac2 is
  // false either way.
  const bool bS = m_nStatus == 1 && m_bOwnerIsScheduleForHost;
  Json::Value& s = m_jsonCtrlState;
  s["pac1"] = bA1 && !bS;
  s["pac2"] = bA2 && !bS;
  s["PAC"] = (bA1 || bA2) && !bS;
}

STDMETHODIMP CToviAppt::OnGetVisible(BSTR bstrControlId, VARIANT_BOOL* pbVisible) {
  CAutoFunTrace trace(u"CToviAppt::OnGetVisible");
  if (!pbVisible) {
    return E_INVALIDARG;
  }
  const std::string strName = json::Utf8(GetControlId(W(bstrControlId ? bstrControlId : u"")));
  // Accounts learnt after the window opened (a first session's first commit) show at the next
  // query; nothing is redrawn from inside it.
  if (strName == "pac1" || strName == "pac2" || strName == "PAC") {
    WritePacStates();
  }
  // Starts as hidden, so a name for which ReadBool stores nothing is not shown. The table's keys
  // are case-sensitive, unlike the command names in OnDefaultAction.
  bool bVisible = false;
  json::ReadBool(m_jsonCtrlState, strName.c_str(), bVisible);
  *pbVisible = bVisible ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Failures inside a command are not reported to the ribbon: the handler returns S_OK and the
// status simply stays unchanged.
STDMETHODIMP CToviAppt::OnDefaultAction(BSTR bstrControlId) {
  CAutoFunTrace trace(u"CToviAppt::OnDefaultAction");
  if (!m_spApptService) {
    return S_OK;
  }
  // The scheduler may run modal windows in which this object is unadvised.
  CComPtr<IUnknown> spSelf(static_cast<IToviAppt*>(this));
  const W strCommand = GetControlId(W(bstrControlId ? bstrControlId : u""));
  if (Is(strCommand, u"add")) {
    if (m_pScheduler) {
      FocusAfxChildWindow();
      // The buttons switch to Setting and Cancel only once the meeting is attached.
      if (SUCCEEDED(m_pScheduler->OnAttach(0))) {
        UpdateStatus(2);
      }
    }
  } else if (Is(strCommand, u"pac1") || Is(strCommand, u"pacDefault")) {
    m_PACScheduler.OnAttach(0);
  } else if (Is(strCommand, u"pac2")) {
    m_PACScheduler.OnAttach(1);
  } else if (Is(strCommand, u"cancel")) {
    if (m_pScheduler && m_nStatus == 2 && SUCCEEDED(m_pScheduler->OnDetach())) {
      UpdateStatus(1);
    }
  } else if (Is(strCommand, u"setting")) {
    if (m_pScheduler && m_nStatus == 2) {
      FocusAfxChildWindow();
      m_pScheduler->OnChangeSetting();
    }
  }
  return S_OK;
}

STDMETHODIMP CToviAppt::ExecutePreCommand(BSTR bstrCommand) {
  CAutoFunTrace trace(u"CToviAppt::ExecutePreCommand");
  const W strCommand(bstrCommand ? bstrCommand : u"");
  if (!m_spApptService || strCommand.IsEmpty()) {
    return S_OK;
  }
  // Keeps this object alive until the command returns, since UpdateStatus still touches members
  // after the scheduler call.
  CComPtr<IUnknown> spSelf(static_cast<IToviAppt*>(this));
  HRESULT hr = S_OK;
  if (Is(strCommand, u"toToviMeeting")) {
    if (m_pScheduler) {
      hr = m_pScheduler->ExecutePreCommand(W(u"toToviMeeting"));
      // Stricter than SUCCEEDED: another success code, such as S_FALSE, goes back to the caller
      // without moving the window to status 2.
      if (hr == S_OK) {
        UpdateStatus(2);
      }
    }
  } else if (Is(strCommand, u"SchedulePAC1")) {
    m_PACScheduler.OnAttach(0);
  } else if (Is(strCommand, u"SchedulePAC2")) {
    m_PACScheduler.OnAttach(1);
  } else if (Is(strCommand, u"updateToviMeeting")) {
    if (m_pScheduler) {
      hr = m_pScheduler->ExecutePreCommand(W(u"updateToviMeeting"));
    }
  } else if (Is(strCommand, u"OutlookSavingOrSending")) {
    if (m_pScheduler) {
      hr = m_pScheduler->ExecutePreCommand(W(u"OutlookSavingOrSending"));
    }
  } else if (Is(strCommand, u"OutlookCancellation")) {
    if (m_pScheduler && m_nStatus == 2) {
      hr = m_pScheduler->ExecutePreCommand(W(u"OutlookCancellation"));
    }
  }
  return hr;
}

STDMETHODIMP CToviAppt::OnCommit() {
  CAutoFunTrace trace(u"CToviAppt::OnCommit");
  if (m_spApptService && m_nStatus == 2 && m_pScheduler) {
    return m_pScheduler->OnCommit();
  }
  return S_OK;
}

// Deleting the appointment detaches its meeting, as Cancel does, but here the scheduler's result
// is returned to the caller.
STDMETHODIMP CToviAppt::OnDelete() {
  CAutoFunTrace trace(u"CToviAppt::OnDelete");
  if (m_spApptService && m_nStatus == 2 && m_pScheduler) {
    const HRESULT hr = m_pScheduler->OnDetach();
    if (SUCCEEDED(hr)) {
      UpdateStatus(1);
    }
    return hr;
  }
  return S_OK;
}

void CToviAppt::FocusAfxChildWindow() {
  CAutoFunTrace trace(u"CToviAppt::FocusAfxChildWindow");
  bool bFound = false;
  // GetActiveWindow looks only at windows of the calling thread. EnumChildWindows also descends
  // into children of children.
  EnumChildWindows(GetActiveWindow(), FocusAfxChild, reinterpret_cast<LPARAM>(&bFound));
}

}  // namespace calbridge
