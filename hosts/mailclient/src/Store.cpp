/*
 * Turns the mail client's data into one JSON document and back, and keeps a second client process
 * off it. Load resets the store, parses the file into a local StoreData and moves that in only
 * when every item was read; Save walks m_data back out through the matching ToJson helpers. A file
 * that fails to parse sets m_bUnreadable, and Save then refuses to write. CStore does not look at
 * the lock itself, so the CDesktopInstance has to be acquired before Load for the exclusion to
 * mean anything.
 */
#include "Store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <json/json.h>

#include <fstream>
#include <sstream>

#include <win/json.h>
#include <win/prefix.h>
#include <win/utf.h>

namespace mailclient {

namespace {

std::string U8(const std::u16string& s) {
  return jvxwin::Utf16ToUtf8(s);
}
// A missing member or one of another type reads as an empty string, so a reader need not test for
// each key.
std::u16string U16(const Json::Value& v) {
  return v.isString() ? jvxwin::Utf8ToUtf16(v.asString()) : std::u16string();
}
// isIntegral also accepts a real without a fraction, so 5.0 reads as 5 while 5.5 gives the
// default.
int64_t I64(const Json::Value& v, int64_t nDefault = 0) {
  return v.isIntegral() ? v.asInt64() : nDefault;
}
// isInt includes the 32-bit range check: 3000000000 yields the default here, where asInt would
// throw.
int32_t I32(const Json::Value& v, int32_t nDefault = 0) {
  return v.isInt() ? v.asInt() : nDefault;
}
bool B(const Json::Value& v, bool bDefault = false) {
  return v.isBool() ? v.asBool() : bDefault;
}

// Two lower-case digits a byte, high half first: byte 0xAF becomes "af". The loop variable is
// unsigned because a negative char would index in front of kDigits.
std::string Hex(const std::string& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += kDigits[c >> 4];
    s += kDigits[c & 15];
  }
  return s;
}
// The inverse of Hex, taking either letter case. One character that is no hex digit discards the
// whole result, and an odd last digit is ignored: "abc" gives the single byte 0xAB.
std::string Unhex(const std::string& s) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    const int a = nibble(s[i]);
    const int b = nibble(s[i + 1]);
    if (a < 0 || b < 0) {
      return {};
    }
    // For "af" this is 10 << 4 | 15, which is 175 or 0xAF.
    out += static_cast<char>((a << 4) | b);
  }
  return out;
}

// Writes all value fields whatever nType says, so neither direction needs a switch on the type.
Json::Value PropToJson(const PropData& p) {
  Json::Value v(Json::objectValue);
  v["type"] = p.nType;
  v["text"] = U8(p.strText);
  v["bytes"] = Hex(p.strBytes);
  v["value"] = static_cast<Json::Int64>(p.nValue);
  Json::Value texts(Json::arrayValue);
  for (const auto& t : p.vecTexts) {
    texts.append(U8(t));
  }
  v["texts"] = texts;
  return v;
}
PropData PropFromJson(const Json::Value& v) {
  PropData p;
  // Read through the 64-bit helper because the type is unsigned: a value above 0x7FFFFFFF would
  // fail isInt in I32 and turn into 0.
  p.nType = static_cast<uint32_t>(I64(v["type"]));
  p.strText = U16(v["text"]);
  p.strBytes = v["bytes"].isString() ? Unhex(v["bytes"].asString()) : std::string();
  p.nValue = I64(v["value"]);
  if (v["texts"].isArray()) {
    for (const auto& t : v["texts"]) {
      p.vecTexts.push_back(U16(t));
    }
  }
  return p;
}

// The keys must match those ApptFromJson reads. A key changed on one side only raises no error;
// the field just comes back with its default.
Json::Value ApptToJson(const ApptData& a) {
  Json::Value v(Json::objectValue);
  v["id"] = static_cast<Json::Int64>(a.nId);
  v["globalId"] = a.strGlobalId;
  v["subject"] = U8(a.strSubject);
  v["location"] = U8(a.strLocation);
  v["body"] = U8(a.strBody);
  Json::Value marks(Json::arrayValue);
  for (const auto& b : a.vecBookmarks) {
    Json::Value m;
    m["name"] = U8(b.strName);
    m["start"] = b.nStart;
    m["end"] = b.nEnd;
    marks.append(m);
  }
  v["bookmarks"] = marks;
  v["billing"] = U8(a.strBilling);
  v["startUtc"] = static_cast<Json::Int64>(a.nStartUtc);
  v["endUtc"] = static_cast<Json::Int64>(a.nEndUtc);
  v["startZone"] = U8(a.strStartZone);
  v["endZone"] = U8(a.strEndZone);
  v["sensitivity"] = a.nSensitivity;
  v["meetingStatus"] = a.nMeetingStatus;
  v["recurring"] = a.bRecurring;
  const RecurrenceData& r = a.recurrence;
  Json::Value rec;
  rec["type"] = r.nType;
  rec["interval"] = r.nInterval;
  rec["dayOfWeekMask"] = r.nDayOfWeekMask;
  rec["dayOfMonth"] = r.nDayOfMonth;
  rec["instance"] = r.nInstance;
  rec["monthOfYear"] = r.nMonthOfYear;
  rec["noEndDate"] = r.bNoEndDate;
  rec["occurrences"] = r.nOccurrences;
  rec["patternStart"] = static_cast<Json::Int64>(r.nPatternStart);
  rec["patternEnd"] = static_cast<Json::Int64>(r.nPatternEnd);
  rec["startTime"] = r.nStartTime;
  rec["endTime"] = r.nEndTime;
  // Written only when set; the reader takes an absent key as false, so the value survives the
  // round trip.
  if (r.bTimesOn1601) {
    rec["timesOn1601"] = true;
  }
  v["recurrence"] = rec;
  Json::Value recips(Json::arrayValue);
  for (const auto& rp : a.vecRecipients) {
    Json::Value j;
    j["name"] = U8(rp.strName);
    j["address"] = U8(rp.strAddress);
    j["addressType"] = U8(rp.strAddressType);
    j["type"] = rp.nType;
    j["sendable"] = rp.bSendable;
    recips.append(j);
  }
  v["recipients"] = recips;
  Json::Value named(Json::arrayValue);
  for (const auto& n : a.vecNamed) {
    Json::Value j;
    j["set"] = n.strSet;
    j["isString"] = n.bString;
    j["name"] = U8(n.strName);
    j["id"] = n.nId;
    j["value"] = PropToJson(n.value);
    j["userProperty"] = n.bUserProperty;
    j["userType"] = n.nUserType;
    named.append(j);
  }
  v["named"] = named;
  Json::Value atts(Json::arrayValue);
  for (const auto& at : a.vecAttachments) {
    Json::Value j;
    j["name"] = U8(at.strDisplayName);
    j["position"] = at.nPosition;
    atts.append(j);
  }
  v["attachments"] = atts;
  v["sent"] = a.bSent;
  v["folder"] = a.strFolder;
  if (a.bMail) {
    v["kind"] = "mail";
  }
  v["originalStart"] = static_cast<Json::Int64>(a.nOriginalStart);
  Json::Value exc(Json::arrayValue);
  // The map key is not written. The reader rebuilds it from the exception's own originalStart, so
  // nOriginalStart has to equal the key under which the exception is kept.
  for (const auto& [nStart, e] : a.mapExceptions) {
    exc.append(ApptToJson(e));
  }
  v["exceptions"] = exc;
  return v;
}

// Fails only when v is no object or has no integral id, and then leaves *pOut untouched. Any other
// missing field falls back to a default.
bool ApptFromJson(const Json::Value& v, ApptData* pOut) {
  if (!v.isObject() || !v["id"].isIntegral()) {
    return false;
  }
  ApptData a;
  a.nId = v["id"].asInt64();
  a.strGlobalId = v["globalId"].isString() ? v["globalId"].asString() : std::string();
  a.strSubject = U16(v["subject"]);
  a.strLocation = U16(v["location"]);
  a.strBody = U16(v["body"]);
  if (v["bookmarks"].isArray()) {
    for (const auto& m : v["bookmarks"]) {
      a.vecBookmarks.push_back({U16(m["name"]), I32(m["start"]), I32(m["end"])});
    }
  }
  a.strBilling = U16(v["billing"]);
  a.nStartUtc = I64(v["startUtc"]);
  a.nEndUtc = I64(v["endUtc"]);
  a.strStartZone = U16(v["startZone"]);
  a.strEndZone = U16(v["endZone"]);
  a.nSensitivity = I32(v["sensitivity"]);
  a.nMeetingStatus = I32(v["meetingStatus"]);
  a.bRecurring = B(v["recurring"]);
  const Json::Value& rec = v["recurrence"];
  RecurrenceData& r = a.recurrence;
  // The defaults given here repeat the initialisers of RecurrenceData, so an item stored without a
  // recurrence reads back like a freshly made one. Change both together.
  r.nType = I32(rec["type"], 1);
  r.nInterval = I32(rec["interval"], 1);
  r.nDayOfWeekMask = I32(rec["dayOfWeekMask"]);
  r.nDayOfMonth = I32(rec["dayOfMonth"]);
  r.nInstance = I32(rec["instance"]);
  r.nMonthOfYear = I32(rec["monthOfYear"]);
  r.bNoEndDate = B(rec["noEndDate"], true);
  r.nOccurrences = I32(rec["occurrences"]);
  r.nPatternStart = I64(rec["patternStart"]);
  r.nPatternEnd = I64(rec["patternEnd"]);
  r.nStartTime = I32(rec["startTime"]);
  r.nEndTime = I32(rec["endTime"]);
  r.bTimesOn1601 = B(rec["timesOn1601"], false);
  if (v["recipients"].isArray()) {
    for (const auto& j : v["recipients"]) {
      RecipientData rp;
      rp.strName = U16(j["name"]);
      rp.strAddress = U16(j["address"]);
      rp.strAddressType = U16(j["addressType"]);
      rp.nType = I32(j["type"], 1);
      rp.bSendable = B(j["sendable"], true);
      a.vecRecipients.push_back(rp);
    }
  }
  if (v["named"].isArray()) {
    for (const auto& j : v["named"]) {
      NamedPropData n;
      n.strSet = j["set"].isString() ? j["set"].asString() : std::string();
      n.bString = B(j["isString"], true);
      n.strName = U16(j["name"]);
      n.nId = I32(j["id"]);
      n.value = PropFromJson(j["value"]);
      n.bUserProperty = B(j["userProperty"]);
      n.nUserType = I32(j["userType"], 1);
      a.vecNamed.push_back(n);
    }
  }
  if (v["attachments"].isArray()) {
    for (const auto& j : v["attachments"]) {
      a.vecAttachments.push_back({U16(j["name"]), I32(j["position"])});
    }
  }
  a.bSent = B(v["sent"]);
  // An item without a folder lands in the calendar, the same default ApptData has.
  a.strFolder = v["folder"].isString() ? v["folder"].asString() : std::string("Calendar");
  a.bMail = v["kind"].isString() && v["kind"].asString() == "mail";
  a.nOriginalStart = I64(v["originalStart"]);
  if (v["exceptions"].isArray()) {
    for (const auto& j : v["exceptions"]) {
      ApptData e;
      // An exception without an id is left out and the rest of the series is kept, unlike a
      // top-level item, which fails the whole Load. Of two exceptions with the same original start
      // the later one wins.
      if (ApptFromJson(j, &e)) {
        a.mapExceptions[e.nOriginalStart] = e;
      }
    }
  }
  *pOut = std::move(a);
  return true;
}

Json::Value EntryToJson(const DirectoryEntry& d) {
  Json::Value j;
  j["name"] = U8(d.strName);
  j["smtp"] = U8(d.strSmtp);
  j["ex"] = U8(d.strExAddress);
  j["room"] = d.bRoom;
  j["list"] = d.bList;
  Json::Value p(Json::arrayValue);
  for (const auto& s : d.vecProxies) {
    p.append(U8(s));
  }
  j["proxies"] = p;
  return j;
}
DirectoryEntry EntryFromJson(const Json::Value& j) {
  DirectoryEntry d;
  d.strName = U16(j["name"]);
  d.strSmtp = U16(j["smtp"]);
  d.strExAddress = U16(j["ex"]);
  d.bRoom = B(j["room"]);
  d.bList = B(j["list"]);
  if (j["proxies"].isArray()) {
    for (const auto& s : j["proxies"]) {
      d.vecProxies.push_back(U16(s));
    }
  }
  return d;
}

// The owner of a store with no file yet, and of a file that has no owner object.
DirectoryEntry DefaultOwner() {
  DirectoryEntry d;
  d.strName = u"Pat Owner";
  d.strSmtp = u"pat.owner@example.com";
  d.strExAddress = u"/o=Example/ou=Exchange Administrative Group/cn=Recipients/cn=pat.owner";
  d.vecProxies = {u"SMTP:pat.owner@example.com"};
  return d;
}

}  // namespace

std::string CStore::DefaultPath() {
  return jvxwin::PrefixPath("mailclient", true) + "/store.json";
}

// Reads no store data; until Load is called the store is empty with the default owner.
CStore::CStore(std::string strPath) : m_strPath(std::move(strPath)) {
  m_data.owner = DefaultOwner();
}

// The reset comes first so that every early return leaves an empty store with a default owner
// rather than data of an earlier load.
bool CStore::Load(std::string* pError) {
  m_data = StoreData();
  m_data.owner = DefaultOwner();
  m_bUnreadable = false;
  // A client killed while it saved left its temporary file; a client still saving holds its own.
  const size_t nSlash = m_strPath.rfind('/');
  if (nSlash != std::string::npos) {
    // For "/a/b/store.json" the folder passed is "/a/b" and the name "store.json".
    jvxwin::RemoveStaleReplacementFiles(m_strPath.substr(0, nSlash), m_strPath.substr(nSlash + 1));
  }
  std::ifstream in(m_strPath, std::ios::binary);
  if (!in) {
    return true;  // a new store
  }
  std::stringstream ss;
  ss << in.rdbuf();
  Json::Value root;
  std::string strErrors;
  if (!jvxwin::ParseJson(ss.str(), root, jvxwin::JsonMode::Default, &strErrors) ||
      !root.isObject()) {
    if (pError) {
      *pError = "the store " + m_strPath + " is not valid JSON: " + strErrors;
    }
    // From here Save returns false, which keeps the damaged file as it is on disk. Only another
    // Load clears the flag.
    m_bUnreadable = true;
    return false;
  }
  // Filled apart from m_data, so an item that fails halfway leaves no half-read store behind.
  StoreData d;
  d.owner = root["owner"].isObject() ? EntryFromJson(root["owner"]) : DefaultOwner();
  if (root["server"].isString()) {
    d.strServer = U16(root["server"]);
  }
  d.nNextId = I64(root["nextId"], 1);
  if (root["items"].isArray()) {
    for (const auto& j : root["items"]) {
      ApptData a;
      // One bad item rejects the file: if it were skipped, the next Save would write the store
      // without it.
      if (!ApptFromJson(j, &a)) {
        if (pError) {
          *pError = "the store " + m_strPath + " holds an item without an id";
        }
        m_bUnreadable = true;
        return false;
      }
      // Keeps NewId from handing out an id in use, even when the stored counter lags: nextId 5
      // with an item 9 gives 10.
      d.nNextId = std::max(d.nNextId, a.nId + 1);
      d.vecItems.push_back(std::move(a));
    }
  }
  if (root["directory"].isArray()) {
    for (const auto& j : root["directory"]) {
      d.vecDirectory.push_back(EntryFromJson(j));
    }
  }
  if (root["namedIds"].isObject()) {
    for (const auto& key : root["namedIds"].getMemberNames()) {
      d.mapNamedIds[key] = I32(root["namedIds"][key]);
    }
  }
  m_data = std::move(d);
  return true;
}

// Rebuilds the whole document from m_data each time, so a key in the file that Load does not know
// is gone after the next save.
bool CStore::Save() const {
  if (m_bUnreadable) {
    return false;
  }
  Json::Value root(Json::objectValue);
  root["owner"] = EntryToJson(m_data.owner);
  root["server"] = U8(m_data.strServer);
  root["nextId"] = static_cast<Json::Int64>(m_data.nNextId);
  Json::Value items(Json::arrayValue);
  for (const auto& a : m_data.vecItems) {
    items.append(ApptToJson(a));
  }
  root["items"] = items;
  Json::Value dir(Json::arrayValue);
  for (const auto& d : m_data.vecDirectory) {
    dir.append(EntryToJson(d));
  }
  root["directory"] = dir;
  Json::Value ids(Json::objectValue);
  for (const auto& [key, id] : m_data.mapNamedIds) {
    ids[key] = id;
  }
  root["namedIds"] = ids;
  Json::StreamWriterBuilder w;
  w["indentation"] = " ";
  // Saved on every change (a named property mapped, an item written), so not flushed to the disk
  // each time: a crash of the client still leaves the old or the new store whole.
  return jvxwin::WriteFileAtomic(m_strPath, Json::writeString(w, root) + "\n", false);
}

// The pointer goes into vecItems: adding or removing items can invalidate it, so look the item up
// again afterwards. Null when no item has the id.
ApptData* CStore::Find(int64_t nId) {
  for (auto& a : m_data.vecItems) {
    if (a.nId == nId) {
      return &a;
    }
  }
  return nullptr;
}

// Known keys keep their id. A new id exists only in memory until the caller saves the store.
int32_t CStore::NamedId(const std::string& strKey, bool bCreate) {
  auto it = m_data.mapNamedIds.find(strKey);
  if (it != m_data.mapNamedIds.end()) {
    return it->second;
  }
  if (!bCreate) {
    return 0;
  }
  // Starts one below the range, so an empty map yields 0x8000 first and the next new key 0x8001.
  // Going one past the highest id means a gap is not filled again.
  int32_t nMax = 0x8000 - 1;
  for (const auto& [key, id] : m_data.mapNamedIds) {
    nMax = std::max(nMax, id);
  }
  // 0xFFFE is the last id given out: a highest id of 0xFFFD still yields it, and after that each
  // new key gets 0.
  if (nMax >= 0xFFFE) {
    return 0;  // the named range is full
  }
  m_data.mapNamedIds[strKey] = nMax + 1;
  return nMax + 1;
}

std::string CDesktopInstance::DefaultPath() {
  return jvxwin::PrefixPath("mailclient", true) + "/instance.lock";
}

// Closing the descriptor lets the lock go. The file stays behind, since Acquire tests the lock and
// not whether the file exists.
CDesktopInstance::~CDesktopInstance() {
  if (m_fd >= 0) {
    close(m_fd);
  }
}

bool CDesktopInstance::Acquire(std::string* pError, const std::string& strPath) {
  // A second open in this same process would have its own lock state and be refused by the lock
  // already held, so a repeated call answers early.
  if (m_fd >= 0) {
    return true;
  }
  // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
  // descriptor and keep the desktop locked after this client ends.
  int fd = open(strPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 && errno == EROFS) {
    // A read-only desktop still runs one client: the lock holds on a file opened for reading.
    fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0) {
    if (pError) {
      *pError = errno == ELOOP ? strPath + " is a symbolic link, which is not followed; remove it"
                               : "cannot open " + strPath + ": " + std::strerror(errno);
    }
    return false;
  }
  // Its process id is written into it: a name another file also has is never written through.
  struct stat st {};
  // Examines the opened descriptor and not the path, so the file checked is the very one locked
  // and written below.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    close(fd);
    if (pError) {
      *pError = strPath + " is not a file of its own (another name links to it); remove it";
    }
    return false;
  }
  // LOCK_NB makes a held lock an immediate failure instead of a wait for the other client to end.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, because pread and close may overwrite errno before the message is built.
    const int nError = errno;
    char buf[32] = {};
    // Reads at most 31 bytes of the running client's id. It may not have been written yet; n is
    // then 0 and the message leaves the process out.
    const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    close(fd);
    if (pError) {
      *pError = nError == EWOULDBLOCK
                    ? "another mail client runs on this desktop" +
                          (n > 0 ? " (process " + std::string(buf, static_cast<size_t>(n)) + ")"
                                 : std::string()) +
                          "; this one does not start"
                    : "cannot lock " + strPath + ": " + std::strerror(nError);
    }
    return false;
  }
  // The process id, for the message a second start gives; the lock holds without it.
  const std::string strPid = std::to_string(getpid());
  // Truncated before writing because a shorter id would leave old digits: 678 over 12345 would
  // read 67845. On a descriptor opened for reading both steps fail, and the result is ignored on
  // purpose.
  [[maybe_unused]] const bool bNoted =
      ftruncate(fd, 0) == 0 &&
      pwrite(fd, strPid.data(), strPid.size(), 0) == static_cast<ssize_t>(strPid.size());
  // Set only after the lock is held, since every failure above closes its descriptor. A
  // non-negative m_fd therefore means this object owns the lock.
  m_fd = fd;
  return true;
}

}  // namespace mailclient
