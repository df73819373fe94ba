#pragma once
// The stand-in desktop: every piece of state lives under one folder, $JVX_PREFIX (default ~/.jvx).
// Processes that share a prefix share a desktop. The prefix's settings.json holds the stand-in's
// own knobs (ANSI code page, UI language, elevation, time zone ...), read by the stand-in and
// written by tests and scripts.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "jvxwin_export.h"

namespace jvxwin {

// The prefix folder, created (0700) on first use. Follows $JVX_PREFIX as it is now, so a test
// that points the variable at a fresh folder gets a fresh desktop.
JVXWIN_API std::string PrefixRoot();

// A path inside the prefix ("run/pictures", "registry"); with bCreateDir the folder (and its
// parents) is created with mode 0700.
JVXWIN_API std::string PrefixPath(const std::string& strRelative, bool bCreateDir = false);

// The same path, made of the prefix's name alone: no folder is looked at or made. For a lookup,
// which finds nothing in a folder that is not there.
JVXWIN_API std::string PrefixPathAsNamed(const std::string& strRelative);

// The desktop's memory: what Windows keeps in a session's memory and on no disk (the list of
// windows, the names of events and pipes, the clipboard, the client's single-instance lock).
// Kept off the prefix, so that a full or read-only disk of the user takes none of it: a folder
// of this user alone in /dev/shm, "jvx-desktop-<uid>-<hash of the prefix's path>", which names
// its prefix in its file "prefix" (a former prefix of the same path leaves nothing to the next:
// its memory is cleared at the new one's first use). Without a usable /dev/shm, the prefix's
// run/desktop. A path inside it, as PrefixPath; empty when the folder is another user's.
JVXWIN_API std::string DesktopPath(const std::string& strRelative, bool bCreateDir = false);

// The same path, made of the prefix's name alone: no folder is looked at or made.
JVXWIN_API std::string DesktopPathAsNamed(const std::string& strRelative);

// Clears the desktop's memory of every prefix at strFolder or under it, as the end of a session
// does: for whoever removes prefixes (tests' temporary folders, the demo).
JVXWIN_API void RemoveDesktopsUnder(const std::string& strFolder);

// Settings of the stand-in, with the caller's default when the file or the value is absent or of
// another type. Reads are cached and follow a change of the file (by size and modification time).
JVXWIN_API int64_t SettingInt(const char* szName, int64_t nDefault);
JVXWIN_API bool SettingBool(const char* szName, bool bDefault);
JVXWIN_API std::string SettingString(const char* szName, const std::string& strDefault);

// A setting that the session keeps, as Windows keeps the user's locale and languages: the file
// is read again only when the prefix changed or a write through the settings API, from any
// process, was made to the prefix since the thread's last read; else no system call is made. An
// edit of the file by other means is seen after the next such write.
JVXWIN_API int64_t SessionSettingInt(const char* szName, int64_t nDefault);

// Writes one setting (atomically: temporary file + rename, under a file lock). False on failure.
JVXWIN_API bool SetSettingInt(const char* szName, int64_t nValue);
JVXWIN_API bool SetSettingBool(const char* szName, bool bValue);
JVXWIN_API bool SetSettingString(const char* szName, const std::string& strValue);

// How a read of a file at a path another program of the user can fill went.
enum class EFileRead {
  Ok,          // read whole, within the bound (possibly empty)
  Missing,     // nothing at the path
  NotAFile,    // a folder, pipe, device or socket, which a folder here never holds: not read
  TooLarge,    // a regular file longer than the bound: not read past bound + 1 bytes
  Unreadable,  // no access, or a read error
};

// Reads a regular file of at most nMaxBytes: opened without waiting (a pipe never holds the
// caller) and never read past nMaxBytes + 1 bytes (a device or a huge file never exhausts it).
// out holds the bytes on Ok and is empty otherwise.
JVXWIN_API EFileRead ReadRegularFile(const std::string& strPath,
                                     size_t nMaxBytes,
                                     std::string& out);

// Writes bytes to a file atomically: a temporary file beside it, fsync, rename. False on failure,
// and the old file (if any) is untouched. Without bDurable the fsyncs are left out: a crash of
// the process still leaves the old or the new file, only a crash of the machine may lose the
// latest write (the registry flushes so, as RegFlushKey exists for the rest).
JVXWIN_API bool WriteFileAtomic(const std::string& strPath,
                                const std::string& strBytes,
                                bool bDurable = true);

// The temporary file of a replacing write: "<target><szMarker>XXXXXX", open for writing and
// locked (flock) for as long as it is open, so that a writer still at work is told from one that
// was killed. First removes the temporary files of the same target that no writer holds. Returns
// the descriptor (or -1) and the file's name in strTemp; rename it into place before closing it.
JVXWIN_API int CreateReplacementFile(const std::string& strTarget,
                                     const char* szMarker,
                                     std::string& strTemp);

// True when tests made the disk of the folder full (JVX_FULL_DISK names it or a folder above it):
// no file is made there by this write layer. The desktop's memory is on no such disk.
JVXWIN_API bool IsOnFullDisk(const std::string& strFolder);

// A new file at the path, created exclusively and never through a link, open for writing (closed
// on exec): its descriptor, or -1 with errno (EEXIST when the name is taken, ENOSPC on a full
// disk).
JVXWIN_API int CreateNewFile(const std::string& strPath, mode_t nMode);

// Removes the temporary files in strFolder that a killed writer left: "<base><szMarker>XXXXXX"
// (any base when strBase is empty) that no open descriptor holds locked. Live ones are kept.
JVXWIN_API void RemoveStaleReplacementFiles(const std::string& strFolder,
                                            const std::string& strBase,
                                            const char* szMarker = ".tmp-");

}  // namespace jvxwin
