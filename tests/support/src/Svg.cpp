/*
 * Turns SVG text into a flat list of elements in document order, each with what it takes from its
 * ancestors: presentation attributes, origin, classes and clip boxes. ReadSvg loads a file and
 * hands its bytes to ParseSvg, which checks the root and starts the recursive Walk. Walk passes
 * the inherited context down by value or const reference, while the clip paths read so far and the
 * resulting picture are shared by the whole recursion. Failures are told in strError instead of
 * being thrown.
 */
#include "jvxtest/Svg.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace jvxtest {

namespace {

// The attributes Walk hands from parent to child; for other names an element has only what it
// states itself.
const char* const kInherited[] = {"font-family", "font-size", "font-weight", "fill", "xml:space"};

// The offset of a "translate(x, y)" transform; nothing for any other.
void AddTranslate(const char* szTransform, double& x, double& y) {
  if (!szTransform) {
    return;
  }
  const std::string s = szTransform;
  const size_t at = s.find("translate(");
  if (at == std::string::npos) {
    return;
  }
  // 10 is the length of "translate(", so p starts at the first number.
  const char* p = s.c_str() + at + 10;
  char* end = nullptr;
  x += std::strtod(p, &end);
  while (end && (*end == ',' || *end == ' ')) {
    ++end;
  }
  // In "translate(0,31)" the loop has stepped over the comma and 31 is added to y. In
  // "translate(5)" end stands on the bracket and y stays as it was.
  if (end && *end != ')') {
    y += std::strtod(end, nullptr);
  }
}

// The rectangle of a "url(#id)" reference among the clip paths read so far.
bool ClipOf(const char* szRef, const std::map<std::string, SvgBox>& paths, SvgBox* out) {
  const std::string s = szRef ? szRef : "";
  // A missing attribute has become an empty string, which fails the first test, so back() is not
  // called on it.
  if (s.rfind("url(#", 0) != 0 || s.back() != ')') {
    return false;
  }
  // Drops the five characters of "url(#" and the closing bracket: "url(#a)" has 7 characters, so
  // one is taken from offset 5, "a".
  auto it = paths.find(s.substr(5, s.size() - 6));
  if (it == paths.end()) {
    return false;
  }
  *out = it->second;
  return true;
}

// Goes depth first and lists a parent before its descendants. A clip path must come before the
// elements that name it, because paths fills up in document order.
void Walk(const tinyxml2::XMLElement* e,
          const std::map<std::string, std::string>& inherited,
          double ox,
          double oy,
          const std::vector<std::string>& classes,
          const std::vector<SvgBox>& clips,
          std::map<std::string, SvgBox>& paths,
          SvgPicture& out) {
  for (const auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
    if (std::string(c->Name()) == "clipPath") {
      // Not drawn: its rectangle clips the elements that name it, in their coordinates.
      const auto* r = c->FirstChildElement("rect");
      if (const char* szId = c->Attribute("id"); szId && r) {
        // Just the first rect child counts, and a later clipPath with the same id replaces the
        // earlier one.
        paths[szId] = SvgBox{r->DoubleAttribute("x", 0), r->DoubleAttribute("y", 0),
                             r->DoubleAttribute("width", 0), r->DoubleAttribute("height", 0)};
      }
      continue;
    }
    SvgElement el;
    el.strTag = c->Name();
    // This is the origin around the element; cx and cy below carry its own shift on to its
    // children.
    el.fOriginX = ox;
    el.fOriginY = oy;
    el.vecClasses = classes;
    el.vecClips = clips;
    for (const auto* a = c->FirstAttribute(); a; a = a->Next()) {
      el.mapAttributes[a->Name()] = a->Value();
    }
    // emplace keeps an existing key, so an element's own value wins over the inherited one. This
    // has to follow the loop over its own attributes.
    for (const auto& [k, v] : inherited) {
      el.mapAttributes.emplace(k, v);
    }
    if (const char* szClass = c->Attribute("class")) {
      el.vecClasses.emplace_back(szClass);
    }
    if (const char* szText = c->GetText()) {
      el.strText = szText;
    }
    // Built from the merged attributes, so a value also reaches grandchildren when the element
    // between them doesn't state it.
    std::map<std::string, std::string> next;
    for (const char* szName : kInherited) {
      if (el.Has(szName)) {
        next[szName] = el.Attr(szName);
      }
    }
    double cx = ox;
    double cy = oy;
    if (el.strTag == "svg") {
      cx += el.Number("x");
      cy += el.Number("y");
    }
    AddTranslate(c->Attribute("transform"), cx, cy);
    // The box is in the element's own coordinates, so it is moved by cx and cy after the
    // translation is added.
    if (SvgBox box; ClipOf(c->Attribute("clip-path"), paths, &box)) {
      el.vecClips.push_back(SvgBox{cx + box.fX, cy + box.fY, box.fWidth, box.fHeight});
    }
    // Copied before el is moved into the list, since the moved-from vectors can't be relied on
    // afterwards.
    const std::vector<std::string> inner = el.vecClasses;
    const std::vector<SvgBox> innerClips = el.vecClips;
    out.vecElements.push_back(std::move(el));
    Walk(c, next, cx, cy, inner, innerClips, paths, out);
  }
}

}  // namespace

std::string SvgElement::Attr(const std::string& strName) const {
  auto it = mapAttributes.find(strName);
  return it == mapAttributes.end() ? std::string() : it->second;
}

double SvgElement::Number(const std::string& strName, double fDefault) const {
  auto it = mapAttributes.find(strName);
  if (it == mapAttributes.end() || it->second.empty()) {
    return fDefault;
  }
  char* end = nullptr;
  const double f = std::strtod(it->second.c_str(), &end);
  // strtod leaves end at the start when it finds no number, which gives the default; "12px" gives
  // 12.
  return end == it->second.c_str() ? fDefault : f;
}

// vecClasses also holds the ancestors' classes, so this is true for elements nested inside one of
// that class.
bool SvgElement::InClass(const std::string& strClass) const {
  for (const std::string& c : vecClasses) {
    if (c == strClass) {
      return true;
    }
  }
  return false;
}

// An empty strClass takes every class. The pointers lead into vecElements, so the picture must
// outlive them and its list must not change.
std::vector<const SvgElement*> SvgPicture::All(const std::string& strTag,
                                               const std::string& strClass) const {
  std::vector<const SvgElement*> out;
  for (const SvgElement& e : vecElements) {
    if (e.strTag == strTag && (strClass.empty() || e.InClass(strClass))) {
      out.push_back(&e);
    }
  }
  return out;
}

std::vector<const SvgElement*> SvgPicture::Texts(const std::string& strText) const {
  std::vector<const SvgElement*> out;
  for (const SvgElement* e : All("text")) {
    if (e->strText == strText) {
      out.push_back(e);
    }
  }
  return out;
}

SvgPicture ParseSvg(const std::string& strSvg) {
  SvgPicture out;
  // Entities are decoded and white space is kept, so a text such as "account " keeps its last
  // space.
  tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (doc.Parse(strSvg.data(), strSvg.size()) != tinyxml2::XML_SUCCESS) {
    out.strError = doc.ErrorStr() ? doc.ErrorStr() : "not XML";
    return out;
  }
  const tinyxml2::XMLElement* root = doc.RootElement();
  if (!root || std::string(root->Name()) != "svg") {
    out.strError = "the root is not <svg>";
    return out;
  }
  out.bParsed = true;
  out.fWidth = root->DoubleAttribute("width", 0);
  out.fHeight = root->DoubleAttribute("height", 0);
  if (const auto* t = root->FirstChildElement("title"); t && t->GetText()) {
    out.strTitle = t->GetText();
  }
  std::map<std::string, std::string> inherited;
  // Walk visits only the children of what it is given, so the root's inheritable attributes are
  // gathered here.
  for (const char* szName : kInherited) {
    if (const char* v = root->Attribute(szName)) {
      inherited[szName] = v;
    }
  }
  std::map<std::string, SvgBox> paths;
  Walk(root, inherited, 0, 0, {}, {}, paths, out);
  return out;
}

SvgPicture ReadSvg(const std::string& strPath) {
  std::ifstream f(strPath, std::ios::binary);
  if (!f) {
    SvgPicture out;
    out.strError = strPath + " cannot be read";
    return out;
  }
  return ParseSvg(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
}

}  // namespace jvxtest
