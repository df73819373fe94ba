// The picture reader: what a viewer inherits and where it places each element.

#include <gtest/gtest.h>

#include "jvxtest/Svg.h"

namespace {

// One text sits in a nested svg and the other directly in the group, so the checks show both what
// is passed down and what must not leak to a sibling.
TEST(SvgReader, ElementsInheritTheirPresentationAndTheirOrigin) {
  const jvxtest::SvgPicture p = jvxtest::ParseSvg(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"200\" "
      "font-family=\"'Segoe UI', sans-serif\"><title>Box &amp; more</title>"
      "<g class=\"client\" transform=\"translate(0,31)\">"
      "<svg x=\"10\" y=\"20\" width=\"50\" height=\"50\"><text x=\"2\" y=\"13\" "
      "xml:space=\"preserve\" font-weight=\"700\">account </text></svg>"
      "<text x=\"5\" y=\"6\" font-family=\"'Arial', sans-serif\">to</text></g></svg>");
  ASSERT_TRUE(p.bParsed) << p.strError;
  EXPECT_EQ(300, p.fWidth);
  EXPECT_EQ(200, p.fHeight);
  EXPECT_EQ("Box & more", p.strTitle);
  const auto texts = p.All("text");
  ASSERT_EQ(2u, texts.size());
  EXPECT_EQ("account ", texts[0]->strText);
  EXPECT_EQ("'Segoe UI', sans-serif", texts[0]->Attr("font-family"));
  EXPECT_EQ("700", texts[0]->Attr("font-weight"));
  // 0 from the group, 10 from the nested svg and 2 of its own make 12; downwards, 31 + 20 + 13
  // make 64.
  EXPECT_EQ(12, texts[0]->PictureX());
  EXPECT_EQ(64, texts[0]->PictureY());
  EXPECT_TRUE(texts[0]->InClass("client"));
  EXPECT_EQ("'Arial', sans-serif", texts[1]->Attr("font-family"));
  EXPECT_FALSE(texts[1]->Has("font-weight"));
  // 31 + 6: the nested svg's shift ends with that element.
  EXPECT_EQ(37, texts[1]->PictureY());
  EXPECT_EQ(1u, p.Texts("to").size());
  // The first input isn't well-formed; the second is, but has the wrong root.
  EXPECT_FALSE(jvxtest::ParseSvg("<svg><text></svg>").bParsed);
  EXPECT_FALSE(jvxtest::ParseSvg("<html/>").bParsed);
}

}  // namespace
