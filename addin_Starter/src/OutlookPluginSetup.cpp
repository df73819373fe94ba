/*
 * Hands the launcher's folder to an export of SetupHooks.dll to install or remove the add-in, and
 * works out that folder for the other jobs as well. Both jobs go through CallSetupHooks and differ
 * only in the export's name and in the debugger lines. GetLauncherFolder is the one source of the
 * folder, so a test folder set there moves the library lookup too.
 */
#include "OutlookPluginSetup.h"

#include <win/debug.h>
#include <win/module.h>
#include <windows.h>

#include "common/AutoFunTrace.h"
#include "common/PathApi.h"

namespace {

// Loads the library for the one call; every failure ends quietly with at most a debugger line.
void CallSetupHooks(const char* szExport, bool bTrace) {
  Jvx::CStringT<char16_t> strPath;
  if (!GetSetupHooksPath(strPath)) {
    OutputDebugStringW(u"Get path error");
    return;
  }
  HMODULE hLib = LoadLibraryW(strPath.c_str());
  if (!hLib) {
    OutputDebugStringW(u"Not found SetupHooks.dll");
    return;
  }
  auto pfn = JvxProcAddress<PFN_GreenOutlookPlugin>(hLib, szExport);
  if (pfn) {
    // Cut back to the folder only now, because LoadLibraryW needed the whole path.
    CPathApi::RemoveFileSpec(strPath);
    if (bTrace) {
      OutputDebugStringW(u"Install to path");
      OutputDebugStringW(strPath.c_str());
    }
    pfn(strPath.c_str());
  }
  FreeLibrary(hLib);
}

}  // namespace

namespace {

// Empty means the program's own folder is used.
Jvx::CStringT<char16_t> g_strTestFolder;

}  // namespace

void SetLauncherFolderForTesting(const char16_t* szFolder) {
  g_strTestFolder = szFolder ? Jvx::CStringT<char16_t>(szFolder) : Jvx::CStringT<char16_t>();
}

bool GetLauncherFolder(Jvx::CStringT<char16_t>& strFolder) {
  if (!g_strTestFolder.IsEmpty()) {
    strFolder = g_strTestFolder;
    return true;
  }
  char16_t szModule[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, szModule, MAX_PATH);
  // A return equal to the buffer size means the path was cut off, so it counts as a failure rather
  // than yielding a wrong folder.
  if (n == 0 || n >= MAX_PATH) {
    strFolder.clear();
    return false;
  }
  strFolder = szModule;
  CPathApi::RemoveFileSpec(strFolder);
  // Adds the separator that callers are promised if cutting off the file name took it away; the
  // empty test keeps the index from going below zero.
  if (strFolder.IsEmpty() || (strFolder[strFolder.GetLength() - 1] != u'\\' &&
                              strFolder[strFolder.GetLength() - 1] != u'/')) {
    strFolder += u"\\";
  }
  return true;
}

bool GetSetupHooksPath(Jvx::CStringT<char16_t>& strPath) {
  CAutoFunTrace trace(u"GetSetupHooksPath");
  if (!GetLauncherFolder(strPath)) {
    return false;
  }
  strPath = PathJoin(strPath, Jvx::CStringT<char16_t>(u"SetupHooks.dll"));
  return true;
}

int RunOutlookPluginInstall() {
  CAutoFunTrace trace(u"RunOutlookPluginInstall");
  OutputDebugStringW(u"RunOutlookPluginInstall");
  // The outcome is not passed on: the job gives 0 even when the library or the export is not
  // found.
  CallSetupHooks("GreenInstallOutlookPlugin", true);
  return 0;
}

int RunOutlookPluginUninstall() {
  CAutoFunTrace trace(u"RunOutlookPluginUninstall");
  CallSetupHooks("GreenUninstallOutlookPlugin", false);
  return 0;
}
