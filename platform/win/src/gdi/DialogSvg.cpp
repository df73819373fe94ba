// Pictures of windows drawn from their drawing logs: what a person opens to see a headless
// dialog.

#include <win/dialog.h>
#include <win/gdi.h>
#include <win/utf.h>
#include <win/window.h>

#include <cstdio>
#include <string>

namespace jvxwin {
namespace {

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string Hex(uint32_t argb) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "#%06X", argb & 0xFFFFFFu);
  return buf;
}

std::string Opacity(uint32_t argb) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%.3g", static_cast<double>(argb >> 24) / 255.0);
  return buf;
}

std::string N(LONG n) {
  return std::to_string(n);
}

std::string Element(const DrawRecord& r) {
  if (r.strOp == "FillRectangle") {
    return "<rect x=\"" + N(r.rc.left) + "\" y=\"" + N(r.rc.top) + "\" width=\"" +
           N(r.rc.right - r.rc.left) + "\" height=\"" + N(r.rc.bottom - r.rc.top) + "\" fill=\"" +
           Hex(r.nColor) + "\" fill-opacity=\"" + Opacity(r.nColor) + "\"/>\n";
  }
  if (r.strOp == "DrawLine") {
    return "<line x1=\"" + N(r.rc.left) + "\" y1=\"" + N(r.rc.top) + "\" x2=\"" + N(r.rc.right) +
           "\" y2=\"" + N(r.rc.bottom) + "\" stroke=\"" + Hex(r.nColor) + "\" stroke-opacity=\"" +
           Opacity(r.nColor) + "\" stroke-width=\"" + N(r.nValue > 0 ? r.nValue : 1) + "\"" +
           // The pen style (PS_DASH 1, PS_DOT 2) the line was drawn with.
           (r.nFrame == 1   ? " stroke-dasharray=\"4,2\""
            : r.nFrame == 2 ? " stroke-dasharray=\"1,1\""
                            : "") +
           "/>\n";
  }
  if (r.strOp == "DrawText") {
    const LONG h = r.nFontHeight > 0 ? r.nFontHeight : 12;
    // DT_CENTER (1) and DT_RIGHT (2) of the recorded style.
    const bool bCenter = (r.nValue & 1) != 0;
    const bool bRight = !bCenter && (r.nValue & 2) != 0;
    const LONG x = bCenter ? (r.rc.left + r.rc.right) / 2 : bRight ? r.rc.right : r.rc.left;
    // DT_NOCLIP (0x100): the rectangle is the text's own extent, which the picture keeps to.
    const bool bFitted = (r.nValue & 0x100) != 0 && r.rc.right > r.rc.left;
    return "<text x=\"" + N(x) + "\" y=\"" + N((r.rc.top + r.rc.bottom) / 2 + h / 3) + "\"" +
           (bCenter  ? " text-anchor=\"middle\""
            : bRight ? " text-anchor=\"end\""
                     : "") +
           (bFitted ? " textLength=\"" + N(r.rc.right - r.rc.left) +
                          "\" lengthAdjust=\"spacingAndGlyphs\" xml:space=\"preserve\""
                    : std::string()) +
           // A fitted text is a little smaller, so that viewers that do not fit it to its
           // length still keep the runs of one line apart.
           " font-family=\"" + Escape(Utf16ToUtf8(r.strFont)) + "\" font-size=\"" +
           N(bFitted ? h * 11 / 12 : h) + "\" font-weight=\"" +
           N(r.nFontWeight > 0 ? r.nFontWeight : 400) + "\" fill=\"" + Hex(r.nColor) + "\">" +
           Escape(Utf16ToUtf8(r.strText)) + "</text>\n";
  }
  if (r.strOp == "FillTexture") {
    // Without the image at hand: the filled area, labelled with the tile.
    return "<g class=\"texture\"><rect x=\"" + N(r.rc.left) + "\" y=\"" + N(r.rc.top) +
           "\" width=\"" + N(r.rc.right - r.rc.left) + "\" height=\"" + N(r.rc.bottom - r.rc.top) +
           "\" fill=\"#F0F0F0\" stroke=\"#808080\" stroke-dasharray=\"1,2\"/><text x=\"" +
           N(r.rc.left) + "\" y=\"" + N(r.rc.bottom + 10) + "\" font-size=\"8\">" +
           Escape(Utf16ToUtf8(r.strText.empty() ? r.strImage : r.strText)) + "</text></g>\n";
  }
  if (r.strOp == "DrawImage") {
    const std::string strLabel = Utf16ToUtf8(r.strImage) + " frame " + std::to_string(r.nFrame);
    return "<g class=\"image\"><rect x=\"" + N(r.rc.left) + "\" y=\"" + N(r.rc.top) +
           "\" width=\"" + N(r.rc.right - r.rc.left) + "\" height=\"" + N(r.rc.bottom - r.rc.top) +
           "\" fill=\"#E8E8E8\" stroke=\"#808080\" stroke-dasharray=\"3,2\"/><text x=\"" +
           N(r.rc.left) + "\" y=\"" + N(r.rc.bottom + 10) + "\" font-size=\"8\">" +
           Escape(strLabel) + "</text></g>\n";
  }
  return std::string();
}

}  // namespace

std::string DrawingSvg(HWND hWnd) {
  return DrawingSvg(hWnd, ImageSvgFn());
}

std::string DrawingSvg(HWND hWnd, const ImageSvgFn& fnImage) {
  const std::vector<DrawRecord> log = DrawingLog(hWnd);
  size_t nStart = 0;
  for (size_t i = log.size(); i-- > 0;) {
    if (log[i].strOp == "BeginPaint") {
      nStart = i;
      break;
    }
  }
  // Of the drawing on a context after the paint, only the last image per place counts: an
  // animation draws each frame over the one before.
  std::vector<const DrawRecord*> keep;
  for (size_t i = nStart; i < log.size(); ++i) {
    const DrawRecord& r = log[i];
    if (r.strOp == "DrawImage") {
      std::erase_if(keep, [&](const DrawRecord* k) {
        return k->strOp == "DrawImage" && k->rc.left == r.rc.left && k->rc.top == r.rc.top &&
               k->rc.right == r.rc.right && k->rc.bottom == r.rc.bottom;
      });
    }
    keep.push_back(&r);
  }
  std::string out;
  for (const DrawRecord* r : keep) {
    std::string e;
    if (fnImage && (r->strOp == "DrawImage" || r->strOp == "FillTexture")) {
      e = fnImage(*r);
    }
    out += e.empty() ? Element(*r) : e;
  }
  return out;
}

std::string DialogSvg(HWND hWnd) {
  RECT rc{0, 0, 0, 0};
  if (!GetClientRect(hWnd, &rc)) {
    return std::string();
  }
  std::u16string strCaption(static_cast<size_t>(GetWindowTextLengthW(hWnd)) + 1, u'\0');
  strCaption.resize(static_cast<size_t>(
      GetWindowTextW(hWnd, strCaption.data(), static_cast<int>(strCaption.size()))));
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + N(rc.right) +
                    "\" height=\"" + N(rc.bottom) + "\" font-family=\"sans-serif\">\n<title>" +
                    Escape(Utf16ToUtf8(strCaption)) + "</title>\n<rect x=\"0\" y=\"0\" width=\"" +
                    N(rc.right) + "\" height=\"" + N(rc.bottom) +
                    "\" fill=\"none\" stroke=\"#404040\"/>\n";
  out += DrawingSvg(hWnd);
  for (HWND c = GetWindow(hWnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT rcChild{};
    GetWindowRect(c, &rcChild);
    POINT tl{rcChild.left, rcChild.top};
    ScreenToClient(hWnd, &tl);
    const LONG w = rcChild.right - rcChild.left;
    const LONG h = rcChild.bottom - rcChild.top;
    std::u16string strText(static_cast<size_t>(GetWindowTextLengthW(c)) + 1, u'\0');
    strText.resize(
        static_cast<size_t>(GetWindowTextW(c, strText.data(), static_cast<int>(strText.size()))));
    LOGFONTW lf{};
    std::string strFont = "font-size=\"12\"";
    if (FontOf(reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)), &lf)) {
      strFont = "font-family=\"" + Escape(Utf16ToUtf8(lf.lfFaceName)) + "\" font-size=\"" +
                N(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight) + "\" font-weight=\"" +
                N(lf.lfWeight) + "\"";
    }
    out += "<g class=\"control\" id=\"c" + N(GetDlgCtrlID(c)) + "\"><rect x=\"" + N(tl.x) +
           "\" y=\"" + N(tl.y) + "\" width=\"" + N(w) + "\" height=\"" + N(h) +
           "\" fill=\"none\" stroke=\"#B0B0B0\"/>";
    if (!strText.empty()) {
      out += "<text x=\"" + N(tl.x + 2) + "\" y=\"" + N(tl.y + h / 2 + 4) + "\" " + strFont + ">" +
             Escape(Utf16ToUtf8(strText)) + "</text>";
    }
    out += "</g>\n";
  }
  return out + "</svg>\n";
}

}  // namespace jvxwin
