// The desktop shell of the stand-in desktop, "explorer.exe". Started without arguments it is the
// shell: it owns the taskbar window (class "Shell_TrayWnd") and does what the shell automation
// proxies of other processes ask, here in its own process and so as the shell's user with its
// limited token. Started with one argument it opens that (a folder, a document or a URL;
// "/select,<item>" shows the item selected in its folder) and ends, as the explorer does when it
// is given a path.

#include <win/shellobj.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/DesktopShell.h"

namespace {

using namespace jvxwin::detail;

LRESULT OpenResult(HINSTANCE h) {
  const auto code = reinterpret_cast<INT_PTR>(h);
  return code != 0 ? static_cast<LRESULT>(code) : SE_ERR_OOM;  // 0 would read as unhandled
}

LPCWSTR OrNull(const std::u16string& s) {
  return s.empty() ? nullptr : s.c_str();
}

// The item shown selected in its folder: 42 when done, as ShellExecute counts success.
LRESULT SelectItem(const std::u16string& strItem) {
  PIDLIST_ABSOLUTE pidl = nullptr;
  HRESULT hr = SHParseDisplayName(strItem.c_str(), nullptr, &pidl, 0, nullptr);
  if (SUCCEEDED(hr)) {
    hr = SHOpenFolderAndSelectItems(pidl, 0, nullptr, 0);
    ILFree(pidl);
  }
  return SUCCEEDED(hr) ? 42 : SE_ERR_FNF;
}

LRESULT Serve(const COPYDATASTRUCT& cds) {
  std::vector<std::u16string> t;
  switch (cds.dwData) {
    case kShellHello:
      if (!DecodeShellRequest(cds.lpData, cds.cbData, 0, t)) {
        return 0;
      }
      return jvxwin::SettingBool("shellDesktopView", true) ? kShellWithDesktop
                                                           : kShellWithoutDesktop;
    case kShellExecute: {
      if (!DecodeShellRequest(cds.lpData, cds.cbData, 5, t)) {
        return 0;
      }
      int nShow = SW_SHOWNORMAL;
      try {
        nShow = std::stoi(jvxwin::Utf16ToUtf8(t[4]));
      } catch (...) {
        return SE_ERR_NOASSOC;
      }
      return OpenResult(
          ShellExecuteW(nullptr, OrNull(t[3]), t[0].c_str(), OrNull(t[1]), OrNull(t[2]), nShow));
    }
    case kShellExplore:
      if (!DecodeShellRequest(cds.lpData, cds.cbData, 1, t)) {
        return 0;
      }
      return OpenResult(
          ShellExecuteW(nullptr, u"explore", t[0].c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    case kShellSelect:
      if (!DecodeShellRequest(cds.lpData, cds.cbData, 1, t)) {
        return 0;
      }
      return SelectItem(t[0]);
    default:
      return 0;
  }
}

LRESULT CALLBACK TrayProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // The window manager has checked who sent it; a request without a sender is none of ours.
  if (msg == WM_COPYDATA && lp && jvxwin::CurrentMessageSenderPid() != 0) {
    return Serve(*reinterpret_cast<const COPYDATASTRUCT*>(lp));
  }
  return DefWindowProcW(h, msg, wp, lp);
}

int RunShell() {
  if (FindWindowW(kTrayWindowClass, nullptr)) {
    std::fprintf(stderr, "explorer.exe: the desktop shell runs already\n");
    return 1;
  }
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = TrayProc;
  wc.lpszClassName = kTrayWindowClass;
  if (!RegisterClassExW(&wc)) {
    return 3;
  }
  HWND hTray = CreateWindowExW(WS_EX_TOOLWINDOW, kTrayWindowClass, u"", WS_POPUP, 0, 0, 0, 0,
                               nullptr, nullptr, nullptr, nullptr);
  if (!hTray) {
    return 4;
  }
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  DestroyWindow(hTray);
  return 0;
}

int OpenTarget(const std::u16string& strTarget) {
  static constexpr std::u16string_view kSelect = u"/select,";
  if (strTarget.size() > kSelect.size() &&
      jvxwin::Utf16ToUtf8(strTarget.substr(0, kSelect.size())) == "/select,") {
    return SelectItem(strTarget.substr(kSelect.size())) > 32 ? 0 : 1;
  }
  return OpenResult(ShellExecuteW(nullptr, u"open", strTarget.c_str(), nullptr, nullptr,
                                  SW_SHOWNORMAL)) > 32
             ? 0
             : 1;
}

// What the shell starts runs as the shell does: its token travels to the children.
void PassIdentityOn() {
  char16_t szUser[256];
  DWORD cch = 256;
  if (GetUserNameW(szUser, &cch)) {
    SetEnvironmentVariableW(u"JVX_USER", szUser);
  }
  HANDLE hToken = nullptr;
  DWORD dwType = TokenElevationTypeLimited;
  DWORD cb = 0;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken)) {
    GetTokenInformation(hToken, TokenElevationType, &dwType, sizeof dwType, &cb);
    CloseHandle(hToken);
  }
  SetEnvironmentVariableW(u"JVX_ELEVATION", jvxwin::Utf8ToUtf16(std::to_string(dwType)).c_str());
  SetEnvironmentVariableW(u"JVX_ADMIN", IsUserAnAdmin() ? u"1" : u"0");
}

}  // namespace

int main(int argc, char** argv) {
  PassIdentityOn();
  if (argc == 1) {
    return RunShell();
  }
  if (argc == 2) {
    return OpenTarget(jvxwin::Utf8ToUtf16(argv[1]));
  }
  std::fprintf(stderr, "usage: explorer.exe [<folder, document or URL> | /select,<item>]\n");
  return 2;
}
