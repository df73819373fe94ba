// ShellExecute: programs start as processes; every other open (URLs, documents, folders) is
// recorded in run/shell.log, since the stand-in desktop has no browser or viewer.

#include <win/shell.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <win/prefix.h>
#include <win/process.h>
#include <win/utf.h>

namespace jvxwin {

namespace {

bool IsUrl(std::u16string_view s) {
  const size_t colon = s.find(u':');
  if (colon == std::u16string_view::npos || colon < 2) {
    return false;  // "C:\..." is a drive, not a scheme
  }
  for (size_t i = 0; i < colon; ++i) {
    const char16_t c = s[i];
    const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                    (i > 0 && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
    if (!ok) {
      return false;
    }
  }
  return true;
}

bool IsProgram(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// One line per open; tabs and line breaks in the texts are kept out of the record's framing.
std::string Field(std::u16string_view s) {
  std::string out = Utf16ToUtf8(s);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') {
      c = ' ';
    }
  }
  return out;
}

bool Record(std::u16string_view verb,
            std::u16string_view file,
            std::u16string_view params,
            std::u16string_view dir) {
  const std::string log = PrefixPath("run", true) + "/shell.log";
  const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  flock(fd, LOCK_EX);
  const std::string line = Field(verb.empty() ? u"open" : verb) + "\t" + Field(file) + "\t" +
                           Field(params) + "\t" + Field(dir) + "\n";
  const bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  flock(fd, LOCK_UN);
  close(fd);
  return ok;
}

// The shell's work for both entry points: a result above 32 on success.
INT_PTR Execute(LPCWSTR lpVerb,
                LPCWSTR lpFile,
                LPCWSTR lpParameters,
                LPCWSTR lpDirectory,
                HANDLE* phProcess) {
  if (phProcess) {
    *phProcess = nullptr;
  }
  const std::u16string_view verb = View(lpVerb);
  const std::u16string_view file = View(lpFile);
  if (file.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return SE_ERR_FNF;
  }
  if (!verb.empty() && verb != u"open" && verb != u"explore" && verb != u"runas") {
    SetLastError(ERROR_NO_ASSOCIATION);
    return SE_ERR_NOASSOC;
  }
  if (IsUrl(file)) {
    return Record(verb, file, View(lpParameters), View(lpDirectory)) ? 42 : SE_ERR_OOM;
  }
  std::string path = NativePath(file);
  if (!path.empty() && path[0] != '/' && lpDirectory && *lpDirectory) {
    path = NativePath(View(lpDirectory)) + "/" + path;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return SE_ERR_FNF;
  }
  if (!IsProgram(path)) {
    return Record(verb, file, View(lpParameters), View(lpDirectory)) ? 42 : SE_ERR_OOM;
  }
  // The program with the parameters as its command-line tail; split, never given to a shell.
  std::u16string cmd = JoinCommandLine({Utf8ToUtf16(path)});
  if (lpParameters && *lpParameters) {
    cmd += u' ';
    cmd += View(lpParameters);
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, lpDirectory, &si,
                      &pi)) {
    const DWORD err = GetLastError();
    return err == ERROR_FILE_NOT_FOUND ? SE_ERR_FNF
                                       : (err == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED : 11);
  }
  CloseHandle(pi.hThread);
  if (phProcess) {
    *phProcess = pi.hProcess;
  } else {
    CloseHandle(pi.hProcess);
  }
  return 42;
}

}  // namespace

std::vector<std::string> ShellLog() {
  std::vector<std::string> lines;
  std::ifstream in(PrefixPath("run") + "/shell.log");
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(line);
  }
  return lines;
}

}  // namespace jvxwin

extern "C" {

HINSTANCE WINAPI ShellExecuteW(HWND hwnd,
                               LPCWSTR lpOperation,
                               LPCWSTR lpFile,
                               LPCWSTR lpParameters,
                               LPCWSTR lpDirectory,
                               INT nShowCmd) {
  (void)hwnd;
  (void)nShowCmd;
  return reinterpret_cast<HINSTANCE>(
      jvxwin::Execute(lpOperation, lpFile, lpParameters, lpDirectory, nullptr));
}

BOOL WINAPI ShellExecuteExW(SHELLEXECUTEINFOW* pExecInfo) {
  if (!pExecInfo || pExecInfo->cbSize != sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HANDLE process = nullptr;
  const INT_PTR rc = jvxwin::Execute(
      pExecInfo->lpVerb, pExecInfo->lpFile, pExecInfo->lpParameters, pExecInfo->lpDirectory,
      (pExecInfo->fMask & SEE_MASK_NOCLOSEPROCESS) ? &process : nullptr);
  pExecInfo->hInstApp = reinterpret_cast<HINSTANCE>(rc);
  pExecInfo->hProcess = process;
  if (rc <= 32) {
    if (GetLastError() == ERROR_SUCCESS) {
      SetLastError(ERROR_FILE_NOT_FOUND);
    }
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
