#pragma once
// Finding, checking and starting the meeting client, and the launch parameters of a request.
// One process-wide CPluginImpHelper (GetPluginImpHelper); everything runs on the UI thread.

#include <win/types.h>

#include <cstdint>
#include <memory>
#include <string>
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
  int m_nMode;
  std::u16string m_strFolders[10];
  bool m_bCached[10] = {};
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
// "%" and two hex digits (either case) become the byte; anything else is copied; "+" stays.
std::string UrlDecode(const std::string& strText);

// The named launch parameters of one request, in order of first setting.
class CParamList {
 public:
  static constexpr size_t kNameField = 128;
  static constexpr size_t kValueField = 409600;

  // False for a name or value that does not fit its field (with its NUL): nothing is stored.
  bool Set(const char* szName, const char* szValue);
  const char* Get(const char* szName) const;
  size_t Count() const { return m_items.size(); }
  bool GetAt(size_t nIndex, std::string& strName, std::string& strValue) const;
  void Clear() { m_items.clear(); }

 private:
  std::vector<std::pair<std::string, std::string>> m_items;
};

// A request that waits for the client to come up (it was started without it).
struct CPendingClientRequest {
  int nKind = -1;  // 0 schedule, 1 profile, 2 getpac, 4 start meeting
  uint32_t nAction = 0;
  std::u16string strText;  // request text (schedule/profile) or launch type (start)
  int32_t nCallType = 0;
};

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
  // Product version of the file; nothing written when it cannot be read. A minor above 1000 is
  // read as major.build.revision.
  static void GetFileVersion(const std::u16string& strPath,
                             uint16_t* pMajor,
                             uint16_t* pMinor,
                             uint16_t* pBuild,
                             uint16_t* pRevision);

  // Launch parameters. SetParam is false when the value is too long to be carried whole.
  bool SetParam(const char* szName, const char* szValue, bool bDecode = false);
  const char* GetParam(const char* szName) const;
  void ResetParams();
  int ActionCode() const { return m_nActionCode; }
  bool HasUnameParam() const;

  // "tovilaunch://win.launch?" and name=value& for every parameter, every value encoded.
  std::string BuildLaunchUrl() const;
  // "Tovi --cid=... --rtoken=..." for a running client; false when a value is too long.
  bool BuildClientCommandLine(const std::string& strExtra, std::string& strOut) const;

  // Sends the command line to the running client over the channel; false on any failure.
  bool SendToRunningClient(const std::string& strExtra, int nChannel, int nAction);
  // Starts the verified client with the parameters as its launch URL: 0 started, 1 failed, 2 the
  // program file is missing, 4 it failed the signature check (the user has been told).
  int LaunchRXApp(int nMode, const std::string& strExtra);

  // The request to send once the started client's channel is up.
  void SetPendingRequest(const CPendingClientRequest& request) { m_pending = request; }
  bool HasPendingRequest() const { return m_pending.nKind >= 0; }
  CPendingClientRequest TakePendingRequest();

  CToviProductPathHelper* PathHelper(int nMode);

 private:
  std::unique_ptr<CToviProductPathHelper> m_pPathHelper;
  std::unique_ptr<CParamList> m_pParams;
  int m_nActionCode = 0;
  CPendingClientRequest m_pending;
};

CPluginImpHelper* GetPluginImpHelper();

// The dwData of a command line by action code: join 1, start 2, launch 3, schedule 4, profile 6.
ULONG_PTR CopyDataActionOfCode(int nActionCode);
