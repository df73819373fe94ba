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

}  // namespace jvxwin::detail
