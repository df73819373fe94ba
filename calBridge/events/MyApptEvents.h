/*
 * Declares the COM objects that receive Outlook's item events, together with the test for the
 * online-meeting option. The appointment object listens to two sources at once, the item and its
 * inspector, and keeps a reference to each. Its owner calls Init once the object exists, and
 * Uninit or the last release ends both connections.
 */
#pragma once
// The event sink of one attached appointment and of its inspector window.

#include <office/outlook.h>
#include <win/atl.h>

#include "addin/CalBridgeIds.h"

namespace calbridge {

// The two sink bases are told apart by their numbers, 1 for the item and 2 for the inspector. An
// entry in the sink map must use the number and interface of its base, and a handler must match
// the signature of its event.
class CMyApptEvents : public jvxwin::CComObjectRoot,
                      public jvxwin::CComCoClass<CMyApptEvents, &CLSID_MyApptEvents>,
                      public jvxwin::IDispatchImpl<CMyApptEvents, IMyApptEvents>,
                      public jvxwin::CDispEventSink<1, CMyApptEvents, &DIID_ItemEvents_10>,
                      public jvxwin::CDispEventSink<2, CMyApptEvents, &DIID_InspectorEvents_10> {
 public:
  using ItemSink = jvxwin::CDispEventSink<1, CMyApptEvents, &DIID_ItemEvents_10>;
  using InspectorSink = jvxwin::CDispEventSink<2, CMyApptEvents, &DIID_InspectorEvents_10>;

  JVX_DECLARE_NOT_AGGREGATABLE(CMyApptEvents)

  JVX_BEGIN_COM_MAP(CMyApptEvents)
  JVX_COM_INTERFACE_ENTRY(IMyApptEvents)
  JVX_COM_INTERFACE_ENTRY2(IDispatch, IMyApptEvents)
  JVX_END_COM_MAP()

  JVX_BEGIN_DISPATCH_MAP(CMyApptEvents)
  JVX_END_DISPATCH_MAP()

  JVX_BEGIN_SINK_MAP(CMyApptEvents)
  JVX_SINK_ENTRY(1, DIID_ItemEvents_10, DISPID_ITEM_OPEN, &CMyApptEvents::OnItemOpen)
  JVX_SINK_ENTRY(1, DIID_ItemEvents_10, DISPID_ITEM_CLOSE, &CMyApptEvents::OnItemClose)
  JVX_SINK_ENTRY(1, DIID_ItemEvents_10, DISPID_ITEM_SEND, &CMyApptEvents::OnItemSend)
  JVX_SINK_ENTRY(1, DIID_ItemEvents_10, DISPID_ITEM_WRITE, &CMyApptEvents::OnItemWrite)
  JVX_SINK_ENTRY(1, DIID_ItemEvents_10, DISPID_ITEM_BEFOREDELETE, &CMyApptEvents::OnBeforeDelete)
  JVX_SINK_ENTRY(1,
                 DIID_ItemEvents_10,
                 DISPID_ITEM_BEFOREAUTOSAVE,
                 &CMyApptEvents::OnBeforeAutoSave)
  JVX_SINK_ENTRY(1, DIID_ItemEvents_10, DISPID_ITEM_AFTERWRITE, &CMyApptEvents::OnAfterWrite)
  JVX_SINK_ENTRY(1, DIID_ItemEvents_10, DISPID_ITEM_BEFOREREAD, &CMyApptEvents::OnBeforeRead)
  JVX_SINK_ENTRY(2, DIID_InspectorEvents_10, DISPID_INSP_CLOSE, &CMyApptEvents::OnInspectorClose)
  JVX_END_SINK_MAP()

  virtual ~CMyApptEvents();
  // Disconnects when the last reference goes, while the object is still whole; the Uninit in the
  // destructor then finds nothing left to do.
  void FinalRelease() { Uninit(); }

  // Returns the result of the advise. The item is stored even when that fails, so Uninit is still
  // needed.
  HRESULT Init(_AppointmentItem* pAppt);
  HRESULT Uninit();
  bool IsClientScheduledMeeting();
  // True from the end of OnItemOpen until OnInspectorClose.
  bool IsOpened() const { return m_bOpened; }
  // Lends the pointer without adding a reference; it is null before Init and after Uninit.
  _AppointmentItem* GetItem() const { return m_spItem; }

  // Open and close ignore pCancel. Send, write and delete may set it to stop the action.
  HRESULT OnItemOpen(VARIANT_BOOL* pCancel);
  HRESULT OnItemClose(VARIANT_BOOL* pCancel);
  HRESULT OnItemSend(VARIANT_BOOL* pCancel);
  HRESULT OnItemWrite(VARIANT_BOOL* pCancel);
  HRESULT OnBeforeDelete(IDispatch* pItem, VARIANT_BOOL* pCancel);
  // This handler and the next two leave the client's default behaviour alone.
  HRESULT OnBeforeAutoSave(VARIANT_BOOL*) { return S_OK; }
  HRESULT OnAfterWrite() { return S_OK; }
  HRESULT OnBeforeRead() { return S_OK; }
  HRESULT OnInspectorClose();

 private:
  void EnlargeSmallWindow();

  // Set by Init, released by Uninit; the handlers that need the item return early when it is null.
  jvxwin::CComPtr<_AppointmentItem> m_spItem;
  // Fetched anew at each open and kept after the window closes, until the next open or Uninit.
  jvxwin::CComPtr<_Inspector> m_spInspector;
  bool m_bOpened = false;
};

// Registered for mail items; the add-in never makes one.
class CMyMailEvents : public jvxwin::CComObjectRoot,
                      public jvxwin::CComCoClass<CMyMailEvents, &CLSID_MyMailEvents>,
                      public jvxwin::IDispatchImpl<CMyMailEvents, IMyMailEvents>,
                      public jvxwin::CDispEventSink<1, CMyMailEvents, &DIID_ItemEvents_10> {
 public:
  JVX_DECLARE_NOT_AGGREGATABLE(CMyMailEvents)

  JVX_BEGIN_COM_MAP(CMyMailEvents)
  JVX_COM_INTERFACE_ENTRY(IMyMailEvents)
  JVX_COM_INTERFACE_ENTRY2(IDispatch, IMyMailEvents)
  JVX_END_COM_MAP()

  JVX_BEGIN_DISPATCH_MAP(CMyMailEvents)
  JVX_END_DISPATCH_MAP()

  JVX_BEGIN_SINK_MAP(CMyMailEvents)
  JVX_SINK_ENTRY(1, DIID_ItemEvents_10, DISPID_ITEM_OPEN, &CMyMailEvents::OnOpen)
  JVX_SINK_ENTRY(1, DIID_ItemEvents_10, DISPID_ITEM_CLOSE, &CMyMailEvents::OnClose)
  JVX_END_SINK_MAP()

  virtual ~CMyMailEvents() = default;
  // Both mail handlers accept the event and leave the cancel flag as it came.
  HRESULT OnOpen(VARIANT_BOOL*) { return S_OK; }
  HRESULT OnClose(VARIANT_BOOL*) { return S_OK; }
};

// Outlook's option that makes every new meeting an online meeting.
bool IsOnlineMeetingsEnabledByDefault();

}  // namespace calbridge
