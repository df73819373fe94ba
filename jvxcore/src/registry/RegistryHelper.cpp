// One value per call: each function opens its key, does one thing and closes the key again.

#include "jvxkit/RegistryHelper.h"

#include <cstring>

#include "jvxkit/JvxFileName.h"

namespace {

// Wraps the registry API so that a read, write or delete takes a root, a subkey and a value name
// and answers 1 or 0 in place of a status code. A CKeyCloser releases the key on each return path,
// while CreateKey and OpenRegKey hand an open key to the caller. Text reads zero their buffer and
// then use QueryText; the string overloads call the buffer ones and cut the result. Writes share
// OpenForWrite, which can create the key. extraAccess is added to the access mask, so a caller can
// select a registry view with it.
constexpr size_t kStringReadUnits = 2048;

// Closes the key it holds when it goes.
class CKeyCloser {
 public:
  CKeyCloser() = default;
  ~CKeyCloser() {
    if (m_hKey) {
      RegCloseKey(m_hKey);
    }
  }
  // A copy would close the same handle a second time.
  CKeyCloser(const CKeyCloser&) = delete;
  CKeyCloser& operator=(const CKeyCloser&) = delete;
  // The API writes the handle straight into the member without closing an earlier one, so a closer
  // may take only one successful open. Trying again after a failed open is fine, as OpenForWrite
  // does.
  HKEY* Out() { return &m_hKey; }
  HKEY Get() const { return m_hKey; }

 private:
  HKEY m_hKey = nullptr;
};

bool OpenKey(HKEY root, const char16_t* subKey, REGSAM access, CKeyCloser& key) {
  return RegOpenKeyExW(root, subKey, 0, access, key.Out()) == ERROR_SUCCESS;
}

bool CreateKeyWith(HKEY root, const char16_t* subKey, REGSAM access, CKeyCloser& key) {
  return RegCreateKeyExW(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                         key.Out(), nullptr) == ERROR_SUCCESS;
}

// Reads a REG_SZ value into size units of buffer (already zeroed).
int QueryText(HKEY key, const char16_t* name, char16_t* buffer, size_t size) {
  const size_t bytes = size * sizeof(char16_t);
  // The API counts bytes in a DWORD, so 2048 units become 4096 bytes and a larger size is capped.
  // A value that does not fit makes the query fail; it is not returned shortened.
  DWORD cb = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(bytes);
  DWORD type = REG_NONE;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &cb) !=
      ERROR_SUCCESS) {
    return 0;
  }
  // The type is known only after the data has been copied, so a result of 0 can leave the text of
  // another type, such as REG_EXPAND_SZ, in buffer.
  return type == REG_SZ ? 1 : 0;
}

// Opens for writing, or creates the key when it does not open.
bool OpenForWrite(HKEY root, const char16_t* subKey, REGSAM extra, CKeyCloser& key) {
  // Both attempts get the same extra bits, so a view flag in them applies to the open and to the
  // create alike. The create runs after any failed open, not just for a missing key.
  return OpenKey(root, subKey, extra | KEY_WRITE, key) ||
         CreateKeyWith(root, subKey, extra | KEY_ALL_ACCESS, key);
}

// The string overloads read into a text of 2048 units. After "abc" was read, this cuts it to
// length 3; after a failed open the buffer is all zero and the length becomes 0.
void CutAtNul(Jvx::CStringT<char16_t>& text) {
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
}

}  // namespace

int CRegistryHelper::CheckCreateKey(HKEY root, const char16_t* subKey, REGSAM extraAccess) {
  CKeyCloser key;
  // Asks only for the right to query, so a key the caller may read but not write still counts as
  // present. The result 1 does not tell whether the key was found or created.
  if (OpenKey(root, subKey, extraAccess | KEY_QUERY_VALUE, key)) {
    return 1;
  }
  CKeyCloser created;
  return CreateKeyWith(root, subKey, extraAccess | KEY_WRITE, created) ? 1 : 0;
}

// Also opens a key that exists already, since RegCreateKeyExW does both. The caller owns the
// returned handle and must close it with RegCloseKey; null means failure.
HKEY CRegistryHelper::CreateKey(HKEY root, const char16_t* subKey, REGSAM extraAccess) {
  if (!subKey) {
    return nullptr;
  }
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      extraAccess | KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

// Passes the system's status through unchanged, so ERROR_SUCCESS (0) means success here, unlike
// the 1 of the other functions. The caller closes *result.
LSTATUS CRegistryHelper::OpenRegKey(HKEY& root,
                                    const char16_t* subKey,
                                    DWORD options,
                                    REGSAM access,
                                    HKEY* result) {
  return RegOpenKeyExW(root, subKey, options, access, result);
}

int CRegistryHelper::DeleteValue(HKEY root,
                                 const char16_t* subKey,
                                 const char16_t* name,
                                 REGSAM extraAccess) {
  if (!root || !subKey || !name) {
    return 0;
  }
  CKeyCloser key;
  if (!OpenKey(root, subKey, extraAccess | KEY_READ | KEY_WRITE, key)) {
    return 0;
  }
  // A value that does not exist gives 0 as well, because the API reports it as an error. The key
  // itself stays.
  return RegDeleteValueW(key.Get(), name) == ERROR_SUCCESS ? 1 : 0;
}

int CRegistryHelper::ReadReg(HKEY root,
                             const char16_t* subKey,
                             const char16_t* name,
                             DWORD* value,
                             REGSAM extraAccess) {
  if (!root || !subKey || !name || !value) {
    return 0;
  }
  CKeyCloser key;
  if (!OpenKey(root, subKey, extraAccess | KEY_READ, key)) {
    return 0;
  }
  // Read into a local first, so *value changes only on success and a default set by the caller
  // survives. An 8-byte value fails for size, and 4 bytes of REG_BINARY fit but are refused by the
  // type check.
  DWORD data = 0;
  DWORD cb = sizeof(data);
  DWORD type = REG_NONE;
  if (RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &cb) !=
          ERROR_SUCCESS ||
      type != REG_DWORD) {
    return 0;
  }
  *value = data;
  return 1;
}

int CRegistryHelper::ReadReg(HKEY root,
                             const char16_t* subKey,
                             const char16_t* name,
                             char16_t* buffer,
                             size_t size,
                             REGSAM extraAccess) {
  if (!root || !subKey || !name || !buffer) {
    return 0;
  }
  // Done before the key is opened, so a missing key leaves an empty text and not the buffer's old
  // content. size counts UTF-16 units, not bytes.
  std::memset(buffer, 0, size * sizeof(char16_t));
  CKeyCloser key;
  if (!OpenKey(root, subKey, extraAccess | KEY_READ, key)) {
    return 0;
  }
  return QueryText(key.Get(), name, buffer, size);
}

int CRegistryHelper::ReadReg(HKEY root,
                             const char16_t* subKey,
                             const char16_t* name,
                             Jvx::CStringT<char16_t>& value,
                             REGSAM extraAccess) {
  if (!root || !subKey || !name) {
    return 0;
  }
  // From here on the old text is lost even if the read fails; only the null checks above leave it
  // alone.
  value.clear();
  value.resize(kStringReadUnits);
  const int ok = ReadReg(root, subKey, name, value.GetBuffer(), kStringReadUnits, extraAccess);
  CutAtNul(value);
  return ok;
}

int CRegistryHelper::ReadReg32And64(HKEY root,
                                    const char16_t* subKey,
                                    const char16_t* name,
                                    char16_t* buffer,
                                    size_t size,
                                    REGSAM extraAccess) {
  if (!root || !subKey || !name || !buffer) {
    return 0;
  }
  std::memset(buffer, 0, size * sizeof(char16_t));
  CKeyCloser key;
  // The 32-bit view is tried only when the key does not open in the 64-bit one. If the key exists
  // in the 64-bit view but lacks the value, the result is 0 without a look at the other view.
  if (!OpenKey(root, subKey, extraAccess | KEY_READ | KEY_WOW64_64KEY, key) &&
      !OpenKey(root, subKey, extraAccess | KEY_READ | KEY_WOW64_32KEY, key)) {
    return 0;
  }
  return QueryText(key.Get(), name, buffer, size);
}

int CRegistryHelper::ReadReg32And64(HKEY root,
                                    const char16_t* subKey,
                                    const char16_t* name,
                                    Jvx::CStringT<char16_t>& value,
                                    REGSAM extraAccess) {
  if (!root || !subKey || !name) {
    return 0;
  }
  value.clear();
  value.resize(kStringReadUnits);
  const int ok =
      ReadReg32And64(root, subKey, name, value.GetBuffer(), kStringReadUnits, extraAccess);
  CutAtNul(value);
  return ok;
}

int CRegistryHelper::WriteReg(HKEY root,
                              const char16_t* subKey,
                              const char16_t* name,
                              const Jvx::CStringT<char16_t>& value,
                              REGSAM extraAccess) {
  if (!root || !subKey || !name) {
    return 0;
  }
  CKeyCloser key;
  if (!OpenForWrite(root, subKey, extraAccess, key)) {
    return 0;
  }
  const BYTE* data = nullptr;
  DWORD cb = 0;
  // The stored size includes the terminating NUL: "abc" takes (3 + 1) * 2 = 8 bytes. An empty text
  // is stored as a REG_SZ of 0 bytes, which reads back as empty because the reader's buffer was
  // zeroed.
  if (!value.empty()) {
    data = reinterpret_cast<const BYTE*>(value.c_str());
    cb = static_cast<DWORD>((value.GetLength() + 1) * sizeof(char16_t));
  }
  return RegSetValueExW(key.Get(), name, 0, REG_SZ, data, cb) == ERROR_SUCCESS ? 1 : 0;
}

int CRegistryHelper::WriteReg(HKEY root,
                              const char16_t* subKey,
                              const char16_t* name,
                              DWORD value,
                              REGSAM extraAccess) {
  if (!root || !subKey || !name) {
    return 0;
  }
  CKeyCloser key;
  if (!OpenForWrite(root, subKey, extraAccess, key)) {
    return 0;
  }
  return RegSetValueExW(key.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof(value)) == ERROR_SUCCESS
             ? 1
             : 0;
}

namespace Jvx {

// Reads one text value from the machine-wide hive, below a path built from the two policy keys. An
// empty result can mean an unset policy key, a failed read or a stored empty text.
CStringT<char16_t> GetUserConfigFromRegistryInner(const CStringT<char16_t>& name,
                                                  const CStringT<char16_t>& subKey) {
  const FileLocationPolicy& policy = GetFileLocationPolicy();
  if (policy.configVendorKey.empty() || policy.configInstallKey.empty()) {
    return CStringT<char16_t>();
  }
  CStringT<char16_t> vendor;
  CStringT<char16_t> install;
  _cstring_set(vendor, 0, policy.configVendorKey.c_str(), CStringT<char16_t>::npos);
  _cstring_set(install, 0, policy.configInstallKey.c_str(), CStringT<char16_t>::npos);
  CStringT<char16_t> path(u"Software\\");
  path += vendor;
  path += u'\\';
  path += install;
  // With vendor "A", install "B" and subKey "C" the path is Software\A\B\C; an empty subKey leaves
  // Software\A\B without a trailing backslash.
  if (!subKey.empty()) {
    path += u'\\';
    path += subKey;
  }
  CStringT<char16_t> value;
  if (!CRegistryHelper::ReadReg(HKEY_LOCAL_MACHINE, path.c_str(), name.c_str(), value, 0)) {
    // Returns a fresh empty text because a failed read may have left data of another type in
    // value.
    return CStringT<char16_t>();
  }
  return value;
}

}  // namespace Jvx
