/*
 * Finds out whether a newer package than the installed version lies in a component's update
 * folder, and clears that folder of what is no longer newer. A CUpdateSource supplies the folder
 * and the installed version, taken from the registered module's file. LoadDescription turns
 * "version.json" into a checked JSON object, and ReadVersionJson compares it with the installed
 * version and fills UpdateInfo. The two sources differ in folder, registry key and value name; the
 * rest is shared. Nothing is cached, so each query reads the registry and the file again and may
 * delete files on its way.
 */
#include "UpdateSource.h"

#include <json/json.h>
#include <win/utf.h>

#include <limits>
#include <memory>
#include <string>

#include <win/fileapi.h>
#include <win/folders.h>
#include <win/kernel.h>
#include <win/version.h>
#include <windows.h>

#include "LauncherVersion.h"
#include "common/AutoFunTrace.h"
#include "common/JsonText.h"
#include "common/PathApi.h"
#include "common/ProductIds.h"
#include "common/WLog.h"
#include "jvxkit/JvxDir.h"
#include "jvxkit/JvxFile.h"
#include "jvxkit/JvxStringConvert.h"

namespace {

constexpr char16_t kVersionJson[] = u"version.json";
constexpr size_t kMaxDescriptionBytes = 1024 * 1024;

std::string ToUtf8(const WString& s) {
  return std::string(Jvx::A2BT<65001, char16_t, char>(s).c_str());
}

// Creates the product folder first and then its child. Empty comes back only when the application
// data folder cannot be found; a failed creation is logged and the path still returned, so callers
// then simply find no files there.
WString MakeUpdateFolder(const char16_t* szProduct) {
  char16_t szAppData[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, szAppData))) {
    return WString();
  }
  WString strProduct = PathJoin(WString(szAppData), WString(szProduct));
  WString strFolder = PathJoin(strProduct, WString(u"CheckForUpdate"));
  if (!CreateFolderPath(strProduct) || !CreateFolderPath(strFolder)) {
    CONSOLE_LOG(0) << u"Cannot create the update folder";
  }
  return strFolder;
}

bool FileExists(const WString& strPath) {
  const DWORD dw = GetFileAttributesW(strPath.c_str());
  return dw != INVALID_FILE_ATTRIBUTES && !(dw & FILE_ATTRIBUTE_DIRECTORY);
}

// Moves pName past each separator met, so the text after the last one remains: "C:\a\5.1.msi"
// gives "5.1.msi", a text without separators comes back whole, and one ending in a separator gives
// the empty string.
WString LastElement(const WString& strPath) {
  const char16_t* p = strPath.c_str();
  const char16_t* pName = p;
  for (; *p; ++p) {
    if (*p == u'\\' || *p == u'/') {
      pName = p + 1;
    }
  }
  return WString(pName);
}

// The description's bytes, through the bounded reader: a pipe would hold every later check and
// a device gives bytes for ever; a description is a few lines, and a huge one would cost its
// size several times over in conversions (more than a 32-bit process has), so it is not read.
bool ReadDescriptionBytes(const WString& strPath, std::string& bytes) {
  switch (Jvx::ReadBoundedFile(strPath.c_str(), kMaxDescriptionBytes, bytes)) {
    case Jvx::EBoundedRead::Ok:
      return true;
    case Jvx::EBoundedRead::NotAFile:
      CONSOLE_LOG(0) << u"version.json is not a regular file, not read";
      return false;
    case Jvx::EBoundedRead::TooLarge:
      CONSOLE_LOG(0) << u"version.json is larger than "
                     << static_cast<unsigned>(kMaxDescriptionBytes) << u" bytes, not read";
      return false;
    // Missing can occur although LoadDescription tested for the file just before, since it may be
    // deleted in between. Neither case is logged.
    case Jvx::EBoundedRead::Missing:
    case Jvx::EBoundedRead::Unreadable:
      break;
  }
  return false;
}

// The leading digits of every dot-separated part of the text fit the version type (32 bits).
bool FitsVersionType(const std::string& strVersion) {
  uint64_t nValue = 0;
  bool bLeading = true;
  for (const char c : strVersion) {
    if (c == '.') {
      nValue = 0;
      bLeading = true;
    } else if (bLeading && c >= '0' && c <= '9') {
      // The sum cannot overflow: nValue is at most 4294967295 before the step, hence at most
      // 42949672959 after it, far below the 64-bit limit. "4294967295.1" passes, "4294967296" is
      // refused at its last digit.
      nValue = nValue * 10 + static_cast<uint64_t>(c - '0');
      if (nValue > std::numeric_limits<uint32_t>::max()) {
        return false;
      }
    } else {
      // Digits after another character no longer count until the next dot: in "5x99999999999.1"
      // only 5 and 1 are measured.
      bLeading = false;
    }
  }
  return true;
}

// A version or minimum past the version type, or a name with a null inside (whose part before
// it would be taken), makes the description unusable as a whole.
bool IsSoundDescription(const Json::Value& root) {
  for (const char* szVersion : {"version", "minVersion"}) {
    // A missing member reads as a null value and, like one of another type, passes here;
    // StringMember later turns it into the empty string.
    const Json::Value& v = root[szVersion];
    if (v.isString() && !FitsVersionType(v.asString())) {
      return false;
    }
  }
  const Json::Value& installer = root["installer"];
  return !installer.isString() || installer.asString().find('\0') == std::string::npos;
}

// The description of the source's folder, parsed; false when missing, unusable or not parsing.
bool LoadDescription(const CUpdateSource& source, Json::Value& root, WString* pFolder = nullptr) {
  const WString strFolder = source.GetUpdateFolder();
  // Handed out before the checks, so ReadVersionJson can look for the package in the very folder
  // the description came from without asking the source again.
  if (pFolder) {
    *pFolder = strFolder;
  }
  if (strFolder.IsEmpty()) {
    return false;
  }
  const WString strPath = PathJoin(strFolder, WString(kVersionJson));
  if (strPath.GetLength() >= MAX_PATH || !FileExists(strPath)) {
    return false;
  }
  std::string bytes;
  if (!ReadDescriptionBytes(strPath, bytes)) {
    return false;
  }
  // The file's bytes become text first and then UTF-8, the form ParseUpdateDescription takes.
  if (!ParseUpdateDescription(ToUtf8(TextOfFileBytes(bytes)), root)) {
    CONSOLE_LOG(0) << u"version.json does not parse";
    return false;
  }
  if (!IsSoundDescription(root)) {
    CONSOLE_LOG(0) << u"version.json names a version or package it cannot, ignored";
    return false;
  }
  return true;
}

// A member that is missing or not a string gives the empty string: a version written as the number
// 5 is not read as "5".
WString StringMember(const Json::Value& root, const char* szName) {
  const Json::Value& v = root[szName];
  return v.isString() ? WString(Jvx::A2BT<65001, char, char16_t>(v.asString()).c_str()) : WString();
}

// A failed deletion is only logged, so the callers carry on with their remaining files.
void DeleteIfPresent(const WString& strPath) {
  if (FileExists(strPath) && !DeleteFileW(strPath.c_str())) {
    CONSOLE_LOG(0) << u"Cannot delete " << strPath.c_str();
  }
}

// Takes over hKey and closes it; callers must not use it afterwards. When the value or the file's
// version cannot be read the result is "0.0.0", which keeps a registered component apart from an
// absent one, whose version is empty.
WString ReadInstalledVersion(HKEY hKey, const char16_t* szValue) {
  WString strPath;
  WString strVersion = u"0.0.0";
  if (QueryRegStringValue(hKey, szValue, strPath)) {
    strVersion = FormatFileVersionOf(strPath);
  }
  RegCloseKey(hKey);
  return strVersion;
}

}  // namespace

WString GetOutlookPluginUpdateFolder() {
  CAutoFunTrace trace(u"GetOutlookPluginUpdateFolder");
  return MakeUpdateFolder(u"Tovi Plugin");
}

WString GetLyncPluginUpdateFolder() {
  CAutoFunTrace trace(u"GetLyncPluginUpdateFolder");
  return MakeUpdateFolder(u"Tovi Lync Plugin");
}

// The caller owns the returned handle: IsInstalled closes it itself, GetInstalledVersion leaves
// that to ReadInstalledVersion.
HKEY OpenOutlookPluginKey() {
  CAutoFunTrace trace(u"OpenOutlookPluginKey");
  const WString strKey = WString(u"CLSID\\{") + TOVI_OUTLOOK_CONNECTOR_CLSID + u"}\\InprocServer32";
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, strKey.c_str(), 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
    return hKey;
  }
  // The add-in is a 64-bit module registered in the 64-bit view; a 32-bit launcher looks there
  // too, or it would take the add-in as missing and offer any package.
  if (sizeof(void*) == 4 && RegOpenKeyExW(HKEY_CLASSES_ROOT, strKey.c_str(), 0,
                                          KEY_READ | KEY_WOW64_64KEY, &hKey) == ERROR_SUCCESS) {
    return hKey;
  }
  return nullptr;
}

HKEY OpenLyncPluginKey() {
  CAutoFunTrace trace(u"OpenLyncPluginKey");
  const WString strId = WString(u"{") + TOVI_LYNC_PLUGIN_APP_ID + u"}";
  // Tried in this order, so the 15.0 key wins when both exist.
  const WString strKeys[] = {
      WString(u"SOFTWARE\\Microsoft\\Office\\15.0\\Lync\\SessionManager\\Apps\\") + strId,
      WString(u"SOFTWARE\\Microsoft\\Communicator\\SessionManager\\Apps\\") + strId};
  for (const WString& strKey : strKeys) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
      return hKey;
    }
  }
  return nullptr;
}

bool QueryRegStringValue(HKEY hKey, const char16_t* szName, WString& strValue) {
  CAutoFunTrace trace(u"QueryRegStringValue");
  char16_t buffer[520] = {};
  // The buffer has 520 units of two bytes, 1040 bytes, and 1038 are offered. The zeroed last unit
  // thus ends the text even when the stored value has no terminator. A longer value makes the
  // query fail instead of being cut, and strValue stays as it was.
  DWORD cb = sizeof(buffer) - sizeof(char16_t);  // room for a terminator the value may lack
  DWORD dwType = REG_NONE;
  if (!hKey ||
      RegQueryValueExW(hKey, szName, nullptr, &dwType, reinterpret_cast<BYTE*>(buffer), &cb) !=
          ERROR_SUCCESS ||
      (dwType != REG_SZ && dwType != REG_EXPAND_SZ)) {
    return false;
  }
  strValue = buffer;
  return true;
}

WString FormatFileVersionOf(const WString& strPath) {
  CAutoFunTrace trace(u"FormatFileVersionOf");
  DWORD dwHandle = 0;
  const DWORD dwSize = GetFileVersionInfoSizeW(strPath.c_str(), &dwHandle);
  if (dwSize) {
    std::unique_ptr<BYTE[]> block(new BYTE[dwSize]());
    VS_FIXEDFILEINFO* pInfo = nullptr;
    UINT uLen = 0;
    // pInfo points into block and is valid only as long as block lives, so the text is formatted
    // before leaving this scope.
    if (GetFileVersionInfoW(strPath.c_str(), 0, dwSize, block.get()) &&
        VerQueryValueW(block.get(), u"\\", reinterpret_cast<LPVOID*>(&pInfo), &uLen) && pInfo &&
        uLen >= sizeof(VS_FIXEDFILEINFO)) {
      WString strVersion;
      // Each 32-bit half holds two 16-bit parts: MS 0x00050011 and LS 0x00090004 give "5.17.9".
      // The fourth part, here 4, is dropped.
      strVersion.Format(u"%d.%d.%d", static_cast<int>(pInfo->dwFileVersionMS >> 16),
                        static_cast<int>(pInfo->dwFileVersionMS & 0xFFFF),
                        static_cast<int>(pInfo->dwFileVersionLS >> 16));
      return strVersion;
    }
  }
  return WString(u"0.0.0");
}

WString COutlookPluginUpdateSource::GetUpdateFolder() const {
  return GetOutlookPluginUpdateFolder();
}

bool COutlookPluginUpdateSource::IsInstalled() const {
  CAutoFunTrace trace(u"IsOutlookPluginInstalled");
  HKEY hKey = OpenOutlookPluginKey();
  if (hKey) {
    RegCloseKey(hKey);
  }
  // Only tells whether the open succeeded; the handle is already closed. A key whose module file
  // is gone still counts as installed.
  return hKey != nullptr;
}

WString COutlookPluginUpdateSource::GetInstalledVersion() const {
  CAutoFunTrace trace(u"GetOutlookPluginInstalledVersion");
  HKEY hKey = OpenOutlookPluginKey();
  // The null name asks for the key's default value, where an InprocServer32 key holds the path of
  // its module.
  return hKey ? ReadInstalledVersion(hKey, nullptr) : WString();
}

WString CLyncPluginUpdateSource::GetUpdateFolder() const {
  return GetLyncPluginUpdateFolder();
}

bool CLyncPluginUpdateSource::IsInstalled() const {
  CAutoFunTrace trace(u"IsLyncPluginInstalled");
  HKEY hKey = OpenLyncPluginKey();
  if (hKey) {
    RegCloseKey(hKey);
  }
  return hKey != nullptr;
}

WString CLyncPluginUpdateSource::GetInstalledVersion() const {
  CAutoFunTrace trace(u"GetLyncPluginInstalledVersion");
  HKEY hKey = OpenLyncPluginKey();
  return hKey ? ReadInstalledVersion(hKey, u"ApplicationInstallPath") : WString();
}

bool ParseUpdateDescription(const std::string& strUtf8, Json::Value& root) {
  // The description comes with the download: only strict JSON counts as one.
  return ParseStrictJsonText(strUtf8, root) && root.isObject();
}

bool IsBareFileName(const WString& strName) {
  if (strName.IsEmpty() || strName == u"." || strName == u"..") {
    return false;
  }
  for (const char16_t* p = strName.c_str(); *p; ++p) {
    // The colon bars a drive ("C:x") as well as a stream of a file ("a.msi:x").
    if (*p == u'\\' || *p == u'/' || *p == u':') {
      return false;
    }
  }
  return true;
}

// Package names are matched by hand, in one pass: the standard matcher goes one level deeper per
// character, and a description may name anything. A file name fits a MAX_PATH buffer.
bool IsVersionPackageName(const WString& strName) {
  const size_t nLength = strName.GetLength();
  // Five is the shortest match, one digit and ".msi".
  if (nLength < 5 || nLength >= MAX_PATH) {
    return false;
  }
  const char16_t* p = strName.c_str();
  const size_t nStem = nLength - 4;  // "<digits>(.<digits>)*" before ".msi"
  // Setting bit 0x20 maps a capital letter to its small one, 'M' (0x4D) to 'm' (0x6D), and no
  // other character ends up there.
  if (p[nStem] != u'.' || (p[nStem + 1] | 0x20) != u'm' || (p[nStem + 2] | 0x20) != u's' ||
      (p[nStem + 3] | 0x20) != u'i') {
    return false;
  }
  // True while the last character was a digit, which is what a dot and the end of the stem
  // require. So ".5.msi" and "5..1.msi" fail inside the loop and "5..msi" at the final return.
  bool bDigitBefore = false;
  for (size_t i = 0; i < nStem; ++i) {
    if (p[i] >= u'0' && p[i] <= u'9') {
      bDigitBefore = true;
    } else if (p[i] == u'.' && bDigitBefore) {
      bDigitBefore = false;
    } else {
      return false;
    }
  }
  return bDigitBefore;
}

bool IsValidPackageName(const WString& strName) {
  const size_t nLength = strName.GetLength();
  if (nLength < 3 || nLength >= MAX_PATH) {
    return false;
  }
  const char16_t* p = strName.c_str();
  // Only "msi" is cut off, so the dot before it belongs to the stem: "5.17.9.msi" leaves
  // "5.17.9.". "5.17.9.MSI" passes IsVersionPackageName but not this test.
  const size_t nStem = nLength - 3;  // "[0-9.]*" before "msi", letter case significant
  if (p[nStem] != u'm' || p[nStem + 1] != u's' || p[nStem + 2] != u'i') {
    return false;
  }
  for (size_t i = 0; i < nStem; ++i) {
    if ((p[i] < u'0' || p[i] > u'9') && p[i] != u'.') {
      return false;
    }
  }
  return true;
}

WString GetInstallerName(const CUpdateSource& source) {
  CAutoFunTrace trace(u"GetInstallerName");
  Json::Value root;
  if (!LoadDescription(source, root)) {
    return WString();
  }
  WString strName = StringMember(root, "installer");
  if (!strName.IsEmpty() && !IsBareFileName(strName)) {
    CONSOLE_LOG(0) << u"The installer name leaves the update folder, ignored";
    return WString();
  }
  return strName;
}

void RemoveUpdatePackage(const CUpdateSource& source) {
  CAutoFunTrace trace(u"RemoveUpdatePackage");
  const WString strFolder = source.GetUpdateFolder();
  if (strFolder.IsEmpty()) {
    return;
  }
  // Must come before "version.json" is deleted, because the name is read from it. If the
  // description is unusable no package is deleted, only the description.
  const WString strName = GetInstallerName(source);
  if (!strName.IsEmpty()) {
    DeleteIfPresent(PathJoin(strFolder, strName));
  }
  DeleteIfPresent(PathJoin(strFolder, WString(kVersionJson)));
}

void DeleteOlderPackages(const CUpdateSource& source, const WString& strInstalledVersion) {
  CAutoFunTrace trace(u"DeleteOlderPackages");
  const WString strFolder = source.GetUpdateFolder();
  if (strFolder.IsEmpty()) {
    return;
  }
  for (const Jvx::FileListNode& node :
       Jvx::JvxGetListDir(strFolder, WString(u"*.msi"), Jvx::FileMatchWildcard, false, false)) {
    const WString strName = LastElement(node.filePath);
    // The name test protects files such as "setup.msi" from the cleaning. With 5.17.9 installed,
    // "5.17.8.msi" is deleted and "5.18.0.msi" stays.
    if (strName == u"." || strName == u".." || !IsVersionPackageName(strName) ||
        CompareVersion(strName, strInstalledVersion) >= 0) {
      continue;
    }
    CONSOLE_LOG(2) << u"Delete the older package " << strName.c_str();
    // The path is built from the folder and the bare name, so only a direct child of the update
    // folder can be deleted.
    DeleteIfPresent(PathJoin(strFolder, strName));
  }
}

int ReadVersionJson(const CUpdateSource& source, UpdateInfo& info) {
  CAutoFunTrace trace(u"ReadVersionJson");
  Json::Value root;
  WString strFolder;
  if (!LoadDescription(source, root, &strFolder)) {
    return 1;
  }
  const WString strVersion = StringMember(root, "version");
  const WString strInstalled = source.GetInstalledVersion();
  // Runs once the description has loaded, whether or not it offers anything; without a usable
  // description old packages stay.
  DeleteOlderPackages(source, strInstalled);
  const int nCompare = CompareVersion(strVersion, strInstalled);
  const Json::Value& installer = root["installer"];
  if (nCompare > 0 && installer.isString()) {
    const Json::Value& force = root["forceUpgrade"];
    // Only a JSON true or false counts; a number 1 leaves forceUpgrade at 0.
    if (force.isBool()) {
      info.forceUpgrade = force.asBool() ? 1 : 0;
    }
    const Json::Value& minVersion = root["minVersion"];
    if (minVersion.isString()) {
      info.minVersion = StringMember(root, "minVersion");
    }
    const WString strName = StringMember(root, "installer");
    // The name test comes first, so a path outside the folder is not even probed. When the package
    // is absent newVersion stays empty although forceUpgrade and minVersion may be filled, so
    // newVersion alone tells whether there is an offer.
    if (IsBareFileName(strName) && FileExists(PathJoin(strFolder, strName))) {
      info.newVersion = strVersion;
    }
  }
  // With 5.18.0 installed, a description of 5.18.0 or older has served its purpose and goes
  // together with its package. A newer one whose package is missing is kept.
  if (nCompare <= 0) {
    RemoveUpdatePackage(source);
  }
  return 1;
}

// More than a query: it cleans the folder through ReadVersionJson. That function's result is 1 in
// every case, so the answer comes from newVersion.
bool HasUpdate(const CUpdateSource& source) {
  CAutoFunTrace trace(u"HasUpdate");
  UpdateInfo info;
  ReadVersionJson(source, info);
  return !info.newVersion.IsEmpty();
}

// Reads everything anew, so after HasUpdate returned true this can still be empty if the folder
// changed in between.
WString GetNewVersion(const CUpdateSource& source) {
  CAutoFunTrace trace(u"GetNewVersion");
  UpdateInfo info;
  ReadVersionJson(source, info);
  return info.newVersion;
}
