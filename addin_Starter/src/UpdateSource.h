#pragma once
// Where a component's updates lie and which version of it is installed, and the reading of the
// update description "version.json" that a downloader leaves beside the packages.

#include <cstdint>
#include <string>

#include <win/registry.h>
#include <win/types.h>

#include "jvxkit/JvxString.h"

namespace Json {
class Value;
}

using WString = Jvx::CStringT<char16_t>;

struct UpdateInfo {
  int32_t forceUpgrade = 0;
  WString newVersion;  // empty: nothing to offer
  WString minVersion;
};

class CUpdateSource {
 public:
  virtual ~CUpdateSource() = default;
  // The component's update folder, created when missing.
  virtual WString GetUpdateFolder() const = 0;
  // "major.minor.build", or empty when the component's key cannot be opened.
  virtual WString GetInstalledVersion() const = 0;
  virtual bool IsInstalled() const = 0;
};

class COutlookPluginUpdateSource : public CUpdateSource {
 public:
  WString GetUpdateFolder() const override;
  WString GetInstalledVersion() const override;
  bool IsInstalled() const override;
};

class CLyncPluginUpdateSource : public CUpdateSource {
 public:
  WString GetUpdateFolder() const override;
  WString GetInstalledVersion() const override;
  bool IsInstalled() const override;
};

WString GetOutlookPluginUpdateFolder();
WString GetLyncPluginUpdateFolder();
// The connector's class key, "CLSID\{...}\InprocServer32", open for reading; null when absent.
HKEY OpenOutlookPluginKey();
// The Lync plug-in's application key of either client generation; null when absent.
HKEY OpenLyncPluginKey();
// A string value of an open key as it is stored (no variables expanded), at most 1040 bytes.
bool QueryRegStringValue(HKEY hKey, const char16_t* szName, WString& strValue);
// The file's version as "%d.%d.%d"; "0.0.0" when it has no readable version.
WString FormatFileVersionOf(const WString& strPath);

// The description's text parsed; false unless it parses to an object (other top levels carry
// none of the members and are treated as not parsing).
bool ParseUpdateDescription(const std::string& strUtf8, Json::Value& root);

// Fills info for the source and cleans the update folder; always 1.
int ReadVersionJson(const CUpdateSource& source, UpdateInfo& info);
bool HasUpdate(const CUpdateSource& source);
WString GetNewVersion(const CUpdateSource& source);
// The "installer" member, only when it is a bare file name: a name that leaves the update folder
// ("..\x", "C:x", "/x") or is "." or ".." gives the empty string, so it is never opened, run or
// deleted.
WString GetInstallerName(const CUpdateSource& source);
bool IsBareFileName(const WString& strName);
// Deletes the named package and "version.json".
void RemoveUpdatePackage(const CUpdateSource& source);
// Deletes version-named packages ("5.17.9.msi", any letter case) older than the installed version.
void DeleteOlderPackages(const CUpdateSource& source, const WString& strInstalledVersion);
// The cleaning rule's name test: digits and dots, then ".msi", letter case ignored; at most 259
// characters.
bool IsVersionPackageName(const WString& strName);
// The installer's name test: only digits and dots before "msi", letter case significant; at most
// 259 characters.
bool IsValidPackageName(const WString& strName);
