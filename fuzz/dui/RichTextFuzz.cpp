// A text with the library's rich markup (links, colours, line breaks, or anything that looks like
// them) is measured and drawn, plain and wrapped, in rectangles of any width, with room for a few
// links, and never crashes or writes past that room.
#include <UIlib.h>
#include <win/gdi.h>
#include <win/utf.h>

#include <cstdint>
#include <string>

using namespace DuiLib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) {
    return 0;
  }
  // The first byte chooses the width and the style; the rest is the text.
  const int nWidth = data[0] & 0x7F;
  const UINT uStyle = (data[0] & 0x80) ? (DT_WORDBREAK | DT_CENTER) : DT_SINGLELINE | DT_VCENTER;
  const std::u16string text =
      jvxwin::Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data + 1), size - 1));

  CRenderEngine::StripMarkup(text.c_str());
  CPaintManagerUI pm;
  RECT rc{0, 0, nWidth, 40};
  CRenderEngine::NewGetTextSize(nullptr, &pm, rc, text.c_str(), -1, uStyle);

  HDC hdc = CreateCompatibleDC(nullptr);
  HBITMAP hBitmap = CreateCompatibleBitmap(hdc, 128, 64);
  HGDIOBJ hOld = SelectObject(hdc, hBitmap);
  CRenderEngine::DrawText(hdc, &pm, rc, text.c_str(), 0xFF000000u, -1, uStyle);
  RECT rcLinks[3]{};
  CDuiString sLinks[3];
  int nLinks = 3;
  RECT rcHtml{0, 0, nWidth, 40};
  CRenderEngine::DrawHtmlText(hdc, &pm, rcHtml, text.c_str(), 0xFF000000u, rcLinks, sLinks, nLinks,
                              uStyle);
  if (nLinks < 0 || nLinks > 3) {
    __builtin_trap();
  }
  SelectObject(hdc, hOld);
  DeleteObject(hBitmap);
  DeleteDC(hdc);
  return 0;
}
