#pragma once
// What the fuzz targets that need a desktop share: a fresh prefix folder for the process, named
// by JVX_PREFIX and removed at its end with its desktop's memory.

#include <stdlib.h>
#include <unistd.h>
#include <win/prefix.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzprefix {

inline void RemoveFolder();

// The folder, made on the first call in the temporary folder (TMPDIR). A target that cannot
// make it stops: run on the prefix it was started with, it would write into that desktop.
inline const std::string& Folder() {
  static const std::string strDir = [] {
    std::error_code ec;
    std::string strTemplate =
        (std::filesystem::temp_directory_path(ec) / "jvx-fuzz-XXXXXX").string();
    const char* szDir = ec ? nullptr : mkdtemp(strTemplate.data());
    if (!szDir || setenv("JVX_PREFIX", szDir, 1) != 0) {
      __builtin_trap();
    }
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
    jvxwin::RemoveDesktopsUnder(Folder());
  }
}

}  // namespace fuzzprefix
