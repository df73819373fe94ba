#pragma once
// The module-load guard's decision: whether a module in the launcher's process may run, from its
// path, the allow list, the folders it lies in and its signature.

#include <win/module.h>
#include <win/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One allow-list entry: the flags, the file name as it is on disk, the publisher whose signature
// is required (null: the maker's, with an accepted root).
struct CAllowListEntry {
  uint8_t bVerify;     // in the launcher's or the data folder it must pass the signature check
  uint8_t bElsewhere;  // outside the launcher's, the data and the system folders it is refused
  uint8_t bReserved;   // kept in the table, not used by the launcher
  const char16_t* szName;
  const char16_t* szSigner;
};

// The entry for the file-name part of a module's path (after the last "\" or "/"), matched
// without regard to letter case; null when the name is not listed.
const CAllowListEntry* FindAllowListEntry(const char16_t* szPath, size_t nLength);

// What the guard knows of its process.
struct CGuardState {
  bool bElevated = false;
  bool bStartedBySharingService = false;
  bool bThirdModuleVerify = true;    // the policy switch
  std::u16string strLauncherFolder;  // with its trailing separator
  std::u16string strDataFolder;      // roaming application data + "Tovi" + separator, or empty
  // Folders only administrators write, each with its trailing separator.
  std::vector<std::u16string> vecSystemFolders;
};

// The system folders on this platform: the Windows folder's System32, SysWOW64 and WinSxS, and
// the folders of the C library and of the dynamic loader this process runs with.
std::vector<std::u16string> GuardSystemFolders();

// 3131965166: an allow-listed name found where it has no business.
inline constexpr uint32_t kModuleOutOfPlace = 0xBAADFEEE;

// The decision for one module: accepted, or refused with the code the prompt and the log name (a
// trust result, or kModuleOutOfPlace).
struct CModuleDecision {
  bool bAccepted = true;
  uint32_t nCode = 0;
};
CModuleDecision DecideModule(const CGuardState& state, const char16_t* szPath, size_t nLength);

// "DWORD Disable3rdModuleVerify" under the machine's policy key: false only when it reads as a
// DWORD that is not 0.
bool IsThirdModuleVerifyEnabled();

// The guard's log "appsafecheck.txt": emptied when opened, one UTF-16LE line (no byte-order mark,
// ended by a line feed) per refused module. A loading thread only queues its line; the writer
// thread takes the whole queue and writes outside the lock, flushing after each line.
class CHackCheckLog {
 public:
  CHackCheckLog() = default;
  ~CHackCheckLog();
  CHackCheckLog(const CHackCheckLog&) = delete;
  CHackCheckLog& operator=(const CHackCheckLog&) = delete;

  // Once: the folder is made, the file created empty and the writer started. False (logging
  // stays off) when the file cannot be made.
  bool Open(const std::u16string& strFolder);
  // "<module> loaded by <launcher>(<pid>) didn't pass the verification, error code <code>".
  void LogRefusedModule(const std::u16string& strModule,
                        const std::u16string& strLauncherPath,
                        uint32_t nCode);
  // Ends the writer once the queued lines are written, and closes the file.
  void Stop();
  bool IsEnabled() const;

  // Each prompt, from either road, as asked: kept beside the queue under its lock.
  struct CPromptRecord {
    uint32_t nCode = 0;
    std::u16string strModule;
  };
  void RecordPrompt(uint32_t nCode, const std::u16string& strModule);
  std::vector<CPromptRecord> Prompts() const;

 private:
  void WriterLoop();

  int m_nFd = -1;
  bool m_bOpened = false;
  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  size_t m_nSignals = 0;  // the semaphore's count
  bool m_bStop = false;
  std::vector<std::u16string> m_vecQueue;
  std::vector<CPromptRecord> m_vecPrompts;
  std::thread m_writer;
};

inline constexpr char16_t kHackCheckLogFolderName[] = u"Tovi";
// The log's folder names are shorter than this.
inline constexpr size_t kMaxLogFolderName = 256;

// The folder of the log: the roaming application-data folder and the folder's name; empty when
// unknown.
std::u16string HackCheckLogFolder(std::u16string_view strName = kHackCheckLogFolderName);

// The guard itself: the process-wide record of what it knows, the start-up check of every module
// in the process and the loader notification that checks each module loaded afterwards.
class CDllHackCheck {
 public:
  CDllHackCheck();   // cleared, as before wWinMain
  ~CDllHackCheck();  // unregisters the notification and ends the log writer
  CDllHackCheck(const CDllHackCheck&) = delete;
  CDllHackCheck& operator=(const CDllHackCheck&) = delete;

  // 1 armed (or not needed on this Windows), 0 when the start-up check could not run.
  int Start();
  // Start, run once however often and from whichever thread it is asked; later calls give the
  // first one's result.
  int StartOnce();
  // Armed as StartOnce arms it; always 1.
  int Arm();
  // Replaces the log folder's name ("Tovi") for a log not yet opened. Null or a text of 256
  // characters or more is refused and changes nothing.
  bool SetLogFolderName(const char16_t* szName);
  std::u16string LogFolderName() const;
  // The log writer ends; the notification stays registered.
  void Stop();

  // Every module of the process through CheckModule, as not raised by the notification.
  bool CheckLoadedModules();
  // True accepted. A refused module goes to PromptUnknownPublisher.
  bool CheckModule(PCUNICODE_STRING pPath, PVOID pBase, bool bFromNotification);
  // From the notification: logged and disabled, false. From the start-up check: the user is
  // asked; "No" (or no interactive station) ends the process with 0.
  bool PromptUnknownPublisher(const std::u16string& strModule,
                              PVOID pBase,
                              bool bFromNotification,
                              uint32_t nCode);
  static void WINAPI OnDllLoadNotification(ULONG nReason,
                                           PCLDR_DLL_NOTIFICATION_DATA pData,
                                           PVOID pContext);
  // Through "ntdll.dll"; false (later loads unwatched) when it cannot be made.
  bool RegisterDllLoadNotification();
  void UnregisterDllLoadNotification();

  // The launcher's path, file name and folder, the data folder and the system folders.
  void SetupGuardPaths();
  CGuardState& Guard() { return m_state; }
  const std::u16string& LauncherPath() const { return m_strLauncherPath; }
  void SetLauncherPath(const std::u16string& strPath);
  CHackCheckLog& Log() { return m_log; }

 private:
  CGuardState m_state;
  std::u16string m_strLauncherPath;
  std::u16string m_strLauncherName;
  PVOID m_pCookie = nullptr;
  PFN_LdrUnregisterDllNotification m_pfnUnregister = nullptr;
  CHackCheckLog m_log;
  mutable std::mutex m_nameLock;
  std::u16string m_strLogFolderName = kHackCheckLogFolderName;
  std::once_flag m_started;
  int m_nStartResult = 0;
};

// The process's guard, built before wWinMain.
CDllHackCheck& DllHackCheckState();
int StartDllHackCheck();
void StopDllHackCheck();
// Further ways to arm the process's guard, not used by the launcher itself; each answers 1. The
// second first gives the log folder a name of its own (a refused name keeps the one it had).
int ArmDllHackCheck();
int ArmDllHackCheckWithLogFolder(const char16_t* szLogFolderName);
bool SetDllHackCheckLogFolderName(const char16_t* szName);

// The certificate-store and cryptographic-provider libraries the machine's registry names, and
// "cryptnet.dll", loaded before the notification exists (relative names from the system folder).
void PreloadCryptoProviders();
// Marks the module's entry disabled when the loader knows the base as a module.
void DisableModuleEntry(PVOID pBase);
// An elevated launcher started, through its ancestors, by the maker's signed "ShareSvc.exe".
bool IsStartedBySharingService();
// The path of the nearest ancestor whose path ends with "\ShareSvc.exe", or empty.
std::u16string FindSharingServiceAncestor();
bool IsInteractiveWindowStation();
// The prompt's text for a refused module.
std::u16string UnknownPublisherPrompt(const std::u16string& strLauncherName,
                                      const std::u16string& strModule);
