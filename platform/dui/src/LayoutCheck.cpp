// The layout check of a window as painted: what a person would see cut, covered, lost or
// unreadable in its picture.

#include <dui/Automation.h>
#include <dui/Render.h>
#include <text/TextEngine.h>
#include <win/dialog.h>
#include <win/gdi.h>
#include <win/utf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "Internal.h"

namespace DuiLib::Automation {

namespace {

bool HasArea(const RECT& rc) {
  return rc.right > rc.left && rc.bottom > rc.top;
}

bool Contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (!HasArea(r)) {
    r = RECT{0, 0, 0, 0};
  }
  return r;
}

std::string RectText(const RECT& rc) {
  return "(" + std::to_string(rc.left) + "," + std::to_string(rc.top) + " " +
         std::to_string(rc.right - rc.left) + "x" + std::to_string(rc.bottom - rc.top) + ")";
}

std::string ColorText(DWORD c) {
  char buf[8];
  std::snprintf(buf, sizeof(buf), "#%06X", static_cast<unsigned>(c & 0xFFFFFFu));
  return buf;
}

std::string ClassName(const CControlUI* p) {
  std::string s = ToUtf8(CDuiString(p->GetClass()).str());
  if (s.size() > 2 && s.compare(s.size() - 2, 2, "UI") == 0) {
    s.resize(s.size() - 2);
  }
  return s;
}

// A control's name, or, for one without, its place under the nearest named parent.
std::string ControlId(CControlUI* p) {
  if (!p->GetName().IsEmpty()) {
    return ToUtf8(p->GetName().str());
  }
  CControlUI* parent = p->GetParent();
  auto* c = parent ? static_cast<CContainerUI*>(parent->GetInterface(_T("Container"))) : nullptr;
  if (!c) {
    return ClassName(p);
  }
  return ControlId(parent) + "/" + ClassName(p) + "[" + std::to_string(c->GetItemIndex(p)) + "]";
}

std::string Short(const std::u16string& s) {
  std::string out = ToUtf8(s.size() > 60 ? s.substr(0, 57) + u"..." : s);
  std::replace(out.begin(), out.end(), '\n', ' ');
  std::replace(out.begin(), out.end(), '\r', ' ');
  return "\"" + out + "\"";
}

// Class "name" (l,t wxh) "text"
std::string Describe(CControlUI* p) {
  std::string s = ClassName(p) + " \"" + ControlId(p) + "\" " + RectText(p->GetPos());
  const CDuiString text = detail::ShownText(p);
  if (!text.IsEmpty() && !p->GetInterface(_T("Container"))) {
    s += " " + Short(text.str());
  }
  return s;
}

std::string Lines(int n) {
  return std::to_string(n) + (n == 1 ? " line" : " lines");
}

bool IsYes(const CDuiString& s) {
  return s == _T("true") || s == _T("1") || s == _T("yes");
}

bool IsEditor(CControlUI* p) {
  return p->GetInterface(_T("Edit")) || p->GetInterface(_T("RichEdit"));
}

// Whether the control draws anything of its own (a pure layout box does not).
bool PaintsItself(CControlUI* p) {
  if ((p->GetBkColor() >> 24) != 0 || !p->GetBkImage().IsEmpty() || p->GetBorderSize() > 0 ||
      !p->GetText().IsEmpty()) {
    return true;
  }
  if (p->GetInterface(_T("Container"))) {
    return p->GetInterface(_T("Combo")) != nullptr;
  }
  return CDuiString(p->GetClass()) != _T("ControlUI");
}

// The contrast of two colours as their relative luminances give it (1 to 21).
double Contrast(DWORD a, DWORD b) {
  auto luminance = [](DWORD c) {
    auto channel = [](unsigned v) {
      const double x = v / 255.0;
      return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((c >> 16) & 0xFF) + 0.7152 * channel((c >> 8) & 0xFF) +
           0.0722 * channel(c & 0xFF);
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What one control paints (with its children) when painted alone.
std::vector<jvxwin::DrawRecord> PaintAlone(CControlUI* p, const RECT& rcClient) {
  std::vector<jvxwin::DrawRecord> calls;
  HDC hdc = CreateCompatibleDC(nullptr);
  HBITMAP hbm = CreateCompatibleBitmap(hdc, std::max<LONG>(1, rcClient.right),
                                       std::max<LONG>(1, rcClient.bottom));
  if (hdc && hbm) {
    HGDIOBJ hOld = SelectObject(hdc, hbm);
    p->DoPaint(hdc, p->GetPos());
    SIZE sz{0, 0};
    jvxwin::BitmapInfo(hbm, &sz, &calls);
    SelectObject(hdc, hOld);
  }
  DeleteObject(hbm);
  DeleteDC(hdc);
  std::erase_if(calls, [](const jvxwin::DrawRecord& r) {
    return r.strOp != "FillRectangle" && r.strOp != "DrawImage" && r.strOp != "FillTexture" &&
           r.strOp != "DrawText" && r.strOp != "DrawLine";
  });
  return calls;
}

// What of a record shows: its rectangle inside the clip it was drawn under.
RECT Shown(const jvxwin::DrawRecord& r) {
  if (r.strOp == "DrawLine") {
    const RECT rc{std::min(r.rc.left, r.rc.right), std::min(r.rc.top, r.rc.bottom),
                  std::max(r.rc.left, r.rc.right) + 1, std::max(r.rc.top, r.rc.bottom) + 1};
    return r.bClip ? Intersect(rc, r.rcClip) : rc;
  }
  return r.bClip ? Intersect(r.rc, r.rcClip) : r.rc;
}

bool IsVisibleColor(DWORD c) {
  return (c >> 24) != 0;
}

// Where a text's letters lie: its first line as DrawText places it in its rectangle, inside
// what shows of it; three points along its middle, a quarter in from each end and halfway.
std::vector<POINT> TextInkPoints(const RECT& rc,
                                 const RECT& rcShown,
                                 const std::u16string& strText,
                                 const TFontInfo& f,
                                 UINT uStyle) {
  const LONG w = rc.right - rc.left;
  const LONG h = rc.bottom - rc.top;
  const bool bOneLine = (uStyle & DT_SINGLELINE) != 0;
  const std::u16string strLine =
      bOneLine ? strText : strText.substr(0, strText.find_first_of(u"\r\n"));
  const SIZE sz = CRenderEngine::MeasureText(
      f, RECT{0, 0, std::max<LONG>(1, w), 9999}, strLine.c_str(),
      (uStyle & DT_WORDBREAK) && !bOneLine ? DT_WORDBREAK : DT_SINGLELINE);
  const LONG lh = std::max(1, CRenderEngine::LineHeight(f));
  const LONG cx = std::clamp<LONG>(sz.cx, 1, std::max<LONG>(1, w));
  const LONG x0 = (uStyle & DT_CENTER)  ? rc.left + (w - cx) / 2
                  : (uStyle & DT_RIGHT) ? rc.right - cx
                                        : rc.left;
  const LONG y0 = !bOneLine               ? rc.top
                  : (uStyle & DT_VCENTER) ? rc.top + (h - lh) / 2
                  : (uStyle & DT_BOTTOM)  ? rc.bottom - lh
                                          : rc.top;
  std::vector<POINT> points;
  for (const LONG x : {x0 + cx / 4, x0 + cx / 2, x0 + cx * 3 / 4}) {
    const POINT pt{x, y0 + std::min(lh, std::max<LONG>(1, h)) / 2};
    if (pt.x >= rcShown.left && pt.x < rcShown.right && pt.y >= rcShown.top &&
        pt.y < rcShown.bottom) {
      points.push_back(pt);
    }
  }
  return points;
}

// Whether a control paints its text in the colour its skin gives it.
bool IsSkinTextColor(CControlUI* p, DWORD nColor) {
  const CDuiString s = p ? p->GetAttribute(_T("textcolor")) : CDuiString();
  return !s.IsEmpty() && (ParseColor(s) & 0xFFFFFFu) == (nColor & 0xFFFFFFu);
}

// Pairs of a text's colour and its ground that the skin itself gives under 3:1: its own look, kept
// in both modes (high contrast takes the palette only where the product sets it).
struct TSkinPair {
  DWORD nText;
  DWORD nGround;
  const char* szWhy;
};
constexpr TSkinPair kSkinPairs[] = {
    {0xFF9B9B9Bu, 0xFFFFFFFFu,
     "the skin's pale hints on white: 403.xml's lb_empty_sele (no country chosen yet) and "
     "601.xml's "
     "\"(Optional)\" beside a tracking field"},
};

bool IsSkinPair(DWORD nText, DWORD nGround) {
  return std::any_of(std::begin(kSkinPairs), std::end(kSkinPairs), [&](const TSkinPair& k) {
    return (k.nText & 0xFFFFFFu) == (nText & 0xFFFFFFu) &&
           (k.nGround & 0xFFFFFFu) == (nGround & 0xFFFFFFu);
  });
}

// A visible control as the paint pass reaches it.
struct TPainted {
  CControlUI* p = nullptr;
  RECT rcPaint{};      // its rectangle within what its parents let it paint
  bool bFree = false;  // it, or a parent, lies over others on purpose
};

const TFontInfo& FontFor(CPaintManagerUI* pManager, int iFont) {
  if (const TFontInfo* f = pManager->GetFontInfo(iFont)) {
    return *f;
  }
  return pManager->GetDefaultFontInfo();
}

class CLayoutChecker {
 public:
  CLayoutChecker(CPaintManagerUI* pManager, const RECT& rcClient)
      : m_pManager(pManager), m_rcClient(rcClient) {}

  std::vector<LayoutFault> Run() {
    CControlUI* root = m_pManager->GetRoot();
    if (!root || !root->IsVisible()) {
      return {};
    }
    Walk(root, m_rcClient, false, false, false);
    Overlaps();
    PaintedTexts(root);
    Bubble(root);
    Looks();
    Spills();
    return std::move(m_faults);
  }

 private:
  void Add(const std::string& strKind, const std::string& strIds, const std::string& strText) {
    const std::string strKey = strKind + " " + strIds;
    if (m_setKeys.insert(strKey).second) {
      m_faults.push_back(LayoutFault{strKind, strKey, strText});
    }
  }

  // bOut: a parent is already reported outside, its children are not reported again; bScrolled:
  // a parent scrolls, so what lies past the window's edge can be brought into view.
  void Walk(CControlUI* p, const RECT& rcClip, bool bFree, bool bOut, bool bScrolled) {
    const RECT& rc = p->GetPos();
    bFree = bFree || p->IsFloat() || IsYes(p->GetAttribute(_T("overlap")));
    CControlUI* parent = p->GetParent();
    if (!bOut && !bScrolled && HasArea(rc) && !Contains(m_rcClient, rc)) {
      Add("outside", ControlId(p),
          Describe(p) + " lies outside the client area " + RectText(m_rcClient));
      bOut = true;
    }
    if (!bOut && parent && HasArea(rc) && HasArea(parent->GetPos())) {
      const RECT rcRoom = ChildRoom(parent, p);
      auto* c = static_cast<CContainerUI*>(parent->GetInterface(_T("Container")));
      const bool bVertical = rc.top < rcRoom.top || rc.bottom > rcRoom.bottom;
      const bool bHorizontal = rc.left < rcRoom.left || rc.right > rcRoom.right;
      const bool bReachV = c && c->GetVerticalScrollBar();
      const bool bReachH = c && c->GetHorizontalScrollBar();
      if ((bVertical && !bReachV) || (bHorizontal && !bReachH)) {
        Add("clip", ControlId(p),
            Describe(p) + " does not fit inside " + ClassName(parent) + " \"" + ControlId(parent) +
                "\" " + RectText(rcRoom) + ", which clips it without a scroll bar");
        bOut = true;
      }
    }
    auto* c = static_cast<CContainerUI*>(p->GetInterface(_T("Container")));
    if (c && p->GetInterface(_T("Combo"))) {
      c = nullptr;  // its rows are painted in its drop-down window
    }
    int nVisible = 0;
    for (int i = 0; c && i < c->GetCount(); ++i) {
      nVisible += c->GetItemAt(i)->IsVisible() ? 1 : 0;
    }
    if (nVisible > 0 && !bOut && (rc.right <= rc.left || rc.bottom <= rc.top)) {
      Add("empty", ControlId(p),
          Describe(p) + " has no room, its " + std::to_string(nVisible) +
              " visible children are not painted");
      return;
    }
    const RECT rcPaint = Intersect(rc, rcClip);
    if (!HasArea(rcPaint)) {
      return;  // not painted at all: only the fault above (if any) says so
    }
    m_vecPainted.push_back(TPainted{p, rcPaint, bFree});
    CheckFit(p);
    if (!c) {
      return;
    }
    const size_t nFirstChild = m_vecPainted.size();
    const RECT rcInner = InnerRect(c);
    bScrolled = bScrolled || c->GetVerticalScrollBar() || c->GetHorizontalScrollBar();
    for (int i = 0; i < c->GetCount(); ++i) {
      CControlUI* child = c->GetItemAt(i);
      if (!child->IsVisible()) {
        continue;
      }
      Walk(child, Intersect(rcPaint, child->IsFloat() ? rc : rcInner), bFree, bOut, bScrolled);
    }
    if (!bFree) {
      TextOverChildren(p, nFirstChild);
    }
  }

  // Where the paint pass puts a control's own text inside its text rectangle.
  RECT TextExtent(CControlUI* p) const {
    const RECT& rcItem = p->GetPos();
    const RECT pad = p->GetTextPadding();
    const RECT rc{rcItem.left + pad.left, rcItem.top + pad.top, rcItem.right - pad.right,
                  rcItem.bottom - pad.bottom};
    const UINT uStyle = p->GetTextStyle();
    const SIZE sz =
        CRenderEngine::NewGetTextSize(nullptr, m_pManager, RECT{0, 0, rc.right - rc.left, 9999},
                                      detail::ShownText(p), p->GetFont(), uStyle);
    const LONG nFreeX = std::max<LONG>(0, rc.right - rc.left - sz.cx);
    const LONG nFreeY = std::max<LONG>(0, rc.bottom - rc.top - sz.cy);
    const LONG x = rc.left + ((uStyle & DT_CENTER) ? nFreeX / 2 : (uStyle & DT_RIGHT) ? nFreeX : 0);
    const LONG y = rc.top + ((uStyle & DT_VCENTER)  ? nFreeY / 2
                             : (uStyle & DT_BOTTOM) ? nFreeY
                                                    : 0);
    return RECT{x, y, x + sz.cx, y + sz.cy};
  }

  // A container's own text is painted under its children: a child that paints where the text
  // lies covers it.
  void TextOverChildren(CControlUI* p, size_t nFirstChild) {
    if (detail::ShownText(p).IsEmpty()) {
      return;
    }
    const RECT rcText = TextExtent(p);
    for (size_t i = nFirstChild; i < m_vecPainted.size(); ++i) {
      const TPainted& t = m_vecPainted[i];
      if (t.bFree || !PaintsItself(t.p) || !HasArea(Intersect(rcText, t.rcPaint))) {
        continue;
      }
      Add("overlap", ControlId(p) + " " + ControlId(t.p),
          "the text " + Short(detail::ShownText(p).str()) + " of " + Describe(p) + " at " +
              RectText(rcText) + " and " + Describe(t.p) + " overlap in " +
              RectText(Intersect(rcText, t.rcPaint)));
    }
  }

  static RECT InnerRect(CContainerUI* c) { return detail::ChildArea(c); }

  static RECT ChildRoom(CControlUI* parent, CControlUI* child) {
    auto* c = static_cast<CContainerUI*>(parent->GetInterface(_T("Container")));
    if (!c || child->IsFloat()) {
      return parent->GetPos();
    }
    return InnerRect(c);
  }

  // The text of a label or button against the room it is painted in, by the paint pass's own
  // measure.
  void CheckFit(CControlUI* p) {
    if (auto* combo = static_cast<CComboUI*>(p->GetInterface(_T("Combo")))) {
      CheckComboRow(combo);
      return;
    }
    if (!p->GetInterface(_T("Label"))) {
      return;
    }
    CDuiString text = detail::ShownText(p);
    UINT uStyle = p->GetTextStyle();
    std::string strWhat = "its text";
    bool bWide = true;  // a text wider than its room is cut
    if (auto* edit = static_cast<CEditUI*>(p->GetInterface(_T("Edit")))) {
      auto* rich = static_cast<CRichEditUI*>(p->GetInterface(_T("RichEdit")));
      const bool bMulti = rich && rich->IsMultiLine();
      if (text.IsEmpty()) {
        text = edit->GetPromptText();
        strWhat = "its prompt";
      } else if (bMulti && rich->GetVerticalScrollBar()) {
        return;  // its bar reaches every line
      } else if (!bMulti && !edit->IsReadOnly()) {
        bWide = false;  // one types on past its edge: the line scrolls
      }
      uStyle = bMulti ? static_cast<UINT>(DT_WORDBREAK) : (uStyle | DT_SINGLELINE);
    }
    if (text.IsEmpty() || (uStyle & DT_END_ELLIPSIS)) {
      return;
    }
    const RECT& rcItem = p->GetPos();
    const RECT pad = p->GetTextPadding();
    RECT rc{rcItem.left + pad.left, rcItem.top + pad.top, rcItem.right - pad.right,
            rcItem.bottom - pad.bottom};
    auto* opt = static_cast<COptionUI*>(p->GetInterface(_T("Option")));
    if (opt && opt->DrawsOwnMark()) {
      rc.left = rcItem.left + std::max<LONG>(pad.left, opt->TextIndent());  // the mark's room
    }
    CheckTextRoom(p, text, uStyle, p->GetFont(), rc, strWhat, bWide);
  }

  // A text against its room: one line as wide and as high as a line, wrapped text in as many
  // lines as it needs.
  void CheckTextRoom(CControlUI* p,
                     const CDuiString& text,
                     UINT uStyle,
                     int iFont,
                     const RECT& rc,
                     const std::string& strWhat,
                     bool bWide) {
    const LONG cx = std::max<LONG>(0, rc.right - rc.left);
    const LONG cy = std::max<LONG>(0, rc.bottom - rc.top);
    const bool bWrapped = (uStyle & DT_WORDBREAK) && !(uStyle & DT_SINGLELINE);
    const SIZE sz = CRenderEngine::NewGetTextSize(nullptr, m_pManager, RECT{0, 0, cx, 9999}, text,
                                                  iFont, uStyle);
    const std::string strText = " " + Short(text.str());
    const std::string strShown = strWhat == "its text" ? std::string() : strText;
    if (!bWrapped && bWide && sz.cx > cx) {
      Add("fit", ControlId(p),
          Describe(p) + strShown + " needs " + std::to_string(sz.cx) + " wide, " + strWhat +
              " has " + std::to_string(cx));
    } else if (!bWrapped && sz.cy > cy) {
      Add("fit", ControlId(p),
          Describe(p) + strShown + " needs a line of " + std::to_string(sz.cy) + " high, " +
              strWhat + " has " + std::to_string(cy));
    } else if (bWrapped && sz.cy > cy) {
      const int lh = CRenderEngine::LineHeight(FontFor(m_pManager, iFont));
      Add("fit", ControlId(p),
          Describe(p) + strShown + " needs " + Lines(lh > 0 ? sz.cy / lh : 0) + " (" +
              std::to_string(sz.cy) + " high), " + strWhat + " has " + std::to_string(cy));
    }
  }

  // The row a combo shows, in its item font inside its text padding and the row's.
  void CheckComboRow(CComboUI* combo) {
    if (combo->GetEdit() && combo->GetEdit()->IsVisible()) {
      return;
    }
    const int iSel = combo->GetCurSel();
    CControlUI* row = iSel >= 0 ? combo->GetItemAt(iSel) : nullptr;
    if (!row || row->GetText().IsEmpty()) {
      return;
    }
    const TListInfoUI* info = combo->GetListInfo();
    const RECT& rcItem = combo->GetPos();
    const RECT pad = combo->GetTextPadding();
    const RECT rowPad = m_pManager->ScaleForDpi(info->rcTextPadding);  // logical, as the row's
    const RECT rc{rcItem.left + pad.left + rowPad.left, rcItem.top + pad.top + rowPad.top,
                  rcItem.right - pad.right - rowPad.right,
                  rcItem.bottom - pad.bottom - rowPad.bottom};
    const CDuiString text =
        info->bShowHtml ? CRenderEngine::StripMarkup(row->GetText()) : row->GetText();
    if (info->uTextStyle & DT_END_ELLIPSIS) {
      return;
    }
    CheckTextRoom(combo, text, info->uTextStyle | DT_SINGLELINE, info->iFont, rc, "its row", true);
  }

  static bool IsAncestor(CControlUI* a, CControlUI* p) {
    for (CControlUI* q = p->GetParent(); q; q = q->GetParent()) {
      if (q == a) {
        return true;
      }
    }
    return false;
  }

  void Overlaps() {
    std::vector<const TPainted*> v;
    for (const TPainted& t : m_vecPainted) {
      if (!t.bFree && PaintsItself(t.p)) {
        v.push_back(&t);
      }
    }
    for (size_t i = 0; i < v.size(); ++i) {
      for (size_t j = i + 1; j < v.size(); ++j) {
        const RECT& a = v[i]->rcPaint;
        const RECT& b = v[j]->rcPaint;
        // One lying wholly on another still covers it, unless it is a part of it.
        if (!HasArea(Intersect(a, b)) || IsAncestor(v[i]->p, v[j]->p) ||
            IsAncestor(v[j]->p, v[i]->p)) {
          continue;
        }
        Add("overlap", ControlId(v[i]->p) + " " + ControlId(v[j]->p),
            Describe(v[i]->p) + " and " + Describe(v[j]->p) + " overlap in " +
                RectText(Intersect(a, b)));
      }
    }
  }

  // The deepest painted control at a point, of those fnWanted accepts.
  template <class Fn>
  CControlUI* At(const RECT& rc, Fn fnWanted) const {
    const POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    CControlUI* found = nullptr;
    for (const TPainted& t : m_vecPainted) {
      const RECT& r = t.rcPaint;
      if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom && fnWanted(t.p)) {
        found = t.p;  // later ones lie deeper or over the earlier
      }
    }
    return found;
  }

  // The texts of one paint of the window against their backgrounds and their controls' fonts.
  void PaintedTexts(CControlUI* root) {
    HDC hdc = CreateCompatibleDC(nullptr);
    HBITMAP hbm = CreateCompatibleBitmap(hdc, std::max<LONG>(1, m_rcClient.right),
                                         std::max<LONG>(1, m_rcClient.bottom));
    if (!hdc || !hbm) {
      DeleteDC(hdc);
      DeleteObject(hbm);
      return;
    }
    HGDIOBJ hOld = SelectObject(hdc, hbm);
    root->DoPaint(hdc, m_rcClient);
    std::vector<jvxwin::DrawRecord> calls;
    SIZE sz{0, 0};
    jvxwin::BitmapInfo(hbm, &sz, &calls);
    SelectObject(hdc, hOld);
    DeleteObject(hbm);
    DeleteDC(hdc);

    std::map<std::string, bool> seen;  // one fault per control and kind
    for (size_t i = 0; i < calls.size(); ++i) {
      const jvxwin::DrawRecord& r = calls[i];
      if (r.strOp != "DrawText" || r.strText.empty() || !HasArea(Shown(r))) {
        continue;
      }
      CheckContrast(calls, i, seen);
      CheckGlyphs(r, seen);
      TextOntoOthers(r);
      std::u16string strRun = r.strText;
      if (!strRun.empty() && strRun.back() == u'\u2026') {
        strRun.pop_back();  // a line shortened to its room
      }
      CControlUI* owner = At(r.rc, [&](CControlUI* p) {
        return p->GetInterface(_T("Label")) && !IsEditor(p) &&
               detail::ShownText(p).str().find(strRun) != std::u16string::npos;
      });
      if (!owner) {
        continue;
      }
      const TFontInfo& f = FontFor(m_pManager, owner->GetFont());
      const std::u16string face = f.sFontName.IsEmpty() ? u"Segoe UI" : f.sFontName.str();
      const LONG height = f.iSize > 0 ? f.iSize : 12;
      const LONG weight = f.bBold ? FW_BOLD : FW_NORMAL;
      if (r.strFont != face || r.nFontHeight != height || r.nFontWeight != weight) {
        const std::string id = ControlId(owner);
        if (!seen["font " + id]) {
          seen["font " + id] = true;
          auto fontText = [](const std::u16string& s, LONG h, LONG w) {
            return ToUtf8(s) + " " + std::to_string(h) + (w >= FW_BOLD ? " bold" : "");
          };
          Add("font", id,
              Describe(owner) + " paints " + Short(r.strText) + " in " +
                  fontText(r.strFont, r.nFontHeight, r.nFontWeight) + ", its font " +
                  std::to_string(owner->GetFont()) + " is " + fontText(face, height, weight));
        }
      }
    }
  }

  // A text against what is painted behind it, at its ink's middle and a quarter in from each
  // end: the window's fills and images before it, over its parent's drawing for a child window.
  // A disabled control's text and a pair the skin itself gives (kSkinPairs) are not judged.
  void CheckContrast(const std::vector<jvxwin::DrawRecord>& calls,
                     size_t i,
                     std::map<std::string, bool>& seen) {
    const jvxwin::DrawRecord& r = calls[i];
    CControlUI* p = At(r.rc, [](CControlUI*) { return true; });
    for (CControlUI* q = p; q; q = q->GetParent()) {
      if (!q->IsEnabled()) {
        return;
      }
    }
    HWND hWnd = m_pManager->GetPaintWindow();
    detail::CGroundPicker picker(m_pManager);
    double fWorst = 99.0;
    uint32_t nWorstGround = 0;
    for (const POINT& pt : InkPoints(r)) {
      uint32_t base = 0xFFFFFFFFu;
      uint32_t ground = 0;
      if ((hWnd && !detail::WindowGround(hWnd, pt, &base)) ||
          !picker.At(calls, i, pt, base, &ground)) {
        continue;
      }
      if (const double f = Contrast(ground, r.nColor); f < fWorst) {
        fWorst = f;
        nWorstGround = ground;
      }
    }
    const bool bBold = r.nFontWeight >= FW_BOLD;
    if (fWorst >= 99.0 ||
        fWorst >= detail::NeededContrast(r.nColor, IsSkinTextColor(p, r.nColor), nWorstGround,
                                         r.nFontHeight, bBold, m_pManager->GetDpi()) ||
        IsSkinPair(r.nColor, nWorstGround)) {
      return;
    }
    const std::string id = p ? ControlId(p) : std::string("window");
    if (!seen["colour " + id]) {
      seen["colour " + id] = true;
      char szRatio[16];
      std::snprintf(szRatio, sizeof szRatio, "%.2f", fWorst);
      Add("colour", id,
          (p ? Describe(p) : std::string("window")) + " paints " + Short(r.strText) + " in " +
              ColorText(r.nColor) + " on " + ColorText(nWorstGround) + ", a contrast of " +
              szRatio + ":1");
    }
  }

  static std::vector<POINT> InkPoints(const jvxwin::DrawRecord& r) {
    TFontInfo f;
    f.sFontName = r.strFont;
    f.iSize = r.nFontHeight > 0 ? r.nFontHeight : 12;
    f.bBold = r.nFontWeight >= FW_BOLD;
    return TextInkPoints(r.rc, Shown(r), r.strText, f, static_cast<UINT>(r.nValue));
  }

  // A letter of the run that no packaged font has: it is drawn as a missing-glyph box.
  void CheckGlyphs(const jvxwin::DrawRecord& r, std::map<std::string, bool>& seen) {
    jvxtext::TTextFont font;
    font.strFace = r.strFont;
    font.nSize = static_cast<int>(r.nFontHeight);
    font.bBold = r.nFontWeight >= FW_BOLD;
    const std::u16string& s = r.strText;
    for (size_t i = 0; i < s.size(); ++i) {
      char32_t c = s[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
          s[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
        ++i;
      }
      if (DrawsNothing(c) || !jvxtext::CTextEngine::Default().FileFor(font, c).empty()) {
        continue;
      }
      CControlUI* p = At(r.rc, [](CControlUI*) { return true; });
      const std::string id = p ? ControlId(p) : std::string("window");
      if (!seen["glyph " + id]) {
        seen["glyph " + id] = true;
        char szCode[16];
        std::snprintf(szCode, sizeof szCode, "U+%04X", static_cast<unsigned>(c));
        Add("glyph", id,
            (p ? Describe(p) : std::string("window")) + " paints " + Short(r.strText) + ", whose " +
                szCode + " no packaged font has: a missing-glyph box");
      }
      return;
    }
  }

  // Controls, spaces and marks that change how letters join or run but are no letter.
  static bool DrawsNothing(char32_t c) {
    return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x00AD || c == 0x061C ||
           (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
           (c >= 0x2060 && c <= 0x206F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
           (c >= 0xE0000 && c <= 0xE0FFF);
  }

  // A text run that reaches past its own control onto one that is neither it nor one of its
  // own's. Its own: the deepest control whose rectangle holds the run's start and whose text holds
  // the run (a run of no control's text is not told).
  void TextOntoOthers(const jvxwin::DrawRecord& r) {
    std::u16string strRun = r.strText;
    if (!strRun.empty() && strRun.back() == u'\u2026') {
      strRun.pop_back();
    }
    const TPainted* owner = nullptr;
    for (const TPainted& t : m_vecPainted) {
      const RECT& rc = t.p->GetPos();
      if (r.rc.left >= rc.left && r.rc.left < rc.right && r.rc.top >= rc.top &&
          r.rc.top < rc.bottom && !strRun.empty() &&
          detail::ShownText(t.p).str().find(strRun) != std::u16string::npos) {
        owner = &t;
      }
    }
    // Only what its clip lets show is painted onto others.
    const RECT rcShown = Shown(r);
    if (!owner || owner->bFree || Contains(owner->p->GetPos(), rcShown)) {
      return;
    }
    for (const TPainted& t : m_vecPainted) {
      if (t.p == owner->p || t.bFree || !PaintsItself(t.p) || IsAncestor(t.p, owner->p) ||
          IsAncestor(owner->p, t.p) || !HasArea(Intersect(rcShown, t.rcPaint))) {
        continue;
      }
      Add("overlap", ControlId(owner->p) + " " + ControlId(t.p),
          "the text " + Short(r.strText) + " of " + Describe(owner->p) + " at " + RectText(r.rc) +
              " is painted onto " + Describe(t.p) + " in " +
              RectText(Intersect(rcShown, t.rcPaint)));
    }
  }

  // A pop-up painted as a bubble (its root's nine-grid image): its content lies in the grid's
  // centre, the corners and edges are the bubble's frame.
  void Bubble(CControlUI* root) {
    const TDrawInfo& di = root->GetBkImageInfo();
    const RECT& k = di.rcCorner;
    if (di.IsEmpty() || (k.left <= 0 && k.top <= 0 && k.right <= 0 && k.bottom <= 0)) {
      return;
    }
    // The corners are logical, drawn at the window's dpi.
    const RECT rcK = m_pManager->ScaleForDpi(k);
    const RECT& rc = root->GetPos();
    const RECT rcCentre{rc.left + rcK.left, rc.top + rcK.top, rc.right - rcK.right,
                        rc.bottom - rcK.bottom};
    std::vector<CControlUI*> vecOut;
    for (const TPainted& t : m_vecPainted) {
      if (t.p == root || !PaintsItself(t.p) || Contains(rcCentre, t.rcPaint) ||
          std::any_of(vecOut.begin(), vecOut.end(),
                      [&](CControlUI* q) { return IsAncestor(q, t.p); })) {
        continue;
      }
      vecOut.push_back(t.p);
      Add("bubble", ControlId(t.p),
          Describe(t.p) + " lies outside the bubble " + RectText(rcCentre) + " of " +
              Describe(root));
    }
  }

  // What a scroll view paints shows inside it: its children run past it on purpose, and only its
  // clip keeps them from painting over what lies around it.
  void Spills() {
    for (const TPainted& t : m_vecPainted) {
      auto* c = static_cast<CContainerUI*>(t.p->GetInterface(_T("Container")));
      if (!c || !(c->GetVerticalScrollBar() || c->GetHorizontalScrollBar())) {
        continue;
      }
      const RECT& rcView = t.p->GetPos();
      for (const jvxwin::DrawRecord& r : PaintAlone(t.p, m_rcClient)) {
        const RECT rc = Shown(r);
        if (HasArea(rc) && !Contains(rcView, rc)) {
          Add("spill", ControlId(t.p),
              Describe(t.p) + " paints " + (r.strText.empty() ? r.strOp : Short(r.strText)) +
                  " at " + RectText(rc) + " past its edge");
          break;
        }
      }
    }
  }

  // How controls look: one that is clicked or has a tool tip but paints nothing; a combo or edit
  // with no frame of its own or of its box; a disabled button in its enabled look.
  void Looks() {
    for (const TPainted& t : m_vecPainted) {
      CControlUI* p = t.p;
      const bool bClicked = p->GetInterface(_T("Button")) != nullptr;
      const bool bTipped = !p->GetToolTip().IsEmpty();
      const bool bField =
          (p->GetInterface(_T("Edit")) || p->GetInterface(_T("Combo"))) && !IsInCombo(p);
      const bool bDisabled = bClicked && !p->IsEnabled();
      if (!bClicked && !bTipped && !bField) {
        continue;
      }
      const std::vector<jvxwin::DrawRecord> calls = PaintAlone(p, m_rcClient);
      if ((bClicked || bTipped) && calls.empty()) {
        Add("blank", ControlId(p),
            Describe(p) + (bClicked ? " is clicked" : " has a tool tip") + " but paints nothing");
      }
      if (bField && !IsFramed(p) && !IsFramedByItsBox(p)) {
        Add("frame", ControlId(p),
            Describe(p) + " has no frame, nor has its box " +
                (p->GetParent() ? Describe(p->GetParent()) : std::string("window")));
      }
      if (bDisabled) {
        CheckDisabledLook(p, calls);
      }
    }
  }

  static bool IsInCombo(CControlUI* p) {
    for (CControlUI* q = p->GetParent(); q; q = q->GetParent()) {
      if (q->GetInterface(_T("Combo"))) {
        return true;
      }
    }
    return false;
  }

  // The box of a field is its parent; a field inside a control of its own kind (a box of chips)
  // is framed by that control's box as well. The window is no field's box.
  bool IsFramedByItsBox(CControlUI* p) const {
    CControlUI* root = m_pManager->GetRoot();
    CControlUI* box = p->GetParent();
    for (int n = 0; box && box != root && n < 2; ++n, box = box->GetParent()) {
      if (IsFramed(box)) {
        return true;
      }
      const CDuiString cls(box->GetClass());
      if (cls == _T("VerticalLayoutUI") || cls == _T("HorizontalLayoutUI") ||
          cls == _T("ContainerUI")) {
        return false;  // a plain layout: its parent is no longer the field's box
      }
    }
    return false;
  }

  // A border of its own, or an image that draws one.
  static bool IsFramed(CControlUI* p) {
    if (p->GetBorderSize() > 0 && IsVisibleColor(p->GetBorderColor())) {
      return true;
    }
    if (!p->GetBkImage().IsEmpty()) {
      return true;
    }
    auto* images = dynamic_cast<CStatusImages*>(p);
    return images && !images->GetNormalImage().IsEmpty();
  }

  void CheckDisabledLook(CControlUI* p, const std::vector<jvxwin::DrawRecord>& calls) {
    auto* images = dynamic_cast<CStatusImages*>(p);
    const bool bDisabledImage = images && !images->GetDisabledImage().IsEmpty();
    if (bDisabledImage) {
      return;  // its disabled image is drawn over the rest
    }
    // The fill its skin gives it; one the product sets for the disabled state is a look of its
    // own.
    const CDuiString strSkinFill = p->GetAttribute(_T("bkcolor"));
    const DWORD dwFill = strSkinFill.IsEmpty() ? p->GetBkColor() : ParseColor(strSkinFill);
    for (const jvxwin::DrawRecord& r : calls) {
      const bool bEnabledFill =
          r.strOp == "FillRectangle" && IsVisibleColor(dwFill) && r.nColor == dwFill;
      if (bEnabledFill || r.strOp == "DrawImage") {
        Add("disabled", ControlId(p),
            Describe(p) + " is disabled but painted with its enabled " +
                (bEnabledFill ? "fill " + ColorText(dwFill)
                              : "image \"" + ToUtf8(r.strImage) + "\""));
        return;
      }
    }
  }

  CPaintManagerUI* m_pManager;
  RECT m_rcClient;
  std::vector<TPainted> m_vecPainted;
  std::vector<LayoutFault> m_faults;
  std::set<std::string> m_setKeys;
};

// A window past the work area of its monitor.
void CheckScreen(HWND hWnd, std::vector<LayoutFault>& faults) {
  if (GetWindowLongW(hWnd, GWL_STYLE) & WS_CHILD) {
    return;
  }
  RECT rc{};
  GetWindowRect(hWnd, &rc);
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (!HasArea(rc) || !GetMonitorInfoW(MonitorFromWindow(hWnd, MONITOR_DEFAULTTONEAREST), &mi) ||
      Contains(mi.rcWork, rc)) {
    return;
  }
  faults.push_back(LayoutFault{"screen", "screen window",
                               "the window " + RectText(rc) +
                                   " lies past the work area of its monitor " +
                                   RectText(mi.rcWork)});
}

std::u16string WindowTextOf(HWND h) {
  std::u16string s(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, u'\0');
  s.resize(static_cast<size_t>(GetWindowTextW(h, s.data(), static_cast<int>(s.size()))));
  return s;
}

// Whether the window's drawing shows an image on the rectangle (client coordinates): one drawn
// onto it and not filled over since, as the picture composes the drawing in order.
bool ShowsAnImage(HWND hWnd, const RECT& rc) {
  bool bShown = false;
  for (const jvxwin::DrawRecord& r : jvxwin::DrawingLog(hWnd)) {
    if (r.strOp == "DrawImage" && HasArea(Intersect(Shown(r), rc))) {
      bShown = true;
    } else if (r.strOp == "FillRectangle" && Contains(Shown(r), rc)) {
      bShown = false;
    }
  }
  return bShown;
}

// A static text against its ground: its brush's, or, with none, what its parent drew behind it.
template <class Fn>
void CheckStaticContrast(HWND c,
                         const RECT& rc,
                         const std::u16string& text,
                         const TFontInfo& font,
                         DWORD nType,
                         Fn fnFault) {
  const jvxwin::StaticColors k = jvxwin::StaticColorsOf(c);
  const LONG w = rc.right - rc.left;
  const LONG h = rc.bottom - rc.top;
  const UINT uStyle =
      (nType == SS_CENTER  ? DT_CENTER
       : nType == SS_RIGHT ? DT_RIGHT
                           : 0u) |
      (nType == SS_SIMPLE || nType == SS_LEFTNOWORDWRAP ? DT_SINGLELINE : DT_WORDBREAK);
  double fWorst = 99.0;
  uint32_t nWorst = 0;
  for (const POINT& pt : TextInkPoints(RECT{0, 0, w, h}, RECT{0, 0, w, h}, text, font, uStyle)) {
    uint32_t ground = k.nGround;
    if (!k.bGround && !detail::WindowGround(c, pt, &ground)) {
      continue;
    }
    if (const double f = Contrast(ground, k.nText); f < fWorst) {
      fWorst = f;
      nWorst = ground;
    }
  }
  const UINT nDpi = GetDpiForWindow(c) ? GetDpiForWindow(c) : 96;
  if (fWorst < 99.0 &&
      fWorst < detail::NeededContrast(k.nText, false, nWorst, font.iSize, font.bBold, nDpi) &&
      !IsSkinPair(k.nText, nWorst)) {
    fnFault(fWorst, k, nWorst);
  }
}

// A template dialog: its child windows as its picture shows them, by their ids. A static text
// wraps at its width unless its style keeps it to one line, a button's text is one line.
std::vector<LayoutFault> CheckDialog(HWND hWnd) {
  std::vector<LayoutFault> faults;
  auto add = [&](const std::string& strKind, const std::string& strIds, const std::string& s) {
    faults.push_back(LayoutFault{strKind, strKind + " " + strIds, s});
  };
  RECT rcClient{0, 0, 0, 0};
  GetClientRect(hWnd, &rcClient);
  struct TChild {
    std::string strId;
    std::string strText;  // for a person
    RECT rc;
  };
  std::vector<TChild> children;
  for (HWND c = GetWindow(hWnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c)) {
      continue;
    }
    RECT rc{};
    GetWindowRect(c, &rc);
    POINT tl{rc.left, rc.top};
    ScreenToClient(hWnd, &tl);
    rc = RECT{tl.x, tl.y, tl.x + rc.right - rc.left, tl.y + rc.bottom - rc.top};
    char16_t cls[64];
    const int n = GetClassNameW(c, cls, 64);
    std::string strClass = ToUtf8(std::u16string(cls, static_cast<size_t>(std::max(0, n))));
    std::transform(strClass.begin(), strClass.end(), strClass.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    const std::u16string text = WindowTextOf(c);
    TChild child{std::to_string(GetDlgCtrlID(c)), strClass + " \"", rc};
    child.strText += child.strId + "\" " + RectText(rc);
    if (!text.empty()) {
      child.strText += " " + Short(text);
    }
    if (HasArea(rc) && !Contains(rcClient, rc)) {
      add("outside", child.strId,
          child.strText + " lies outside the client area " + RectText(rcClient));
    }
    TFontInfo font;
    LOGFONTW lf{};
    if (jvxwin::FontOf(reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)), &lf)) {
      font.sFontName = lf.lfFaceName;
      font.iSize = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
      font.bBold = lf.lfWeight >= FW_BOLD;
    }
    // A static text wraps unless its style keeps it to one line; a frame, a rectangle or an
    // icon shows no text.
    const DWORD nType = static_cast<DWORD>(GetWindowLongPtrW(c, GWL_STYLE)) & SS_TYPEMASK;
    const bool bStaticText = nType == SS_LEFT || nType == SS_CENTER || nType == SS_RIGHT ||
                             nType == SS_SIMPLE || nType == SS_LEFTNOWORDWRAP;
    if (!text.empty() && strClass != "EDIT" && (strClass != "STATIC" || bStaticText)) {
      const bool bWrapped =
          strClass == "STATIC" && nType != SS_SIMPLE && nType != SS_LEFTNOWORDWRAP;
      const LONG cx = rc.right - rc.left;
      const LONG cy = rc.bottom - rc.top;
      const SIZE sz = CRenderEngine::MeasureText(font, RECT{0, 0, cx, 9999}, text.c_str(),
                                                 bWrapped ? DT_WORDBREAK : DT_SINGLELINE);
      if (!bWrapped && sz.cx > cx) {
        add("fit", child.strId,
            child.strText + " needs " + std::to_string(sz.cx) + " wide, its text has " +
                std::to_string(cx));
      } else if (bWrapped && sz.cy > cy) {
        const int lh = CRenderEngine::LineHeight(font);
        add("fit", child.strId,
            child.strText + " needs " + Lines(lh > 0 ? sz.cy / lh : 0) + " (" +
                std::to_string(sz.cy) + " high), its text has " + std::to_string(cy));
      }
    }
    if (strClass == "STATIC" && bStaticText && !text.empty() && IsWindowEnabled(c)) {
      CheckStaticContrast(c, rc, text, font, nType,
                          [&](double f, const jvxwin::StaticColors& k, uint32_t ground) {
                            char szRatio[16];
                            std::snprintf(szRatio, sizeof szRatio, "%.2f", f);
                            add("colour", child.strId,
                                child.strText + " is painted in " + ColorText(k.nText) + " on " +
                                    ColorText(ground) + ", a contrast of " + szRatio + ":1");
                          });
    }
    if (strClass == "STATIC" && bStaticText && text.empty() && HasArea(rc) &&
        !ShowsAnImage(hWnd, rc)) {
      add("blank", child.strId,
          child.strText + " shows nothing: no text, and no image is painted on it");
    }
    children.push_back(child);
  }
  for (size_t i = 0; i < children.size(); ++i) {
    for (size_t j = i + 1; j < children.size(); ++j) {
      const RECT& a = children[i].rc;
      const RECT& b = children[j].rc;
      if (HasArea(Intersect(a, b)) && !Contains(a, b) && !Contains(b, a)) {
        add("overlap", children[i].strId + " " + children[j].strId,
            children[i].strText + " and " + children[j].strText + " overlap in " +
                RectText(Intersect(a, b)));
      }
    }
  }
  return faults;
}

}  // namespace

std::vector<LayoutFault> CheckLayout(CPaintManagerUI* pManager) {
  if (!pManager) {
    return {};
  }
  pManager->UpdateLayout();
  RECT rc{0, 0, 0, 0};
  HWND h = pManager->GetPaintWindow();
  if (h) {
    GetClientRect(h, &rc);
  }
  std::vector<LayoutFault> faults = CLayoutChecker(pManager, rc).Run();
  if (h) {
    CheckScreen(h, faults);
  }
  return faults;
}

std::vector<LayoutFault> CheckLayout(HWND hWnd) {
  if (!hWnd || !IsWindow(hWnd)) {
    return {};
  }
  CPaintManagerUI* pManager = CSession(hWnd).GetManager();
  if (pManager) {
    return CheckLayout(pManager);
  }
  std::vector<LayoutFault> faults = CheckDialog(hWnd);
  CheckScreen(hWnd, faults);
  return faults;
}

std::string LayoutReport(const std::vector<LayoutFault>& vecFaults) {
  std::string out;
  for (const LayoutFault& f : vecFaults) {
    out += f.strKind + ": " + f.strText + "\n";
  }
  return out;
}

}  // namespace DuiLib::Automation
