#pragma once
// The control base class, image descriptions and the accessibility proxy.

#include <dui/Base.h>

#include <map>

namespace DuiLib {

class CPaintManagerUI;
class CControlUI;

// A parsed image description: either a plain name ("a.png") or the attribute form
// "file='a.png' res='b.png' restype='KPIMGRES' dest='l,t,r,b' source='l,t,r,b' corner='l,t,r,b'
// fade='255' hole='false' xtiled='false' ytiled='false' mask='#FF000000'". Unknown keys are kept.
struct JVXDUI_API TDrawInfo {
  CDuiString sDrawString;  // the description as given
  CDuiString sImageName;   // file= or res= (res wins when both are given)
  CDuiString sFile;
  CDuiString sRes;
  CDuiString sResType;
  RECT rcDest{0, 0, 0, 0};
  RECT rcSource{0, 0, 0, 0};
  RECT rcCorner{0, 0, 0, 0};
  DWORD dwMask = 0;
  BYTE uFade = 255;
  bool bHole = false;
  bool bTiledX = false;
  bool bTiledY = false;
  std::map<std::u16string, std::u16string> mapOther;
  // Modifiers of a vector image's name, kept out of the resource lookup: "a.svg?focus.24" draws
  // the state "focus" at size 24, "a.svg|x0.75" at three quarters of its size. sModifier is the
  // text after the name as given ("?focus.24", "|x0.75"); 0 means no size, scale 1 none.
  CDuiString sModifier;
  CDuiString sState;
  int nStateSize = 0;
  double fScale = 1.0;

  // false, with the fields left as they are, when the text is not a well-formed description.
  bool Parse(LPCTSTR pstrImage);
  bool IsEmpty() const { return sImageName.IsEmpty(); }
  // Splits an image name into the resource's name and its modifiers (see above); false when the
  // name carries none.
  static bool SplitModifiers(const CDuiString& sName,
                             CDuiString& sBase,
                             CDuiString& sModifier,
                             CDuiString& sState,
                             int& nStateSize,
                             double& fScale);
};

// What assistive technology reads of a control: an explicit display name, else the answer of a
// "query_acc_name" notification (lParam points at the CDuiString to fill), else the control's
// text; with a prefix and a suffix around it. The root's proxy also carries the custom window
// title.
class JVXDUI_API CAccProxyObject {
 public:
  explicit CAccProxyObject(CControlUI* pOwner) : m_pOwner(pOwner) {}
  virtual ~CAccProxyObject() = default;
  CAccProxyObject(const CAccProxyObject&) = delete;
  CAccProxyObject& operator=(const CAccProxyObject&) = delete;
  CControlUI* GetOwnerControl() const { return m_pOwner; }
  void SetDisplayName(LPCTSTR psz) { m_sDisplayName = psz; }
  const CDuiString& GetDisplayName() const { return m_sDisplayName; }
  void SetPrefix(LPCTSTR psz) { m_sPrefix = psz; }
  const CDuiString& GetPrefix() const { return m_sPrefix; }
  void SetSuffix(LPCTSTR psz) { m_sSuffix = psz; }
  const CDuiString& GetSuffix() const { return m_sSuffix; }
  void SetCustomWindowTitle(LPCTSTR psz) { m_sWindowTitle = psz; }
  const CDuiString& GetCustomWindowTitle() const { return m_sWindowTitle; }
  void SetRole(LPCTSTR psz) { m_sRole = psz; }
  const CDuiString& GetRole() const { return m_sRole; }
  // The label proxy type: 0 none, 1 a label read when its alert is raised, 2 a plain text label.
  void SetLabelType(int nType) { m_nLabelType = nType; }
  int GetLabelType() const { return m_nLabelType; }
  // The name as read out.
  virtual CDuiString GetName() const;
  // The state as read out (STATE_SYSTEM_* bits): invisible, unavailable and focused from the
  // control.
  virtual DWORD GetState() const;
  // Tell assistive technology that the name or the state changed (a WinEvent in the log).
  void NotifyAccNameChanged();
  void NotifyAccStateChanged();

 private:
  CControlUI* m_pOwner;
  CDuiString m_sDisplayName;
  CDuiString m_sPrefix;
  CDuiString m_sSuffix;
  CDuiString m_sWindowTitle;
  CDuiString m_sRole;
  int m_nLabelType = 0;
};

// Events of the accessibility layer, recorded process-wide so a test can read what a screen reader
// would have heard: announcements (alerts) and focus events.
#define EVENT_SYSTEM_ALERT 0x0002
#ifndef EVENT_OBJECT_STATECHANGE
#define EVENT_OBJECT_STATECHANGE 0x800A
#define EVENT_OBJECT_NAMECHANGE 0x800C
#endif
#ifndef STATE_SYSTEM_UNAVAILABLE
#define STATE_SYSTEM_UNAVAILABLE 0x00000001
#define STATE_SYSTEM_SELECTED 0x00000002
#define STATE_SYSTEM_FOCUSED 0x00000004
#define STATE_SYSTEM_CHECKED 0x00000010
#define STATE_SYSTEM_INVISIBLE 0x00008000
#endif

struct TAccEvent {
  CDuiString sKind;  // "announce", "focus" or "event" (dwFlags is the event, sText the name)
  CDuiString sText;
  DWORD dwFlags = 0;
  CControlUI* pControl = nullptr;
  // For "event": the control's accessible state at that moment (STATE_SYSTEM_* bits).
  DWORD dwState = 0;
};
class JVXDUI_API CAccessibility {
 public:
  static void Announce(LPCTSTR pstrText, DWORD dwFlags = 0);
  static void NotifyFocus(CControlUI* pControl);
  // A WinEvent raised for a control, with the control's accessible name at that moment.
  static void NotifyEvent(CControlUI* pControl, DWORD dwEvent);
  // Whether the library supports assistive technology: the prefix setting "accessibility" (on
  // when absent), unless a test has set it.
  static bool IsSupported();
  static void SetSupportedForTesting(bool bOn);
  static void ResetSupportedForTesting();
  static std::vector<TAccEvent> GetEvents();
  static void ClearEvents();
};

using FINDCONTROLPROC = CControlUI*(CALLBACK*)(CControlUI*, LPVOID);

class JVXDUI_API CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  virtual CDuiString GetName() const { return m_sName; }
  virtual void SetName(LPCTSTR pstrName) { m_sName = pstrName; }
  virtual LPCTSTR GetClass() const { return _T("ControlUI"); }
  // The control's interface of the given name ("Control", "Container", "Button" ...), or null.
  virtual LPVOID GetInterface(LPCTSTR pstrName);
  virtual UINT GetControlFlags() const { return 0; }
  virtual bool Activate();

  virtual CPaintManagerUI* GetManager() const { return m_pManager; }
  virtual void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true);
  virtual CControlUI* GetParent() const { return m_pParent; }

  // Text
  virtual CDuiString GetText() const { return m_sText; }
  virtual void SetText(LPCTSTR pstrText);
  virtual CDuiString GetToolTip() const { return m_sToolTip; }
  virtual void SetToolTip(LPCTSTR pstrText) { m_sToolTip = pstrText; }
  virtual void SetToolTipWidth(int nWidth) { m_nTooltipWidth = nWidth; }
  virtual int GetToolTipWidth() const { return m_nTooltipWidth; }
  virtual CDuiString GetUserData() const { return m_sUserData; }
  virtual void SetUserData(LPCTSTR pstrText) { m_sUserData = pstrText; }
  virtual UINT_PTR GetTag() const { return m_pTag; }
  virtual void SetTag(UINT_PTR pTag) { m_pTag = pTag; }
  virtual TCHAR GetShortcut() const { return m_chShortcut; }
  virtual void SetShortcut(TCHAR ch) { m_chShortcut = ch; }

  // Look
  DWORD GetBkColor() const { return m_dwBackColor; }
  void SetBkColor(DWORD dwColor);
  DWORD GetBorderColor() const { return m_dwBorderColor; }
  void SetBorderColor(DWORD dwColor);
  DWORD GetFocusBorderColor() const { return m_dwFocusBorderColor; }
  void SetFocusBorderColor(DWORD dwColor) { m_dwFocusBorderColor = dwColor; }
  // Sizes the layout gives (border, round, paddings, fixed, minimum and maximum sizes, pos) are
  // logical: pixels at 96 dpi. Their setters take them so; their getters answer in pixels of the
  // control's window (logical times its dpi / 96), as the layout uses them. GetPos and SetPos
  // are pixels.
  int GetBorderSize() const { return DpiScale(m_nBorderSize); }
  void SetBorderSize(int nSize);
  // The pen style of the border (PS_SOLID 0, PS_DASH 1, PS_DOT 2 ...; "borderstyle").
  int GetBorderStyle() const { return m_nBorderStyle; }
  void SetBorderStyle(int nStyle) {
    m_nBorderStyle = nStyle;
    Invalidate();
  }
  SIZE GetBorderRound() const { return DpiScale(m_cxyBorderRound); }
  void SetBorderRound(SIZE cxy) { m_cxyBorderRound = cxy; }
  CDuiString GetBkImage() const { return m_sBkImage; }
  void SetBkImage(LPCTSTR pStrImage);
  const TDrawInfo& GetBkImageInfo() const { return m_diBk; }
  virtual int GetFont() const { return m_iFont; }
  virtual void SetFont(int index);
  DWORD GetTextColor() const { return m_dwTextColor; }
  void SetTextColor(DWORD dwColor);
  DWORD GetDisabledTextColor() const { return m_dwDisabledTextColor; }
  void SetDisabledTextColor(DWORD dwColor) { m_dwDisabledTextColor = dwColor; }
  UINT GetTextStyle() const { return m_uTextStyle; }
  void SetTextStyle(UINT uStyle);
  RECT GetTextPadding() const { return DpiScale(m_rcTextPadding); }
  void SetTextPadding(RECT rc);

  // Position
  virtual const RECT& GetPos() const { return m_rcItem; }
  virtual void SetPos(RECT rc, bool bNeedInvalidate = true);
  virtual void Move(SIZE szOffset, bool bNeedInvalidate = true);
  virtual int GetWidth() const { return m_rcItem.right - m_rcItem.left; }
  virtual int GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
  virtual int GetX() const { return m_rcItem.left; }
  virtual int GetY() const { return m_rcItem.top; }
  virtual RECT GetPadding() const { return DpiScale(m_rcPadding); }
  virtual void SetPadding(RECT rcPadding);
  virtual SIZE GetFixedXY() const { return DpiScale(m_cXY); }
  virtual void SetFixedXY(SIZE szXY);
  virtual int GetFixedWidth() const { return DpiScale(m_cxyFixed.cx); }
  virtual void SetFixedWidth(int cx);
  virtual int GetFixedHeight() const { return DpiScale(m_cxyFixed.cy); }
  virtual void SetFixedHeight(int cy);
  virtual int GetMinWidth() const { return DpiScale(m_cxyMin.cx); }
  virtual void SetMinWidth(int cx);
  virtual int GetMaxWidth() const { return DpiScale(m_cxyMax.cx); }
  virtual void SetMaxWidth(int cx);
  virtual int GetMinHeight() const { return DpiScale(m_cxyMin.cy); }
  virtual void SetMinHeight(int cy);
  virtual int GetMaxHeight() const { return DpiScale(m_cxyMax.cy); }
  virtual void SetMaxHeight(int cy);
  // A logical value in pixels of the control's window (unchanged without a window).
  int DpiScale(int n) const;
  SIZE DpiScale(SIZE sz) const;
  RECT DpiScale(RECT rc) const;
  // The size the control asks for within szAvailable, in pixels; 0 in a dimension means
  // "stretch".
  virtual SIZE EstimateSize(SIZE szAvailable);

  // State
  virtual bool IsVisible() const { return m_bVisible && m_bInternVisible; }
  virtual bool IsOwnVisible() const { return m_bVisible; }
  virtual void SetVisible(bool bVisible = true);
  // Visibility given by the parent (a hidden parent hides its children).
  virtual void SetInternVisible(bool bVisible = true);
  virtual bool IsEnabled() const { return m_bEnabled; }
  virtual void SetEnabled(bool bEnable = true);
  virtual bool IsMouseEnabled() const { return m_bMouseEnabled; }
  virtual void SetMouseEnabled(bool bEnable = true) { m_bMouseEnabled = bEnable; }
  virtual bool IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
  virtual void SetKeyboardEnabled(bool bEnable = true) { m_bKeyboardEnabled = bEnable; }
  virtual bool IsFocused() const { return m_bFocused; }
  virtual void SetFocus();
  virtual bool IsFloat() const { return m_bFloat; }
  virtual void SetFloat(bool bFloat = true);
  bool IsTabStop() const { return m_bTabStop && (GetControlFlags() & UIFLAG_TABSTOP) != 0; }
  void SetTabStop(bool bTabStop) { m_bTabStop = bTabStop; }

  virtual CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags);

  void Invalidate();
  bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
  void NeedUpdate();
  void NeedParentUpdate();

  virtual void Init();
  virtual void DoInit() {}
  virtual void Event(TEventUI& event);
  virtual void DoEvent(TEventUI& event);
  // The paint pass: within rcPaint, background colour, background image, status image, text,
  // then border. Drawing goes to the device context's drawing log.
  virtual void DoPaint(HDC hDC, const RECT& rcPaint);
  virtual void PaintBkColor(HDC hDC);
  virtual void PaintBkImage(HDC hDC);
  virtual void PaintStatusImage(HDC hDC) { (void)hDC; }
  virtual void PaintText(HDC hDC);
  virtual void PaintBorder(HDC hDC);
  // The colour as the control draws it: the library adjusts nothing.
  DWORD GetAdjustColor(DWORD dwColor) const { return dwColor; }
  // The library's default focus frame: a dotted rectangle just inside the control.
  virtual void PaintFocusFrame(HDC hDC);
  // Outline focus: the control shows the focus frame while it is focused.
  void SetOutlineFocus(bool bOutline) { m_bOutlineFocus = bOutline; }
  bool IsOutlineFocus() const { return m_bOutlineFocus; }

  // Attributes of the layout: SetAttribute knows the names of its class and keeps unknown ones
  // (GetAttribute reads them back); a list is name="value" pairs separated by blanks.
  virtual void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue);
  CDuiString GetAttribute(LPCTSTR pstrName) const;
  CControlUI* ApplyAttributeList(LPCTSTR pstrList);

  // The control's accessibility object, made by CreateAccObject on first request.
  CAccProxyObject* GetAccObject();
  CAccProxyObject* GetAccessibleObject() { return GetAccObject(); }
  virtual std::unique_ptr<CAccProxyObject> CreateAccObject();

  // Event sources: OnInit (the control), OnDestroy (the control), OnSize (the control),
  // OnEvent (TEventUI*), OnNotify (TNotifyUI*, raised before the window's notifiers).
  CEventSource OnInit;
  CEventSource OnDestroy;
  CEventSource OnSize;
  CEventSource OnEvent;
  CEventSource OnNotify;

  // A short description of the control's own state for the tree dump ("checked", "sel=2" ...).
  virtual void DescribeState(std::vector<std::string>& vecParts) const;

 protected:
  friend class CPaintManagerUI;
  CPaintManagerUI* m_pManager = nullptr;
  CControlUI* m_pParent = nullptr;
  CDuiString m_sName;
  CDuiString m_sText;
  CDuiString m_sToolTip;
  CDuiString m_sUserData;
  UINT_PTR m_pTag = 0;
  TCHAR m_chShortcut = 0;
  int m_nTooltipWidth = 300;
  bool m_bUpdateNeeded = true;
  bool m_bVisible = true;
  bool m_bInternVisible = true;
  bool m_bEnabled = true;
  bool m_bMouseEnabled = true;
  bool m_bKeyboardEnabled = true;
  bool m_bFocused = false;
  bool m_bFloat = false;
  bool m_bTabStop = true;
  bool m_bOutlineFocus = false;
  bool m_bSetPos = false;
  bool m_bInited = false;
  RECT m_rcItem{0, 0, 0, 0};
  RECT m_rcPadding{0, 0, 0, 0};
  SIZE m_cXY{0, 0};
  SIZE m_cxyFixed{0, 0};
  SIZE m_cxyMin{0, 0};
  SIZE m_cxyMax{9999, 9999};
  DWORD m_dwBackColor = 0;
  DWORD m_dwBorderColor = 0;
  DWORD m_dwFocusBorderColor = 0;
  int m_nBorderSize = 0;
  int m_nBorderStyle = 0;
  SIZE m_cxyBorderRound{0, 0};
  CDuiString m_sBkImage;
  TDrawInfo m_diBk;
  int m_iFont = -1;
  DWORD m_dwTextColor = 0;
  DWORD m_dwDisabledTextColor = 0;
  UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
  RECT m_rcTextPadding{0, 0, 0, 0};
  std::map<std::u16string, std::u16string> m_mapAttributes;
  std::unique_ptr<CAccProxyObject> m_pAcc;
};

// The images of a control's states, drawn by the paint pass over the background image: the
// disabled image while disabled, else the focused image while focused, else the hot image while
// the mouse is over it, else the normal image (a state without an image draws the normal one).
// Buttons, edits, rich edits and combos have them, as "normalimage", "hotimage", "focusedimage"
// and "disabledimage"; GetAttribute reads them back as given.
class JVXDUI_API CStatusImages {
 public:
  CDuiString GetNormalImage() const { return m_sNormal; }
  void SetNormalImage(LPCTSTR psz) { Set(m_sNormal, m_diNormal, psz); }
  CDuiString GetHotImage() const { return m_sHot; }
  void SetHotImage(LPCTSTR psz) { Set(m_sHot, m_diHot, psz); }
  CDuiString GetFocusedImage() const { return m_sFocused; }
  void SetFocusedImage(LPCTSTR psz) { Set(m_sFocused, m_diFocused, psz); }
  CDuiString GetDisabledImage() const { return m_sDisabled; }
  void SetDisabledImage(LPCTSTR psz) { Set(m_sDisabled, m_diDisabled, psz); }
  bool IsStatusHot() const { return m_bStatusHot; }

 protected:
  // Takes the four attributes; false for any other name.
  bool SetStatusImageAttribute(const CDuiString& name, LPCTSTR pstrValue);
  // Follows the mouse entering and leaving the control.
  void TrackStatusHot(const TEventUI& event, CControlUI* pControl);
  void PaintStatusImages(HDC hDC, CControlUI* pControl, bool bFocused);

 public:
  // The description the control's present state draws (empty: none).
  CDuiString StatusImageFor(const CControlUI* pControl, bool bFocused) const;

 private:
  static void Set(CDuiString& s, TDrawInfo& di, LPCTSTR psz);
  const TDrawInfo* Current(const CControlUI* pControl, bool bFocused) const;
  CDuiString m_sNormal, m_sHot, m_sFocused, m_sDisabled;
  TDrawInfo m_diNormal, m_diHot, m_diFocused, m_diDisabled;
  bool m_bStatusHot = false;
};

// Attribute value parsers the controls share (also for the product's custom controls).
JVXDUI_API bool ParseRect(LPCTSTR pstrValue, RECT& rc);
JVXDUI_API bool ParseSize(LPCTSTR pstrValue, SIZE& sz);
JVXDUI_API DWORD ParseColor(LPCTSTR pstrValue);
JVXDUI_API bool ParseBool(LPCTSTR pstrValue);
JVXDUI_API int ParseInt(LPCTSTR pstrValue);

}  // namespace DuiLib
