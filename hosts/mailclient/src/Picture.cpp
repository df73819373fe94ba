/*
 * Draws a mail item's inspector window or an explorer window's folder list as an SVG picture,
 * built up as one string and saved to disk. In both pictures a running y coordinate goes down the
 * page: the ribbon drawing takes it by reference and moves it past its own rows, then the fields,
 * body or list rows go on from there, and the final y sets the document height. The body text and
 * its bookmarks share one table from text position to row and column, so outlines and characters
 * line up. Strings taken from the item or the ribbon are escaped just before they enter the
 * markup.
 */
#include "Picture.h"

#include <win/gdi.h>
#include <win/oleauto.h>
#include <win/prefix.h>
#include <win/utf.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

#include "Addin.h"
#include "Engine.h"

namespace mailclient {
namespace {

constexpr int kWidth = 900;
constexpr int kMargin = 16;
constexpr int kLine = 28;  // a body line, with room for a bookmark name above its text
// The bookmark name's baseline and the body text's within a line: the 9 px name's capitals stand
// below the outline's top edge (the line's top), its descenders end above the text's capitals,
// and the text's descenders above the next line's top, so none of them touch.
constexpr int kNameBaseline = 9;
constexpr int kBodyBaseline = 23;
// An outline stands this far left and right of its span, so its edges are clear of the span's
// first and last characters.
constexpr int kOutlineOut = 2;
// A collapsed bookmark's name starts right of its bar, clear of the bar's 2 px stroke and of the
// right edge of an outline that ends where the bar stands.
constexpr int kNameAfterBar = 5;
constexpr double kChar = 7.2;  // the width of a character of the body's monospace font
// The longest row is 118 * 7.2 = 849 px wide and ends at x = 865, inside the right margin at 884.
// A larger value here, or a wider character, has to keep that sum below the margin.
constexpr int kColumns = 118;  // a longer paragraph wraps

// Works on the UTF-8 bytes, not on characters: the bytes of a multi-byte character are 0x80 or
// more and pass through unchanged. Line breaks and other control characters below 0x20 are
// dropped, tab excepted, since XML 1.0 forbids most of them. The single quote is not escaped, so
// attribute values built with this must stand in double quotes.
std::string Xml(const std::u16string& s) {
  std::string out;
  for (char c : jvxwin::Utf16ToUtf8(s)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // The cast matters where char is signed: a byte such as 0xC3 would be negative, compare
        // below 0x20 and be lost.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
          out += c;
        }
    }
  }
  return out;
}

// Calls the getter handed in as a member pointer and copies its result out before the CComBSTR
// frees the string. A failed call and a null BSTR, which is a valid empty string, both give an
// empty result.
std::u16string Field(CAppointment* p, HRESULT (STDMETHODCALLTYPE CAppointment::*fn)(BSTR*)) {
  jvxwin::CComBSTR b;
  if (FAILED((p->*fn)(&b)) || !b) {
    return u"";
  }
  return std::u16string(static_cast<const char16_t*>(b), b.Length());
}

std::u16string Date(DATE dt) {
  SYSTEMTIME st{};
  // The conversion returns 0 for a date out of its range; a question mark then stands in the
  // picture instead of a made-up date.
  if (!VariantTimeToSystemTime(dt, &st)) {
    return u"?";
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour,
                st.wMinute);
  return jvxwin::Utf8ToUtf16(buf);
}

// Where a text position stands: its display row and column.
struct Place {
  int nRow = 0;
  int nColumn = 0;
};

// Gives a place to every position from 0 to text.size() inclusive, so the end of the text, where a
// bookmark may stand, can be looked up too. The result is never empty: an empty text yields the
// single place row 0, column 0. Rows never decrease along the text, so the last place holds the
// highest row.
std::vector<Place> Layout(const std::u16string& text) {
  std::vector<Place> places(text.size() + 1);
  int row = 0, col = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    // The wrap is tested before the place is stored, so no stored column reaches 118. In a
    // paragraph of 120 characters, index 117 lands on row 0, column 117, and index 118 on row 1,
    // column 0.
    if (col >= kColumns) {
      ++row;
      col = 0;
    }
    places[i] = {row, col};
    if (i < text.size()) {
      // The '\r' keeps the place at the end of its own row; just the positions after it move to
      // the next one.
      if (text[i] == u'\r') {
        ++row;
        col = 0;
      } else {
        ++col;
      }
    }
  }
  return places;
}

// A ribbon drawn as the mail client shows its XML: a group's label above its controls; a split
// button as its inner button (label and image) with a drop-down arrow, the menu inside it being
// that drop-down; a menu or gallery with its own label and an arrow; the entries of a drop-down
// listed open below it. A control without a label of its own shows none.
class CRibbonDrawing {
 public:
  explicit CRibbonDrawing(const std::vector<RibbonState>& vecRibbon) : m_vec(vecRibbon) {}

  // From y on; y ends below the last row.
  std::string Draw(int& y) {
    y += 4;
    // Top-level controls outside a group are held back and drawn together in one last Row call,
    // below the groups, whatever their position in the vector.
    std::vector<const RibbonState*> loose;
    for (const RibbonState& s : m_vec) {
      if (!s.control.strParent.empty()) {
        continue;
      }
      if (s.control.strKind != "group") {
        loose.push_back(&s);
        continue;
      }
      // The label of a hidden group is still drawn, in grey. Its controls then fail Shown through
      // their parent, so Row leaves just empty markers for them.
      if (!s.control.strLabel.empty()) {
        m_body += "<text class=\"group\" data-id=\"" + Xml(s.control.strId) + "\" x=\"" +
                  std::to_string(kMargin) + "\" y=\"" + std::to_string(y + 12) +
                  "\" font-size=\"11\" font-weight=\"bold\" fill=\"" +
                  (Shown(s) ? "#506080" : "#a0a0a0") + "\">" + Xml(s.control.strLabel) +
                  "</text>\n";
        y += 18;
      }
      Row(Children(s.control.strId), y);
    }
    Row(loose, y);
    return m_body;
  }

 private:
  static constexpr int kCharWidth = 7;
  // Both heights are built around the 16 px image: Row puts it 4 px below the top of a control and
  // 2 px below the top of an entry, which centres it in 24 and 20 px. Changing a height means
  // changing those offsets and the text baselines too.
  static constexpr int kFace = 24;   // the height of a control on the ribbon
  static constexpr int kEntry = 20;  // the height of a drop-down entry
  static constexpr int kIndent = 12;

  const RibbonState* Find(const std::u16string& strId) const {
    for (const RibbonState& s : m_vec) {
      if (s.control.strId == strId) {
        return &s;
      }
    }
    return nullptr;
  }
  // Direct children only, in the order of the vector, which is thus the order on the picture. The
  // pointers lead into that vector.
  std::vector<const RibbonState*> Children(const std::u16string& strId) const {
    std::vector<const RibbonState*> out;
    for (const RibbonState& s : m_vec) {
      if (s.control.strParent == strId) {
        out.push_back(&s);
      }
    }
    return out;
  }
  // Visible itself and in everything it stands in.
  bool Shown(const RibbonState& s) const {
    // Walks from the control up through its parents and stops at the first hidden one. A parent id
    // that no control has ends the walk as visible. The parent links must not form a loop, or the
    // walk would not end.
    for (const RibbonState* p = &s; p; p = Find(p->control.strParent)) {
      if (!p->bVisible) {
        return false;
      }
      if (p->control.strParent.empty()) {
        break;
      }
    }
    return true;
  }
  static bool IsButton(const RibbonState* p) {
    return p->control.strKind == "button" || p->control.strKind == "toggleButton";
  }

  struct Entry {
    const RibbonState* pState;
    int nDepth;
  };
  // The entries of a drop-down, nested menus indented under their own entry.
  void Entries(const std::u16string& strId, int nDepth, std::vector<Entry>& out) const {
    // Each entry comes before the ones nested in it. A menu with button A and submenu B that holds
    // C gives A at depth 0, B at depth 0 and C at depth 1. Anything that is not a button is
    // searched for children.
    for (const RibbonState* p : Children(strId)) {
      out.push_back({p, nDepth});
      if (!IsButton(p)) {
        Entries(p->control.strId, nDepth + 1, out);
      }
    }
  }

  // The 16 is 8 px of padding on each side, the 20 an image with a 4 px gap, the 14 the room for
  // the arrow. A label of 5 characters with image and arrow needs 16 + 20 + 35 + 14 = 85 px. The
  // text width is an estimate of 7 px a character, as nothing here measures the sans-serif font.
  static int Width(const std::u16string& strLabel, bool bImage, bool bArrow) {
    return 16 + (bImage ? 20 : 0) + static_cast<int>(strLabel.size()) * kCharWidth +
           (bArrow ? 14 : 0);
  }

  // A control's image in 16 x 16: its pixels, each image's once per picture; a plain mark when
  // they are not known.
  std::string Image(int x, int y, const RibbonState& state) {
    SIZE size{0, 0};
    if (!state.pImage || !jvxwin::PngSize(*state.pImage, &size)) {
      return "<rect class=\"image\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
             "\" width=\"16\" height=\"16\" rx=\"2\" fill=\"#6a8fc8\"/>";
    }
    std::string out;
    auto found = m_mapImages.find(*state.pImage);
    // The first use of an image writes its definition in front of the element that refers to it;
    // later uses with the same bytes write the reference alone. The id comes from the map's size
    // before the insertion, so the ids run ribbon-image1, ribbon-image2 and so on, without
    // repeats.
    if (found == m_mapImages.end()) {
      const std::string strId = "ribbon-image" + std::to_string(m_mapImages.size() + 1);
      found = m_mapImages.emplace(*state.pImage, strId).first;
      out += "<defs><image id=\"" + strId + "\" width=\"" + std::to_string(size.cx) +
             "\" height=\"" + std::to_string(size.cy) + "\" href=\"data:image/png;base64," +
             jvxwin::Base64(*state.pImage) + "\"/></defs>";
    }
    // The viewBox has the image's own size, so a 32 x 32 image is scaled down to 16 x 16. With
    // preserveAspectRatio off, an image that is not square is stretched to fill the box.
    return out + "<svg class=\"image\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
           "\" width=\"16\" height=\"16\" viewBox=\"0 0 " + std::to_string(size.cx) + " " +
           std::to_string(size.cy) + "\" preserveAspectRatio=\"none\"><use href=\"#" +
           found->second + "\"/></svg>";
  }

  // Places controls from left to right and wraps at the right margin. On return y is below the
  // tallest control or open drop-down of the last line, or unchanged when nothing was drawn.
  void Row(const std::vector<const RibbonState*>& controls, int& y) {
    int x = kMargin;
    int nRowHeight = 0;
    for (const RibbonState* pControl : controls) {
      // What the control shows on the ribbon and what its drop-down holds.
      const RibbonState* pFace = pControl;
      bool bShown = Shown(*pControl);
      bool bArrow = false;
      std::vector<Entry> entries;
      const std::string& kind = pControl->control.strKind;
      if (kind == "splitButton") {
        bArrow = true;
        const RibbonState* pInner = nullptr;
        for (const RibbonState* p : Children(pControl->control.strId)) {
          // The first button or toggle button inside becomes the face; any further one is passed
          // over. Menus add their entries at depth 0, without an entry for the menu itself.
          if (!pInner && IsButton(p)) {
            pInner = p;
          } else if (p->control.strKind == "menu") {
            Entries(p->control.strId, 0, entries);
          }
        }
        if (pInner) {
          pFace = pInner;
          // Shown has checked the split button and its parents, but not the inner button. As that
          // button supplies the face, hiding it hides the whole control.
          bShown = bShown && pInner->bVisible;
        }
      } else if (kind == "menu" || kind == "gallery") {
        bArrow = true;
        Entries(pControl->control.strId, 0, entries);
      }
      if (!bShown) {
        // A hidden control is not drawn and takes no room; the picture still names it.
        m_body += "<g class=\"control\" data-id=\"" + Xml(pControl->control.strId) +
                  "\" data-visible=\"0\"/>\n";
        continue;
      }
      // Hidden entries of a drop-down are left out of it the same way.
      std::vector<std::u16string> vecHidden;
      // The predicate also records the ids it rejects, which works because remove_if calls it
      // exactly once for each element. The entries of a hidden submenu go too, since Shown looks
      // at their parents.
      entries.erase(std::remove_if(entries.begin(), entries.end(),
                                   [&](const Entry& e) {
                                     if (Shown(*e.pState)) {
                                       return false;
                                     }
                                     vecHidden.push_back(e.pState->control.strId);
                                     return true;
                                   }),
                    entries.end());
      const std::u16string& label = pFace->control.strLabel;
      const bool bImage = pFace->bImage;
      const int nFace = std::max(28, Width(label, bImage, bArrow));
      // Starting from the face's width keeps the list at least as wide as the control above it; a
      // longer or deeper indented entry widens it.
      int nList = nFace;
      for (const Entry& e : entries) {
        nList = std::max(
            nList, e.nDepth * kIndent + Width(e.pState->control.strLabel, e.pState->bImage, false));
      }
      const int nColumn = std::max(nFace, nList);
      // The first control of a line is never wrapped, even when it is too wide, as a new line
      // would give it no more room. A wrap moves y down by the tallest control so far, so an open
      // drop-down is not drawn over.
      if (x > kMargin && x + nColumn > kWidth - kMargin) {
        x = kMargin;
        y += nRowHeight + 6;
        nRowHeight = 0;
      }
      m_body += "<g class=\"control\" data-id=\"" + Xml(pControl->control.strId) +
                "\" data-visible=\"1\"><rect x=\"" + std::to_string(x) + "\" y=\"" +
                std::to_string(y) + "\" width=\"" + std::to_string(nFace) + "\" height=\"" +
                std::to_string(kFace) + "\" rx=\"3\" fill=\"#e8eef8\" stroke=\"#8aa0c0\"/>";
      int xText = x + 8;
      if (bImage) {
        m_body += Image(xText, y + 4, *pFace);
        xText += 20;
      }
      if (!label.empty()) {
        m_body += "<text x=\"" + std::to_string(xText) + "\" y=\"" + std::to_string(y + 16) +
                  "\" font-size=\"12\" fill=\"#203050\">" + Xml(label) + "</text>";
      }
      if (bArrow) {
        // The arrow is 8 px wide and starts 14 px before the right edge, which leaves 6 px after
        // it, within the room Width set aside.
        const int ax = x + nFace - 14;
        m_body += "<path class=\"arrow\" d=\"M" + std::to_string(ax) + " " +
                  std::to_string(y + 10) + " h8 l-4 5 z\" fill=\"#405070\"/>";
      }
      m_body += "</g>\n";
      for (const std::u16string& strHidden : vecHidden) {
        m_body += "<g class=\"entry\" data-id=\"" + Xml(strHidden) + "\" data-visible=\"0\"/>\n";
      }
      int nHeight = kFace;
      if (!entries.empty()) {
        const int top = y + kFace + 2;
        m_body += "<g class=\"dropdown\" data-id=\"" + Xml(pControl->control.strId) +
                  "\"><rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(top) +
                  "\" width=\"" + std::to_string(nList) + "\" height=\"" +
                  std::to_string(static_cast<int>(entries.size()) * kEntry + 4) +
                  "\" fill=\"#ffffff\" stroke=\"#b0b8c8\"/>";
        int ey = top + 2;
        for (const Entry& e : entries) {
          m_body += "<g class=\"entry\" data-id=\"" + Xml(e.pState->control.strId) +
                    "\" data-visible=\"1\">";
          int ex = x + 8 + e.nDepth * kIndent;
          if (e.pState->bImage) {
            m_body += Image(ex, ey + 2, *e.pState);
            ex += 20;
          }
          if (!e.pState->control.strLabel.empty()) {
            m_body += "<text x=\"" + std::to_string(ex) + "\" y=\"" + std::to_string(ey + 14) +
                      "\" font-size=\"12\" fill=\"#203050\">" + Xml(e.pState->control.strLabel) +
                      "</text>";
          }
          m_body += "</g>";
          ey += kEntry;
        }
        m_body += "</g>\n";
        // Must agree with the drop-down's rectangle: with 3 entries that starts 26 px below y and
        // is 64 px high, so it ends at 90, the same as 24 + 2 + 60 + 4 here.
        nHeight = kFace + 2 + static_cast<int>(entries.size()) * kEntry + 4;
      }
      nRowHeight = std::max(nRowHeight, nHeight);
      x += nColumn + 8;
    }
    // A row with hidden controls alone has no height and leaves no gap.
    if (nRowHeight > 0) {
      y += nRowHeight + 6;
    }
  }

  // A reference, not a copy: the vector has to outlive the drawing and stay unchanged while it
  // runs, because the children and entries are pointers into it.
  const std::vector<RibbonState>& m_vec;
  // Collects the markup over the whole of Draw and is not cleared, so an object serves for one
  // picture.
  std::string m_body;
  std::map<std::string, std::string> m_mapImages;  // a PNG's bytes, its id in the picture
};

std::string RibbonSvg(const std::vector<RibbonState>& vecRibbon, int& y) {
  return CRibbonDrawing(vecRibbon).Draw(y);
}

// The body goes in as it stands, so callers must have escaped its text. The background rectangle
// comes first because SVG paints in document order.
std::string Document(int height, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
         "width=\"" +
         std::to_string(kWidth) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
         std::to_string(kWidth) + " " + std::to_string(height) +
         "\" font-family=\"sans-serif\">\n<rect width=\"100%\" height=\"100%\" "
         "fill=\"#f7f7f7\"/>\n" +
         body + "</svg>\n";
}

// Writes through a temporary file and a rename.
bool WriteSvg(const std::string& path, const std::string& svg) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    f << svg;
    // A failed open or write leaves the stream in a failed state, so this one test covers opening,
    // writing and flushing. The inner scope closes the file before the rename, and on failure the
    // file at the final path is left as it was.
    if (!f.flush()) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Builds the picture from top to bottom: ribbon, fields, body. With an empty ribbon the first
// field's baseline is at 16 + 4 + 18 = 38; a mail's two fields then bring the body's top to 38 +
// 40 + 8 = 86.
std::string InspectorPictureSvg(CAppointment* pItem, const std::vector<RibbonState>& vecRibbon) {
  const std::u16string& text = pItem->Doc().Text();
  const std::vector<Place> places = Layout(text);
  const std::vector<BookmarkData> marks = pItem->Doc().BookmarksWithin(0, pItem->Doc().Length());
  // Zero is itself a valid DATE, 1899-12-30 00:00, so the values are defined even if a getter
  // writes nothing; the results of the two calls are not checked.
  DATE start = 0, end = 0;
  pItem->get_Start(&start);
  pItem->get_End(&end);

  int y = kMargin;
  std::string body = RibbonSvg(vecRibbon, y);
  y += 18;
  // The fields.
  std::vector<std::pair<const char*, std::u16string>> fields = {
      {"Subject", Field(pItem, &CAppointment::get_Subject)},
  };
  if (pItem->m_data.bMail) {
    fields.emplace_back("Received", Date(start));
  } else {
    fields.emplace_back("Start", Date(start));
    fields.emplace_back("End", Date(end));
    fields.emplace_back("Location", Field(pItem, &CAppointment::get_Location));
    std::u16string strAttendees;
    for (const auto& r : pItem->m_data.vecRecipients) {
      // Recipients read as "Name <address>", parted by semicolons; without an address the angle
      // brackets are left out. The brackets are escaped later with the rest of the value.
      strAttendees += (strAttendees.empty() ? u"" : u"; ") + r.strName +
                      (r.strAddress.empty() ? u"" : u" <" + r.strAddress + u">");
    }
    fields.emplace_back("Attendees", strAttendees);
  }
  for (const auto& [szName, value] : fields) {
    body += "<text x=\"" + std::to_string(kMargin) + "\" y=\"" + std::to_string(y) +
            "\" font-size=\"13\" font-weight=\"bold\">" + szName + "</text><text x=\"" +
            std::to_string(kMargin + 80) + "\" y=\"" + std::to_string(y) +
            "\" font-size=\"13\" class=\"field\">" + Xml(value) + "</text>\n";
    y += 20;
  }
  y += 8;
  const int nBodyTop = y;
  // An empty body still gets one row, and a text that ends in '\r' gets an empty last row, where a
  // bookmark at the end can stand.
  const int nRows = places.back().nRow + 1;
  body += "<rect x=\"" + std::to_string(kMargin - 4) + "\" y=\"" + std::to_string(nBodyTop - 4) +
          "\" width=\"" + std::to_string(kWidth - 2 * kMargin + 8) + "\" height=\"" +
          std::to_string(nRows * kLine + 8) + "\" fill=\"#ffffff\" stroke=\"#c0c0c0\"/>\n";
  // The bookmarks: a span outlined once, a collapsed one as a bar; the name stands above where
  // it starts.
  auto xAt = [](int col) { return kMargin + static_cast<int>(col * kChar); };
  for (const BookmarkData& bm : marks) {
    // The clamp keeps the lookup inside the table when a bookmark reaches beyond the text, while
    // data-start and data-end below still give the bookmark's own values.
    const Place a =
        places[static_cast<size_t>(std::clamp(bm.nStart, 0, static_cast<int32_t>(text.size())))];
    const Place b =
        places[static_cast<size_t>(std::clamp(bm.nEnd, 0, static_cast<int32_t>(text.size())))];
    body += "<g class=\"bookmark\" data-name=\"" + Xml(bm.strName) + "\" data-start=\"" +
            std::to_string(bm.nStart) + "\" data-end=\"" + std::to_string(bm.nEnd) + "\">";
    if (bm.nStart == bm.nEnd) {
      const int top = nBodyTop + a.nRow * kLine;
      body += "<line x1=\"" + std::to_string(xAt(a.nColumn)) + "\" y1=\"" + std::to_string(top) +
              "\" x2=\"" + std::to_string(xAt(a.nColumn)) + "\" y2=\"" +
              std::to_string(top + kLine) + "\" stroke=\"#c03030\" stroke-width=\"2\"/>";
    } else {
      // One outline around the span: on one row from its start to its end, over several rows
      // the whole width of the rows it covers.
      const bool bOneRow = a.nRow == b.nRow;
      const int c0 = bOneRow ? a.nColumn : 0;
      const int c1 = bOneRow ? b.nColumn : kColumns;
      // A span from column 5 to column 9 runs from x = 52 to x = 80; with 2 px added on each side
      // the outline starts at 50 and is 32 px wide. From row 1 to row 3 it is 3 * 28 = 84 px high.
      body += "<rect x=\"" + std::to_string(xAt(c0) - kOutlineOut) + "\" y=\"" +
              std::to_string(nBodyTop + a.nRow * kLine) + "\" width=\"" +
              std::to_string(std::max(2, xAt(c1) - xAt(c0)) + 2 * kOutlineOut) + "\" height=\"" +
              std::to_string((b.nRow - a.nRow + 1) * kLine) +
              "\" fill=\"none\" stroke=\"#3060c0\" stroke-dasharray=\"4 2\"/>";
    }
    body += "<text x=\"" +
            std::to_string(xAt(a.nColumn) + (bm.nStart == bm.nEnd ? kNameAfterBar : 0)) +
            "\" y=\"" + std::to_string(nBodyTop + a.nRow * kLine + kNameBaseline) +
            "\" font-size=\"9\" fill=\"#c03030\">" + Xml(bm.strName) + "</text></g>\n";
  }
  // The body's rows.
  std::vector<std::u16string> rows(static_cast<size_t>(nRows));
  // Uses the same places as the bookmarks, so text and outlines wrap at the same characters. The
  // '\r' is left out because the change of row already shows it.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r') {
      rows[static_cast<size_t>(places[i].nRow)] += text[i];
    }
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    // Without xml:space a viewer would collapse runs of spaces, and the characters after them
    // would slip out of their columns. The rows come after the bookmarks, so the text is painted
    // over the outlines.
    body += "<text class=\"body\" x=\"" + std::to_string(kMargin) + "\" y=\"" +
            std::to_string(nBodyTop + static_cast<int>(r) * kLine + kBodyBaseline) +
            "\" font-family=\"monospace\" font-size=\"12\" xml:space=\"preserve\">" + Xml(rows[r]) +
            "</text>\n";
  }
  return Document(nBodyTop + nRows * kLine + kMargin, body);
}

// A given strFile is used as it is and strId is then ignored; otherwise strId names the file, so a
// second picture with the same id replaces the first. The path is reported only after a successful
// write, and pPath may be null.
bool SaveInspectorPicture(CAppointment* pItem,
                          const std::vector<RibbonState>& vecRibbon,
                          const std::string& strId,
                          const std::string& strFile,
                          std::string* pPath) {
  const std::string path =
      strFile.empty() ? jvxwin::PrefixPath("run/pictures", true) + "/inspector-" + strId + ".svg"
                      : strFile;
  if (!WriteSvg(path, InspectorPictureSvg(pItem, vecRibbon))) {
    return false;
  }
  if (pPath) {
    *pPath = path;
  }
  return true;
}

std::string ExplorerPictureSvg(CCore& core,
                               CExplorer* pExplorer,
                               const std::vector<RibbonState>& vecRibbon) {
  int y = kMargin;
  std::string body = RibbonSvg(vecRibbon, y);
  y += 18;
  // Without an explorer, or with one that has no folder, the calendar is shown. The same name
  // serves as the heading and to fetch the items, so the two cannot differ.
  const std::string strFolder = pExplorer && pExplorer->m_spFolder
                                    ? pExplorer->m_spFolder->m_strName
                                    : std::string("Calendar");
  body += "<text x=\"" + std::to_string(kMargin) + "\" y=\"" + std::to_string(y) +
          "\" font-size=\"15\" font-weight=\"bold\" class=\"folder\">" +
          Xml(jvxwin::Utf8ToUtf16(strFolder)) + "</text>\n";
  y += 24;
  // A selection counts only when its end is after its start; otherwise the bar is left out and the
  // list moves up by 28 px.
  if (core.m_nSlotEnd > core.m_nSlotStart) {
    const std::u16string slot = Date(UnixToDate(UtcToZone(core.m_nSlotStart, std::u16string()))) +
                                u" - " +
                                Date(UnixToDate(UtcToZone(core.m_nSlotEnd, std::u16string())));
    body += "<rect x=\"" + std::to_string(kMargin - 4) + "\" y=\"" + std::to_string(y - 15) +
            "\" width=\"" + std::to_string(kWidth - 2 * kMargin + 8) +
            "\" height=\"22\" fill=\"#dde8f8\" stroke=\"#3060c0\"/><text x=\"" +
            std::to_string(kMargin) + "\" y=\"" + std::to_string(y) +
            "\" font-size=\"13\" class=\"slot\">Selected: " + Xml(slot) + "</text>\n";
    y += 28;
  }
  for (CComObject<CAppointment>* p : core.ItemsIn(strFolder)) {
    DATE start = 0, end = 0;
    p->get_Start(&start);
    p->get_End(&end);
    // A mail shows one date, an appointment its start and end. The row is joined as plain UTF-16
    // and escaped once as a whole when it is written below.
    std::u16string row = (p->m_data.bMail ? Date(start) : Date(start) + u" - " + Date(end)) +
                         u"  " + p->m_data.strSubject;
    if (!p->m_data.strLocation.empty()) {
      row += u"  @ " + p->m_data.strLocation;
    }
    body += "<text x=\"" + std::to_string(kMargin) + "\" y=\"" + std::to_string(y) +
            "\" font-size=\"12\" class=\"item\" data-id=\"" + std::to_string(p->m_data.nId) +
            "\">" + Xml(row) + "</text>\n";
    y += 20;
  }
  return Document(y + kMargin, body);
}

// The default name is fixed, so each save without strFile replaces the picture before it. As with
// the inspector, the path is set only on success.
bool SaveExplorerPicture(CCore& core,
                         CExplorer* pExplorer,
                         const std::vector<RibbonState>& vecRibbon,
                         const std::string& strFile,
                         std::string* pPath) {
  const std::string path =
      strFile.empty() ? jvxwin::PrefixPath("run/pictures", true) + "/explorer.svg" : strFile;
  if (!WriteSvg(path, ExplorerPictureSvg(core, pExplorer, vecRibbon))) {
    return false;
  }
  if (pPath) {
    *pPath = path;
  }
  return true;
}

}  // namespace mailclient
