// A second process for the window tests: makes one top-level window of the class and title given
// on the command line, prints "ready <handle>" and runs its message loop. WM_COPYDATA orders:
//   1  answer the sender's window (wParam) with a WM_COPYDATA 101 of the same bytes while the
//      request is still in flight; returns the byte checksum + (the answer's result << 32)
//   2  returns the pid the window manager names as the sender
//   3  quits; returns 1
//   6  returns 6 and ends the process at once after the answer
//   4  the bytes are a window handle in decimal: sends it WM_COPYDATA 102 "hello from peer"
//      and returns that send's result
//   5  the bytes are a number of milliseconds to sleep before answering 5
//   7  returns the DWORD value the bytes name under the machine's "SOFTWARE\Tovi\CrossBitness"
//      in this process's default registry view, or -1
//   8  writes the DWORD value the bytes name there, in its default view, as this process's
//      bitness (32 or 64); returns 1
//   9  quits, and ends the process (without destroying its window) once a further message is
//      waiting for it; at the very end of the exit it writes the number of its window-channel
//      threads ("jvx-window-io") still running into the file the bytes name; returns 1
#include <win/utf.h>
#include <windows.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HWND g_hWnd = nullptr;
std::string g_strExitReport;  // order 9

// Registered before any window exists, so it runs after everything the window library does at
// exit.
void ReportThreadsAtExit() {
  if (g_strExitReport.empty()) {
    return;
  }
  int nThreads = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') {
        continue;
      }
      char name[32] = {};
      const std::string path = std::string("/proc/self/task/") + e->d_name + "/comm";
      if (FILE* f = std::fopen(path.c_str(), "r")) {
        if (std::fgets(name, sizeof name, f)) {
          nThreads += std::strcmp(name, "jvx-window-io\n") == 0;
        }
        std::fclose(f);
      }
    }
    closedir(d);
  }
  if (FILE* f = std::fopen(g_strExitReport.c_str(), "w")) {
    std::fprintf(f, "%d\n", nThreads);
    std::fclose(f);
  }
}

LRESULT Checksum(const COPYDATASTRUCT* cds) {
  uint32_t sum = cds->cbData;
  const auto* p = static_cast<const unsigned char*>(cds->lpData);
  for (DWORD i = 0; i < cds->cbData; ++i) {
    sum = sum * 31 + p[i];
  }
  return static_cast<LRESULT>(sum);
}

std::string Text(const COPYDATASTRUCT* cds) {
  return cds->cbData ? std::string(static_cast<const char*>(cds->lpData), cds->cbData) : "";
}

LRESULT CALLBACK PeerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP + 6) {
    _exit(0);  // no clean-up: the process is gone the moment its answer was given
  }
  if (msg != WM_COPYDATA || !lp) {
    return DefWindowProcW(h, msg, wp, lp);
  }
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
  switch (cds->dwData) {
    case 1: {
      COPYDATASTRUCT back{101, cds->cbData, cds->lpData};
      const LRESULT r = SendMessageW(reinterpret_cast<HWND>(wp), WM_COPYDATA,
                                     reinterpret_cast<WPARAM>(h), reinterpret_cast<LPARAM>(&back));
      // A 32-bit LRESULT keeps only the checksum.
      return static_cast<LRESULT>(static_cast<int64_t>(Checksum(cds)) +
                                  static_cast<int64_t>(static_cast<uint64_t>(r) << 32));
    }
    case 2:
      return static_cast<LRESULT>(jvxwin::CurrentMessageSenderPid());
    case 3:
      PostQuitMessage(0);
      return 1;
    case 9:
      g_strExitReport = Text(cds);
      PostQuitMessage(0);
      return 1;
    case 4: {
      HWND target = jvxwin::HandleFromDecimal(Text(cds));
      static const char kHello[] = "hello from peer";
      COPYDATASTRUCT hello{102, sizeof kHello, const_cast<char*>(kHello)};
      return SendMessageW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(h),
                          reinterpret_cast<LPARAM>(&hello));
    }
    case 6:
      PostMessageW(h, WM_APP + 6, 0, 0);
      return 6;
    case 7:
    case 8: {
      const std::u16string name = jvxwin::Utf8ToUtf16(Text(cds));
      HKEY hKey = nullptr;
      if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tovi\\CrossBitness", 0, nullptr, 0,
                          KEY_ALL_ACCESS, nullptr, &hKey, nullptr) != ERROR_SUCCESS) {
        return -1;
      }
      DWORD dwValue = static_cast<DWORD>(sizeof(void*) * 8);
      DWORD cb = sizeof(dwValue);
      LSTATUS st = ERROR_SUCCESS;
      if (cds->dwData == 8) {
        st = RegSetValueExW(hKey, name.c_str(), 0, REG_DWORD,
                            reinterpret_cast<const BYTE*>(&dwValue), cb);
      } else {
        st = RegQueryValueExW(hKey, name.c_str(), nullptr, nullptr,
                              reinterpret_cast<BYTE*>(&dwValue), &cb);
      }
      RegCloseKey(hKey);
      return st != ERROR_SUCCESS ? -1 : cds->dwData == 8 ? 1 : static_cast<LRESULT>(dwValue);
    }
    case 5:
      usleep(static_cast<useconds_t>(std::stoul(Text(cds))) * 1000);
      return 5;
    default:
      return -1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <class> <title>\n", argv[0]);
    return 2;
  }
  std::atexit(ReportThreadsAtExit);
  const std::u16string cls = jvxwin::Utf8ToUtf16(argv[1]);
  const std::u16string title = jvxwin::Utf8ToUtf16(argv[2]);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = cls.c_str();
  if (!RegisterClassExW(&wc)) {
    return 3;
  }
  g_hWnd = CreateWindowExW(WS_EX_TOOLWINDOW, cls.c_str(), title.c_str(), WS_POPUP, 0, 0, 0, 0,
                           nullptr, nullptr, nullptr, nullptr);
  if (!g_hWnd) {
    return 4;
  }
  std::printf("ready %s\n", jvxwin::HandleToDecimal(g_hWnd).c_str());
  std::fflush(stdout);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  if (!g_strExitReport.empty()) {
    // Bounded: the test sends within moments of the quit.
    for (int i = 0; i < 20000 && !(GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE); ++i) {
      usleep(1000);
    }
    return 0;
  }
  DestroyWindow(g_hWnd);
  return 0;
}
