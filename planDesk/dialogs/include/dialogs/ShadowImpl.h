#pragma once
// The drop shadow of a skin window: a layered, click-through window that never takes the
// activation and follows its owner. A window T gets one by deriving from CShadowImpl<T> and
// offering every message to it first.

#include <win/atlwin.h>
#include <win/gdi.h>

#include <memory>

#include "jvxkit/JvxString.h"

class CKPPicture;

class CShadowFrame : public jvxwin::CWindowImpl<CShadowFrame> {
 public:
  JVX_DECLARE_WND_CLASS_EX(u"ToviShadowFrameClass",
                           CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                           COLOR_WINDOWTEXT)

  JVX_BEGIN_MSG_MAP(CShadowFrame)
  JVX_MESSAGE_HANDLER(WM_CREATE, OnCreate)
  JVX_MESSAGE_HANDLER(WM_CLOSE, OnClose)
  JVX_END_MSG_MAP()

  CShadowFrame() = default;
  ~CShadowFrame() override = default;

  // The image (type "KPIMGRES" of the resource library), its nine-grid and how far the shadow
  // reaches beyond the owner on each side (pixels).
  void Init(const Jvx::CStringT<char16_t>& strImage, const RECT& rcNineGrid, const RECT& rcExtent);
  void SetOwner(HWND hOwner) { m_hOwner = hOwner; }
  void ClearOwner() { m_hOwner = nullptr; }
  HWND GetOwner() const { return m_hOwner; }
  const Jvx::CStringT<char16_t>& GetImage() const { return m_strImage; }
  const RECT& GetNineGrid() const { return m_rcNineGrid; }
  CKPPicture* GetPicture() const { return m_pPicture; }

  // The owner's window rectangle grown by the extents; empty without a live owner.
  RECT GetShadowRect() const;
  // Follows the owner; the picture is made again only when the size changed and the owner's
  // move did not carry SWP_NOSIZE.
  bool UpdatePosition(UINT nOwnerFlags);
  void UpdateLayered();
  // Draws the shadow into a memory context of the shadow window's size.
  void Paint(HDC hdc);

 protected:
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

  Jvx::CStringT<char16_t> m_strImage;
  RECT m_rcNineGrid{0, 0, 0, 0};
  CKPPicture* m_pPicture = nullptr;  // the cache's
  RECT m_rcExtent{0, 0, 0, 0};
  HWND m_hOwner = nullptr;
};

template <class T>
class CShadowImpl : public jvxwin::CMessageMap {
 public:
  BOOL ProcessWindowMessage(HWND hWnd,
                            UINT uMsg,
                            WPARAM wParam,
                            LPARAM lParam,
                            LRESULT& lResult,
                            DWORD dwMsgMapID = 0) override {
    (void)lResult;
    if (dwMsgMapID != 0) {
      return FALSE;
    }
    switch (uMsg) {
      case WM_CREATE:
        OnCreate(hWnd);
        break;
      case WM_DESTROY:
        if (m_pShadow) {
          m_pShadow->ClearOwner();
          if (m_pShadow->IsWindow()) {
            m_pShadow->DestroyWindow();
          }
        }
        break;
      case WM_WINDOWPOSCHANGED:
        if (m_pShadow && m_pShadow->IsWindow() && lParam) {
          m_pShadow->UpdatePosition(reinterpret_cast<const WINDOWPOS*>(lParam)->flags);
        }
        break;
      case WM_SHOWWINDOW:
        if (m_pShadow && m_pShadow->IsWindow()) {
          m_pShadow->ShowWindow(wParam ? SW_SHOWNOACTIVATE : SW_HIDE);
        }
        break;
      default:
        break;
    }
    return FALSE;  // the owner handles every message as well
  }

  // The shadow's image, nine-grid and extents.
  virtual void GetShadowImage(Jvx::CStringT<char16_t>& strImage, RECT& rcNineGrid, RECT& rcExtent) {
    strImage = u"chat_UserWnd_bk.png";
    rcNineGrid = RECT{11, 14, 12, 14};
    rcExtent = rcNineGrid;
  }
  virtual bool SetShadowEnabled(bool bEnabled) {
    m_bShadowEnabled = bEnabled;
    return bEnabled;
  }

  CShadowFrame* GetShadowFrame() const { return m_pShadow.get(); }

 protected:
  ~CShadowImpl() {
    if (m_pShadow && m_pShadow->IsWindow()) {
      m_pShadow->DestroyWindow();
    }
  }

  void OnCreate(HWND hWnd) {
    if (m_bShadowEnabled && !m_pShadow) {
      m_pShadow = std::make_unique<CShadowFrame>();
    }
    if (!m_pShadow) {
      return;
    }
    Jvx::CStringT<char16_t> strImage;
    RECT rcNineGrid{};
    RECT rcExtent{};
    GetShadowImage(strImage, rcNineGrid, rcExtent);
    m_pShadow->Init(strImage, rcNineGrid, rcExtent);
    m_pShadow->SetOwner(hWnd);
    m_pShadow->Create(hWnd, nullptr, u"ToviRXUIShadow",
                      WS_POPUP | WS_DISABLED | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                      WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT);
  }

  std::unique_ptr<CShadowFrame> m_pShadow;
  bool m_bShadowEnabled = true;
};
