// The installer library as the launcher sees it: two exports taking the launcher's folder. Each
// call appends one JSON line to run/setuphooks.log in the prefix: the export, the folder, the
// calling process and its bitness.

#include <fcntl.h>
#include <unistd.h>

#include <json/json.h>

#include <string>

#include <win/prefix.h>
#include <win/utf.h>

#if defined(__i386__)
#define SETUPHOOKS_CALL __attribute__((stdcall))
#else
#define SETUPHOOKS_CALL
#endif

namespace {

void Record(const char* szExport, const char16_t* szFolder) {
  Json::Value line;
  line["call"] = szExport;
  line["folder"] = szFolder ? jvxwin::Utf16ToUtf8(jvxwin::View(szFolder)) : std::string();
  line["folderNull"] = szFolder == nullptr;
  line["pid"] = static_cast<Json::Int64>(getpid());
  line["bits"] = static_cast<int>(sizeof(void*) * 8);
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  const std::string text = Json::writeString(builder, line) + "\n";
  const std::string path = jvxwin::PrefixPath("run", true) + "/setuphooks.log";
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    // One write per line: O_APPEND keeps concurrent callers' lines whole.
    [[maybe_unused]] const ssize_t n = write(fd, text.data(), text.size());
    close(fd);
  }
}

}  // namespace

#ifndef SETUPHOOKS_NO_EXPORTS
extern "C" __attribute__((visibility("default"))) void SETUPHOOKS_CALL
GreenInstallOutlookPlugin(const char16_t* szFolder) {
  Record("GreenInstallOutlookPlugin", szFolder);
}

extern "C" __attribute__((visibility("default"))) void SETUPHOOKS_CALL
GreenUninstallOutlookPlugin(const char16_t* szFolder) {
  Record("GreenUninstallOutlookPlugin", szFolder);
}
#else
// Something to export, so the library is a valid module without the two entries.
extern "C" __attribute__((visibility("default"))) int SetupHooksVersion() {
  Record("SetupHooksVersion", nullptr);
  return 1;
}
#endif
