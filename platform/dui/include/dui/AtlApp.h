#pragma once
// The window-template library's application parts the launcher uses: the application module that
// keeps the message loop of each thread, the loop with its message filters and idle handlers, and
// an empty update-UI base.
//
// Headless: whenever the loop finds its queue empty it runs the idle handlers and then one user
// step (DuiLib::Automation::RunUserStep) for each shown window of the thread that has a paint
// manager, so a driver plays the user there as it does in ShowModal, and with no driver the
// window takes its default action; an unattended program always comes to an end. A thread
// without such a window waits for its next message.

#include <windows.h>

#include <dui/Automation.h>
#include <dui/PaintManager.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace WTL {

class CMessageFilter {
 public:
  virtual ~CMessageFilter() = default;
  virtual BOOL PreTranslateMessage(MSG* pMsg) = 0;
};

class CIdleHandler {
 public:
  virtual ~CIdleHandler() = default;
  virtual BOOL OnIdle() = 0;
};

template <class T>
class CUpdateUI {
 public:
  virtual ~CUpdateUI() = default;
};

class CMessageLoop {
 public:
  BOOL AddMessageFilter(CMessageFilter* pFilter) { return Add(m_vecFilters, pFilter); }
  BOOL RemoveMessageFilter(CMessageFilter* pFilter) { return Remove(m_vecFilters, pFilter); }
  BOOL AddIdleHandler(CIdleHandler* pHandler) { return Add(m_vecIdle, pHandler); }
  BOOL RemoveIdleHandler(CIdleHandler* pHandler) { return Remove(m_vecIdle, pHandler); }

  // Runs until WM_QUIT; its code is the result.
  int Run() {
    for (;;) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          return static_cast<int>(msg.wParam);
        }
        if (!PreTranslateMessage(&msg)) {
          ::TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
      }
      OnIdle(0);
      if (!StepShownWindows()) {
        WaitMessage();
      }
    }
  }

  virtual BOOL PreTranslateMessage(MSG* pMsg) {
    for (auto it = m_vecFilters.rbegin(); it != m_vecFilters.rend(); ++it) {
      if ((*it)->PreTranslateMessage(pMsg)) {
        return TRUE;
      }
    }
    return FALSE;
  }

  virtual BOOL OnIdle(int nIdleCount) {
    (void)nIdleCount;
    for (CIdleHandler* p : std::vector<CIdleHandler*>(m_vecIdle)) {
      p->OnIdle();
    }
    return FALSE;
  }

 private:
  template <class P>
  static BOOL Add(std::vector<P*>& vec, P* p) {
    if (!p) {
      return FALSE;
    }
    vec.push_back(p);
    return TRUE;
  }
  template <class P>
  static BOOL Remove(std::vector<P*>& vec, P* p) {
    auto it = std::find(vec.begin(), vec.end(), p);
    if (it == vec.end()) {
      return FALSE;
    }
    vec.erase(it);
    return TRUE;
  }

  static BOOL CALLBACK CollectShown(HWND hWnd, LPARAM lParam) {
    if (IsWindowVisible(hWnd) && DuiLib::CPaintManagerUI::FromWindow(hWnd)) {
      reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    }
    return TRUE;
  }

  // One user step on each shown window; false when there was none.
  static bool StepShownWindows() {
    std::vector<HWND> vecShown;
    EnumThreadWindows(GetCurrentThreadId(), &CollectShown, reinterpret_cast<LPARAM>(&vecShown));
    for (HWND h : vecShown) {
      if (IsWindow(h)) {
        DuiLib::Automation::RunUserStep(h);
      }
    }
    return !vecShown.empty();
  }

  std::vector<CMessageFilter*> m_vecFilters;
  std::vector<CIdleHandler*> m_vecIdle;
};

// The application module: the message loop registered for each thread.
class CAppModule {
 public:
  HRESULT Init(void* pObjMap, HINSTANCE hInstance) {
    (void)pObjMap;
    m_hInstance = hInstance;
    return S_OK;
  }
  void Term() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mapLoops.clear();
  }
  HINSTANCE GetModuleInstance() const { return m_hInstance; }
  BOOL AddMessageLoop(CMessageLoop* pLoop) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return pLoop && m_mapLoops.emplace(GetCurrentThreadId(), pLoop).second ? TRUE : FALSE;
  }
  BOOL RemoveMessageLoop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mapLoops.erase(GetCurrentThreadId()) ? TRUE : FALSE;
  }
  CMessageLoop* GetMessageLoop(DWORD dwThreadId = GetCurrentThreadId()) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_mapLoops.find(dwThreadId);
    return it == m_mapLoops.end() ? nullptr : it->second;
  }

 private:
  HINSTANCE m_hInstance = nullptr;
  std::mutex m_mutex;
  std::map<DWORD, CMessageLoop*> m_mapLoops;
};

}  // namespace WTL
