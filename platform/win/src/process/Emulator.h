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

// A program started from a sealed copy of its file (an anonymous file named by that file's path,
// as the plug-ins' verified starts make it) is that program. The target of a process's exe link,
// "/memfd:<path> (deleted)" for such a copy, gives <path> when the file there holds the same
// bytes as strImage (the running image, "/proc/<pid>/exe"); any other target is returned as it
// is.
std::string ProgramOfImageLink(const std::string& strLink, const std::string& strImage);
// This process's program: its exe link, a sealed copy taken for the file it names.
std::string SelfProgramPath();

}  // namespace jvxwin::detail
