// The registry functions over the hives of the prefix. A key handle remembers where its key is
// (hive file and path), never a pointer into a tree, because another process may replace the
// tree at any time; every call finds the key again.

#include <win/registry.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <win/prefix.h>
#include <win/utf.h>

#include "Identity.h"
#include "registry/Hive.h"

#if __has_include(<win/folders.h>)
#include <win/folders.h>
// The expansion step of RegGetValueW is compiled in only when this header is there.
#define JVX_HAVE_EXPAND 1
#endif

namespace jvxwin::reg {
namespace {

// Both limits count UTF-16 units without a terminator. AppendPath applies the key limit to each
// part of a path, not to the whole path; RegSetValueExW applies the value limit.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;
constexpr DWORD kHandleMagic = 0x4B455931;  // "KEY1"

// Users stands for the hive RegOpenCurrentUser picks by the thread's user. From then on it
// resolves and writes exactly as CurrentUser does; the two differ in whose file name BaseOf or
// RegOpenCurrentUser put into the place.
enum class Root { CurrentUser, LocalMachine, Classes, Users };

// Where a key is. For the classes view the path is below "Software\Classes" of both hives.
struct CPlace {
  // The root decides which of the two hive names below is filled in: CurrentUser and Users set the
  // user's, LocalMachine the machine's, Classes both. RegFlushKey relies on the unused one staying
  // empty.
  Root root = Root::LocalMachine;
  std::string strUserHive;     // HKCU hive file (current user, classes)
  std::string strMachineHive;  // HKLM hive file
  // For a machine key this is the path after Redirect, so it may already contain WOW6432Node. An
  // empty path is the root of the hive, or of the classes view.
  std::vector<std::u16string> path;
  // Kept with the handle so that subkeys opened through it stay in the same view when the call
  // gives no view flag.
  bool bView32 = false;
};

// What an HKEY points to, apart from the predefined keys. NewHandle makes it and RegCloseKey
// deletes it; callers hold it as an opaque value.
struct CKeyHandle {
  DWORD dwMagic = kHandleMagic;
  CPlace place;
  // The samDesired of the open call, stored as given. Later calls test their required right
  // against it, so a handle opened with KEY_SET_VALUE alone cannot query values.
  REGSAM access = 0;
};

// The handles now open, by address. Caller holds RegistryLock(). The set is allocated once and not
// destroyed, so a registry call made while static objects are torn down still finds it.
std::set<CKeyHandle*>& LiveHandles() {
  static auto* handles = new std::set<CKeyHandle*>;
  return *handles;
}

// Named without making the folder: every registry call names its hives, and a hive of a folder
// that is not there is empty. Its first write makes the folder.
std::string UserHiveFile(const std::string& strUser) {
  // The user name passes through SafeUserFolder before it becomes part of a file name. One user
  // has one hive file, and HiveAt finds the hive by this string.
  return PrefixPathAsNamed("registry") + "/HKCU-" + detail::SafeUserFolder(strUser) + ".json";
}

std::string MachineHiveFile() {
  return PrefixPathAsNamed("registry") + "/HKLM.json";
}

// A process's default view is that of its own bitness, as under WOW64.
bool IsView32(REGSAM sam) {
  // The 64-bit flag is tested first, so it wins when both flags are given. With neither flag the
  // pointer size decides: 4 bytes means the 32-bit view, 8 bytes the 64-bit one.
  if (sam & KEY_WOW64_64KEY) {
    return false;
  }
  return (sam & KEY_WOW64_32KEY) || sizeof(void*) == 4;
}

// The predefined keys or a live handle. Caller holds RegistryLock().
LONG BaseOf(HKEY hKey, CPlace& place, REGSAM& access) {
  // Predefined keys carry every right here; the limit on machine writes comes later, from MayWrite
  // and the administrator tests. A live handle replaces this value with its own access.
  access = KEY_ALL_ACCESS;
  if (hKey == HKEY_CURRENT_USER) {
    place.root = Root::CurrentUser;
    place.strUserHive = UserHiveFile(detail::ProcessUserName());
    return ERROR_SUCCESS;
  }
  if (hKey == HKEY_LOCAL_MACHINE) {
    place.root = Root::LocalMachine;
    place.strMachineHive = MachineHiveFile();
    return ERROR_SUCCESS;
  }
  if (hKey == HKEY_CLASSES_ROOT) {
    place.root = Root::Classes;
    place.strUserHive = UserHiveFile(detail::ProcessUserName());
    place.strMachineHive = MachineHiveFile();
    return ERROR_SUCCESS;
  }
  auto* h = reinterpret_cast<CKeyHandle*>(hKey);
  // The order matters: the set is searched by address alone, and only a handle found there is read
  // for its magic. A closed or made-up handle therefore ends in ERROR_INVALID_HANDLE without being
  // dereferenced.
  if (!hKey || !LiveHandles().count(h) || h->dwMagic != kHandleMagic) {
    return ERROR_INVALID_HANDLE;
  }
  place = h->place;
  access = h->access;
  return ERROR_SUCCESS;
}

// Splits at backslashes and drops empty parts, so "A\\B\" adds A and B just as "A\B" does. On an
// overlong part the place keeps the parts added before it, so a caller must give the place up on
// failure.
LONG AppendPath(CPlace& place, LPCWSTR lpSubKey) {
  const std::u16string_view sub = View(lpSubKey);
  size_t pos = 0;
  // The bound includes the size itself so that the last part, which has no backslash after it, is
  // taken too. For "A\B" pos goes 0, 2, 4 and the loop ends.
  while (pos <= sub.size()) {
    size_t end = sub.find(u'\\', pos);
    if (end == std::u16string_view::npos) {
      end = sub.size();
    }
    const std::u16string_view part = sub.substr(pos, end - pos);
    if (!part.empty()) {
      if (part.size() > kMaxKeyName) {
        return ERROR_INVALID_PARAMETER;
      }
      place.path.emplace_back(part);
    }
    pos = end + 1;
  }
  return ERROR_SUCCESS;
}

// The 32-bit view of the machine's "Software" lives in "Software\WOW6432Node".
void Redirect(CPlace& place, bool bView32) {
  if (bView32) {
    place.bView32 = true;
  }
  // Only the first path part is compared, so "Software\Acme" becomes "Software\WOW6432Node\Acme"
  // while "System\Acme" stays. The user's hive and the classes view are left alone; ClassesPath
  // handles the view for classes.
  if (place.root != Root::LocalMachine || !place.bView32 || place.path.empty() ||
      !SameName(place.path[0], u"Software")) {
    return;
  }
  // Makes the step repeatable. A handle's path is already redirected, and PlaceOf runs Redirect
  // again when a subkey is added to it; without this test the node would be inserted twice.
  if (place.path.size() >= 2 && SameName(place.path[1], u"WOW6432Node")) {
    return;
  }
  place.path.insert(place.path.begin() + 1, u"WOW6432Node");
}

// The physical places of a classes-view key.
std::vector<std::u16string> ClassesPath(const CPlace& place, bool bMachine) {
  // For the path ".txt" the user's key is "Software\Classes\.txt" in both views. The machine's is
  // the same in the 64-bit view and "Software\WOW6432Node\Classes\.txt" in the 32-bit one.
  std::vector<std::u16string> out{u"Software"};
  if (bMachine && place.bView32) {
    out.emplace_back(u"WOW6432Node");
  }
  out.emplace_back(u"Classes");
  out.insert(out.end(), place.path.begin(), place.path.end());
  return out;
}

// An empty path gives the root itself, so the root of a hive is always found. The first missing
// part ends the walk with null.
CKey* FindPath(CKey& root, const std::vector<std::u16string>& path) {
  CKey* k = &root;
  for (const std::u16string& part : path) {
    k = k->Find(part);
    if (!k) {
      return nullptr;
    }
  }
  return k;
}

// Creates the missing keys of a path; bCreated tells whether the last one is new.
CKey& MakePath(CKey& root, const std::vector<std::u16string>& path, bool& bCreated) {
  // Call this inside CHive::Write, on the tree passed to the change, or the new keys are not
  // saved.
  CKey* k = &root;
  bCreated = false;
  for (const std::u16string& part : path) {
    CKey* next = k->Find(part);
    if (!next) {
      auto sub = std::make_unique<CKey>();
      sub->strName = part;
      sub->nLastWrite = NowFileTime();
      // The pointer is taken before the move empties sub. The key object itself stays where it is,
      // so the pointer remains good once the map owns it.
      next = sub.get();
      k->subkeys[Fold(part)] = std::move(sub);
      // Gaining a subkey counts as a change of the parent, so its time moves too.
      k->nLastWrite = NowFileTime();
      bCreated = true;
    } else {
      // Once one part had to be made, the parts below it are missing as well, since a new key has
      // no subkeys. The flag is therefore true exactly when something was created, and false for
      // an empty path.
      bCreated = false;
    }
    k = next;
  }
  return *k;
}

// One physical key: a hive file and a path in it.
struct CPhysical {
  std::string strHive;
  std::vector<std::u16string> path;
  // Tells MayWrite that the change needs an administrator.
  bool bMachine = false;
};

// This and MachinePhysical turn a place into a concrete file and path. They do not check that the
// place's root uses that hive, so the caller picks the right one by the root.
CPhysical UserPhysical(const CPlace& place) {
  if (place.root == Root::Classes) {
    return {place.strUserHive, ClassesPath(place, false), false};
  }
  return {place.strUserHive, place.path, false};
}

CPhysical MachinePhysical(const CPlace& place) {
  if (place.root == Root::Classes) {
    return {place.strMachineHive, ClassesPath(place, true), true};
  }
  return {place.strMachineHive, place.path, true};
}

CKey* FindPhysical(const CPhysical& p) {
  return FindPath(HiveAt(p.strHive).Root(), p.path);
}

// The key as read: for the classes view the user's key wins, the machine's fills in.
struct CResolved {
  // Both pointers lead into the loaded trees. Use them only under RegistryLock() and before the
  // next Root() or Write() on the same hive, which may re-read the file and replace the tree.
  // After a write, test them for null at most.
  CKey* pUser = nullptr;
  CKey* pMachine = nullptr;
  bool Exists() const { return pUser || pMachine; }
};

CResolved Resolve(const CPlace& place) {
  CResolved r;
  switch (place.root) {
    case Root::CurrentUser:
    case Root::Users:
      r.pUser = FindPhysical(UserPhysical(place));
      break;
    case Root::LocalMachine:
      r.pMachine = FindPhysical(MachinePhysical(place));
      break;
    case Root::Classes:
      // The two lookups use different hive files, so loading the machine's tree does not disturb
      // the pointer already taken from the user's.
      r.pUser = FindPhysical(UserPhysical(place));
      r.pMachine = FindPhysical(MachinePhysical(place));
      break;
  }
  return r;
}

// Where a write to the key goes: the user's classes key when it exists there (or its deepest
// existing parent is the user's), else the machine's.
CPhysical WriteTarget(const CPlace& place) {
  if (place.root == Root::CurrentUser || place.root == Root::Users) {
    return UserPhysical(place);
  }
  if (place.root == Root::LocalMachine) {
    return MachinePhysical(place);
  }
  const CPhysical user = UserPhysical(place);
  const CPhysical machine = MachinePhysical(place);
  CKey* u = &HiveAt(user.strHive).Root();
  CKey* m = &HiveAt(machine.strHive).Root();
  // Taking off the caller's own parts leaves the length of the fixed prefix: 2 for
  // "Software\Classes", 3 when WOW6432Node stands between.
  const size_t base = user.path.size() - place.path.size();
  const size_t mbase = machine.path.size() - place.path.size();
  u = FindPath(*u, {user.path.begin(), user.path.begin() + static_cast<long>(base)});
  m = FindPath(*m, {machine.path.begin(), machine.path.begin() + static_cast<long>(mbase)});
  size_t userDepth = 0;
  size_t machineDepth = 0;
  // Walks both trees in step and notes how deep each goes along the path. A side that misses a
  // part stays null from there on, so its depth stops growing.
  for (size_t i = 0; i < place.path.size(); ++i) {
    u = u ? u->Find(place.path[i]) : nullptr;
    m = m ? m->Find(place.path[i]) : nullptr;
    userDepth = u ? i + 1 : userDepth;
    machineDepth = m ? i + 1 : machineDepth;
  }
  // A tie goes to the user. For "A\B", with A in both hives and B in neither, the depths are 1 and
  // 1 and the user's hive is chosen; if the machine also has B they are 1 and 2 and the machine's
  // is. When neither has even the first part, both are 0 and the key goes to the machine's hive.
  return userDepth > 0 && userDepth >= machineDepth ? user : machine;
}

// The user's hive needs no special right; the machine's needs an administrator token.
bool MayWrite(const CPhysical& p) {
  return !p.bMachine || detail::TokenIsAdmin();
}

// Runs a change on one physical key, under the hive's file lock.
LONG ChangeKey(const CPhysical& p, const std::function<LONG(CKey& key, bool& bChanged)>& fn) {
  // Tested before Write, so a refused change does not take the file lock.
  if (!MayWrite(p)) {
    return ERROR_ACCESS_DENIED;
  }
  return HiveAt(p.strHive).Write([&](CKey& root, bool& changed) -> LONG {
    // The key is looked up again in the tree Write passes in, because another process may have
    // changed the hive since the caller resolved it. A key that has gone in between gives
    // ERROR_KEY_DELETED.
    CKey* k = FindPath(root, p.path);
    if (!k) {
      return ERROR_KEY_DELETED;
    }
    const LONG rc = fn(*k, changed);
    // The time moves only for a change that will be written. Setting it on a failed or empty
    // change would alter the loaded tree without the file following.
    if (rc == ERROR_SUCCESS && changed) {
      k->nLastWrite = NowFileTime();
    }
    return rc;
  });
}

// Values of a resolved key in enumeration order (the user's first, then the machine's that the
// user's do not hide).
std::vector<const CValue*> ValuesOf(const CResolved& r) {
  // RegEnumValueW uses positions in this list as its index. Each half is sorted by folded name,
  // but the list as a whole is not: all of the user's values come before the machine's. The
  // pointers obey the same limits as those in CResolved.
  std::vector<const CValue*> out;
  if (r.pUser) {
    for (const auto& [folded, v] : r.pUser->values) {
      out.push_back(&v);
    }
  }
  if (r.pMachine) {
    for (const auto& [folded, v] : r.pMachine->values) {
      // The name comparison ignores case, so a machine value "Path" is hidden by a user value
      // "PATH".
      if (!r.pUser || !r.pUser->FindValue(v.strName)) {
        out.push_back(&v);
      }
    }
  }
  return out;
}

// The subkeys of both hives as one list sorted by folded name, unlike ValuesOf. The machine's go
// in first so that the user's entry of the same name replaces them and each name appears once.
std::vector<const CKey*> SubkeysOf(const CResolved& r) {
  std::map<std::u16string, const CKey*> merged;
  if (r.pMachine) {
    for (const auto& [folded, k] : r.pMachine->subkeys) {
      merged[folded] = k.get();
    }
  }
  if (r.pUser) {
    for (const auto& [folded, k] : r.pUser->subkeys) {
      merged[folded] = k.get();
    }
  }
  std::vector<const CKey*> out;
  for (const auto& [folded, k] : merged) {
    out.push_back(k);
  }
  return out;
}

// Looks in the user's key first. A machine value is therefore seen only when the user's key is
// missing or lacks that name.
const CValue* FindValueIn(const CResolved& r, std::u16string_view name) {
  if (r.pUser) {
    if (CValue* v = r.pUser->FindValue(name)) {
      return v;
    }
  }
  if (r.pMachine) {
    if (CValue* v = r.pMachine->FindValue(name)) {
      return v;
    }
  }
  return nullptr;
}

// Caller holds RegistryLock(). The place is copied, so the handle does not depend on the tree;
// whoever receives the handle must end it with RegCloseKey.
HKEY NewHandle(const CPlace& place, REGSAM access) {
  auto* h = new CKeyHandle;
  h->place = place;
  h->access = access;
  LiveHandles().insert(h);
  return reinterpret_cast<HKEY>(h);
}

// A key opened for an operation of its own (the subkey forms of the value functions).
LONG PlaceOf(HKEY hKey, LPCWSTR lpSubKey, REGSAM view, CPlace& place, REGSAM& access) {
  LONG rc = BaseOf(hKey, place, access);
  if (rc != ERROR_SUCCESS) {
    return rc;
  }
  // The subkey is added before the view is applied, because Redirect needs to see "Software" at
  // the front of the full path.
  rc = AppendPath(place, lpSubKey);
  if (rc != ERROR_SUCCESS) {
    return rc;
  }
  // An opened key's view carries to its subkeys unless the call names one.
  const bool bPredefined =
      hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER || hKey == HKEY_CLASSES_ROOT;
  // With a predefined key and no view flag, IsView32 falls back to the bitness of the process.
  // With an open handle and no flag, the view that BaseOf copied from the handle is left as it is.
  if (bPredefined || (view & (KEY_WOW64_32KEY | KEY_WOW64_64KEY))) {
    place.bView32 = IsView32(view);
  }
  Redirect(place, place.bView32);
  return ERROR_SUCCESS;
}

// The size protocol shared by the functions that return data. The full size is stored whether or
// not the data fits: with 10 bytes of data and room for 4, the count becomes 10, the buffer is not
// touched and the result is ERROR_MORE_DATA. A null buffer with a count asks for the size alone;
// both null only asks whether the value exists.
LONG CopyOut(const std::string& data, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpcbData) {
    return lpData ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  }
  // Read the caller's capacity first, as the next line overwrites it.
  const DWORD have = *lpcbData;
  *lpcbData = static_cast<DWORD>(data.size());
  if (!lpData) {
    return ERROR_SUCCESS;
  }
  if (have < data.size()) {
    return ERROR_MORE_DATA;
  }
  if (!data.empty()) {
    std::memcpy(lpData, data.data(), data.size());
  }
  return ERROR_SUCCESS;
}

// Caller holds RegistryLock(). The parent and the last name come separately because the key is
// erased from its parent's map. With bTree everything below it goes too, since each key owns its
// subkeys.
LONG DeleteKeyAt(const CPlace& parentPlace, const std::u16string& strName, bool bTree) {
  CPlace child = parentPlace;
  child.path.push_back(strName);
  const CResolved r = Resolve(child);
  // Checked before any right, so a missing machine key gives ERROR_FILE_NOT_FOUND even to a caller
  // who is no administrator.
  if (!r.Exists()) {
    return ERROR_FILE_NOT_FOUND;
  }
  auto removeFrom = [&](const CPhysical& phys) -> LONG {
    if (!MayWrite(phys)) {
      return ERROR_ACCESS_DENIED;
    }
    return HiveAt(phys.strHive).Write([&](CKey& root, bool& changed) -> LONG {
      // The path is not empty here, because the name was added to it above. Parent and key are
      // searched again in the tree that Write hands over.
      std::vector<std::u16string> parentPath(phys.path.begin(), phys.path.end() - 1);
      CKey* parent = FindPath(root, parentPath);
      CKey* k = parent ? parent->Find(phys.path.back()) : nullptr;
      if (!k) {
        return ERROR_FILE_NOT_FOUND;
      }
      if (!bTree && !k->subkeys.empty()) {
        return ERROR_ACCESS_DENIED;  // only a key without subkeys can be deleted
      }
      // This destroys the key, so k must not be used afterwards.
      parent->subkeys.erase(Fold(phys.path.back()));
      parent->nLastWrite = NowFileTime();
      changed = true;
      return ERROR_SUCCESS;
    });
  };
  // Only one hive is changed. If the machine has a key of the same name, it becomes visible in the
  // classes view once the user's is gone.
  if (child.root == Root::Classes) {
    // The user's key hides the machine's: deleting removes the user's when there is one.
    return removeFrom(r.pUser ? UserPhysical(child) : MachinePhysical(child));
  }
  return removeFrom(child.root == Root::LocalMachine ? MachinePhysical(child)
                                                     : UserPhysical(child));
}

}  // namespace
}  // namespace jvxwin::reg

using namespace jvxwin::reg;
using jvxwin::View;

extern "C" {

LSTATUS WINAPI
RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  (void)ulOptions;
  if (!phkResult) {
    return ERROR_INVALID_PARAMETER;
  }
  *phkResult = nullptr;
  std::lock_guard<std::mutex> guard(RegistryLock());
  CPlace place;
  REGSAM access = 0;
  LONG rc = PlaceOf(hKey, lpSubKey, samDesired, place, access);
  if (rc != ERROR_SUCCESS) {
    return rc;
  }
  // An empty path opens even when nothing is stored there yet. That matters for HKEY_CLASSES_ROOT,
  // whose "Software\Classes" may be in neither hive.
  if (!place.path.empty() && !Resolve(place).Exists()) {
    return ERROR_FILE_NOT_FOUND;
  }
  // The machine's keys are writable by administrators only.
  if ((samDesired & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE)) &&
      (place.root == Root::LocalMachine ||
       (place.root == Root::Classes && !Resolve(place).pUser)) &&
      !jvxwin::detail::TokenIsAdmin()) {
    return ERROR_ACCESS_DENIED;
  }
  *phkResult = NewHandle(place, samDesired);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCreateKeyExW(HKEY hKey,
                               LPCWSTR lpSubKey,
                               DWORD Reserved,
                               LPWSTR lpClass,
                               DWORD dwOptions,
                               REGSAM samDesired,
                               const SECURITY_ATTRIBUTES* lpSecurityAttributes,
                               PHKEY phkResult,
                               LPDWORD lpdwDisposition) {
  (void)Reserved;
  (void)lpClass;
  (void)dwOptions;
  (void)lpSecurityAttributes;
  if (!phkResult) {
    return ERROR_INVALID_PARAMETER;
  }
  *phkResult = nullptr;
  // A leading backslash is refused here, while RegOpenKeyExW skips it as an empty path part.
  if (lpSubKey && *lpSubKey == u'\\') {
    return ERROR_BAD_PATHNAME;
  }
  std::lock_guard<std::mutex> guard(RegistryLock());
  CPlace place;
  REGSAM access = 0;
  LONG rc = PlaceOf(hKey, lpSubKey, samDesired, place, access);
  if (rc != ERROR_SUCCESS) {
    return rc;
  }
  // Kept to decide between creating and opening. After the write below it is not read again, as
  // the trees may have been replaced.
  const CResolved r = Resolve(place);
  bool created = false;
  if (!r.Exists()) {
    // The right is that of hKey, the key under which the new one is made, not the samDesired asked
    // for the result. Predefined keys pass, since BaseOf gives them KEY_ALL_ACCESS.
    if (!(access & KEY_CREATE_SUB_KEY)) {
      return ERROR_ACCESS_DENIED;
    }
    const CPhysical target = WriteTarget(place);
    if (!MayWrite(target)) {
      return ERROR_ACCESS_DENIED;
    }
    // The fresh tree may already hold the key if another process made it in the meantime. Then
    // created stays false, the file is not rewritten and the caller is told
    // REG_OPENED_EXISTING_KEY.
    rc = HiveAt(target.strHive).Write([&](CKey& root, bool& changed) -> LONG {
      MakePath(root, target.path, created);
      changed = created;
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) {
      return rc;
    }
  } else if ((samDesired & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE)) &&
             (place.root == Root::LocalMachine || (place.root == Root::Classes && !r.pUser)) &&
             !jvxwin::detail::TokenIsAdmin()) {
    return ERROR_ACCESS_DENIED;
  }
  if (lpdwDisposition) {
    *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  }
  *phkResult = NewHandle(place, samDesired);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  // Predefined keys own no handle object, so closing them succeeds and does nothing.
  if (hKey == HKEY_CURRENT_USER || hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CLASSES_ROOT ||
      hKey == HKEY_USERS) {
    return ERROR_SUCCESS;
  }
  std::lock_guard<std::mutex> guard(RegistryLock());
  auto* h = reinterpret_cast<CKeyHandle*>(hKey);
  // Erasing compares addresses only, so an unknown handle or one closed before is reported and not
  // dereferenced. Taking it out of the set before the delete stops later calls from accepting it.
  if (!hKey || !LiveHandles().erase(h)) {
    return ERROR_INVALID_HANDLE;
  }
  delete h;
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegOpenCurrentUser(REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) {
    return ERROR_INVALID_PARAMETER;
  }
  std::lock_guard<std::mutex> guard(RegistryLock());
  CPlace place;
  // The hive is fixed here by the thread's user, while HKEY_CURRENT_USER follows the process's
  // user at every call. The handle keeps this hive even if the thread's user changes later.
  place.root = Root::Users;
  place.strUserHive = UserHiveFile(jvxwin::detail::ThreadUserName());
  *phkResult = NewHandle(place, samDesired);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExW(HKEY hKey,
                                LPCWSTR lpValueName,
                                LPDWORD lpReserved,
                                LPDWORD lpType,
                                LPBYTE lpData,
                                LPDWORD lpcbData) {
  (void)lpReserved;
  if (lpData && !lpcbData) {
    return ERROR_INVALID_PARAMETER;
  }
  std::lock_guard<std::mutex> guard(RegistryLock());
  CPlace place;
  REGSAM access = 0;
  LONG rc = BaseOf(hKey, place, access);
  if (rc != ERROR_SUCCESS) {
    return rc;
  }
  if (!(access & KEY_QUERY_VALUE)) {
    return ERROR_ACCESS_DENIED;
  }
  const CResolved r = Resolve(place);
  if (!r.Exists()) {
    // A handle can outlive its key, which gives ERROR_KEY_DELETED. With an empty path this is the
    // classes view without "Software\Classes" in either hive: nothing was deleted, the value is
    // simply not there.
    return place.path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  }
  const CValue* v = FindValueIn(r, View(lpValueName));
  if (!v) {
    return ERROR_FILE_NOT_FOUND;
  }
  // Stored before the data is copied, so the caller learns the type even when only asking for the
  // size or when the buffer is too small.
  if (lpType) {
    *lpType = v->dwType;
  }
  return CopyOut(v->data, lpData, lpcbData);
}

LSTATUS WINAPI RegSetValueExW(HKEY hKey,
                              LPCWSTR lpValueName,
                              DWORD Reserved,
                              DWORD dwType,
                              const BYTE* lpData,
                              DWORD cbData) {
  (void)Reserved;
  if (!lpData && cbData != 0) {
    return ERROR_INVALID_PARAMETER;
  }
  const std::u16string_view name = View(lpValueName);
  if (name.size() > kMaxValueName) {
    return ERROR_INVALID_PARAMETER;
  }
  std::lock_guard<std::mutex> guard(RegistryLock());
  CPlace place;
  REGSAM access = 0;
  LONG rc = BaseOf(hKey, place, access);
  if (rc != ERROR_SUCCESS) {
    return rc;
  }
  if (!(access & KEY_SET_VALUE)) {
    return ERROR_ACCESS_DENIED;
  }
  // A handle does not bring its key back: if the key has been deleted, the write fails instead of
  // creating it anew.
  if (!Resolve(place).Exists() && !place.path.empty()) {
    return ERROR_KEY_DELETED;
  }
  // Copied byte for byte with no check against the type and no terminator added; RegGetValueW puts
  // strings in order when they are read. A null pointer with a zero count stores an empty value.
  const std::string data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
  const CPhysical target = WriteTarget(place);
  // Happens for HKEY_CLASSES_ROOT itself while the machine's hive has no "Software\Classes". With
  // an empty path both depths in WriteTarget are 0, so the machine's hive is the target and the
  // prefix keys must be made first.
  if (!FindPhysical(target)) {
    // A root key of a hive that has never been written.
    if (!MayWrite(target)) {
      return ERROR_ACCESS_DENIED;
    }
    bool created = false;
    HiveAt(target.strHive).Write([&](CKey& root, bool& changed) -> LONG {
      MakePath(root, target.path, created);
      changed = created;
      return ERROR_SUCCESS;
    });
  }
  return ChangeKey(target, [&](CKey& key, bool& changed) -> LONG {
    key.SetValue(CValue{std::u16string(name), dwType, data});
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegSetKeyValueW(HKEY hKey,
                               LPCWSTR lpSubKey,
                               LPCWSTR lpValueName,
                               DWORD dwType,
                               LPCVOID lpData,
                               DWORD cbData) {
  HKEY sub = nullptr;
  // RegistryLock() must not be held here, since each of the three calls takes it itself and a
  // std::mutex cannot be locked twice by one thread. A missing subkey is created, and it stays if
  // setting the value then fails.
  LSTATUS rc = RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                               nullptr, &sub, nullptr);
  if (rc != ERROR_SUCCESS) {
    return rc;
  }
  rc = RegSetValueExW(sub, lpValueName, 0, dwType, static_cast<const BYTE*>(lpData), cbData);
  RegCloseKey(sub);
  return rc;
}

LSTATUS WINAPI RegGetValueW(HKEY hkey,
                            LPCWSTR lpSubKey,
                            LPCWSTR lpValue,
                            DWORD dwFlags,
                            LPDWORD pdwType,
                            LPVOID pvData,
                            LPDWORD pcbData) {
  // At least one accepted type must be named, and a buffer needs a size to go with it.
  if ((pvData && !pcbData) || !(dwFlags & RRF_RT_ANY)) {
    return ERROR_INVALID_PARAMETER;
  }
  // An expandable text is handed out expanded, as REG_SZ: asking for REG_EXPAND_SZ makes sense
  // only with RRF_NOEXPAND (RRF_RT_ANY restricts nothing).
  if ((dwFlags & RRF_RT_REG_EXPAND_SZ) && !(dwFlags & RRF_NOEXPAND) &&
      (dwFlags & RRF_RT_ANY) != RRF_RT_ANY) {
    return ERROR_INVALID_PARAMETER;
  }
  DWORD type = REG_NONE;
  std::string data;
  {
    // The lock covers only the lookup. Type and data are copied out before the block ends, so the
    // conversions below do not depend on the tree.
    std::lock_guard<std::mutex> guard(RegistryLock());
    CPlace place;
    REGSAM access = 0;
    // As in IsView32, the 64-bit flag wins if both are given. With 0 an open handle's own view is
    // kept.
    const REGSAM view = (dwFlags & RRF_SUBKEY_WOW6464KEY)   ? KEY_WOW64_64KEY
                        : (dwFlags & RRF_SUBKEY_WOW6432KEY) ? KEY_WOW64_32KEY
                                                            : 0;
    LONG rc = PlaceOf(hkey, lpSubKey, view, place, access);
    // With a subkey named, the rights of hKey do not count. Without one, hKey itself must have
    // been opened with KEY_QUERY_VALUE.
    if (rc == ERROR_SUCCESS && lpSubKey && *lpSubKey) {
      access = KEY_READ;  // the subkey is opened for this read alone
    }
    if (rc == ERROR_SUCCESS && !(access & KEY_QUERY_VALUE)) {
      rc = ERROR_ACCESS_DENIED;
    }
    // From here each step runs only while rc is still a success, so every failure leaves through
    // the single exit below.
    const CResolved r = rc == ERROR_SUCCESS ? Resolve(place) : CResolved{};
    if (rc == ERROR_SUCCESS && !r.Exists()) {
      rc = ERROR_FILE_NOT_FOUND;
    }
    const CValue* v = rc == ERROR_SUCCESS ? FindValueIn(r, View(lpValue)) : nullptr;
    if (rc == ERROR_SUCCESS && !v) {
      rc = ERROR_FILE_NOT_FOUND;
    }
    if (rc != ERROR_SUCCESS) {
      if ((dwFlags & RRF_ZEROONFAILURE) && pvData && pcbData) {
        std::memset(pvData, 0, *pcbData);
      }
      return rc;
    }
    type = v->dwType;
    data = v->data;
  }
  auto fail = [&](LONG rc) {
    if ((dwFlags & RRF_ZEROONFAILURE) && pvData && pcbData) {
      std::memset(pvData, 0, *pcbData);
    }
    return rc;
  };
  DWORD allowed = 0;
  switch (type) {
    case REG_NONE:
      allowed = RRF_RT_REG_NONE;
      break;
    case REG_SZ:
      allowed = RRF_RT_REG_SZ;
      break;
    case REG_EXPAND_SZ:
      // Without RRF_NOEXPAND the value counts as the REG_SZ it is to become, so a caller who
      // accepts only RRF_RT_REG_SZ also gets expandable texts.
      allowed = (dwFlags & RRF_NOEXPAND) ? RRF_RT_REG_EXPAND_SZ : RRF_RT_REG_SZ;
      break;
    case REG_BINARY:
      allowed = RRF_RT_REG_BINARY;
      break;
    case REG_DWORD:
      allowed = RRF_RT_REG_DWORD;
      break;
    case REG_MULTI_SZ:
      allowed = RRF_RT_REG_MULTI_SZ;
      break;
    case REG_QWORD:
      allowed = RRF_RT_REG_QWORD;
      break;
    default:
      allowed = 0;
  }
  if (!(dwFlags & allowed)) {
    return fail(ERROR_UNSUPPORTED_TYPE);
  }
  // RRF_RT_DWORD and RRF_RT_QWORD take a binary value only of the number's size.
  if (type == REG_BINARY && (dwFlags & RRF_RT_ANY) != RRF_RT_ANY &&
      (dwFlags & (RRF_RT_REG_DWORD | RRF_RT_REG_QWORD))) {
    // With both number types accepted, 4 or 8 bytes will do; 5 bytes are refused as
    // ERROR_UNSUPPORTED_TYPE.
    const bool sizeOk = ((dwFlags & RRF_RT_REG_DWORD) && data.size() == 4) ||
                        ((dwFlags & RRF_RT_REG_QWORD) && data.size() == 8);
    if (!sizeOk) {
      return fail(ERROR_UNSUPPORTED_TYPE);
    }
  }
  if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
    // Strings always come out terminated (multi-strings with their final empty string).
    if (data.size() % 2) {
      // Half a UTF-16 unit at the end is dropped so that the terminator added below stands on a
      // unit boundary.
      data.pop_back();
    }
    // Tells whether the last units of two bytes each are all zero. Data shorter than that counts
    // as not terminated.
    auto endsWith0 = [&](size_t units) {
      if (data.size() < units * 2) {
        return false;
      }
      return std::all_of(data.end() - static_cast<long>(units * 2), data.end(),
                         [](char c) { return c == 0; });
    };
    // "ab" stored without its terminator has 4 bytes and comes out with 6. Empty data becomes a
    // lone terminator of 2 bytes.
    if (!endsWith0(1)) {
      data.append(2, '\0');
    }
    // A list "a" stored with one terminator has 4 bytes and gets the final empty string, making 6.
    // An empty list is left at its 2 bytes by the size test.
    if (type == REG_MULTI_SZ && !endsWith0(2) && data.size() > 2) {
      data.append(2, '\0');
    }
#ifdef JVX_HAVE_EXPAND
    if (type == REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) {
      std::u16string src(data.size() / 2, u'\0');
      std::memcpy(src.data(), data.data(), src.size() * 2);
      // The first call only measures. The length it returns includes the terminating null, so the
      // bytes assigned below are terminated too.
      const DWORD need = ExpandEnvironmentStringsW(src.c_str(), nullptr, 0);
      std::u16string expanded(need, u'\0');
      // The text is replaced only if the second call fills exactly the measured length. Otherwise,
      // for example when a variable changed between the two calls, the unexpanded text is kept.
      if (need && ExpandEnvironmentStringsW(src.c_str(), expanded.data(), need) == need) {
        data.assign(reinterpret_cast<const char*>(expanded.data()), expanded.size() * 2);
      }
      type = REG_SZ;
    }
#endif
  }
  if (pdwType) {
    *pdwType = type;
  }
  const LONG rc = CopyOut(data, static_cast<LPBYTE>(pvData), pcbData);
  return rc == ERROR_SUCCESS ? rc : fail(rc);
}

LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  CPlace place;
  REGSAM access = 0;
  LONG rc = BaseOf(hKey, place, access);
  if (rc != ERROR_SUCCESS) {
    return rc;
  }
  if (!(access & KEY_SET_VALUE)) {
    return ERROR_ACCESS_DENIED;
  }
  const CResolved r = Resolve(place);
  if (!r.Exists()) {
    return place.path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  }
  const std::u16string_view name = View(lpValueName);
  // The user's value is deleted first when both hives have the name. The machine's then shows
  // through on the next query and takes a second call to delete.
  const bool inUser = r.pUser && r.pUser->FindValue(name);
  if (!inUser && !(r.pMachine && r.pMachine->FindValue(name))) {
    return ERROR_FILE_NOT_FOUND;
  }
  const CPhysical target = inUser ? UserPhysical(place) : MachinePhysical(place);
  return ChangeKey(target, [&](CKey& key, bool& changed) -> LONG {
    // The value may have been removed by another process after the check above, so the result
    // inside the file lock is the one that counts.
    if (!key.EraseValue(name)) {
      return ERROR_FILE_NOT_FOUND;
    }
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegDeleteKeyValueW(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValueName) {
  HKEY sub = nullptr;
  // The key is opened, not created: a missing subkey gives ERROR_FILE_NOT_FOUND and leaves the
  // hive unchanged.
  LSTATUS rc = RegOpenKeyExW(hKey, lpSubKey, 0, KEY_SET_VALUE, &sub);
  if (rc != ERROR_SUCCESS) {
    return rc;
  }
  rc = RegDeleteValueW(sub, lpValueName);
  RegCloseKey(sub);
  return rc;
}

LSTATUS WINAPI RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, DWORD Reserved) {
  (void)Reserved;
  if (!lpSubKey || !*lpSubKey) {
    return ERROR_INVALID_PARAMETER;
  }
  std::lock_guard<std::mutex> guard(RegistryLock());
  CPlace place;
  REGSAM access = 0;
  LONG rc = PlaceOf(hKey, lpSubKey, samDesired, place, access);
  if (rc != ERROR_SUCCESS) {
    return rc;
  }
  // A name made only of backslashes adds no part, so under a predefined key there may be nothing
  // to delete.
  if (place.path.empty()) {
    return ERROR_INVALID_PARAMETER;
  }
  // Split only after PlaceOf, so that the view is applied to the whole path: "Software\Acme" in
  // the 32-bit view gives the parent "Software\WOW6432Node" and the name "Acme".
  const std::u16string last = place.path.back();
  place.path.pop_back();
  return DeleteKeyAt(place, last, false);
}

LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  return RegDeleteKeyExW(hKey, lpSubKey, 0, 0);
}

LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  CPlace place;
  REGSAM access = 0;
  LONG rc = PlaceOf(hKey, lpSubKey, 0, place, access);
  if (rc != ERROR_SUCCESS) {
    return rc;
  }
  // With a subkey, that key is removed along with everything below it.
  if (lpSubKey && *lpSubKey) {
    if (place.path.empty()) {
      return ERROR_INVALID_PARAMETER;
    }
    const std::u16string last = place.path.back();
    place.path.pop_back();
    return DeleteKeyAt(place, last, true);
  }
  // Without a subkey: empty the key itself (its values and subkeys), keep the key.
  if (!(access & KEY_SET_VALUE)) {
    return ERROR_ACCESS_DENIED;
  }
  const CResolved r = Resolve(place);
  if (!r.Exists()) {
    return ERROR_KEY_DELETED;
  }
  auto clear = [](CKey& key, bool& changed) -> LONG {
    // An already empty key reports no change, so neither its time nor the file is touched.
    changed = !key.values.empty() || !key.subkeys.empty();
    key.values.clear();
    key.subkeys.clear();
    return ERROR_SUCCESS;
  };
  // A classes key can be in both hives, and each is emptied by a write of its own. If the user's
  // part fails, the machine's is left as it was.
  if (r.pUser) {
    rc = ChangeKey(UserPhysical(place), clear);
  }
  if (rc == ERROR_SUCCESS && r.pMachine) {
    rc = ChangeKey(MachinePhysical(place), clear);
  }
  return rc;
}

LSTATUS WINAPI RegEnumKeyExW(HKEY hKey,
                             DWORD dwIndex,
                             LPWSTR lpName,
                             LPDWORD lpcchName,
                             LPDWORD lpReserved,
                             LPWSTR lpClass,
                             LPDWORD lpcchClass,
                             FILETIME* lpftLastWriteTime) {
  (void)lpReserved;
  if (!lpName || !lpcchName) {
    return ERROR_INVALID_PARAMETER;
  }
  std::lock_guard<std::mutex> guard(RegistryLock());
  CPlace place;
  REGSAM access = 0;
  LONG rc = BaseOf(hKey, place, access);
  if (rc != ERROR_SUCCESS) {
    return rc;
  }
  if (!(access & KEY_ENUMERATE_SUB_KEYS)) {
    return ERROR_ACCESS_DENIED;
  }
  const CResolved r = Resolve(place);
  // With an empty path a missing classes key just has no subkeys, so the call goes on and ends in
  // ERROR_NO_MORE_ITEMS.
  if (!r.Exists() && !place.path.empty()) {
    return ERROR_KEY_DELETED;
  }
  const std::vector<const CKey*> subs = SubkeysOf(r);
  // The list is built anew for each call, so an index is not tied to a key. After index 0 is
  // deleted the old index 1 becomes 0, and a caller who deletes while counting upwards skips keys.
  if (dwIndex >= subs.size()) {
    return ERROR_NO_MORE_ITEMS;
  }
  const CKey* k = subs[dwIndex];
  // Equal is too small as well, because the terminator needs a place: a name of 5 characters needs
  // a count of at least 6. The count returned on success is 5, without the terminator.
  if (*lpcchName <= k->strName.size()) {
    return ERROR_MORE_DATA;
  }
  std::memcpy(lpName, k->strName.data(), k->strName.size() * sizeof(char16_t));
  lpName[k->strName.size()] = u'\0';
  *lpcchName = static_cast<DWORD>(k->strName.size());
  // Keys store no class here, so the class is returned as an empty string of length 0.
  if (lpClass && lpcchClass && *lpcchClass > 0) {
    lpClass[0] = u'\0';
  }
  if (lpcchClass) {
    *lpcchClass = 0;
  }
  if (lpftLastWriteTime) {
    // The 64-bit tick count is split into two halves: 0x100000002 gives low 2 and high 1.
    lpftLastWriteTime->dwLowDateTime = static_cast<DWORD>(k->nLastWrite & 0xFFFFFFFF);
    lpftLastWriteTime->dwHighDateTime =
        static_cast<DWORD>(static_cast<uint64_t>(k->nLastWrite) >> 32);
  }
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegEnumValueW(HKEY hKey,
                             DWORD dwIndex,
                             LPWSTR lpValueName,
                             LPDWORD lpcchValueName,
                             LPDWORD lpReserved,
                             LPDWORD lpType,
                             LPBYTE lpData,
                             LPDWORD lpcbData) {
  (void)lpReserved;
  if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) {
    return ERROR_INVALID_PARAMETER;
  }
  std::lock_guard<std::mutex> guard(RegistryLock());
  CPlace place;
  REGSAM access = 0;
  LONG rc = BaseOf(hKey, place, access);
  if (rc != ERROR_SUCCESS) {
    return rc;
  }
  if (!(access & KEY_QUERY_VALUE)) {
    return ERROR_ACCESS_DENIED;
  }
  const CResolved r = Resolve(place);
  if (!r.Exists() && !place.path.empty()) {
    return ERROR_KEY_DELETED;
  }
  // In the classes view the user's values take the first indexes and the machine's visible ones
  // follow.
  const std::vector<const CValue*> values = ValuesOf(r);
  if (dwIndex >= values.size()) {
    return ERROR_NO_MORE_ITEMS;
  }
  const CValue* v = values[dwIndex];
  // The name needs room for its terminator, as in RegEnumKeyExW. A short name buffer ends the call
  // before type or data are given out, whereas a short data buffer is noticed by CopyOut after the
  // name has been written.
  if (*lpcchValueName <= v->strName.size()) {
    return ERROR_MORE_DATA;
  }
  std::memcpy(lpValueName, v->strName.data(), v->strName.size() * sizeof(char16_t));
  lpValueName[v->strName.size()] = u'\0';
  *lpcchValueName = static_cast<DWORD>(v->strName.size());
  if (lpType) {
    *lpType = v->dwType;
  }
  return CopyOut(v->data, lpData, lpcbData);
}

LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey,
                                LPWSTR lpClass,
                                LPDWORD lpcchClass,
                                LPDWORD lpReserved,
                                LPDWORD lpcSubKeys,
                                LPDWORD lpcbMaxSubKeyLen,
                                LPDWORD lpcbMaxClassLen,
                                LPDWORD lpcValues,
                                LPDWORD lpcbMaxValueNameLen,
                                LPDWORD lpcbMaxValueLen,
                                LPDWORD lpcbSecurityDescriptor,
                                FILETIME* lpftLastWriteTime) {
  (void)lpReserved;
  std::lock_guard<std::mutex> guard(RegistryLock());
  CPlace place;
  REGSAM access = 0;
  LONG rc = BaseOf(hKey, place, access);
  if (rc != ERROR_SUCCESS) {
    return rc;
  }
  const CResolved r = Resolve(place);
  if (!r.Exists() && !place.path.empty()) {
    return ERROR_KEY_DELETED;
  }
  const std::vector<const CKey*> subs = SubkeysOf(r);
  const std::vector<const CValue*> values = ValuesOf(r);
  DWORD maxSub = 0;
  int64_t last = 0;
  for (const CKey* k : subs) {
    // Key and value name lengths are counted in characters without the terminator, so a caller
    // must add 1 to get a count that the enumeration functions accept.
    maxSub = std::max<DWORD>(maxSub, static_cast<DWORD>(k->strName.size()));
  }
  DWORD maxName = 0;
  DWORD maxData = 0;
  for (const CValue* v : values) {
    maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v->strName.size()));
    // Bytes as stored. RegGetValueW may return more, since it adds missing terminators and expands
    // texts.
    maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v->data.size()));
  }
  // For a classes key in both hives the later of the two times is reported. If there is no key at
  // all, the time stays 0.
  for (const CKey* k : {static_cast<const CKey*>(r.pUser), static_cast<const CKey*>(r.pMachine)}) {
    if (k) {
      last = std::max(last, k->nLastWrite);
    }
  }
  if (lpClass && lpcchClass && *lpcchClass > 0) {
    lpClass[0] = u'\0';
  }
  if (lpcchClass) {
    *lpcchClass = 0;
  }
  if (lpcSubKeys) {
    *lpcSubKeys = static_cast<DWORD>(subs.size());
  }
  if (lpcbMaxSubKeyLen) {
    *lpcbMaxSubKeyLen = maxSub;
  }
  if (lpcbMaxClassLen) {
    *lpcbMaxClassLen = 0;
  }
  if (lpcValues) {
    *lpcValues = static_cast<DWORD>(values.size());
  }
  if (lpcbMaxValueNameLen) {
    *lpcbMaxValueNameLen = maxName;
  }
  if (lpcbMaxValueLen) {
    *lpcbMaxValueLen = maxData;
  }
  if (lpcbSecurityDescriptor) {
    *lpcbSecurityDescriptor = 0;
  }
  if (lpftLastWriteTime) {
    lpftLastWriteTime->dwLowDateTime = static_cast<DWORD>(last & 0xFFFFFFFF);
    lpftLastWriteTime->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(last) >> 32);
  }
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegFlushKey(HKEY hKey) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  CPlace place;
  REGSAM access = 0;
  const LONG rc = BaseOf(hKey, place, access);
  if (rc != ERROR_SUCCESS) {
    return rc;
  }
  bool ok = true;
  // The place names only the hives its root uses: one for a user or machine key, both for the
  // classes view. The whole hive is flushed, not just the key.
  if (!place.strUserHive.empty()) {
    ok = HiveAt(place.strUserHive).Flush() && ok;
  }
  if (!place.strMachineHive.empty()) {
    // Flush stands before ok in the condition so that this hive is still flushed when the first
    // one failed; one failure is enough for ERROR_CANTWRITE.
    ok = HiveAt(place.strMachineHive).Flush() && ok;
  }
  return ok ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

}  // extern "C"
