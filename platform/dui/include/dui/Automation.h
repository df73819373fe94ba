#pragma once
// The user-automation driver: how a test or a demo script plays the user of headless windows.
//
// Drivers are registered by window class (GetWindowClassName). When a window of that class runs
// modally (CWindowWnd::ShowModal), its loop dispatches every posted message and every due timer,
// then, whenever the queue is empty, calls the driver with a CSession on the window. The driver
// performs the next user action(s) through the session; the loop goes on until the window closes.
// A driver call that performs no action counts as "nothing more to do": the window then takes its
// default action as if no driver were registered.
//
// Without a driver, a modal window takes its default action: Enter (which clicks the focused
// button, else the default button, else sends "dialogidok"); if the window is still open once the
// queue is empty again, it is closed with code 0 (the close box). Each step writes one line to
// stderr ("dui: <class>: ..."), so a non-interactive run always ends and says how.
//
// Example:
//   using namespace DuiLib::Automation;
//   RegisterDriver("CDuiWarningWithNotShowAgain", Script({
//       [](CSession& s) { s.Check("chk_notshowagain"); },
//       [](CSession& s) { s.Click("btn_ok"); },
//   }));
//
// Sessions work on any window with a paint manager, modal or not: CSession s(hWnd). Every action
// acts as the user would (mouse at the control's centre after the layout is brought up to date,
// keys through the window's pre-message filters) and returns false, with a line on stderr, when
// the control is missing, hidden, disabled or covered, or the action does not apply to its class.
// Message boxes are answered with jvxwin::SetMessageBoxHook (win/window.h) or AnswerMessageBoxes.
//
// Dialogs made from templates (DialogBoxParamW, win/dialog.h) are driven the same way, by the
// driver registered for "#32770/<template>" (e.g. "#32770/300"), else for "#32770". Their controls
// are named by their ids ("2"); Click presses a button, Key(VK_RETURN) the default button, Close
// ends the dialog with the code, Query reads a control's text and state. A template dialog that
// nobody drives is left to itself for a while (see win/dialog.h).

#include <dui/Controls.h>
#include <dui/WindowWnd.h>

#include <functional>
#include <string>
#include <vector>

namespace DuiLib::Automation {

// What a test reads of a control.
struct ControlState {
  bool bExists = false;
  std::string strClass;  // "ButtonUI" ...
  std::string strName;
  std::string strText;  // the shown text (a combo: the selected item's; markup stripped: strPlain)
  std::string strPlain;
  bool bVisible = false;  // visible itself and through all its parents
  bool bEnabled = false;
  bool bFocused = false;
  bool bChecked = false;              // options and check boxes
  int nSelected = -1;                 // combos and lists
  std::vector<std::string> vecItems;  // texts of the rows of combos and lists
  RECT rcPos{0, 0, 0, 0};
  std::string strToolTip;      // the control's tool tip text
  bool bToolTipShown = false;  // the window shows this control's tool tip
};

// The tool tip a window shows (CPaintManagerUI::ShowToolTip).
struct ToolTipState {
  bool bShown = false;
  std::string strControl;  // the name of the control it belongs to
  std::string strText;
  RECT rcPos{0, 0, 0, 0};  // in the window's client area
};

class JVXDUI_API CSession {
 public:
  explicit CSession(HWND hWnd);

  HWND GetHWND() const { return m_hWnd; }
  CPaintManagerUI* GetManager() const;
  std::string GetWindowClass() const;
  // How many actions this session performed.
  int GetActionCount() const { return m_nActions; }
  // Counts as an action: a step that only looks (a test's checks) keeps the window's driver in
  // charge instead of handing over to the default action.
  void MarkActed() { ++m_nActions; }

  // A click first offers WM_MOUSEACTIVATE to the window: the top-level window is activated
  // unless the answer is MA_NOACTIVATE (or ...ANDEAT, which also drops the click).
  bool Click(const std::string& strName);
  // Clicks a control of this window that has no name of its own (rows, chips).
  bool ClickControl(CControlUI* pControl);
  // Moves the mouse to the control's centre: the control under it before hears the mouse
  // leave, this one the mouse enter.
  bool Hover(const std::string& strName);
  bool DoubleClick(const std::string& strName);
  // Focuses an edit (or rich edit, or editable combo), selects its text and types the new text
  // in its place ("textchanged" when the text changed), then leaves the focus there.
  bool SetText(const std::string& strName, const std::string& strText);
  // Types at the caret of the focused edit, as SetText does without selecting first.
  bool Type(const std::string& strName, const std::string& strText);
  // Clicks a check box or option when its state differs from bCheck.
  bool Check(const std::string& strName, bool bCheck = true);
  // Selects an option (click), a list row (click) or a list's row by index.
  bool Select(const std::string& strName);
  bool SelectListItem(const std::string& strList, int iIndex);
  // Opens the combo, chooses row iIndex and closes it.
  bool ChooseComboItem(const std::string& strName, int iIndex);
  bool Focus(const std::string& strName);
  bool Blur(const std::string& strName);
  // Clicks link iIndex of a text control.
  bool ClickLink(const std::string& strName, int iIndex = 0);
  // A key press (WM_KEYDOWN) on the window, with the modifiers (MOD_SHIFT, MOD_CONTROL,
  // MOD_ALT) held meanwhile.
  bool Key(WPARAM vk, UINT fsModifiers = 0);
  // Posts WM_CLOSE with the code (the close box is 0).
  bool Close(UINT nCode = 0);
  // Lets nMs of the message clock pass: messages and timers run meanwhile.
  void Wait(uint32_t nMs);

  ControlState Query(const std::string& strName) const;
  ToolTipState QueryToolTip() const;
  std::string Dump() const;

  // The default action of a window without a driver (see above); returns what it did.
  std::string TakeDefaultAction();

 private:
  CControlUI* Find(const std::string& strName, bool bNeedEnabled, const char* pszAction) const;
  bool ClickAt(CControlUI* pControl, bool bDouble, const char* pszAction);
  bool Fail(const std::string& strWhat) const;

  HWND m_hWnd;
  int m_nActions = 0;
};

using DriverFn = std::function<void(CSession&)>;

// One driver per window class; a new one replaces the old. Process-wide.
JVXDUI_API void RegisterDriver(const std::string& strWindowClass, DriverFn fn);
JVXDUI_API void UnregisterDriver(const std::string& strWindowClass);
JVXDUI_API void ClearDrivers();
JVXDUI_API bool HasDriver(const std::string& strWindowClass);
// A driver that performs one step per call, in order; once all ran it performs nothing.
JVXDUI_API DriverFn Script(std::vector<DriverFn> vecSteps);

// Runs one user step on a modal window: its driver, or the default action. Returns false when the
// driver performed nothing and the default was taken. CWindowWnd::ShowModal calls it.
JVXDUI_API bool RunUserStep(HWND hWnd);

JVXDUI_API ControlState Query(CPaintManagerUI* pManager, const std::string& strName);
JVXDUI_API ToolTipState QueryToolTip(CPaintManagerUI* pManager);

// The control tree as readable text, one control a line, indented by depth:
//   <Class> "<name>" (l,t r×b) "text" [hidden] [disabled] [float] [focused] <state>
// then, while one is shown, the tool tip: ToolTip "<control name>" (l,t r×b) "text";
// and as an SVG picture of the laid-out boxes and texts, the tool tip drawn over everything.
JVXDUI_API std::string DumpTree(CPaintManagerUI* pManager);
JVXDUI_API std::string DumpSvg(CPaintManagerUI* pManager);
// Writes a window's picture to $JVX_PREFIX/run/pictures/<name>.svg: DumpSvg for a window of the
// library, jvxwin::DialogSvg for a template dialog; beside it <name>.layout.txt, the LayoutReport
// of the window (empty when the check finds nothing). False when either could not be written,
// and when the name says high contrast ("hc" as a word of it) while the mode is off.
JVXDUI_API bool SavePicture(HWND hWnd, const std::string& strName);
// A message box's picture (SavePicture of jvxwin::CreateMessageBoxWindow, destroyed after), as
// <name>.svg and <name>.layout.txt.
JVXDUI_API bool SaveMessageBoxPicture(const jvxwin::MessageBoxRecord& rec,
                                      const std::string& strName);
// "<stem>-<n>", n the first number from 1 whose picture $JVX_PREFIX/run/pictures/<stem>-<n>.svg
// is not there yet: pictures numbered over the programs of one desktop.
JVXDUI_API std::string NextPictureName(const std::string& strStem);

// One fault of a window's layout as painted.
struct LayoutFault {
  // "fit": a text does not fit the room its control paints it in (and the control does not end
  //        it with an ellipsis);
  // "overlap": two controls paint over each other, neither containing the other, and neither
  //        lies over others on purpose (float, or the layout's overlap="true" on it or a parent);
  // "outside": a control lies (partly) outside the window's client area;
  // "clip": a control does not fit inside its parent, which has no scroll bar to reach it;
  // "empty": a container with visible children has no width or no height;
  // "colour": a text is painted on what lies behind it (fills, images, a dialog's drawing or a
  //        static's brush) at under 3:1, or under 4.5:1 for the high-contrast palette's text
  //        (3:1 when large); a disabled control's text and the skin's own pairs are not told;
  // "font": a label or button paints its text in a font other than its own;
  // "bubble": a pop-up painted as a bubble (its root's nine-grid image) has content outside the
  //        grid's centre;
  // "blank": a control one clicks, or with a tool tip, paints nothing;
  // "frame": a combo or edit is framed neither by itself (border or image) nor by its box;
  // "disabled": a disabled button is painted with its enabled fill or image;
  // "screen": the window lies past its monitor's work area.
  // "fit" also covers a single line taller than its room and an editor's text: multi-line text
  // taller than an edit without a scroll bar, a read-only line wider than its edit, a prompt, a
  // combo's shown row. "overlap" also covers a control lying wholly on one not its ancestor, and a
  // text run painted onto a control neither its own nor one of its own's.
  std::string strKind;
  std::string strKey;   // the kind and the controls' names ("fit lb_title"): what tests list
  std::string strText;  // for a person: the controls, their rectangles and texts
};

// The faults of a window of the library as it is laid out and painted now. Unnamed controls are
// named by their place: "parent/Label[2]". A template dialog's child windows, named by their ids,
// are checked for cut texts (a static text wraps, a button's is one line), overlaps, places
// outside the client area and static texts unreadable on their ground.
JVXDUI_API std::vector<LayoutFault> CheckLayout(HWND hWnd);
JVXDUI_API std::vector<LayoutFault> CheckLayout(CPaintManagerUI* pManager);
// One fault a line: "<kind>: <text>".
JVXDUI_API std::string LayoutReport(const std::vector<LayoutFault>& vecFaults);

// Answers the next message boxes with these button ids, in order (then the default button).
JVXDUI_API void AnswerMessageBoxes(std::vector<int> vecAnswers);

}  // namespace DuiLib::Automation
