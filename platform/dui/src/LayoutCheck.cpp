// The layout check of a window as painted: what a person would see cut, covered, lost or
// unreadable in its picture.

#include <dui/Automation.h>
#include <dui/Render.h>
#include <win/dialog.h>
#include <win/gdi.h>
#include <win/utf.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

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
    return std::move(m_faults);
  }

 private:
  void Add(const std::string& strKind, const std::string& strIds, const std::string& strText) {
    m_faults.push_back(LayoutFault{strKind, strKind + " " + strIds, strText});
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

  // Where a container lets its children paint: inside its inset and its scroll bars.
  static RECT InnerRect(CContainerUI* c) {
    const RECT& rc = c->GetPos();
    const RECT rcInset = c->GetInset();
    RECT r{rc.left + rcInset.left, rc.top + rcInset.top, rc.right - rcInset.right,
           rc.bottom - rcInset.bottom};
    if (CScrollBarUI* bar = c->GetVerticalScrollBar(); bar && bar->IsVisible()) {
      r.right -= bar->GetThickness();
    }
    if (CScrollBarUI* bar = c->GetHorizontalScrollBar(); bar && bar->IsVisible()) {
      r.bottom -= bar->GetThickness();
    }
    return r;
  }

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
    if (!p->GetInterface(_T("Label")) || IsEditor(p)) {
      return;
    }
    const CDuiString text = detail::ShownText(p);
    const UINT uStyle = p->GetTextStyle();
    if (text.IsEmpty() || (uStyle & DT_END_ELLIPSIS)) {
      return;
    }
    const RECT& rcItem = p->GetPos();
    const RECT pad = p->GetTextPadding();
    RECT rc{rcItem.left + pad.left, rcItem.top + pad.top, rcItem.right - pad.right,
            rcItem.bottom - pad.bottom};
    auto* opt = static_cast<COptionUI*>(p->GetInterface(_T("Option")));
    if (opt && opt->DrawsOwnMark()) {
      rc.left = rcItem.left + std::max<LONG>(pad.left, 20);  // the mark's room
    }
    const LONG cx = std::max<LONG>(0, rc.right - rc.left);
    const LONG cy = std::max<LONG>(0, rc.bottom - rc.top);
    const bool bWrapped = (uStyle & DT_WORDBREAK) && !(uStyle & DT_SINGLELINE);
    const SIZE sz = CRenderEngine::NewGetTextSize(nullptr, m_pManager, RECT{0, 0, cx, 9999}, text,
                                                  p->GetFont(), uStyle);
    if (!bWrapped && sz.cx > cx) {
      Add("fit", ControlId(p),
          Describe(p) + " needs " + std::to_string(sz.cx) + " wide, its text has " +
              std::to_string(cx));
    } else if (bWrapped && sz.cy > cy) {
      const int lh = CRenderEngine::LineHeight(FontFor(m_pManager, p->GetFont()));
      Add("fit", ControlId(p),
          Describe(p) + " needs " + Lines(lh > 0 ? sz.cy / lh : 0) + " (" + std::to_string(sz.cy) +
              " high), its text has " + std::to_string(cy));
    }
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
        if (!HasArea(Intersect(a, b)) || Contains(a, b) || Contains(b, a) ||
            IsAncestor(v[i]->p, v[j]->p) || IsAncestor(v[j]->p, v[i]->p)) {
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
      if (r.strOp != "DrawText" || r.strText.empty() || !HasArea(r.rc)) {
        continue;
      }
      // The last fill or image under the text's middle is what it is painted on.
      const POINT pt{(r.rc.left + r.rc.right) / 2, (r.rc.top + r.rc.bottom) / 2};
      const jvxwin::DrawRecord* under = nullptr;
      for (size_t k = i; k-- > 0;) {
        const jvxwin::DrawRecord& b = calls[k];
        if ((b.strOp == "FillRectangle" || b.strOp == "DrawImage" || b.strOp == "FillTexture") &&
            pt.x >= b.rc.left && pt.x < b.rc.right && pt.y >= b.rc.top && pt.y < b.rc.bottom) {
          under = &b;
          break;
        }
      }
      if (under && under->strOp == "FillRectangle" &&
          (under->nColor & 0xFFFFFFu) == (r.nColor & 0xFFFFFFu)) {
        CControlUI* p = At(r.rc, [](CControlUI*) { return true; });
        const std::string id = p ? ControlId(p) : std::string("window");
        if (!seen["colour " + id]) {
          seen["colour " + id] = true;
          Add("colour", id,
              (p ? Describe(p) : std::string("window")) + " paints " + Short(r.strText) + " in " +
                  ColorText(r.nColor) + " on " + ColorText(under->nColor) + " " +
                  RectText(under->rc));
        }
      }
      CControlUI* owner = At(r.rc, [&](CControlUI* p) {
        return p->GetInterface(_T("Label")) && !IsEditor(p) &&
               detail::ShownText(p).str().find(r.strText) != std::u16string::npos;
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

  CPaintManagerUI* m_pManager;
  RECT m_rcClient;
  std::vector<TPainted> m_vecPainted;
  std::vector<LayoutFault> m_faults;
};

std::u16string WindowTextOf(HWND h) {
  std::u16string s(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, u'\0');
  s.resize(static_cast<size_t>(GetWindowTextW(h, s.data(), static_cast<int>(s.size()))));
  return s;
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
  if (HWND h = pManager->GetPaintWindow()) {
    GetClientRect(h, &rc);
  }
  return CLayoutChecker(pManager, rc).Run();
}

std::vector<LayoutFault> CheckLayout(HWND hWnd) {
  if (!hWnd || !IsWindow(hWnd)) {
    return {};
  }
  CPaintManagerUI* pManager = CSession(hWnd).GetManager();
  return pManager ? CheckLayout(pManager) : CheckDialog(hWnd);
}

std::string LayoutReport(const std::vector<LayoutFault>& vecFaults) {
  std::string out;
  for (const LayoutFault& f : vecFaults) {
    out += f.strKind + ": " + f.strText + "\n";
  }
  return out;
}

}  // namespace DuiLib::Automation
