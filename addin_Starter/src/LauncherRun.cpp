/*
 * Brings the process up, runs the one job its command line asks for and takes the process down
 * again; what Run returns becomes the exit code. wWinMain passes the command text to Run, which
 * looks for a sip link first and then for the verbs in a fixed order, and calls the match through
 * a CLauncherJobs table. Since the table is a parameter, other jobs can be put in without touching
 * the choice. The resource library is loaded before Run and released after it, so it is there for
 * as long as a job runs.
 */
#include "LauncherRun.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <win/com.h>
#include <win/debug.h>
#include <win/kernel.h>
#include <win/module.h>
#include <win/shell.h>
#include <windows.h>

#include <dui/AtlApp.h>
#include <strbank/strbank.h>

#include "DllHackCheck.h"
#include "LyncInvite.h"
#include "OutlookPluginSetup.h"
#include "SipHandler.h"
#include "UpdateCheck.h"
#include "common/AutoFunTrace.h"
#include "common/ResourceLoader.h"
#include "common/WLog.h"

// LyncInvite.cpp reaches this object by extern to register its message loop, so wWinMain's Init
// has to come before Run and its Term after.
WTL::CAppModule _Module;

namespace {

// The loader's module handle, published only after a successful load and withdrawn before the
// library goes. Atomic, so another thread can read it without a lock.
std::atomic<HMODULE> g_hResModule{nullptr};

// Holds the resource library from start-up to shut-down.
std::unique_ptr<CResourceLoader> g_pLoader;

// Logs the verb and gives 0, which the verbs that return a value pass on as the exit code.
int MissingJob(const char16_t* szVerb) {
  CONSOLE_LOG(0) << u"The job of " << szVerb << u" is not part of this launcher";
  return 0;
}

}  // namespace

HMODULE LauncherResourceModule() {
  return g_hResModule.load();
}

const CResourceLoader* LauncherResources() {
  return g_pLoader.get();
}

CLauncherJobs LauncherJobs() {
  CLauncherJobs jobs;
  jobs.pfnCheckForUpdate = &RunOutlookPluginCheckForUpdate;
  jobs.pfnLyncCheckForUpdate = &RunLyncPluginCheckForUpdate;
  jobs.pfnLyncInvite = &RunLyncInvite;
  jobs.pfnInstall = &RunOutlookPluginInstall;
  jobs.pfnUninstall = &RunOutlookPluginUninstall;
  jobs.pfnRegisterSipHandler = &RegisterSipHandler;
  jobs.pfnUnregisterSipHandler = &UnregisterSipHandler;
  jobs.pfnHandleSipUrl = &HandleSipUrl;
  return jobs;
}

int Run(const Jvx::CStringT<char16_t>& strCmdLine) {
  return Run(strCmdLine, LauncherJobs());
}

int Run(const Jvx::CStringT<char16_t>& strCmdLine, const CLauncherJobs& jobs) {
  CAutoFunTrace trace(u"Run");
  OutputDebugStringW(u"Command line of addin_starter:");
  OutputDebugStringW(strCmdLine.c_str());
  // A link is handled as a link and nothing else: text inside it never picks a job.
  Jvx::CStringT<char16_t> strLower(strCmdLine);
  // Lower-cased only for the test, so that "SIP:" matches too; the job gets the text in its own
  // case. The leading quote is part of the test because the command RegisterSipHandler writes puts
  // the link in quotes.
  strLower.MakeLower();
  if (strLower.StartsWith(u"\"sip:", true)) {
    if (jobs.pfnHandleSipUrl) {
      jobs.pfnHandleSipUrl(strCmdLine);
    } else {
      MissingJob(u"sip:");
    }
    return 0;
  }
  // A verb counts only as a whole argument, split by the rules of an argument (a program name in
  // front), so that a word inside a quoted value or another argument never runs a job.
  const std::vector<std::u16string> args =
      jvxwin::SplitCommandLine(std::u16string(u"x ") + strCmdLine.c_str());
  // Skips args[0], the "x" put in front above. The comparison is exact and keeps case, so
  // "/invite" does not match "/Invite" and falls through to the final 0.
  auto has = [&](std::u16string_view verb) {
    return std::find(args.begin() + (args.empty() ? 0 : 1), args.end(), verb) != args.end();
  };
  // These three were always found with or without a slash in front.
  auto hasBare = [&](std::u16string_view verb) {
    return has(verb) || has(std::u16string(u"/") + std::u16string(verb));
  };
  // The first match in this order wins, wherever the verbs stand: "/Invite /CheckForUpdate" runs
  // the update check, not the invitation.
  if (has(u"/CheckForUpdate") || has(u"/CheckForceUpdate")) {
    return jobs.pfnCheckForUpdate ? jobs.pfnCheckForUpdate(strCmdLine)
                                  : MissingJob(u"/CheckForUpdate");
  }
  if (has(u"/LyncPluginCheckForUpdate")) {
    return jobs.pfnLyncCheckForUpdate ? jobs.pfnLyncCheckForUpdate()
                                      : MissingJob(u"/LyncPluginCheckForUpdate");
  }
  // The result of this job is dropped, as for a sip link: the exit code is 0 either way.
  if (has(u"/Invite")) {
    if (jobs.pfnLyncInvite) {
      jobs.pfnLyncInvite(strCmdLine);
    } else {
      MissingJob(u"/Invite");
    }
    return 0;
  }
  if (has(u"/OutlookPluginInstall")) {
    return jobs.pfnInstall ? jobs.pfnInstall() : MissingJob(u"/OutlookPluginInstall");
  }
  if (hasBare(u"OutlookPluginUninstall")) {
    return jobs.pfnUninstall ? jobs.pfnUninstall() : MissingJob(u"OutlookPluginUninstall");
  }
  if (hasBare(u"RegisterSipHandler")) {
    return jobs.pfnRegisterSipHandler ? jobs.pfnRegisterSipHandler()
                                      : MissingJob(u"RegisterSipHandler");
  }
  if (hasBare(u"UnregisterSipHandler")) {
    return jobs.pfnUnregisterSipHandler ? jobs.pfnUnregisterSipHandler()
                                        : MissingJob(u"UnregisterSipHandler");
  }
  return 0;
}

bool StartLauncherResources(const char16_t* szFolder) {
  g_pLoader = std::make_unique<CResourceLoader>();
  const bool bLoaded =
      szFolder ? g_pLoader->LoadFromFolder(szFolder, u"koprc.dll") : g_pLoader->Load(u"koprc.dll");
  // A failed load does not stop the start: the string bank and the language choice still run, with
  // whatever handle is published, and the caller learns of it from the result.
  if (bLoaded) {
    g_hResModule.exchange(g_pLoader->GetModule());
  } else {
    CONSOLE_LOG(0) << u"koprc.dll not loaded";
  }
  StrbankStartup(g_hResModule.load(), 5000);
  SelectResourceLanguage();
  return bLoaded;
}

void StopLauncherResources() {
  // Withdrawn before the library is freed, so that LauncherResourceModule does not hand out a
  // handle to an unloaded module.
  g_hResModule.exchange(nullptr);
  g_pLoader.reset();  // frees the library when it was loaded
}

int wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd) {
  (void)hPrevInstance;
  (void)nShowCmd;
  // Before anything else, so that every module loaded afterwards is checked.
  StartDllHackCheck();
  CoInitialize(nullptr);
  DefWindowProcW(nullptr, 0, 0, 0);
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  _Module.Init(nullptr, hInstance);
  StartLauncherResources(nullptr);

  // A null or empty command line names no verb, so Run returns 0 without starting a job.
  const int nResult = Run(Jvx::CStringT<char16_t>(lpCmdLine ? lpCmdLine : u""));

  _Module.Term();
  CoUninitialize();
  StopLauncherResources();
  return nResult;
}

// For example, "C:\My App\a.exe" in quotes followed by two spaces and /Invite gives /Invite. A
// null input gives an empty string, and a name whose closing quote is absent runs to the end,
// which leaves an empty string as well.
Jvx::CStringT<char16_t> CommandLineAfterProgram(const char16_t* szCommandLine) {
  if (!szCommandLine) {
    return Jvx::CStringT<char16_t>();
  }
  const char16_t* p = szCommandLine;
  if (*p == u'"') {
    ++p;
    while (*p && *p != u'"') {
      ++p;
    }
    if (*p == u'"') {
      ++p;
    }
  } else {
    while (*p && *p != u' ' && *p != u'\t') {
      ++p;
    }
  }
  while (*p == u' ' || *p == u'\t') {
    ++p;
  }
  return Jvx::CStringT<char16_t>(p);
}
