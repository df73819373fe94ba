// jvxwin_event_holder <out-file> <event-name|-> [args...]: creates the named event (unless "-"),
// writes "created", "exists" or "error <code>" and its GetCommandLineW to out-file, then waits to
// be killed; with "-" it exits 0 at once.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <win/kernel.h>
#include <win/process.h>
#include <win/utf.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    return 100;
  }
  const std::string strTmp = std::string(argv[1]) + ".tmp";
  FILE* out = std::fopen(strTmp.c_str(), "w");
  if (!out) {
    return 101;
  }
  const bool bHold = std::strcmp(argv[2], "-") != 0;
  if (bHold) {
    const std::u16string strName = jvxwin::Utf8ToUtf16(argv[2]);
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, strName.c_str());
    const DWORD dwError = GetLastError();
    if (!h) {
      std::fprintf(out, "error %u\n", static_cast<unsigned>(dwError));
    } else {
      std::fprintf(out, "%s\n", dwError == ERROR_ALREADY_EXISTS ? "exists" : "created");
    }
  } else {
    std::fprintf(out, "none\n");
  }
  std::fprintf(out, "%s\n", jvxwin::Utf16ToUtf8(jvxwin::View(GetCommandLineW())).c_str());
  std::fclose(out);
  std::rename(strTmp.c_str(), argv[1]);  // whole, for a reader that waits for the file
  if (!bHold) {
    return 0;
  }
  for (;;) {
    pause();
  }
}
