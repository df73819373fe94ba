// launcher-setup update-check [--unsigned]
//   The launcher beside the installed add-in, signed by the maker through a test CA of the
//   prefix's trust store; the add-in's module marked 5.17.10.0; the update folder offering
//   5.17.11.msi (signed by the maker, or not at all with --unsigned); the installer simulator in
//   the system folder.
// launcher-setup launcher
//   The launcher as the product ships it, with the resource package and the installer library,
//   in "Program Files (x86)/Tovi Meetings"; prints its folder.
// launcher-setup sip
//   Lync installed as the user's handler of "sip:" links.
// launcher-setup open LINK
//   Hands LINK to the desktop's shell as a browser does and waits for its handler; exit code 0
//   when the handler ended with 0.
#include <win/folders.h>
#include <win/prefix.h>
#include <win/process.h>
#include <win/registry.h>
#include <win/shell.h>
#include <win/utf.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "UpdateSource.h"
#include "common/ProductIds.h"
#include "jvxtest/TestCa.h"

namespace {

namespace fs = std::filesystem;

bool Fail(const std::string& strWhat) {
  std::fprintf(stderr, "launcher-setup: %s\n", strWhat.c_str());
  return false;
}

bool WriteText(const fs::path& path, const std::string& strText) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << strText;
  return static_cast<bool>(out.flush()) || Fail("cannot write " + path.string());
}

bool Copy(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return !ec || Fail("cannot copy " + from.string() + ": " + ec.message());
}

bool SetString(HKEY hRoot,
               const std::u16string& strKey,
               const char16_t* szName,
               const std::u16string& strValue) {
  return RegSetKeyValueW(hRoot, strKey.c_str(), szName, REG_SZ, strValue.c_str(),
                         static_cast<DWORD>((strValue.size() + 1) * sizeof(char16_t))) ==
             ERROR_SUCCESS ||
         Fail("cannot write the registry");
}

// The module the connector's class names, as the add-in's installation registered it.
fs::path RegisteredAddin() {
  const std::u16string strKey =
      std::u16string(u"CLSID\\{") + TOVI_OUTLOOK_CONNECTOR_CLSID + u"}\\InprocServer32";
  char16_t sz[MAX_PATH] = {};
  DWORD cb = sizeof(sz);
  if (RegGetValueW(HKEY_CLASSES_ROOT, strKey.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, sz, &cb) !=
      ERROR_SUCCESS) {
    return fs::path();
  }
  return jvxwin::NativePath(sz);
}

bool UpdateCheck(bool bSigned) {
  const fs::path addin = RegisteredAddin();
  if (addin.empty() || !fs::exists(addin)) {
    return Fail("no add-in is installed (run calbridge-install first)");
  }
  const jvxtest::CTestCa ca = jvxtest::CTestCa::Create("DigiCert Test Root");
  const jvxtest::CTestIdentity maker = ca.Issue("Tovi Communications, Inc.");
  // The add-in starts the launcher from the folder above its "x64" folder.
  const fs::path folder = addin.parent_path().parent_path();
  if (!Copy(LAUNCHER_PROGRAM, folder / "addin_Starter.exe") ||
      !Copy(addin.parent_path() / "koprc.dll", folder / "koprc.dll") ||
      !jvxtest::CTestCa::SignFile(folder / "addin_Starter.exe", maker) ||
      !WriteText(addin.string() + ".version", "5.17.10.0\n")) {
    return Fail("the launcher was not installed");
  }
  char16_t szSystem[MAX_PATH] = {};
  if (GetSystemDirectoryW(szSystem, MAX_PATH) == 0 ||
      !Copy(JVX_HOSTS_OUT_DIR "/msiexec/msiexec.exe",
            fs::path(jvxwin::NativePath(szSystem)) / "msiexec.exe")) {
    return Fail("the installer was not placed in the system folder");
  }
  const WString strUpdate = GetOutlookPluginUpdateFolder();
  const fs::path update =
      jvxwin::NativePath(std::u16string_view(strUpdate.c_str(), strUpdate.GetLength()));
  const fs::path package = update / "5.17.11.msi";
  if (!WriteText(package, "the installer package of 5.17.11\n") ||
      (bSigned && !jvxtest::CTestCa::SignFile(package, maker)) ||
      !WriteText(update / "version.json", R"({"version":"5.17.11","installer":"5.17.11.msi"})")) {
    return Fail("the update was not offered");
  }
  std::printf("launcher: %s (signed by Tovi Communications, Inc.)\n",
              (folder / "addin_Starter.exe").c_str());
  std::printf("add-in version: 5.17.10.0\noffered: %s (%s)\n", package.c_str(),
              bSigned ? "signed by Tovi Communications, Inc." : "not signed");
  return true;
}

bool Launcher() {
  const fs::path dir = fs::path(jvxwin::PrefixRoot()) / "Program Files (x86)" / "Tovi Meetings";
  if (!Copy(LAUNCHER_PROGRAM, dir / "addin_Starter.exe") ||
      !Copy(JVX_OUT_X64_DIR "/koprc.dll", dir / "koprc.dll") ||
      !Copy(JVX_HOSTS_OUT_DIR "/setuphooks/SetupHooks.dll", dir / "SetupHooks.dll")) {
    return false;
  }
  std::printf("%s\n", dir.c_str());
  return true;
}

bool Sip() {
  const fs::path lync = fs::path(jvxwin::PrefixRoot()) / "Program Files" / "Microsoft Office" /
                        "Office16" / "lync.exe";
  if (!Copy(JVX_HOSTS_OUT_DIR "/lync/lync.exe", lync)) {
    return false;
  }
  const std::u16string strCommand = u"\"" + jvxwin::Utf8ToUtf16(lync.string()) + u"\" \"%1\"";
  if (!SetString(HKEY_CURRENT_USER, u"SOFTWARE\\Classes\\sip", u"URL Protocol", u"") ||
      !SetString(HKEY_CURRENT_USER, u"SOFTWARE\\Classes\\sip\\shell\\open\\command", nullptr,
                 strCommand)) {
    return false;
  }
  std::printf("sip: handled by %s\n", lync.c_str());
  return true;
}

int Open(const std::string& strLink) {
  const std::u16string strFile = jvxwin::Utf8ToUtf16(strLink);
  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof sei;
  sei.fMask = SEE_MASK_NOCLOSEPROCESS;
  sei.lpFile = strFile.c_str();
  if (!ShellExecuteExW(&sei) || !sei.hProcess) {
    Fail("the shell has no handler for " + strLink);
    return 1;
  }
  const DWORD dwWait = WaitForSingleObject(sei.hProcess, 60000);
  DWORD dwCode = 1;
  GetExitCodeProcess(sei.hProcess, &dwCode);
  CloseHandle(sei.hProcess);
  if (dwWait != WAIT_OBJECT_0) {
    Fail("the handler of " + strLink + " did not end");
    return 1;
  }
  return dwCode == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (jvxwin::PrefixRoot().empty()) {
    std::fprintf(stderr, "launcher-setup: JVX_PREFIX is not set\n");
    return 2;
  }
  const std::string_view verb = argc > 1 ? argv[1] : "";
  if (verb == "update-check" && argc <= 3) {
    const bool bUnsigned = argc == 3 && std::string_view(argv[2]) == "--unsigned";
    if (argc == 3 && !bUnsigned) {
      return 2;
    }
    return UpdateCheck(!bUnsigned) ? 0 : 1;
  }
  if (verb == "launcher" && argc == 2) {
    return Launcher() ? 0 : 1;
  }
  if (verb == "sip" && argc == 2) {
    return Sip() ? 0 : 1;
  }
  if (verb == "open" && argc == 3) {
    return Open(argv[2]);
  }
  std::fprintf(stderr,
               "usage: launcher-setup update-check [--unsigned] | launcher | sip | open LINK\n");
  return 2;
}
