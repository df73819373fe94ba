#pragma once
// A test host window for the scheduler's controls: a paint manager with one vertical layout,
// "host_root", into which a test puts the control it looks at, before any settings window
// exists.

#include <UIlib.h>

#include <string>
#include <vector>

namespace dialogtest {

class CControlHostWnd : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
 public:
  LPCTSTR GetWindowClassName() const override { return u"ControlHostForTest"; }
  HWND Open() {
    HWND h = Create(nullptr, u"host", WS_POPUP | WS_VISIBLE, 0, 0, 0, 600, 400);
    ::MoveWindow(h, 0, 0, 600, 400, FALSE);
    return h;
  }
  DuiLib::CVerticalLayoutUI* Root() const { return m_pRoot; }
  DuiLib::CPaintManagerUI& Manager() { return m_pm; }
  void Notify(DuiLib::TNotifyUI& msg) override {
    vecNotes.push_back(std::u16string(msg.sType.str()) + u":" +
                       (msg.pSender ? msg.pSender->GetName().str() : std::u16string(u"-")));
  }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == WM_CREATE) {
      m_pm.Init(m_hWnd);
      m_pRoot = new DuiLib::CVerticalLayoutUI;
      m_pRoot->SetName(u"host_root");
      m_pm.AttachDialog(m_pRoot);
      m_pm.AddNotifier(this);
      return 0;
    }
    LRESULT lRes = 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) {
      return lRes;
    }
    return DuiLib::CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  }

  std::vector<std::u16string> vecNotes;

 private:
  DuiLib::CPaintManagerUI m_pm;
  DuiLib::CVerticalLayoutUI* m_pRoot = nullptr;
};

}  // namespace dialogtest
