#pragma once
// 32-bit programs on a kernel that cannot start them itself: JVX_I386_EMULATOR names a user-mode
// emulator (its words split at spaces, e.g. "qemu-i386 -L /") that starts every 32-bit x86
// program, as WOW64 does on Windows. Such a process carries its program's path in
// JVX_EMULATED_IMAGE, so that others see its program (image path, name, bitness), not the
// emulator.

#include <sys/types.h>

#include <string>
#include <vector>

namespace jvxwin::detail {

inline constexpr char kEmulatedImageVar[] = "JVX_EMULATED_IMAGE=";

// The argument vector that starts the program through the emulator, or empty when it starts
// as it is (no emulator named, or not a 32-bit x86 program).
std::vector<std::string> EmulatedArguments(const std::string& strProgram,
                                           const std::vector<std::string>& args);

// The program a process runs: its executable, or for an emulated one the program it emulates.
std::string ImagePathOf(pid_t pid);

// A program started from a sealed copy of its file is that program. The plug-ins' verified starts
// make the copy as an anonymous file named by the descriptor it copies, "SealedCopyOf.<n>" (a
// short name: a path may be longer than an anonymous file's name may be), and start it through
// its own descriptor, "/proc/<pid>/fd/<m>", while both are open. The file the copy stands for is
// then the one descriptor <n> of the same process names; the process started from it carries
// that file's path in JVX_SEALED_IMAGE, as an emulated one carries its program's.
inline constexpr char kSealedImageVar[] = "JVX_SEALED_IMAGE=";

// True when a descriptor's or exe link's target ("/memfd:SealedCopyOf.<n> (deleted)") is a
// sealed copy.
bool IsSealedCopyLink(const std::string& strLink);
// The file a sealed copy named through a descriptor ("/proc/<pid>/fd/<m>") stands for: the target
// of the copied descriptor in the same process, or empty when strDescriptor is no sealed copy or
// that descriptor no longer names a file.
std::string SealedCopyOriginal(const std::string& strDescriptor);
// The program a start names: a file named through a descriptor ("/proc/<pid>/fd/<m>") is known by
// the file the descriptor stands for (a sealed copy's original when it holds the same bytes),
// which outlives the descriptor; any other name is returned as it is.
std::string KnownProgramPath(const std::string& strProgram);
// The program a running child of this process was started from a sealed copy of, or empty.
std::string StartedProgramOf(pid_t pid);
// This process's program: its exe link, a sealed copy taken for the file its starter named.
std::string SelfProgramPath();

}  // namespace jvxwin::detail
