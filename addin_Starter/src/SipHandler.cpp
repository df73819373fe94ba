/*
 * Takes over sip links from Lync in the current user's registry, gives them back, and acts on a
 * link when one arrives. RegisterSipHandler saves Lync's command in a value beside the default
 * one; UnregisterSipHandler restores it, and GetLyncExePath reads it to find Lync while the
 * launcher holds the link type. HandleSipUrl first reduces the command line to one checked link,
 * then sends gateway meetings to the companion or the meeting client and other links to Lync.
 * StartVerifiedBesideLauncher, which the invite job uses too, starts a program only after its
 * check has passed.
 */
#include "SipHandler.h"

#include <win/debug.h>
#include <win/module.h>
#include <win/shell.h>
#include <win/utf.h>
#include <win/window.h>
#include <windows.h>

#include <string>
#include <vector>

#include "OutlookPluginSetup.h"
#include "ToviWindowsUtil.h"
#include "common/AutoFunTrace.h"
#include "common/ClientRequests.h"
#include "common/DebugOutput.h"
#include "common/PathApi.h"
#include "common/ProcessLaunch.h"
#include "common/RegSettings.h"
#include "common/ResourceLoader.h"
#include "common/VerifiedStart.h"
#include "common/WLog.h"
#include "common/WinMsgChannel.h"

namespace {

using WString = Jvx::CStringT<char16_t>;

constexpr char16_t kSipCommandKey[] = u"SOFTWARE\\Classes\\sip\\shell\\open\\command";
constexpr char16_t kSipIconKey[] = u"SOFTWARE\\Classes\\sip\\DefaultIcon";
// The name of a value under kSipCommandKey, next to the default value it is a copy of.
constexpr char16_t kLyncBackup[] = u"lyncbak";
constexpr char16_t kLync16Key[] = u"Software\\Microsoft\\Office\\16.0\\Lync";
constexpr char16_t kLync15Key[] = u"Software\\Microsoft\\Office\\15.0\\Lync";
constexpr char16_t kDisabledRegistrations[] = u"DisabledProtocolHandlerRegistrations";
constexpr char16_t kCompanion[] = u"m_addin_starter.exe";

WString AsciiLower(const WString& s) {
  return WString(
      tovi_windows_util::AsciiLowerCopy(std::u16string_view(s.c_str(), s.GetLength())).c_str());
}

// The view points into s and must not outlive it; a temporary may be passed only where the text is
// copied within the same statement.
std::u16string_view View(const WString& s) {
  return std::u16string_view(s.c_str(), s.GetLength());
}

// A string value of the current user's hive; empty when absent or of another type.
WString ReadString(const char16_t* szKey, const char16_t* szValue) {
  WString strValue;
  if (!RegReadString(HKEY_CURRENT_USER, szKey, szValue, strValue)) {
    strValue.clear();
  }
  return strValue;
}

// The answers of a client the sip path only tells to join are of no use here.
class CIgnoreAnswers : public IToviOutlookPluginIPCSink {
 public:
  void IPCActionReceived(uint32_t, const char16_t*) override {}
};

void JoinWithClient(const WString& strNumber, bool bClientWindow) {
  const std::string strUtf8 = jvxwin::Utf16ToUtf8(View(strNumber));
  // With no client window there is nothing to open a channel to, so the request goes out with the
  // fallback type 3.
  if (!bClientWindow) {
    JoinMeetingWithClient(strUtf8.c_str(), 3);  // starts the client with the number
    return;
  }
  // A running client is reached over the channel, opened for this one request.
  CIgnoreAnswers sink;
  InitIPCChannel(&sink, GetModuleHandleW(nullptr));
  CWinMsgChannel* pChannel = GetWinMsgChannel();
  JoinMeetingWithClient(strUtf8.c_str(), pChannel ? pChannel->GetChannelType() : 3);
  // Closed before returning, because the sink given to the channel lives on this stack.
  TermIPCChannel();
}

}  // namespace

// The result alone does not say why a start failed. pbRefused is set to true only when opening or
// verifying the file failed; an unknown folder or a failed start gives false and leaves it false,
// so callers show their message for a refused program only.
bool StartVerifiedBesideLauncher(const char16_t* szFile, const WString& strArgs, bool* pbRefused) {
  CAutoFunTrace trace(u"StartVerifiedBesideLauncher");
  if (pbRefused) {
    *pbRefused = false;
  }
  WString strFolder;
  if (!GetLauncherFolder(strFolder)) {
    return false;
  }
  const WString strPath = PathJoin(strFolder, WString(szFile));
  CVerifiedProgram program;
  const bool bPassed = program.Open(std::u16string(View(strPath))) && program.Verify(nullptr);
  CDebugOutputLine() << u"The " << szFile << (bPassed ? u" check right!" : u" check failed!");
  if (!bPassed) {
    if (pbRefused) {
      *pbRefused = true;
    }
    return false;
  }
  HANDLE hProcess = nullptr;
  const INT_PTR rc = program.Start(strArgs.c_str(), strFolder.c_str(), SW_SHOW, &hProcess);
  // The program is not waited for; only the handle is released.
  if (hProcess) {
    CloseHandle(hProcess);
  }
  // The ShellExecute convention: values up to 32 are errors.
  return rc > 32;
}

bool IsLyncDefaultSipHandler() {
  CAutoFunTrace trace(u"IsLyncDefaultSipHandler");
  // The empty value name is the key's default value. An absent command reads as empty and so
  // counts as not Lync.
  const WString strCommand = AsciiLower(ReadString(kSipCommandKey, u""));
  OutputDebugStringW(strCommand.c_str());
  const bool bLync = strCommand.Find(u"lync.exe", 0) != nullptr;
  OutputDebugStringW(bLync ? u"lync is default sip handler" : u"lync is NOT default sip handler");
  return bLync;
}

int RegisterSipHandler() {
  CAutoFunTrace trace(u"RegisterSipHandler");
  // This also guards the backup: after a first registration the command names the launcher, so a
  // second run stops here with -1 and does not overwrite Lync's saved command with the launcher's
  // own.
  if (!IsLyncDefaultSipHandler()) {
    return -1;
  }
  WString strFolder;
  GetLauncherFolder(strFolder);
  // Gives "<folder>addin_starter.exe" "%1", each part in quotes. Windows puts the link in place of
  // %1, and Run recognises the link by that opening quote.
  const WString strCommand =
      WString(u"\"") + PathJoin(strFolder, WString(u"addin_starter.exe")) + u"\" \"%1\"";
  OutputDebugStringW(strCommand.c_str());
  // The old command must be read and saved before the next write replaces it.
  const WString strLync = ReadString(kSipCommandKey, u"");
  RegWriteString(HKEY_CURRENT_USER, kSipCommandKey, kLyncBackup, strLync.c_str());
  RegWriteString(HKEY_CURRENT_USER, kSipCommandKey, u"", strCommand.c_str());
  RegWriteDWORD(HKEY_CURRENT_USER, kLync16Key, kDisabledRegistrations, 4);
  RegWriteDWORD(HKEY_CURRENT_USER, kLync15Key, kDisabledRegistrations, 4);
  return 0;
}

int UnregisterSipHandler() {
  CAutoFunTrace trace(u"UnregisterSipHandler");
  const WString strBackup = ReadString(kSipCommandKey, kLyncBackup);
  // Without a backup the current command is left as it is, so running this without an earlier
  // registration does not wipe another program's command.
  if (!strBackup.IsEmpty()) {
    RegWriteString(HKEY_CURRENT_USER, kSipCommandKey, u"", strBackup.c_str());
    RegRemoveValue(HKEY_CURRENT_USER, kSipCommandKey, kLyncBackup);
  }
  OutputDebugStringW(u"delete DisabledProtocolHandlerRegistrations");
  OutputDebugStringW(kLync15Key);
  RegRemoveValue(HKEY_CURRENT_USER, kLync15Key, kDisabledRegistrations);
  OutputDebugStringW(kLync16Key);
  RegRemoveValue(HKEY_CURRENT_USER, kLync16Key, kDisabledRegistrations);
  return 0;
}

// Gives the folder with its trailing separator, not the file. The backup is asked first, since
// after registration the default command names the launcher; the icon entry is the fallback.
WString GetLyncExePath() {
  CAutoFunTrace trace(u"GetLyncExePath");
  WString strValue = ReadString(kSipCommandKey, kLyncBackup);
  if (strValue.IsEmpty()) {
    strValue = ReadString(kSipIconKey, u"");
  }
  if (strValue.IsEmpty()) {
    return WString();
  }
  // Found in a lower-cased copy, cut from the value itself: the letters keep their case, which
  // a file system that tells cases apart needs (ASCII lower-casing keeps every position).
  const std::u16string strLower(View(AsciiLower(strValue)));
  const size_t nAt = strLower.find(u"lync.exe");
  if (nAt == std::u16string::npos) {
    return WString();
  }
  const std::u16string strOriginal(View(strValue));
  const size_t nStart = strOriginal.find_first_not_of(u'"');
  const std::u16string strFolder =
      nStart < nAt ? strOriginal.substr(nStart, nAt - nStart) : std::u16string();
  CDebugOutputLine() << u"Lync path:" << strFolder.c_str();
  return WString(strFolder.c_str());
}

bool ParseSipCommandLine(const WString& strCmdLine, WString& strLink) {
  strLink.clear();
  // A program name in front, so that the link is split by the rules of an argument.
  const std::vector<std::u16string> args =
      jvxwin::SplitCommandLine(std::u16string(u"x ") + std::u16string(View(strCmdLine)));
  if (args.size() != 2) {
    return false;
  }
  const std::u16string& arg = args[1];
  if (arg.size() < 4 || AsciiLower(WString(arg.substr(0, 4).c_str())) != WString(u"sip:")) {
    return false;
  }
  // A quote or control character inside the argument refuses the link, because it is later put on
  // another program's command line.
  for (char16_t c : arg) {
    if (c == u'"' || c < 0x20 || c == 0x7F) {
      return false;
    }
  }
  strLink = arg.c_str();
  return true;
}

WString GatewayMeetingNumber(const WString& strLink) {
  const std::u16string_view link = View(strLink);
  const size_t nAt = link.find(u'@');
  // The first 4 characters are the "sip:" that ParseSipCommandLine has checked, so an "@" at
  // position 4 means there is no number.
  if (nAt == std::u16string_view::npos || nAt <= 4) {
    return WString();
  }
  // The whole host, up to the link's port, parameters or headers: "lync.tovi.com.example" is not
  // it.
  const std::u16string_view host =
      link.substr(nAt + 1, link.find_first_of(u":;?", nAt + 1) - nAt - 1);
  if (host != kLyncGatewayHost) {
    return WString();
  }
  // In a link that starts with sip:12345@ the "@" is at 9, so 9 - 4 = 5 characters give 12345. One
  // character that is not a digit makes the result empty, and HandleSipUrl then passes the link to
  // Lync.
  const std::u16string_view number = link.substr(4, nAt - 4);
  for (char16_t c : number) {
    if (c < u'0' || c > u'9') {
      return WString();
    }
  }
  return WString(std::u16string(number).c_str());
}

int HandleSipUrl(const WString& strCmdLine) {
  CAutoFunTrace trace(u"HandleSipUrl");
  WString strLink;
  if (!ParseSipCommandLine(strCmdLine, strLink)) {
    CONSOLE_LOG(0) << u"HandleSipUrl dropped a line that is not one sip: link";
    OutputDebugStringW(u"sip link dropped");
    return 0;
  }
  // Parsing took the quotes off, so the link is quoted anew to reach the next program as one
  // argument.
  const WString strQuoted(jvxwin::QuoteArgument(View(strLink)).c_str());
  const WString strNumber = GatewayMeetingNumber(strLink);
  if (!strNumber.IsEmpty()) {
    bool bClientWindow = false;
    // The companion gets the whole link and the client only the number. bClientWindow is filled in
    // by this call, so it has to run before JoinWithClient uses the flag.
    if (IsToviClientLaunched(&bClientWindow) == 2) {
      const WString strArgs = WString(u"/SIPCall ") + strQuoted;
      WString strFolder;
      GetLauncherFolder(strFolder);
      OutputDebugStringW(strFolder.c_str());
      OutputDebugStringW(strArgs.c_str());
      bool bRefused = false;
      StartVerifiedBesideLauncher(kCompanion, strArgs, &bRefused);
      if (bRefused) {
        MessageBoxW(GetActiveWindow(), LoadResStringEx(5209).c_str(), LoadResStringEx(5114).c_str(),
                    MB_OK);
      }
    } else {
      CDebugOutputLine() << u"Meeting Id is:" << strNumber.c_str();
      JoinWithClient(strNumber, bClientWindow);
    }
    return 0;
  }
  OutputDebugStringW(u"Transfer to lync to handle");
  const WString strLyncFolder = GetLyncExePath();
  if (strLyncFolder.IsEmpty()) {
    OutputDebugStringW(u"can not find the file");
    return 0;
  }
  // Reached by links of another host or without a plain number. The link goes on as it came, and
  // the job ends with 0 whether or not Lync starts.
  LaunchProcess(strLyncFolder.c_str(), u"lync.exe", strQuoted.c_str(), false);
  return 0;
}
