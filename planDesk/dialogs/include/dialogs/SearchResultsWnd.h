#pragma once
// The search-result pop-ups of the chip boxes: a small list under the box that never takes the
// activation, so the keyboard stays in the box's input. The box's handler passes Up, Down and
// Enter on; a click on a row, or Enter, reports the row back to the handler. Rows are pooled:
// a refill hides them and reuses them.

#include <vector>

#include "dialogs/KUIWindowBaseImpl.h"
#include "dialogs/ShadowImpl.h"
#include "scheduler/UserProfile.h"

class CBuddySelectBoxUI;
class CScheduleRegionSelectBoxUI;

class ISearchResultsWndSink {
 public:
  virtual ~ISearchResultsWndSink() = default;
  virtual void OnSearchResultSelected(const Jvx::CStringT<char16_t>& strKey,
                                      CBuddySelectBoxUI* pBox) = 0;
  // Fills pair with the candidate of the key; leaves it as it is when there is none.
  virtual void GetCandidate(const Jvx::CStringT<char16_t>& strKey, StringPair& pair) = 0;
};

class IScheduleSearchResultsWndSink {
 public:
  virtual ~IScheduleSearchResultsWndSink() = default;
  virtual void OnSearchResultSelected(const StringPair& pair, CScheduleRegionSelectBoxUI* pBox) = 0;
};

class ISearchedItemSink {
 public:
  virtual ~ISearchedItemSink() = default;
  virtual void OnSearchedItemClicked(const Jvx::CStringT<char16_t>& strKey) = 0;
};

class IScheduleSearchedItemSink {
 public:
  virtual ~IScheduleSearchedItemSink() = default;
  virtual void OnSearchedItemClicked(const StringPair& pair) = 0;
};

// What both kinds of row share: the content of layout 402, the fixed height, the mouse and the
// selection colours.
class CSearchedRowBase : public DuiLib::CListContainerElementUI {
 public:
  enum : UINT { kSkinId = 402 };
  enum : int { kRowHeight = 36 };

  CSearchedRowBase(DuiLib::CPaintManagerUI* pManager, DuiLib::IDialogBuilderCallback* pCallback);
  void DoInit() override;
  void DoEvent(DuiLib::TEventUI& event) override;
  bool Select(bool bSelect = true, bool bTriggerEvent = true) override;
  bool Activate() override;
  // The text of "lb_name" while it shows, else empty: what a screen reader reads of the row.
  Jvx::CStringT<char16_t> GetAccName() const;
  virtual void UpdateContent() = 0;
  virtual void UpdateSelectionColor() = 0;
  DuiLib::CControlUI* GetBackground() const { return m_pItem; }
  DuiLib::CLabelUI* GetNameLabel() const { return m_pName; }
  // The pop-up filled the row with a result anew.
  void MarkRefilled() { m_bRefilledSincePress = true; }

 protected:
  // Reports the row to its sink, as a click does.
  virtual void Report() = 0;
  DuiLib::CControlUI* m_pItem = nullptr;
  DuiLib::CLabelUI* m_pName = nullptr;
  // A press reported the row and the pop-up then filled it with another result: the second press
  // of that double click is no choice of the result that now stands in it.
  bool m_bRefilledSincePress = false;
};

class CSearchedItem : public CSearchedRowBase {
 public:
  CSearchedItem(DuiLib::CPaintManagerUI* pManager,
                DuiLib::IDialogBuilderCallback* pCallback,
                ISearchedItemSink* pSink);
  void SetKey(const Jvx::CStringT<char16_t>& strKey) { m_strKey = strKey; }
  // The row's shown name; the control's own name stays reachable beside it.
  using CSearchedRowBase::SetName;
  void SetName(const Jvx::CStringT<char16_t>& strName) { m_strName = strName; }
  Jvx::CStringT<char16_t> GetKey() const { return m_strKey; }
  void UpdateContent() override;
  void UpdateSelectionColor() override;

 protected:
  void Report() override;
  Jvx::CStringT<char16_t> m_strKey;
  Jvx::CStringT<char16_t> m_strName;
  ISearchedItemSink* m_pSink;
};

class CScheduleSearchedListItem : public CSearchedRowBase {
 public:
  CScheduleSearchedListItem(DuiLib::CPaintManagerUI* pManager,
                            DuiLib::IDialogBuilderCallback* pCallback,
                            IScheduleSearchedItemSink* pSink);
  void SetData(const StringPair& pair) { m_data = pair; }
  const StringPair& GetData() const { return m_data; }
  // A row that becomes selected raises the accessibility focus event for itself.
  bool Select(bool bSelect = true, bool bTriggerEvent = true) override;
  void UpdateContent() override;
  void UpdateSelectionColor() override;

 protected:
  void Report() override;
  StringPair m_data;
  IScheduleSearchedItemSink* m_pSink;
};

// The window both pop-ups share: layout 401 with the list "list_searched_public_groups".
class CSearchResultsWndBase : public CKUIWindowBaseImpl, public CShadowImpl<CSearchResultsWndBase> {
 public:
  enum : UINT { kSkinId = 401 };
  // Rows filled by one refresh at most.
  enum : int { kMaxFilledRows = 1001 };

  LPCTSTR GetWindowClassName() const override { return u"KPSearchResultsClass"; }
  UINT GetSkinResourceId() const override { return kSkinId; }
  void GetShadowImage(Jvx::CStringT<char16_t>& strImage, RECT& rcNineGrid, RECT& rcExtent) override;

  void SetMaxVisibleRows(int nRows) { m_nMaxVisibleRows = nRows; }
  int GetMaxVisibleRows() const { return m_nMaxVisibleRows; }
  int GetRowsInUse() const { return m_nRowsInUse; }
  // Sizes, places and shows the window under pt (screen, logical units), nWidth wide.
  void ShowAt(POINT pt, int nWidth);
  void HandleKey(WPARAM vk);
  DuiLib::CListUI* GetList() const { return m_pList; }
  // The height ShowAt gives the list for the rows that show (logical units).
  int ListHeight() const;

 protected:
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void ForgetControls() override { m_pList = nullptr; }
  // Takes nCount rows from the pool (new ones beyond it), fills each with fnFill(row, i) while
  // there is a sink, and selects.
  template <class TRow, class FnMake, class FnFill>
  void FillRows(size_t nCount, bool bSelectFirst, bool bHaveSink, FnMake fnMake, FnFill fnFill);
  CSearchedRowBase* RowAt(int i) const;

  DuiLib::CListUI* m_pList = nullptr;
  int m_nListWidth = 0;
  int m_nMaxVisibleRows = 0;
  int m_nRowsInUse = 0;
};

class CSearchResultsWnd : public CSearchResultsWndBase, public ISearchedItemSink {
 public:
  void SetResults(const std::vector<Jvx::CStringT<char16_t>>& vecKeys, bool bSelectFirst);
  void OnSearchedItemClicked(const Jvx::CStringT<char16_t>& strKey) override;

  ISearchResultsWndSink* m_pSink = nullptr;
  CBuddySelectBoxUI* m_pBox = nullptr;
};

class CScheduleSearchResultsWnd : public CSearchResultsWndBase, public IScheduleSearchedItemSink {
 public:
  void SetResults(const std::vector<StringPair>& vecResults, bool bSelectFirst);
  void OnSearchedItemClicked(const StringPair& pair) override;

  IScheduleSearchResultsWndSink* m_pSink = nullptr;
  CScheduleRegionSelectBoxUI* m_pBox = nullptr;
};
