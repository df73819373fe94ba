// Lync's stand-ins, "lync.exe" and "m_addin_starter.exe" from this one source. Each run appends
// one JSON line to run/<own file name>.log in the prefix: the file name, the raw command line, the
// argument vector split by the Windows rules, the working directory and the parent's id, so a
// test sees whether each value ("/SIPCall" and the link; "/SendLyncMessage" with "Message=",
// "Host=", "Contacts=") arrived whole. Always exits 0.

#include <fcntl.h>
#include <unistd.h>

#include <json/json.h>

#include <filesystem>
#include <string>

#include <win/memory.h>
#include <win/module.h>
#include <win/prefix.h>
#include <win/process.h>
#include <win/shell.h>
#include <win/utf.h>

int main() {
  std::error_code ec;
  // The program's own file name, as the system knows it (a program started from a sealed copy of
  // its file is known by that file).
  char16_t szModule[4096] = {};
  const DWORD nModule = GetModuleFileNameW(nullptr, szModule, 4096);
  const std::string strFile = std::filesystem::path(jvxwin::NativePath(std::u16string_view(
                                                        szModule, nModule > 4095 ? 0 : nModule)))
                                  .filename()
                                  .string();
  Json::Value line;
  line["file"] = strFile;
  const char16_t* szLine = GetCommandLineW();
  line["commandLine"] = jvxwin::Utf16ToUtf8(jvxwin::View(szLine));
  int nArgs = 0;
  LPWSTR* argv = CommandLineToArgvW(szLine, &nArgs);
  Json::Value args(Json::arrayValue);
  for (int i = 0; argv && i < nArgs; ++i) {
    args.append(jvxwin::Utf16ToUtf8(jvxwin::View(argv[i])));
  }
  if (argv) {
    LocalFree(argv);
  }
  line["args"] = args;
  line["cwd"] = std::filesystem::current_path(ec).string();
  line["parentPid"] = static_cast<Json::Int64>(getppid());
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  const std::string text = Json::writeString(builder, line) + "\n";
  const std::string path = jvxwin::PrefixPath("run", true) + "/" + strFile + ".log";
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t n = write(fd, text.data(), text.size());
    close(fd);
  }
  return 0;
}
