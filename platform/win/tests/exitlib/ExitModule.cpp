// A module that reports its entry point's calls and the end of its own static objects on
// standard output, one line each, so a test sees their order from outside the process.

#include <unistd.h>
#include <windows.h>

#include <string>

#define JVXWIN_EXITTEST_API __attribute__((visibility("default")))

namespace {

void Report(const std::string& strWhat) {
  const std::string line = std::string(JVX_EXIT_MODULE_NAME) + " " + strWhat + "\n";
  ssize_t n = write(STDOUT_FILENO, line.data(), line.size());
  (void)n;
}

// Alive from the load to the end: its destructor comes after the detach at exit.
struct CStatic {
  std::string strName = JVX_EXIT_MODULE_NAME;
  ~CStatic() { Report("statics end"); }
} g_static;

}  // namespace

extern "C" {

JVXWIN_EXITTEST_API BOOL WINAPI DllMain(HINSTANCE, DWORD dwReason, LPVOID lpReserved) {
  if (dwReason == DLL_PROCESS_ATTACH) {
    Report("attach");
  } else if (dwReason == DLL_PROCESS_DETACH) {
    // The static object still holds its name at the detach.
    Report(std::string("detach ") + (lpReserved ? "exit" : "free") + " " + g_static.strName);
  }
  return TRUE;
}

}  // extern "C"
