#pragma once
// The wire form a message of type T writes after reading the given bytes (hex): what it keeps,
// orders and drops of them.

#include <schema/SchemaSamples.h>

#include <gtest/gtest.h>
#include <jvxtest/Files.h>

#include <string>

namespace schematest {

template <class T>
std::string Reparsed(const std::string& hex) {
  T m;
  EXPECT_TRUE(m.ParseFromString(jvxtest::FromHex(hex))) << hex;
  return jvxtest::schema::SerializeBytes(m);
}

}  // namespace schematest
