#include "jvxkit/KTroubleshoot.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "jvx_troubleshoot_settings.h"
#include "jvxkit/JvxCryptoUtil.h"
#include "jvxkit/JvxEncDecFileStream.h"
#include "jvxkit/JvxLogFile.h"
#include "jvxkit/JvxSensitiveString.h"
#include "jvxkit/KCryptorLogMeta.h"
#include "troubleshoot/StreamCommon.h"
#include "troubleshoot/TsFileIo.h"
#include "troubleshoot/TsLogBridge.h"

using Jvx::CStringA;

namespace ktroubleshoot {

namespace {

constexpr uint32_t kBlockSize = 32768;
constexpr uint32_t kSmallBlockSize = 2048;
// Targets whose stream has ended and that hold nothing are forgotten beyond this many.
constexpr size_t kMaxIdleTargets = 64;

struct Target {
  HANDLE hFile = nullptr;
  FILE* pFile = nullptr;
  int bSmallBlocks = 0;

  std::mutex lock;  // one writer at a time; also orders End against writes
  std::vector<std::string> cached;
  size_t cbCached = 0;
  size_t droppedLines = 0;
  size_t droppedBytes = 0;
  Jvx::IToviEncAndWrite2FileStream* pStream = nullptr;
  CStringA header;
  bool removed = false;  // taken out by UninitAll: later calls do nothing
  bool trimmed = false;  // forgotten as idle: a caller that still holds it looks again
};

struct Session {
  std::mutex lock;
  Jvx::CSensitiveStringA sessionKey;
  CStringA header;
};

struct Registry {
  std::mutex lock;  // the list only, never held while writing
  std::vector<std::shared_ptr<Target>> targets;
  Session session;
};

std::mutex g_registryLock;
std::shared_ptr<Registry> g_pRegistry;
std::atomic<void*> g_pClientCryptoUtil{nullptr};
std::atomic<internal::PFN_MAKE_SESSION> g_pfnMakeSession{nullptr};

struct ThreadRecord {
  std::vector<std::string> pending;
  int busy = 0;
};
thread_local ThreadRecord t_record;

std::shared_ptr<Registry> CurrentRegistry() {
  std::lock_guard<std::mutex> guard(g_registryLock);
  return g_pRegistry;
}

bool NamesAFile(const VariableFileObj_s& d) {
  return d.hFile != nullptr || d.pFile != nullptr;
}

bool Matches(const Target& t, const VariableFileObj_s& d) {
  return (d.hFile != nullptr && d.hFile == t.hFile) || (d.pFile != nullptr && d.pFile == t.pFile);
}

// Makes the session once; gives copies of the key and header when one exists.
bool EnsureSession(Session& s, Jvx::CSensitiveStringA& key, CStringA& header) {
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.sessionKey.empty()) {
    kcryptor::PeerDescription_s receiver;
    receiver.type = 0;
    receiver.publicKey = CStringA(GetReceiverPublicKey());
    kcryptor::SessionInfo_s info;
    internal::PFN_MAKE_SESSION pfn = g_pfnMakeSession.load();
    const int made = pfn != nullptr ? pfn(&receiver, info) : kcryptor::MakeSession(&receiver, info);
    if (made == 1 && !info.sessionKey.empty()) {
      s.sessionKey.GetData().assign(info.sessionKey.GetCData());
      kcryptor::ComposeLogMetaInfo(s.header, kcryptor::CurrentReceiverVersion(), info.cipheredKey,
                                   info.keySignature, info.publicKey, 0);
    }
    Jvx::JvxSecureZero(info.sessionKey.GetData().data(), info.sessionKey.size());
    Jvx::JvxSecureZero(info.privateKey.GetData().data(), info.privateKey.size());
  }
  if (s.sessionKey.empty()) {
    return false;
  }
  key = s.sessionKey;
  header = s.header;
  return true;
}

// Forgets the oldest targets that have ended and hold nothing, down to the limit.
void TrimIdleTargets(Registry& r) {
  size_t idle = 0;
  for (const auto& t : r.targets) {
    std::unique_lock<std::mutex> guard(t->lock, std::try_to_lock);
    idle += guard.owns_lock() && t->pStream == nullptr && t->cached.empty() ? 1 : 0;
  }
  for (auto it = r.targets.begin(); idle > kMaxIdleTargets && it != r.targets.end();) {
    std::unique_lock<std::mutex> guard((*it)->lock, std::try_to_lock);
    if (guard.owns_lock() && (*it)->pStream == nullptr && (*it)->cached.empty()) {
      (*it)->trimmed = true;
      guard.unlock();
      it = r.targets.erase(it);
      --idle;
    } else {
      ++it;
    }
  }
}

std::shared_ptr<Target> FindTarget(Registry& r, const VariableFileObj_s& d, bool create) {
  std::lock_guard<std::mutex> guard(r.lock);
  for (const auto& t : r.targets) {
    if (Matches(*t, d)) {
      return t;
    }
  }
  if (!create) {
    return nullptr;
  }
  TrimIdleTargets(r);
  auto t = std::make_shared<Target>();
  t->hFile = d.hFile;
  t->pFile = d.pFile;
  t->bSmallBlocks = d.bSmallBlocks;
  r.targets.push_back(t);
  return t;
}

void WriteEncrypted(Target& t, const char* p, size_t cb) {
  t.pStream->Write(p, cb, 1, 0);
}

// Under the target's lock. The header goes to offset 0; the stream then goes on at the end of
// the file, so a file whose earlier stream was ended keeps its blocks.
void StartStream(Target& t, const Jvx::CSensitiveStringA& key, const CStringA& header) {
  if (t.pStream != nullptr || key.empty() || header.empty()) {
    return;
  }
  Jvx::FileTargetDescriptor_s d;
  d.hFile = t.hFile;
  d.pFile = t.pFile;
  JvxCryptoUtil& util = Jvx::GetProcessCryptoUtil();
  Jvx::IToviEncAndWrite2FileStream* p = util.MakeEncAndWrite2FileStream(
      d, key, t.bSmallBlocks != 0 ? kSmallBlockSize : kBlockSize, Jvx::ENCRYPT_ALG_AES256_CBC, 1);
  if (p == nullptr) {
    return;
  }
  char len[4];
  Jvx::tsstream::PutLe32(len, static_cast<uint32_t>(header.size()));
  p->Write(len, sizeof(len), 0, 1);
  p->Write(header.c_str(), header.size(), 0, 0);
  if (t.pFile != nullptr) {
    std::fseek(t.pFile, 0, SEEK_END);
  } else {
    Jvx::tsio::SeekHandleToEnd(t.hFile);
  }
  t.pStream = p;
  t.header = header;
}

void WriteCached(Target& t) {
  for (const std::string& line : t.cached) {
    WriteEncrypted(t, line.data(), line.size());
  }
  if (t.droppedLines != 0) {
    const std::string note = "[ktroubleshoot] " + std::to_string(t.droppedLines) + " lines (" +
                             std::to_string(t.droppedBytes) +
                             " bytes) dropped while the log could not be enciphered\n";
    WriteEncrypted(t, note.data(), note.size());
  }
  t.cached.clear();
  t.cbCached = 0;
  t.droppedLines = t.droppedBytes = 0;
}

void CacheLine(Target& t, const char* p, size_t cb) {
  if (t.cbCached + cb > kMaxCachedBytesPerTarget) {
    ++t.droppedLines;
    t.droppedBytes += cb;
    return;
  }
  t.cached.emplace_back(p, cb);
  t.cbCached += cb;
}

void EndTarget(Target& t) {
  if (t.pStream == nullptr) {
    return;
  }
  WriteCached(t);
  t.pStream->ForceFlush();

  kcryptor::MetaData_s meta;
  if (!t.header.empty() && kcryptor::ParseLogMetaData(t.header, meta) == 1 &&
      kcryptor::IsNewStyleReceiverVersion(meta.receiverVersion)) {
    uint64_t length = 0;
    if (t.hFile != nullptr) {
      length = Jvx::tsio::HandleFileSize(t.hFile);
    } else if (t.pFile != nullptr) {
      std::fflush(t.pFile);
      length = Jvx::tsio::StreamFileSize(t.pFile);
    }
    CStringA header;
    kcryptor::ComposeLogMetaInfo(header, meta.receiverVersion, meta.cipheredPassword,
                                 meta.cipherSignature, meta.loggerInfo,
                                 static_cast<uint32_t>(length));
    // Another length would overwrite the first block: the file then keeps its first header.
    if (header.size() == t.header.size()) {
      char len[4];
      Jvx::tsstream::PutLe32(len, static_cast<uint32_t>(header.size()));
      if (t.hFile != nullptr) {
        const std::string bytes = std::string(len, sizeof(len)) + header.GetCData();
        Jvx::tsio::WriteHandleAtStart(t.hFile, bytes.data(), bytes.size());
        Jvx::tsio::FlushHandle(t.hFile);
        Jvx::tsio::SeekHandleToEnd(t.hFile);
      } else if (t.pFile != nullptr) {
        std::fseek(t.pFile, 0, SEEK_SET);
        std::fwrite(len, 1, sizeof(len), t.pFile);
        std::fwrite(header.c_str(), 1, header.size(), t.pFile);
        std::fflush(t.pFile);
        std::fseek(t.pFile, 0, SEEK_END);
      }
    }
  }
  Jvx::GetProcessCryptoUtil().FreeEncAndWrite2FileStream(t.pStream);
  t.pStream = nullptr;
}

// The target of the file, locked, with its stream started when the session allows; null when
// there is none (or, with create false, none yet).
std::shared_ptr<Target> LockTarget(Registry& r,
                                   const VariableFileObj_s& d,
                                   bool create,
                                   std::unique_lock<std::mutex>& guard) {
  Jvx::CSensitiveStringA key;
  CStringA header;
  const bool haveSession = EnsureSession(r.session, key, header);
  for (;;) {
    std::shared_ptr<Target> t = FindTarget(r, d, create);
    if (!t) {
      return nullptr;
    }
    guard = std::unique_lock<std::mutex>(t->lock);
    if (t->trimmed) {
      guard.unlock();
      continue;
    }
    if (t->removed) {
      guard.unlock();
      return nullptr;
    }
    if (t->pStream == nullptr) {
      // A handle can name a new file once the old one has ended: its flag counts.
      t->bSmallBlocks = d.bSmallBlocks;
      if (haveSession) {
        StartStream(*t, key, header);
      }
    }
    return t;
  }
}

// Marks the calling thread as writing; feeds it makes meanwhile wait in its pending list.
class BusyScope {
 public:
  BusyScope() : m_bEntered(t_record.busy == 0) { t_record.busy = 1; }
  ~BusyScope() {
    if (m_bEntered) {
      t_record.busy = 0;
    }
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
  // False when the thread was already inside a call: the target may be locked by it.
  bool Entered() const { return m_bEntered; }

 private:
  bool m_bEntered;
};

// The inner step of FeedLogLine: one piece to the described file.
void WritePiece(Registry& r, const VariableFileObj_s& d, const char* p, size_t cb) {
  std::unique_lock<std::mutex> guard;
  std::shared_ptr<Target> t = LockTarget(r, d, true, guard);
  if (!t || p == nullptr || cb == 0) {
    return;
  }
  if (t->pStream != nullptr) {
    WriteCached(*t);
    WriteEncrypted(*t, p, cb);
  } else {
    CacheLine(*t, p, cb);
  }
}

void DoInit() {
  std::lock_guard<std::mutex> guard(g_registryLock);
  if (!g_pRegistry) {
    g_pRegistry = std::make_shared<Registry>();
  }
}

void DoUninit() {
  std::shared_ptr<Registry> r;
  {
    std::lock_guard<std::mutex> guard(g_registryLock);
    r.swap(g_pRegistry);
  }
  if (!r) {
    return;
  }
  std::vector<std::shared_ptr<Target>> targets;
  {
    std::lock_guard<std::mutex> guard(r->lock);
    targets.swap(r->targets);
  }
  BusyScope busy;
  for (const auto& t : targets) {
    std::lock_guard<std::mutex> guard(t->lock);
    EndTarget(*t);
    t->removed = true;
  }
}

// Encrypted log files of the logging system reach their targets through this stream, from the
// library's load to its unload.
class CLogFileTargets : public logging::ILogFileStream {
 public:
  CLogFileTargets() { logging::SetEncryptedLogStream(this); }
  ~CLogFileTargets() override {
    if (logging::GetEncryptedLogStream() == this) {
      logging::SetEncryptedLogStream(nullptr);
    }
  }
  void FeedLogLine(HANDLE hFile, const char* data, size_t length) override {
    for (size_t at = 0; at < length;) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(length - at, UINT32_MAX));
      ktroubleshoot::FeedLogLine(Describe(hFile), data + at, n);
      at += n;
    }
  }
  void ForceFlushTarget(HANDLE hFile) override { ktroubleshoot::ForceFlushTarget(Describe(hFile)); }
  void EndToDumpLog(HANDLE hFile) override { ktroubleshoot::EndToDumpLog(Describe(hFile)); }

 private:
  static VariableFileObj_s Describe(HANDLE hFile) {
    VariableFileObj_s d;
    d.hFile = hFile;
    return d;
  }
};

const CLogFileTargets g_logFileTargets;

// The log writer threads encipher with OpenSSL and outlive the process's exit handlers: OpenSSL
// must not tear itself down in one of them, or the per-thread state of a writer thread that ends
// afterwards is never released.
const bool g_bOpenSslKeptToTheEnd = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

}  // namespace

void InitWithConfig() {
  Jvx::tslog::RunOnLogThread(&DoInit);
}

void UninitAll() {
  Jvx::tslog::RunOnLogThread(&DoUninit);
}

void FeedLogLine(const VariableFileObj_s& file, const char* pBytes, uint32_t cb) {
  std::shared_ptr<Registry> r = CurrentRegistry();
  if (!r || !NamesAFile(file)) {
    return;
  }
  ThreadRecord& rec = t_record;
  if (rec.busy != 0) {
    if (pBytes != nullptr && cb != 0) {
      rec.pending.emplace_back(pBytes, cb);
    }
    return;
  }
  BusyScope busy;
  if (Jvx::tslog::IsSdkLogMode()) {
    std::vector<std::string> lines;
    lines.swap(rec.pending);
    for (const std::string& line : lines) {
      WritePiece(*r, file, line.data(), line.size());
    }
  } else {
    for (size_t i = 0; i < rec.pending.size(); ++i) {
      const std::string line = rec.pending[i];
      WritePiece(*r, file, line.data(), line.size());
    }
    rec.pending.clear();
  }
  WritePiece(*r, file, pBytes, cb);
}

void ForceFlushTarget(const VariableFileObj_s& file) {
  std::shared_ptr<Registry> r = CurrentRegistry();
  BusyScope busy;
  if (!r || !NamesAFile(file) || !busy.Entered()) {
    return;
  }
  std::unique_lock<std::mutex> guard;
  std::shared_ptr<Target> t = LockTarget(*r, file, true, guard);
  if (t && t->pStream != nullptr) {
    t->pStream->ForceFlush();
  }
}

void EndToDumpLog(const VariableFileObj_s& file) {
  std::shared_ptr<Registry> r = CurrentRegistry();
  BusyScope busy;
  if (!r || !NamesAFile(file) || !busy.Entered()) {
    return;
  }
  std::unique_lock<std::mutex> guard;
  std::shared_ptr<Target> t = LockTarget(*r, file, false, guard);
  if (t) {
    EndTarget(*t);
  }
}

void InitCryptoUtil(void* pCryptoUtil) {
  g_pClientCryptoUtil.store(pCryptoUtil);
}

void* GetCryptoUtil() {
  return g_pClientCryptoUtil.load();
}

const char* GetReceiverPublicKey() {
  return Jvx::tslog::IsSdkLogMode() ? JVX_TS_RECEIVER_KEY_SDK : JVX_TS_RECEIVER_KEY;
}

namespace internal {

void SetSessionMaker(PFN_MAKE_SESSION pfn) {
  g_pfnMakeSession.store(pfn);
}

}  // namespace internal

}  // namespace ktroubleshoot

extern "C" {

int C_InitWithConfig() {
  ktroubleshoot::InitWithConfig();
  return 1;
}

int C_UninitAll() {
  ktroubleshoot::UninitAll();
  return 1;
}

int C_FeedLogLine(const ktroubleshoot::VariableFileObj_s* pFile, const char* pBytes, uint32_t cb) {
  if (pFile == nullptr || (pBytes == nullptr && cb != 0)) {
    return 0;
  }
  ktroubleshoot::FeedLogLine(*pFile, pBytes, cb);
  return 1;
}

int C_ForceFlushTarget(const ktroubleshoot::VariableFileObj_s* pFile) {
  if (pFile == nullptr) {
    return 0;
  }
  ktroubleshoot::ForceFlushTarget(*pFile);
  return 1;
}

int C_EndToDumpLog(const ktroubleshoot::VariableFileObj_s* pFile) {
  if (pFile == nullptr) {
    return 0;
  }
  ktroubleshoot::EndToDumpLog(*pFile);
  return 1;
}

}  // extern "C"
