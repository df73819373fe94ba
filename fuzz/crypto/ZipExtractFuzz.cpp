// Zip extraction of outside archives into a scratch folder: nothing may land outside it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "jvxkit/JvxZip.h"

namespace fs = std::filesystem;

namespace {

std::u16string U16(const fs::path& p) {
  std::string s = p.string();
  return std::u16string(s.begin(), s.end());
}

// The scratch folder of this process, removed when the fuzzer exits.
struct CScratch {
  CScratch() : path(fs::temp_directory_path() / ("jvx-fuzz-zip-" + std::to_string(getpid()))) {
    fs::create_directories(path);
  }
  ~CScratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const CScratch scratch;
  const fs::path& base = scratch.path;
  const fs::path archive = base / "in.zip";
  const fs::path out = base / "out";
  {
    std::ofstream f(archive, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Jvx::zip::ExtractLimits_s limits;
  limits.cbMaxTotal = 256 << 10;
  limits.cMaxEntries = 64;
  Jvx::zip::Extract(U16(archive), U16(out), limits);
  // Only in.zip and out/ may exist beside each other: every entry stays below out/.
  for (const auto& entry : fs::directory_iterator(base)) {
    if (entry.path() != archive && entry.path() != out) {
      __builtin_trap();
    }
  }
  fs::remove_all(out);
  return 0;
}
