// The folder the library's logs go to, and the test a folder named from outside must pass.

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <win/utf.h>

#include "jvxkit/JvxCommandLine.h"
#include "jvxkit/JvxFileName.h"
#include "jvxkit/JvxLogging.h"

namespace logging {

bool IsOwnedLogFolder(const char16_t* path) {
  if (!path || !*path) {
    return false;
  }
  std::string native = jvxwin::NativePath(path);
  while (native.size() > 1 && native.back() == '/') {
    native.pop_back();
  }
  struct stat st {};
  // lstat: a link is not the folder it points at, and another user's folder is not ours.
  return lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

Jvx::CStringW GetLogFolder(bool create) {
  const Jvx::FileLocationPolicy& policy = Jvx::GetFileLocationPolicy();
  if (policy.useLogDirSwitch) {
    if (const Jvx::CommandLine* commandLine = Jvx::CommandLine::ForCurrentProcess()) {
      const Jvx::CStringW value(jvxwin::Utf8ToUtf16(commandLine->GetSwitchValueASCII("logdir")));
      if (IsOwnedLogFolder(value.c_str())) {
        return value;
      }
    }
  }
  // The product's own log folder, as the file names place it without the switch.
  Jvx::CFileName product;
  product.GetSpecialDirectory(policy.logsInLocalAppData ? Jvx::CFileName::SpecialLocalProduct
                                                        : Jvx::CFileName::SpecialProduct,
                              create ? 1 : 0, false);
  Jvx::CStringW folder = product;
  if (folder.IsEmpty()) {
    return folder;
  }
  const char16_t last = folder[folder.GetLength() - 1];
  if (last != u'\\' && last != u'/') {
    folder += u"\\";
  }
  folder += u"logs";
  if (create) {
    ::mkdir(jvxwin::NativePath(std::u16string_view(folder.c_str())).c_str(), 0700);
  }
  return folder;
}

}  // namespace logging
