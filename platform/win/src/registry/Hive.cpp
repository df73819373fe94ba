/*
 * Keeps each registry hive as a tree of keys in memory, backed by a JSON file that several
 * processes may share. Reads go through Root, which reloads the tree when the file's stamp has
 * changed. Write takes a lock file, refreshes, lets a callback edit the tree, then replaces the
 * hive and its ".good" copy. Load falls back to that copy when the hive does not parse. Names are
 * looked up in folded form but stored as first written. HiveAt hands out one hive object per path,
 * and RegistryLock is the mutex offered for use within the process.
 */
#include "registry/Hive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <sstream>

#include <win/prefix.h>
#include <win/registry.h>
#include <win/utf.h>

namespace jvxwin::reg {

namespace {

// Maps one UTF-16 unit to its capital by ranges, always one unit to one unit, so folding keeps a
// name's length. For example 0xE9 becomes 0xC9 and 0x451 becomes 0x401. Units outside the ranges
// come back unchanged.
char16_t FoldUnit(char16_t c) {
  if (c >= u'a' && c <= u'z') {
    return static_cast<char16_t>(c - 0x20);
  }
  if (c < 0x80) {
    return c;
  }
  // The two gaps have no capital 0x20 below them: 0xF7 is the division sign, and 0x3C2 is the
  // final sigma.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
      (c >= 0x430 && c <= 0x44F)) {
    return static_cast<char16_t>(c - 0x20);
  }
  if (c >= 0x450 && c <= 0x45F) {
    return static_cast<char16_t>(c - 0x50);
  }
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
      c != 0x17F) {
    // Latin Extended-A pairs capital/small as even/odd, with a shift between 0x139 and 0x148
    // and between 0x179 and 0x17E.
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // A small letter is one above its capital: 0x101 is odd and gives 0x100, while 0x13A lies in a
    // shifted stretch, is even and gives 0x139.
    if (oddUpper ? (c % 2 == 0) : (c % 2 == 1)) {
      return static_cast<char16_t>(c - 1);
    }
  }
  return c;
}

// A hive is a few hundred kilobytes at most; the bound keeps a device or a huge file in its
// place from being read whole.
constexpr size_t kMaxHiveBytes = 64u << 20;

// The hive's text. Anything that stands at its path but is no regular file within the bound
// exists and reads as nothing, so that it is set aside as damaged.
std::string ReadAll(const std::string& strFile, bool& bExists) {
  std::string out;
  const EFileRead result = ReadRegularFile(strFile, kMaxHiveBytes, out);
  bExists = result != EFileRead::Missing;
  return out;
}

// If stat fails, as for a missing file, the stamp keeps its default fields. The inode is included
// so that a file swapped in by rename can be told from the one it replaced.
CFileStamp StampOf(const std::string& strFile) {
  CFileStamp s;
  struct stat st;
  if (stat(strFile.c_str(), &st) == 0) {
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return s;
}

// Returns null for a type without a name here.
const char* TypeName(DWORD t) {
  switch (t) {
    case REG_NONE:
      return "REG_NONE";
    case REG_SZ:
      return "REG_SZ";
    case REG_EXPAND_SZ:
      return "REG_EXPAND_SZ";
    case REG_BINARY:
      return "REG_BINARY";
    case REG_DWORD:
      return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN:
      return "REG_DWORD_BIG_ENDIAN";
    case REG_LINK:
      return "REG_LINK";
    case REG_MULTI_SZ:
      return "REG_MULTI_SZ";
    case REG_QWORD:
      return "REG_QWORD";
    default:
      return nullptr;
  }
}

bool TypeFromJson(const Json::Value& v, DWORD& out) {
  if (v.isUInt()) {
    out = v.asUInt();
    return true;
  }
  if (!v.isString()) {
    return false;
  }
  // The numbers up to REG_QWORD have gaps without a name, so null is tested before the comparison.
  for (DWORD t = 0; t <= REG_QWORD; ++t) {
    if (const char* name = TypeName(t); name && v.asString() == name) {
      out = t;
      return true;
    }
  }
  return false;
}

// Joins byte pairs, low byte first, so 41 00 gives 'A'. An odd last byte would be dropped; AsText
// and AsMulti refuse odd sizes before calling.
std::u16string UnitsOf(const std::string& bytes) {
  std::u16string s(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < s.size(); ++i) {
    // Without the unsigned casts a byte of 0x80 or more would be sign-extended and spill into the
    // other half.
    s[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return s;
}

std::string BytesOf(std::u16string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (const char16_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// Starts at the last byte, the highest one: 2A 00 00 00 gives 42. The caller checks the size
// first, since more than eight bytes would not fit.
uint64_t LittleEndian(const std::string& bytes) {
  uint64_t v = 0;
  for (size_t i = bytes.size(); i-- > 0;) {
    v = (v << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return v;
}

std::string LittleEndianBytes(uint64_t v, size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  return out;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char b : bytes) {
    out += digits[(static_cast<unsigned char>(b) >> 4) & 0xF];
    out += digits[static_cast<unsigned char>(b) & 0xF];
  }
  return out;
}

// Takes digits of either case, and an empty string gives empty data. After a failure the output
// may hold the bytes decoded so far.
bool FromHex(const std::string& hex, std::string& out) {
  if (hex.size() % 2 != 0) {
    return false;
  }
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') {
      return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
      return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
      return c - 'A' + 10;
    }
    return -1;
  };
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = nibble(hex[i]);
    const int lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) {
      return false;
    }
    out += static_cast<char>((hi << 4) | lo);
  }
  return true;
}

// A string value in readable form when its bytes are exactly "text, one terminator" and the
// text survives the trip through UTF-8.
bool AsText(const std::string& bytes, std::string& out) {
  if (bytes.size() < 2 || bytes.size() % 2 != 0) {
    return false;
  }
  const std::u16string units = UnitsOf(bytes);
  // The first zero must also be the last unit. Text with no terminator, or with a zero inside,
  // would not come back the same and is left to the hex form.
  if (units.back() != 0 || units.find(u'\0') != units.size() - 1) {
    return false;
  }
  const std::u16string_view text(units.data(), units.size() - 1);
  out = Utf16ToUtf8(text);
  return Utf8ToUtf16(out) == text;
}

// Splits the list and at the same time rebuilds the bytes that ValueFromJson would make from it.
// Only an exact match counts as readable, so data behind the end mark sends the value to hex. A
// single zero unit is an empty list.
bool AsMulti(const std::string& bytes, Json::Value& out) {
  if (bytes.size() < 2 || bytes.size() % 2 != 0) {
    return false;
  }
  const std::u16string units = UnitsOf(bytes);
  out = Json::Value(Json::arrayValue);
  std::u16string rebuilt;
  size_t pos = 0;
  while (pos < units.size() && units[pos] != 0) {
    const size_t end = units.find(u'\0', pos);
    // The last string runs to the end of the data without a terminator.
    if (end == std::u16string::npos) {
      return false;
    }
    const std::u16string_view item(units.data() + pos, end - pos);
    const std::string utf8 = Utf16ToUtf8(item);
    if (Utf8ToUtf16(utf8) != item) {
      return false;
    }
    out.append(utf8);
    rebuilt.append(item);
    rebuilt += u'\0';
    pos = end + 1;
  }
  rebuilt += u'\0';
  return rebuilt == units;
}

// A value as one JSON string "REG_SZ:text", "REG_DWORD:42", "REG_BINARY:00ff" (raw bytes in
// hex), "hex(7):..." for bytes that have no readable form; a multi-string as
// ["REG_MULTI_SZ", "one", "two"].
void AppendQuoted(std::string& out, const std::string& text) {
  out += Json::valueToQuotedString(text.c_str());
}

// Each readable form is used only if the bytes fit it exactly, so that loading gives back the same
// data. A REG_DWORD of three bytes 01 02 03 falls through to "hex(4):010203".
void AppendValue(std::string& out, const CValue& v) {
  const char* name = TypeName(v.dwType);
  std::string text;
  Json::Value multi;
  if ((v.dwType == REG_SZ || v.dwType == REG_EXPAND_SZ) && AsText(v.data, text)) {
    AppendQuoted(out, std::string(name) + ":" + text);
  } else if (v.dwType == REG_MULTI_SZ && AsMulti(v.data, multi)) {
    out += "[\"REG_MULTI_SZ\"";
    for (const Json::Value& item : multi) {
      out += ", ";
      AppendQuoted(out, item.asString());
    }
    out += "]";
  } else if ((v.dwType == REG_DWORD && v.data.size() == 4) ||
             (v.dwType == REG_QWORD && v.data.size() == 8)) {
    AppendQuoted(out, std::string(name) + ":" + std::to_string(LittleEndian(v.data)));
  } else if (v.dwType == REG_BINARY) {
    AppendQuoted(out, "REG_BINARY:" + Hex(v.data));
  } else {
    AppendQuoted(out, "hex(" + std::to_string(v.dwType) + "):" + Hex(v.data));
  }
}

bool ParseNumber(const std::string& text, uint64_t limit, uint64_t& out) {
  // Twenty digits are enough for the largest 64-bit number.
  if (text.empty() || text.size() > 20) {
    return false;
  }
  out = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so the sum cannot wrap. With limit 4294967295 and 429496729 read
    // so far, a next digit 5 passes, while 6 gives (limit - 6) / 10 = 429496728 and is refused.
    // The limit must be at least 9, or the subtraction itself would wrap.
    if (out > (limit - digit) / 10) {
      return false;
    }
    out = out * 10 + digit;
  }
  return true;
}

// The reverse of AppendValue. A false result makes KeyFromJson fail, and with it the parse of the
// whole hive.
bool ValueFromJson(const std::string& name, const Json::Value& j, CValue& v) {
  v.strName = Utf8ToUtf16(name);
  if (j.isArray()) {
    if (j.empty() || j[0].asString() != "REG_MULTI_SZ") {
      return false;
    }
    v.dwType = REG_MULTI_SZ;
    std::u16string s;
    for (Json::ArrayIndex i = 1; i < j.size(); ++i) {
      if (!j[i].isString()) {
        return false;
      }
      s += Utf8ToUtf16(j[i].asString());
      s += u'\0';
    }
    // The extra zero ends the list, so an array holding only the tag becomes one zero unit, just
    // what AsMulti accepts as empty.
    s += u'\0';
    v.data = BytesOf(s);
    return true;
  }
  if (!j.isString()) {
    return false;
  }
  const std::string text = j.asString();
  // Only the first colon separates, so "REG_SZ:C:\\dir" keeps the drive's colon in its text.
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    return false;
  }
  const std::string tag = text.substr(0, colon);
  const std::string payload = text.substr(colon + 1);
  if (tag.rfind("hex(", 0) == 0 && tag.back() == ')') {
    uint64_t type = 0;
    // Drops the four characters of "hex(" and the closing bracket: "hex(7)" has six characters,
    // leaving one, "7".
    if (!ParseNumber(tag.substr(4, tag.size() - 5), 0xFFFFFFFFu, type)) {
      return false;
    }
    v.dwType = static_cast<DWORD>(type);
    return FromHex(payload, v.data);
  }
  if (!TypeFromJson(Json::Value(tag), v.dwType)) {
    return false;
  }
  uint64_t number = 0;
  switch (v.dwType) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      std::u16string s = Utf8ToUtf16(payload);
      // Puts back the terminator that AsText left out.
      s += u'\0';
      v.data = BytesOf(s);
      return true;
    }
    case REG_DWORD:
      if (!ParseNumber(payload, 0xFFFFFFFFu, number)) {
        return false;
      }
      v.data = LittleEndianBytes(number, 4);
      return true;
    case REG_QWORD:
      if (!ParseNumber(payload, UINT64_MAX, number)) {
        return false;
      }
      v.data = LittleEndianBytes(number, 8);
      return true;
    case REG_BINARY:
      return FromHex(payload, v.data);
    // Named types without a readable string form, such as REG_NONE, are accepted only as
    // "hex(n):".
    default:
      return false;
  }
}

// Writes a key and, by recursion, its subkeys. A zero lastWrite and empty maps are left out, so a
// bare key is "{}"; KeyFromJson takes a missing member as the default.
void AppendKey(std::string& out, const CKey& k, int indent) {
  const std::string pad(static_cast<size_t>(indent) * 2, ' ');
  out += "{";
  bool first = true;
  // Opens a member and puts the comma before it, so none trails after the last one.
  auto field = [&](const char* name) {
    out += first ? "\n" : ",\n";
    first = false;
    out += pad + "  \"" + name + "\": ";
  };
  if (k.nLastWrite) {
    field("lastWrite");
    out += std::to_string(k.nLastWrite);
  }
  if (!k.values.empty()) {
    field("values");
    out += "{";
    bool firstValue = true;
    for (const auto& [folded, v] : k.values) {
      out += firstValue ? "\n" : ",\n";
      firstValue = false;
      out += pad + "    ";
      AppendQuoted(out, Utf16ToUtf8(v.strName));
      out += ": ";
      AppendValue(out, v);
    }
    out += "\n" + pad + "  }";
  }
  if (!k.subkeys.empty()) {
    field("keys");
    out += "{";
    bool firstKey = true;
    for (const auto& [folded, sub] : k.subkeys) {
      out += firstKey ? "\n" : ",\n";
      firstKey = false;
      out += pad + "    ";
      AppendQuoted(out, Utf16ToUtf8(sub->strName));
      out += ": ";
      // A subkey's name stands four spaces further in than this key, which is two indent steps.
      AppendKey(out, *sub, indent + 2);
    }
    out += "\n" + pad + "  }";
  }
  out += first ? "}" : "\n" + pad + "}";
}

bool KeyFromJson(const Json::Value& j, CKey& k, int depth) {
  // The depth bound keeps a deeply nested file from exhausting the stack through this recursion.
  if (depth > 512 || !j.isObject()) {
    return false;
  }
  if (j.isMember("lastWrite")) {
    if (!j["lastWrite"].isInt64()) {
      return false;
    }
    k.nLastWrite = j["lastWrite"].asInt64();
  }
  if (j.isMember("values")) {
    const Json::Value& vals = j["values"];
    if (!vals.isObject()) {
      return false;
    }
    for (auto it = vals.begin(); it != vals.end(); ++it) {
      CValue v;
      if (!ValueFromJson(it.name(), *it, v)) {
        return false;
      }
      // Names that differ only in case meet in one entry: the later data wins under the earlier
      // spelling.
      k.SetValue(std::move(v));
    }
  }
  if (j.isMember("keys")) {
    const Json::Value& keys = j["keys"];
    if (!keys.isObject()) {
      return false;
    }
    for (auto it = keys.begin(); it != keys.end(); ++it) {
      auto sub = std::make_unique<CKey>();
      sub->strName = Utf8ToUtf16(it.name());
      // A backslash separates keys in a registry path, so a name holding one, like an empty name,
      // could not be addressed.
      if (sub->strName.empty() || sub->strName.find(u'\\') != std::u16string::npos ||
          !KeyFromJson(*it, *sub, depth + 1)) {
        return false;
      }
      // std::move is only a cast here; the pointer is taken by the assignment itself, after Fold
      // has read the name.
      k.subkeys[Fold(sub->strName)] = std::move(sub);
    }
  }
  return true;
}

std::string GoodCopyName(const std::string& strFile) {
  return strFile + ".good";
}

std::string CorruptName(const std::string& strFile) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  std::string name = strFile + ".corrupt-" + stamp;
  // The stamp counts whole seconds, so a second damaged file within one gets "-1", the next "-2".
  for (int i = 1; access(name.c_str(), F_OK) == 0; ++i) {
    name = strFile + ".corrupt-" + stamp + "-" + std::to_string(i);
  }
  return name;
}

// Makes the folders of a file's path that are missing (mode 0700, as the prefix's own).
bool MakeFoldersOf(const std::string& strFile) {
  const size_t nSlash = strFile.rfind('/');
  if (nSlash == std::string::npos || nSlash == 0) {
    return false;
  }
  const std::string dir = strFile.substr(0, nSlash);
  if (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) {
    return true;
  }
  // ENOENT means that a parent is missing. With only /a present, the folder /a/b/c fails, the
  // recursion makes /a/b, and the second mkdir succeeds. A folder that another process made
  // meanwhile counts as success.
  return errno == ENOENT && MakeFoldersOf(dir) &&
         (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST);
}

// Holds an exclusive lock for its lifetime and waits until it gets it. The lock sits on a separate
// file because the hive itself is replaced, and a lock on the old inode would not stop a writer
// that opens the new one. Two of these on one path block each other even within a process, since
// each opens its own descriptor.
class CFileLock {
 public:
  explicit CFileLock(const std::string& strFile)
      : m_fd(open(strFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (m_fd >= 0) {
      // A signal may interrupt the wait, which then starts again.
      while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~CFileLock() {
    if (m_fd >= 0) {
      flock(m_fd, LOCK_UN);
      close(m_fd);
    }
  }
  CFileLock(const CFileLock&) = delete;
  CFileLock& operator=(const CFileLock&) = delete;
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd;
};

}  // namespace

std::u16string Fold(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) {
    c = FoldUnit(c);
  }
  return out;
}

// Looks one level down, not along a path. The child stays owned by this key, and null means there
// is none.
CKey* CKey::Find(std::u16string_view name) const {
  const auto it = subkeys.find(Fold(name));
  return it == subkeys.end() ? nullptr : it->second.get();
}

// Gives the same answer as comparing two Fold results, but without building them. Unequal lengths
// can be refused at once because folding keeps the length.
bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && FoldUnit(a[i]) != FoldUnit(b[i])) {
      return false;
    }
  }
  return true;
}

// The pointer leads into the map and is good until that value is erased or the tree is reloaded.
CValue* CKey::FindValue(std::u16string_view name) {
  const auto it = values.find(Fold(name));
  return it == values.end() ? nullptr : &it->second;
}

void CKey::SetValue(CValue v) {
  std::u16string folded = Fold(v.strName);
  auto it = values.find(folded);
  if (it != values.end()) {
    // The name keeps the case it was first written with, as Windows does.
    it->second.dwType = v.dwType;
    it->second.data = std::move(v.data);
  } else {
    values.emplace(std::move(folded), std::move(v));
  }
}

bool CKey::EraseValue(std::u16string_view name) {
  return values.erase(Fold(name)) > 0;
}

// FILETIME counts 100-nanosecond ticks from 1601, ten to the microsecond; the constant shifts the
// count from the Unix epoch.
int64_t NowFileTime() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::microseconds>(since).count() * 10 +
         116444736000000000LL;
}

std::string SerializeTree(const CKey& root) {
  std::string out = "{\n  \"format\": \"jvxwin-hive-1\",\n  \"root\": ";
  AppendKey(out, root, 1);
  out += "\n}\n";
  return out;
}

// On failure the root may be partly filled, so the caller must discard it.
bool ParseTree(const std::string& text, CKey& root, std::string& strError) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  Json::Value doc;
  try {
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &doc, &strError)) {
      return false;
    }
    // A missing "format" reads as null, whose text is empty, and so fails this test.
    if (!doc.isObject() || doc["format"].asString() != "jvxwin-hive-1") {
      strError = "not a hive file";
      return false;
    }
    if (!KeyFromJson(doc["root"], root, 0)) {
      strError = "malformed key or value";
      return false;
    }
  } catch (const std::exception& e) {
    strError = e.what();
    return false;
  }
  return true;
}

CHive::CHive(std::string strFile)
    : m_strFile(std::move(strFile)), m_root(std::make_unique<CKey>()) {}

// Replaces the tree, so pointers into the old one die. A missing file gives an empty tree without
// a message. bLockHeld tells that the caller already has the lock file; taking it again would wait
// forever.
void CHive::Load(bool bLockHeld) {
  if (!m_bSwept) {
    // What a writer killed before its rename left; a writer at work holds its file locked.
    m_bSwept = true;
    const size_t nSlash = m_strFile.rfind('/');
    if (nSlash != std::string::npos) {
      const std::string dir = m_strFile.substr(0, nSlash);
      RemoveStaleReplacementFiles(dir, m_strFile.substr(nSlash + 1));
      RemoveStaleReplacementFiles(dir, GoodCopyName(m_strFile).substr(nSlash + 1));
    }
  }
  // Taken before reading: if the file changes during the read, the stamp is already old and the
  // next Refresh loads again. The other order could hide that change.
  m_stamp = StampOf(m_strFile);
  bool exists = false;
  const std::string text = ReadAll(m_strFile, exists);
  auto root = std::make_unique<CKey>();
  std::string err;
  if (exists && !ParseTree(text, *root, err)) {
    // Set the damaged file aside under the lock, unless a writer replaced it meanwhile.
    std::optional<CFileLock> lock;
    if (!bLockHeld) {
      lock.emplace(m_strFile + ".lock");
    }
    // Between the read and the lock a writer may have put a good file here, which must not be
    // moved aside.
    if (StampOf(m_strFile) == m_stamp) {
      const std::string aside = CorruptName(m_strFile);
      const bool bAside = rename(m_strFile.c_str(), aside.c_str()) == 0;
      // The copy written beside the hive with its last good contents takes the hive's place.
      const std::string good = GoodCopyName(m_strFile);
      bool bGoodExists = false;
      const std::string goodText = ReadAll(good, bGoodExists);
      root = std::make_unique<CKey>();
      std::string goodErr;
      // The copy counts as loaded only once it also stands in the hive's place, so that memory and
      // file agree.
      if (bGoodExists && ParseTree(goodText, *root, goodErr) &&
          WriteFileAtomic(m_strFile, goodText, m_bDurable)) {
        std::fprintf(stderr,
                     "jvxwin: registry hive %s is damaged (%s); kept as %s, loaded its last good "
                     "copy %s\n",
                     m_strFile.c_str(), err.c_str(), bAside ? aside.c_str() : "-", good.c_str());
      } else {
        // The attempt above may have left part of a tree behind.
        root = std::make_unique<CKey>();
        if (bAside) {
          std::fprintf(stderr,
                       "jvxwin: registry hive %s is damaged (%s); kept as %s, no good copy (%s), "
                       "starting empty\n",
                       m_strFile.c_str(), err.c_str(), aside.c_str(),
                       bGoodExists ? goodErr.c_str() : "none written");
        }
      }
      // The file has been moved or replaced since the first stamp; with the old one the next
      // Refresh would load again.
      m_stamp = StampOf(m_strFile);
    } else {
      // Released first, because the nested Load may need to take the same lock itself.
      lock.reset();
      Load(bLockHeld);
      return;
    }
  }
  m_root = std::move(root);
  m_bLoaded = true;
}

void CHive::Refresh(bool bLockHeld) {
  if (!m_bLoaded || !(StampOf(m_strFile) == m_stamp)) {
    Load(bLockHeld);
  }
}

// The reference holds until a later Root or Write finds the file changed and reloads.
CKey& CHive::Root() {
  Refresh(false);
  return *m_root;
}

// Runs one read-change-write cycle under the lock file. The callback must set bChanged for its
// edits to be saved, and should leave the tree alone when it fails, since in both cases the edits
// would stay in memory only.
LONG CHive::Write(const std::function<LONG(CKey& root, bool& bChanged)>& change) {
  std::optional<CFileLock> lock(std::in_place, m_strFile + ".lock");
  // errno still comes from the open in the lock's constructor.
  if (!lock->Held() && errno == ENOENT) {
    // The hive's folder is made by its first write (and again after it was removed).
    lock.reset();
    if (MakeFoldersOf(m_strFile)) {
      lock.emplace(m_strFile + ".lock");
    }
  }
  if (!lock || !lock->Held()) {
    return ERROR_CANTWRITE;
  }
  // Picks up what other processes wrote before the lock was gained; otherwise this write would
  // undo their changes.
  Refresh(true);
  bool changed = false;
  const LONG rc = change(*m_root, changed);
  if (rc != ERROR_SUCCESS || !changed) {
    return rc;
  }
  const std::string text = SerializeTree(*m_root);
  if (!WriteFileAtomic(m_strFile, text, m_bDurable)) {
    m_bLoaded = false;  // drop the change that did not reach the file
    return ERROR_CANTWRITE;
  }
  // Records our own write, so that the next Refresh does not reload what is already in memory.
  m_stamp = StampOf(m_strFile);
  // The hive's last good contents, loaded when the hive itself is found damaged; a failure here
  // only leaves the copy one change behind.
  if (!WriteFileAtomic(GoodCopyName(m_strFile), text, m_bDurable)) {
    std::fprintf(stderr, "jvxwin: cannot write the good copy of registry hive %s\n",
                 m_strFile.c_str());
  }
  return ERROR_SUCCESS;
}

// Syncs the file and then its folder, since a rename lasts through a power loss only once the
// directory is on disk as well.
bool CHive::Flush() {
  const int fd = open(m_strFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOENT;  // nothing written yet
  }
  bool ok = fsync(fd) == 0;
  close(fd);
  const std::string dir = m_strFile.substr(0, m_strFile.rfind('/'));
  if (const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    // fsync stands first so that the folder is synced even if the file's sync failed.
    ok = fsync(dfd) == 0 && ok;
    close(dfd);
  }
  return ok;
}

// Allocated and never freed, so it can still be used while static objects are destroyed at exit.
// Neither HiveAt nor CHive takes it; callers on several threads have to hold it themselves.
std::mutex& RegistryLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// The key is the path as spelled, so two spellings of one file give two objects, kept in step only
// through the file. Entries are never removed, which keeps the returned reference valid.
CHive& HiveAt(const std::string& strFile) {
  static auto* hives = new std::map<std::string, std::unique_ptr<CHive>>;
  auto& slot = (*hives)[strFile];
  if (!slot) {
    slot = std::make_unique<CHive>(strFile);
  }
  return *slot;
}

}  // namespace jvxwin::reg
