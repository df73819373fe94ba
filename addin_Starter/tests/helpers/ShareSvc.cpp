// A sharing service of the tests: starts the program and arguments it is given (the rest of its
// own command line) as its child, waits for it and ends with the child's exit code.

#include <win/process.h>
#include <windows.h>

#include <algorithm>
#include <string>

int main() {
  std::u16string strLine = GetCommandLineW();
  size_t i = 0;
  if (!strLine.empty() && strLine[0] == u'"') {
    i = strLine.find(u'"', 1);
    i = i == std::u16string::npos ? strLine.size() : i + 1;
  } else {
    i = strLine.find_first_of(u" \t");
    i = i == std::u16string::npos ? strLine.size() : i;
  }
  i = std::min(strLine.find_first_not_of(u" \t", i), strLine.size());
  std::u16string strChild = strLine.substr(i);
  if (strChild.empty()) {
    return 87;
  }
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, strChild.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    return 2;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD dwCode = 0;
  GetExitCodeProcess(pi.hProcess, &dwCode);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(dwCode);
}
