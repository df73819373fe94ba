#pragma once
// Private plumbing shared by the library's sources.

#include <dui/Container.h>
#include <dui/Control.h>
#include <win/gdi.h>

#include <functional>

namespace DuiLib::detail {

// Messages the paint manager posts to its own window.
constexpr UINT kMsgWindowInit = 0x7FF0;
constexpr UINT kMsgLayout = 0x7FF1;
constexpr UINT kMsgCleanup = 0x7FF2;
constexpr UINT kMsgAsyncNotify = 0x7FF3;

// The library's own control of a layout class name ("Button", "VerticalLayout" ...), or null.
CControlUI* CreateBuiltinControl(LPCTSTR pstrClass);

// Runs the pre-message filters of the paint managers of the message's window and its parents;
// true when one of them took the message.
bool TranslateForManagers(MSG* pMsg);

// Drops what the default-action fallback remembers of a window once its modal run ended.
void ForgetModalWindow(HWND hWnd);

// Pre-order walk of a tree.
void ForEachControl(CControlUI* pRoot, const std::function<void(CControlUI*)>& fn);

// The text a control shows, without the markup of an HTML label.
CDuiString ShownText(CControlUI* p);

// Where a container lets its children paint: inside its inset and its scroll bars.
RECT ChildArea(CContainerUI* c);

// While it lives, what is drawn on the context shows only inside the rectangle (and the clip
// around it); the clip before is taken back after.
class CPaintClip {
 public:
  CPaintClip(HDC hDC, const RECT& rc) : m_hDC(hDC), m_nSaved(SaveDC(hDC)) {
    IntersectClipRect(hDC, rc.left, rc.top, rc.right, rc.bottom);
  }
  ~CPaintClip() {
    if (m_nSaved > 0) {
      RestoreDC(m_hDC, m_nSaved);
    }
  }
  CPaintClip(const CPaintClip&) = delete;
  CPaintClip& operator=(const CPaintClip&) = delete;

 private:
  HDC m_hDC;
  int m_nSaved;
};

}  // namespace DuiLib::detail
