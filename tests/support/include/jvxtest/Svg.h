#pragma once
// A window's SVG picture read back as a viewer reads it (tinyxml2), so that tests assert what a
// person sees: each element with the presentation it inherits and where its coordinates start.

#include <map>
#include <string>
#include <vector>

namespace jvxtest {

// A rectangle in the picture's coordinates.
struct SvgBox {
  double fX = 0;
  double fY = 0;
  double fWidth = 0;
  double fHeight = 0;
};

struct SvgElement {
  std::string strTag;
  // Its own attributes, and the inherited ones it does not set itself: font-family, font-size,
  // font-weight, fill, xml:space.
  std::map<std::string, std::string> mapAttributes;
  // Where its coordinates start in the picture: the x and y of the nested <svg> elements around
  // it and their translate() transforms.
  double fOriginX = 0;
  double fOriginY = 0;
  std::string strText;  // its character data, blanks as the file holds them (entities read)
  // The classes of the elements around it and its own, outermost first ("titlebar closebox").
  std::vector<std::string> vecClasses;
  // The clip rectangles (<clipPath> of one rect) of the elements around it and its own,
  // outermost first: only what lies inside all of them shows.
  std::vector<SvgBox> vecClips;

  bool Has(const std::string& strName) const { return mapAttributes.count(strName) > 0; }
  std::string Attr(const std::string& strName) const;
  // An attribute as a number; fDefault when it is absent or no number.
  double Number(const std::string& strName, double fDefault = 0) const;
  // x, y (or x1, y1 ...) in the picture's coordinates.
  double PictureX(const std::string& strName = "x") const { return fOriginX + Number(strName); }
  double PictureY(const std::string& strName = "y") const { return fOriginY + Number(strName); }
  bool InClass(const std::string& strClass) const;
};

struct SvgPicture {
  bool bParsed = false;
  std::string strError;
  double fWidth = 0;
  double fHeight = 0;
  std::string strTitle;                 // the root's own <title>
  std::vector<SvgElement> vecElements;  // every element below the root, in document order

  // The elements of a tag, in order; of those inside an element of strClass when it is given.
  std::vector<const SvgElement*> All(const std::string& strTag,
                                     const std::string& strClass = std::string()) const;
  // The <text> elements whose text is strText.
  std::vector<const SvgElement*> Texts(const std::string& strText) const;
};

SvgPicture ParseSvg(const std::string& strSvg);
// The picture of a file (an empty, unparsed one when it cannot be read).
SvgPicture ReadSvg(const std::string& strPath);

}  // namespace jvxtest
