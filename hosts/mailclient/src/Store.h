#pragma once
// The mail client's store: the calendar, the inbox's mails and the deleted items with everything
// an appointment carries, the address-book directory and the mailbox owner, kept as one JSON file
// in the prefix
// ("mailclient/store.json"), written atomically on every save.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mailclient {

// A bookmark of the body's document.
struct BookmarkData {
  std::u16string strName;
  int32_t nStart = 0;
  int32_t nEnd = 0;
};

struct RecipientData {
  std::u16string strName;
  std::u16string strAddress;      // SMTP address or Exchange distinguished name
  std::u16string strAddressType;  // "SMTP" or "EX"; empty: never resolved (no address entry)
  int32_t nType = 1;              // olRequired
  bool bSendable = true;
};

struct RecurrenceData {
  int32_t nType = 1;  // olRecursWeekly
  int32_t nInterval = 1;
  int32_t nDayOfWeekMask = 0;
  int32_t nDayOfMonth = 0;
  int32_t nInstance = 0;
  int32_t nMonthOfYear = 0;
  bool bNoEndDate = true;
  int32_t nOccurrences = 0;
  // The first and last day (local midnight of the start zone, Unix seconds) and the time of day
  // of start and end (seconds after midnight).
  int64_t nPatternStart = 0;
  int64_t nPatternEnd = 0;
  int32_t nStartTime = 0;
  int32_t nEndTime = 0;
  // StartTime and EndTime are reported on 1601-01-01 instead of 1899-12-30, as some stores keep
  // them.
  bool bTimesOn1601 = false;
};

// A MAPI property of an item; named properties carry their set and name or id.
struct PropData {
  uint32_t nType = 0;                    // PT_*
  std::u16string strText;                // PT_UNICODE
  std::string strBytes;                  // PT_BINARY
  int64_t nValue = 0;                    // PT_LONG, PT_BOOLEAN, PT_I8, PT_SYSTIME (file time)
  std::vector<std::u16string> vecTexts;  // PT_MV_UNICODE
};

// A named value of an item: a user property is a named property of the public strings set that
// the item also lists among its user properties.
struct NamedPropData {
  std::string strSet;   // "{GUID}" in upper case
  bool bString = true;  // MNID_STRING or MNID_ID
  std::u16string strName;
  int32_t nId = 0;
  PropData value;
  bool bUserProperty = false;
  int32_t nUserType = 1;  // olText
};

struct AttachmentData {
  std::u16string strDisplayName;
  int32_t nPosition = 0;
};

struct ApptData {
  int64_t nId = 0;  // entry id as a number, unique in the store
  std::string strGlobalId;
  std::u16string strSubject;
  std::u16string strLocation;
  std::u16string strBody;  // the editor's text: paragraph marks are "\r"
  std::vector<BookmarkData> vecBookmarks;
  std::u16string strBilling;
  int64_t nStartUtc = 0;  // Unix seconds
  int64_t nEndUtc = 0;
  std::u16string strStartZone;  // Windows zone key names
  std::u16string strEndZone;
  int32_t nSensitivity = 0;
  int32_t nMeetingStatus = 0;
  bool bRecurring = false;
  RecurrenceData recurrence;
  std::vector<RecipientData> vecRecipients;
  std::vector<NamedPropData> vecNamed;
  std::vector<AttachmentData> vecAttachments;
  bool bSent = false;
  // A mail item (a message of "Inbox"): only its subject, body and folder mean anything.
  bool bMail = false;
  std::string strFolder = "Calendar";  // "Calendar", "Inbox" or "Deleted Items"
  // Exceptions of a series, by original start (Unix seconds).
  std::map<int64_t, ApptData> mapExceptions;
  int64_t nOriginalStart = 0;  // an exception's original start
};

// An entry of the address book's directory.
struct DirectoryEntry {
  std::u16string strName;
  std::u16string strSmtp;
  std::u16string strExAddress;  // legacy distinguished name; empty for an SMTP-only contact
  std::vector<std::u16string> vecProxies;  // "SMTP:a@b", "smtp:c@d", "X500:/o=..."
  bool bRoom = false;
  bool bList = false;  // a distribution list: the address book opens it as no mail user
};

struct StoreData {
  std::vector<ApptData> vecItems;
  std::vector<DirectoryEntry> vecDirectory;
  DirectoryEntry owner;  // the mailbox owner
  std::u16string strServer = u"mail.example.com";
  int64_t nNextId = 1;
  // Named property ids of the store: key "{SET}:s:name" or "{SET}:i:id".
  std::map<std::string, int32_t> mapNamedIds;
};

class CStore {
 public:
  // The file in the prefix (the folder is made).
  static std::string DefaultPath();

  explicit CStore(std::string strPath = DefaultPath());

  // Loads the file; a missing file is an empty store with a default owner. False with a message
  // for a file that is not a store (the store is then empty and is not written over until a
  // successful save is asked for).
  bool Load(std::string* pError);
  // Writes the whole store atomically. False when the file could not be written.
  bool Save() const;

  StoreData& Data() { return m_data; }
  ApptData* Find(int64_t nId);
  int64_t NewId() { return m_data.nNextId++; }
  // The id of a named property, made when bCreate; 0 when unknown.
  int32_t NamedId(const std::string& strKey, bool bCreate);

 private:
  std::string m_strPath;
  StoreData m_data;
  bool m_bUnreadable = false;  // the file could not be read: never written over
};

// A desktop runs one mail client: the running one holds a lock on a file beside the store for
// as long as it lives (a client killed lets it go), so a second one never loads or writes a
// store the first one keeps in memory.
class CDesktopInstance {
 public:
  CDesktopInstance() = default;
  ~CDesktopInstance();
  CDesktopInstance(const CDesktopInstance&) = delete;
  CDesktopInstance& operator=(const CDesktopInstance&) = delete;

  // The lock file of the prefix.
  static std::string DefaultPath();
  // True when this process now runs the desktop's mail client; false with a message naming the
  // one that runs, or what failed.
  bool Acquire(std::string* pError, const std::string& strPath = DefaultPath());

 private:
  int m_fd = -1;
};

}  // namespace mailclient
