#pragma once
// The vertical layout that lets its pop-up paint the bubble behind the children (registered in
// skins as "TransparentContainer").

#include <UIlib.h>

// What a pop-up paints behind its transparent container.
class ITransParentWnd {
 public:
  virtual void PaintTransparent(HDC hDC) = 0;

 protected:
  ~ITransParentWnd() = default;
};

class CTransparentBkContainer : public DuiLib::CVerticalLayoutUI {
 public:
  explicit CTransparentBkContainer(ITransParentWnd* pOwner) : m_pOwner(pOwner) {}
  ~CTransparentBkContainer() override = default;

  LPCTSTR GetClass() const override { return u"TransparentBkContainerUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  // The pop-up's bubble in place of the container's own look (the library's painting in high
  // contrast), then the children inside the inner area, the scroll bars and the focus frame.
  void DoPaint(HDC hDC, const RECT& rcPaint) override;

  ITransParentWnd* GetOwner() const { return m_pOwner; }

 private:
  ITransParentWnd* m_pOwner;  // the pop-up's
};
