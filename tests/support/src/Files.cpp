/*
 * Reads and writes whole files as bytes and turns byte strings into hex text and back. A file that
 * cannot be opened or written and malformed hex are reported with ADD_FAILURE, so the calling test
 * carries on with what it gets.
 */
#include "jvxtest/Files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace jvxtest {

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    ADD_FAILURE() << "cannot write " << path;
  }
}

std::string HexBytes(const std::string& bytes) {
  std::string out;
  char buf[4];
  // Unsigned, because a negative char would be widened with its sign and 0xff would no longer
  // print as two digits.
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    if (!out.empty()) {
      out += ' ';
    }
    out += buf;
  }
  return out;
}

std::string FromHex(const std::string& hex) {
  std::string out;
  int nibbles = 0;
  unsigned value = 0;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') {
      v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    } else if (c == ' ' || c == '\n' || c == '\t') {
      continue;
    } else {
      ADD_FAILURE() << "bad hex character '" << c << "' in " << hex;
      return {};
    }
    // The high digit comes first: "4a" gives 4, then 4 * 16 + 10 = 74.
    value = value * 16 + static_cast<unsigned>(v);
    if (++nibbles == 2) {
      out += static_cast<char>(value);
      nibbles = 0;
      value = 0;
    }
  }
  // A digit without a partner is dropped: "abc" fails the test and returns the single byte ab.
  if (nibbles != 0) {
    ADD_FAILURE() << "odd number of hex digits in " << hex;
  }
  return out;
}

}  // namespace jvxtest
