// jvxwin_clip_helper <out-file> read|write <text>|hold: a second process on the test's prefix.
// read: the clipboard's Unicode text into out-file; write: puts the text on the clipboard;
// hold: opens the clipboard, writes "held" to out-file and waits to be killed.
// Exit 3 when the clipboard cannot be opened.
#include <unistd.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "win/clipboard.h"
#include "win/utf.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    return 100;
  }
  if (!OpenClipboard(nullptr)) {
    return GetLastError() == ERROR_ACCESS_DENIED ? 3 : 4;
  }
  const std::string verb = argv[2];
  std::string text;
  if (verb == "read") {
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
      text = jvxwin::Utf16ToUtf8(static_cast<const char16_t*>(GlobalLock(h)));
      GlobalUnlock(h);
    }
  } else if (verb == "write" && argc > 3) {
    const std::u16string w = jvxwin::Utf8ToUtf16(argv[3]);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * 2);
    std::memcpy(GlobalLock(h), w.c_str(), (w.size() + 1) * 2);
    GlobalUnlock(h);
    if (!EmptyClipboard() || !SetClipboardData(CF_UNICODETEXT, h)) {
      return 5;
    }
  } else if (verb == "hold") {
    text = "held";
  } else {
    return 100;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    return 101;
  }
  std::fputs(text.c_str(), out);
  std::fclose(out);
  if (verb == "hold") {
    for (;;) {
      pause();
    }
  }
  return CloseClipboard() ? 0 : 6;
}
