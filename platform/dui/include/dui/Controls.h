#pragma once
// The ordinary controls: labels, texts with links, buttons, options and check boxes, edits,
// combos and lists.

#include <dui/Container.h>

#include <memory>
#include <vector>

namespace DuiLib {

class JVXDUI_API CLabelUI : public CControlUI {
 public:
  CLabelUI();
  LPCTSTR GetClass() const override { return _T("LabelUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetText(LPCTSTR pstrText) override;
  // With automatic width (height) the estimate measures the text, within the maximum width.
  bool GetAutoCalcWidth() const { return m_bAutoCalcWidth; }
  void SetAutoCalcWidth(bool bAuto);
  bool GetAutoCalcHeight() const { return m_bAutoCalcHeight; }
  void SetAutoCalcHeight(bool bAuto);
  bool IsShowHtml() const { return m_bShowHtml; }
  void SetShowHtml(bool bShowHtml = true);
  SIZE EstimateSize(SIZE szAvailable) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  // With rich text shown, the markup is drawn as what it means (links underlined in their
  // colour), never as text.
  void PaintText(HDC hDC) override;

 protected:
  bool m_bAutoCalcWidth = false;
  bool m_bAutoCalcHeight = false;
  bool m_bShowHtml = false;
};

// Text with the rich markup "{f n}..{/f}", "{a target}..{/a}" (or "{a}" whose target is the link's
// text), "{c #AARRGGBB}..{/c}", "{b}", "{i}", "{u}", "{n}" (line break). Link i is clicked as a
// "link" notification with i in wParam.
class JVXDUI_API CTextUI : public CLabelUI {
 public:
  CTextUI();
  ~CTextUI() override;
  LPCTSTR GetClass() const override { return _T("TextUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;
  void SetText(LPCTSTR pstrText) override;
  // The target of link i, or null.
  CDuiString* GetLinkContent(int iIndex);
  int GetLinkCount() const { return static_cast<int>(m_vecLinks.size()); }
  CDuiString GetLinkText(int iIndex) const;
  // The text without its markup.
  CDuiString GetPlainText() const;
  void DoEvent(TEventUI& event) override;

 protected:
  struct Link {
    CDuiString sTarget;
    CDuiString sText;
  };
  void ParseLinks();
  std::vector<Link> m_vecLinks;
};

class JVXDUI_API CButtonUI : public CLabelUI, public CStatusImages {
 public:
  CButtonUI();
  LPCTSTR GetClass() const override { return _T("ButtonUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;
  bool Activate() override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  // A default button takes Enter when the focused control does not.
  bool IsDefault() const { return m_bDefault; }
  void SetDefault(bool bDefault = true) { m_bDefault = bDefault; }
  DWORD GetHotBkColor() const { return m_dwHotBkColor; }
  void SetHotBkColor(DWORD dw) { m_dwHotBkColor = dw; }
  DWORD GetHotTextColor() const { return m_dwHotTextColor; }
  void SetHotTextColor(DWORD dw) { m_dwHotTextColor = dw; }
  DWORD GetFocusedBkColor() const { return m_dwFocusedBkColor; }
  void SetFocusedBkColor(DWORD dw) { m_dwFocusedBkColor = dw; }
  DWORD GetDisabledBkColor() const { return m_dwDisabledBkColor; }
  void SetDisabledBkColor(DWORD dw) { m_dwDisabledBkColor = dw; }
  // The fill of the present state, as the status images choose theirs: the disabled colour
  // while disabled, else the focused one while focused, else the hot one while the mouse is
  // over it; a state without a colour of its own fills with the button's colour.
  DWORD GetStateBkColor() const;
  void PaintBkColor(HDC hDC) override;
  void PaintStatusImage(HDC hDC) override;

 protected:
  bool m_bDefault = false;
  DWORD m_dwHotBkColor = 0;
  DWORD m_dwHotTextColor = 0;
  DWORD m_dwFocusedBkColor = 0;
  DWORD m_dwDisabledBkColor = 0;
};

// A button with round corners: its border round is half its height unless the layout sets one
// ("borderround").
class JVXDUI_API CRoundButtonUI : public CButtonUI {
 public:
  LPCTSTR GetClass() const override { return _T("RoundButtonUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

 protected:
  bool m_bAutoRound = true;
};

// An option (radio button) of a group, or a two-state button without a group. Selecting an option
// of a group first unselects the group's selected option (its "selectchanged" comes first).
class JVXDUI_API COptionUI : public CButtonUI {
 public:
  ~COptionUI() override;
  LPCTSTR GetClass() const override { return _T("OptionUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  bool Activate() override;
  CDuiString GetGroup() const { return m_sGroupName; }
  void SetGroup(LPCTSTR pStrGroupName = nullptr);
  bool IsSelected() const { return m_bSelected; }
  virtual void Selected(bool bSelected, bool bTriggerEvent = true);
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void DescribeState(std::vector<std::string>& vecParts) const override;
  // An option of a group without a picture of its own is drawn as a radio button: a circle at
  // the left, with a dot when selected.
  void PaintStatusImage(HDC hDC) override;
  // Beside its own mark the text starts after the mark (at least TextIndent in) and is aligned
  // left, as a radio button's or a check box's text is.
  void PaintText(HDC hDC) override;
  // The room of the mark before the text: 20 at 96 dpi, in pixels of the window.
  int TextIndent() const { return DpiScale(20); }
  // Whether it draws that mark (a check box always does).
  virtual bool DrawsOwnMark() const { return !m_sGroupName.IsEmpty() && m_diBk.IsEmpty(); }

 protected:
  bool m_bSelected = false;
  CDuiString m_sGroupName;
};

class JVXDUI_API CCheckBoxUI : public COptionUI {
 public:
  LPCTSTR GetClass() const override { return _T("CheckBoxUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetCheck(bool bCheck, bool bTriggerEvent = true) { Selected(bCheck, bTriggerEvent); }
  // The box at the left of the control (its text sits after its text padding), ticked when
  // checked.
  void PaintStatusImage(HDC hDC) override;
  bool GetCheck() const { return IsSelected(); }
  void DescribeState(std::vector<std::string>& vecParts) const override;
  bool DrawsOwnMark() const override { return true; }
};

// A one-line edit. Text typed by the user (TypeText) passes the valid characters, the number-only
// flag and the length limit, then "textchanged" follows. Focus gives "win_edit_start" then
// "setfocus"; losing it "win_edit_end" then "killfocus"; Enter gives "return".
class JVXDUI_API CEditUI : public CLabelUI, public CStatusImages {
 public:
  CEditUI();
  LPCTSTR GetClass() const override { return _T("EditUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;
  void SetText(LPCTSTR pstrText) override;
  // The user's typing: replaces the selection (all of the text after SetText) by the accepted
  // characters and sends "textchanged" when the text changed. Returns the characters accepted.
  virtual int TypeText(LPCTSTR pstrText);
  // The user's Backspace: removes the selection or the character before the caret.
  virtual void TypeBackspace();
  void SetMaxChar(UINT uMax) { m_uMaxChar = uMax; }
  UINT GetMaxChar() const { return m_uMaxChar; }
  void SetReadOnly(bool bReadOnly) { m_bReadOnly = bReadOnly; }
  bool IsReadOnly() const { return m_bReadOnly; }
  void SetPasswordMode(bool bPasswordMode) { m_bPasswordMode = bPasswordMode; }
  bool IsPasswordMode() const { return m_bPasswordMode; }
  void SetNumberOnly(bool bNumberOnly) { m_bNumberOnly = bNumberOnly; }
  bool IsNumberOnly() const { return m_bNumberOnly; }
  // Only these characters may be typed (empty: any).
  void SetValidChars(LPCTSTR pstrValidChars) { m_sValidChars = pstrValidChars; }
  CDuiString GetValidChars() const { return m_sValidChars; }
  void SetPromptText(LPCTSTR pStrText) { m_sPromptText = pStrText; }
  CDuiString GetPromptText() const { return m_sPromptText; }
  // The colour an empty edit paints its prompt in (0xAARRGGBB; 0: the system's grey).
  static constexpr DWORD kPromptGrey = 0xFF8C8C8C;
  void SetPromptColor(DWORD dwColor) { m_dwPromptColor = dwColor; }
  DWORD GetPromptColor() const { return m_dwPromptColor != 0 ? m_dwPromptColor : kPromptGrey; }
  void SetSel(long nStartChar, long nEndChar);
  void SetSelAll() { SetSel(0, -1); }
  void SetReplaceSel(LPCTSTR lpszReplace);
  void GetSel(long& nStartChar, long& nEndChar) const;
  void SetFocus() override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void DescribeState(std::vector<std::string>& vecParts) const override;
  void PaintStatusImage(HDC hDC) override;
  // The text, or while there is none the prompt in the prompt colour.
  void PaintText(HDC hDC) override;

 protected:
  bool Accepts(TCHAR ch) const;
  DWORD m_dwPromptColor = 0;
  UINT m_uMaxChar = 255;
  bool m_bReadOnly = false;
  bool m_bPasswordMode = false;
  bool m_bNumberOnly = false;
  bool m_bWantReturn = false;
  CDuiString m_sValidChars;
  CDuiString m_sPromptText;
  long m_nSelStart = 0;
  long m_nSelEnd = 0;
};

// A rich edit: like the edit, but "textchanged" is sent only while the event mask has ENM_CHANGE;
// the text limit caps typing; Enter gives "return" unless it wants return (then a line break).
class JVXDUI_API CRichEditUI : public CEditUI {
 public:
  CRichEditUI();
  LPCTSTR GetClass() const override { return _T("RichEditUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;
  LONG GetEventMask() const { return m_lEventMask; }
  DWORD SetEventMask(DWORD dwEventMask);
  void SetLimitText(int iChars) { SetMaxChar(static_cast<UINT>(iChars)); }
  long GetTextLength() const { return GetText().GetLength(); }
  bool IsWantReturn() const { return m_bWantReturn; }
  void SetWantReturn(bool bWantReturn = true) { m_bWantReturn = bWantReturn; }
  bool IsMultiLine() const { return m_bMultiLine; }
  void SetMultiLine(bool bMultiLine) { m_bMultiLine = bMultiLine; }
  int TypeText(LPCTSTR pstrText) override;
  void TypeBackspace() override;
  long GetSel() const { return m_nSelEnd; }
  using CEditUI::GetSel;
  void ReplaceSel(LPCTSTR lpszNewText, bool bCanUndo = false);
  // The caret in window coordinates, from the fixed-width text model.
  POINT GetCaretPos() const;
  // The extent of the text within width x height, measured on the fixed-width text model in
  // the edit's font: one line unless multi-line (then wrapped at width); each dimension at most
  // its limit. An edit without a paint manager measures nothing.
  SIZE GetNaturalSize(LONG width, LONG height) const;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

  // A multi-line edit wraps its text at words and line breaks inside its text rectangle; with a
  // vertical bar ("vscrollbar") the lines past its bottom are reached by the bar, the wheel, the
  // arrow and page keys, and the caret's line is kept in view.
  void EnableScrollBar(bool bEnableVertical = true);
  // The bar, while enabled (shown only while the text is taller than the edit).
  CScrollBarUI* GetVerticalScrollBar() const { return m_pVerticalScrollBar.get(); }
  void SetScrollPos(int nPos);
  int GetScrollPos() const;
  // The inset ("inset", logical units) keeps the text and the bar off the edit's frame.
  void SetInset(RECT rcInset);
  RECT GetInset() const { return DpiScale(m_rcInset); }
  // Where the text is painted: the item inside its inset and text padding, left of a shown bar.
  RECT GetTextRect() const;
  // The first unit of each painted line (multi-line: as wrapped in the text rectangle).
  std::vector<long> GetLineStarts() const;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  void PaintText(HDC hDC) override;

  // Background colours of text ranges, set on the selection as its character format (only
  // CFM_BACKCOLOR is honoured; CFE_AUTOBACKCOLOR clears). Typing keeps the colours of the text
  // it leaves alone; SetText clears them all. The tree dump lists the coloured runs.
  bool SetSelectionCharFormat(CHARFORMAT2& cf);
  void SetText(LPCTSTR pstrText) override;
  void SetReplaceSel(LPCTSTR lpszReplace);
  static constexpr DWORD kNoBkColor = 0xFFFFFFFF;
  // The background colour of unit i (a COLORREF), or kNoBkColor.
  DWORD GetBkColorAt(long i) const;
  struct TBkColorRun {
    long nStart;
    long nEnd;
    DWORD crBack;
  };
  std::vector<TBkColorRun> GetBkColorRuns() const;
  void DescribeState(std::vector<std::string>& vecParts) const override;

 protected:
  LONG m_lEventMask = 0;
  bool m_bMultiLine = false;
  RECT m_rcInset{0, 0, 0, 0};
  std::unique_ptr<CScrollBarUI> m_pVerticalScrollBar;
  // The item inside the inset: the text's and the bar's room.
  RECT ViewRect() const;
  // The wrapped lines in the text rectangle, the bar's range and the caret kept in view.
  void UpdateScroll();
  void ScrollToCaret();
  void MoveCaretByLines(int nLines);
  int LineHeight() const;
  // One colour per unit of the text while any is set, else empty.
  std::vector<DWORD> m_vecBkColors;
  void KeepBkColors(const std::u16string& strOld);
};

class CListUI;

struct TListInfoUI {
  int nColumns = 0;
  int iFont = -1;
  UINT uTextStyle = DT_VCENTER | DT_SINGLELINE;
  RECT rcTextPadding{0, 0, 0, 0};
  DWORD dwTextColor = 0;
  DWORD dwSelectedTextColor = 0;
  DWORD dwSelectedBkColor = 0;
  DWORD dwHotBkColor = 0;
  DWORD dwHotTextColor = 0;
  DWORD dwDisabledTextColor = 0;
  bool bMultiExpandable = false;
  // Rows draw their text as rich markup.
  bool bShowHtml = false;
};

class JVXDUI_API IListOwnerUI {
 public:
  virtual ~IListOwnerUI() = default;
  virtual TListInfoUI* GetListInfo() = 0;
  virtual int GetCurSel() const = 0;
  virtual bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) = 0;
  virtual void DoEvent(TEventUI& event) = 0;
};

class JVXDUI_API IListItemUI {
 public:
  virtual ~IListItemUI() = default;
  virtual int GetIndex() const = 0;
  virtual void SetIndex(int iIndex) = 0;
  virtual IListOwnerUI* GetOwner() = 0;
  virtual void SetOwner(CControlUI* pOwner) = 0;
  virtual bool IsSelected() const = 0;
  virtual bool Select(bool bSelect = true, bool bTriggerEvent = true) = 0;
  virtual bool IsExpanded() const = 0;
  virtual bool Expand(bool bExpand = true) = 0;
  virtual void DrawItemText(HDC hDC, const RECT& rcItem) = 0;
  // The same with the plain-state flag: while it is set the hot and selected looks are not
  // applied (the closed combo draws its selected row so). A row without a plain form draws as
  // above.
  virtual void DrawItemText(HDC hDC, const RECT& rcItem, bool bPlain) {
    (void)bPlain;
    DrawItemText(hDC, rcItem);
  }
};

class CAccListItemContainerProxy;

// A list row's accessibility: its accessible name, and its proxy, which reads the row's state.
class JVXDUI_API IAccListItemContainerImpl {
 public:
  virtual ~IAccListItemContainerImpl();
  // Empty: the row's own accessibility name.
  void SetAccListItemName(LPCTSTR psz) { m_sAccListItemName = psz; }
  CDuiString GetAccListItemName() const { return m_sAccListItemName; }
  // The row's proxy, made on first request and only while accessibility support is on (null
  // otherwise).
  CAccListItemContainerProxy* GetAccListItemProxy();
  bool HasAccListItemProxy() const { return m_pAccListItemProxy != nullptr; }

 protected:
  virtual CControlUI* GetAccListItemControl() = 0;
  // The proxy the row makes; a row with a state of its own returns its own proxy type.
  virtual std::unique_ptr<CAccListItemContainerProxy> CreateAccListItemProxy();

 private:
  CDuiString m_sAccListItemName;
  std::unique_ptr<CAccListItemContainerProxy> m_pAccListItemProxy;
};

// A row's proxy: the row's accessible name, and as state selected and focused (6) while the row
// is its list's selected row, invisible (0x8000) while hidden, unavailable (1) while disabled.
class JVXDUI_API CAccListItemContainerProxy : public CAccProxyObject {
 public:
  CAccListItemContainerProxy(CControlUI* pRow, IAccListItemContainerImpl* pImpl)
      : CAccProxyObject(pRow), m_pImpl(pImpl) {}
  CDuiString GetName() const override;
  DWORD GetState() const override;

 protected:
  IAccListItemContainerImpl* m_pImpl;
};

// What a row draws with in the system's high-contrast mode.
class JVXDUI_API CHighContrastStateProvider {
 public:
  virtual ~CHighContrastStateProvider() = default;
  bool IsHighContrastState() const;
  // The text colour of the row's content: in high contrast the palette's highlight text (7)
  // when selected, gray text (3) when disabled, window text (0) otherwise; else dwNormal.
  DWORD GetHighContrastTextColor(DWORD dwNormal, bool bSelected, bool bEnabled) const;
  // The row's background in high contrast: the highlight (6) when selected, else none (0).
  DWORD GetHighContrastBkColor(bool bSelected) const;
};

// A row of a list or a combo that holds other controls.
class JVXDUI_API CListContainerElementUI : public CHorizontalLayoutUI,
                                           public IListItemUI,
                                           public IAccListItemContainerImpl,
                                           public CHighContrastStateProvider {
 public:
  LPCTSTR GetClass() const override { return _T("ListContainerElementUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override { return UIFLAG_WANTRETURN; }
  int GetIndex() const override { return m_iIndex; }
  void SetIndex(int iIndex) override { m_iIndex = iIndex; }
  IListOwnerUI* GetOwner() override { return m_pOwner; }
  void SetOwner(CControlUI* pOwner) override;
  bool IsSelected() const override { return m_bSelected; }
  bool Select(bool bSelect = true, bool bTriggerEvent = true) override;
  bool IsExpanded() const override { return false; }
  bool Expand(bool bExpand = true) override {
    (void)bExpand;
    return false;
  }
  void DrawItemText(HDC hDC, const RECT& rcItem) override { (void)hDC, (void)rcItem; }
  using IListItemUI::DrawItemText;
  bool Activate() override;
  void DoEvent(TEventUI& event) override;
  void SetVisible(bool bVisible = true) override;
  void DescribeState(std::vector<std::string>& vecParts) const override;
  // The mouse is over the row.
  bool IsHot() const { return m_bHot; }
  // A selected or hot row is filled with its owner's selected or hot background (the highlight
  // in high contrast), else with its own colour.
  void PaintBkColor(HDC hDC) override;

 protected:
  CControlUI* GetAccListItemControl() override { return this; }
  int m_iIndex = -1;
  bool m_bSelected = false;
  bool m_bHot = false;
  IListOwnerUI* m_pOwner = nullptr;
};

// A row that is one text.
class JVXDUI_API CListLabelElementUI : public CControlUI, public IListItemUI {
 public:
  LPCTSTR GetClass() const override { return _T("ListLabelElementUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override { return UIFLAG_WANTRETURN; }
  int GetIndex() const override { return m_iIndex; }
  void SetIndex(int iIndex) override { m_iIndex = iIndex; }
  IListOwnerUI* GetOwner() override { return m_pOwner; }
  void SetOwner(CControlUI* pOwner) override;
  bool IsSelected() const override { return m_bSelected; }
  bool Select(bool bSelect = true, bool bTriggerEvent = true) override;
  bool IsExpanded() const override { return false; }
  bool Expand(bool bExpand = true) override {
    (void)bExpand;
    return false;
  }
  // The text in the owner list's font, padding and style, in its text colour, or its hot,
  // selected or disabled text colour; with bPlain the hot and selected colours are not applied.
  void DrawItemText(HDC hDC, const RECT& rcItem) override { DrawItemText(hDC, rcItem, false); }
  void DrawItemText(HDC hDC, const RECT& rcItem, bool bPlain) override;
  // The paint pass draws the row's text through DrawItemText.
  void PaintText(HDC hDC) override;
  // The mouse is over the row.
  bool IsHot() const { return m_bHot; }
  bool Activate() override;
  void DoEvent(TEventUI& event) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void DescribeState(std::vector<std::string>& vecParts) const override;

 protected:
  int m_iIndex = -1;
  bool m_bSelected = false;
  bool m_bHot = false;
  IListOwnerUI* m_pOwner = nullptr;
};

// A list: its rows stacked vertically; one row selected at a time ("itemselect" with the new
// index in wParam and the old one in lParam).
class JVXDUI_API CListUI : public CVerticalLayoutUI, public IListOwnerUI {
 public:
  CListUI();
  LPCTSTR GetClass() const override { return _T("ListUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override { return UIFLAG_TABSTOP; }
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
  bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
  void RemoveAll() override;
  TListInfoUI* GetListInfo() override { return &m_ListInfo; }
  int GetCurSel() const override { return m_iCurSel; }
  bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
  // The first row from iIndex on (backward: down to 0) that is visible and enabled, or -1. A
  // looping list goes on from the other end, so the arrows wrap from the last row to the first
  // and back.
  int FindSelectable(int iIndex, bool bForward = true) const;
  bool IsLoop() const { return m_bLoop; }
  void SetLoop(bool bLoop) { m_bLoop = bLoop; }
  void EnsureVisible(int iIndex);
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void DescribeState(std::vector<std::string>& vecParts) const override;

 protected:
  void Reindex();
  TListInfoUI m_ListInfo;
  int m_iCurSel = -1;
  bool m_bLoop = false;
};

// A drop-down list. Its items are list rows; the shown text is the selected row's text (or the
// typed text of an editable combo). The user's choice sends "cmb_before_dropdown", "dropdown",
// "itemselect" (when the selection changes) and "cmb_dropdown_closed", in that order.
class JVXDUI_API CComboUI : public CContainerUI, public IListOwnerUI, public CStatusImages {
 public:
  CComboUI();
  LPCTSTR GetClass() const override { return _T("ComboUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override { return UIFLAG_TABSTOP; }
  CDuiString GetText() const override;
  void SetText(LPCTSTR pstrText) override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
  bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
  void RemoveAll() override;
  TListInfoUI* GetListInfo() override { return &m_ListInfo; }
  int GetCurSel() const override { return m_iCurSel; }
  bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
  bool SelectItemWithoutNotify(int iIndex, bool bTakeFocus = false, bool bUnused = false);
  int FindSelectable(int iIndex, bool bForward = true) const;
  // The user opens the list, chooses row iIndex and the list closes.
  bool ChooseItem(int iIndex);
  bool IsDropped() const { return m_bDropped; }
  bool IsEditable() const { return m_bEditable; }
  // An editable combo types into a rich edit of its own, made the first time the combo becomes
  // editable: its text is the combo's text, and its notifications ("textchanged" with
  // ENM_CHANGE) come from the edit. Choosing a row puts the row's text into it.
  void SetEditable(bool bEditable);
  CRichEditUI* GetEdit() const { return m_pEdit.get(); }
  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  // The attributes given through "dropbox", kept for the drop-down box.
  CDuiString GetDropBoxAttributeList() const { return m_sDropBoxAttributes; }
  bool Activate() override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void DescribeState(std::vector<std::string>& vecParts) const override;
  // Focused while the combo or its edit has the focus.
  void PaintStatusImage(HDC hDC) override;
  // The edit's text in an editable combo, else the selected row's text in its plain form.
  void PaintText(HDC hDC) override;

 protected:
  void Reindex();
  TListInfoUI m_ListInfo;
  int m_iCurSel = -1;
  bool m_bEditable = false;
  bool m_bDropped = false;
  std::unique_ptr<CRichEditUI> m_pEdit;
  CDuiString m_sDropBoxAttributes;
  SIZE m_szDropBox{0, 150};
};

}  // namespace DuiLib
