/*
 * Runs a small mail client and answers the object model that its add-ins call. CCore holds the
 * store, one cached object for each folder and item in use, and the open windows; user actions and
 * COM calls both end in its methods. These announce a step by an event, stop if a handler cancels
 * it, change the state, and then fire the events that report it. Handlers may call back in at any
 * event, so flags are set and references held before firing. Times are UTC Unix seconds inside and
 * become zone time or DATE at the edges. Start comes first, and Stop takes everything down.
 */
#include "Engine.h"

#include <algorithm>
#include <cmath>

#include <win/nls.h>
#include <win/prefix.h>
#include <win/window.h>

#include "Addin.h"

namespace mailclient {

namespace {
// The engine CoreOf and InputWndProc look up. The constructor sets it, and Stop clears it unless a
// later engine has taken the place.
CCore* g_pCore = nullptr;
// Raised for each new engine, so the first one gets 1 and a generation of 0 matches none.
uint64_t g_nLastGeneration = 0;

SYSTEMTIME ToSystemTime(int64_t n) {
  // Unix seconds to a SYSTEMTIME through the file time.
  FILETIME ft;
  // File time counts units of 100 nanoseconds from 1601, hence the factor of ten million and the
  // shift to 1970.
  const uint64_t v = static_cast<uint64_t>(n * 10000000LL + 116444736000000000LL);
  ft.dwLowDateTime = static_cast<DWORD>(v & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  SYSTEMTIME st{};
  FileTimeToSystemTime(&ft, &st);
  return st;
}

// An impossible date gives 0, the same value as the start of 1970. Milliseconds are dropped.
int64_t FromSystemTime(const SYSTEMTIME& st) {
  FILETIME ft{};
  if (!SystemTimeToFileTime(&st, &ft)) {
    return 0;
  }
  const uint64_t v = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return (static_cast<int64_t>(v) - 116444736000000000LL) / 10000000LL;
}
}  // namespace

// Null once the engine with that generation has stopped or been replaced, so an object kept from
// an earlier engine never reaches a newer one.
CCore* CoreOf(uint64_t nGeneration) {
  return g_pCore && g_pCore->m_nGeneration == nGeneration ? g_pCore : nullptr;
}

// A DATE counts days, and 25569 is the first day of 1970: 25569.5 gives 43200. Rounding is needed
// because most seconds are no exact fraction of a day, and cutting off could lose one.
int64_t DateToUnix(DATE d) {
  return static_cast<int64_t>(std::llround((d - 25569.0) * 86400.0));
}

DATE UnixToDate(int64_t n) {
  return static_cast<double>(n) / 86400.0 + 25569.0;
}

// An empty key stands for the desktop's own zone. Any other key is compared without case against
// the zones the system lists; when none matches, the result is false and pInfo is left untouched.
bool FindZone(const std::u16string& strKey, TIME_ZONE_INFORMATION* pInfo) {
  DYNAMIC_TIME_ZONE_INFORMATION d{};
  if (strKey.empty()) {
    if (GetDynamicTimeZoneInformation(&d) == TIME_ZONE_ID_INVALID) {
      return false;
    }
  } else {
    bool bFound = false;
    for (DWORD i = 0; EnumDynamicTimeZoneInformation(i, &d) == ERROR_SUCCESS; ++i) {
      if (EqualNoCase(jvxwin::View(d.TimeZoneKeyName), strKey)) {
        bFound = true;
        break;
      }
    }
    if (!bFound) {
      return false;
    }
  }
  // The dynamic structure begins with the same members as the plain one, so copying its leading
  // part is enough.
  std::memcpy(pInfo, &d, sizeof(TIME_ZONE_INFORMATION));
  return true;
}

std::u16string DesktopZone() {
  DYNAMIC_TIME_ZONE_INFORMATION d{};
  if (GetDynamicTimeZoneInformation(&d) == TIME_ZONE_ID_INVALID) {
    return u"UTC";
  }
  return std::u16string(jvxwin::View(d.TimeZoneKeyName));
}

int64_t NowUtc() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  return FromSystemTime(now);
}

// The result is the zone's wall clock written as if it were UTC: one hour east, 0 becomes 3600. It
// must not be compared with real UTC values. An unknown zone or a failed conversion gives the
// input back.
int64_t UtcToZone(int64_t nUtc, const std::u16string& strZone) {
  TIME_ZONE_INFORMATION tz{};
  if (!FindZone(strZone, &tz)) {
    return nUtc;
  }
  const SYSTEMTIME utc = ToSystemTime(nUtc);
  SYSTEMTIME local{};
  if (!SystemTimeToTzSpecificLocalTime(&tz, &utc, &local)) {
    return nUtc;
  }
  return FromSystemTime(local);
}

// Takes the wall-clock seconds that UtcToZone gives and turns them back, 3600 into 0 for a zone
// one hour east, with the same fallback to the input.
int64_t ZoneToUtc(int64_t nLocal, const std::u16string& strZone) {
  TIME_ZONE_INFORMATION tz{};
  if (!FindZone(strZone, &tz)) {
    return nLocal;
  }
  const SYSTEMTIME local = ToSystemTime(nLocal);
  SYSTEMTIME utc{};
  if (!TzSpecificLocalTimeToSystemTime(&tz, &local, &utc)) {
    return nLocal;
  }
  return FromSystemTime(utc);
}

// Only A to Z change, so comparisons through EqualNoCase do not depend on the user's language;
// accented letters must match exactly.
std::u16string LowerAscii(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) {
    if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c - u'A' + u'a');
    }
  }
  return r;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  return LowerAscii(a) == LowerAscii(b);
}

std::string GuidText(const GUID& g) {
  // A GUID in braces takes 38 characters and a terminator, which fits the buffer.
  char16_t buf[40];
  StringFromGUID2(g, buf, 40);
  return jvxwin::Utf16ToUtf8(jvxwin::View(buf));
}

// ---------------------------------------------------------------------------------------------
// The engine.

CCore::CCore() : m_nGeneration(++g_nLastGeneration) {
  // The new engine is found by CoreOf from here on, before Start has run.
  g_pCore = this;
}

CCore::~CCore() {
  // Stop may already have been called; a second run finds the hook returned, the handles null and
  // the containers empty.
  Stop();
}

namespace {

// The window classes of the client: the explorer's (which other programs look for by its name),
// the inspector's, and the child that holds an inspector's editor.
constexpr const char16_t* kExplorerClass = u"rctrl_renwnd32";
constexpr const char16_t* kInspectorClass = u"mailclient_inspector";
constexpr const char16_t* kEditorClass = u"AfxWndA";
// The message-only window that takes the synthetic input off the queue.
constexpr const char16_t* kInputClass = u"mailclient_input";
// Only a wake-up: the keys themselves wait in m_queKeys, and the message carries no data.
constexpr UINT kKeyInputMessage = WM_APP + 0x51;

LRESULT CALLBACK InputWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == kKeyInputMessage) {
    // A message for a window that is not the current engine's is swallowed without touching that
    // engine's queue.
    if (g_pCore && g_pCore->m_hInputWnd == hWnd) {
      g_pCore->HandleQueuedInput();
    }
    return 0;
  }
  return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

void RegisterWindowClasses() {
  // The static initializer runs once in the process, however many engines and windows are made.
  static const bool bDone = [] {
    for (const char16_t* szClass : {kExplorerClass, kInspectorClass, kEditorClass}) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = szClass;
      RegisterClassExW(&wc);
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = InputWndProc;
    wc.lpszClassName = kInputClass;
    RegisterClassExW(&wc);
    return true;
  }();
  (void)bDone;
}

HWND MakeWindow(const char16_t* szClass, const char16_t* szTitle, HWND hParent) {
  RegisterWindowClasses();
  // The parent decides the kind of window: with one it is a child, without one a top-level window.
  const DWORD dwStyle = hParent ? (WS_CHILD | WS_VISIBLE) : (WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  return CreateWindowExW(0, szClass, szTitle, dwStyle, 0, 0, 800, 600, hParent, nullptr, nullptr,
                         nullptr);
}

}  // namespace

// False when the store does not load or one of the shared objects cannot be made. The key hook
// goes in last, when everything a shortcut needs is there.
bool CCore::Start(std::string* pError) {
  if (!m_store.Load(pError)) {
    return false;
  }
  m_spApp = New<CApplicationObj>();
  m_spNameSpace = New<CNameSpaceObj>();
  m_spExplorers = New<CExplorersObj>();
  m_spInspectors = New<CInspectorsObj>();
  m_spSession = New<CMapiSessionObj>();
  m_spTimeZones = New<CTimeZonesObj>();
  m_spLanguage = New<CLanguageSettingsObj>();
  if (!m_spApp || !m_spNameSpace || !m_spExplorers || !m_spInspectors || !m_spSession ||
      !m_spTimeZones || !m_spLanguage) {
    if (pError) {
      *pError = "out of memory";
    }
    return false;
  }
  for (const char* szName : {"Calendar", "Deleted Items", "Inbox"}) {
    Folder(szName);
  }
  OpenExplorer();
  RegisterWindowClasses();
  m_hInputWnd =
      CreateWindowExW(0, kInputClass, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  // The hook captures this engine and the one before it is kept, so Stop must put that back before
  // the engine goes away; the destructor sees to it.
  m_fnPrevKeyHook = jvxwin::SetKeyInputHook([this](const KEYBDINPUT& key) { QueueKeyInput(key); });
  m_bKeyHook = true;
  return true;
}

void CCore::Stop() {
  // Cleared before anything is torn down, so calls arriving meanwhile find no engine through
  // CoreOf. A newer engine's entry is left alone.
  if (g_pCore == this) {
    g_pCore = nullptr;
  }
  if (m_bKeyHook) {
    // The hook goes back before the queue is emptied, so no further key is added behind it.
    jvxwin::SetKeyInputHook(std::move(m_fnPrevKeyHook));
    m_bKeyHook = false;
  }
  m_queKeys.clear();
  if (m_hInputWnd) {
    DestroyWindow(m_hInputWnd);
    m_hInputWnd = nullptr;
  }
  // Items first unlink their children, then every cache goes.
  for (auto& [id, sp] : m_mapItems) {
    // An item can outlive Stop in a caller's hands and must not lead to an inspector released
    // below.
    sp->m_pInspector = nullptr;
  }
  // Windows go without the item and inspector Close events that CloseInspector would fire, and
  // nothing is saved.
  for (auto& sp : m_vecInspectors) {
    if (sp->m_hWnd) {
      DestroyWindow(sp->m_hWnd);
      sp->m_hWnd = sp->m_hEditorWnd = nullptr;
    }
  }
  for (auto& sp : m_vecExplorers) {
    if (sp->m_hWnd) {
      DestroyWindow(sp->m_hWnd);
      sp->m_hWnd = nullptr;
    }
  }
  m_vecInspectors.clear();
  m_vecExplorers.clear();
  m_mapOccurrences.clear();
  m_mapItems.clear();
  m_vecGone.clear();
  m_mapFolders.clear();
  m_spApp.Release();
  m_spNameSpace.Release();
  m_spExplorers.Release();
  m_spInspectors.Release();
  m_spSession.Release();
  m_spTimeZones.Release();
  m_spLanguage.Release();
}

// Event lines are written just before the event fires, so what a handler causes appears below the
// line of its event.
void CCore::Log(const std::string& strLine) {
  if (m_pOut) {
    *m_pOut << strLine << "\n";
  }
}

// Makes the folder on first use and then returns the same object, so sinks advised on its items
// stay connected. Any name is accepted. The pointer is borrowed from m_mapFolders.
CComObject<CFolderObj>* CCore::Folder(const std::string& strName) {
  auto it = m_mapFolders.find(strName);
  if (it != m_mapFolders.end()) {
    return it->second;
  }
  auto sp = New<CFolderObj>();
  if (!sp) {
    return nullptr;
  }
  sp->m_strName = strName;
  sp->m_spItems = New<CItemsObj>();
  if (sp->m_spItems) {
    sp->m_spItems->m_strFolder = strName;
  }
  // Deleted Items shows a calendar view too, since deleted appointments land there; every other
  // name gets a table view.
  if (strName == "Calendar" || strName == "Deleted Items") {
    if (auto v = New<CCalendarViewObj>()) {
      sp->m_spView = static_cast<IDispatch*>(static_cast<_CalendarView*>(v.p));
    }
  } else if (auto v = New<CTableViewObj>()) {
    sp->m_spView = static_cast<IDispatch*>(static_cast<View*>(v.p));
  }
  m_mapFolders[strName] = sp;
  return sp;
}

// One object stands for an id as long as it is cached, which keeps its unsaved edits and its
// sinks. The cache is asked first because a new appointment is in it without a store record. Null
// for an id known to neither.
CComObject<CAppointment>* CCore::ItemFor(int64_t nId) {
  auto it = m_mapItems.find(nId);
  if (it != m_mapItems.end()) {
    return it->second;
  }
  ApptData* pData = m_store.Find(nId);
  if (!pData) {
    return nullptr;
  }
  auto sp = New<CAppointment>();
  if (!sp) {
    return nullptr;
  }
  // The object works on a copy, so setting its fields does not change the store's record.
  sp->m_data = *pData;
  sp->m_bStored = true;
  m_mapItems[nId] = sp;
  return sp;
}

// The appointment exists only in m_mapItems until it is saved; the store has given it an id but
// holds no record. CloseInspector drops it again if its window closes while it is still unsaved.
CComPtr<CComObject<CAppointment>> CCore::NewAppointment() {
  auto sp = New<CAppointment>();
  if (!sp) {
    return nullptr;
  }
  ApptData& d = sp->m_data;
  d.nId = m_store.NewId();
  GUID g{};
  CoCreateGuid(&g);
  d.strGlobalId = GuidText(g);
  // The next full half hour, as the client proposes.
  const int64_t nNow = NowUtc();
  // The division drops the part of the half hour already gone: 5000 gives 5400, and 5400 itself
  // gives 7200, never the current moment.
  d.nStartUtc = (nNow / 1800 + 1) * 1800;
  d.nEndUtc = d.nStartUtc + 1800;
  d.strStartZone = DesktopZone();
  d.strEndZone = d.strStartZone;
  // Marked as changed from the start, so closing with olSave writes it even when nobody edited it.
  sp->m_bDirty = true;
  m_mapItems[d.nId] = sp;
  return sp;
}

CComObject<CAppointment>* CCore::NewMail(const std::u16string& strSubject) {
  ApptData d;
  d.nId = m_store.NewId();
  d.bMail = true;
  d.strFolder = "Inbox";
  d.strSubject = strSubject;
  d.nStartUtc = NowUtc();  // received
  d.nEndUtc = d.nStartUtc;
  m_store.Data().vecItems.push_back(d);
  if (!m_store.Save()) {
    // The record just added is taken out again, so the list in memory does not show a mail that
    // was not saved.
    m_store.Data().vecItems.pop_back();
    return nullptr;
  }
  CComObject<CAppointment>* p = ItemFor(d.nId);
  CComObject<CFolderObj>* pFolder = Folder("Inbox");
  if (p && pFolder && pFolder->m_spItems) {
    Log("event ItemAdd (Inbox)");
    FireEvent(pFolder->m_spItems->m_pEvents, DISPID_ITEMS_ITEMADD, {ArgDispatch(p->Dispatch())});
  }
  return p;
}

// Goes by the store's records and their order, so an appointment never saved is not listed. The
// pointers are borrowed from m_mapItems.
std::vector<CComObject<CAppointment>*> CCore::ItemsIn(const std::string& strFolder) {
  std::vector<CComObject<CAppointment>*> v;
  for (const ApptData& a : m_store.Data().vecItems) {
    if (a.strFolder == strFolder) {
      if (auto* p = ItemFor(a.nId)) {
        v.push_back(p);
      }
    }
  }
  return v;
}

// An item has at most one inspector, and asking again returns it. A new one has no window yet;
// OpenInspector makes that. Without bCreate the result may be null.
CComObject<CInspector>* CCore::InspectorFor(CAppointment* pItem, bool bCreate) {
  if (!pItem) {
    return nullptr;
  }
  if (pItem->m_pInspector) {
    for (auto& sp : m_vecInspectors) {
      if (sp.p == pItem->m_pInspector) {
        return sp;
      }
    }
  }
  if (!bCreate) {
    return nullptr;
  }
  auto sp = New<CInspector>();
  if (!sp) {
    return nullptr;
  }
  sp->m_spItem = static_cast<CComObject<CAppointment>*>(pItem);
  pItem->m_pInspector = sp;
  m_vecInspectors.push_back(sp);
  return sp;
}

// Shows the item's window, making the inspector if needed. The ribbon is asked for before
// NewInspector fires, and the item's Open event comes last because it can still refuse.
HRESULT CCore::OpenInspector(CAppointment* pItem) {
  CComObject<CInspector>* pInsp = InspectorFor(pItem, true);
  if (!pInsp) {
    return E_OUTOFMEMORY;
  }
  if (pInsp->m_bDisplayed) {
    return S_OK;  // already open: the window comes to the front
  }
  // A handler of the events below may close the inspector, which drops the engine's own reference.
  CComPtr<CComObject<CInspector>> hold(pInsp);
  // Set before the events, so a handler that displays the same inspector again returns at once
  // instead of starting over.
  pInsp->m_bDisplayed = true;
  m_nActiveItem = pItem->m_data.nId;
  const bool bMail = pItem->m_data.bMail;
  if (!pInsp->m_hWnd) {
    pInsp->m_hWnd = MakeWindow(kInspectorClass, bMail ? u"Message" : u"Appointment", nullptr);
    pInsp->m_hEditorWnd = pInsp->m_hWnd ? MakeWindow(kEditorClass, u"", pInsp->m_hWnd) : nullptr;
  }
  if (pInsp->m_hWnd) {
    SetActiveWindow(pInsp->m_hWnd);
  }
  if (m_pAddins) {
    m_pAddins->EnsureRibbon(bMail ? kRibbonIdMailRead : kRibbonIdAppointment);
  }
  Log("event NewInspector");
  FireEvent(m_spInspectors->m_pEvents, DISPID_NEWINSPECTOR,
            {ArgDispatch(static_cast<_Inspector*>(pInsp))});
  Log("event Open");
  if (pItem->FireCancelable(DISPID_ITEM_OPEN) != S_OK) {
    Log("Open cancelled");
    // A refused Open takes the normal way out, with its Close events, and the caller gets the
    // result of that close.
    return CloseInspector(pInsp, olDiscard);
  }
  return S_OK;
}

// Closes in two stages. The item's Close event and, for olSave, the save of a changed item come
// first, and a cancel or failure there leaves the window open. After that nothing can stop it: the
// window goes, the inspector's Close event fires and the links are cut.
HRESULT CCore::CloseInspector(CInspector* pInsp, OlInspectorClose nMode) {
  if (!pInsp || pInsp->m_bClosed) {
    return E_FAIL;
  }
  // Removing the entry at the end can drop the last reference while the caller is still inside the
  // inspector's own Close method.
  CComPtr<_Inspector> hold(pInsp);
  CComPtr<CComObject<CAppointment>> spItem = pInsp->m_spItem;
  if (spItem) {
    Log("event Close (item)");
    if (spItem->FireCancelable(DISPID_ITEM_CLOSE) != S_OK) {
      Log("Close cancelled");
      return E_ABORT;
    }
    // Every other mode closes without saving, and no question is asked.
    if (nMode == olSave && spItem->m_bDirty && !spItem->m_bDeleted) {
      const HRESULT hr = SaveItem(spItem);
      if (FAILED(hr)) {
        return hr;
      }
    }
  }
  // Set before the inspector's event, so a handler that closes it again gets E_FAIL and one that
  // asks for the editor gets none.
  pInsp->m_bClosed = true;
  pInsp->m_bDisplayed = false;
  if (pInsp->m_hWnd) {
    DestroyWindow(pInsp->m_hWnd);  // the editor's child goes with it
    pInsp->m_hWnd = pInsp->m_hEditorWnd = nullptr;
    if (CComObject<CExplorer>* pExp = ActiveExplorer(); pExp && pExp->m_hWnd) {
      SetActiveWindow(pExp->m_hWnd);
    }
  }
  Log("event Close (inspector)");
  FireEvent(pInsp->m_pEvents, DISPID_INSP_CLOSE);
  if (spItem) {
    spItem->m_pInspector = nullptr;
    if (!spItem->m_bStored && !spItem->m_bDeleted) {
      m_mapItems.erase(spItem->m_data.nId);  // a new item closed without saving is gone
    }
  }
  // Looked up by pointer only now, as handlers may have opened or closed other inspectors and
  // moved the entries.
  m_vecInspectors.erase(std::remove_if(m_vecInspectors.begin(), m_vecInspectors.end(),
                                       [&](const auto& sp) { return sp.p == pInsp; }),
                        m_vecInspectors.end());
  return S_OK;
}

// The newest explorer not yet closed. The flag has to be tested because one that is closing stays
// in the list while its Close event runs.
CComObject<CExplorer>* CCore::ActiveExplorer() {
  for (auto it = m_vecExplorers.rbegin(); it != m_vecExplorers.rend(); ++it) {
    if (!(*it)->m_bClosed) {
      return *it;
    }
  }
  return nullptr;
}

// A new explorer starts on the Calendar with nothing selected. It is in the list before
// NewExplorer fires, so a handler already finds it as the active one.
CComObject<CExplorer>* CCore::OpenExplorer() {
  auto sp = New<CExplorer>();
  if (!sp) {
    return nullptr;
  }
  sp->m_spFolder = Folder("Calendar");
  sp->m_spSelection = New<CSelectionObj>();
  sp->m_hWnd = MakeWindow(kExplorerClass, u"Calendar", nullptr);
  if (sp->m_hWnd) {
    SetActiveWindow(sp->m_hWnd);
  }
  m_vecExplorers.push_back(sp);
  if (m_pAddins) {
    m_pAddins->EnsureRibbon(kRibbonIdExplorer);
  }
  if (m_spExplorers) {
    Log("event NewExplorer");
    FireEvent(m_spExplorers->m_pEvents, DISPID_NEWEXPLORER,
              {ArgDispatch(static_cast<_Explorer*>(sp.p))});
  }
  return sp;
}

// Unlike an inspector, an explorer cannot be kept open by a handler. A second close gives E_FAIL,
// also from within the Close event.
HRESULT CCore::CloseExplorer(CExplorer* pExp) {
  if (!pExp || pExp->m_bClosed) {
    return E_FAIL;
  }
  CComPtr<_Explorer> hold(pExp);
  pExp->m_bClosed = true;
  if (pExp->m_hWnd) {
    DestroyWindow(pExp->m_hWnd);
    pExp->m_hWnd = nullptr;
  }
  Log("event Close (explorer)");
  FireEvent(pExp->m_pEvents, DISPID_EXP_CLOSE);
  m_vecExplorers.erase(std::remove_if(m_vecExplorers.begin(), m_vecExplorers.end(),
                                      [&](const auto& sp) { return sp.p == pExp; }),
                       m_vecExplorers.end());
  return S_OK;
}

// BeforeFolderSwitch comes while the old folder is still current and may cancel with E_ABORT,
// which changes nothing. The folder and the emptied selection are then both in place before the
// three reporting events, so each handler sees the final state.
HRESULT CCore::SwitchFolder(const std::string& strFolder) {
  CComObject<CExplorer>* pExp = ActiveExplorer();
  CComObject<CFolderObj>* pFolder = Folder(strFolder);
  if (!pExp || !pFolder) {
    return E_FAIL;
  }
  VARIANT_BOOL bCancel = VARIANT_FALSE;
  Log("event BeforeFolderSwitch");
  FireEvent(pExp->m_pEvents, DISPID_EXP_BEFOREFOLDERSWITCH,
            {ArgDispatch(static_cast<MAPIFolder*>(pFolder)), ArgBoolRef(&bCancel)});
  if (bCancel != VARIANT_FALSE) {
    Log("folder switch cancelled");
    return E_ABORT;
  }
  pExp->m_spFolder = pFolder;
  pExp->m_spSelection->m_vecItems.clear();
  Log("event FolderSwitch");
  FireEvent(pExp->m_pEvents, DISPID_EXP_FOLDERSWITCH);
  Log("event ViewSwitch");
  FireEvent(pExp->m_pEvents, DISPID_EXP_VIEWSWITCH);
  Log("event SelectionChange");
  FireEvent(pExp->m_pEvents, DISPID_EXP_SELECTIONCHANGE);
  return S_OK;
}

// All ids are resolved before the selection is touched, so one unknown id gives E_INVALIDARG and
// leaves the old selection without an event. An empty list clears the selection. Items need not
// lie in the folder shown.
HRESULT CCore::SelectItems(const std::vector<int64_t>& vecIds) {
  CComObject<CExplorer>* pExp = ActiveExplorer();
  if (!pExp) {
    return E_FAIL;
  }
  std::vector<CComPtr<IDispatch>> v;
  for (int64_t id : vecIds) {
    CComObject<CAppointment>* p = ItemFor(id);
    if (!p) {
      return E_INVALIDARG;
    }
    v.push_back(p->Dispatch());
  }
  pExp->m_spSelection->m_vecItems = std::move(v);
  Log("event SelectionChange");
  FireEvent(pExp->m_pEvents, DISPID_EXP_SELECTIONCHANGE);
  return S_OK;
}

// The meeting takes the marked slot when the Calendar is shown and the slot is not empty;
// otherwise it keeps the half hour NewAppointment proposed.
HRESULT CCore::NewMeetingFromShortcut() {
  CComPtr<CComObject<CAppointment>> sp = NewAppointment();
  if (!sp) {
    return E_OUTOFMEMORY;
  }
  sp->m_data.nMeetingStatus = olMeeting;
  CComObject<CExplorer>* pExp = ActiveExplorer();
  if (pExp && pExp->m_spFolder && pExp->m_spFolder->m_strName == "Calendar" &&
      m_nSlotEnd > m_nSlotStart) {
    sp->m_data.nStartUtc = m_nSlotStart;
    sp->m_data.nEndUtc = m_nSlotEnd;
  }
  Log("new meeting request " + std::to_string(sp->m_data.nId));
  return OpenInspector(sp);
}

// Queuing lets the program that sent the key go on before a shortcut opens windows and fires
// events.
void CCore::QueueKeyInput(const KEYBDINPUT& key) {
  m_queKeys.push_back(key);
  // Without its window (it could not be made) the input is handled at once.
  if (!m_hInputWnd || !PostMessageW(m_hInputWnd, kKeyInputMessage, 0, 0)) {
    HandleQueuedInput();
  }
}

void CCore::HandleQueuedInput() {
  // A key may open a window whose handlers send further input: each event is taken off first.
  while (!m_queKeys.empty()) {
    const KEYBDINPUT key = m_queKeys.front();
    m_queKeys.pop_front();
    OnKeyInput(key);
  }
  if (m_hInputWnd) {
    MSG msg;
    // Each key posted its own message, but one pass empties the queue: after three quick keys the
    // first message handles all three, and the other two are removed here.
    while (PeekMessageW(&msg, m_hInputWnd, kKeyInputMessage, kKeyInputMessage, PM_REMOVE)) {
    }
  }
}

// Single events do not say which other keys are held, so m_setKeysDown remembers them. Control
// down, Shift down, then Q down starts a meeting; a key coming up is only forgotten. Control and
// Shift count in their general, left and right codes.
void CCore::OnKeyInput(const KEYBDINPUT& key) {
  if (key.dwFlags & KEYEVENTF_KEYUP) {
    m_setKeysDown.erase(key.wVk);
    return;
  }
  m_setKeysDown.insert(key.wVk);
  const bool bCtrl = m_setKeysDown.count(VK_CONTROL) || m_setKeysDown.count(VK_LCONTROL) ||
                     m_setKeysDown.count(VK_RCONTROL);
  const bool bShift = m_setKeysDown.count(VK_SHIFT) || m_setKeysDown.count(VK_LSHIFT) ||
                      m_setKeysDown.count(VK_RSHIFT);
  const bool bAlt = m_setKeysDown.count(VK_MENU) != 0;
  if (key.wVk == 'Q' && bCtrl && bShift && !bAlt) {
    Log("shortcut Ctrl+Shift+Q");
    NewMeetingFromShortcut();
  }
}

// Writes the item whether it is changed or not; the caller decides that. A cancelled Write gives
// E_ABORT before anything is stored, and AfterWrite fires only after Persist has succeeded.
HRESULT CCore::SaveItem(CAppointment* pItem) {
  if (!pItem || pItem->m_bDeleted) {
    return E_FAIL;
  }
  CComPtr<_AppointmentItem> hold(pItem);
  Log("event Write");
  if (pItem->FireCancelable(DISPID_ITEM_WRITE) != S_OK) {
    Log("Write cancelled");
    return E_ABORT;
  }
  const HRESULT hr = pItem->Persist();
  if (FAILED(hr)) {
    return hr;
  }
  Log("event AfterWrite");
  FireEvent(pItem->m_pEvents, DISPID_ITEM_AFTERWRITE);
  return S_OK;
}

// Asks the application's ItemSend first and the item's own Send second; either can cancel with
// E_ABORT. Sending itself consists of the bSent flag and a save, which fires the Write events too.
HRESULT CCore::SendItem(CAppointment* pItem) {
  if (!pItem || pItem->m_bDeleted) {
    return E_FAIL;
  }
  CComPtr<_AppointmentItem> hold(pItem);
  VARIANT_BOOL bCancel = VARIANT_FALSE;
  Log("event ItemSend (application)");
  FireEvent(m_spApp->m_pEvents, DISPID_APP_ITEMSEND,
            {ArgDispatch(pItem->Dispatch()), ArgBoolRef(&bCancel)});
  if (bCancel != VARIANT_FALSE) {
    Log("Send cancelled");
    return E_ABORT;
  }
  Log("event Send");
  if (pItem->FireCancelable(DISPID_ITEM_SEND) != S_OK) {
    Log("Send cancelled");
    return E_ABORT;
  }
  // Set before the save so that the stored record carries it, and taken back if the save is
  // cancelled or fails, so the item can be sent again.
  pItem->m_data.bSent = true;
  const HRESULT hr = SaveItem(pItem);
  if (FAILED(hr)) {
    pItem->m_data.bSent = false;
    return hr;
  }
  if (pItem->m_pInspector) {
    // The result is not looked at: the item is sent even when a Close handler keeps its window
    // open.
    CloseInspector(pItem->m_pInspector, olDiscard);  // a sent request's window closes
  }
  return S_OK;
}

// BeforeDelete can cancel, then a meeting with attendees is sent as cancelled, then the window
// closes. Only after that does the store change: a record moves to Deleted Items, or is removed
// for good when it was there already.
HRESULT CCore::DeleteItem(CAppointment* pItem) {
  if (!pItem || pItem->m_bDeleted) {
    return E_FAIL;
  }
  CComPtr<_AppointmentItem> hold(pItem);
  VARIANT_BOOL bCancel = VARIANT_FALSE;
  Log("event BeforeDelete");
  FireEvent(pItem->m_pEvents, DISPID_ITEM_BEFOREDELETE,
            {ArgDispatch(pItem->Dispatch()), ArgBoolRef(&bCancel)});
  if (bCancel != VARIANT_FALSE) {
    Log("Delete cancelled");
    return E_ABORT;
  }
  // The organizer's meeting with attendees goes with its cancellation to them: the item becomes
  // cancelled and is sent, with its save; a cancel or failure there keeps the item as it was.
  const bool bAttendees =
      std::any_of(pItem->m_data.vecRecipients.begin(), pItem->m_data.vecRecipients.end(),
                  [](const RecipientData& r) { return r.nType != olOrganizer; });
  if (pItem->m_data.nMeetingStatus == olMeeting && bAttendees) {
    Log("cancellation to the attendees");
    // The status has to change before the send, whose save writes it, and goes back if the send
    // does not succeed.
    pItem->put_MeetingStatus(olMeetingCanceled);
    const HRESULT hrSend = SendItem(pItem);
    if (FAILED(hrSend)) {
      pItem->put_MeetingStatus(olMeeting);
      Log("Delete cancelled");
      return hrSend;
    }
  }
  if (pItem->m_pInspector) {
    CloseInspector(pItem->m_pInspector, olDiscard);
  }
  // A never saved item has no record to move, so dropping it from the cache completes the
  // deletion, with no ItemAdd event.
  if (!pItem->m_bStored) {
    pItem->m_bDeleted = true;
    m_mapItems.erase(pItem->m_data.nId);
    return S_OK;
  }
  const bool bPermanent = pItem->m_data.strFolder == "Deleted Items";
  // The store record moves (or goes, from Deleted Items); the old object stays behind, and the
  // item in Deleted Items is a new object.
  auto& items = m_store.Data().vecItems;
  // Searched for only now, because handlers of the events above may have added or removed records,
  // which would spoil an earlier position.
  auto it = std::find_if(items.begin(), items.end(),
                         [&](const ApptData& a) { return a.nId == pItem->m_data.nId; });
  if (it == items.end()) {
    return E_FAIL;
  }
  // From here SaveItem, SendItem and DeleteItem refuse the old object, which a caller may still
  // hold.
  pItem->m_bDeleted = true;
  m_vecGone.push_back(static_cast<CComObject<CAppointment>*>(pItem));
  // Without this ItemFor would find the old, deleted object under the same id instead of making
  // one from the moved record.
  m_mapItems.erase(pItem->m_data.nId);
  if (bPermanent) {
    items.erase(it);
    return m_store.Save() ? S_OK : E_FAIL;
  }
  it->strFolder = "Deleted Items";
  if (!m_store.Save()) {
    return E_FAIL;
  }
  CComObject<CAppointment>* pMoved = ItemFor(it->nId);
  CComObject<CFolderObj>* pFolder = Folder("Deleted Items");
  if (pMoved && pFolder && pFolder->m_spItems) {
    Log("event ItemAdd (Deleted Items)");
    FireEvent(pFolder->m_spItems->m_pEvents, DISPID_ITEMS_ITEMADD,
              {ArgDispatch(pMoved->Dispatch())});
  }
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Application, name space, collections of windows.

HRESULT CApplicationObj::FinalConstruct() {
  // The FireEvent calls of the engine take their sinks from this point; the other event sources
  // set theirs up the same way.
  m_pEvents = AddConnectionPoint(DIID_ApplicationEvents_11);
  return S_OK;
}

STDMETHODIMP CApplicationObj::get_Version(BSTR* p) {
  MC_CORE_OR_FAIL();
  return RetBstr(p, pCore->m_strVersion);
}

STDMETHODIMP CApplicationObj::get_Explorers(_Explorers** pp) {
  MC_CORE_OR_FAIL();
  return RetItf(pp, pCore->m_spExplorers.p);
}

STDMETHODIMP CApplicationObj::get_Inspectors(_Inspectors** pp) {
  MC_CORE_OR_FAIL();
  return RetItf(pp, pCore->m_spInspectors.p);
}

STDMETHODIMP CApplicationObj::ActiveExplorer(_Explorer** pp) {
  MC_CORE_OR_FAIL();
  // With no open explorer the call still succeeds and gives null, so callers must test the
  // pointer.
  return RetItf(pp, pCore->ActiveExplorer());
}

STDMETHODIMP CApplicationObj::ActiveInspector(_Inspector** pp) {
  MC_CORE_OR_FAIL();
  // The inspector made last, whether or not it has been displayed.
  CInspector* p = pCore->m_vecInspectors.empty() ? nullptr : pCore->m_vecInspectors.back().p;
  return RetItf(pp, p);
}

STDMETHODIMP CApplicationObj::get_Session(_NameSpace** pp) {
  MC_CORE_OR_FAIL();
  return RetItf(pp, pCore->m_spNameSpace.p);
}

STDMETHODIMP CApplicationObj::GetNamespace(BSTR Type, _NameSpace** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  // "MAPI" in any case is the one name accepted, and it leads to the same object as get_Session.
  if (!EqualNoCase(Str(Type), u"MAPI")) {
    return E_INVALIDARG;
  }
  return get_Session(pp);
}

STDMETHODIMP CApplicationObj::get_LanguageSettings(LanguageSettings** pp) {
  MC_CORE_OR_FAIL();
  return RetItf(pp, pCore->m_spLanguage.p);
}

STDMETHODIMP CApplicationObj::get_TimeZones(TimeZones** pp) {
  MC_CORE_OR_FAIL();
  return RetItf(pp, pCore->m_spTimeZones.p);
}

// Gives a new, unsaved appointment without a window; nothing reaches the store until it is saved.
STDMETHODIMP CApplicationObj::CreateItem(OlItemType ItemType, IDispatch** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  if (ItemType != olAppointmentItem) {
    return E_NOTIMPL;  // only the calendar is kept here
  }
  // From here to MC_CATCH a C++ exception becomes an HRESULT, since none may cross a COM call.
  MC_TRY
  CComPtr<CComObject<CAppointment>> sp = pCore->NewAppointment();
  if (!sp) {
    return E_OUTOFMEMORY;
  }
  return RetItf(pp, static_cast<_AppointmentItem*>(sp.p));
  MC_CATCH
}

STDMETHODIMP CNameSpaceObj::get_Application(_Application** pp) {
  MC_CORE_OR_FAIL();
  return RetItf(pp, pCore->m_spApp.p);
}

STDMETHODIMP CNameSpaceObj::get_MAPIOBJECT(IUnknown** pp) {
  MC_CORE_OR_FAIL();
  return RetItf(pp, static_cast<IMAPISession*>(pCore->m_spSession.p));
}

STDMETHODIMP CNameSpaceObj::GetDefaultFolder(OlDefaultFolders FolderType, MAPIFolder** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  MC_TRY
  switch (FolderType) {
    case olFolderCalendar:
      return RetItf(pp, pCore->Folder("Calendar"));
    case olFolderDeletedItems:
      return RetItf(pp, pCore->Folder("Deleted Items"));
    case olFolderInbox:
      return RetItf(pp, pCore->Folder("Inbox"));
    default:
      return E_INVALIDARG;
  }
  MC_CATCH
}

STDMETHODIMP CNameSpaceObj::get_CurrentUser(Recipient** pp) {
  if (pp) {
    *pp = nullptr;
  }
  return E_NOTIMPL;
}

HRESULT CExplorersObj::FinalConstruct() {
  m_pEvents = AddConnectionPoint(DIID_ExplorersEvents);
  return S_OK;
}

STDMETHODIMP CExplorersObj::get_Count(LONG* p) {
  if (!p) {
    return E_POINTER;
  }
  MC_CORE_OR_FAIL();
  *p = static_cast<LONG>(pCore->m_vecExplorers.size());
  return S_OK;
}

// Positions count from 1. IndexOf gives -1 for a value that is no number, so that ends in
// DISP_E_BADINDEX like 0 or a position past the end.
STDMETHODIMP CExplorersObj::Item(VARIANT Index, _Explorer** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  const LONG n = IndexOf(Index);
  if (n < 1 || n > static_cast<LONG>(pCore->m_vecExplorers.size())) {
    return DISP_E_BADINDEX;
  }
  return RetItf(pp, pCore->m_vecExplorers[static_cast<size_t>(n - 1)].p);
}

HRESULT CInspectorsObj::FinalConstruct() {
  m_pEvents = AddConnectionPoint(DIID_InspectorsEvents);
  return S_OK;
}

STDMETHODIMP CInspectorsObj::get_Count(LONG* p) {
  if (!p) {
    return E_POINTER;
  }
  MC_CORE_OR_FAIL();
  *p = static_cast<LONG>(pCore->m_vecInspectors.size());
  return S_OK;
}

STDMETHODIMP CInspectorsObj::Item(VARIANT Index, _Inspector** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  const LONG n = IndexOf(Index);
  if (n < 1 || n > static_cast<LONG>(pCore->m_vecInspectors.size())) {
    return DISP_E_BADINDEX;
  }
  return RetItf(pp, pCore->m_vecInspectors[static_cast<size_t>(n - 1)].p);
}

// Returns the item's inspector, new or existing, without showing it; Display opens the window and
// fires the events.
STDMETHODIMP CInspectorsObj::Add(IDispatch* Item, _Inspector** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  CComQIPtr<_AppointmentItem> spItem(Item);
  if (!spItem) {
    return E_INVALIDARG;
  }
  MC_TRY
  return RetItf(pp, pCore->InspectorFor(static_cast<CAppointment*>(spItem.p), true));
  MC_CATCH
}

// ---------------------------------------------------------------------------------------------
// Explorer, folders, views.

HRESULT CExplorer::FinalConstruct() {
  m_pEvents = AddConnectionPoint(DIID_ExplorerEvents_10);
  return S_OK;
}

STDMETHODIMP CExplorer::get_Application(_Application** pp) {
  MC_CORE_OR_FAIL();
  return RetItf(pp, pCore->m_spApp.p);
}

STDMETHODIMP CExplorer::get_Caption(BSTR* p) {
  const std::string name = m_spFolder ? m_spFolder->m_strName : std::string();
  return RetBstr(p, jvxwin::Utf8ToUtf16(name));
}

STDMETHODIMP CExplorer::get_CurrentFolder(MAPIFolder** pp) {
  return RetItf(pp, m_spFolder.p);
}

STDMETHODIMP CExplorer::get_CurrentView(IDispatch** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  // No folder means no view, reported as success with null.
  return m_spFolder ? m_spFolder->m_spView.CopyTo(pp) : S_OK;
}

STDMETHODIMP CExplorer::get_Selection(Selection** pp) {
  return RetItf(pp, m_spSelection.p);
}

STDMETHODIMP CExplorer::Close() {
  MC_CORE_OR_FAIL();
  MC_TRY
  return pCore->CloseExplorer(this);
  MC_CATCH
}

STDMETHODIMP CSelectionObj::get_Count(LONG* p) {
  if (!p) {
    return E_POINTER;
  }
  *p = static_cast<LONG>(m_vecItems.size());
  return S_OK;
}

STDMETHODIMP CSelectionObj::Item(VARIANT Index, IDispatch** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  const LONG n = IndexOf(Index);
  if (n < 1 || n > static_cast<LONG>(m_vecItems.size())) {
    return DISP_E_BADINDEX;
  }
  return m_vecItems[static_cast<size_t>(n - 1)].CopyTo(pp);
}

STDMETHODIMP CFolderObj::get_Name(BSTR* p) {
  return RetBstr(p, jvxwin::Utf8ToUtf16(m_strName));
}

STDMETHODIMP CFolderObj::get_DefaultItemType(OlItemType* p) {
  if (!p) {
    return E_POINTER;
  }
  *p = m_strName == "Calendar" ? olAppointmentItem : olMailItem;
  return S_OK;
}

STDMETHODIMP CFolderObj::get_Items(IDispatch** pp) {
  return RetItf(pp, static_cast<_Items*>(m_spItems.p));
}

HRESULT CItemsObj::FinalConstruct() {
  m_pEvents = AddConnectionPoint(DIID_ItemsEvents);
  return S_OK;
}

STDMETHODIMP CItemsObj::get_Count(LONG* p) {
  if (!p) {
    return E_POINTER;
  }
  MC_CORE_OR_FAIL();
  MC_TRY
  *p = static_cast<LONG>(pCore->ItemsIn(m_strFolder).size());
  return S_OK;
  MC_CATCH
}

// The list is built afresh at each call, so a position holds only until the folder changes: after
// item 1 is deleted the former item 2 is item 1. Deleting in a loop has to run from the end.
STDMETHODIMP CItemsObj::Item(VARIANT Index, IDispatch** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  MC_TRY
  auto v = pCore->ItemsIn(m_strFolder);
  const LONG n = IndexOf(Index);
  if (n < 1 || n > static_cast<LONG>(v.size())) {
    return DISP_E_BADINDEX;
  }
  return RetItf(pp, v[static_cast<size_t>(n - 1)]->Dispatch());
  MC_CATCH
}

STDMETHODIMP CTableViewObj::get_ViewType(OlViewType* p) {
  if (!p) {
    return E_POINTER;
  }
  *p = olTableView;
  return S_OK;
}

STDMETHODIMP CCalendarViewObj::get_ViewType(OlViewType* p) {
  if (!p) {
    return E_POINTER;
  }
  *p = olCalendarView;
  return S_OK;
}

// The slot is kept in UTC and answered in the desktop's zone, which the empty zone name selects.
STDMETHODIMP CCalendarViewObj::get_SelectedStartTime(DATE* p) {
  if (!p) {
    return E_POINTER;
  }
  MC_CORE_OR_FAIL();
  *p = UnixToDate(UtcToZone(pCore->m_nSlotStart, std::u16string()));
  return S_OK;
}

STDMETHODIMP CCalendarViewObj::get_SelectedEndTime(DATE* p) {
  if (!p) {
    return E_POINTER;
  }
  MC_CORE_OR_FAIL();
  *p = UnixToDate(UtcToZone(pCore->m_nSlotEnd, std::u16string()));
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Inspector.

HRESULT CInspector::FinalConstruct() {
  m_pEvents = AddConnectionPoint(DIID_InspectorEvents_10);
  return S_OK;
}

STDMETHODIMP CInspector::get_Application(_Application** pp) {
  MC_CORE_OR_FAIL();
  return RetItf(pp, pCore->m_spApp.p);
}

STDMETHODIMP CInspector::get_CurrentItem(IDispatch** pp) {
  return RetItf(pp, m_spItem ? m_spItem->Dispatch() : nullptr);
}

STDMETHODIMP CInspector::get_WordEditor(IDispatch** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  // No editor is an ordinary answer here, success with null: for the plain editor, an inspector
  // without an item, or a closed one.
  if (pCore->m_bPlainEditor || !m_spItem || m_bClosed) {
    return S_OK;
  }
  MC_TRY
  if (!m_spDocument) {
    // Made at the first request and kept, so all callers of one inspector work on the same
    // document object.
    m_spDocument = MakeWordDocument(m_spItem, !pCore->m_bNoEditorWindow);
  }
  return m_spDocument.CopyTo(pp);
  MC_CATCH
}

STDMETHODIMP CInspector::get_Width(LONG* p) {
  if (!p) {
    return E_POINTER;
  }
  *p = m_nWidth;
  return S_OK;
}

// Only remembers the value for get_Width; the window itself is not resized. Zero and negative
// sizes are refused.
STDMETHODIMP CInspector::put_Width(LONG n) {
  if (n <= 0) {
    return E_INVALIDARG;
  }
  m_nWidth = n;
  return S_OK;
}

STDMETHODIMP CInspector::get_Height(LONG* p) {
  if (!p) {
    return E_POINTER;
  }
  *p = m_nHeight;
  return S_OK;
}

STDMETHODIMP CInspector::put_Height(LONG n) {
  if (n <= 0) {
    return E_INVALIDARG;
  }
  m_nHeight = n;
  return S_OK;
}

// The argument is ignored, so the call returns without waiting for the window to close.
STDMETHODIMP CInspector::Display(VARIANT) {
  MC_CORE_OR_FAIL();
  MC_TRY
  return m_spItem ? pCore->OpenInspector(m_spItem) : E_FAIL;
  MC_CATCH
}

STDMETHODIMP CInspector::Close(OlInspectorClose SaveMode) {
  MC_CORE_OR_FAIL();
  MC_TRY
  return pCore->CloseInspector(this, SaveMode);
  MC_CATCH
}

// ---------------------------------------------------------------------------------------------
// Time zones and language.

STDMETHODIMP CTimeZonesObj::get_Count(LONG* p) {
  if (!p) {
    return E_POINTER;
  }
  DYNAMIC_TIME_ZONE_INFORMATION d{};
  LONG n = 0;
  // The system offers no ready count here, so positions are tried from 0 until one fails; the
  // first failing position is the count.
  while (EnumDynamicTimeZoneInformation(static_cast<DWORD>(n), &d) == ERROR_SUCCESS) {
    ++n;
  }
  *p = n;
  return S_OK;
}

// Takes a zone's key name, compared without case, or a position from 1, so 1 matches i = 0. Unlike
// the other collections, a zone not found gives success with null.
STDMETHODIMP CTimeZonesObj::Item(VARIANT Index, TimeZone** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  MC_TRY
  DYNAMIC_TIME_ZONE_INFORMATION d{};
  const bool bByName = Index.vt == VT_BSTR;
  const LONG n = bByName ? 0 : IndexOf(Index);
  for (DWORD i = 0; EnumDynamicTimeZoneInformation(i, &d) == ERROR_SUCCESS; ++i) {
    const std::u16string key(jvxwin::View(d.TimeZoneKeyName));
    if ((bByName && EqualNoCase(key, Str(Index.bstrVal))) ||
        (!bByName && static_cast<LONG>(i) + 1 == n)) {
      auto sp = pCore->New<CTimeZoneObj>();
      if (!sp) {
        return E_OUTOFMEMORY;
      }
      sp->m_strKey = key;
      sp->m_strName = std::u16string(jvxwin::View(d.StandardName));
      return RetItf(pp, static_cast<TimeZone*>(sp.p));
    }
  }
  return S_OK;
  MC_CATCH
}

STDMETHODIMP CTimeZonesObj::get_CurrentTimeZone(TimeZone** pp) {
  MC_TRY
  CComVariant v(DesktopZone().c_str());
  // Goes by key name, so the current zone is the same kind of object as one picked from the list;
  // Item also checks pp.
  return Item(v, pp);
  MC_CATCH
}

// The kind of language asked for is ignored: each one gets the user's interface language.
STDMETHODIMP CLanguageSettingsObj::get_LanguageID(MsoAppLanguageID, int* p) {
  if (!p) {
    return E_POINTER;
  }
  *p = static_cast<int>(GetUserDefaultUILanguage());
  return S_OK;
}

}  // namespace mailclient
