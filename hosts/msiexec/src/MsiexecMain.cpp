// The installer's stand-in. One JSON line per run goes to run/msiexec.log in the prefix: the raw
// command line, the argument vector, the working directory, the parent's id, and for the package
// named after "/i" whether it opened and the SHA-256 of its bytes. Always exits 0.

#include <fcntl.h>
#include <unistd.h>

#include <json/json.h>
#include <openssl/evp.h>

#include <cstdio>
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
  bool bOpened = false;
  line["sha256"] =
      strPackage.empty()
          ? std::string()
          : Sha256Of(jvxwin::NativePath(jvxwin::View(jvxwin::Utf8ToUtf16(strPackage).c_str())),
                     bOpened);
  line["opened"] = bOpened;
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
