// Appends lines to one log file as a second process would:
//   jvx_log_append_helper <log file> <tag> <count>
// Each line's text is "<tag> <n> " followed by a run of the tag's first letter.

#include <cstdlib>
#include <string>

#include <win/utf.h>

#include "jvxkit/JvxLogging.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    return 2;
  }
  const std::u16string path = jvxwin::Utf8ToUtf16(argv[1]);
  const std::string tag = argv[2];
  const int count = std::atoi(argv[3]);
  logging::LogInitConfig config;
  config.Enable(logging::LOG_CAP_TRACE);
  if (!logging::BaseInitLoggingImpl_built_with_NDEBUG(
          path.c_str(), logging::LOG_TO_FILE, logging::LOCK_LOG_FILE,
          logging::APPEND_TO_OLD_LOG_FILE, logging::LOG_PLAIN_TEXT, 0, &config)) {
    return 3;
  }
  const std::string fill(200, tag.empty() ? 'x' : tag[0]);
  for (int i = 0; i < count; ++i) {
    JVX_LOG(logging::LOG_INFO) << tag << " " << i << " " << fill;
  }
  // The library's unload writes what is still queued.
  return 0;
}
