// The find record's times, and the undecorated names other programs look the search up by.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <jvxtest/TempDir.h>
#include <win/utf.h>

#include "jvxkit/JvxDir.h"

extern char** environ;

namespace {

int64_t UnixSeconds(const FILETIME& ft) {
  const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<int64_t>(ticks / 10000000u) - 11644473600LL;
}

TEST(DirRecordTest, EntriesCarryTheirCreationAccessAndWriteTimes) {
  jvxtest::TempDir dir("dirtimes");
  const std::string file = dir.str() + "/t.txt";
  // Taken before the file is made, with a second for the file system's coarser clock, so a
  // stall between making it and reading the clock does not matter.
  const int64_t before = time(nullptr) - 1;
  std::ofstream(file) << "t";
  // Last access 2001-09-09 01:46:40 UTC, last write 2017-07-14 02:40:00 UTC.
  const struct timespec times[2] = {{1000000000, 0}, {1500000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  JvxDir find{INVALID_HANDLE_VALUE, {}};
  bool bSeen = false;
  for (int ok = jvx_fs_find_first(&find, jvxwin::Utf8ToUtf16(dir.str()).c_str()); ok;
       ok = jvx_fs_find_next(&find)) {
    if (std::u16string(find.data.cFileName) != u"t.txt") {
      continue;
    }
    bSeen = true;
    EXPECT_EQ(UnixSeconds(find.data.ftLastAccessTime), 1000000000);
    EXPECT_EQ(UnixSeconds(find.data.ftLastWriteTime), 1500000000);
    // The birth time where the file system keeps one, else the last write.
    const int64_t birth = UnixSeconds(find.data.ftCreationTime);
    EXPECT_TRUE(birth == 1500000000 || (birth >= before && birth <= time(nullptr) + 1)) << birth;
    EXPECT_EQ(find.data.nFileSize, 1u);
  }
  jvx_fs_find_close(&find);
  EXPECT_TRUE(bSeen);
}

// The dynamic symbols the library defines, as nm lists them.
std::set<std::string> DefinedDynamicSymbols(const std::string& library, const std::string& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string nm = "nm";
  std::string dynamic = "-D";
  std::string defined = "--defined-only";
  std::string lib = library;
  char* argv[] = {nm.data(), dynamic.data(), defined.data(), lib.data(), nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawnp(&pid, "nm", &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::set<std::string> names;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) {
      names.insert(name);
    }
  }
  return names;
}

TEST(DirExportTest, SearchFunctionsAreExportedUndecorated) {
  jvxtest::TempDir dir("nm");
  const std::set<std::string> names =
      DefinedDynamicSymbols(std::string(JVX_OUT_DIR) + "/libjvxcore.so", dir.str() + "/nm.txt");
  ASSERT_FALSE(names.empty());
  for (const char* name : {"jvx_fs_find_first", "jvx_fs_search"}) {
    EXPECT_EQ(names.count(name), 1u) << name;
  }
}

}  // namespace
