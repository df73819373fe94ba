#pragma once
// The desktop shell's requests: what the shell proxies of libjvxwin send to the window of class
// "Shell_TrayWnd" as WM_COPYDATA, and what the shell program ("explorer.exe") answers. Shared by
// both sides; the program uses only the inline part.

#include <win/types.h>
#include <win/utf.h>

#include <string>
#include <string_view>
#include <vector>

namespace jvxwin::detail {

inline constexpr char16_t kTrayWindowClass[] = u"Shell_TrayWnd";

// Request codes (dwData). The data is the request's texts in UTF-8, each ended by a NUL.
inline constexpr ULONG_PTR kShellHello = 0x4A585301;    // no texts
inline constexpr ULONG_PTR kShellExecute = 0x4A585302;  // file, parameters, folder, verb, show
inline constexpr ULONG_PTR kShellExplore = 0x4A585303;  // folder
inline constexpr ULONG_PTR kShellSelect = 0x4A585304;   // item to show selected in its folder

// Answers to kShellHello: the shell, with or without its desktop view.
inline constexpr LRESULT kShellWithDesktop = 0x4A585344;
inline constexpr LRESULT kShellWithoutDesktop = 0x4A58534E;
// The other requests are answered as ShellExecute is (above 32: done, 2..32: failed); 0 says the
// request was not handled (no shell behind the window).

// False for a text with a NUL of its own, which would shift the texts after it.
inline bool EncodeShellRequest(const std::vector<std::u16string>& texts, std::string& out) {
  out.clear();
  for (const std::u16string& t : texts) {
    if (t.find(u'\0') != std::u16string::npos) {
      return false;
    }
    out += Utf16ToUtf8(t);
    out += '\0';
  }
  return true;
}

// Exactly nTexts texts, each ended by a NUL; anything else is refused.
inline bool DecodeShellRequest(const void* pData,
                               DWORD cbData,
                               size_t nTexts,
                               std::vector<std::u16string>& texts) {
  texts.clear();
  if (cbData == 0) {
    return nTexts == 0;
  }
  if (!pData) {
    return false;
  }
  const std::string_view bytes(static_cast<const char*>(pData), cbData);
  if (bytes.back() != '\0') {
    return false;
  }
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find('\0', start);
    texts.push_back(Utf8ToUtf16(bytes.substr(start, end - start)));
    start = end + 1;
  }
  return texts.size() == nTexts;
}

// A request may start a program in the shell; a shell that does not answer in this time is
// taken as gone.
inline constexpr UINT kShellTimeoutMs = 30000;

// Sends a request to the shell's window; the answer in `answer`, a failed HRESULT when it could
// not be delivered.
HRESULT AskDesktopShell(HWND hShell,
                        ULONG_PTR code,
                        const std::vector<std::u16string>& texts,
                        LRESULT& answer);

// A text that begins with a URL scheme (two characters at least, so a drive is none).
bool IsUrl(std::u16string_view s);

// One line of run/shell.log, with the process that performed it and its user. False when the
// log could not be written.
bool RecordShellOpen(std::u16string_view verb,
                     std::u16string_view file,
                     std::u16string_view params,
                     std::u16string_view dir);

// The ShellWindows object for CoCreateInstance; REGDB_E_CLASSNOTREG while no shell runs.
HRESULT CreateShellWindows(REFIID riid, void** ppv);

}  // namespace jvxwin::detail
