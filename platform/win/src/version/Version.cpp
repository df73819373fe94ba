// Version information from "<file>.version" sidecars, laid out as a VS_VERSIONINFO block.
#include <win/nls.h>
#include <win/utf.h>
#include <win/version.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Settled.h"

namespace {

// Turns a text sidecar next to a file into a version resource block and answers queries on such
// blocks. LoadBlock reads the sidecar, ParseSidecar collects its versions and strings, and
// BuildBlock lays them out through CBlockWriter; finished blocks are shared under a lock and
// reused while the file, its sidecar and the code page stay the same. The GetFileVersionInfo
// functions copy a block into the caller's buffer. The VerQueryValue functions work on that buffer
// alone, walking it with Find, so the layout that is written and the one that is read have to
// change together.
constexpr size_t kMaxSidecarBytes = 64 * 1024;
// Callers commonly form this key from the Translation value, language first and then code page in
// hex, so it has to name the same pair as kTranslation.
constexpr char16_t kStringTable[] = u"040904b0";
constexpr DWORD kTranslation = 0x04B00409;  // LANGID 0x0409 in the low word, code page 1200 high
constexpr DWORD kAnsiMagic = 0x41585A4A;    // "JZXA": the ANSI copies after the resource

// The numeric versions feed the fixed info and the strings feed the string table. A FileVersion
// line fills both, while an unset version is written as 0.
struct SVersionText {
  std::optional<uint64_t> fileVersion;
  std::optional<uint64_t> productVersion;
  // Key -> value in file order; the first spelling of a key keeps its place.
  std::vector<std::pair<std::u16string, std::u16string>> strings;
};

// The carriage return counts as blank because getline removes only the line feed, so a CRLF file
// would otherwise keep one at the end of each line.
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) {
    return {};
  }
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Folds only A to Z, independent of the locale; other letters have to match exactly.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z')
      x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z')
      y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) {
      return false;
    }
  }
  return true;
}

// "a.b.c.d" (one to four parts, each 0..65535) as MS:LS words.
std::optional<uint64_t> ParseVersion(const std::string& text) {
  // Absent parts stay 0, so "1.2" becomes 0x0001000200000000.
  uint64_t parts[4] = {0, 0, 0, 0};
  size_t n = 0, pos = 0;
  while (true) {
    // Each part must begin with a digit. This one test turns away empty text, a trailing dot,
    // "1..2" and a fifth part.
    if (n == 4 || pos >= text.size() || text[pos] < '0' || text[pos] > '9') {
      return std::nullopt;
    }
    uint64_t v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      v = v * 10 + static_cast<uint64_t>(text[pos++] - '0');
      // Tested after each digit, so v gets no higher than 655359 before the text is rejected, and
      // a long run of digits cannot overflow it.
      if (v > 0xFFFF) {
        return std::nullopt;
      }
    }
    parts[n++] = v;
    if (pos == text.size()) {
      break;
    }
    if (text[pos++] != '.') {
      return std::nullopt;
    }
  }
  return (parts[0] << 48) | (parts[1] << 32) | (parts[2] << 16) | parts[3];
}

// On false, out may already hold the lines before the bad one, so the caller must discard it; why
// then holds the reason for the log.
bool ParseSidecar(const std::string& bytes, SVersionText& out, std::string& why) {
  std::string text = bytes;
  // A UTF-8 byte order mark would otherwise become part of the first key or version.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
    text.erase(0, 3);
  }
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> bare;
  size_t lineNo = 0, keyed = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    line = Trim(line);
    if (line.empty()) {
      continue;
    }
    // Only the first '=' splits the line, so a value may contain more of them. Lines without one
    // are held back until the end, when it is known whether the file has anything else.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      bare.push_back(line);
      continue;
    }
    ++keyed;
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    // A backslash separates the parts of a query path, so a key containing one could not be
    // reached by Find.
    if (key.empty() || key.find('\\') != std::string::npos) {
      why = "line " + std::to_string(lineNo) + " has no usable key";
      return false;
    }
    const std::u16string wkey = jvxwin::Utf8ToUtf16(key);
    const bool isFile = EqualsNoCase(wkey, u"FileVersion");
    if (isFile || EqualsNoCase(wkey, u"ProductVersion")) {
      const auto v = ParseVersion(value);
      if (!v) {
        why = key + " is not a version a.b.c.d: " + value;
        return false;
      }
      (isFile ? out.fileVersion : out.productVersion) = v;
    }
    const std::u16string wvalue = jvxwin::Utf8ToUtf16(value);
    bool replaced = false;
    // A repeated key, compared without regard to case, takes the later value.
    for (auto& kv : out.strings) {
      if (EqualsNoCase(kv.first, wkey)) {
        kv.second = wvalue;
        replaced = true;
      }
    }
    if (!replaced) {
      out.strings.emplace_back(wkey, wvalue);
    }
  }
  if (!bare.empty()) {
    // A bare version is the whole file's content, never mixed with Key=Value lines.
    const auto v = bare.size() == 1 && keyed == 0 ? ParseVersion(bare[0]) : std::nullopt;
    if (!v) {
      why = "\"" + bare[0] + "\" is neither Key=Value nor the file's only version line";
      return false;
    }
    // No Key=Value line was seen here, so the string table stays empty and the version shows only
    // in the fixed info.
    out.fileVersion = out.productVersion = v;
  }
  return true;
}

// Writes the nested length/value/type/key nodes of a version resource.
class CBlockWriter {
 public:
  // Starts a node with its length still 0 and returns its offset for the matching End. The
  // valueLength counts UTF-16 units with the terminator for text (type 1) and bytes for binary
  // data (type 0). Padding after the key puts the value, or the first child, on a 4-byte boundary.
  size_t Begin(std::u16string_view key, WORD valueLength, WORD type) {
    Align();
    const size_t node = m_bytes.size();
    Word(0);
    Word(valueLength);
    Word(type);
    for (char16_t c : key) {
      Word(c);
    }
    Word(0);
    Align();
    return node;
  }
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    m_bytes.insert(m_bytes.end(), b, b + n);
  }
  void Text(std::u16string_view s) {
    for (char16_t c : s) {
      Word(c);
    }
    Word(0);
  }
  // Call it once the node's value and children are written, inner nodes first. The length runs
  // from the header to the last byte written and leaves out the padding before the next sibling.
  // It is stored in 16 bits, so BuildBlock has to check the total.
  void End(size_t node) { Store(node, m_bytes.size() - node); }
  // Rounds the size up to a multiple of 4 with zero bytes: 38 becomes 40, and 40 stays.
  void Align() { m_bytes.resize((m_bytes.size() + 3) & ~size_t{3}, 0); }
  void Dword(DWORD v) { Bytes(&v, sizeof v); }
  // Overwrites four bytes that must already exist. Positions are passed as offsets because the
  // vector may move its storage as it grows.
  void StoreDword(size_t at, DWORD v) { std::memcpy(&m_bytes[at], &v, sizeof v); }
  size_t Size() const { return m_bytes.size(); }
  std::vector<uint8_t>& Data() { return m_bytes; }

 private:
  void Word(WORD w) { Bytes(&w, sizeof w); }
  void Store(size_t at, size_t v) {
    const WORD w = static_cast<WORD>(v);
    std::memcpy(&m_bytes[at], &w, sizeof w);
  }
  std::vector<uint8_t> m_bytes;
};

// A dot counts only after the last slash, so "/opt/a.dll/tool" has no extension and is
// VFT_UNKNOWN.
DWORD FileTypeOf(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return VFT_UNKNOWN;
  }
  const std::u16string ext = jvxwin::Utf8ToUtf16(path.substr(dot));
  return EqualsNoCase(ext, u".exe") ? VFT_APP : EqualsNoCase(ext, u".dll") ? VFT_DLL : VFT_UNKNOWN;
}

// Gives nothing when a value or the whole resource outgrows the format's 16-bit lengths.
std::optional<std::vector<uint8_t>> BuildBlock(const SVersionText& v, DWORD fileType) {
  CBlockWriter w;
  VS_FIXEDFILEINFO ffi{};
  ffi.dwSignature = VS_FFI_SIGNATURE;
  ffi.dwStrucVersion = VS_FFI_STRUCVERSION;
  const uint64_t fv = v.fileVersion.value_or(0), pv = v.productVersion.value_or(0);
  ffi.dwFileVersionMS = static_cast<DWORD>(fv >> 32);
  ffi.dwFileVersionLS = static_cast<DWORD>(fv);
  ffi.dwProductVersionMS = static_cast<DWORD>(pv >> 32);
  ffi.dwProductVersionLS = static_cast<DWORD>(pv);
  ffi.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
  ffi.dwFileOS = VOS_NT_WINDOWS32;
  ffi.dwFileType = fileType;

  std::vector<size_t> valueOffsets;
  const size_t root = w.Begin(u"VS_VERSION_INFO", sizeof ffi, 0);
  w.Bytes(&ffi, sizeof ffi);
  const size_t sfi = w.Begin(u"StringFileInfo", 0, 1);
  const size_t table = w.Begin(kStringTable, 0, 1);
  for (const auto& [key, value] : v.strings) {
    // The terminator is counted as well, so the longest value is 0xFFFE units, for a stored length
    // of 0xFFFF.
    if (value.size() >= 0xFFFF) {
      return std::nullopt;
    }
    const size_t s = w.Begin(key, static_cast<WORD>(value.size() + 1), 1);
    // Begin has just aligned the end of the block, so this is where the value starts. Find
    // computes the same offset, by which VerQueryValueA recognises the string.
    valueOffsets.push_back(w.Size());
    w.Text(value);
    w.End(s);
  }
  w.End(table);
  w.End(sfi);
  const size_t vfi = w.Begin(u"VarFileInfo", 0, 1);
  const size_t var = w.Begin(u"Translation", sizeof kTranslation, 0);
  w.Dword(kTranslation);
  w.End(var);
  w.End(vfi);
  w.End(root);
  // The root encloses the other nodes, so if its length fits 16 bits, theirs do too. The check
  // comes before the ANSI copies, which are not part of the root.
  if (w.Size() > 0xFFFF) {
    return std::nullopt;
  }

  // ANSI copies of the strings for VerQueryValueA: magic, count, (wide, ansi, length) triples.
  w.Align();
  // What follows lies beyond the root's length, so a walk over the nodes does not enter it.
  // VerQueryValueA gets here by rounding the root's length up to 4, which is why the alignment
  // comes first.
  w.Dword(kAnsiMagic);
  w.Dword(static_cast<DWORD>(valueOffsets.size()));
  const size_t tableAt = w.Size();
  // The triples are reserved first and filled in below, because the place of each copy is known
  // only once those before it have been written.
  for (size_t i = 0; i < valueOffsets.size() * 3; ++i) {
    w.Dword(0);
  }
  for (size_t i = 0; i < v.strings.size(); ++i) {
    const std::u16string& value = v.strings[i].second;
    // With -1 as the length, the count includes the terminator, and so does the length stored in
    // the triple. A failed conversion leaves a single zero byte, an empty string.
    const int n = WideCharToMultiByte(CP_ACP, 0, value.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string ansi(n > 0 ? static_cast<size_t>(n) : 1, '\0');
    if (n > 0) {
      WideCharToMultiByte(CP_ACP, 0, value.c_str(), -1, ansi.data(), n, nullptr, nullptr);
    }
    const size_t at = w.Size();
    w.Bytes(ansi.data(), ansi.size());
    w.StoreDword(tableAt + i * 12, static_cast<DWORD>(valueOffsets[i]));
    w.StoreDword(tableAt + i * 12 + 4, static_cast<DWORD>(at));
    w.StoreDword(tableAt + i * 12 + 8, static_cast<DWORD>(ansi.size()));
  }
  w.Align();
  return std::move(w.Data());
}

// What a built block was made from: the file, its version text and the ANSI code page of the
// text's copies. The same of all three builds the same block.
struct CFileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  // The change time and not the modification time: programs can set the latter back with utimes,
  // while the former moves with a change to content or attributes.
  timespec ctime{};
  bool operator==(const CFileIdentity& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};
struct CBlockSource {
  CFileIdentity file;
  CFileIdentity sidecar;
  UINT acp = 0;
  bool operator==(const CBlockSource& o) const {
    return file == o.file && sidecar == o.sidecar && acp == o.acp;
  }
  // Only files left alone for a while are known by their identity.
  bool Settled() const {
    return jvxwin::detail::ChangeSettled(file.ctime) &&
           jvxwin::detail::ChangeSettled(sidecar.ctime);
  }
};
// The lock covers a lookup or an insertion, not the building. Two threads may therefore build the
// same block at once, and the later one replaces the earlier entry.
struct CBuiltBlocks {
  std::mutex lock;
  std::map<std::string, std::pair<CBlockSource, std::vector<uint8_t>>> blocks;
};
// Allocated once and not destroyed, so version calls made while static objects are torn down still
// find it.
CBuiltBlocks& BuiltBlocks() {
  static auto* blocks = new CBuiltBlocks;
  return *blocks;
}

// Returns false, with out unchanged, when the sidecar cannot be examined. LoadBlock then goes on
// to open it, and that failure sets the Windows error.
bool SourceOf(const std::string& path, const struct stat& st, CBlockSource& out) {
  struct stat sidecar;
  if (stat((path + ".version").c_str(), &sidecar) != 0) {
    return false;
  }
  out.file = {st.st_dev, st.st_ino, st.st_size, st.st_ctim};
  out.sidecar = {sidecar.st_dev, sidecar.st_ino, sidecar.st_size, sidecar.st_ctim};
  out.acp = GetACP();
  return true;
}

// The block for a file, or 0 with the Windows error set.
std::optional<std::vector<uint8_t>> LoadBlock(LPCWSTR lpFileName) {
  if (!lpFileName || !*lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  const std::string path = jvxwin::NativePath(jvxwin::View(lpFileName));
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  // A version is asked for again and again while its file stays as it was.
  CBlockSource source;
  const bool bKnown = SourceOf(path, st, source);
  if (bKnown) {
    CBuiltBlocks& built = BuiltBlocks();
    std::lock_guard<std::mutex> guard(built.lock);
    auto it = built.blocks.find(path);
    if (it != built.blocks.end() && it->second.first == source) {
      // This copies the block while the guard is still held, so another thread's clear cannot take
      // it away halfway.
      return it->second.second;
    }
  }
  // Asked before the text is read: a change after that point gets a later time than one already
  // 100 ms old, so the block built from what is read is known by the times seen now.
  const bool bSettled = bKnown && source.Settled();
  const std::string sidecar = path + ".version";
  std::ifstream in(sidecar, std::ios::binary);
  if (!in) {
    SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return std::nullopt;
  }
  // One byte more than the limit is requested so that too large a file shows itself: 65536 bytes
  // pass, 65537 do not, and no more than that is read.
  std::string bytes(kMaxSidecarBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  SVersionText text;
  std::string why;
  if (bytes.size() > kMaxSidecarBytes) {
    why = "larger than 64 KiB";
  } else if (ParseSidecar(bytes, text, why)) {
    if (auto block = BuildBlock(text, FileTypeOf(path))) {
      CBlockSource after;
      struct stat now;
      // Both files are looked at again after the read. If either changed in between, the block
      // still goes to the caller but is not kept, as it may not belong to the identity taken
      // earlier.
      if (bSettled && stat(path.c_str(), &now) == 0 && SourceOf(path, now, after) &&
          after == source) {
        CBuiltBlocks& built = BuiltBlocks();
        std::lock_guard<std::mutex> guard(built.lock);
        // A plain bound on memory: once 257 paths are held, the next insertion drops them all, and
        // blocks are rebuilt as they are asked for.
        if (built.blocks.size() > 256) {
          built.blocks.clear();
        }
        built.blocks[path] = {source, *block};
      }
      return block;
    }
    why = "too much text for one version resource";
  }
  std::fprintf(stderr, "jvxwin: %s: %s\n", sidecar.c_str(), why.c_str());
  SetLastError(ERROR_INVALID_DATA);
  return std::nullopt;
}

// The conversion counts the terminator, 3 for "ab", and it is popped since the string keeps its
// own. Null and failed conversions both give an empty string, so callers that must tell null apart
// test the pointer themselves.
std::u16string AnsiToWide(LPCSTR s) {
  if (!s) {
    return {};
  }
  const int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
  if (n <= 0) {
    return {};
  }
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, s, -1, out.data(), n);
  out.pop_back();
  return out;
}

// Copied bytewise because the caller's buffer need not be aligned for a WORD.
WORD ReadWord(const uint8_t* p) {
  WORD w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

struct SValue {
  size_t offset = 0;  // of the value inside the block
  UINT length = 0;    // as VerQueryValue reports it
  bool isText = false;
};

// The same rounding as CBlockWriter::Align; offsets computed while reading match the written ones
// only as long as both agree.
size_t Align4(size_t n) {
  return (n + 3) & ~size_t{3};
}

// Finds a value by its '\'-separated path, staying inside the root node's length.
std::optional<SValue> Find(const uint8_t* block, std::u16string_view path) {
  // The first word of the block is the root's length and serves as the limit for the key scans.
  // The walk then descends one level per path part, so "\StringFileInfo\040904b0\FileVersion"
  // passes through three nodes below the root, while "\" or an empty path yields the root's own
  // value, the fixed info.
  const size_t total = ReadWord(block);
  size_t node = 0;
  size_t pos = 0;
  auto valueOf = [&](size_t at) -> std::optional<SValue> {
    const WORD valueLength = ReadWord(block + at + 2);
    const WORD type = ReadWord(block + at + 4);
    size_t key = at + 6;
    while (key + 2 <= total && ReadWord(block + key) != 0) {
      key += 2;
    }
    const size_t value = Align4(key + 2);
    const size_t bytes = type == 1 ? size_t{valueLength} * 2 : valueLength;
    // Refuses a node whose key has no terminator within the root or whose value would run past the
    // node's own length.
    if (key + 2 > total || value + bytes > at + ReadWord(block + at)) {
      return std::nullopt;
    }
    return SValue{value, valueLength, type == 1};
  };
  auto keyEquals = [&](size_t at, std::u16string_view want) {
    size_t key = at + 6;
    std::u16string have;
    while (key + 2 <= total && ReadWord(block + key) != 0) {
      have.push_back(static_cast<char16_t>(ReadWord(block + key)));
      key += 2;
    }
    return EqualsNoCase(have, want);
  };
  if (total < 6) {
    return std::nullopt;
  }
  while (true) {
    // Leading, doubled and trailing separators are skipped, so they do not form empty parts.
    while (pos < path.size() && path[pos] == u'\\') {
      ++pos;
    }
    if (pos == path.size()) {
      return valueOf(node);
    }
    const size_t end = std::min(path.find(u'\\', pos), path.size());
    const std::u16string_view part = path.substr(pos, end - pos);
    pos = end;
    const auto v = valueOf(node);
    if (!v) {
      return std::nullopt;
    }
    const size_t nodeEnd = node + ReadWord(block + node);
    // Children start after the node's value, aligned. For a root built here the key ends at 38,
    // the 52-byte fixed info starts at 40, and the first child is at 92. Text lengths count units
    // and are doubled to bytes.
    size_t child = Align4(v->offset + (v->isText ? size_t{v->length} * 2 : v->length));
    bool found = false;
    while (child + 6 <= nodeEnd) {
      const WORD len = ReadWord(block + child);
      // A node is at least its 6-byte header. A length of 0 would also leave child where it is and
      // keep the loop from ending.
      if (len < 6 || child + len > nodeEnd) {
        return std::nullopt;
      }
      if (keyEquals(child, part)) {
        found = true;
        break;
      }
      child = Align4(child + len);
    }
    if (!found) {
      return std::nullopt;
    }
    node = child;
  }
}

// Clears whichever results the caller supplied. It leaves the last error alone, so a caller that
// wants one sets it first.
BOOL Fail(LPVOID* lplpBuffer, PUINT puLen) {
  if (lplpBuffer) {
    *lplpBuffer = nullptr;
  }
  if (puLen) {
    *puLen = 0;
  }
  return FALSE;
}

}  // namespace

extern "C" {

DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle) {
    *lpdwHandle = 0;
  }
  // The size includes the ANSI copies behind the resource, so it is larger than the length in the
  // root node.
  const auto block = LoadBlock(lptstrFilename);
  return block ? static_cast<DWORD>(block->size()) : 0;
}

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
  const std::u16string wide = AnsiToWide(lptstrFilename);
  return GetFileVersionInfoSizeW(lptstrFilename ? wide.c_str() : nullptr, lpdwHandle);
}

BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  if (!lpData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto block = LoadBlock(lptstrFilename);
  if (!block) {
    return FALSE;
  }
  // A short buffer is refused and not filled in part, since a cut block would lose the ANSI copies
  // that VerQueryValueA reads behind the root.
  if (dwLen < block->size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpData, block->data(), block->size());
  return TRUE;
}

BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData) {
  const std::u16string wide = AnsiToWide(lptstrFilename);
  return GetFileVersionInfoW(lptstrFilename ? wide.c_str() : nullptr, dwHandle, dwLen, lpData);
}

BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
  if (!pBlock || !lplpBuffer || !puLen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return Fail(lplpBuffer, puLen);
  }
  const auto* block = static_cast<const uint8_t*>(pBlock);
  // The result points into pBlock itself, so it is valid only as long as the caller keeps that
  // buffer.
  const auto v = Find(block, jvxwin::View(lpSubBlock));
  if (!v) {
    return Fail(lplpBuffer, puLen);
  }
  *lplpBuffer = const_cast<uint8_t*>(block + v->offset);
  *puLen = v->length;
  return TRUE;
}

BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
  if (!pBlock || !lplpBuffer || !puLen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return Fail(lplpBuffer, puLen);
  }
  const auto* block = static_cast<const uint8_t*>(pBlock);
  // The temporary string lives until Find returns, which is long enough because the result holds
  // offsets and no view of the path.
  const auto v = Find(block, AnsiToWide(lpSubBlock));
  if (!v) {
    return Fail(lplpBuffer, puLen);
  }
  // Binary values such as the fixed info and the translation are the same for both character sets.
  if (!v->isText) {
    *lplpBuffer = const_cast<uint8_t*>(block + v->offset);
    *puLen = v->length;
    return TRUE;
  }
  // The ANSI part starts at the root's length rounded up to 4: a root of 702 bytes puts the magic
  // at 704, the count at 708 and the first triple at 712.
  const size_t at = Align4(ReadWord(block));
  DWORD magic, count;
  std::memcpy(&magic, block + at, 4);
  std::memcpy(&count, block + at + 4, 4);
  for (DWORD i = 0; magic == kAnsiMagic && i < count; ++i) {
    DWORD entry[3];
    std::memcpy(entry, block + at + 8 + size_t{i} * 12, sizeof entry);
    // The triple is matched by where the wide text starts. Container nodes such as StringFileInfo
    // are marked as text but have no triple, so asking for one here ends in Fail.
    if (entry[0] == v->offset) {
      *lplpBuffer = const_cast<uint8_t*>(block + entry[1]);
      *puLen = entry[2];
      return TRUE;
    }
  }
  return Fail(lplpBuffer, puLen);
}

}  // extern "C"
