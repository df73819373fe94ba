#pragma once
// Installs the meeting client into the current prefix the way the plug-in finds one: an install
// folder with "Tovi.exe" (the client program), "kRXApp.dll" (or "kChatApp.dll"), "kVideoApp.dll"
// with its version sidecar "kVideoApp.dll.version", and "Jvxkit.dll"; the URL-protocol command
// "tovimtg\shell\open\command" under the classes root and the uninstall entry "ToviUMX" with its
// "InstallLocation" under the current user. Signing is the caller's: a test signs with its own
// CA, the demo command with the prefix's.

#include <functional>
#include <string>
#include <vector>

namespace toviclient {

struct CInstallOptions {
  // The built client program to install. Empty: "Tovi.exe" beside the running program.
  std::string strProgram;
  // The install folder. Empty: "Tovi/bin" under the user's roaming application-data folder.
  std::string strFolder;
  // Product and file version of "kVideoApp.dll", a.b.c.d.
  std::string strClientVersion = "5.17.10.4120";
  bool bUrlProtocol = true;
  bool bUninstallEntry = true;
  bool bChatAppInsteadOfRxApp = false;
  // Files of the set left out (to make broken installations).
  std::vector<std::string> vecOmit;
};

struct CInstallResult {
  bool bOk = false;
  std::string strFolder;   // native path, no final separator
  std::string strProgram;  // strFolder + "/Tovi.exe"
  std::string strError;
};

// Signs one file of the installation (writes "<file>.p7s"); false fails the install.
using SignFileFn = std::function<bool(const std::string& strFile)>;

CInstallResult InstallMeetingClient(const CInstallOptions& options, const SignFileFn& fnSign);

// Removes the registry entries the install wrote (the folder stays).
void RemoveMeetingClientRegistration();

}  // namespace toviclient
