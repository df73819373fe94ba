// The meeting client as the plug-in meets it, for tests and the demo:
//   Tovi.exe [--url=tovilaunch://win.launch?...] [--scenario=<file>] [--transcript=<file>]
// It prints "ready <window handle>" on its standard output once its window and channel are up.
// While a client runs on the desktop, a further start hands its launch URL to that client and
// prints "handed over <window handle>" (exit code 3) or "refused <window handle>" (4); see
// CSingleInstance.h for the exit codes.
#include <win/utf.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "CSingleInstance.h"
#include "CToviHost.h"

namespace {

int FromHex(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

// "--forge-answer=<window>:<action>:<hex text>": one WM_COPYDATA from this process, then exit.
int ForgeAnswer(std::string_view forged) {
  const size_t a = forged.find(':');
  const size_t b = a == forged.npos ? forged.npos : forged.find(':', a + 1);
  if (b == forged.npos) {
    return toviclient::kExitBadArguments;
  }
  HWND hTarget = jvxwin::HandleFromDecimal(std::string(forged.substr(0, a)));
  const std::string strAction(forged.substr(a + 1, b - a - 1));
  char* end = nullptr;
  const unsigned long nAction = std::strtoul(strAction.c_str(), &end, 10);
  if (strAction.empty() || *end != '\0') {
    return toviclient::kExitBadArguments;
  }
  std::string strText;
  const std::string_view hex = forged.substr(b + 1);
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = FromHex(hex[i]);
    const int lo = FromHex(hex[i + 1]);
    if (hi < 0 || lo < 0) {
      return toviclient::kExitBadArguments;
    }
    strText.push_back(static_cast<char>(hi * 16 + lo));
  }
  strText.push_back('\0');
  COPYDATASTRUCT cds{nAction, static_cast<DWORD>(strText.size()), strText.data()};
  SendMessageW(hTarget, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  toviclient::CHostOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&](std::string_view name) { return std::string(arg.substr(name.size())); };
    if (arg.rfind("--url=", 0) == 0) {
      options.strLaunchUrl = value("--url=");
    } else if (arg.rfind("--scenario=", 0) == 0) {
      options.strScenarioPath = value("--scenario=");
    } else if (arg.rfind("--transcript=", 0) == 0) {
      options.strTranscriptPath = value("--transcript=");
    } else if (arg.rfind("--forge-answer=", 0) == 0) {
      return ForgeAnswer(arg.substr(15));
    }
  }
  // Held until the process ends, so no later start becomes a second client meanwhile.
  toviclient::CInstanceLock lock;
  using Kind = toviclient::CStartDecision::Kind;
  const toviclient::CStartDecision decision =
      toviclient::TakeOrHandOver(lock, options.strLaunchUrl, std::chrono::seconds(10));
  const std::string strClient = jvxwin::HandleToDecimal(decision.hClient);
  switch (decision.kind) {
    case Kind::Client:
      break;
    case Kind::NoLock:
      std::fprintf(stderr, "Tovi: the client lock cannot be opened; running without it\n");
      break;
    case Kind::HandedOver:
      std::printf("handed over %s\n", strClient.c_str());
      return toviclient::kExitHandedOver;
    case Kind::Refused:
      std::fprintf(stderr, "Tovi: the running client %s refused the launch request\n",
                   strClient.c_str());
      std::printf("refused %s\n", strClient.c_str());
      return toviclient::kExitRefused;
    case Kind::NoClient:
      std::fprintf(stderr, "Tovi: another start holds the client lock, but no client came up\n");
      return toviclient::kExitNoClient;
  }
  toviclient::CToviHost host(options);
  if (!host.Start()) {
    const DWORD dwError = GetLastError();
    const char* szCause = dwError == ERROR_DISK_FULL       ? ": the disk is full"
                          : dwError == ERROR_ACCESS_DENIED ? ": a folder cannot be written"
                                                           : "";
    std::fprintf(stderr, "Tovi: the host window or the channel could not be made%s (error %u)\n",
                 szCause, static_cast<unsigned>(dwError));
    return toviclient::kExitNoWindow;
  }
  std::printf("ready %s\n", jvxwin::HandleToDecimal(host.Window()).c_str());
  std::fflush(stdout);
  return host.Run();
}
