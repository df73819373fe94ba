// Jvx::CFileName: pieces of the name, the platform folders and module paths, the disk-space
// test and the whole-folder move; and the process-wide file-location policy.

#include "jvxkit/JvxFileName.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <win/fileapi.h>
#include <win/folders.h>
#include <win/module.h>
#include <win/utf.h>

#include "file/FileInternal.h"
#include "jvxkit/JvxFilePath.h"
#include "jvxkit/JvxFileSystemOP.h"
#include "jvxkit/JvxLogging.h"
#include "jvxkit/JvxPathString.h"
#include "path/PathInternal.h"

namespace Jvx {
namespace {

constexpr DWORD kPathUnits = 260;

bool IsSep(char16_t c) {
  return c == u'\\' || c == u'/';
}

// Built on first use, so code running during static initialisation can already ask for it.
// GetFileLocationPolicy hands out this very object: a reference taken earlier shows later changes.
FileLocationPolicy& Policy() {
  static FileLocationPolicy policy;
  return policy;
}

// Lets a platform call write into the name's own buffer and keeps what it answered; an answer
// of 0 or one that does not fit empties the name.
template <typename Call>
void FillFromPlatform(CStringT<char16_t>& name, size_t units, Call call) {
  name.clear();
  name.resize(units);
  const DWORD answered = call(name.GetBuffer(), kPathUnits);
  // On success these calls return the length without the NUL, at most 259; when the buffer is too
  // small they return the size they need, which exceeds 260. One comparison therefore separates
  // the two cases.
  if (answered == 0 || answered > kPathUnits) {
    name.clear();
    return;
  }
  name.resize(answered);
}

void CutAtNul(CStringT<char16_t>& name) {
  name.resize(std::char_traits<char16_t>::length(name.c_str()));
}

// The position of the last separator, or npos.
size_t LastSep(const CStringT<char16_t>& text) {
  return text.find_last_of(u"\\/");
}

}  // namespace

const FileLocationPolicy& GetFileLocationPolicy() {
  return Policy();
}

void SetFileLocationPolicy(const FileLocationPolicy& policy) {
  FileLocationPolicy& current = Policy();
  if (&current != &policy) {
    current = policy;
  }
}

CFileName::CFileName() = default;
CFileName::CFileName(const CFileName& other) = default;
CFileName::CFileName(CFileName&& other) noexcept : CStringT<char16_t>(std::move(other)) {
  // Gives the source a definite state, empty, whatever the base class move left in it.
  other.clear();
}
CFileName::~CFileName() = default;

CFileName& CFileName::operator=(const CFileName& other) {
  if (this != &other) {
    CStringT<char16_t>::operator=(other);
  }
  return *this;
}

CFileName& CFileName::operator=(CFileName&& other) noexcept {
  if (this != &other) {
    CStringT<char16_t>::operator=(std::move(other));
    other.clear();
  }
  return *this;
}

// Points into the name's own buffer and so lasts only until the name changes. After a trailing
// separator it is the empty string at the end, not null.
const char16_t* CFileName::GetName() const {
  const size_t s = LastSep(*this);
  return c_str() + (s == npos ? 0 : s + 1);
}

// Searches backwards and stops at a separator, so the dot in "a.b\c" is not taken. For "c.txt" the
// result is ".txt" or "txt"; without a dot it is the terminating NUL, never null.
const char16_t* CFileName::GetExt(int withDot) const {
  const char16_t* text = c_str();
  for (size_t i = GetLength(); i > 0; --i) {
    const char16_t c = text[i - 1];
    if (IsSep(c)) {
      break;
    }
    if (c == u'.') {
      return text + (withDot ? i - 1 : i);
    }
  }
  return text + GetLength();
}

// Ends at the first dot of the name, whereas GetExt starts from the last: "a\x.tar.gz" has the
// body "x" and the extension "gz".
CFnRangeT<char16_t> CFileName::GetBody() const {
  const char16_t* text = c_str();
  const size_t s = LastSep(*this);
  const size_t begin = s == npos ? 0 : s + 1;
  size_t end = find(u'.', begin);
  if (end == npos) {
    end = GetLength();
  }
  return {text + begin, text + end};
}

// A half-open range into the own buffer: "a\b.txt" gives "a" or "a\". Without a separator it is
// empty.
CFnRangeT<char16_t> CFileName::GetPath(int withSeparator) const {
  const char16_t* text = c_str();
  const size_t s = LastSep(*this);
  if (s == npos) {
    return {text, text};
  }
  return {text, text + s + (withSeparator ? 1 : 0)};
}

// Everything up to the last dot, folder included: "a\x.tar.gz" gives "a\x.tar". A dot ahead of the
// last separator belongs to a folder, so "a.b\c" comes back whole.
CFnRangeT<char16_t> CFileName::GetPathBody(int withDot) const {
  const char16_t* text = c_str();
  const size_t s = LastSep(*this);
  const size_t dot = rfind(u'.');
  if (dot == npos || (s != npos && dot < s)) {
    return {text, text + GetLength()};
  }
  return {text, text + dot + (withDot ? 1 : 0)};
}

void CFileName::MakeSlash() {
  JvxMakePathSlash(*this);
}

int CFileName::IsExists() const {
  return ::GetFileAttributesW(c_str()) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

int CFileName::SetCurrentDirectoryW() const {
  if (IsEmpty()) {
    return 0;
  }
  return ::chdir(jvxwin::NativePath(GetCData()).c_str()) == 0 ? 1 : 0;
}

void CFileName::GetCurrentDirectoryW() {
  clear();
  std::string buffer(4096, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // Only ERANGE, a buffer too small, is worth another try. Doubling from 4096 ends with a last
    // attempt at 2 MiB; after that, or on another error, the name stays empty.
    if (errno != ERANGE || buffer.size() > (1u << 20)) {
      return;
    }
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  const std::u16string cwd = jvxwin::Utf8ToUtf16(buffer);
  // The folder and its NUL must fit the 260 units a caller's buffer holds.
  if (cwd.empty() || cwd.size() >= kPathUnits) {
    return;
  }
  assign(cwd);
}

// The path must not point into this name's own text, which FillFromPlatform clears before it makes
// the call.
void CFileName::GetFullPathNameW(const char16_t* path) {
  FillFromPlatform(*this, kPathUnits + 1, [path](char16_t* buffer, DWORD size) {
    return ::GetFullPathNameW(path, size, buffer, nullptr);
  });
}

void CFileName::GetSystemDirectoryW() {
  FillFromPlatform(*this, kPathUnits + 1, [](char16_t* buffer, DWORD size) {
    return static_cast<DWORD>(::GetSystemDirectoryW(buffer, size));
  });
}

void CFileName::GetWindowsDirectoryW() {
  FillFromPlatform(*this, kPathUnits + 1, [](char16_t* buffer, DWORD size) {
    return static_cast<DWORD>(::GetWindowsDirectoryW(buffer, size));
  });
}

void CFileName::GetTempPathW() {
  FillFromPlatform(*this, kPathUnits + 1,
                   [](char16_t* buffer, DWORD size) { return ::GetTempPathW(size, buffer); });
}

void CFileName::GetModuleFileNameW(HMODULE module) {
  clear();
  resize(kPathUnits + 1);
  if (::GetModuleFileNameW(module, GetBuffer(), kPathUnits) == 0) {
    clear();
    return;
  }
  // The name still has its full buffer length; this shortens it to the text actually written.
  CutAtNul(*this);
}

void CFileName::GetExecutablePath() {
  char16_t buffer[kPathUnits] = {};
  ::GetModuleFileNameW(nullptr, buffer, kPathUnits);
  // A path that fills the buffer is ended here, and the zeroed array makes a failed call come out
  // as an empty name.
  buffer[kPathUnits - 1] = 0;
  Assign(buffer);
}

void CFileName::GetModuleFilePath(HMODULE module) {
  // With no module given and the policy flag set, the module containing GetFileLocationPolicy is
  // used instead of the executable. The lookup goes by that function's address and leaves the
  // reference count alone, so nothing has to be released. If it fails, the module stays null,
  // which means the executable.
  if (!module && GetFileLocationPolicy().useLibraryModule != 0) {
    HMODULE self = nullptr;
    if (::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&GetFileLocationPolicy), &self)) {
      module = self;
    }
  }
  GetModuleFileNameW(module);
  const size_t s = LastSep(*this);
  if (s == npos) {
    clear();
    return;
  }
  resize(s);
}

void CFileName::GetAppPubCertPath() {
  GetModuleFilePath(nullptr);
}

// Replaces the file name behind the module's folder: "C:\app\x.dll" with "y.dll" gives
// "C:\app\y.dll". Unlike GetModuleFilePath it does not consult the policy, so a null module is the
// executable. The name must not point into this object's own text.
void CFileName::GetSiblingModuleFileName(const char16_t* name, HMODULE module) {
  GetModuleFileNameW(module);
  const size_t s = LastSep(*this);
  if (s == npos) {
    clear();
  } else {
    resize(s + 1);
  }
  *this += name;
}

bool CFileName::HasEnoughDiskSpace(const CStringT<char16_t>& path, uint64_t bytes) {
  if (path.IsEmpty()) {
    return false;
  }
  // The containing folder is asked, so the file itself need not exist yet: "D:\a\b.bin" queries
  // "D:\a".
  const FilePath folder = FilePath(path).DirName();
  uint64_t freeToCaller = 0;
  uint64_t total = 0;
  uint64_t freeAll = 0;
  if (!VolumeSpace(folder.value().c_str(), freeToCaller, total, freeAll)) {
    // An unanswered query counts as enough room, so only a known shortage yields false.
    return true;
  }
  JVX_LOG(logging::LOG_INFO) << "[CFileName::HasEnoughDiskSpace] free space is" << freeToCaller
                             << "Free byte is " << freeAll << " ";
  return freeToCaller >= bytes;
}

// True only if the source is gone at the end. Empty or overlong paths and a missing source are
// refused before anything is touched.
bool CFileName::MoveFolder(const CStringT<char16_t>& source,
                           const CStringT<char16_t>& destination) {
  constexpr size_t kMaxListText = 510;
  if (source.GetLength() > kMaxListText || destination.GetLength() > kMaxListText ||
      source.IsEmpty() || destination.IsEmpty()) {
    return false;
  }
  if (!PathIsThere(source.c_str())) {
    return false;
  }
  // Into an existing folder the source goes under its own name; otherwise it takes the
  // destination's name.
  CStringT<char16_t> target(destination);
  if (JvxIsDirectory(destination) && !JvxIsSymlnk(destination)) {
    CStringT<char16_t> trimmed(source);
    // Without this, the last component of "C:\x\src\" would be empty and the target would be the
    // destination folder itself, not "src" inside it.
    JvxRemovePathSlash(trimmed);
    target = JoinFolderAndName(destination, LastPathComponent(trimmed));
  }
  const DWORD moved = MoveNoReplace(source.c_str(), target.c_str());
  if (moved == ERROR_NOT_SAME_DEVICE) {
    // Another volume: item by item. A folder's links stay behind (and the source with them),
    // so nothing is lost; the result then says that the move did not complete.
    if (JvxIsDirectory(source) && !JvxIsSymlnk(source)) {
      // No result is taken from this call; the existence test at the end decides whether the move
      // is reported as done.
      JvxMoveFile(source, target);
    } else if (CopyOneFile(source.c_str(), target.c_str(), false) == ERROR_SUCCESS) {
      // Deleted only after the copy succeeded, so a failed copy leaves the source in place.
      DeleteOneFile(source.c_str());
    }
  } else if (moved != ERROR_SUCCESS) {
    return false;
  }
  return !PathIsThere(source.c_str());
}

}  // namespace Jvx
