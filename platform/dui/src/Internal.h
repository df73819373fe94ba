#pragma once
// Private plumbing shared by the library's sources.

#include <dui/Container.h>
#include <dui/Control.h>
#include <win/gdi.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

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

// The type of an image file by its first bytes ("image/png", "image/svg+xml" ...), or null.
const char* ImageMime(const std::string& bytes);
// A vector image in a state ("focus"): its root carries the state as its class, as its own style
// sheet reads it.
std::string SvgInState(std::string bytes, const std::u16string& strState);

// The pixels of an image, 8-bit RGBA rows from the top.
struct TImagePixels {
  int cx = 0;
  int cy = 0;
  std::vector<uint8_t> rgba;
};

// The colours a window's drawing composes at a point, as a person sees them: fills blended by
// their alpha, images by their own pixels (a vector image as rsvg-convert draws it), a nine-grid
// image by the part of it that goes there.
class CGroundPicker {
 public:
  explicit CGroundPicker(CPaintManagerUI* pManager) : m_pManager(pManager) {}
  // The colour at pt after the first nEnd records, over base; false when a record there shows
  // pixels that cannot be read (a texture, an image that cannot be decoded).
  bool At(const std::vector<jvxwin::DrawRecord>& calls,
          size_t nEnd,
          POINT pt,
          uint32_t base,
          uint32_t* pOut);

 private:
  bool Pixels(const jvxwin::DrawRecord& r, TImagePixels& out);
  bool ImageAt(const jvxwin::DrawRecord& r, POINT pt, uint32_t below, uint32_t* pOut);

  CPaintManagerUI* m_pManager;
  std::map<std::string, TImagePixels> m_mapImages;
};

// A window's ground at a point of its client area before it draws anything: a child window's is
// its parent's drawing there (and its parent's ground), a top-level window's white, as a picture's
// viewer shows it. False when the parent's drawing there cannot be read.
bool WindowGround(HWND hWnd, POINT pt, uint32_t* pOut, int nDepth = 0);

// The contrast a text needs on its ground: 4.5:1 when its colour or its ground comes from the
// high-contrast palette in that mode (3:1 for large text: 18 points, or 14 bold), 3:1 otherwise.
// A text in the colour its skin gives it (bSkinText) and a white ground are the skin's.
double NeededContrast(uint32_t nText,
                      bool bSkinText,
                      uint32_t nGround,
                      LONG nPixels,
                      bool bBold,
                      UINT nDpi);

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
