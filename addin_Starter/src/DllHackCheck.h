#pragma once
// The module-load guard's decision: whether a module in the launcher's process may run, from its
// path, the allow list, the folders it lies in and its signature.

#include <win/types.h>

#include <cstdint>
#include <string>
#include <vector>

// One allow-list entry: the flags, the file name as it is on disk, the publisher whose signature
// is required (null: the maker's, with an accepted root).
struct CAllowListEntry {
  uint8_t bVerify;     // in the launcher's or the data folder it must pass the signature check
  uint8_t bElsewhere;  // outside the launcher's, the data and the system folders it is refused
  uint8_t bReserved;   // kept in the table, not used by the launcher
  const char16_t* szName;
  const char16_t* szSigner;
};

// The entry for the file-name part of a module's path (after the last "\" or "/"), matched
// without regard to letter case; null when the name is not listed.
const CAllowListEntry* FindAllowListEntry(const char16_t* szPath, size_t nLength);

// What the guard knows of its process.
struct CGuardState {
  bool bElevated = false;
  bool bStartedBySharingService = false;
  bool bThirdModuleVerify = true;    // the policy switch
  std::u16string strLauncherFolder;  // with its trailing separator
  std::u16string strDataFolder;      // roaming application data + "Tovi" + separator, or empty
  // Folders only administrators write, each with its trailing separator.
  std::vector<std::u16string> vecSystemFolders;
};

// The system folders on this platform: the Windows folder's System32, SysWOW64 and WinSxS, and
// the folders of the C library and of the dynamic loader this process runs with.
std::vector<std::u16string> GuardSystemFolders();

// 3131965166: an allow-listed name found where it has no business.
inline constexpr uint32_t kModuleOutOfPlace = 0xBAADFEEE;

// The decision for one module: accepted, or refused with the code the prompt and the log name (a
// trust result, or kModuleOutOfPlace).
struct CModuleDecision {
  bool bAccepted = true;
  uint32_t nCode = 0;
};
CModuleDecision DecideModule(const CGuardState& state, const char16_t* szPath, size_t nLength);

// "DWORD Disable3rdModuleVerify" under the machine's policy key: false only when it reads as a
// DWORD that is not 0.
bool IsThirdModuleVerifyEnabled();
