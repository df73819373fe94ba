// The daily update check: the add-in starts the signed update launcher with a command line that
// says what kind of check to make, at most once a day on its own and at once from the ribbon.

#include <win/oleauto.h>
#include <win/registry.h>
#include <win/timezone.h>

#include "common/AutoFunTrace.h"
#include "common/PathApi.h"
#include "common/ProcessIdentity.h"
#include "common/ProcessLaunch.h"
#include "common/RegSettings.h"
#include "common/WLog.h"
#include "global/GlobalInfo.h"

using W = Jvx::CStringT<char16_t>;

namespace calbridge {

namespace {

constexpr char16_t kLauncherFile[] = u"addin_Starter.exe";
constexpr int64_t kCheckIntervalSeconds = 86400;
// FILETIME counts 100-nanosecond ticks from 1601; this is the count at the start of 1970,
// subtracted to reach Unix time.
constexpr uint64_t kFileTimeOf1970 = 116444736000000000ull;

// Shared by the whole process and used until it is set back to null.
CGlobalInfo::NowFunction g_fnNowForTesting = nullptr;

bool IsX64Element(const std::u16string& s) {
  return s.size() == 3 && (s[0] == u'x' || s[0] == u'X') && s[1] == u'6' && s[2] == u'4';
}

}  // namespace

void CGlobalInfo::SetClockForTesting(NowFunction fnNow) {
  g_fnNowForTesting = fnNow;
}

int64_t CurrentTimeSeconds() {
  CAutoFunTrace trace(u"calbridge::CurrentTimeSeconds");
  if (g_fnNowForTesting) {
    return g_fnNowForTesting();
  }
  SYSTEMTIME st{};
  GetSystemTime(&st);
  double dVariant = 0;
  SystemTimeToVariantTime(&st, &dVariant);
  SYSTEMTIME stBack{};
  VariantTimeToSystemTime(dVariant, &stBack);
  FILETIME ft{};
  // A failed conversion gives 0, and CheckForUpdateIfDue then finds no check due, since 0 minus
  // the stored time cannot exceed a day for any stored time from 1970 on.
  if (!SystemTimeToFileTime(&stBack, &ft)) {
    return 0;
  }
  // Joins the two 32-bit halves before the arithmetic; 116444736010000000 ticks give 1 second.
  const uint64_t nTicks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<int64_t>((nTicks - kFileTimeOf1970) / 10000000ull);
}

// A module in C:\App\x64 and one in C:\App both give C:\App, so both builds find the same
// launcher.
W LauncherFolderOf(const W& strModuleFile) {
  CAutoFunTrace trace(u"calbridge::LauncherFolderOf");
  W strFolder(strModuleFile);
  CPathApi::RemoveFileSpec(strFolder);
  std::u16string s(strFolder.c_str());
  // A trailing separator would make the last element empty and hide an "x64" before it.
  while (!s.empty() && (s.back() == u'\\' || s.back() == u'/')) {
    s.pop_back();
  }
  const size_t nSlash = s.find_last_of(u"\\/");
  const std::u16string strLast = nSlash == std::u16string::npos ? s : s.substr(nSlash + 1);
  // Only a last element that is exactly "x64" goes: "x64tools" higher up stays as it is.
  if (IsX64Element(strLast) && nSlash != std::u16string::npos) {
    return W(s.substr(0, nSlash));
  }
  return strFolder;
}

// A limited token is the unelevated half of an administrator's split token, so it counts like the
// full one.
bool IsAdministratorUser() {
  CAutoFunTrace trace(u"calbridge::IsAdministratorUser");
  const int nType = GetElevationType();
  return nType == kElevationFull || nType == kElevationLimited;
}

// Either autoUpdate value at 0 switches updates off, for administrators too. Other users also need
// a nonzero standardUserUpdate: with 1, 1 and 0, an administrator gets true and a standard user
// false. The presets are the answer for values the reads leave untouched.
bool CGlobalInfo::IsAutoUpdateEnabled() const {
  CAutoFunTrace trace(u"CGlobalInfo::IsAutoUpdateEnabled");
  DWORD dwMachine = 1;
  DWORD dwUser = 1;
  DWORD dwStandardUser = 0;
  RegReadDWORDAnyView(HKEY_LOCAL_MACHINE, PluginRegistryKey(), u"autoUpdate", &dwMachine);
  RegReadDWORD(HKEY_CURRENT_USER, PluginRegistryKey(), u"autoUpdate", &dwUser);
  RegReadDWORDAnyView(HKEY_LOCAL_MACHINE, PluginRegistryKey(), u"standardUserUpdate",
                      &dwStandardUser);
  const bool bSwitchedOn = dwMachine != 0 && dwUser != 0;
  if (IsAdministratorUser()) {
    CONSOLE_LOG(2) << (bSwitchedOn ? u"Enabled auto update" : u"Disabled auto update");
    return bSwitchedOn;
  }
  const bool bEnabled = bSwitchedOn && dwStandardUser != 0;
  CONSOLE_LOG(2) << (bEnabled ? u"Enabled auto update"
                              : u"Disabled auto update: CANSTANDARDUSERUPDATE is false");
  return bEnabled;
}

void CGlobalInfo::CheckForUpdateIfDue() {
  CAutoFunTrace trace(u"CGlobalInfo::CheckForUpdateIfDue");
  const bool bAutoUpdate = IsAutoUpdateEnabled();
  BYTE bytes[8] = {};
  RegReadBinary(HKEY_CURRENT_USER, PluginRegistryKey(), u"lastCheckVersionTime", bytes,
                sizeof(bytes));
  uint64_t nStored = 0;
  // The lowest byte is stored first, so the loop runs from the last byte down: 80 51 01 followed
  // by zeros gives 86400. Bytes left at zero mean 1970, which makes the check due.
  for (int i = 7; i >= 0; --i) {
    nStored = (nStored << 8) | bytes[i];
  }
  // The comparison is strict: a check 86400 seconds old is not yet due, one of 86401 is.
  const int64_t llNow = CurrentTimeSeconds();
  // A stored time in the future postpones the check until a day after it.
  if (llNow - static_cast<int64_t>(nStored) > kCheckIntervalSeconds) {
    // Switched-off updates do not skip the launch; they set bForce, which changes the launcher's
    // command line.
    LaunchCheckForUpdateProcess(false, !bAutoUpdate);
  } else {
    CONSOLE_LOG(2) << u"Less than one day before last update";
  }
}

void CGlobalInfo::LaunchCheckForUpdateProcess(bool bPrompt, bool bForce) {
  CAutoFunTrace trace(u"CGlobalInfo::LaunchCheckForUpdateProcess");
  // Written before the launcher is checked: a refused launcher counts as a check too.
  const uint64_t nNow = static_cast<uint64_t>(CurrentTimeSeconds());
  BYTE bytes[8] = {};
  // Must keep the byte order that CheckForUpdateIfDue reads back.
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<BYTE>(nNow >> (8 * i));
  }
  RegWriteBinary(HKEY_CURRENT_USER, PluginRegistryKey(), u"lastCheckVersionTime", bytes,
                 sizeof(bytes));
  const W strFolder = LauncherFolderOf(ModuleFile());
  // bForce outranks bPrompt: with both set, the launcher gets no /PromptUpToDate.
  const char16_t* szArguments = bForce    ? u"/CheckForceUpdate"
                                : bPrompt ? u"/CheckForUpdate /PromptUpToDate"
                                          : u"/CheckForUpdate";
  // Starts as not started, so an outcome that is never filled in ends in the log line below.
  EVerifiedStart eStart = EVerifiedStart::kNotStarted;
  LaunchVerifiedProcess(strFolder.c_str(), kLauncherFile, szArguments, false, nullptr, &eStart);
  if (eStart == EVerifiedStart::kRefused) {
    CONSOLE_LOG(0) << u"The " << kLauncherFile << u" is illegal!";
    PopupError(7);
    return;
  }
  if (eStart == EVerifiedStart::kMissing) {
    // Told as missing, not as a program that failed its check.
    CONSOLE_LOG(0) << u"The " << kLauncherFile << u" is missing!";
    PopupError(9);
    return;
  }
  // Other failures are only logged; the user sees a message just for a refused or missing
  // launcher.
  if (eStart != EVerifiedStart::kStarted) {
    CONSOLE_LOG(0) << u"CGlobalInfo::LaunchCheckForUpdateProcess the launcher did not start";
  }
}

}  // namespace calbridge
