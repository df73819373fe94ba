// Pictures of windows drawn from their drawing logs: what a person opens to see a headless
// dialog.

#include <win/dialog.h>
#include <win/gdi.h>
#include <win/utf.h>
#include <win/window.h>

#include <algorithm>
#include <cstdio>
#include <map>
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

bool IsBlit(const std::string& strOp) {
  return strOp == "BitBlt" || strOp == "StretchBlt" || strOp == "AlphaBlend";
}

// The images of one picture: each image's PNG goes in once; every drawing of it shows the part it
// takes scaled to where it goes.
class CPngImages {
 public:
  // The element of an image record whose pixels are known; empty otherwise.
  std::string Element(const DrawRecord& r) {
    SIZE size{0, 0};
    if (!r.pPng || !PngSize(*r.pPng, &size)) {
      return std::string();
    }
    std::string out;
    const std::string strId = Define(r.pPng, size, out);
    const RECT& d = r.rc;
    if (r.strOp == "FillTexture") {
      const std::string pid = strId + "t" + std::to_string(++m_nPatterns);
      return out + "<defs><pattern id=\"" + pid + "\" patternUnits=\"userSpaceOnUse\" x=\"" +
             N(d.left) + "\" y=\"" + N(d.top) + "\" width=\"" + N(size.cx) + "\" height=\"" +
             N(size.cy) + "\"><use href=\"#" + strId +
             "\"/></pattern></defs>\n<rect class=\"texture\" x=\"" + N(d.left) + "\" y=\"" +
             N(d.top) + "\" width=\"" + N(d.right - d.left) + "\" height=\"" + N(d.bottom - d.top) +
             "\" fill=\"url(#" + pid + ")\"/>\n";
    }
    RECT src = r.rcSource;
    if (src.right <= src.left || src.bottom <= src.top) {
      src = RECT{0, 0, size.cx, size.cy};
    }
    // AlphaBlend keeps its constant alpha in the high byte of the record's value.
    const int nAlpha = r.strOp == "AlphaBlend" ? (r.nValue >> 8) & 0xFF : 255;
    return out + "<svg class=\"image\" x=\"" + N(d.left) + "\" y=\"" + N(d.top) + "\" width=\"" +
           N(d.right - d.left) + "\" height=\"" + N(d.bottom - d.top) + "\" viewBox=\"" +
           N(src.left) + " " + N(src.top) + " " + N(src.right - src.left) + " " +
           N(src.bottom - src.top) + "\" preserveAspectRatio=\"none\"" +
           (nAlpha < 255 ? " opacity=\"" + Opacity(static_cast<uint32_t>(nAlpha) << 24) + "\""
                         : std::string()) +
           "><title>" + Escape(Utf16ToUtf8(r.strImage) + " frame " + std::to_string(r.nFrame)) +
           "</title><use href=\"#" + strId + "\"/></svg>\n";
  }

 private:
  std::string Define(const ImagePng& png, SIZE size, std::string& out) {
    auto found = m_mapIds.find(png.get());
    if (found != m_mapIds.end()) {
      return found->second;
    }
    const std::string strId = "png" + std::to_string(m_mapIds.size() + 1);
    out += "<defs><image id=\"" + strId + "\" width=\"" + N(size.cx) + "\" height=\"" + N(size.cy) +
           "\" href=\"data:image/png;base64," + jvxwin::Base64(*png) + "\"/></defs>\n";
    // The record holds the image, so its address names no other while the picture is made.
    m_vecKeep.push_back(png);
    return m_mapIds.emplace(png.get(), strId).first->second;
  }

  std::map<const std::string*, std::string> m_mapIds;
  std::vector<ImagePng> m_vecKeep;
  int m_nPatterns = 0;
};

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

// The text model of the window library, so that a picture wraps where its layouts measure.
struct TFont {
  LONG nSize = 12;
  bool bBold = false;
};

bool IsWide(char16_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6);
}

LONG Advance(const TFont& f, char16_t c) {
  if (c >= 0xDC00 && c <= 0xDFFF) {
    return 0;  // the second half of a pair counts with the first
  }
  const LONG a = (f.nSize + 1) / 2 + (f.bBold ? 1 : 0);
  return IsWide(c) ? a * 2 : a;
}

LONG LineHeight(const TFont& f) {
  return f.nSize + f.nSize / 3 + 1;
}

LONG Width(const TFont& f, std::u16string_view s) {
  LONG w = 0;
  for (char16_t c : s) {
    w += Advance(f, c);
  }
  return w;
}

// Greedy word wrap within nLimit pixels: breaks at blanks, inside a word wider than the line and
// at every line break; the blanks at a break belong to no line.
std::vector<std::u16string> WrapLines(const TFont& f, std::u16string_view text, LONG nLimit) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find(u'\n', start);
    if (nl == std::u16string_view::npos) {
      nl = text.size();
    }
    size_t end = nl;
    if (end > start && text[end - 1] == u'\r') {
      --end;
    }
    std::u16string line;
    LONG w = 0;
    size_t i = start;
    while (i < end) {
      size_t j = i;
      while (j < end && text[j] != u' ') {
        ++j;
      }
      std::u16string_view word = text.substr(i, j - i);
      const LONG ww = Width(f, word);
      const LONG sp = line.empty() ? 0 : Advance(f, u' ');
      if (!line.empty() && w + sp + ww > nLimit) {
        lines.push_back(line);
        line.clear();
        w = 0;
        continue;  // the word starts the next line
      }
      if (line.empty() && ww > nLimit) {
        // A word wider than the line is broken where it reaches the edge.
        LONG cw = 0;
        size_t k = 0;
        while (k < word.size() && (cw + Advance(f, word[k]) <= nLimit || k == 0)) {
          cw += Advance(f, word[k]);
          ++k;
        }
        lines.emplace_back(word.substr(0, k));
        i += k;
        continue;
      }
      if (!line.empty()) {
        line += u' ';
      }
      line += word;
      w += sp + ww;
      i = j;
      while (i < end && text[i] == u' ') {
        ++i;
      }
    }
    lines.push_back(line);
    if (nl == text.size()) {
      break;
    }
    start = nl + 1;
  }
  return lines;
}

// A control's text as shown: "&&" is one "&", a lone "&" only marks the mnemonic.
std::u16string WithoutPrefix(const std::u16string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'&' && i + 1 < s.size()) {
      ++i;
    }
    out += s[i];
  }
  return out;
}

std::u16string ClassOf(HWND h) {
  char16_t cls[64];
  const int n = GetClassNameW(h, cls, 64);
  std::u16string out(cls, static_cast<size_t>(std::max(0, n)));
  for (char16_t& ch : out) {
    if (ch >= u'a' && ch <= u'z') {
      ch = static_cast<char16_t>(ch - u'a' + u'A');
    }
  }
  return out;
}

std::string Rect(LONG x, LONG y, LONG w, LONG h, const std::string& strPaint) {
  return "<rect x=\"" + N(x) + "\" y=\"" + N(y) + "\" width=\"" + N(w) + "\" height=\"" + N(h) +
         "\" " + strPaint + "/>";
}

// Lines of text inside a box, clipped to it as a control clips its text: from the top, or
// centred as a whole when bMiddle; each line at the left, the centre or the right.
std::string TextLines(LONG x,
                      LONG y,
                      LONG w,
                      LONG h,
                      const std::vector<std::u16string>& lines,
                      const TFont& f,
                      const std::string& strFont,
                      int nAlign,
                      bool bMiddle) {
  const LONG lh = LineHeight(f);
  const LONG nTop = bMiddle ? (h - lh * static_cast<LONG>(lines.size())) / 2 : 0;
  std::string out = "<svg x=\"" + N(x) + "\" y=\"" + N(y) + "\" width=\"" + N(w) + "\" height=\"" +
                    N(h) + "\" overflow=\"hidden\">";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) {
      continue;
    }
    // The baseline: a line's height less its descent (a quarter of the font).
    const LONG nBase = nTop + static_cast<LONG>(i) * lh + lh - (f.nSize + 3) / 4 - 1;
    const LONG tx = nAlign == 1 ? w / 2 : nAlign == 2 ? w : 0;
    out += "<text x=\"" + N(tx) + "\" y=\"" + N(nBase) + "\"" +
           (nAlign == 1   ? " text-anchor=\"middle\""
            : nAlign == 2 ? " text-anchor=\"end\""
                          : "") +
           " xml:space=\"preserve\" " + strFont + " fill=\"#000000\">" +
           Escape(Utf16ToUtf8(lines[i])) + "</text>";
  }
  return out + "</svg>";
}

std::string ControlSvg(HWND hDlg, HWND c) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(c, GWL_STYLE));
  if (!(style & WS_VISIBLE)) {
    return std::string();
  }
  RECT rcChild{};
  GetWindowRect(c, &rcChild);
  POINT tl{rcChild.left, rcChild.top};
  ScreenToClient(hDlg, &tl);
  const LONG w = rcChild.right - rcChild.left;
  const LONG h = rcChild.bottom - rcChild.top;
  std::u16string strText(static_cast<size_t>(GetWindowTextLengthW(c)) + 1, u'\0');
  strText.resize(
      static_cast<size_t>(GetWindowTextW(c, strText.data(), static_cast<int>(strText.size()))));
  LOGFONTW lf{};
  TFont font;
  std::string strFont = "font-size=\"12\"";
  if (FontOf(reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)), &lf)) {
    font.nSize = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    if (font.nSize == 0) {
      font.nSize = 12;
    }
    font.bBold = lf.lfWeight >= FW_BOLD;
    strFont = "font-family=\"" + Escape(Utf16ToUtf8(lf.lfFaceName)) + "\" font-size=\"" +
              N(font.nSize) + "\" font-weight=\"" + N(lf.lfWeight) + "\"";
  }
  const std::u16string strClass = ClassOf(c);
  std::string out = "<g class=\"control\" id=\"c" + N(GetDlgCtrlID(c)) + "\">";
  if (strClass == u"STATIC") {
    const DWORD type = style & SS_TYPEMASK;
    static const char* const kPaint[] = {
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        "fill=\"#000000\"",                  // SS_BLACKRECT
        "fill=\"#808080\"",                  // SS_GRAYRECT
        "fill=\"#FFFFFF\"",                  // SS_WHITERECT
        "fill=\"none\" stroke=\"#000000\"",  // SS_BLACKFRAME
        "fill=\"none\" stroke=\"#808080\"",  // SS_GRAYFRAME
        "fill=\"none\" stroke=\"#FFFFFF\"",  // SS_WHITEFRAME
    };
    if (type < std::size(kPaint) && kPaint[type]) {
      out += Rect(tl.x, tl.y, w, h, kPaint[type]);
    } else if (type == SS_ETCHEDFRAME || (style & SS_SUNKEN)) {
      out += Rect(tl.x, tl.y, w, h, "fill=\"none\" stroke=\"#A0A0A0\"");
    }
    const bool bText = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT ||
                       type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP;
    if (bText && !strText.empty()) {
      const std::u16string shown = (style & SS_NOPREFIX) ? strText : WithoutPrefix(strText);
      const bool bWrap = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
      std::vector<std::u16string> lines;
      if (bWrap) {
        lines = WrapLines(font, shown, w);
      } else {
        // One line: a line break shows as nothing more, the rest is clipped at the edge.
        std::u16string one = shown.substr(0, shown.find_first_of(u"\r\n"));
        lines.push_back(one);
      }
      const int nAlign = type == SS_CENTER ? 1 : type == SS_RIGHT ? 2 : 0;
      out += TextLines(tl.x, tl.y, w, h, lines, font, strFont, nAlign, false);
    }
  } else if (strClass == u"BUTTON") {
    const bool bDefault = (style & 0x0F) == BS_DEFPUSHBUTTON;
    out +=
        Rect(tl.x, tl.y, w, h,
             std::string("fill=\"#E1E1E1\" stroke=\"") + (bDefault ? "#0078D7" : "#ADADAD") + "\"");
    if (!strText.empty()) {
      out += TextLines(tl.x, tl.y, w, h, {WithoutPrefix(strText)}, font, strFont, 1, true);
    }
  } else if (strClass == u"EDIT") {
    out += Rect(tl.x, tl.y, w, h, "fill=\"#FFFFFF\" stroke=\"#7A7A7A\"");
    if (!strText.empty()) {
      out += TextLines(tl.x + 2, tl.y, w - 4, h, {strText}, font, strFont, 0, true);
    }
  } else {
    out += Rect(tl.x, tl.y, w, h, "fill=\"none\" stroke=\"#B0B0B0\"");
    if (!strText.empty()) {
      out += TextLines(tl.x + 2, tl.y, w - 4, h, {strText}, font, strFont, 0, true);
    }
  }
  return out + "</g>\n";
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
  CPngImages images;
  for (const DrawRecord* r : keep) {
    std::string e;
    const bool bImage = r->strOp == "DrawImage" || r->strOp == "FillTexture";
    if (fnImage && bImage) {
      e = fnImage(*r);
    }
    if (e.empty() && (bImage || IsBlit(r->strOp))) {
      e = images.Element(*r);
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
    out += ControlSvg(hWnd, c);
  }
  return out + "</svg>\n";
}

}  // namespace jvxwin
