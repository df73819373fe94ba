#include "Picture.h"

#include <win/oleauto.h>
#include <win/prefix.h>
#include <win/utf.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "Addin.h"
#include "Engine.h"

namespace mailclient {
namespace {

constexpr int kWidth = 900;
constexpr int kMargin = 16;
constexpr int kLine = 24;      // a body line, with room for a bookmark name above its text
constexpr double kChar = 7.2;  // the width of a character of the body's monospace font
constexpr int kColumns = 118;  // a longer paragraph wraps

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
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
          out += c;
        }
    }
  }
  return out;
}

std::u16string Field(CAppointment* p, HRESULT (STDMETHODCALLTYPE CAppointment::*fn)(BSTR*)) {
  jvxwin::CComBSTR b;
  if (FAILED((p->*fn)(&b)) || !b) {
    return u"";
  }
  return std::u16string(static_cast<const char16_t*>(b), b.Length());
}

std::u16string Date(DATE dt) {
  SYSTEMTIME st{};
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

std::vector<Place> Layout(const std::u16string& text) {
  std::vector<Place> places(text.size() + 1);
  int row = 0, col = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (col >= kColumns) {
      ++row;
      col = 0;
    }
    places[i] = {row, col};
    if (i < text.size()) {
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

// The add-ins' controls of a ribbon as boxes from y on, greyed when hidden; y ends below them.
std::string RibbonSvg(const std::vector<RibbonState>& vecRibbon, int& y) {
  std::string body;
  int x = kMargin;
  y += 4;
  for (const RibbonState& s : vecRibbon) {
    const std::u16string label = s.control.strLabel.empty() ? s.control.strId : s.control.strLabel;
    const int w = static_cast<int>(label.size() * 7) + 16;
    body += "<g class=\"control\" data-id=\"" + Xml(s.control.strId) + "\" data-visible=\"" +
            (s.bVisible ? "1" : "0") + "\"><rect x=\"" + std::to_string(x) + "\" y=\"" +
            std::to_string(y) + "\" width=\"" + std::to_string(w) +
            "\" height=\"24\" rx=\"3\" fill=\"" + (s.bVisible ? "#e8eef8" : "#f4f4f4") +
            "\" stroke=\"#8aa0c0\"/><text x=\"" + std::to_string(x + 8) + "\" y=\"" +
            std::to_string(y + 16) + "\" font-size=\"12\" fill=\"" +
            (s.bVisible ? "#203050" : "#a0a0a0") + "\">" + Xml(label) + "</text></g>\n";
    x += w + 6;
    if (x > kWidth - 120) {
      x = kMargin;
      y += 30;
    }
  }
  return body;
}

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

std::string InspectorPictureSvg(CAppointment* pItem, const std::vector<RibbonState>& vecRibbon) {
  const std::u16string& text = pItem->Doc().Text();
  const std::vector<Place> places = Layout(text);
  const std::vector<BookmarkData> marks = pItem->Doc().BookmarksWithin(0, pItem->Doc().Length());
  DATE start = 0, end = 0;
  pItem->get_Start(&start);
  pItem->get_End(&end);

  int y = kMargin;
  std::string body = RibbonSvg(vecRibbon, y);
  y += 40;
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
  const int nRows = places.back().nRow + 1;
  body += "<rect x=\"" + std::to_string(kMargin - 4) + "\" y=\"" + std::to_string(nBodyTop - 4) +
          "\" width=\"" + std::to_string(kWidth - 2 * kMargin + 8) + "\" height=\"" +
          std::to_string(nRows * kLine + 8) + "\" fill=\"#ffffff\" stroke=\"#c0c0c0\"/>\n";
  // The bookmarks: a span outlined on each row it covers, a collapsed one as a bar; the name
  // stands above where it starts.
  auto xAt = [](int col) { return kMargin + static_cast<int>(col * kChar); };
  for (const BookmarkData& bm : marks) {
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
      for (int row = a.nRow; row <= b.nRow; ++row) {
        const int c0 = row == a.nRow ? a.nColumn : 0;
        const int c1 = row == b.nRow ? b.nColumn : kColumns;
        body += "<rect x=\"" + std::to_string(xAt(c0)) + "\" y=\"" +
                std::to_string(nBodyTop + row * kLine) + "\" width=\"" +
                std::to_string(std::max(2, xAt(c1) - xAt(c0))) + "\" height=\"" +
                std::to_string(kLine) +
                "\" fill=\"none\" stroke=\"#3060c0\" stroke-dasharray=\"4 2\"/>";
      }
    }
    body += "<text x=\"" + std::to_string(xAt(a.nColumn)) + "\" y=\"" +
            std::to_string(nBodyTop + a.nRow * kLine + 8) + "\" font-size=\"9\" fill=\"#c03030\">" +
            Xml(bm.strName) + "</text></g>\n";
  }
  // The body's rows.
  std::vector<std::u16string> rows(static_cast<size_t>(nRows));
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r') {
      rows[static_cast<size_t>(places[i].nRow)] += text[i];
    }
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    body += "<text class=\"body\" x=\"" + std::to_string(kMargin) + "\" y=\"" +
            std::to_string(nBodyTop + static_cast<int>(r) * kLine + 19) +
            "\" font-family=\"monospace\" font-size=\"12\" xml:space=\"preserve\">" + Xml(rows[r]) +
            "</text>\n";
  }
  return Document(nBodyTop + nRows * kLine + kMargin, body);
}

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
  y += 40;
  const std::string strFolder = pExplorer && pExplorer->m_spFolder
                                    ? pExplorer->m_spFolder->m_strName
                                    : std::string("Calendar");
  body += "<text x=\"" + std::to_string(kMargin) + "\" y=\"" + std::to_string(y) +
          "\" font-size=\"15\" font-weight=\"bold\" class=\"folder\">" +
          Xml(jvxwin::Utf8ToUtf16(strFolder)) + "</text>\n";
  y += 24;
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
