#pragma once
// What the fuzz targets that need a desktop share: a fresh prefix folder for the process, named
// by JVX_PREFIX and removed at its end.

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzprefix {

inline void RemoveFolder();

// The folder, made on the first call ("" when it could not be made).
inline const std::string& Folder() {
  static const std::string strDir = [] {
    char szTemplate[] = "/tmp/jvx-fuzz-XXXXXX";
    const char* szDir = mkdtemp(szTemplate);
    if (!szDir) {
      return std::string();
    }
    setenv("JVX_PREFIX", szDir, 1);
    return std::string(szDir);
  }();
  // Registered once the name is made, so that the removal runs before the name is destroyed.
  [[maybe_unused]] static const bool bRemovedAtExit =
      !strDir.empty() && std::atexit(RemoveFolder) == 0;
  return strDir;
}

// Also for a crash handler, which exits without the exit handlers.
inline void RemoveFolder() {
  if (!Folder().empty()) {
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
  }
}

}  // namespace fuzzprefix
