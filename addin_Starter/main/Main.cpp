// The program's entry: the Windows command line without the program name goes to wWinMain.

#include <win/module.h>
#include <win/process.h>
#include <windows.h>

#include "LauncherRun.h"

int main() {
  const Jvx::CStringT<char16_t> strLine = CommandLineAfterProgram(GetCommandLineW());
  Jvx::CStringT<char16_t> strWritable(strLine);
  return wWinMain(GetModuleHandleW(nullptr), nullptr,
                  strWritable.IsEmpty() ? const_cast<char16_t*>(u"") : strWritable.GetBuffer(),
                  SW_SHOWNORMAL);
}
