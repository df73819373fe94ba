// Copies of an open file's bytes: the private copy in a folder of its own, on a disk with room and
// on a full one.

#include "common/CheckedCopy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "jvxtest/TempDir.h"

namespace {

namespace fs = std::filesystem;

class PrivateCopyTest : public jvxtest::PrefixTest {
 protected:
  void TearDown() override { unsetenv("JVX_FULL_DISK"); }
  // The package's bytes, opened for the copy.
  int OpenPackage() {
    const fs::path package = prefix() / "package.msi";
    std::ofstream(package, std::ios::binary) << "the package's checked bytes";
    return open(package.c_str(), O_RDONLY | O_CLOEXEC);
  }
  fs::path Temp() {
    const fs::path temp = prefix() / "temp";
    fs::create_directories(temp);
    return temp;
  }
};

TEST_F(PrivateCopyTest, HoldsTheOpenFilesBytesInAFolderOfItsOwn) {
  const int fd = OpenPackage();
  ASSERT_GE(fd, 0);
  const std::string strCopy = MakePrivateCopy(fd, Temp().string(), "package.msi");
  close(fd);
  ASSERT_FALSE(strCopy.empty());
  std::ifstream in(strCopy, std::ios::binary);
  EXPECT_EQ("the package's checked bytes", std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_EQ(fs::perms::owner_all,
            fs::status(fs::path(strCopy).parent_path()).permissions() & fs::perms::all);
  RemovePrivateCopy(strCopy);
  EXPECT_TRUE(fs::is_empty(Temp()));
}

// The temp folder's disk full: no copy, the disk is the cause, and nothing is left behind.
TEST_F(PrivateCopyTest, OnAFullDiskNothingIsMadeAndTheDiskIsTheCause) {
  const int fd = OpenPackage();
  ASSERT_GE(fd, 0);
  setenv("JVX_FULL_DISK", Temp().c_str(), 1);
  errno = 0;
  const std::string strCopy = MakePrivateCopy(fd, Temp().string(), "package.msi");
  const int nError = errno;
  close(fd);
  EXPECT_TRUE(strCopy.empty());
  EXPECT_EQ(ENOSPC, nError);
  EXPECT_TRUE(fs::is_empty(Temp()));
}

}  // namespace
