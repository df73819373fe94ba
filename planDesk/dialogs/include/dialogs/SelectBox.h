#pragma once
// Chip select boxes: the entries a user chose, shown as removable chips laid out left to right
// and wrapped into rows, followed by one rich-edit input. Typing searches the owner's candidates
// and shows the matches in a pop-up under the box; choosing one adds a chip; clicking a chip, or
// Backspace in an empty input, removes one. The box does not turn typed text into chips itself.
//
// Two kinds: the people box (chips keyed by e-mail address) and the region box (chips holding a
// display name and a region code, selectable with the arrow keys).
//
// Layout tags: "BuddySelectBox", "BuddySelectBoxElement", "ScheduleRegionSelectBox" and
// "ScheduleRegionSelectBoxElementUI" (CreateSelectBoxControl makes them for a window's builder
// callback). Chips the handlers build come from layouts 400 (people) and 413 (regions).

#include <set>
#include <vector>

#include "dialogs/SearchResultsWnd.h"

// The four custom tags of the chip boxes, or null for any other class name.
DuiLib::CControlUI* CreateSelectBoxControl(LPCTSTR pstrClass);

// What both boxes share: the input, the chip attributes, the layout, the size estimate and the
// removal of chips.
class CSelectBoxBaseUI : public DuiLib::CContainerUI, public DuiLib::IMessageFilterUI {
 public:
  CSelectBoxBaseUI();
  ~CSelectBoxBaseUI() override;

  void SetText(LPCTSTR pstrText) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoInit() override;
  void DoEvent(DuiLib::TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  // The input is never removed; every call still tells the owner ("valuechanged", and "click"
  // after Remove).
  bool Remove(DuiLib::CControlUI* pControl, bool bDoNotDestroy = false) override;
  bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
  void RemoveAll() override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  DuiLib::CRichEditUI* GetInput() const { return m_pInput; }
  // Takes effect at the next layout.
  void SetPromptText(LPCTSTR pstrText) { m_sPromptText = pstrText; }
  DuiLib::CDuiString GetPromptText() const { return m_sPromptText; }
  // An ancestor container that lays out anew when the chips change; the box then sizes its own
  // height to its content.
  void SetLayoutOwner(DuiLib::CControlUI* pOwner) { m_pLayoutOwner = pOwner; }
  DuiLib::CControlUI* GetLayoutOwner() const { return m_pLayoutOwner; }
  bool IsMultiElements() const { return m_bMultiElements; }
  bool IsSingleLine() const { return m_bSingleLine; }
  // The chips' height and paddings in pixels of the window.
  int GetElementHeight() const { return DpiScale(m_nElementHeight); }
  int GetElementFont() const { return m_nElementFont; }
  RECT GetElementPadding() const { return DpiScale(m_rcElementPadding); }
  RECT GetElementTextPadding() const { return DpiScale(m_rcElementTextPadding); }
  // The last chip, or null.
  DuiLib::CControlUI* GetLastElement() const;
  int GetElementCount() const { return GetCount() > 0 ? GetCount() - 1 : 0; }
  // Re-measures the height for the layout owner without telling anyone.
  virtual void AdjustHeight() = 0;

 protected:
  // Whether the control is a chip of this box's kind.
  virtual bool IsOwnElement(DuiLib::CControlUI* pControl) const = 0;
  // Gives a chip the element height, font, paddings and the box as owner.
  virtual void StyleElement(DuiLib::CControlUI* pControl);
  virtual bool UsesChipEstimate() const = 0;
  virtual bool OnBoxSize(void* pParam) = 0;
  // The common steps of adding a chip at iIndex (-1: at the end).
  bool AddElementAt(DuiLib::CControlUI* pControl, int iIndex);
  // Frees every chip and puts the input back as the only item.
  void ClearElements();
  void RequestLayout();
  void SendValueChanged();
  // In single element mode, the input comes back with the focus once the chip is gone.
  void RestoreInputIfEmpty();
  // The input's width for its text, clamped to its minimum and maximum.
  int InputNeededWidth() const;
  // The room the input needs beside the chips: its width, padding and text padding.
  int InputSlot() const;
  // A chip's size in a row of nAvail: its own, no wider than the row.
  SIZE ChipSize(CControlUI* pItem, int nAvail, int nRowHeight) const;
  // Whether a slot of nSlot after nRunning of a row of nAvail goes to the next row: placing and
  // estimating wrap by this one rule.
  bool StartsARow(int nRunning, int nSlot, int nAvail) const;
  int RowHeight() const;
  SIZE ChipEstimate(SIZE szAvailable);
  void KeepInputVisible();
  bool OnInputNotify(DuiLib::TNotifyUI* pMsg);

  DuiLib::CRichEditUI* m_pInput;
  DuiLib::CDuiString m_sPromptText;
  int m_nElementFont = -1;
  RECT m_rcElementTextPadding{0, 0, 0, 0};
  RECT m_rcElementPadding{0, 0, 0, 0};
  int m_nElementHeight = 0;
  bool m_bMultiElements = true;
  bool m_bSingleLine = false;
  DuiLib::CControlUI* m_pLayoutOwner = nullptr;
  bool m_bInputAdded = false;
};

// People ------------------------------------------------------------------------------------------

class CBuddySelectBoxUI;

class IBuddySelectBoxElementUI {
 public:
  virtual ~IBuddySelectBoxElementUI() = default;
  virtual void SetValue(const Jvx::CStringT<char16_t>& strKey) = 0;
  virtual Jvx::CStringT<char16_t> GetValue() const = 0;
  virtual void SetOwner(CBuddySelectBoxUI* pOwner) = 0;
  virtual CBuddySelectBoxUI* GetOwner() const = 0;
};

class CBuddySelectBoxElementUI : public DuiLib::CButtonUI, public IBuddySelectBoxElementUI {
 public:
  ~CBuddySelectBoxElementUI() override;
  LPCTSTR GetClass() const override { return u"BuddySelectBoxElementUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  // The hand cursor, and no tab stop.
  UINT GetControlFlags() const override { return UIFLAG_SETCURSOR; }
  void DoInit() override;
  void SetValue(const Jvx::CStringT<char16_t>& strKey) override { m_strKey = strKey; }
  Jvx::CStringT<char16_t> GetValue() const override { return m_strKey; }
  void SetOwner(CBuddySelectBoxUI* pOwner) override { m_pOwner = pOwner; }
  CBuddySelectBoxUI* GetOwner() const override { return m_pOwner; }

 private:
  bool OnChipNotify(DuiLib::TNotifyUI* pMsg);
  Jvx::CStringT<char16_t> m_strKey;
  CBuddySelectBoxUI* m_pOwner = nullptr;
};

class CBuddySelectBoxUI : public CSelectBoxBaseUI {
 public:
  enum : UINT { kElementLayoutId = 400 };

  LPCTSTR GetClass() const override { return u"BuddySelectBoxUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void DoInit() override;
  bool Add(DuiLib::CControlUI* pControl) override;
  bool AddAt(DuiLib::CControlUI* pControl, int iIndex) override;
  // Adds the non-empty keys of all chips.
  void CollectElementTexts(std::set<Jvx::CStringT<char16_t>>& setKeys) const;
  void AdjustHeight() override;

 protected:
  bool IsOwnElement(DuiLib::CControlUI* pControl) const override;
  void StyleElement(DuiLib::CControlUI* pControl) override;
  bool UsesChipEstimate() const override { return m_pLayoutOwner != nullptr; }
  bool OnBoxSize(void* pParam) override;
  void ReMeasure(bool bNotify);
};

// What both search handlers share: the binding to a box, the pop-up's life and its showing.
template <class TBox, class TWnd>
class CSelectHandlerBase : public DuiLib::IMessageFilterUI {
 public:
  CSelectHandlerBase(DuiLib::CPaintManagerUI* pManager, DuiLib::IDialogBuilderCallback* pCallback)
      : m_pManager(pManager), m_pCallback(pCallback) {}
  ~CSelectHandlerBase() override;

  // Detaches from the previous box; attaches to the input's notifications and, as pre-message
  // filter, to the box's manager.
  void SetSelectBox(TBox* pBox);
  TBox* GetSelectBox() const { return m_pBox; }
  void DestroyResultsWnd();
  bool IsResultsWndVisible() const;
  TWnd* GetResultsWnd() const { return m_pResultsWnd; }

  int m_nResultsWidth = 0;
  int m_nMaxVisibleRows = 0;
  bool m_bFollowCaret = false;

 protected:
  // Rebuilds the results for the input's text and shows them.
  virtual void SearchAndShow() = 0;
  // Makes the handler the pop-up's sink.
  virtual void BindSink(TWnd* pWnd) = 0;
  bool OnEditNotify(DuiLib::TNotifyUI* pMsg);
  // Shows the rows, or closes the pop-up when there are none (only hides it while it reports
  // one of its rows: its window is on the stack then).
  template <class TData>
  void ShowRows(const std::vector<TData>& vecShown);
  // The keys the pop-up takes while it shows: Enter, Up, Down (and Left, Right with
  // bArrows), and Escape, which closes it.
  void FilterKey(WPARAM vk, bool bArrows, bool& bHandled);

  TBox* m_pBox = nullptr;
  DuiLib::CPaintManagerUI* m_pManager;
  DuiLib::IDialogBuilderCallback* m_pCallback;
  TWnd* m_pResultsWnd = nullptr;
  int m_nReporting = 0;
};

class CBuddySelectHandler : public CSelectHandlerBase<CBuddySelectBoxUI, CSearchResultsWnd>,
                            public ISearchResultsWndSink {
 public:
  using CSelectHandlerBase::CSelectHandlerBase;

  void SetCandidates(std::vector<StringPair>&& vecCandidates);
  const std::vector<Jvx::CStringT<char16_t>>& GetResults() const { return m_vecResults; }

  void OnSearchResultSelected(const Jvx::CStringT<char16_t>& strKey,
                              CBuddySelectBoxUI* pBox) override;
  void GetCandidate(const Jvx::CStringT<char16_t>& strKey, StringPair& pair) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 private:
  void SearchAndShow() override;
  void BindSink(CSearchResultsWnd* pWnd) override;
  void Search();

  std::vector<Jvx::CStringT<char16_t>> m_vecResults;
  std::vector<StringPair> m_vecCandidates;
};

// Regions -----------------------------------------------------------------------------------------

class CScheduleRegionSelectBoxUI;

class IScheduleRegionSelectBoxElementUI {
 public:
  virtual ~IScheduleRegionSelectBoxElementUI() = default;
  virtual void SetData(const StringPair& pair) = 0;
  virtual StringPair GetData() const = 0;
  virtual void SetOwner(CScheduleRegionSelectBoxUI* pOwner) = 0;
  virtual CScheduleRegionSelectBoxUI* GetOwner() const = 0;
};

class CBuddyRegionSelectBoxElementUI : public DuiLib::CButtonUI,
                                       public IScheduleRegionSelectBoxElementUI {
 public:
  enum : UINT { kLayoutId = 413 };
  ~CBuddyRegionSelectBoxElementUI() override;
  LPCTSTR GetClass() const override { return u"ScheduleRegionSelectBoxElementUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override { return UIFLAG_SETCURSOR; }
  void DoInit() override;
  void SetData(const StringPair& pair) override { m_data = pair; }
  StringPair GetData() const override { return m_data; }
  void SetOwner(CScheduleRegionSelectBoxUI* pOwner) override { m_pOwner = pOwner; }
  CScheduleRegionSelectBoxUI* GetOwner() const override { return m_pOwner; }
  bool IsSelected() const { return m_bSelected; }
  // The flag and the selection frame; the box does the rest of selecting.
  void SetSelected(bool bSelected);

 private:
  bool OnChipNotify(DuiLib::TNotifyUI* pMsg);
  StringPair m_data;
  CScheduleRegionSelectBoxUI* m_pOwner = nullptr;
  bool m_bSelected = false;
};

class CScheduleRegionSelectBoxUI : public CSelectBoxBaseUI {
 public:
  LPCTSTR GetClass() const override { return u"ScheduleRegionSelectBoxUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  bool AddAt(DuiLib::CControlUI* pControl, int iIndex) override;
  // Replaces every chip with one per pair that has a display name; one "valuechanged".
  void SetItems(std::vector<StringPair>&& vecItems);
  // The pairs of all chips in item order.
  const std::vector<StringPair>& GetItems();
  // Builds a chip of layout 413 for the pair, styled for this box; null when the layout fails.
  CBuddyRegionSelectBoxElementUI* BuildElement(const StringPair& pair);
  // Appends a styled chip as a choice from the pop-up does: the owner hears "valuechanged".
  bool AppendElement(CBuddyRegionSelectBoxElementUI* pChip);
  CBuddyRegionSelectBoxElementUI* GetSelectedElement() const;
  // Selects a chip (null: none), scrolls it into view and announces it.
  void SelectElement(CBuddyRegionSelectBoxElementUI* pChip);
  CBuddyRegionSelectBoxElementUI* ElementAt(int iIndex) const;
  void AdjustHeight() override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 protected:
  bool IsOwnElement(DuiLib::CControlUI* pControl) const override;
  void StyleElement(DuiLib::CControlUI* pControl) override;
  bool UsesChipEstimate() const override { return true; }
  bool OnBoxSize(void* pParam) override;

  std::vector<StringPair> m_vecItems;
};

class CScheduleRegionSelectHandler
    : public CSelectHandlerBase<CScheduleRegionSelectBoxUI, CScheduleSearchResultsWnd>,
      public IScheduleSearchResultsWndSink {
 public:
  using CSelectHandlerBase::CSelectHandlerBase;

  void SetCandidates(const std::vector<StringPair>& vecCandidates) {
    m_vecCandidates = vecCandidates;
  }
  const std::vector<StringPair>& GetResults() const { return m_vecResults; }

  void OnSearchResultSelected(const StringPair& pair, CScheduleRegionSelectBoxUI* pBox) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 private:
  void SearchAndShow() override;
  void BindSink(CScheduleSearchResultsWnd* pWnd) override;
  void Search();

  std::vector<StringPair> m_vecCandidates;
  std::vector<StringPair> m_vecResults;
};
