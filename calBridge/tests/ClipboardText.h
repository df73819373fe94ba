#pragma once
// The text the clipboard holds, for the tests that look at what a copy put there.

#include <win/clipboard.h>
#include <win/memory.h>

#include <string>

namespace calbridgetest {

inline std::u16string ClipboardText() {
  if (!OpenClipboard(nullptr)) {
    return u"<not opened>";
  }
  std::u16string out = u"<empty>";
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const char16_t*>(GlobalLock(h))) {
      out = p;
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return out;
}

}  // namespace calbridgetest
