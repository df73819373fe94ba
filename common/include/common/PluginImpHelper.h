#pragma once
// Finding, checking and starting the meeting client, and the launch parameters of a request.
// One process-wide CPluginImpHelper (GetPluginImpHelper); everything runs on the UI thread.

#include <win/types.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jvxkit/JvxString.h"

// The client's host window, null when the client does not run.
HWND FindToviClientWindow();
bool IsToviClientWindowPresent();

// One found product folder.
struct ToviProductInfo {
  std::u16string strPath;
  bool bHasVersion = false;
  uint16_t nVersion[4] = {0, 0, 0, 0};
  int32_t nBinaryType = -1;
};

// The candidate folders of a product, cached once found.
class CToviProductPathHelper {
 public:
  explicit CToviProductPathHelper(int nMode) : m_nMode(nMode) {}
  int Mode() const { return m_nMode; }
  // 0 with the folder (ends in "\"), 1 for a slot above 9, 3 when the folder is not available.
  int GetCandidateFolder(int nSlot, std::u16string& strFolder);
  void ReleaseFolders();

 private:
#ifdef JVX_LAUNCHER_BUILD
  static constexpr int kFolderSlots = 12;  // the launcher's table has room for two more
#else
  static constexpr int kFolderSlots = 10;
#endif
  int m_nMode;
  std::u16string m_strFolders[kFolderSlots];
  bool m_bCached[kFolderSlots] = {};
};

// Joins folder and sub-folder and records it when it holds the product's file set. 0 only when
// the joined path is 259 characters or longer.
int CheckToviProductInfo(CToviProductPathHelper& helper,
                         const std::u16string& strFolder,
                         const std::u16string& strSubFolder,
                         std::vector<ToviProductInfo>& list,
                         bool bDetails);
bool FileExistsInFolder(const std::u16string& strFolder, const char16_t* szName);
int ScanProductFolders(CToviProductPathHelper& helper,
                       std::vector<ToviProductInfo>& list,
                       bool bSkipProgramFiles);

// Percent encoding of launch values: letters, digits, "-", "." and "_" stay, a blank is "%20",
// every other byte "%" and two lower-case hex digits.
std::string UrlEncode(const std::string& strText);
// The first nLength bytes of szText encoded into szOutput (room for three bytes per input byte
// and a NUL), which always ends in a NUL; nothing happens for a null text or output.
void UrlEncode(const char* szText, char* szOutput, int nLength);
// "%" and two hex digits (either case) become the byte; anything else is copied; "+" stays.
std::string UrlDecode(const std::string& strText);
// The first nLength bytes of szText decoded (0: the whole text) into a new buffer of nLength+1
// bytes (free with delete[]); returns the decoded length. 0 with nothing set for a null text, a
// negative length, a buffer that cannot be had, or a whole text longer than 65,536 bytes (a
// value is never decoded cut).
int UrlDecode(const char* szText, int nLength, int* pnDecodedLength, char** ppBuffer);

// The launch parameters as the debugger output shows them: the values of the credentials
// ("pwd", "pk", "kc", "tk", "token", "rtoken", "sid"), whether URL members or "--name=" options,
// become "***".
std::string MaskLaunchSecrets(std::string_view strParams);

// The named launch parameters of one request, in order of first setting. Each name and value
// keeps the limits of its field (128 and 409,600 bytes with the NUL); an item is allocated to
// its texts' sizes, not to the fields'. A value pointer stays valid until that item is set again
// or the list is cleared.
class CParamList {
 public:
  static constexpr size_t kNameField = 128;
  static constexpr size_t kValueField = 409600;
  // Texts are measured up to this many bytes; a longer one fits nowhere.
  static constexpr size_t kMaxMeasured = 655360;

  CParamList() = default;
  CParamList(const CParamList&) = delete;
  CParamList& operator=(const CParamList&) = delete;

  // Appends an item; false (nothing added) for a null name or value or one that does not fit.
  bool Add(const char* szName, const char* szValue);
  // False for a null name. An existing item: a null value empties it (true); a value that does
  // not fit leaves it empty (false). Otherwise Add.
  bool Set(const char* szName, const char* szValue);
  const char* Get(const char* szName) const;
  // False outside 0..Count()-1; either out pointer may be null.
  bool GetAt(int nIndex, const char** ppName, const char** ppValue) const;
  bool GetAt(size_t nIndex, std::string& strName, std::string& strValue) const;
  size_t Count() const { return m_items.size(); }
  void Clear() { m_items.clear(); }
  // The first item whose name equals szName byte for byte; Count() when none, -1 for null.
  int FindIndex(const char* szName) const;
  // Empties the destination, then copies the text when it fits with its NUL; false for a null
  // destination or text, a size of 0 or less, or a text that does not fit.
  static bool CopyText(char* szDest, int nSize, const char* szText);

 private:
  struct ParamItem {
    std::string strName;
    std::string strValue;
  };
  std::vector<std::unique_ptr<ParamItem>> m_items;
};

// A request that waits for the client it started to come up: its payload stays off the command
// line and goes over the channel.
struct CPendingClientRequest {
  uint64_t nTicket = 0;     // never 0 once queued
  ULONGLONG nQueuedAt = 0;  // WaitingRequestClock() when it was queued
  int nKind = -1;           // 0 schedule, 1 profile
  uint32_t nAction = 0;
  std::u16string strText;  // the core's request text
};

// The clock the age of a waiting request is read on: GetTickCount64, unless a test replaced it
// (null restores it).
using WaitingRequestClock = ULONGLONG (*)();
ULONGLONG WaitingRequestNow();
void SetWaitingRequestClockForTesting(WaitingRequestClock fnClock);

class CPluginImpHelper {
 public:
  static constexpr size_t kMaxValueBytes = 65536;

  CPluginImpHelper();
  ~CPluginImpHelper();

  // Finding the client (the answers are not cached).
  bool HasToviBinary(int nMode);
  bool GetInstallPath(int nMode, std::u16string& strFolder, bool bCreate);
  std::u16string GetToviPathByWindow(HWND hWnd);
  bool GetInstallPathFromUrlProtocol(std::u16string& strFolder);
  bool GetInstallPathFromUninstallKey(std::u16string& strFolder);
  // Buffer forms: the same folder in the ANSI code page, at most nSize bytes with the NUL. A
  // folder that does not fit or has no ANSI form is refused (false, buffer emptied), never cut:
  // a cut folder names another folder.
  bool GetInstallPath(int nMode, char* pBuffer, int nSize, bool bCreate);
  bool GetInstallPathFromUrlProtocol(char* pBuffer, int nSize);
  bool GetInstallPathFromUninstallKey(char* pBuffer, int nSize);
  // Product version of the file; nothing written when it cannot be read. A minor above 1000 is
  // read as major.build.revision.
  static void GetFileVersion(const std::u16string& strPath,
                             uint16_t* pMajor,
                             uint16_t* pMinor,
                             uint16_t* pBuild,
                             uint16_t* pRevision);
  // The same for a path in the ANSI code page; nothing written for a null or unconvertible path.
  static void GetFileVersion(const char* szPath,
                             uint16_t* pMajor,
                             uint16_t* pMinor,
                             uint16_t* pBuild,
                             uint16_t* pRevision);

  // Launch parameters. SetParam is false when the value is too long to be carried whole.
  bool SetParam(const char* szName, const char* szValue);
  bool SetParam(const char* szName, const char* szValue, bool bDecode);
  const char* GetParam(const char* szName) const;
  void ResetParams();
  int ActionCode() const { return m_nActionCode; }
  bool HasUnameParam() const;

  // "tovilaunch://win.launch?" and name=value& for every parameter, every value encoded (but
  // "uname" when bEncodeUname is false).
  std::string BuildLaunchUrl(bool bEncodeUname = true) const;
  // "Tovi --cid=... --rtoken=..." for a running client; false when a value is too long.
  bool BuildClientCommandLine(const std::string& strExtra, std::string& strOut) const;

  // Sends the command line to the running client over the channel; false on any failure.
  bool SendToRunningClient(const std::string& strExtra, int nChannel, int nAction);
  // Starts the verified client with the extra command, else with the parameters as its launch
  // URL: 0 started, 1 failed, 2 the program file is missing, 3 the program file cannot be run
  // (not executable or not a program), 4 it failed the signature check (the user has been told).
  int LaunchRXApp(int nMode, const std::string& strExtra, bool bEncodeUname = true);
  // The launcher's form: every value encoded, the launch URL whenever there are parameters.
  int LaunchRXApp(int nMode);

  // The requests to send once the started client's channel is up, in request order. Queueing
  // gives the request its ticket and returns it.
  uint64_t QueueWaitingRequest(CPendingClientRequest request);
  // True when the ticket's request was still waiting; it is gone.
  bool WithdrawWaitingRequest(uint64_t nTicket);
  bool HasWaitingRequests() const { return !m_waiting.empty(); }
  // A request that left the queue without reaching the client (its hand-over failed, or the
  // client did not come up in time): its sender ends it instead of waiting for an answer.
  void MarkRequestLost(uint64_t nTicket);
  bool IsRequestLost(uint64_t nTicket) const;
  std::deque<CPendingClientRequest>& WaitingRequests() { return m_waiting; }
  void ClearWaitingRequests();
  // The clients started while requests wait, watched until none waits: a client that ends
  // before its window comes takes none of them. LaunchRXApp adds each one it starts.
  void WatchStartedClient(HANDLE hProcess);
  // True when a client is watched and every one has ended; the exit code of the last to end.
  bool StartedClientsEnded(DWORD* pdwExitCode) const;
  void ForgetStartedClients();

  CToviProductPathHelper* PathHelper(int nMode);

 private:
  std::unique_ptr<CToviProductPathHelper> m_pPathHelper;
  std::unique_ptr<CParamList> m_pParams;
  int m_nActionCode = 0;
  std::deque<CPendingClientRequest> m_waiting;
  // The latest lost tickets; a sender that went away never asks for its own.
  std::deque<uint64_t> m_lost;
  uint64_t m_nLastTicket = 0;
  std::vector<HANDLE> m_vecStartedClients;
};

CPluginImpHelper* GetPluginImpHelper();

// The dwData of a command line by action code: join 1, start 2, launch 3, schedule 4, profile 6.
ULONG_PTR CopyDataActionOfCode(int nActionCode);
