// Stands in for the update launcher: writes its arguments, one a line, to the file named by
// JVX_LAUNCHER_RECORD (appending), and its working folder as the first line.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* szRecord = std::getenv("JVX_LAUNCHER_RECORD");
  if (!szRecord) {
    return 2;
  }
  std::FILE* f = std::fopen(szRecord, "a");
  if (!f) {
    return 3;
  }
  char szCwd[PATH_MAX] = {};
  std::fprintf(f, "cwd=%s\n", getcwd(szCwd, sizeof(szCwd)) ? szCwd : "");
  for (int i = 1; i < argc; ++i) {
    std::fprintf(f, "arg=%s\n", argv[i]);
  }
  std::fprintf(f, "end\n");
  std::fclose(f);
  return 0;
}
