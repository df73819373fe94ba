// jvxwin_proc_helper <out-file> <exit-code|wait> [args...]: writes each further argument and the
// current folder to out-file, one per line, then exits with the code (or waits to be killed).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  if (std::strcmp(argv[2], "wait") == 0) {
    for (;;) {
      pause();
    }
  }
  return std::atoi(argv[2]);
}
