#pragma once
// The paint manager: one per window; owns the control tree, routes window messages to controls,
// sends notifications, keeps fonts, images, option groups, timers and focus.

#include <dui/Control.h>

#include <functional>
#include <map>
#include <unordered_set>

namespace DuiLib {

class JVXDUI_API INotifyUI {
 public:
  virtual ~INotifyUI() = default;
  virtual void Notify(TNotifyUI& msg) = 0;
};

class JVXDUI_API IMessageFilterUI {
 public:
  virtual ~IMessageFilterUI() = default;
  virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

struct TFontInfo {
  CDuiString sFontName;
  int iSize = 12;         // pixels of the manager's window
  int iLogicalSize = 12;  // as the layout gives it: pixels at 96 dpi
  bool bBold = false;
  bool bUnderline = false;
  bool bItalic = false;
};

// An image of the cache: the bytes as found (resource or file) and their origin.
struct TImageInfo {
  CDuiString sName;
  CDuiString sResType;
  std::string strBytes;
  int nX = 0;  // size, when the bytes are a PNG, GIF or BMP
  int nY = 0;
};

class JVXDUI_API CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // Takes the window, and its dpi: every logical size of the layout (pixels at 96 dpi) is laid
  // out times dpi / 96 in it, fonts too.
  void Init(HWND hWnd, LPCTSTR pstrName = nullptr);
  UINT GetDpi() const { return m_nDpi; }
  // A logical value in pixels of the window (rounded toward zero, as CHighDpi does).
  int ScaleForDpi(int n) const {
    return static_cast<int>(static_cast<int64_t>(n) * m_nDpi / USER_DEFAULT_SCREEN_DPI);
  }
  RECT ScaleForDpi(RECT rc) const {
    return RECT{ScaleForDpi(static_cast<int>(rc.left)), ScaleForDpi(static_cast<int>(rc.top)),
                ScaleForDpi(static_cast<int>(rc.right)), ScaleForDpi(static_cast<int>(rc.bottom))};
  }
  SIZE ScaleForDpi(SIZE sz) const {
    return SIZE{ScaleForDpi(static_cast<int>(sz.cx)), ScaleForDpi(static_cast<int>(sz.cy))};
  }
  HWND GetPaintWindow() const { return m_hWndPaint; }
  // The context of the paint under way, else the window's own (taken when first asked for).
  HDC GetPaintDC() const;
  CDuiString GetName() const { return m_sName; }
  // The manager of a window, or null.
  static CPaintManagerUI* FromWindow(HWND hWnd);

  // Takes ownership of the tree; initialises every control; "windowinit" follows once the
  // window's message loop runs.
  bool AttachDialog(CControlUI* pControl);
  CControlUI* GetRoot() const { return m_pRoot; }
  // Window size the layout asks for ("size" of the Window element), applied on attach. The
  // setters here take logical values; the getters answer in pixels of the window.
  SIZE GetInitSize() const { return ScaleForDpi(m_szInitWindowSize); }
  void SetInitSize(int cx, int cy);
  SIZE GetMinInfo() const { return ScaleForDpi(m_szMinWindow); }
  void SetMinInfo(int cx, int cy) { m_szMinWindow = {cx, cy}; }
  SIZE GetMaxInfo() const { return ScaleForDpi(m_szMaxWindow); }
  void SetMaxInfo(int cx, int cy) { m_szMaxWindow = {cx, cy}; }
  RECT GetCaptionRect() const { return ScaleForDpi(m_rcCaption); }
  void SetCaptionRect(RECT rc) { m_rcCaption = rc; }
  RECT GetSizeBox() const { return ScaleForDpi(m_rcSizeBox); }
  void SetSizeBox(RECT rc) { m_rcSizeBox = rc; }
  SIZE GetRoundCorner() const { return ScaleForDpi(m_szRoundCorner); }
  void SetRoundCorner(int cx, int cy) { m_szRoundCorner = {cx, cy}; }
  void SetWindowAttribute(LPCTSTR pstrName, LPCTSTR pstrValue);
  CDuiString GetWindowAttribute(LPCTSTR pstrName) const;

  bool AddNotifier(INotifyUI* pControl);
  bool RemoveNotifier(INotifyUI* pControl);
  bool AddPreMessageFilter(IMessageFilterUI* pFilter);
  bool RemovePreMessageFilter(IMessageFilterUI* pFilter);
  bool AddMessageFilter(IMessageFilterUI* pFilter);
  bool RemoveMessageFilter(IMessageFilterUI* pFilter);

  // The record goes to its sender's OnNotify source first, then to every notifier in the order
  // they were added; async posts it to the window to be sent from its message loop.
  void SendNotify(TNotifyUI& Msg, bool bAsync = false);
  void SendNotify(CControlUI* pControl,
                  LPCTSTR pstrMessage,
                  WPARAM wParam = 0,
                  LPARAM lParam = 0,
                  bool bAsync = false);

  CControlUI* FindControl(LPCTSTR pstrName) const;
  CControlUI* FindControl(POINT pt) const;
  CControlUI* FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const;
  CControlUI* FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass, int iIndex = 0);
  // Named controls register themselves when they join the tree.
  void InitControls(CControlUI* pControl, CControlUI* pParent = nullptr);
  void ReapObjects(CControlUI* pControl);

  CControlUI* GetFocus() const { return m_pFocus; }
  void SetFocus(CControlUI* pControl, bool bFocusWnd = true);
  bool SetNextTabControl(bool bForward = true);

  bool AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
  std::vector<CControlUI*>* GetOptionGroup(LPCTSTR pStrGroupName);
  void RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
  void RemoveAllOptionGroups();

  // Control timers run on the window's timers; each fires as a UIEVENT_TIMER to its control.
  bool SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse);
  bool KillTimer(CControlUI* pControl, UINT nTimerID);
  void KillTimer(CControlUI* pControl);
  void RemoveAllTimers();

  // Controls removed from inside their own notifications are destroyed here, after the message.
  void AddDelayedCleanup(CControlUI* pControl);

  // Lays the tree out again at once when it is marked for update (deferred otherwise).
  void NeedUpdate();
  bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
  void UpdateLayout();
  void Invalidate() {}
  void Invalidate(const RECT& rcItem) { (void)rcItem; }

  // Fonts: index into the layout's font table; -1 is the default font. Sizes are given logical;
  // the font infos hold them in pixels of the window too.
  int AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  const TFontInfo* GetFontInfo(int id) const;
  const TFontInfo& GetDefaultFontInfo() const;
  void SetDefaultFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  int GetFontCount() const { return static_cast<int>(m_mapFonts.size()); }
  // Every font of this window named pstrFrom (ignoring case) takes the family pstrTo.
  void ReplaceFontFamily(LPCTSTR pstrFrom, LPCTSTR pstrTo);

  // Images: the cache of this window. A name is looked up as a resource of the given type (or
  // "FILE"/none: a file under the resource path) of the resource module.
  const TImageInfo* GetImage(LPCTSTR bitmap);
  const TImageInfo* GetImageEx(LPCTSTR bitmap, LPCTSTR type = nullptr, DWORD mask = 0);
  const TImageInfo* AddImage(LPCTSTR bitmap, LPCTSTR type = nullptr, DWORD mask = 0);
  bool RemoveImage(LPCTSTR bitmap);
  void RemoveAllImages();

  // Default attribute lists per control class ("Default" elements of a layout).
  void AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList);
  CDuiString GetDefaultAttributeList(LPCTSTR pStrControlName) const;

  // Messages. PreMessageHandler runs the pre-message filters (keys first); MessageHandler handles
  // what the tree needs and answers whether it took the message.
  bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  bool TranslateMessage(const LPMSG pMsg);

  // Set-up of the process: the module of the windows, the folder of file resources, the resource
  // module (koprc.dll) that layouts and images come from.
  static void SetInstance(HINSTANCE hInst);
  static HINSTANCE GetInstance();
  static CDuiString GetInstancePath();
  static void SetResourcePath(LPCTSTR pStrPath);
  static CDuiString GetResourcePath();
  static void SetResourceDll(HINSTANCE hInst);
  static HINSTANCE GetResourceDll();
  static void SetResourceZip(LPCTSTR pstrZip);
  static CDuiString GetResourceZip();

  // Controls of the library by class name ("Button", "VerticalLayout" ...), or of plug-ins added
  // with RegisterControl; null for an unknown name.
  static CControlUI* CreateControl(LPCTSTR pstrClass);
  using ControlFactory = std::function<CControlUI*()>;
  static void RegisterControl(LPCTSTR pstrClass, ControlFactory factory);

  // High-contrast mode: the prefix setting "highContrast" (off when absent), unless a test forces
  // it on or off; FollowSystemHighContrast ends a forced mode.
  enum class HighContrastForce { kFollowSystem, kOff, kOn };
  static bool IsHighContrast();
  static void SetHighContrast(bool bOn);
  static void FollowSystemHighContrast();
  static HighContrastForce GetHighContrastForce();
  static void SetHighContrastForce(HighContrastForce eForce);
  // Whether the library follows the system's high-contrast mode (on unless a module turns it
  // off); a mode set by a test holds either way.
  static void SetHighContrastSupport(bool bOn);
  static bool IsHighContrastSupport();
  // The high-contrast palette: 0 window text, 1 hot-light, 2 window, 3 gray text, 4 button face,
  // 5 button text, 6 highlight, 7 highlight text.
  static DWORD GetHighContrastColor(int iIndex);

  // The window's tool tip: one at a time, shown for a control on request (a control that wants
  // its tip read without the mouse, on focus) until it is hidden, another control's tip is shown
  // or the control leaves the window. It shows the control's tool tip text as it was when shown,
  // wrapped to the control's tool tip width, just below the control (above it when the window
  // has no room below) and kept inside the window.
  // False, with nothing changed, for a control of another window; false, with the tip hidden,
  // for a hidden control or one without tool tip text.
  bool ShowToolTip(CControlUI* pControl);
  // Hides the tip of this control (null: whichever is shown).
  void HideToolTip(CControlUI* pControl = nullptr);
  bool IsToolTipShown() const { return m_pToolTip != nullptr; }
  // The control whose tip is shown, or null; its text and its place in the window's client area.
  CControlUI* GetToolTipControl() const { return m_pToolTip; }
  CDuiString GetToolTipText() const { return m_sToolTipText; }
  RECT GetToolTipPos() const { return m_rcToolTip; }

  // Tab, arrows and Enter of this window.
  // Whether controls show their focus indicators: after the first key the window receives (the
  // system's keyboard cues), or at once when the prefix setting "showFocusIndicators" is on.
  bool IsShowFocusIndicators() const;
  bool IsDialogKeyHandled() const { return m_bDialogKeys; }
  void SetDialogKeys(bool bOn) { m_bDialogKeys = bOn; }

 private:
  friend class CControlUI;
  void OnControlDestroyed(CControlUI* pControl);
  void RegisterName(CControlUI* pControl);
  void UnregisterName(CControlUI* pControl);
  void CleanupDelayed();
  bool HandleKeyDown(WPARAM vk);
  bool HandleMouse(UINT uMsg, WPARAM wParam, LPARAM lParam);

  HWND m_hWndPaint = nullptr;
  UINT m_nDpi = USER_DEFAULT_SCREEN_DPI;
  HDC m_hDcPainting = nullptr;        // during WM_PAINT
  mutable HDC m_hDcWindow = nullptr;  // released with the manager or a new window
  CDuiString m_sName;
  CControlUI* m_pRoot = nullptr;
  CControlUI* m_pFocus = nullptr;
  CControlUI* m_pEventHover = nullptr;
  CControlUI* m_pEventClick = nullptr;
  CControlUI* m_pToolTip = nullptr;
  CDuiString m_sToolTipText;
  RECT m_rcToolTip{0, 0, 0, 0};
  SIZE m_szInitWindowSize{0, 0};
  SIZE m_szMinWindow{0, 0};
  SIZE m_szMaxWindow{0, 0};
  RECT m_rcCaption{0, 0, 0, 0};
  RECT m_rcSizeBox{0, 0, 0, 0};
  SIZE m_szRoundCorner{0, 0};
  bool m_bUpdateNeeded = false;
  bool m_bLayoutPosted = false;
  bool m_bInLayout = false;
  bool m_bFirstLayout = true;
  bool m_bDialogKeys = true;
  bool m_bKeyCues = false;
  bool m_bInitSent = false;
  std::vector<INotifyUI*> m_aNotifiers;
  std::vector<IMessageFilterUI*> m_aPreMessageFilters;
  std::vector<IMessageFilterUI*> m_aMessageFilters;
  std::unordered_set<CControlUI*> m_setControls;  // every control that points at this manager
  std::map<std::u16string, std::vector<CControlUI*>> m_mapOptionGroups;
  struct Timer {
    CControlUI* pSender;
    UINT nLocalID;
    UINT_PTR uWinTimer;
  };
  std::vector<Timer> m_aTimers;
  UINT_PTR m_uTimerNext = 0x1000;
  std::vector<CControlUI*> m_aDelayedCleanup;
  std::vector<TNotifyUI> m_aAsyncNotify;
  std::map<int, TFontInfo> m_mapFonts;
  TFontInfo m_DefaultFont;
  std::map<std::u16string, std::unique_ptr<TImageInfo>> m_mapImages;
  std::map<std::u16string, std::u16string> m_mapDefaultAttr;
  std::map<std::u16string, std::u16string> m_mapWindowAttr;
};

// Finds a control by name and sets its text (tooltip); the control, or null when there is none.
JVXDUI_API CControlUI* ctrl_SetText(CPaintManagerUI* pManager, LPCTSTR pstrName, LPCTSTR pstrText);
JVXDUI_API CControlUI* ctrl_SetToolTip(CPaintManagerUI* pManager,
                                       LPCTSTR pstrName,
                                       LPCTSTR pstrText);

// The library's run mode. In the log-package mode, bindings of named controls check their class;
// it is on when the prefix setting "duiLogPackage" is true.
class JVXDUI_API CUIlibApp {
 public:
  static bool IsLogPackage();
};

}  // namespace DuiLib
