// Writes numbered lines into a ring of log files as a second process would:
//   jvx_log_ring_helper <folder> <base name> <file count> <tag> <count>
// Each line's text is "<tag> <n> " followed by a run of x.

#include <cstdlib>
#include <string>

#include <win/utf.h>

#include "jvxkit/JvxLogging.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    return 2;
  }
  const std::u16string folder = jvxwin::Utf8ToUtf16(argv[1]);
  const std::u16string name = jvxwin::Utf8ToUtf16(argv[2]);
  const int files = std::atoi(argv[3]);
  const std::string tag = argv[4];
  const int count = std::atoi(argv[5]);
  logging::LogInitConfig config;
  config.Enable(logging::LOG_CAP_TRACE);
  if (!logging::BaseInitLoggingImpl_built_with_NDEBUG(
          folder.c_str(), name.c_str(), files, 0, logging::LOG_TO_FILE, logging::LOG_PLAIN_TEXT,
          logging::LOG_SUFFIX_INDEX_ONLY, logging::LOCK_LOG_FILE, 0, &config)) {
    return 3;
  }
  const std::string fill(200, 'x');
  for (int i = 0; i < count; ++i) {
    JVX_LOG(logging::LOG_INFO) << tag << " " << i << " " << fill;
  }
  // The library's unload writes what is still queued.
  return 0;
}
