/*
 * Builds a client folder out of a program file, small text files standing as its modules and a
 * version sidecar, then records that folder in the registry. The steps run in a fixed order, files
 * first and registry last, and the first one that fails fills strError and ends the call. Nothing
 * already written is rolled back then. The removal function takes away the registry keys and
 * leaves the folder as it is.
 */
#include "meetingclient/ClientInstall.h"

#include <unistd.h>
#include <win/prefix.h>
#include <win/utf.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

namespace toviclient {

namespace fs = std::filesystem;

namespace {

constexpr char16_t kUrlCommandKey[] = u"tovimtg\\shell\\open\\command";
constexpr char16_t kUninstallKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ToviUMX";

bool WriteText(const fs::path& file, const std::string& strText) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << strText;
  return static_cast<bool>(out);
}

// Makes the key when it is absent. A null szName writes the key's default value, which is where
// the URL-protocol command goes.
bool SetString(HKEY hRoot, const char16_t* szKey, const char16_t* szName, const std::u16string& v) {
  HKEY hKey = nullptr;
  if (RegCreateKeyExW(hRoot, szKey, 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  // The size is in bytes and includes the terminating null that REG_SZ text carries: 3 characters
  // are stored as (3 + 1) * 2 = 8 bytes.
  const LSTATUS status =
      RegSetValueExW(hKey, szName, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                     static_cast<DWORD>((v.size() + 1) * sizeof(char16_t)));
  RegCloseKey(hKey);
  return status == ERROR_SUCCESS;
}

// The folder as the product reads it from the registry: a Windows-shaped text.
std::u16string WindowsText(const fs::path& path) {
  // Only the separators change, so "/tmp/p/bin" becomes "\tmp\p\bin" with no drive letter in
  // front.
  std::string s = path.string();
  for (char& c : s) {
    if (c == '/') {
      c = '\\';
    }
  }
  return jvxwin::Utf8ToUtf16(s);
}

// The comparison is exact, so "tovi.exe" does not omit "Tovi.exe".
bool Omitted(const CInstallOptions& options, const std::string& strName) {
  for (const std::string& s : options.vecOmit) {
    if (s == strName) {
      return true;
    }
  }
  return false;
}

}  // namespace

CInstallResult InstallMeetingClient(const CInstallOptions& options, const SignFileFn& fnSign) {
  CInstallResult result;
  std::error_code ec;
  fs::path program = options.strProgram;
  if (program.empty()) {
    program = fs::read_symlink("/proc/self/exe", ec).parent_path() / "Tovi.exe";
  }
  // Checked before any folder is made, so a missing program leaves nothing behind. It is checked
  // even when Tovi.exe is to be omitted.
  if (!fs::is_regular_file(program, ec)) {
    result.strError = "client program not found: " + program.string();
    return result;
  }
  fs::path folder = options.strFolder;
  if (folder.empty()) {
    folder = fs::path(jvxwin::CsidlPath(CSIDL_APPDATA, true)) / "Tovi" / "bin";
  }
  fs::create_directories(folder, ec);
  // A folder that already exists is no error here, so installing over an earlier installation
  // works.
  if (ec) {
    result.strError = "cannot make " + folder.string() + ": " + ec.message();
    return result;
  }
  const fs::path installed = folder / "Tovi.exe";
  if (!Omitted(options, "Tovi.exe")) {
    fs::copy_file(program, installed, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      result.strError = "cannot copy the client program: " + ec.message();
      return result;
    }
    // Sets the mode to 0700 whatever the source file had, so that the copy can be started.
    fs::permissions(installed, fs::perms::owner_all, ec);
  }
  const std::string strAppDll = options.bChatAppInsteadOfRxApp ? "kChatApp.dll" : "kRXApp.dll";
  for (const std::string& strName :
       {strAppDll, std::string("kVideoApp.dll"), std::string("Jvxkit.dll")}) {
    if (!Omitted(options, strName) &&
        !WriteText(folder / strName, "meeting client module " + strName + "\n")) {
      result.strError = "cannot write " + strName;
      return result;
    }
  }
  // The sidecar goes with its module: omitting kVideoApp.dll omits the version too.
  if (!Omitted(options, "kVideoApp.dll")) {
    const std::string strSidecar = "FileVersion=" + options.strClientVersion +
                                   "\nProductVersion=" + options.strClientVersion +
                                   "\nCompanyName=Tovi Communications, Inc.\n"
                                   "ProductName=Tovi Meetings\n"
                                   "FileDescription=Tovi video module\n";
    if (!WriteText(folder / "kVideoApp.dll.version", strSidecar)) {
      result.strError = "cannot write the version of kVideoApp.dll";
      return result;
    }
  }
  // Signing has to follow the copy, since it works on the installed file and a later copy would
  // replace that file. An empty fnSign skips it.
  if (fnSign && !Omitted(options, "Tovi.exe") && !fnSign(installed.string())) {
    result.strError = "signing failed";
    return result;
  }
  const std::u16string strFolderText = WindowsText(folder);
  // For the folder "\p\bin" the command reads "\p\bin\Tovi.exe" "--url=%1", quotes included; they
  // keep a path or a URL with spaces in one argument.
  if (options.bUrlProtocol && !SetString(HKEY_CLASSES_ROOT, kUrlCommandKey, nullptr,
                                         u"\"" + strFolderText + u"\\Tovi.exe\" \"--url=%1\"")) {
    result.strError = "cannot write the URL-protocol command";
    return result;
  }
  if (options.bUninstallEntry &&
      !SetString(HKEY_CURRENT_USER, kUninstallKey, u"InstallLocation", strFolderText)) {
    result.strError = "cannot write the uninstall entry";
    return result;
  }
  result.bOk = true;
  result.strFolder = folder.string();
  result.strProgram = installed.string();
  return result;
}

// Deletes the whole "tovimtg" tree, not just its command key. The results are not looked at, so
// keys that are already gone do no harm.
void RemoveMeetingClientRegistration() {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u"tovimtg");
  RegDeleteTreeW(HKEY_CURRENT_USER, kUninstallKey);
}

}  // namespace toviclient
