#pragma once
// The explorer windows: one manager that follows their creation, one events object per
// explorer that follows its events and the items arriving in Deleted Items.

#include <office/outlook.h>
#include <win/atl.h>

#include <vector>

#include "addin/CalBridgeIds.h"

namespace calbridge {

class CExpEvents;

class CExpEventsMan : public jvxwin::CComObjectRoot,
                      public jvxwin::CComCoClass<CExpEventsMan, &CLSID_ExpEventsMan>,
                      public jvxwin::IDispatchImpl<CExpEventsMan, IExpEventsMan>,
                      public jvxwin::CDispEventSink<1, CExpEventsMan, &DIID_ExplorersEvents> {
 public:
  JVX_DECLARE_NOT_AGGREGATABLE(CExpEventsMan)

  JVX_BEGIN_COM_MAP(CExpEventsMan)
  JVX_COM_INTERFACE_ENTRY(IExpEventsMan)
  JVX_COM_INTERFACE_ENTRY2(IDispatch, IExpEventsMan)
  JVX_END_COM_MAP()

  JVX_BEGIN_DISPATCH_MAP(CExpEventsMan)
  JVX_END_DISPATCH_MAP()

  JVX_BEGIN_SINK_MAP(CExpEventsMan)
  JVX_SINK_ENTRY(1, DIID_ExplorersEvents, DISPID_NEWEXPLORER, &CExpEventsMan::OnNewExplorer)
  JVX_END_SINK_MAP()

  virtual ~CExpEventsMan();

  HRESULT Init(_Application* pApp);
  HRESULT OnNewExplorer(IDispatch* pExplorer);
  HRESULT OnExplorerClose(CExpEvents* pEvents);
  // Every explorer's selected appointments, one reference each for the caller.
  void CollectSelectedAppts(std::vector<_AppointmentItem*>& vecAppts);
  size_t ExplorerCount() const { return m_vecExpEvents.size(); }

 private:
  void ReleaseClosed();

  std::vector<CExpEvents*> m_vecExpEvents;
  // Closed explorers' objects, released at the manager's next call: the client still holds the
  // sink whose Close event ended them, and the sinks count no references.
  std::vector<CExpEvents*> m_vecClosed;
};

class CExpEvents : public jvxwin::CComObjectRoot,
                   public jvxwin::CComCoClass<CExpEvents, &CLSID_ExpEvents>,
                   public jvxwin::IDispatchImpl<CExpEvents, IExpEvents>,
                   public jvxwin::CDispEventSink<1, CExpEvents, &DIID_ExplorerEvents_10>,
                   public jvxwin::CDispEventSink<2, CExpEvents, &DIID_ItemsEvents> {
 public:
  using ExplorerSink = jvxwin::CDispEventSink<1, CExpEvents, &DIID_ExplorerEvents_10>;
  using ItemsSink = jvxwin::CDispEventSink<2, CExpEvents, &DIID_ItemsEvents>;

  JVX_DECLARE_NOT_AGGREGATABLE(CExpEvents)

  JVX_BEGIN_COM_MAP(CExpEvents)
  JVX_COM_INTERFACE_ENTRY(IExpEvents)
  JVX_COM_INTERFACE_ENTRY2(IDispatch, IExpEvents)
  JVX_END_COM_MAP()

  JVX_BEGIN_DISPATCH_MAP(CExpEvents)
  JVX_END_DISPATCH_MAP()

  JVX_BEGIN_SINK_MAP(CExpEvents)
  JVX_SINK_ENTRY(1, DIID_ExplorerEvents_10, DISPID_EXP_CLOSE, &CExpEvents::OnExplorerClose)
  JVX_SINK_ENTRY(1,
                 DIID_ExplorerEvents_10,
                 DISPID_EXP_BEFOREFOLDERSWITCH,
                 &CExpEvents::OnBeforeFolderSwitch)
  JVX_SINK_ENTRY(2, DIID_ItemsEvents, DISPID_ITEMS_ITEMADD, &CExpEvents::OnItemDeleted)
  JVX_END_SINK_MAP()

  virtual ~CExpEvents() = default;
  void FinalRelease() { Uninit(); }

  HRESULT Init(_Explorer* pExplorer);
  HRESULT Uninit();
  HRESULT GetSelectedAppts(std::vector<_AppointmentItem*>& vecAppts);

  HRESULT OnExplorerClose();
  HRESULT OnBeforeFolderSwitch(IDispatch* pNewFolder, VARIANT_BOOL* pCancel);
  HRESULT OnItemDeleted(IDispatch* pItem);

 private:
  jvxwin::CComPtr<_Explorer> m_spExplorer;
  jvxwin::CComPtr<IDispatch> m_spDeletedItems;
};

extern CExpEventsMan* g_pExpEventsMan;

}  // namespace calbridge
