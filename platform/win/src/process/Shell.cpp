// ShellExecute: programs start as processes; documents and URLs open with the program their
// association in HKCR names; every other open is recorded in run/shell.log, since the stand-in
// desktop has no browser or viewer.

#include <win/shell.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include <win/prefix.h>
#include <win/process.h>
#include <win/registry.h>
#include <win/utf.h>

#include "Identity.h"
#include "shell/DesktopShell.h"

namespace jvxwin {

namespace {

using detail::IsUrl;

bool IsProgram(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A file Windows would start rather than open: a program of this machine by its bytes, whatever
// its name (an open file's path, /proc/<pid>/fd/<n>, has none of its own).
bool LooksLikeProgram(const std::string& path) {
  char magic[4] = {};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  const bool bElf = fd >= 0 && read(fd, magic, sizeof magic) == 4 && magic[0] == 0x7F &&
                    magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
  if (fd >= 0) {
    close(fd);
  }
  return bElf;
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

// A string value of HKCR (environment names expanded); nullopt when absent or of another type.
std::optional<std::u16string> ClassString(const std::u16string& key, LPCWSTR value) {
  DWORD cb = 0;
  const DWORD flags = RRF_RT_REG_SZ;  // takes REG_EXPAND_SZ too, expanded
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, flags, nullptr, nullptr, &cb) !=
          ERROR_SUCCESS ||
      cb < 2) {
    return std::nullopt;
  }
  std::u16string out(cb / 2, u'\0');
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, flags, nullptr, out.data(), &cb) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  out.resize(View(out.c_str()).size());
  return out;
}

// The command template of a class for a verb: "<class>\shell\<verb>\command". No verb takes
// the class's default verb, else "open".
std::optional<std::u16string> ClassCommand(const std::u16string& cls, std::u16string_view verb) {
  std::u16string v(verb);
  if (v.empty()) {
    v = ClassString(cls + u"\\shell", nullptr).value_or(u"open");
  }
  if (v.empty() || v.find(u'\\') != std::u16string::npos) {
    return std::nullopt;
  }
  const auto cmd = ClassString(cls + u"\\shell\\" + v + u"\\command", nullptr);
  return cmd && !cmd->empty() ? cmd : std::nullopt;
}

// The handler of a URL's scheme: only classes marked "URL Protocol" handle URLs.
std::optional<std::u16string> SchemeCommand(std::u16string_view url, std::u16string_view verb) {
  const std::u16string scheme(url.substr(0, url.find(u':')));
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, scheme.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  const bool marked =
      RegQueryValueExW(key, u"URL Protocol", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return marked ? ClassCommand(scheme, verb) : std::nullopt;
}

// The handler of a document: its extension's ProgID, else the extension's own class.
std::optional<std::u16string> DocumentCommand(const std::string& path, std::u16string_view verb) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot + 1 == path.size()) {
    return std::nullopt;
  }
  const std::u16string ext = Utf8ToUtf16(path.substr(dot));
  if (const auto progId = ClassString(ext, nullptr); progId && !progId->empty()) {
    if (auto cmd = ClassCommand(*progId, verb)) {
      return cmd;
    }
  }
  return ClassCommand(ext, verb);
}

// Which arguments of a template are written in double quotes, token by token (blanks outside
// quotes separate); empty when the tokens do not line up with the split arguments.
std::vector<bool> QuotedTemplateTokens(const std::u16string& tmpl, size_t nArgs) {
  std::vector<bool> quoted;
  bool inQuotes = false;
  bool inToken = false;
  for (char16_t c : tmpl) {
    if (!inQuotes && (c == u' ' || c == u'\t')) {
      inToken = false;
      continue;
    }
    if (!inToken) {
      quoted.push_back(c == u'"');
      inToken = true;
    }
    if (c == u'"') {
      inQuotes = !inQuotes;
    }
  }
  return quoted.size() == nArgs ? quoted : std::vector<bool>{};
}

struct CHandlerCommand {
  std::vector<std::u16string> args;
  std::vector<bool> quoted;  // the template's own quotes, per argument
};

// The handler's argument vector: the template is split first and the names filled into its
// arguments afterwards, so a quote or blank in a URL or file name can never add an argument.
// %1 and %L are the target, %2..%9 the parameters one by one (%2 the first), %* all of them,
// %% a '%'. A template without %1 or %L gets the target as a last argument, as the shell does.
CHandlerCommand HandlerCommand(const std::u16string& tmpl,
                               std::u16string_view target,
                               std::u16string_view params) {
  const std::vector<std::u16string> extra = params.empty() ? std::vector<std::u16string>{} : [&] {
    // Split as the tail of a command line, not as a program name.
    auto v = SplitCommandLine(u"x " + std::u16string(params));
    v.erase(v.begin());
    return v;
  }();
  CHandlerCommand command;
  std::vector<std::u16string>& out = command.args;
  bool usedTarget = false;
  const std::vector<std::u16string> tmplArgs = SplitCommandLine(tmpl);
  const std::vector<bool> tmplQuoted = QuotedTemplateTokens(tmpl, tmplArgs.size());
  for (size_t a = 0; a < tmplArgs.size(); ++a) {
    const std::u16string& arg = tmplArgs[a];
    if (arg == u"%*") {
      out.insert(out.end(), extra.begin(), extra.end());
      command.quoted.insert(command.quoted.end(), extra.size(), false);
      continue;
    }
    std::u16string filled;
    for (size_t i = 0; i < arg.size(); ++i) {
      const char16_t c = arg[i];
      const char16_t n = i + 1 < arg.size() ? arg[i + 1] : u'\0';
      if (c != u'%' || n == u'\0') {
        filled += c;
        continue;
      }
      ++i;
      if (n == u'1' || n == u'L' || n == u'l') {
        filled += target;
        usedTarget = true;
      } else if (n >= u'2' && n <= u'9') {
        const size_t k = static_cast<size_t>(n - u'2');
        if (k < extra.size()) {
          filled += extra[k];
        }
      } else if (n == u'*') {
        for (size_t k = 0; k < extra.size(); ++k) {
          filled += (k ? u" " : u"") + extra[k];
        }
      } else if (n == u'%') {
        filled += u'%';
      } else {
        filled += c;
        filled += n;
      }
    }
    out.push_back(std::move(filled));
    command.quoted.push_back(!tmplQuoted.empty() && tmplQuoted[a]);
  }
  if (!usedTarget && !out.empty()) {
    out.emplace_back(target);
    command.quoted.push_back(false);
  }
  return command;
}

// Starts a program from a command line that CreateProcessW splits; the shell's result code.
INT_PTR Launch(std::u16string cmd, LPCWSTR lpDirectory, HANDLE* phProcess) {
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

// A handler's argument vector, joined by the quoting rules CreateProcessW splits by again, so
// the same vector arrives.
// An argument the template wrote in quotes keeps them, as the shell fills the template's text,
// unless the value itself needs the quoting rules (a quote inside, a backslash at its end).
INT_PTR LaunchHandler(const CHandlerCommand& command, LPCWSTR lpDirectory, HANDLE* phProcess) {
  const std::vector<std::u16string>& args = command.args;
  if (args.empty() || args[0].empty()) {
    SetLastError(ERROR_NO_ASSOCIATION);
    return SE_ERR_NOASSOC;
  }
  std::u16string line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::u16string& arg = args[i];
    const bool bPlainQuotes = i < command.quoted.size() && command.quoted[i] &&
                              arg.find(u'"') == std::u16string::npos &&
                              (arg.empty() || arg.back() != u'\\');
    line += (i ? u" " : u"") + (bPlainQuotes ? u"\"" + arg + u"\"" : QuoteArgument(arg));
  }
  return Launch(line, lpDirectory, phProcess);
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
  const bool plainVerb = verb.empty() || verb == u"open" || verb == u"explore" || verb == u"runas";
  if (IsUrl(file)) {
    if (const auto cmd = SchemeCommand(file, verb)) {
      return LaunchHandler(HandlerCommand(*cmd, file, View(lpParameters)), lpDirectory, phProcess);
    }
    if (!plainVerb) {
      SetLastError(ERROR_NO_ASSOCIATION);
      return SE_ERR_NOASSOC;
    }
    return detail::RecordShellOpen(verb, file, View(lpParameters), View(lpDirectory)) ? 42
                                                                                      : SE_ERR_OOM;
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
  // A program that cannot be run is a failed start, as on Windows, not a document opened.
  if (!IsProgram(path) && S_ISREG(st.st_mode) && LooksLikeProgram(path)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return SE_ERR_ACCESSDENIED;
  }
  if (!IsProgram(path)) {
    if (!S_ISDIR(st.st_mode)) {
      if (const auto cmd = DocumentCommand(path, verb)) {
        return LaunchHandler(HandlerCommand(*cmd, Utf8ToUtf16(path), View(lpParameters)),
                             lpDirectory, phProcess);
      }
    }
    if (!plainVerb) {
      SetLastError(ERROR_NO_ASSOCIATION);
      return SE_ERR_NOASSOC;
    }
    return detail::RecordShellOpen(verb, file, View(lpParameters), View(lpDirectory)) ? 42
                                                                                      : SE_ERR_OOM;
  }
  if (!plainVerb) {
    SetLastError(ERROR_NO_ASSOCIATION);
    return SE_ERR_NOASSOC;
  }
  // The program with the parameters as its command-line tail; split, never given to a shell.
  std::u16string cmd = JoinCommandLine({Utf8ToUtf16(path)});
  if (lpParameters && *lpParameters) {
    cmd += u' ';
    cmd += View(lpParameters);
  }
  return Launch(std::move(cmd), lpDirectory, phProcess);
}

std::vector<std::string> ShellLogLines() {
  std::vector<std::string> lines;
  std::ifstream in(PrefixPath("run") + "/shell.log");
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(line);
  }
  return lines;
}

// The line's first n fields.
std::vector<std::string> Fields(const std::string& line, size_t n) {
  std::vector<std::string> out;
  size_t start = 0;
  while (out.size() < n) {
    const size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) {
      break;
    }
    start = tab + 1;
  }
  out.resize(n);
  return out;
}

}  // namespace

namespace detail {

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

bool RecordShellOpen(std::u16string_view verb,
                     std::u16string_view file,
                     std::u16string_view params,
                     std::u16string_view dir) {
  const std::string log = PrefixPath("run", true) + "/shell.log";
  const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  flock(fd, LOCK_EX);
  // Who opened it comes after the four fields that readers of the open itself take.
  const std::string line = Field(verb.empty() ? u"open" : verb) + "\t" + Field(file) + "\t" +
                           Field(params) + "\t" + Field(dir) + "\t" + std::to_string(getpid()) +
                           "\t" + Field(Utf8ToUtf16(ThreadUserName())) + "\t" +
                           (TokenIsAdmin() ? "1" : "0") + "\n";
  const bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  flock(fd, LOCK_UN);
  close(fd);
  return ok;
}

}  // namespace detail

std::vector<std::string> ShellLog() {
  std::vector<std::string> lines;
  for (const std::string& line : ShellLogLines()) {
    const std::vector<std::string> f = Fields(line, 4);
    lines.push_back(f[0] + "\t" + f[1] + "\t" + f[2] + "\t" + f[3]);
  }
  return lines;
}

std::vector<ShellLogRecord> ShellLogRecords() {
  std::vector<ShellLogRecord> records;
  for (const std::string& line : ShellLogLines()) {
    const std::vector<std::string> f = Fields(line, 7);
    ShellLogRecord r;
    r.strVerb = f[0];
    r.strFile = f[1];
    r.strParameters = f[2];
    r.strDirectory = f[3];
    r.dwPid = static_cast<DWORD>(std::strtoul(f[4].c_str(), nullptr, 10));
    r.strUser = f[5];
    r.bElevated = f[6] == "1";
    records.push_back(std::move(r));
  }
  return records;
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
