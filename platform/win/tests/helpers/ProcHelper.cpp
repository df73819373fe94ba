// jvxwin_proc_helper <out-file> <exit-code|wait> [args...]: writes each further argument and the
// current folder to out-file, one per line, and the Windows command line its starter built to
// out-file.line, then exits with the code (or waits to be killed).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    return 100;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    return 101;
  }
  for (int i = 3; i < argc; ++i) {
    std::fprintf(out, "[%s]\n", argv[i]);
  }
  char cwd[4096];
  std::fprintf(out, "cwd=%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
  std::fclose(out);
  if (FILE* line = std::fopen((std::string(argv[1]) + ".line").c_str(), "w")) {
    const char* szLine = std::getenv("JVX_COMMAND_LINE");
    std::fputs(szLine ? szLine : "", line);
    std::fclose(line);
  }
  if (std::strcmp(argv[2], "wait") == 0) {
    for (;;) {
      pause();
    }
  }
  return std::atoi(argv[2]);
}
