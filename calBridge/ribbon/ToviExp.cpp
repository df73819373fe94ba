/*
 * Carries out the meeting commands of one explorer window's ribbon and decides which of them show.
 * Advise takes the window's service and obtains the instant-meeting object from planDesk64.dll;
 * UnAdvise lets go of both. OnDefaultAction strips the id's prefix and sends scheduling to the
 * service, instant meetings and About to that object, and the update check to the global state.
 * OnGetVisible strips the prefix too and leaves the decision to IsVisible, which looks at
 * accounts, registry values and client capabilities. A command whose target is null has no effect,
 * and the click still returns S_OK.
 */
#include "ribbon/ToviExp.h"

#include <win/folders.h>
#include <win/nls.h>
#include <win/registry.h>
#include <win/timezone.h>
#include <win/window.h>

#include "bridge/ToviUserProfileProxy.h"
#include "common/AutoFunTrace.h"
#include "common/ClientRequests.h"
#include "common/PathApi.h"
#include "common/RegSettings.h"
#include "common/ShellOpen.h"
#include "common/WLog.h"
#include "global/GlobalInfo.h"

namespace calbridge {

namespace {

typedef Jvx::CStringT<char16_t> W;

constexpr size_t kIdPrefixLength = 8;
constexpr const char16_t* kPluginKey = u"SOFTWARE\\Tovi\\OutlookPlugin";
// One bit of the capability mask; HasGroupSharing tests it with AND, so other bits don't matter.
constexpr uint64_t kGroupSharingCapability = 0x100;
constexpr int32_t kCallTypeVideo = 3;
constexpr int32_t kCallTypeSharing = 4;

// Ordinal comparison that ignores case, so the user's locale can't change which command matches.
// Both lengths are -1, meaning null-terminated strings.
bool Is(const W& strCommand, const char16_t* sz) {
  return CompareStringOrdinal(strCommand.c_str(), -1, sz, -1, TRUE) == CSTR_EQUAL;
}

// The window handle widened to the integer type the instant-meeting interface takes; 0 if the
// calling thread has no active window.
int64_t ActiveWindow() {
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(GetActiveWindow()));
}

bool HasGroupSharing() {
  uint64_t nCaps = 0;
  // A return of 0 means the query succeeded; any other result counts as no sharing.
  return GetClientCapabilities(&nCaps) == 0 && (nCaps & kGroupSharingCapability) != 0;
}

}  // namespace

// Either hive is enough: machine 1 with user 0 is still disabled, so a user can't switch back on
// what the machine setting turned off. Both values start at 0, which means enabled.
bool IsInstantMeetingDisabled() {
  DWORD dwMachine = 0;
  DWORD dwUser = 0;
  RegReadDWORDAnyView(HKEY_LOCAL_MACHINE, kPluginKey, u"disableInstantMeeting", &dwMachine);
  RegReadDWORD(HKEY_CURRENT_USER, kPluginKey, u"disableInstantMeeting", &dwUser);
  return dwMachine != 0 || dwUser != 0;
}

// Returns an id of up to eight characters whole, whereas OnDefaultAction turns a shorter or
// equally long one into an empty command.
W CToviExp::GetControlId(const W& strId) {
  return strId.GetLength() > kIdPrefixLength ? W(strId.c_str() + kIdPrefixLength) : strId;
}

STDMETHODIMP CToviExp::Advise(IDispatch* pService) {
  CAutoFunTrace trace(u"CToviExp::Advise");
  // QueryInterface below writes straight into the raw pointer, so the old reference has to be
  // given up first.
  m_spExplorerService.Release();
  if (pService) {
    pService->QueryInterface(JVX_UUIDOF(IExplorerService),
                             reinterpret_cast<void**>(&m_spExplorerService.p));
  }
  // The result is ignored on purpose of the flow: without the object, Advise still succeeds and
  // scheduling still works.
  CreateInstantMeeting();
  return S_OK;
}

STDMETHODIMP CToviExp::UnAdvise() {
  CAutoFunTrace trace(u"CToviExp::UnAdvise");
  m_spExplorerService.Release();
  m_spInstantMeeting.Release();
  return S_OK;
}

// Looks for planDesk64.dll in the folder of the current module and asks it for the object. On
// failure the member stays released and the instant-meeting commands have no target.
HRESULT CToviExp::CreateInstantMeeting() {
  CAutoFunTrace trace(u"CToviExp::CreateInstantMeeting");
  m_spInstantMeeting.Release();
  char16_t szModule[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(GetCurrentModuleHandle(), szModule, MAX_PATH);
  // A length of MAX_PATH means the path was cut off, so it is dropped like a failed call.
  W strPath = n > 0 && n < MAX_PATH ? W(szModule) : W();
  CPathApi::RemoveFileSpec(strPath);
  strPath = PathJoin(strPath, W(u"planDesk64.dll"));
  // Only the module the global state loaded is used; it is not loaded here.
  HMODULE hPlanDesk = GetModuleHandleW(strPath.c_str());
  if (!hPlanDesk) {
    return E_FAIL;
  }
  return CreatePlanDeskObject(hPlanDesk, CLSID_ToviInstantMeeting, IID_IToviInstantMeeting,
                              reinterpret_cast<void**>(&m_spInstantMeeting.p));
}

STDMETHODIMP CToviExp::OnDefaultAction(BSTR bstrControlId) {
  CAutoFunTrace trace(u"CToviExp::OnDefaultAction");
  // The command follows the 8-character prefix; a shorter id names no command.
  const W strId = bstrControlId ? W(bstrControlId) : W();
  const W strCommand =
      strId.GetLength() >= kIdPrefixLength ? W(strId.c_str() + kIdPrefixLength) : W();
  // Logged before the match, so unknown commands leave a trace as well.
  CONSOLE_LOG(2) << u"Click on [" << strCommand << u"]";
  if (Is(strCommand, u"ScheduleMeeting") || Is(strCommand, u"ScheduleOnlineMeeting")) {
    if (m_spExplorerService) {
      m_spExplorerService->NewMeetingWindow(AUTO_SCHEDULE_ONLINE_MEETING);
    }
  } else if (Is(strCommand, u"SchedulePAC") || Is(strCommand, u"SchedulePAC1")) {
    if (m_spExplorerService) {
      m_spExplorerService->NewMeetingWindow(AUTO_SCHEDULE_PAC_1);
    }
  } else if (Is(strCommand, u"SchedulePAC2")) {
    if (m_spExplorerService) {
      m_spExplorerService->NewMeetingWindow(AUTO_SCHEDULE_PAC_2);
    }
  } else if (Is(strCommand, u"StartInstantMeeting") || Is(strCommand, u"StartVideoMeeting")) {
    if (m_spInstantMeeting) {
      m_spInstantMeeting->StartInstantMeeting(ActiveWindow(), kCallTypeVideo);
    }
  } else if (Is(strCommand, u"StartGroupSharing")) {
    if (m_spInstantMeeting) {
      m_spInstantMeeting->StartInstantMeeting(ActiveWindow(), kCallTypeSharing);
    }
  } else if (Is(strCommand, u"CheckForUpdate")) {
    CONSOLE_LOG(2) << u"[DIAGNOSIS] CheckForUpdate menu item clicked";
    if (g_Global) {
      CONSOLE_LOG(2) << u"[DIAGNOSIS] g_Global exists, calling LaunchCheckForUpdateProcess";
      g_Global->LaunchCheckForUpdateProcess(true, false);
      CONSOLE_LOG(2) << u"[DIAGNOSIS] LaunchCheckForUpdateProcess returned";
    } else {
      CONSOLE_LOG(0) << u"[DIAGNOSIS] g_Global is NULL, cannot launch update check";
    }
  } else if (Is(strCommand, u"OpenLogFolder")) {
    OpenLogFolder();
  } else if (Is(strCommand, u"About")) {
    CONSOLE_LOG(2) << u"[DIAGNOSIS] About menu item clicked";
    if (m_spInstantMeeting) {
      const int64_t hWnd = ActiveWindow();
      CONSOLE_LOG(2) << u"[DIAGNOSIS] m_spInstantMeeting exists, calling AboutPlugin with hwnd="
                     << hWnd;
      m_spInstantMeeting->AboutPlugin(hWnd);
      CONSOLE_LOG(2) << u"[DIAGNOSIS] AboutPlugin returned";
    } else {
      CONSOLE_LOG(0) << u"[DIAGNOSIS] m_spInstantMeeting is NULL, cannot show About dialog";
    }
  }
  return S_OK;
}

// Commands not named here are visible, so a new button shows unless a rule is added. The single
// SchedulePAC entry gives way to the numbered pair: with account 0 alone the single one shows,
// with accounts 0 and 1 only the pair.
bool CToviExp::IsVisible(const W& strCommand) const {
  if (Is(strCommand, u"SchedulePAC")) {
    return g_Global && g_Global->HasPacAccount(0) && !g_Global->HasPacAccount(1);
  }
  if (Is(strCommand, u"SchedulePAC1") || Is(strCommand, u"SchedulePAC2")) {
    return g_Global && g_Global->HasPacAccount(0) && g_Global->HasPacAccount(1);
  }
  if (Is(strCommand, u"StartInstantMeeting") || Is(strCommand, u"StartVideoMeeting") ||
      Is(strCommand, u"InstantMeetingGallery")) {
    return !IsInstantMeetingDisabled();
  }
  if (Is(strCommand, u"StartGroupSharing")) {
    // The registry test comes first, so a disabled feature never queries the client's
    // capabilities.
    return !IsInstantMeetingDisabled() && HasGroupSharing();
  }
  if (Is(strCommand, u"CheckForUpdate")) {
    return !IsInstantMeetingDisabled() && g_Global && g_Global->IsAutoUpdateEnabled();
  }
  if (Is(strCommand, u"OpenLogFolder")) {
    return false;
  }
  return true;
}

STDMETHODIMP CToviExp::OnGetVisible(BSTR bstrControlId, VARIANT_BOOL* pbVisible) {
  CAutoFunTrace trace(u"CToviExp::OnGetVisible");
  if (!pbVisible) {
    return S_OK;
  }
  const W strCommand = GetControlId(bstrControlId ? W(bstrControlId) : W());
  *pbVisible = IsVisible(strCommand) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Creates the "Tovi Plugin" folder under the roaming application data if needed and opens it.
void CToviExp::OpenLogFolder() {
  CAutoFunTrace trace(u"CToviExp::OpenLogFolder");
  PWSTR pszRoaming = nullptr;
  W strPath;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &pszRoaming)) &&
      pszRoaming) {
    strPath = pszRoaming;
  }
  // The buffer has to be freed whether or not the call succeeded; CoTaskMemFree accepts null.
  CoTaskMemFree(pszRoaming);
  if (strPath.IsEmpty() || strPath.GetLength() >= MAX_PATH) {
    return;
  }
  CreateFolderPath(strPath);
  strPath = PathJoin(strPath, W(u"Tovi Plugin"));
  CreateFolderPath(strPath);
  SYSTEMTIME st{};
  GetLocalTime(&st);
  W strFile;
  // Numbers are not padded: 2 March 2026 gives KOP-2026-3-2.log.
  strFile.Format(u"KOP-%d-%d-%d.log", st.wYear, st.wMonth, st.wDay);
  strPath = PathJoin(strPath, strFile);
  // Takes the file name off again, so the folder is opened and not the day's log.
  CPathApi::RemoveFileSpec(strPath);
  OpenByType(kOpenFolder, strPath);
}

}  // namespace calbridge
