#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace jvxtest {

// With $JVX_KEEP_PICTURES set, copies every window picture under ROOT (each "run/pictures"
// folder's files: SVGs and their layout reports) into $JVX_KEEP_PICTURES/<the running test>/,
// the folders above each "run/pictures" kept, for a person to look at once the folder is gone.
void KeepPictures(const std::filesystem::path& root);

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction; the
// pictures in it are kept first (KeepPictures).
class TempDir {
 public:
  explicit TempDir(const std::string& tag = "jvx");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::string str() const { return m_path.string(); }

 private:
  std::filesystem::path m_path;
};

// A stand-in desktop of its own: $JVX_PREFIX points at a fresh folder for the object's lifetime,
// then the old value comes back and the folder goes.
class TempPrefix {
 public:
  TempPrefix();
  ~TempPrefix();
  TempPrefix(const TempPrefix&) = delete;
  TempPrefix& operator=(const TempPrefix&) = delete;

  const std::filesystem::path& path() const { return m_dir.path(); }
  std::string str() const { return m_dir.str(); }

 private:
  TempDir m_dir;
  std::optional<std::string> m_strOld;
};

// Fixture for tests that touch prefix state: every test gets its own prefix.
class PrefixTest : public ::testing::Test {
 protected:
  const std::filesystem::path& prefix() const { return m_prefix.path(); }

 private:
  TempPrefix m_prefix;
};

}  // namespace jvxtest
