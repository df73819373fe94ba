// The stand-in's one JSON reader: it never throws, refuses deep nesting and reads strictly when
// asked.

#include <gtest/gtest.h>
#include <win/json.h>

#include <string>

namespace {

// nArrays arrays one inside the other around the number 1: nArrays + 1 levels.
std::string ArraysAroundOne(size_t nArrays) {
  // For example, 2 gives "[[1]]", which is three levels deep.
  return std::string(nArrays, '[') + "1" + std::string(nArrays, ']');
}

}  // namespace

TEST(JsonReader, RefusesFiftyThousandLevelsWithoutThrowing) {
  std::string strObjects;
  for (int i = 0; i < 50000; ++i) {
    // Each round opens an array and an object inside it, so the text reaches 100000 levels. It is
    // never closed, yet must be refused without an exception.
    strObjects += "[{\"\":";
  }
  for (const jvxwin::JsonMode mode : {jvxwin::JsonMode::Default, jvxwin::JsonMode::Strict}) {
    for (const std::string& strText : {ArraysAroundOne(50000), strObjects}) {
      // The 7 marks the value as untouched: a failed parse must not overwrite what the caller
      // passed in.
      Json::Value root(7);
      std::string strErrors;
      EXPECT_NO_THROW(EXPECT_FALSE(jvxwin::ParseJson(strText, root, mode, &strErrors)));
      EXPECT_EQ(7, root.asInt());
      EXPECT_FALSE(strErrors.empty());
    }
    Json::Value root;
    // The number is a level too, so limit - 1 arrays reach the limit exactly and pass. One more
    // array is refused below.
    ASSERT_TRUE(jvxwin::ParseJson(ArraysAroundOne(jvxwin::kJsonDepthLimit - 1), root, mode));
    const Json::Value* pInner = &root;
    // Steps through all limit - 1 arrays, which leaves the pointer on the number.
    for (unsigned i = 0; i + 1 < jvxwin::kJsonDepthLimit; ++i) {
      ASSERT_TRUE(pInner->isArray());
      pInner = &(*pInner)[0];
    }
    EXPECT_EQ(1, pInner->asInt());
    Json::Value refused(7);
    EXPECT_FALSE(jvxwin::ParseJson(ArraysAroundOne(jvxwin::kJsonDepthLimit), refused, mode));
    EXPECT_EQ(7, refused.asInt());
  }
}

TEST(JsonReader, StrictModeRefusesWhatTheDefaultsLetThrough) {
  // In order: a comment, a trailing comma, text after the value, a repeated key and a bare number
  // at the top.
  for (const char* szText :
       {"{\"a\":1} // note", "{\"a\":1,}", "{\"a\":1} x", "{\"a\":1,\"a\":2}", "5"}) {
    Json::Value strict(7);
    EXPECT_FALSE(jvxwin::ParseJson(szText, strict, jvxwin::JsonMode::Strict)) << szText;
    EXPECT_EQ(7, strict.asInt()) << szText;
    Json::Value lenient;
    EXPECT_TRUE(jvxwin::ParseJson(szText, lenient)) << szText;
  }
  Json::Value root;
  ASSERT_TRUE(jvxwin::ParseJson(" {\"a\": [1, \"b\"]}\n", root, jvxwin::JsonMode::Strict));
  EXPECT_EQ("b", root["a"][1].asString());
  // These are broken for the default mode as well, so leniency has a lower bound.
  for (const char* szBroken : {"", "{", "{\"a\":}", "'a'"}) {
    Json::Value untouched(7);
    EXPECT_FALSE(jvxwin::ParseJson(szBroken, untouched)) << szBroken;
    EXPECT_EQ(7, untouched.asInt()) << szBroken;
  }
}
