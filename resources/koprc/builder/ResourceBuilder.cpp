// Builds a resource package (a zip of "<TYPE>/<NAME>" entries, stored uncompressed) from a source
// tree with one folder per resource type (upper-case folder names; anything else is skipped):
//   <TYPE>/<id>[.ext]   a resource by numeric id, its bytes as they are in the file;
//   <TYPE>/<name>       a resource by name (the file name, upper-cased);
//   STRING/<table>.txt  a string table: "id=text" lines (UTF-8; \n \t \r \\ escapes; '#' lines
//                       and blank lines skipped). Every table becomes "STRBANK/<table>" (records
//                       of u16 id, u16 length, UTF-16LE units, ids ascending); the base table 5000
//                       also becomes the Windows string blocks "STRING/<id / 16 + 1>".
// Usage: koprc_builder <source folder> <package file>. The package is written to a temporary
// file and renamed, so a failed build never leaves a torn package.

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads the whole source tree into memory, then writes it out as one zip. Collect turns files into
// entries of a Package map, parsing string tables on the way, and WritePackage starts only once
// Collect has returned, so bad input is refused before the output is touched. Failures are thrown
// up to main, which prints the text and returns 1. Sorted file lists and map keys make the result
// independent of the order in which a directory is listed.
constexpr unsigned kBaseTable = 5000;

struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw BuildError(path.string() + ": cannot read");
  }
  std::ostringstream ss;
  // Inserting from an empty file sets the fail bit on ss but leaves its text empty, so an empty
  // file becomes an empty resource, not an error.
  ss << in.rdbuf();
  return ss.str();
}

bool IsTypeFolder(const std::string& name) {
  if (name.empty() || name[0] < 'A' || name[0] > 'Z') {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// A decimal number up to 65535, or -1.
long ParseId(const std::string& s) {
  // The five-digit limit keeps std::stol in range, and the check below still refuses 65536.
  // Leading zeros are accepted, so 00012 gives 12.
  if (s.empty() || s.size() > 5 || !std::all_of(s.begin(), s.end(), ::isdigit)) {
    return -1;
  }
  const long v = std::stol(s);
  return v <= 0xFFFF ? v : -1;
}

// Strict UTF-8 to UTF-16: overlong forms, surrogates and truncated sequences are errors.
bool Utf8To16(const std::string& in, std::u16string* out) {
  // n counts the continuation bytes still to come. Units are appended to out as they are decoded,
  // so after a failure it holds a partial result.
  for (size_t i = 0; i < in.size();) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    unsigned cp, n;
    if (c < 0x80) {
      cp = c, n = 0;
    } else if (c >= 0xC2 && c < 0xE0) {
      cp = c & 0x1F, n = 1;
    } else if (c >= 0xE0 && c < 0xF0) {
      cp = c & 0x0F, n = 2;
    } else if (c >= 0xF0 && c < 0xF5) {
      cp = c & 0x07, n = 3;
    } else {
      return false;
    }
    for (unsigned k = 1; k <= n; ++k) {
      if (i + k >= in.size()) {
        return false;
      }
      const unsigned char cc = static_cast<unsigned char>(in[i + k]);
      if ((cc & 0xC0) != 0x80) {
        return false;
      }
      // Example: 0xC3 0xA9 starts with cp 3, and 3 << 6 | 0x29 gives U+00E9.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Two-byte forms need no overlong check here: lead bytes 0xC0 and 0xC1, the only ones that
    // could make them overlong, were refused above.
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    // Example: U+1F600 leaves 0xF600, which splits into 0x3D and 0x200 and gives the pair 0xD83D
    // 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
    i += n + 1;
  }
  return true;
}

using StringTable = std::map<unsigned, std::u16string>;

// Escapes are undone on the raw bytes before the UTF-8 conversion, which works because no byte of
// a multi-byte sequence equals a backslash.
StringTable ParseStringTable(const fs::path& path) {
  std::istringstream in(ReadFile(path));
  StringTable table;
  std::string line;
  for (int nLine = 1; std::getline(in, line); ++nLine) {
    const std::string where = path.string() + ":" + std::to_string(nLine) + ": ";
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.empty() || line[0] == '#') {
      continue;
    }
    const size_t eq = line.find('=');
    // Only the first '=' separates, so the text may contain more. A line without one gets -1 too
    // and shares the error below.
    const long id = eq == std::string::npos ? -1 : ParseId(line.substr(0, eq));
    if (id < 0) {
      throw BuildError(where + "expected <id>=<text> with an id from 0 to 65535");
    }
    std::string raw;
    for (size_t i = eq + 1; i < line.size(); ++i) {
      if (line[i] != '\\') {
        raw.push_back(line[i]);
        continue;
      }
      // A backslash at the end of the line yields NUL and falls into the default case as an error.
      const char e = i + 1 < line.size() ? line[++i] : '\0';
      switch (e) {
        case 'n':
          raw.push_back('\n');
          break;
        case 't':
          raw.push_back('\t');
          break;
        case 'r':
          raw.push_back('\r');
          break;
        case '\\':
          raw.push_back('\\');
          break;
        default:
          throw BuildError(where + "unknown escape \\" + std::string(1, e));
      }
    }
    std::u16string text;
    if (!Utf8To16(raw, &text)) {
      throw BuildError(where + "the text is not valid UTF-8");
    }
    // The upper limit is what the u16 length field can hold. An empty text is refused because
    // StringBlocks writes length 0 for an id that has no string.
    if (text.empty() || text.size() > 0xFFFF) {
      throw BuildError(where + "a string must have 1 to 65535 UTF-16 units");
    }
    if (!table.emplace(static_cast<unsigned>(id), text).second) {
      throw BuildError(where + "string " + std::to_string(id) + " is defined twice");
    }
  }
  return table;
}

void PutU16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void PutText(std::string& s, const std::u16string& t) {
  for (char16_t c : t) {
    PutU16(s, c);
  }
}

// The map supplies the ascending id order. Example: 5=a becomes the bytes 05 00 01 00 61 00.
std::string StrbankTable(const StringTable& table) {
  std::string out;
  for (const auto& [id, text] : table) {
    PutU16(out, id);
    PutU16(out, static_cast<unsigned>(text.size()));
    PutText(out, text);
  }
  return out;
}

std::map<unsigned, std::string> StringBlocks(const StringTable& table) {
  std::map<unsigned, std::map<unsigned, std::u16string>> byBlock;
  for (const auto& [id, text] : table) {
    // Example: 5133 is 320 * 16 + 13, so it goes to slot 13 of block 321.
    byBlock[id / 16 + 1][id % 16] = text;
  }
  std::map<unsigned, std::string> out;
  for (const auto& [block, slots] : byBlock) {
    std::string bytes;
    // All 16 slots are written, since a string's id follows only from its position in the block;
    // leaving one out would shift those after it.
    for (unsigned i = 0; i < 16; ++i) {
      auto it = slots.find(i);
      const std::u16string empty;
      const std::u16string& t = it == slots.end() ? empty : it->second;
      PutU16(bytes, static_cast<unsigned>(t.size()));
      PutText(bytes, t);
    }
    out[block] = bytes;
  }
  return out;
}

std::string EntryName(const fs::path& file) {
  const std::string name = file.filename().string();
  const size_t dot = name.find('.');
  // A number before the first dot decides the name and the extension is dropped: 601.xml gives
  // 601. Other names keep theirs: Shadow.png gives SHADOW.PNG.
  const long id = ParseId(name.substr(0, dot));
  if (id >= 0) {
    return std::to_string(id);
  }
  std::string upper;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E || c == '\\') {
      throw BuildError(file.string() + ": a resource name is printable ASCII without blanks");
    }
    upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return upper;
}

using Package = std::map<std::string, std::string>;

// emplace keeps the first entry, so a clash is reported instead of silently losing a resource:
// 603.xml and 603.json in XML both map to XML/603.
void Add(Package& pkg, const std::string& key, std::string bytes, const fs::path& from) {
  if (!pkg.emplace(key, std::move(bytes)).second) {
    throw BuildError(from.string() + ": resource " + key + " is given twice");
  }
}

Package Collect(const fs::path& src) {
  Package pkg;
  std::vector<fs::path> folders;
  for (const auto& e : fs::directory_iterator(src)) {
    if (e.is_directory() && IsTypeFolder(e.path().filename().string())) {
      folders.push_back(e.path());
    }
  }
  std::sort(folders.begin(), folders.end());
  for (const fs::path& folder : folders) {
    const std::string type = folder.filename().string();
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder)) {
      // Hidden entries are skipped before the file check, so a hidden folder is no error either.
      if (e.path().filename().string()[0] == '.') {
        continue;
      }
      if (!e.is_regular_file()) {
        throw BuildError(e.path().string() + ": only files belong in a resource folder");
      }
      files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      if (type != "STRING") {
        Add(pkg, type + "/" + EntryName(file), ReadFile(file), file);
        continue;
      }
      const long table = file.extension() == ".txt" ? ParseId(file.stem().string()) : -1;
      if (table <= 0) {
        throw BuildError(file.string() + ": string tables are named <table number>.txt");
      }
      const StringTable strings = ParseStringTable(file);
      Add(pkg, "STRBANK/" + std::to_string(table), StrbankTable(strings), file);
      if (static_cast<unsigned>(table) == kBaseTable) {
        for (auto& [block, bytes] : StringBlocks(strings)) {
          Add(pkg, "STRING/" + std::to_string(block), std::move(bytes), file);
        }
      }
    }
  }
  return pkg;
}

void WritePackage(const Package& pkg, const fs::path& out) {
  const fs::path tmp = out.string() + ".tmp";
  zipFile zf = zipOpen64(tmp.c_str(), APPEND_STATUS_CREATE);
  if (!zf) {
    throw BuildError(tmp.string() + ": cannot create");
  }
  bool ok = true;
  for (const auto& [name, bytes] : pkg) {
    zip_fileinfo info{};  // fixed time stamps: the same tree gives the same package
    // tm_mon stays 0, which is January. Zip dates begin at 1980 and have no day 0, so the year and
    // the day are set.
    info.tmz_date.tm_year = 1980;
    info.tmz_date.tm_mday = 1;
    ok = zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0,
                               bytes.size() >= 0xFFFFFFFFull) == ZIP_OK &&
         zipWriteInFileInZip(zf, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK &&
         zipCloseFileInZip(zf) == ZIP_OK;
    if (!ok) {
      break;
    }
  }
  // zipClose stands first in the condition so that it runs even when an entry has failed.
  ok = zipClose(zf, nullptr) == ZIP_OK && ok;
  std::error_code ec;
  if (ok) {
    // The temporary file lies beside the target, so the rename stays in one folder and replaces an
    // old package in one step.
    fs::rename(tmp, out, ec);
  }
  if (!ok || ec) {
    fs::remove(tmp, ec);
    throw BuildError(out.string() + ": cannot write the package");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " <source folder> <package file>\n";
    return 2;
  }
  try {
    WritePackage(Collect(argv[1]), argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "koprc_builder: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
