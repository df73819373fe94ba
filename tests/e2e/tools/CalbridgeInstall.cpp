/*
 * Lays out an installed add-in and its meeting client in the current prefix. InstallCalbridge
 * copies the modules, has a child process register the add-in, writes the per-user settings and
 * then installs the client, with an optional scenario last. Each step returns at its first failure
 * with a text in strError, and what earlier steps wrote stays in place. RegisterModuleForUser is
 * the other way to register: it calls DllInstall within the calling process.
 */
#include "CalbridgeInstall.h"

#include <json/json.h>
#include <spawn.h>
#include <sys/wait.h>
#include <win/folders.h>
#include <win/module.h>
#include <win/prefix.h>
#include <win/registry.h>
#include <win/utf.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "meetingclient/TestClient.h"

extern char** environ;

namespace e2etest {

namespace {

namespace fs = std::filesystem;

constexpr char16_t kPluginKey[] = u"SOFTWARE\\Tovi\\OutlookPlugin";
constexpr char16_t kAddinKey[] =
    u"Software\\Microsoft\\Office\\Outlook\\Addins\\CalBridge.OutlookConnector";
constexpr const char* kModules[] = {"calBridge64.dll", "planDesk64.dll", "koprc.dll"};

CCalbridgeInstallResult Failed(const std::string& strError) {
  CCalbridgeInstallResult result;
  result.strError = strError;
  return result;
}

// Runs the registrar on the module; true when it exited 0.
bool RegisterInOwnProcess(const std::string& strRegistrar, const std::string& strDll) {
  // argv needs writable char pointers, so both strings are local copies that outlive the spawn
  // call.
  std::string strProgram = strRegistrar;
  std::string strArg = "--dll-install=" + strDll;
  char* argv[] = {strProgram.data(), strArg.data(), nullptr};
  pid_t pid = 0;
  // posix_spawn returns an error number rather than -1, so any nonzero value means no child to
  // wait for.
  if (posix_spawn(&pid, strProgram.c_str(), nullptr, nullptr, argv, environ) != 0) {
    return false;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) {
    return false;
  }
  // A child ended by a signal has no exit code and counts as a failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool SetDword(const char16_t* szKey, const char16_t* szName, DWORD dwValue) {
  // RegSetKeyValueW creates the subkey when it is absent, so callers need not make it first.
  return RegSetKeyValueW(HKEY_CURRENT_USER, szKey, szName, REG_DWORD, &dwValue, sizeof(dwValue)) ==
         ERROR_SUCCESS;
}

}  // namespace

long RegisterModuleForUser(const std::string& strDll) {
  HMODULE h = LoadLibraryW(jvxwin::Utf8ToUtf16(strDll).c_str());
  if (!h) {
    return E_FAIL;
  }
  using InstallFn = HRESULT(WINAPI*)(BOOL, LPCWSTR);
  const InstallFn pfnInstall = JvxProcAddress<InstallFn>(h, "DllInstall");
  const HRESULT hr = pfnInstall ? pfnInstall(TRUE, u"user") : E_FAIL;
  // pfnInstall points into the module, so it must not be called after this; hr is a plain value
  // and stays valid.
  FreeLibrary(h);
  return hr;
}

CCalbridgeInstallResult InstallCalbridge(const CCalbridgeInstallOptions& options) {
  const std::string strProgramFiles = jvxwin::KnownFolderPath(FOLDERID_ProgramFiles, true);
  if (strProgramFiles.empty()) {
    return Failed("no program folder in the prefix");
  }
  const fs::path folder = fs::path(strProgramFiles) / "Tovi" / "x64";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    return Failed("cannot make " + folder.string() + ": " + ec.message());
  }
  for (const char* szFile : kModules) {
    const fs::path from = fs::path(options.strModules) / szFile;
    // Overwriting lets the install be repeated over an earlier one in the same prefix.
    fs::copy_file(from, folder / szFile, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      return Failed("cannot copy " + from.string() + ": " + ec.message());
    }
  }
  CCalbridgeInstallResult result;
  // The registered path is the copy in the program folder, so the copies must be made before this
  // step.
  result.strAddin = (folder / "calBridge64.dll").string();
  if (!RegisterInOwnProcess(options.strRegistrar, result.strAddin)) {
    return Failed("DllInstall(TRUE, \"user\") of " + result.strAddin + " failed");
  }
  if (!SetDword(kAddinKey, u"LoadBehavior", 3)) {
    return Failed("cannot list the add-in to load at start");
  }
  if (!jvxwin::SetSettingString("timeZone", "W. Europe Standard Time")) {
    return Failed("cannot set the desktop's time zone");
  }
  // The daily update check counts from the last one: now.
  const uint64_t nNow = static_cast<uint64_t>(time(nullptr));
  BYTE bytes[8] = {};
  for (int i = 0; i < 8; ++i) {
    // Lowest byte first: a time of 0x0102 gives bytes[0] = 0x02, bytes[1] = 0x01 and zeros after.
    bytes[i] = static_cast<BYTE>(nNow >> (8 * i));
  }
  if (RegSetKeyValueW(HKEY_CURRENT_USER, kPluginKey, u"lastCheckVersionTime", REG_BINARY, bytes,
                      sizeof(bytes)) != ERROR_SUCCESS) {
    return Failed("cannot write the time of the last update check");
  }

  toviclient::CInstallOptions client;
  client.strClientVersion = options.strClientVersion;
  const toviclient::CInstallResult installed = toviclient::testing::InstallSignedClient(client);
  if (!installed.bOk) {
    return Failed("the meeting client was not installed: " + installed.strError);
  }
  result.strClientProgram = installed.strProgram;
  if (!options.strScenario.empty()) {
    std::ifstream in(options.strScenario);
    Json::Value scenario;
    Json::CharReaderBuilder builder;
    std::string strErrors;
    // An unopened file or a root that is not an object also ends here, possibly with strErrors
    // empty.
    if (!in || !Json::parseFromStream(builder, in, &scenario, &strErrors) || !scenario.isObject()) {
      return Failed("the scenario " + options.strScenario + " is no JSON object " + strErrors);
    }
    toviclient::testing::WriteScenario(scenario);
  }
  // Set only once every step has passed, so callers can rely on both paths when bOk is true.
  result.bOk = true;
  return result;
}

}  // namespace e2etest
