#pragma once
// The bubble pop-up: a borderless layered window with an arrow that points at a rectangle of the
// screen. It places itself on whichever side of the rectangle it fits, paints its bubble from one
// image sliced at the arrow, and hosts the content layout of the deriving window inside the
// container "all" (a "TransparentContainer") of its frame layout 408.

#include <win/gdi.h>

#include "dialogs/KUIWindowBaseImpl.h"
#include "dialogs/TransparentBkContainer.h"

class CPopupWindow : public CKUIWindowBaseImpl, public ITransParentWnd {
 public:
  enum : UINT { kFrameLayoutId = 408 };
  // Sides of the anchor: the preferred one before positioning, the one used after it.
  enum : int { kRight = 0, kBelow = 1, kLeft = 2, kAbove = 3 };
  // The arrow slice of the bubble image along its edge, and its width (logical units).
  enum : int { kArrowStart = 125, kArrowEnd = 150, kArrowWidth = kArrowEnd - kArrowStart };
  // Added to the gap while high contrast is on (logical units).
  enum : int { kHighContrastGap = 4 };

  CPopupWindow(bool bArrowEnabled, UINT nContentLayoutId);
  ~CPopupWindow() override;

  UINT GetSkinResourceId() const override { return kFrameLayoutId; }
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

  // A tool window at 0,0 without size, owned by hOwner; nFlags go to the library as they are.
  virtual HWND CreatePopup(HWND hOwner, LPCTSTR pstrName, UINT nFlags);
  // Points the pop-up at rcAnchor (screen pixels): the ratio is kept within 0..1 and the gap is
  // logical. True when the window exists.
  virtual bool ShowAtRect(const RECT& rcAnchor,
                          int nPlacement,
                          float fRatio,
                          int nGap,
                          bool bNoShow);
  // No anchor: centred on the work area of hOwner's monitor.
  virtual bool ShowForOwner(HWND hOwner, bool bNoShow);
  virtual bool Hide();
  virtual bool UpdatePosition();
  virtual void Invalidate();
  // The bubble image used while the mode is not 0.
  virtual void SetText(LPCTSTR pstrModeImage);
  virtual void SetMode(int nMode);
  // Called once the content layout is built (also when "all" is missing).
  virtual void PrepareContent() = 0;
  // The content's size in pixels; nArg is what ComputePosition was given.
  virtual SIZE GetContentSize(int nArg) = 0;
  // The window rectangle in screen pixels for the present anchor, placement and content.
  virtual void ComputePosition(RECT& rcOut, int nArg);

  // ITransParentWnd: the bubble over the whole client area.
  void PaintTransparent(HDC hDC) override;

  // Finds "all", puts the content layout into it and runs PrepareContent; run once the frame
  // layout is attached (the common creation sequence does it in place of InitWindow).
  void AttachContent();

  // What positioning left behind.
  const RECT& GetAnchor() const { return m_rcAnchor; }
  int GetPlacement() const { return m_nPlacement; }
  float GetRatio() const { return m_fRatio; }
  int GetGap() const { return m_nGap; }
  bool IsArrowEnabled() const { return m_bArrowEnabled; }
  bool IsArrowShown() const { return m_bArrowShown; }
  const RECT& GetPlacementMargins() const { return m_rcPlacementMargins; }
  HBITMAP GetBubbleBitmap() const { return m_hBubble; }
  SIZE GetBubbleSize() const { return SIZE{m_nBitmapWidth, m_nBitmapHeight}; }
  DuiLib::CContainerUI* GetContent() const { return m_pContent; }
  // The margins of the bubble in pixels, unrotated (arrow side at the bottom).
  RECT GetMarginsPx() const;
  // The gap, with the high-contrast addition, in pixels.
  int GetAnchorGap() const;

 protected:
  void InitWindow() override { AttachContent(); }
  void ForgetControls() override { m_pContent = nullptr; }
  // The bubble image rotated for the placement, drawn into a bitmap of the paint manager's
  // context; no bitmap when the image cannot be loaded.
  void BuildBubbleBitmap();
  void FreeBubbleBitmap();
  const Jvx::CStringT<char16_t>& BubbleImage() const {
    return m_nMode != 0 ? m_strModeImage : m_strImage;
  }

  bool m_bArrowEnabled;
  bool m_bArrowShown;
  RECT m_rcAnchor{0, 0, 0, 0};
  int m_nPlacement = kAbove;
  float m_fRatio = 0.5f;
  int m_nGap = 0;  // pixels
  UINT m_nContentLayoutId;
  Jvx::CStringT<char16_t> m_strImage{u"popup.png"};
  Jvx::CStringT<char16_t> m_strModeImage;
  int m_nMode = 0;
  RECT m_rcMargins{20, 15, 20, 25};                    // logical
  RECT m_rcArrowBand{kArrowStart, 41, kArrowEnd, 70};  // logical; left and right are used
  HBITMAP m_hBubble = nullptr;
  int m_nBitmapWidth = 0;
  int m_nBitmapHeight = 0;
  RECT m_rcPlacementMargins{0, 0, 0, 0};  // pixels
  DuiLib::CContainerUI* m_pContent = nullptr;
};

// Centres hPopup on the work area of the monitor nearest to hOwner (the desktop's when hOwner
// is no window), kept inside it; false when hPopup is no window or no monitor is found.
bool CenterInOwnerWorkArea(HWND hPopup, HWND hOwner);
