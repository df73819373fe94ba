/*
 * Builds command lines that run 32-bit x86 programs under a configured emulator, and works out
 * which file a process or a /proc path really runs. A program may run from an in-memory copy whose
 * link holds a descriptor number instead of a path. The original is then sought through that
 * descriptor, the record of started children or an environment variable. KnownProgramPath and
 * ImagePathOf accept such an original only when its bytes equal the copy's.
 */
#include "process/Emulator.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace jvxwin::detail {

namespace {

// Judges by the ELF header alone, so a script, a file shorter than the header or one that cannot
// be opened gives false.
bool IsI386Program(const std::string& strProgram) {
  const int fd = open(strProgram.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  Elf32_Ehdr header{};
  const bool bRead = pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  close(fd);
  return bRead && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
         header.e_ident[EI_CLASS] == ELFCLASS32 && header.e_machine == EM_386;
}

std::string Readlink(const std::string& strPath) {
  char buf[4096];
  // readlink writes no terminating zero, so the string is built from the returned length. Failure
  // becomes an empty string, which callers treat as no link.
  const ssize_t n = readlink(strPath.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// The variable is cut at white space with no quoting: the first word is the emulator, the rest its
// options. Unset or blank gives no words, which turns emulation off.
std::vector<std::string> EmulatorWords() {
  std::vector<std::string> out;
  if (const char* sz = std::getenv("JVX_I386_EMULATOR")) {
    std::istringstream words(sz);
    for (std::string w; words >> w;) {
      out.push_back(w);
    }
  }
  return out;
}

// The emulator's executable, found as the shell finds a command.
std::string EmulatorPath() {
  const std::vector<std::string> words = EmulatorWords();
  if (words.empty()) {
    return {};
  }
  std::string strPath;
  if (words[0].find('/') != std::string::npos) {
    strPath = words[0];
  } else if (const char* szPath = std::getenv("PATH")) {
    std::istringstream dirs(szPath);
    for (std::string d; std::getline(dirs, d, ':');) {
      // Empty PATH entries are skipped, not taken as the current directory.
      if (!d.empty() && access((d + "/" + words[0]).c_str(), X_OK) == 0) {
        strPath = d + "/" + words[0];
        break;
      }
    }
  }
  // Links are resolved because ImagePathOf compares the result with a /proc exe link, which
  // already names the final file.
  char* szReal = strPath.empty() ? nullptr : realpath(strPath.c_str(), nullptr);
  const std::string out = szReal ? szReal : "";
  std::free(szReal);
  return out;
}

}  // namespace

// An empty result means the program is not to be emulated. With the variable set to "emu -x",
// program /a/b and arguments {b, 1}, the result is emu -x -0 b /a/b 1.
std::vector<std::string> EmulatedArguments(const std::string& strProgram,
                                           const std::vector<std::string>& args) {
  std::vector<std::string> out = EmulatorWords();
  if (out.empty() || !IsI386Program(strProgram)) {
    return {};
  }
  // The emulated program's own argv[0] stays the one its starter gave.
  out.emplace_back("-0");
  out.push_back(args.empty() ? strProgram : args[0]);
  out.push_back(strProgram);
  // Without this test an empty list would make begin() + 1 step past the end.
  if (!args.empty()) {
    out.insert(out.end(), args.begin() + 1, args.end());
  }
  return out;
}

namespace {

constexpr char kSealedPrefix[] = "/memfd:SealedCopyOf.";
constexpr char kDeleted[] = " (deleted)";

bool EndsWith(const std::string& s, const std::string& strEnd) {
  return s.size() >= strEnd.size() &&
         s.compare(s.size() - strEnd.size(), strEnd.size(), strEnd) == 0;
}

// The copied descriptor's number a sealed copy's link names, or empty for any other link.
std::string SealedCopyDescriptor(const std::string& strLink) {
  const std::string prefix = kSealedPrefix;
  const std::string deleted = kDeleted;
  // Asking for more than prefix plus suffix leaves at least one character between them, so the
  // length below cannot underflow. "/memfd:SealedCopyOf.7 (deleted)" yields "7"; a non-digit in
  // the middle yields nothing.
  if (strLink.size() <= prefix.size() + deleted.size() || strLink.rfind(prefix, 0) != 0 ||
      !EndsWith(strLink, deleted)) {
    return std::string();
  }
  const std::string strFd =
      strLink.substr(prefix.size(), strLink.size() - prefix.size() - deleted.size());
  return strFd.find_first_not_of("0123456789") == std::string::npos ? strFd : std::string();
}

// A named file's path as a link gives it: absolute, neither anonymous nor deleted.
bool IsNamedFile(const std::string& strTarget) {
  return strTarget.rfind('/', 0) == 0 && strTarget.rfind("/memfd:", 0) != 0 &&
         !EndsWith(strTarget, kDeleted);
}

// The value of a variable in a process's starting environment, or empty.
std::string StartingEnvironmentValue(pid_t pid, const std::string& strVar) {
  // Entries are separated by zero bytes. strVar has to end in its '=': "A=" finds "b" in "A=b",
  // while plain "A" would return "=b" and also match longer names. An empty value is passed over
  // like a missing one.
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  for (std::string entry; std::getline(in, entry, '\0');) {
    if (entry.rfind(strVar, 0) == 0 && entry.size() > strVar.size()) {
      return entry.substr(strVar.size());
    }
  }
  return std::string();
}

bool SameBytes(const std::string& strA, const std::string& strB) {
  std::ifstream a(strA, std::ios::binary);
  std::ifstream b(strB, std::ios::binary);
  if (!a || !b) {
    return false;
  }
  char bufA[1 << 14];
  char bufB[1 << 14];
  for (;;) {
    a.read(bufA, sizeof bufA);
    b.read(bufB, sizeof bufB);
    if (a.gcount() != b.gcount() || std::memcmp(bufA, bufB, static_cast<size_t>(a.gcount())) != 0) {
      return false;
    }
    // The last read comes up short, or empty when the size is a multiple of the buffer, and sets
    // end of file on both streams. A stream that stopped on an error has no such mark, so the
    // answer is false.
    if (a.gcount() == 0 || !a || !b) {
      return a.eof() && b.eof();
    }
  }
}

}  // namespace

bool IsSealedCopyLink(const std::string& strLink) {
  return !SealedCopyDescriptor(strLink).empty();
}

// The number in the link counts within the process that the path names: if /proc/self/fd/9 links
// to copy 7, the original is read from /proc/self/fd/7. That descriptor may since have been closed
// or reused, so a caller has to compare contents, as KnownProgramPath does.
std::string SealedCopyOriginal(const std::string& strDescriptor) {
  const std::string strFd = SealedCopyDescriptor(Readlink(strDescriptor));
  const size_t nSlash = strDescriptor.rfind("/fd/");
  if (strFd.empty() || strDescriptor.rfind("/proc/", 0) != 0 || nSlash == std::string::npos) {
    return std::string();
  }
  const std::string strOriginal = Readlink(strDescriptor.substr(0, nSlash) + "/fd/" + strFd);
  return IsNamedFile(strOriginal) ? strOriginal : std::string();
}

std::string KnownProgramPath(const std::string& strProgram) {
  if (strProgram.rfind("/proc/", 0) != 0) {
    return strProgram;
  }
  const std::string strLink = Readlink(strProgram);
  if (IsSealedCopyLink(strLink)) {
    const std::string strOriginal = SealedCopyOriginal(strProgram);
    // When no original is found or its bytes differ, the /proc path itself is returned, which
    // still opens the copy.
    return !strOriginal.empty() && SameBytes(strOriginal, strProgram) ? strOriginal : strProgram;
  }
  return IsNamedFile(strLink) ? strLink : strProgram;
}

std::string SelfProgramPath() {
  // A process is taken at its starter's word for itself: the name only finds its own files.
  const std::string strLink = Readlink("/proc/self/exe");
  // The variable counts only while running from a sealed copy, so a value inherited by an ordinary
  // program does not rename it.
  const char* szSealed = IsSealedCopyLink(strLink) ? std::getenv("JVX_SEALED_IMAGE") : nullptr;
  return szSealed && *szSealed ? std::string(szSealed) : strLink;
}

// The order matters: a sealed copy is traced first, while its link still has the " (deleted)"
// ending that marks it, then the ending is cut, and only then is the path compared with the
// emulator's. An unreadable link gives an empty string.
std::string ImagePathOf(pid_t pid) {
  const std::string strProc = "/proc/" + std::to_string(pid);
  std::string strExe = Readlink(strProc + "/exe");
  if (IsSealedCopyLink(strExe)) {
    // A child of this process is known by what it was started as: its environment may not be
    // readable yet while its start still settles.
    std::string strOriginal = StartedProgramOf(pid);
    if (strOriginal.empty()) {
      strOriginal = StartingEnvironmentValue(pid, kSealedImageVar);
    }
    if (!strOriginal.empty() && SameBytes(strOriginal, strProc + "/exe")) {
      strExe = strOriginal;
    }
  }
  const std::string deleted = " (deleted)";
  if (strExe.size() > deleted.size() &&
      strExe.compare(strExe.size() - deleted.size(), deleted.size(), deleted) == 0) {
    strExe.resize(strExe.size() - deleted.size());
  }
  // Only the emulator's own processes are taken at their word.
  if (strExe.empty() || strExe != EmulatorPath()) {
    return strExe;
  }
  const std::string strEmulated = StartingEnvironmentValue(pid, kEmulatedImageVar);
  return strEmulated.empty() ? strExe : strEmulated;
}

}  // namespace jvxwin::detail
