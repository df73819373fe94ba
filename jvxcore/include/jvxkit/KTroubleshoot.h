#pragma once
// Troubleshooting logs: log text written into already open files in the encrypted log format
// (KCryptorLogMeta.h). One process-wide session gives every file the same session key and
// header; each open file is a target, found by its handle or its FILE*.
//
// InitWithConfig creates the registry of targets, UninitAll ends every target and removes it.
// Until a session can be made (and a target's stream started) the text of a target is kept in
// a bounded cache and written, in order, once the stream exists.
//
// Calls for one file may come from several threads; they are serialised per target. Callers
// stop feeding before UninitAll. The files must not be opened for appending: the header is
// written at offset 0.

#include <cstdint>
#include <cstdio>

#include <win/types.h>

#include "jvxcore_export.h"
#include "jvxkit/KCryptorSession.h"

namespace ktroubleshoot {

// The caller's file: a non-null handle or a non-null FILE* names it (a description with
// neither names no file and is ignored). bSmallBlocks: 2,048-byte chunks instead of 32,768.
struct VariableFileObj_s {
  HANDLE hFile = nullptr;
  FILE* pFile = nullptr;
  int bSmallBlocks = 0;
};

// At most this many bytes of text wait in a target for its stream; later text is dropped and
// counted, and a note with the count is written when the stream starts.
inline constexpr size_t kMaxCachedBytesPerTarget = size_t{1} << 20;

JVXCORE_API void InitWithConfig();
JVXCORE_API void UninitAll();
JVXCORE_API void FeedLogLine(const VariableFileObj_s& file, const char* pBytes, uint32_t cb);
JVXCORE_API void ForceFlushTarget(const VariableFileObj_s& file);
// Ends the file's encrypted stream and completes its header with the file's length. A later
// piece for the same file starts a new stream, which continues after what is there.
JVXCORE_API void EndToDumpLog(const VariableFileObj_s& file);

// A facade pointer of the client's choosing, kept for it; the library does not use it.
JVXCORE_API void InitCryptoUtil(void* pCryptoUtil);
JVXCORE_API void* GetCryptoUtil();

// The receiver key compiled into the build for the current SDK log mode.
JVXCORE_API const char* GetReceiverPublicKey();

namespace internal {
// Replaces the session maker (null restores kcryptor::MakeSession). For tests that need a
// session that fails or that logs while it is made.
typedef int (*PFN_MAKE_SESSION)(const kcryptor::PeerDescription_s*, kcryptor::SessionInfo_s&);
JVXCORE_API void SetSessionMaker(PFN_MAKE_SESSION pfn);
}  // namespace internal

}  // namespace ktroubleshoot

// The flat entry points: the same operations for callers that pass a description pointer.
// 0 when a pointer they need is null (nothing is done), 1 otherwise.
extern "C" {
JVXCORE_API int C_InitWithConfig();
JVXCORE_API int C_UninitAll();
JVXCORE_API int C_FeedLogLine(const ktroubleshoot::VariableFileObj_s* pFile,
                              const char* pBytes,
                              uint32_t cb);
JVXCORE_API int C_ForceFlushTarget(const ktroubleshoot::VariableFileObj_s* pFile);
JVXCORE_API int C_EndToDumpLog(const ktroubleshoot::VariableFileObj_s* pFile);
}
