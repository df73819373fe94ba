// The installer's stand-in. One JSON line per run goes to run/msiexec.log in the prefix: the raw
// command line, the argument vector, the working directory, the parent's id, and for the package
// named after "/i" whether it opened, the SHA-256 of its bytes, what its path stands for and
// whether that file is sealed against writing. Always exits 0.
//
// Tests that play a process of the user acting while the installer starts name a socket in
// JVX_MSIEXEC_GATE: before it opens the package the installer sends its command line there and
// goes on once the other end answers (or is gone), so what that process did in between is done
// before the package is read, without any waiting on time.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <json/json.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <win/memory.h>
#include <win/prefix.h>
#include <win/process.h>
#include <win/shell.h>
#include <win/utf.h>

namespace {

// The hex SHA-256 of the file; empty when it cannot be read.
std::string Sha256Of(const std::string& strPath, bool& bOpened) {
  bOpened = false;
  FILE* f = std::fopen(strPath.c_str(), "rb");
  if (!f) {
    return std::string();
  }
  bOpened = true;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  unsigned char buf[8192];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) {
    EVP_DigestUpdate(ctx, buf, n);
  }
  std::fclose(f);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int nMd = 0;
  EVP_DigestFinal_ex(ctx, md, &nMd);
  EVP_MD_CTX_free(ctx);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < nMd; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 15];
  }
  return out;
}

// Tells the gate's listener the command line and waits for its answer; nothing without a gate.
void PassTheGate(const std::string& strCommandLine) {
  const char* szGate = std::getenv("JVX_MSIEXEC_GATE");
  if (!szGate || !*szGate) {
    return;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (std::strlen(szGate) >= sizeof(addr.sun_path)) {
    return;
  }
  std::strcpy(addr.sun_path, szGate);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return;
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
    size_t nSent = 0;
    while (nSent < strCommandLine.size()) {
      const ssize_t n =
          send(fd, strCommandLine.data() + nSent, strCommandLine.size() - nSent, MSG_NOSIGNAL);
      if (n <= 0) {
        break;
      }
      nSent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    char c = 0;
    [[maybe_unused]] const ssize_t n = recv(fd, &c, 1, 0);
  }
  close(fd);
}

}  // namespace

int main() {
  Json::Value line;
  const char16_t* szLine = GetCommandLineW();
  line["commandLine"] = jvxwin::Utf16ToUtf8(jvxwin::View(szLine));
  int nArgs = 0;
  LPWSTR* argv = CommandLineToArgvW(szLine, &nArgs);
  Json::Value args(Json::arrayValue);
  std::string strPackage;
  for (int i = 0; argv && i < nArgs; ++i) {
    const std::string arg = jvxwin::Utf16ToUtf8(jvxwin::View(argv[i]));
    args.append(arg);
    if (i > 0 && (args[i - 1].asString() == "/i" || args[i - 1].asString() == "/I")) {
      strPackage = arg;
    }
  }
  if (argv) {
    LocalFree(argv);
  }
  line["args"] = args;
  std::error_code ec;
  line["cwd"] = std::filesystem::current_path(ec).string();
  line["parentPid"] = static_cast<Json::Int64>(getppid());
  line["program"] = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  line["package"] = strPackage;
  PassTheGate(line["commandLine"].asString());
  bool bOpened = false;
  line["sha256"] =
      strPackage.empty()
          ? std::string()
          : Sha256Of(jvxwin::NativePath(jvxwin::View(jvxwin::Utf8ToUtf16(strPackage).c_str())),
                     bOpened);
  line["opened"] = bOpened;
  // What the package path stands for (a descriptor's file, when it names one), and whether that
  // file is sealed against writing.
  if (!strPackage.empty()) {
    const std::string strNative =
        jvxwin::NativePath(jvxwin::View(jvxwin::Utf8ToUtf16(strPackage).c_str()));
    line["packageFile"] = std::filesystem::read_symlink(strNative, ec).string();
    const int fd = open(strNative.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const int nSeals = fd >= 0 ? fcntl(fd, F_GET_SEALS) : -1;
    line["sealed"] = nSeals >= 0 && (nSeals & F_SEAL_WRITE) != 0;
    if (fd >= 0) {
      close(fd);
    }
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  const std::string text = Json::writeString(builder, line) + "\n";
  const std::string path = jvxwin::PrefixPath("run", true) + "/msiexec.log";
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t n = write(fd, text.data(), text.size());
    close(fd);
  }
  return 0;
}
