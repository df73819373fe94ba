#pragma once
// Containers and layouts. Layout is deterministic: a vertical layout stacks its visible children
// from the top of its inner rectangle (position minus inset), each child's padding around it and
// the child padding between children; children with a fixed (or estimated) height take it, the
// others share what is left equally. The horizontal layout does the same along x. A floating child
// sits at its fixed x/y from the container's top-left corner with its fixed size.

#include <dui/Control.h>

namespace DuiLib {

class CScrollBarUI;

class JVXDUI_API IContainerUI {
 public:
  virtual ~IContainerUI() = default;
  virtual CControlUI* GetItemAt(int iIndex) const = 0;
  virtual int GetItemIndex(CControlUI* pControl) const = 0;
  virtual bool SetItemIndex(CControlUI* pControl, int iIndex) = 0;
  virtual int GetCount() const = 0;
  virtual bool Add(CControlUI* pControl) = 0;
  virtual bool AddAt(CControlUI* pControl, int iIndex) = 0;
  virtual bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) = 0;
  virtual bool RemoveAt(int iIndex, bool bDoNotDestroy = false) = 0;
  virtual void RemoveAll() = 0;
};

class JVXDUI_API CContainerUI : public CControlUI, public IContainerUI {
 public:
  CContainerUI();
  ~CContainerUI() override;

  LPCTSTR GetClass() const override { return _T("ContainerUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;

  CControlUI* GetItemAt(int iIndex) const override;
  int GetItemIndex(CControlUI* pControl) const override;
  bool SetItemIndex(CControlUI* pControl, int iIndex) override;
  int GetCount() const override { return static_cast<int>(m_items.size()); }
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  // A removed item is destroyed unless bDoNotDestroy or the container does not auto-destroy;
  // with delayed destruction it goes through the paint manager's delayed clean-up, so an item
  // may be removed from inside its own notification.
  bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
  bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
  void RemoveAll() override;

  // In pixels of the window (set in logical units, as the other sizes of a control).
  virtual RECT GetInset() const { return DpiScale(m_rcInset); }
  // The container's own painting, then each visible child within the inner rectangle (a
  // floating child within the whole position).
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  virtual void SetInset(RECT rcInset);
  virtual int GetChildPadding() const { return DpiScale(m_iChildPadding); }
  virtual void SetChildPadding(int iPadding);
  virtual bool IsAutoDestroy() const { return m_bAutoDestroy; }
  virtual void SetAutoDestroy(bool bAuto) { m_bAutoDestroy = bAuto; }
  virtual bool IsDelayedDestroy() const { return m_bDelayedDestroy; }
  virtual void SetDelayedDestroy(bool bDelayed) { m_bDelayedDestroy = bDelayed; }
  virtual bool IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
  virtual void SetMouseChildEnabled(bool bEnable = true) { m_bMouseChildEnabled = bEnable; }

  // Scrolling: the position is an offset into the content; the range is what the content
  // exceeds the inner rectangle by (0 without a scroll bar). A scroll bar shows while its range
  // is above 0 and then takes its width (height) from the inner rectangle, at its right (bottom)
  // edge; the layouts lay their content out again when a bar comes or goes.
  virtual SIZE GetScrollPos() const;
  virtual SIZE GetScrollRange() const;
  virtual void SetScrollPos(SIZE szPos);
  virtual void LineUp();
  virtual void LineDown();
  virtual void EnableScrollBar(bool bEnableVertical = true, bool bEnableHorizontal = false);
  virtual CScrollBarUI* GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
  virtual CScrollBarUI* GetHorizontalScrollBar() const { return m_pHorizontalScrollBar; }
  // Sets the scroll range for content of the given size and keeps the position inside it.
  virtual void ProcessScrollBar(RECT rc, int cxRequired, int cyRequired);

  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;
  void SetEnabled(bool bEnable = true) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void Move(SIZE szOffset, bool bNeedInvalidate = true) override;
  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

  // Finds a descendant by name or by class (the first in tree order).
  CControlUI* FindSubControl(LPCTSTR pstrSubControlName);

 protected:
  // The inner rectangle: position minus inset, minus visible scroll bars.
  RECT InnerRect() const;
  // Which scroll bars show: 1 the vertical, 2 the horizontal.
  int VisibleScrollBars() const;
  // Puts the visible scroll bars at the edges of the inner rectangle.
  void PlaceScrollBars();
  void SetFloatPos(int iIndex);
  void DestroyItem(CControlUI* pControl);
  // Lays the children out one after another, top to bottom or left to right: those that ask
  // for nothing along the line share the room the others leave; across it a child that asks
  // for nothing fills the inner rectangle (with m_bFillAcross, one that asks for less too),
  // and one that asks for more is held to it, less its padding; min and max sizes still hold.
  void LayoutInLine(RECT rc, bool bNeedInvalidate, bool bVertical);

  std::vector<CControlUI*> m_items;
  RECT m_rcInset{0, 0, 0, 0};
  int m_iChildPadding = 0;
  bool m_bFillAcross = false;
  bool m_bAutoDestroy = true;
  bool m_bDelayedDestroy = true;
  bool m_bMouseChildEnabled = true;
  CScrollBarUI* m_pVerticalScrollBar = nullptr;
  CScrollBarUI* m_pHorizontalScrollBar = nullptr;
};

class JVXDUI_API CVerticalLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override { return _T("VerticalLayoutUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  SIZE EstimateSize(SIZE szAvailable) override;

 protected:
  void LayoutOnce(RECT rc, bool bNeedInvalidate);
};

class JVXDUI_API CHorizontalLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override { return _T("HorizontalLayoutUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  SIZE EstimateSize(SIZE szAvailable) override;

 protected:
  void LayoutOnce(RECT rc, bool bNeedInvalidate);
};

// Rows of equal cells: "columns" cells per row (or as many "itemsize" cells as fit), each cell
// with the child padding between cells and rows.
class JVXDUI_API CTileLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override { return _T("TileLayoutUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  int GetColumns() const { return m_nColumns; }
  void SetColumns(int nCols);
  SIZE GetItemSize() const { return m_szItem; }
  void SetItemSize(SIZE szItem);

 protected:
  void LayoutOnce(RECT rc, bool bNeedInvalidate);
  int m_nColumns = 1;
  SIZE m_szItem{0, 0};
};

// A container that shows one child at a time.
class JVXDUI_API CTabLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override { return _T("TabLayoutUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
  void RemoveAll() override;
  int GetCurSel() const { return m_iCurSel; }
  bool SelectItem(int iIndex);
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

 protected:
  int m_iCurSel = -1;
};

class JVXDUI_API CScrollBarUI : public CControlUI {
 public:
  // A bar is 16 pixels thick unless its fixed width (height) says otherwise, and hidden until
  // it has a range.
  static constexpr int kDefaultSize = 16;
  CScrollBarUI();
  int GetThickness() const;
  // A track with its thumb: the thumb's length is the visible share of the content.
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  LPCTSTR GetClass() const override { return _T("ScrollBarUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  CContainerUI* GetOwner() const { return m_pOwner; }
  void SetOwner(CContainerUI* pOwner) { m_pOwner = pOwner; }
  bool IsHorizontal() const { return m_bHorizontal; }
  void SetHorizontal(bool bHorizontal = true);
  int GetScrollRange() const { return m_nRange; }
  void SetScrollRange(int nRange);
  int GetScrollPos() const { return m_nScrollPos; }
  void SetScrollPos(int nPos);
  int GetLineSize() const { return m_nLineSize; }
  void SetLineSize(int nSize) { m_nLineSize = nSize; }
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

 protected:
  CContainerUI* m_pOwner = nullptr;
  bool m_bHorizontal = false;
  int m_nRange = 0;
  int m_nScrollPos = 0;
  int m_nLineSize = 8;
};

}  // namespace DuiLib
