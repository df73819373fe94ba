// A small COM add-in for the mail client's tests: it connects like a real add-in, gives a ribbon
// for the explorer and the appointment window, follows inspectors, items, the explorer and
// Deleted Items through their events, and writes everything it sees into a log the tests read
// (TestAddinLog). Subject markers make it cancel: "[no-write]", "[no-send]", "[no-delete]",
// "[no-close]", "[no-open]"; TestAddinOption("cancelFolderSwitch", 1) cancels folder switches.

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <office/addin.h>
#include <office/outlook.h>
#include <win/atl.h>
#include <win/picture.h>
#include <win/utf.h>

#define TESTADDIN_API __attribute__((visibility("default")))

using namespace jvxwin;

JVX_DEFINE_GUID(CLSID_TestConnector, "6a7b0400-4f4c-4b00-8000-000000000001");
JVX_DECLARE_IID(ITestConnector, "6a7b0400-4f4c-4b00-8000-000000000002");

struct ITestConnector : IDispatch {
  STDMETHOD(OnGetVisible)(IDispatch* pControl, VARIANT_BOOL* pVisible) PURE;
  STDMETHOD(OnLoadImage)(BSTR bstrImage, IDispatch** ppPicture) PURE;
  STDMETHOD(OnDefaultAction)(IDispatch* pControl) PURE;
  STDMETHOD(OnRibbonLoaded)(IDispatch* pRibbon) PURE;

 protected:
  // Protected and not virtual: nobody can delete the object through this interface, its lifetime
  // is governed by Release alone.
  ~ITestConnector() = default;
};

namespace {

CComModule g_module;
// Guards g_vecLog, which the event handlers fill and the exported log functions read and clear.
std::mutex g_mutex;
std::vector<std::string> g_vecLog;
bool g_bCancelFolderSwitch = false;

void Log(const std::string& s) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_vecLog.push_back(s);
}

// A null BSTR is a valid empty string in COM, hence the check. The length comes from SysStringLen,
// not from a terminator, so embedded NULs survive.
std::string U8(BSTR b) {
  return b ? Utf16ToUtf8(std::u16string_view(b, SysStringLen(b))) : std::string();
}

// An item that is null or no appointment gives an empty subject, so callers can log it without
// checking first.
std::string SubjectOf(IDispatch* pItem) {
  CComQIPtr<_AppointmentItem> sp(pItem);
  CComBSTR s;
  if (sp) {
    sp->get_Subject(&s);
  }
  return U8(s);
}

// The subject is read afresh at each event, so a test can change what gets cancelled by editing
// the subject between two steps. The marker may stand anywhere in it.
bool Marked(IDispatch* pItem, const char* szMarker) {
  return SubjectOf(pItem).find(szMarker) != std::string::npos;
}

// A 2x2 32-bit bitmap file in memory, as a ribbon image.
CComPtr<IDispatch> MakePicture() {
  // 14 bytes of file header, 40 of info header and 4 pixels of 4 bytes make 70. The zero fill
  // already gives the right value to the fields not written below, such as "no compression".
  std::vector<BYTE> bmp(14 + 40 + 16, 0);
  // Bitmap headers are little-endian whatever the machine: the size 70 is stored as 46 00 00 00 in
  // hex.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      bmp[at + i] = static_cast<BYTE>(v >> (8 * i));
    }
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<uint32_t>(bmp.size()));
  // The pixels start right behind both headers, 14 + 40 = 54. The height written at 22 is
  // positive, which is what makes the rows run bottom-up.
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);
  put32(22, 2);
  bmp[26] = 1;
  bmp[28] = 32;
  // Bottom-up rows of B, G, R, A: red above, blue below.
  for (size_t i = 0; i < 4; ++i) {
    // Pixels 0 and 1 are the first row in the file and so the bottom one. Pixel 2, for example, is
    // in the top row and goes to offset 54 + 2 * 4 = 62 as 00 00 FF FF, opaque red.
    const bool bTop = i >= 2;
    const BYTE px[4] = {static_cast<BYTE>(bTop ? 0x00 : 0xFF), 0x00,
                        static_cast<BYTE>(bTop ? 0xFF : 0x00), 0xFF};
    std::copy(px, px + 4, bmp.begin() + static_cast<std::ptrdiff_t>(54 + i * 4));
  }
  CComPtr<IStream> spStream;
  // Attach takes over the reference the new stream comes with; an assignment would add a second
  // one and leak the stream. The stream has its own copy of the bytes, so it does not depend on
  // bmp.
  spStream.Attach(SHCreateMemStream(bmp.data(), static_cast<UINT>(bmp.size())));
  CComPtr<IDispatch> spPicture;
  if (spStream) {
    OleLoadPicture(spStream, static_cast<LONG>(bmp.size()), FALSE, IID_IDispatch,
                   reinterpret_cast<void**>(&spPicture));
  }
  return spPicture;
}

// One followed item: its events and, once it opened, its inspector's.
class CItemFollower : public CDispEventSink<1, CItemFollower, &DIID_ItemEvents_10>,
                      public CDispEventSink<2, CItemFollower, &DIID_InspectorEvents_10> {
 public:
  using ItemSink = CDispEventSink<1, CItemFollower, &DIID_ItemEvents_10>;
  using InspectorSink = CDispEventSink<2, CItemFollower, &DIID_InspectorEvents_10>;

  // The follower holds a reference to its item from here until it is destroyed, so the handlers
  // can use m_spItem without a check.
  explicit CItemFollower(_AppointmentItem* pItem) : m_spItem(pItem) {
    ItemSink::DispEventAdvise(pItem);
  }
  ~CItemFollower() {
    ItemSink::DispEventUnadvise();
    InspectorSink::DispEventUnadvise();
  }

  HRESULT OnOpen(VARIANT_BOOL* pCancel) {
    Log("Open " + SubjectOf(m_spItem));
    CComPtr<_Inspector> spInspector;
    m_spItem->GetInspector(&spInspector);
    // An item opened again while its inspector is still followed must not be connected a second
    // time, or the inspector's close would be logged twice. The connection is made before the
    // cancel is decided, so it also happens for an open that "[no-open]" refuses.
    if (spInspector && !InspectorSink::IsAdvised()) {
      InspectorSink::DispEventAdvise(spInspector);
    }
    *pCancel = Marked(m_spItem, "[no-open]") ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT OnClose(VARIANT_BOOL* pCancel) {
    // Like the other cancellable events, this is logged before the answer is given, so the log
    // also shows attempts that were refused.
    Log("Close " + SubjectOf(m_spItem));
    *pCancel = Marked(m_spItem, "[no-close]") ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT OnWrite(VARIANT_BOOL* pCancel) {
    Log("Write " + SubjectOf(m_spItem));
    *pCancel = Marked(m_spItem, "[no-write]") ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT OnSend(VARIANT_BOOL* pCancel) {
    Log("Send " + SubjectOf(m_spItem));
    *pCancel = Marked(m_spItem, "[no-send]") ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT OnAfterWrite() {
    Log("AfterWrite " + SubjectOf(m_spItem));
    return S_OK;
  }
  HRESULT OnBeforeDelete(IDispatch* pItem, VARIANT_BOOL* pCancel) {
    // COM promises one fixed pointer per object only for IUnknown. pItem and m_spItem are
    // different interfaces and may differ as pointers even for the same item, so both are asked
    // for IUnknown before comparing. A null pItem leaves a null and logs "(other item)".
    CComPtr<IUnknown> a, b;
    if (pItem) {
      pItem->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    }
    m_spItem->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    Log(std::string("BeforeDelete ") + SubjectOf(m_spItem) +
        (a == b ? " (same item)" : " (other item)"));
    *pCancel = Marked(m_spItem, "[no-delete]") ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT OnPropertyChange(BSTR bstrName) {
    Log("PropertyChange " + U8(bstrName));
    return S_OK;
  }
  HRESULT OnInspectorClose() {
    Log("InspectorClose " + SubjectOf(m_spItem));
    // Ending the connection here clears IsAdvised, so a later OnOpen can follow the item's next
    // inspector.
    InspectorSink::DispEventUnadvise();
    return S_OK;
  }

  // The first number of an entry picks the sink base class: 1 is the item, 2 its inspector. Each
  // handler's parameters must match those of its event. The item's Close can be cancelled, the
  // inspector's only reports.
  JVX_BEGIN_SINK_MAP(CItemFollower)
  JVX_SINK_ENTRY(1, DIID_ItemEvents_10, DISPID_ITEM_OPEN, &CItemFollower::OnOpen)
  JVX_SINK_ENTRY(1, DIID_ItemEvents_10, DISPID_ITEM_CLOSE, &CItemFollower::OnClose)
  JVX_SINK_ENTRY(1, DIID_ItemEvents_10, DISPID_ITEM_WRITE, &CItemFollower::OnWrite)
  JVX_SINK_ENTRY(1, DIID_ItemEvents_10, DISPID_ITEM_SEND, &CItemFollower::OnSend)
  JVX_SINK_ENTRY(1, DIID_ItemEvents_10, DISPID_ITEM_AFTERWRITE, &CItemFollower::OnAfterWrite)
  JVX_SINK_ENTRY(1, DIID_ItemEvents_10, DISPID_ITEM_BEFOREDELETE, &CItemFollower::OnBeforeDelete)
  JVX_SINK_ENTRY(1,
                 DIID_ItemEvents_10,
                 DISPID_ITEM_PROPERTYCHANGE,
                 &CItemFollower::OnPropertyChange)
  JVX_SINK_ENTRY(2, DIID_InspectorEvents_10, DISPID_INSP_CLOSE, &CItemFollower::OnInspectorClose)
  JVX_END_SINK_MAP()

  CComPtr<_AppointmentItem> m_spItem;
};

// The add-in object. OnConnection stores the application, the first GetCustomUI subscribes to the
// inspectors, the explorer and Deleted Items, and each new inspector showing an appointment then
// gets a CItemFollower. Buttons come back through the ribbon callbacks of ITestConnector.
// OnDisconnection drops the subscriptions and followers before the application.
class CTestConnector : public CComObjectRoot,
                       public CComCoClass<CTestConnector, &CLSID_TestConnector>,
                       public IDispatchImpl<CTestConnector, ITestConnector>,
                       public IDispatchImpl<CTestConnector, _IDTExtensibility2>,
                       public IDispatchImpl<CTestConnector, IRibbonExtensibility>,
                       public CDispEventSink<1, CTestConnector, &DIID_InspectorsEvents>,
                       public CDispEventSink<2, CTestConnector, &DIID_ExplorerEvents_10>,
                       public CDispEventSink<3, CTestConnector, &DIID_ItemsEvents> {
 public:
  using InspectorsSink = CDispEventSink<1, CTestConnector, &DIID_InspectorsEvents>;
  using ExplorerSink = CDispEventSink<2, CTestConnector, &DIID_ExplorerEvents_10>;
  using DeletedSink = CDispEventSink<3, CTestConnector, &DIID_ItemsEvents>;

  // Several bases derive from IDispatch, so the map must name the one that answers for it. It is
  // ITestConnector, because the ribbon XML's callbacks are looked up by name on the object's
  // IDispatch, and the dispatch map below holds them. Renaming a callback means changing the XML
  // as well.
  JVX_DECLARE_NOT_AGGREGATABLE(CTestConnector)
  JVX_BEGIN_COM_MAP(CTestConnector)
  JVX_COM_INTERFACE_ENTRY(ITestConnector)
  JVX_COM_INTERFACE_ENTRY2(IDispatch, ITestConnector)
  JVX_COM_INTERFACE_ENTRY(_IDTExtensibility2)
  JVX_COM_INTERFACE_ENTRY(IRibbonExtensibility)
  JVX_END_COM_MAP()

  JVX_BEGIN_DISPATCH_MAP(CTestConnector)
  JVX_DISPATCH_METHOD(ITestConnector, 1, OnGetVisible)
  JVX_DISPATCH_METHOD(ITestConnector, 2, OnLoadImage)
  JVX_DISPATCH_METHOD(ITestConnector, 3, OnDefaultAction)
  JVX_DISPATCH_METHOD(ITestConnector, 4, OnRibbonLoaded)
  JVX_END_DISPATCH_MAP()

  JVX_BEGIN_SINK_MAP(CTestConnector)
  JVX_SINK_ENTRY(1, DIID_InspectorsEvents, DISPID_NEWINSPECTOR, &CTestConnector::OnNewInspector)
  JVX_SINK_ENTRY(2,
                 DIID_ExplorerEvents_10,
                 DISPID_EXP_BEFOREFOLDERSWITCH,
                 &CTestConnector::OnBeforeFolderSwitch)
  JVX_SINK_ENTRY(2,
                 DIID_ExplorerEvents_10,
                 DISPID_EXP_FOLDERSWITCH,
                 &CTestConnector::OnFolderSwitch)
  JVX_SINK_ENTRY(2,
                 DIID_ExplorerEvents_10,
                 DISPID_EXP_SELECTIONCHANGE,
                 &CTestConnector::OnSelectionChange)
  JVX_SINK_ENTRY(2, DIID_ExplorerEvents_10, DISPID_EXP_CLOSE, &CTestConnector::OnExplorerClose)
  JVX_SINK_ENTRY(3, DIID_ItemsEvents, DISPID_ITEMS_ITEMADD, &CTestConnector::OnItemAdd)
  JVX_END_SINK_MAP()

  void FinalRelease() {
    // This runs from OnDisconnection as well as at the end of the object's life, so it must cope
    // with subscriptions that are already gone. Clearing the vector destroys the followers, whose
    // destructors end their own connections.
    InspectorsSink::DispEventUnadvise();
    ExplorerSink::DispEventUnadvise();
    DeletedSink::DispEventUnadvise();
    m_vecFollowers.clear();
  }

  // _IDTExtensibility2
  STDMETHODIMP OnConnection(IDispatch* Application,
                            ext_ConnectMode mode,
                            IDispatch*,
                            SAFEARRAY**) override {
    // Emptied first, so that a null Application or a failed query leaves no earlier application
    // behind.
    m_spApp.Release();
    if (Application) {
      Application->QueryInterface(&m_spApp);
    }
    Log("OnConnection mode " + std::to_string(static_cast<int>(mode)) +
        (m_spApp ? " app" : " no-app"));
    return S_OK;
  }
  STDMETHODIMP OnDisconnection(ext_DisconnectMode, SAFEARRAY**) override {
    Log("OnDisconnection");
    // The event connections go first, while the application is still held; only then are the
    // ribbon and the application released.
    FinalRelease();
    m_spRibbon.Release();
    m_spApp.Release();
    return S_OK;
  }
  STDMETHODIMP OnAddInsUpdate(SAFEARRAY**) override { return S_OK; }
  STDMETHODIMP OnStartupComplete(SAFEARRAY**) override {
    Log("OnStartupComplete");
    return S_OK;
  }
  STDMETHODIMP OnBeginShutdown(SAFEARRAY**) override {
    Log("OnBeginShutdown");
    return S_OK;
  }

  // IRibbonExtensibility
  STDMETHODIMP GetCustomUI(BSTR RibbonID, BSTR* RibbonXml) override {
    const std::string id = U8(RibbonID);
    Log("GetCustomUI " + id);
    // The host asks once per kind of window, so the flag keeps a second ribbon from subscribing
    // again. OnConnection must have run before, since Subscribe works from m_spApp.
    if (!m_bSubscribed) {
      Subscribe();
    }
    // Any other ribbon id gets an empty string, not an error.
    const char* xml = "";
    if (id == "Microsoft.Outlook.Explorer") {
      // The three buttons cover different paths: the first has an image and is visible, the second
      // is refused by OnGetVisible for the "Hidden" in its id, and the third names no getVisible,
      // so that callback is not asked about it.
      xml =
          "<customUI xmlns=\"http://schemas.microsoft.com/office/2009/07/customui\" "
          "onLoad=\"OnRibbonLoaded\" loadImage=\"OnLoadImage\"><ribbon><tabs><tab "
          "idMso=\"TabCalendar\">"
          "<group id=\"TestGrp\" label=\"Test\">"
          "<button id=\"TestBtn_ScheduleMeeting\" label=\"Schedule\" image=\"205\" "
          "getVisible=\"OnGetVisible\" onAction=\"OnDefaultAction\"/>"
          "<button id=\"TestBtn_Hidden\" getVisible=\"OnGetVisible\" onAction=\"OnDefaultAction\"/>"
          "<button id=\"TestBtn_Refresh\" onAction=\"OnDefaultAction\"/>"
          "</group></tab></tabs></ribbon></customUI>";
    } else if (id == "Microsoft.Outlook.Appointment") {
      xml =
          "<customUI xmlns=\"http://schemas.microsoft.com/office/2009/07/customui\" "
          "onLoad=\"OnRibbonLoaded\" loadImage=\"OnLoadImage\"><ribbon><tabs><tab "
          "idMso=\"TabAppointment\">"
          "<group id=\"TestApptGrp\">"
          "<button id=\"TestBtn_Add\" image=\"206\" getVisible=\"OnGetVisible\" "
          "onAction=\"OnDefaultAction\"/>"
          "</group></tab></tabs></ribbon></customUI>";
    }
    if (RibbonXml) {
      *RibbonXml = SysAllocString(Utf8ToUtf16(xml).c_str());
    }
    return S_OK;
  }

  // Ribbon callbacks.
  STDMETHODIMP OnGetVisible(IDispatch* pControl, VARIANT_BOOL* pVisible) override {
    const std::string id = Describe(pControl);
    Log("OnGetVisible " + id);
    if (pVisible) {
      *pVisible = id.find("Hidden") == std::string::npos ? VARIANT_TRUE : VARIANT_FALSE;
    }
    return S_OK;
  }
  STDMETHODIMP OnLoadImage(BSTR bstrImage, IDispatch** ppPicture) override {
    Log("OnLoadImage " + U8(bstrImage));
    // bstrImage is only logged; every image name gets the same bitmap. Detach below hands the
    // picture's reference to the caller, who has to release it.
    if (!ppPicture) {
      return E_POINTER;
    }
    *ppPicture = MakePicture().Detach();
    return S_OK;
  }
  STDMETHODIMP OnDefaultAction(IDispatch* pControl) override {
    const std::string what = Describe(pControl);
    Log("OnDefaultAction " + what);
    // rfind with position 0 is a "starts with" test. An exact comparison would fail, because
    // Describe appends the context, as in "TestBtn_Refresh explorer". Invalidate makes the ribbon
    // ask its callbacks again.
    if (what.rfind("TestBtn_Refresh", 0) == 0 && m_spRibbon) {
      m_spRibbon->Invalidate();
    }
    if (what.rfind("TestBtn_ScheduleMeeting", 0) == 0 && m_spApp) {
      NewMeeting(pControl);
    }
    return S_OK;
  }
  STDMETHODIMP OnRibbonLoaded(IDispatch* pRibbon) override {
    // Both ribbons name this callback as their onLoad, so m_spRibbon holds the one loaded last.
    m_spRibbon.Release();
    if (pRibbon) {
      pRibbon->QueryInterface(&m_spRibbon);
    }
    Log(std::string("OnRibbonLoaded") + (m_spRibbon ? "" : " (no ribbon)"));
    return S_OK;
  }

  // Events.
  HRESULT OnNewInspector(IDispatch* pInspector) {
    CComQIPtr<_Inspector> spInspector(pInspector);
    CComPtr<IDispatch> spItem;
    if (spInspector) {
      spInspector->get_CurrentItem(&spItem);
    }
    CComQIPtr<_AppointmentItem> spAppt(spItem);
    Log("NewInspector " + SubjectOf(spItem));
    if (spAppt) {
      // A follower stays until the add-in disconnects, not just until its inspector closes, so a
      // later write or delete of the item is still logged.
      m_vecFollowers.push_back(std::make_unique<CItemFollower>(spAppt));
    }
    return S_OK;
  }
  HRESULT OnBeforeFolderSwitch(IDispatch* pFolder, VARIANT_BOOL* pCancel) {
    CComQIPtr<MAPIFolder> sp(pFolder);
    CComBSTR name;
    if (sp) {
      sp->get_Name(&name);
    }
    Log("BeforeFolderSwitch " + U8(name));
    *pCancel = g_bCancelFolderSwitch ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT OnFolderSwitch() {
    Log("FolderSwitch");
    return S_OK;
  }
  HRESULT OnSelectionChange() {
    Log("SelectionChange");
    return S_OK;
  }
  HRESULT OnExplorerClose() {
    Log("ExplorerClose");
    return S_OK;
  }
  HRESULT OnItemAdd(IDispatch* pItem) {
    // The only collection followed is that of Deleted Items, so this line means an item arrived
    // there.
    Log("ItemAdd " + SubjectOf(pItem));
    return S_OK;
  }

 private:
  void Subscribe() {
    // Set before anything can fail: subscribing is tried once, whatever comes of it.
    m_bSubscribed = true;
    if (!m_spApp) {
      return;
    }
    // The three subscriptions are independent; a missing explorer, for instance, does not keep the
    // others from being made. Only the explorer active at this moment is followed.
    CComPtr<_Inspectors> spInspectors;
    m_spApp->get_Inspectors(&spInspectors);
    if (spInspectors) {
      InspectorsSink::DispEventAdvise(spInspectors);
    }
    CComPtr<_Explorer> spExplorer;
    m_spApp->ActiveExplorer(&spExplorer);
    if (spExplorer) {
      ExplorerSink::DispEventAdvise(spExplorer);
    }
    CComPtr<_NameSpace> spSession;
    CComPtr<MAPIFolder> spDeleted;
    CComPtr<IDispatch> spItems;
    m_spApp->get_Session(&spSession);
    // Each step needs the object from the one before, so the chain stops at the first failure or
    // null.
    if (spSession && SUCCEEDED(spSession->GetDefaultFolder(olFolderDeletedItems, &spDeleted)) &&
        spDeleted && SUCCEEDED(spDeleted->get_Items(&spItems)) && spItems) {
      DeletedSink::DispEventAdvise(spItems);
    }
  }

  // "ID explorer" or "ID inspector SUBJECT".
  static std::string Describe(IDispatch* pControl) {
    CComQIPtr<IRibbonControl> sp(pControl);
    if (!sp) {
      return "(no control)";
    }
    CComBSTR id;
    CComPtr<IDispatch> spContext;
    sp->get_Id(&id);
    sp->get_Context(&spContext);
    std::string s = U8(id);
    // The temporary pointer only tests whether the context is an explorer. With a button in an
    // appointment window the result reads, for example, "TestBtn_Add inspector Window".
    if (CComQIPtr<_Explorer>(spContext)) {
      s += " explorer";
    } else if (CComQIPtr<_Inspector> spInsp = spContext) {
      CComPtr<IDispatch> spItem;
      spInsp->get_CurrentItem(&spItem);
      s += " inspector " + SubjectOf(spItem);
    } else {
      s += " (no context)";
    }
    return s;
  }

  // A new meeting for the calendar's selected slot, as an add-in's schedule button does.
  void NewMeeting(IDispatch* pControl) {
    CComPtr<IDispatch> spDisp;
    m_spApp->CreateItem(olAppointmentItem, &spDisp);
    CComQIPtr<_AppointmentItem> spItem(spDisp);
    if (!spItem) {
      return;
    }
    spItem->put_MeetingStatus(olMeeting);
    spItem->put_Subject(CComBSTR(u"From the ribbon"));
    // The only caller has already read an id from this control through Describe, so the query for
    // IRibbonControl has succeeded once before.
    CComQIPtr<IRibbonControl> spControl(pControl);
    CComPtr<IDispatch> spContext;
    spControl->get_Context(&spContext);
    CComQIPtr<_Explorer> spExplorer(spContext);
    CComPtr<IDispatch> spView;
    if (spExplorer && SUCCEEDED(spExplorer->get_CurrentView(&spView))) {
      // Any other view has no selected slot, and the item then keeps the times it was created
      // with.
      if (CComQIPtr<_CalendarView> spCal = spView) {
        DATE s = 0, e = 0;
        spCal->get_SelectedStartTime(&s);
        spCal->get_SelectedEndTime(&e);
        // Start has to come before End: in Outlook, setting Start moves End to keep the duration.
        // For a slot from 9:00 to 11:00 and a 30-minute item, Start moves End to 9:30, then End
        // makes it 11:00.
        spItem->put_Start(s);
        spItem->put_End(e);
      }
    }
    CComVariant modal;
    spItem->Display(modal);
  }

  CComPtr<_Application> m_spApp;
  CComPtr<IRibbonUI> m_spRibbon;
  bool m_bSubscribed = false;
  // Held by pointer because a follower is connected to its event sources by address, which must
  // not change when the vector grows.
  std::vector<std::unique_ptr<CItemFollower>> m_vecFollowers;
};

// Enters the class in the module's object map, where DllGetClassObject finds it by CLSID.
JVX_OBJECT_ENTRY_AUTO(CLSID_TestConnector, CTestConnector);

}  // namespace

extern "C" {

TESTADDIN_API HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return g_module.DllGetClassObject(rclsid, riid, ppv);
}

TESTADDIN_API HRESULT WINAPI DllCanUnloadNow() {
  return g_module.DllCanUnloadNow();
}

// The log as lines; the buffer gets as much as fits (NUL-terminated), the result is the full size.
TESTADDIN_API size_t TestAddinLog(char* pBuffer, size_t cb) {
  // A caller can pass a null buffer to learn the size, then call again with one byte more for the
  // NUL. With "Close A" and "FolderSwitch" logged the result is 8 + 13 = 21; a buffer of 10
  // receives 9 bytes and the NUL.
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string all;
  for (const auto& s : g_vecLog) {
    all += s + "\n";
  }
  if (pBuffer && cb) {
    const size_t n = std::min(cb - 1, all.size());
    std::memcpy(pBuffer, all.data(), n);
    pBuffer[n] = '\0';
  }
  return all.size();
}

TESTADDIN_API void TestAddinClear() {
  // Only the log is emptied; an option set by TestAddinOption stays in force.
  std::lock_guard<std::mutex> lock(g_mutex);
  g_vecLog.clear();
}

TESTADDIN_API void TestAddinOption(const char* szName, int nValue) {
  // szName must not be null. Unknown names are ignored.
  if (std::string(szName) == "cancelFolderSwitch") {
    g_bCancelFolderSwitch = nValue != 0;
  }
}

}  // extern "C"
