/*
 * Reads a zip package whole into memory and turns the ways of writing a resource type or name into
 * one key form. Open walks the archive once, normalises both halves of each path and stores the
 * bytes under "TYPE/NAME". TypeKey and NameKey bring a caller's integer or text to the same form,
 * so Find and HasType are plain map lookups. Both sides must keep sharing these helpers, or stored
 * entries would no longer be found.
 */
#include "resource/Package.h"

#include <sys/stat.h>
#include <unzip.h>

#include <win/utf.h>

#include <cerrno>
#include <cstring>

namespace jvxwin::resource {

namespace {

// Types 3 and 14 share one name, so asking for either reaches the same entry. Null means the
// number has no name here.
const char* IntTypeName(WORD n) {
  switch (n) {
    case 1:
      return "CURSOR";
    case 2:
      return "BITMAP";
    case 3:
      return "ICON";  // the whole .ico file
    case 4:
      return "MENU";
    case 5:
      return "DIALOG";
    case 6:
      return "STRING";
    case 10:
      return "RCDATA";
    case 14:
      return "ICON";  // icon groups and their images are one .ico entry
    case 16:
      return "VERSION";
    case 23:
      return "HTML";
    default:
      return nullptr;
  }
}

// "#123" names the integer resource 123, as on Windows.
bool HashNumber(const std::string& s, WORD* pOut) {
  // At most five digits pass, so v cannot overflow before the range check: "#70000" is parsed,
  // then refused, and stays a plain text key.
  if (s.size() < 2 || s.size() > 6 || s[0] != '#') {
    return false;
  }
  unsigned v = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') {
      return false;
    }
    v = v * 10 + static_cast<unsigned>(s[i] - '0');
  }
  if (v > 0xFFFF) {
    return false;
  }
  *pOut = static_cast<WORD>(v);
  return true;
}

// 16 gives "VERSION", while 24, which has no name, gives "#24".
std::string IntTypeKey(WORD n) {
  const char* name = IntTypeName(n);
  return name ? std::string(name) : "#" + std::to_string(n);
}

}  // namespace

// Only ASCII letters are folded; other UTF-8 bytes pass unchanged, so names differing in the case
// of such letters stay distinct. Refusing separators leaves exactly one '/' in a full key.
bool NormaliseKeyPart(const std::string& strPart, std::string* pOut) {
  if (strPart.empty() || strPart == "." || strPart == "..") {
    return false;
  }
  std::string out;
  for (char c : strPart) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
      return false;
    }
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  *pOut = out;
  return true;
}

std::string TypeKey(LPCWSTR lpType) {
  if (IS_INTRESOURCE(lpType)) {
    return IntTypeKey(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpType)));
  }
  std::string key;
  if (!NormaliseKeyPart(Utf16ToUtf8(View(lpType)), &key)) {
    return std::string();
  }
  WORD n;
  return HashNumber(key, &n) ? IntTypeKey(n) : key;
}

// The integer 7 and the texts "#7", "#007" and "7" all give "7".
std::string NameKey(LPCWSTR lpName) {
  if (IS_INTRESOURCE(lpName)) {
    return std::to_string(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpName)));
  }
  std::string key;
  if (!NormaliseKeyPart(Utf16ToUtf8(View(lpName)), &key)) {
    return std::string();
  }
  WORD n;
  return HashNumber(key, &n) ? std::to_string(n) : key;
}

bool CPackage::Open(const std::string& strPath, DWORD* pError) {
  struct stat st;
  if (stat(strPath.c_str(), &st) != 0) {
    *pError = errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *pError = ERROR_ACCESS_DENIED;
    return false;
  }
  unzFile zip = unzOpen64(strPath.c_str());
  if (!zip) {
    *pError = ERROR_BAD_FORMAT;
    return false;
  }
  *pError = ERROR_BAD_FORMAT;
  // From here a failure only has to clear ok, as the error is already set; the size limit alone
  // replaces it.
  bool ok = true;
  uint64_t total = 0;
  for (int r = unzGoToFirstFile(zip); ok && r == UNZ_OK; r = unzGoToNextFile(zip)) {
    unz_file_info64 info;
    char name[512];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename >= sizeof name) {
      ok = false;
      break;
    }
    std::string strName(name, info.size_filename);
    if (!strName.empty() && strName.back() == '/') {
      continue;  // a folder entry
    }
    // Splits at the first slash; a second one, as in "ICON/a/b", is refused with the name part and
    // fails the whole package.
    const size_t slash = strName.find('/');
    std::string type, id;
    if (slash == std::string::npos || !NormaliseKeyPart(strName.substr(0, slash), &type) ||
        !NormaliseKeyPart(strName.substr(slash + 1), &id)) {
      ok = false;
      break;
    }
    WORD n;
    if (HashNumber(type, &n)) {
      type = IntTypeKey(n);
    }
    if (HashNumber(id, &n)) {
      id = std::to_string(n);
    }
    // Sizes are checked before anything is reserved for the entry.
    total += info.uncompressed_size;
    // The limit per entry also catches a huge size that would wrap the total, and keeps sizes
    // within the int compared below.
    if (info.uncompressed_size > kMaxEntryBytes || total > kMaxPackageBytes) {
      *pError = ERROR_NOT_ENOUGH_MEMORY;
      ok = false;
      break;
    }
    Entry entry;
    entry.strKey = type + "/" + id;
    entry.strBytes.resize(static_cast<size_t>(info.uncompressed_size));
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
      ok = false;
      break;
    }
    const int got = entry.strBytes.empty()
                        ? 0
                        : unzReadCurrentFile(zip, entry.strBytes.data(),
                                             static_cast<unsigned>(entry.strBytes.size()));
    char extra;
    // Must return 0: a further byte means the data is longer than its declared size, a negative
    // value a read error.
    const int more = unzReadCurrentFile(zip, &extra, 1);
    // Closing checks the CRC of what was read.
    if (unzCloseCurrentFile(zip) != UNZ_OK || got != static_cast<int>(entry.strBytes.size()) ||
        more != 0) {
      ok = false;
      break;
    }
    // "icon/7" and "#3/#7" both become "ICON/7" and collide here.
    if (!m_entries.emplace(entry.strKey, std::move(entry)).second) {
      ok = false;  // two entries for one resource
      break;
    }
  }
  unzClose(zip);
  if (!ok) {
    // A failed Open leaves no partial set of entries behind.
    m_entries.clear();
    return false;
  }
  m_strPath = strPath;
  return true;
}

// Map nodes do not move, so the pointer holds as long as the package keeps its entries.
const Entry* CPackage::Find(const std::string& strKey) const {
  auto it = m_entries.find(strKey);
  return it == m_entries.end() ? nullptr : &it->second;
}

// The first key not below "ICON/" decides; the slash keeps type "ICO" from matching "ICON/7".
bool CPackage::HasType(const std::string& strType) const {
  auto it = m_entries.lower_bound(strType + "/");
  return it != m_entries.end() && it->first.compare(0, strType.size() + 1, strType + "/") == 0;
}

}  // namespace jvxwin::resource
