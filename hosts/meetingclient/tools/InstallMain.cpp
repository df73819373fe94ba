// meetingclient-install [--folder=<dir>] [--version=a.b.c.d] [--no-url-protocol]
//                       [--no-uninstall-entry]
// Installs the meeting client into $JVX_PREFIX, signed by a test CA that it makes trusted there.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "meetingclient/TestClient.h"

// Returns 0 on success, 1 when the install fails and 2 on an unknown argument, before anything is
// installed. When an option is repeated, the last one wins.
int main(int argc, char** argv) {
  toviclient::CInstallOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The prefix is nine characters long, so substr(9) is the value; "--folder=" alone gives an
    // empty one.
    if (arg.rfind("--folder=", 0) == 0) {
      options.strFolder = std::string(arg.substr(9));
    } else if (arg.rfind("--version=", 0) == 0) {
      options.strClientVersion = std::string(arg.substr(10));
    } else if (arg == "--no-url-protocol") {
      options.bUrlProtocol = false;
    } else if (arg == "--no-uninstall-entry") {
      options.bUninstallEntry = false;
    } else {
      std::fprintf(stderr, "meetingclient-install: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  // No test runs in this program, so the result's bOk, not GoogleTest's failure record, decides
  // the exit code.
  const toviclient::CInstallResult result = toviclient::testing::InstallSignedClient(options);
  if (!result.bOk) {
    std::fprintf(stderr, "meetingclient-install: %s\n", result.strError.c_str());
    return 1;
  }
  std::printf("%s\n", result.strProgram.c_str());
  return 0;
}
