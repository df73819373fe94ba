// Stands in for the report program: writes its argument count and first argument to the file
// $JVX_TEST_REPORT_OUT; with $JVX_TEST_REPORT_SLEEP_MS it first sleeps that long.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (const char* sleep = std::getenv("JVX_TEST_REPORT_SLEEP_MS")) {
    usleep(static_cast<useconds_t>(std::atoi(sleep)) * 1000);
  }
  const char* out = std::getenv("JVX_TEST_REPORT_OUT");
  if (!out) {
    return 2;
  }
  FILE* f = std::fopen(out, "wb");
  if (!f) {
    return 3;
  }
  std::fprintf(f, "%d\n%s", argc, argc > 1 ? argv[1] : "");
  std::fclose(f);
  return 0;
}
