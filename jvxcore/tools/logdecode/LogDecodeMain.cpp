// jvx-logdecode: prints the plain text of an encrypted troubleshooting log.
//   jvx-logdecode --key <receiver private key file> [--header] <log file>
// The key file holds the receiver's P-521 private key as PEM or as base64 of its DER form.
// Exit status: 0 all blocks sound, 1 damaged blocks (listed on stderr), 2 nothing decoded.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "LogDecoder.h"

namespace {

int Usage() {
  std::cerr << "usage: jvx-logdecode --key <receiver-private-key-file> [--header] <log-file>\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string keyPath, logPath;
  bool showHeader = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--key" && i + 1 < argc) {
      keyPath = argv[++i];
    } else if (arg == "--header") {
      showHeader = true;
    } else if (!arg.empty() && arg[0] != '-' && logPath.empty()) {
      logPath = arg;
    } else {
      return Usage();
    }
  }
  if (keyPath.empty() || logPath.empty()) {
    return Usage();
  }
  std::ifstream keyFile(keyPath, std::ios::binary);
  if (!keyFile) {
    std::cerr << "jvx-logdecode: cannot open " << keyPath << "\n";
    return 2;
  }
  const std::string keyText((std::istreambuf_iterator<char>(keyFile)),
                            std::istreambuf_iterator<char>());
  const std::string key = jvxlogdecode::ReceiverKeyFromText(keyText);
  if (key.empty()) {
    std::cerr << "jvx-logdecode: " << keyPath << " holds no usable private key\n";
    return 2;
  }

  jvxlogdecode::DecodedLog log;
  std::string error;
  if (!jvxlogdecode::DecodeLogFile(logPath, key, log, error)) {
    std::cerr << "jvx-logdecode: " << logPath << ": " << error << "\n";
    return 2;
  }
  if (showHeader) {
    std::cout << "ReceiverVersion: " << log.meta.receiverVersion.GetCData() << "\n"
              << "FileInfo: " << log.meta.fileInfo << "\n"
              << "Blocks: " << log.blocks << "\n"
              << "---\n";
  }
  std::fwrite(log.text.data(), 1, log.text.size(), stdout);
  std::fflush(stdout);
  for (const std::string& e : log.errors) {
    std::cerr << "jvx-logdecode: " << logPath << ": " << e << "\n";
  }
  return log.errors.empty() ? 0 : 1;
}
