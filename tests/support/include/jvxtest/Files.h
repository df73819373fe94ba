#pragma once

#include <filesystem>
#include <string>

namespace jvxtest {

// Whole-file helpers for test fixtures; they fail the current test (not crash) on error.
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// Bytes as "61 62 0a" for readable failure messages and byte-exact expectations.
std::string HexBytes(const std::string& bytes);
std::string FromHex(const std::string& hex);

}  // namespace jvxtest
