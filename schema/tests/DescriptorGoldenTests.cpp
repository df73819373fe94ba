// The whole shape of both units (every message, field and enumeration) against its golden copy:
// a change to any field of any message shows here as a diff.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "jvxtest/Golden.h"

namespace {

std::string ReadDescription() {
  std::ifstream in(SCHEMA_DESCRIPTION_FILE, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SchemaDescriptorGolden, BothUnitsKeepTheirShape) {
  const std::string text = ReadDescription();
  ASSERT_FALSE(text.empty()) << SCHEMA_DESCRIPTION_FILE;
  // Both units are there, the profile unit first (the main unit imports it).
  const size_t profile = text.find("file webapp_profile.proto proto3");
  const size_t main = text.find("file webapp_main.proto proto2");
  ASSERT_NE(profile, std::string::npos);
  ASSERT_NE(main, std::string::npos);
  EXPECT_LT(profile, main);
  EXPECT_TRUE(jvxtest::MatchesGolden(JVX_GOLDEN("schema_descriptors.txt"), text));
}

}  // namespace
