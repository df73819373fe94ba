/*
 * Gives tests folders of their own that vanish with the object, and a JVX_PREFIX that points at
 * such a folder. When a TempDir goes, it first saves its pictures if JVX_KEEP_PICTURES is set,
 * then removes the folder, then the desktops that belong to it. TempPrefix owns a TempDir and puts
 * the old variable back before that folder is removed. The environment is shared by the whole
 * process, so prefixes must end in the reverse order of their making.
 */
#include "jvxtest/TempDir.h"

#include "jvxtest/Cases.h"

#include <win/prefix.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace jvxtest {

namespace {
std::filesystem::path MakeTempFolder(const std::string& tag) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + tag + "-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  // mkdtemp writes the final name over the X's, so it needs a writable, terminated buffer.
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    throw std::runtime_error("mkdtemp failed for " + pattern);
  }
  return std::filesystem::path(buf.data());
}
}  // namespace

void KeepPictures(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  const char* szKeep = std::getenv("JVX_KEEP_PICTURES");
  if (!szKeep || !*szKeep) {
    return;
  }
  fs::path keep(szKeep);
  if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    keep /= SanitizeCaseName(std::string(info->test_suite_name()) + "." + info->name());
  }
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& file = it->path();
    if (!it->is_regular_file(ec) || file.parent_path().filename() != "pictures" ||
        file.parent_path().parent_path().filename() != "run") {
      continue;
    }
    // The folders above run/pictures, inside ROOT: a desktop of a road, say.
    const fs::path to =
        keep / file.parent_path().parent_path().parent_path().lexically_relative(root);
    // Separate from ec, which ends the walk: one failed copy doesn't stop the others.
    std::error_code ecCopy;
    fs::create_directories(to, ecCopy);
    fs::copy_file(file, to / file.filename(), fs::copy_options::overwrite_existing, ecCopy);
  }
}

TempDir::TempDir(const std::string& tag) : m_path(MakeTempFolder(tag)) {}

TempDir::~TempDir() {
  // Has to come before the removal, while the files still exist.
  KeepPictures(m_path);
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable so removal cannot fail.
  for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(m_path, ec);
  // The desktops of prefixes in the folder keep their memory off it: it goes with them.
  jvxwin::RemoveDesktopsUnder(m_path.string());
}

TempPrefix::TempPrefix() : m_dir("jvx-prefix") {
  if (const char* old = std::getenv("JVX_PREFIX")) {
    m_strOld = old;
  }
  setenv("JVX_PREFIX", m_dir.str().c_str(), 1);
}

TempPrefix::~TempPrefix() {
  // A variable that was unset is unset again, not left empty.
  if (m_strOld) {
    setenv("JVX_PREFIX", m_strOld->c_str(), 1);
  } else {
    unsetenv("JVX_PREFIX");
  }
}

}  // namespace jvxtest
