// The desktop's clipboard, in its memory: contents in clipboard.json, the open clipboard held by
// a lock on clipboard.lock, registered format names in clipformats.json.
#include <win/clipboard.h>
#include <win/json.h>
#include <win/nls.h>
#include <win/prefix.h>
#include <win/utf.h>

#include <fcntl.h>
#include <json/json.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Registered names get ids from here up to 0xFFFF, see RegisterClipboardFormatW.
constexpr UINT kFirstRegistered = 0xC000;

struct SFormat {
  UINT id;
  std::string bytes;
};

// The whole clipboard as one value. Changes read it, alter it and write it back, which is sound
// only while the clipboard's file lock is held. The order of formats is the order they were first
// set in, and both enumeration and text conversion depend on it.
struct SContents {
  DWORD seq = 0;
  uint64_t owner = 0;
  std::vector<SFormat> formats;
};

// This process's side of the open clipboard.
struct SOpenState {
  // Guards the fields below against other threads of this process; other processes are kept out by
  // the lock on lockFd.
  std::mutex mtx;
  // The descriptor that holds the file lock, or -1 while this process does not have the clipboard
  // open.
  int lockFd = -1;
  // The clipboard belongs to the thread that opened it; calls from other threads are answered as
  // if it were not open.
  std::thread::id thread;
  HWND hwnd = nullptr;
  // Blocks returned by GetClipboardData. They belong to the clipboard and are freed when it is
  // closed or emptied, so callers must not free them.
  std::vector<HGLOBAL> handedOut;
} g_open;

std::string ReadAll(const std::string& path) {
  std::string out;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return out;
  }
  char buf[8192];
  ssize_t n;
  // An interrupted read is tried again; another error ends the loop and the bytes read so far are
  // returned.
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    }
  }
  close(fd);
  return out;
}

std::optional<Json::Value> ParseJson(const std::string& text) {
  Json::Value root;
  if (!jvxwin::ParseJson(text, root) || !root.isObject()) {
    return std::nullopt;
  }
  return root;
}

std::string WriteJson(const Json::Value& v) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = " ";
  return Json::writeString(writer, v) + "\n";
}

std::string Base64(const std::string& bytes) {
  // Four characters for each started group of three bytes, plus the null that EVP_EncodeBlock
  // appends: 5 bytes need 4 * (7 / 3) + 1 = 9. The returned count leaves the null out, so the
  // resize drops it.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

std::optional<std::string> Unbase64(const std::string& text, size_t size) {
  std::string out(3 * (text.size() / 4) + 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  // EVP_DecodeBlock counts padding as decoded zero bytes: 5 bytes stored as 8 characters come back
  // as 6. That is why the true size is stored beside the data and the result is cut to it. A
  // stored size larger than the decoded data marks a damaged entry.
  if (n < 0 || size > static_cast<size_t>(n)) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

std::string ContentsFile() {
  const std::string strDir = jvxwin::DesktopPath("", true);
  // With no desktop directory the name is empty, so reading finds nothing and the clipboard looks
  // empty.
  return strDir.empty() ? std::string() : strDir + "/clipboard.json";
}

// The contents as the last writer left them; an unreadable file is an empty clipboard.
SContents ReadContents() {
  SContents c;
  const auto root = ParseJson(ReadAll(ContentsFile()));
  if (!root) {
    return c;
  }
  c.seq = (*root)["seq"].isUInt() ? (*root)["seq"].asUInt() : 0;
  c.owner = (*root)["owner"].isUInt64() ? (*root)["owner"].asUInt64() : 0;
  for (const Json::Value& f : (*root)["formats"]) {
    // A damaged entry is skipped alone; the other formats stay usable.
    if (!f.isObject() || !f["id"].isUInt() || !f["size"].isUInt() || !f["data"].isString()) {
      continue;
    }
    if (auto bytes = Unbase64(f["data"].asString(), f["size"].asUInt())) {
      c.formats.push_back(SFormat{f["id"].asUInt(), std::move(*bytes)});
    }
  }
  return c;
}

// Replaces the whole file, so the caller must pass everything it read and wants kept, including
// the owner and the sequence number.
bool WriteContents(const SContents& c) {
  Json::Value root(Json::objectValue);
  root["seq"] = c.seq;
  root["owner"] = Json::UInt64(c.owner);
  root["formats"] = Json::Value(Json::arrayValue);
  for (const SFormat& f : c.formats) {
    Json::Value v(Json::objectValue);
    v["id"] = f.id;
    v["size"] = static_cast<Json::UInt>(f.bytes.size());
    v["data"] = Base64(f.bytes);
    root["formats"].append(v);
  }
  return jvxwin::WriteFileAtomic(ContentsFile(), WriteJson(root), false);
}

// Called with g_open.mtx held: is the clipboard open on this thread?
bool OpenHere() {
  return g_open.lockFd >= 0 && g_open.thread == std::this_thread::get_id();
}

// Called with g_open.mtx held, since it changes the shared list.
void FreeHandedOut() {
  for (HGLOBAL h : g_open.handedOut) {
    GlobalFree(h);
  }
  g_open.handedOut.clear();
}

const SFormat* FindFormat(const SContents& c, UINT id) {
  for (const SFormat& f : c.formats) {
    if (f.id == id) {
      return &f;
    }
  }
  return nullptr;
}

bool IsText(UINT id) {
  return id == CF_TEXT || id == CF_OEMTEXT || id == CF_UNICODETEXT;
}

// Text formats stand in for one another: the first text format set is converted.
std::optional<std::string> Synthesize(const SContents& c, UINT want) {
  if (!IsText(want)) {
    return std::nullopt;
  }
  const SFormat* src = nullptr;
  for (const SFormat& f : c.formats) {
    if (IsText(f.id)) {
      src = &f;
      break;
    }
  }
  if (!src) {
    return std::nullopt;
  }
  std::u16string wide;
  if (src->id == CF_UNICODETEXT) {
    // Copies units up to the first null or the end of the data; an odd last byte is ignored.
    // memcpy is used because the bytes need not be aligned for char16_t.
    for (size_t i = 0; i + 1 < src->bytes.size(); i += 2) {
      char16_t ch;
      std::memcpy(&ch, src->bytes.data() + i, 2);
      if (ch == 0) {
        break;
      }
      wide.push_back(ch);
    }
  } else {
    // Going through c_str() cuts the text at its first null, so whatever follows the terminator in
    // the block is not converted.
    const std::string narrow(src->bytes.c_str());
    const UINT cp = src->id == CF_OEMTEXT ? CP_OEMCP : CP_ACP;
    // The first call only measures, the second fills the buffer. A result of 0 or less leaves the
    // text empty.
    const int n =
        MultiByteToWideChar(cp, 0, narrow.data(), static_cast<int>(narrow.size()), nullptr, 0);
    wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (n > 0) {
      MultiByteToWideChar(cp, 0, narrow.data(), static_cast<int>(narrow.size()), wide.data(), n);
    }
  }
  if (want == CF_UNICODETEXT) {
    // The size takes in the terminating null: two characters give (2 + 1) * 2 = 6 bytes.
    std::string out(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * 2);
    return out;
  }
  const UINT cp = want == CF_OEMTEXT ? CP_OEMCP : CP_ACP;
  const int wn = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(cp, 0, wide.data(), wn, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) {
    WideCharToMultiByte(cp, 0, wide.data(), wn, out.data(), n, nullptr, nullptr);
  }
  // The length passed to the conversion left the null out, so it is added here.
  out.push_back('\0');
  return out;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Runs a change of the registered names under their own lock.
template <class Fn>
UINT WithFormatNames(Fn&& fn) {
  const std::string strDir = jvxwin::DesktopPath("", true);
  const std::string file = strDir + "/clipformats.json";
  const int fd =
      strDir.empty() ? -1 : open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  // Waits for its turn, unlike OpenClipboard, which gives up at once when the lock is taken.
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  Json::Value root = ParseJson(ReadAll(file)).value_or(Json::Value(Json::objectValue));
  if (!root["names"].isArray()) {
    root["names"] = Json::Value(Json::arrayValue);
  }
  bool changed = false;
  // The callback reads or edits the array in place and sets changed when the file must be written;
  // a plain lookup leaves the file untouched.
  const UINT id = fn(root["names"], changed);
  // When the new name can't be saved the call returns 0, so no id is given out that other
  // processes could not look up.
  if (changed && !jvxwin::WriteFileAtomic(file, WriteJson(root))) {
    flock(fd, LOCK_UN);
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  flock(fd, LOCK_UN);
  close(fd);
  return id;
}

}  // namespace

extern "C" {

BOOL WINAPI OpenClipboard(HWND hWndNewOwner) {
  std::lock_guard<std::mutex> lock(g_open.mtx);
  if (g_open.lockFd >= 0) {
    // Opening again on the same thread only replaces the window. Opens do not nest: a single
    // CloseClipboard ends them.
    if (OpenHere()) {
      g_open.hwnd = hWndNewOwner;
      return TRUE;
    }
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const std::string strDir = jvxwin::DesktopPath("", true);
  const int fd = strDir.empty() ? -1
                                : open((strDir + "/clipboard.lock").c_str(),
                                       O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  int rc;
  // Non-blocking, so a clipboard held by another process gives an immediate ERROR_ACCESS_DENIED;
  // only an interrupted call is repeated.
  while ((rc = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  g_open.lockFd = fd;
  g_open.thread = std::this_thread::get_id();
  g_open.hwnd = hWndNewOwner;
  return TRUE;
}

BOOL WINAPI CloseClipboard() {
  std::lock_guard<std::mutex> lock(g_open.mtx);
  if (!OpenHere()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  FreeHandedOut();
  // The explicit unlock releases the lock even if a forked child still has a copy of the
  // descriptor, which close alone would not do.
  flock(g_open.lockFd, LOCK_UN);
  close(g_open.lockFd);
  g_open.lockFd = -1;
  g_open.thread = {};
  g_open.hwnd = nullptr;
  return TRUE;
}

BOOL WINAPI EmptyClipboard() {
  std::lock_guard<std::mutex> lock(g_open.mtx);
  if (!OpenHere()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  FreeHandedOut();
  SContents c = ReadContents();
  c.formats.clear();
  // Ownership changes only here: SetClipboardData writes back the owner it read. A null window
  // leaves the clipboard without an owner.
  c.owner = reinterpret_cast<uintptr_t>(g_open.hwnd);
  ++c.seq;
  if (!WriteContents(c)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem) {
  std::lock_guard<std::mutex> lock(g_open.mtx);
  if (!OpenHere()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (uFormat == 0 || !hMem) {
    // A null handle, which in Win32 announces delayed rendering, is refused as not supported, even
    // when the format is 0 as well.
    SetLastError(hMem ? ERROR_INVALID_PARAMETER : ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // GlobalSize returns 0 both for an empty block and for a bad handle. Clearing the error first
  // lets the check below tell them apart.
  SetLastError(0);
  const SIZE_T size = GlobalSize(hMem);
  if (size == 0 && GetLastError() == ERROR_INVALID_HANDLE) {
    return nullptr;
  }
  const void* p = size ? GlobalLock(hMem) : nullptr;
  if (size && !p) {
    return nullptr;
  }
  std::string bytes(static_cast<const char*>(p), size);
  if (p) {
    GlobalUnlock(hMem);
  }
  SContents c = ReadContents();
  bool replaced = false;
  for (SFormat& f : c.formats) {
    // A format set again keeps its place, so enumeration order and the source chosen by Synthesize
    // do not change.
    if (f.id == uFormat) {
      f.bytes = std::move(bytes);
      replaced = true;
      break;
    }
  }
  if (!replaced) {
    c.formats.push_back(SFormat{uFormat, std::move(bytes)});
  }
  ++c.seq;
  // On failure the block is not freed and still belongs to the caller.
  if (!WriteContents(c)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // The clipboard owns the block now; its bytes are kept in the prefix.
  GlobalFree(hMem);
  return hMem;
}

HANDLE WINAPI GetClipboardData(UINT uFormat) {
  std::lock_guard<std::mutex> lock(g_open.mtx);
  if (!OpenHere()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  const SContents c = ReadContents();
  std::optional<std::string> bytes;
  if (const SFormat* f = FindFormat(c, uFormat)) {
    bytes = f->bytes;
  } else {
    bytes = Synthesize(c, uFormat);
  }
  if (!bytes) {
    // A missing format is not an error, so a null result with ERROR_SUCCESS means there is nothing
    // to give.
    SetLastError(ERROR_SUCCESS);
    return nullptr;
  }
  // An empty format still asks for one byte, so that there is memory to lock.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes->size() ? bytes->size() : 1);
  void* p = h ? GlobalLock(h) : nullptr;
  if (!p) {
    if (h) {
      GlobalFree(h);
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::memcpy(p, bytes->data(), bytes->size());
  GlobalUnlock(h);
  // Each call hands out a fresh copy, recorded here so that closing or emptying frees it.
  g_open.handedOut.push_back(h);
  return h;
}

// Works without opening the clipboard and touches no state of this process, so it takes no mutex.
// The answer may be out of date by the time the clipboard is opened.
BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
  const SContents c = ReadContents();
  return FindFormat(c, format) || Synthesize(c, format) ? TRUE : FALSE;
}

int WINAPI CountClipboardFormats() {
  // Counts only formats that were set, not the text formats GetClipboardData could convert to.
  return static_cast<int>(ReadContents().formats.size());
}

// The caller starts with 0 and passes back each id it gets. With formats 13 and 1 stored, 0 gives
// 13, 13 gives 1, and 1 gives 0 for the end.
UINT WINAPI EnumClipboardFormats(UINT format) {
  std::lock_guard<std::mutex> lock(g_open.mtx);
  if (!OpenHere()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return 0;
  }
  const SContents c = ReadContents();
  // Lets the caller tell the end of the list, 0 with no error, from a clipboard that is not open.
  SetLastError(ERROR_SUCCESS);
  for (size_t i = 0; i < c.formats.size(); ++i) {
    if (format == 0) {
      return c.formats[i].id;
    }
    if (c.formats[i].id == format) {
      return i + 1 < c.formats.size() ? c.formats[i + 1].id : 0;
    }
  }
  return 0;
}

HWND WINAPI GetClipboardOwner() {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(ReadContents().owner));
}

DWORD WINAPI GetClipboardSequenceNumber() {
  // Each successful empty or set raises this by one, so a changed value tells a watcher to read
  // again.
  return ReadContents().seq;
}

UINT WINAPI RegisterClipboardFormatW(LPCWSTR lpszFormat) {
  const std::u16string_view name = jvxwin::View(lpszFormat);
  if (name.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  return WithFormatNames([&](Json::Value& names, bool& changed) -> UINT {
    UINT next = kFirstRegistered;
    // One pass both looks for the name and finds the next id, one past the highest in use: with
    // 0xC000 and 0xC001 taken, next is 0xC002.
    for (const Json::Value& n : names) {
      if (!n.isObject() || !n["id"].isUInt() || !n["name"].isString()) {
        continue;
      }
      const UINT id = n["id"].asUInt();
      // Names match without regard to case, and registering a known one returns its existing id,
      // so programs that use the same name share a format.
      if (EqualsNoCase(jvxwin::Utf8ToUtf16(n["name"].asString()), name)) {
        return id;
      }
      next = std::max(next, id + 1);
    }
    // Format ids have to fit in 16 bits; once 0xFFFF is taken, new names are refused.
    if (next > 0xFFFF) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    Json::Value entry(Json::objectValue);
    entry["id"] = next;
    entry["name"] = jvxwin::Utf16ToUtf8(name);
    names.append(entry);
    changed = true;
    return next;
  });
}

int WINAPI GetClipboardFormatNameW(UINT format, LPWSTR lpszFormatName, int cchMaxCount) {
  if (!lpszFormatName || cchMaxCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string found;
  // The name comes back through found; the returned 0 is ignored, and changed stays false, so
  // nothing is written.
  WithFormatNames([&](Json::Value& names, bool&) -> UINT {
    for (const Json::Value& n : names) {
      if (n.isObject() && n["id"].isUInt() && n["id"].asUInt() == format && n["name"].isString()) {
        found = jvxwin::Utf8ToUtf16(n["name"].asString());
      }
    }
    return 0;
  });
  if (found.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // One place is kept for the null. A name of 10 characters with cchMaxCount 5 is cut to 4, and 4
  // is returned.
  const size_t n = std::min(found.size(), static_cast<size_t>(cchMaxCount - 1));
  std::memcpy(lpszFormatName, found.data(), n * 2);
  lpszFormatName[n] = u'\0';
  return static_cast<int>(n);
}

}  // extern "C"
