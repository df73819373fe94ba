// The user-automation driver: drivers by window class, sessions that play the user, queries and
// dumps of control trees.

#include <dui/Automation.h>
#include <dui/Render.h>
#include <text/TextEngine.h>
#include <win/gdi.h>
#include <win/input.h>
#include <win/prefix.h>
#include <win/utf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "Internal.h"

#ifndef MK_LBUTTON
// This is the Win32 flag for a held left button in the wParam of mouse messages; it is defined
// here only when the included headers leave it out.
#define MK_LBUTTON 0x0001
#endif

namespace DuiLib {

namespace {

// The table shared by the registration functions, RunUserStep and RunDialogStep. A driver is
// copied out under the lock and called after the lock is released: the mutex is not recursive, so
// a driver that registers or removes another one from inside its call would otherwise deadlock.
struct CDrivers {
  std::mutex lock;
  // The key is a window class or, for a template dialog, "#32770/<template>". No empty function is
  // stored, because RegisterDriver erases the entry instead.
  std::map<std::string, Automation::DriverFn> map;
};

CDrivers& Drivers() {
  // Built on first use and not deleted, so static initialisers may reach it in whatever order they
  // run, and so may code that still runs while the process exits.
  static CDrivers* p = new CDrivers;
  return *p;
}

// How often the fallback acted on a modal window with nothing more to do.
thread_local std::map<HWND, int> t_mapFallbacks;

// Gives an empty string when the class name cannot be read, for instance because the window is
// already destroyed, so callers may use it in messages without checking the handle.
std::string ClassOf(HWND h) {
  char16_t buf[256];
  const int n = GetClassNameW(h, buf, 256);
  return n > 0 ? jvxwin::Utf16ToUtf8(std::u16string_view(buf, static_cast<size_t>(n))) : "";
}

std::string NameOf(const CControlUI* p) {
  return p ? ToUtf8(p->GetName().str()) : "";
}

// Walks up the parent chain. A control counts as inside itself, which lets ClickAt accept a hit on
// the control as well as on one of its descendants; a null p gives false.
bool IsInside(const CControlUI* p, const CControlUI* ancestor) {
  for (; p; p = p->GetParent()) {
    if (p == ancestor) {
      return true;
    }
  }
  return false;
}

// Line breaks and tabs are escaped so that each control stays on one line of the dump, and quotes
// and backslashes so that the end of a text can be told from its content.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string XmlEscape(const std::string& s) {
  return jvxwin::SvgEscape(s);
}

// Writes one line for the control and then recurses into its children one level deeper, so the
// tree is shown by indentation alone: two spaces per level, with the root at depth 1.
void DumpControl(CControlUI* p, int depth, std::string& out) {
  const RECT& rc = p->GetPos();
  std::string line(static_cast<size_t>(depth) * 2, ' ');
  std::string cls = ToUtf8(CDuiString(p->GetClass()).str());
  // "ButtonUI" is listed as "Button". The length test keeps a class named just "UI" from becoming
  // an empty word.
  if (cls.size() > 2 && cls.compare(cls.size() - 2, 2, "UI") == 0) {
    cls.resize(cls.size() - 2);
  }
  line += cls;
  if (!p->GetName().IsEmpty()) {
    line += " " + Quote(NameOf(p));
  }
  line += " (" + std::to_string(rc.left) + "," + std::to_string(rc.top) + " " +
          std::to_string(rc.right - rc.left) + "x" + std::to_string(rc.bottom - rc.top) + ")";
  const CDuiString text = detail::ShownText(p);
  if (!text.IsEmpty() && !p->GetInterface(_T("Combo"))) {
    line += " " + Quote(ToUtf8(text.str()));
  }
  if (!p->IsOwnVisible()) {
    line += " [hidden]";
  }
  if (!p->IsEnabled()) {
    line += " [disabled]";
  }
  if (p->IsFloat()) {
    line += " [float]";
  }
  if (p->IsFocused()) {
    line += " [focused]";
  }
  std::vector<std::string> parts;
  p->DescribeState(parts);
  for (const auto& s : parts) {
    line += " " + s;
  }
  out += line + "\n";
  if (p->GetInterface(_T("Combo"))) {
    return;  // its rows are listed in the state
  }
  if (auto* c = static_cast<CContainerUI*>(p->GetInterface(_T("Container")))) {
    for (int i = 0; i < c->GetCount(); ++i) {
      DumpControl(c->GetItemAt(i), depth + 1, out);
    }
  }
}

// A colour of the library (0xAARRGGBB; 0 is none) as an SVG colour.
std::string SvgColor(DWORD dwColor, const char* szNone) {
  // Only a fully zero alpha counts as no colour. Any other alpha is dropped and the colour drawn
  // opaque: 0x80FF0000 becomes #FF0000.
  if ((dwColor & 0xFF000000u) == 0) {
    return szNone;
  }
  // Exactly enough for "#", six hex digits and the closing zero; the mask in the next statement
  // keeps the number to six digits.
  char buf[8];
  std::snprintf(buf, sizeof(buf), "#%06X", static_cast<unsigned>(dwColor & 0xFFFFFFu));
  return buf;
}

// A control's text in the UI face at the default size, wrapped by the text engine to the
// control's width less an inset of 2 on each side and centred in its height; lines that do not
// fit the height are left out.
void SvgText(const RECT& rc,
             const std::string& strText,
             const std::string& strColor,
             std::string& out) {
  jvxtext::CTextEngine& engine = jvxtext::CTextEngine::Default();
  const jvxtext::TTextFont font;
  const std::u16string text = jvxwin::Utf8ToUtf16(strText);
  const int nLine = engine.Metrics(font).nLineHeight;
  std::vector<std::u16string> vecLines;
  for (const jvxtext::TLine& l :
       engine.Wrap(font, text, std::max<int>(1, static_cast<int>(rc.right - rc.left) - 4))) {
    vecLines.push_back(text.substr(l.nStart, l.nEnd - l.nStart));
  }
  // At least one line is kept even in a box lower than a line. With a height of 40 and lines of
  // 15, 40 / 15 gives 2 lines.
  const size_t nFit = static_cast<size_t>(std::max<LONG>(1, (rc.bottom - rc.top) / nLine));
  if (vecLines.size() > nFit) {
    vecLines.resize(nFit);
  }
  char size[32];
  std::snprintf(size, sizeof(size), "%.10g", jvxtext::CTextEngine::EmPixels(font));
  const int nHeight = static_cast<int>(vecLines.size()) * nLine;
  // SVG places text by its baseline, hence the ascent. For a box from 0 to 40 and two lines of 15,
  // the block starts at 20 - 15 = 5 and the first baseline lies at 5 plus the ascent.
  int y = (rc.top + rc.bottom) / 2 - nHeight / 2 + engine.Metrics(font).nAscent;
  for (const std::u16string& line : vecLines) {
    out += "  <text x=\"" + std::to_string(rc.left + 2) + "\" y=\"" + std::to_string(y) +
           "\" xml:space=\"preserve\" font-family=\"" +
           XmlEscape(jvxtext::CTextEngine::PictureFamily(font)) + "\" font-size=\"" + size +
           "\" fill=\"" + strColor + "\">" + XmlEscape(ToUtf8(line)) + "</text>\n";
    y += nLine;
  }
}

// A control's box and text, its children's shown only where it lets them paint.
void SvgControl(CControlUI* p, std::string& out, std::set<std::string>& clips) {
  // A hidden control ends the walk here, so nothing below it is drawn either.
  if (!p->IsVisible()) {
    return;
  }
  const RECT& rc = p->GetPos();
  if (rc.right > rc.left && rc.bottom > rc.top) {
    out +=
        "  <rect x=\"" + std::to_string(rc.left) + "\" y=\"" + std::to_string(rc.top) +
        "\" width=\"" + std::to_string(rc.right - rc.left) + "\" height=\"" +
        std::to_string(rc.bottom - rc.top) + "\"" +
        (p->GetBorderRound().cx > 0 ? " rx=\"" + std::to_string(p->GetBorderRound().cx / 2) + "\""
                                    : std::string()) +
        " fill=\"" + SvgColor(p->GetBkColor(), "none") + "\" stroke=\"" +
        (p->IsEnabled() ? "#7f7f7f" : "#cfcfcf") + "\"><title>" +
        XmlEscape(ToUtf8(CDuiString(p->GetClass()).str()) + " " + NameOf(p)) + "</title></rect>\n";
    const CDuiString text = detail::ShownText(p);
    // The text of a container is not drawn, as its children are drawn over the same area and would
    // overlap it.
    if (!text.IsEmpty() && !p->GetInterface(_T("Container"))) {
      SvgText(rc, ToUtf8(text.str()), SvgColor(p->GetTextColor(), "#000000"), out);
    }
  }
  if (p->GetInterface(_T("Combo"))) {
    return;
  }
  if (auto* c = static_cast<CContainerUI*>(p->GetInterface(_T("Container")))) {
    // Children that are not floating may paint only inside this area; a floating child is measured
    // against the whole box of the container instead.
    const RECT rcInner = detail::ChildArea(c);
    for (int i = 0; i < c->GetCount(); ++i) {
      CControlUI* child = c->GetItemAt(i);
      std::string strChild;
      // The child is rendered into a string of its own so that its whole subtree can be wrapped in
      // one clip. The set of clips is passed through the whole recursion, so the picture shares
      // one.
      SvgControl(child, strChild, clips);
      const RECT& b = child->IsFloat() ? rc : rcInner;
      const RECT& q = child->GetPos();
      const bool bInside =
          q.left >= b.left && q.top >= b.top && q.right <= b.right && q.bottom <= b.bottom;
      // Only the child's own box needs testing here: its descendants were already held to the
      // child's box or inner area by the recursive call. An empty string is appended as it is,
      // which avoids a clip around nothing.
      out += bInside || strChild.empty() ? strChild : jvxwin::ClippedSvg(b, strChild, clips);
    }
  }
}

// A child of a template dialog by its id given as decimal text.
HWND DialogItem(HWND hDlg, const std::string& strName) {
  // Only digits, and at most six of them, get through, so std::stoi below can neither throw nor
  // overflow. A name such as "ok" gives null and the caller reports that there is no such control.
  if (strName.empty() || strName.find_first_not_of("0123456789") != std::string::npos ||
      strName.size() > 6) {
    return nullptr;
  }
  return GetDlgItem(hDlg, std::stoi(strName));
}

std::string WindowText(HWND h) {
  char16_t buf[1024];
  const int n = GetWindowTextW(h, buf, 1024);
  return n > 0 ? jvxwin::Utf16ToUtf8(std::u16string_view(buf, static_cast<size_t>(n))) : "";
}

// Session methods use this to choose between native child windows, addressed by numeric id, and
// the library's controls, addressed by name.
bool IsTemplateDialog(HWND h) {
  return !jvxwin::DialogTemplateName(h).empty();
}

// Template dialogs ask here when their loop is idle: the driver of "#32770/<template>", else of
// the dialog's class, plays the user.
bool RunDialogStep(HWND hDlg) {
  // The more exact key is tried first, so a driver for one template wins over a driver for all
  // dialogs of the class.
  const std::string cls = ClassOf(hDlg);
  const std::string byTemplate = cls + "/" + jvxwin::Utf16ToUtf8(jvxwin::DialogTemplateName(hDlg));
  Automation::DriverFn fn;
  {
    std::lock_guard<std::mutex> lk(Drivers().lock);
    auto it = Drivers().map.find(byTemplate);
    if (it == Drivers().map.end()) {
      it = Drivers().map.find(cls);
    }
    if (it != Drivers().map.end()) {
      fn = it->second;
    }
  }
  // Unlike RunUserStep there is no default action here: false tells the dialog's loop that nobody
  // acted.
  if (!fn) {
    return false;
  }
  Automation::CSession s(hDlg);
  fn(s);
  // The driver may run and still decline; only a counted action makes this step a handled one.
  return s.GetActionCount() > 0;
}

// The constant exists for its initialiser: the comma expression installs the hook while the
// program's statics are set up, before anyone has to call into this code, and then yields true.
const bool kDialogHookInstalled = (jvxwin::SetDialogIdleHook(&RunDialogStep), true);

// "l,t,r,b" after a prefix ("corner ", "tile NAME ") of a record's text.
bool ReadRectAfter(const std::u16string& s, size_t at, RECT& rc) {
  // The position is checked first because substr throws when it lies past the end of the string.
  return at <= s.size() && ParseRect(CDuiString(s.substr(at)), rc);
}

std::string Num(double f) {
  // Values that two decimals would show as whole are written without a fraction, which keeps the
  // picture short: 12.004 becomes "12", while 12.5 becomes "12.50".
  const double r = std::round(f);
  if (std::fabs(f - r) < 0.005) {
    return std::to_string(static_cast<long long>(r));
  }
  char buf[48];
  std::snprintf(buf, sizeof(buf), "%.2f", f);
  return buf;
}

// Images of a picture: each image's bytes go in once, as a data URI; every drawing of it shows
// the part it takes (its source) scaled to where it goes. A vector image drawn in a state
// ("?focus") goes in once per state, its root carrying the state as its class, as its own style
// sheet reads it; a nine-grid drawing shows its nine parts, the corners kept; a texture fill
// repeats its tile.
class CSvgImages {
 public:
  explicit CSvgImages(CPaintManagerUI* pManager) : m_pManager(pManager) {}

  // Turns one drawing record into SVG. An empty result tells the caller that the image cannot be
  // shown. The definition, when this is the first use of the image, is put in front of the element
  // that refers to it.
  std::string Element(const jvxwin::DrawRecord& r) {
    if (r.strOp == "FillTexture") {
      return Texture(r);
    }
    // A bitmap of a turned image names the turn after the image.
    std::u16string strName = r.strImage;
    int nTurn = 0;
    const size_t at = strName.rfind(u" rotate ");
    if (at != std::u16string::npos) {
      // The marker " rotate " is 8 characters long, so "a.png rotate 90" leaves "90" here and
      // "a.png" as the name. An angle other than the three quarter turns gives -1 and no picture.
      const std::u16string deg = strName.substr(at + 8);
      nTurn = deg == u"90" ? 90 : deg == u"180" ? 180 : deg == u"270" ? 270 : -1;
      strName.resize(at);
    }
    if (nTurn < 0) {
      return std::string();  // the labelled rectangle
    }
    CDuiString sBase, sModifier, sState;
    int nSize = 0;
    double fScale = 1.0;
    TDrawInfo::SplitModifiers(CDuiString(strName), sBase, sModifier, sState, nSize, fScale);
    std::string out;
    const Def* pDef = Define(sBase.str(), sState.str(), out);
    if (!pDef) {
      return std::string();
    }
    const bool bSwap = nTurn == 90 || nTurn == 270;
    // An empty source means the whole image. Source coordinates are those of the turned image, so
    // a 20x10 image turned by 90 degrees is 10 wide and 20 high here.
    RECT src = r.rcSource;
    if (src.right <= src.left || src.bottom <= src.top) {
      src = RECT{0, 0, bSwap ? pDef->cy : pDef->cx, bSwap ? pDef->cx : pDef->cy};
    }
    // Turned clockwise about the origin, then moved back into view.
    std::string strTurn;
    // SVG turns about the origin, so the result must be moved back. A 20x10 image turned by 90
    // degrees covers x from -10 to 0 and y from 0 to 20; moving it right by its old height, 10,
    // brings it to x from 0 to 10.
    if (nTurn == 90) {
      strTurn = " transform=\"translate(" + std::to_string(pDef->cy) + ",0) rotate(90)\"";
    } else if (nTurn == 180) {
      strTurn = " transform=\"translate(" + std::to_string(pDef->cx) + "," +
                std::to_string(pDef->cy) + ") rotate(180)\"";
    } else if (nTurn == 270) {
      strTurn = " transform=\"translate(0," + std::to_string(pDef->cx) + ") rotate(270)\"";
    }
    const std::string strOpacity =
        r.nValue > 0 && r.nValue < 255
            ? " opacity=\"" + std::to_string(r.nValue * 1000 / 255 / 10) + "%\""
            : std::string();
    const std::string strTitle =
        sModifier.IsEmpty() ? std::string() : "<title>" + XmlEscape(ToUtf8(strName)) + "</title>";
    // The corners, and the dpi they are given at (the image's own pixels are 96-dpi ones).
    RECT corner{0, 0, 0, 0};
    std::u16string strCorner = r.strText;
    double fDpi = 1.0;
    if (const size_t atDpi = strCorner.find(u" at "); atDpi != std::u16string::npos) {
      // The text "corner 4,4,4,4 at 192" gives 192 / 96 = 2, so the corners take 2 pixels of the
      // image. The lower bound of 1 keeps a missing or zero number from causing a division by zero
      // further down.
      fDpi = std::max(1, ParseInt(CDuiString(strCorner.substr(atDpi + 4)))) /
             static_cast<double>(USER_DEFAULT_SCREEN_DPI);
      strCorner.resize(atDpi);
    }
    // A text in another form, or one whose numbers do not parse, resets the corners, and the image
    // is then stretched as a whole.
    if (strCorner.rfind(u"corner ", 0) != 0 || !ReadRectAfter(strCorner, 7, corner)) {
      corner = RECT{0, 0, 0, 0};
    }
    const RECT& d = r.rc;
    const LONG sw = src.right - src.left;
    const LONG sh = src.bottom - src.top;
    // Corners in the image, and as drawn: a scaled vector image draws them scaled.
    const double sl = corner.left / fDpi, st = corner.top / fDpi;
    const double sr = corner.right / fDpi, sb = corner.bottom / fDpi;
    const double dl = corner.left * fScale, dt = corner.top * fScale;
    const double dr = corner.right * fScale, db = corner.bottom * fScale;
    // The nine parts are used only when the corners leave a middle in the source and do not
    // overlap where they are drawn. In the target they may just touch; the middle then has no size
    // and the loop skips it.
    const bool bGrid =
        (corner.left > 0 || corner.top > 0 || corner.right > 0 || corner.bottom > 0) &&
        sl + sr < sw && st + sb < sh && dl + dr <= d.right - d.left && dt + db <= d.bottom - d.top;
    out += "<g class=\"image\"" + strOpacity + ">" + strTitle;
    if (!bGrid) {
      out += Part(id(pDef), strTurn, static_cast<double>(d.left), static_cast<double>(d.top),
                  static_cast<double>(d.right - d.left), static_cast<double>(d.bottom - d.top),
                  src.left, src.top, sw, sh);
    } else {
      // Three columns and three rows, in the source and where they go.
      const double sx[4] = {static_cast<double>(src.left), src.left + sl, src.right - sr,
                            static_cast<double>(src.right)};
      const double sy[4] = {static_cast<double>(src.top), src.top + st, src.bottom - sb,
                            static_cast<double>(src.bottom)};
      const double dx[4] = {static_cast<double>(d.left), d.left + dl, d.right - dr,
                            static_cast<double>(d.right)};
      const double dy[4] = {static_cast<double>(d.top), d.top + dt, d.bottom - db,
                            static_cast<double>(d.bottom)};
      // Corners keep their size, edges stretch one way and the middle both. With a source 30 wide,
      // corners of 10 and a target 100 wide at scale 1, the source columns 0-10, 10-20 and 20-30
      // go to 0-10, 10-90 and 90-100.
      for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
          // A part without width or height is left out, either because that side has no corner or
          // because the target has no room for a middle. A viewBox of zero size would show nothing
          // anyway.
          if (sx[col + 1] <= sx[col] || sy[row + 1] <= sy[row] || dx[col + 1] <= dx[col] ||
              dy[row + 1] <= dy[row]) {
            continue;
          }
          out += Part(id(pDef), strTurn, dx[col], dy[row], dx[col + 1] - dx[col],
                      dy[row + 1] - dy[row], sx[col], sy[row], sx[col + 1] - sx[col],
                      sy[row + 1] - sy[row]);
        }
      }
    }
    return out + "</g>\n";
  }

 private:
  // What later drawings need of an image already written: the number that forms its element id,
  // and its full size in pixels before any turn.
  struct Def {
    size_t n;
    int cx;
    int cy;
  };
  static std::string id(const Def* p) { return "img" + std::to_string(p->n); }

  static std::string Part(const std::string& strId,
                          const std::string& strTurn,
                          double x,
                          double y,
                          double w,
                          double h,
                          double sx,
                          double sy,
                          double sw,
                          double sh) {
    // A nested svg element does the cutting and the scaling at once: its viewBox selects the part
    // of the image, its own box says where that part goes, and "none" lets the two directions
    // stretch independently. What lies outside the box is clipped by default.
    return "<svg x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) + "\" height=\"" +
           Num(h) + "\" viewBox=\"" + Num(sx) + " " + Num(sy) + " " + Num(sw) + " " + Num(sh) +
           "\" preserveAspectRatio=\"none\"><use href=\"#" + strId + "\"" + strTurn + "/></svg>";
  }

  // The image's definition, written into out the first time; null when the image cannot be
  // shown.
  const Def* Define(const std::u16string& strBase,
                    const std::u16string& strState,
                    std::string& out) {
    // The state belongs to the key because the bytes written for a vector image differ from state
    // to state.
    const std::u16string key = strBase + u"?" + strState;
    auto found = m_mapDefs.find(key);
    if (found != m_mapDefs.end()) {
      return &found->second;
    }
    const TImageInfo* img = m_pManager->GetImage(CDuiString(strBase));
    if (!img && !strBase.empty()) {
      // A bitmap made through GDI+ from a picture of the resource library, which the window's
      // own cache has not needed.
      img = m_pManager->GetImageEx(CDuiString(strBase), _T("KPIMGRES"));
    }
    const char* mime = img ? detail::ImageMime(img->strBytes) : nullptr;
    // An image that is missing, of an unknown format or without a size is not remembered, so each
    // drawing of it comes through here again.
    if (!mime || img->nX <= 0 || img->nY <= 0) {
      return nullptr;
    }
    const std::string bytes = std::string(mime) == "image/svg+xml"
                                  ? detail::SvgInState(img->strBytes, strState)
                                  : img->strBytes;
    // Entries are not removed from the map, so its size plus one is a number not used before in
    // this picture; the first image is "img1".
    const Def def{m_mapDefs.size() + 1, img->nX, img->nY};
    out += "<defs><image id=\"" + id(&def) + "\" width=\"" + std::to_string(img->nX) +
           "\" height=\"" + std::to_string(img->nY) + "\" href=\"data:" + mime + ";base64," +
           jvxwin::Base64(bytes) + "\"/></defs>\n";
    // The pointer may be kept while further images are added, since a std::map does not move its
    // elements.
    return &m_mapDefs.emplace(key, def).first->second;
  }

  // A texture fill: its tile ("tile NAME l,t,r,b") repeated over the area from its top left.
  std::string Texture(const jvxwin::DrawRecord& r) {
    const std::u16string& t = r.strText;
    // The last space is taken, so the name itself may contain spaces. In "tile a.png 0,0,8,8" it
    // is at 10, and the name is the 5 characters from position 5.
    const size_t sp = t.rfind(u' ');
    RECT part{0, 0, 0, 0};
    // A position below 5 means that the only space is the one after "tile", so there is no name.
    // The part of the image must have an area too.
    if (t.rfind(u"tile ", 0) != 0 || sp == std::u16string::npos || sp < 5 ||
        !ReadRectAfter(t, sp + 1, part) || part.right <= part.left || part.bottom <= part.top) {
      return std::string();
    }
    std::string out;
    const Def* pDef = Define(t.substr(5, sp - 5), std::u16string(), out);
    // The source rectangle of the record gives the size at which one tile is drawn, while the
    // numbers in the text give the part of the image that fills it; if the two differ, the tile is
    // scaled.
    const LONG tw = r.rcSource.right - r.rcSource.left;
    const LONG th = r.rcSource.bottom - r.rcSource.top;
    if (!pDef || tw <= 0 || th <= 0) {
      return std::string();
    }
    // Each fill gets its own pattern, even for the same image, because the pattern carries the
    // origin and tile size of that fill.
    const std::string pid = "tex" + std::to_string(++m_nPatterns);
    // The pattern starts at the top left of the filled area, not at the window's origin, so the
    // first tile is whole.
    out += "<defs><pattern id=\"" + pid + "\" patternUnits=\"userSpaceOnUse\" x=\"" +
           std::to_string(r.rc.left) + "\" y=\"" + std::to_string(r.rc.top) + "\" width=\"" +
           std::to_string(tw) + "\" height=\"" + std::to_string(th) + "\">" +
           Part(id(pDef), std::string(), 0, 0, tw, th, part.left, part.top, part.right - part.left,
                part.bottom - part.top) +
           "</pattern></defs>\n";
    out += "<rect class=\"texture\" x=\"" + std::to_string(r.rc.left) + "\" y=\"" +
           std::to_string(r.rc.top) + "\" width=\"" + std::to_string(r.rc.right - r.rc.left) +
           "\" height=\"" + std::to_string(r.rc.bottom - r.rc.top) + "\" fill=\"url(#" + pid +
           ")\"/>\n";
    return out;
  }

  CPaintManagerUI* m_pManager;
  // Ids written into one picture refer to these definitions, so one object has to serve all
  // drawings of a picture and must not be carried over to another.
  std::map<std::u16string, Def> m_mapDefs;
  int m_nPatterns = 0;
};

}  // namespace

namespace detail {

// Goes by the leading bytes and not by a file name. Null means that the data cannot be embedded,
// and Define then gives the image up.
const char* ImageMime(const std::string& bytes) {
  if (bytes.rfind("\x89PNG", 0) == 0) {
    return "image/png";
  }
  if (bytes.rfind("GIF8", 0) == 0) {
    return "image/gif";
  }
  if (bytes.rfind("BM", 0) == 0) {
    return "image/bmp";
  }
  // The root element may follow an XML declaration or a comment, so it is looked for in the first
  // 256 bytes and not just at the start.
  if (const size_t at = bytes.find("<svg"); at != std::string::npos && at < 256) {
    return "image/svg+xml";
  }
  return nullptr;
}

// The bytes are taken by value and changed in place, so the cached image stays as it was. Without
// a state or a root element they are returned unchanged.
std::string SvgInState(std::string bytes, const std::u16string& strState) {
  if (strState.empty()) {
    return bytes;
  }
  const size_t at = bytes.find("<svg");
  if (at == std::string::npos) {
    return bytes;
  }
  std::string strClass;
  // Only characters that fit a class name are kept, so the state cannot end the attribute early or
  // add markup of its own.
  for (char16_t c : strState) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
        c == u'-' || c == u'_') {
      strClass.push_back(static_cast<char>(c));
    }
  }
  // The position is just after the four characters "<svg": for the state "focus" the root begins
  // with <svg class="focus" and its other attributes follow.
  bytes.insert(at + 4, " class=\"" + strClass + "\"");
  return bytes;
}

// The text as a reader sees it, used by the dumps, the pictures and Query. Markup is removed only
// from a label that shows it as such; with that switched off the tags are plain text and stay.
CDuiString ShownText(CControlUI* p) {
  if (auto* t = static_cast<CTextUI*>(p->GetInterface(_T("Text")))) {
    return t->GetPlainText();
  }
  if (auto* l = static_cast<CLabelUI*>(p->GetInterface(_T("Label")))) {
    if (l->IsShowHtml()) {
      return CRenderEngine::StripMarkup(l->GetText());
    }
  }
  return p->GetText();
}

void ForgetModalWindow(HWND hWnd) {
  // Windows may give a handle out again. Without this a later window with the same handle would
  // inherit the count and be closed or destroyed by the fallback too early. The map is per thread,
  // so this has to run on the thread of the window's modal loop.
  t_mapFallbacks.erase(hWnd);
}

}  // namespace detail

namespace Automation {

// A second registration for the same key replaces the first, and an empty function removes the
// entry.
void RegisterDriver(const std::string& strWindowClass, DriverFn fn) {
  std::lock_guard<std::mutex> lk(Drivers().lock);
  if (fn) {
    Drivers().map[strWindowClass] = std::move(fn);
  } else {
    Drivers().map.erase(strWindowClass);
  }
}

void UnregisterDriver(const std::string& strWindowClass) {
  std::lock_guard<std::mutex> lk(Drivers().lock);
  Drivers().map.erase(strWindowClass);
}

void ClearDrivers() {
  std::lock_guard<std::mutex> lk(Drivers().lock);
  Drivers().map.clear();
}

bool HasDriver(const std::string& strWindowClass) {
  std::lock_guard<std::mutex> lk(Drivers().lock);
  return Drivers().map.count(strWindowClass) != 0;
}

// Builds a driver that performs one step per call. With three steps, calls one to three run them;
// the fourth does nothing, so the session shows no action and RunUserStep falls back to the
// default.
DriverFn Script(std::vector<DriverFn> vecSteps) {
  // RunUserStep and RunDialogStep copy the function before each call. Steps and position are
  // shared by all copies; with plain captures each copy would start again at the first step.
  auto steps = std::make_shared<std::vector<DriverFn>>(std::move(vecSteps));
  auto next = std::make_shared<size_t>(0);
  return [steps, next](CSession& s) {
    if (*next >= steps->size()) {
      return;
    }
    // The position moves on before the step runs. If the step opens a modal window that is driven
    // by the same script, the nested call continues with the next step and does not repeat this
    // one.
    const DriverFn& step = (*steps)[(*next)++];
    step(s);
    // A step counts as an action even when it only looked at something; otherwise the fallback
    // would press Enter in the middle of the script.
    s.MarkActed();
  };
}

// One turn of the simulated user for a window of the library. True means that the driver did
// something; false means that it had nothing to do or does not exist, and the default action was
// taken in its place.
bool RunUserStep(HWND hWnd) {
  const std::string cls = ClassOf(hWnd);
  DriverFn fn;
  {
    std::lock_guard<std::mutex> lk(Drivers().lock);
    auto it = Drivers().map.find(cls);
    if (it != Drivers().map.end()) {
      fn = it->second;
    }
  }
  // A fresh session per turn, so the count of actions tells what the driver did in this turn
  // alone.
  CSession s(hWnd);
  if (fn) {
    fn(s);
    if (s.GetActionCount() > 0) {
      return true;
    }
  }
  const std::string what = s.TakeDefaultAction();
  std::fprintf(stderr, "dui: %s: %s: %s\n", cls.c_str(),
               fn ? "the driver has nothing more to do" : "no driver", what.c_str());
  return false;
}

CSession::CSession(HWND hWnd) : m_hWnd(hWnd) {}

CPaintManagerUI* CSession::GetManager() const {
  return CPaintManagerUI::FromWindow(m_hWnd);
}

std::string CSession::GetWindowClass() const {
  return ClassOf(m_hWnd);
}

// Always returns false, so that a method can report and give up in one statement. It adds no
// action: a driver whose every attempt failed counts as idle and the fallback takes over.
bool CSession::Fail(const std::string& strWhat) const {
  std::fprintf(stderr, "dui: %s: %s\n", ClassOf(m_hWnd).c_str(), strWhat.c_str());
  return false;
}

CControlUI* CSession::Find(const std::string& strName,
                           bool bNeedEnabled,
                           const char* pszAction) const {
  // Shared entry check of the methods that act on a named control. Each way of failing prints its
  // own line, with pszAction as the verb in it, so the log says which condition stopped the
  // driver.
  CPaintManagerUI* pm = GetManager();
  if (!pm) {
    Fail(std::string(pszAction) + " \"" + strName + "\": the window has no controls");
    return nullptr;
  }
  // Laid out before the lookup, so that a caller reads positions that match the current state of
  // the controls.
  pm->UpdateLayout();
  CControlUI* p = pm->FindControl(FromUtf8(strName));
  if (!p) {
    Fail(std::string(pszAction) + " \"" + strName + "\": no such control");
    return nullptr;
  }
  if (!p->IsVisible()) {
    Fail(std::string(pszAction) + " \"" + strName + "\": the control is hidden");
    return nullptr;
  }
  // Hover and Blur pass false, since the mouse can rest on a disabled control and the focus can
  // leave one; the other callers require an enabled control.
  if (bNeedEnabled && !p->IsEnabled()) {
    Fail(std::string(pszAction) + " \"" + strName + "\": the control is disabled");
    return nullptr;
  }
  return p;
}

// The common path of the mouse actions: it checks that the middle of the control can be hit,
// offers activation, then sends button messages to the window, so the click takes the same way
// through its message handler as a real one.
bool CSession::ClickAt(CControlUI* pControl, bool bDouble, const char* pszAction) {
  CPaintManagerUI* pm = GetManager();
  // The user clicks what the window shows: a change since the last layout is laid out first,
  // as the window paints it before anyone can see it.
  pm->UpdateLayout();
  const RECT rc = pControl->GetPos();
  if (rc.right <= rc.left || rc.bottom <= rc.top) {
    return Fail(std::string(pszAction) + " \"" + NameOf(pControl) + "\": the control has no area");
  }
  // For a control at 10,20 to 50,40 this is the point 30,30.
  const POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  // The hit test finds what a real mouse would meet at this point. Something lying over the
  // control makes the click fail, where messages sent blindly would press the wrong control.
  CControlUI* hit = pm->FindControl(pt);
  if (!hit || !IsInside(hit, pControl)) {
    return Fail(std::string(pszAction) + " \"" + NameOf(pControl) + "\": covered by " +
                (hit ? ToUtf8(CDuiString(hit->GetClass()).str()) + " \"" + NameOf(hit) + "\""
                     : std::string("nothing that takes the mouse")));
  }
  // Counted before the first message, because a handler may close the window. From the messages
  // on, pControl is not read again, as a handler may have deleted it.
  ++m_nActions;
  // As the system does: the top-level window is offered the activation first and takes it unless
  // the clicked window declines (a pop-up that keeps the keyboard where it is).
  HWND hTop = GetAncestor(m_hWnd, GA_ROOT);
  if (!hTop) {
    hTop = m_hWnd;
  }
  const LRESULT lActivate = SendMessageW(m_hWnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(hTop),
                                         MAKELONG(HTCLIENT, WM_LBUTTONDOWN));
  if (lActivate != MA_NOACTIVATE && lActivate != MA_NOACTIVATEANDEAT && IsWindow(hTop) &&
      GetActiveWindow() != hTop) {
    SetActiveWindow(hTop);
  }
  // The two "eat" answers mean that the window takes the activation but swallows the click, so no
  // button message follows. The user still clicked, hence true; the same holds when activation
  // destroyed the window.
  if (lActivate == MA_NOACTIVATEANDEAT || lActivate == MA_ACTIVATEANDEAT || !IsWindow(m_hWnd)) {
    return true;
  }
  // Mouse messages carry client coordinates, x in the low word and y in the high word.
  const LPARAM l = MAKELONG(pt.x, pt.y);
  SendMessageW(m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, l);
  // A handler may destroy the window at each of these messages, so the handle is tested again
  // before the next one.
  if (IsWindow(m_hWnd)) {
    SendMessageW(m_hWnd, WM_LBUTTONUP, 0, l);
  }
  // Follows the order the system uses for a double click: down, up, double click, up. The first
  // pair is therefore handled as an ordinary click.
  if (bDouble && IsWindow(m_hWnd)) {
    SendMessageW(m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, l);
    if (IsWindow(m_hWnd)) {
      SendMessageW(m_hWnd, WM_LBUTTONUP, 0, l);
    }
  }
  return true;
}

// In a template dialog the name is the decimal id of a native child window, such as "1" for IDOK;
// elsewhere it is the name of a control of the library.
bool CSession::Click(const std::string& strName) {
  if (!GetManager() && IsTemplateDialog(m_hWnd)) {
    HWND c = DialogItem(m_hWnd, strName);
    if (!c) {
      return Fail("click \"" + strName + "\": no such control");
    }
    if (!IsWindowVisible(c) || !IsWindowEnabled(c)) {
      return Fail("click \"" + strName + "\": the control is hidden or disabled");
    }
    ++m_nActions;
    // Makes the button go through its own press and release and notify the dialog, so no
    // coordinates or hit test are needed here.
    SendMessageW(c, BM_CLICK, 0, 0);
    return true;
  }
  CControlUI* p = Find(strName, true, "click");
  return p && ClickAt(p, false, "click");
}

// For a control the driver already holds, for instance one without a name. The pointer must still
// be valid, as it is followed before anything else about it can be checked.
bool CSession::ClickControl(CControlUI* pControl) {
  if (!pControl || !GetManager() || pControl->GetManager() != GetManager()) {
    return Fail("click: the control is not in this window");
  }
  if (!pControl->IsVisible() || !pControl->IsEnabled()) {
    return Fail("click \"" + NameOf(pControl) + "\": the control is hidden or disabled");
  }
  return ClickAt(pControl, false, "click");
}

bool CSession::Hover(const std::string& strName) {
  CControlUI* p = Find(strName, false, "hover");
  if (!p) {
    return false;
  }
  GetManager()->UpdateLayout();
  const RECT rc = p->GetPos();
  if (rc.right <= rc.left || rc.bottom <= rc.top) {
    return Fail("hover \"" + strName + "\": the control has no area");
  }
  ++m_nActions;
  SendMessageW(m_hWnd, WM_MOUSEMOVE, 0,
               MAKELONG((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
  return true;
}

bool CSession::DoubleClick(const std::string& strName) {
  CControlUI* p = Find(strName, true, "double-click");
  return p && ClickAt(p, true, "double-click");
}

// Replaces the whole content: the control gets the focus, everything is selected and the new text
// is typed over it. Type differs in that it leaves the selection alone.
bool CSession::SetText(const std::string& strName, const std::string& strText) {
  CControlUI* p = Find(strName, true, "set text of");
  if (!p) {
    return false;
  }
  CPaintManagerUI* pm = GetManager();
  if (auto* e = static_cast<CEditUI*>(p->GetInterface(_T("Edit")))) {
    if (e->IsReadOnly()) {
      return Fail("set text of \"" + strName + "\": the edit is read-only");
    }
    ++m_nActions;
    pm->SetFocus(e);
    e->SetSelAll();
    e->TypeText(FromUtf8(strText));
    return true;
  }
  if (auto* c = static_cast<CComboUI*>(p->GetInterface(_T("Combo")))) {
    if (!c->IsEditable()) {
      return Fail("set text of \"" + strName + "\": the combo is not editable");
    }
    ++m_nActions;
    // An editable combo does its typing in an inner edit, so the focus and the selection go to
    // that one and not to the combo.
    CRichEditUI* e = c->GetEdit();
    pm->SetFocus(e);
    e->SetSelAll();
    e->TypeText(FromUtf8(strText));
    return true;
  }
  return Fail("set text of \"" + strName + "\": the control takes no typing");
}

bool CSession::Type(const std::string& strName, const std::string& strText) {
  CControlUI* p = Find(strName, true, "type into");
  if (!p) {
    return false;
  }
  auto* e = static_cast<CEditUI*>(p->GetInterface(_T("Edit")));
  if (!e) {
    return Fail("type into \"" + strName + "\": the control takes no typing");
  }
  ++m_nActions;
  if (!e->IsFocused()) {
    GetManager()->SetFocus(e);
  }
  e->TypeText(FromUtf8(strText));
  return true;
}

// States the wanted result and not a toggle, so a driver may call it without knowing the current
// state; a click is made only when the state differs.
bool CSession::Check(const std::string& strName, bool bCheck) {
  CControlUI* p = Find(strName, true, "check");
  if (!p) {
    return false;
  }
  auto* o = static_cast<COptionUI*>(p->GetInterface(_T("Option")));
  if (!o) {
    return Fail("check \"" + strName + "\": the control is no check box or option");
  }
  // Counted although nothing is sent. Without the count a driver whose only wish is already
  // fulfilled would look idle, and RunUserStep would press Enter.
  if (o->IsSelected() == bCheck) {
    ++m_nActions;  // nothing to change: the user looked and left it
    return true;
  }
  // Clicking a selected option of a group does not clear it, so the request is refused here with a
  // reason instead of being reported as done.
  if (!bCheck && !o->GetGroup().IsEmpty()) {
    return Fail("check \"" + strName + "\": an option of a group is cleared by choosing another");
  }
  return ClickAt(p, false, "check");
}

// Serves options and list rows alike. Only an option that is already selected is left alone; a
// list row is clicked in either case.
bool CSession::Select(const std::string& strName) {
  CControlUI* p = Find(strName, true, "select");
  if (!p) {
    return false;
  }
  if (auto* o = static_cast<COptionUI*>(p->GetInterface(_T("Option")))) {
    if (o->IsSelected()) {
      ++m_nActions;
      return true;
    }
    return ClickAt(p, false, "select");
  }
  if (p->GetInterface(_T("ListItem"))) {
    return ClickAt(p, false, "select");
  }
  return Fail("select \"" + strName + "\": the control is no option or list row");
}

bool CSession::SelectListItem(const std::string& strList, int iIndex) {
  CControlUI* p = Find(strList, true, "select in");
  if (!p) {
    return false;
  }
  auto* l = static_cast<CListUI*>(p->GetInterface(_T("List")));
  if (!l) {
    return Fail("select in \"" + strList + "\": the control is no list");
  }
  CControlUI* row = l->GetItemAt(iIndex);
  if (!row || !row->IsVisible() || !row->IsEnabled()) {
    return Fail("select in \"" + strList + "\": no selectable row " + std::to_string(iIndex));
  }
  // The row is scrolled into view and laid out before the click, since ClickAt works with its
  // position and would otherwise aim at a point outside the list.
  l->EnsureVisible(iIndex);
  GetManager()->UpdateLayout();
  return ClickAt(row, false, "select in");
}

bool CSession::ChooseComboItem(const std::string& strName, int iIndex) {
  CControlUI* p = Find(strName, true, "choose in");
  if (!p) {
    return false;
  }
  auto* c = static_cast<CComboUI*>(p->GetInterface(_T("Combo")));
  if (!c) {
    return Fail("choose in \"" + strName + "\": the control is no combo");
  }
  // The row is chosen through the combo itself and not by mouse messages. The action is counted
  // only when the combo accepts the index.
  if (!c->ChooseItem(iIndex)) {
    return Fail("choose in \"" + strName + "\": no selectable row " + std::to_string(iIndex));
  }
  ++m_nActions;
  return true;
}

bool CSession::Focus(const std::string& strName) {
  CControlUI* p = Find(strName, true, "focus");
  if (!p) {
    return false;
  }
  ++m_nActions;
  GetManager()->SetFocus(p);
  return true;
}

// Leaving a control that does not have the focus succeeds and counts as an action, but leaves the
// focus where it is.
bool CSession::Blur(const std::string& strName) {
  CControlUI* p = Find(strName, false, "leave");
  if (!p) {
    return false;
  }
  ++m_nActions;
  if (GetManager()->GetFocus() == p) {
    GetManager()->SetFocus(nullptr);
  }
  return true;
}

bool CSession::ClickLink(const std::string& strName, int iIndex) {
  CControlUI* p = Find(strName, true, "click link of");
  if (!p) {
    return false;
  }
  auto* t = static_cast<CTextUI*>(p->GetInterface(_T("Text")));
  // Links are counted from 0, so with two links the indexes 0 and 1 are accepted.
  if (!t || iIndex < 0 || iIndex >= t->GetLinkCount()) {
    return Fail("click link of \"" + strName + "\": it has no link " + std::to_string(iIndex));
  }
  ++m_nActions;
  // Sends the notification of a link directly; neither a hit test nor a mouse message is involved,
  // so a link that is wrapped or scrolled away can be followed too.
  GetManager()->SendNotify(t, DUI_MSGTYPE_LINK, static_cast<WPARAM>(iIndex), 0);
  return true;
}

// Sends one key press to the window: vk is the virtual key and fsModifiers a combination of
// MOD_SHIFT, MOD_CONTROL and MOD_ALT. Only the key-down message is made, without a character or a
// key-up.
bool CSession::Key(WPARAM vk, UINT fsModifiers) {
  if (!IsWindow(m_hWnd)) {
    return Fail("key: the window is gone");
  }
  ++m_nActions;
  // The modifiers are held while the key is handled, and let go after it whatever it did.
  const std::pair<UINT, int> kModifiers[] = {
      {MOD_SHIFT, VK_SHIFT}, {MOD_CONTROL, VK_CONTROL}, {MOD_ALT, VK_MENU}};
  // The release sits in a destructor so that it happens on every way out of the method. A modifier
  // left held would change the meaning of all later keys.
  struct CHeld {
    std::vector<int> vecKeys;
    ~CHeld() {
      for (int vkHeld : vecKeys) {
        jvxwin::SetKeyHeld(vkHeld, false);
      }
    }
  } held;
  for (const auto& [fsModifier, vkModifier] : kModifiers) {
    if ((fsModifiers & fsModifier) != 0) {
      jvxwin::SetKeyHeld(vkModifier, true);
      held.vecKeys.push_back(vkModifier);
    }
  }
  if (!GetManager() && IsTemplateDialog(m_hWnd)) {
    if (vk == VK_RETURN) {
      const int id = jvxwin::DialogDefaultId(m_hWnd);
      // The dialog gets the command that a click on its default button would send: the id in the
      // low word, BN_CLICKED in the high word and the button's handle in lParam.
      SendMessageW(m_hWnd, WM_COMMAND, static_cast<WPARAM>(MAKELONG(id, BN_CLICKED)),
                   reinterpret_cast<LPARAM>(GetDlgItem(m_hWnd, id)));
    } else {
      MSG dm{};
      dm.hwnd = m_hWnd;
      dm.message = WM_KEYDOWN;
      dm.wParam = vk;
      // Lets the dialog's own keyboard handling treat the key, as a message loop would, so that
      // Tab or Escape work without a focused control having to know them.
      IsDialogMessageW(m_hWnd, &dm);
    }
    return true;
  }
  MSG m{};
  m.hwnd = m_hWnd;
  m.message = WM_KEYDOWN;
  m.wParam = vk;
  m.time = static_cast<DWORD>(jvxwin::ClockMs());
  // The managers see the key first, as in the message loop; it goes to the window only when none
  // of them consumed it, so it is not handled twice.
  if (!detail::TranslateForManagers(&m)) {
    SendMessageW(m_hWnd, WM_KEYDOWN, vk, 0);
  }
  return true;
}

bool CSession::Close(UINT nCode) {
  if (!IsWindow(m_hWnd)) {
    return Fail("close: the window is gone");
  }
  ++m_nActions;
  if (IsTemplateDialog(m_hWnd)) {
    // A template dialog ends with the code as its result, without passing through WM_CLOSE.
    return EndDialog(m_hWnd, static_cast<INT_PTR>(nCode)) != FALSE;
  }
  // Posted and not sent, so the driver finishes its turn before the window handles the message.
  // The code travels in wParam, from where a modal run returns it.
  return PostMessageW(m_hWnd, WM_CLOSE, static_cast<WPARAM>(nCode), 0) != FALSE;
}

void CSession::Wait(uint32_t nMs) {
  // Waiting counts as an action, so a driver that only lets time pass does not cause the default
  // action.
  ++m_nActions;
  jvxwin::Advance(nMs);
}

// A control that is not found gives a state with bExists false, and nothing is printed, so a
// driver can use this to test whether something is there.
ControlState CSession::Query(const std::string& strName) const {
  if (!GetManager() && IsTemplateDialog(m_hWnd)) {
    ControlState st;
    HWND c = DialogItem(m_hWnd, strName);
    if (!c) {
      return st;
    }
    st.bExists = true;
    st.strClass = ClassOf(c);
    st.strName = strName;
    // A native child has no markup to remove, so both texts are the same.
    st.strText = st.strPlain = WindowText(c);
    st.bVisible = IsWindowVisible(c) != FALSE;
    st.bEnabled = IsWindowEnabled(c) != FALSE;
    RECT rc{};
    // These are screen coordinates, whereas the positions of the library's controls below are
    // relative to the window; the two must not be compared directly.
    GetWindowRect(c, &rc);
    st.rcPos = rc;
    return st;
  }
  // The qualification is needed: inside the class the plain name would find this method and not
  // the function of the namespace.
  return Automation::Query(GetManager(), strName);
}

ToolTipState CSession::QueryToolTip() const {
  return Automation::QueryToolTip(GetManager());
}

std::string CSession::Dump() const {
  return DumpTree(GetManager());
}

// Gets a window without a driver closed in growing steps: the first call presses Enter, the second
// and third close it with 0, the fourth destroys it. This keeps a modal loop from running for
// ever.
std::string CSession::TakeDefaultAction() {
  // A new entry starts at 0. The reference must not be used after Key or Close, because handling
  // them may end the window and ForgetModalWindow then erases the entry.
  int& n = t_mapFallbacks[m_hWnd];
  ++n;
  if (n == 1) {
    Key(VK_RETURN);
    return "takes the default action (Enter)";
  }
  if (n <= 3) {
    Close(0);
    return "still open: closed with code 0 (the close box)";
  }
  DestroyWindow(m_hWnd);
  return "does not close: destroyed";
}

// Reads the state of one control without acting on it; a null manager or an unknown name leaves
// bExists false. strText keeps the text with its markup, strPlain is the text as shown.
ControlState Query(CPaintManagerUI* pManager, const std::string& strName) {
  ControlState st;
  if (!pManager) {
    return st;
  }
  pManager->UpdateLayout();
  CControlUI* p = pManager->FindControl(FromUtf8(strName));
  if (!p) {
    return st;
  }
  st.bExists = true;
  st.strClass = ToUtf8(CDuiString(p->GetClass()).str());
  st.strName = NameOf(p);
  st.strText = ToUtf8(p->GetText().str());
  st.strPlain = ToUtf8(detail::ShownText(p).str());
  st.bVisible = p->IsVisible();
  st.bEnabled = p->IsEnabled();
  st.bFocused = pManager->GetFocus() == p;
  st.rcPos = p->GetPos();
  st.strToolTip = ToUtf8(p->GetToolTip().str());
  st.bToolTipShown = pManager->GetToolTipControl() == p;
  if (auto* o = static_cast<COptionUI*>(p->GetInterface(_T("Option")))) {
    st.bChecked = o->IsSelected();
  }
  // A control that is both an option and a list row reports its state as a row, since this
  // assignment comes last.
  if (auto* it = static_cast<IListItemUI*>(p->GetInterface(_T("ListItem")))) {
    st.bChecked = it->IsSelected();
  }
  // Lists one text per row, in row order. A row without a text of its own takes the first
  // non-empty text among its direct children; if there is none it adds an empty string, so indexes
  // in vecItems still match the rows.
  auto fillItems = [&](const IContainerUI& c) {
    for (int i = 0; i < c.GetCount(); ++i) {
      CControlUI* row = c.GetItemAt(i);
      CDuiString t = row->GetText();
      if (t.IsEmpty()) {
        if (auto* rc = static_cast<CContainerUI*>(row->GetInterface(_T("Container")))) {
          for (int j = 0; j < rc->GetCount() && t.IsEmpty(); ++j) {
            t = rc->GetItemAt(j)->GetText();
          }
        }
      }
      st.vecItems.push_back(ToUtf8(t.str()));
    }
  };
  // Combo is asked before List, and just one of the two branches fills the items.
  if (auto* c = static_cast<CComboUI*>(p->GetInterface(_T("Combo")))) {
    st.nSelected = c->GetCurSel();
    st.strText = ToUtf8(c->GetText().str());
    st.strPlain = st.strText;
    fillItems(*c);
  } else if (auto* l = static_cast<CListUI*>(p->GetInterface(_T("List")))) {
    st.nSelected = l->GetCurSel();
    fillItems(*l);
  }
  return st;
}

ToolTipState QueryToolTip(CPaintManagerUI* pManager) {
  ToolTipState st;
  if (!pManager || !pManager->IsToolTipShown()) {
    return st;
  }
  st.bShown = true;
  st.strControl = NameOf(pManager->GetToolTipControl());
  st.strText = ToUtf8(pManager->GetToolTipText().str());
  st.rcPos = pManager->GetToolTipPos();
  return st;
}

// Gives a window line, then the control tree, then the tool tip if one is shown. The first line
// looks like: Window "Name" 400x300 "Title", with the title left out when it is empty.
std::string DumpTree(CPaintManagerUI* pManager) {
  if (!pManager) {
    return std::string();
  }
  pManager->UpdateLayout();
  std::string out;
  HWND h = pManager->GetPaintWindow();
  if (h) {
    RECT rc{0, 0, 0, 0};
    GetClientRect(h, &rc);
    char16_t title[512];
    const int n = GetWindowTextW(h, title, 512);
    out += "Window " + Quote(ClassOf(h)) + " " + std::to_string(rc.right - rc.left) + "x" +
           std::to_string(rc.bottom - rc.top);
    if (n > 0) {
      out += " " + Quote(jvxwin::Utf16ToUtf8(std::u16string_view(title, static_cast<size_t>(n))));
    }
    out += "\n";
  }
  if (CControlUI* root = pManager->GetRoot()) {
    DumpControl(root, 1, out);
  }
  const ToolTipState tip = QueryToolTip(pManager);
  if (tip.bShown) {
    out += "  ToolTip " + Quote(tip.strControl) + " (" + std::to_string(tip.rcPos.left) + "," +
           std::to_string(tip.rcPos.top) + " " + std::to_string(tip.rcPos.right - tip.rcPos.left) +
           "x" + std::to_string(tip.rcPos.bottom - tip.rcPos.top) + ") " + Quote(tip.strText) +
           "\n";
  }
  return out;
}

// SVG paints in document order, so the order of the parts is their stacking: the boxes of the
// controls, the window's own drawing over them, and the tool tip on top.
std::string DumpSvg(CPaintManagerUI* pManager) {
  if (!pManager) {
    return std::string();
  }
  pManager->UpdateLayout();
  std::string out;
  if (CControlUI* root = pManager->GetRoot()) {
    std::set<std::string> clips;
    SvgControl(root, out, clips);
  }
  // What the window drew itself (through GDI) comes after its boxes.
  if (HWND h = pManager->GetPaintWindow()) {
    // One object for all records of this picture, so that an image drawn many times is embedded
    // once and the ids stay distinct.
    CSvgImages images(pManager);
    out += jvxwin::DrawingSvg(h, [&](const jvxwin::DrawRecord& r) { return images.Element(r); });
  }
  // The tool tip is a window of its own over this one.
  const ToolTipState tip = QueryToolTip(pManager);
  if (tip.bShown) {
    out += "  <rect x=\"" + std::to_string(tip.rcPos.left) + "\" y=\"" +
           std::to_string(tip.rcPos.top) + "\" width=\"" +
           std::to_string(tip.rcPos.right - tip.rcPos.left) + "\" height=\"" +
           std::to_string(tip.rcPos.bottom - tip.rcPos.top) +
           "\" fill=\"#FFFFE1\" stroke=\"#767676\"><title>" +
           XmlEscape("ToolTip " + tip.strControl) + "</title></rect>\n";
    std::string strText = tip.strText;
    // Line ends of the form CR LF are reduced to LF, so that no stray CR ends up in the picture's
    // text.
    strText.erase(std::remove(strText.begin(), strText.end(), '\r'), strText.end());
    // The text keeps the tip's inset from its frame.
    const RECT rcText{tip.rcPos.left + 2, tip.rcPos.top, tip.rcPos.right - 2, tip.rcPos.bottom};
    SvgText(rcText, strText, "#000000", out);
  }
  HWND h = pManager->GetPaintWindow();
  // Without a window, or when no whole picture comes back, the collected elements are put into a
  // bare svg element, so the result is still a complete document.
  const std::string strWhole = h ? jvxwin::WindowPictureSvg(h, out) : std::string();
  return !strWhole.empty()
             ? strWhole
             : "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"0\">\n" + out +
                   "</svg>\n";
}

namespace {

// Written to a temporary file first, so a reader never sees half of it.
bool WriteWhole(const std::string& strPath, const std::string& strContent) {
  const std::string strTemp = strPath + ".tmp";
  {
    // The inner block closes the stream before the rename below, so the file is complete when it
    // takes its final name.
    std::ofstream f(strTemp, std::ios::binary | std::ios::trunc);
    f << strContent;
    // Written data may still sit in the buffer, so a full disk can show up only at the flush. A
    // file that could not be opened ends here too, and the partial one is removed.
    if (!f.flush()) {
      f.close();
      std::remove(strTemp.c_str());
      return false;
    }
  }
  return std::rename(strTemp.c_str(), strPath.c_str()) == 0;
}

// "hc" as a word of the name: "settings-144-dpi-hc", "wait hc".
bool NamesHighContrast(const std::string& strName) {
  // Goes through the name word by word, with dash, underscore, dot and space as separators.
  // "settings-144-dpi-hc" gives settings, 144, dpi and hc, and the last one matches.
  size_t nStart = 0;
  while (nStart <= strName.size()) {
    const size_t nEnd = strName.find_first_of("-_. ", nStart);
    const size_t nLen = (nEnd == std::string::npos ? strName.size() : nEnd) - nStart;
    // The whole word has to match, in lower case: "hcx" and "HC" do not count.
    if (strName.compare(nStart, nLen, "hc") == 0) {
      return true;
    }
    // The last word has no separator after it; without this exit the next start would be computed
    // from npos.
    if (nEnd == std::string::npos) {
      break;
    }
    nStart = nEnd + 1;
  }
  return false;
}

}  // namespace

bool SavePicture(HWND hWnd, const std::string& strName) {
  // The name becomes part of a file path, so separators and ".." are refused; the picture always
  // lands directly in the pictures folder.
  if (!hWnd || !IsWindow(hWnd) || strName.empty() ||
      strName.find_first_of("/\\") != std::string::npos ||
      strName.find("..") != std::string::npos) {
    return false;
  }
  // A picture whose name says high contrast is one of that mode, never the normal look under
  // its name.
  if (NamesHighContrast(strName) && !CPaintManagerUI::IsHighContrast()) {
    std::fprintf(stderr, "dui: picture %s is named for high contrast, which is off\n",
                 strName.c_str());
    return false;
  }
  CPaintManagerUI* pManager = CSession(hWnd).GetManager();
  if (pManager) {
    // The picture shows the window as it is now: painted once more, with what changed since.
    pManager->UpdateLayout();
    if (IsWindowVisible(hWnd)) {
      // Marks the window for painting and has it painted at once, before the picture is taken. A
      // hidden window is only laid out, since it gets no paint message.
      InvalidateRect(hWnd, nullptr, FALSE);
      UpdateWindow(hWnd);
    }
  }
  // A window without a manager is treated as a template dialog and drawn from its native children.
  const std::string strSvg = pManager ? DumpSvg(pManager) : jvxwin::DialogSvg(hWnd);
  if (strSvg.empty()) {
    return false;
  }
  const std::string strDir = jvxwin::PrefixPath("run/pictures", true);
  const std::string strReport = LayoutReport(CheckLayout(hWnd));
  // Two files share the name: the picture and the layout report. The report is written only after
  // the picture succeeded, and the result is true only when both were written.
  return WriteWhole(strDir + "/" + strName + ".svg", strSvg) &&
         WriteWhole(strDir + "/" + strName + ".layout.txt", strReport);
}

bool SaveMessageBoxPicture(const jvxwin::MessageBoxRecord& rec, const std::string& strName) {
  // The box is made from the record just for the picture and destroyed straight after it, whether
  // or not saving worked; nobody answers it.
  HWND hBox = jvxwin::CreateMessageBoxWindow(rec);
  if (!hBox) {
    return false;
  }
  const bool bSaved = SavePicture(hBox, strName);
  DestroyWindow(hBox);
  return bSaved;
}

// Returns the stem with the first free number from 1: if "wait-1" and "wait-3" are there, it gives
// "wait-2". Nothing is reserved, so the picture has to be saved before the next call, or that call
// returns the same name.
std::string NextPictureName(const std::string& strStem) {
  const std::string strDir = jvxwin::PrefixPath("run/pictures", true);
  for (int n = 1;; ++n) {
    const std::string strName = strStem + "-" + std::to_string(n);
    // Only the picture file decides whether a number is taken; a layout report left alone does not
    // block it.
    if (!std::ifstream(strDir + "/" + strName + ".svg")) {
      return strName;
    }
  }
}

// Answers go out in order, one per message box: with IDYES and IDNO the first box gets IDYES, the
// second IDNO, and each later one 0.
void AnswerMessageBoxes(std::vector<int> vecAnswers) {
  // The hook outlives this call and may be copied, so queue and mutex are held by shared pointers:
  // all copies draw from the same queue, and a mutex could not be copied at all.
  auto answers = std::make_shared<std::deque<int>>(vecAnswers.begin(), vecAnswers.end());
  auto lock = std::make_shared<std::mutex>();
  jvxwin::SetMessageBoxHook([answers, lock](const jvxwin::MessageBoxRecord&) {
    std::lock_guard<std::mutex> lk(*lock);
    if (answers->empty()) {
      return 0;
    }
    const int a = answers->front();
    answers->pop_front();
    return a;
  });
}

}  // namespace Automation

}  // namespace DuiLib
